// crc.cpp: the CRC-32 of tag files and data, and the CRC-64 of file status records.

#include "foundation/crc.h"

#include <array>

namespace vesk {

// Computes both checksums a byte at a time, using each byte to pick an entry from a 256-entry
// table built at compile time. The CRC-32 register belongs to the caller and carries over between
// calls, while crc64 takes its whole input at once.
static constexpr uint64_t CRC64_JONES_REFLECTED_POLYNOMIAL = 0x95AC9329AC4BC9B5ull;

template <typename register_type>
static constexpr std::array<register_type, 256> make_reflected_crc_table(register_type polynomial)
{
    std::array<register_type, 256> table{};
    for (uint32_t index = 0; index < 256; ++index) {
        register_type value = index;
        // Low bit first: index 128 reaches 1 after seven shifts and the eighth step leaves the
        // polynomial itself, so that is table[128].
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ polynomial : value >> 1;
        }
        table[index] = value;
    }
    return table;
}

static constexpr std::array<uint32_t, 256> crc32_table = make_reflected_crc_table<uint32_t>(CRC32_POLYNOMIAL);
static constexpr std::array<uint64_t, 256> crc64_tab = make_reflected_crc_table<uint64_t>(
    CRC64_JONES_REFLECTED_POLYNOMIAL);

void crc_new(uint32_t *crc)
{
    *crc = CRC_NEW;
}

// Pieces must come in order after crc_new; a count of 0 leaves the register unchanged.
void crc_checksum_buffer(uint32_t *crc, const void *bytes, size_t count)
{
    const uint8_t *next = static_cast<const uint8_t *>(bytes);
    uint32_t value = *crc;
    for (size_t index = 0; index < count; ++index) {
        value = crc32_table[(value ^ next[index]) & 0xFF] ^ (value >> 8);
    }
    *crc = value;
}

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
