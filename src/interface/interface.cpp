// interface.cpp: the interface definition, mouse cursor and interface effects.

#include "interface/interface.h"

#include "dialogs/bitmap_dialogs.h"
#include "render/render_rasterize.h"
#include "render/render_scene.h"

#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"

namespace vesk {

// Least version: the interface is not built yet, so there is nothing to set up.
void initialize_interface()
{
    register_prerender_effect(-1, build_interface_overlay_surface_list);
    register_postrasterization_effect(0, rasterize_interface_effects);
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_interface_for_new_map(tag /*interface_tag*/)
{
}

void dispose_interface_from_old_map()
{
}

void open_unit_trading_dialog()
{
}

namespace {

int32_t overhead_map_button_pushes = 0;

} // namespace

// Least version: the status bar has no buttons yet, so a press is only counted.
void push_overhead_map_button(int16_t)
{
    overhead_map_button_pushes++;
}

int32_t get_overhead_map_button_pushes()
{
    return overhead_map_button_pushes;
}

void position_unit_trading_dialog()
{
}

void close_unit_trading_dialog()
{
}

void dispose_unit_trading_dialog()
{
}

void initialize_status_bar_for_new_map()
{
}

void initialize_control_bar_for_new_map()
{
}

void dispose_status_bar_from_old_map()
{
}

void dispose_control_bar_from_old_map()
{
}

// Least version: the bars are not built, so only whether each is wanted shown is kept; neither has bounds of its
// own.
static boolean status_bar_shown;
static int16_t control_bar_shown;

void set_status_bar_visible(boolean visible)
{
    status_bar_shown = visible;
}

void set_control_bar_visible(boolean visible)
{
    control_bar_shown = visible ? 1 : 0;
}

// Until the bars open dialogs of their own, only a test names them.
static dialog_data *status_bar_dialog_for_tests, *control_bar_dialog_for_tests;

// A bar dialog a test names lends the bar its bounds.
boolean status_bar_visible(rectangle2d *bounds)
{
    if (bounds) *bounds = status_bar_dialog_for_tests ? status_bar_dialog_for_tests->bounds : rectangle2d{0, 0, 0, 0};
    return status_bar_shown;
}

int16_t control_bar_visible(rectangle2d *bounds)
{
    if (bounds) *bounds = {0, 0, 0, 0};
    return control_bar_shown;
}

void set_bar_dialogs_for_tests(dialog_data *status_bar, dialog_data *control_bar)
{
    status_bar_dialog_for_tests = status_bar;
    control_bar_dialog_for_tests = control_bar;
}

// Least version: the bars open no dialogs yet, so there is none to name but a test's.
dialog_data *get_status_bar_dialog()
{
    return status_bar_dialog_for_tests;
}

// Least version: as the status bar's.
dialog_data *get_control_bar_dialog()
{
    return control_bar_dialog_for_tests;
}

void update_control_bar()
{
}

void update_status_bar()
{
}

void cache_endgame_state(int16_t /*endgame_state*/)
{
}

// Least version: without a status bar there is no button to press.
boolean push_help_button()
{
    return false;
}

// Least version: without a status bar there is no button to press.
boolean push_pause_button()
{
    return false;
}

// Least version: no hints dialog exists yet.
boolean game_hints_dialog_is_open()
{
    return false;
}

void close_postgame_report_dialog()
{
}

void close_quit_dialog()
{
}

void close_hints_dialog()
{
}

void handle_preferences_dialog(boolean /*from_running_game*/)
{
}

void display_mesh_prologue(tag /*mesh*/)
{
}

void display_mesh_epilogue(tag /*mesh*/, boolean /*solo_postgame*/)
{
}

void mark_next_level_as_visited(tag /*mesh*/)
{
}

boolean autosave_for_new_level_hack;

// Least version: no interface definition names its fonts yet, so fonts 0..5 are the demo folder's 'ifn0'..'ifn5'.
int16_t get_interface_font_index(int16_t font)
{
    if (font < 0 || font > 5) return int16_t(NONE);
    return font_tag_to_font_index(make_tag("ifn0") + tag(font));
}

} // namespace vesk

namespace vesk {

// Least version: the unit trading dialog is not built, so it is never shown.
boolean unit_trading_dialog_visible(rectangle2d *)
{
    return false;
}

// Least version: the interface's overlays are not built yet, so there is nothing over the world to draw.
void build_interface_overlay_surface_list(view_data *, mesh_region *, render_surface_list *)
{
}

// Least version: the interface effects are not built yet, so there is nothing over the frame to draw.
void rasterize_interface_effects(view_data *)
{
}

} // namespace vesk

namespace vesk {

namespace {

struct interface_globals {
    int16_t collection_index;
    int16_t color_table_index;
};

// Least version: the interface definition kind is not loaded yet, so the interface collection is none until
// set_interface_collection names one, as the definition's post-process will.
interface_globals interface_state = {NONE, NONE};

} // namespace

int16_t get_interface_collection()
{
    return interface_state.collection_index;
}

int16_t get_interface_color_table_index()
{
    return interface_state.color_table_index;
}

void set_interface_collection(int16_t collection_index, int16_t color_table_index)
{
    interface_state = {collection_index, color_table_index};
}

int16_t get_interface_color_index(int16_t index)
{
    if (index < 0 || index >= NUMBER_OF_INTERFACE_COLORS || interface_state.collection_index == NONE) return 0;
    const bitmap_data *bitmap = get_bitmap(interface_state.collection_index, _interface_bitmap_color_table);
    // Only a plain 8-bit image holds its pixels from the first byte of its first row on.
    if (!bitmap || bitmap->pixel_upshift != 0 || bitmap->bytes_per_row < bitmap->width || !bitmap->row_addresses[0])
        return 0;
    if (index >= int32_t(bitmap->width) * int32_t(bitmap->height)) return 0;
    return bitmap->row_addresses[0][index];
}

rgb_color *get_interface_color(int16_t index, rgb_color *color)
{
    *color = {};
    const color_table *table = interface_state.collection_index == NONE
        ? nullptr
        : get_color_table(interface_state.collection_index);
    if (table) *color = table->colors[get_interface_color_index(index)];
    return color;
}

} // namespace vesk
