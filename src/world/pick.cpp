// pick.cpp: what lies under a screen point or inside a screen rectangle, read from the last frame's surfaces: units,
// ground locations, model triangles and mesh or model vertices, one hit per call.
//
// Picking reads what was drawn, not the world, so it sees exactly what the player saw. An exact object hit returns
// at once; a hit within the slop margin waits for the rest of the walk (or the next triangle hit) in case an exact
// one comes first. Presentation only: nothing here draws a random number.

#include "world/pick.h"

#include <algorithm>

#include "foundation/errors.h"
#include "render/render.h"
#include "world/objects.h"

namespace vesk {

namespace {

// Strips the mode bits from the caller's flags, so that only the two constructors below decide
// between point and rectangle; pick_in_view requires exactly one of them. A null list leaves
// surface null, and the first pick then finds nothing. The hit fields not reset here hold a result
// only after a pick returns the matching flag.
void start_state(pick_state *state, uint32_t flags, render_surface_list *list)
{
    state->flags = flags & ~(_pick_by_point_flag | _pick_by_rectangle_flag | _pick_initialized_flag);
    state->return_flags = 0;
    state->surface = list ? list->first_surface : nullptr;
    state->surface_vertex_index = 0;
    state->object_index = NONE;
    state->sloppy_object_pick = false;
    state->slop = 0;
}

// Corners in screen pixels with x0 <= x1 and y0 <= y1; the tests below rely on that order.
struct screen_box {
    int32_t x0, y0, x1, y1;
};

// The miss distance of a point from a box: 0 or less inside, else the largest overshoot.
int32_t miss_distance(const screen_box &box, const point2d &point)
{
    // The largest of the four signed overshoots, not a straight-line distance. For a box from 10
    // to 20 on both axes, the point (23, 15) gives 3, (15, 15) gives -5 and a point on the edge
    // gives 0.
    return std::max({point.x - box.x1, box.x0 - point.x, box.y0 - point.y, point.y - box.y1});
}

// Writes the distance only on a hit, so callers must not read it after false. In point mode it may
// be negative (inside) and is at most the slop.
bool box_hit(const pick_state *state, const screen_box &box, int32_t *distance)
{
    if (state->flags & _pick_by_point_flag) {
        const point2d &p = state->point;
        int32_t slop = state->slop;
        if (p.x < box.x0 - slop || p.x > box.x1 + slop || p.y < box.y0 - slop || p.y > box.y1 + slop) return false;
        *distance = miss_distance(box, p);
        return true;
    }
    // A rectangle hit is always exact: the distance is 0 and slop plays no part. The comparisons
    // are strict, so boxes that only touch do not overlap, yet a rectangle of zero size still hits
    // a box that strictly surrounds it.
    const rectangle2d &r = state->rectangle;
    *distance = 0;
    return r.left < box.x1 && box.x0 < r.right && r.top < box.y1 && box.y0 < r.bottom;
}

// The collision shape of an object as the view sees it: centre plus or minus its radius, height0 to height1.
screen_box object_collision_box(const view_data *view, const object_data *object)
{
    world_point3d p;
    transform_world_point_to_viewer_space(view, &object->location.position, &p, false);
    // A centre at depth 0 would divide by zero, so it is treated as depth -1.
    float depth = p.z ? float(p.z) : -1.0f;
    // One scale, taken at the centre's depth, serves the whole shape. With fworld_to_screen 500
    // and depth -1000 the scale is -0.5; for xk 320, p.x 100 and radius 40, the sides land at 350
    // and 390.
    float scale = view->fworld_to_screen / depth;
    int32_t left = int32_t(float(view->xk) - scale * float(p.x - object->radius));
    int32_t right = int32_t(float(view->xk) - scale * float(p.x + object->radius));
    int32_t low = int32_t(float(view->yk) + scale * float(p.y + object->height0));
    int32_t high = int32_t(float(view->yk) + scale * float(p.y + object->height1));
    // The sign of the depth decides which side comes out smaller, so the corners are sorted to
    // keep screen_box in order.
    return {std::min(left, right), std::min(low, high), std::max(left, right), std::max(low, high)};
}

bool vertex_hit(const pick_state *state, const point2d &screen)
{
    // A fixed square around the vertex, with its border excluded; the slop flag does not widen it.
    if (state->flags & _pick_by_point_flag) {
        return std::abs(screen.x - state->point.x) < VERTEX_PICK_RADIUS
            && std::abs(screen.y - state->point.y) < VERTEX_PICK_RADIUS;
    }
    const rectangle2d &r = state->rectangle;
    return r.left <= screen.x && screen.x <= r.right && r.top <= screen.y && screen.y < r.bottom;
}

// The three edge functions of the point against the triangle's screen corners: inside when none is negative.
bool point_in_triangle(const point2d &a, const point2d &b, const point2d &c, const point2d &p, double *wa, double *wb,
    double *wc)
{
    // Each value is the cross product of one edge with the line to the point, so only one winding
    // can hit. For a (0,0), b (10,0), c (0,10) and the point (2,3), they are 20, 30 and 50, giving
    // weights 0.5, 0.2 and 0.3.
    int32_t e1 = (a.x - c.x) * (p.y - c.y) + (c.x - p.x) * (a.y - c.y);
    int32_t e2 = (b.x - a.x) * (p.y - a.y) + (b.y - a.y) * (a.x - p.x);
    int32_t e3 = (c.x - b.x) * (p.y - b.y) + (c.y - b.y) * (b.x - p.x);
    if (e1 < 0 || e2 < 0 || e3 < 0) return false;
    // e3 grows toward a, e1 toward b, e2 toward c; their sum is twice the area.
    double area = double(e1) + double(e2) + double(e3);
    // None is negative here, so a zero sum means all three are zero and the weights cannot be
    // divided out; corner a then takes the full weight.
    if (area <= 0) {
        *wa = 1.0;
        *wb = *wc = 0.0;
    } else {
        *wa = e3 / area;
        *wb = e1 / area;
        *wc = e2 / area;
    }
    return true;
}

// Type and subtype together tell which larger struct a surface really is, so this test must come
// before the cast to render_rectangle.
bool is_object_rectangle(const render_surface *surface)
{
    return surface->type == _surface_type_rectangle && surface->subtype == _surface_subtype_object_rectangle;
}

bool is_triangle(const render_surface *surface, uint16_t subtype)
{
    return surface->type == _surface_type_triangle && surface->subtype == subtype;
}

} // namespace

// The mode bit is set after start_state, which would clear it. Clamping includes the far edge, as
// the range check in pick_in_view does: on a view 640 wide, x 700 becomes 640.
void new_pick_by_point_state_in_view(pick_state *state, const point2d *point, uint32_t flags, const view_data *view,
    render_surface_list *list)
{
    start_state(state, flags, list);
    state->flags |= _pick_by_point_flag;
    state->point = *point;
    if (view) {
        state->point.x = int16_t(std::clamp<int32_t>(point->x, 0, view->screen_width));
        state->point.y = int16_t(std::clamp<int32_t>(point->y, 0, view->screen_height));
    }
}

void new_pick_by_rectangle_state_in_view(pick_state *state, const rectangle2d *rectangle, uint32_t flags,
    const view_data *view, render_surface_list *list)
{
    start_state(state, flags, list);
    state->flags |= _pick_by_rectangle_flag;
    state->rectangle = *rectangle;
    // A rectangle wholly off the screen can end up inverted: left 700 and right 750 on a view 640
    // wide become 700 and 640. pick_in_view treats that as empty.
    state->rectangle.left = std::max<int16_t>(state->rectangle.left, 0);
    state->rectangle.top = std::max<int16_t>(state->rectangle.top, 0);
    if (view) {
        state->rectangle.right = std::min(state->rectangle.right, view->screen_width);
        state->rectangle.bottom = std::min(state->rectangle.bottom, view->screen_height);
    }
}

// Resumes the walk at state->surface and leaves there the place for the next call, so callers
// repeat it until it returns 0. The state points into the surface list, which must stay in place
// between calls.
uint32_t pick_in_view(pick_state *state, const view_data *view)
{
    state->slop = (state->flags & _pick_with_slop_flag) ? SLOP_RADIUS : 0;
    state->return_flags = 0;
    if (!view) return 0;
    if (state->flags & _pick_by_point_flag) {
        vassert(!(state->flags & _pick_by_rectangle_flag), "!(flags&_pick_by_rectangle_flag)");
        const point2d &p = state->point;
        if (p.x < 0 || p.y < 0 || p.x > view->screen_width || p.y > view->screen_height) return 0;
    } else {
        vassert(state->flags & _pick_by_rectangle_flag, "flags&_pick_by_rectangle_flag");
        vassert(!(state->flags & _pick_triangle_flags), "!(flags&_pick_triangle_flags)");
        rectangle2d &r = state->rectangle;
        if (r.right < r.left || r.bottom < r.top) return 0;
        if (r.left >= view->screen_width || r.top >= view->screen_height || r.right <= 0 || r.bottom <= 0) return 0;
        // Clamped again because the state may have been started without a view.
        r.left = std::max<int16_t>(r.left, 0);
        r.top = std::max<int16_t>(r.top, 0);
        r.right = std::min(r.right, view->screen_width);
        r.bottom = std::min(r.bottom, view->screen_height);
    }
    // The upper bound is allowed: after a hit on the last corner the index equals
    // VERTICES_PER_TRIANGLE, and the next call finds no corner left on that triangle.
    if (!vassert_true(state->surface_vertex_index >= 0 && state->surface_vertex_index <= VERTICES_PER_TRIANGLE,
            "state->surface_vertex_index>=0 && state->surface_vertex_index<=VERTICES_PER_TRIANGLE"))
        state->surface_vertex_index = 0;

    bool remembered = false;
    int32_t remembered_distance = 0;
    render_surface *surface = state->surface;
    for (; surface; surface = surface->next_surface) {
        if (surface->flags & (_surface_discarded_flag | _surface_reflection_flag)) continue;

        if (is_object_rectangle(surface)) {
            if (!(state->flags & _pick_objects_flag)) continue;
            auto *rectangle = reinterpret_cast<render_rectangle *>(surface);
            if (rectangle->object_index == NONE) continue;
            const object_data *object = try_and_get_object_data(rectangle->object_index);
            // An object that no longer exists counts as not solid. It can still be picked by its
            // sprite unless only solid objects are wanted, and its null pointer never reaches
            // object_collision_box.
            bool solid = object && (object->flags & _object_is_solid_flag);
            if ((state->flags & _pick_only_solid_objects_flag) && !solid) continue;
            int32_t distance;
            if (!box_hit(state, {rectangle->x0, rectangle->y0, rectangle->x1, rectangle->y1}, &distance)) continue;
            // A solid object must also be hit by its collision shape, not only by its sprite.
            int32_t shape_distance;
            if (solid && !box_hit(state, object_collision_box(view, object), &shape_distance)) continue;
            // The worse of the two misses counts: 4 pixels inside the sprite (-4) but 3 outside
            // the shape gives 3, a sloppy hit.
            if (solid) distance = std::max(distance, shape_distance);
            // Zero or less is exact. This hit replaces any nearer-miss object remembered earlier
            // in the call, and the next call starts after this surface.
            if (distance < 1) {
                state->object_index = rectangle->object_index;
                state->sloppy_object_pick = false;
                state->surface = surface->next_surface;
                return state->return_flags = _pick_objects_flag;
            }
            // The strict comparison keeps the earlier object in the list when two miss by the same
            // distance.
            if (!remembered || distance < remembered_distance) {
                remembered = true;
                remembered_distance = distance;
                state->object_index = rectangle->object_index;
                state->sloppy_object_pick = true;
            }
            continue;
        }

        bool mesh = is_triangle(surface, _surface_subtype_mesh_triangle);
        bool model = is_triangle(surface, _surface_subtype_model_triangle);
        if (!mesh && !model) continue;
        auto *triangle = reinterpret_cast<render_triangle *>(surface);
        if ((mesh && (state->flags & _pick_mesh_vertices_flag))
            || (model && (state->flags & _pick_model_vertices_flag))) {
            for (int16_t i = state->surface_vertex_index; i < VERTICES_PER_TRIANGLE; ++i) {
                const render_vertex *vertex = triangle->corners[i].vertex;
                if (!vertex || !vertex_hit(state, vertex->screen)) continue;
                state->mesh_vertex = vertex->mesh_vertex;
                // Stays on the same triangle but moves past this corner: a hit on corner 1 stores
                // 2, so the next call tests only corner 2. A vertex used by several triangles is
                // reported for each of them.
                state->surface_vertex_index = int16_t(i + 1);
                state->surface = surface;
                return state->return_flags = mesh ? _pick_mesh_vertices_flag : _pick_model_vertices_flag;
            }
            // The saved corner belongs only to the triangle where the walk resumed; the following
            // ones must start at corner 0.
            state->surface_vertex_index = 0;
        }
        uint32_t kind = mesh ? (state->flags & _pick_mesh_triangles_flag) : (state->flags & _pick_model_triangles_flag);
        if (!kind) continue;
        if (state->flags & _pick_by_rectangle_flag) {
            vhalt("can't pick triangles by rectangle");
            continue;
        }
        const render_vertex *a = triangle->corners[0].vertex, *b = triangle->corners[1].vertex,
                            *c = triangle->corners[2].vertex;
        double wa, wb, wc;
        if (!a || !b || !c || !point_in_triangle(a->screen, b->screen, c->screen, state->point, &wa, &wb, &wc))
            continue;
        if (model) {
            auto *model_triangle = reinterpret_cast<render_model_triangle *>(surface);
            state->model_index = int16_t(model_triangle->model_index);
            state->model_triangle_index = int16_t(model_triangle->triangle_index);
            // The hit point in viewer space, blended from the corners by the weights, which add up
            // to 1.
            double v[3] = {wa * a->p.x + wb * b->p.x + wc * c->p.x, wa * a->p.y + wb * b->p.y + wc * c->p.y,
                wa * a->p.z + wb * b->p.z + wc * c->p.z};
            // Back from viewer space: the rotation is orthonormal, so its inverse is its transpose.
            const int16_t(*n)[3] = view->world_to_viewer_rotation.n;
            world_distance *out[3] = {&state->model_location.x, &state->model_location.y, &state->model_location.z};
            const world_distance origin[3] = {view->location.position.x, view->location.position.y,
                view->location.position.z};
            // The matrix is fixed point: an entry of 16384 passes a component through unchanged.
            // The viewer's position is added last, after the rotation back to world axes.
            for (int j = 0; j < 3; ++j)
                *out[j] = origin[j] + world_distance((n[j][0] * v[0] + n[j][1] * v[1] + n[j][2] * v[2]) / 16384.0);
        } else {
            // Corner positions are in whole cells, so the blend is scaled by WORLD_ONE. Corners at
            // x 4, 5 and 4 with weights 0.5, 0.2 and 0.3 give 4.2 cells.
            state->mesh_location.x = world_distance(
                (wa * a->mesh_vertex.x + wb * b->mesh_vertex.x + wc * c->mesh_vertex.x) * WORLD_ONE);
            state->mesh_location.y = world_distance(
                (wa * a->mesh_vertex.y + wb * b->mesh_vertex.y + wc * c->mesh_vertex.y) * WORLD_ONE);
        }
        // The remembered object is local to this call, so the next one reaches this triangle with
        // nothing remembered and returns the triangle itself.
        if (remembered) {
            // The object near the point wins over the ground; the walk comes back to this triangle.
            state->surface = surface;
            return state->return_flags = _pick_objects_flag;
        }
        state->surface = surface->next_surface;
        return state->return_flags = mesh ? _pick_mesh_triangles_flag : _pick_model_triangles_flag;
    }
    // With the surface null, any later call returns 0, so a sloppy object found at the end of the
    // walk is reported once.
    state->surface = nullptr;
    return state->return_flags = remembered ? uint32_t(_pick_objects_flag) : 0u;
}

void new_pick_by_point_state(pick_state *state, const point2d *point, uint32_t flags)
{
    new_pick_by_point_state_in_view(state, point, flags, last_render_view(), last_render_surface_list());
}

void new_pick_by_rectangle_state(pick_state *state, const rectangle2d *rectangle, uint32_t flags)
{
    new_pick_by_rectangle_state_in_view(state, rectangle, flags, last_render_view(), last_render_surface_list());
}

// Takes the view afresh on each call, while the state still walks the list it was started with, so
// a run of picks belongs within one frame.
uint32_t pick(pick_state *state)
{
    return pick_in_view(state, last_render_view());
}

} // namespace vesk
