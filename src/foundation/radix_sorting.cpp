// radix_sorting.cpp: stable least-significant-digit radix sorts of 32-bit keys and of record pointers.

#include "foundation/radix_sorting.h"

#include <cstring>

#include "foundation/errors.h"

namespace vesk {

enum {
    RADIX_DIGIT_COUNT = 1 << RADIX_BITS_PER_PASS,
    RADIX_DIGIT_MASK = RADIX_DIGIT_COUNT - 1,
};

// The sorted pointers overwrite the keys and indexes two words at a time.
static_assert(sizeof(void *) <= 2 * sizeof(uint32_t));

static inline uint32_t radix_digit(uint32_t key, int32_t pass)
{
    return (key >> (pass * RADIX_BITS_PER_PASS)) & RADIX_DIGIT_MASK;
}

uint32_t *fastradix(uint32_t *keys, uint32_t *temp0, uint32_t *temp1, uint32_t count, int32_t radix, radix_mode mode)
{
    vassert(radix >= 1 && radix <= MAXIMUM_RADIX_PASSES, "radix sort of %d passes", radix);
    // Out of range, three passes still sort every key.
    if (radix < 1 || radix > MAXIMUM_RADIX_PASSES) radix = MAXIMUM_RADIX_PASSES;
    bool indices = mode == radix_mode_indices;
    bool in_place = mode == radix_mode_keys_in_place;

    // 1. All histograms in one walk over the keys.
    uint32_t offsets[MAXIMUM_RADIX_PASSES][RADIX_DIGIT_COUNT];
    memset(offsets, 0, sizeof(offsets));
    for (uint32_t i = 0; i < count; ++i) {
        for (int32_t pass = 0; pass < radix; ++pass) ++offsets[pass][radix_digit(keys[i], pass)];
    }

    // 2. Exclusive running sums: the first place of each digit.
    for (int32_t pass = 0; pass < radix; ++pass) {
        uint32_t sum = 0;
        for (uint32_t &offset : offsets[pass]) {
            uint32_t digit_count = offset;
            offset = sum;
            sum += digit_count;
        }
    }

    // 3. Each pass deals the previous pass's order out by its digit, which keeps equal digits in order.
    uint32_t *source = nullptr;
    uint32_t *destination = temp0;
    for (int32_t pass = 0; pass < radix; ++pass) {
        if (pass == 2 && in_place) destination = keys;
        uint32_t *place = offsets[pass];
        if (indices) {
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t index = source ? source[i] : i;
                destination[place[radix_digit(keys[index], pass)]++] = index;
            }
        } else {
            const uint32_t *input = source ? source : keys;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t key = input[i];
                destination[place[radix_digit(key, pass)]++] = key;
            }
        }
        source = destination;
        destination = destination == temp0 ? temp1 : temp0;
    }

    if (in_place && source != keys && count) memcpy(keys, source, size_t(count) * sizeof(uint32_t));
    return in_place ? keys : source;
}

void **radix_sort_struct_pointers2(void **pointers, uint32_t *temp, uint32_t count, uint32_t offset, uint32_t mask,
    bool in_place)
{
    if (!vassert_true(mask != 0, "radix sort of pointers with an empty mask")) mask = 0xFFFFFFFFu;

    int32_t shift = __builtin_ctz(mask);
    uint32_t shifted_mask = mask >> shift;
    int32_t passes = shifted_mask > 0x3FFFFF ? 3 : shifted_mask < RADIX_DIGIT_COUNT ? 1 : 2;
    if (passes == 3) shift = 0;

    uint32_t *keys = temp;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word;
        memcpy(&word, static_cast<const byte *>(pointers[i]) + offset, sizeof(word));
        keys[i] = (word & mask) >> shift;
    }

    const uint32_t *order = fastradix(keys, temp + count, temp + 2 * size_t(count), count, passes, radix_mode_indices);

    // Pointer i lands on words 2i and 2i + 1, never past the index order[i] just read (order is at temp + count
    // or beyond), so no index still to be read is overwritten. memcpy keeps the word and pointer views apart.
    byte *sorted = reinterpret_cast<byte *>(temp);
    for (uint32_t i = 0; i < count; ++i) {
        void *pointer = pointers[order[i]];
        memcpy(sorted + size_t(i) * sizeof(void *), &pointer, sizeof(pointer));
    }

    if (in_place) {
        if (count) memmove(pointers, sorted, size_t(count) * sizeof(void *));
        return pointers;
    }
    return reinterpret_cast<void **>(temp);
}

} // namespace vesk
