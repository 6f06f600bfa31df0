// world_test.cpp: the trigonometric tables, the integer root and distances, vectors, matrices and geometric tests.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "support/test_support.h"
#include "world/world.h"

namespace vesk {
namespace {

// Tests that read the sine, cosine and tangent tables derive from this fixture, because those
// tables have to be filled before use. Suites declared with plain TEST do not get this setup, so a
// new test that depends on the tables belongs under TEST_F(world, ...).
class world : public ::testing::Test {
protected:
    // googletest calls this once before the first test of the suite, not before each test, so the
    // tests share one initialized state.
    static void SetUpTestSuite() { initialize_world(); }
};

// What one call appended to the log.
std::string logged_by(const std::function<void()> &body)
{
    // The capture has to exist before the body runs and be read before it goes out of scope, hence
    // the local object and the copy returned as a string.
    test::log_capture capture;
    body();
    return capture.text();
}

// Fills the matrix row by row: element 5 lands in n[5 / 3][5 % 3], which is n[1][2]. Missing
// elements stay zero. There is no bound check, so a list of more than nine would write past the
// matrix.
matrix3x3 make_matrix(std::initializer_list<int16_t> elements)
{
    matrix3x3 matrix = {};
    int i = 0;
    for (int16_t element : elements) {
        matrix.n[i / 3][i % 3] = element;
        ++i;
    }
    return matrix;
}

// Uses EXPECT rather than ASSERT, so one failing case lists all its differing elements, each with
// its row and column.
void expect_matrix(const matrix3x3 &actual, const matrix3x3 &expected, const std::string &what)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(actual.n[r][c], expected.n[r][c]) << what << " [" << r << "][" << c << "]";
    }
}

// FNV-1a over the raw bytes: xor one byte in, then multiply, wrapping at 32 bits. Because it reads
// memory as stored, the result depends on the element type and the byte order as well as on the
// values.
uint32_t digest(const void *data, size_t size)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// ---- tables

// Golden values of the C library's double-precision sine and cosine; any change of library or flag shows here.
TEST_F(world, trig_tables_hold_their_checkpoints)
{
    // The circle has 1024 steps and one is 16384. The values fit adding a half and truncating
    // toward zero, which is not symmetric: one step is 100.53, giving 101 at index 511 but -100 at
    // index 513. The tangents follow from the rounded sine and cosine: 16384 · 16384 / 101 is
    // 2657776 at index 255. Where the cosine is 0, at 256 and 768, the entry is INT32_MIN.
    const struct {
        int32_t index, value;
    } sines[] =
        {
            {0, 0},
            {1, 101},
            {2, 201},
            {3, 302},
            {4, 402},
            {100, 9434},
            {128, 11585},
            {256, 16384},
            {511, 101},
            {513, -100},
            {515, -301},
            {768, -16384},
            {1021, -301},
            {1023, -100},
        },
      cosines[] =
          {
              {0, 16384},
              {1, 16384},
              {128, 11585},
              {255, 101},
              {256, 0},
              {257, -100},
              {512, -16384},
              {700, -6638},
              {767, -100},
              {769, 101},
              {1023, 16384},
          },
      tangents[] = {
          {0, 0},
          {1, 101},
          {128, 16384},
          {255, 2657776},
          {256, INT32_MIN},
          {257, -2684354},
          {512, 0},
          {600, 9819},
          {768, INT32_MIN},
          {1023, -100},
      };
    // The checkpoints run before the digests because they name the index that moved.
    for (const auto &c : sines) EXPECT_EQ(sine_table[c.index], c.value) << "sine " << c.index;
    for (const auto &c : cosines) EXPECT_EQ(cosine_table[c.index], c.value) << "cosine " << c.index;
    for (const auto &c : tangents) EXPECT_EQ(tangent_table[c.index], c.value) << "tangent " << c.index;

    // The digests cover every entry, including those without a checkpoint, but a mismatch only
    // says that something in the table changed.
    EXPECT_EQ(digest(sine_table, sizeof(sine_table)), 0x59f45b71u);
    EXPECT_EQ(digest(cosine_table, sizeof(cosine_table)), 0xad9d8f39u);
    EXPECT_EQ(digest(tangent_table, sizeof(tangent_table)), 0xc9d5f47eu);
}

TEST(world_directions, tables_are_consistent)
{
    // Reversing a direction twice must give it back, and the reverse must step by the opposite x
    // and y. The index r is used unchecked, so a bad table entry could read outside the arrays.
    for (int d = 0; d < TOTAL_NUMBER_OF_DIRECTIONS; ++d) {
        int r = reversed_directions[d];
        EXPECT_EQ(reversed_directions[r], d);
        EXPECT_EQ(direction_delta_x[r], -direction_delta_x[d]) << d;
        EXPECT_EQ(direction_delta_y[r], -direction_delta_y[d]) << d;
    }

    // The cell deltas depend on the row width, so they are recomputed for rows of 10 before being
    // compared. 11 is one row on and one cell on, -9 is one row back and one cell on, and the last
    // direction stays in place with 0. The width of 10 remains in the table after this test.
    recalculate_mesh_deltas(10);
    const int16_t expected[TOTAL_NUMBER_OF_DIRECTIONS] = {11, -9, -11, 9, 10, 1, -10, -1, 0};
    for (int d = 0; d < TOTAL_NUMBER_OF_DIRECTIONS; ++d) EXPECT_EQ(direction_delta_cell[d], expected[d]) << d;

    // Crossing an edge and crossing it back returns to the same triangle.
    for (int t = 0; t < NUMBER_OF_MESH_SUBDIVISION_DIRECTIONS; ++t) {
        // For each way out of triangle t, count the ways out of the neighbour that have the
        // opposite dx and dy and lead to t again. Exactly one must exist: none would make the edge
        // one-way, and two would make the way back ambiguous.
        for (const mesh_triangle_direction_data &across : mesh_triangle_directions[t]) {
            int back = 0;
            for (const mesh_triangle_direction_data &other : mesh_triangle_directions[across.triangle_index]) {
                if (other.dx == -across.dx && other.dy == -across.dy && other.triangle_index == t) ++back;
            }
            EXPECT_EQ(back, 1) << "triangle " << t << " to " << int(across.triangle_index);
        }
    }
}

// ---- the integer root

TEST(isqrt, rounds_to_the_nearest_integer)
{
    // The result steps from n to n + 1 between n² + n and n² + n + 1, so the cases sit in pairs on
    // that edge: 6 and 7, 12 and 13. The last such pair is 65535 · 65536 = 4294901760 and its
    // successor, whose root 65536 no longer fits in 16 bits.
    const struct {
        uint32_t x, root;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 2},
        {4, 2},
        {6, 2},
        {7, 3},
        {12, 3},
        {13, 4},
        {25, 5},
        {4294836225u, 65535},
        {4294901760u, 65535},
        {4294901761u, 65536},
        {4294967295u, ISQRT_MAX},
    };
    for (const auto &c : cases) EXPECT_EQ(isqrt(c.x), c.root) << c.x;
}

TEST(isqrt, agrees_with_the_rounded_real_root)
{
    // x is never n² + n + 1/4, so the real root is never a half and rounding it is unambiguous.
    for (uint64_t x = 0; x <= 0xFFFFFFFFu; x += 4099) {
        // A double holds every 32-bit integer exactly, so the floating-point root can serve as an
        // independent reference. The step of 4099 gives about a million samples, and the 64-bit
        // counter lets the loop pass the 32-bit limit and end.
        uint32_t expected = static_cast<uint32_t>(std::floor(std::sqrt(double(x)) + 0.5));
        ASSERT_EQ(isqrt(static_cast<uint32_t>(x)), expected) << x;
    }
}

// The fast root against the bit-by-bit reference: every square, both its neighbours, and random inputs.
TEST(isqrt, fast_form_equals_the_bit_by_bit_form)
{
    // n runs up to 65536 although its square is already 2^32, because square - 1 is then the
    // largest 32-bit input.
    for (uint64_t n = 0; n <= 65536; ++n) {
        uint64_t square = n * n;
        // square + n and square + n + 1 are the last input that rounds to n and the first that
        // rounds to n + 1, for example 12 and 13 for n = 3.
        for (uint64_t x : {square - 1, square, square + 1, square + n, square + n + 1}) {
            if (x > 0xFFFFFFFFu) continue; // 0 - 1 wraps above the range too
            ASSERT_EQ(isqrt(uint32_t(x)), isqrt_bit_by_bit(uint32_t(x))) << x;
        }
    }
    // The seed is fixed so that a failure can be repeated with the same inputs.
    std::mt19937 generator(20261226);
    for (int i = 0; i < 1000000; ++i) {
        uint32_t x = generator();
        ASSERT_EQ(isqrt(x), isqrt_bit_by_bit(x)) << x;
    }
}

// Every 32-bit input: minutes of work, so it runs only in make test-exhaustive.
TEST(isqrt_exhaustive, DISABLED_fast_form_equals_the_bit_by_bit_form_for_every_input)
{
    constexpr uint32_t SLICES = 8;
    // One element per worker, so no two threads write the same one and no lock is needed.
    // UINT64_MAX means no mismatch, a value that no 32-bit input can equal.
    std::vector<uint64_t> first_mismatch(SLICES, UINT64_MAX);
    std::vector<std::thread> workers;
    for (uint32_t slice = 0; slice < SLICES; ++slice) {
        // The slice number is captured by value because the loop variable changes while the
        // threads run. The vector is captured by reference, which holds because it is not resized
        // and the workers are joined before it goes away.
        workers.emplace_back([slice, &first_mismatch] {
            // The bounds are computed in 64 bits since the last slice ends at 2^32. Each of the 8
            // slices covers 2^29 inputs, and each end equals the next begin, so none is skipped or
            // done twice.
            uint64_t begin = (uint64_t(slice) << 32) / SLICES, end = (uint64_t(slice + 1) << 32) / SLICES;
            for (uint64_t x = begin; x < end; ++x) {
                if (isqrt(uint32_t(x)) != isqrt_bit_by_bit(uint32_t(x))) {
                    // The worker only records the first difference and stops; the expectation is
                    // made on the main thread after the join.
                    first_mismatch[slice] = x;
                    return;
                }
            }
        });
    }
    // Joining comes first because the results may be read only once the workers have finished, and
    // destroying a thread that is still joinable ends the program.
    for (std::thread &worker : workers) worker.join();
    for (uint64_t mismatch : first_mismatch) EXPECT_EQ(mismatch, UINT64_MAX) << "first input that differs";
}

// ---- distances

TEST(world_distances, clamps_and_edge_cases)
{
    // The planar distance is the rounded root, limited to 32767. For {20000, 20000} the squares
    // sum to 800000000 and the root is 28284; for {32000, 32000} it would be about 45255, so the
    // limit applies.
    const struct {
        world_point2d p0, p1;
        world_distance distance;
    } planar[] = {
        {{0, 0}, {3, 4}, 5},
        {{0, 0}, {20000, 20000}, 28284},
        {{0, 0}, {-32767, 0}, 32767}, // the difference 32767 is out of range
        {{0, 0}, {-32766, 0}, 32766},
        {{0, 0}, {32767, 0}, 32767},
        {{0, 0}, {32768, 0}, 32767},
        {{0, 0}, {32000, 32000}, 32767}, // capped
        {{-100, 7}, {-100, 7}, 0},
    };
    for (const auto &c : planar) {
        EXPECT_EQ(distance2d(&c.p0, &c.p1), c.distance) << c.p1.x << ", " << c.p1.y;
    }

    // Unlike the planar distance, the spatial one is not limited to 32767: 30000 · √3 gives 51962.
    // The guess ignores z and fits the longer side plus half the shorter one: {3, 4} gives 4 + 1 =
    // 5 against a true 5, and {-10, -20} gives 20 + 5 = 25 against a true 22. It is limited to
    // 32767 as well.
    const struct {
        world_point3d p0, p1;
        world_distance distance, guess;
    } spatial[] = {
        {{0, 0, 0}, {30000, 30000, 30000}, 51962, 32767},
        {{0, 0, 0}, {32767, 32767, 32767}, 56754, 32767},
        {{0, 0, 0}, {-32767, 0, 0}, 32767, 32767},
        {{0, 0, 0}, {3, 4, 12}, 13, 5},
        {{10, 0, 0}, {0, 0, 5}, 11, 10},
        {{0, 0, 0}, {-10, -20, 0}, 22, 25},
    };
    for (const auto &c : spatial) {
        EXPECT_EQ(distance3d(&c.p0, &c.p1), c.distance) << c.p1.x << ", " << c.p1.y << ", " << c.p1.z;
        EXPECT_EQ(guess_distance2d(&c.p0, &c.p1), c.guess) << c.p1.x << ", " << c.p1.y;
    }
}

TEST(world_distances, less_than_comparisons_without_a_root)
{
    world_point2d origin = {0, 0}, four = {4, 0}, far = {40000, 0};
    // The comparison is strict, and a magnitude of zero or less answers false. The far point
    // checks agreement with the limited distance: 40000 counts as 32767, so it is not less than
    // 32767 but is less than 32768.
    const struct {
        const world_point2d *p1;
        world_distance magnitude;
        bool less;
    } cases[] = {
        {&four, 5, true},
        {&four, 4, false},
        {&four, 0, false},
        {&four, -1, false},
        {&far, 32767, false},
        {&far, 32768, true},
        {&origin, 1, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(world_distance2d_less_than(&origin, c.p1, c.magnitude), c.less) << c.p1->x << " < " << c.magnitude;
    }

    // These take the differences directly, without the 32767 limit. The rounded root cannot exceed
    // 65536, so a magnitude of 65537 is true even for a side of 200000.
    const struct {
        world_distance dx, dy, magnitude;
        bool less;
    } root_cases[] = {
        {4, 0, 5, true},
        {4, 0, 4, false},
        {0, 0, 0, false},
        {65535, 0, 65535, false},
        {65534, 0, 65535, true},
        {200000, 0, 65537, true},
        {-3, -4, 6, true},
        {-3, -4, 5, false},
    };
    for (const auto &c : root_cases) {
        EXPECT_EQ(isqrt_distance2d_less_than(c.dx, c.dy, c.magnitude), c.less) << c.dx << ", " << c.dy;
    }
}

TEST(world_distances, less_than_matches_the_distance)
{
    std::mt19937 generator(1234);
    // Differences can reach 40000 on each axis, so the pairs also cover distances beyond the 32767
    // limit.
    std::uniform_int_distribution<int32_t> coordinate(-20000, 20000), magnitude(1, 32767);
    for (int i = 0; i < 20000; ++i) {
        world_point2d p0 = {coordinate(generator), coordinate(generator)};
        world_point2d p1 = {coordinate(generator), coordinate(generator)};
        // Odd rounds take a random magnitude. Even rounds take the distance itself plus -1, 0 or
        // 1, because a wrong rounding or a wrong strictness shows right at that boundary and
        // random magnitudes would seldom hit it.
        world_distance m = i % 2 ? magnitude(generator) : distance2d(&p0, &p1) + (i % 3) - 1;
        ASSERT_EQ(world_distance2d_less_than(&p0, &p1, m), distance2d(&p0, &p1) < m)
            << p0.x << "," << p0.y << " " << p1.x << "," << p1.y << " " << m;
    }
}

// ---- points and vectors

TEST_F(world, points_move_by_the_tables)
{
    world_point2d origin = {0, 0}, elsewhere = {50, 50};
    // Angles have 65536 steps, so 16384 is a quarter turn, and it takes +x to -y. The offset from
    // the origin is what gets rotated: {150, 50} about {50, 50} is {100, 0}, which becomes {0,
    // -100} and then {50, -50}.
    const struct {
        world_point2d point;
        const world_point2d *origin;
        angle theta;
        world_point2d rotated;
    } rotations[] = {
        {{100, 0}, &origin, 16384, {0, -100}},
        {{150, 50}, &elsewhere, 16384, {50, -50}},
        {{1000, 0}, &origin, 8192, {707, -708}}, // shifts round toward minus infinity
        {{1000, 0}, &origin, 0, {1000, 0}},
    };
    for (const auto &c : rotations) {
        world_point2d p = c.point;
        rotate_point2d(&p, c.origin, c.theta);
        EXPECT_EQ(p.x, c.rotated.x) << c.theta;
        EXPECT_EQ(p.y, c.rotated.y) << c.theta;
    }

    // The second move starts from the result of the first: half a turn faces -x, so 707 - 1000
    // gives -293 and y stays.
    world_point2d p = {0, 0};
    translate_point2d(&p, 1000, 8192);
    EXPECT_EQ(p.x, 707);
    EXPECT_EQ(p.y, 707);
    translate_point2d(&p, 1000, 32768);
    EXPECT_EQ(p.x, -293);
    EXPECT_EQ(p.y, 707);

    // Short points wrap instead of being clamped: 33667 - 65536 is -31869.
    short_world_point2d s = {32667, 5};
    translate_short_point2d(&s, 1000, 0);
    EXPECT_EQ(s.x, -31869); // the low 16 bits of 33667
    EXPECT_EQ(s.y, 5);

    // The horizontal part h is shifted before it is split between x and y.
    const struct {
        world_distance magnitude;
        angle yaw, pitch;
        world_point3d moved;
    } moves[] = {
        {1000, 0, 16384, {0, 0, 1000}}, {1000, 0, 8192, {707, 0, 707}}, {1000, 16384, 0, {0, 1000, 0}},
        {1000, 8192, 8192, {499, 499, 707}}, {-1000, 8192, 8192, {-501, -501, -708}}, // h is -708, not -707
    };
    // Both functions must produce the same displacement, one added to a point and the other stored
    // as a vector. For 1000 at yaw and pitch 8192, h is 1000 · 11585 >> 14 = 707, and 707 · 11585
    // >> 14 = 499 for x and y. For -1000, h is -708, which leads to -501. The start {10, 20, 30}
    // shows that the move is added rather than assigned.
    for (const auto &c : moves) {
        world_point3d q = {10, 20, 30};
        translate_point3d(&q, c.magnitude, c.yaw, c.pitch);
        EXPECT_EQ(q.x, 10 + c.moved.x) << c.magnitude << " " << c.yaw << " " << c.pitch;
        EXPECT_EQ(q.y, 20 + c.moved.y) << c.magnitude << " " << c.yaw << " " << c.pitch;
        EXPECT_EQ(q.z, 30 + c.moved.z) << c.magnitude << " " << c.yaw << " " << c.pitch;

        world_vector3d v;
        build_world_vector3d(&v, c.magnitude, c.yaw, c.pitch);
        EXPECT_EQ(v.i, c.moved.x) << c.magnitude << " " << c.yaw << " " << c.pitch;
        EXPECT_EQ(v.j, c.moved.y) << c.magnitude << " " << c.yaw << " " << c.pitch;
        EXPECT_EQ(v.k, c.moved.z) << c.magnitude << " " << c.yaw << " " << c.pitch;
    }
}

TEST(world_vectors, products_shift_after_the_sum)
{
    world_vector3d x = {512, 0, 0}, y = {0, 512, 0}, result;
    // At world scale one is 512, so products are shifted right by 9: 512 · 1024 >> 9 is 1024. The
    // pair -1 and 1 shows the rounding, since -1 >> 9 is -1 and not 0.
    world_vector3d twice = {1024, 0, 0}, minus_one = {-1, 0, 0}, one = {1, 0, 0};
    EXPECT_EQ(world_dot_product3d(&x, &twice), 1024);
    EXPECT_EQ(world_dot_product3d(&minus_one, &one), -1);

    // Trig scale has one at 16384 and shifts by 14: 16384 · 8192 >> 14 is 8192.
    world_vector3d unit = {16384, 0, 0}, diagonal = {8192, 8192, 0};
    EXPECT_EQ(trig_dot_product3d(&unit, &diagonal), 8192);
    // 3 × 32767² wraps at 32 bits before the shift.
    world_vector3d big = {32767, 32767, 32767};
    // The sum 3221028867 becomes -1073938429 in signed 32 bits, and the shift by 14 rounds that
    // down to -65548.
    EXPECT_EQ(trig_dot_product3d(&big, &big), -65548);

    // x cross y gives +z at world scale. The trig version below takes its operands swapped, so its
    // result has to be negative.
    world_cross_product3d(&x, &y, &result);
    EXPECT_EQ(result.i, 0);
    EXPECT_EQ(result.j, 0);
    EXPECT_EQ(result.k, 512);
    world_vector3d tx = {16384, 0, 0}, ty = {0, 16384, 0};
    trig_cross_product3d(&ty, &tx, &result);
    EXPECT_EQ(result.k, -16384);

    world_vector3d v = {3, 4, 12};
    EXPECT_EQ(world_magnitude3d(&v), 13);
    EXPECT_EQ(world_magnitude3d(&big), -8782); // 56754 in 16 bits
}

TEST(world_vectors, reflection)
{
    // The normal is a unit vector at trig scale. The part of v along it changes sign and the rest
    // is kept: with n along z, {1000, 0, -1000} becomes {1000, 0, 1000}.
    const struct {
        world_vector3d v, n, reflected;
    } cases[] = {
        {{0, 0, -16384}, {0, 0, 16384}, {0, 0, 16384}},
        {{1000, 0, -1000}, {0, 0, 16384}, {1000, 0, 1000}},
        {{1000, 0, 1000}, {16384, 0, 0}, {-1000, 0, 1000}},
    };
    for (const auto &c : cases) {
        world_vector3d r;
        reflect_vector(&c.v, &c.n, &r);
        EXPECT_EQ(r.i, c.reflected.i);
        EXPECT_EQ(r.j, c.reflected.j);
        EXPECT_EQ(r.k, c.reflected.k);
    }
}

TEST(world_vectors, line_segment_to_vector)
{
    // The vector points from p1 to p0 and is scaled to the given magnitude. For {300, 400, 0} the
    // length is 500, so 300 · 1000 / 500 gives 600.
    const struct {
        world_point3d p0, p1;
        world_distance magnitude;
        world_vector3d vector;
    } cases[] = {
        {{300, 400, 0}, {0, 0, 0}, 1000, {600, 800, 0}}, {{7, 7, 7}, {7, 7, 7}, 1000, {0, 0, 0}}, // divisor 1
        {{0, 0, 0}, {3, 0, 0}, 10, {-10, 0, 0}},
        {{-1, -1, -1}, {0, 0, 0}, 3, {-1, -1, -1}}, // -3 / isqrt(3) truncates toward zero
    };
    for (const auto &c : cases) {
        world_vector3d v;
        line_segment_to_vector(&v, &c.p0, &c.p1, c.magnitude);
        EXPECT_EQ(v.i, c.vector.i) << c.p0.x;
        EXPECT_EQ(v.j, c.vector.j) << c.p0.x;
        EXPECT_EQ(v.k, c.vector.k) << c.p0.x;
    }
}

TEST(world_vectors, normalize_fixed_vector)
{
    // The result has length one in fixed point and is truncated, not rounded: 3/5 of 65536 is
    // 39321.6 and 4/5 is 52428.8.
    fixed_vector3d v = {3 * FIXED_ONE, 4 * FIXED_ONE, 0};
    normalize_fixed_vector3d(&v);
    EXPECT_EQ(v.i, 39321);
    EXPECT_EQ(v.j, 52428);
    EXPECT_EQ(v.k, 0);

    // A vector this small comes back unchanged rather than scaled to unit length, so callers
    // cannot count on a unit result for tiny input.
    fixed_vector3d tiny = {255, 200, 17};
    normalize_fixed_vector3d(&tiny);
    EXPECT_EQ(tiny.i, 255);
    EXPECT_EQ(tiny.j, 200);
    EXPECT_EQ(tiny.k, 17);
}

TEST(world_vectors, nonzero_view)
{
    // The value covers both components at once and is more than a flag, as {1, 0} and {0, 1} must
    // give different results.
    EXPECT_EQ((world_vector2d{0, 0}).nonzero(), 0);
    EXPECT_NE((world_vector2d{1, 0}).nonzero(), 0);
    EXPECT_NE((world_vector2d{0, -1}).nonzero(), 0);
    EXPECT_NE((world_vector2d{1, 0}).nonzero(), (world_vector2d{0, 1}).nonzero());
}

TEST(world_vectors, rotation_out_of_range_warns_and_keeps_the_low_bits)
{
    // The source is multiplied as a row, so the second matrix row adds source.j to result.i: 32767
    // + 32767 = 65534, stored as -2.
    matrix3x3 shear = make_matrix({16384, 0, 0, 16384, 16384, 0, 0, 0, 16384});
    world_vector3d source = {32767, 32767, 0}, result;
    std::string log = logged_by([&] { rotate_vector(&result, &shear, &source); });
    EXPECT_EQ(result.i, -2); // 65534
    EXPECT_EQ(result.j, 32767);
    EXPECT_EQ(result.k, 0);
    // The warning must show the full sum 65534, so the range is checked before the value is cut to
    // 16 bits.
    EXPECT_NE(log.find("vwarn: v(#32767,#32767,#0) r(#65534,#32767,#0) - x>SHORT_MIN && x<SHORT_MAX && "
                       "y>SHORT_MIN && y<SHORT_MAX && z>SHORT_MIN && z<SHORT_MAX"),
        std::string::npos)
        << log;

    // The same matrix with values in range must log nothing, which shows that the warning comes
    // from the range and not from the matrix.
    world_vector3d small = {100, -200, 300};
    log = logged_by([&] { rotate_vector(&result, &shear, &small); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(result.i, -100);
    EXPECT_EQ(result.j, -200);
    EXPECT_EQ(result.k, 300);
}

// ---- closest points

TEST(world_closest_points, on_a_line_segment)
{
    world_point2d line0 = {0, 0}, line1 = {1024, 0};
    // on_line is the projection onto the endless line, and on_segment is the same point held
    // between the two ends. The return value says whether the projection lies within the segment,
    // with the ends included: x = 1024 counts, x = 2000 does not.
    const struct {
        world_point2d point;
        bool within;
        world_point2d on_line, on_segment;
    } cases[] = {
        {{512, 100}, true, {512, 0}, {512, 0}},
        {{-100, 50}, false, {-100, 0}, {0, 0}},
        {{2000, 0}, false, {2000, 0}, {1024, 0}},
        {{1024, -7}, true, {1024, 0}, {1024, 0}},
    };
    for (const auto &c : cases) {
        world_point2d on_line, on_segment;
        EXPECT_EQ(closest_point_on_line_segment_from_point(&c.point, &line0, &line1, &on_line, &on_segment), c.within);
        EXPECT_EQ(on_line.x, c.on_line.x) << c.point.x;
        EXPECT_EQ(on_line.y, c.on_line.y) << c.point.x;
        EXPECT_EQ(on_segment.x, c.on_segment.x) << c.point.x;
        EXPECT_EQ(on_segment.y, c.on_segment.y) << c.point.x;

        world_point2d result;
        // This variant gives just the point held to the segment, so it is checked against
        // on_segment and the same return value.
        EXPECT_EQ(closest_point_on_line_segment2d(&c.point, &line0, &line1, &result), c.within);
        EXPECT_EQ(result.x, c.on_segment.x) << c.point.x;
        EXPECT_EQ(result.y, c.on_segment.y) << c.point.x;
    }
    // Either output may be null when only the answer is wanted.
    EXPECT_TRUE(closest_point_on_line_segment_from_point(&cases[0].point, &line0, &line1, nullptr, nullptr));

    // A segment of no length answers its end.
    world_point2d point = {100, 100}, b = {5, 5}, c = {5, 5}, on_line, on_segment, result;
    EXPECT_FALSE(closest_point_on_line_segment_from_point(&point, &b, &c, &on_line, &on_segment));
    EXPECT_EQ(on_line.x, 5);
    EXPECT_EQ(on_segment.y, 5);
    EXPECT_FALSE(closest_point_on_line_segment2d(&point, &b, &c, &result));
    EXPECT_EQ(result.x, 5);
    EXPECT_EQ(result.y, 5);
}

TEST(world_closest_points, on_a_circle)
{
    // The point is {300, 400} from the center, a distance of 500, so a radius of 100 gives {60,
    // 80}. A point on the center has no direction, and the result is then the center itself.
    world_point2d center = {1000, 1000}, p = {1300, 1400}, result;
    closest_point_on_circle2d(&center, 100, &p, &result);
    EXPECT_EQ(result.x, 1060);
    EXPECT_EQ(result.y, 1080);
    closest_point_on_circle2d(&center, 100, &center, &result);
    EXPECT_EQ(result.x, 1000);
    EXPECT_EQ(result.y, 1000);

    // The circle lies flat: x and y are found as in the planar case, and z is taken from the
    // point.
    world_point3d p3 = {700, 600, 55}, result3;
    closest_point_on_circle(&center, 100, &p3, &result3);
    EXPECT_EQ(result3.x, 940);
    EXPECT_EQ(result3.y, 920);
    EXPECT_EQ(result3.z, 55);
}

// ---- geometric tests

TEST(world_geometry, point_in_polygon)
{
    // Clockwise seen from above: every edge has the inside on its right.
    const world_point2d square[] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    const world_point2d large[] = {{0, 0}, {0, 80000}, {80000, 80000}, {80000, 0}};
    // closed adds the edge from the last point back to the first. Each edge is tested as an
    // endless line, as {500, -5000} passing the single edge shows, so the test suits convex
    // outlines. Points on an edge count as inside, and with fewer than two points nothing can
    // reject, so the answer is true.
    const struct {
        const world_point2d *points;
        int32_t count;
        bool closed;
        world_point2d point;
        bool inside;
    } cases[] = {
        {square, 4, true, {500, 500}, true},
        {square, 4, true, {1500, 500}, false},
        {square, 4, true, {500, -1}, false}, // only the closing edge rejects it
        {square, 4, false, {500, -1}, true},
        {square, 4, true, {0, 500}, true}, // on an edge
        {square, 4, true, {1000, 1000}, true},
        {square, 2, false, {500, -5000}, true}, // a single edge
        {square, 2, false, {-1, 0}, false},
        {square, 1, false, {-1, 0}, true},
        {square, 0, false, {-1, 0}, true},
        {square, 0, true, {-1, 0}, true},
        {square, 1, true, {-1, 0}, true},
        // 30000 × 80000 would wrap negative at 32 bits; far points drop to cell precision first.
        {large, 4, true, {30000, 40000}, true},
        {large, 4, true, {90000, 40000}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(point_in_polygon_test(&c.point, c.points, c.count, c.closed), c.inside)
            << c.point.x << ", " << c.point.y << " count " << c.count << (c.closed ? " closed" : " open");
    }
}

TEST(world_geometry, planes_and_rectangles)
{
    // The result is the dot product of normal and point plus the plane constant, still at trig
    // scale. For the plane z = 100, a point at 150 gives 16384 · 150 - 16384 · 100 = 16384 · 50;
    // below the plane it is negative.
    world_vector3d up = {0, 0, 16384};
    world_point3d above = {5, 5, 150}, below = {5, 5, 50};
    EXPECT_EQ(point_in_plane_test(&up, -16384 * 100, &above), 16384 * 50);
    EXPECT_EQ(point_in_plane_test(&up, -16384 * 100, &below), -16384 * 50);
    short_world_point3d short_above = {5, 5, 150};
    EXPECT_EQ(point_in_plane_test_short_GAMEPLAY(&up, -16384 * 100, &short_above), 16384 * 50);

    // The lower bounds belong to the box and the upper ones do not: 0 and 9 are inside, 10 is
    // outside on each axis.
    short_world_rectangle3d box = {{0, 0, 0}, {10, 10, 10}};
    const struct {
        short_world_point3d point;
        bool inside;
    } cases[] = {
        {{0, 0, 0}, true},
        {{9, 9, 9}, true},
        {{10, 5, 5}, false},
        {{5, 10, 5}, false},
        {{5, 5, 10}, false},
        {{-1, 5, 5}, false},
    };
    for (const auto &c : cases) EXPECT_EQ(point_in_short_world_rectangle3d(&box, &c.point), c.inside) << c.point.x;
}

// ---- matrices

// Golden values; rows of the quarter circles come from the exact pairs, the others from the C library.
TEST_F(world, rotation_matrices_at_exact_and_general_angles)
{
    // Two trig factors multiply in the last two columns of the upper rows: at yaw and pitch 8192
    // each is about 0.7071, so the product is a half, 8192, while the entries with a single factor
    // are 11585.
    const struct {
        int32_t yaw, pitch;
        matrix3x3 matrix;
    } cases[] = {
        {0, 0, {{{0, 0, -16384}, {-16384, 0, 0}, {0, 16384, 0}}}},
        {16384, 0, {{{16384, 0, 0}, {0, 0, -16384}, {0, 16384, 0}}}},
        {32768, 16384, {{{0, 16384, 0}, {16384, 0, 0}, {0, 0, -16384}}}},
        {49152, 32768, {{{-16384, 0, 0}, {0, 0, -16384}, {0, -16384, 0}}}},
        {0, 49152, {{{0, 16384, 0}, {-16384, 0, 0}, {0, 0, 16384}}}},
        {16384, 8192, {{{16384, 0, 0}, {0, -11585, -11585}, {0, 11585, -11585}}}},
        {100, 16384, {{{157, -16383, 0}, {-16383, -157, 0}, {0, 0, -16384}}}},
        {8192, 0, {{{11585, 0, -11585}, {-11585, 0, -11585}, {0, 16384, 0}}}},
        {0, 8192, {{{0, -11585, -11585}, {-16384, 0, 0}, {0, 11585, -11585}}}},
        {8192, 8192, {{{11585, -8192, -8192}, {-11585, -8192, -8192}, {0, 11585, -11585}}}},
        {1000, 2000, {{{1568, -3108, -16009}, {-16308, -299, -1540}, {0, 16083, -3122}}}},
        {12345, 54321, {{{15170, 5442, -2943}, {-6187, 13344, -7214}, {0, 7791, 14412}}}},
        {40000, 30000, {{{-10471, 3304, -12159}, {12600, 2746, -10105}, {0, -15810, -4297}}}},
        // Angles are not reduced: these miss the exact pairs and truncate just below one.
        {-16384, 0, {{{-16383, 0, 0}, {0, 0, 16383}, {0, 16384, 0}}}},
        {65536, 0, {{{0, 0, -16383}, {-16383, 0, 0}, {0, 16384, 0}}}},
        // The pitch is taken in single precision only when the yaw was computed too.
        {0, 6172, {{{0, -9139, -13598}, {-16384, 0, 0}, {0, 13598, -9139}}}},
        {8192, 6172, {{{11585, -6462, -9616}, {-11585, -6462, -9616}, {0, 13598, -9138}}}},
        {32768, 9476, {{{0, 12920, 10074}, {16384, 0, 0}, {0, 10074, -12920}}}},
        {1000, 9476, {{{1568, -12861, -10029}, {-16308, -1237, -965}, {0, 10075, -12920}}}},
    };
    for (const auto &c : cases) {
        std::string what = std::to_string(c.yaw) + ", " + std::to_string(c.pitch);
        matrix3x3 m, inverse;
        build_rotation_matrix(&m, c.yaw, c.pitch);
        expect_matrix(m, c.matrix, what);
        build_inverse_rotation_matrix(&inverse, c.yaw, c.pitch);
        // The inverse is compared with the transpose of the expected matrix, not of m, so an error
        // in m does not hide or cause one here.
        for (int r = 0; r < 3; ++r) {
            for (int col = 0; col < 3; ++col) EXPECT_EQ(inverse.n[r][col], c.matrix.n[col][r]) << what;
        }
    }
}

TEST(world_matrices, rotation_from_forward_and_up)
{
    // The first column of the matrix is forward, the third is up, and the second is up cross
    // forward: for forward y that is -x. The inverse is the transpose.
    world_vector3d forward = {0, 16384, 0}, up = {0, 0, 16384};
    matrix3x3 m;
    build_rotation_matrix3d(&m, &forward, &up);
    expect_matrix(m, make_matrix({0, -16384, 0, 16384, 0, 0, 0, 0, 16384}), "forward y");
    build_inverse_rotation_matrix3d(&m, &forward, &up);
    expect_matrix(m, make_matrix({0, 16384, 0, -16384, 0, 0, 0, 0, 16384}), "inverse forward y");

    // Forward along x with z up is the resting position and gives the identity at trig scale.
    world_vector3d east = {16384, 0, 0};
    build_rotation_matrix3d(&m, &east, &up);
    expect_matrix(m, make_matrix({16384, 0, 0, 0, 16384, 0, 0, 0, 16384}), "forward x");
}

TEST(world_matrices, downshift_and_scale_shift_arithmetically)
{
    // Going from trig scale to world scale is a right shift by 5, which takes 16384 to 512. It
    // rounds down, so 11585 becomes 362 but -11585 becomes -363, and -31 becomes -1 where 31
    // becomes 0.
    matrix3x3 m = make_matrix({16384, -16384, 11585, -11585, 0, 31, -31, 32, -32});
    downshift_trig_matrix_into_world_matrix(&m);
    expect_matrix(m, make_matrix({512, -512, 362, -363, 0, 0, -1, 1, -1}), "downshift");

    // Each column is multiplied by its own scale component and shifted by 9, so 512 means no
    // change: 7 · 1024 >> 9 is 14, and -3 · 100 >> 9 is -1.
    matrix3x3 w = make_matrix({512, -3, 0, 0, 512, 0, 7, 0, 512});
    world_vector3d scale = {1024, 100, 256};
    scale_matrix(&w, &scale);
    expect_matrix(w, make_matrix({1024, -1, 0, 0, 100, 0, 14, 0, 256}), "scale");
}

TEST(world_matrices, cofactors_determinant_and_inverse)
{
    // Cofactors and determinant stay at world scale: 512 · 256 >> 9 is 256, and the factors 2, 1
    // and 1/2 give a determinant of one, 512. The inverse swaps the factors 2 and 1/2.
    matrix3x3 scaled = make_matrix({1024, 0, 0, 0, 512, 0, 0, 0, 256}), inverse;
    EXPECT_EQ(world_matrix_cofactor(&scaled, 0, 0), 256);
    EXPECT_EQ(world_matrix_cofactor(&scaled, 2, 2), 1024);
    EXPECT_EQ(world_matrix_determinant(&scaled), 512);
    world_matrix_inverse(&scaled, &inverse);
    expect_matrix(inverse, make_matrix({256, 0, 0, 0, 512, 0, 0, 0, 1024}), "inverse of a scale");

    // A quarter turn about z at world scale: its inverse is its transpose.
    matrix3x3 turn = make_matrix({0, -512, 0, 512, 0, 0, 0, 0, 512});
    // The sign belongs to the cofactor, so callers must not apply it again: position (0, 1) is
    // -(512 · 512) >> 9 = -512.
    EXPECT_EQ(world_matrix_cofactor(&turn, 0, 1), -512);
    EXPECT_EQ(world_matrix_cofactor(&turn, 1, 0), 512);
    EXPECT_EQ(world_matrix_determinant(&turn), 512);
    world_matrix_inverse(&turn, &inverse);
    expect_matrix(inverse, make_matrix({0, 512, 0, -512, 0, 0, 0, 0, 512}), "inverse of a turn");

    // Products are shifted one by one: (3·3 >> 9) - (-1·1 >> 9) is 0 - (-1).
    matrix3x3 small = make_matrix({0, 0, 0, 0, 3, -1, 0, 1, 3});
    // Shifting after the subtraction would give 10 >> 9, which is 0, so this case tells the two
    // orders apart.
    EXPECT_EQ(world_matrix_cofactor(&small, 0, 0), 1);
}

TEST(world_matrices, out_of_range_results_warn_and_keep_the_low_bits)
{
    // 32767 · 32767 >> 9 is 2097024, whose low 16 bits read as -128.
    matrix3x3 big = make_matrix({0, 0, 0, 0, 32767, 0, 0, 0, 32767});
    int16_t cofactor = 0;
    std::string log = logged_by([&] { cofactor = world_matrix_cofactor(&big, 0, 0); });
    EXPECT_EQ(cofactor, -128); // 2097024
    EXPECT_NE(log.find("vwarn: cofactor: 2097024 exceeds range of short - cofactor>=SHORT_MIN && cofactor<=SHORT_MAX"),
        std::string::npos)
        << log;

    // The values are chosen so that the cofactor 4095 · 4095 >> 9 = 32752 still fits in a short
    // and only the determinant overflows; the log must therefore not mention a cofactor.
    matrix3x3 tall = make_matrix({32767, 0, 0, 0, 4095, 0, 0, 0, 4095});
    int16_t determinant = 0;
    log = logged_by([&] { determinant = world_matrix_determinant(&tall); });
    EXPECT_EQ(determinant, -1088); // 2096064
    EXPECT_EQ(log.find("cofactor"), std::string::npos) << log;
    EXPECT_NE(log.find("vwarn: determinant: 2096064 exceeds range of short - "
                       "determinant>=SHORT_MIN && determinant<=SHORT_MAX"),
        std::string::npos)
        << log;

    // The determinant is 1 here, so the first element is 512 · 512 / 1 = 262144, whose low 16 bits
    // are 0. The other elements still come out right.
    matrix3x3 thin = make_matrix({1, 0, 0, 0, 512, 0, 0, 0, 512}), inverse;
    log = logged_by([&] { world_matrix_inverse(&thin, &inverse); });
    EXPECT_EQ(inverse.n[0][0], 0); // 262144
    EXPECT_EQ(inverse.n[1][1], 512);
    EXPECT_NE(log.find("vwarn: inverse matrix exceeds range of short! (262144) - value>=SHORT_MIN && value<=SHORT_MAX"),
        std::string::npos)
        << log;

    // The result starts with nonzero values, so the zeros checked below prove that a singular
    // matrix clears the output instead of leaving it untouched.
    matrix3x3 singular = {}, result = make_matrix({1, 2, 3, 4, 5, 6, 7, 8, 9});
    log = logged_by([&] { world_matrix_inverse(&singular, &result); });
    expect_matrix(result, matrix3x3{}, "singular");
    EXPECT_NE(log.find("singular matrix"), std::string::npos) << log;
}

} // namespace
} // namespace vesk
