// render_rasterize.h: drawing a sorted frame: the software procedure tables by pixel format, the text rectangles,
// the post-rasterisation effects and the rasteriser's life per map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "render/render.h"

namespace vesk {

// One pixel format's software rasterisers; each draws one surface of its kind into the destination.
struct rasterization_procs {
    void (*rasterize_model_triangle)(bitmap_data *destination, render_model_triangle *surface);
    void (*rasterize_mesh_triangle)(bitmap_data *destination, render_triangle *surface);
    void (*rasterize_triangle)(bitmap_data *destination, render_triangle *surface);
    void (*rasterize_rectangle)(bitmap_data *destination, render_rectangle *surface);
    void (*rasterize_filled_rectangle)(bitmap_data *destination, render_filled_rectangle *surface);
};

extern const rasterization_procs procs_16bit_555;
extern const rasterization_procs procs_16bit_565;
extern const rasterization_procs procs_32bit;
// 565 and 32-bit screens have their own; every other encoding takes 555.
const rasterization_procs *get_rasterization_procs(int16_t encoding);

void rasterize_model_triangle_16bit_555(bitmap_data *destination, render_model_triangle *surface);
void rasterize_mesh_triangle_16bit_555(bitmap_data *destination, render_triangle *surface);
void rasterize_triangle_16bit_555(bitmap_data *destination, render_triangle *surface);
void rasterize_rectangle_16bit_555(bitmap_data *destination, render_rectangle *surface);
void rasterize_filled_rectangle_16bit_555(bitmap_data *destination, render_filled_rectangle *surface);
void rasterize_model_triangle_16bit_565(bitmap_data *destination, render_model_triangle *surface);
void rasterize_mesh_triangle_16bit_565(bitmap_data *destination, render_triangle *surface);
void rasterize_triangle_16bit_565(bitmap_data *destination, render_triangle *surface);
void rasterize_rectangle_16bit_565(bitmap_data *destination, render_rectangle *surface);
void rasterize_filled_rectangle_16bit_565(bitmap_data *destination, render_filled_rectangle *surface);
void rasterize_model_triangle_32bit(bitmap_data *destination, render_model_triangle *surface);
void rasterize_mesh_triangle_32bit(bitmap_data *destination, render_triangle *surface);
void rasterize_triangle_32bit(bitmap_data *destination, render_triangle *surface);
void rasterize_rectangle_32bit(bitmap_data *destination, render_rectangle *surface);
void rasterize_filled_rectangle_32bit(bitmap_data *destination, render_filled_rectangle *surface);

// ---- post-rasterisation effects: drawn over the finished scene, highest priority first

using postrasterization_effect_proc = void (*)(view_data *view);
inline constexpr int16_t MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS = 8;
struct post_effect {
    int32_t priority;
    postrasterization_effect_proc function_pointer;
};

void register_postrasterization_effect(int32_t priority, postrasterization_effect_proc function);
int16_t get_number_of_registered_post_effects();
const post_effect *get_registered_post_effect(int16_t index);

// ---- the frame and the map

void rasterize_scene(view_data *view, render_surface_list *surfaces);
void rasterize_scene_software(view_data *view, render_surface_list *surfaces);
// The three passes through one procedure table.
void rasterize_surfaces_software(view_data *view, render_surface_list *surfaces, const rasterization_procs *procs);
void rasterize_text_rectangles(void *view, render_surface **rectangles, uint32_t count);

void initialize_rasterizer();
bool initialize_rasterizer_for_new_map();
void dispose_rasterizer_from_old_map();

// ---- the terrain triangles

// A terrain triangle's corner as the terrain rasteriser reads it: the projected screen point and the two texture
// interpolants (one unit is 8 texels of the volatile maps).
struct mesh_triangle_corner {
    int16_t x, y;
    uint16_t u, v;
};
// The filtered mode's neighbour offsets into the 512-wide maps, by sub-texel column (low 2 bits) and row.
extern const int16_t secondary_address_offset_table[16];
// One terrain triangle from the volatile maps into a 16- or 32-bit screen, the corners clockwise on the screen.
void rasterize_mesh_triangle_corners_16bit(bitmap_data *screen, const mesh_triangle_corner corners[3], bool filtered);
void rasterize_mesh_triangle_corners_32bit(bitmap_data *screen, const mesh_triangle_corner corners[3], bool filtered);
// Test seam: the terrain's pair loop in its plain form, the reference for its faster form.
void set_mesh_span_plain_form(bool plain);
// Test seam: the faster form with or without its batches of texel offsets (those need AVX2).
void set_mesh_span_batches(bool batches);

// Test seams: compiled in for the tests, not used by the game.
// Forgets the registrations, so a test can register its own.
void reset_postrasterization_effects();

} // namespace vesk
