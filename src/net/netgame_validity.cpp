// netgame_validity.cpp: network game validity, the join-failed and missing-plugins dialogs, the hosted game's
// lobby listing and the hand-over from the lobby dialog.
//
// The missing-plugins dialog can be closed from outside: while it runs, the game networking keeps pumping (each
// step's idle), and a description that arrives valid clears missing_plugins_dialog in the networking record; the
// dialog sees that after its step and goes. A second invalid description while it is open refills its list instead
// of opening another one, since the idle that delivered it runs inside the first dialog's loop.
#include "net/netgame_validity.h"

#include "metaserver/metaserver_rooms.h"

#include <cstring>

#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/missing_plugins_list_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "game/vesk_versions.h"
#include "interface/loading_progress_dialog.h"
#include "interface/plugin_components.h"
#include "metaserver/metaserver_game_hooks.h"
#include "net/idle_modal_dialog.h"
#include "net/net_module_manager.h"
#include "net/net_session.h"
#include "net/network_preferences.h"
#include "net/network_setup.h"
#include "net/pregame_lobby.h"
#include "net/vesk_networking.h"

namespace vesk {

// While null, dialog steps use the real modal loop. The pointer is file-wide, so a test that sets
// it must set null again before real dialogs can run.
static network_dialog_modal_step_proc network_dialog_step_for_tests = nullptr;

// The hit is taken before the network work runs, so the caller gets the player's choice even if
// that work changes shared state. That work can re-enter this file and start another dialog loop
// inside this one, so callers must look at the shared state again after each step.
int16_t network_dialog_modal_step(dialog_data *dialog, tag dialog_tag, int16_t called_from)
{
    int16_t hit = network_dialog_step_for_tests ? network_dialog_step_for_tests(dialog, dialog_tag)
                                                : modal_dialog(dialog);
    if (called_from != NONE) idle_modal_dialog(called_from);
    return hit;
}

void set_network_dialog_modal_step_for_tests(network_dialog_modal_step_proc step)
{
    network_dialog_step_for_tests = step;
}

/* ---------- validity */

boolean is_net_game_valid(const net_game_description *description, boolean use_checksum, char *error)
{
    // Emptied before any test, so a caller may read error after every outcome. The checksum
    // failure below returns false without writing a reason.
    if (error) error[0] = 0;
    const new_game_parameter_data *parameters = &description->parameters;
    const int32_t version = parameters->version;

    // The current version number alone is not enough: 2180 with a build number of 0 is refused,
    // while 2180 with any other build goes on to the next tests. This must come before the range
    // test, which would let 2180 through.
    if (version == NETGAME_CURRENT_VERSION && parameters->buildnum == 0) {
        if (error) {
            strlcpy(error, "Join failed: The host is running an obsolete build of Vesk II 1.8.",
                NETGAME_VALIDITY_ERROR_SIZE);
        }
        return false;
    }
    // The compatible range includes both ends: 2130 and 2199 pass, 2129 and 2200 fail.
    if (version != NETGAME_CURRENT_VERSION
        && (version < NETGAME_LOWEST_COMPATIBLE_VERSION || version > NETGAME_HIGHEST_COMPATIBLE_VERSION)) {
        if (error) {
            slprintf(error, NETGAME_VALIDITY_ERROR_SIZE,
                "Game versions don't match. The game is being played using %s.\r", get_version_string(version, true));
        }
        return false;
    }
    // Only the lobby vouches for the checksum a listing carries; a direct join has no such claim to test.
    if (use_checksum && metaserver_connected()
        && description->public_tags_checksum != tag_files_get_foundation_checksum()) {
        return false;
    }
    // The indexes and the count are needed only because the decoder fills them. This function uses
    // just its result and the text naming what is missing.
    int16_t plugin_indexes[MAXIMUM_ENCODED_PLUGINS];
    int16_t plugin_count = 0;
    char missing_text[MISSING_PLUGINS_TEXT_SIZE] = "";
    boolean valid = tag_file_plugins_decode(plugin_indexes, &plugin_count, parameters->plugin_data, missing_text);
    // The copy is cut to the caller's 256 characters, so a long list of missing plugins may lose
    // its end.
    if (error && !valid) strlcpy(error, missing_text, NETGAME_VALIDITY_ERROR_SIZE);
    return valid;
}

/* ---------- the missing-plugins dialog */

bool open_missing_plugins_dialog(const missing_plugin_info *missing_plugins, int16_t missing_plugins_count,
    int16_t called_from)
{
    // A game folder without the layout shows no list rather than ending the program.
    rectangle2d layout_bounds;
    if (!get_dialog_bounds_from_file(SERVER_SWITCH_DIALOG_TAG, &layout_bounds)) return false;
    dialog_data *dialog = new_dialog(SERVER_SWITCH_DIALOG_TAG, nullptr, nullptr, NONE, MISSING_PLUGINS_DIALOG_FLAGS);
    if (!dialog) return false;
    // OK is the only item the loop below acts on; any other hit just starts another step.
    set_default_dialog_item(dialog, iMP_OK_BUTTON);
    bitmap_set_item_visible(dialog, iMP_HIDDEN_ITEM, false);
    // The list takes its top and left from the placeholder item and its right edge from the OK
    // button, with a fixed height of 204. A placeholder at top 40 gives a list from 40 to 244. The
    // placeholder is then hidden, since the control made at run time stands in its place.
    rectangle2d place, ok;
    get_dialog_item_bounds(dialog, iMP_LIST_PLACE, &place);
    get_dialog_item_bounds(dialog, iMP_OK_BUTTON, &ok);
    bitmap_set_item_visible(dialog, iMP_LIST_PLACE, false);
    rectangle2d list = {place.top, place.left, int16_t(place.top + MISSING_PLUGINS_LIST_HEIGHT), ok.right};
    new_unpressed_control(dialog, MISSING_PLUGINS_LIST_CONTROL_TAG, iMISSING_PLUGINS_LIST, &list, "Plugins");

    set_bitmap_dialog_static_item_text(dialog, iMP_TEXT, "Missing Plugins:");
    offset_dialog_item(dialog, iMP_TEXT, 0, 8);
    for (int16_t i = 0; i < missing_plugins_count; ++i) {
        add_missing_plugin_to_list(dialog, iMISSING_PLUGINS_LIST, &missing_plugins[i]);
    }

    vesk_networking_globals *globals = get_vesk_networking_globals();
    // Stored before the first step, because the network work done in a step finds the open dialog
    // through this pointer, to refill its list or to close it. It also must not outlive the
    // dialog, so both exits below leave it null.
    globals->missing_plugins_dialog = dialog;
    for (;;) {
        int16_t hit = network_dialog_modal_step(dialog, SERVER_SWITCH_DIALOG_TAG, called_from);
        // Tested before the hit, so a clear from outside wins even if OK was pressed in the same
        // step, and the result is true. The code that clears the pointer must not dispose of the
        // dialog, because this loop does.
        if (!globals->missing_plugins_dialog) {
            dispose_dialog(dialog);
            return true;
        }
        if (hit == iMP_OK_BUTTON) {
            dispose_dialog(dialog);
            globals->missing_plugins_dialog = nullptr;
            return false;
        }
    }
}

/* ---------- the join-failed dialog */

boolean do_join_game_failed_dialog(const char *error_string, const net_game_description *game, int16_t called_from)
{
    // Missing plugins take precedence over error_string: when the game lacks some, only the list
    // is shown. Without a game, or with nothing missing, the text message is shown instead.
    vesk_networking_globals *globals = get_vesk_networking_globals();
    if (game) {
        missing_plugin_info missing[MAXIMUM_MISSING_PLUGINS_SHOWN];
        int16_t missing_count = tag_file_plugins_decode_missing(game->parameters.plugin_data,
            int32_t(sizeof(game->parameters.plugin_data)), missing, MAXIMUM_MISSING_PLUGINS_SHOWN);
        if (missing_count > 0) {
            // With no list open, this call blocks until the list closes and passes on its result:
            // false after OK, true when it was closed from outside.
            if (!globals->missing_plugins_dialog)
                return open_missing_plugins_dialog(missing, missing_count, called_from);
            // A list is already open further up the call stack, so its contents are replaced and
            // the call returns at once. Clearing first keeps plugins of the earlier description
            // from staying in the list, and marking the item dirty gets the new rows drawn.
            dialog_data *open = static_cast<dialog_data *>(globals->missing_plugins_dialog);
            clear_missing_plugins_list(open, iMISSING_PLUGINS_LIST);
            for (int16_t i = 0; i < missing_count; ++i)
                add_missing_plugin_to_list(open, iMISSING_PLUGINS_LIST, &missing[i]);
            set_dialog_item_dirty(open, iMISSING_PLUGINS_LIST);
            return true;
        }
    }
    // This also retires an open list. If the call came from the network work of the list's own
    // loop, that loop finds the pointer null once this message is closed, disposes of its dialog
    // and returns true.
    globals->missing_plugins_dialog = nullptr;
    char message[MAXIMUM_JOIN_FAILED_MESSAGE_LENGTH + 1];
    strlcpy(message, error_string ? error_string : "", sizeof(message));

    rectangle2d layout_bounds;
    // The layout is looked up before the dialog is made, so an absent layout ends in the log line
    // and a false result below.
    dialog_data *dialog = get_dialog_bounds_from_file(JOIN_GAME_FAILED_DIALOG, &layout_bounds)
        ? new_dialog(JOIN_GAME_FAILED_DIALOG, nullptr, nullptr, NONE, JOIN_GAME_FAILED_DIALOG_FLAGS)
        : nullptr;
    if (!dialog) {
        log_message(__FILE__, __LINE__, "could not create join game failed dialog");
        return false;
    }
    int16_t background = dialog_background_collection_index(JOIN_GAME_FAILED_DIALOG_BACKGROUND);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    set_default_dialog_item(dialog, iJG_OK_BUTTON);
    // The reason found by the validity test replaces the caller's text, being more exact. The
    // checksum is left out of the test, and the check for an empty error keeps a blank reason from
    // wiping the caller's message.
    if (game) {
        char error[NETGAME_VALIDITY_ERROR_SIZE];
        if (!is_net_game_valid(game, false, error) && error[0]) strlcpy(message, error, sizeof(message));
    }
    set_bitmap_dialog_static_item_text(dialog, iJG_STATIC_TEXT_0, message);
    // The message uses the first text item only; the other four texts of the layout, if left
    // visible, would show beside it.
    for (int16_t item = iJG_STATIC_TEXT_1; item <= iJG_STATIC_TEXT_4; ++item)
        bitmap_set_item_visible(dialog, item, false);
    while (network_dialog_modal_step(dialog, JOIN_GAME_FAILED_DIALOG, called_from) != iJG_OK_BUTTON) {}
    dispose_dialog(dialog);
    return false;
}

/* ---------- ranked rooms */

boolean enough_players_for_ranked_game()
{
    // Outside a ranked room the player count is not looked at, and the answer is true.
    return current_metaserver_room_is_ranked() ? enough_players_to_start_game() : true;
}

// Not enough players is what a ranked room says of an empty lobby.
void set_enough_players_for_ranked_game(boolean enough)
{
    reset_current_metaserver_room_ranked_guess(!enough);
}

/* ---------- the hosted game's listing */

uint16_t netgame_listing_flags(boolean accepting_players, int16_t state, int16_t player_count, int16_t maximum_players)
{
    // Closed can come from either of two causes, so a full game is closed even while it accepts
    // players. With 8 of 8 players, accepting and not in progress, the result is 16; refusing
    // players while in progress gives 1 | 16 = 17.
    uint16_t flags = accepting_players ? 0 : _net_game_is_closed_flag;
    if (state == _net_game_in_progress) flags |= _net_game_in_progress_flag;
    if (player_count >= maximum_players) flags |= _net_game_is_closed_flag;
    return flags;
}

void synchronize_netgame_description_with_metaserver()
{
    vesk_networking_globals *globals = get_vesk_networking_globals();
    vassert(local_player_is_network_originator(), "local_machine_is_originator(vesk_net_globals.game)");
    // The originator's own description is preferred when there is one, and it is changed in place:
    // its player count is overwritten with the session's. The listing flags are passed separately
    // and are not stored in the description.
    net_game_description *description = globals->originator_game_description ? globals->originator_game_description
                                                                             : &globals->current_game_description;
    description->player_count = uint8_t(globals->player_count);
    uint16_t flags = netgame_listing_flags(net_get_allow_connections_state(globals->game), globals->state,
        globals->player_count, description->parameters.maximum_players);
    synchronize_game_with_metaserver(_synchronize_with_metaserver_change_game_verb, description, flags);
}

/* ---------- the hand-over from the lobby dialog */

boolean setup_network_game_for_new_netgame_session(new_game_data *data, net_game_description *game,
    new_player_data *player, int16_t verb, uint32_t protocol, const metaserver_scoring_data *scoring_data,
    boolean *should_retry)
{
    // Cleared first, so that a failed allocation, which returns before any session exists, does
    // not ask for a retry.
    if (should_retry) *should_retry = false;
    if (!allocate_network_structures_for_game_session(protocol)) return false;
    vesk_networking_globals *globals = get_vesk_networking_globals();
    // The identifiers are filled in before the join or create call, which is given this player
    // record. Without scoring data they are set to NONE, so values from an earlier lobby game do
    // not carry over.
    if (scoring_data) {
        globals->metaserver_game_id = scoring_data->game_id;
        player->metaserver_player_id = scoring_data->local_player_id;
        player->appearance.caste_bitmap_index = scoring_data->local_player_caste;
    } else {
        globals->metaserver_game_id = NONE;
        player->metaserver_player_id = uint32_t(NONE);
        player->appearance.caste_bitmap_index = NONE;
    }
    // Only a failed join or create sets should_retry. If the session was made but
    // configure_netgame returns false, should_retry stays false. Both failures reach the shared
    // teardown below, while success returns with the session still up.
    if (join_or_create_new_netgame_session(game, player, protocol, verb)) {
        if (configure_netgame(data, game, false, false)) return true;
    } else if (should_retry) {
        *should_retry = true;
    }
    setdown_network_game_from_old_netgame_session(false, true);
    return false;
}

} // namespace vesk
