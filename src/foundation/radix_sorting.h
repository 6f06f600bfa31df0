// radix_sorting.h: stable least-significant-digit radix sorts of 32-bit keys and of record pointers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

enum radix_mode : int32_t {
    radix_mode_keys = 0,
    radix_mode_keys_in_place = 1,
    radix_mode_indices = 2,
};

inline constexpr int32_t RADIX_BITS_PER_PASS = 11;
inline constexpr int32_t MAXIMUM_RADIX_PASSES = 3;

// Sorts count keys (or, in radix_mode_indices, their indexes) in radix passes (1 to 3) of 11 bits, stably;
// temp0 and temp1 hold count words each. Returns the buffer that holds the result: temp0 after an odd
// number of passes, temp1 after an even one, and keys itself in radix_mode_keys_in_place.
uint32_t *fastradix(uint32_t *keys, uint32_t *temp0, uint32_t *temp1, uint32_t count, int32_t radix, radix_mode mode);

// Sorts record pointers by the word at byte offset of each record, masked with mask (not 0), stably.
// temp holds radix_pointer_sort_temp_words(count) words, aligned for pointers (malloc'd, or an array of
// void * or uint64_t): keys and indexes take its 3 * count words, and the sorted pointers are then written
// from its start, two words each, always behind the indexes still to be read. Returns pointers itself when
// in_place, else temp as an array of pointers.
void **radix_sort_struct_pointers2(void **pointers, uint32_t *temp, uint32_t count, uint32_t offset, uint32_t mask,
    bool in_place);

constexpr size_t radix_pointer_sort_temp_words(size_t count)
{
    return 3 * count;
}

} // namespace vesk
