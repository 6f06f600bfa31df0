// model_collision.cpp: segments against placed models. Everything here is simulation: it works in the 16-bit
// geometry space of each model through the _short_GAMEPLAY transforms, in integers only, so that every machine
// stops the same unit on the same surface at the same point.

#include "world/model_collision.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>

#include "foundation/errors.h"
#include "game/vesk_versions.h"
#include "world/mesh.h"
#include "world/mesh_walks.h"
#include "world/models.h"

namespace vesk {

namespace {

// Finds where a segment first meets the surfaces of placed models, for moving objects with a
// radius and for line-of-fire tests. A query passes the model's world bounding box first; then
// both ends go into geometry space, where find_surface_collided crosses surface planes and tests
// the point against the triangle. Hits are kept as fractions of the segment, so those on different
// models compare directly. By gameplay version, object_hit_model searches the covered cells and
// refines the point in world space, or tries just the cells of the two ends. The triangle test is
// a shared function pointer, which check_for_model_obstruction may swap during one call.
struct model_collision_globals_data {
    point_in_surface_triangle_proc point_in_triangle = point_in_surface_triangle;
};

model_collision_globals_data model_collision_globals;

short_world_point3d vertex_of(const geometry_vertex *vertices, const geometry_surface *surface, int corner)
{
    return vertices[surface->corners[corner].vertex_index].p;
}

short_world_point3d to_geometry(const model_data *model, const geometry_definition *geometry, const world_point3d *p)
{
    short_world_point3d result;
    transform_world_point_to_geometry_short_GAMEPLAY(&model->location, &geometry->center, p,
        &model->world_to_geometry_matrix, &result);
    return result;
}

world_vector3d short_difference(const short_world_point3d *a, const short_world_point3d *b)
{
    // The components are cut to 16 bits, so the points must lie at most 32767 units apart on an
    // axis for the difference to keep its value.
    return {int16_t(a->x - b->x), int16_t(a->y - b->y), int16_t(a->z - b->z)};
}

int32_t sign_of(int32_t value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

// One plane of a parametric clip in 16.16 fractions of the segment; false when the plane rejects it.
bool clip_to_plane(int32_t num, int32_t den, int32_t *t_enter, int32_t *t_leave)
{
    // The plane bounds t by num <= t * den. With den above zero the segment enters there and t can
    // only raise t_enter; below zero it leaves and t can only lower t_leave. For example, num 256
    // and den 1024 give t = 16384, a quarter of the segment.
    int32_t reduced_num = num, reduced_den = den;
    // Larger numerators would overflow 32 bits when multiplied by 65536, so both terms drop 8 bits
    // and keep their ratio but for rounding: 40000 over 20000 becomes 156 over 78, still 2 and
    // past the segment's end.
    if (abs32(num) > 32768) {
        reduced_num = num / 256;
        reduced_den = den / 256;
    }
    // A segment parallel to the plane has no crossing; it passes only if its start lies on the
    // inner side or on the plane itself.
    if (den == 0) return reduced_num <= 0;
    int32_t t = reduced_den == 0 ? 0x7FFFFFFF : div32(mul32(reduced_num, 65536), reduced_den);
    if (den > 0) {
        // An entry beyond the current exit means that nothing is left of the range the earlier
        // planes allowed.
        if (t > *t_leave) return false;
        *t_enter = std::max(*t_enter, t);
    } else {
        if (t < *t_enter) return false;
        *t_leave = std::min(*t_leave, t);
    }
    return true;
}

// Both planes of one axis: lo − p0 over d entering, p0 − hi over −d leaving.
bool clip_to_slab(int32_t p0, int32_t d, int32_t lo, int32_t hi, int32_t *t_enter, int32_t *t_leave)
{
    // When d is negative the two calls swap roles by themselves, since the sign of den decides
    // between entering and leaving. With p0 0, d 1024, lo 256 and hi 512 the range becomes 16384
    // to 32768.
    return clip_to_plane(sub32(lo, p0), d, t_enter, t_leave) && clip_to_plane(sub32(p0, hi), -d, t_enter, t_leave);
}

world_point3d along(const world_point3d *old_position, const world_point3d *new_position, int32_t t)
{
    // t counts 512ths of the segment: 256 gives the middle and 0 gives old_position exactly. The
    // shift rounds downwards, also for negative differences.
    return {add32(old_position->x, mul32(sub32(new_position->x, old_position->x), t) >> WORLD_FRACTIONAL_BITS),
        add32(old_position->y, mul32(sub32(new_position->y, old_position->y), t) >> WORLD_FRACTIONAL_BITS),
        add32(old_position->z, mul32(sub32(new_position->z, old_position->z), t) >> WORLD_FRACTIONAL_BITS)};
}

bool cell_is_in_mesh(int32_t x, int32_t y)
{
    // Also false while there are no mesh cells, so a true result is needed before get_mesh_cell is
    // called.
    return mesh_globals.mesh_cells && x >= 0 && x < mesh_globals.mesh_width && y >= 0 && y < mesh_globals.mesh_height;
}

// The nearest hit among the models of the cells the segment's bounding rectangle covers, each model once.
bool build_cached_intersection_data(const world_point3d *old_position, const world_point3d *new_position,
    cached_intersection_data *cache)
{
    // Both fields are set before the first early return and keep these values on a miss; the rest
    // of the cache is filled only by a hit.
    cache->smallest_t = NO_INTERSECTION_T;
    cache->model = NONE;
    if (!mesh_globals.mesh_cells) return false;
    // Low edges round down and high edges round up, clipped to the mesh. For x from 600 to 1100,
    // x0 is 1 and x1 is (1100 + 511) >> 9 = 3, one column past the cell that holds 1100.
    int32_t x0 = std::max(0, std::min(old_position->x, new_position->x)) >> WORLD_FRACTIONAL_BITS;
    int32_t y0 = std::max(0, std::min(old_position->y, new_position->y)) >> WORLD_FRACTIONAL_BITS;
    int32_t x1 = std::min(int32_t(mesh_globals.mesh_width - 1),
        add32(std::max(old_position->x, new_position->x), WORLD_ONE - 1) >> WORLD_FRACTIONAL_BITS);
    int32_t y1 = std::min(int32_t(mesh_globals.mesh_height - 1),
        add32(std::max(old_position->y, new_position->y), WORLD_ONE - 1) >> WORLD_FRACTIONAL_BITS);
    if (y0 > y1 || x0 > x1) return false;
    // A model may claim several cells. The set admits each index once, which also keeps
    // model_count within the array.
    std::bitset<MAXIMUM_MODELS_PER_MAP> seen;
    int16_t models[MAXIMUM_MODELS_PER_MAP];
    int32_t model_count = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            int16_t index = mesh_globals.mesh_cells[y * mesh_globals.mesh_width + x].model_index;
            if (index < 0 || index >= MAXIMUM_MODELS_PER_MAP || seen[size_t(index)]) continue;
            seen[size_t(index)] = true;
            models[model_count++] = index;
        }
    }
    bool hit = false;
    for (int32_t i = 0; i < model_count; ++i) {
        const model_data *model = get_model(models[i]);
        const geometry_definition *geometry = get_model_geometry(model);
        if (!geometry || !intersects_with_model_bounding_box(model, old_position, new_position)) continue;
        short_world_point3d old_geom = to_geometry(model, geometry, old_position);
        short_world_point3d new_geom = to_geometry(model, geometry, new_position);
        // smallest_t carries over from model to model, so a later model replaces the cached one
        // only when it is strictly nearer; on a tie the one found first, in row order, stays.
        int16_t surface = find_surface_collided(geometry, &new_geom, &old_geom, nullptr, &cache->smallest_t);
        if (surface == NONE) continue;
        hit = true;
        cache->model = models[i];
        cache->geometry = geometry;
        cache->collision_surface = surface;
        cache->old_pos_geom = old_geom;
        cache->new_pos_geom = new_geom;
    }
    return hit;
}

} // namespace

// ---- triangles and planes

bool point_in_surface_triangle(const geometry_definition *geometry, const geometry_surface *surface,
    const short_world_point3d *p)
{
    // For each edge, the cross product of corner-to-point and edge must not point against the
    // surface normal. With a normal along +k, an edge of (100, 0, 0) and a point at (50, -20, 0)
    // from its corner give 2000 for ck before the shift, which is inside. A point on an edge gives
    // 0 and counts as inside.
    const geometry_vertex *vertices = get_geometry_vertices(geometry);
    const world_vector3d &n = surface->normal;
    for (int k = 0; k < NUMBER_OF_CORNERS_PER_TRIANGLE; ++k) {
        short_world_point3d pk = vertex_of(vertices, surface, k);
        short_world_point3d pn = vertex_of(vertices, surface, (k + 1) % NUMBER_OF_CORNERS_PER_TRIANGLE);
        int32_t ax = p->x - pk.x, ay = p->y - pk.y, az = p->z - pk.z;
        int32_t ex = pn.x - pk.x, ey = pn.y - pk.y, ez = pn.z - pk.z;
        // The shift makes the products smaller before they are multiplied by the normal. It rounds
        // down, so a slightly negative value stays at -1 and is not lost as 0.
        int32_t ci = sub32(mul32(ay, ez), mul32(az, ey)) >> TRIG_SHIFT;
        int32_t cj = sub32(mul32(az, ex), mul32(ax, ez)) >> TRIG_SHIFT;
        int32_t ck = sub32(mul32(ax, ey), mul32(ay, ex)) >> TRIG_SHIFT;
        if (add32(add32(mul32(ci, n.i), mul32(cj, n.j)), mul32(ck, n.k)) < 0) return false;
    }
    return true;
}

bool point_in_surface_triangle_old(const geometry_definition *geometry, const geometry_surface *surface,
    const short_world_point3d *p)
{
    // Same edge rule as point_in_surface_triangle, but the differences are cut to 16 bits and the
    // cross product comes from world_cross_product3d. The two tests can disagree on a point, so
    // machines that share a game must select the same one.
    const geometry_vertex *vertices = get_geometry_vertices(geometry);
    for (int k = 0; k < NUMBER_OF_CORNERS_PER_TRIANGLE; ++k) {
        short_world_point3d pk = vertex_of(vertices, surface, k);
        short_world_point3d pn = vertex_of(vertices, surface, (k + 1) % NUMBER_OF_CORNERS_PER_TRIANGLE);
        world_vector3d a = short_difference(p, &pk), e = short_difference(&pn, &pk), c;
        world_cross_product3d(&a, &e, &c);
        if (add32(add32(mul32(c.i, surface->normal.i), mul32(c.j, surface->normal.j)), mul32(c.k, surface->normal.k))
            < 0) {
            return false;
        }
    }
    return true;
}

void select_point_in_surface_triangle_test(bool old)
{
    // Takes effect for each later find_surface_collided call, whatever model or caller it serves.
    model_collision_globals.point_in_triangle = old ? point_in_surface_triangle_old : point_in_surface_triangle;
}

point_in_surface_triangle_proc get_point_in_surface_triangle_test()
{
    return model_collision_globals.point_in_triangle;
}

int32_t line_segment_triangle_plane_intersection(const geometry_surface *surface, const short_world_point3d *new_point,
    const short_world_point3d *old_point, const world_vector3d *d)
{
    // 1.
    int32_t sa = point_in_plane_test_short_GAMEPLAY(&surface->normal, surface->d, old_point);
    int32_t sb = point_in_plane_test_short_GAMEPLAY(&surface->normal, surface->d, new_point);
    // Both ends on one side, or both exactly on the plane, are no crossing. One end on the plane
    // counts as a crossing, and it does not matter from which side the segment comes.
    if (sign_of(sa) == sign_of(sb)) return NONE;
    // 2.
    int32_t den = add32(add32(mul32(surface->normal.i, d->i), mul32(surface->normal.j, d->j)),
        mul32(surface->normal.k, d->k));
    if (den == 0) return NONE;
    // 3.
    int32_t num = neg32(sa);
    if (abs32(num) > 0x400000) {
        num /= 256;
        den /= 256;
        if (den == 0) return NONE; // a plane this far off at so shallow an angle has no usable crossing
    }
    // 4. In 64 bits: num × 512 leaves 32 bits from num = 0x400000 on.
    int64_t t = int64_t(num) * WORLD_ONE / den;
    // With sa 1000, sb -3000 and den -4000, num is -1000 and t is 128, a quarter of 512. The
    // division truncates, so the crossing lies between t and t + 1; object_hit_model builds its
    // upper bound on that. Values pushed outside 0..512 by rounding are dropped.
    return t >= 0 && t <= WORLD_ONE ? int32_t(t) : int32_t(NONE);
}

int16_t find_surface_collided(const geometry_definition *geometry, const short_world_point3d *new_point,
    const short_world_point3d *old_point, short_world_point3d *collision_point, int32_t *smallest_t)
{
    const geometry_surface *surfaces = get_geometry_surfaces(geometry);
    if (!surfaces) return NONE;
    // One 16-bit difference serves all the surfaces. With t at most 512, a product such as d.i * t
    // stays within 2 to the 24th and fits in 32 bits.
    world_vector3d d = short_difference(new_point, old_point);
    int16_t result = NONE;
    for (int16_t i = 0; i < geometry->surface_count; ++i) {
        const geometry_surface *surface = &surfaces[i];
        if (surface->flags & _geometry_surface_does_not_stop_projectiles_flag) continue;
        int32_t t = line_segment_triangle_plane_intersection(surface, new_point, old_point, &d);
        // The caller's limit is input and output at once: only a strictly smaller t is taken, so
        // the first surface wins a tie, and the triangle test runs just for crossings that could
        // still win.
        if (t == NONE || t >= *smallest_t) continue;
        short_world_point3d point = {int16_t(old_point->x + ((d.i * t) >> WORLD_FRACTIONAL_BITS)),
            int16_t(old_point->y + ((d.j * t) >> WORLD_FRACTIONAL_BITS)),
            int16_t(old_point->z + ((d.k * t) >> WORLD_FRACTIONAL_BITS))};
        if (!model_collision_globals.point_in_triangle(geometry, surface, &point)) continue;
        *smallest_t = t;
        // Written only for an accepted hit; without one, the caller's point and smallest_t keep
        // their values.
        if (collision_point) *collision_point = point;
        result = i;
    }
    return result;
}

bool intersects_with_model_bounding_box(const model_data *model, const world_point3d *p0, const world_point3d *p1)
{
    // 1.
    int16_t dx = int16_t(p1->x - p0->x), dy = int16_t(p1->y - p0->y), dz = int16_t(p1->z - p0->z);
    // The segment must have some length. The differences above are 16-bit, so its ends must also
    // lie less than 32768 units, 64 cells, apart on each axis.
    VESK_CHECK(_assertion_plain, dx != 0 || dy != 0 || dz != 0, "d.x!= 0 || d.y!= 0 || d.z!= 0", nullptr);
    // 2.
    int32_t t_enter = 0, t_leave = 65536;
    // 3.
    const world_point3d &a = model->bounds.minimum_corner, &b = model->bounds.maximum_corner;
    // The corners may be stored in either order, hence min and max. The three axes narrow one
    // shared range, which starts as the whole segment, and the first plane that empties it ends
    // the test. A segment wholly inside the box passes too.
    return clip_to_slab(p0->x, dx, std::min(a.x, b.x), std::max(a.x, b.x), &t_enter, &t_leave)
        && clip_to_slab(p0->y, dy, std::min(a.y, b.y), std::max(a.y, b.y), &t_enter, &t_leave)
        && clip_to_slab(p0->z, dz, std::min(a.z, b.z), std::max(a.z, b.z), &t_enter, &t_leave);
}

// ---- segments against models

static world_vector3d collision_normal_of(const model_data *model, const geometry_surface *surface)
{
    world_vector3d normal;
    rotate_model_vector(&normal, &model->geometry_to_world_matrix, &surface->normal);
    return normal;
}

bool object_hit_model_index(int16_t model_index, const world_point3d *old_position, const world_point3d *new_position,
    world_point3d *collision_position, world_vector3d *collision_normal, world_distance radius)
{
    // 1.
    VESK_CHECK(_assertion_plain, collision_position != new_position, "collision_position != new_position", nullptr);
    *collision_position = *new_position;
    // From here on a miss returns with collision_position equal to new_position and
    // collision_normal untouched.
    const model_data *model = get_model(model_index);
    const geometry_definition *geometry = get_model_geometry(model);
    // 2.
    if (!geometry || !intersects_with_model_bounding_box(model, old_position, new_position)) return false;
    // 3.
    int32_t smallest_t = NO_INTERSECTION_T;
    short_world_point3d old_geom = to_geometry(model, geometry, old_position);
    short_world_point3d new_geom = to_geometry(model, geometry, new_position);
    short_world_point3d hit;
    int16_t surface_index = find_surface_collided(geometry, &new_geom, &old_geom, &hit, &smallest_t);
    if (surface_index == NONE) return false;
    const geometry_surface *surface = &get_geometry_surfaces(geometry)[surface_index];
    // 4.
    *collision_normal = collision_normal_of(model, surface);
    // 5.
    if (radius != 0 && collision_normal->k <= MODEL_SURFACE_STANDOFF_MAXIMUM_K) {
        // Only surfaces steeper than a floor push the point out by radius; on a floor it stays on
        // the surface. The limit is checked on the world normal, but the push uses the
        // geometry-space normal, because hit stays in geometry space until the transform below.
        hit.x = int16_t(hit.x + ((radius * surface->normal.i) >> TRIG_SHIFT));
        hit.y = int16_t(hit.y + ((radius * surface->normal.j) >> TRIG_SHIFT));
        hit.z = int16_t(hit.z + ((radius * surface->normal.k) >> TRIG_SHIFT));
    }
    // 6.
    transform_geometry_point_to_world_short_GAMEPLAY(&model->location, &geometry->center, &hit,
        &model->geometry_to_world_matrix, collision_position);
    return true;
}

bool object_hit_model(const world_point3d *old_position, const world_point3d *new_position,
    world_point3d *collision_position, world_vector3d *collision_normal, world_distance radius)
{
    // 1.
    VESK_CHECK(_assertion_plain, collision_position != new_position, "collision_position != new_position", nullptr);
    *collision_position = *new_position;
    if (current_gameplay_version > GAMEPLAY_VERSION_172) {
        // 2a, b.
        cached_intersection_data cache;
        if (!build_cached_intersection_data(old_position, new_position, &cache)) return false;
        const model_data *model = get_model(cache.model);
        const geometry_surface *surface = &get_geometry_surfaces(cache.geometry)[cache.collision_surface];
        // 2c. The farthest tested point still short of the surface's plane.
        int32_t hi = cache.smallest_t <= 510 ? cache.smallest_t + 1 : WORLD_ONE, lo = 0;
        // Binary search over t in 512ths. With smallest_t 3, hi is 4: if 2 tests clear, lo becomes
        // 3; if 3 tests clear, lo becomes 4, and the point at 3/512 is kept.
        for (;;) {
            int32_t mid = (lo + hi) >> 1;
            world_point3d p = along(old_position, new_position, mid);
            // At t 0 the point is old_position itself and is accepted without a test. So even if
            // each other tested point crosses the plane, the loop ends with a position written.
            if (mid != 0) {
                // Each candidate is a world point put through the same integer transform as the
                // search. The position found, before the stand-off, is therefore the start or a
                // point that tested short of the plane, not one rounded back from geometry space.
                short_world_point3d p_geom = to_geometry(model, cache.geometry, &p);
                world_vector3d d = short_difference(&p_geom, &cache.old_pos_geom);
                if (line_segment_triangle_plane_intersection(surface, &p_geom, &cache.old_pos_geom, &d) != NONE) {
                    hi = mid;
                    if (lo >= hi) break;
                    continue;
                }
            }
            lo = mid + 1;
            *collision_position = p;
            if (lo >= hi) break;
        }
        // 2d.
        *collision_normal = collision_normal_of(model, surface);
        // Same rule as in object_hit_model_index, but the position is already in world space, so
        // the world normal does the pushing.
        if (radius != 0 && collision_normal->k <= MODEL_SURFACE_STANDOFF_MAXIMUM_K) {
            collision_position->x = add32(collision_position->x, (radius * collision_normal->i) >> TRIG_SHIFT);
            collision_position->y = add32(collision_position->y, (radius * collision_normal->j) >> TRIG_SHIFT);
            collision_position->z = add32(collision_position->z, (radius * collision_normal->k) >> TRIG_SHIFT);
        }
        return true;
    }
    // 3. Only the two cells of the ends are searched.
    int32_t old_x = old_position->x >> WORLD_FRACTIONAL_BITS, old_y = old_position->y >> WORLD_FRACTIONAL_BITS;
    int32_t new_x = new_position->x >> WORLD_FRACTIONAL_BITS, new_y = new_position->y >> WORLD_FRACTIONAL_BITS;
    // Stays NONE when the old end is off the mesh, so the model at the new end is still tried.
    int16_t first = NONE;
    if (cell_is_in_mesh(old_x, old_y)) {
        first = get_mesh_cell(old_x, old_y)->model_index;
        // A hit on the model of the start cell wins at once, without a comparison with the other
        // cell's model.
        if (first != NONE
            && object_hit_model_index(first, old_position, new_position, collision_position, collision_normal,
                radius)) {
            return true;
        }
    }
    if (new_x == old_x && new_y == old_y) return false;
    if (!cell_is_in_mesh(new_x, new_y)) return false;
    int16_t second = get_mesh_cell(new_x, new_y)->model_index;
    // A model that claims both cells has already been tested.
    if (second == NONE || second == first) return false;
    return object_hit_model_index(second, old_position, new_position, collision_position, collision_normal, radius);
}

bool hit_model_in_cell(int16_t x, int16_t y, const world_point3d *p0, const world_point3d *p1)
{
    if (!cell_is_in_mesh(x, y)) return false;
    int16_t model_index = get_mesh_cell(x, y)->model_index;
    if (model_index == NONE) return false;
    world_point3d collision;
    world_vector3d normal;
    // Radius 0 keeps the hit on the surface. The result goes to a local, since
    // object_hit_model_index wants a collision_position apart from the end point, and p1 changes
    // only on a hit. It must refer to a writable object.
    if (!object_hit_model_index(model_index, p0, p1, &collision, &normal, 0)) return false;
    // The walk hands its caller's own end point through; a hit leaves it on the hit point.
    *const_cast<world_point3d *>(p1) = collision;
    return true;
}

void check_for_model_obstruction(const world_point3d *origin, world_point3d *target, angle pitch,
    boolean *obstructed_near, boolean *obstructed_far, boolean force_old_way)
{
    // 1.
    *obstructed_near = *obstructed_far = false;
    // Kept so that the map's choice returns at the end. An early return added between here and
    // there would leave the old test selected for later queries.
    point_in_surface_triangle_proc saved = model_collision_globals.point_in_triangle;
    if (force_old_way) model_collision_globals.point_in_triangle = point_in_surface_triangle_old;
    // 2.
    world_distance distance = distance3d(origin, target);
    // Below 2048 units, four cells, one walk covers the whole line and answers both flags. A hit
    // moves *target to the hit point.
    if (distance < 2048) {
        *obstructed_near = *obstructed_far = obstruction_in_cells_crossed_by_segment(origin, target, hit_model_in_cell);
    } else {
        // 3. A leg of about 2048 at each end, raised by the slope of half the pitch.
        int32_t h = int16_t(pitch) / 2;
        // 0x8000000 is 2048 in 16.16, so b and c are the differences scaled by 2048 / distance. At
        // distance 4096, k is 32768 and an x difference of 4096 gives b = 2048.
        int32_t k = 0x8000000 / distance;
        int32_t b = mul32(sub32(target->x, origin->x), k) >> 16;
        int32_t c = mul32(sub32(target->y, origin->y), k) >> 16;
        int32_t cosine = table_cosine(h);
        // The rise is the leg's horizontal length times the tangent of h, with the product taken
        // in 64 bits. If b, c or the cosine is 0, both legs stay level.
        int32_t z = b != 0 && c != 0 && cosine != 0
            ? int32_t(int64_t(isqrt(uint32_t(b * b + c * c))) * table_sine(h) / cosine)
            : 0;
        // A hit on the near leg moves only this local point, while a hit on the far leg moves the
        // caller's target. On long lines the stretch between the legs is not tested.
        world_point3d near_end = {origin->x + b, origin->y + c, origin->z + z};
        *obstructed_near = obstruction_in_cells_crossed_by_segment(origin, &near_end, hit_model_in_cell);
        world_point3d far_start = {target->x - b, target->y - c, target->z + z};
        *obstructed_far = obstruction_in_cells_crossed_by_segment(&far_start, target, hit_model_in_cell);
    }
    model_collision_globals.point_in_triangle = saved;
}

int16_t clip_line_to_box(world_distance xmin, world_distance xmax, world_distance ymin, world_distance ymax,
    const world_point2d *p0, const world_point2d *p1, world_point2d *clip_point)
{
    int16_t dx = int16_t(p1->x - p0->x), dy = int16_t(p1->y - p0->y);
    if (dx == 0 && dy == 0) return NONE;
    int32_t t_enter = 0, t_leave = 65536;
    if (!clip_to_slab(p0->x, dx, xmin, xmax, &t_enter, &t_leave)) return NONE;
    if (!clip_to_slab(p0->y, dy, ymin, ymax, &t_enter, &t_leave)) return NONE;
    *clip_point = {add32(p0->x, mul32(sub32(p1->x, p0->x), t_enter) >> 16),
        add32(p0->y, mul32(sub32(p1->y, p0->y), t_enter) >> 16)};
    // The entry point is rounded down, so an edge matches within 1. A line from (0, 100) to (1000,
    // 100) against x 300..500 and y 0..200 enters at t 19660, which gives x 299 and _clip_x. y is
    // tested first, so a corner reports _clip_y. A start inside the box gives p0 itself, and NONE
    // unless it lies at an edge.
    if (abs32(clip_point->y - ymin) <= 1 || abs32(clip_point->y - ymax) <= 1) return _clip_y;
    if (abs32(clip_point->x - xmin) <= 1 || abs32(clip_point->x - xmax) <= 1) return _clip_x;
    return NONE;
}

} // namespace vesk
