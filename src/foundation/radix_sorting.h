// radix_sorting.h: stable least-significant-digit radix sorts of 32-bit keys and of record pointers.
#pragma once

#include <cstdint>

namespace vesk {

enum radix_mode : int32_t {
    radix_mode_keys = 0,
    radix_mode_keys_in_place = 1,
    radix_mode_indices = 2,
};

// Sorts count keys (or their indexes) in radix passes of 11 bits; returns the buffer that holds the result.
uint32_t *fastradix(uint32_t *keys, uint32_t *temp0, uint32_t *temp1, uint32_t count, int32_t radix, radix_mode mode);

// Sorts record pointers by the masked 32-bit word at byte offset of each record; temp holds 3 * count words.
void **radix_sort_struct_pointers2(void **pointers, uint32_t *temp, uint32_t count, uint32_t offset, uint32_t mask,
    bool in_place);

} // namespace vesk
