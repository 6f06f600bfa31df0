// status_bar.cpp: the status bar: its layout stretched from 640 pixels, the selection's or the game's texts, and its
// buttons for pausing, help, the overhead map and sketching.

#include "interface/status_bar.h"

#include <cstdio>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/monster_status_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/console.h"
#include "interface/console_menu.h"
#include "interface/game_hints.h"
#include "interface/overhead_map.h"
#include "interface/quit_dialog.h"
#include "interface/selection.h"
#include "interface/selection_descriptions.h"
#include "interface/selection_modes.h"
#include "interface/selection_private.h"
#include "units/player_statistics.h"
#include "world/mesh.h"

namespace vesk {

namespace {

// Keeps one dialog across the top of the screen that shows either the selected units or the
// running game's scoring and rules. Creating it for a map records its height and shape
// collections, then lays it out; the same layout step runs again when the resolution changes and
// ends with a forced refresh. After that, update_status_bar is the regular refresh and rewrites
// texts only when the selection or the mission text has changed. Clicks and the push functions
// both work on the dialog's items, and the handler turns an item into its action. All of it shares
// the single status_bar record, which disposal resets.
constexpr int32_t MAXIMUM_STATUS_TEXT_LENGTH = 256;

// State of the bar for one map. The dialog pointer is null while no bar exists, and most entry
// points test it first. The height is kept from the dialog as loaded, because the layout changes
// only the width.
struct status_bar_data {
    dialog_data *status_bar;
    int16_t collection_index;
    int16_t exp_collection_index;
    int16_t height;
    int16_t visible;
    // The map button's pressed look is written from this flag, so the two have to change together,
    // as the handler does.
    char map_visible;
    // Set after the first update has decided whether to open the map, so a later layout or refresh
    // does not open it again after the player has closed it.
    char map_initially_opened;
    // Makes the next update rewrite the selection fields and the rules text even if neither
    // reports a change.
    char force_update;
};

// Bits, so they combine. An item with _move_entire keeps its width and shifts; one with
// _move_right_edge alone keeps its left edge and grows. _is_button marks items that have a second,
// original rectangle to be moved along with the item's bounds.
enum : byte { _is_button = 1, _move_entire = 2, _move_right_edge = 4 };

// One item's stretch rule with the rectangles it had before any stretching. The original bounds
// are filled for buttons only. The rectangles mean nothing until initialized is set.
struct cached_control_position_data {
    char item_index;
    char flags;
    int16_t initialized;
    rectangle2d starting_bounds;
    rectangle2d starting_original_bounds;
};

status_bar_data status_bar = {nullptr, NONE, NONE, 0, 0, 0, 0, 0};

// The first layout of the run is the one every later layout stretches from.
cached_control_position_data status_bar_control_positions[] = {
    {_pause_item, _is_button | _move_entire, 0, {}, {}},
    {_name_item, _move_right_edge, 0, {}, {}},
    {_description_item, _move_right_edge, 0, {}, {}},
    {_map_item, _is_button | _move_entire, 0, {}, {}},
    {_eraser_item, _is_button | _move_entire, 0, {}, {}},
    {_sketch_item, _is_button | _move_entire, 0, {}, {}},
    {_game_scoring_item, _move_right_edge, 0, {}, {}},
    {_game_rules_item, _move_right_edge, 0, {}, {}},
    {_help_item, _is_button | _move_entire, 0, {}, {}},
};

dialog_data *status_bar_dialog_for_tests;
int16_t collection_index_for_tests = NONE, exp_collection_index_for_tests = NONE;
int32_t overhead_map_button_pushes;

// Gives NONE while the collection definitions are not loaded, instead of searching an absent
// table. Callers such as bar_color then have to cope with NONE.
int16_t find_collection(tag collection_tag)
{
    if (collection_definitions.count == NONE || !collection_definitions.definitions) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection_tag, false, false);
}

bool networked_game()
{
    return game_.type == _game_type_networked;
}

// A network game, or a replay of one.
bool networked_game_or_its_replay()
{
    return networked_game() || (game_.type == _game_type_replay && !game_is_solo_replay());
}

// The rules item shows the console's mission text, and only for network games or their replays;
// custom scoring rules it out even there.
bool rules_text_wanted()
{
    return networked_game_or_its_replay() && game_.scoring != _game_scoring_custom;
}

rgb_color bar_color(int16_t color_index)
{
    // White is the fallback, and stays if the bar has no collection to read colours from.
    rgb_color color = {65535, 65535, 65535, 0};
    if (status_bar.collection_index != NONE) {
        get_rgb_color_from_sequence(status_bar.collection_index, _status_bar_elements_sequence_colors, color_index,
            &color);
    }
    return color;
}

bool button_is_down(int16_t item_id)
{
    return get_button_control_state(status_bar.status_bar, item_id) != 0;
}

void set_item_art(int16_t item_id, int16_t sequence_index)
{
    set_button_control_shape(status_bar.status_bar, item_id, status_bar.collection_index, sequence_index);
}

// Brings the button in line with map_visible. It is needed after a new layout as well as after a
// click, since the flag outlives a change of resolution.
void show_map_button_state()
{
    set_item_art(_map_item, _status_bar_elements_sequence_up_facing_map_arrow);
    set_button_control_state(status_bar.status_bar, _map_item, status_bar.map_visible ? 1 : 0);
}

// Spreads the extra width over the items. With a 640 pixel layout on a 1024 pixel bar, extra is
// 384: a button at 600 to 630 goes to 984 to 1014, while a text at 100 to 400 becomes 100 to 784.
// A narrower bar gives a negative extra and pulls the edges left.
void stretch_items(dialog_data *dialog)
{
    const int16_t extra = int16_t(dialog->bounds.right - dialog->bounds.left - STATUS_BAR_LAYOUT_WIDTH);
    for (cached_control_position_data &position : status_bar_control_positions) {
        const int16_t item = position.item_index;
        if (!find_control(dialog, item)) continue;
        const bool button = position.flags & _is_button;
        // Recorded once per item and kept even when the bar is disposed. An item missing from the
        // dialog is skipped above and stays unrecorded until a dialog has it.
        if (!position.initialized) {
            get_dialog_item_bounds(dialog, item, &position.starting_bounds);
            if (button) get_button_control_original_bounds(dialog, item, &position.starting_original_bounds);
            position.initialized = true;
        }
        // Work on copies, so the shift is always measured from the first layout. Going from 1024
        // to 1280 pixels must give 640 from the start, not 384 plus 640.
        rectangle2d bounds = position.starting_bounds, original = position.starting_original_bounds;
        bounds.right = int16_t(bounds.right + extra);
        original.right = int16_t(original.right + extra);
        if (position.flags & _move_entire) {
            bounds.left = int16_t(bounds.left + extra);
            original.left = int16_t(original.left + extra);
        }
        if (button) set_button_control_original_bounds(dialog, item, &original);
        set_dialog_item_bounds(dialog, item, &bounds);
    }
}

// Lays out an existing dialog; called for a new map and again for each new resolution, so its
// steps must bear repeating. The dialog, height and collection index must already be set.
void initialize_status_bar_dialog()
{
    dialog_data *dialog = status_bar.status_bar;
    rectangle2d screen;
    get_screen_bounds(&screen);
    // 1.
    const rectangle2d bounds = {0, 0, status_bar.height, int16_t(screen.right - screen.left)};
    // The full screen width has to be in place before stretch_items, which works out its extra
    // pixels from the dialog's bounds.
    move_dialog(dialog, &bounds);
    set_dialog_background(dialog, status_bar.collection_index, _status_bar_elements_sequence_background_tiles);

    // 2.
    if (find_control(dialog, _portrait_frame_item)) {
        rectangle2d original;
        get_button_control_original_bounds(dialog, _portrait_frame_item, &original);
        set_dialog_item_bounds(dialog, _portrait_frame_item, &original);
        if (control_data *control = find_control(dialog, _portrait_frame_item)) {
            control->flags |= _control_has_no_delay_flag;
        }
        // No portrait yet, just the frame; the forced update at the end puts in the portrait of
        // the current selection.
        set_button_control_shape(dialog, _portrait_frame_item, NONE, NONE);
        set_button_control_frame_shape(dialog, _portrait_frame_item, status_bar.collection_index,
            _status_bar_elements_sequence_portrait_frame);
    }
    set_item_art(_pause_item, _status_bar_elements_sequence_pause_button);
    set_item_art(_help_item, _status_bar_elements_sequence_help_button);
    set_item_art(_eraser_item, _status_bar_elements_sequence_eraser_button);
    set_item_art(_sketch_item, _status_bar_elements_sequence_sketch_button);

    // 3.
    set_button_transparency(dialog, _map_item, (game_.option_flags & _game_option_allow_overhead_map_flag) ? 0 : 43690);
    set_dialog_cancel_item(dialog, _pause_item);
    // Narrower than the test for the rules text: a replay of a network game can show the rules but
    // gets no sketching tools.
    if (!networked_game()) {
        bitmap_set_item_visible(dialog, _eraser_item, false);
        bitmap_set_item_visible(dialog, _sketch_item, false);
    }

    // 4. The difficulty's name is text of the tags, so it is an argument, never a format.
    const char *difficulty = get_string_from_list(string_list_tag_to_string_index(DIFFICULTY_LEVEL_STRING_LIST_TAG),
        game_.difficulty_level);
    const char *scoring = get_game_scoring_string();
    char text[MAXIMUM_STATUS_TEXT_LENGTH];
    // Either string may be null and then prints as empty. A result longer than the buffer is cut
    // off, still terminated.
    snprintf(text, sizeof(text), "%s  (%s)", scoring ? scoring : "", difficulty ? difficulty : "");
    const int16_t font = NONE; // the layout's
    const rgb_color scoring_color = bar_color(_status_bar_color_scoring);
    const rgb_color rules_color = bar_color(_status_bar_color_rules);
    const rgb_color description_color = bar_color(_status_bar_color_description);
    const rgb_color name_color = bar_color(_status_bar_color_name);
    const uint32_t wrapped = _draw_string_wrap_flag | _draw_string_shadow_flag
        | _draw_string_prevent_partial_vertical_clipping_flag;
    set_bitmap_dialog_static_item_text(dialog, _game_scoring_item, text);
    set_dialog_static_item_text_appearance(dialog, _game_scoring_item, font, 1, &scoring_color,
        _draw_string_shadow_flag);
    set_dialog_static_item_text_appearance(dialog, _game_rules_item, font, 0, &rules_color, wrapped);
    set_dialog_static_item_text_appearance(dialog, _description_item, font, 0, &description_color, wrapped);
    set_status_data_color(dialog, _name_item, &name_color);

    // 5.
    show_map_button_state();
    // 6.
    stretch_items(dialog);
    // 7.
    set_dialog_visible(dialog, status_bar.visible != 0);
    // The selection may not have changed since the last refresh, so without the flag the newly
    // laid out items could keep stale texts and visibility.
    status_bar.force_update = true;
    update_status_bar();
}

// Copies the selection's details into the name, description and portrait items, then uses the
// portrait to choose between the unit view and the game view. One text buffer and one set of shape
// variables serve several queries, so each result must be handed on before the next query
// overwrites it.
void update_selection_fields(dialog_data *dialog)
{
    char text[MAXIMUM_STATUS_TEXT_LENGTH];
    set_status_data_random_seed(dialog, _name_item, get_selection_random_seed());
    get_selection_name_string(text, sizeof(text));
    set_status_data_name(dialog, _name_item, text);
    // Without this, a selection that has no type could show the name still lying in the shared
    // buffer.
    if (!get_selection_type_string(text, sizeof(text))) text[0] = 0;
    set_status_data_type(dialog, _name_item, text);
    int16_t experience, battles_survived, allegiance;
    get_selection_experience(&experience, &battles_survived, &allegiance);
    set_status_data_experience(dialog, _name_item, experience, battles_survived, allegiance);
    int16_t count, collection, sequence, shading;
    get_selection_ammunition(&count, &collection, &sequence, &shading);
    set_status_data_ammunition(dialog, _name_item, count, collection, sequence, shading);
    get_selection_item(&collection, &sequence, &shading, &count);
    set_status_data_item(dialog, _name_item, collection, sequence, shading, count);
    get_selection_description_string(text, sizeof(text));
    set_bitmap_dialog_static_item_text(dialog, _description_item, text);

    int16_t portrait_collection, portrait_sequence;
    const rgb_color *colors;
    get_selection_portrait(&portrait_collection, &portrait_sequence, &colors);
    // The two sets of items exclude each other: with a portrait the unit items show and the
    // scoring and rules hide; without one it is the reverse, the rules also needing
    // rules_text_wanted.
    const bool portrait = portrait_collection != NONE;
    set_button_control_replacement_colors(dialog, _portrait_frame_item, colors);
    set_button_control_shape(dialog, _portrait_frame_item, portrait_collection, portrait_sequence);
    bitmap_set_item_visible(dialog, _name_item, portrait);
    bitmap_set_item_visible(dialog, _description_item, portrait);
    bitmap_set_item_visible(dialog, _portrait_frame_item, portrait);
    bitmap_set_item_visible(dialog, _game_scoring_item, !portrait);
    bitmap_set_item_visible(dialog, _game_rules_item, !portrait && rules_text_wanted());
}

// Only ever hides the rules item; showing it is left to update_selection_fields. The item gives
// way while the console itself displays the mission text. The text is refreshed even when hidden,
// so it is current when the item reappears, and the dirty mark is then cleared.
void update_rules_text(dialog_data *dialog)
{
    if (!rules_text_wanted()) {
        bitmap_set_item_visible(dialog, _game_rules_item, false);
    } else if (bitmap_get_item_visible(dialog, _game_rules_item) && console_mission_text_is_visible()) {
        bitmap_set_item_visible(dialog, _game_rules_item, false);
    }
    const char *mission = get_console_mission_text();
    set_bitmap_dialog_static_item_text(dialog, _game_rules_item, mission ? mission : "");
    set_console_mission_text_dirty(false);
}

// Runs the action of an item. Pause, help and sketch act on the button's state, so down opens or
// starts and up closes or stops. The map instead flips its own flag and then sets the button from
// it.
void status_bar_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *)
{
    switch (item_id) {
    case _pause_item:
        if (button_is_down(_pause_item)) open_quit_dialog();
        else dispose_quit_dialog();
        break;
    case _name_item: change_selection_mode(_selection_mode_rename); break;
    case _portrait_frame_item: point_observer_at_current_selection(false); break;
    case _map_item:
        status_bar.map_visible = !status_bar.map_visible;
        show_map_button_state();
        // Sketching needs the map, so closing the map also releases the sketch button.
        if (!status_bar.map_visible) set_button_control_state(dialog, _sketch_item, 0);
        set_overhead_map_visibility(status_bar.map_visible != 0);
        break;
    case _eraser_item: erase_sketch_points(true); break;
    case _sketch_item:
        change_sketch_mode(button_is_down(_sketch_item));
        // Sketching opens the map.
        if (!button_is_down(_map_item)) press_item(dialog, nullptr, _map_item);
        break;
    case _help_item:
        if (button_is_down(_help_item)) open_game_hints_dialog(game_.type == _game_type_local);
        else close_game_hints_dialog();
        break;
    default: break;
    }
}

// Keeps the pause and help dialogs from overlapping: pause gives false while the hints are open,
// help gives false while the quit dialog is open or the console is taking input. Other items give
// true.
boolean status_bar_dialog_inhibitor_proc(dialog_data *, int16_t item_id)
{
    switch (item_id) {
    case _pause_item: return !game_hints_dialog_is_open();
    case _help_item: return !quit_dialog_is_open() && get_console_input_state() != _console_input_active;
    default: return true;
    }
}

boolean push_item(int16_t item_id)
{
    dialog_data *dialog = status_bar.status_bar;
    if (!VESK_CHECK(_assertion_plain, dialog, "status_bar.status_bar", nullptr)) return false;
    return press_item(dialog, nullptr, item_id);
}

} // namespace

// Expects the previous map's bar to have been disposed; with one still present it stops at the
// check. The height must be taken before the layout, which uses it to size the dialog.
void initialize_status_bar_for_new_map()
{
    if (!VESK_CHECK(_assertion_plain, !status_bar.status_bar, "!status_bar.status_bar", nullptr)) return;
    status_bar.collection_index = find_collection(STATUS_BAR_COLLECTION_TAG);
    status_bar.exp_collection_index = find_collection(STATUS_BAR_EXP_COLLECTION_TAG);
    status_bar.status_bar = new_dialog(file_tag(STATUS_BAR_DIALOG_TAG), status_bar_dialog_handler_proc,
        status_bar_dialog_inhibitor_proc, NONE,
        _dialog_has_bevel_flag | _dialog_is_hcentered_flag | _dialog_bottom_zorder_flag);
    if (!status_bar.status_bar) return;
    status_bar.height = int16_t(status_bar.status_bar->bounds.bottom - status_bar.status_bar->bounds.top);
    initialize_status_bar_dialog();
}

void dispose_status_bar_from_old_map()
{
    if (status_bar.status_bar) dispose_dialog(status_bar.status_bar);
    // Clears the visibility and the opened-once mark too, so the next map decides afresh whether
    // to open the overhead map.
    status_bar = {nullptr, NONE, NONE, 0, 0, 0, 0, 0};
}

void update_status_bar_for_new_resolution()
{
    if (status_bar.status_bar) initialize_status_bar_dialog();
}

// Does nothing without a bar. The selection fields go before the rules text: the former may show
// the rules item, and the latter must then be able to hide it again when the console is displaying
// the same text.
void update_status_bar()
{
    dialog_data *dialog = status_bar.status_bar;
    if (!dialog) return;
    // 1.
    if (!status_bar.map_initially_opened) {
        const mesh_header *header = get_mesh_header();
        if (!(header && (header->flags & _mesh_leaves_overhead_map_closed_flag))) {
            // The button toggles, so pressing it while the map is already open would close it. A
            // missing mesh header counts as leave to open.
            if (!button_is_down(_map_item)) press_item(dialog, nullptr, _map_item);
        }
        status_bar.map_initially_opened = true;
    }
    // 2.
    if (status_bar.force_update || selection_changed()) update_selection_fields(dialog);
    // 3.
    if (status_bar.force_update || console_mission_text_is_dirty()) update_rules_text(dialog);
    // 4.
    status_bar.force_update = false;
}

// The flag and the preference are stored even when no bar exists; the layout of a bar created
// later applies the flag. Showing forces a refresh at the next update, hiding cancels a pending
// one.
void set_status_bar_visibility(boolean visible)
{
    if (status_bar.status_bar) set_dialog_visible(status_bar.status_bar, visible);
    status_bar.visible = visible ? 1 : 0;
    status_bar.force_update = visible ? 1 : 0;
    if (visible) game_preferences.flags |= _game_pref_status_bar_visible_flag;
    else game_preferences.flags &= ~uint32_t(_game_pref_status_bar_visible_flag);
}

// The result is the visibility flag alone. The bounds are written only if there is also a dialog,
// and are otherwise left as the caller passed them; null is accepted. For a real bar the bottom
// comes from the stored height.
boolean status_bar_visible(rectangle2d *bounds)
{
    dialog_data *dialog = get_status_bar_dialog();
    if (dialog && status_bar.visible && bounds) {
        get_dialog_bounds(dialog, bounds);
        if (status_bar.status_bar) bounds->bottom = int16_t(bounds->top + status_bar.height);
    }
    return status_bar.visible != 0;
}

// On and off are requests for a state: if the map button is already there, nothing is pressed and
// the result is false. Any other mode toggles. The counter goes up on every call, including those
// that press nothing.
boolean push_overhead_map_button(int16_t push_mode)
{
    overhead_map_button_pushes++;
    dialog_data *dialog = status_bar.status_bar;
    if (!VESK_CHECK(_assertion_plain, dialog, "status_bar.status_bar", nullptr)) return false;
    const bool down = button_is_down(_map_item);
    if ((push_mode == _push_mode_on && down) || (push_mode == _push_mode_off && !down)) return false;
    return push_item(_map_item);
}

boolean push_pause_button()
{
    return push_item(_pause_item);
}

boolean push_help_button()
{
    return push_item(_help_item);
}

boolean any_ingame_dialogs_open()
{
    return quit_dialog_is_open() || game_hints_dialog_is_open();
}

dialog_data *get_status_bar_dialog()
{
    return status_bar.status_bar ? status_bar.status_bar : status_bar_dialog_for_tests;
}

boolean is_status_bar(const dialog_data *dialog)
{
    // The null test matters when no bar exists, as two null pointers would otherwise compare
    // equal.
    return dialog && dialog == get_status_bar_dialog();
}

int16_t get_status_bar_height()
{
    return status_bar.height;
}

int16_t get_status_bar_collection_index()
{
    return status_bar.status_bar ? status_bar.collection_index : collection_index_for_tests;
}

int16_t get_status_bar_exp_collection_index()
{
    return status_bar.status_bar ? status_bar.exp_collection_index : exp_collection_index_for_tests;
}

void set_status_bar_dialog_for_tests(dialog_data *dialog)
{
    status_bar_dialog_for_tests = dialog;
}

void set_status_bar_collections_for_tests(int16_t collection_index, int16_t exp_collection_index)
{
    collection_index_for_tests = collection_index;
    exp_collection_index_for_tests = exp_collection_index;
}

// Makes the next layout record its own starting rectangles, so one test's dialog does not set the
// positions for another's.
void reset_status_bar_positions_for_tests()
{
    for (cached_control_position_data &position : status_bar_control_positions) position.initialized = false;
}

int32_t get_overhead_map_button_pushes()
{
    return overhead_map_button_pushes;
}

} // namespace vesk
