// crc_test.cpp: the CRC-64 of file status digests.

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/crc.h"

namespace vesk {
namespace {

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
