// crc.h: the CRC-64 that digests file status records for the caches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

// Reflected Jones polynomial, register started at 0, no final inversion: "123456789" gives 0xE9C6D914C4B8D9CA.
uint64_t crc64(const void *bytes, size_t count);

} // namespace vesk
