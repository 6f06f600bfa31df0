// crc.cpp: the CRC-64 that digests file status records for the caches.

#include "foundation/crc.h"

#include <array>

namespace vesk {

static constexpr uint64_t CRC64_JONES_REFLECTED_POLYNOMIAL = 0x95AC9329AC4BC9B5ull;

static constexpr std::array<uint64_t, 256> make_crc64_table()
{
    std::array<uint64_t, 256> table{};
    for (uint32_t index = 0; index < 256; ++index) {
        uint64_t value = index;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ CRC64_JONES_REFLECTED_POLYNOMIAL : value >> 1;
        }
        table[index] = value;
    }
    return table;
}

static constexpr std::array<uint64_t, 256> crc64_tab = make_crc64_table();

uint64_t crc64(const void *bytes, size_t count)
{
    const uint8_t *next = static_cast<const uint8_t *>(bytes);
    uint64_t crc = 0;
    for (size_t index = 0; index < count; ++index) {
        crc = crc64_tab[(crc ^ next[index]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

} // namespace vesk
