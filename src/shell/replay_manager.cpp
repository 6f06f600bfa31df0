// replay_manager.cpp: the film manager: the films listed with the chosen one's game and players; starting a film or
// the last recording, saving the last recording under a name, deleting and renaming films.

#include "shell/replay_manager.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/list_control.h"
#include "dialogs/player_list_control.h"
#include "dialogs/tag_list_control.h"
#include "foundation/definitions.h"
#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"
#include "graphics/shapes.h"
#include "interface/tag_pickers.h"
#include "net/net_module_manager.h"
#include "net/network_preferences.h"
#include "shell/recording.h"

namespace vesk {

namespace {

// Runs the film dialog as one modal loop. The selected row decides what is shown:
// setup_replay_dialog_to_match_header reads that film's header and sets the panel, the players and
// the buttons from it. Saving, deleting or renaming a film refills the list, picks a row again and
// repeats that setup. The caption of the begin button doubles as state, telling whether a press
// starts the film or first looks for missing plugins. The loop ends on cancel or on an attempt to
// start a film, and both dispose of the dialog.
constexpr int16_t MAXIMUM_MISSING_PLUGINS_OF_A_FILM = 64;
constexpr word LIST_FLAGS_CLEARED_ON_FILMS = 256 | 32;
constexpr word LIST_FLAG_CLEARED_ON_PLAYERS = 32;

// Outlives the dialog: the row is kept from one opening to the next, while the caption is taken
// from the layout again at each opening. A null modal_step means the real modal_dialog runs.
struct replay_manager_globals_data {
    int16_t remembered_row; // the row of the film started last, NONE
    char layout_begin_caption[64];
    int16_t (*modal_step)(dialog_data *dialog);
};

replay_manager_globals_data replay_manager_globals = {NONE, "", nullptr};

boolean playable_film(int32_t tag_index, uint32_t)
{
    return valid_replay_or_save_version(tag_index);
}

int32_t selected_film(dialog_data *dialog)
{
    return get_tag_list_selected_header(dialog, iRECORDINGS_TO_GET_LIST);
}

// Searches the rows from the top, since sorting gives a film no fixed row. NONE when the film is
// not listed, which select_and_show_row then ignores.
int16_t row_of_film(dialog_data *dialog, int32_t tag_index)
{
    const int16_t rows = bitmap_get_listbox_row_count(dialog, iRECORDINGS_TO_GET_LIST);
    for (int16_t row = 0; row < rows; ++row) {
        tag_list_data data = {};
        int16_t length = int16_t(sizeof(data));
        bitmap_get_listbox_row_data(dialog, iRECORDINGS_TO_GET_LIST, row, &data, &length);
        if (data.tag_index == tag_index) return row;
    }
    return NONE;
}

// A row remembered earlier may lie past the end of a list that has since become shorter; it is
// ignored and the present selection stays.
void select_and_show_row(dialog_data *dialog, int16_t row)
{
    if (row == NONE || row >= bitmap_get_listbox_row_count(dialog, iRECORDINGS_TO_GET_LIST)) return;
    bitmap_select_list_item(dialog, iRECORDINGS_TO_GET_LIST, row);
    bitmap_focus_on_list_item(dialog, iRECORDINGS_TO_GET_LIST, row);
}

// Finds a film again after the list was refilled: tag indexes change when tags are added or removed.
int32_t film_tag_index(tag subgroup)
{
    return subgroup == TAG_NONE ? NONE : tag_file_open(RECORDING_GROUP_TAG, subgroup);
}

int16_t missing_plugins_of(const recording_file_header *header, missing_plugin_info *missing)
{
    return tag_file_plugins_decode_missing(header->game.parameters.plugin_data, NEW_GAME_PLUGIN_DATA_SIZE, missing,
        MAXIMUM_MISSING_PLUGINS_OF_A_FILM);
}

// True while the button still carries the layout's own caption. The setup replaces it with
// FIND_PLUGINS_CAPTION when a film can't start as it is, so this comparison tells the two meanings
// of the button apart.
bool begin_shows_layout_caption(dialog_data *dialog)
{
    char caption[64];
    get_button_control_name(dialog, iBEGIN_REPLAY, caption, int(sizeof(caption)));
    return strcmp(caption, replay_manager_globals.layout_begin_caption) == 0;
}

// The dialog goes away whether or not the replay started, so the caller must return at once and
// not touch it again.
bool start_film(dialog_data *dialog, tag subgroup, new_game_data *data)
{
    bool started = private_start_replay(subgroup, data, true);
    dispose_dialog(dialog);
    return started;
}

} // namespace

// Emptying first keeps a refill from listing films twice. The first row is selected only after the
// sort, so it is the first film in sorted order, and callers that want another row select it
// afterwards.
int32_t fill_replay_list(dialog_data *dialog)
{
    bitmap_set_list_maximum_row_count(dialog, iRECORDINGS_TO_GET_LIST, int16_t(MAXIMUM_REPLAYS));
    bitmap_empty_list(dialog, iRECORDINGS_TO_GET_LIST);
    append_tags_to_tag_list(dialog, iRECORDINGS_TO_GET_LIST, RECORDING_GROUP_TAG, playable_film, 0, true);
    bitmap_sort_list(dialog, iRECORDINGS_TO_GET_LIST);
    if (bitmap_get_listbox_row_count(dialog, iRECORDINGS_TO_GET_LIST) > 0) {
        bitmap_select_list_item(dialog, iRECORDINGS_TO_GET_LIST, 0);
    }
    return bitmap_get_listbox_row_count(dialog, iRECORDINGS_TO_GET_LIST);
}

void setup_replay_dialog_to_match_header(dialog_data *dialog, int32_t tag_index)
{
    // Both buttons for the last recording start disabled, and only a readable header of a known
    // version with a map that can be named turns them on. This part does not depend on the
    // selected film.
    bitmap_set_item_enabled(dialog, iREPLAY_LAST_GAME, false);
    bitmap_set_item_enabled(dialog, iSAVE_LAST_REPLAY, false);
    const int32_t last = film_tag_index(get_last_recording_subgroup());
    recording_file_header header;
    if (last != NONE && read_recording_header_reporting(last, &header) && header.version <= RECORDING_VERSION_NUMBER) {
        char name[TAG_NAME_LENGTH + 1];
        // The name itself is not used here; what counts is whether one could be found for the
        // film's map with the film's plugins.
        if (get_mesh_display_name_in_plugin_list(header.game.parameters.scenario_tag, name, int32_t(sizeof(name)),
                header.game.parameters.plugin_data)) {
            bitmap_set_item_enabled(dialog, iREPLAY_LAST_GAME, true);
            bitmap_set_item_enabled(dialog, iSAVE_LAST_REPLAY, true);
        }
    }

    const bool selected = tag_index != NONE;
    bitmap_set_item_visible(dialog, iGAME_PANEL, selected);
    bitmap_set_item_visible(dialog, iPLAYER_LIST, selected);
    bitmap_set_item_enabled(dialog, iDELETE_REPLAY, selected);
    bitmap_set_item_enabled(dialog, iRENAME_REPLAY, selected);
    bitmap_set_item_enabled(dialog, iBEGIN_REPLAY, selected);
    if (!selected) return;

    const char *film_name = tag_file_name_get(tag_index);
    if (!read_recording_header_reporting(tag_index, &header)) {
        log_message(__FILE__, __LINE__, "couldn't read the header for recording '%s'", film_name);
        return;
    }
    if (header.version > RECORDING_VERSION_NUMBER) {
        log_message(__FILE__, __LINE__, "recording '%s' is too new. (%d <= %d)", film_name, int(header.version),
            int(RECORDING_VERSION_NUMBER));
        return;
    }

    // Static, so it outlives this call, and cleared each time so that nothing of the film shown
    // before remains in it.
    static net_game_description description;
    memset(&description, 0, sizeof(description));
    strlcpy(description.name, film_name, sizeof(description.name));
    // The film under the last recording's own name keeps that name; to keep it under another,
    // there is the save button.
    if (strcmp(film_name, get_replay_string(_string_index_last_recording_filename)) == 0) {
        bitmap_set_item_enabled(dialog, iRENAME_REPLAY, false);
    }

    missing_plugin_info missing[MAXIMUM_MISSING_PLUGINS_OF_A_FILM];
    const int16_t missing_count = missing_plugins_of(&header, missing);
    char map_name[TAG_NAME_LENGTH + 1];
    if (get_mesh_display_name_in_plugin_list(header.game.parameters.scenario_tag, map_name, int32_t(sizeof(map_name)),
            header.game.parameters.plugin_data)) {
        // A map that can be named leaves the button enabled. With no plugins missing it starts the
        // film, and with one or more missing it offers to show them.
        set_button_control_name(dialog, iBEGIN_REPLAY,
            missing_count == 0 ? replay_manager_globals.layout_begin_caption : FIND_PLUGINS_CAPTION);
        bitmap_set_item_enabled(dialog, iBEGIN_REPLAY, true);
    } else {
        set_button_control_name(dialog, iBEGIN_REPLAY, FIND_PLUGINS_CAPTION);
        // Without the map the film can't be started, so the button has a use only when there are
        // missing plugins to show. With a count of 0 it is disabled.
        bitmap_set_item_enabled(dialog, iBEGIN_REPLAY, missing_count > 0);
    }
    set_dialog_item_dirty(dialog, iREPLAY_LAST_GAME);

    description.parameters = header.game.parameters;
    set_game_control_description(dialog, iGAME_PANEL, &description);

    // Cleared before the game type is tested, so that a film of a game not played over the network
    // shows an empty list and not the players of the film before.
    clear_player_list(dialog, iPLAYER_LIST);
    if (header.game.parameters.type == _game_type_networked) {
        // The count comes from the film and bounds the loop over a fixed array, so it is clamped
        // first: -1 becomes 0, and one above the maximum becomes the maximum.
        const int16_t count = header.game.player_count < 0                  ? int16_t(0)
            : header.game.player_count > MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS ? MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS
                                                                            : header.game.player_count;
        for (int16_t i = 0; i < count; ++i) {
            const new_player_data *player = &header.game.players[i];
            if (player->type != _player_is_human) continue;
            add_player_to_list(dialog, iPLAYER_LIST, player, NONE, player->unique_identifier, NONE, true);
        }
    }
    player_list_show_ready_icons(dialog, iPLAYER_LIST, false);
}

boolean replay_manager(new_game_data *data)
{
    replay_manager_globals_data *globals = &replay_manager_globals;
    rectangle2d bounds;
    // The bounds are not used further; failing to get them means there is no layout to build the
    // dialog from.
    if (!get_dialog_bounds_from_file(STANDARD_GET_REPLAY_TAG, &bounds)) return false;
    dialog_data *dialog = new_dialog(STANDARD_GET_REPLAY_TAG, nullptr, nullptr, NONE, REPLAY_MANAGER_DIALOG_FLAGS);
    if (!dialog) return false;
    if (collection_definitions.count != NONE) {
        int16_t background = try_definition_tag_to_index(&collection_definitions, REPLAY_DIALOG_BACKGROUND_TAG, false,
            false);
        if (background != NONE) set_dialog_background(dialog, background, 0);
    }

    // Must come before the first setup, which may change the caption. Read later, it could be
    // FIND_PLUGINS_CAPTION, and the two meanings of the button could no longer be told apart.
    get_button_control_name(dialog, iBEGIN_REPLAY, globals->layout_begin_caption,
        int(sizeof(globals->layout_begin_caption)));
    set_default_dialog_item(dialog, iBEGIN_REPLAY);
    set_dialog_cancel_item(dialog, iCANCEL_REPLAY);
    bitmap_set_listbox_doubleclick_itemhit(dialog, iRECORDINGS_TO_GET_LIST, iBEGIN_REPLAY);
    bitmap_set_list_flag(dialog, iRECORDINGS_TO_GET_LIST, LIST_FLAGS_CLEARED_ON_FILMS, false);
    bitmap_set_list_flag(dialog, iPLAYER_LIST, LIST_FLAG_CLEARED_ON_PLAYERS, false);
    set_game_graphic_is_replay(dialog, iGAME_PANEL, true);

    fill_replay_list(dialog);
    int32_t shown = selected_film(dialog);
    setup_replay_dialog_to_match_header(dialog, shown);
    // Returns to the film started last time, when its row still exists. The row is forgotten once
    // used, so leaving by cancel makes the next opening begin at the top row.
    if (globals->remembered_row != NONE) {
        select_and_show_row(dialog, globals->remembered_row);
        shown = selected_film(dialog);
        setup_replay_dialog_to_match_header(dialog, shown);
        globals->remembered_row = NONE;
    }

    for (;;) {
        const int16_t hit = globals->modal_step ? globals->modal_step(dialog) : modal_dialog(dialog);
        // Read after the hit, so that every case acts on the selection as it is now. The variable
        // shown holds the film the controls were last set up for.
        const int32_t film = selected_film(dialog);
        switch (hit) {
        case iBEGIN_REPLAY: {
            const int32_t tag_index = film;
            if (!vesk_assert_true(tag_index != NONE)) break;
            // The plugins are looked up again on the press. If some are missing they are shown and
            // the loop goes on; if none are, or the header can't be read, control falls through to
            // the start.
            if (!begin_shows_layout_caption(dialog)) {
                recording_file_header header;
                missing_plugin_info missing[MAXIMUM_MISSING_PLUGINS_OF_A_FILM];
                int16_t missing_count = 0;
                if (read_recording_header_reporting(film, &header) && header.version <= RECORDING_VERSION_NUMBER
                    && (missing_count = missing_plugins_of(&header, missing)) > 0) {
                    open_missing_plugins_dialog(missing, missing_count, _called_from_local_dialog);
                    break;
                }
            }
            // Taken before start_film disposes of the dialog and its list.
            globals->remembered_row = bitmap_get_listbox_value(dialog, iRECORDINGS_TO_GET_LIST);
            return start_film(dialog, tag_file_get_header_subgroup(film), data);
        }
        case iCANCEL_REPLAY: dispose_dialog(dialog); return false;
        case iRECORDINGS_TO_GET_LIST:
            // A hit on the row already shown changes nothing, so the header is not read again.
            if (film != shown) {
                shown = film;
                setup_replay_dialog_to_match_header(dialog, shown);
            }
            break;
        case iSAVE_LAST_REPLAY: {
            int32_t saved = NONE;
            const bool made = save_last_replay(nullptr, &saved);
            // The subgroup is noted before the refill because it still identifies the film
            // afterwards, when its tag index may differ.
            const tag subgroup = made ? tag_file_get_header_subgroup(saved) : TAG_NONE;
            fill_replay_list(dialog);
            // When nothing was saved, the top row chosen by the refill stays selected.
            if (made) select_and_show_row(dialog, row_of_film(dialog, film_tag_index(subgroup)));
            shown = selected_film(dialog);
            setup_replay_dialog_to_match_header(dialog, shown);
            set_dialog_dirty(dialog);
            break;
        }
        case iDELETE_REPLAY:
            if (film != NONE && sure_you_want_to_delete(film, RECORDING_GROUP_TAG)) {
                // Noted before the refill resets the selection. Deleting row 5 then shows row 4,
                // and deleting row 0 leaves the new top row selected.
                const int16_t row = bitmap_get_listbox_value(dialog, iRECORDINGS_TO_GET_LIST);
                tag_file_delete(film);
                fill_replay_list(dialog);
                setup_replay_dialog_to_match_header(dialog, selected_film(dialog));
                if (row > 0) select_and_show_row(dialog, int16_t(row - 1));
                shown = selected_film(dialog);
                setup_replay_dialog_to_match_header(dialog, shown);
            }
            set_dialog_dirty(dialog);
            break;
        case iREPLAY_LAST_GAME: return start_film(dialog, get_last_recording_subgroup(), data);
        case iRENAME_REPLAY: {
            if (film != NONE) {
                int32_t renamed = film;
                // The rename may change the index in renamed, so the subgroup is taken from that
                // and not from film.
                bitmap_rename_tag(&renamed, "", RECORDING_GROUP_TAG);
                const tag subgroup = renamed == NONE ? TAG_NONE : tag_file_get_header_subgroup(renamed);
                fill_replay_list(dialog);
                setup_replay_dialog_to_match_header(dialog, selected_film(dialog));
                select_and_show_row(dialog, row_of_film(dialog, film_tag_index(subgroup)));
                shown = selected_film(dialog);
                setup_replay_dialog_to_match_header(dialog, shown);
            }
            set_dialog_dirty(dialog);
            break;
        }
        default: break;
        }
    }
}

void set_replay_manager_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    replay_manager_globals.modal_step = step;
}

void reset_replay_manager_for_tests()
{
    replay_manager_globals.remembered_row = NONE;
    replay_manager_globals.layout_begin_caption[0] = 0;
}

} // namespace vesk
