// render.h: the per-frame scene pipeline: the view, the render memory pool, the surface records every builder fills
// and the one surface list they enter the frame through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "graphics/bitmaps.h"
#include "world/world.h"

namespace vesk {

struct mesh_region;
struct render_map_overlay;
struct render_surface_list;

// ---- the view

enum : uint32_t {
    _render_view_filtering_bit,
    _render_view_omit_objects_bit,
    _render_view_omit_models_bit,
    _render_view_omit_media_bit,
    _render_view_omit_rasterization_effects_bit,
    _render_view_omit_reflections_bit,
    _render_view_omit_selections_bit,
    _render_view_moved_bit,
    NUMBER_OF_RENDER_VIEW_FLAGS,

    _render_view_filtering_flag = 1u << _render_view_filtering_bit,
    _render_view_omit_objects_flag = 1u << _render_view_omit_objects_bit,
    _render_view_omit_models_flag = 1u << _render_view_omit_models_bit,
    _render_view_omit_media_flag = 1u << _render_view_omit_media_bit,
    _render_view_omit_rasterization_effects_flag = 1u << _render_view_omit_rasterization_effects_bit,
    _render_view_omit_reflections_flag = 1u << _render_view_omit_reflections_bit,
    _render_view_omit_selections_flag = 1u << _render_view_omit_selections_bit,
    _render_view_moved_flag = 1u << _render_view_moved_bit, // computed by update_view_data
};

// The one camera view of a frame. The camera fills the inputs (flags, field of view, offsets, location, clocks,
// rasterizer code, resolution, tiling); update_view_data computes the rest; render_scene sets region and list.
// Viewer space: x to the right, y up, z negative in front of the viewer.
struct view_data {
    bitmap_data *screen;
    uint32_t flags;
    float tan_half_fov;
    float vertical_offset;   // in resolution heights
    float horizontal_offset; // in resolution widths
    // The view window on the plane at distance 1.
    float perspective_top, perspective_left, perspective_bottom, perspective_right;
    world_location3d location;
    int32_t tick_count;
    int16_t game_ticks_elapsed;
    int16_t rasterizer_code;
    rectangle2d hole;     // where the 3-D view shows on screen
    rectangle2d viewport; // the screen bitmap in frame-buffer coordinates, or the tile
    boolean tile_rendering;
    uint32_t x_tile_size, y_tile_size;
    uint32_t x_tile, y_tile;
    mesh_region *region;
    float fworld_to_screen;
    int16_t iworld_to_screen;
    int16_t clip_left, clip_right, clip_top, clip_bottom;
    int16_t xk, yk; // projection centre in screen-bitmap pixels
    int16_t window_width, window_height;
    int16_t screen_width, screen_height;
    int16_t half_screen_width, half_screen_height;
    int16_t resolution_width, resolution_height;
    int16_t half_resolution_width, half_resolution_height;
    matrix3x3 world_to_viewer_rotation; // 16384 = 1
    render_surface_list *main_surface_list;
    render_map_overlay *shadow_map_overlays;
    render_map_overlay *light_map_overlays;
};

// ---- surfaces

enum : uint16_t {
    _surface_type_triangle,
    _surface_type_polygon, // no builder makes one
    _surface_type_rectangle,
    NUMBER_OF_SURFACE_TYPES,
    CEIL_LOG2_NUM_SURFACE_TYPES = 2,
};

enum : uint16_t {
    _surface_subtype_mesh_triangle,    // render_triangle
    _surface_subtype_model_triangle,   // render_model_triangle
    _surface_subtype_object_triangle,  // render_triangle
    _surface_subtype_object_rectangle, // render_rectangle
    _surface_subtype_filled_rectangle, // render_filled_rectangle
    _surface_subtype_text_rectangle,   // render_text_rectangle
    NUMBER_OF_SURFACE_SUBTYPES,
    CEIL_LOG2_NUM_SURFACE_SUBTYPES = 3,
};

enum : uint16_t {
    _surface_discarded_bit,
    _surface_media_bit,
    _surface_reflection_bit,
    _surface_transparent_bit,
    _surface_filtered_bit,
    _surface_mirror_horizontal_bit,
    _surface_mirror_vertical_bit,
    _surface_transparent_overlay_bit,
    _surface_not_dithered_bit,
    _surface_precise_z_bit,
    _surface_debug_bit,
    NUMBER_OF_SURFACE_FLAGS,

    _surface_discarded_flag = 1u << _surface_discarded_bit, // clipped away or back-facing: never drawn
    _surface_media_flag = 1u << _surface_media_bit,         // other than mesh triangles, only triangles
    _surface_reflection_flag = 1u << _surface_reflection_bit,
    _surface_transparent_flag = 1u << _surface_transparent_bit,
    _surface_filtered_flag = 1u << _surface_filtered_bit,
    _surface_mirror_horizontal_flag = 1u << _surface_mirror_horizontal_bit,
    _surface_mirror_vertical_flag = 1u << _surface_mirror_vertical_bit,
    _surface_transparent_overlay_flag = 1u << _surface_transparent_overlay_bit,
    _surface_not_dithered_flag = 1u << _surface_not_dithered_bit,
    _surface_precise_z_flag = 1u << _surface_precise_z_bit, // the builder set precise_z itself
    _surface_debug_flag = 1u << _surface_debug_bit,
};

// The header every surface kind begins with. flags, type and subtype share one 16-bit word (bits 0-10, 11-12 and
// 13-15), so the high byte alone tells a kind: 0x70 a sprite, 0x90 a solid and 0xB0 a text rectangle.
struct render_surface {
    render_surface *previous_surface;
    render_surface *next_surface;
    world_distance precise_z; // the depth key, sorted as unsigned: farthest first
    world_distance obj_view_y;
    world_distance z; // viewer-space depth of the reference point
    fixed_fraction transparency;
    uint16_t flags : NUMBER_OF_SURFACE_FLAGS;
    uint16_t type : CEIL_LOG2_NUM_SURFACE_TYPES;
    uint16_t subtype : CEIL_LOG2_NUM_SURFACE_SUBTYPES;
};

// The flag, type and subtype word as one value.
inline uint16_t surface_word(const render_surface *surface)
{
    constexpr int type_shift = NUMBER_OF_SURFACE_FLAGS, subtype_shift = type_shift + int(CEIL_LOG2_NUM_SURFACE_TYPES);
    return uint16_t(surface->flags | surface->type << type_shift | surface->subtype << subtype_shift);
}
inline void set_surface_kind(render_surface *surface, uint16_t type, uint16_t subtype)
{
    surface->type = type & 3;
    surface->subtype = subtype & 7;
}

// A texture reference: the sort compares it as one word, so equal textures sort together.
#define RENDER_BITMAP_IDENTIFIER                  \
    union {                                       \
        int32_t bitmap_identifier;                \
        struct {                                  \
            uint32_t collection_index : 8;        \
            uint32_t bitmap_index : 14;           \
            uint32_t color_table_index : 7;       \
            uint32_t color_table_permutation : 3; \
        };                                        \
    }

constexpr int32_t make_bitmap_identifier(int32_t collection_index, int32_t bitmap_index, int32_t color_table_index,
    int32_t color_table_permutation)
{
    return int32_t(uint32_t(collection_index & 0xFF) | uint32_t(bitmap_index & 0x3FFF) << 8
        | uint32_t(color_table_index & 0x7F) << 22 | uint32_t(color_table_permutation & 7) << 29);
}

enum : word {
    _vertex_out_left_bit,
    _vertex_on_left_bit,
    _vertex_out_right_bit,
    _vertex_on_right_bit,
    _vertex_out_top_bit,
    _vertex_on_top_bit,
    _vertex_out_bottom_bit,
    _vertex_on_bottom_bit,
    _vertex_discarded_bit,
    _vertex_screen_transformed_bit,
    _vertex_clipped_bit,
    NUMBER_OF_VERTEX_FLAGS,

    _vertex_out_left_flag = 1u << _vertex_out_left_bit,
    _vertex_on_left_flag = 1u << _vertex_on_left_bit,
    _vertex_out_right_flag = 1u << _vertex_out_right_bit,
    _vertex_on_right_flag = 1u << _vertex_on_right_bit,
    _vertex_out_top_flag = 1u << _vertex_out_top_bit,
    _vertex_on_top_flag = 1u << _vertex_on_top_bit,
    _vertex_out_bottom_flag = 1u << _vertex_out_bottom_bit,
    _vertex_on_bottom_flag = 1u << _vertex_on_bottom_bit,
    _vertex_discarded_flag = 1u << _vertex_discarded_bit, // behind the viewer or beyond the 16-bit screen
    _vertex_screen_transformed_flag = 1u << _vertex_screen_transformed_bit,
    _vertex_clipped_flag = 1u << _vertex_clipped_bit, // projected and classified: shared vertices are done once
    _vertex_out_flags = _vertex_out_left_flag | _vertex_out_right_flag | _vertex_out_top_flag | _vertex_out_bottom_flag,
};

struct render_vertex {
    word flags;
    point2d mesh_vertex; // the mesh point of a terrain vertex
    world_point3d p;     // viewer space
    point2d screen;      // valid with _vertex_screen_transformed_flag
};

inline bool VERTEX_IS_EXTANT(const render_vertex *vertex)
{
    return !(vertex->flags & _vertex_discarded_flag);
}

enum : int16_t {
    _texture_u,
    _texture_v,
    NUMBER_OF_INTERPOLANTS,
};
inline constexpr int16_t VERTICES_PER_TRIANGLE = 3;
inline constexpr int16_t NUMBER_OF_VERTICES_PER_QUADRALATERAL = 4;

struct render_corner {
    render_vertex *vertex;
    uint16_t interpolants[NUMBER_OF_INTERPOLANTS]; // fractions of the bitmap, 65536 the whole side
};

// Terrain and textured object triangles. For mesh triangles bits 9-29 of detail are the terrain sort key.
struct render_triangle {
    render_surface header;
    render_corner corners[VERTICES_PER_TRIANGLE];
    RENDER_BITMAP_IDENTIFIER;
    uint32_t detail;
};

// Picking reads which model and which of its triangles.
struct render_model_triangle {
    render_surface header;
    render_corner corners[VERTICES_PER_TRIANGLE];
    RENDER_BITMAP_IDENTIFIER;
    uint16_t model_index;
    uint16_t triangle_index;
};

struct rectangle2d_32 {
    int32_t left, top, right, bottom;
};

inline constexpr int16_t RECTANGLE_UNCLIPPED_TOP = -32768;
inline constexpr int16_t RECTANGLE_UNCLIPPED_BOTTOM = 32767;
inline constexpr int16_t RECTANGLE_UNCLIPPED_VIEWER_TOP = 32767;
inline constexpr int16_t RECTANGLE_UNCLIPPED_VIEWER_BOTTOM = -32768;

// A new sprite's or filled rectangle's clip, on the screen and in viewer space, before anything narrows it.
template <typename rectangle_type> void open_clip(rectangle_type *rectangle)
{
    rectangle->clip_top = RECTANGLE_UNCLIPPED_TOP;
    rectangle->clip_bottom = RECTANGLE_UNCLIPPED_BOTTOM;
    rectangle->viewer_clip_top = RECTANGLE_UNCLIPPED_VIEWER_TOP;
    rectangle->viewer_clip_bottom = RECTANGLE_UNCLIPPED_VIEWER_BOTTOM;
}

// A sprite: screen rectangle with right and bottom exclusive, drawn only in rows clip_top <= row < clip_bottom.
struct render_rectangle {
    render_surface header;
    int16_t x0, y0, x1, y1;
    int16_t clip_top, clip_bottom;
    rectangle2d_32 viewer_rect;
    int16_t viewer_clip_top, viewer_clip_bottom;
    RENDER_BITMAP_IDENTIFIER;
    int16_t object_index; // NONE for none
};

struct render_filled_rectangle {
    render_surface header;
    int16_t x0, y0, x1, y1;
    int16_t clip_top, clip_bottom;
    rectangle2d_32 viewer_rect;
    int16_t viewer_clip_top, viewer_clip_bottom;
    rgb_color color;
};

// The text follows the fixed part in the same allocation: render_text_rectangle_size tells how much to take.
struct render_text_rectangle {
    render_surface header;
    int16_t x0, y0, x1, y1;
    int16_t clip_top, clip_bottom;
    rectangle2d_32 viewer_rect;
    int16_t viewer_clip_top, viewer_clip_bottom;
    int16_t style;
    int16_t font_index;
    rgb_color color;
    uint32_t text_flags; // for draw_string
    char string[1];
};

constexpr int32_t render_text_rectangle_size(size_t length)
{
    return int32_t(offsetof(render_text_rectangle, string) + length + 1);
}
// The fixed part is the documented 72 bytes once the two list links are 32 bits wide.
static_assert(offsetof(render_text_rectangle, string) == 72 + 2 * (sizeof(void *) - 4));

// The sort reads the key after the corners of every triangle kind at one offset.
static_assert(offsetof(render_triangle, bitmap_identifier) == offsetof(render_model_triangle, bitmap_identifier));
static_assert(offsetof(render_surface, previous_surface) == 0);

struct render_surface_list {
    render_surface *first_surface;
    render_surface *last_surface;
    int32_t surface_count;
    int32_t override_precise_z; // while non-zero, every surface added takes it as its depth key
};

void new_surface_list(render_surface_list *surfaces);
// The only way into a frame: clips the surface (not OpenGL's terrain), drops it when discarded, sets its depth key
// and appends it to the view's main list.
void add_surface_to_surface_list(view_data *view, render_surface *surface);
// Links the surface in at the end of the list as it stands: no clipping and no depth.
void append_surface_to_list(render_surface_list *surfaces, render_surface *surface);

// ---- the render memory pool
// One block a frame, emptied at the start of each frame and grown only then. Allocations bump the top; temporary
// scratch is taken from the far end without moving it. Exhausting it ends the program.

inline constexpr int32_t RENDER_MEMORY_POOL_SIZE = 2097152;
inline constexpr int32_t RENDER_POOL_BYTES_PER_CELL = 144;
inline constexpr int32_t RENDER_POOL_FIXED_BYTES = 1048576;
inline constexpr int32_t RENDER_POOL_ALIGNMENT = 8;

extern byte *render_memory_pool;
extern int32_t render_memory_pool_size;
extern byte *render_memory_pool_end;
extern byte *top_of_render_memory_pool;

[[noreturn]] void render_malloc_fail();

// Every allocation is rounded up to 8 bytes, so that each record in the pool is aligned.
inline void *render_malloc_inline(int32_t size)
{
    byte *block = top_of_render_memory_pool;
    int32_t rounded = (size + (RENDER_POOL_ALIGNMENT - 1)) & ~(RENDER_POOL_ALIGNMENT - 1);
    if (size < 0 || rounded >= render_memory_pool_end - block) render_malloc_fail();
    top_of_render_memory_pool = block + rounded;
    return block;
}

template <typename record> inline record *render_new(int32_t count = 1)
{
    return static_cast<record *>(render_malloc_inline(int32_t(sizeof(record)) * count));
}

// Scratch at the end of the pool, valid until the next call and while allocations stay below it.
void *render_temporary(int32_t size);
// Resets the pool for a frame of max_cells region cells, growing it first when needed.
void new_render_scene(int32_t max_cells);
// The bytes new_render_scene would want for the frame; the high-water mark of the last frame counts too.
int32_t render_pool_size_for_frame(int32_t max_cells, int32_t current_size, int32_t last_high_water);

// ---- lifecycle and the frame

void initialize_render();
bool initialize_render_for_new_map();
void dispose_render_from_old_map();

// One frame of view into view->screen; the caller holds the render destination around it.
void render_scene(view_data *view);
void update_view_data(view_data *view);
// What of the interface covers or narrows the view; update_view_data reads it from the interface.
struct view_bars {
    int32_t status_bar_height;  // 0 when hidden
    int32_t control_bar_height; // 0 when hidden
    boolean gui_overlaps_screen_bitmap;
    boolean unit_trading_dialog_visible;
    int32_t unit_trading_dialog_height;
};
void update_view_data_with_bars(view_data *view, const view_bars *bars);

// The last frame's view and list, for picking and the overhead map between frames.
const view_data *last_render_view();
render_surface_list *last_render_surface_list();

struct render_surface_count_data {
    int16_t triangle_count;
    int16_t mesh_triangle_count;
    int16_t reflected_mesh_triangle_count;
    int16_t media_triangle_count;
    int16_t transparent_mesh_triangle_count;
    int16_t model_triangle_count;
    int16_t reflected_model_triangle_count;
    int16_t rectangle_count;
    int16_t reflected_rectangle_count;
};
struct render_statistics {
    int32_t used_memory;
    int32_t total_memory;
    render_surface_count_data extant;
    render_surface_count_data discarded;
};
void get_render_statistics(const view_data *view, render_statistics *statistics);

// ---- helpers of the surface builders

struct world_point3d;
bool point_in_visible_mesh_region(const world_point2d *point, const mesh_region *region);
bool cell_region_visibility_test(const mesh_region *region, int32_t cell_x, int32_t cell_y, boolean *tile_only);
void transform_world_point_to_viewer_space(const view_data *view, const world_point3d *point,
    world_point3d *transformed, boolean is_reflection);
bool world_point3d_in_view(const view_data *view, const world_point3d *point);

// Nearer than this in front of the viewer (viewer z of -34 or more) a point cannot be drawn.
inline constexpr world_distance MINIMUM_VIEW_DISTANCE = 34;

// ---- screenshots: new bitmaps the caller frees; null on failure

bitmap_data *capture_screenshot();
bitmap_data *render_screenshot(int16_t width, int16_t height);

} // namespace vesk
