// real_world.cpp: floating-point world math.

#include "world/real_world.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace vesk {

// Intermediate sums and products are taken in double precision and only the stored results are single
// precision, so that the answers do not depend on how a compiler keeps floats in registers.

real _pi = 3.14159274f;
real _2pi = 6.28318548f;
real _deg2rad = 0.0174532924f;
real _rad2deg = 57.2957763671875f;

// The globals start out with these same values, so angle functions that read _pi and _2pi already
// work before this call.
void initialize_real_world()
{
    _pi = static_cast<real>(std::numbers::pi);
    _2pi = static_cast<real>(2.0 * std::numbers::pi);
    _deg2rad = static_cast<real>(std::numbers::pi / 180.0);
    // One step of single precision below the value nearest to 180 / pi.
    _rad2deg = 57.2957763671875f;
}

// Returning the pointer lets the vector functions below store and return their result in one
// statement.
real_vector3d *set_real_vector3d(real_vector3d *vector, real i, real j, real k)
{
    vector->i = i;
    vector->j = j;
    vector->k = k;
    return vector;
}

real_point3d *set_real_point3d(real_point3d *point, real x, real y, real z)
{
    point->x = x;
    point->y = y;
    point->z = z;
    return point;
}

real magnitude2d(const real_vector2d *vector)
{
    double i = vector->i, j = vector->j;
    return static_cast<real>(std::sqrt(i * i + j * j));
}

real dot_product2d(const real_vector2d *a, const real_vector2d *b)
{
    return static_cast<real>(double(a->i) * b->i + double(a->j) * b->j);
}

// The sign gives the side: positive when b lies on the turn from +i towards +j as seen from a,
// zero when the two are parallel.
real cross_product2d(const real_vector2d *a, const real_vector2d *b)
{
    return static_cast<real>(double(a->i) * b->j - double(a->j) * b->i);
}

// Squaring in double keeps large components from overflowing, as their squares would in single
// precision.
real magnitude3d(const real_vector3d *vector)
{
    double i = vector->i, j = vector->j, k = vector->k;
    return static_cast<real>(std::sqrt(i * i + j * j + k * k));
}

real dot_product3d(const real_vector3d *a, const real_vector3d *b)
{
    return static_cast<real>(double(a->i) * b->i + double(a->j) * b->j + double(a->k) * b->k);
}

real_vector3d *cross_product3d(const real_vector3d *a, const real_vector3d *b, real_vector3d *result)
{
    // All three components are finished before the store, so result may be a or b itself.
    real i = static_cast<real>(double(a->j) * b->k - double(a->k) * b->j);
    real j = static_cast<real>(double(a->k) * b->i - double(a->i) * b->k);
    real k = static_cast<real>(double(a->i) * b->j - double(a->j) * b->i);
    return set_real_vector3d(result, i, j, k);
}

// Works in place and needs a vector of non-zero length, because each component is divided by it.
real_vector3d *normalize3d(real_vector3d *vector)
{
    double magnitude = magnitude3d(vector);
    return set_real_vector3d(vector, static_cast<real>(vector->i / magnitude), static_cast<real>(vector->j / magnitude),
        static_cast<real>(vector->k / magnitude));
}

// Approximates the distance without a square root: largest + middle / 2 + smallest / 4. Pass
// absolute differences, since the signs are not removed here. For 3, 4, 12 the swaps give 12, 4, 3
// and the result is 14.75, where the true length is 13.
real real_distance3d(real dx, real dy, real dz)
{
    real largest = dx, middle = dy, smallest = dz;
    if (middle > largest) std::swap(middle, largest);
    if (smallest > largest) std::swap(smallest, largest);
    if (smallest > middle) std::swap(smallest, middle);
    return static_cast<real>(double(largest) + double(middle) / 2 + double(smallest) / 4);
}

real_matrix3x3 *quaternion_to_real_matrix(real_matrix3x3 *matrix, const real_vector3d *vector, real w)
{
    double x = vector->i, y = vector->j, z = vector->k;
    real n = static_cast<real>(double(w) * w + (x * x + y * y + z * z));
    // Dividing by the squared length means the quaternion need not be unit length; an all-zero one
    // gives s = 0 and so the identity matrix.
    real s = n > 0 ? static_cast<real>(2.0 / n) : 0;
    real ys = static_cast<real>(y * s);
    real zs = static_cast<real>(z * s);
    real xxs = static_cast<real>(x * (x * s));
    real wxs = static_cast<real>(w * (x * s));
    real yys = static_cast<real>(y * ys);

    matrix->n[0][0] = static_cast<real>(1.0 - (y * ys + z * zs));
    // With vector (0, 0, 1) and w = 1, n is 2 and s is 1, so this entry is -1 and n[1][0] is 1. As
    // a row vector, (1, 0, 0) then becomes (0, -1, 0).
    matrix->n[0][1] = static_cast<real>(x * ys - w * double(zs));
    matrix->n[0][2] = static_cast<real>(w * double(ys) + x * zs);
    matrix->n[1][0] = static_cast<real>(w * double(zs) + x * ys);
    matrix->n[1][1] = static_cast<real>(1.0 - (z * zs + xxs));
    matrix->n[1][2] = static_cast<real>(y * zs - wxs);
    matrix->n[2][0] = static_cast<real>(x * zs - w * double(ys));
    matrix->n[2][1] = static_cast<real>(y * zs + wxs);
    matrix->n[2][2] = static_cast<real>(1.0 - (double(xxs) + yys));
    return matrix;
}

// The product is o times m, so a row vector multiplied by the result goes through o first and then
// m.
real_matrix3x3 *real_matrix_multiply(const real_matrix3x3 *m, const real_matrix3x3 *o, real_matrix3x3 *result)
{
    // The local copy allows result to be the same matrix as m or o.
    real_matrix3x3 product;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            product.n[r][c] = static_cast<real>(
                double(o->n[r][0]) * m->n[0][c] + double(o->n[r][1]) * m->n[1][c] + double(o->n[r][2]) * m->n[2][c]);
        }
    }
    *result = product;
    return result;
}

// Treats p as a row vector; the temporary array lets result be p.
real_vector3d *real_vector_times_real_matrix(const real_vector3d *p, const real_matrix3x3 *m, real_vector3d *result)
{
    real component[3];
    for (int c = 0; c < 3; ++c) {
        component[c] = static_cast<real>(
            double(p->i) * m->n[0][c] + double(p->j) * m->n[1][c] + double(p->k) * m->n[2][c]);
    }
    return set_real_vector3d(result, component[0], component[1], component[2]);
}

// Projects source on the axis and its perpendicular, or turns it back when to_basis is false. With
// axis (0, 1), (0, 1) becomes (1, 0) and back again. The two directions undo each other only for a
// unit axis.
real_vector2d *change_basis2d(const real_vector2d *source, real_vector2d *destination, const real_vector2d *axis,
    bool to_basis)
{
    double a = axis->i;
    double b = to_basis ? axis->j : -axis->j;
    double i = source->i, j = source->j;
    destination->i = static_cast<real>(a * i + b * j);
    destination->j = static_cast<real>(a * j - b * i);
    return destination;
}

// Angles are in radians; h is the length left in the i-j plane after pitch tilts the vector
// towards k.
real_vector3d *build_real_vector3d(real_vector3d *vector, real magnitude, real yaw, real pitch)
{
    double h = static_cast<real>(magnitude * std::cos(double(pitch)));
    return set_real_vector3d(vector, static_cast<real>(h * std::cos(double(yaw))),
        static_cast<real>(h * std::sin(double(yaw))), static_cast<real>(magnitude * std::sin(double(pitch))));
}

real real_angle_normalize(real angle)
{
    real r = static_cast<real>(std::fmod(double(angle), double(_2pi)));
    // fmod keeps the sign of its dividend, so negative angles need one more turn to land in range.
    return angle < 0 ? static_cast<real>(double(r) + _2pi) : r;
}

// The unsigned gap, from 0 to _pi, whichever angle comes first: 0.5 and 6.0 differ by 5.5, which
// folds to about 0.78.
real real_angular_difference(real angle1, real angle2)
{
    double d = double(angle2) - angle1;
    double r = std::fmod(d, double(_2pi));
    if (d < 0) r += _2pi;
    return static_cast<real>(r >= _pi ? _2pi - r : r);
}

// Positive when angle2 is ahead of angle1: 0.5 to 6.0 gives about -0.78.
real real_signed_angular_difference(real angle1, real angle2)
{
    double r = std::fmod(double(angle2) - angle1, double(_2pi));
    if (r >= _pi) r -= _2pi;
    // Must follow the test above: a half turn becomes -_pi there and is brought back to +_pi here,
    // so the result is above -_pi and at most _pi.
    if (r <= -_pi) r += _2pi;
    return static_cast<real>(r);
}

} // namespace vesk
