// overhead_map.cpp: the overhead map.

#include "interface/overhead_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/console.h"
#include "interface/console_menu.h"
#include "interface/status_bar.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "render/render_rasterize.h"
#include "render/render_scene.h"
#include "units/alliances.h"
#include "units/game_flags.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monster_visibility.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/units_private.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk {

namespace {

// A press is classed once, on its first action: _mouse_captured if it began on a valid map point,
// _mouse_down if not. The class holds until an action arrives with neither button down, so a press
// begun elsewhere and dragged onto the map does nothing there.
enum : int16_t { _mouse_not_down, _mouse_down, _mouse_captured };
// The colouring exists twice in the state: desired_drawing_state is what was asked for,
// drawing_state is what the active tables show. apply_colouring_now copies the first to the
// second.
enum : int16_t { _draw_good_bad_colors, _draw_team_colors };

constexpr tag INTERNAL_OVERHEAD_MAP_POPUP_STRING_LIST_TAG = make_tag("inom");
// Pixels kept free at the right and top edges of the view's hole.
constexpr int16_t OVERHEAD_MAP_INSET_X = 5, OVERHEAD_MAP_INSET_Y = 5;

// All state of one game's map. While initialized is true, both original_bitmap and bitmap are set,
// and many functions here dereference them on that promise alone.
struct overhead_map_globals {
    bool initialized;
    bool limited_terrain_visibility;
    overhead_map_fade fade; // state, ticks and both transparencies
    int16_t mouse_state;
    // last_real_update_tick counts local time and the next two count game time. A zero in
    // last_real_update_tick forces a rebuild at the next draw. The low bit of updates decides
    // whether the flag icons are drawn inverted, so they blink as it counts.
    int32_t last_real_update_tick, last_update_tick, last_blip_update_tick, updates;
    // Where the map was last drawn on the screen. All pointer tests go by it, so it must follow
    // each change of size or place.
    rectangle2d bounds;
    // offset is the top left corner of the working image in picture pixels. visual_offset is the
    // shift that centres the explored part of a limited window, and scaled_visual_offset is the
    // same shift in screen pixels.
    point2d offset, visual_offset, scaled_visual_offset;
    // Size of the whole picture at the current scale, even on limited maps where just a window of
    // it is drawn.
    int16_t display_width, display_height;
    float scale;
    bool dragging;
    // The grabbed point in picture pixels, not screen pixels, so it doesn't depend on the scale at
    // the time of the click.
    point2d drag_origin;
    rectangle2d drag_original_bounds;
    bitmap_data *original_bitmap; // the collection's, not owned
    bitmap_data *bitmap;          // owned
    bool sketching, local_team_is_eliminated;
    overhead_map_sketch_queue queue;
    int16_t visible_sketch_point_count;
    // Oldest first. A point with both coordinates zero ends a stroke and is not drawn.
    sketch_point2d visible_sketch_points[MAXIMUM_SHOWN_SKETCH_POINTS];
    // Picture pixels per sketch unit on each axis; sketch coordinates are single bytes and could
    // not reach across a wide picture otherwise.
    point2d granularity;
    bool valid_map_click_location;
    world_point2d map_click_location;
    int16_t drawing_state, desired_drawing_state;
    // Size of the window on limited-visibility maps; zero on others, so test
    // limited_terrain_visibility before using them.
    int16_t limited_visibility_width, limited_visibility_height;
    int16_t encoding; // of both shading tables
    // Indexed by pixel value; each entry is a colour already packed for the screen's encoding.
    uint32_t good_bad_shading_table[256], team_shading_table[256];
    // These two map a colour slot to the palette entry reserved for it. Both hold the same
    // entries, and the colourings differ in their shading tables.
    byte good_bad_color_indexes[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS];
    byte team_color_indexes[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS];
    // Both pointers lead into this same structure, so a copy of it would still refer to the
    // original. They are null until select_active_tables has run.
    const uint32_t *active_shading_table;
    const byte *active_color_indexes;
    uint16_t ready_table16[256]; // the active table as 16-bit screens draw through it
    int16_t number_of_blips;
    overhead_map_blip blips[MAXIMUM_OVERHEAD_MAP_BLIPS];
};

overhead_map_globals overhead;
// What the status bar last asked, kept for its tests whether or not the map could be set up.
bool overhead_map_wanted_visible, sketch_mode_on;

bool hardware_destination(const bitmap_data *screen)
{
    // Asks about the bitmap being drawn to, whereas uses_hardware_renderer asks about the screen
    // format and so works outside drawing.
    return screen && is_hardware_encoding(screen->encoding);
}

point2d screen_size()
{
    active_screen_format format = get_active_screen_format();
    return {format.width, format.height};
}

// The fitted scale of the map as set up: the window on limited-visibility maps, else the whole picture.
float fitted_scale()
{
    // Needs original_bitmap; the callers run after set-up has stored it.
    point2d screen = screen_size();
    int32_t w = overhead.limited_terrain_visibility ? overhead.limited_visibility_width
                                                    : overhead.original_bitmap->width;
    int32_t h = overhead.limited_terrain_visibility ? overhead.limited_visibility_height
                                                    : overhead.original_bitmap->height;
    return overhead_map_fitted_scale(screen.x, screen.y, w, h);
}

// Sets the scale with everything derived from it. The preference keeps the ratio to the fitted
// scale, not the scale itself, so it carries over to another screen size: scale 3.0 where 1.5 fits
// is kept as 2.0, and where 1.0 fits rezoom_overhead_map then gives 2.0.
void store_scale(float scale)
{
    overhead.scale = scale;
    overhead.display_width = int16_t(float(overhead.original_bitmap->width) * scale);
    overhead.display_height = int16_t(float(overhead.original_bitmap->height) * scale);
    float fit = fitted_scale();
    // A screen of zero width or height gives a fit of 0, which must not become the divisor.
    if (fit > 0.0f) game_preferences.overhead_map_scale_relative_to_default = scale / fit;
}

bool uses_hardware_renderer()
{
    return get_active_screen_format().rasterizer_code != _rasterizer_software;
}

// Must run after either shading table or drawing_state changes, since the 16-bit copy is filled
// here and would otherwise keep the old colours.
void select_active_tables()
{
    bool team = overhead.drawing_state == _draw_team_colors;
    overhead.active_shading_table = team ? overhead.team_shading_table : overhead.good_bad_shading_table;
    overhead.active_color_indexes = team ? overhead.team_color_indexes : overhead.good_bad_color_indexes;
    for (int i = 0; i < 256; i++) overhead.ready_table16[i] = uint16_t(overhead.active_shading_table[i]);
}

// The drawing calls read entries as wide as the screen's pixels, so 32-bit screens get the table
// itself and others its 16-bit copy.
const void *ready_table()
{
    return overhead.encoding == _32bit_encoding ? static_cast<const void *>(overhead.active_shading_table)
                                                : static_cast<const void *>(overhead.ready_table16);
}

// The desired colouring takes effect; a rebuild that comes more than 15 local ticks after the last one is counted.
void apply_colouring_now()
{
    overhead.drawing_state = overhead.desired_drawing_state;
    select_active_tables();
    // The test keeps the blinking of the flag icons at a steady pace: calls that come sooner, such
    // as those from sketch changes, refresh the tables without flipping the low bit of updates.
    int32_t now = get_local_time();
    if (now - overhead.last_real_update_tick > OVERHEAD_MAP_UPDATE_FREQUENCY) {
        overhead.updates++;
        overhead.last_real_update_tick = now;
    }
    overhead.last_update_tick = game_.game_time;
    if (overhead.bitmap) overhead.bitmap->flags |= _bitmap_changed_flag;
}

// Has the shape of overhead_map_sketch_sender, so the queue functions can send through it without
// knowing about game commands.
void queue_sketch(int16_t flags, int16_t point_count, const sketch_point2d *points)
{
    command_sketch_data data = {flags};
    queue_sketch_command(&data, point_count, points);
}

// Queued points are dropped unsent, although queue_overhead_map_sketch_point has already added
// them to the sketch shown here.
void stop_sketching()
{
    overhead.sketching = false;
    overhead.queue.count = 0;
    apply_colouring_now();
}

// ---------- set-up

// The picture's colour table rows as one block, with the slots freed and the pixels remapped in place.
void build_overhead_map_shading_tables(bitmap_data *picture, int16_t collection_index)
{
    vassert(picture->width == picture->bytes_per_row, "bitmap->width==bitmap->bytes_per_row");
    int32_t w = picture->width, h = picture->height;
    // The slot choice wants one packed array of pixels, so the rows are gathered here and written
    // back after the remapping.
    std::vector<byte> pixels(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; y++) memcpy(&pixels[size_t(y) * size_t(w)], picture->row_addresses[y], size_t(w));
    // The collection's own colour table is edited, because the pixels written back below no longer
    // use the freed entries; picture and table must change together.
    color_table *colors = const_cast<color_table *>(get_color_table(collection_index));
    // Entries beyond the table's colour count stay black.
    rgb_color palette[256] = {};
    if (colors) {
        int32_t count = std::clamp<int32_t>(colors->color_count, 0, MAXIMUM_COLORS_PER_TABLE);
        for (int32_t i = 0; i < count; i++) palette[i] = colors->colors[i];
    }
    // Teams beyond the room left after the common slots get no slot, which keeps every index below
    // within the arrays.
    int16_t team_count = std::clamp<int16_t>(get_number_of_teams(), 0,
        int16_t(MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS - NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS));
    int16_t good_bad_slots = NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + 2;
    int16_t team_slots = int16_t(NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + team_count);
    // One choice of slots serves both colourings, so neither remaps the pixels of the other's slots.
    byte slots[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS];
    // Reserves enough for the larger of the two colourings: with six teams that is the common
    // slots plus six, of which friend and foe use the first two.
    choose_overhead_map_color_slots(pixels.data(), int32_t(pixels.size()), palette,
        std::max(good_bad_slots, team_slots), slots);
    for (int32_t y = 0; y < h; y++) memcpy(picture->row_addresses[y], &pixels[size_t(y) * size_t(w)], size_t(w));
    if (colors) {
        int32_t count = std::clamp<int32_t>(colors->color_count, 0, MAXIMUM_COLORS_PER_TABLE);
        for (int32_t i = 0; i < count; i++) colors->colors[i] = palette[i];
    }

    rgb_color good_bad[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS], team[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS];
    // Both colourings start from the default colours, so a team without a captain still has a
    // defined colour.
    for (int16_t slot = 0; slot < MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS; slot++)
        good_bad[slot] = team[slot] = overhead_map_slot_color(slot);
    for (int16_t t = 0; t < team_count; t++) {
        const team_data *data = try_and_get_team_data(t);
        const player_data *captain = data && data->number_of_players
            ? try_and_get_player_data(data->captain_player_index)
            : nullptr;
        // A team that never had a captain keeps index 0, which may name a player of another team.
        if (captain && captain->team_index == t)
            team[NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + t] = captain->appearance.primary_color;
    }
    // The encoding is stored before the tables are filled, because slot_rgb later unpacks their
    // entries by it.
    overhead.encoding = get_shapes_encoding();
    memcpy(overhead.good_bad_color_indexes, slots, sizeof slots);
    memcpy(overhead.team_color_indexes, slots, sizeof slots);
    fill_overhead_map_shading_table(palette, good_bad_slots, slots, good_bad, overhead.encoding,
        overhead.good_bad_shading_table);
    fill_overhead_map_shading_table(palette, team_slots, slots, team, overhead.encoding, overhead.team_shading_table);
}

// The map's landscape picture, or null with the reason reported.
bitmap_data *get_overhead_map_picture(int16_t *collection_index)
{
    // The index is written even on failure, as NONE when there is no mesh header.
    const mesh_header *header = get_mesh_header();
    *collection_index = header ? header->overhead_map_collection_index : int16_t(NONE);
    // A map with no picture assigned is no error, so nothing is reported.
    if (*collection_index == NONE) return nullptr;
    const char *error = nullptr;
    char text[128];
    bitmap_data *picture = nullptr;
    if (get_collection_sequence_count(*collection_index) < 1 || !verify_sequence_index(*collection_index, 0)) {
        error = "sequence #0 not found in overhead map collection";
    } else {
        // The picture may be null here; check_overhead_map_picture turns that into an error, which
        // also keeps the row loop below from touching it.
        picture = get_sequence_bitmap(*collection_index, 0, 0, 0);
        error = check_overhead_map_picture(picture, text, sizeof text);
        // The drawing steps through the rows from the first by bytes_per_row.
        for (int32_t y = 1; !error && y < picture->height; y++)
            if (picture->row_addresses[y] != picture->row_addresses[0] + y * picture->bytes_per_row)
                error = "incorrect bitmap format for overhead map";
    }
    if (!error) return picture;
    error_message(_error_data_mismatch, __FILE__, __LINE__, "%s", error);
    return nullptr;
}

} // namespace

void initialize_overhead_map()
{
    // Registered here and not for each game; rasterize_overhead_map returns at once while no map
    // is set up.
    register_postrasterization_effect(3, rasterize_overhead_map);
    overhead.initialized = false;
}

// Sets up the map for a game. The sequence matters: the picture is checked first, the state is
// wiped, the working bitmap is made, the tables are built, and the scale is stored last because it
// needs both bitmaps' data.
void initialize_overhead_map_for_new_game()
{
    overhead_map_wanted_visible = sketch_mode_on = false;
    int16_t collection_index;
    bitmap_data *picture = get_overhead_map_picture(&collection_index);
    // The previous game's map must have gone through dispose_overhead_map_from_old_game.
    vassert(!overhead.initialized, "!overhead.initialized");
    if (overhead.bitmap) free(overhead.bitmap);
    overhead = {};
    // Game time starts at 0, so -1 makes the first draw gather the blips.
    overhead.last_blip_update_tick = -1;
    overhead.scale = 1.0f;
    // 65535 is what overhead_map_fade_transparencies gives an invisible map, so the values are
    // right before the first fade step.
    overhead.fade.overlay_transparency = overhead.fade.map_transparency = 65535;

    point2d screen = screen_size();
    point2d window = overhead_map_window_size(screen.x, screen.y);
    bool solo_replay = game_.type == _game_type_replay && game_is_solo_replay();
    // Team colours are the start for those who watch: a networked player without a team, or a
    // replay that isn't solo. Players with a side start with friend and foe.
    bool team_colors = (game_.type == _game_type_networked && local_player_team_index() == NONE)
        || (game_.type == _game_type_replay && !solo_replay);
    overhead.drawing_state = overhead.desired_drawing_state = team_colors ? _draw_team_colors : _draw_good_bad_colors;

    const mesh_header *header = get_mesh_header();
    uint32_t flags = header ? header->flags : 0;
    overhead.limited_terrain_visibility = flags & _mesh_has_limited_terrain_visibility_flag;
    if (picture) {
        overhead.original_bitmap = picture;
        point2d size = overhead_map_working_size(picture->width, picture->height, overhead.limited_terrain_visibility,
            flags & _mesh_overhead_map_doesnt_scroll_flag, window);
        int16_t bytes_per_row = picture->bytes_per_row;
        if (overhead.limited_terrain_visibility) {
            overhead.limited_visibility_width = size.x;
            overhead.limited_visibility_height = size.y;
            // The window needs no more than its own width per row. Whole-picture bitmaps keep the
            // picture's row length, which rebuild_working_image checks before it copies.
            bytes_per_row = std::min(picture->bytes_per_row, size.x);
        }
        overhead.bitmap = new_bitmap(size.x, size.y, bytes_per_row, _8bit_encoding, 0);
        if (overhead.bitmap) {
            // Pixel value 0 is then transparent, which hides unexplored cells and the cut corners
            // of the window.
            overhead.bitmap->flags |= _bitmap_color_key_transparency_flag;
            zero_bitmap_pixels(overhead.bitmap);
        }
        // The size at scale 1, which stands when the software renderer is used; store_scale
        // replaces it for hardware.
        overhead.display_width = picture->width;
        overhead.display_height = picture->height;
        build_overhead_map_shading_tables(picture, collection_index);
        select_active_tables();
        // Sketch points travel in commands as units of this size, so the rule follows the gameplay
        // version and not a local setting.
        overhead.granularity = overhead_map_sketch_granularity(picture->width, picture->height,
            gameplay_version_above(GAMEPLAY_VERSION_160));
    }
    // Reached both when the picture was rejected and when the bitmap could not be allocated; in
    // either case the game goes on without a map.
    if (!overhead.bitmap) {
        if (!(flags & _mesh_is_complete_flag)) cprintf(false, "### overhead map preprocessing failed");
        overhead.original_bitmap = nullptr;
        return;
    }
    overhead.initialized = true;
    // The software path copies the image pixel for pixel, so its scale stays 1.
    if (uses_hardware_renderer()) store_scale(fitted_scale() * game_preferences.overhead_map_scale_relative_to_default);
}

void dispose_overhead_map_from_old_game()
{
    // Covers a game whose map was never set up, and a second call.
    if (!overhead.initialized) return;
    free(overhead.bitmap);
    overhead.bitmap = nullptr;
    // The picture belongs to its collection, so the pointer is dropped without freeing.
    overhead.original_bitmap = nullptr;
    overhead.initialized = false;
}

// Works the scale out again from the remembered ratio, since the fitted scale depends on the
// screen size. With an unchanged screen it gives the same scale again.
void rezoom_overhead_map()
{
    if (!overhead.initialized || !uses_hardware_renderer()) return;
    store_scale(fitted_scale() * game_preferences.overhead_map_scale_relative_to_default);
}

// Takes the scale unchecked; rasterize_overhead_map limits it to the room on the screen before the
// next hardware draw.
void zoom_overhead_map(float scale)
{
    if (!overhead.initialized || !overhead.original_bitmap || !uses_hardware_renderer()) return;
    store_scale(scale);
}

// Changes just the desired colouring. The drawn one follows at the next rebuild, so the popup can
// appear a few ticks before the map changes.
void toggle_overhead_map_drawing_state()
{
    if (!overhead.initialized) return;
    int16_t list = string_list_tag_to_string_index(INTERNAL_OVERHEAD_MAP_POPUP_STRING_LIST_TAG);
    // Without its strings the popup has nothing to say, and the colouring is left as it was.
    if (list == NONE) return;
    overhead.desired_drawing_state = overhead.desired_drawing_state == _draw_team_colors ? _draw_good_bad_colors
                                                                                         : _draw_team_colors;
    // String 0 is the title, 1 names friend and foe colours and 2 names team colours; the choice
    // is read after the switch, so it names the new state.
    set_console_popup(get_string_from_list(list, 0),
        get_string_from_list(list, overhead.desired_drawing_state == _draw_team_colors ? 2 : 1), 15);
}

// False while the map is still fading in or out.
bool get_overhead_map_state()
{
    return overhead.initialized && overhead.fade.state == _overhead_map_visible;
}

void get_overhead_map_view_projection_corners(world_point2d origin, angle yaw, world_point2d corners[4])
{
    // Whole table steps, so the corners match the drawn camera.
    int32_t c = table_cosine(yaw), s = table_sine(yaw);
    // 16384 is a quarter turn, so c1 and s1 point along the camera's side axis.
    int32_t c1 = table_cosine(yaw + 16384), s1 = table_sine(yaw + 16384);
    // The table values have 14 fractional bits, hence the shift after the products are summed.
    auto corner = [&](int32_t ahead, int32_t side) {
        return world_point2d{origin.x + ((ahead * c + side * c1) >> 14), origin.y + ((ahead * s + side * s1) >> 14)};
    };
    // A cell is 512 world units, so the far edge lies 30 cells ahead and reaches 15 to each side,
    // and the near edge lies 6 cells ahead and reaches 7. With c = 16384 and s = 0 the first
    // corner is the origin plus (15360, -7680). The order runs round the outline without crossing
    // it.
    corners[0] = corner(15360, -7680);
    corners[1] = corner(15360, 7680);
    corners[2] = corner(3072, 3584);
    corners[3] = corner(3072, -3584);
}

// ---------- drawing

namespace {

bool world_to_overhead(world_point2d world, point2d *result, bool screen_coordinates)
{
    // The result is filled even when the point lies outside, so a line can be drawn to it and
    // clipped; the return value tells whether it is inside the bounds.
    bool inside = world_to_overhead_point(world, mesh_globals.mesh_width, mesh_globals.mesh_height,
        overhead.original_bitmap->width, overhead.original_bitmap->height, overhead.offset, overhead.scale,
        overhead.bounds.right - overhead.bounds.left, overhead.bounds.bottom - overhead.bounds.top, result);
    if (screen_coordinates) {
        result->x = int16_t(result->x + overhead.bounds.left);
        result->y = int16_t(result->y + overhead.bounds.top);
    }
    return inside;
}

// The map point of a world point in the working image (scale 1), for drawing into it.
bool world_to_working_image(world_point2d world, point2d *result)
{
    // The offset still applies, because on limited maps the working image is a window into the
    // picture.
    return world_to_overhead_point(world, mesh_globals.mesh_width, mesh_globals.mesh_height,
        overhead.original_bitmap->width, overhead.original_bitmap->height, overhead.offset, 1.0f,
        overhead.bitmap->width, overhead.bitmap->height, result);
}

bool cell_currently_visible(world_point2d p)
{
    int32_t x = p.x / WORLD_ONE, y = p.y / WORLD_ONE;
    // The sign is tested on the world coordinates because division rounds toward zero: p.x = -5
    // gives x = 0, which would pass as a cell of the mesh.
    if (p.x < 0 || p.y < 0 || x >= mesh_globals.mesh_width || y >= mesh_globals.mesh_height) return false;
    return get_local_cell_visibility(x, y) & _far_visibility_flag;
}

// Chooses the units to show and a colour slot for each. Positions are not stored; the drawing
// looks them up through the object index, so blips follow their objects between updates.
void update_monster_blips()
{
    overhead.last_blip_update_tick = game_.game_time;
    int16_t local_team = local_player_team_index();
    bool network = game_.type == _game_type_networked;
    // The switch to team colours happens once, on elimination. The flag then keeps it from being
    // repeated, so the player can still choose the other colouring afterwards.
    if (network && !overhead.local_team_is_eliminated && local_team != NONE && team_has_been_eliminated(local_team)) {
        overhead.desired_drawing_state = _draw_team_colors;
        overhead.local_team_is_eliminated = true;
    }
    // Goes by the colouring in effect and not the desired one, because the slots are looked up in
    // the active tables.
    bool team_colors = overhead.drawing_state == _draw_team_colors;
    bool solo_replay = game_.type == _game_type_replay && game_is_solo_replay();
    // Enemies appear if the game's options allow it, and in replays that aren't solo.
    bool enemies_shown = (game_.option_flags & _game_option_allow_overhead_map_flag)
        || (game_.type == _game_type_replay && !solo_replay);
    bool hunting = game_.scoring == _game_scoring_hunting;
    overhead.number_of_blips = 0;
    for (int16_t index = 0; index < monster_data_globals.count; index++) {
        const monster_data *monster = try_and_get_monster_data(index);
        if (!monster || (monster->flags & _monster_has_left_the_mesh_flag)) continue;
        const object_data *object = try_and_get_object_data(monster->object_index);
        if (!object) continue;
        uint32_t definition_flags = get_monster_definition_flags(index);
        uint32_t relation = evaluate_monster_for_selection_purposes(index);
        int16_t team = monster->owner_team_index;
        // The player's own team doesn't count as allied here; own units come in through the
        // friendly flag instead.
        bool allied = team != NONE && local_team != NONE && team != local_team && teams_are_allied(team, local_team);
        overhead_map_unit_facts facts = {};
        facts.ambient_life_class = get_monster_definition_class(index) == _monster_class_ambient_life;
        facts.ambient = monster->extra_flags & _monster_is_ambient_life_extra_flag;
        facts.targetable_when_ambient = definition_flags & _monster_targetable_if_ambient_flag;
        facts.invisible_on_overhead_map = definition_flags & _monster_invisible_on_overhead_map_flag;
        // The creature's hunted mark counts just under hunting scoring.
        facts.hunted = hunting && (monster->extra_flags & _monster_is_hunted_creature_extra_flag);
        facts.friendly_or_allied = (relation & _evaluate_monster_friendly_flag) || allied;
        facts.owned_and_obeying = (relation & _evaluate_monster_owned_flag)
            && !(monster->flags & _monster_ignores_user_commands_flag);
        facts.enemies_shown = enemies_shown;
        // These reasons hide enemies alone: overhead_map_unit_slot looks at them after it has
        // ruled out ambient and friendly units.
        facts.hidden_from_enemies = (object->flags
                                        & (_object_wholly_under_media_flag | _object_invisible_on_overhead_map_flag))
            || object->transfer_mode == _transfer_mode_transparent_disappearing || facts.invisible_on_overhead_map;
        facts.team_colors = team_colors;
        facts.team = team;
        // Allied units are exempt, so they show even in cells the local team can't see.
        facts.visibility_tested = (game_.option_flags & _game_option_limited_visibility_flag) && !allied;
        facts.cell_visible = cell_currently_visible({object->location.position.x, object->location.position.y});
        facts.network_without_local_team = network && local_team == NONE;
        int16_t slot = overhead_map_unit_slot(facts);
        // Once the list is full, further units are dropped in index order, before any sorting by
        // importance.
        if (slot == NONE || overhead.number_of_blips >= MAXIMUM_OVERHEAD_MAP_BLIPS) continue;
        overhead.blips[overhead.number_of_blips++] = {monster->object_index, slot};
    }
    sort_overhead_map_blips(overhead.blips, overhead.number_of_blips);
}

// Walks the flags that may be shown and hands each one's place, type and slot to the caller.
// Software and hardware drawing share it, so both show the same flags.
template <typename draw> void for_each_flag_icon(draw &&plot)
{
    int16_t local_team = local_player_team_index();
    const team_data *local = try_and_get_team_data(local_team);
    bool team_colors = overhead.drawing_state == _draw_team_colors;
    // A count of NONE stands for no flag data, and is tested apart from the index.
    for (int16_t index = 0; flag_data_globals.count != NONE && index < flag_data_globals.count; index++) {
        const flag_data *flag = try_and_get_flag_data(index);
        if (!flag || (flag->flags & _flag_is_invisible_on_overhead_map_flag)) continue;
        const object_data *object = try_and_get_object_data(flag->object_index);
        if (!object) continue;
        world_point2d at = {object->location.position.x, object->location.position.y};
        bool numbered = flag->number != NONE;
        // The captured flags are bits of a 32-bit mask, so a number outside 0 to 31 must not reach
        // the shift.
        bool captured = numbered && local && flag->number >= 0 && flag->number < 32
            && (local->numbered_flags_captured_flags & (1u << flag->number));
        int16_t slot = overhead_map_flag_slot(numbered, flag->owner_team_index, captured, local_team, team_colors);
        // The visibility rule applies inside the mesh only; a flag lying outside has no cell to
        // test and is shown.
        if ((object->flags & _object_respects_monster_visibility_flag) && world_point_inside_mesh(at.x, at.y)
            && !cell_currently_visible(at))
            continue;
        plot(at, flag->type, slot);
    }
}

bool explored_cell(int32_t x, int32_t y, void *)
{
    // Reads the lasting visibility, so ground once seen stays on the map, while
    // cell_currently_visible asks about the present moment.
    return get_local_cell_permanent_visibility(x, y) & _far_visibility_flag;
}

// A view onto the owned bitmap and not a copy: drawing into it changes the bitmap's pixels. The
// bitmap must exist.
overhead_map_image working_image()
{
    bitmap_data *b = overhead.bitmap;
    return {b->row_addresses[0], b->width, b->height, b->bytes_per_row};
}

void rebuild_working_image(bool software)
{
    // The colouring comes first, because the blips and icons below are painted with the active
    // slot indexes.
    apply_colouring_now();
    overhead_map_image image = working_image();
    const bitmap_data *picture = overhead.original_bitmap;
    overhead_map_image source = {picture->row_addresses[0], picture->width, picture->height, picture->bytes_per_row};
    if (!overhead.limited_terrain_visibility) {
        // One layout for both is what lets the picture be copied in a single block.
        if (!vassert_true(image.width == source.width && image.height == source.height
                    && image.bytes_per_row == source.bytes_per_row,
                "bitmaps %p and %p don't match", static_cast<const void *>(overhead.bitmap),
                static_cast<const void *>(picture)))
            return;
        copy_overhead_map_picture(source, image);
    } else {
        world_point2d center = {0, 0};
        get_center_of_visibility_buffer(&center);
        point2d cells = {int16_t(center.x), int16_t(center.y)};
        // Besides the pixels this renews offset and visual_offset, which placement, clicks and
        // overlays use until the next rebuild.
        build_limited_overhead_map_window(source, image, mesh_globals.mesh_width, mesh_globals.mesh_height, cells,
            explored_cell, nullptr, &overhead.offset, &overhead.visual_offset);
    }
    // On hardware the units, flags and sketch are drawn straight to the screen each frame, so they
    // stay sharp at any scale and the image holds terrain alone.
    if (!software) return;
    // Blips first, then flags, then the sketch; each covers what was painted before it.
    for (int16_t i = 0; i < overhead.number_of_blips; i++) {
        const object_data *object = try_and_get_object_data(overhead.blips[i].object_index);
        point2d p;
        if (object && world_to_working_image({object->location.position.x, object->location.position.y}, &p))
            draw_overhead_map_blip(image, p.x, p.y, overhead.active_color_indexes[overhead.blips[i].color_index]);
    }
    bool inverted = overhead.updates & 1;
    for_each_flag_icon([&](world_point2d at, int16_t type, int16_t slot) {
        point2d p;
        if (world_to_working_image(at, &p))
            draw_overhead_map_flag_icon(image, p.x, p.y, type, overhead.active_color_indexes[slot], inverted);
    });
    draw_overhead_map_sketch(image, overhead.visible_sketch_points, overhead.visible_sketch_point_count,
        overhead.granularity, 1.0f, overhead.offset, overhead.active_color_indexes[_sketch_color_index]);
}

rgb_color slot_rgb(int16_t slot)
{
    // Goes from slot to palette entry to packed colour and back to a full one, so overlays have
    // the same colour as pixels drawn through the table.
    return shaded_color_to_rgb_color(overhead.active_shading_table[overhead.active_color_indexes[slot]],
        overhead.encoding);
}

void draw_screen_line(bitmap_data *screen, const rgb_color &color, const rectangle2d &clip, point2d a, point2d b)
{
    // The line drawers want the upper point first.
    if (b.y < a.y) std::swap(a, b);
    draw_line(screen, &color, overhead.fade.overlay_transparency, get_transparency_table(0), &clip, &a, &b);
}

void draw_world_line(bitmap_data *screen, const rgb_color &color, world_point2d a, world_point2d b)
{
    point2d p, q;
    // Whether the ends lie on the map is ignored on purpose; the line is clipped to the bounds
    // instead, so a view partly off the map still shows its near part.
    world_to_overhead(a, &p, true);
    world_to_overhead(b, &q, true);
    draw_screen_line(screen, color, overhead.bounds, p, q);
}

void rasterize_camera_trapezoid(view_data *view)
{
    const mesh_region *region = view->region;
    // Nothing is drawn for a view without a region.
    if (!region) return;
    rgb_color color = slot_rgb(_observer_color_index);
    world_point2d a = region->central_ray[0], b = region->central_ray[1];
    draw_world_line(view->screen, color, a, b);
    world_point2d tails[2];
    overhead_map_arrow_head(a, b, tails);
    draw_world_line(view->screen, color, tails[0], b);
    draw_world_line(view->screen, color, tails[1], b);
    uint32_t n = region->polygon_corners ? region->polygon_corner_count : 0;
    // The remainder joins the last corner to the first and closes the outline.
    for (uint32_t i = 0; i < n; i++)
        draw_world_line(view->screen, color, region->polygon_corners[i], region->polygon_corners[(i + 1) % n]);
}

// The bounds with the centring shift taken out again, which is the fixed place of the panel. With
// a shift of 20, bounds starting at 800 give 780 here.
rectangle2d inner_bounds()
{
    rectangle2d r = overhead.bounds;
    r.left = int16_t(r.left - overhead.scaled_visual_offset.x);
    r.right = int16_t(r.right - overhead.scaled_visual_offset.x);
    r.top = int16_t(r.top - overhead.scaled_visual_offset.y);
    r.bottom = int16_t(r.bottom - overhead.scaled_visual_offset.y);
    return r;
}

// Hardware counterpart of the software part of rebuild_working_image. It runs each frame, in
// screen coordinates and with the overlay's own transparency.
void draw_hardware_overlays(view_data *view)
{
    bitmap_data *screen = view->screen;
    fixed_fraction t = overhead.fade.overlay_transparency;
    const byte *table = get_transparency_table(0);
    auto fill = [&](int16_t slot, int32_t x, int32_t y, int32_t w, int32_t h) {
        rgb_color color = slot_rgb(slot);
        // The rectangle's members are top, left, bottom, right, so y comes before x.
        rectangle2d r = {int16_t(y), int16_t(x), int16_t(y + h), int16_t(x + w)};
        fill_rectangle_clipped(screen, &color, &r, &overhead.bounds, t, table);
    };
    for (int16_t i = 0; i < overhead.number_of_blips; i++) {
        const object_data *object = try_and_get_object_data(overhead.blips[i].object_index);
        point2d p;
        // Two by two screen pixels around the point, whatever the map's scale.
        if (object && world_to_overhead({object->location.position.x, object->location.position.y}, &p, true))
            fill(overhead.blips[i].color_index, p.x - 1, p.y - 1, 2, 2);
    }
    bool inverted = overhead.updates & 1;
    for_each_flag_icon([&](world_point2d at, int16_t type, int16_t slot) {
        point2d p;
        if (!world_to_overhead(at, &p, true)) return;
        // The icon is drawn into a small buffer and each set cell becomes a one-pixel fill.
        // Centring it at 3, 3 puts its left and top at 0, so it fits the buffer and is not
        // rejected.
        byte cells[FLAG_ICON_WIDTH * FLAG_ICON_WIDTH] = {};
        overhead_map_image icon = {cells, FLAG_ICON_WIDTH, FLAG_ICON_WIDTH, FLAG_ICON_WIDTH};
        draw_overhead_map_flag_icon(icon, 3, 3, type, 1, inverted);
        for (int32_t r = 0; r < FLAG_ICON_WIDTH; r++)
            for (int32_t c = 0; c < FLAG_ICON_WIDTH; c++)
                if (cells[r * FLAG_ICON_WIDTH + c]) fill(slot, p.x - 3 + c, p.y - 3 + r, 1, 1);
    });
    rgb_color sketch = slot_rgb(_sketch_color_index);
    rectangle2d clip = inner_bounds();
    for (int16_t i = 1; i < overhead.visible_sketch_point_count; i++) {
        const sketch_point2d &a = overhead.visible_sketch_points[i - 1], &b = overhead.visible_sketch_points[i];
        // A zero pair is the break between strokes, so neither the line into it nor the one out of
        // it is drawn.
        if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0)) continue;
        auto place = [&](const sketch_point2d &p) {
            return point2d{int16_t(overhead.bounds.left
                               + int32_t(float(p.x * overhead.granularity.x - overhead.offset.x) * overhead.scale)),
                int16_t(overhead.bounds.top
                    + int32_t(float(p.y * overhead.granularity.y - overhead.offset.y) * overhead.scale))};
        };
        draw_screen_line(screen, sketch, clip, place(a), place(b));
    }
}

} // namespace

// Draws the map into the view. The scale is settled before the shift and bounds derived from it,
// and the image is rebuilt before it is copied; the bounds stored here serve the pointer tests
// until the next draw.
void rasterize_overhead_map(view_data *view)
{
    if (!overhead.initialized || overhead.fade.state == _overhead_map_invisible || !overhead.bitmap
        || !overhead.active_shading_table || !view || !view->screen)
        return;
    bool hardware = hardware_destination(view->screen);
    // 1.
    if (hardware) {
        int32_t w = overhead.limited_terrain_visibility ? overhead.limited_visibility_width
                                                        : overhead.original_bitmap->width;
        int32_t h = overhead.limited_terrain_visibility ? overhead.limited_visibility_height
                                                        : overhead.original_bitmap->height;
        // The 10 leaves the inset of 5 on both sides of the hole. A limited scale goes through
        // store_scale and so also becomes the remembered one.
        float scale = clamp_overhead_map_scale(overhead.scale, view->hole.right - view->hole.left - 10,
            view->hole.bottom - view->hole.top - 10, w, h);
        if (scale != overhead.scale) store_scale(scale);
    }
    // 2.
    if (game_.game_time != overhead.last_blip_update_tick) update_monster_blips();
    overhead.scaled_visual_offset = {int16_t(float(overhead.visual_offset.x) * overhead.scale),
        int16_t(float(overhead.visual_offset.y) * overhead.scale)};
    // 3.
    int32_t now = get_local_time();
    // Either clock can ask for a rebuild after more than 15 ticks. Local time keeps the icons
    // blinking while game time stands still, and the zero set by set_overhead_map_visibility
    // forces one when the map appears.
    if (overhead.last_real_update_tick == 0
        || game_.game_time - overhead.last_update_tick > OVERHEAD_MAP_UPDATE_FREQUENCY
        || now - overhead.last_real_update_tick > OVERHEAD_MAP_UPDATE_FREQUENCY)
        rebuild_working_image(!hardware);
    // 4.
    int16_t width = overhead.limited_terrain_visibility
        ? int16_t(float(overhead.limited_visibility_width) * overhead.scale)
        : overhead.display_width;
    int16_t height = overhead.limited_terrain_visibility
        ? int16_t(float(overhead.limited_visibility_height) * overhead.scale)
        : overhead.display_height;
    // Placed against the right edge: a hole ending at 1024 and a width of 154 without shift give
    // 1024 - 5 - 154 = 865.
    int16_t left = int16_t(view->hole.right - OVERHEAD_MAP_INSET_X - width + overhead.scaled_visual_offset.x);
    int16_t top = int16_t(view->hole.top + OVERHEAD_MAP_INSET_Y + overhead.scaled_visual_offset.y);
    overhead.bounds = {top, left, int16_t(top + height), int16_t(left + width)};
    // 5.
    if (hardware) {
        rectangle2d source = {0, 0, overhead.bitmap->height, overhead.bitmap->width};
        stretch_copy_bitmap_hardware(view->screen, overhead.bitmap, ready_table(), &source, &overhead.bounds,
            overhead.fade.map_transparency, false);
        draw_hardware_overlays(view);
    } else {
        // Copied without stretching; the scale is 1 here, so the bounds match the image.
        point2d at = {left, top};
        copy_bitmap(view->screen, &at, overhead.bitmap, &view->hole, ready_table(), overhead.fade.map_transparency,
            get_transparency_table(0));
    }
    // 6.
    if (overhead.sketching) {
        rgb_color color = slot_rgb(_sketch_color_index);
        rectangle2d r = inner_bounds();
        int16_t right = int16_t(r.right - 1), bottom = int16_t(r.bottom - 1);
        // Two rows at the top and two at the bottom form a double line that marks sketch mode.
        for (int16_t y : {r.top, int16_t(r.top + 1), bottom, int16_t(bottom - 1)})
            draw_screen_line(view->screen, color, r, {r.left, y}, {right, y});
    }
    // 7.
    rasterize_camera_trapezoid(view);
}

// ---------- input

void set_overhead_map_visibility(bool visible)
{
    // Recorded before the check, so the request is known even in a game without a map.
    overhead_map_wanted_visible = visible;
    if (!overhead.initialized) return;
    if (!visible && overhead.sketching) stop_sketching();
    // Coming from fully invisible the image may be long out of date, so the next draw has to
    // rebuild it. A fade merely turned round keeps its image.
    if (set_overhead_map_fade_visibility(overhead.fade, visible)) overhead.last_real_update_tick = 0;
    // Pointer tests have no area to hit until the next draw sets the bounds.
    overhead.bounds = {0, 0, 0, 0};
}

namespace {

bool pointer_on_map(point2d pointer)
{
    return point2d_in_rectangle2d(&overhead.bounds, &pointer);
}

bool valid_map_point(point2d pointer, point2d *point)
{
    if (!pointer_on_map(pointer)) return false;
    // On limited maps a pixel value of 0 is refused too, so unexplored ground can't be clicked.
    return is_valid_overhead_map_point(pointer, {overhead.bounds.left, overhead.bounds.top}, overhead.scale,
        overhead.limited_terrain_visibility, working_image(), point);
}

} // namespace

// Handles one action's input. The result is true when a zoom, drag, camera move or sketch used the
// pointer. A location picked by option-click or right click is not reported this way but through
// get_overhead_map_click_location.
bool action_for_overhead_map(action_data *action)
{
    if (!overhead.initialized || !action) return false;
    bool used = false;
    auto flag = [&](int16_t bit) { return bool(test_action_flag(action, bit)); };
    // 1.
    overhead.valid_map_click_location = false;
    // 2.
    if (flag(_toggle_overhead_map_bit) && get_console_input_state() != _console_input_active
        && !flag(_command_down_bit)) {
        push_overhead_map_button(_push_mode_toggle);
    }
    // 3.
    int16_t state = overhead.fade.state;
    // A map that is fading out no longer reacts to the pointer.
    if (state == _overhead_map_becoming_visible || state == _overhead_map_visible) {
        point2d pointer = action->pointer;
        bool left = flag(_left_mouse_down_bit), right = flag(_right_mouse_down_bit);
        point2d point;
        if (overhead.dragging) {
            // 4.
            if (!left) {
                // Just the left button keeps a zoom drag alive; shift may be released midway.
                overhead.dragging = false;
            } else {
                float scale;
                // Measured from the top as it was at the click, because zooming moves the bounds
                // and would feed back into the scale.
                if (overhead_map_drag_scale(pointer.y - overhead.drag_original_bounds.top, overhead.drag_origin.y,
                        &scale))
                    zoom_overhead_map(scale);
            }
            used = true;
        } else if (flag(_shift_down_bit) && !flag(_option_down_bit)) {
            // 5.
            overhead.drag_original_bounds = overhead.bounds;
            if (valid_map_point(pointer, &point)) {
                bool new_click = left && flag(_left_mouse_click_bit);
                // Control-click or the right button returns to the fitted scale; a plain
                // shift-click starts a zoom drag.
                if ((new_click && flag(_control_down_bit)) || right) {
                    zoom_overhead_map(fitted_scale());
                    used = true;
                } else if (new_click) {
                    overhead.dragging = true;
                    overhead.drag_origin = point;
                    used = true;
                }
            }
        } else if (left || right) {
            // 6.
            bool valid = valid_map_point(pointer, &point);
            // Decided at the first action of the press and left alone until release.
            if (overhead.mouse_state == _mouse_not_down) overhead.mouse_state = valid ? _mouse_captured : _mouse_down;
            // The press must have begun on the map and the pointer must still be on a valid point.
            bool counted = overhead.mouse_state == _mouse_captured && valid;
            if (counted && !overhead.sketching) {
                // 7.
                world_point2d world = overhead_map_click_to_world(pointer, {overhead.bounds.left, overhead.bounds.top},
                    overhead.offset, overhead.scale, overhead.display_width, overhead.display_height,
                    mesh_globals.mesh_width, mesh_globals.mesh_height);
                if ((left && flag(_option_down_bit)) || flag(_right_mouse_click_bit)) {
                    overhead.valid_map_click_location = true;
                    overhead.map_click_location = world;
                } else if (left && !flag(_option_down_bit) && get_camera_control_flags() == 0) {
                    observer_location location;
                    // The current location is read first, so the new position replaces one member
                    // and the rest is kept.
                    get_observer_location(&location);
                    location.position = world;
                    set_observer_location(&location);
                    used = true;
                }
            } else if (counted && left) {
                // 8.
                int32_t dx = pointer.x - overhead.bounds.left, dy = pointer.y - overhead.bounds.top;
                // Past the right or bottom edge of the scaled picture no point is queued, yet the
                // press still counts as used.
                if (dx < overhead.display_width && dy < overhead.display_height) {
                    // The window's offset is added so a teammate whose window lies elsewhere sees the line here.
                    float x = (float(dx) + float(overhead.offset.x) * overhead.scale)
                        / (overhead.scale * float(overhead.granularity.x));
                    float y = (float(dy) + float(overhead.offset.y) * overhead.scale)
                        / (overhead.scale * float(overhead.granularity.y));
                    // With scale 1.5, granularity 2 and offset 0, a pointer 150 pixels in gives
                    // 150 / 3 = 50. The clamp keeps the value within a byte.
                    sketch_point2d p = {byte(std::clamp(int32_t(x), 0, 255)), byte(std::clamp(int32_t(y), 0, 255))};
                    queue_overhead_map_sketch_point(overhead.queue, p, get_local_time(), queue_sketch);
                }
                used = true;
            }
        } else {
            // 9.
            overhead.mouse_state = _mouse_not_down;
            // Releasing the buttons ends the stroke, so what is left in the queue is sent with its
            // break.
            if (overhead.queue.count > 0) send_overhead_map_sketch_queue(overhead.queue, true, 0, queue_sketch);
        }
    }
    // 10.
    advance_overhead_map_fade(overhead.fade, action->time_delta);
    return used;
}

boolean get_overhead_map_click_location(world_point2d *location)
{
    if (!overhead.valid_map_click_location) return false;
    // A null location lets the caller merely ask whether there was a click.
    if (location) *location = overhead.map_click_location;
    return true;
}

// Starts from an empty queue either way; points waiting when the mode ends are dropped. A start
// command goes out on entry, and leaving sends none.
void change_sketch_mode(bool on)
{
    sketch_mode_on = on;
    if (!overhead.initialized) return;
    overhead.queue.count = 0;
    overhead.sketching = on;
    apply_colouring_now();
    if (on) queue_sketch(int16_t(1 << _command_sketch_start_bit), 0, nullptr);
}

void erase_sketch_points(boolean forward)
{
    overhead.visible_sketch_point_count = 0;
    overhead.queue.count = 0;
    if (overhead.initialized) apply_colouring_now();
    // The flag decides whether the erasure also goes out as a command or stays local.
    if (forward) queue_sketch(int16_t(1 << _command_sketch_erase_bit), 0, nullptr);
}

// Appends points to the shown sketch, pushing out the oldest when it is full: if the list is full
// and 3 points come, the first 3 leave and the rest move down.
void submit_sketch_points_to_overhead_map(int16_t, int16_t point_count, const sketch_point2d *points)
{
    // A negative count or null points counts as none. Of a batch larger than the whole list, the
    // leading points are taken.
    int16_t count = point_count < 0 || !points ? int16_t(0) : std::min(point_count, MAXIMUM_SHOWN_SKETCH_POINTS);
    int16_t shown = overhead.visible_sketch_point_count;
    int16_t keep = std::min<int16_t>(shown, int16_t(MAXIMUM_SHOWN_SKETCH_POINTS - count));
    // The kept points overlap their new place, which memcpy would not allow.
    memmove(overhead.visible_sketch_points, overhead.visible_sketch_points + (shown - keep),
        sizeof(sketch_point2d) * size_t(keep));
    if (count > 0) memcpy(overhead.visible_sketch_points + keep, points, sizeof(sketch_point2d) * size_t(count));
    overhead.visible_sketch_point_count = int16_t(keep + count);
}

int16_t get_shown_sketch_points(sketch_point2d *points, int16_t maximum)
{
    int16_t count = std::min(overhead.visible_sketch_point_count, maximum);
    if (count > 0) memcpy(points, overhead.visible_sketch_points, sizeof(sketch_point2d) * size_t(count));
    // Returns the full count even if fewer were copied, so a caller can tell that its array was
    // too small.
    return overhead.visible_sketch_point_count;
}

bool get_overhead_map_visibility_for_tests()
{
    return overhead_map_wanted_visible;
}

bool get_sketch_mode_for_tests()
{
    return sketch_mode_on;
}

} // namespace vesk

namespace vesk {

// Steps the window with the screen; 1024 by 768 gives 256 by 256.
point2d overhead_map_window_size(int16_t screen_width, int16_t screen_height)
{
    auto width = [](int16_t w) -> int16_t { return w <= 800 ? 128 : w <= 1280 ? 256 : w <= 1680 ? 384 : 512; };
    auto height = [](int16_t h) -> int16_t { return h <= 640 ? 128 : h <= 1080 ? 256 : h <= 1400 ? 384 : 512; };
    return {width(screen_width), height(screen_height)};
}

float overhead_map_fitted_scale(int32_t screen_width, int32_t screen_height, int32_t width, int32_t height)
{
    // Avoids dividing by an empty size.
    if (width <= 0 || height <= 0) return 1.0f;
    // On a 1024 by 768 screen the map is fitted to 154 pixels, and larger screens scale that up. A
    // 256 by 256 picture at 2048 by 1536 gets 2 * 154 / 256, about 1.2. The smaller of the two
    // axes wins, so neither exceeds its share.
    float across = float(screen_width) / 1024.0f * 154.0f / float(width);
    float down = float(screen_height) / 768.0f * 154.0f / float(height);
    return std::min(across, down);
}

float clamp_overhead_map_scale(float scale, int32_t room_width, int32_t room_height, int32_t width, int32_t height)
{
    // Written as a negation so that a scale that is not a number also ends at 0.5.
    if (!(scale >= 0.5f)) return 0.5f;
    if (width <= 0 || height <= 0) return scale;
    float fit = std::min(float(room_width) / float(width), float(room_height) / float(height));
    // The lower limit wins over the room: with scale 3, room 790 by 590 and a 256 by 256 picture
    // the result is 590 / 256, about 2.3, but a tiny room still gives 0.5.
    return std::max(0.5f, std::min(scale, fit));
}

uint32_t pack_overhead_map_color(const rgb_color &color, int16_t encoding)
{
    // Colour channels have 16 bits; the upper 8 are kept and then cut to the width of the
    // encoding. Full red becomes 31 in 565 and packs to 0xF800.
    uint32_t r = color.red >> 8, g = color.green >> 8, b = color.blue >> 8;
    switch (encoding) {
    case _16bit_555_encoding: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case _16bit_565_encoding: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case _32bit_encoding: return (r << 16) | (g << 8) | b;
    default: halt(); return 0;
    }
}

rgb_color shaded_color_to_rgb_color(uint32_t entry, int16_t encoding)
{
    switch (encoding) {
    case _16bit_565_encoding:
        // Green keeps the upper five of its six bits, so all channels have the same precision:
        // 0xFFFF comes back as 0xF800 in each.
        return {uint16_t(entry & 0xF800), uint16_t(((entry >> 6) & 0x1F) << 11), uint16_t((entry & 0x1F) << 11), 0};
    case _16bit_555_encoding:
        return {uint16_t(((entry >> 10) & 0x1F) << 11), uint16_t(((entry >> 5) & 0x1F) << 11),
            uint16_t((entry & 0x1F) << 11), 0};
    case _32bit_encoding:
        // Each byte returns to the upper half of its channel; 0x00FF8040 gives 0xFF00, 0x8000 and
        // 0x4000.
        return {uint16_t((entry >> 8) & 0xFF00), uint16_t(entry & 0xFF00), uint16_t((entry << 8) & 0xFFFF), 0};
    default: halt(); return {0, 0, 0, 0};
    }
}

rgb_color overhead_map_slot_color(int16_t slot)
{
    static const rgb_color common_overhead_map_colors[NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS] = {{65535, 65535, 0, 0},
        {0, 0, 65535, 0}, {65535, 65535, 0, 0}, {65535, 0, 0, 0}};
    static const rgb_color friend_foe_overhead_map_colors[2] = {{0, 65535, 0, 0}, {65535, 0, 0, 0}};
    // Slots begin with the common colours. The two after them are friend in green and foe in red,
    // and in the team colouring they are the defaults of the first two teams.
    if (slot >= 0 && slot < NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS) return common_overhead_map_colors[slot];
    // A slot past the two of friend and foe takes the neutral unit colour.
    int16_t t = int16_t(slot - NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS);
    return t >= 0 && t < 2 ? friend_foe_overhead_map_colors[t] : common_overhead_map_colors[_neutral_unit_color_index];
}

// Frees palette entries for the slots. Each round takes the least used entry left, blanks its
// colour and moves its pixels to the nearest remaining colour, so the picture loses as little as
// possible.
void choose_overhead_map_color_slots(byte *pixels, int32_t pixel_count, rgb_color palette[256], int16_t slot_count,
    byte slot_indexes[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS])
{
    slot_count = std::clamp<int16_t>(slot_count, 0, MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS);
    // Slots that get no entry are left at 255.
    for (int16_t i = 0; i < MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS; i++) slot_indexes[i] = 255;
    int32_t histogram[256] = {};
    for (int32_t i = 0; i < pixel_count; i++) histogram[pixels[i]]++;
    bool taken[256] = {};
    // Entry 0 is the transparent one: never a slot and never a remap target.
    taken[0] = true;
    byte remap[256];
    for (int16_t slot = 0; slot < slot_count; slot++) {
        int16_t least = -1;
        // On equal counts the lower index wins, so the same picture yields the same slots every
        // time.
        for (int16_t i = 1; i < 256; i++)
            if (!taken[i] && (least < 0 || histogram[i] < histogram[least])) least = i;
        if (least < 0) break;
        taken[least] = true;
        slot_indexes[slot] = byte(least);
        rgb_color remembered = palette[least];
        palette[least] = {0, 0, 0, 0};
        // No pixel needs moving. This also holds for pixels moved earlier: they were moved only
        // when the least count was above zero, so their targets had counts above zero too and
        // can't be caught by this test.
        if (histogram[least] == 0) continue;
        int16_t closest = -1;
        int64_t closest_distance = 0;
        for (int16_t i = 1; i < 256; i++) {
            if (taken[i]) continue;
            int64_t dr = (int32_t(palette[i].red) - remembered.red) >> 4;
            int64_t dg = (int32_t(palette[i].green) - remembered.green) >> 4;
            int64_t db = (int32_t(palette[i].blue) - remembered.blue) >> 4;
            // Green differences weigh most and blue ones least: a difference of 160 becomes 10
            // after the shift and adds 500 in green, 200 in red or 100 in blue.
            int64_t distance = 2 * dr * dr + 5 * dg * dg + db * db;
            if (closest < 0 || distance < closest_distance) closest = i, closest_distance = distance;
        }
        if (closest < 0) continue;
        // The table is the identity but for the freed entry, so one pass over the pixels is
        // enough.
        for (int16_t i = 0; i < 256; i++) remap[i] = byte(i);
        remap[least] = byte(closest);
        // The counts stay those of the picture as loaded, so the slots follow from it alone.
        for (int32_t i = 0; i < pixel_count; i++) pixels[i] = remap[pixels[i]];
    }
}

void fill_overhead_map_shading_table(const rgb_color palette[256], int16_t slot_count,
    const byte slot_indexes[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS], const rgb_color *slot_colors, int16_t encoding,
    uint32_t table[256])
{
    for (int16_t i = 0; i < 256; i++) table[i] = pack_overhead_map_color(palette[i], encoding);
    // Entry 0 is the transparent one, whatever colour the palette gives it.
    table[0] = 0;
    slot_count = std::clamp<int16_t>(slot_count, 0, MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS);
    // Comes after the palette pass because the slots overwrite the blanked entries there.
    for (int16_t slot = 0; slot < slot_count; slot++)
        table[slot_indexes[slot]] = pack_overhead_map_color(slot_colors[slot], encoding);
}

// Returns null for a usable picture, else the reason, written into the caller's buffer. The result
// points into that buffer and lasts no longer than it.
const char *check_overhead_map_picture(const bitmap_data *picture, char *text, size_t text_size)
{
    const char *error = nullptr;
    if (!picture) {
        error = "bitmap not found in overhead map collection";
    } else if ((picture->flags & _1bit_transparency_encoded_flag) || (picture->flags & _no_row_address_table_flag)
        || !(picture->encoding == _8bit_encoding
            || (picture->encoding == _bitmap_no_encoding && picture->logical_bit_depth == _8bit))
        || picture->width <= 0 || picture->height <= 0 || picture->bytes_per_row < picture->width) {
        error = "incorrect bitmap format for overhead map";
    } else if (picture->width > MAXIMUM_OVERHEAD_MAP_WIDTH || picture->height > MAXIMUM_OVERHEAD_MAP_HEIGHT) {
        snprintf(text, text_size, "overhead map dimensions exceed %dx%d", int(MAXIMUM_OVERHEAD_MAP_WIDTH),
            int(MAXIMUM_OVERHEAD_MAP_HEIGHT));
        return text;
    }
    if (!error) return nullptr;
    snprintf(text, text_size, "%s", error);
    return text;
}

point2d overhead_map_working_size(int16_t picture_width, int16_t picture_height, bool limited_terrain_visibility,
    bool doesnt_scroll, point2d window)
{
    // Only a limited map that may scroll gets a window. It is never larger than the picture: a 256
    // by 256 window on a 400 by 200 picture becomes 256 by 200.
    if (!limited_terrain_visibility || doesnt_scroll) return {picture_width, picture_height};
    return {std::min(window.x, picture_width), std::min(window.y, picture_height)};
}

point2d overhead_map_sketch_granularity(int16_t picture_width, int16_t picture_height, bool covering_rule)
{
    if (!covering_rule) return {1, 1};
    // The fewest pixels per unit that let 256 units span the size: 256 gives 1, 257 gives 2 and
    // 512 still gives 2.
    auto cover = [](int16_t size) { return int16_t(std::max(1, (size + 255) / 256)); };
    return {cover(picture_width), cover(picture_height)};
}

void copy_overhead_map_picture(const overhead_map_image &picture, overhead_map_image &image)
{
    // Taking the smaller size on each axis keeps both reading and writing inside their images.
    int32_t w = std::min(picture.width, image.width), h = std::min(picture.height, image.height);
    if (w <= 0 || h <= 0) return;
    // With no padding in either image the rows lie end to end and can go as one block.
    if (picture.bytes_per_row == w && image.bytes_per_row == w) {
        memcpy(image.pixels, picture.pixels, size_t(w) * size_t(h));
        return;
    }
    for (int32_t y = 0; y < h; y++)
        memcpy(image.pixels + y * image.bytes_per_row, picture.pixels + y * picture.bytes_per_row, size_t(w));
}

// Cuts a window out of the picture around the visibility centre and blanks what isn't explored. It
// reports where the window lies and how far to shift it so that the explored part appears centred.
void build_limited_overhead_map_window(const overhead_map_image &picture, overhead_map_image &window,
    int32_t mesh_width, int32_t mesh_height, point2d visibility_center, overhead_map_cell_test explored, void *context,
    point2d *offset, point2d *visual_offset)
{
    int32_t wi = picture.width, hi = picture.height, w = window.width, h = window.height;
    *offset = {0, 0};
    *visual_offset = {0, 0};
    if (wi <= 0 || hi <= 0 || w <= 0 || h <= 0 || mesh_width <= 0 || mesh_height <= 0) return;
    // The picture runs against world x, so x is mirrored: on a mesh 128 cells wide with a
    // 512-pixel picture, cell 32 falls at (128 - 32) * 512 / 128 = 384. A 256-pixel window then
    // starts at 256.
    int32_t cx = (mesh_width - visibility_center.x) * wi / mesh_width;
    int32_t cy = visibility_center.y * hi / mesh_height;
    // The window is pushed back inside the picture near its edges, so the centre need not be in
    // its middle.
    int32_t left = std::min(std::max(cx - w / 2, 0), std::max(wi - w, 0));
    int32_t top = std::max(std::min(cy - h / 2, hi - h), 0);
    *offset = {int16_t(left), int16_t(top)};
    // Cells per pixel with 16 fractional bits; 128 cells over 512 pixels give 16384, a quarter of
    // a cell.
    int32_t step_x = (mesh_width << 16) / wi, step_y = (mesh_height << 16) / hi;
    int32_t min_x = w, max_x = -1, min_y = h, max_y = -1;
    int32_t fy = top * step_y;
    for (int32_t r = 0; r < h; r++, fy += step_y) {
        byte *row = window.pixels + r * window.bytes_per_row;
        const byte *source = r + top < hi ? picture.pixels + (r + top) * picture.bytes_per_row : nullptr;
        // One less than the mesh width, so the picture's first column falls in the last cell and
        // not one past it.
        int32_t fx = (mesh_width << 16) - 1 - left * step_x;
        for (int32_t c = 0; c < w; c++, fx -= step_x) {
            bool seen = source && c + left < wi && explored(fx >> 16, fy >> 16, context);
            // Unexplored and outside pixels become 0, which both the transparent drawing and the
            // click test rely on.
            row[c] = seen ? source[c + left] : 0;
            if (seen) {
                min_x = std::min(min_x, c), max_x = std::max(max_x, c);
                min_y = std::min(min_y, r), max_y = std::max(max_y, r);
            }
        }
    }
    // With a 256-pixel window explored from column 100 to 200, the shift is (256 - 100) / 2 - 100
    // = -22, which moves that part to 78 to 178. With nothing explored the shift stays zero.
    if (max_x >= 0)
        *visual_offset = {int16_t((w - (max_x - min_x)) / 2 - min_x), int16_t((h - (max_y - min_y)) / 2 - min_y)};
    static const int16_t cuts[4] = {4, 2, 1, 1};
    // Clears a few pixels at the ends of the outer four rows, top and bottom, to round the
    // corners. The limits on rows and cut keep tiny windows within their memory.
    for (int32_t i = 0; i < 4 && i < h; i++) {
        int32_t cut = std::min<int32_t>(cuts[i], w);
        for (int32_t r : {i, h - 1 - i}) {
            byte *row = window.pixels + r * window.bytes_per_row;
            memset(row, 0, size_t(cut));
            memset(row + w - cut, 0, size_t(cut));
        }
    }
}

void draw_overhead_map_flag_icon(overhead_map_image &image, int32_t x, int32_t y, int16_t flag_type, byte color,
    bool inverted)
{
    static const byte banner_icon_bits[FLAG_ICON_WIDTH] = {0x3F, 0x3F, 0x33, 0x33, 0x3F, 0x3F};
    static const byte token_icon_bits[FLAG_ICON_WIDTH] = {0x33, 0x33, 0x0C, 0x0C, 0x33, 0x33};
    const byte *bits = flag_type == 0 ? banner_icon_bits : token_icon_bits;
    int32_t left = x - 3, top = y - 3;
    // The icon isn't clipped: it is left out if any part would fall outside the image.
    if (left < 0 || top < 0 || left + FLAG_ICON_WIDTH > image.width || top + FLAG_ICON_WIDTH > image.height) return;
    for (int32_t r = 0; r < FLAG_ICON_WIDTH; r++) {
        byte *row = image.pixels + (top + r) * image.bytes_per_row + left;
        // Bit c of a row stands for column c from the left. Inverting paints the unset bits
        // instead, and unpainted pixels keep what was under them.
        for (int32_t c = 0; c < FLAG_ICON_WIDTH; c++)
            if (bool(bits[r] & (1 << c)) != inverted) row[c] = color;
    }
}

// Steps one pixel at a time by an integer error term and paints both ends. From (0, 0) to (3, 1)
// it visits (0, 0), (1, 0), (2, 1) and (3, 1).
void draw_overhead_map_line(overhead_map_image &image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, byte color)
{
    int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, error = dx + dy;
    for (;;) {
        // Tested for each pixel, so a line that leaves the image keeps its inner part.
        if (x0 >= 0 && y0 >= 0 && x0 < image.width && y0 < image.height)
            image.pixels[y0 * image.bytes_per_row + x0] = color;
        if (x0 == x1 && y0 == y1) break;
        // Both tests use the error from before the step, so one pass can move on both axes and
        // make a diagonal step.
        int32_t e2 = 2 * error;
        if (e2 >= dy) error += dy, x0 += sx;
        if (e2 <= dx) error += dx, y0 += sy;
    }
}

void draw_overhead_map_blip(overhead_map_image &image, int32_t x, int32_t y, byte color)
{
    // The point is the upper left of a two by two block, which is left out unless it fits whole.
    if (x < 0 || y < 0 || x + 1 >= image.width || y + 1 >= image.height) return;
    byte *row = image.pixels + y * image.bytes_per_row + x;
    row[0] = row[1] = color;
    row[image.bytes_per_row] = row[image.bytes_per_row + 1] = color;
}

void draw_overhead_map_sketch(overhead_map_image &image, const sketch_point2d *points, int16_t count,
    point2d granularity, float scale, point2d offset, byte color)
{
    auto place = [&](const sketch_point2d &p, int32_t *x, int32_t *y) {
        *x = int32_t(float(int32_t(p.x) * granularity.x - offset.x) * scale);
        *y = int32_t(float(int32_t(p.y) * granularity.y - offset.y) * scale);
    };
    for (int16_t i = 1; i < count; i++) {
        const sketch_point2d &a = points[i - 1], &b = points[i];
        // A zero pair separates strokes, so the very first sketch position can't be part of a
        // line.
        if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0)) continue;
        int32_t x0, y0, x1, y1;
        place(a, &x0, &y0);
        place(b, &x1, &y1);
        draw_overhead_map_line(image, x0, y0, x1, y1, color);
    }
}

int16_t overhead_map_flag_slot(bool numbered, int16_t owner_team, bool local_team_captured_number, int16_t local_team,
    bool team_colors)
{
    // A numbered flag goes by who has captured it and not by its owner: the local team's colour
    // once captured, neutral until then.
    int16_t team = numbered ? (local_team_captured_number ? local_team : int16_t(NONE)) : owner_team;
    if (team == NONE) return _neutral_flag_color_index;
    if (team_colors)
        return std::clamp<int16_t>(int16_t(NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + team), 0,
            MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS - 1);
    return team == local_team ? _friendly_unit_color_index : _enemy_unit_color_index;
}

bool is_valid_overhead_map_point(point2d pointer, point2d bounds_origin, float scale, bool limited_terrain_visibility,
    const overhead_map_image &image, point2d *point)
{
    // Refuses zero, negative and undefined scales before they are divided by.
    if (!(scale > 0.0f)) return false;
    int32_t x = int32_t(float(pointer.x - bounds_origin.x) / scale);
    int32_t y = int32_t(float(pointer.y - bounds_origin.y) / scale);
    *point = {int16_t(std::clamp(x, -32768, 32767)), int16_t(std::clamp(y, -32768, 32767))};
    // On other maps the whole picture counts; the result isn't checked against the image here, as
    // the caller has already tested the bounds.
    if (!limited_terrain_visibility) return true;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    return image.pixels[y * image.bytes_per_row + x] != 0;
}

bool overhead_map_drag_scale(int32_t dy, int32_t origin_y, float *scale)
{
    if (dy < 0 || origin_y < 0) return false;
    *scale = (float(dy) + 0.5f) / (float(origin_y) + 0.5f);
    return true;
}

void overhead_map_arrow_head(world_point2d a, world_point2d b, world_point2d tails[2])
{
    // The tangent of the head's half angle; the head is 2560 world units long whatever the ray's length.
    const double t = 0.5773077;
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double length = std::sqrt(dx * dx + dy * dy);
    // A ray without length has no direction, so the head shrinks to its tip.
    if (length <= 0) {
        tails[0] = tails[1] = b;
        return;
    }
    // Scales the ray to 2560 units. For a ray from (0, 0) to (5120, 0) it is 0.5, and the tails
    // lie at about (2560, -1478) and (2560, 1478).
    double e = 2560.0 / length;
    tails[0] = {world_distance(b.x - e * (dx - t * dy)), world_distance(b.y - e * (dy + t * dx))};
    tails[1] = {world_distance(b.x - e * (dx + t * dy)), world_distance(b.y - e * (dy - t * dx))};
}

bool world_to_overhead_point(world_point2d world, int32_t mesh_width, int32_t mesh_height, int32_t image_width,
    int32_t image_height, point2d offset, float scale, int32_t bounds_width, int32_t bounds_height, point2d *result)
{
    // World x is mirrored as in the picture. On a mesh 128 cells wide with a 512-pixel image, x =
    // 16384 is a quarter across and gives 384; less an offset of 256 and at scale 1.5 that is 192.
    float u = ((1.0f - float(world.x) / float(512 * mesh_width)) * float(image_width) - float(offset.x)) * scale;
    float v = (float(world.y) / float(512 * mesh_height) * float(image_height) - float(offset.y)) * scale;
    int32_t x = int32_t(u), y = int32_t(v);
    *result = {int16_t(std::clamp(x, -32768, 32767)), int16_t(std::clamp(y, -32768, 32767))};
    return x >= 0 && x < bounds_width && y >= 0 && y < bounds_height;
}

world_point2d overhead_map_click_to_world(point2d pointer, point2d bounds_origin, point2d offset, float scale,
    int32_t display_width, int32_t display_height, int32_t mesh_width, int32_t mesh_height)
{
    if (display_width <= 0 || display_height <= 0) return {0, 0};
    // Wide integers, because a pixel distance times the world size can exceed 32 bits.
    int64_t across = 512 * int64_t(mesh_width), down = 512 * int64_t(mesh_height);
    // Reverses world_to_overhead_point: 192 pixels in, with offset 256, scale 1.5 and a display
    // width of 768, gives 65536 - 576 * 65536 / 768 - 1 = 16383. The final 1 keeps a click on the
    // left edge inside the mesh.
    int64_t x = across
        + (int64_t(bounds_origin.x) - pointer.x - int64_t(scale * float(offset.x))) * across / display_width - 1;
    int64_t y = (int64_t(pointer.y) - bounds_origin.y + int64_t(scale * float(offset.y))) * down / display_height;
    return {world_distance(x), world_distance(y)};
}

// Ticks must lie between 0 and 15, as larger values wrap in 16 bits; both callers limit them.
// Since 15 * 4369 is 65535, the overlay runs the full range, while the map stops part way and
// stays translucent. Five ticks into a fade-in they are 43690 and 49152.
void overhead_map_fade_transparencies(int16_t state, int32_t ticks, uint16_t *overlay, uint16_t *map)
{
    switch (state) {
    case _overhead_map_invisible: *overlay = 65535, *map = 65535; break;
    case _overhead_map_becoming_visible:
        *overlay = uint16_t(~uint32_t(ticks * 4369));
        *map = uint16_t(~uint32_t(ticks * 49151 / 15));
        break;
    case _overhead_map_visible: *overlay = 0, *map = OVERHEAD_MAP_TRANSPARENCY; break;
    case _overhead_map_becoming_transparent:
        *overlay = uint16_t(ticks * 4369);
        *map = uint16_t(ticks * 49151 / 15 + OVERHEAD_MAP_TRANSPARENCY);
        break;
    default: halt(); break;
    }
}

// Turns the fade toward the wanted state. The result is true just when it starts from fully
// invisible, which the caller uses to force a rebuild.
bool set_overhead_map_fade_visibility(overhead_map_fade &fade, bool visible)
{
    bool started = false;
    switch (fade.state) {
    case _overhead_map_invisible:
        if (visible) fade.state = _overhead_map_becoming_visible, fade.ticks = 0, started = true;
        break;
    case _overhead_map_becoming_visible:
        // Turning round mirrors the tick count, so the map doesn't jump: 5 ticks into the fade-in
        // continues at 9 of the fade-out, near the same transparency.
        if (!visible) fade.state = _overhead_map_becoming_transparent, fade.ticks = 14 - fade.ticks;
        break;
    case _overhead_map_visible:
        if (!visible) fade.state = _overhead_map_becoming_transparent, fade.ticks = 0;
        break;
    case _overhead_map_becoming_transparent:
        if (visible) fade.state = _overhead_map_becoming_visible, fade.ticks = 14 - fade.ticks;
        break;
    default: halt(); return false;
    }
    // The mirrored count can fall below zero on the last tick.
    fade.ticks = std::clamp<int32_t>(fade.ticks, 0, OVERHEAD_MAP_FADE_TICKS);
    overhead_map_fade_transparencies(fade.state, fade.ticks, &fade.overlay_transparency, &fade.map_transparency);
    return started;
}

void advance_overhead_map_fade(overhead_map_fade &fade, int32_t ticks)
{
    // Negative steps are ignored. The count goes on growing once a fade is done, which does no
    // harm as it is limited below and set to 0 when the next fade starts.
    fade.ticks += std::max<int32_t>(ticks, 0);
    if (fade.ticks >= OVERHEAD_MAP_FADE_TICKS) {
        if (fade.state == _overhead_map_becoming_visible) fade.state = _overhead_map_visible;
        else if (fade.state == _overhead_map_becoming_transparent) fade.state = _overhead_map_invisible;
    }
    overhead_map_fade_transparencies(fade.state, std::min<int32_t>(fade.ticks, OVERHEAD_MAP_FADE_TICKS),
        &fade.overlay_transparency, &fade.map_transparency);
}

// Decides the slot in stages, later ones overriding earlier ones, so the order of the tests is
// part of the rule. NONE means the unit isn't drawn.
int16_t overhead_map_unit_slot(const overhead_map_unit_facts &unit)
{
    if (unit.ambient_life_class) return NONE;
    int16_t slot;
    if (unit.ambient) {
        // Ambient creatures are judged before friend or foe, so one that can be targeted shows as
        // an enemy whoever owns it.
        slot = unit.targetable_when_ambient ? _enemy_unit_color_index : _neutral_flag_color_index;
        if (unit.invisible_on_overhead_map && !unit.hunted) slot = NONE;
    } else if (unit.friendly_or_allied) {
        slot = unit.owned_and_obeying ? _friendly_unit_color_index : _neutral_unit_color_index;
    } else {
        slot = unit.enemies_shown && !unit.hidden_from_enemies ? _enemy_unit_color_index : NONE;
    }
    if (slot == NONE) return NONE;
    // Comes after the test for hidden units, so team colours recolour what is shown but reveal
    // nothing more.
    if (unit.team_colors) slot = int16_t(NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + unit.team);
    if (unit.visibility_tested && !unit.cell_visible) return NONE;
    // A unit without a team lands in the slot before the first team's.
    if (unit.network_without_local_team) slot = int16_t(NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + unit.team);
    // The hunted colour beats team colours but can't bring back a unit already ruled out.
    if (unit.hunted) slot = _neutral_flag_color_index;
    return std::clamp<int16_t>(slot, 0, MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS - 1);
}

void sort_overhead_map_blips(overhead_map_blip *blips, int16_t count)
{
    // Blips are drawn in list order, so a higher rank ends on top: friendly units cover enemies,
    // and both cover neutral ones. Team slots outside the four cases share rank 0.
    auto rank = [](int16_t slot) {
        switch (slot) {
        case _neutral_unit_color_index: return 1;
        case _neutral_flag_color_index: return 2;
        case _enemy_unit_color_index: return 3;
        case _friendly_unit_color_index: return 4;
        default: return 0;
        }
    };
    // A stable sort keeps units of equal rank in index order, so overlapping blips don't swap from
    // one update to the next.
    std::stable_sort(blips, blips + std::max<int16_t>(count, 0),
        [&](const overhead_map_blip &a, const overhead_map_blip &b) {
            return rank(a.color_index) < rank(b.color_index);
        });
}

// Sends the queued points as one command. Between commands of one stroke the last point stays in
// the queue, so the next command starts where this one ended.
void send_overhead_map_sketch_queue(overhead_map_sketch_queue &queue, bool end_of_stroke, int16_t flags,
    overhead_map_sketch_sender send)
{
    int16_t n = std::clamp<int16_t>(queue.count, 0, MAXIMUM_QUEUED_SKETCH_POINTS);
    if (n == 0) {
        // A command may carry flags alone; with neither points nor flags nothing is sent.
        if (flags) send(flags, 0, nullptr);
        return;
    }
    sketch_point2d points[MAXIMUM_POINTS_PER_SKETCH_COMMAND];
    memcpy(points, queue.points, sizeof(sketch_point2d) * size_t(n));
    // Every command closes with a break, so the array needs room for one point more than the queue
    // holds.
    points[n] = {0, 0};
    // The sketch shown here gets its break only when the stroke really ends, since its points
    // arrive one by one and not by command.
    if (end_of_stroke) submit_sketch_points_to_overhead_map(NONE, 1, &points[n]);
    send(flags, int16_t(n + 1), points);
    if (end_of_stroke) {
        queue.count = 0;
    } else {
        queue.points[0] = points[n - 1];
        queue.count = 1;
    }
}

// Thins out the pointer's trail and queues what is left. True means the point was added.
bool queue_overhead_map_sketch_point(overhead_map_sketch_queue &queue, sketch_point2d point, int32_t now,
    overhead_map_sketch_sender send)
{
    bool accept = true;
    if (queue.count > 0) {
        const sketch_point2d &last = queue.points[queue.count - 1];
        int32_t dx = int32_t(point.x) - last.x, dy = int32_t(point.y) - last.y;
        uint32_t d = isqrt(uint32_t(dx * dx + dy * dy));
        // Points too near the last one are dropped, those at a middling distance pass once a tick,
        // and far ones pass at once so that fast strokes keep their shape. The first point has
        // nothing to be compared with and passes.
        if (d <= uint32_t(MINIMUM_SKETCH_SPATIAL_OFFSET)) accept = false;
        else if (d <= uint32_t(MAXIMUM_SKETCH_SPATIAL_OFFSET) && now - queue.last_point_time < 1) accept = false;
    }
    // A queue that is already full on entry is sent first, and the new point is given up.
    if (queue.count >= MAXIMUM_QUEUED_SKETCH_POINTS) {
        send_overhead_map_sketch_queue(queue, false, 0, send);
        return false;
    }
    if (!accept) return false;
    queue.points[queue.count++] = point;
    queue.last_point_time = now;
    // Shown here at once, without waiting for the command to be sent.
    submit_sketch_points_to_overhead_map(NONE, 1, &point);
    // Sending as soon as the queue fills leaves one carried-over point in it, so the next point
    // finds room.
    if (queue.count >= MAXIMUM_QUEUED_SKETCH_POINTS) send_overhead_map_sketch_queue(queue, false, 0, send);
    return true;
}

} // namespace vesk
