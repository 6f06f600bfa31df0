// opengl_scene.h: the OpenGL scene rasteriser: a sorted frame's categories drawn through OpenGL.
#pragma once

#include <cstdint>

#include "render/opengl/opengl_rasterizer.h"

namespace vesk {

struct view_data;
struct render_surface;
struct render_surface_list;
struct render_triangle;
struct cached_texture_data;

inline constexpr int32_t OPENGL_CHUNK_TRIANGLES = NUMBER_OF_RENDER_VERTS / 3; // 8192

void rasterize_scene_opengl(view_data *view, render_surface_list *surfaces);

// Looks the bitmap's texture up, binds it on unit 0 and chooses the tint every vertex of the primitive gets; null
// when no texture can be made.
const cached_texture_data *source_tinted_texture_opengl(int32_t bitmap_identifier, int usage_flags,
    fixed_fraction transparency);
// kpqr then xyza, as the last textured look-up chose them.
const byte *get_current_tint_shader_opengl();

// Chunk routines of the category iterator; the context is the view, or the depth chunk's context (0 or 1).
void rasterize_mesh_chunk(void *context, render_surface **surfaces, uint32_t count);
void rasterize_model_texture_chunk(void *context, render_surface **surfaces, uint32_t count);
void rasterize_depth_chunk(void *context, render_surface **surfaces, uint32_t count);
void rasterize_translucent(void *context, render_surface **surfaces, uint32_t count);
void rasterize_detail_chunk(void *context, render_surface **surfaces, uint32_t count);
void rasterize_mesh_multipass_2tmu(void *context, render_surface **surfaces, uint32_t count);
void rasterize_mesh_category(view_data *view, int16_t category_index);
// One terrain triangle of the walks without a depth buffer: the plain colour map, then its detail layers.
void rasterize_opengl_mesh_triangle(const render_triangle *triangle, bool detail_active);

void rasterize_opengl_model_triangle(view_data *view, render_surface *surface);
void rasterize_opengl_rectangle(view_data *view, render_surface *surface);
void rasterize_opengl_filled_rectangle(view_data *view, render_surface *surface);

// The depth modes of the routines several passes share.
struct opengl_scene_depth_modes {
    depth_mode model_triangle, rectangle, filled_rectangle;
};
opengl_scene_depth_modes *get_opengl_scene_depth_modes();

// The depth value of a solid rectangle's row in the screen projection, 0 when none applies.
int32_t filled_rectangle_depth_opengl(const view_data *view, const render_surface *surface, int32_t row);

} // namespace vesk
