// crc.h: the CRC-32 of tag files and data, and the CRC-64 that digests file status records for the caches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

inline constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;
inline constexpr uint32_t CRC_NEW = 0xFFFFFFFFu;

// The CRC-32 register, built over as many pieces as needed; the stored value is the register itself, without the
// usual final inversion: "123456789" gives 0x340BC6D9.
void crc_new(uint32_t *crc);
void crc_checksum_buffer(uint32_t *crc, const void *bytes, size_t count);

// Reflected Jones polynomial, register started at 0, no final inversion: "123456789" gives 0xE9C6D914C4B8D9CA.
uint64_t crc64(const void *bytes, size_t count);

} // namespace vesk
