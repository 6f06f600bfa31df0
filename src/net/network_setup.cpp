// network_setup.cpp: the network game's road: from the main menu through the protocol dialog to a session and its
// lobby, and from a finished game through the endgame dialog back to the lobby or out.
//
// The session outlives the map: the endgame keeps it open while the results are shown, so that the players can go
// back to the lobby together for the next map. Only a machine that left before the end (unresolved), a failed
// barrier that leaves no session, or Leave closes it here. The lobby password never reaches a preference record:
// every description stored goes through store_description, which empties it.

#include "net/network_setup.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/carnage_header_control.h"
#include "dialogs/carnage_stats_list_control.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/list_control.h"
#include "dialogs/player_list_control.h"
#include "foundation/definitions.h"
#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/inifile.h"
#include "foundation/plugins.h"
#include "foundation/preferences.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "metaserver/metaserver_game_hooks.h"
#include "metaserver/metaserver_login.h"
#include "net/autohost.h"
#include "net/chat_back_log.h"
#include "net/connection_manager.h"
#include "net/create_join_dialog.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/idle_modal_dialog.h"
#include "net/lobby_chat.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/network_sync.h"
#include "net/pregame_lobby.h"
#include "net/protocol_dialog.h"
#include "net/session_sides.h"
#include "net/vesk_networking.h"
#include "sound/sound_manager.h"
#include "units/game_statistics.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "world/mesh.h"

namespace vesk {

// setup_network_game passes this map to get_default_new_game_data, then puts the stored parameters
// over the defaults.
inline constexpr tag DEFAULT_NETWORK_SETUP_MAP_TAG = make_tag("85gi");
inline constexpr tag ENDGAME_BACKGROUND_COLLECTION_TAG = make_tag("innd");
inline constexpr word ENDGAME_SEND_BUTTON_FLAG = 128;
inline constexpr word CHAT_ENTRY_SET_FLAG = 16;
inline constexpr word CHAT_ENTRY_CLEARED_FLAG = 32;

namespace {

// State kept for the whole run. The endgame functions write the first three fields; the last is
// the table through which this road calls other modules.
struct network_setup_globals_data {
    bool in_endgame_dialog;
    // The net_tick_count value taken once the dialog is open; autohost_restarts_now measures its
    // wait from it.
    uint32_t game_end_time;
    // The player list's selected player when the endgame went back to the lobby; NONE when none.
    int32_t previous_player_selection;
    network_setup_calls calls;
};

boolean key_held(int16_t key)
{
    return key_down(key);
}

// Filled by position, so the order must follow the fields of network_setup_calls. The entries
// differ in type, so a swapped pair does not compile, but one left off the end would silently be
// null and crash when called.
const network_setup_calls module_calls = {net_select_protocol, allocate_network_structures_for_game_session,
    create_or_join_game, configure_netgame, vesk_netunsync, modal_dialog, key_held, idle_modal_dialog,
    setdown_network_game_from_old_netgame_session};

network_setup_globals_data network_setup_globals = {false, 0, NONE, module_calls};

// Gives a reference to the live table, not a copy, so a table installed by
// set_network_setup_calls_for_tests counts from the next call on.
const network_setup_calls &calls()
{
    return network_setup_globals.calls;
}

/* ---------- preferences */

networking_preferences *read_networking_preferences()
{
    // Null when the record cannot be read. Otherwise the caller must copy out or change what it
    // needs and then call free_preferences on the same globals, after the last use of the pointer.
    return static_cast<networking_preferences *>(
        read_preferences_convert(get_networking_preferences_globals(), nullptr));
}

// Serves both directions: load_netgame_preferences copies from the record with it and
// save_netgame_preferences into the record. A loaded description therefore has an empty password
// too.
void store_description(net_game_description *stored, const net_game_description *game)
{
    *stored = *game;
    // Clears the whole field rather than just its first character, so that no tail of the password
    // is written to the preferences.
    memset(stored->password, 0, sizeof(stored->password));
}

/* ---------- the endgame dialog */

// The listed players' rows, as the lobby shows them.
void fill_endgame_player_list(dialog_data *dialog)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    int16_t count = g->player_count;
    // The count sizes the memcpy below into a fixed array, so it is held to
    // 0..VESK_NETWORK_PLAYERS; a negative one would turn into a huge size_t.
    if (count > VESK_NETWORK_PLAYERS) count = VESK_NETWORK_PLAYERS;
    if (count < 0) count = 0;
    new_player_data copies[VESK_NETWORK_PLAYERS];
    // Sorting and arbitrating the appearances work on copies, which leaves the order and the
    // records of g->players as the session knows them.
    memcpy(copies, g->players, sizeof(new_player_data) * size_t(count));
    sort_new_player_data(copies, count, false);
    arbitrate_player_appearances(copies, count);
    for (int16_t i = 0; i < count; ++i) {
        // The identifier, not the row, ties a player to his list entry: one already listed is
        // updated in place, so a second fill does not show him twice.
        if (player_id_in_list(dialog, iENDGAME_PLAYER_LIST, copies[i].unique_identifier)) {
            set_player_data_in_list(dialog, iENDGAME_PLAYER_LIST, &copies[i], 0, copies[i].unique_identifier);
        } else {
            add_player_to_list(dialog, iENDGAME_PLAYER_LIST, &copies[i], 2, copies[i].unique_identifier, 0, true);
        }
    }
    set_dialog_item_dirty(dialog, iENDGAME_GAME_GRAPHIC);
}

const carnage_report_items endgame_carnage_items = {iENDGAME_STATS, iENDGAME_GRAPHS, iENDGAME_HEADER,
    iENDGAME_CARNAGE_BUTTON_1, iENDGAME_CARNAGE_BUTTON_7};

// An autohost line in everyone's chat: sent to the host, whose relay shows it to all, itself included.
void announce_from_autohost(const char *text)
{
    chat_appearance appearance = {};
    strlcpy(appearance.player_name, "Autohost", sizeof(appearance.player_name));
    // The buffer starts with a net_message_header, hence the alignment; a plain byte array
    // promises none.
    alignas(net_message_header) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    build_chat_packet(buffer, 0, &appearance, _sending_to_originator_flag, _broadcast_chat_message, NONE, text);
    vesk_send(buffer);
}

// Used by both the Save button and the autosave. The file name is built from the recording time,
// and the button is disabled afterwards so that the same film is not saved again from this dialog.
void save_endgame_replay(dialog_data *dialog)
{
    char name[256];
    format_networking_string(name, sizeof(name), _netgame_with_formatting_index, get_recording_time_string());
    duplicate_last_replay_as(name);
    bitmap_set_item_enabled(dialog, iENDGAME_SAVE_REPLAY, false);
}

// Builds the dialog in its starting state and returns null if it cannot be opened, which
// run_endgame_dialog treats as Leave. can_reenter is false once the session is gone; host decides
// who may start the next game. The caller owns the dialog and disposes of it.
dialog_data *open_endgame_dialog(bool can_reenter, bool host)
{
    rectangle2d bounds;
    // The bounds are not used further; reading them tests that the dialog's definition is there
    // before new_dialog is asked for it.
    if (!get_dialog_bounds_from_file(ENDGAME_TAG, &bounds)) return nullptr;
    dialog_data *dialog = new_dialog(ENDGAME_TAG, nullptr, nullptr, CONFIGURE_NETGAME_SLEEP_TIME, ENDGAME_DIALOG_FLAGS);
    if (!dialog) return nullptr;
    // A count of NONE means there is no table to search, so the background is skipped and the
    // dialog opens without it.
    if (collection_definitions.count != NONE) {
        int16_t background = try_definition_tag_to_index(&collection_definitions, ENDGAME_BACKGROUND_COLLECTION_TAG,
            false, false);
        if (background != NONE) set_dialog_background(dialog, background, 0);
    }

    set_edit_text_flag(dialog, iENDGAME_CHAT_TEXT_ENTRY, CHAT_ENTRY_SET_FLAG, true);
    set_edit_text_flag(dialog, iENDGAME_CHAT_TEXT_ENTRY, CHAT_ENTRY_CLEARED_FLAG, false);
    set_dialog_focus(dialog, iENDGAME_CHAT_TEXT_ENTRY);
    // The flag is added to those the button already has; setting it alone would drop them.
    set_button_control_flags(dialog, iENDGAME_SEND_BUTTON,
        get_button_control_flags(dialog, iENDGAME_SEND_BUTTON) | ENDGAME_SEND_BUTTON_FLAG);
    set_default_dialog_item(dialog, iENDGAME_SEND_BUTTON);
    set_dialog_cancel_item(dialog, iENDGAME_LEAVE_GAME);
    set_dialog_item_keyboard_equivalent(dialog, iENDGAME_SAVE_REPLAY, 'S', _command_down_bit);
    set_dialog_item_keyboard_equivalent(dialog, iENDGAME_START_GAME, 'N', _command_down_bit);

    // With no session left there is nobody to chat with or restart for, so those controls are off
    // and two lines in the chat list tell the player why. The results can still be looked through.
    if (!can_reenter) {
        bitmap_set_item_enabled(dialog, iENDGAME_START_GAME, false);
        bitmap_set_item_enabled(dialog, iENDGAME_SEND_BUTTON, false);
        bitmap_set_item_enabled(dialog, iENDGAME_CHAT_TEXT_ENTRY, false);
        for (int16_t line : {_prematurely_left_game_msg_0, _prematurely_left_game_msg_1}) {
            add_chat_text_full(dialog, iENDGAME_CHAT_LIST, _motd_chat_message_type, nullptr, nullptr,
                get_networking_string(line), false);
        }
    } else {
        // Only the host may start. Send begins disabled because the entry has no typed text yet;
        // the text entry case in run_endgame_dialog enables it.
        bitmap_set_item_enabled(dialog, iENDGAME_START_GAME, host);
        bitmap_set_item_enabled(dialog, iENDGAME_SEND_BUTTON, false);
        bitmap_set_item_enabled(dialog, iENDGAME_CHAT_TEXT_ENTRY, true);
    }
    bitmap_set_item_visible(dialog, iENDGAME_TITLE_GRAPHIC, false);
    set_game_control_description(dialog, iENDGAME_GAME_GRAPHIC,
        &get_vesk_networking_globals()->current_game_description);
    fill_endgame_player_list(dialog);
    player_list_show_ready_icons(dialog, iENDGAME_PLAYER_LIST, false);

    prepare_carnage_report_buttons(dialog, &endgame_carnage_items);
    if (stats_type_is_valid(_stats_player_or_team_rankings)) {
        show_carnage_report_type(dialog, &endgame_carnage_items, _stats_player_or_team_rankings, false);
    }
    // Presses the first carnage button and releases the other six, to match the rankings report
    // shown above.
    for (int16_t item = iENDGAME_CARNAGE_BUTTON_1; item <= iENDGAME_CARNAGE_BUTTON_7; ++item) {
        set_button_control_state(dialog, item, item == iENDGAME_CARNAGE_BUTTON_1 ? 1 : 0);
    }

    // The line goes into the back log first and the log is then copied to the list, so "Game Over"
    // follows the earlier chat and is still in the log later.
    add_chat_to_back_log(_motd_chat_message_type, nullptr, nullptr, "Game Over");
    add_chat_text_from_back_log(dialog, iENDGAME_CHAT_LIST);
    return dialog;
}

// The autohost moves everyone on by itself once the results have been up long enough, unless the host holds Escape.
bool autohost_restarts_now(dialog_data *dialog)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    // The Start button is enabled just for a host who can reenter, so testing it covers both
    // conditions. With an end time of 10000 the restart comes at 40000 at the earliest.
    // change_settings is set by start_from_endgame, which keeps this from firing again on each
    // later step.
    return g->autohost_on && !calls().key_held(_key_escape) && bitmap_get_item_enabled(dialog, iENDGAME_START_GAME)
        && net_tick_count() - network_setup_globals.game_end_time >= TIME_GAME_MUST_STAY_AT_ENDGAME
        && !g->change_settings;
}

// Host: back to the lobby for everyone; players not ready for good must say so again.
void start_from_endgame()
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    // Must be set before the dialog loop comes round again, or autohost_restarts_now would send
    // the start once more while the begin signal is still on its way.
    if (g->autohost_on) g->change_settings = true;
    if (local_player_is_network_originator() && g->player_count > 0) {
        for (int16_t i = 0; i < g->player_count && i < VESK_NETWORK_PLAYERS; ++i) {
            new_player_data *player = &g->players[i];
            // A persistent ready mark carries over to the next lobby; the others lose their
            // agreement here, before the records are handed to the session.
            if (!player->persistent_ready) player->agreed_to_play = false;
            if (g->game) {
                // The session gets a byte-swapped record, while g->players stays in native order.
                // Swapping the entry itself would garble it for the code that reads it next.
                new_player_data record = *player;
                byte_swap_new_player_data(&record);
                net_set_player_data(g->game, int16_t(player->unique_identifier), &record);
            }
        }
    }
    // This sends the signal but does not close the dialog. The loop in run_endgame_dialog goes on
    // until iENDGAME_BEGIN_GAME comes up as its item, on the host as well.
    send_configuration_packet(true, iENDGAME_BEGIN_GAME, 0);
}

// The dialog until Leave (false) or the begin signal (true).
bool run_endgame_dialog(bool can_reenter)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    const bool host = local_player_is_network_originator();
    g->dialog_tag = ENDGAME_TAG;
    network_setup_globals.in_endgame_dialog = true;
    // The originator's description points at a copy held in the globals while the dialog is up.
    // For a host the pointer is cleared at the end, whether or not it was set here.
    if (host && can_reenter) {
        g->originator_game_description_mem = g->current_game_description;
        g->originator_game_description = &g->originator_game_description_mem;
    }
    // The dialog runs in the configuring state; the earlier state is put back on the way out, also
    // when the dialog did not open.
    const int16_t old_state = g->state;
    g->state = _net_configuring_game;
    // An item left from an earlier dialog would otherwise be taken as the first hit of this one.
    g->item_hit_via_network = NONE;

    dialog_data *dialog = open_endgame_dialog(can_reenter, host);
    g->configure_dialog = dialog;
    // Leave is the answer unless the loop says otherwise, so a dialog that fails to open returns
    // false.
    int16_t item = iENDGAME_LEAVE_GAME;
    if (dialog) {
        network_setup_globals.game_end_time = net_tick_count();
        // The 30 seconds in the text stand for TIME_GAME_MUST_STAY_AT_ENDGAME (30000 ms); change
        // both together.
        if (g->autohost_on) announce_from_autohost("Game will restart in 30 seconds.");
        if (game_preferences.flags & _game_pref_autosave_films_flag) {
            save_endgame_replay(dialog);
            set_button_control_name(dialog, iENDGAME_SAVE_REPLAY, "(Autosaved)");
        }
        for (bool done = false; !done;) {
            // When the autohost is due, the start replaces the modal step of this pass. Otherwise
            // the step returns the control that was hit, or NONE.
            item = autohost_restarts_now(dialog) ? int16_t(iENDGAME_START_GAME) : calls().endgame_step(dialog);
            // Runs on each pass, whatever the item, so that the network is served while the dialog
            // waits.
            calls().idle(_called_from_joined_game);
            // An item from the network wins over a local one of the same pass, so a begin signal
            // is not lost to a click. It is reset at once so that it acts a single time.
            if (g->item_hit_via_network != NONE) {
                item = g->item_hit_via_network;
                g->item_hit_via_network = NONE;
            }
            switch (item) {
            case iENDGAME_SAVE_REPLAY: save_endgame_replay(dialog); break;
            case iENDGAME_LEAVE_GAME:
            case iENDGAME_BEGIN_GAME: done = true; break;
            case iENDGAME_START_GAME: start_from_endgame(); break;
            case iENDGAME_CHAT_TEXT_ENTRY: {
                char text[CHAT_STRING_LENGTH];
                get_bitmap_dialog_edit_item_text(dialog, iENDGAME_CHAT_TEXT_ENTRY, text, int16_t(sizeof(text)));
                // Send follows the text: emptying the entry disables it again, and without a
                // session it stays off even if text is there.
                bitmap_set_item_enabled(dialog, iENDGAME_SEND_BUTTON, text[0] != '\0' && can_reenter);
                break;
            }
            case iENDGAME_SEND_BUTTON:
                // Send goes off after a message has gone out; when the handler reports failure it
                // stays enabled for another try.
                if (handle_send_chat_button(dialog)) bitmap_set_item_enabled(dialog, iENDGAME_SEND_BUTTON, false);
                break;
            case iENDGAME_TITLE_GRAPHIC:
            case iENDGAME_GAME_GRAPHIC:
            case iENDGAME_PLAYER_LIST:
            case iENDGAME_CHAT_LIST:
            case iENDGAME_HEADER:
            case iENDGAME_STATS:
            case iENDGAME_GRAPHS:
            case NONE: break;
            default:
                if (item >= iENDGAME_CARNAGE_BUTTON_1 && item <= iENDGAME_CARNAGE_BUTTON_7) {
                    // The seven buttons share one numbering: the statistics tables first, then the
                    // graphs, which count from 0 again. Button 1 gives type 0; the button at type
                    // NUMBER_OF_STATS_TYPES gives graph 0.
                    const int16_t type = int16_t(item - iENDGAME_CARNAGE_BUTTON_1);
                    const bool graph = type >= NUMBER_OF_STATS_TYPES;
                    show_carnage_report_type(dialog, &endgame_carnage_items,
                        graph ? int16_t(type - NUMBER_OF_STATS_TYPES) : type, graph);
                    for (int16_t button = iENDGAME_CARNAGE_BUTTON_1; button <= iENDGAME_CARNAGE_BUTTON_7; ++button)
                        set_button_control_state(dialog, button, button == item ? 1 : 0);
                } else {
                    vhalt("What dialog item is %d", int(item));
                }
                break;
            }
        }
        if (item == iENDGAME_LEAVE_GAME) {
            // Leaving ends the autohosting too, otherwise it would still be on for the next game
            // this machine opens.
            g->autohost_on = false;
        } else {
            store_text_field_string(dialog, iENDGAME_CHAT_TEXT_ENTRY);
            network_setup_globals.previous_player_selection = NONE;
            // The row is only a position in this list, so the player's identifier is kept instead.
            // This has to be read before the dialog is disposed of below.
            int16_t row = bitmap_get_listbox_value(dialog, iENDGAME_PLAYER_LIST);
            if (row != NONE) {
                network_setup_globals.previous_player_selection = int32_t(
                    get_player_list_item_id(dialog, iENDGAME_PLAYER_LIST, row));
            }
        }
    } else {
        g->autohost_on = false;
    }
    g->state = old_state;
    if (host) g->originator_game_description = nullptr;
    if (dialog) dispose_dialog(dialog);
    g->configure_dialog = nullptr;
    network_setup_globals.in_endgame_dialog = false;
    // Of the two items that end the loop, only the begin signal leads back to the lobby.
    return item == iENDGAME_BEGIN_GAME;
}

// A player keeps his team only while his captain is listed and the team still has two listed players.
void clean_up_teams_after_game()
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    // An upper bound for the table; a negative count simply skips the loop.
    const int16_t count = g->player_count < VESK_NETWORK_PLAYERS ? g->player_count : int16_t(VESK_NETWORK_PLAYERS);
    for (int16_t i = 0; i < count; ++i) {
        new_player_data *player = &g->players[i];
        if (player->team_captain_identifier == NO_TEAM_CAPTAIN_IDENTIFIER) continue;
        bool captain_listed = false;
        int16_t members = 0;
        for (int16_t j = 0; j < count; ++j) {
            if (g->players[j].unique_identifier == player->team_captain_identifier) captain_listed = true;
            // Counts the players who name this captain, himself included if he does. Captain 3 and
            // player 7 both naming 3 make two, and both keep the team. If 7 has gone, 3 is alone
            // and is cleared; if 3 has gone, 7 is cleared for lack of a captain.
            if (g->players[j].team_captain_identifier == player->team_captain_identifier) ++members;
        }
        // Clearing during the walk is harmless: a team that fails the test for one member fails it
        // for the rest, since the count can only fall and the captain's listing does not change.
        if (!captain_listed || members < 2) player->team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
    }
}

} // namespace

/* ---------- preferences */

bool load_netgame_preferences(net_game_description *game, new_player_data *player, new_game_data *data,
    uint32_t *protocol)
{
    preferences_globals *preferences = get_networking_preferences_globals();
    const networking_preferences *record = read_networking_preferences();
    // On failure the caller's records are untouched, so they hold nothing usable unless the caller
    // had filled them.
    if (!record) return false;
    if (game) store_description(game, &record->game);
    if (player) *player = record->player;
    if (data) {
        int16_t indexes[MAXIMUM_ENCODED_PLUGINS];
        int16_t count = 0;
        static_assert(sizeof(data->parameters.plugin_data) == sizeof(record->plugin_data));
        // The decoded indexes are thrown away; decoding serves as a test of the stored data. If it
        // fails, the data and the count are both cleared, so that the count never speaks of
        // plugins the data does not hold.
        if (tag_file_plugins_decode(indexes, &count, record->plugin_data, nullptr)) {
            memcpy(data->parameters.plugin_data, record->plugin_data, sizeof(record->plugin_data));
            data->parameters.plugin_count = record->plugin_count;
        } else {
            memset(data->parameters.plugin_data, 0, sizeof(data->parameters.plugin_data));
            data->parameters.plugin_count = 0;
        }
    }
    if (protocol) *protocol = record->protocol_type;
    // The record must not be read after this, which is why everything above is copied by value.
    free_preferences(preferences);
    return true;
}

void save_netgame_preferences(const net_game_description *game, const new_player_data *player,
    const new_game_data *data, const uint32_t *protocol)
{
    preferences_globals *preferences = get_networking_preferences_globals();
    // Reads the stored record first and changes just the parts given, so a null argument keeps
    // what was saved before. If it cannot be read, nothing is written and the caller is not told.
    networking_preferences *record = read_networking_preferences();
    if (!record) return;
    if (game) store_description(&record->game, game);
    if (player) record->player = *player;
    if (protocol) record->protocol_type = *protocol;
    if (data) {
        memcpy(record->plugin_data, data->parameters.plugin_data, sizeof(record->plugin_data));
        record->plugin_count = data->parameters.plugin_count;
    }
    write_preferences(preferences);
    free_preferences(preferences);
}

/* ---------- set-up */

bool join_or_create_new_netgame_session(net_game_description *game, new_player_data *player, uint32_t protocol,
    int16_t verb)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    // The session receives this byte-swapped copy; the caller's player keeps native order and is
    // still used below for the name.
    new_player_data copy = *player;
    byte_swap_new_player_data(&copy);
    bool success = false;
    switch (verb) {
    case _join_host_and_port:
    case _create_host_and_port: {
        const bool create = verb == _create_host_and_port;
        set_current_game_uses_metaserver(true);
        copy.metaserver_player = 1;
        // A host listens on the port from his own hosting preferences; a joiner keeps the port
        // that came with the game's description.
        if (create) game->port = uint16_t(get_net_hosting_prefs()->PortNumber);
        PConfigRef config = create_config_for_internet(protocol, game->name, game->host, game->port);
        if (!config) return false;
        char error[NETWORK_MESSAGE_LENGTH + 1] = "";
        char message[2 * (NETWORK_MESSAGE_LENGTH + 1)];
        // A successful create falls through to join_game, so the host joins his own game as a
        // player and success needs both. For a plain join the first test is false and only
        // join_game runs.
        if (create && !create_game(g->game, config, game->password, true, error)) {
            format_networking_string(message, sizeof(message), _create_game_failed, error);
            show_network_error(message, get_networking_string(_ok_button_index));
        } else if (!join_game(g->game, config, player->appearance.name, game->password, &copy, VESK_PLAYER_DATA_SIZE,
                       error, create)) {
            format_networking_string(message, sizeof(message), _join_game_failed_with_formatting_index, error);
            show_network_error(message, get_networking_string(_ok_button_index));
        } else {
            success = true;
        }
        // Reached after success and after either failure, so the configuration is released once on
        // each path that obtained it.
        ProtocolDisposeConfig(config);
        break;
    }
    case _use_ui:
        set_current_game_uses_metaserver(false);
        copy.metaserver_player = 0;
        success = calls().create_or_join(protocol, g->game, player->appearance.name, game->name, game->password, &copy,
            VESK_PLAYER_DATA_SIZE);
        // The autohost brings its own description, which replaces the caller's before the player
        // limit is taken from it below and before the lobby is configured with it.
        if (success && g->autohost_on) *game = *get_current_autohosted_game_description();
        break;
    default: vhalt("Unknown verb: %d", int(verb)); return false;
    }
    // Only the originator runs the game server and sets the limit; the others take part in a
    // session whose limit is his.
    if (success && local_player_is_network_originator()) {
        initialize_game_server_for_new_game();
        if (g->game) net_set_maximum_players(g->game, game->parameters.maximum_players);
    }
    return success;
}

int16_t setup_network_game(service_provider_data *service, new_game_data *data)
{
    net_game_description game;
    new_player_data player;
    uint32_t protocol = 0;
    if (!load_netgame_preferences(&game, &player, data, &protocol)) return _setup_network_game_failure;

    // A captain's identifier from an earlier session means nothing in a new one, so the stored
    // team is dropped.
    player.team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
    get_default_new_game_data(data, _game_type_networked, DEFAULT_NETWORK_SETUP_MAP_TAG);
    data->parameters = game.parameters;
    const net_game_description loaded = game;

    bool joined_locally = false;
    for (bool first_pass = true;; first_pass = false) {
        // A failed try may have changed the description, so each pass starts again from the loaded
        // one. The player and the protocol keep what the dialog made of them.
        game = loaded;
        if (service->service_type != _zorvex_service_provider) {
            halt();
            return _setup_network_game_failure;
        }
        metaserver_login_options login;
        (void)VESK_CHECK(_assertion_plain, read_metaserver_login_options(&login), "metaserver_preferences", nullptr);
        uint32_t flags = login.flags;
        // The stored reset request is hidden from the first dialog and offered as stored on later
        // passes.
        if (first_pass) flags &= ~uint32_t(_reset_client_data_flag);
        char user[METASERVER_USER_NAME_LENGTH];
        char password[METASERVER_PASSWORD_LENGTH];
        // The dialog gets its own copies to edit. They are read afresh on each pass, so an unsaved
        // name or password does not carry over to a retry.
        strlcpy(user, login.user, sizeof(user));
        strlcpy(password, login.password, sizeof(password));

        int16_t result = calls().select_protocol(&player.appearance, &protocol, &flags, user, password);
        if (result != _select_protocol_succeeded && result != _select_protocol_retry)
            return _setup_network_game_failure;
        // Written before the retry test, so that a retry also sees the choice. Without the
        // metaserver only its own bit is cleared and the other stored flags stay, whatever the
        // dialog returned for them.
        write_metaserver_login_flags(
            (flags & _use_metaserver_flag) ? uint16_t(flags) : uint16_t(login.flags & ~_use_metaserver_flag));
        if (result == _select_protocol_retry) continue;

        fade_out_sound();
        if (!(flags & _use_metaserver_flag)) {
            if (!calls().allocate_session(protocol)) return _setup_network_game_failure;
            // A local game has no metaserver identity; values left from an earlier login must not
            // go out with the player's record.
            get_vesk_networking_globals()->metaserver_game_id = NONE;
            player.metaserver_player_id = uint32_t(NONE);
            player.appearance.caste_bitmap_index = NONE;
            if (join_or_create_new_netgame_session(&game, &player, protocol, _use_ui)) {
                joined_locally = true;
                break;
            }
            // Tears down the session allocated in this pass, which the next pass allocates anew,
            // and leaves the metaserver connection alone.
            calls().setdown(false, true);
            continue;
        }

        switch (login_to_metaserver(&game, &player, user, password)) {
        case _metaserver_login_failed: return _setup_network_game_failure;
        case _metaserver_login_retry:
        // Inside the switch, continue goes on with the for loop, so the player is back at the
        // protocol dialog.
        case _metaserver_login_cancelled: continue;
        case _metaserver_login_quit: return _setup_network_game_quit_immediately;
        case _metaserver_login_succeeded:
            // Saved before the metaserver dialog, so the player and the protocol survive even if
            // no game comes of it. The description is null because no game has been chosen yet.
            save_netgame_preferences(nullptr, &player, data, &protocol);
            if (!handle_metaserver_dialog_for_session(data, &game, &player, protocol, true)) {
                logout_of_metaserver();
                ProtocolShutdown(kTCPIPProtocol);
                return _setup_network_game_failure;
            }
            // A guest's description is the host's, so only the originator stores it; a guest's own
            // settings stay as they were.
            save_netgame_preferences(local_player_is_network_originator() ? &game : nullptr, &player, data, &protocol);
            return _setup_network_game_success;
        default: halt(); return _setup_network_game_failure;
        }
    }

    if (!joined_locally) return _setup_network_game_failure;
    // A new lobby: neither a continuation nor an immediate start. If it fails or is left, the
    // session opened above is closed here.
    if (!calls().configure(data, &game, false, false)) {
        calls().setdown(false, true);
        return _setup_network_game_failure;
    }
    save_netgame_preferences(local_player_is_network_originator() ? &game : nullptr, &player, data, &protocol);
    return _setup_network_game_success;
}

/* ---------- the endgame */

bool handle_network_endgame(new_game_data *data, int16_t endgame_state, int16_t forced_endgame_type, boolean error)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    // Without a session nobody waits at the end barrier and no lobby follows; the barrier would wait out its
    // timeout for a host that is not there.
    if (error || !g->game) {
        g->state = _net_idle;
        calls().setdown(true, false);
        return false;
    }

    bool can_reenter = true;
    tag next_map = TAG_NONE;
    switch (endgame_state) {
    case _endgame_unresolved:
        // The session is closed before the results are shown, so the dialog runs without a way
        // back to the lobby, and no barrier is waited for.
        g->state = _net_idle;
        calls().setdown(false, false);
        can_reenter = false;
        break;
    case _endgame_successful_victory:
    case _endgame_failed_victory: {
        mesh_header header;
        if (read_mesh_header(data->parameters.scenario_tag, &header)) {
            // The mesh names two successors: entry 0 after a victory, entry 1 after a defeat. If
            // its header cannot be read, next_map stays TAG_NONE and the lobby keeps the present
            // map.
            next_map = header.next_mesh_tags[game_.endgame_state == _endgame_successful_victory ? 0 : 1];
        }
        calls().unsync();
        break;
    }
    case _endgame_resolved: calls().unsync(); break;
    default:
        vhalt("what is endgame state %d?", int(endgame_state));
        calls().unsync();
        break;
    }

    ressurect_players_from_old_map();
    ressurect_player_statistics_from_old_map();
    // Must come before the dialog, which lists the players from the same table, and before the
    // lobby that takes over their teams.
    clean_up_teams_after_game();
    metaserver_handle_network_endgame(g->metaserver_game_id, data, can_reenter);

    // A forced restart skips the results altogether, since the dialog is not run once the first
    // test is true.
    bool back_to_lobby = forced_endgame_type == _forced_endgame_restart || run_endgame_dialog(can_reenter);
    // A restart can be forced even after an unresolved end, when the session is already closed.
    // The check then keeps it from configuring a lobby and the code goes on to the way out below.
    if (back_to_lobby && VESK_CHECK(_assertion_plain, can_reenter, "can_reenter", nullptr)) {
        net_game_description *description = &g->current_game_description;
        // Tag and display name change together, so the lobby does not show the old name for the
        // new map. The name is looked up with the description's own plugins.
        if (next_map != TAG_NONE && next_map != description->parameters.scenario_tag) {
            description->parameters.scenario_tag = next_map;
            get_mesh_display_name_in_plugin_list(next_map, description->map_name, NETGAME_MAP_NAME_LENGTH,
                description->parameters.plugin_data);
        }
        if (calls().configure(data, description, true, forced_endgame_type == _forced_endgame_restart)) {
            g->state = _net_reenter_game;
            return true;
        }
    }

    // Reached after Leave, after a lobby that did not come about and after an unresolved end,
    // where it is the second setdown. The metaserver stays connected so that the player can pick
    // another game there.
    calls().setdown(false, false);
    if (!metaserver_connected()) return false;
    net_game_description game;
    new_player_data player;
    uint32_t protocol = 0;
    if (!load_netgame_preferences(&game, &player, nullptr, &protocol)) return false;
    // The connection from before is used again, without the protocol dialog or a new login. A game
    // found here counts as reentering, like a return to the lobby.
    if (handle_metaserver_dialog_for_session(data, &game, &player, protocol, false)) {
        save_netgame_preferences(local_player_is_network_originator() ? &game : nullptr, &player, data, &protocol);
        g->state = _net_reenter_game;
        return true;
    }
    // No further game is wanted, so the metaserver is disconnected as well, and the protocol is
    // shut down after it.
    calls().setdown(true, false);
    ProtocolShutdown(kTCPIPProtocol);
    return false;
}

void set_network_setup_calls_for_tests(const network_setup_calls *replacement)
{
    // Starts from the modules' own calls, not from the table in use, so replacements from an
    // earlier call do not linger and a null argument restores them all.
    network_setup_calls merged = module_calls;
    if (replacement) {
        if (replacement->select_protocol) merged.select_protocol = replacement->select_protocol;
        if (replacement->allocate_session) merged.allocate_session = replacement->allocate_session;
        if (replacement->create_or_join) merged.create_or_join = replacement->create_or_join;
        if (replacement->configure) merged.configure = replacement->configure;
        if (replacement->unsync) merged.unsync = replacement->unsync;
        if (replacement->endgame_step) merged.endgame_step = replacement->endgame_step;
        if (replacement->key_held) merged.key_held = replacement->key_held;
        if (replacement->idle) merged.idle = replacement->idle;
        if (replacement->setdown) merged.setdown = replacement->setdown;
    }
    network_setup_globals.calls = merged;
}

} // namespace vesk
