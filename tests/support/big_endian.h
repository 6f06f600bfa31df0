// big_endian.h: reading and patching big-endian fields of stored records, for fixtures that corrupt them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/cseries.h"

namespace vesk::test {

// Fields go in and out most significant byte first, whatever the host's own order; a put
// overwrites bytes already there and never grows the vector, so the whole field must lie inside
// it.
inline void put_be32(std::vector<byte> &data, size_t offset, uint32_t value)
{
    // 0x01020304 is stored as 01 02 03 04.
    for (int i = 0; i < 4; ++i) data[offset + size_t(i)] = byte(value >> (24 - 8 * i));
}

inline void put_be16(std::vector<byte> &data, size_t offset, uint16_t value)
{
    data[offset] = byte(value >> 8);
    data[offset + 1] = byte(value);
}

inline uint32_t get_be32(const std::vector<byte> &data, size_t offset)
{
    return (uint32_t(data[offset]) << 24) | (uint32_t(data[offset + 1]) << 16) | (uint32_t(data[offset + 2]) << 8)
        | data[offset + 3];
}

inline uint16_t get_be16(const std::vector<byte> &data, size_t offset)
{
    // at() throws std::out_of_range if either byte lies past the end.
    return uint16_t(data.at(offset) << 8 | data.at(offset + 1));
}

} // namespace vesk::test
