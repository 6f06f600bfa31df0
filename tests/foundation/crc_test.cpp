// crc_test.cpp: the CRC-32 of tag files and the CRC-64 of file status digests.

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/crc.h"

namespace vesk {
namespace {

// Checks two checksums against known results. crc64 takes a whole buffer in one call, while the
// CRC-32 is a running register that crc_new must set before crc_checksum_buffer feeds it.
TEST(crc64, gives_the_check_values_of_the_reflected_jones_polynomial)
{
    struct row {
        const char *text;
        uint64_t crc;
    };
    const row rows[] = {
        {"", 0},
        {"123456789", 0xE9C6D914C4B8D9CAull},
    };
    for (const row &r : rows) EXPECT_EQ(crc64(r.text, strlen(r.text)), r.crc) << '"' << r.text << '"';
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// The common CRC-32 inverts the register at the end. Here it stays as it is, so "123456789" gives
// 0x340BC6D9, the complement of the usual 0xCBF43926, and feeding can go on piece by piece.
TEST(crc32, the_register_is_kept_without_final_inversion_and_builds_over_pieces)
{
    struct row {
        const char *text;
        uint32_t crc;
    };
    const row rows[] = {
        {"", 0xFFFFFFFFu},
        {"123456789", 0x340BC6D9u},
        {"abc", 0xCADBBE3Du},
    };
    for (const row &r : rows) {
        uint32_t crc;
        crc_new(&crc);
        crc_checksum_buffer(&crc, r.text, strlen(r.text));
        EXPECT_EQ(crc, r.crc) << '"' << r.text << '"';
    }

    uint32_t pieces;
    crc_new(&pieces);
    crc_checksum_buffer(&pieces, "1234", 4);
    crc_checksum_buffer(&pieces, "56789", 5);
    EXPECT_EQ(pieces, 0x340BC6D9u);
}

} // namespace
} // namespace vesk
