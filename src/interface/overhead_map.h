// overhead_map.h: the overhead map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "units/monster_commands.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

struct action_data;

void initialize_overhead_map();

void initialize_overhead_map_for_new_game();
void dispose_overhead_map_from_old_game();
bool action_for_overhead_map(action_data *action);
void toggle_overhead_map_drawing_state();
// After a change of screen size (hardware renderer): the map keeps its zoom relative to the fitted scale.
void rezoom_overhead_map();
// The hardware renderer's zoom; the software renderer keeps scale 1.
void zoom_overhead_map(float scale);
// Whether the overhead map is fully shown (neither hidden nor fading).
bool get_overhead_map_state();
// The camera's ground trapezoid from an origin and a facing: far corners 0 and 1, near corners 2 and 3.
void get_overhead_map_view_projection_corners(world_point2d origin, angle yaw, world_point2d corners[4]);

struct view_data;
void rasterize_overhead_map(view_data *view);

struct sketch_point2d;
// The sketch shown on the map holds the last 200 points received.
inline constexpr int16_t MAXIMUM_SHOWN_SKETCH_POINTS = 200;
// Adds a teammate's points to the shown sketch (the player index names the sender; the sketch is one for all).
void submit_sketch_points_to_overhead_map(int16_t player_index, int16_t point_count, const sketch_point2d *points);
// Empties the shown sketch; forward also tells the team (an erase command).
void erase_sketch_points(boolean forward);

// The status bar's map button shows or hides the map.
void set_overhead_map_visibility(bool visible);
// The sketch button: while on, drags over the map draw a sketch for the team.
void change_sketch_mode(bool on);

// Where a press on the map points on the ground; false while the press is not on the map.
boolean get_overhead_map_click_location(world_point2d *location);

// Test seams: compiled in for the tests, not used by the game.
// The shown sketch's points, oldest first, at most maximum of them; the number shown.
int16_t get_shown_sketch_points(sketch_point2d *points, int16_t maximum);
// What the status bar last asked of the map's visibility and of sketch mode.
bool get_overhead_map_visibility_for_tests();
bool get_sketch_mode_for_tests();

// ---------- the pieces of the map, each on plain inputs

enum : int16_t {
    _overhead_map_invisible,
    _overhead_map_becoming_visible,
    _overhead_map_visible,
    _overhead_map_becoming_transparent,
};

enum : int16_t {
    _observer_color_index,
    _neutral_unit_color_index,
    _neutral_flag_color_index,
    _sketch_color_index,
    NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS,
    _friendly_unit_color_index = NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS,
    _enemy_unit_color_index,
};

inline constexpr int16_t MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS = 20;
inline constexpr int16_t OVERHEAD_MAP_FADE_TICKS = 15;
inline constexpr int16_t OVERHEAD_MAP_TRANSPARENCY = 16384;
inline constexpr int16_t OVERHEAD_MAP_UPDATE_FREQUENCY = 15;
inline constexpr int16_t MAXIMUM_OVERHEAD_MAP_WIDTH = 4096;
inline constexpr int16_t MAXIMUM_OVERHEAD_MAP_HEIGHT = 4096;
inline constexpr int16_t MAXIMUM_OVERHEAD_MAP_BLIPS = 400;
inline constexpr int16_t FLAG_ICON_WIDTH = 6;
inline constexpr int16_t MAXIMUM_QUEUED_SKETCH_POINTS = 19;
inline constexpr int16_t MINIMUM_SKETCH_SPATIAL_OFFSET = 2;
inline constexpr int16_t MAXIMUM_SKETCH_SPATIAL_OFFSET = 10;

// The visible window of a limited-visibility map, chosen from the screen size.
point2d overhead_map_window_size(int16_t screen_width, int16_t screen_height);
// The scale at which a picture of (width, height) is 154 pixels across on a 1024 x 768 screen.
float overhead_map_fitted_scale(int32_t screen_width, int32_t screen_height, int32_t width, int32_t height);
// The hardware zoom kept in bounds: below 0.5 it becomes 0.5, otherwise it is cut to the largest scale at which the
// picture fits the room; when even 0.5 does not fit, 0.5 stays so the map does not jump between frames.
float clamp_overhead_map_scale(float scale, int32_t room_width, int32_t room_height, int32_t width, int32_t height);

// A colour's 8-bit channels packed for the screen's encoding (555, 565 or 32-bit); 0 for any other.
uint32_t pack_overhead_map_color(const rgb_color &color, int16_t encoding);
rgb_color shaded_color_to_rgb_color(uint32_t entry, int16_t encoding);

// Frees slot_count little-used palette entries for the overlay colours: each freed entry's pixels are remapped to
// the closest remaining colour (never entry 0, the freed entry or one freed before it), the entry is blackened, and
// its index is written to slot_indexes. The pixels and palette change in place.
void choose_overhead_map_color_slots(byte *pixels, int32_t pixel_count, rgb_color palette[256], int16_t slot_count,
    byte slot_indexes[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS]);
// The picture's colour table: the palette packed, entry 0 black, each slot's colour at its index.
void fill_overhead_map_shading_table(const rgb_color palette[256], int16_t slot_count,
    const byte slot_indexes[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS], const rgb_color *slot_colors, int16_t encoding,
    uint32_t table[256]);
// The colour of an overlay slot in friend-and-foe colouring.
rgb_color overhead_map_slot_color(int16_t slot);

struct bitmap_data;
// Why a landscape picture cannot serve as the overhead map (written into text), or null when it can: it must be an
// 8-bit picture with a row table, no 1-bit transparency, at most 4096 each way, rows at least as wide as the picture.
const char *check_overhead_map_picture(const bitmap_data *picture, char *text, size_t text_size);
// The working image's size: the window clipped to the picture on maps with limited terrain visibility (the whole
// picture when its map does not scroll), else the picture's own size.
point2d overhead_map_working_size(int16_t picture_width, int16_t picture_height, bool limited_terrain_visibility,
    bool doesnt_scroll, point2d window);
// Picture pixels per sketch unit, so that byte coordinates cover the picture under the newer rule.
point2d overhead_map_sketch_granularity(int16_t picture_width, int16_t picture_height, bool covering_rule);

// An 8-bit picture the map pieces read and draw into; row y starts at pixels + y * bytes_per_row.
struct overhead_map_image {
    byte *pixels;
    int16_t width, height, bytes_per_row;
};

// Whether the local team has explored (or, for the current buffer, now sees) a cell.
using overhead_map_cell_test = bool (*)(int32_t cell_x, int32_t cell_y, void *context);

// Copies the picture into a working image of its size on a fully known map (rows may be padded), one block when
// neither is.
void copy_overhead_map_picture(const overhead_map_image &picture, overhead_map_image &image);
// Copies into the window the explored part of the picture around the visibility centre (in cells); returns the
// window's top-left in the picture and the shift that centres the explored part in the window. Corners are cut.
void build_limited_overhead_map_window(const overhead_map_image &picture, overhead_map_image &window,
    int32_t mesh_width, int32_t mesh_height, point2d visibility_center, overhead_map_cell_test explored, void *context,
    point2d *offset, point2d *visual_offset);

// A 6 x 6 flag icon centred on (x, y), drawn only when it fits whole; inverted draws the clear bits instead.
void draw_overhead_map_flag_icon(overhead_map_image &image, int32_t x, int32_t y, int16_t flag_type, byte color,
    bool inverted);
// A line of one colour index, clipped to the image.
void draw_overhead_map_line(overhead_map_image &image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, byte color);

// A blip: a 2 x 2 square of a colour index at an image point, drawn only when it fits whole.
void draw_overhead_map_blip(overhead_map_image &image, int32_t x, int32_t y, byte color);
// The shown sketch as lines between consecutive points, a segment with an end at (0, 0) skipped. Points are in
// sketch units of the whole picture; the window's offset is taken off so a line shows where it was drawn.
void draw_overhead_map_sketch(overhead_map_image &image, const sketch_point2d *points, int16_t count,
    point2d granularity, float scale, point2d offset, byte color);

// A capture flag's slot: a numbered flag is the local team's once that team has captured its number, else no one's.
int16_t overhead_map_flag_slot(bool numbered, int16_t owner_team, bool local_team_captured_number, int16_t local_team,
    bool team_colors);
// Whether a pointer lies on a usable point of the map: anywhere on a fully known map, else an explored pixel of the
// working image. point gets the image point.
bool is_valid_overhead_map_point(point2d pointer, point2d bounds_origin, float scale, bool limited_terrain_visibility,
    const overhead_map_image &image, point2d *point);
// The scale a zoom drag asks for with the pointer dy below the map's top, the grabbed image row origin_y; false when
// the drag is above the map.
bool overhead_map_drag_scale(int32_t dy, int32_t origin_y, float *scale);

// The two world points the camera's arrow head is drawn from to its tip B, for the central ray from A to B.
void overhead_map_arrow_head(world_point2d a, world_point2d b, world_point2d tails[2]);

// The map point of a world point, before the screen offset; true when inside a map of bounds_width x bounds_height.
bool world_to_overhead_point(world_point2d world, int32_t mesh_width, int32_t mesh_height, int32_t image_width,
    int32_t image_height, point2d offset, float scale, int32_t bounds_width, int32_t bounds_height, point2d *result);
// The world point under a pointer on the map (bounds' left and top, the display size, the window offset).
world_point2d overhead_map_click_to_world(point2d pointer, point2d bounds_origin, point2d offset, float scale,
    int32_t display_width, int32_t display_height, int32_t mesh_width, int32_t mesh_height);

// The transparencies of the picture and of what is drawn over it for a fade state and its ticks.
void overhead_map_fade_transparencies(int16_t state, int32_t ticks, uint16_t *overlay, uint16_t *map);

// The map's fade: its state, the ticks into the current fade and the transparencies that follow from them.
struct overhead_map_fade {
    int16_t state;
    int32_t ticks;
    uint16_t overlay_transparency, map_transparency;
};
// Shows or hides; a reversal during a fade continues from the mirrored point. Returns whether a fade-in started
// from hidden (the picture is then rebuilt at the next drawing).
bool set_overhead_map_fade_visibility(overhead_map_fade &fade, bool visible);
// Moves the fade on by ticks; a fade of 15 ticks or more ends.
void advance_overhead_map_fade(overhead_map_fade &fade, int32_t ticks);

// What the blip list knows of a unit, gathered by its caller from the unit, its definition and the game.
struct overhead_map_unit_facts {
    bool ambient_life_class;         // the class of ambient life: never shown
    bool ambient;                    // an ambient unit (the extra flag)
    bool targetable_when_ambient;    // its definition's rule
    bool invisible_on_overhead_map;  // its definition's rule
    bool hunted;                     // a hunted creature of a hunting game
    bool friendly_or_allied;         // friendly to the local player, or of an allied team
    bool owned_and_obeying;          // owned by the local player and not ignoring commands
    bool enemies_shown;              // the game shows enemies on the map, or a replay of a game that was not solo
    bool hidden_from_enemies;        // wholly under media, invisible on the map, or fading out transparent
    bool team_colors;                // team colouring
    int16_t team;                    // NONE without one
    bool visibility_tested;          // the limited visibility option, and the unit of the local team or not allied
    bool cell_visible;               // its cell lies in the mesh and is now visible
    bool network_without_local_team; // a network game the local player watches without a team
};
// The unit's colour slot, or NONE when it gets no blip.
int16_t overhead_map_unit_slot(const overhead_map_unit_facts &unit);

struct overhead_map_blip {
    int16_t object_index;
    int16_t color_index;
};
// Orders blips so that friendly ones are drawn last: other slots, then neutral units, flags, enemies, friends.
void sort_overhead_map_blips(overhead_map_blip *blips, int16_t count);

// The sketch points of a stroke not yet sent to the team.
struct overhead_map_sketch_queue {
    int16_t count;
    sketch_point2d points[MAXIMUM_QUEUED_SKETCH_POINTS];
    int32_t last_point_time;
};
// Sends points (the last one ending the command) with flags; the overhead map's own sender queues a command.
using overhead_map_sketch_sender = void (*)(int16_t flags, int16_t point_count, const sketch_point2d *points);
// One pointer position of a held stroke at local time now; shows and queues it when it moved far enough. Returns
// whether the point was accepted.
bool queue_overhead_map_sketch_point(overhead_map_sketch_queue &queue, sketch_point2d point, int32_t now,
    overhead_map_sketch_sender send);
// Sends what is queued; the end of a stroke empties the queue, otherwise it restarts with the last point sent.
void send_overhead_map_sketch_queue(overhead_map_sketch_queue &queue, bool end_of_stroke, int16_t flags,
    overhead_map_sketch_sender send);

} // namespace vesk
