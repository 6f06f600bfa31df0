// pregame_lobby.cpp: the pre-game lobby: the dialog's opening, passes and ending, teams and ready marks, and the
// host's description.
//
// The host's description is the one truth and team changes are the host's alone: a client asks (configuration items
// 11 and 14 to the host) and the host decides, then sends the changed player records to everyone. A configuration
// item without the to-the-host flag is something the host tells every dialog to do; the only such item the host ever
// relays is the begin signal, so that is the only one acted on, and only the host's own requests are relayed.

#include "net/pregame_lobby.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/list_control.h"
#include "dialogs/missing_plugins_list_control.h"
#include "dialogs/player_list_control.h"
#include "dialogs/tabbed_button_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/string_definitions.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "metaserver/metaserver_game_hooks.h"
#include "net/chat_back_log.h"
#include "net/game_messages.h"
#include "net/game_parameters_dialog.h"
#include "net/lobby_chat.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/netgame_validity.h"
#include "net/network_setup.h"
#include "net/pregame_start.h"
#include "net/session_sides.h"
#include "net/vesk_networking.h"
#include "units/players.h"

namespace vesk {

// Runs the pre-game lobby from the opening of its dialog to its end, and keeps the player table,
// the dialog and the other machines in step. configure_netgame opens the dialog and then loops:
// take one item from the autohost, the dialog or the network, pump the session, refresh the
// buttons and act on the item. Packet handlers run inside that pump and reach the loop only
// through the shared networking globals, chiefly item_hit_via_network. Code that changes a player
// edits the table and then calls send_player_record. The handlers act only while the state is
// _net_configuring_game, which the opening sets and a leave or a failed begin undoes.
inline constexpr int16_t TAB_WIDTH = 130;
inline constexpr int16_t TAB_HEIGHT = 22;
inline constexpr int16_t MISSING_PLUGINS_LIST_ITEM = 5;
// Bounds the array of missing plugins that handle_game_description_updated keeps on its stack; the
// decoder is given the same number as its capacity, so the two must stay equal.
inline constexpr int16_t MAXIMUM_MISSING_PLUGINS = 64;
inline constexpr uint32_t CHAT_ENTRY_EDIT_FLAG_SET = 16;
inline constexpr uint32_t CHAT_ENTRY_EDIT_FLAG_CLEARED = 32;
inline constexpr uint32_t SEND_BUTTON_FLAG = 128;

// What the lobby remembers outside the shared networking globals. The selection outlives a dialog
// so that a continued game can reopen with the same row chosen, and the saved state is what the
// session goes back to when the lobby ends without a game. The two procedures are null except when
// a test sets them.
struct pregame_lobby_globals {
    int16_t previous_player_selection;
    int16_t state_before_lobby;
    pregame_lobby_modal_step_proc modal_step;
    pregame_lobby_record_proc record_proc;
};

static pregame_lobby_globals lobby = {NONE, _net_idle, nullptr, nullptr};

// With a step set, dialog_step calls it in place of modal_dialog, so a test can feed the lobby
// loop one item per pass without a real dialog pass. Null restores the ordinary path.
void set_pregame_lobby_modal_step_for_tests(pregame_lobby_modal_step_proc step)
{
    lobby.modal_step = step;
}

// With a procedure set, send_player_record hands it the record and sends nothing. The record
// arrives in the machine's own byte order, because the call comes before the swap.
void set_pregame_lobby_record_proc_for_tests(pregame_lobby_record_proc procedure)
{
    lobby.record_proc = procedure;
}

/* ---------- the players as the lobby sees them */

lobby_context lobby_now()
{
    // Takes a snapshot, not a live view: the indexes go stale as soon as a player joins or leaves.
    // Code that pumps the network or runs another dialog has to call this again before it uses
    // local_index. Without a game the host flag is false and the local id is NONE; the dialog is
    // null while no lobby or other dialog is registered.
    vesk_networking_globals *g = get_vesk_networking_globals();
    lobby_context context;
    context.globals = g;
    context.host = g->game && net_i_am_the_server(g->game);
    context.local_id = g->game ? net_get_local_player_id(g->game) : int16_t(NONE);
    context.local_index = vesk_player_index_of_id(context.local_id);
    context.dialog = static_cast<dialog_data *>(g->configure_dialog);
    return context;
}

bool in_a_team(const new_player_data *player)
{
    return player->team_captain_identifier != NO_TEAM_CAPTAIN_IDENTIFIER;
}

// A captain is a player whose captain identifier is his own. With player 3 as captain and player 5
// in his team, both records hold 3, but only player 3's matches its own identifier.
bool is_captain(const new_player_data *player)
{
    return in_a_team(player) && player->team_captain_identifier == player->unique_identifier;
}

// Counts the captain along with his members, since his record names himself. Captain identifiers
// 3, 3 and 5 in the table give 2 for captain 3, which is the pair that the leaving code treats
// specially.
int16_t team_member_count(uint32_t captain_id)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    int16_t count = 0;
    for (int16_t i = 0; i < g->player_count; ++i) count += g->players[i].team_captain_identifier == captain_id;
    return count;
}

// Records travel in network byte order; the session tells every machine, this one included.
void send_player_record(int16_t index)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    // An index of NONE, as a failed lookup gives, ends here quietly, so callers may pass a
    // lookup's result straight on.
    if (index < 0 || index >= g->player_count) return;
    const new_player_data *player = &g->players[index];
    if (lobby.record_proc) {
        lobby.record_proc(int16_t(player->unique_identifier), player);
        return;
    }
    if (!g->game) return;
    // Only the copy is swapped. Swapping the table's own record would leave its identifiers and
    // flags unreadable to the rest of the lobby.
    new_player_data wire = *player;
    byte_swap_new_player_data(&wire);
    net_set_player_data(g->game, int16_t(player->unique_identifier), &wire);
}

// Clears the lock together with the membership, so that a former captain can be asked to team up
// again. The identifier is taken by value because the loop overwrites the very field it is
// compared with.
void dissolve_team(uint32_t captain_id)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    for (int16_t i = 0; i < g->player_count; ++i) {
        if (g->players[i].team_captain_identifier != captain_id) continue;
        g->players[i].team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
        g->players[i].team_is_locked = false;
        send_player_record(i);
    }
}

// A player leaves his team: a captain's team and a pair dissolve, from a larger team he alone goes.
static void leave_team(int16_t index)
{
    // The captain's identifier is copied before anything changes, since both branches wipe it from
    // the player's record. In a team of three where a plain member leaves, the other two stay
    // together; in a team of two the one left behind would be a captain of nobody, so both are
    // released.
    vesk_networking_globals *g = get_vesk_networking_globals();
    new_player_data *player = &g->players[index];
    if (!in_a_team(player)) return;
    uint32_t captain = player->team_captain_identifier;
    if (is_captain(player) || team_member_count(captain) == 2) {
        dissolve_team(captain);
    } else {
        player->team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
        send_player_record(index);
    }
}

// The captain takes the player out of his team: the captain himself disbands it, a pair dissolves.
static void boot_from_team(uint32_t captain_id, int16_t index)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    new_player_data *player = &g->players[index];
    // The player may have changed teams since the captain asked, so a captain who no longer leads
    // him changes nothing.
    if (player->team_captain_identifier != captain_id) return;
    if (player->unique_identifier == captain_id || team_member_count(captain_id) == 2) {
        dissolve_team(captain_id);
    }
    player->team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
    send_player_record(index);
}

// The host's decision on a request, with team_id either NONE to leave or the identifier of the
// player to join. If player 4 asks for player 7 and 7 has no team, 7 first becomes his own captain
// and that record goes out, then 4's record names 7. A locked target, an unknown one or a member
// who is not the captain leaves the table as it was.
void handle_join_team_request(int16_t player_id, int32_t team_id)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    int16_t requester = vesk_player_index_of_id(player_id);
    // The requester may have left before his request was handled.
    if (requester == NONE) return;
    if (team_id == NONE) {
        leave_team(requester);
        return;
    }
    bool qualified = false;
    for (int16_t i = 0; i < g->player_count; ++i) {
        new_player_data *target = &g->players[i];
        if (target->unique_identifier != uint32_t(team_id) || target->team_is_locked) continue;
        // A player without a team can be joined too: naming himself as captain is what creates the
        // team.
        if (!in_a_team(target)) {
            target->team_captain_identifier = target->unique_identifier;
            send_player_record(i);
            qualified = true;
        } else if (is_captain(target)) {
            qualified = true;
        }
    }
    if (!qualified) return;
    g->players[requester].team_captain_identifier = uint32_t(team_id);
    send_player_record(requester);
}

// Has to run while the leaver is still in the table, because his record tells which team is
// affected. Remaining members lose their ready mark and must agree again, except the local player
// and those with persistent readiness. When a member of a team of four leaves, three remain a
// team; when its captain leaves, the three become single players. The leaver's own record is
// neither changed nor sent.
void update_teams_for_player_leaving(int16_t player_id)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    int16_t index = vesk_player_index_of_id(player_id);
    if (!vassert_true(index != NONE, "player_index!=vesk_net_globals.player_count")) return;
    const new_player_data *leaver = &g->players[index];
    if (!in_a_team(leaver)) return;
    uint32_t captain = leaver->team_captain_identifier;
    // Worked out before the loop, because the loop clears captain identifiers and a later count
    // would come out too low.
    bool dissolves = is_captain(leaver) || team_member_count(captain) == 2;
    int16_t local_index = lobby_now().local_index;
    for (int16_t i = 0; i < g->player_count; ++i) {
        new_player_data *member = &g->players[i];
        if (i == index || member->team_captain_identifier != captain) continue;
        if (i != local_index && !member->persistent_ready) member->agreed_to_play = false;
        if (dissolves) {
            member->team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
            member->team_is_locked = false;
        }
        send_player_record(i);
    }
}

// Called while the player is still in the table, as the team update needs his record. The row is
// removed here because update_player_list adds and updates rows but does not delete them.
// lobby_player_left handles what depends on the table afterwards.
void lobby_player_leaving(int16_t player_id, bool host)
{
    if (host) update_teams_for_player_leaving(player_id);
    dialog_data *dialog = lobby_now().dialog;
    if (dialog) delete_player_from_list_by_id(dialog, iPLAYER_LIST, uint32_t(player_id));
}

static bool start_rule_holds();

// Refreshes the list on any machine; the rest is the host's. The description is sent again so that
// the newcomer has it, and Start Game is judged anew because a player who has not agreed yet now
// counts.
void lobby_player_added(int16_t player_id)
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    if (c.dialog) update_player_list(c.dialog, g->player_count);
    // Before the lobby has opened there is no description yet: its opening sends the first.
    if (!c.host || !g->originator_game_description) return;
    uint32_t *options = &g->originator_game_description->parameters.option_flags;
    const uint32_t kept = _game_option_cooperative_flag | _game_option_allow_veterans_flag;
    // The continuation flag survives only when both kept options are set. With the cooperative
    // option alone, the masked value differs from the mask and the flag is cleared.
    if ((*options & kept) != kept) *options &= ~_game_option_continuation_flag;
    synchronize_game_description();
    if (c.dialog && g->dialog_tag == CONFIGURE_NETGAME_TAG) {
        bitmap_set_item_enabled(c.dialog, iSTART_GAME, start_rule_holds());
    }
    // The notice goes to the newcomer alone, and the host's own arrival does not trigger it.
    if (g->autohost_on && player_id != c.local_id) {
        chat_appearance autohost = {};
        strlcpy(autohost.player_name, "Autohost", sizeof(autohost.player_name));
        send_chat_text(&autohost, "The game will start when at least 50% of the players are ready. (Min: 2)", player_id,
            0, _directed_chat_message, player_id);
    }
}

// Called with a changed record, which need not be the local player's. When the local player's
// ready mark has been taken away, the Ready button is enabled again so that he can agree once
// more.
void lobby_player_data_changed(const new_player_data *record)
{
    lobby_context c = lobby_now();
    if (!c.dialog) return;
    // Item 16 is the lobby's Ready; the endgame dialog's item of that number is one of its results buttons.
    if (c.globals->dialog_tag == CONFIGURE_NETGAME_TAG && record->unique_identifier == uint32_t(c.local_id)
        && !record->agreed_to_play) {
        bitmap_set_item_enabled(c.dialog, iREADY_TO_PLAY, true);
    }
    update_player_list(c.dialog, c.globals->player_count);
}

void lobby_player_left()
{
    lobby_context c = lobby_now();
    if (!c.dialog) return;
    update_player_list(c.dialog, c.globals->player_count);
    // The tag is checked because the registered dialog can be one other than the lobby, where this
    // item number may belong to something else.
    if (c.host && c.globals->dialog_tag == CONFIGURE_NETGAME_TAG) {
        bitmap_set_item_enabled(c.dialog, iSTART_GAME, start_rule_holds());
    }
}

// Counts the players who would really play. The first observer found is subtracted along with the
// team he leads, or as one if he leads none. With three players of whom the observer captains a
// team of two, 3 - 2 leaves 1 and the game may start; a lone observer gives 1 - 1 = 0 and it may
// not.
boolean enough_players_to_start_game()
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    int16_t count = g->player_count;
    for (int16_t i = 0; i < g->player_count; ++i) {
        const new_player_data *observer = &g->players[i];
        if (!(observer->flags & _player_is_observer_flag)) continue;
        if (observer->unique_identifier != uint32_t(NONE)) {
            int16_t led = team_member_count(observer->unique_identifier);
            count = int16_t(count - (led > 0 ? led : 1));
        }
        // Only the first observer in the table is taken into account.
        break;
    }
    const net_game_description *host = g->originator_game_description;
    // Covers the host alone in the lobby before his own record carries the observer flag: the
    // opening evaluates the start rule before the first pass of the loop copies that option into
    // the record.
    if (g->player_count == 1 && host && (host->parameters.option_flags & _game_option_server_is_observer_flag)) {
        return false;
    }
    return count > 0;
}

// Holds on the host only, and needs both enough players and a ready mark on each record in the
// table, the host's own included. One player who has not agreed is enough to keep Start Game
// disabled.
static bool start_rule_holds()
{
    lobby_context c = lobby_now();
    if (!c.host || !enough_players_to_start_game()) return false;
    for (int16_t i = 0; i < c.globals->player_count; ++i) {
        if (!c.globals->players[i].agreed_to_play) return false;
    }
    return true;
}

/* ---------- the dialog's items */

void update_player_list(dialog_data *dialog, int16_t player_count)
{
    // Brings the list's rows up to date with the table. Existing rows are updated in place by
    // player identifier and new ones are added; rows of departed players are left for
    // lobby_player_leaving.
    if (!dialog) return;
    vesk_networking_globals *g = get_vesk_networking_globals();
    // The count is clamped to the local array's size and to the table's, since it is used as a
    // copy length. A count of 9 with five players in the table becomes 5, and a negative one
    // becomes 0.
    if (player_count > VESK_NETWORK_PLAYERS) player_count = VESK_NETWORK_PLAYERS;
    if (player_count > g->player_count) player_count = g->player_count;
    if (player_count < 0) player_count = 0;
    // Sorting and settling appearances happen on copies. The table's order must not change,
    // because other code holds indexes into it, and the adjusted appearances are for display and
    // not part of the records sent.
    new_player_data copies[VESK_NETWORK_PLAYERS];
    memcpy(copies, g->players, sizeof(new_player_data) * size_t(player_count));
    sort_new_player_data(copies, player_count, false);
    arbitrate_player_appearances(copies, player_count);
    for (int16_t i = 0; i < player_count; ++i) {
        if (player_id_in_list(dialog, iPLAYER_LIST, copies[i].unique_identifier)) {
            set_player_data_in_list(dialog, iPLAYER_LIST, &copies[i], 0, copies[i].unique_identifier);
        } else {
            add_player_to_list(dialog, iPLAYER_LIST, &copies[i], 2, copies[i].unique_identifier, 0, true);
        }
    }
    set_dialog_item_dirty(dialog, iGAME_GRAPHIC);
}

// The selected row: a player's network id or a team row's captain id; NONE when nothing is selected.
static int32_t selected_row_id(dialog_data *dialog, bool *is_team)
{
    int16_t row = bitmap_get_listbox_value(dialog, iPLAYER_LIST);
    if (is_team) *is_team = false;
    if (row == NONE) return NONE;
    // The captain's identifier stands in for a team row, so callers that look the result up as a
    // player reach the captain. Those that must not treat a team as one player pass is_team and
    // test it.
    uint16_t captain = 0;
    if (player_list_item_is_team(dialog, iPLAYER_LIST, row, &captain)) {
        if (is_team) *is_team = true;
        return captain;
    }
    return int32_t(get_player_list_item_id(dialog, iPLAYER_LIST, row));
}

static const char *lobby_string(int16_t index)
{
    const char *text = get_networking_string(index);
    return text ? text : "";
}

// Names and enables one button that serves three purposes: a captain disbands, a member leaves,
// and a player without a team joins the selected row. Joining is offered under the same conditions
// handle_join_team_request enforces: the target is unlocked and is either teamless or a captain.
void enable_teams_button_if_appropriate(dialog_data *dialog)
{
    if (!dialog) return;
    lobby_context c = lobby_now();
    const net_game_description *game = &c.globals->current_game_description;
    // The button is also off until the local player has a row in the list, so a table that has not
    // been filled yet does not lead to a lookup with index NONE.
    if (!(game->parameters.option_flags & _game_option_allow_multiplayer_teams_flag) || c.local_index == NONE
        || !player_id_in_list(dialog, iPLAYER_LIST, uint32_t(c.local_id))) {
        bitmap_set_item_enabled(dialog, iJOIN_TEAM, false);
        return;
    }
    const new_player_data *local = &c.globals->players[c.local_index];
    bool enabled = false;
    int16_t name = _join_team_string_index;
    if (in_a_team(local)) {
        enabled = true;
        name = is_captain(local) ? _disband_team_string_index : _leave_team_string_index;
    } else {
        int32_t selected = selected_row_id(dialog, nullptr);
        int16_t target = selected == NONE ? int16_t(NONE) : vesk_player_index_of_id(int16_t(selected));
        if (target != NONE && target != c.local_index) {
            const new_player_data *other = &c.globals->players[target];
            enabled = (!in_a_team(other) || is_captain(other)) && !other->team_is_locked;
        }
    }
    // Comes last so that it overrides the cases above: an observer can neither join nor leave
    // through this button.
    if (local->flags & _player_is_observer_flag) enabled = false;
    set_button_control_name(dialog, iJOIN_TEAM, lobby_string(name));
    bitmap_set_item_enabled(dialog, iJOIN_TEAM, enabled);
}

// Removing a player from the game needs a single player's row, on the host, that is not the host's
// own. A team row is refused although it yields a captain's identifier.
static void set_boot_player_enabled(dialog_data *dialog)
{
    bool is_team = false;
    int32_t selected = selected_row_id(dialog, &is_team);
    bitmap_set_item_enabled(dialog, iBOOT_PLAYER,
        selected != NONE && !is_team && selected != lobby_now().local_id && lobby_now().host);
}

// The line goes to the back log even when no dialog is open; the lobby's opening fills its chat
// list from that log, so it is still seen later.
void lobby_information_line(const char *text)
{
    dialog_data *dialog = lobby_now().dialog;
    add_chat_to_back_log(_motd_chat_message_type, nullptr, nullptr, text);
    if (dialog) add_chat_text_full(dialog, iCHAT_LIST, _motd_chat_message_type, "", nullptr, text, true);
}

/* ---------- descriptions */

void synchronize_game_description()
{
    // Publishes the host's description: it draws new seeds, sends the packet, then makes the same
    // description current on this machine. The host must do that last part itself, since
    // handle_vesk_game_description_packet ignores packets on a host. Needs
    // originator_game_description, which exists only between the lobby's opening and its ending.
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    if (!vassert_true(c.host, "net_i_am_the_server(vesk_net_globals.game)")) return;
    if (!vassert_true(c.local_id == 0, "local_machine_is_originator(vesk_net_globals.game)")) return;
    if (!vassert_true(g->originator_game_description, "vesk_net_globals.originator_game_description")) return;
    // Drawn here alone: every other machine takes the seeds from the description.
    reset_game_seeds(&g->originator_game_description->parameters);
    alignas(net_message_header) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    build_vesk_game_description_packet(buffer, kSendToAllPlayers, g->originator_game_description);
    vesk_send(buffer);
    g->current_game_description = *g->originator_game_description;
    if (g->configure_dialog && g->dialog_tag == CONFIGURE_NETGAME_TAG) handle_game_description_updated();
    if (metaserver_connected()) synchronize_game_with_metaserver();
}

void handle_vesk_game_description_packet(net_message_header *header)
{
    lobby_context c = lobby_now();
    // A host keeps its own description, and outside the lobby a late packet must not replace the
    // one in use.
    if (c.host || c.globals->state != _net_configuring_game) return;
    if (!game_description_packet_to_net_game_description(header, &c.globals->current_game_description)) return;
    if (c.globals->configure_dialog && c.globals->dialog_tag == CONFIGURE_NETGAME_TAG)
        handle_game_description_updated();
}

// The count field alone does not decide: the data is decoded, and the answer is yes only if at
// least one plugin index comes out of it.
static bool description_has_plugins(const net_game_description *game)
{
    if (game->parameters.plugin_count <= 0) return false;
    int16_t indexes[MAXIMUM_ENCODED_PLUGINS];
    int16_t count = 0;
    tag_file_plugins_decode(indexes, &count, game->parameters.plugin_data, nullptr);
    return count > 0;
}

// Looks the local player up again instead of taking an index, because the missing plugins dialog
// may have run in between and the table may have changed. A player who had not agreed persistently
// stays unready and must press Ready himself.
static void ready_again_if_persistent(bool had_agreed_persistently)
{
    lobby_context c = lobby_now();
    if (!had_agreed_persistently || c.local_index == NONE) return;
    c.globals->players[c.local_index].agreed_to_play = true;
    send_player_record(c.local_index);
}

// Brings the dialog in line with the current description and checks that this machine can play it.
// On a client that cannot, the ready mark is withdrawn first, then the missing plugins are offered
// or the failure is shown. It can be entered again while the missing plugins dialog waits, which
// is why an open dialog is refilled and not opened twice. Unless that dialog settles the matter,
// the client leaves the game.
void handle_game_description_updated()
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    const net_game_description *game = &g->current_game_description;
    if (c.dialog) {
        set_game_control_description(c.dialog, iGAME_GRAPHIC, game);
        update_player_list(c.dialog, g->player_count);
        // The host has no tabs, and creating the control may have failed on a client, so its
        // presence is tested first.
        if (!c.host && find_control(c.dialog, iTAB)) {
            if (description_has_plugins(game)) {
                set_tab_enabled(c.dialog, iTAB, 1, true);
            } else {
                // Before the tab is disabled, the view goes back to the game page; otherwise a
                // client looking at the plugin page would be left on a page he can no longer
                // select.
                set_game_graphic_show_plugin_list(c.dialog, iGAME_GRAPHIC, false);
                set_selected_tab(c.dialog, iTAB, 0);
                set_tab_enabled(c.dialog, iTAB, 1, false);
            }
            set_dialog_item_dirty(c.dialog, iTAB);
        }
    }
    char error[256] = "";
    if (is_net_game_valid(game, false, error)) {
        // Clearing the pointer marks that an open missing plugins dialog is no longer needed.
        g->missing_plugins_dialog = nullptr;
        return;
    }
    if (c.host) return;
    bool had_agreed_persistently = false;
    // The persistent mark is remembered before readiness is withdrawn, so that a player who wanted
    // to stay ready can be made ready again once the problem is settled.
    if (c.local_index != NONE && g->players[c.local_index].agreed_to_play) {
        had_agreed_persistently = g->players[c.local_index].persistent_ready;
        g->players[c.local_index].agreed_to_play = false;
        send_player_record(c.local_index);
        // Pumps now because the dialogs below hold up this call; the host should learn that the
        // player is not ready before the wait begins.
        vesk_net_pump();
    }
    missing_plugin_info missing[MAXIMUM_MISSING_PLUGINS];
    int16_t missing_count = tag_file_plugins_decode_missing(game->parameters.plugin_data,
        int32_t(sizeof(game->parameters.plugin_data)), missing, MAXIMUM_MISSING_PLUGINS);
    // The description is invalid, yet no plugin is missing, so there is nothing to fetch: the
    // reason is shown and the client leaves.
    if (missing_count <= 0) {
        g->missing_plugins_dialog = nullptr;
        do_join_game_failed_dialog(error, game, _called_from_joined_game);
    } else if (g->missing_plugins_dialog) {
        dialog_data *open = static_cast<dialog_data *>(g->missing_plugins_dialog);
        clear_missing_plugins_list(open, MISSING_PLUGINS_LIST_ITEM);
        for (int16_t i = 0; i < missing_count; ++i)
            add_missing_plugin_to_list(open, MISSING_PLUGINS_LIST_ITEM, &missing[i]);
        ready_again_if_persistent(had_agreed_persistently);
        return;
    } else if (open_missing_plugins_dialog(missing, missing_count, _called_from_joined_game)) {
        // A valid description closed it while it waited: the lobby goes on.
        ready_again_if_persistent(had_agreed_persistently);
        return;
    }
    // Leaving goes through the lobby loop, which picks this item up on its next look and runs the
    // ordinary ending, instead of closing the dialog from inside a packet handler.
    g->item_hit_via_network = iLEAVE_GAME;
}

/* ---------- configuration messages */

void handle_configuration_packet(net_message_header *header)
{
    // Handles both directions of configuration traffic: signals from the host to every lobby, and
    // requests addressed to the host. Requests are judged against the host's own table, with the
    // sender taken from the header and not from the packet's parameters.
    lobby_context c = lobby_now();
    if (c.globals->state != _net_configuring_game) return;
    const configuration_packet *packet = reinterpret_cast<const configuration_packet *>(header);
    if (!(packet->flags & _sending_to_originator_flag)) {
        // Only the host's player sends these (the core checks `from`), and the begin signal is all it relays.
        if (packet->item == iBEGIN_GAME) c.globals->item_hit_via_network = iBEGIN_GAME;
        return;
    }
    if (!c.host) return;
    int16_t from = int16_t(header->from);
    switch (packet->item) {
    case iJOIN_TEAM: {
        const net_game_description *host = c.globals->originator_game_description;
        if (!vassert_true(host, "vesk_net_globals.originator_game_description")) return;
        // With teams switched off, joining is refused but leaving (NONE) still goes through, so
        // nobody is held in a team left from before.
        if (packet->param0 != NONE && !(host->parameters.option_flags & _game_option_allow_multiplayer_teams_flag)) {
            return;
        }
        handle_join_team_request(from, packet->param0);
        return;
    }
    case iBOOT_PLAYER_FROM_TEAM: {
        // The range is checked before the value is narrowed to 16 bits; 65537 would otherwise turn
        // into 1 and name another player.
        int16_t index = packet->param0 >= 0 && packet->param0 < kSendToServer
            ? vesk_player_index_of_id(int16_t(packet->param0))
            : int16_t(NONE);
        if (index == NONE) return;
        // Only the captain of the named player's team may take him out of it.
        if (c.globals->players[index].team_captain_identifier != uint32_t(from)) return;
        boot_from_team(uint32_t(from), index);
        return;
    }
    default:
        // The host's own request goes out again without the to-the-host flag. A begin request thus
        // returns as the signal that sets item_hit_via_network in each lobby.
        if (from == c.local_id) {
            send_configuration_packet(false, packet->item, packet->param0);
        } else {
            log_message(__FILE__, __LINE__, "player %d asked for item %d (ignored)", int(from), int(packet->item));
        }
        return;
    }
}

/* ---------- the lobby's items */

static void ready_toggle(dialog_data *dialog)
{
    // Flips the local ready mark and, when switching on, decides whether it is persistent. Shift
    // reverses the preference: with the preference on, a plain press is persistent and a shifted
    // one is not; with it off, the other way round. Switching off leaves persistent_ready as it
    // was, since the next switch on sets it afresh.
    lobby_context c = lobby_now();
    if (c.local_index == NONE) return;
    new_player_data *local = &c.globals->players[c.local_index];
    if (local->agreed_to_play) {
        local->agreed_to_play = false;
    } else {
        bool shift = key_down(_key_shift);
        local->agreed_to_play = true;
        bool preference = game_preferences.flags & _game_pref_use_persistent_ready_flag;
        local->persistent_ready = preference ? !shift : shift;
        if (shift) {
            lobby_information_line(
                local->persistent_ready ? "Ready Status is Persistent." : "Ready Status is |iNot|p Persistent.");
        }
    }
    (void)dialog;
    send_player_record(c.local_index);
}

// Steps 3 to 8 of a settings change, after the host's description has changed.
void finish_settings_change(uint32_t old_option_flags)
{
    // Carries a changed host description through to the players and the session. It is given the
    // option flags from before the change, because the description itself holds only the new ones.
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    net_game_description *host = g->originator_game_description;
    g->current_game_description = *host;
    uint32_t flags = host->parameters.option_flags;
    // The exclusive or keeps the bits that differ, so this runs only when the observer option was
    // switched on or off, not when it merely stayed on.
    if ((flags ^ old_option_flags) & _game_option_server_is_observer_flag) {
        if (vassert_true(c.local_index != NONE, "n<vesk_net_globals.player_count")) {
            new_player_data *own = &g->players[c.local_index];
            own->flags = (flags & _game_option_server_is_observer_flag)
                ? uint16_t(own->flags | _player_is_observer_flag)
                : uint16_t(own->flags & ~_player_is_observer_flag);
            send_player_record(c.local_index);
            // The host leaves his team on either change; if he led it, or it was a pair, that
            // dissolves the team for the others as well.
            leave_team(c.local_index);
        }
    }
    synchronize_game_description();
    // Players agreed to the old settings, so their marks are withdrawn, except where readiness is
    // persistent. The second loop then sends the whole table, after the marks have been settled.
    for (int16_t i = 0; i < g->player_count; ++i) {
        if (!g->players[i].persistent_ready) g->players[i].agreed_to_play = false;
    }
    for (int16_t i = 0; i < g->player_count; ++i) send_player_record(i);
    // With teams no longer allowed, a leave request is made on behalf of each player. Those whose
    // team has already dissolved by their turn are left alone by leave_team.
    if (!(flags & _game_option_allow_multiplayer_teams_flag)) {
        for (int16_t i = 0; i < g->player_count; ++i) {
            handle_join_team_request(int16_t(g->players[i].unique_identifier), NONE);
        }
    }
    if (g->game) {
        net_set_maximum_players(g->game, host->parameters.maximum_players);
        net_set_game_password(g->game, host->password);
    }
}

// Host only, and needs the lobby's description in place. Either the autohost or the parameters
// dialog makes the change; when it reports none, nothing is sent and ready marks stand.
static void settings_change(boolean continuation)
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    if (!vassert_true(c.local_id == 0, "local_machine_is_originator(vesk_net_globals.game)")) return;
    if (!vassert_true(g->originator_game_description, "vesk_net_globals.originator_game_description")) return;
    // Saved first, because the dialog edits the host's description in place and the old flags
    // would be gone.
    uint32_t old_flags = g->originator_game_description->parameters.option_flags;
    if (g->autohost_on) {
        if (!autohost_game_options(old_flags)) return;
    } else if (!netgame_parameters_dialog(g->originator_game_description, _called_from_joined_game, continuation,
                   true)) {
        return;
    }
    finish_settings_change(old_flags);
}

// Removes the selected player from the game. His teammates' marks are cleared first, while his
// record still tells which team they share; the local player and those with persistent readiness
// keep theirs.
static void boot_player(dialog_data *dialog)
{
    lobby_context c = lobby_now();
    if (!vassert_true(c.globals->game, "vesk_net_globals.game")) return;
    if (!vassert_true(c.host, "net_i_am_the_server(vesk_net_globals.game)")) return;
    bool is_team = false;
    int32_t p = selected_row_id(dialog, &is_team);
    int16_t index = p == NONE ? int16_t(NONE) : vesk_player_index_of_id(int16_t(p));
    if (index != NONE && in_a_team(&c.globals->players[index])) {
        uint32_t captain = c.globals->players[index].team_captain_identifier;
        for (int16_t i = 0; i < c.globals->player_count; ++i) {
            new_player_data *member = &c.globals->players[i];
            if (member->team_captain_identifier == captain && i != c.local_index && !member->persistent_ready) {
                member->agreed_to_play = false;
            }
        }
    }
    if (p != NONE) delete_network_player(int16_t(p));
    // Disabled until another row is chosen, since the selection that enabled it has just been
    // acted on.
    bitmap_set_item_enabled(dialog, iBOOT_PLAYER, false);
}

// Flips whether the session takes new connections. The button names the next action and not the
// present state: after opening it reads as the close string. The metaserver is told, if connected,
// so that its listing follows.
static void close_or_open_game(dialog_data *dialog)
{
    lobby_context c = lobby_now();
    if (!c.host) return;
    bool allow = !net_get_allow_connections_state(c.globals->game);
    net_allow_connections(c.globals->game, allow);
    set_button_control_name(dialog, iCLOSE_NETGAME, lobby_string(allow ? _close_game_index : _open_game_index));
    if (metaserver_connected()) synchronize_game_with_metaserver();
}

// Only a captain has an effect here. The host as captain applies the change directly; a client
// captain sends a request, which the host checks once more against its own table.
static void boot_from_team_item(dialog_data *dialog)
{
    lobby_context c = lobby_now();
    int32_t p = selected_row_id(dialog, nullptr);
    int16_t index = p == NONE ? int16_t(NONE) : vesk_player_index_of_id(int16_t(p));
    if (!vassert_true(index != NONE, "player_index < vesk_net_globals.player_count")) return;
    if (c.globals->players[index].team_captain_identifier == uint32_t(c.local_id)) {
        if (c.host) {
            boot_from_team(uint32_t(c.local_id), index);
        } else {
            // Team changes are the host's to make: the captain asks.
            send_configuration_packet(true, iBOOT_PLAYER_FROM_TEAM, p);
        }
    }
    bitmap_set_item_enabled(dialog, iBOOT_PLAYER_FROM_TEAM, false);
}

// Sends the request to the host on any machine, the host's own included, so the table is changed
// in one place only. A player already in a team asks to leave, whatever row is selected; otherwise
// the selected row's identifier is the team wanted.
static void join_team_item(dialog_data *dialog)
{
    lobby_context c = lobby_now();
    if (c.local_index == NONE) return;
    if (in_a_team(&c.globals->players[c.local_index])) {
        send_configuration_packet(true, iJOIN_TEAM, NONE);
    } else {
        int32_t selected = selected_row_id(dialog, nullptr);
        if (selected != NONE) send_configuration_packet(true, iJOIN_TEAM, selected);
    }
    // Clearing the selection takes away what the two removal buttons refer to, so they are
    // disabled with it.
    bitmap_clear_selections(dialog, iPLAYER_LIST);
    bitmap_set_item_enabled(dialog, iBOOT_PLAYER, false);
    bitmap_set_item_enabled(dialog, iBOOT_PLAYER_FROM_TEAM, false);
}

// Flips the lock in the local record and sends it. A locked team takes no joiners in
// handle_join_team_request; the loop enables the button only for a captain.
static void lock_team_item()
{
    lobby_context c = lobby_now();
    if (!vassert_true(c.local_index != NONE, "local_player_index != vesk_net_globals.player_count")) return;
    c.globals->players[c.local_index].team_is_locked = !c.globals->players[c.local_index].team_is_locked;
    send_player_record(c.local_index);
}

// Runs when the list's selection changes. Taking someone out of the team is offered only for a
// single player's row, other than one's own, whose captain is the local player.
static void player_list_item(dialog_data *dialog)
{
    lobby_context c = lobby_now();
    set_boot_player_enabled(dialog);
    bool is_team = false;
    int32_t p = selected_row_id(dialog, &is_team);
    int16_t index = p == NONE || is_team ? int16_t(NONE) : vesk_player_index_of_id(int16_t(p));
    bitmap_set_item_enabled(dialog, iBOOT_PLAYER_FROM_TEAM,
        index != NONE && index != c.local_index
            && c.globals->players[index].team_captain_identifier == uint32_t(c.local_id));
}

/* ---------- the dialog */

static void set_lobby_keys(dialog_data *dialog)
{
    set_dialog_item_keyboard_equivalent(dialog, iGAME_OPTIONS, 'O', _command_down_bit);
    set_dialog_item_keyboard_equivalent(dialog, iSTART_GAME, 'N', _command_down_bit);
    set_dialog_item_keyboard_equivalent(dialog, iCLOSE_NETGAME, 'W', _command_down_bit);
}

// Puts a two-page tab on the upper edge of the game graphic, shifted two to the right. A graphic
// with left 100 and top 200 gives a tab from 102 to 232 across and from 178 to 200 down. The
// Plugins page can be chosen only when the description carries plugins.
static void create_plugins_tab(dialog_data *dialog, const net_game_description *game)
{
    rectangle2d graphic;
    get_dialog_item_bounds(dialog, iGAME_GRAPHIC, &graphic);
    rectangle2d bounds;
    bounds.left = int16_t(graphic.left + 2);
    bounds.top = int16_t(graphic.top - TAB_HEIGHT);
    bounds.right = int16_t(bounds.left + TAB_WIDTH);
    bounds.bottom = int16_t(bounds.top + TAB_HEIGHT);
    new_unpressed_control(dialog, DIALOG_TABBED_BUTTON_TAG, iTAB, &bounds, "");
    // The control may not have been made; the calls below all address it by item number.
    if (!find_control(dialog, iTAB)) return;
    set_number_of_tabs(dialog, iTAB, 2);
    set_tab_name(dialog, iTAB, 0, "Game");
    set_tab_name(dialog, iTAB, 1, "Plugins");
    set_tab_enabled(dialog, iTAB, 0, true);
    set_selected_tab(dialog, iTAB, 0);
    set_tab_enabled(dialog, iTAB, 1, description_has_plugins(game));
}

// The team and ready buttons draw the lobby's own art when the dialog elements collection has it.
static void set_team_button_art(dialog_data *dialog)
{
    int16_t art = dialog_elements_collection_for_controls();
    // The sequence is an index, so the collection must hold more sequences than its value; a
    // smaller collection leaves the buttons with their ordinary look.
    if (art == NONE || get_collection_sequence_count(art) <= LOBBY_TEAM_BUTTON_SEQUENCE) return;
    for (int16_t item : {iREADY_TO_PLAY, iBOOT_PLAYER_FROM_TEAM, iLOCK_TEAM, iJOIN_TEAM}) {
        set_button_control_shape(dialog, item, art, LOBBY_TEAM_BUTTON_SEQUENCE);
    }
}

// Builds the dialog and brings the globals into the lobby's state, returning null with connections
// closed again if the dialog cannot be made. The order matters: the description, state and dialog
// pointer must be set before the host's first synchronization, which refreshes the dialog through
// them.
static dialog_data *open_lobby_dialog(net_game_description *game, boolean continuation)
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    // Steps 1 and 2.
    g->endgame_raised = false;
    if (g->game) net_allow_connections(g->game, true);
    if (!continuation) {
        game->parameters.option_flags &= ~_game_option_continuation_flag;
        lobby.previous_player_selection = NONE;
        empty_chat_text_log();
    } else {
        game->parameters.option_flags |= _game_option_continuation_flag;
    }
    // Step 3.
    dialog_data *dialog = new_dialog(CONFIGURE_NETGAME_TAG, nullptr, nullptr, CONFIGURE_NETGAME_SLEEP_TIME,
        CONFIGURE_NETGAME_DIALOG_FLAGS);
    if (!dialog) {
        // Connections are taken only while the lobby is open.
        if (g->game) net_allow_connections(g->game, false);
        return nullptr;
    }
    int16_t background = collection_definitions.count == NONE
        ? int16_t(NONE)
        : try_definition_tag_to_index(&collection_definitions, CONFIGURE_NETGAME_BACKGROUND_TAG, false, false);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    set_team_button_art(dialog);
    g->dialog_tag = CONFIGURE_NETGAME_TAG;
    g->in_configure_game_dialog = true;
    bitmap_set_item_visible(dialog, iMAP, false);
    g->game_time_at_last_command = 0;
    // An item left over from an earlier lobby would otherwise be acted on in the first pass and
    // could end this one at once.
    g->item_hit_via_network = NONE;
    g->current_game_description = *game;
    // Step 4.
    if (c.host) {
        // The host edits its own copy, so the caller's description stays as it was until the
        // ending copies the result back.
        g->originator_game_description_mem = *game;
        g->originator_game_description = &g->originator_game_description_mem;
        if (!g->autohost_on) {
            add_encoded_gameplay_plugins(&g->originator_game_description->parameters,
                game_preferences.multi_gameplay_selector_value);
        }
    }
    // Step 5: the player list fills from here on.
    lobby.state_before_lobby = g->state;
    g->state = _net_configuring_game;
    g->configure_dialog = dialog;
    // Step 6.
    set_edit_text_flag(dialog, iCHAT_TEXT_ENTRY, CHAT_ENTRY_EDIT_FLAG_SET, true);
    set_edit_text_flag(dialog, iCHAT_TEXT_ENTRY, CHAT_ENTRY_EDIT_FLAG_CLEARED, false);
    set_dialog_focus(dialog, iCHAT_TEXT_ENTRY);
    set_button_control_flags(dialog, iSEND_BUTTON, get_button_control_flags(dialog, iSEND_BUTTON) | SEND_BUTTON_FLAG);
    set_default_dialog_item(dialog, iSEND_BUTTON);
    set_dialog_cancel_item(dialog, iLEAVE_GAME);
    add_chat_text_from_back_log(dialog, iCHAT_LIST);
    load_text_field_string(dialog, iCHAT_TEXT_ENTRY, true);
    bitmap_set_item_enabled(dialog, iSEND_BUTTON, false);
    // Step 7.
    set_lobby_keys(dialog);
    set_game_control_description(dialog, iGAME_GRAPHIC, &g->current_game_description);
    update_player_list(dialog, g->player_count);
    // The selection is NONE for a new game, so this matters only for a continued one.
    if (lobby.previous_player_selection != NONE) {
        select_player_list_item_by_id(dialog, iPLAYER_LIST, uint32_t(lobby.previous_player_selection));
    }
    enable_teams_button_if_appropriate(dialog);
    // Step 8.
    bitmap_set_item_enabled(dialog, iSTART_GAME, start_rule_holds());
    bitmap_set_item_enabled(dialog, iGAME_OPTIONS, c.host);
    bitmap_set_item_enabled(dialog, iCLOSE_NETGAME, c.host && !g->autohost_on);
    bitmap_set_item_visible(dialog, iCLOSE_NETGAME, c.host);
    bitmap_set_item_visible(dialog, iBOOT_PLAYER, c.host);
    bitmap_set_item_enabled(dialog, iREADY_TO_PLAY, !c.host);
    bitmap_set_item_enabled(dialog, iBOOT_PLAYER_FROM_TEAM, false);
    bitmap_set_item_enabled(dialog, iLOCK_TEAM, true);
    // Step 9.
    if (!c.host) create_plugins_tab(dialog, &g->current_game_description);
    // Step 10.
    set_boot_player_enabled(dialog);
    // Step 11.
    if (c.host) {
        if (g->game && g->game->server && g->game->server->listening_endpoint) {
            ProtocolStartAdvertising(g->game->server->listening_endpoint);
        }
        // The first description the players receive. It also makes the encoded plugins added above
        // part of the host's current description, which was copied before they were added.
        synchronize_game_description();
    }
    // Step 12.
    g->game_start_time = int32_t(net_tick_count());
    if (g->autohost_on) {
        char text[128];
        slprintf(text, sizeof(text), "Autohost: Game will start when at least 50%% of the players are ready. (Min: 2)");
        lobby_information_line(text);
    }
    return dialog;
}

static int16_t dialog_step(dialog_data *dialog)
{
    return lobby.modal_step ? lobby.modal_step(dialog) : modal_dialog(dialog);
}

static void restore_state_before_lobby()
{
    get_vesk_networking_globals()->state = lobby.state_before_lobby;
}

// Runs the lobby until the player leaves or the game begins, and returns true only when
// begin_network_game succeeded. False also covers a dialog that could not be opened. On the host,
// game receives the final description; on other machines it is not copied back.
boolean configure_netgame(new_game_data *data, net_game_description *game, boolean continuation,
    boolean start_immediately)
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    dialog_data *dialog = open_lobby_dialog(game, continuation);
    if (!dialog) return false;
    bool first_pass = true;
    bool ended = false;
    bool result = false;
    while (!ended) {
        lobby_context c = lobby_now();
        // Step 1.
        int16_t item = NONE;
        bool autohost_item = false;
        if (g->autohost_on) {
            // An autohost item takes the place of the dialog's step for that pass; with NONE the
            // dialog gets its turn as usual.
            item = autohost_lobby_step(net_tick_count());
            autohost_item = item != NONE;
        }
        if (!autohost_item) {
            // Acts once as if the host had pressed Start Game, then the flag is dropped so that
            // later passes read the dialog.
            if (start_immediately && c.host) {
                item = iSTART_GAME;
                start_immediately = false;
            } else {
                item = dialog_step(dialog);
            }
        }
        // Steps 2 and 3.
        vesk_net_pump();
        idle_metaserver_while_in_game();
        // A network item replaces whatever the dialog returned in this pass, so a begin signal or
        // a forced leave wins over a local click. It is cleared once taken, so it acts only once.
        if (g->item_hit_via_network != NONE) {
            item = g->item_hit_via_network;
            g->item_hit_via_network = NONE;
        }
        // The pump may have added or removed players, so the snapshot from the top of the pass can
        // hold a wrong index.
        c = lobby_now();
        // Steps 4 to 8.
        enable_teams_button_if_appropriate(dialog);
        if (c.local_index != NONE) {
            const new_player_data *local = &g->players[c.local_index];
            set_button_control_name(dialog, iLOCK_TEAM,
                lobby_string(local->team_is_locked ? _unlock_team_index : _lock_team_index));
            bitmap_set_item_enabled(dialog, iLOCK_TEAM, is_captain(local));
            set_button_control_name(dialog, iREADY_TO_PLAY,
                lobby_string(local->agreed_to_play ? _unready_string : _ready_string));
        }
        // Only a continued game may keep the flag. Should it turn up in the host's description
        // otherwise, it is removed and the corrected description sent out.
        if (c.host && !continuation && g->originator_game_description
            && (g->originator_game_description->parameters.option_flags & _game_option_continuation_flag)) {
            g->originator_game_description->parameters.option_flags &= ~_game_option_continuation_flag;
            synchronize_game_description();
        }
        // Done once, so that the host's own record shows the observer option he came in with;
        // later changes of that option are handled by finish_settings_change.
        if (first_pass && c.host && c.local_index != NONE && g->originator_game_description) {
            new_player_data *own = &g->players[c.local_index];
            bool observer = g->originator_game_description->parameters.option_flags
                & _game_option_server_is_observer_flag;
            own->flags = observer ? uint16_t(own->flags | _player_is_observer_flag)
                                  : uint16_t(own->flags & ~_player_is_observer_flag);
            send_player_record(c.local_index);
        }
        first_pass = false;
        if (c.host) bitmap_set_item_enabled(dialog, iSTART_GAME, start_rule_holds());
        // Step 9.
        switch (item) {
        case NONE:
        case iTITLE_GRAPHIC:
        case iGAME_GRAPHIC:
        case iMAP:
        case iCHAT_LIST: break;
        case iGAME_OPTIONS:
            if (c.host) settings_change(continuation);
            break;
        case iLEAVE_GAME:
            g->autohost_on = false;
            restore_state_before_lobby();
            ended = true;
            break;
        case iSTART_GAME:
            // Starting does not end the loop. The lobby ends when the begin signal arrives as
            // iBEGIN_GAME, on the host as on the clients.
            if (c.host) start_network_game();
            break;
        case iPLAYER_LIST: player_list_item(dialog); break;
        case iCHAT_TEXT_ENTRY: {
            // Room for one character and the terminator is enough, since only whether the entry is
            // empty matters for the Send button.
            char text[2] = "";
            get_bitmap_dialog_edit_item_text(dialog, iCHAT_TEXT_ENTRY, text, sizeof(text));
            bitmap_set_item_enabled(dialog, iSEND_BUTTON, text[0] != 0);
            break;
        }
        case iSEND_BUTTON:
            if (handle_send_chat_button(dialog)) bitmap_set_item_enabled(dialog, iSEND_BUTTON, false);
            break;
        case iJOIN_TEAM: join_team_item(dialog); break;
        case iBOOT_PLAYER:
            if (c.host) boot_player(dialog);
            break;
        case iCLOSE_NETGAME: close_or_open_game(dialog); break;
        case iBOOT_PLAYER_FROM_TEAM: boot_from_team_item(dialog); break;
        case iLOCK_TEAM: lock_team_item(); break;
        case iREADY_TO_PLAY: ready_toggle(dialog); break;
        case iBEGIN_GAME:
            result = begin_network_game(data, game);
            // After a successful begin the state is left to the game; only a failure goes back to
            // the state from before the lobby.
            if (!result) restore_state_before_lobby();
            ended = true;
            break;
        case iTAB:
            set_game_graphic_show_plugin_list(dialog, iGAME_GRAPHIC, get_selected_tab(dialog, iTAB) == 1);
            set_dialog_item_dirty(dialog, iGAME_GRAPHIC);
            break;
        default: vassert(false, "halt: lobby item %d", int(item)); break;
        }
    }
    // Ending.
    int32_t selected = selected_row_id(dialog, nullptr);
    lobby.previous_player_selection = int16_t(selected);
    g->in_configure_game_dialog = false;
    if (g->game) net_allow_connections(g->game, false);
    // Cleared before the dialog is disposed of, so that lobby code called from then on finds no
    // dialog instead of one being torn down.
    g->configure_dialog = nullptr;
    if (lobby_now().host) {
        if (vassert_true(g->originator_game_description, "vesk_net_globals.originator_game_description")) {
            *game = *g->originator_game_description;
            // The new game data is saved along with the description only when the game really
            // began.
            save_netgame_preferences(g->originator_game_description, nullptr, result ? data : nullptr, nullptr);
        }
        // From here there is no host description, and lobby_player_added relies on this to send
        // nothing until the next lobby opens.
        g->originator_game_description = nullptr;
    }
    dispose_dialog(dialog);
    return result;
}

} // namespace vesk
