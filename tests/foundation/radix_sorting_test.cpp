// radix_sorting_test.cpp: the radix sorts of keys and of record pointers against a stable comparison sort.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "foundation/radix_sorting.h"

namespace vesk {
namespace {

// The bits that radix passes of 11 bits reach.
uint32_t bits_of_passes(int32_t passes)
{
    // One pass gives 0x7FF and two give 0x3FFFFF. Three passes would need a shift by 33, which is
    // undefined for a 32-bit value, so the full mask is given directly.
    return passes >= 3 ? 0xFFFFFFFFu : (1u << (11 * passes)) - 1;
}

// The same seed gives the same keys, so a failing combination can be run again. The mask limits
// which bits can be set, and so how many different keys can occur.
std::vector<uint32_t> random_keys(size_t count, uint32_t seed, uint32_t range_mask)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> keys(count);
    for (auto &key : keys) key = uint32_t(random()) & range_mask;
    return keys;
}

// Returns positions in the input instead of sorted keys, so one answer serves both the index mode
// and the key modes. Equal masked keys keep their input order, because the indexes start out
// ascending.
std::vector<uint32_t> stably_sorted_indexes(const std::vector<uint32_t> &keys, uint32_t mask)
{
    std::vector<uint32_t> indexes(keys.size());
    std::iota(indexes.begin(), indexes.end(), 0u);
    std::stable_sort(indexes.begin(), indexes.end(),
        [&](uint32_t a, uint32_t b) { return (keys[a] & mask) < (keys[b] & mask); });
    return indexes;
}

TEST(fastradix, matches_a_stable_sort_in_every_mode_and_pass_count)
{
    const radix_mode modes[] = {radix_mode_keys, radix_mode_keys_in_place, radix_mode_indices};
    // Full-range keys, and keys that share most digits so that stability shows.
    const uint32_t ranges[] = {0xFFFFFFFFu, 0x00C0380Fu};
    for (size_t count : {0, 1, 2, 5000}) {
        for (uint32_t range : ranges) {
            for (int32_t passes = 1; passes <= 3; ++passes) {
                for (radix_mode mode : modes) {
                    SCOPED_TRACE(testing::Message() << "count " << count << " range " << std::hex << range << std::dec
                                                    << " passes " << passes << " mode " << mode);
                    // The seed leaves out the mode, so the three modes sort the same keys.
                    const std::vector<uint32_t> input = random_keys(count, uint32_t(count + passes), range);
                    const std::vector<uint32_t> order = stably_sorted_indexes(input, bits_of_passes(passes));

                    // The buffers hold one word more than count, set to zero; it is checked at the
                    // end to catch a write past count.
                    std::vector<uint32_t> keys = input, temp0(count + 1), temp1(count + 1);
                    uint32_t *result = fastradix(keys.data(), temp0.data(), temp1.data(), uint32_t(count), passes,
                        mode);

                    // The passes alternate between the buffers, starting with temp0: one or three
                    // passes end there and two end in temp1. The in-place mode returns the
                    // caller's own array whatever the pass count.
                    uint32_t *expected_buffer = mode == radix_mode_keys_in_place ? keys.data()
                        : passes % 2                                             ? temp0.data()
                                                                                 : temp1.data();
                    EXPECT_EQ(result, expected_buffer);
                    for (size_t i = 0; i < count; ++i) {
                        // For the keys 7 and 3 the order is 1, 0: the index mode must give 1, 0
                        // and the key modes 3, 7.
                        uint32_t expected = mode == radix_mode_indices ? order[i] : input[order[i]];
                        ASSERT_EQ(result[i], expected) << "at " << i;
                    }
                    // Indexes mean something only against the unsorted keys, so this mode has to
                    // leave the input alone.
                    if (mode == radix_mode_indices) {
                        EXPECT_EQ(keys, input) << "the keys stay as they were";
                    }
                    EXPECT_EQ(temp0[count], 0u) << "nothing past count words";
                    EXPECT_EQ(temp1[count], 0u);
                }
            }
        }
    }
}

struct sorted_record {
    // Holds the same value in every record, so a sort that read its key at offset 0 would see
    // nothing but ties and leave the input order.
    uint32_t before;
    uint32_t word; // at byte offset 4
    uint32_t id;
};

TEST(radix_sort_struct_pointers2, matches_a_stable_sort_for_each_mask)
{
    // The pass count follows from the span between the lowest and highest set bits, in digits of
    // 11. 0x3FFFFF shifted by 5 spans 22 bits and fits two passes, while 0x7FFFFF shifted by 1
    // spans 23 and needs three. The text in passes is used in the trace message alone.
    struct {
        uint32_t mask;
        const char *passes;
    } masks[] = {
        {0xFFFFFFFFu, "3"},
        {0x000007FFu, "1"},
        {0x000007F0u, "1 after a shift of 4"},
        {0x80000000u, "1 after a shift of 31"},
        {0x0000FFF0u, "2 after a shift of 4"},
        {0xFFFF0000u, "2 after a shift of 16"},
        {0x3FFFFFu << 5, "2 after a shift of 5"},
        {0x00300C00u, "2 with a sparse mask"},
        {0xFFFFFF00u, "3, unshifted"},
        {0x7FFFFFu << 1, "3 after a shift of 1, unshifted"},
    };
    for (size_t count : {0, 1, 2, 1000, 4097}) {
        for (const auto &m : masks) {
            for (bool in_place : {false, true}) {
                SCOPED_TRACE(testing::Message() << "count " << count << " mask " << std::hex << m.mask << std::dec
                                                << " (" << m.passes << " passes) in place " << in_place);
                // Bits outside the mask stay random, to show they are ignored; half the mask's bits are
                // cleared, so that many records tie.
                std::vector<uint32_t> words = random_keys(count, uint32_t(count) ^ m.mask, 0xFFFFFFFFu);
                std::vector<sorted_record> records(count);
                std::vector<void *> pointers(count);
                for (size_t i = 0; i < count; ++i) {
                    // With the mask 0x7FF this clears 0x555 and leaves 0x2AA, five bits and so 32
                    // different keys, whatever the record count.
                    records[i] = {0xDEADBEEFu, words[i] & ~(m.mask & 0x55555555u), uint32_t(i)};
                    // The records vector has its full size already, so these addresses stay valid.
                    pointers[i] = &records[i];
                }
                std::vector<void *> expected = pointers;
                std::stable_sort(expected.begin(), expected.end(), [&](void *a, void *b) {
                    return (static_cast<sorted_record *>(a)->word & m.mask)
                        < (static_cast<sorted_record *>(b)->word & m.mask);
                });

                // The size is given in 32-bit words and is rounded up to whole 64-bit ones: three
                // words take two elements. The wider element type also aligns the buffer for the
                // pointers that are read from it below.
                std::vector<uint64_t> temp((radix_pointer_sort_temp_words(count) + 1) / 2);
                void **result = radix_sort_struct_pointers2(pointers.data(), reinterpret_cast<uint32_t *>(temp.data()),
                    uint32_t(count), offsetof(sorted_record, word), m.mask, in_place);

                EXPECT_EQ(result, in_place ? pointers.data() : reinterpret_cast<void **>(temp.data()));
                // Compares addresses, not key words, so two tied records in the wrong order count
                // as a failure.
                for (size_t i = 0; i < count; ++i) ASSERT_EQ(result[i], expected[i]) << "at " << i;
            }
        }
    }
}

} // namespace
} // namespace vesk
