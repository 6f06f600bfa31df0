// real_world_test.cpp: floating-point vectors, matrices, quaternions, changes of basis and angle helpers.

#include <gtest/gtest.h>

#include <cmath>

#include "world/real_world.h"

namespace vesk {
namespace {

// Feeds the vector, matrix, quaternion and angle functions small inputs whose answers can be
// worked by hand. The fixture calls initialize_real_world before each test body, so no test relies
// on another having run first. The matrix and quaternion tests share one element-by-element
// comparison, and several tests pass one variable as both input and output to hold the functions
// to that use.
class real_world : public ::testing::Test {
protected:
    void SetUp() override { initialize_real_world(); }
};

// A wrong element does not end the loop, so one run reports the whole matrix, each failure with
// its label, row and column.
void expect_matrix_near(const real_matrix3x3 &actual, const real expected[3][3], const char *what)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual.n[r][c], expected[r][c], 1e-6) << what << " [" << r << "][" << c << "]";
    }
}

TEST_F(real_world, constants_are_the_single_precision_values)
{
    EXPECT_EQ(_pi, 3.14159274f);
    EXPECT_EQ(_2pi, 6.28318548f);
    EXPECT_EQ(_deg2rad, 0.0174532924f);
    EXPECT_EQ(_rad2deg, 57.2957763671875f);
    // The constant is one float step below the nearest float to 180/π, which is 57.29578018, so a
    // plain conversion of the quotient would not match.
    EXPECT_EQ(_rad2deg, std::nextafter(static_cast<float>(180.0 / 3.141592653589793), 0.0f));
}

TEST_F(real_world, vector_products)
{
    real_vector2d a2 = {3, 4}, b2 = {-2, 1};
    EXPECT_FLOAT_EQ(magnitude2d(&a2), 5);
    EXPECT_FLOAT_EQ(dot_product2d(&a2, &b2), -2);
    EXPECT_FLOAT_EQ(cross_product2d(&a2, &b2), 11);

    real_vector3d a, b, c;
    set_real_vector3d(&a, 1, 0, 0);
    set_real_vector3d(&b, 0, 1, 0);
    cross_product3d(&a, &b, &c);
    EXPECT_FLOAT_EQ(c.i, 0);
    EXPECT_FLOAT_EQ(c.j, 0);
    EXPECT_FLOAT_EQ(c.k, 1);
    // Writing i before k is worked out would spoil this: a.i would already be 0 and k would come
    // out 0 instead of 1.
    cross_product3d(&a, &b, &a); // the result may be an operand
    EXPECT_FLOAT_EQ(a.k, 1);
    EXPECT_FLOAT_EQ(a.i, 0);

    set_real_vector3d(&a, 2, 3, 6);
    EXPECT_FLOAT_EQ(magnitude3d(&a), 7);
    EXPECT_FLOAT_EQ(dot_product3d(&a, &b), 3);
    normalize3d(&a);
    EXPECT_FLOAT_EQ(a.i, 2.0f / 7);
    EXPECT_FLOAT_EQ(a.k, 6.0f / 7);

    real_vector3d zero = {0, 0, 0};
    // There is no guard for zero length: 0 / 0 gives NaN, so a caller must rule out a zero vector
    // first.
    normalize3d(&zero);
    EXPECT_TRUE(std::isnan(zero.i));

    real_point3d p;
    set_real_point3d(&p, 1, 2, 3);
    EXPECT_FLOAT_EQ(p.z, 3);
}

TEST_F(real_world, distance_estimate_takes_largest_half_middle_quarter_smallest)
{
    const real permutations[][3] = {{1, 2, 4}, {4, 2, 1}, {2, 4, 1}, {1, 4, 2}, {4, 1, 2}, {2, 1, 4}};
    // 4 + 2/2 + 1/4 = 5.25 in whichever order the sides come; the true length is about 4.58.
    for (const auto &p : permutations) EXPECT_FLOAT_EQ(real_distance3d(p[0], p[1], p[2]), 5.25f);
    EXPECT_FLOAT_EQ(real_distance3d(0, 0, 0), 0);
}

TEST_F(real_world, quaternion_to_matrix)
{
    real_vector3d none = {0, 0, 0};
    real_matrix3x3 m;
    const real identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // A quaternion of zero norm cannot be divided by its norm, so it has to yield the identity.
    quaternion_to_real_matrix(&m, &none, 0);
    expect_matrix_near(m, identity, "zero quaternion");
    quaternion_to_real_matrix(&m, &none, 1);
    expect_matrix_near(m, identity, "unit quaternion");

    // A quarter turn about z; the quaternion need not be of unit length.
    real h = static_cast<real>(std::sqrt(0.5));
    real_vector3d z = {0, 0, 2 * h};
    quaternion_to_real_matrix(&m, &z, 2 * h);
    const real quarter_z[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    expect_matrix_near(m, quarter_z, "quarter turn about z");

    real_vector3d x = {h, 0, 0};
    quaternion_to_real_matrix(&m, &x, h);
    const real quarter_x[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    expect_matrix_near(m, quarter_x, "quarter turn about x");
}

TEST_F(real_world, matrix_products_apply_the_second_operand_first)
{
    real_matrix3x3 m = {{{1, 2, 0}, {0, 1, 0}, {0, 0, 1}}};
    real_matrix3x3 o = {{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}};
    real_matrix3x3 result;
    real_matrix_multiply(&m, &o, &result);
    const real expected[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 2, 0}};
    expect_matrix_near(result, expected, "o × m");
    real_matrix_multiply(&m, &o, &m);
    expect_matrix_near(m, expected, "o × m into m");

    real_vector3d p = {1, 2, 3};
    // The vector is a row on the left: (1, 2, 3) times o is (3, 2, 1), and that times the original
    // m is (3, 8, 1).
    real_vector_times_real_matrix(&p, &result, &p);
    EXPECT_FLOAT_EQ(p.i, 3);
    EXPECT_FLOAT_EQ(p.j, 8);
    EXPECT_FLOAT_EQ(p.k, 1);
}

TEST_F(real_world, change_of_basis_and_back)
{
    real_vector2d axis = {0, 1}, along = {0, 1}, result;
    change_basis2d(&along, &result, &axis, true);
    EXPECT_FLOAT_EQ(result.i, 1);
    EXPECT_FLOAT_EQ(result.j, 0);

    real_vector2d diagonal = {0.6f, 0.8f}, v = {3, -1}, round_trip = v;
    change_basis2d(&round_trip, &round_trip, &diagonal, true);
    // With a unit axis the first part is the dot product, 1.8 - 0.8 = 1, and the second the cross
    // product, -0.6 - 2.4 = -3. The way back gives 0.6 × 1 + 0.8 × 3 = 3 again.
    EXPECT_NEAR(round_trip.i, 0.6 * 3 + 0.8 * -1, 1e-6);
    EXPECT_NEAR(round_trip.j, 0.6 * -1 - 0.8 * 3, 1e-6);
    change_basis2d(&round_trip, &round_trip, &diagonal, false);
    EXPECT_NEAR(round_trip.i, v.i, 1e-5);
    EXPECT_NEAR(round_trip.j, v.j, 1e-5);
}

TEST_F(real_world, vector_from_magnitude_yaw_and_pitch)
{
    real_vector3d v;
    build_real_vector3d(&v, 10, 0, _pi / 2);
    EXPECT_NEAR(v.i, 0, 1e-5);
    EXPECT_NEAR(v.j, 0, 1e-5);
    EXPECT_FLOAT_EQ(v.k, 10);
    build_real_vector3d(&v, 2, _pi / 2, 0);
    EXPECT_NEAR(v.i, 0, 1e-6);
    EXPECT_FLOAT_EQ(v.j, 2);
    EXPECT_FLOAT_EQ(v.k, 0);
}

TEST_F(real_world, angle_helpers)
{
    // A caller must allow for a result equal to a full turn.
    EXPECT_EQ(real_angle_normalize(-_2pi), _2pi); // not 0
    EXPECT_NEAR(real_angle_normalize(7.0f), 0.7168, 1e-4);
    EXPECT_NEAR(real_angle_normalize(-1.0f), 6.2832 - 1, 1e-4);
    EXPECT_FLOAT_EQ(real_angle_normalize(1.0f), 1.0f);

    // The signed difference runs from a to b the shorter way: from 0.1 to 6.2 is 6.1 directly but
    // 6.2832 - 6.1 = 0.1832 backwards through 0, hence the minus.
    const struct {
        real a, b, unsigned_difference, signed_difference;
    } cases[] = {
        {0.1f, 6.2f, 0.1832f, -0.1832f},
        {6.2f, 0.1f, 0.1832f, 0.1832f},
        {0.5f, 2.0f, 1.5f, 1.5f},
        {2.0f, 0.5f, 1.5f, -1.5f},
        {1.0f, 1.0f, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(real_angular_difference(c.a, c.b), c.unsigned_difference, 1e-4) << c.a << " " << c.b;
        EXPECT_NEAR(real_signed_angular_difference(c.a, c.b), c.signed_difference, 1e-4) << c.a << " " << c.b;
    }
}

} // namespace
} // namespace vesk
