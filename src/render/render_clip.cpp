// render_clip.cpp: projecting and classifying surface vertices against the view, culling, and the polygon clipper.
// Triangles that cross a screen edge are kept whole: the rasterisers clip while drawing, from the vertex flags.

#include "render/render_clip.h"

#include "foundation/errors.h"

namespace vesk {

namespace {

// Indexed by the plane number, so the order of the entries in this table and the next has to
// follow the plane enum: top, bottom, left, right. The clipper looks up here which flag tells it
// that a corner lies beyond the plane.
constexpr word plane_out_flags[NUMBER_OF_CLIPPING_PLANES] = {_vertex_out_top_flag, _vertex_out_bottom_flag,
    _vertex_out_left_flag, _vertex_out_right_flag};
constexpr word plane_on_flags[NUMBER_OF_CLIPPING_PLANES] = {_vertex_on_top_flag, _vertex_on_bottom_flag,
    _vertex_on_left_flag, _vertex_on_right_flag};
// What a vertex made on a plane keeps of the flags common to its two ends: not the out and discarded flags.
constexpr word CLIPPED_VERTEX_INHERITED_FLAGS = 0xFEAA;

// The bounds are exclusive because the later conversion truncates towards zero: -32768.9 still
// becomes -32768, and 32767.9 becomes 32767. A NaN fails both comparisons and is refused.
bool fits_in_short(float value)
{
    return value > -32769.0f && value < 32768.0f;
}

} // namespace

// Projects a vertex and records which screen edges it lies beyond. The view looks along negative
// z, so scale is negative: with fworld_to_screen 500 and z -1000 it is -0.5, and a point at x 100,
// y 100 lands 50 pixels right of xk and 50 above yk.
void clip_affine_vertex_to_all_planes(const view_data *view, render_vertex *vertex)
{
    // The clipped flag is stored on the discarding paths too, so clip_surface does not project a
    // shared vertex again.
    word flags = word(vertex->flags | _vertex_screen_transformed_flag | _vertex_clipped_flag);
    if (vertex->p.z >= 0) {
        vertex->flags = word(flags | _vertex_discarded_flag);
        return;
    }
    vesk_assert(VERTEX_IS_EXTANT(vertex));
    float scale = view->fworld_to_screen / float(vertex->p.z);
    float fx = float(view->xk) - scale * float(vertex->p.x);
    float fy = float(view->yk) + scale * float(vertex->p.y);
    // Tested while still in floating point: converting a float that the integer type cannot hold
    // is undefined, and screen holds 16-bit values.
    if (!fits_in_short(fx) || !fits_in_short(fy)) {
        vertex->flags = word(flags | _vertex_discarded_flag);
        return;
    }
    int32_t x = int32_t(fx), y = int32_t(fy);
    // A vertex the clipper made on a plane is put exactly on that edge. Were it classified by its
    // rounded position, it could count as outside the very plane it was cut to. The other three
    // edges work the same way.
    if (flags & _vertex_on_top_flag) {
        y = 0;
    } else if (y <= 0) {
        flags |= _vertex_out_top_flag;
    }
    if (flags & _vertex_on_bottom_flag) {
        y = view->screen_height;
    } else if (y >= view->screen_height) {
        flags |= _vertex_out_bottom_flag;
    }
    if (flags & _vertex_on_left_flag) {
        x = 0;
    } else if (x <= 0) {
        flags |= _vertex_out_left_flag;
    }
    if (flags & _vertex_on_right_flag) {
        x = view->screen_width;
    } else if (x >= view->screen_width) {
        flags |= _vertex_out_right_flag;
    }
    vertex->screen = {int16_t(x), int16_t(y)};
    vertex->flags = flags;
}

// Culls a triangle without cutting it. It goes when a corner is discarded, when all three corners
// lie beyond one common edge, or when it faces away. Other surface types and surfaces already
// discarded are left alone.
void clip_surface(const view_data *view, render_surface *surface)
{
    if ((surface->flags & _surface_discarded_flag) || surface->type != _surface_type_triangle) return;
    render_triangle *triangle = reinterpret_cast<render_triangle *>(surface);
    word common_out = _vertex_out_flags;
    for (render_corner &corner : triangle->corners) {
        render_vertex *vertex = corner.vertex;
        if (!(vertex->flags & _vertex_clipped_flag)) clip_affine_vertex_to_all_planes(view, vertex);
        if (vertex->flags & _vertex_discarded_flag) {
            surface->flags |= _surface_discarded_flag;
            return;
        }
        // Keeps the edges that all corners seen so far are beyond. Corners flagged left and top,
        // left, left end with left and are culled; left, top, right end with nothing, since such a
        // triangle may still cross the screen.
        common_out &= vertex->flags;
    }
    const point2d &p = triangle->corners[0].vertex->screen, &q = triangle->corners[1].vertex->screen,
                  &r = triangle->corners[2].vertex->screen;
    // Twice the signed area on screen, where y grows downwards. Corners (0,0), (10,0), (0,10) give
    // 100 and are kept; swapping the last two gives -100. A triangle seen edge-on gives 0 and is
    // dropped as well.
    int32_t facing = (q.x - p.x) * (r.y - p.y) + (r.x - p.x) * (p.y - q.y);
    if (common_out || facing <= 0) surface->flags |= _surface_discarded_flag;
}

// Makes a new corner and vertex where the edge from in to out meets the plane; the two given
// corners are not changed. in must be the inside end, because t is the 16.16 fraction of the way
// from it.
render_corner *clip_corners_to_plane(const view_data *view, int16_t plane, const render_corner *in,
    const render_corner *out)
{
    render_corner *corner = render_new<render_corner>();
    render_vertex *vertex = render_new<render_vertex>();
    const world_point3d &a = in->vertex->p, &b = out->vertex->p;
    world_point3d d = {b.x - a.x, b.y - a.y, b.z - a.z};
    int32_t iw = view->iworld_to_screen ? view->iworld_to_screen : 1;
    int32_t num = 0, den = 0;
    switch (plane) {
    case _top_plane: {
        // The plane is y = -z * c / iw. With c 100, iw 200 and both ends at z -200 it lies at y
        // 100; an edge from y 50 to y 150 gives num 50 << 16 and den 100, so t is 32768, half way.
        // The other planes differ in axis and sign.
        int32_t c = view->clip_top;
        num = -int32_t(uint32_t(a.z * c / iw + a.y) << 16);
        den = d.z * c / iw + d.y;
        break;
    }
    case _bottom_plane: {
        int32_t c = view->clip_bottom;
        num = int32_t(uint32_t(a.y - a.z * c / iw) << 16);
        den = d.z * c / iw - d.y;
        break;
    }
    case _left_plane: {
        int32_t c = view->clip_left;
        num = int32_t(uint32_t(a.x - a.z * c / iw) << 16);
        den = d.z * c / iw - d.x;
        break;
    }
    case _right_plane: {
        int32_t c = view->clip_right;
        num = -int32_t(uint32_t(a.z * c / iw + a.x) << 16);
        den = d.z * c / iw + d.x;
        break;
    }
    default: halt(); break;
    }
    // A zero den means the edge runs parallel to the plane; the new vertex then takes the out
    // end's position.
    int32_t t = den ? num / den : FIXED_ONE;
    if (!den || t > FIXED_ONE) t = FIXED_ONE;
    // The products are 64 bits wide because a coordinate difference times a 16.16 fraction can
    // exceed 32 bits.
    vertex->p = {a.x + int32_t((int64_t(d.x) * t) >> 16), a.y + int32_t((int64_t(d.y) * t) >> 16),
        a.z + int32_t((int64_t(d.z) * t) >> 16)};
    vertex->mesh_vertex = in->vertex->mesh_vertex;
    vertex->screen = {0, 0};
    word common = word(in->vertex->flags & out->vertex->flags & CLIPPED_VERTEX_INHERITED_FLAGS);
    // The projection below sets these afresh.
    common = word(common & ~(_vertex_clipped_flag | _vertex_screen_transformed_flag));
    // Set before the projection below, which reads it to snap the vertex to the edge.
    if (plane >= 0 && plane < NUMBER_OF_CLIPPING_PLANES) common |= plane_on_flags[plane];
    vertex->flags = common;
    clip_affine_vertex_to_all_planes(view, vertex);
    int32_t w = t >> 8;
    corner->vertex = vertex;
    for (int16_t i = 0; i < NUMBER_OF_INTERPOLANTS; ++i) {
        int32_t from = in->interpolants[i], to = out->interpolants[i];
        // The difference is divided by 256 before the multiplication, at the cost of its low bits:
        // from 0x0040 to 0xFFC0 with w 128 gives 64 + 255 * 128 = 32704.
        corner->interpolants[i] = uint16_t(from + ((to - from) >> 8) * w);
    }
    return corner;
}

// Cuts the polygon by one plane after another and returns its corner count, or 0 when nothing is
// left. It trusts the out flags, so the three vertices must have been projected first; the corners
// made on the way are projected as they are created and can be tested against later planes.
int16_t clip_perspective_triangle_to_all_planes(const view_data *view, render_triangle *triangle,
    render_corner **corners)
{
    int16_t count = VERTICES_PER_TRIANGLE;
    word any_out = 0;
    for (int16_t i = 0; i < VERTICES_PER_TRIANGLE; ++i) {
        corners[i] = &triangle->corners[i];
        any_out |= corners[i]->vertex->flags;
    }
    if (!(any_out & _vertex_out_flags)) return count;

    for (int16_t plane = 0; plane < NUMBER_OF_CLIPPING_PLANES; ++plane) {
        word out_flag = plane_out_flags[plane];
        auto outside = [&](int16_t i) { return (corners[i]->vertex->flags & out_flag) != 0; };
        int16_t outside_count = 0;
        for (int16_t i = 0; i < count; ++i) outside_count += outside(i);
        if (!outside_count) continue;
        if (outside_count == count) return 0;

        // The run of outside corners, first..last cyclically.
        int16_t first, last;
        // The polygon is convex, so its outside corners form one run, which may wrap past index 0:
        // with corners 3 and 0 of four outside, first is 3 and last is 0. The searches end because
        // at least one corner is inside.
        if (outside(0)) {
            first = 0;
            while (outside(int16_t((first + count - 1) % count))) first = int16_t((first + count - 1) % count);
            last = 0;
            while (outside(int16_t((last + 1) % count))) last = int16_t((last + 1) % count);
        } else {
            first = 1;
            while (!outside(first)) ++first;
            last = first;
            while (outside(int16_t((last + 1) % count))) last = int16_t((last + 1) % count);
        }
        int16_t before = int16_t((first + count - 1) % count), after = int16_t((last + 1) % count);
        // Both calls pass the inside corner first. When a single corner is inside, before and
        // after are the same one.
        render_corner *entering = clip_corners_to_plane(view, plane, corners[before], corners[first]);
        render_corner *leaving = clip_corners_to_plane(view, plane, corners[after], corners[last]);
        if (!VERTEX_IS_EXTANT(entering->vertex) || !VERTEX_IS_EXTANT(leaving->vertex)) return 0;

        // The new list: from after round to before (all inside), then the two new corners in the run's place.
        int16_t new_count = int16_t(count - outside_count + 2);
        // A plane adds at most one corner, when just one is outside, so a triangle leaves the four
        // planes with seven at most.
        if (!vassert_true(new_count < MAXIMUM_VERTICES_PER_CLIPPED_TRIANGLE,
                "vertex_count<MAXIMUM_VERTICES_PER_CLIPPED_TRIANGLE"))
            return 0;
        render_corner *rebuilt[MAXIMUM_VERTICES_PER_CLIPPED_TRIANGLE];
        int16_t n = 0;
        for (int16_t i = after;; i = int16_t((i + 1) % count)) {
            rebuilt[n++] = corners[i];
            if (i == before) break;
        }
        // Following before with entering and then leaving keeps the corners in their order around
        // the polygon.
        rebuilt[n++] = entering;
        rebuilt[n++] = leaving;
        for (int16_t i = 0; i < n; ++i) corners[i] = rebuilt[i];
        count = n;
    }
    return count;
}

} // namespace vesk
