// cseries_test.cpp: tags, bounded text, the heap sort and the circular queue.

#include <gtest/gtest.h>

#include "foundation/cseries.h"

namespace vesk {
namespace {

TEST(bounded_formatting, slprintf_cuts_and_strlcpy_reports_the_full_length)
{
    char buffer[8];
    EXPECT_EQ(slprintf(buffer, sizeof(buffer), "%s", "01234567890123456789"), 7);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(strlcpy(buffer, "01234567890123456789", sizeof(buffer)), 20u);
    EXPECT_STREQ(buffer, "0123456");
}

} // namespace
} // namespace vesk
