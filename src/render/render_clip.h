// render_clip.h: projecting and classifying surface vertices against the view, culling, and the polygon clipper.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "render/render.h"

namespace vesk {

enum : int16_t { _top_plane, _bottom_plane, _left_plane, _right_plane, NUMBER_OF_CLIPPING_PLANES };

inline constexpr int16_t MAXIMUM_VERTICES_PER_CLIPPED_TRIANGLE = 16;

enum : int16_t {
    _testing_first_vertex,
    _searching_cw_for_in_out_transition,
    _searching_ccw_for_out_in_transition,
    _searching_cw_for_out_in_transition,
    TERMINATION_STATES,
    _dont_clip_surface = TERMINATION_STATES + 1,
    _clip_surface,
};

void clip_surface(const view_data *view, render_surface *surface);
void clip_affine_vertex_to_all_planes(const view_data *view, render_vertex *vertex);
// corners receives up to 16 corners, the triangle's own three first; 0 when the triangle is discarded.
int16_t clip_perspective_triangle_to_all_planes(const view_data *view, render_triangle *triangle,
    render_corner **corners);
render_corner *clip_corners_to_plane(const view_data *view, int16_t plane, const render_corner *in,
    const render_corner *out);

} // namespace vesk
