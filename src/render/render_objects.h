// render_objects.h: every object's sprite or triangles and its overlays, and the local sprites' state.
#pragma once

#include <cstdint>

#include "render/render.h"

namespace vesk {

struct mesh_region;
struct render_map_overlay;
struct object_data;

inline constexpr world_distance ZERO_LIGHT_DENSITY_HEIGHT = 1024;
inline constexpr world_distance ZERO_SHADOW_DENSITY_HEIGHT = 3072;
inline constexpr world_distance MAXIMUM_SHADOW_SHIFT = 1536;
inline constexpr world_distance ZERO_REFRACTION_DENSITY_HEIGHT = 512;
inline constexpr int16_t MAXIMUM_LOCAL_SPRITES = 126;
inline constexpr int32_t LOCAL_SPRITE_SOLID_TIME = 7;
inline constexpr fixed_fraction SELECTION_SURFACE_TRANSPARENCY = 21845;
inline constexpr fixed_fraction MOUSEOVER_SELECTION_SURFACE_TRANSPARENCY = 43690;
inline constexpr fixed_fraction SUBMERGED_SELECTION_SURFACE_TRANSPARENCY = 54612;
inline constexpr int16_t SELECTION_FRAME_WIDTH = 1;
inline constexpr int16_t VITALITY_BAR_WIDTH = 6;
inline constexpr int16_t VITALITY_BAR_SEPARATION = 2;
inline constexpr int16_t VITALITY_BAR_CAP_HEIGHT = 2;
inline constexpr int16_t MANA_BAR_HEIGHT = 6;
inline constexpr int16_t MANA_BAR_SEPARATION = 2;

// The pieces of a selection box and of a vitality bar, in the order they are drawn.
enum : int16_t { _frame_top, _frame_bottom, _frame_left, _frame_right, NUMBER_OF_FRAMES };
enum : int16_t { _bar_footer, _bar_empty, _bar_header, NUMBER_OF_BAR_PARTS };

// Presentation-only markers, such as movement destinations.
struct local_sprite_data {
    int16_t collection_index;
    int16_t sequence_index;
    world_location3d location;
};
struct local_sprite_globals {
    int16_t count;
    int32_t fade_out_start_time; // NONE while no delayed removal is pending
    local_sprite_data sprites[MAXIMUM_LOCAL_SPRITES];
};

enum : int16_t {
    _remove_local_sprites_delayed,
    _remove_local_sprites_immediately,
};

void initialize_local_sprites();
void initialize_local_sprites_for_new_map();
void new_local_sprite(const world_location3d *location, int16_t collection_index, int16_t sequence_index);
void remove_local_sprites(int16_t mode);
const local_sprite_globals *get_local_sprites();
// Whether the local sprites are drawn at this local time.
bool local_sprites_drawn(int32_t local_time);

void build_objects_surface_list(view_data *view, mesh_region *region);
// region is not read.
void build_render_map_overlay(view_data *view, mesh_region *region, int16_t collection_index, int16_t shadow_map_index,
    int16_t transfer_mode, int16_t transfer_phase, const world_point3d *position, world_distance height_above_ground,
    fixed_fraction opacity);
void add_overlay_to_overlay_lists(view_data *view, const render_map_overlay *overlay);

// The 16-bit phase of a transfer: a period of 0 counts as the transfer complete.
uint16_t transfer_phase_fraction(int32_t phase, int32_t period);
// A vitality bar: its two lengths as fractions of the bar's room (65536 the whole) and its colour's shade 0..21.
// A unit whose doubled height is not below its maximum vitality has a bar scaled to that maximum; no bar when that
// scaling leaves nothing (draw false).
struct vitality_bar_lengths {
    bool draw;
    int32_t filled; // 16-bit fraction
    int32_t full;   // 16-bit fraction
    int16_t shade;
};
vitality_bar_lengths vitality_bar_for(int32_t vitality, int32_t maximum_vitality, int32_t height);
// The mana bar's length in pixels for a box of that width.
int32_t mana_bar_length(int32_t mana, int32_t maximum_mana, int32_t box_width);

// Modes 1, 2, 5, 6 and 7 make the surface transparent at a level of the phase; the others leave it.
void affect_rectangle_transfer_mode(render_surface *rectangle, int16_t transfer_mode, uint16_t phase);
// A shadow's density as the transfer fades it.
fixed_fraction transfer_mode_shadow_density(fixed_fraction density, int16_t transfer_mode, uint16_t phase);
// The density of a shadow or light map d above the ground (negative: under it), 0 for none.
fixed_fraction overlay_height_density(world_distance height_above_ground, bool light_map);
// A shadow's shift away from its object at that height.
world_distance shadow_shift(world_distance height_above_ground);

// The view of a sequence for an angle from the object to the viewer, relative to the object's facing.
int16_t sequence_view_for_angle(int32_t relative_angle, int16_t number_of_views);

} // namespace vesk
