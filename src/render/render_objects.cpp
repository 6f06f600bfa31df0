// render_objects.cpp: every object's sprite or triangles and its overlays, and the local sprites' state.

#include "render/render_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "graphics/shape_file.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "interface/overhead_text.h"
#include "render/mesh_tiles.h"
#include "render/render_bitmaps.h"
#include "render/render_maps.h"
#include "render/render_models.h"
#include "render/render_scene.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/angles.h"
#include "world/geometry.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/motion_interpolation.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"
#include "world/scenery.h"

namespace vesk {

namespace {

// Turns the objects standing on the visible part of the mesh into sorted surfaces and ground
// overlays for the renderer. build_objects_surface_list walks cells, each cell walks its object
// list, and each object goes down the sprite or the model path, a second time when its cell
// reflects. The sprite path also adds shadows, frames, bars, labels and any attached object.
// Overlays go to the view's lists or to tile lists, depending on the maps mode. The local sprites
// kept here persist between frames and are drawn last; everything else is rebuilt from the object
// data on each call.
local_sprite_globals local_sprites = {0, NONE, {}};

// How an object is built this time.
struct object_build_state {
    bool reflection;
    // When false, the sprite is drawn half way to fully transparent instead of being left out.
    bool fully_visible;
    // Says that the map pixel below the object is media, not that the object lies beneath the
    // surface; build_render_sprite compares heights to find that out.
    bool under_media;
    // Set for cells just outside the visible spans: the object itself is not drawn, but its shadow
    // may still fall into view.
    bool shadow_only;
};

// The shift rounds towards minus infinity, so a slightly negative coordinate gives cell -1 rather
// than cell 0. Callers test the result for null.
mesh_cell *cell_under(world_distance x, world_distance y)
{
    return get_mesh_cell(x >> WORLD_FRACTIONAL_BITS, y >> WORLD_FRACTIONAL_BITS);
}

} // namespace

// ---- transfer modes and overlays

uint16_t transfer_phase_fraction(int32_t phase, int32_t period)
{
    // A period of zero counts as a finished transfer, which also avoids the division by zero.
    if (period == 0) return 0xFFFF;
    int64_t fraction = (int64_t(phase) * 65536) / period;
    // A phase equal to the period would give 65536, one more than 16 bits hold, so it is clamped:
    // phase 1 of 4 gives 16384, phase 4 of 4 gives 65535.
    return uint16_t(std::clamp<int64_t>(fraction, 0, 0xFFFF));
}

// Transparency runs from 0, opaque, to 0xFFFF, invisible. The mode's value replaces whatever
// transparency the surface already had, so callers apply it after their own. Modes not listed
// leave both the flag and the value alone.
void affect_rectangle_transfer_mode(render_surface *rectangle, int16_t transfer_mode, uint16_t phase)
{
    int32_t transparency;
    switch (transfer_mode) {
    case _transfer_mode_transparent_fade_out: transparency = phase; break;
    case _transfer_mode_transparent_fade_in: transparency = 0xFFFF - phase; break;
    // Appearing and disappearing cover only the upper half of the range: appearing goes from
    // 0xFFFF down to 0x8000 and disappearing from 0x8000 up to 0xFFFF, so the object is never more
    // than about half opaque in these modes.
    case _transfer_mode_transparent_appearing: transparency = 0xFFFF - (phase >> 1); break;
    case _transfer_mode_transparent_disappearing: transparency = (phase >> 1) + 0x8000; break;
    // Adding 32 before dropping six bits rounds to the nearest of 1024 table entries, and the mask
    // wraps the last phases round to entry 0.
    case _transfer_mode_transparent_cycle: transparency = sine_table[((phase + 32) & 0xFFFF) >> 6] + 0x7FFF; break;
    default: return;
    }
    rectangle->flags |= _surface_transparent_flag;
    rectangle->transparency = fixed_fraction(transparency);
}

// The counterpart of affect_rectangle_transfer_mode for a shadow: density falls as the sprite's
// transparency rises. Both factors are cut to 8 bits, so the product is at most 255 * 255 = 65025
// and fits the 16-bit result. The cycling mode has no case here and keeps its shadow constant.
fixed_fraction transfer_mode_shadow_density(fixed_fraction density, int16_t transfer_mode, uint16_t phase)
{
    int32_t d = density >> 8;
    switch (transfer_mode) {
    case _transfer_mode_transparent_fade_out: return fixed_fraction(d * (255 - (phase >> 8)));
    case _transfer_mode_transparent_fade_in: return fixed_fraction(d * (phase >> 8));
    // This follows the sprite's half range: at phase 0 the factor is 255 - 255 = 0, and at phase
    // 0xFFFF it is 255 - 128 = 127, about half density.
    case _transfer_mode_transparent_appearing: return fixed_fraction(d * (255 - ((0xFFFF - (phase >> 1)) >> 8)));
    case _transfer_mode_transparent_disappearing: return fixed_fraction(d * (255 - (((phase >> 1) + 0x7FFF) >> 8)));
    default: return density;
    }
}

// Full density on the ground, falling in a straight line to nothing at a height that differs for
// light maps and shadows. The result is never negative.
fixed_fraction overlay_height_density(world_distance height, bool light_map)
{
    int32_t fraction;
    if (height == 0) {
        fraction = 0xFFFF;
    } else if (height > 0) {
        int32_t f = int32_t(
            (int64_t(height) * 65536) / (light_map ? ZERO_LIGHT_DENSITY_HEIGHT : ZERO_SHADOW_DENSITY_HEIGHT));
        // Very small heights can give f = 0 and so 0x10000, which would wrap to 0 in a 16-bit
        // fraction; the minimum holds it at 0xFFFF.
        fraction = int32_t(std::min<int64_t>(0xFFFF, 0x10000 - int64_t(f)));
    } else {
        // Below the ground the density fades at 128 a unit, so it is gone at 512 units down: a
        // height of -256 gives 65536 - 32768 = 32768.
        fraction = int32_t(std::max<int64_t>(int64_t(0x10000) - int64_t(std::abs(int64_t(height))) * 128, -1));
    }
    return fraction > 0 ? fixed_fraction(fraction) : 0;
}

// Gives how far a shadow slides along both x and y as its object rises. At the height where the
// density reaches zero, f is 65536 and the shift is 65536 * 3 / 128 = 1536 units.
world_distance shadow_shift(world_distance height)
{
    if (height <= 0) return 0;
    int64_t f = (int64_t(height) * 65536) / ZERO_SHADOW_DENSITY_HEIGHT;
    return world_distance((f * 3) >> 7);
}

namespace {

// Both the object's shadow and a free overlay: a fraction of the height, scaled by the opacity; 0 for none.
void add_shadow_overlay(view_data *view, int16_t collection_index, int16_t shadow_map_index, int16_t transfer_mode,
    uint16_t phase, world_distance x, world_distance y, world_distance height, fixed_fraction opacity)
{
    if (shadow_map_index == NONE) return;
    shadow_map_data *shadow = get_shadow_map(collection_index, shadow_map_index);
    if (!shadow || shadow->bitmap_index == NONE) return;
    bitmap_data *bitmap = get_bitmap(collection_index, shadow->bitmap_index);
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return;
    bool light_map = shadow->flags & _shadow_is_light_map_flag;
    fixed_fraction fraction = overlay_height_density(height, light_map);
    // The opacity is cut to 8 bits first so that the product stays within 32 bits: 0xFFFF * 255 is
    // under 2^24.
    int32_t density = (int32_t(fraction) * (opacity >> 8)) >> 8;
    if (density == 0) return;
    world_distance shift = light_map ? 0 : shadow_shift(height);

    render_map_overlay *overlay = render_new<render_map_overlay>();
    *overlay = {};
    // Shifting by 10 turns 65536 into 64, the world size of one texel in
    // add_overlay_to_overlay_lists, so the registration point lands on the shifted position.
    overlay->x0 = x + shift - (shadow->registration_point[0] >> 10);
    overlay->y0 = y + shift - (shadow->registration_point[1] >> 10);
    overlay->pixels = bitmap->row_addresses[0];
    overlay->width = bitmap->width;
    overlay->height = bitmap->height;
    overlay->bytes_per_row = bitmap->bytes_per_row;
    // The transfer mode is applied last, on the density that height and opacity have already
    // reduced.
    overlay->density = transfer_mode_shadow_density(fixed_fraction(density), transfer_mode, phase);
    overlay->mode = light_map ? _overlay_light_map : _overlay_shadow_map;
    add_overlay_to_overlay_lists(view, overlay);
}

} // namespace

// Unlike an object's raw phase and period, transfer_phase must already be a fraction of 0 to
// 0xFFFF held in 16 bits, since it goes on without conversion.
void build_render_map_overlay(view_data *view, mesh_region *, int16_t collection_index, int16_t shadow_map_index,
    int16_t transfer_mode, int16_t transfer_phase, const world_point3d *position, world_distance height_above_ground,
    fixed_fraction opacity)
{
    scene_surface record = {};
    record.kind = _scene_surface_map_overlay;
    record.collection_index = collection_index;
    record.index = shadow_map_index;
    // The mode takes the high half and the phase the low half. The unsigned cast matters: a phase
    // with its top bit set would otherwise sign-extend and overwrite the mode.
    record.flags = (int32_t(transfer_mode) << 16) | uint16_t(transfer_phase);
    record.x = position->x;
    record.y = position->y;
    record.z = position->z;
    record.height_above_ground = height_above_ground;
    record.transparency = opacity;
    // Recorded before add_shadow_overlay makes its checks, so the record exists even if no overlay
    // results.
    record_scene_surface(record);
    add_shadow_overlay(view, collection_index, shadow_map_index, transfer_mode, uint16_t(transfer_phase), position->x,
        position->y, height_above_ground, opacity);
}

void add_overlay_to_overlay_lists(view_data *view, const render_map_overlay *overlay)
{
    // A row cannot be shorter than the pixels it holds; such an overlay is ignored.
    if (overlay->bytes_per_row < overlay->width) return;
    // Each list gets its own copy because the link to the next overlay is part of the structure,
    // and one overlay may belong to several tiles. Pushing at the head puts the latest overlay
    // first.
    auto push = [](render_map_overlay **list, const render_map_overlay *source) {
        render_map_overlay *copy = render_new<render_map_overlay>();
        *copy = *source;
        copy->next_map_overlay = *list;
        *list = copy;
    };
    bool light = overlay->mode == _overlay_light_map;
    if (global_maps_mode != _maps_mode_tiles) {
        push(light ? &view->light_map_overlays : &view->shadow_map_overlays, overlay);
        return;
    }
    mesh_tile *tiles = get_mesh_tiles();
    int32_t tiles_wide = mesh_globals.mesh_tile_width, tiles_high = mesh_globals.mesh_tile_height;
    if (!tiles || tiles_wide <= 0 || tiles_high <= 0) return;
    // About one fourteenth, the tile's cells; a cell more each side for the overlay's texels past its corner.
    auto tile_of = [](int32_t cell) { return (cell * 4682) >> 16; };
    // A texel covers 64 world units and a cell 512, so 8 texels span a cell. An overlay at x0 =
    // 7200 that is 32 texels wide runs from cell 14 to (7200 + 2048) / 512 = 18.
    int32_t left = overlay->x0 / 512, right = (overlay->x0 + overlay->width * 64) / 512;
    int32_t top = overlay->y0 / 512, bottom = (overlay->y0 + overlay->height * 64) / 512;
    // The multiplier is 65536 / 14 rounded up, so that cell 14 gives 65548 >> 16 = tile 1 and cell
    // 13 still gives 0. Cells 14 to 18, widened to 13 to 19, therefore touch tiles 0 and 1. An
    // overlay wholly off the mesh leaves the first tile beyond the last, and the loops do nothing.
    int32_t x0 = std::max(tile_of(left - 1), 0), x1 = std::min(tile_of(right + 1), tiles_wide - 1);
    int32_t y0 = std::max(tile_of(top - 1), 0), y1 = std::min(tile_of(bottom + 1), tiles_high - 1);
    for (int32_t ty = y0; ty <= y1; ++ty) {
        for (int32_t tx = x0; tx <= x1; ++tx) {
            mesh_tile &tile = tiles[ty * tiles_wide + tx];
            push(light ? &tile.light_map_overlays : &tile.shadow_map_overlays, overlay);
        }
    }
}

// ---- local sprites

void initialize_local_sprites()
{
}

void initialize_local_sprites_for_new_map()
{
    local_sprites.count = 0;
    // NONE in this field means that no delayed removal is running; any other value is the local
    // time at which one began.
    local_sprites.fade_out_start_time = NONE;
}

void new_local_sprite(const world_location3d *location, int16_t collection_index, int16_t sequence_index)
{
    // A sprite added while the old set waits for its delayed removal starts a fresh set; without
    // this the new sprite would vanish with the old ones.
    if (local_sprites.fade_out_start_time != NONE) initialize_local_sprites_for_new_map();
    // Once the set is full, further sprites are dropped silently.
    if (local_sprites.count >= MAXIMUM_LOCAL_SPRITES) return;
    local_sprites.sprites[local_sprites.count++] = {collection_index, sequence_index, *location};
}

void remove_local_sprites(int16_t mode)
{
    // A delayed removal only stamps the time and leaves the sprites in place. Any other mode
    // clears them at once, but not while a delayed removal is running, so it cannot cut that one
    // short.
    if (mode == _remove_local_sprites_delayed) {
        local_sprites.fade_out_start_time = game_.local_time;
    } else if (local_sprites.fade_out_start_time == NONE) {
        local_sprites.count = 0;
    }
}

const local_sprite_globals *get_local_sprites()
{
    return &local_sprites;
}

// The sprites stay visible up to and including LOCAL_SPRITE_SOLID_TIME after a delayed removal.
// The count is not cleared when that time is over; this test alone hides them.
bool local_sprites_drawn(int32_t local_time)
{
    if (local_sprites.count == 0) return false;
    return local_sprites.fade_out_start_time == NONE
        || local_time - local_sprites.fade_out_start_time <= LOCAL_SPRITE_SOLID_TIME;
}

int16_t sequence_view_for_angle(int32_t relative_angle, int16_t number_of_views)
{
    // Modulo a full turn, so that the view always lies in the sequence; the nearest view, the last one wrapping.
    int32_t view = int32_t(((int64_t(relative_angle & 0xFFFF) * number_of_views) + 0x8000) >> 16);
    // Adding 0x8000 rounds to the nearest view. With 8 views, angle 4095 gives view 0 and 4096
    // gives view 1, while 61440 gives 8, which is one past the end and means view 0 again.
    if (view >= number_of_views) view = 0;
    return int16_t(view);
}

// Works in 16.16 shares of the space available for the bar. The colour shade comes from the share
// of vitality left, before the bar is scaled down for a weak unit, so a small unit in full health
// still gets the healthiest shade.
vitality_bar_lengths vitality_bar_for(int32_t vitality, int32_t maximum_vitality, int32_t height)
{
    vitality_bar_lengths bar = {true, 1, 65536, 0};
    if (maximum_vitality) {
        // The lower bound of 1 keeps a bar alive at zero or negative vitality, and the upper bound
        // keeps the shade within the colour table.
        bar.filled = int32_t(std::clamp<int64_t>(int64_t(vitality) * 65536 / maximum_vitality, 1, 65536));
        bar.shade = int16_t((bar.filled * (NUMBER_OF_VITALITY_BAR_COLORS - 1)) >> 16);
    }
    // Twice the height against the maximum: a small unit's bar shows its maximum as a share of its height.
    int32_t twice_height = 2 * (height > 0 ? height : 1);
    // With vitality 50 of 100 and height 100, twice the height is 200: the filled part shrinks
    // from 32768 to 16384 and the whole bar to 32768. Taking a height of at least 1 keeps the
    // divisor positive.
    if (twice_height >= maximum_vitality) {
        bar.filled = int32_t(int64_t(maximum_vitality) * bar.filled / twice_height);
        bar.full = int32_t(int64_t(maximum_vitality) * 65536 / twice_height);
        // Reached with no maximum vitality, or when the scaled share rounds down to nothing;
        // either way no bar is drawn.
        if (bar.filled == 0) bar.draw = false;
    }
    return bar;
}

// Gives the length in pixels along the box: 30 of 40 mana on a box 80 wide gives 49152 * 80 >> 16
// = 60. A maximum of zero gives no bar.
int32_t mana_bar_length(int32_t mana, int32_t maximum_mana, int32_t box_width)
{
    if (maximum_mana == 0) return 0;
    int64_t fraction = std::clamp<int64_t>(int64_t(mana) * 65536 / maximum_mana, 1, 65536);
    return int32_t((fraction * box_width) >> 16);
}

// ---- object sprites

namespace {

// Declared ahead because build_render_sprite calls it for an attached object, and it calls
// build_render_sprite in turn.
void build_render_object(view_data *view, mesh_region *region, object_build_state state, const object_data *object,
    int32_t object_index);

// Screen coordinates held to the 16-bit range the rectangles store: projected ones, and sums of those.
int32_t projected_coordinate(float value)
{
    // The clamp comes before the conversion, since converting a float outside the integer's range
    // is undefined, and points near the viewer project very far out.
    return int32_t(std::clamp(value, -32768.0f, 32767.0f));
}
// Saturates where a plain cast would wrap: a frame edge at 32767 grown by 3 would otherwise become
// -32766.
int16_t rectangle_coordinate(int32_t value)
{
    return int16_t(std::clamp<int32_t>(value, -32768, 32767));
}

// Stone and paralyzed units keep a look of their own in the reflection; every other permutation
// collapses to the common reflection table.
uint32_t reflection_permutation(uint32_t permutation)
{
    if (permutation == _shading_table_stone) return _shading_table_stone_reflection;
    if (permutation == _shading_table_paralyzed) return _shading_table_paralyzed_reflection;
    return _shading_table_reflection;
}

// The unit an object belongs to, or null.
const monster_data *object_monster(const object_data *object)
{
    // The owner must be tested first, because owner_index is a monster index only for objects that
    // a monster owns. A count of NONE is treated as having no monster data to look in.
    if (object->owner != _object_is_monster || monster_data_globals.count == NONE) return nullptr;
    return try_and_get_monster_data(object->owner_index);
}

bool local_player_is_network_observer()
{
    return game_.type == _game_type_networked && local_player_team_index() == NONE;
}

// Whether the local player may see a unit under media: its own team's, ambient life, or anything in a replay or to
// an observer of a networked game.
bool sees_under_media(const object_data *object)
{
    const monster_data *monster = object_monster(object);
    // An object without monster data counts as seen, so callers need no separate test for null.
    if (!monster || monster->owner_team_index == local_player_team_index()
        || (monster->extra_flags & _monster_is_ambient_life_extra_flag)) {
        return true;
    }
    return game_.type == _game_type_replay || local_player_is_network_observer();
}

// A unit's frame colour, by how the local player stands to it.
int16_t unit_frame_color(const object_data *object, const monster_data *monster)
{
    uint32_t evaluation = evaluate_monster(object->owner_index);
    int16_t color;
    // The tests run from general to special, and the two below this chain overwrite its result. A
    // friendly unit gets the allied colour if the player does not own it or cannot steer it, which
    // includes confused and berserk units.
    if (!(evaluation & _evaluate_monster_friendly_flag)) {
        color = _interface_color_enemy_unit;
    } else if (!(evaluation & _evaluate_monster_owned_flag) || (monster->flags & _monster_ignores_user_commands_flag)) {
        color = _interface_color_allied_unit;
    } else if (monster->extra_flags & (_monster_is_confused_extra_flag | _monster_is_berserk_extra_flag)) {
        color = _interface_color_allied_unit;
    } else {
        color = _interface_color_friendly_unit;
    }
    if (monster->extra_flags & _monster_is_ambient_life_extra_flag) {
        const monster_definition *definition = get_monster_definition(monster->type);
        color = definition && (definition->flags & _monster_targetable_if_ambient_flag) ? _interface_color_enemy_unit
                                                                                        : _interface_color_allied_unit;
    }
    // Checked last so that a hunted creature shows as an enemy in a hunting game, even where
    // ambient life would have been given the allied colour.
    if (game_.scoring == _game_scoring_hunting && (monster->extra_flags & _monster_is_hunted_creature_extra_flag))
        color = _interface_color_enemy_unit;
    return color;
}

// Where an object's box and bars lie and how they are drawn.
struct decoration_box {
    // Screen pixels, with x1 and y1 just past the last column and row.
    int32_t x0, y0, x1, y1;
    // The same box in viewer space; the pieces of a frame or bar all carry the whole box, not
    // their own part of it.
    rectangle2d_32 viewer_rect;
    const render_surface *sprite; // depth and sort keys to share
    fixed_fraction transparency;
};

// The object's radius about its viewer-space point, from its top to its bottom (negated and exchanged for a
// vertically mirrored object), on the screen and in viewer space: where its frame, bars and label stand.
void place_radius_box(const view_data *view, const object_data *object, const world_point3d &viewer, float q,
    decoration_box *box)
{
    world_distance top = object->height1, bottom = object->height0;
    if (object->flags & _object_is_vertically_mirrored_flag) {
        top = -object->height0;
        bottom = -object->height1;
    }
    // The factor q is negative, because visible points have negative viewer depth, so x grows to
    // the right and higher points get smaller rows. With q = -0.5, xk = 320, viewer.x = 100 and
    // radius 40 the box runs from 350 to 390.
    box->x0 = projected_coordinate(view->xk - q * float(viewer.x - object->radius));
    box->x1 = projected_coordinate(view->xk - q * float(viewer.x + object->radius));
    box->y0 = projected_coordinate(view->yk + q * float(viewer.y + top));
    box->y1 = projected_coordinate(view->yk + q * float(viewer.y + bottom));
    box->viewer_rect = {viewer.x - object->radius, viewer.y + top, viewer.x + object->radius, viewer.y + bottom};
}

void add_filled_rectangle(view_data *view, const decoration_box &box, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
    const rgb_color &color, fixed_fraction transparency)
{
    // Frames on tiny boxes and bars with an empty part pass rectangles of no size; they are
    // dropped here so that callers need not check.
    if (x0 >= x1 || y0 >= y1) return;
    render_filled_rectangle *rectangle = render_new<render_filled_rectangle>();
    *rectangle = {};
    rectangle->header.flags = _surface_precise_z_flag | (transparency ? _surface_transparent_flag : 0);
    set_surface_kind(&rectangle->header, _surface_type_rectangle, _surface_subtype_filled_rectangle);
    // Taking depth and sort keys from the sprite keeps the decoration together with its object
    // among the sorted surfaces. The box must therefore have its sprite set before this call.
    rectangle->header.z = box.sprite->z;
    rectangle->header.obj_view_y = box.sprite->obj_view_y;
    rectangle->header.precise_z = box.sprite->precise_z;
    rectangle->header.transparency = transparency;
    rectangle->x0 = rectangle_coordinate(x0);
    rectangle->y0 = rectangle_coordinate(y0);
    rectangle->x1 = rectangle_coordinate(x1);
    rectangle->y1 = rectangle_coordinate(y1);
    // Decorations have no media clip, so a box stays complete around an object standing in media.
    open_clip(rectangle);
    rectangle->viewer_rect = box.viewer_rect;
    rectangle->color = color;
    add_surface_to_surface_list(view, &rectangle->header);
}

// Four rectangles of thickness t inside [x0, x1) x [y0, y1): top, bottom, left, right.
void add_frame(view_data *view, const decoration_box &box, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t t,
    const rgb_color &color, fixed_fraction transparency)
{
    add_filled_rectangle(view, box, x0, y0, x1, y0 + t, color, transparency);
    add_filled_rectangle(view, box, x0, y1 - t, x1, y1, color, transparency);
    // The sides stop short of the top and bottom strips, so no pixel is covered twice; overlapping
    // corners would stand out when the frame is transparent. For rows 20 to 60 with t = 2 the
    // sides cover rows 22 to 57.
    add_filled_rectangle(view, box, x0, y0 + t, x0 + t, y1 - t, color, transparency);
    add_filled_rectangle(view, box, x1 - t, y0 + t, x1, y1 - t, color, transparency);
}

// The transparency of an object's box and bars, and whether it has a frame; false when it has neither.
bool selection_transparency(const object_data *object, bool submerged, fixed_fraction *transparency, bool *frame)
{
    *frame = false;
    bool chosen = false;
    if (object->flags & _object_is_mouseover_highlighted_flag) {
        *transparency = object->flags & _object_is_attack_highlighted_flag ? SELECTION_SURFACE_TRANSPARENCY
                                                                           : MOUSEOVER_SELECTION_SURFACE_TRANSPARENCY;
        chosen = *frame = true;
    }
    // Tested after the mouseover case and overrides it, so a selected unit under the mouse keeps
    // the selection transparency.
    if (object->flags & (_object_is_selected_flag | _object_is_attack_highlighted_flag)) {
        *transparency = SELECTION_SURFACE_TRANSPARENCY;
        chosen = *frame = true;
    }
    const monster_data *monster = object_monster(object);
    // Caps lock only adds decorations to units that are not highlighted or selected already.
    // Outside replays and observers it covers the player's own units, ambient life excepted.
    if (!chosen && monster && key_down(_key_caps_lock)) {
        const input_definition *bindings = get_input_definition();
        byte action = bindings ? bindings->caps_lock_action : byte(_caps_lock_ignored);
        bool own_unit = monster->owner_team_index == local_player_team_index()
            && get_monster_definition_class(object->owner_index) != _monster_class_ambient_life;
        if ((action == _caps_lock_selection_boxes || action == _caps_lock_health_bars)
            && (game_.type == _game_type_replay || local_player_is_network_observer() || own_unit)) {
            constexpr uint32_t commanded = _evaluate_monster_controllable_flag | _evaluate_monster_owned_flag;
            *transparency = MOUSEOVER_SELECTION_SURFACE_TRANSPARENCY;
            // The health bar action leaves out the frame only for units the player both owns and
            // can control; others keep one.
            chosen = true;
            *frame = action == _caps_lock_selection_boxes
                || (evaluate_monster(object->owner_index) & commanded) != commanded;
        }
    }
    // Comes last so that a submerged object's decorations get the submerged transparency,
    // whichever case chose them.
    if (chosen && submerged) *transparency = SUBMERGED_SELECTION_SURFACE_TRANSPARENCY;
    return chosen;
}

// The selection frame, the vitality bar and the mana bar of an object whose sprite was just built.
void build_selection_decorations(view_data *view, const object_data *object, const world_point3d &viewer, float q,
    bool submerged, const render_surface *sprite)
{
    decoration_box box = {};
    bool frame;
    if (!selection_transparency(object, submerged, &box.transparency, &frame)) return;

    place_radius_box(view, object, viewer, q, &box);
    // An empty box, or one wholly off the screen, gets no decorations at all.
    if (box.x0 >= box.x1 || box.y0 >= box.y1 || box.x1 <= 0 || box.y1 <= 0 || box.x0 >= view->screen_width
        || box.y0 >= view->screen_height) {
        return;
    }
    box.sprite = sprite;
    const object_definition *definition = get_object_definition(object->type);
    const monster_data *monster = object_monster(object);
    bool local_unit = monster && monster->owner_team_index == local_player_team_index();

    // A frame also needs the object type to ask for it, except that an attack highlight draws one
    // for any type. The bars below do not depend on the frame.
    if (frame
        && ((definition->flags & _draw_selection_box_flag) || (object->flags & _object_is_attack_highlighted_flag))) {
        int32_t t = game_preferences.flags & _game_pref_krv_selection_boxes_flag ? 2 * SELECTION_FRAME_WIDTH
                                                                                 : SELECTION_FRAME_WIDTH;
        rgb_color color;
        get_interface_color(monster ? unit_frame_color(object, monster) : int16_t(_interface_color_inanimate_object),
            &color);
        add_frame(view, box, box.x0, box.y0, box.x1, box.y1, t, color, box.transparency);
        bool target_game = game_.scoring == _game_scoring_cattle_drive || game_.scoring == _game_scoring_assassination;
        // The extra frame marks a target unit only to its own team, or in a replay.
        if (monster && (monster->extra_flags & _monster_is_netgame_target_extra_flag) && target_game
            && (game_.type == _game_type_replay || local_unit)) {
            // Just outside the first: the same frame grown by its thickness, opaque.
            const rgb_color orange = {0xFFFF, 0x7FFF, 0, 0};
            add_frame(view, box, box.x0 - t, box.y0 - t, box.x1 + t, box.y1 + t, t, orange, 0);
        }
    }

    if (definition->flags & _draw_vitality_box_flag) {
        vitality_bar_lengths bar = vitality_bar_for(object->vitality, object->maximum_vitality,
            object->height1 - object->height0);
        if (bar.draw) {
            // The bar is stacked upwards from the bottom of the box: filled part with a cap, empty
            // part, top cap. For a box 86 high the room is 80, so shares of 16384 filled and 32768
            // in all give 20 filled and 20 empty rows.
            int32_t room = (box.y1 - box.y0) - 6;
            int32_t filled = int32_t((int64_t(bar.filled) * room) >> 16);
            int32_t empty = std::max(int32_t((int64_t(bar.full) * room) >> 16), filled) - filled;
            int32_t left = box.x1 + VITALITY_BAR_SEPARATION, right = left + VITALITY_BAR_WIDTH;
            rgb_color positive, negative;
            get_interface_color(int16_t(_interface_color_positive_vitality_bar_colors + bar.shade), &positive);
            get_interface_color(int16_t(_interface_color_negative_vitality_bar_colors + bar.shade), &negative);
            // The cap is added to the filled part, so even a unit with almost no vitality shows a
            // strip in the positive colour.
            int32_t footer_top = box.y1 - (filled + VITALITY_BAR_CAP_HEIGHT);
            int32_t empty_top = footer_top - empty;
            add_filled_rectangle(view, box, left, footer_top, right, box.y1, positive, box.transparency);
            add_filled_rectangle(view, box, left, empty_top, right, footer_top, negative, box.transparency);
            add_filled_rectangle(view, box, left, empty_top - VITALITY_BAR_CAP_HEIGHT, right, empty_top, positive,
                box.transparency);
        }
    }

    const monster_definition *unit = monster ? get_monster_definition(monster->type) : nullptr;
    // A unit type may hide its mana from everybody, or only from other teams; a replay ignores the
    // second restriction but not the first.
    if (unit && unit->maximum_mana && !(unit->hack_flags & _monster_hack_mana_isnt_shown_flag)
        && (game_.type == _game_type_replay || !(unit->hack_flags & _monster_hack_enemies_cant_see_mana_flag)
            || local_unit)) {
        const rgb_color blue = {0, 0, 0xFFFF, 0};
        int32_t length = mana_bar_length(monster->mana, unit->maximum_mana, box.x1 - box.x0);
        int32_t bottom_row = box.y0 - MANA_BAR_SEPARATION;
        add_filled_rectangle(view, box, box.x0, bottom_row - MANA_BAR_HEIGHT, box.x0 + length, bottom_row, blue,
            box.transparency);
    }
}

// A unit's label over its radius box, whether or not the box is drawn: sized for the text, its bottom 4 pixels above
// the unit's top, 10 pixels more at the right for the text's margin; the sprite's media clip, drawn opaque.
void build_overhead_text_rectangle(view_data *view, const world_point3d &viewer, float q, const object_data *object,
    const render_rectangle &clip)
{
    if (object->owner != _object_is_monster) return;
    const overhead_text_data *label = get_monster_overhead_text(object->owner_index);
    if (!label) return;
    const char *string = get_overhead_text_string(label);
    int16_t font_index = int16_t(label->font_index), style = int16_t(label->style);

    decoration_box box = {};
    place_radius_box(view, object, viewer, q, &box);

    int16_t lines = 0;
    int32_t width = string_width_multiline(font_index, style, string, &lines);
    int32_t height = int32_t(get_font_line_height(font_index)) * lines;
    // Centres the text on the box, and the division may be of a negative number when the text is
    // wider: a box from 100 to 140 with text 60 wide starts at 90.
    int32_t x0 = box.x0 + (box.x1 - box.x0 - width) / 2, bottom = box.y0 - 4;

    size_t length = std::strlen(string);
    auto *text = static_cast<render_text_rectangle *>(render_malloc_inline(render_text_rectangle_size(length)));
    // The string is stored behind the structure in the same allocation. Only the fixed part is
    // cleared, which also leaves the transparency at 0; the copy below fills the rest, terminator
    // included.
    std::memset(text, 0, offsetof(render_text_rectangle, string));
    set_surface_kind(&text->header, _surface_type_rectangle, _surface_subtype_text_rectangle);
    text->header.z = viewer.z;
    text->x0 = rectangle_coordinate(x0);
    text->x1 = rectangle_coordinate(x0 + width + 10);
    text->y0 = rectangle_coordinate(bottom - height);
    text->y1 = rectangle_coordinate(bottom);
    text->clip_top = clip.clip_top;
    text->clip_bottom = clip.clip_bottom;
    text->viewer_clip_top = clip.viewer_clip_top;
    text->viewer_clip_bottom = clip.viewer_clip_bottom;
    text->style = style;
    text->font_index = font_index;
    text->color = label->color;
    text->text_flags = label->text_flags;
    std::memcpy(text->string, string, length + 1);
    add_surface_to_surface_list(view, &text->header);
}

// Builds one pass of a sprite: position, then shape, then what media does to it, then the
// rectangles, the shadow and the attached object. An early return skips everything after it,
// shadow included, whereas a sprite that merely falls off the screen still casts its shadow.
void build_render_sprite(view_data *view, mesh_region *region, object_build_state state, const object_data *object,
    int32_t object_index)
{
    const media_definition *media = map_media_definition();
    mesh_cell *cell = cell_under(object->location.position.x, object->location.position.y);
    if (!cell) return;
    int32_t media_height = cell->media_height;

    // Position, bobbing where it floats.
    world_point3d position = object->location.position;
    if ((object->flags & _object_floats_on_land_flag)
        || ((object->flags & _object_floats_on_media_flag) && (object->flags & _object_on_media_flag))) {
        // The bob repeats every 64 ticks, and multiplying the index by 57 puts neighbouring
        // objects at different points of the cycle.
        position.z += cosine_table[(uint32_t(object_index * 57 + game_.game_time) << 4) & 0x3F0] >> 9;
    }
    // Depth: nothing at all within the minimum view distance.
    world_point3d viewer;
    transform_world_point_to_viewer_space(view, &position, &viewer, state.reflection);
    // Points ahead of the viewer have negative z. Passing this test also makes the later division
    // by viewer.z well defined.
    if (viewer.z >= -MINIMUM_VIEW_DISTANCE) return;

    // Shape: animated scenery shows its animation's sequence and frame.
    int16_t collection = object->shape_collection_index;
    uint8_t shape_sequence = object->shape_sequence_index;
    int8_t shape_frame = object->shape_frame_index;
    if (object->owner == _object_is_scenery) {
        const scenery_definition *scenery = get_scenery_definition(object->owner_index);
        if (scenery && (scenery->flags & _scenery_animates_flag))
            get_animation_parameters_for_scenery(object->animating_scenery_index, &shape_sequence, &shape_frame);
    }
    int16_t sequence_index = shape_sequence;
    sequence_data *sequence = get_sequence(collection, sequence_index);
    // Without a sequence, a view or a frame there is neither a bitmap nor a shadow map to use, so
    // the object is dropped.
    if (!sequence || sequence->number_of_views <= 0) return;
    sequence_frame_data *frame = get_sequence_frame(sequence, collection, sequence_index, shape_frame);
    if (!frame) return;
    int16_t view_index;
    if (sequence->flags & _sequence_has_no_rotation_flag) {
        view_index = object->shape_view_index;
    } else {
        // The direction from the object to the viewer, less its facing, tells which side is seen.
        // A horizontally mirrored object negates it, since its bitmap will be flipped and must
        // come from the opposite side.
        int32_t toward = arctangent(view->location.position.x - position.x, view->location.position.y - position.y)
            - object->location.yaw;
        if (object->flags & _object_is_horizontally_mirrored_flag) toward = -toward;
        view_index = sequence_view_for_angle(toward, sequence->number_of_views);
    }
    // A view index stored in the object is not limited to the sequence, so a bad one falls back to
    // view 0 before it indexes the frame's table.
    if (!vassert_true(view_index >= 0 && view_index < sequence->number_of_views, "view #%d not in [#0,#%d]",
            int(view_index), int(sequence->number_of_views))) {
        view_index = 0;
    }
    int16_t instance_index = sequence_frame_view_indexes(frame)[view_index];
    bitmap_instance_data *instance = get_bitmap_instance(collection, instance_index);
    int16_t shadow_map_index = frame->shadow_map_index;

    // Transfer.
    uint16_t phase = object->transfer_mode
        ? transfer_phase_fraction(uint8_t(object->transfer_phase), uint8_t(object->transfer_period))
        : 0;

    // Media: what is deep enough under the surface is drawn whole and faintly (submerged), or not at all.
    bool drawn_whole = false, submerged = false, casts_shadow = true, under_media = state.under_media;
    world_distance top = position.z + std::max(object->height0, object->height1);
    if (under_media && media) {
        int32_t wobble_height = media->wobble_magnitude.k;
        bool projectile = object->owner == _object_is_projectile || object->owner == _object_is_dormant_projectile;
        if (object->owner == _object_is_monster) {
            // The top must lie below the surface even after the whole wobble height is taken off
            // it, or the unit is clipped at the surface instead.
            if ((object->flags & _object_wholly_under_media_flag) && top < media_height - wobble_height) {
                const monster_data *monster = object_monster(object);
                if (sees_under_media(object)) {
                    if (state.reflection) return;
                    casts_shadow = false;
                    drawn_whole = true;
                    submerged = true;
                    under_media = monster && monster->action == _monster_action_paralyzed;
                } else if (game_.option_flags & _game_option_uses_krv_flag) {
                    // With this game option an unseen unit goes on as submerged but not drawn
                    // whole, so the clip at the surface still applies to it.
                    submerged = true;
                } else {
                    // Nothing shows an enemy that is wholly under media: no sprite, shadow, label
                    // or attached object.
                    return;
                }
            }
        } else if (projectile && position.z <= media_height) {
            casts_shadow = false;
            // A dormant projectile stores its type directly in owner_index, while a live one
            // stores the index of its record, from which the type is read. A missing record leaves
            // NONE, which counts as not explosive.
            int16_t type = object->owner_index;
            if (object->owner == _object_is_projectile) {
                const projectile_data *data = projectile_data_globals.count == NONE
                    ? nullptr
                    : try_and_get_projectile_data(object->owner_index);
                type = data ? data->type : int16_t(NONE);
            }
            const projectile_definition *definition = type == NONE ? nullptr : get_projectile_definition(type);
            bool explosive = definition
                && (definition->projectile_class == _projectile_class_explosive_object
                    || definition->projectile_class == _projectile_class_potentially_explosive_object);
            // Explosive projectiles, and objects that explosions must include, skip these tests
            // and stay drawn with the ordinary clip.
            if (!explosive && !(object->flags & _object_must_be_included_in_explosions_flag)) {
                // Straddling the surface it shows whole, faintly; well below it not at all.
                int32_t level = media_height - wobble_height / 2;
                world_distance projectile_top = position.z + object->height1;
                // With the surface at 1000 and a wobble of 40 the level is 980. A projectile at
                // 900 with height 60 has its middle at 930 and its top at 960, so it shows whole;
                // one at 600 has its top at 660, below 724, and is left out.
                if (position.z + object->height1 / 2 < level && projectile_top > level - 256) {
                    if (state.reflection) return;
                    drawn_whole = true;
                    submerged = true;
                    under_media = false;
                } else if (projectile_top <= level - 256) {
                    return;
                }
            }
        } else if (object->owner == _object_is_scenery && top < media_height - wobble_height) {
            if (state.reflection) return;
            casts_shadow = false;
            drawn_whole = true;
            submerged = true;
        }
    }

    if (!state.shadow_only && instance) {
        // Box and flags.
        int32_t world_top = instance->world_top, world_bottom = instance->world_bottom;
        int32_t world_left = instance->world_left, world_right = instance->world_right;
        bool media_effect = object->flags & _object_is_media_surface_effect_flag;
        fixed_fraction transparency = 0;
        bool flip = false;
        if (state.reflection && media) {
            // Only the reflection of an object at rest wobbles. The cell coordinates enter the
            // phase so that neighbouring reflections do not move in step.
            bool at_rest = !object->location.velocity.i && !object->location.velocity.j && !object->location.velocity.k;
            if (at_rest) {
                int32_t cell_x = position.x >> WORLD_FRACTIONAL_BITS, cell_y = position.y >> WORLD_FRACTIONAL_BITS;
                world_top += media_wobble(media->wobble_magnitude.k, media->wobble_phase_multiplier.k,
                    view->tick_count + cell_x * 377 + cell_y * 211);
            }
            // Surface effects are neither turned over nor faded here, because the reflection pass
            // is the only one in which build_render_objects_for_mesh_cell draws them.
            if (!media_effect) {
                flip = true;
                transparency = media->reflection_transparency;
            }
        }
        if (flip) {
            // Turning over exchanges the edges and negates them, so top stays above bottom: 100
            // and -20 become 20 and -100.
            std::swap(world_top, world_bottom);
            world_top = -world_top;
            world_bottom = -world_bottom;
        }
        uint16_t flags = _surface_precise_z_flag;
        // Two horizontal mirrors cancel, so the flag is set only when exactly one of bitmap and
        // object is mirrored.
        if (bool(instance->flags & _bitmap_instance_mirror_horizontal_flag)
            != bool(object->flags & _object_is_horizontally_mirrored_flag)) {
            flags |= _surface_mirror_horizontal_flag;
        }
        // Three sources can mirror the sprite vertically, the reflection being one, and only an
        // odd number of them leaves it upside down.
        int mirrors = int(bool(instance->flags & _bitmap_instance_mirror_vertical_flag))
            + int(bool(object->flags & _object_is_vertically_mirrored_flag)) + int(flip);
        if (mirrors & 1) flags |= _surface_mirror_vertical_flag;
        if (instance->flags & _bitmap_instance_transparent_flag)
            flags |= _surface_transparent_flag | _surface_transparent_overlay_flag;
        if (state.reflection) flags |= _surface_reflection_flag;
        if (object->flags & _object_is_horizontally_mirrored_flag) {
            std::swap(world_left, world_right);
            world_left = -world_left;
            world_right = -world_right;
        }
        if (object->flags & _object_is_vertically_mirrored_flag) {
            std::swap(world_top, world_bottom);
            world_top = -world_top;
            world_bottom = -world_bottom;
        }

        // These bitmaps take neither the media clip and transfer mode nor decorations and a label;
        // the shadow below still applies.
        if (instance->flags & _bitmap_instance_texture_flag) {
            // Drawn as triangles along the motion.
            build_bitmap_triangles_data data = {_orient_about_bitmap_center_flag
                    | (state.reflection ? _is_reflection_flag : 0),
                collection, object->color_table_index, fixed_fraction(state.fully_visible ? 0 : 0x8000), object->scale,
                object->scale, 0};
            build_extended_bitmap_surface_triangles(instance, &viewer, &object->location.velocity, view,
                view->main_surface_list, &data);
        } else {
            // Screen box.
            float q = view->fworld_to_screen / float(viewer.z);
            // A scale of 256 is natural size, so the shift by 8 divides it out: scale 128 halves
            // an edge of 60 to 30.
            int32_t left = viewer.x + ((object->scale * world_left) >> 8);
            int32_t right = viewer.x + ((object->scale * world_right) >> 8);
            int32_t box_top = viewer.y + ((object->scale * world_top) >> 8);
            int32_t box_bottom = viewer.y + ((object->scale * world_bottom) >> 8);
            int32_t x0 = projected_coordinate(view->xk - q * left), x1 = projected_coordinate(view->xk - q * right);
            int32_t y0 = projected_coordinate(view->yk + q * box_top),
                    y1 = projected_coordinate(view->yk + q * box_bottom);
            // An empty or wholly off-screen box only skips the rectangles and decorations; control
            // goes on to the shadow and the attached object.
            if (x1 > 0 && x0 < x1 && x0 < view->screen_width && y1 > 0 && y0 < y1 && y0 < view->screen_height) {
                render_rectangle base = {};
                base.header.flags = flags;
                set_surface_kind(&base.header, _surface_type_rectangle, _surface_subtype_object_rectangle);
                base.x0 = int16_t(x0);
                base.x1 = int16_t(x1);
                base.y0 = int16_t(y0);
                base.y1 = int16_t(y1);
                base.viewer_rect = {left, box_top, right, box_bottom};
                base.header.z = viewer.z;
                base.header.obj_view_y = viewer.y;
                base.header.precise_z = viewer.z * 16384;
                base.object_index = int16_t(object_index);
                open_clip(&base);

                // Media clip: the line where the surface crosses the object.
                bool clip_open = !under_media || media_effect || drawn_whole;
                int16_t line = 0;
                world_distance line_viewer_y = 0;
                if (!clip_open) {
                    // The point on the surface directly above or below the object is projected
                    // without reflection in both passes, so that the object and its reflection
                    // meet at the same row.
                    world_point3d surface = {position.x, position.y, media_height};
                    world_point3d surface_viewer;
                    transform_world_point_to_viewer_space(view, &surface, &surface_viewer, false);
                    line_viewer_y = surface_viewer.y;
                    // If the surface point is not in front of the viewer the line falls back to
                    // the view's centre row. Otherwise, with yk = 240, height -100, scale 640 and
                    // depth -1000, the line is at 240 + 64 = 304.
                    line = surface_viewer.z < 0 ? int16_t(std::clamp<int64_t>(view->yk
                                   + int64_t(line_viewer_y) * view->iworld_to_screen / surface_viewer.z,
                               -32768, 32767))
                                                : int16_t(view->yk);
                    // The reflection keeps the rows below the line and the object itself the rows
                    // above it.
                    if (state.reflection) {
                        base.clip_top = line;
                        base.viewer_clip_top = int16_t(line_viewer_y);
                    } else {
                        base.clip_bottom = line;
                        base.viewer_clip_bottom = int16_t(line_viewer_y);
                    }
                    int32_t rows_top = std::max<int32_t>(y0, base.clip_top);
                    int32_t rows_bottom = std::min<int32_t>(y1, base.clip_bottom);
                    // When no rows are left other objects end here, but a monster goes on, so its
                    // decorations and label are still built.
                    if (object->owner != _object_is_monster && rows_top >= rows_bottom) return;
                }

                // The part below the line, drawn faintly in the reflection pass; then the sprite itself.
                uint32_t permutation = object->color_table_permutation;
                render_rectangle *lower = nullptr;
                bool may_split = object->owner == _object_is_scenery || object->owner == _object_is_monster
                    || ((object->owner == _object_is_projectile || object->owner == _object_is_dormant_projectile)
                        && !(object->flags & _object_must_be_included_in_explosions_flag));
                // Only a clipped object has a lower part to add. Submerged ones are left out
                // because their main rectangle is already the faint one.
                if (!submerged && !state.reflection && may_split && !clip_open) {
                    lower = render_new<render_rectangle>();
                    *lower = base;
                    lower->clip_top = line;
                    lower->clip_bottom = RECTANGLE_UNCLIPPED_BOTTOM;
                    lower->viewer_clip_top = int16_t(line_viewer_y);
                    lower->viewer_clip_bottom = RECTANGLE_UNCLIPPED_VIEWER_BOTTOM;
                    // Seven eighths transparent, so the part below the surface is only hinted at.
                    lower->header.transparency = 0xE000;
                    lower->header.flags = uint16_t(flags | _surface_reflection_flag | _surface_transparent_flag);
                    lower->bitmap_identifier = make_bitmap_identifier(collection, instance->bitmap_index,
                        object->color_table_index, int32_t(permutation));
                }
                render_rectangle *rectangle = render_new<render_rectangle>();
                *rectangle = base;
                if (state.reflection && !media_effect) permutation = reflection_permutation(permutation);
                // Averages the transparency with full transparency: 0 becomes 0x8000 and 0x8000
                // becomes 0xC000.
                if (!state.fully_visible) transparency = fixed_fraction((0x10000 + transparency) / 2);
                if (submerged) {
                    bool projectile = object->owner == _object_is_projectile
                        || object->owner == _object_is_dormant_projectile;
                    // A fixed value replaces the one computed above, so a submerged object looks
                    // the same whether or not it is fully visible.
                    transparency = projectile ? 0xD556 : 0x8000;
                    if (!projectile) permutation = _shading_table_reflection;
                }
                rectangle->header.transparency = transparency;
                if (transparency) rectangle->header.flags |= _surface_transparent_flag;
                rectangle->bitmap_identifier = make_bitmap_identifier(collection, instance->bitmap_index,
                    object->color_table_index, int32_t(permutation));
                if (object->transfer_mode) {
                    // Applied after the steps above and to both parts, so a fading object fades
                    // alike above and below the surface.
                    affect_rectangle_transfer_mode(&rectangle->header, object->transfer_mode, phase);
                    if (lower) affect_rectangle_transfer_mode(&lower->header, object->transfer_mode, phase);
                }
                // The lower part goes into the list ahead of the sprite it belongs to.
                if (lower) add_surface_to_surface_list(view, &lower->header);
                add_surface_to_surface_list(view, &rectangle->header);

                // Decorations: never on reflections.
                if (!state.reflection && !(view->flags & _render_view_omit_selections_flag))
                    build_selection_decorations(view, object, viewer, q, submerged, &rectangle->header);
                if (!state.reflection) build_overhead_text_rectangle(view, viewer, q, object, *rectangle);
            }
        }
    }

    // Shadow, from the ground under the object.
    if (!state.reflection && casts_shadow && !(object->flags & _object_has_no_shadow_flag)
        && (!under_media || top > media_height)) {
        world_point2d ground = {position.x, position.y};
        // Measured from the ground, not the media surface. A negative height is allowed, and
        // overlay_height_density fades it.
        world_distance height = position.z - get_mesh_height(&ground, 0);
        add_shadow_overlay(view, collection, shadow_map_index, object->transfer_mode, phase, position.x, position.y,
            height, 0xFFFF);
    }

    // The attached object, built with the same state.
    if (!state.shadow_only && !state.reflection && object->parasitic_object_index != NONE) {
        const object_data *attached = get_drawn_object_data(object->parasitic_object_index);
        if (attached) build_render_object(view, region, state, attached, object->parasitic_object_index);
    }
}

// Chooses between sprite and model by the geometry index. Of the state only the reflection flag
// reaches a model.
void build_render_object(view_data *view, mesh_region *region, object_build_state state, const object_data *object,
    int32_t object_index)
{
    if (object->geometry_index == NONE) {
        build_render_sprite(view, region, state, object, object_index);
        return;
    }
    geometry_definition *geometry = get_geometry_definition(object->geometry_index);
    if (!geometry) return;
    matrix3x3 rotation;
    build_rotation_matrix(&rotation, object->location.yaw, object->location.pitch);
    // The third column of the rotation matrix is the object's up axis and the first its forward
    // axis.
    world_vector3d up = {rotation.n[0][2], rotation.n[1][2], rotation.n[2][2]};
    world_vector3d forward = {rotation.n[0][0], rotation.n[1][0], rotation.n[2][0]};
    world_vector3d scale = {512, 512, 512};
    render_geometry(view, region, int16_t(object_index), geometry, &object->location.position, &up, &forward, &scale,
        state.reflection, 0);
}

void build_render_objects_for_mesh_cell(view_data *view, mesh_region *region, int32_t x, int32_t y)
{
    mesh_cell *cell = get_mesh_cell(x, y);
    if (!cell || cell->first_object_index == NONE) return;
    // A cell counts as shadow only until it is found inside the span of its row. Rows beyond the
    // region and cells beside the span keep the default, and reading a span needs the row test
    // first.
    bool shadow_only = true;
    if (y >= region->y0 && y < region->y1) {
        const mesh_span &span = region->spans[y - region->y0];
        shadow_only = !(x >= span.x0 && x < span.x1);
    }
    bool media_cell = cell->flags & _mesh_cell_triangles_are_media_flags;
    uint32_t cell_visibility = get_local_cell_visibility(x, y);
    for (int32_t index = cell->first_object_index; index != NONE;) {
        const object_data *object = get_drawn_object_data(index);
        if (!object) break;
        // The link is read before the object is built, so the walk does not depend on the record
        // afterwards. If a record cannot be had the link is lost too, and the walk ends.
        int32_t next = object->next_object_index;
        bool fully_visible = true;
        if (get_local_object_visibility_lowlevel(object, cell_visibility, &fully_visible)) {
            // A texture pixel covers 64 units, hence the shift by 6. The cell flag is tested
            // first, so pixels are looked up only in cells that have media.
            bool under_media = media_cell
                && mesh_texture_pixel_is_media(object->location.position.x >> 6, object->location.position.y >> 6);
            mesh_cell *under = cell_under(object->location.position.x, object->location.position.y);
            bool reflections = !(view->flags & _render_view_omit_reflections_flag) && under
                && (under->flags & _mesh_cell_has_reflection_flag);
            object_build_state state = {false, fully_visible, under_media, shadow_only};
            // Surface effects skip the ordinary pass and appear only where the cell has a
            // reflection.
            if (!(object->flags & _object_is_media_surface_effect_flag))
                build_render_object(view, region, state, object, index);
            if (reflections) {
                state.reflection = true;
                build_render_object(view, region, state, object, index);
            }
        }
        index = next;
    }
}

// Dresses each local sprite as a temporary object, so that build_render_sprite can draw it like
// any other. There is no reflection pass for them.
void build_local_sprites(view_data *view, mesh_region *region)
{
    if (!local_sprites_drawn(game_.local_time)) return;
    for (int16_t i = 0; i < local_sprites.count; ++i) {
        const local_sprite_data &sprite = local_sprites.sprites[i];
        object_data object = {};
        object.scale = 256;
        object.location = sprite.location;
        object.shape_collection_index = uint8_t(sprite.collection_index);
        object.shape_sequence_index = uint8_t(sprite.sequence_index);
        // Phase 0 of period 1 gives a transparency of 0, so the sprite stays opaque until
        // local_sprites_drawn stops it.
        object.transfer_mode = _transfer_mode_transparent_fade_out;
        object.transfer_period = 1;
        // These indexes must be set to NONE after the clearing, since 0 would otherwise name a
        // real geometry or attached object.
        object.geometry_index = NONE;
        object.parasitic_object_index = NONE;
        object.next_object_index = NONE;
        build_render_sprite(view, region, {false, true, false, false}, &object, NONE);
    }
}

} // namespace

// Without a region or its spans only the local sprites are built.
void build_objects_surface_list(view_data *view, mesh_region *region)
{
    if (region && region->spans) {
        if (global_maps_mode == _maps_mode_volatile) {
            // Both loops go one past the visible range, so that objects in the extra row and
            // column can throw shadows into view. With rows 4 to 10 the extra row 10 reuses the
            // span at index 5, that of row 9.
            for (int32_t y = region->y0; y <= region->y1; ++y) {
                // The extra last row contributes shadows only; its span is that of the row above.
                const mesh_span &span = region->spans[std::min<int32_t>(y, region->y1 - 1) - region->y0];
                if (region->y1 <= region->y0 || span.x0 >= span.x1) continue;
                for (int32_t x = span.x0; x <= span.x1; ++x) build_render_objects_for_mesh_cell(view, region, x, y);
            }
        } else if (region->tile_coverage_list) {
            mesh_tile *tiles = get_mesh_tiles();
            // The list holds tile indexes. Whole tiles are walked, so cells of a tile outside the
            // visible spans come through as shadow only.
            for (uint32_t i = 0; tiles && i < region->tile_coverage_list_size; ++i) {
                const mesh_tile &tile = tiles[region->tile_coverage_list[i]];
                for (int32_t y = tile.mesh_y; y <= tile.mesh_y1; ++y)
                    for (int32_t x = tile.mesh_x; x <= tile.mesh_x1; ++x)
                        build_render_objects_for_mesh_cell(view, region, x, y);
            }
        }
    }
    build_local_sprites(view, region);
}

} // namespace vesk
