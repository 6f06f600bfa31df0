// autohost.cpp: the autohost's playlist: the "autohost" record, the playlist dialog, the next game to host; and
// the network error box.
//
// Passwords: a stored slot never holds one. The playlist dialog takes a typed password out of the slot into the
// run's table (moved with its slot by Delete and Move) and leaves the has-password flag; a started game gets it back.
// After a restart a flagged slot has no password to give, so it cannot be started until it is edited.
#include "net/autohost.h"

#include <cstring>

#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/list_control.h"
#include "dialogs/private_lists.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/entry_points.h"
#include "foundation/inifile.h"
#include "foundation/preferences.h"
#include "foundation/tag_files.h"
#include "interface/loading_progress_dialog.h"
#include "interface/plugin_components.h"
#include "metaserver/metaserver_rooms.h"
#include "net/game_parameters_dialog.h"
#include "net/net_module_manager.h"
#include "net/netgame_validity.h"

namespace vesk {

// Each default slot is built from this map, though slot 0 alone keeps the tag and counts as
// filled.
inline constexpr tag DEFAULT_AUTOHOST_MAP_TAG = make_tag("85gi");
inline constexpr int32_t MAXIMUM_PLAYLIST_ROW_LENGTH = 255;

// The default and verify callbacks reach the record through the data member. Code that reads the
// playlist pairs each successful read_preferences_convert with a free_preferences, and keeps no
// pointer into the record after that.
static preferences_globals autohost_preferences_globals = {
    .name = AUTOHOST_PREFERENCES_NAME,
    .size = int32_t(sizeof(autohost_preferences)),
    .version_number = AUTOHOST_PREFERENCES_VERSION_NUMBER,
    .default_preferences = default_autohost_preferences,
    .verify_preferences = verify_autohost_preferences,
    .byte_swapping_data = autohost_preferences_codes,
    .code = PREFERENCES_GLOBALS_VERSION_CODE,
    .storage = nullptr,
    .data = nullptr,
};

// State shared by the playlist dialog and the step to the next game. It starts zeroed and is not
// part of the stored record.
static struct autohost_globals_data {
    int16_t playlist_index; // the slot last started
    net_game_description current_autohosted_game;
    // Runs parallel to the playlist, with the same index for slot and password, so whatever moves
    // a slot has to move its entry here too.
    char passwords[MAXIMUM_AUTOHOST_PLAYLIST_GAMES][NETGAME_PASSWORD_LENGTH]; // for the run only
} autohost_globals;

preferences_globals *get_autohost_preferences_globals()
{
    return &autohost_preferences_globals;
}

void reset_autohost_for_tests()
{
    memset(&autohost_globals, 0, sizeof(autohost_globals));
}

/* ---------- the record */

uint32_t playlist_slot_mapset_checksum(const net_game_description *slot)
{
    uint32_t checksum;
    // memcpy reads the value at its byte offset without needing it to be aligned there; the setter
    // below writes through the same offsets.
    memcpy(&checksum, reinterpret_cast<const byte *>(slot) + PLAYLIST_SLOT_MAPSET_CHECKSUM_OFFSET, sizeof(checksum));
    return checksum;
}

int16_t playlist_slot_gameplay_selector(const net_game_description *slot)
{
    int16_t selector;
    memcpy(&selector, reinterpret_cast<const byte *>(slot) + PLAYLIST_SLOT_GAMEPLAY_SELECTOR_OFFSET, sizeof(selector));
    return selector;
}

void set_playlist_slot_choices(net_game_description *slot, uint32_t mapset_checksum, int16_t gameplay_selector)
{
    memcpy(reinterpret_cast<byte *>(slot) + PLAYLIST_SLOT_MAPSET_CHECKSUM_OFFSET, &mapset_checksum,
        sizeof(mapset_checksum));
    memcpy(reinterpret_cast<byte *>(slot) + PLAYLIST_SLOT_GAMEPLAY_SELECTOR_OFFSET, &gameplay_selector,
        sizeof(gameplay_selector));
}

// The scenario tag alone decides whether a slot is in use. An empty slot may still hold a name,
// parameters or flags from earlier.
static bool slot_is_filled(const net_game_description *slot)
{
    return slot->parameters.scenario_tag != TAG_NONE;
}

void default_autohost_preferences_record(autohost_preferences *record)
{
    memset(record, 0, sizeof(*record));
    new_game_parameter_data parameters;
    get_default_new_game_parameters(&parameters, _game_type_networked, DEFAULT_AUTOHOST_MAP_TAG);
    for (int16_t i = 0; i < MAXIMUM_AUTOHOST_PLAYLIST_GAMES; ++i) {
        net_game_description *slot = &record->playlist[i];
        build_net_game_description(slot, AUTOHOSTED_GAME_NAME, "", &parameters,
            uint16_t(get_net_hosting_prefs()->PortNumber), 0, 1);
        // An autohosted game has its server as an observer. The flag is set here, on verifying and
        // after each accepted edit, so it holds whichever way a slot came about.
        slot->parameters.option_flags |= _game_option_server_is_observer_flag;
        slot->parameters.plugin_count = 0;
        memset(slot->parameters.plugin_data, 0, sizeof(slot->parameters.plugin_data));
        // The other slots are complete descriptions that merely count as empty, so Add hands the
        // parameters dialog usable defaults.
        if (i > 0) slot->parameters.scenario_tag = TAG_NONE;
    }
}

void verify_autohost_preferences_record(autohost_preferences *record)
{
    for (net_game_description &slot : record->playlist) {
        verify_net_game_description(&slot, true);
        slot.parameters.option_flags |= _game_option_server_is_observer_flag;
        // A password is never kept between runs; the flag stays, so the slot asks for one again.
        memset(slot.password, 0, sizeof(slot.password));
    }
}

void default_autohost_preferences(preferences_globals *preferences)
{
    default_autohost_preferences_record(static_cast<autohost_preferences *>(preferences->data));
}

// The slots are adjusted in place and the result is true whatever they held.
bool verify_autohost_preferences(preferences_globals *preferences)
{
    verify_autohost_preferences_record(static_cast<autohost_preferences *>(preferences->data));
    return true;
}

/* ---------- the run's passwords */

// A slot as it is hosted: with the password typed for it in this run.
static void copy_slot_with_password(net_game_description *destination, const net_game_description *slot, int16_t index)
{
    *destination = *slot;
    // The stored slot's own password is blank, so this line is what puts the typed one back. If
    // none was typed in this run, the field becomes an empty string.
    strlcpy(destination->password, autohost_globals.passwords[index], sizeof(destination->password));
}

// After the parameters dialog: the password goes to the run's table, the slot keeps only whether it has one.
static void keep_password_for_run(net_game_description *slot, int16_t index)
{
    // The terminator has to be there before strlcpy runs, because strlcpy measures the whole
    // source text.
    slot->password[sizeof(slot->password) - 1] = 0;
    strlcpy(autohost_globals.passwords[index], slot->password, sizeof(autohost_globals.passwords[index]));
    // The flag follows the text in both directions: clearing the password in the dialog turns the
    // slot back into one without a password.
    if (slot->password[0]) {
        slot->flags |= _net_game_has_password_flag;
    } else {
        slot->flags &= uint16_t(~_net_game_has_password_flag);
    }
    // Wiped last, after the copy and the test above have used it. The slot lies in the record that
    // gets written out, so the text must not stay behind.
    memset(slot->password, 0, sizeof(slot->password));
}

// True for a slot without the flag, or for a flagged one whose table entry has a first character.
// A flagged slot read after a restart meets an empty entry and gives false.
static bool slot_can_be_started(const net_game_description *slot, int16_t index)
{
    return !(slot->flags & _net_game_has_password_flag) || autohost_globals.passwords[index][0];
}

// Slot and password change places together; otherwise each game would be hosted with the other's
// password.
static void swap_slots(autohost_preferences *record, int16_t a, int16_t b)
{
    net_game_description kept = record->playlist[a];
    record->playlist[a] = record->playlist[b];
    record->playlist[b] = kept;
    char password[NETGAME_PASSWORD_LENGTH];
    memcpy(password, autohost_globals.passwords[a], sizeof(password));
    memcpy(autohost_globals.passwords[a], autohost_globals.passwords[b], sizeof(password));
    memcpy(autohost_globals.passwords[b], password, sizeof(password));
}

/* ---------- the next game */

const net_game_description *get_current_autohosted_game_description()
{
    return &autohost_globals.current_autohosted_game;
}

// Steps to the slot after the last one started and returns a description that the next call
// overwrites. With an index of 2 it takes slot 3 if that is filled, otherwise slot 0.
const net_game_description *get_next_autohosted_game_description()
{
    const autohost_preferences *record = static_cast<const autohost_preferences *>(
        read_preferences_convert(&autohost_preferences_globals, nullptr));
    // With no record to read, the index stays put and the previous description is given again.
    if (!record) return &autohost_globals.current_autohosted_game;
    int16_t next = int16_t(autohost_globals.playlist_index + 1);
    // The first empty slot counts as the end of the playlist. That works because filled slots
    // stand together at the front: Delete closes the gap it makes, Add takes the first empty slot
    // and Move swaps filled ones.
    if (next < 0 || next >= MAXIMUM_AUTOHOST_PLAYLIST_GAMES || !slot_is_filled(&record->playlist[next])) next = 0;
    autohost_globals.playlist_index = next;
    // The slot is copied out before the record is freed, since it points into that record.
    copy_slot_with_password(&autohost_globals.current_autohosted_game, &record->playlist[next], next);
    free_preferences(&autohost_preferences_globals);
    return &autohost_globals.current_autohosted_game;
}

/* ---------- the playlist dialog */

static void label_playlist_row(dialog_data *dialog, const net_game_description *slot, int16_t index, bool add)
{
    char name[MAXIMUM_PLAYLIST_ROW_LENGTH + 1] = "";
    // The display name comes from the tag files; while they are not open the row gets an empty
    // name.
    if (tag_files_are_open()) {
        get_mesh_display_name_in_plugin_list(slot->parameters.scenario_tag, name, sizeof(name),
            slot->parameters.plugin_data);
    }
    name[sizeof(name) - 1] = 0;
    if (add) {
        // The slot index serves as the row's identifier, which is how the dialog later turns a
        // selected row back into a slot.
        add_string_to_list(dialog, iAUTOHOST_LIST, name, index, true);
    } else {
        change_string_list_item_name(dialog, iAUTOHOST_LIST, index, name);
    }
}

static void add_playlist_controls(dialog_data *dialog)
{
    // Rectangles here are top, left, bottom, right. The three buttons below are 60 wide with gaps
    // of 6, spanning 26 to 86, 92 to 152 and 158 to 218, and the arrows follow at 220.
    const rectangle2d move = {253, 220, 275, 240};
    new_unpressed_control(dialog, DIALOG_DOUBLE_ARROW_TAG, iAUTOHOST_MOVE_ITEM, &move, "MoveStuff");
    set_double_arrow_control_draw_text(dialog, iAUTOHOST_MOVE_ITEM, false);
    struct {
        int16_t item;
        int16_t left;
        const char *label;
    } const buttons[] = {{iAUTOHOST_ADD, 26, "Add"}, {iAUTOHOST_EDIT, 92, "Edit"}, {iAUTOHOST_DELETE, 158, "Delete"}};
    for (const auto &button : buttons) {
        const rectangle2d bounds = {253, button.left, 275, int16_t(button.left + 60)};
        new_unpressed_control(dialog, DIALOG_BUTTON_TAG, button.item, &bounds, button.label);
    }
}

static void update_playlist_buttons(dialog_data *dialog, const autohost_preferences *record)
{
    int16_t filled = 0;
    bool cooperative = false;
    for (const net_game_description &slot : record->playlist) {
        if (!slot_is_filled(&slot)) continue;
        ++filled;
        // One cooperative game anywhere in the playlist is enough to block Start in a ranked room,
        // because hosting moves on from the selected slot to the others.
        if (slot.parameters.option_flags & _game_option_cooperative_flag) cooperative = true;
    }
    bool startable = !(cooperative && current_metaserver_room_is_ranked());
    int32_t selected = get_string_list_selected_identifier(dialog, iAUTOHOST_LIST);
    if (selected >= 0 && selected < MAXIMUM_AUTOHOST_PLAYLIST_GAMES) {
        // The password test covers the selected slot alone; with no valid selection it is left
        // out.
        startable = startable && slot_can_be_started(&record->playlist[selected], int16_t(selected));
    }
    // The last remaining game cannot be deleted, so slot 0 stays usable as the fallback wherever
    // an index turns out invalid.
    bitmap_set_item_enabled(dialog, iAUTOHOST_DELETE, filled > 1);
    bitmap_set_item_enabled(dialog, iAUTOHOST_ADD, filled < MAXIMUM_AUTOHOST_PLAYLIST_GAMES);
    bitmap_set_item_enabled(dialog, iAUTOHOST_START, startable);
}

// Runs the parameters dialog on a slot with its run password; true when accepted.
static bool edit_playlist_slot(net_game_description *slot, int16_t index, int16_t called_from)
{
    // The dialog works on a copy, so a cancelled edit leaves the slot and its run password as they
    // were.
    net_game_description edited;
    copy_slot_with_password(&edited, slot, index);
    if (!netgame_parameters_dialog(&edited, called_from, false, false)) return false;
    *slot = edited;
    slot->parameters.option_flags |= _game_option_server_is_observer_flag;
    // Must come after the edited copy has been stored, because that copy carries the typed
    // password in plain text and this call takes it out of the record.
    keep_password_for_run(slot, index);
    return true;
}

// Gives the lowest free index, which keeps the filled slots together, or NONE when the playlist is
// full.
static int16_t first_empty_slot(const autohost_preferences *record)
{
    for (int16_t i = 0; i < MAXIMUM_AUTOHOST_PLAYLIST_GAMES; ++i) {
        if (!slot_is_filled(&record->playlist[i])) return i;
    }
    return NONE;
}

static void delete_playlist_slot(dialog_data *dialog, autohost_preferences *record, int16_t index)
{
    int16_t last_filled = index;
    // Each later slot moves down by one together with its password. With slots 0 to 3 filled and 1
    // deleted, old slots 2 and 3 become 1 and 2, slot 3 turns empty, and last_filled ends at 3,
    // the row to remove.
    for (int16_t i = index; i + 1 < MAXIMUM_AUTOHOST_PLAYLIST_GAMES; ++i) {
        record->playlist[i] = record->playlist[i + 1];
        memcpy(autohost_globals.passwords[i], autohost_globals.passwords[i + 1], NETGAME_PASSWORD_LENGTH);
        if (slot_is_filled(&record->playlist[i])) {
            label_playlist_row(dialog, &record->playlist[i], i, false);
            last_filled = int16_t(i + 1);
        }
    }
    // After the shift the last slot would still repeat the one before it, so its tag is cleared to
    // mark it empty, and its password is cleared below.
    record->playlist[MAXIMUM_AUTOHOST_PLAYLIST_GAMES - 1].parameters.scenario_tag = TAG_NONE;
    memset(autohost_globals.passwords[MAXIMUM_AUTOHOST_PLAYLIST_GAMES - 1], 0, NETGAME_PASSWORD_LENGTH);
    // The rows before it were renamed in place, so the surplus row is the last one. Removing the
    // deleted game's own row would leave the identifiers out of step with the slots.
    delete_string_by_id(dialog, iAUTOHOST_LIST, last_filled);
    select_string_list_by_identifier(dialog, iAUTOHOST_LIST, index > 0 ? index - 1 : 0);
}

// True when two slots were swapped.
static bool move_playlist_slot(dialog_data *dialog, autohost_preferences *record, int16_t index)
{
    // A nonzero click moves the game to a higher index, zero to a lower one.
    const int16_t step = get_double_arrow_control_last_click(dialog, iAUTOHOST_MOVE_ITEM) != 0 ? 1 : -1;
    int16_t other = int16_t(index + step);
    // Empty slots are passed over, so a game changes places with the nearest filled one. Running
    // off either end means there is nothing to swap with.
    while (other >= 0 && other < MAXIMUM_AUTOHOST_PLAYLIST_GAMES && !slot_is_filled(&record->playlist[other])) {
        other = int16_t(other + step);
    }
    if (other < 0 || other >= MAXIMUM_AUTOHOST_PLAYLIST_GAMES) return false;
    swap_slots(record, index, other);
    label_playlist_row(dialog, &record->playlist[index], index, false);
    label_playlist_row(dialog, &record->playlist[other], other, false);
    // The selection follows the moved game, so repeated clicks keep moving the same one.
    select_string_list_by_identifier(dialog, iAUTOHOST_LIST, other);
    return true;
}

boolean open_autohost_dialog(net_game_description *game, int16_t called_from)
{
    // A game folder without the layout shows no playlist rather than ending the program.
    rectangle2d layout_bounds;
    if (!get_dialog_bounds_from_file(SERVER_SWITCH_DIALOG_TAG, &layout_bounds)) return false;
    dialog_data *dialog = new_dialog(SERVER_SWITCH_DIALOG_TAG, nullptr, nullptr, 0, AUTOHOST_DIALOG_FLAGS);
    if (!dialog) return false;
    add_playlist_controls(dialog);
    set_default_dialog_item(dialog, iAUTOHOST_START);
    set_dialog_cancel_item(dialog, iAUTOHOST_CANCEL);
    set_button_control_name(dialog, iAUTOHOST_START, called_from == _called_from_joined_game ? "OK" : "Start");
    set_bitmap_dialog_static_item_text(dialog, iAUTOHOST_TEXT, "Autohost Playlist");
    int16_t background = dialog_background_collection_index(AUTOHOST_DIALOG_BACKGROUND);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    // The row order is the order in which the games are hosted, so the list must not sort itself
    // by name.
    set_string_list_sorted(dialog, iAUTOHOST_LIST, false);
    bitmap_set_list_flag(dialog, iAUTOHOST_LIST, _list_cant_lose_selection_flag, true);
    bitmap_set_list_flag(dialog, iAUTOHOST_LIST, _list_has_shaded_background_flag, false);

    // Edits below are made directly in this record, so it has to stay loaded until the loop ends
    // and any changes are written.
    autohost_preferences *record = static_cast<autohost_preferences *>(
        read_preferences_convert(&autohost_preferences_globals, nullptr));
    if (!record) {
        dispose_dialog(dialog);
        return false;
    }
    for (int16_t i = 0; i < MAXIMUM_AUTOHOST_PLAYLIST_GAMES; ++i) {
        if (slot_is_filled(&record->playlist[i])) label_playlist_row(dialog, &record->playlist[i], i, true);
    }
    // A reference to the run's index: a start assigned through it tells
    // get_next_autohosted_game_description where to go on from. An index whose slot is no longer
    // filled falls back to 0, and that correction stays even when the dialog is cancelled.
    int16_t &index = autohost_globals.playlist_index;
    if (index < 0 || index >= MAXIMUM_AUTOHOST_PLAYLIST_GAMES || !slot_is_filled(&record->playlist[index])) index = 0;
    select_string_list_by_identifier(dialog, iAUTOHOST_LIST, index);
    bitmap_set_item_enabled(dialog, iAUTOHOST_DELETE, false);

    bool changed = false;
    boolean started = false;
    for (bool done = false; !done;) {
        // Recomputed before each step, because an edit, a move or a new selection can change which
        // buttons apply.
        update_playlist_buttons(dialog, record);
        int16_t hit = network_dialog_modal_step(dialog, SERVER_SWITCH_DIALOG_TAG, called_from);
        int32_t selected_identifier = get_string_list_selected_identifier(dialog, iAUTOHOST_LIST);
        // Without a valid selection the actions below work on slot 0.
        int16_t selected = (selected_identifier >= 0 && selected_identifier < MAXIMUM_AUTOHOST_PLAYLIST_GAMES)
            ? int16_t(selected_identifier)
            : int16_t(0);
        net_game_description *slot = &record->playlist[selected];
        switch (hit) {
        case iAUTOHOST_START:
            // A disabled Start can still come from the keyboard's default item.
            if (!bitmap_get_item_enabled(dialog, iAUTOHOST_START)) break;
            // The caller's game and the run's current game both get the description with its
            // password; the stored slot keeps just the flag.
            copy_slot_with_password(&autohost_globals.current_autohosted_game, slot, selected);
            *game = autohost_globals.current_autohosted_game;
            index = selected;
            started = true;
            done = true;
            break;
        case iAUTOHOST_CANCEL: done = true; break;
        case iAUTOHOST_EDIT:
            if (edit_playlist_slot(slot, selected, called_from)) label_playlist_row(dialog, slot, selected, false);
            changed = true;
            break;
        case iAUTOHOST_ADD: {
            int16_t empty = first_empty_slot(record);
            // Covers an Add that arrives although the playlist is full and the button disabled.
            if (empty == NONE) break;
            // The new game is offered under the selected game's name. If the dialog is then
            // cancelled, the slot still has no scenario tag and goes on counting as empty.
            strlcpy(record->playlist[empty].name, slot->name, sizeof(record->playlist[empty].name));
            if (edit_playlist_slot(&record->playlist[empty], empty, called_from)) {
                label_playlist_row(dialog, &record->playlist[empty], empty, true);
                select_string_list_by_identifier(dialog, iAUTOHOST_LIST, empty);
            }
            changed = true;
            break;
        }
        case iAUTOHOST_DELETE:
            // As with Start, a hit on the disabled button is ignored; otherwise the only game left
            // could be deleted.
            if (!bitmap_get_item_enabled(dialog, iAUTOHOST_DELETE)) break;
            delete_playlist_slot(dialog, record, selected);
            changed = true;
            break;
        case iAUTOHOST_MOVE_ITEM:
            if (move_playlist_slot(dialog, record, selected)) changed = true;
            break;
        default: break;
        }
    }
    // Edits are written after Cancel too: cancelling declines to start a game but does not undo
    // changes to the playlist. The write has to come before the record is freed.
    if (changed) write_preferences(&autohost_preferences_globals);
    free_preferences(&autohost_preferences_globals);
    dispose_dialog(dialog);
    return started;
}

/* ---------- the network error box */

void show_network_error(const char *text, const char *button_name)
{
    rectangle2d layout_bounds;
    // Without the layout there is no box to show, and the function returns at once instead of
    // waiting for a button.
    if (!get_dialog_bounds_from_file(PROGRESS_DIALOG_TAG, &layout_bounds)) return;
    dialog_data *dialog = new_dialog(PROGRESS_DIALOG_TAG, nullptr, nullptr, NONE, NETWORK_ERROR_DIALOG_FLAGS);
    if (!dialog) return;
    int16_t background = dialog_background_collection_index(NETWORK_ERROR_DIALOG_BACKGROUND);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    set_bitmap_dialog_static_item_text(dialog, iNETWORK_ERROR_TEXT, text ? text : "");
    set_button_control_name(dialog, iNETWORK_ERROR_BUTTON, button_name ? button_name : "");
    set_default_dialog_item(dialog, iNETWORK_ERROR_BUTTON);
    // Blocks until the button is hit; other results from the dialog step are ignored.
    while (network_dialog_modal_step(dialog, PROGRESS_DIALOG_TAG, NONE) != iNETWORK_ERROR_BUTTON) {}
    dispose_dialog(dialog);
}

} // namespace vesk
