// angles_test.cpp: table indexes of angles, angle differences and the arc functions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "world/angles.h"
#include "world/world.h"

namespace vesk {
namespace {

// These tests check the integer angle helpers, in which a full circle is 65536 units, a table step
// is 64 units and sines are scaled so that 16384 means one. Fixed cases cover the ends, the wrap
// and the ties, and sweeps compare the inverse functions with the tables or with floating-point
// directions. Tests that depend on the tables use this fixture, which runs initialize_world() once
// for the suite; the index and difference tests do without it.
class angles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialize_world(); }
};

// Half a step is 32, so 95 gives (95 + 32) / 64 = 1 and 96 gives 2. From 65504 upwards rounding
// reaches entry 1024, which wraps to 0.
TEST(trig_table_index, rounds_to_the_nearest_significant_angle)
{
    const struct {
        int32_t theta;
        int32_t index;
    } cases[] = {
        {0, 0},
        {31, 0},
        {32, 1},
        {95, 1},
        {96, 2},
        {16384, 256},
        {65503, 1023},
        {65504, 0},
        {65535, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(trig_table_index(c.theta), c.index) << c.theta;
}

// The gap is taken the shorter way round: 0 to 32769 is 65536 - 32769 = 32767. The largest result
// is the half turn, 32768.
TEST(angular_difference, is_the_unsigned_gap)
{
    const struct {
        int32_t a, b, difference;
    } cases[] = {
        {0, 65535, 1},
        {65535, 0, 1},
        {0, 32768, 32768},
        {32768, 0, 32768},
        {100, 300, 200},
        {300, 100, 200},
        {0, 32767, 32767},
        {0, 32769, 32767},
        {10, 10, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(angular_difference(c.a, c.b), c.difference) << c.a << " " << c.b;
}

// An exact half turn comes out as +32768 in both directions, so a caller cannot tell the order of
// the two angles from its sign.
TEST(signed_angular_difference, turns_from_the_first_to_the_second)
{
    const struct {
        int32_t from, to, difference;
    } cases[] = {
        {0, 32768, 32768},
        {32768, 0, 32768},
        {0, 65535, -1},
        {65535, 0, 1},
        {100, 300, 200},
        {300, 100, -200},
        {0, 32767, 32767},
        {0, 32769, -32767},
        {16384, 49152, 32768},
    };
    for (const auto &c : cases)
        EXPECT_EQ(signed_angular_difference(c.from, c.to), c.difference) << c.from << " " << c.to;
}

// Within range the arccosine is 16384 minus the arcsine, so -11585 gives 16384 + 8192 = 24576.
// Just past either end both functions return 0 instead of clamping.
TEST_F(angles, arc_functions_at_their_ends)
{
    const struct {
        int32_t value, arcsine, arccosine;
    } cases[] = {
        {16384, 16384, 0},
        {-16384, -16384, 32768},
        {0, 0, 16384},
        {16385, 0, 0},
        {-16385, 0, 0},
        {11585, 8192, 8192},
        {-11585, -8192, 24576},
        {101, 64, 16384 - 64},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(arcsine(c.value), c.arcsine) << c.value;
        EXPECT_EQ(arccosine(c.value), c.arccosine) << c.value;
    }
}

// The search must land on an entry nearest the value, whichever way it walked.
TEST_F(angles, arc_functions_find_the_nearest_entry)
{
    for (int32_t value = -16384; value <= 16384; value += 7) {
        int32_t sine_index = arcsine(value) / ANGLE_ONE;
        ASSERT_GE(sine_index, -256);
        ASSERT_LE(sine_index, 256);
        // Masking with 1023 wraps a negative index to the end of the table, so -1 reads entry
        // 1023. The range checks come before the table is read.
        int32_t sine_error = std::abs(sine_table[sine_index & 1023] - value);
        int32_t cosine_index = arccosine(value) / ANGLE_ONE;
        ASSERT_GE(cosine_index, 0);
        ASSERT_LE(cosine_index, 512);
        int32_t cosine_error = std::abs(cosine_table[cosine_index] - value);
        for (int32_t i = -256; i <= 256; ++i) {
            ASSERT_LE(sine_error, std::abs(sine_table[i & 1023] - value)) << "arcsine " << value << " vs index " << i;
        }
        for (int32_t i = 0; i <= 512; ++i) {
            ASSERT_LE(cosine_error, std::abs(cosine_table[i] - value)) << "arccosine " << value << " vs index " << i;
        }
    }
}

// Results are multiples of 64: (100, 1000) lies near 15345 and rounds to 15360. A slight negative
// y, as in (1000, -1), wraps to 0 rather than 65536, and the origin counts as straight up.
TEST_F(angles, arctangent_by_quadrant)
{
    const struct {
        int32_t x, y, result;
    } cases[] = {
        {0, 0, 16384},
        {0, 5, 16384},
        {0, -5, 49152},
        {5, 0, 0},
        {-5, 0, 32768},
        {1, 1, 8192},
        {-1, 1, 24576},
        {-1, -1, 40960},
        {1, -1, 57344},
        {1000, 1, 0},
        {1000, -1, 0},
        {-1000, 1, 32768},
        {100, 1000, 15360},
        {-100, 1000, 17408},
        {-1000, -100, 33792},
        {1000, -100, 64512},
    };
    for (const auto &c : cases) EXPECT_EQ(arctangent(c.x, c.y), c.result) << c.x << ", " << c.y;
}

TEST_F(angles, arctangent_recovers_directions_within_one_table_step)
{
    for (int32_t theta = 0; theta < FULL_CIRCLE; theta += 61) {
        double radians = theta * 2 * 3.141592653589793 / FULL_CIRCLE;
        int32_t x = static_cast<int32_t>(std::lround(std::cos(radians) * 20000));
        int32_t y = static_cast<int32_t>(std::lround(std::sin(radians) * 20000));
        // Using angular_difference() keeps directions just below a full circle close to a result
        // of 0.
        EXPECT_LE(angular_difference(arctangent(x, y), theta), ANGLE_ONE) << theta;
    }
}

// The bisection needs every quarter of the tangent table to rise.
TEST_F(angles, tangent_table_rises_within_each_quarter)
{
    for (int32_t base = 0; base < NUMBER_OF_SIGNIFICANT_ANGLES; base += 256) {
        // Starting at k = 2 leaves the quarter's first entry out of the comparison, since the
        // tangent has no finite value at 90 and 270 degrees. Equal neighbours are allowed.
        for (int32_t k = 2; k < 256; ++k) EXPECT_LE(tangent_table[base + k - 1], tangent_table[base + k]) << base + k;
    }
}

} // namespace
} // namespace vesk
