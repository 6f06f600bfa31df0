// world.cpp: fixed-point world math.

#include "world/world.h"

#include <cmath>

#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "world/random.h"
#include "world/real_world.h"

namespace vesk {

// ---- tables

// The two 16-bit tables lie side by side, sine first.
struct trig_tables_data {
    int16_t sine[NUMBER_OF_SIGNIFICANT_ANGLES];
    int16_t cosine[NUMBER_OF_SIGNIFICANT_ANGLES];
    // Wider than the sine and cosine because the ratio passes 16 bits once the cosine falls below
    // half of one: 16384 * 16384 / 1 is 268435456.
    int32_t tangent[NUMBER_OF_SIGNIFICANT_ANGLES];
};

static trig_tables_data trig_tables;

// Other files read the tables through these const references; only this file can reach the
// writable arrays behind them.
const int16_t (&sine_table)[NUMBER_OF_SIGNIFICANT_ANGLES] = trig_tables.sine;
const int16_t (&cosine_table)[NUMBER_OF_SIGNIFICANT_ANGLES] = trig_tables.cosine;
const int32_t (&tangent_table)[NUMBER_OF_SIGNIFICANT_ANGLES] = trig_tables.tangent;

const int16_t direction_delta_x[TOTAL_NUMBER_OF_DIRECTIONS] = {1, 1, -1, -1, 0, 1, 0, -1, 0};
const int16_t direction_delta_y[TOTAL_NUMBER_OF_DIRECTIONS] = {1, -1, -1, 1, 1, 0, -1, 0, 0};
// The deltas of a direction and of its reverse add up to zero: northeast (1, 1) pairs with
// southwest (-1, -1). _direction_none is its own reverse.
const int16_t reversed_directions[TOTAL_NUMBER_OF_DIRECTIONS] = {2, 3, 0, 1, 6, 7, 4, 5, 8};
// All zero until recalculate_mesh_deltas has run, and valid only for the mesh width it was last
// given.
int16_t direction_delta_cell[TOTAL_NUMBER_OF_DIRECTIONS];

// Here a direction names a corner as an offset from the cell's own corner: none is (0, 0), east
// (1, 0), north (0, 1), northeast (1, 1). Origin is the right-angled corner, and origin plus
// right_vector or left_vector gives the right or left corner. In row 0, north plus east is
// northeast and north plus south is none. Rows 0 and 1 split the cell along one diagonal, rows 2
// and 3 along the other, so row order must match the tables below.
const mesh_subdivision_direction_data mesh_subdivision_directions[NUMBER_OF_MESH_SUBDIVISION_DIRECTIONS] = {
    {_direction_north, _direction_northeast, _direction_none, _direction_northeast, _direction_none, _direction_east,
        _direction_south, 0},
    {_direction_east, _direction_none, _direction_northeast, _direction_none, _direction_northeast, _direction_west,
        _direction_north, 0},
    {_direction_none, _direction_east, _direction_north, _direction_north, _direction_east, _direction_north,
        _direction_east, 0},
    {_direction_northeast, _direction_north, _direction_east, _direction_east, _direction_north, _direction_south,
        _direction_west, 0},
};

// The other triangle of the same cell first, then those across the two edges shared with neighbour cells.
const mesh_triangle_direction_data mesh_triangle_directions[NUMBER_OF_MESH_SUBDIVISION_DIRECTIONS]
                                                           [NUMBER_OF_TRIANGLE_DIRECTIONS] = {
                                                               {{0, 0, 1, 0}, {0, 1, 2, 0}, {-1, 0, 3, 0}},
                                                               {{0, 0, 0, 0}, {0, -1, 3, 0}, {1, 0, 2, 0}},
                                                               {{0, 0, 3, 0}, {-1, 0, 1, 0}, {0, -1, 0, 0}},
                                                               {{0, 0, 2, 0}, {1, 0, 0, 0}, {0, 1, 1, 0}},
};

// Each point lies halfway between the triangle's right-angled corner and the middle of the cell.
// Triangle 0 has that corner at (0, 512) and the middle is (256, 256), which gives (128, 384).
// These are not centroids.
const short_world_point2d mesh_triangle_centers[NUMBER_OF_MESH_SUBDIVISION_DIRECTIONS] = {{128, 384}, {384, 128},
    {128, 128}, {384, 384}};

// ---- helpers

static inline uint32_t square32(int32_t value)
{
    // Unsigned, so that a large value wraps in a defined way; the square of a negative value still
    // comes out right, -3 giving 9.
    return uint32_t(value) * uint32_t(value);
}

static inline int16_t low16(int32_t value)
{
    return static_cast<int16_t>(value);
}

// A product of two 32-bit values shifted down; the shift applies to the wrapped 32-bit product.
static inline int32_t product_shift(int32_t a, int32_t b, int32_t shift)
{
    // The shift rounds toward minus infinity, not toward zero: a product of -1 shifted by
    // TRIG_SHIFT is -1, while +1 gives 0.
    return mul32(a, b) >> shift;
}

// The tables are static and so start as zeros; this assertion stops a caller that runs before
// initialize_world has built them.
static inline void check_trig_tables()
{
    vesk_assert(cosine_table[0]==TRIG_MAGNITUDE);
}

// ---- set-up

static void build_trig_tables()
{
    for (int32_t i = 0; i < NUMBER_OF_SIGNIFICANT_ANGLES; ++i) {
        double theta = i * 6.283185307179586 * (1.0 / NUMBER_OF_SIGNIFICANT_ANGLES);
        // Truncation after adding one half rounds positive entries only: the table is not antisymmetric.
        trig_tables.sine[i] = static_cast<int16_t>(std::sin(theta) * TRIG_MAGNITUDE + 0.5);
        trig_tables.cosine[i] = static_cast<int16_t>(std::cos(theta) * TRIG_MAGNITUDE + 0.5);
    }

    // The quarter entries are overwritten with exact values. The rounding above would leave -16384
    // + 0.5 = -16383.5, truncated to -16383, at the negative peaks.
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        int32_t i = quarter * NUMBER_OF_SIGNIFICANT_ANGLES / 4;
        trig_tables.sine[i] = static_cast<int16_t>(quarter == 1 ? TRIG_MAGNITUDE : quarter == 3 ? -TRIG_MAGNITUDE : 0);
        trig_tables.cosine[i] = static_cast<int16_t>(quarter == 0 ? TRIG_MAGNITUDE
                : quarter == 2                                    ? -TRIG_MAGNITUDE
                                                                  : 0);
    }

    // This must follow the quarter-circle pass: an exact zero cosine selects INFINITE_TANGENT
    // instead of a division by zero. The same marker serves both quarter points, so it does not
    // tell the sign.
    for (int32_t i = 0; i < NUMBER_OF_SIGNIFICANT_ANGLES; ++i) {
        int32_t cosine = trig_tables.cosine[i];
        trig_tables.tangent[i] = cosine ? (trig_tables.sine[i] * TRIG_MAGNITUDE) / cosine : INFINITE_TANGENT;
    }
}

void initialize_world()
{
    initialize_real_world();
    build_trig_tables();
    set_local_random_seed(machine_tick_count());
}

// Must run again whenever the mesh width changes. For a width of 128, north becomes 128, east 1
// and southeast -128 + 1 = -127.
void recalculate_mesh_deltas(int16_t mesh_width)
{
    for (int32_t d = 0; d < TOTAL_NUMBER_OF_DIRECTIONS; ++d) {
        direction_delta_cell[d] = low16(mesh_width * direction_delta_y[d] + direction_delta_x[d]);
    }
}

// ---- points and vectors

world_point2d *rotate_point2d(world_point2d *point, const world_point2d *origin, angle theta)
{
    check_trig_tables();
    // Turns the point by minus theta, into axes whose x faces along theta: with a quarter circle,
    // an offset of (100, 0) becomes (0, -100). Both offsets are taken before point->x is
    // overwritten. The products are summed before the single shift, and an offset shorter than
    // about 131072 units, 256 cells, keeps that sum within 32 bits.
    int32_t c = table_cosine(theta), s = table_sine(theta);
    int32_t dx = sub32(point->x, origin->x), dy = sub32(point->y, origin->y);
    point->x = add32(add32(mul32(c, dx), mul32(s, dy)) >> TRIG_SHIFT, origin->x);
    point->y = add32(sub32(mul32(c, dy), mul32(s, dx)) >> TRIG_SHIFT, origin->y);
    return point;
}

world_point2d *translate_point2d(world_point2d *point, world_distance distance, angle yaw)
{
    check_trig_tables();
    // A negative distance moves backward. The product stays within 32 bits while the distance is
    // below 131072 in magnitude.
    point->x = add32(point->x, product_shift(distance, table_cosine(yaw), TRIG_SHIFT));
    point->y = add32(point->y, product_shift(distance, table_sine(yaw), TRIG_SHIFT));
    return point;
}

short_world_point2d *translate_short_point2d(short_world_point2d *point, world_distance distance, angle yaw)
{
    check_trig_tables();
    // The sum is formed in 32 bits and then cut to 16, so a step past the edge of the short range
    // wraps: 32767 + 1 is stored as -32768.
    point->x = low16(add32(point->x, product_shift(distance, table_cosine(yaw), TRIG_SHIFT)));
    point->y = low16(add32(point->y, product_shift(distance, table_sine(yaw), TRIG_SHIFT)));
    return point;
}

world_point3d *translate_point3d(world_point3d *point, world_distance distance, angle yaw, angle pitch)
{
    // The pitch splits the distance into a horizontal length and a height, and the yaw then splits
    // the horizontal length. With distance 1024 and pitch 8192, an eighth of a circle, h and the
    // rise are both 1024 * 11585 >> 14 = 724. The horizontal parts are rounded down twice, so
    // merging the two shifts would change results.
    int32_t h = product_shift(distance, table_cosine(pitch), TRIG_SHIFT);
    point->x = add32(point->x, product_shift(table_cosine(yaw), h, TRIG_SHIFT));
    point->y = add32(point->y, product_shift(h, table_sine(yaw), TRIG_SHIFT));
    point->z = add32(point->z, product_shift(distance, table_sine(pitch), TRIG_SHIFT));
    return point;
}

// Same split as translate_point3d, stored as a vector in the scale of the magnitude: 16384 gives a
// unit vector at trigonometric scale. Components keep 16 bits, so the magnitude should stay within
// the short range.
world_vector3d *build_world_vector3d(world_vector3d *vector, world_distance magnitude, angle yaw, angle pitch)
{
    check_trig_tables();
    int32_t h = product_shift(magnitude, table_cosine(pitch), TRIG_SHIFT);
    vector->i = low16(product_shift(table_cosine(yaw), h, TRIG_SHIFT));
    vector->j = low16(product_shift(h, table_sine(yaw), TRIG_SHIFT));
    vector->k = low16(product_shift(magnitude, table_sine(pitch), TRIG_SHIFT));
    return vector;
}

world_vector3d *line_segment_to_vector(world_vector3d *vector, const world_point3d *p0, const world_point3d *p1,
    world_distance magnitude)
{
    int32_t dx = sub32(p0->x, p1->x), dy = sub32(p0->y, p1->y), dz = sub32(p0->z, p1->z);
    int32_t length = static_cast<int32_t>(isqrt(square32(dx) + square32(dy) + square32(dz)));
    // Avoids dividing by zero; for coincident points the numerators are zero as well. Otherwise,
    // deltas (300, 400, 0) with magnitude 512 have length 500 and give (307, 409, 0), truncated
    // toward zero.
    if (!length) length = 1;
    vector->i = low16(div32(mul32(magnitude, dx), length));
    vector->j = low16(div32(mul32(magnitude, dy), length));
    vector->k = low16(div32(mul32(magnitude, dz), length));
    return vector;
}

short_world_distance world_magnitude3d(const world_vector3d *vector)
{
    // Three squares of shorts add up to at most 3 * 2^30, which fits in unsigned 32 bits but not
    // in signed. The root can still exceed a short; components up to 18918 each keep it in range.
    return low16(static_cast<int32_t>(isqrt(square32(vector->i) + square32(vector->j) + square32(vector->k))));
}

static inline int32_t dot_product_sum(const world_vector3d *a, const world_vector3d *b)
{
    // Left unshifted so that the callers round only once, each with its own scale. Two equal unit
    // vectors at trigonometric scale sum to 2^28, which TRIG_SHIFT brings back to 16384.
    return add32(add32(a->i * b->i, a->j * b->j), a->k * b->k);
}

int32_t world_dot_product3d(const world_vector3d *a, const world_vector3d *b)
{
    return dot_product_sum(a, b) >> WORLD_FRACTIONAL_BITS;
}

int32_t trig_dot_product3d(const world_vector3d *a, const world_vector3d *b)
{
    return dot_product_sum(a, b) >> TRIG_SHIFT;
}

// Each 16-bit product fits in 32 bits; only their difference is shifted.
static world_vector3d *shifted_cross_product3d(const world_vector3d *a, const world_vector3d *b, world_vector3d *result,
    int32_t shift)
{
    // All three components are computed before any is stored, so result may be the same vector as
    // a or b.
    int32_t i = (a->j * b->k - a->k * b->j) >> shift;
    int32_t j = (a->k * b->i - a->i * b->k) >> shift;
    int32_t k = (a->i * b->j - a->j * b->i) >> shift;
    result->i = low16(i);
    result->j = low16(j);
    result->k = low16(k);
    return result;
}

world_vector3d *world_cross_product3d(const world_vector3d *a, const world_vector3d *b, world_vector3d *result)
{
    return shifted_cross_product3d(a, b, result, WORLD_FRACTIONAL_BITS);
}

world_vector3d *trig_cross_product3d(const world_vector3d *a, const world_vector3d *b, world_vector3d *result)
{
    return shifted_cross_product3d(a, b, result, TRIG_SHIFT);
}

world_vector3d *reflect_vector(const world_vector3d *vector, const world_vector3d *normal, world_vector3d *result)
{
    // Computes v - 2(n·v)n. The normal must be of unit length at trigonometric scale; the vector
    // may have any scale, which the result keeps. Shifting by one bit less below supplies the
    // factor of two: with normal (0, 0, 16384) and v.k = -100, d is -100, the product gives -200
    // and k becomes 100.
    int32_t d = dot_product_sum(normal, vector) >> TRIG_SHIFT;
    world_vector3d v = *vector;
    result->i = low16(sub32(v.i, product_shift(normal->i, d, TRIG_SHIFT - 1)));
    result->j = low16(sub32(v.j, product_shift(normal->j, d, TRIG_SHIFT - 1)));
    result->k = low16(sub32(v.k, product_shift(normal->k, d, TRIG_SHIFT - 1)));
    return result;
}

world_vector3d *rotate_vector(world_vector3d *result, const matrix3x3 *matrix, const world_vector3d *source)
{
    const int16_t(*n)[3] = matrix->n;
    // The copy lets result and source be the same vector.
    world_vector3d s = *source;
    int32_t x = add32(add32(s.i * n[0][0], s.j * n[1][0]), s.k * n[2][0]) >> TRIG_SHIFT;
    int32_t y = add32(add32(s.i * n[0][1], s.j * n[1][1]), s.k * n[2][1]) >> TRIG_SHIFT;
    int32_t z = add32(add32(s.i * n[0][2], s.j * n[1][2]), s.k * n[2][2]) >> TRIG_SHIFT;
    // The bounds are strict, so -32768 and 32767 are reported too although they fit.
    vwarn(x>SHORT_MIN && x<SHORT_MAX && y>SHORT_MIN && y<SHORT_MAX && z>SHORT_MIN && z<SHORT_MAX,
        "v(#%d,#%d,#%d) r(#%d,#%d,#%d)", int(s.i), int(s.j), int(s.k), int(x), int(y), int(z));
    result->i = low16(x);
    result->j = low16(y);
    result->k = low16(z);
    return result;
}

// Saturates where a plain conversion of an out-of-range double would be undefined.
static int32_t truncate_to_int32(double value)
{
    // The comparisons are negated so that NaN, for which they are false, enters this branch and
    // yields 0. The bounds lie one past the integer range because, for example, -2147483648.5
    // still truncates to INT32_MIN.
    if (!(value > double(INT32_MIN) - 1)) return value != value ? 0 : INT32_MIN;
    if (!(value < double(INT32_MAX) + 1)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

fixed_vector3d *normalize_fixed_vector3d(fixed_vector3d *vector)
{
    // Dropping 8 of the 16 fraction bits leaves 256 as one and lets the three squares fit in 32
    // bits. low16 keeps a component intact only from -128.0 up to just below 128.0.
    uint32_t sum = square32(low16(vector->i >> 8)) + square32(low16(vector->j >> 8)) + square32(low16(vector->k >> 8));
    uint32_t magnitude = isqrt(sum);
    // A vector too short to have a direction at this precision is left as it is.
    if (!magnitude) return vector;
    // Back to a plain number. For (3.0, 4.0, 0) the reduced parts are 768 and 1024, the magnitude
    // is 1280 and scale is 5.0, so i becomes 0.6 * 65536, truncated to 39321.
    double scale = magnitude / 256.0;
    vector->i = truncate_to_int32(vector->i / 65536.0 / scale * 65536.0);
    vector->j = truncate_to_int32(vector->j / 65536.0 / scale * 65536.0);
    vector->k = truncate_to_int32(vector->k / 65536.0 / scale * 65536.0);
    return vector;
}

// ---- distances

uint32_t isqrt_bit_by_bit(uint32_t x)
{
    // Through the loop x is the remainder still to be explained and r the root bits found so far,
    // scaled to the current m. For 10, m = 4 is taken (x = 6, r = 4), then m = 1 is taken (x = 1,
    // r = 3); the remainder 1 does not exceed 3, so the result is 3.
    uint32_t r = 0;
    // Bit by bit from the top; the 16 steps are unrolled and take no branches, since on varied inputs the
    // comparisons cannot be predicted.
#pragma GCC unroll 16
    for (uint32_t m = uint32_t(1) << 30; m != 0; m >>= 2) {
        uint32_t trial = r + m;
        // All ones when the bit belongs to the root and zero when it does not, so the two lines
        // below apply or skip the step without a branch.
        uint32_t taken = 0u - uint32_t(x >= trial);
        x -= trial & taken;
        r = (r >> 1) + (m & taken); // (r + 2m) >> 1 when the bit is taken
    }
    // Rounds to nearest: isqrt(3) is 2 and isqrt(0xFFFFFFFF) is 65536.
    if (x > r) ++r;
    return r;
}

uint32_t isqrt(uint32_t x)
{
    // The correctly rounded double root of a 32-bit integer truncates to its integer root (the exhaustive test
    // checks every input), and no floating-point rounding mode or library enters: IEEE square roots are exact
    // everywhere. The remainder x - r² then decides the rounding, as in the bit-by-bit form.
    uint32_t r = static_cast<uint32_t>(__builtin_sqrt(static_cast<double>(x)));
    // The midpoint (r + 1/2)² is r² + r + 1/4, which no integer hits, so there are no ties: 12
    // leaves 3 over r = 3 and stays 3, while 13 leaves 4 and becomes 4.
    uint64_t remainder = uint64_t(x) - uint64_t(r) * r;
    return r + uint32_t(remainder > r);
}

world_distance guess_distance2d(const world_point3d *p0, const world_point3d *p1)
{
    int32_t a = abs32(sub32(p0->x, p1->x));
    int32_t b = abs32(sub32(p0->y, p1->y));
    // The longer side plus half the shorter, ignoring height. Offsets of 300 and 400 give 550
    // where the true distance is 500; the overestimate stays under an eighth of the true distance.
    int32_t distance = a > b ? add32(a, b >> 1) : add32(b, a >> 1);
    return distance > SHORT_MAX ? SHORT_MAX : distance;
}

world_distance distance2d(const world_point2d *p0, const world_point2d *p1)
{
    int32_t dx = sub32(p0->x, p1->x), dy = sub32(p0->y, p1->y);
    // Keeps each square below 2^30 so that the sum cannot wrap. SHORT_MAX thus stands for that
    // distance or anything farther, and the cap below does the same for diagonals: 32000 on both
    // axes would be 45255.
    if (!strictly_inside_short(dx) || !strictly_inside_short(dy)) return SHORT_MAX;
    uint32_t distance = isqrt(square32(dx) + square32(dy));
    return distance > uint32_t(SHORT_MAX) ? SHORT_MAX : static_cast<world_distance>(distance);
}

world_distance distance3d(const world_point3d *p0, const world_point3d *p1)
{
    int32_t dx = sub32(p0->x, p1->x), dy = sub32(p0->y, p1->y), dz = sub32(p0->z, p1->z);
    if (!strictly_inside_short(dx) || !strictly_inside_short(dy) || !strictly_inside_short(dz)) return SHORT_MAX;
    // Only the test on each axis limits the result here, so it can exceed SHORT_MAX: three deltas
    // of 30000 give 51962.
    return static_cast<world_distance>(isqrt(square32(dx) + square32(dy) + square32(dz)));
}

// isqrt(s) < m exactly when s <= m(m - 1), because isqrt rounds to nearest.
static inline bool squared_distance_less_than(int32_t dx, int32_t dy, world_distance magnitude)
{
    // For a magnitude of 5 the limit is 20: the root of 20 rounds to 4 and passes, the root of 21
    // rounds to 5 and fails. The magnitude must be at least 1 and at most 65536, where the product
    // still fits in 32 bits.
    return square32(dx) + square32(dy) <= uint32_t(magnitude) * uint32_t(magnitude - 1);
}

bool world_distance2d_less_than(const world_point2d *p0, const world_point2d *p1, world_distance magnitude)
{
    // Zero has to be caught here: m(m - 1) would be 0 and coincident points would pass.
    if (magnitude <= 0) return false;
    // distance2d is capped at SHORT_MAX, so a larger magnitude exceeds any distance it returns. By
    // the same cap, an offset out of range below counts as exactly SHORT_MAX, which is not less
    // than the magnitudes left.
    if (magnitude > SHORT_MAX) return true;
    int32_t dx = sub32(p0->x, p1->x), dy = sub32(p0->y, p1->y);
    if (!strictly_inside_short(dx) || !strictly_inside_short(dy)) return false;
    return squared_distance_less_than(dx, dy, magnitude);
}

bool isqrt_distance2d_less_than(world_distance dx, world_distance dy, world_distance magnitude)
{
    if (magnitude <= 0) return false;
    // isqrt returns at most 65536, so any larger magnitude is above it. The offsets get no range
    // test here; their squares must add up within 32 bits.
    if (magnitude > static_cast<world_distance>(ISQRT_MAX)) return true;
    return squared_distance_less_than(dx, dy, magnitude);
}

// ---- closest points

// u is the point's projection on the line as a fraction of the segment, 512 at line1.
struct line_projection {
    bool degenerate;
    int32_t u;
    world_point2d on_line;
};

static line_projection project_point_on_line(const world_point2d *point, const world_point2d *line0,
    const world_point2d *line1)
{
    line_projection projection = {};
    int32_t dx = sub32(line1->x, line0->x), dy = sub32(line1->y, line0->y);
    // The squared length divided by 512, so that dividing the dot product by it gives u with 512
    // as one. A segment whose squared length is below 512 counts as degenerate: (22, 0) gives 484
    // >> 9 = 0, while (16, 16) gives 1.
    int32_t length = add32(mul32(dx, dx), mul32(dy, dy)) >> WORLD_FRACTIONAL_BITS;
    if (!length) {
        projection.degenerate = true;
        projection.on_line = *line1;
        return projection;
    }
    // For a line from (0, 0) to (1024, 0) and the point (256, 100), length is 2048 and u is 256 *
    // 1024 / 2048 = 128, a quarter of the way, so on_line is (256, 0).
    projection.u = div32(add32(mul32(sub32(point->x, line0->x), dx), mul32(sub32(point->y, line0->y), dy)), length);
    projection.on_line.x = add32(line0->x, product_shift(dx, projection.u, WORLD_FRACTIONAL_BITS));
    projection.on_line.y = add32(line0->y, product_shift(dy, projection.u, WORLD_FRACTIONAL_BITS));
    return projection;
}

bool closest_point_on_line_segment_from_point(const world_point2d *point, const world_point2d *line0,
    const world_point2d *line1, world_point2d *on_line, world_point2d *on_segment)
{
    line_projection projection = project_point_on_line(point, line0, line1);
    // The projection clamped to the ends of the segment. It is worked out before either output is
    // written, so an output may share storage with an input.
    world_point2d segment_point = projection.degenerate ? *line1
        : projection.u < 0                              ? *line0
        : projection.u > WORLD_ONE                      ? *line1
                                                        : projection.on_line;
    if (on_line) *on_line = projection.on_line;
    if (on_segment) *on_segment = segment_point;
    // Tells whether the projection itself fell on the segment, ends included; a degenerate segment
    // gives false although both points are set. u truncates toward zero, so a point projecting
    // very slightly before line0 still counts as within.
    return !projection.degenerate && projection.u >= 0 && projection.u <= WORLD_ONE;
}

bool closest_point_on_line_segment2d(const world_point2d *a, const world_point2d *b, const world_point2d *c,
    world_point2d *result)
{
    world_point2d on_segment;
    bool within = closest_point_on_line_segment_from_point(a, b, c, nullptr, &on_segment);
    if (result) *result = on_segment;
    return within;
}

static world_point2d closest_point_on_circle_xy(const world_point2d *center, world_distance radius, world_distance x,
    world_distance y)
{
    int32_t dx = sub32(x, center->x), dy = sub32(y, center->y);
    int32_t r = static_cast<int32_t>(isqrt(square32(dx) + square32(dy)));
    // At the centre there is no direction to follow, so the point itself is returned. Otherwise
    // its offset is scaled to the radius, and a point inside the circle moves outward.
    if (!r) return world_point2d{x, y};
    return world_point2d{add32(center->x, div32(mul32(radius, dx), r)), add32(center->y, div32(mul32(radius, dy), r))};
}

void closest_point_on_circle2d(const world_point2d *center, world_distance radius, const world_point2d *p,
    world_point2d *result)
{
    *result = closest_point_on_circle_xy(center, radius, p->x, p->y);
}

void closest_point_on_circle(const world_point2d *center, world_distance radius, const world_point3d *p,
    world_point3d *result)
{
    // The circle acts as an upright cylinder: only x and y move, and the height of p is kept.
    world_point2d closest = closest_point_on_circle_xy(center, radius, p->x, p->y);
    *result = world_point3d{closest.x, closest.y, p->z};
}

// ---- matrices

// The four quarter circles have exact values; every other angle goes through the C library in double precision.
static bool exact_trig_pair(int32_t theta, int32_t *sine, int32_t *cosine)
{
    // The angle is compared unreduced, so a full circle does not match 0 and takes the library
    // path. On false the outputs are left unset, and the caller must fill them.
    switch (theta) {
    case 0:
        *sine = 0;
        *cosine = TRIG_MAGNITUDE;
        return true;
    case QUARTER_CIRCLE:
        *sine = TRIG_MAGNITUDE;
        *cosine = 0;
        return true;
    case HALF_CIRCLE:
        *sine = 0;
        *cosine = -TRIG_MAGNITUDE;
        return true;
    case THREE_QUARTER_CIRCLE:
        *sine = -TRIG_MAGNITUDE;
        *cosine = 0;
        return true;
    }
    return false;
}

static double angle_to_radians(int32_t theta)
{
    // The single-precision constant is slightly above two pi. A more precise one could change the
    // truncated matrix entries and so break agreement between machines.
    return double(theta) * double(6.2831855f) / FULL_CIRCLE;
}

// Truncates toward zero where the tables add one half first, so 100.7 is 100 here but 101 there;
// the two sources are not interchangeable.
static void radian_trig_pair(double radians, int32_t *sine, int32_t *cosine)
{
    *sine = static_cast<int32_t>(std::sin(radians) * TRIG_MAGNITUDE);
    *cosine = static_cast<int32_t>(std::cos(radians) * TRIG_MAGNITUDE);
}

matrix3x3 *build_rotation_matrix(matrix3x3 *matrix, int32_t yaw, int32_t pitch)
{
    int32_t sy, cy, sp, cp;
    bool yaw_computed = !exact_trig_pair(yaw, &sy, &cy);
    if (yaw_computed) radian_trig_pair(angle_to_radians(yaw), &sy, &cy);
    if (!exact_trig_pair(pitch, &sp, &cp)) {
        double radians = angle_to_radians(pitch);
        // The values every machine agreed on came from a single-precision pitch whenever the yaw was computed.
        if (yaw_computed) radians = static_cast<float>(radians);
        radian_trig_pair(radians, &sp, &cp);
    }

    int16_t(*n)[3] = matrix->n;
    // Rows are the images of the world axes, for use with rotate_vector. At yaw and pitch 0, world
    // x maps to -z, world y to -x and world z to +y: a view with x to the right, y up and depth
    // along -z. Products are negated before the shift, and since the shift rounds down, swapping
    // the two would change low bits.
    n[0][0] = low16(sy);
    n[0][1] = low16(-(cy * sp) >> TRIG_SHIFT);
    n[0][2] = low16(-(cy * cp) >> TRIG_SHIFT);
    n[1][0] = low16(-cy);
    n[1][1] = low16(-(sy * sp) >> TRIG_SHIFT);
    n[1][2] = low16(-(sy * cp) >> TRIG_SHIFT);
    n[2][0] = 0;
    n[2][1] = low16(cp);
    n[2][2] = low16(-sp);
    return matrix;
}

static matrix3x3 *transpose_matrix(matrix3x3 *matrix)
{
    for (int r = 0; r < 3; ++r) {
        // Starts past the diagonal so that each pair is swapped once; visiting the whole matrix
        // would swap it back.
        for (int c = r + 1; c < 3; ++c) {
            int16_t element = matrix->n[r][c];
            matrix->n[r][c] = matrix->n[c][r];
            matrix->n[c][r] = element;
        }
    }
    return matrix;
}

matrix3x3 *build_inverse_rotation_matrix(matrix3x3 *matrix, int32_t yaw, int32_t pitch)
{
    // The rows of a rotation are perpendicular unit vectors, so its transpose is its inverse,
    // without a division.
    return transpose_matrix(build_rotation_matrix(matrix, yaw, pitch));
}

matrix3x3 *build_rotation_matrix3d(matrix3x3 *matrix, const world_vector3d *forward, const world_vector3d *up)
{
    // forward and up must be perpendicular unit vectors at trigonometric scale, as side is not
    // normalized. Forward +x and up +z give side +y. With these as columns, rotate_vector yields
    // the components along forward, side and up; the transpose leads back.
    world_vector3d f = *forward, u = *up, side;
    trig_cross_product3d(&u, &f, &side);
    const world_vector3d *columns[3] = {&f, &side, &u};
    for (int c = 0; c < 3; ++c) {
        matrix->n[0][c] = columns[c]->i;
        matrix->n[1][c] = columns[c]->j;
        matrix->n[2][c] = columns[c]->k;
    }
    return matrix;
}

matrix3x3 *build_inverse_rotation_matrix3d(matrix3x3 *matrix, const world_vector3d *forward, const world_vector3d *up)
{
    return transpose_matrix(build_rotation_matrix3d(matrix, forward, up));
}

matrix3x3 *downshift_trig_matrix_into_world_matrix(matrix3x3 *matrix)
{
    for (auto &row : matrix->n) {
        // 16384 becomes 512. Apply it once only: a second pass would shrink one to 16.
        for (int16_t &element : row) element = low16(element >> (TRIG_SHIFT - WORLD_FRACTIONAL_BITS));
    }
    return matrix;
}

matrix3x3 *scale_matrix(matrix3x3 *matrix, const world_vector3d *scale)
{
    const int32_t components[3] = {scale->i, scale->j, scale->k};
    for (auto &row : matrix->n) {
        // Scales columns, so in rotate_vector's order the scale acts after the rotation. 512
        // leaves a column unchanged and 1024 doubles it.
        for (int c = 0; c < 3; ++c) row[c] = low16((row[c] * components[c]) >> WORLD_FRACTIONAL_BITS);
    }
    return matrix;
}

int16_t world_matrix_cofactor(const matrix3x3 *matrix, int32_t row, int32_t column)
{
    // The two rows and columns that remain, in ascending order: leaving out 0 gives 1 and 2, 1
    // gives 0 and 2, 2 gives 0 and 1.
    int32_t r0 = row == 0 ? 1 : 0, r1 = row == 2 ? 1 : 2;
    int32_t c0 = column == 0 ? 1 : 0, c1 = column == 2 ? 1 : 2;
    const int16_t(*n)[3] = matrix->n;
    // Each product is shifted on its own, as every machine does it.
    int32_t cofactor = ((n[r0][c0] * n[r1][c1]) >> WORLD_FRACTIONAL_BITS)
        - ((n[r0][c1] * n[r1][c0]) >> WORLD_FRACTIONAL_BITS);
    if ((row + column) & 1) cofactor = -cofactor;
    vwarn(cofactor>=SHORT_MIN && cofactor<=SHORT_MAX, "cofactor: %d exceeds range of short", int(cofactor));
    return low16(cofactor);
}

int16_t world_matrix_determinant(const matrix3x3 *matrix)
{
    const int16_t(*n)[3] = matrix->n;
    int32_t determinant = 0;
    for (int32_t c = 0; c < 3; ++c) {
        // Expansion along the first row, for a matrix with 512 as one; the identity gives 512.
        determinant += (n[0][c] * world_matrix_cofactor(matrix, 0, c)) >> WORLD_FRACTIONAL_BITS;
    }
    vwarn(determinant>=SHORT_MIN && determinant<=SHORT_MAX, "determinant: %d exceeds range of short", int(determinant));
    return low16(determinant);
}

matrix3x3 *world_matrix_inverse(const matrix3x3 *matrix, matrix3x3 *result)
{
    // The cofactors are read from matrix while result is being filled, so the two must not
    // overlap.
    vesk_assert(result!=matrix);
    int32_t determinant = world_matrix_determinant(matrix);
    if (!determinant) {
        vwarn(determinant!=0, "singular matrix has no inverse");
        *result = matrix3x3{};
        return result;
    }

    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t r = 0; r < 3; ++r) {
            // The cofactor indices are swapped relative to the element stored, which forms the
            // transpose the inverse needs. For a diagonal of 1024, the cofactor is 2048 and the
            // determinant 4096, giving 2048 * 512 / 4096 = 256, one half.
            int32_t value = (world_matrix_cofactor(matrix, c, r) * WORLD_ONE) / determinant;
            vwarn(value>=SHORT_MIN && value<=SHORT_MAX, "inverse matrix exceeds range of short! (%d)", int(value));
            result->n[r][c] = low16(value);
        }
    }
    return result;
}

void dprintf_matrix(const char *message, const matrix3x3 *matrix)
{
    const int16_t(*n)[3] = matrix->n;
    debug_printf("%s;g", message);
    // Each printed line is a column of n, so the output shows the transpose of the stored layout.
    debug_printf("[ %d %d %d];g", int(n[0][0]), int(n[1][0]), int(n[2][0]));
    debug_printf("[ %d %d %d];g", int(n[0][1]), int(n[1][1]), int(n[2][1]));
    debug_printf("[ %d %d %d]", int(n[0][2]), int(n[1][2]), int(n[2][2]));
}

// ---- geometric tests

int32_t point_in_plane_test(const world_vector3d *normal, int32_t d, const world_point3d *point)
{
    // d carries the scale of normal times coordinate. For normal (0, 0, 16384) and the plane z =
    // 512, d is -8388608, and a point at z = 600 gives 88 * 16384 = 1441792.
    return add32(add32(add32(mul32(normal->i, point->x), mul32(normal->j, point->y)), mul32(normal->k, point->z)), d);
}

int32_t point_in_plane_test_short_GAMEPLAY(const world_vector3d *normal, int32_t d, const short_world_point3d *point)
{
    world_point3d wide = {point->x, point->y, point->z};
    return point_in_plane_test(normal, d, &wide);
}

// Far-apart coordinates drop to cell precision so that the cross product keeps its sign.
static void reduce_to_cells_when_far(world_point2d *delta)
{
    // Both components shift together to keep the direction roughly: (40000, 100) becomes (78, 0).
    // Dividing one vector by a positive factor leaves the sign of the cross product alone, so the
    // two vectors may be reduced independently.
    if (!strictly_inside_short(delta->x) || !strictly_inside_short(delta->y)) {
        delta->x >>= WORLD_FRACTIONAL_BITS;
        delta->y >>= WORLD_FRACTIONAL_BITS;
    }
}

static bool point_left_of_edge(const world_point2d *point, const world_point2d *e0, const world_point2d *e1)
{
    world_point2d a = {sub32(point->x, e0->x), sub32(point->y, e0->y)};
    world_point2d b = {sub32(e1->x, e0->x), sub32(e1->y, e0->y)};
    reduce_to_cells_when_far(&a);
    reduce_to_cells_when_far(&b);
    // With x east and y north, this holds on the clockwise side of the edge: from (0, 0) to (512,
    // 0), the point (0, -100) gives 51200 and passes, while (0, 100) fails.
    return sub32(mul32(a.x, b.y), mul32(a.y, b.x)) >= 0;
}

bool point_in_polygon_test(const world_point2d *point, const world_point2d *points, int32_t count, bool closed)
{
    // The polygon must be convex with its points in clockwise order, x east and y north, since one
    // failing edge rejects the point. With no points or a single one, nothing fails and the result
    // is true.
    for (int32_t i = 1; i < count; ++i) {
        if (!point_left_of_edge(point, &points[i - 1], &points[i])) return false;
    }
    if (closed && count > 0 && !point_left_of_edge(point, &points[count - 1], &points[0])) return false;
    return true;
}

bool point_in_short_world_rectangle3d(const short_world_rectangle3d *rectangle, const short_world_point3d *point)
{
    // The minimum corner is inside and the maximum is not, so boxes that share a face do not both
    // claim a point on it, and a box of zero extent on an axis contains nothing.
    const short_world_point3d &lo = rectangle->minimum_corner, &hi = rectangle->maximum_corner;
    return lo.x <= point->x && point->x < hi.x && lo.y <= point->y && point->y < hi.y && lo.z <= point->z
        && point->z < hi.z;
}

} // namespace vesk
