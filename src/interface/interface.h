// interface.h: the interface definition, mouse cursor and interface effects.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "foundation/upcalls.h"
#include "interface/anylogue.h"
#include "interface/control_bar.h"
#include "interface/game_hints.h"
#include "interface/quit_dialog.h"
#include "interface/status_bar.h"
#include "interface/unit_trading.h"

namespace vesk {


struct dialog_data;
struct rectangle2d;
struct rgb_color;

// The interface definition ('inte'): the collection of the interface images and the interface's font tags. Version 1;
// a change of the record changes its size check, its code table and the writer in tools/content together.
inline constexpr tag INTERFACE_DEFINITION_GROUP_TAG = INTERFACE_GROUP_TAG;
inline constexpr int32_t INTERFACE_DEFINITION_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_INTERFACE_DEFINITIONS_PER_MAP = 1;
inline constexpr int16_t NUMBER_OF_INTERFACE_FONTS = 6;
inline constexpr int16_t MAXIMUM_NUMBER_OF_INTERFACE_FONTS = 8;
inline constexpr int16_t NUMBER_OF_PRELOADED_INTERFACE_FONTS = 3;

enum : int16_t {
    _system_font,
    _screen_font_high_resolution_tag,
    _screen_font_low_resolution_tag,
    _narration_header_font_tag,
    _narration_body_font_tag,
    _narration_caption_font_tag,
};

struct interface_definition {
    tag collection_tag;
    tag font_tags[MAXIMUM_NUMBER_OF_INTERFACE_FONTS]; // slots 0..5 are used
    int16_t unused[100];
    // Run time.
    int16_t font_indexes[MAXIMUM_NUMBER_OF_INTERFACE_FONTS];
    int16_t collection_index;
    int16_t color_table_index;
};
static_assert(sizeof(interface_definition) == 256);
inline constexpr byte_swap_code interface_definition_byte_swapping_data[] = {_begin_bs_array, 1, _4byte,
    _begin_bs_array, 8, _4byte, _end_bs_array, 200, 16, 4, _end_bs_array};
static_assert(byte_swap_codes_measure(interface_definition_byte_swapping_data, sizeof(interface_definition)));

extern definition_globals interface_definitions;
void interface_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_interface_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
int32_t get_interface_definition_tag_header_user_data(const interface_definition *definition);
const interface_definition *get_default_interface_definition();

// Sequences of the interface collection.
enum : int16_t {
    _interface_sequence_destination_marker,
    _interface_sequence_waypoint_marker,
    _interface_sequence_attack_marker,
    _interface_sequence_mouse_cursors,
    _interface_sequence_impassable_destination_marker,
};

// The interface colours, each an entry of the interface collection's colour table.
enum : int16_t {
    _interface_color_black,
    _interface_color_band_selection,
    _interface_color_friendly_unit,
    _interface_color_enemy_unit,
    _interface_color_allied_unit,
    _interface_color_inanimate_object,
    _interface_color_overhead_map_observer,
    _interface_color_overhead_map_friendly_unit,
    _interface_color_overhead_map_enemy_unit,
    _interface_color_overhead_map_allied_unit,
    _interface_color_overhead_map_flag,
    _interface_color_overhead_map_sketch,
    _interface_color_positive_vitality_bar_colors,
    _interface_color_negative_vitality_bar_colors = _interface_color_positive_vitality_bar_colors + 22,
    _interface_color_font = _interface_color_negative_vitality_bar_colors + 22,
    NUMBER_OF_INTERFACE_COLORS,
    NUMBER_OF_VITALITY_BAR_COLORS = 22,
};
static_assert(_interface_color_negative_vitality_bar_colors == 34 && NUMBER_OF_INTERFACE_COLORS == 57);

// Bitmaps of the interface collection: pixel i of the first, counted from its first byte, is the colour-table
// index of interface colour i.
enum : int16_t { _interface_bitmap_color_table, _interface_bitmap_background_tile };

// The interface collection and the colour table added to it; NONE while the map has none.
// Bitmap bitmap_index of the interface collection; null when it has none.
struct bitmap_data;
bitmap_data *get_interface_bitmap(int16_t bitmap_index);
// The unshaded shading table of the interface collection and its colour table; null while there is none.
const byte *get_interface_shading_tables();
int16_t get_interface_collection();
int16_t get_interface_color_table_index();
// Names the interface collection and its colour table (the interface definition's post-process; tests).
void set_interface_collection(int16_t collection_index, int16_t color_table_index);
// The colour-table index of an interface colour; 0 for an index outside the colours or beyond the first bitmap.
int16_t get_interface_color_index(int16_t index);
// Fills color with that colour-table entry (entry 0 where the index names none) and returns it.
rgb_color *get_interface_color(int16_t index, rgb_color *color);

void initialize_interface();
// The font index of interface font 0..5; NONE for another number or a font that cannot be loaded.
int16_t get_interface_font_index(int16_t font);

// False, with "Data Missing" pending, when the map's interface definition cannot be loaded.
boolean initialize_interface_for_new_map(tag interface_tag);
void dispose_interface_from_old_map();
void close_postgame_report_dialog();
void handle_preferences_dialog(boolean from_running_game);
// Set by the epilogue when the next level's first tick is to autosave.
extern boolean autosave_for_new_level_hack;

struct view_data;
struct mesh_region;
struct render_surface_list;
// The interface's overlays in the world (a pre-render effect) and its effects over the finished frame.
void build_interface_overlay_surface_list(view_data *view, mesh_region *region, render_surface_list *surfaces);
void rasterize_interface_effects(view_data *view);
struct world_point3d;
// Projects a world point with the view's camera; the result is truncated toward zero.
void world_point_to_screen_point(const view_data *view, const world_point3d *world_point, point2d *screen_point);
// One facing arrow from start in direction theta, into the view's screen bitmap.
void draw_facing_arrow(view_data *view, const world_point3d *start, uint16_t theta);

// Test seams: compiled in for the tests, not used by the game.
// The dialogs the bars' getters answer while the bars have none of their own; null for none.
void set_bar_dialogs_for_tests(dialog_data *status_bar, dialog_data *control_bar);

} // namespace vesk
