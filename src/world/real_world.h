// real_world.h: floating-point vectors, matrices, quaternions and changes of basis.
#pragma once

namespace vesk {

using real = float;

struct real_vector2d {
    real i, j;
};

struct real_vector3d {
    real i, j, k;
};

struct real_point3d {
    real x, y, z;
};

struct real_matrix3x3 {
    real n[3][3]; // [row][column]
};

struct real_location3d {
    real_point3d position;
    real_vector3d velocity;
    real height;
    real yaw;
    real pitch;
};

// Radians throughout; set by initialize_real_world.
extern real _pi;
extern real _2pi;
extern real _deg2rad;
extern real _rad2deg;

void initialize_real_world();

real_vector3d *set_real_vector3d(real_vector3d *vector, real i, real j, real k);
real_point3d *set_real_point3d(real_point3d *point, real x, real y, real z);

real magnitude2d(const real_vector2d *vector);
real dot_product2d(const real_vector2d *a, const real_vector2d *b);
real cross_product2d(const real_vector2d *a, const real_vector2d *b);
real magnitude3d(const real_vector3d *vector);
real dot_product3d(const real_vector3d *a, const real_vector3d *b);
real_vector3d *cross_product3d(const real_vector3d *a, const real_vector3d *b, real_vector3d *result);
// The zero vector has no direction and comes out as non-numbers.
real_vector3d *normalize3d(real_vector3d *vector);
// A cheap length estimate for non-negative arguments.
real real_distance3d(real dx, real dy, real dz);

// The rotation of the quaternion (w, x, y, z); a zero quaternion gives the identity.
real_matrix3x3 *quaternion_to_real_matrix(real_matrix3x3 *matrix, const real_vector3d *vector, real w);
// result = o × m; result may be either operand.
real_matrix3x3 *real_matrix_multiply(const real_matrix3x3 *m, const real_matrix3x3 *o, real_matrix3x3 *result);
// The row vector p times m; result may be p.
real_vector3d *real_vector_times_real_matrix(const real_vector3d *p, const real_matrix3x3 *m, real_vector3d *result);
// Into the basis whose first axis is the unit axis (to_basis true) or back out of it; source may be destination.
real_vector2d *change_basis2d(const real_vector2d *source, real_vector2d *destination, const real_vector2d *axis,
    bool to_basis);
real_vector3d *build_real_vector3d(real_vector3d *vector, real magnitude, real yaw, real pitch);

real real_angle_normalize(real angle);
real real_angular_difference(real angle1, real angle2);        // 0 .. pi, the shorter way
real real_signed_angular_difference(real angle1, real angle2); // -pi .. pi, from angle1 to angle2

} // namespace vesk
