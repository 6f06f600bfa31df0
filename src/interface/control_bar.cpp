// control_bar.cpp: the control bar: its command and formation buttons laid out by priority, and the inventory row.

#include "interface/control_bar.h"

#include <algorithm>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/console.h"
#include "interface/selection.h"
#include "interface/selection_descriptions.h"
#include "interface/selection_modes.h"
#include "interface/selection_orders.h"
#include "interface/selection_private.h"
#include "units/players.h"

namespace vesk {

namespace {

// Runs one dialog along the bottom of the screen and turns clicks on its items into orders for the
// selection. Map start copies the default mapping table, opens the dialog and lays it out, keeping
// the highest priority level whose buttons fit the width. After that the same dialog shows either
// the command buttons or the inventory row, and the frame update refreshes whichever is up. The
// functions share control_bar and button_mapping; without a dialog they do little or nothing. A
// new resolution reruns the layout on the existing dialog.
constexpr int16_t SEPARATION_WIDTH = 8;
constexpr int16_t SECTION_SEPARATION_WIDTH = 16;
constexpr int16_t MAXIMUM_NUMBER_OF_BUTTONS = 16;
// The item ids run from 18 to 27, so this is 27 - 18 + 1 = 10: the no-item button and nine item
// kinds.
constexpr int16_t NUMBER_OF_INVENTORY_BUTTONS = _button_inv_9 - _button_inv_none + 1;
constexpr int16_t SHORT_INVENTORY_BUTTON_WIDTH = 66, INVENTORY_BUTTON_HEIGHT = 16, LONG_INVENTORY_BUTTON_WIDTH = 128;
constexpr int16_t INVENTORY_MARGIN = 16, INVENTORY_TOP = 8;
constexpr int16_t SHORT_BUTTON_SEQUENCE = 8, LONG_BUTTON_SEQUENCE = 11;
static_assert(MAXIMUM_NUMBER_OF_BUTTONS >= NUMBER_OF_INVENTORY_BUTTONS);

// A button shows once the bar's level reaches its priority, so 0 marks the buttons kept on the
// narrowest screen and 3 the first to go. The control index is the dialog's item id; the sequence
// picks the art in the bar's collection.
struct mapping {
    byte priority;
    byte dialog_control_index;
    byte button_type;
    byte sequence_index;
};

// Row order is the order on screen from left to right. Chat and ally must stay in rows 0 and 1,
// because map start blanks them by position, and their item ids 1 and 2 are also used directly
// below.
constexpr mapping default_button_mapping[NUMBER_OF_CONTROL_BAR_BUTTONS] = {
    {0, 1, _button_chat, 1},
    {0, 2, _button_ally, 1},
    {0, 3, _button_stop, 1},
    {0, 4, _button_hold_ground, 1},
    {0, 5, _button_scatter, 1},
    {0, 6, _button_retreat, 1},
    {0, 7, _button_special_ability, 1},
    {1, 8, _button_formation_short_line, 2},
    {1, 9, _button_formation_long_line, 3},
    {2, 10, _button_formation_loose_line, 4},
    {3, 11, _button_formation_staggered_line, 5},
    {1, 12, _button_formation_box, 6},
    {3, 13, _button_formation_rabble, 7},
    {3, 14, _button_formation_shallow_encirclement, 8},
    {2, 15, _button_formation_deep_encirclement, 9},
    {2, 16, _button_formation_vanguard, 10},
    {1, 17, _button_formation_circle, 11},
};

// visible holds 0, 1 or 2 as set_control_bar_visibility got it. inv_visible is set only when the
// inventory row is really up: with the row's setting off, visible can be 2 while the command
// buttons stay.
struct control_bar_data {
    dialog_data *dialog;
    int16_t collection_index;
    int16_t string_list_index;
    int16_t height;
    byte visible;
    byte inv_visible;
    byte visibility_before_toggle;
    byte max_priority;
};

control_bar_data control_bar;
mapping button_mapping[NUMBER_OF_CONTROL_BAR_BUTTONS];

bool networked_game()
{
    return game_.type == _game_type_networked;
}

bool inventory_row_enabled()
{
    return get_selection_input_settings() & _selection_setting_control_bar_inventory_flag;
}

// Only in a network game without the cooperative option, while the local team plays on against two teams or more.
bool ally_button_enabled()
{
    const int16_t local_team = local_player_team_index();
    if (!networked_game() || (game_.option_flags & _game_option_cooperative_flag) || local_team == NONE
        || team_has_been_eliminated(local_team)) {
        return false;
    }
    // Counts the teams with players besides the local one. With three teams in play others is 2
    // and the button works; with two it is 1 and the button is off, as an ally would leave no
    // opponent.
    int16_t others = 0;
    for (int16_t team_index = 0; team_index < MAXIMUM_TEAMS_PER_MAP; ++team_index) {
        const team_data *team = try_and_get_team_data(team_index);
        if (team && team_index != local_team && team->number_of_players > 0) others++;
    }
    return others > 1;
}

bool button_visible(const mapping &m, int16_t priority)
{
    return priority >= m.priority && m.button_type != _button_none;
}

// Frame 0 of the mapping's art; false when the collection has none.
bool button_art_size(const mapping &m, int16_t *width, int16_t *height)
{
    // On false neither width nor height is written, so callers may read them only after a true
    // result.
    if (control_bar.collection_index == NONE) return false;
    const bitmap_data *bitmap = get_sequence_bitmap(control_bar.collection_index, m.sequence_index, 0, 0);
    if (!bitmap) return false;
    *width = bitmap->width;
    *height = bitmap->height;
    return true;
}

// Splits the bar into three groups: chat and ally, the orders to units, and the formations. Each
// group but the last is followed by a wider gap.
bool section_ends_after(const mapping &m)
{
    return m.button_type == _button_ally || m.button_type == _button_special_ability;
}

// Walks the mapping just as the placement loop in initialize_control_bar does; the two must add
// the same gaps or the bar is no longer centred. For example, five visible orders with art 32 wide
// at level 0 outside a network game give 8 + 5 * 40 + 16 = 224. A blanked ally button takes its
// group gap with it.
int16_t bar_width_at_priority(int16_t priority)
{
    int32_t x = SEPARATION_WIDTH;
    for (const mapping &m : button_mapping) {
        int16_t width, height;
        if (!button_visible(m, priority)) continue;
        if (button_art_size(m, &width, &height)) x += width + SEPARATION_WIDTH;
        if (section_ends_after(m)) x += SECTION_SEPARATION_WIDTH;
    }
    // Summed in 32 bits and capped, since a width that wrapped to a negative number would pass as
    // fitting any screen.
    return int16_t(std::min<int32_t>(x, 0x7FFF));
}

void set_no_click_delay(int16_t item_id)
{
    if (control_data *control = find_control(control_bar.dialog, item_id)) control->flags |= _control_has_no_delay_flag;
}

// Only switches visibility, by the level the last layout chose; the buttons still have their
// places from that layout when the inventory row gives way to them.
void show_command_buttons()
{
    for (const mapping &m : button_mapping) {
        bitmap_set_item_visible(control_bar.dialog, m.dialog_control_index,
            button_visible(m, control_bar.max_priority));
    }
}

void set_chat_button_name(int16_t string_index)
{
    const char *name = get_string_from_list(control_bar.string_list_index, string_index);
    if (name) set_button_control_name(control_bar.dialog, 1, name);
}

// Runs at map start and again for each new resolution, so it has to cope with a dialog that is
// already placed and already has its inventory controls.
void initialize_control_bar()
{
    dialog_data *dialog = control_bar.dialog;
    if (!dialog) return;
    rectangle2d screen;
    get_screen_bounds(&screen);
    const int16_t screen_width = int16_t(screen.right - screen.left);
    const int16_t screen_height = int16_t(screen.bottom - screen.top);
    // The order is top, left, bottom, right. On a screen 600 high a bar 48 high spans 552 to 600,
    // over the full width.
    const rectangle2d bounds = {int16_t(screen_height - control_bar.height), 0, screen_height, screen_width};
    move_dialog(dialog, &bounds);

    int16_t priority = 0;
    // Tries levels 3, 2 and 1 and stops at the first that is narrower than the screen; an exact
    // fit does not count. Level 0 is the fallback and is taken without a test.
    for (int16_t p = NUMBER_OF_CONTROL_BAR_PRIORITY_LEVELS - 1; p > 0; --p) {
        if (bar_width_at_priority(p) < screen_width) {
            priority = p;
            break;
        }
    }
    control_bar.max_priority = byte(priority);

    int32_t x = SEPARATION_WIDTH;
    // Half the spare width goes to the left: on a screen 1024 wide a bar of 624 gives an offset of
    // 200, so the first button starts at 208.
    const int32_t offset = (screen_width - bar_width_at_priority(priority)) / 2;
    for (const mapping &m : button_mapping) {
        const bool visible = button_visible(m, priority);
        int16_t width, height;
        if (visible && button_art_size(m, &width, &height)) {
            rectangle2d button;
            button.left = int16_t(x + offset);
            button.right = int16_t(button.left + width);
            // Centred in the height and then one pixel lower: art 32 high in a bar of 48 starts at
            // 9.
            button.top = int16_t((control_bar.height - height) / 2 + 1);
            button.bottom = int16_t(button.top + height);
            set_button_control_original_bounds(dialog, m.dialog_control_index, &button);
            set_dialog_item_bounds(dialog, m.dialog_control_index, &button);
            x += width + SEPARATION_WIDTH;
        }
        if (visible && section_ends_after(m)) x += SECTION_SEPARATION_WIDTH;
        bitmap_set_item_visible(dialog, m.dialog_control_index, visible);
    }

    const rgb_color white = {65535, 65535, 65535, 0};
    // Covers hidden buttons too. It follows the placement because setting the shape lays the name
    // out in the button's current bounds.
    for (const mapping &m : button_mapping) {
        const int16_t item = m.dialog_control_index;
        set_button_control_shape(dialog, item, control_bar.collection_index, m.sequence_index);
        set_button_control_text_color(dialog, item, &white);
        set_no_click_delay(item);
        set_button_transparency(dialog, item, 0);
        switch (m.button_type) {
        case _button_chat: {
            const int16_t local_team = local_player_team_index();
            bitmap_set_item_enabled(dialog, item, networked_game() && local_team != NONE);
            // update_control_bar changes this name only for teams of more than one player, so the
            // lasting name for a lone player or no team is set here.
            if (local_team == NONE || number_of_players_on_team(local_team) == 1) {
                set_chat_button_name(_button_string_yell);
            }
            break;
        }
        case _button_ally: bitmap_set_item_enabled(dialog, item, ally_button_enabled()); break;
        case _button_none: bitmap_set_item_visible(dialog, item, false); break;
        default: break;
        }
    }

    if (inventory_row_enabled()) {
        // The row's controls are made once and found again on later layouts. The one-pixel bounds
        // are placeholders; update_inventory_buttons gives the real ones before it shows a button.
        for (int16_t item = _button_inv_none; item <= _button_inv_9; ++item) {
            if (!find_control(dialog, item)) {
                const rectangle2d unit = {0, 0, 1, 1};
                new_unpressed_control(dialog, DIALOG_BUTTON_TAG, item, &unit, "");
            }
            set_button_transparency(dialog, item, 0);
            set_no_click_delay(item);
            bitmap_set_item_visible(dialog, item, false);
        }
    }

    set_dialog_background(dialog, control_bar.collection_index, _control_bar_elements_sequence_background_tiles);
    // On a new map visible is still 0, so the bar stays hidden until set_control_bar_visibility is
    // called; after a resolution change it keeps its state.
    set_dialog_visible(dialog, control_bar.visible != 0);
}

void hide_inventory_buttons()
{
    for (int16_t item = _button_inv_none; item <= _button_inv_9; ++item) {
        if (find_control(control_bar.dialog, item)) bitmap_set_item_visible(control_bar.dialog, item, false);
    }
}

// While the inventory row is up, only its items are answered. Otherwise the item id is looked up
// in the mapping, and an id that is not there, or whose type was blanked, does nothing.
void control_bar_dialog_handler_proc(dialog_data *, int16_t item_id, action_data *action)
{
    const bool shift = action && action_flag(action, _shift_down_bit);
    if (control_bar.inv_visible && inventory_row_enabled()) {
        if (item_id >= _button_inv_none && item_id <= _button_inv_9) {
            // Counts from the first item kind: item 18 gives -1 for no item, 19 gives 0 and 27
            // gives 8.
            set_selection_inventory_unique(int16_t(item_id - _button_inv_1), shift);
        }
        return;
    }
    int16_t type = _button_none;
    for (const mapping &m : button_mapping) {
        if (m.dialog_control_index == item_id) type = m.button_type;
    }
    switch (type) {
    case _button_chat: enable_chatting(); break;
    case _button_ally: change_selection_mode(_selection_mode_ally); break;
    case _button_stop: stop_selected_units(); break;
    case _button_hold_ground: make_selected_units_hold_ground(); break;
    case _button_scatter: scatter_selected_units(); break;
    case _button_retreat: retreat_selected_units(); break;
    case _button_special_ability: change_selection_mode(_selection_mode_special_ability); break;
    default:
        // Formation buttons are numbered in a row, so the difference is the formation index: 0 for
        // the short line up to 9 for the circle.
        if (type >= _button_formation_short_line && type <= _button_formation_circle) {
            assign_formation_to_selection(int16_t(type - _button_formation_short_line), shift);
        }
        break;
    }
}

} // namespace

// The old map's bar must have been disposed first; the assertion stops a second dialog from
// replacing one that nobody would then dispose.
void initialize_control_bar_for_new_map()
{
    vassert(!control_bar.dialog, "!control_bar.dialog");
    // Copied afresh for each map, since an earlier game outside a network may have blanked the
    // first two rows.
    std::copy(std::begin(default_button_mapping), std::end(default_button_mapping), button_mapping);
    if (!networked_game()) {
        button_mapping[0].button_type = _button_none;
        button_mapping[1].button_type = _button_none;
    }
    control_bar.string_list_index = string_list_tag_to_string_index(INTERNAL_CONTROL_BAR_STRING_LIST_TAG);
    // Without definitions the index is NONE. button_art_size then fails for every button, so none
    // of them is given a place.
    control_bar.collection_index = collection_definitions.definitions
        ? try_definition_tag_to_index(&collection_definitions, INTERNAL_CONTROL_BAR_COLLECTION_TAG, false, false)
        : NONE;
    control_bar.dialog = new_dialog(file_tag(INTERNAL_CONTROL_BAR_DIALOG_TAG), control_bar_dialog_handler_proc, nullptr,
        NONE, _dialog_has_bevel_flag | _dialog_is_hcentered_flag | _dialog_bottom_zorder_flag);
    if (!control_bar.dialog) return;
    // Read before the layout moves the dialog, while its bounds are still those it was opened
    // with. Later layouts reuse this height.
    control_bar.height = int16_t(control_bar.dialog->bounds.bottom - control_bar.dialog->bounds.top);
    initialize_control_bar();
}

void dispose_control_bar_from_old_map()
{
    if (control_bar.dialog) dispose_dialog(control_bar.dialog);
    // Clears visibility and the remembered toggle state along with the pointer, so the next map
    // starts from a hidden bar.
    control_bar = {};
}

// Rebuilds the row from the current selection, and does so each frame while it is up, so new
// counts, names and choices appear without a separate notice.
void update_inventory_buttons()
{
    dialog_data *dialog = control_bar.dialog;
    if (!dialog || !control_bar.inv_visible) return;
    int16_t count = 0, selected = NONE;
    if (!get_unique_selection_inventory(true, &count, &selected)) {
        hide_inventory_buttons();
        return;
    }
    // One more than the item kinds, for the no-item button, and at most 10: three kinds give 4
    // buttons, while twelve give 10 and the kinds after the ninth get none.
    const int16_t n = int16_t(std::clamp<int16_t>(int16_t(count + 1), 1, NUMBER_OF_INVENTORY_BUTTONS));
    const int16_t bar_width = int16_t(dialog->bounds.right - dialog->bounds.left);
    // The width left for each button after a margin before, between and after them. On a bar 1024
    // wide, 10 buttons get (1024 - 176) / 10 = 84 each, drawn with the long art; 4 would get 236
    // and are cut to 128. At 66 or less the short art is used at its fixed width.
    const int32_t w = (bar_width - INVENTORY_MARGIN * (n + 1)) / n;
    const int16_t elements = dialog_elements_collection_for_controls();
    const rgb_color white = {65535, 65535, 65535, 0}, chosen = {65535, 65535, 30583, 0};
    for (int16_t k = 0; k < NUMBER_OF_INVENTORY_BUTTONS; ++k) {
        const int16_t item = int16_t(_button_inv_none + k);
        // The controls exist only if the row's setting was on at the last layout, so each one is
        // checked.
        if (!find_control(dialog, item)) continue;
        if (k >= n) {
            bitmap_set_item_visible(dialog, item, false);
            continue;
        }
        rectangle2d button;
        const bool short_art = w <= SHORT_INVENTORY_BUTTON_WIDTH;
        const int32_t width = short_art ? SHORT_INVENTORY_BUTTON_WIDTH
                                        : std::min<int32_t>(w, LONG_INVENTORY_BUTTON_WIDTH);
        button.left = int16_t(INVENTORY_MARGIN + (width + INVENTORY_MARGIN) * k);
        button.right = int16_t(button.left + width);
        button.top = INVENTORY_TOP;
        button.bottom = INVENTORY_TOP + INVENTORY_BUTTON_HEIGHT;
        // The bounds before the art: the art lays the name out in the bounds the button has then.
        set_button_control_original_bounds(dialog, item, &button);
        set_dialog_item_bounds(dialog, item, &button);
        set_button_control_shape(dialog, item, elements, short_art ? SHORT_BUTTON_SEQUENCE : LONG_BUTTON_SEQUENCE);
        char name[128];
        // Button 0 stands for no item and becomes entry -1; button 1 is entry 0.
        const int16_t entry = int16_t(k - 1);
        format_inventory_string(name, sizeof(name), entry, false, false, true);
        set_button_control_name(dialog, item, name);
        set_button_control_text_color(dialog, item, entry == selected ? &chosen : &white);
        bitmap_set_item_visible(dialog, item, true);
    }
}

void update_control_bar()
{
    dialog_data *dialog = control_bar.dialog;
    if (!dialog || !control_bar.visible) return;
    if (control_bar.inv_visible && inventory_row_enabled()) {
        update_inventory_buttons();
        return;
    }
    // The name follows the shift key, but holds still while the console takes input, so that shift
    // pressed for a capital letter does not flip it.
    if (networked_game() && control_bar.string_list_index != NONE
        && number_of_players_on_team(local_player_team_index()) > 1
        && get_console_input_state() != _console_input_active) {
        set_chat_button_name(key_down(_key_shift) ? _button_string_yell : _button_string_whisper);
    }
    // Asked again each frame, because an elimination during the game can change the answer.
    bitmap_set_item_enabled(dialog, 2, ally_button_enabled());
}

void set_control_bar_visibility(int16_t visible)
{
    dialog_data *dialog = control_bar.dialog;
    // An unchanged value stops here as well, which update_control_bar_for_new_resolution has to
    // work around.
    if (game_.type != _game_type_replay && local_player_team_index() != NONE && visible != control_bar.visible) {
        if (dialog) set_dialog_visible(dialog, visible != 0);
        control_bar.visible = byte(visible);
        // The preference keeps only shown or hidden; the inventory row counts as shown.
        if (visible) game_preferences.flags |= _game_pref_control_bar_visible_flag;
        else game_preferences.flags &= ~uint32_t(_game_pref_control_bar_visible_flag);
        if (dialog && inventory_row_enabled()) {
            // Must be set before update_inventory_buttons, which returns at once while it is
            // clear.
            control_bar.inv_visible = visible == 2;
            if (visible == 2) {
                for (const mapping &m : button_mapping) bitmap_set_item_visible(dialog, m.dialog_control_index, false);
                update_inventory_buttons();
            } else {
                hide_inventory_buttons();
                show_command_buttons();
            }
        }
    }
    // The software renderer draws dialogs only where they are dirty.
    if (dialog) set_dialog_dirty(dialog);
}

void toggle_control_bar_inventory()
{
    // Taken before the call below overwrites it. From 1 the first toggle goes to 2 and remembers
    // 1, and the second goes back to 1.
    const byte left = control_bar.visible;
    set_control_bar_visibility(control_bar.inv_visible ? control_bar.visibility_before_toggle : int16_t(2));
    // A 2 is not remembered; otherwise the next return from the row would lead back to the row.
    if (left != 2) control_bar.visibility_before_toggle = left;
}

void update_control_bar_for_new_resolution()
{
    if (!control_bar.dialog) return;
    initialize_control_bar();
    if (control_bar.inv_visible) {
        // The layout has just hidden the row and shown the command buttons. Clearing the value
        // makes the call below see a change from 0 to 2; with 2 still in place it would leave the
        // command buttons up.
        control_bar.visible = 0;
        set_control_bar_visibility(2);
    }
}

int16_t control_bar_visible(rectangle2d *bounds)
{
    // Bounds are left untouched when the bar is hidden or has no dialog, so callers should check
    // the result before using them.
    if (control_bar.visible && bounds && control_bar.dialog) get_dialog_bounds(control_bar.dialog, bounds);
    return control_bar.visible;
}

namespace {

dialog_data *control_bar_dialog_for_tests;

} // namespace

boolean is_control_bar(const dialog_data *dialog)
{
    // The null test matters: with no bar at all, a null dialog would compare equal to the null
    // answer.
    return dialog && dialog == get_control_bar_dialog();
}

dialog_data *get_control_bar_dialog()
{
    return control_bar.dialog ? control_bar.dialog : control_bar_dialog_for_tests;
}

void set_control_bar_dialog_for_tests(dialog_data *dialog)
{
    control_bar_dialog_for_tests = dialog;
}

int16_t get_control_bar_max_priority_for_tests()
{
    return control_bar.max_priority;
}

} // namespace vesk
