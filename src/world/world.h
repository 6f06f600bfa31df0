// world.h: fixed-point world math: world types and scales, trigonometric tables, distances, vectors and matrices.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/game.h"
#include "world/angles.h"

namespace vesk {

// ---- constants

inline constexpr int32_t WORLD_FRACTIONAL_BITS = 9;
inline constexpr int32_t WORLD_ONE = 512; // one mesh cell
inline constexpr int32_t WORLD_ONE_HALF = 256;
inline constexpr int32_t WORLD_ONE_FOURTH = 128;
inline constexpr int32_t WORLD_THREE_FOURTHS = 384;

inline constexpr uint32_t ISQRT_MAX = 65536;

inline constexpr int32_t SHORT_MIN = -32768;
inline constexpr int32_t SHORT_MAX = 32767;

// ---- 32-bit wrapping arithmetic
// Every machine of a game must compute the same bits, overflow included. These wrap by the language's own rules
// (unsigned arithmetic, modular conversion back), whatever the build flags.

constexpr int32_t add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(uint32_t(a) + uint32_t(b));
}
constexpr int32_t sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(uint32_t(a) - uint32_t(b));
}
constexpr int32_t mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(uint32_t(a) * uint32_t(b));
}
constexpr int32_t neg32(int32_t a)
{
    return static_cast<int32_t>(0u - uint32_t(a));
}
// Truncating division; the one quotient that overflows (the smallest value by -1) wraps instead of trapping.
constexpr int32_t div32(int32_t a, int32_t b)
{
    return b == -1 ? neg32(a) : a / b;
}
// The magnitude as it wraps: abs of the smallest value is itself.
constexpr int32_t abs32(int32_t a)
{
    return a < 0 ? neg32(a) : a;
}
// Whether a 32-bit value lies strictly inside the short range, -32767..32766.
constexpr bool strictly_inside_short(int32_t value)
{
    return value > SHORT_MIN && value < SHORT_MAX;
}

// ---- types

using world_distance = int32_t; // 512 per cell
using short_world_distance = int16_t;

struct world_point2d {
    world_distance x, y;
};

struct world_point3d {
    world_distance x, y, z;
};

struct short_world_point2d {
    short_world_distance x, y;
};

struct short_world_point3d {
    short_world_distance x, y, z;
};

// At world scale (512 as one) or trigonometric scale (16384 as one); each operation says which.
struct world_vector3d {
    short_world_distance i, j, k;
};

struct fixed_vector3d {
    fixed i, j, k;
};

struct world_vector2d {
    short_world_distance i, j;
    // Both components as one 32-bit value: zero exactly when the vector is.
    int32_t nonzero() const { return static_cast<int32_t>((uint32_t(uint16_t(j)) << 16) | uint16_t(i)); }
};
static_assert(sizeof(world_vector2d) == 4);

struct world_rectangle2d {
    world_point2d minimum_corner, maximum_corner;
};

struct world_rectangle3d {
    world_point3d minimum_corner, maximum_corner;
};

struct short_world_rectangle3d {
    short_world_point3d minimum_corner, maximum_corner;
};

struct world_location3d {
    world_point3d position;
    world_vector3d velocity;
    short_world_distance height;
    angle yaw;
    angle pitch;
};

// Where the camera stands and faces (shell/observer keeps it; saved games store it; particle systems thin out with
// its distance).
struct observer_location {
    world_point2d position;
    angle yaw;
    int16_t pad;
};

// Rotation matrices carry 16384 as one, world matrices 512.
struct matrix3x3 {
    int16_t n[3][3]; // [row][column]
};

// ---- trigonometric tables, built by initialize_world

extern const int16_t (&sine_table)[NUMBER_OF_SIGNIFICANT_ANGLES];
extern const int16_t (&cosine_table)[NUMBER_OF_SIGNIFICANT_ANGLES];
extern const int32_t (&tangent_table)[NUMBER_OF_SIGNIFICANT_ANGLES];
inline constexpr int32_t INFINITE_TANGENT = INT32_MIN;

inline int32_t table_sine(int32_t theta)
{
    return sine_table[trig_table_index(theta)];
}
inline int32_t table_cosine(int32_t theta)
{
    return cosine_table[trig_table_index(theta)];
}

// ---- directions of the mesh grid (+x east, +y north)

enum : int16_t {
    _direction_northeast,
    _direction_southeast,
    _direction_southwest,
    _direction_northwest,
    _direction_north,
    _direction_east,
    _direction_south,
    _direction_west,
    _direction_none,

    NUMBER_OF_DIAGONALS = 4,
    FIRST_ORTHOGONAL_DIRECTION = 4,
    LAST_ORTHOGONAL_DIRECTION = 7,
    NUMBER_OF_DIRECTIONS = 8,
    TOTAL_NUMBER_OF_DIRECTIONS = 9,
};

inline constexpr int32_t NUMBER_OF_MESH_SUBDIVISION_DIRECTIONS = 4;
inline constexpr int32_t NUMBER_OF_TRIANGLE_DIRECTIONS = 3;
enum : int16_t {
    _direction_primary_triangle,
    _direction_secondary_triangle,
};

extern const int16_t direction_delta_x[TOTAL_NUMBER_OF_DIRECTIONS];
extern const int16_t direction_delta_y[TOTAL_NUMBER_OF_DIRECTIONS];
extern const int16_t reversed_directions[TOTAL_NUMBER_OF_DIRECTIONS];
// The offset of the neighbour in the row-major cell array; depends on the mesh width.
extern int16_t direction_delta_cell[TOTAL_NUMBER_OF_DIRECTIONS];

// Directions from a cell's own corner that span one of its triangles.
struct mesh_subdivision_direction_data {
    byte origin;
    byte horizontal;
    byte vertical;
    byte right;
    byte left;
    byte right_vector;
    byte left_vector;
    byte unused;
};
static_assert(sizeof(mesh_subdivision_direction_data) == 8);

// The triangle across one edge: a cell offset and a triangle number.
struct mesh_triangle_direction_data {
    int8_t dx;
    int8_t dy;
    int8_t triangle_index;
    int8_t pad;
};
static_assert(sizeof(mesh_triangle_direction_data) == 4);

extern const mesh_subdivision_direction_data mesh_subdivision_directions[NUMBER_OF_MESH_SUBDIVISION_DIRECTIONS];
extern const mesh_triangle_direction_data mesh_triangle_directions[NUMBER_OF_MESH_SUBDIVISION_DIRECTIONS]
                                                                  [NUMBER_OF_TRIANGLE_DIRECTIONS];
extern const short_world_point2d mesh_triangle_centers[NUMBER_OF_MESH_SUBDIVISION_DIRECTIONS];

// ---- set-up

void initialize_world();
void recalculate_mesh_deltas(int16_t mesh_width);

// ---- points and vectors (trigonometric scale unless stated)

world_point2d *rotate_point2d(world_point2d *point, const world_point2d *origin, angle theta);
world_point2d *translate_point2d(world_point2d *point, world_distance distance, angle yaw);
short_world_point2d *translate_short_point2d(short_world_point2d *point, world_distance distance, angle yaw);
world_point3d *translate_point3d(world_point3d *point, world_distance distance, angle yaw, angle pitch);
world_vector3d *build_world_vector3d(world_vector3d *vector, world_distance magnitude, angle yaw, angle pitch);
// Points from p1 to p0 with the given length; the zero vector when they coincide.
world_vector3d *line_segment_to_vector(world_vector3d *vector, const world_point3d *p0, const world_point3d *p1,
    world_distance magnitude);
short_world_distance world_magnitude3d(const world_vector3d *vector);
int32_t world_dot_product3d(const world_vector3d *a, const world_vector3d *b); // world scale
int32_t trig_dot_product3d(const world_vector3d *a, const world_vector3d *b);
world_vector3d *world_cross_product3d(const world_vector3d *a, const world_vector3d *b, world_vector3d *result);
world_vector3d *trig_cross_product3d(const world_vector3d *a, const world_vector3d *b, world_vector3d *result);
world_vector3d *reflect_vector(const world_vector3d *vector, const world_vector3d *normal, world_vector3d *result);
// The row vector times the matrix; a component out of range is reported and keeps its low 16 bits.
world_vector3d *rotate_vector(world_vector3d *result, const matrix3x3 *matrix, const world_vector3d *source);
fixed_vector3d *normalize_fixed_vector3d(fixed_vector3d *vector);

// ---- distances and comparisons

uint32_t isqrt(uint32_t x); // rounded to nearest, 0..65536
// The plain bit-by-bit form; isqrt gives the same value for every input, which the tests prove against it.
uint32_t isqrt_bit_by_bit(uint32_t x);
world_distance guess_distance2d(const world_point3d *p0, const world_point3d *p1);
world_distance distance2d(const world_point2d *p0, const world_point2d *p1);
world_distance distance3d(const world_point3d *p0, const world_point3d *p1);
// distance2d(p0, p1) < magnitude without the square root.
bool world_distance2d_less_than(const world_point2d *p0, const world_point2d *p1, world_distance magnitude);
bool isqrt_distance2d_less_than(world_distance dx, world_distance dy, world_distance magnitude);

// ---- closest points

bool closest_point_on_line_segment_from_point(const world_point2d *point, const world_point2d *line0,
    const world_point2d *line1, world_point2d *on_line, world_point2d *on_segment);
bool closest_point_on_line_segment2d(const world_point2d *a, const world_point2d *b, const world_point2d *c,
    world_point2d *result);
void closest_point_on_circle2d(const world_point2d *center, world_distance radius, const world_point2d *p,
    world_point2d *result);
void closest_point_on_circle(const world_point2d *center, world_distance radius, const world_point3d *p,
    world_point3d *result);

// ---- matrices

// Yaw and pitch in angle units, not reduced: only 0, 16384, 32768 and 49152 are exact.
matrix3x3 *build_rotation_matrix(matrix3x3 *matrix, int32_t yaw, int32_t pitch);
matrix3x3 *build_inverse_rotation_matrix(matrix3x3 *matrix, int32_t yaw, int32_t pitch);
matrix3x3 *build_rotation_matrix3d(matrix3x3 *matrix, const world_vector3d *forward, const world_vector3d *up);
matrix3x3 *build_inverse_rotation_matrix3d(matrix3x3 *matrix, const world_vector3d *forward, const world_vector3d *up);
matrix3x3 *downshift_trig_matrix_into_world_matrix(matrix3x3 *matrix);
matrix3x3 *scale_matrix(matrix3x3 *matrix, const world_vector3d *scale);
int16_t world_matrix_cofactor(const matrix3x3 *matrix, int32_t row, int32_t column);
int16_t world_matrix_determinant(const matrix3x3 *matrix);
// result must not be matrix; a singular matrix has no inverse and gives the zero matrix.
matrix3x3 *world_matrix_inverse(const matrix3x3 *matrix, matrix3x3 *result);
void dprintf_matrix(const char *message, const matrix3x3 *matrix);

// ---- geometric tests

// The plane function: the signed distance times the normal's length, positive on the normal's side.
int32_t point_in_plane_test(const world_vector3d *normal, int32_t d, const world_point3d *point);
int32_t point_in_plane_test_short_GAMEPLAY(const world_vector3d *normal, int32_t d, const short_world_point3d *point);
// Points on an edge are inside; an open list tests only the edges between consecutive points.
bool point_in_polygon_test(const world_point2d *point, const world_point2d *points, int32_t count, bool closed);
bool point_in_short_world_rectangle3d(const short_world_rectangle3d *rectangle, const short_world_point3d *point);

} // namespace vesk
