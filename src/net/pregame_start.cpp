// pregame_start.cpp: the lobby's start: the autohost's countdown, the host's Start checks, and the new game every
// machine builds from the host's description on the begin signal.
//
// Everything a machine needs to build the same game travels before the begin signal: the final description (with
// the seeds the host alone draws) and the player records. Each machine then builds its new game from those two
// alone, so the games differ only in which player is the local one.

#include <algorithm>
#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "metaserver/metaserver_dialogs.h"
#include "metaserver/metaserver_game_hooks.h"
#include "net/autohost.h"
#include "net/game_messages.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/pregame_lobby.h"
#include "net/pregame_start.h"
#include "net/vesk_networking.h"
#include "units/players.h"

namespace vesk {

// Takes a lobby from waiting to a running game. autohost_lobby_step turns the clock and the ready
// marks into a dialog item or NONE, announcing its countdown in chat. start_network_game checks
// the players, settles the host's description and sends it, then sends the begin signal. On that
// signal begin_network_game checks the local player and has setup_new_game_data_network_players
// fill the new game. All of them work on the shared networking globals: the start edits the
// originator description while the new game reads the current one, so synchronize_game_description
// must run between the two.
inline constexpr int32_t AUTOHOST_COUNTDOWN = 20000;

// Sends text to the players as a broadcast chat line under the name "Autohost". The sender id is
// NONE, so the line belongs to no listed player.
static void autohost_announce(const char *text)
{
    chat_appearance appearance = {};
    strlcpy(appearance.player_name, "Autohost", sizeof(appearance.player_name));
    alignas(net_message_header) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    build_chat_packet(buffer, 0, &appearance, _sending_to_originator_flag, _broadcast_chat_message, NONE, text);
    vesk_send(buffer);
}

// Does nothing when no countdown runs, so callers need not check first and the abort line is
// announced once per countdown.
static void abort_countdown()
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    if (g->autohost_countdown_start == NONE) return;
    autohost_announce("Game start aborted.");
    g->autohost_countdown_start = NONE;
}

// Whether the others (without the host and its team) are ready enough for the autohost to start.
static bool autohost_start_condition()
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    uint32_t host_team = c.local_index != NONE ? g->players[c.local_index].team_captain_identifier
                                               : NO_TEAM_CAPTAIN_IDENTIFIER;
    // ready counts players, ready_teams counts sides: a ready player without a team is a side of
    // his own, and a team is one side however many of its members are ready.
    int16_t total = 0, ready = 0, ready_teams = 0;
    for (int16_t i = 0; i < g->player_count; ++i) {
        const new_player_data *player = &g->players[i];
        if (i == c.local_index) continue;
        if (host_team != NO_TEAM_CAPTAIN_IDENTIFIER && player->team_captain_identifier == host_team) continue;
        ++total;
        if (player->agreed_to_play) {
            ++ready;
            if (!in_a_team(player)) ++ready_teams;
        }
        // Teams are counted at their captain's entry so that none is counted twice. One ready
        // member is enough, and it need not be the captain.
        if (is_captain(player)) {
            for (int16_t j = 0; j < g->player_count; ++j) {
                if (g->players[j].team_captain_identifier == player->unique_identifier
                    && g->players[j].agreed_to_play) {
                    ++ready_teams;
                    break;
                }
            }
        }
    }
    // Half of the others, rounded up, but at least two: with 5 others 3 must be ready, with 2
    // others both, and with a single other player the condition cannot be met.
    int16_t needed = int16_t(std::max((total + 1) / 2, 2));
    // A co-operative game needs one ready side, since everybody plays together; other games need
    // two so that there is an opponent.
    int16_t teams_needed = (g->current_game_description.parameters.option_flags & _game_option_cooperative_flag) ? 1
                                                                                                                 : 2;
    return ready >= needed && ready_teams >= teams_needed;
}

int16_t autohost_lobby_step(uint32_t now)
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    // The subtraction is done unsigned and then read as signed, so the difference stays right when
    // the clock wraps around.
    int32_t open_for = int32_t(now - uint32_t(g->game_start_time));
    // Pending new settings come before any countdown. Moving the start time forward by 5000 takes
    // that much off the open time, so at 5200 the next pass sees about 200 and the players get
    // time to look at the new game.
    if (g->change_settings && open_for > TIME_GAME_MUST_STAY_OPEN - 1) {
        g->game_start_time += TIME_GAME_MUST_STAY_OPEN;
        return iGAME_OPTIONS;
    }
    // Checked on each pass, so a player who withdraws his ready mark or leaves during the
    // countdown can stop it. The options item is enabled again, and iCLOSE_NETGAME is returned
    // only if a countdown was stopped while the session was refusing connections.
    if (!autohost_start_condition() || open_for <= TIME_GAME_MUST_STAY_OPEN - 1) {
        int16_t item = NONE;
        if (g->autohost_countdown_start != NONE) {
            abort_countdown();
            if (c.dialog) bitmap_set_item_enabled(c.dialog, iGAME_OPTIONS, true);
            if (g->game && !net_get_allow_connections_state(g->game)) item = iCLOSE_NETGAME;
        }
        return item;
    }
    if (g->autohost_countdown_start == NONE) {
        g->autohost_countdown_start = int32_t(now);
        // The first reminder is due 10 seconds into the countdown; the opening line below already
        // covers the start.
        g->autohost_countdown_next_update = 10;
        autohost_announce("Game will begin in 20 seconds...");
        return NONE;
    }
    int32_t elapsed = int32_t(now - uint32_t(g->autohost_countdown_start));
    if (elapsed > AUTOHOST_COUNTDOWN - 1) {
        autohost_announce("Starting game...");
        // Players who are not ready are dropped just before the start. Going from the last entry
        // down keeps the indices still to be visited valid if a removal moves later entries up.
        for (int16_t i = g->player_count - 1; i >= 0; --i) {
            if (!g->players[i].agreed_to_play) delete_network_player(int16_t(g->players[i].unique_identifier));
        }
        return iSTART_GAME;
    }
    // Reminders are due at 10 and 15 seconds and read "10 seconds" and "5 seconds". The next would
    // be due at 20, but by then the start branch above has returned.
    if (elapsed >= int32_t(g->autohost_countdown_next_update) * 1000) {
        char text[64];
        slprintf(text, sizeof(text), "Game will begin in %d seconds...", 20 - int(g->autohost_countdown_next_update));
        autohost_announce(text);
        g->autohost_countdown_next_update = int16_t(g->autohost_countdown_next_update + 5);
    }
    return NONE;
}

// Two ways to new settings, both written into the host's own description: a pending change takes
// the next playlist entry, otherwise the host edits the playlist in a dialog. False means that the
// dialog was left without a choice; nothing here sends the description to the players.
bool autohost_game_options(uint32_t /*old_option_flags*/)
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    net_game_description *host = g->originator_game_description;
    if (g->change_settings) {
        const net_game_description *next = get_next_autohosted_game_description();
        // Without a next entry the present description stays, and the change still counts as done.
        if (next) *host = *next;
        g->change_settings = false;
    } else {
        abort_countdown();
        // Joining is closed while the host edits and opened again before the result is looked at,
        // so a cancelled dialog does not leave the session shut. The metaserver is brought up to
        // date after both switches.
        if (g->game) net_allow_connections(g->game, false);
        if (metaserver_connected()) synchronize_game_with_metaserver();
        autohost_announce("The host is now editing the game settings playlist.");
        boolean chosen = open_autohost_dialog(host, _called_from_joined_game);
        if (c.dialog) set_dialog_dirty(c.dialog);
        autohost_announce("The host is done editing the game settings playlist.");
        if (g->game) net_allow_connections(g->game, true);
        if (metaserver_connected()) synchronize_game_with_metaserver();
        if (!chosen) return false;
    }
    autohost_announce("New game settings set.");
    return true;
}

/* ---------- Start */

static bool blacklisted_build(int16_t build_number)
{
    for (int16_t blacklisted : BLACKLISTED_BUILD_NUMBERS) {
        if (build_number == blacklisted) return true;
    }
    return false;
}

// An order game: every group of players (by captain, the teamless forming one) is a team of at least three that
// shares its first player's non-zero order, and there are two groups or more.
static bool is_order_game()
{
    vesk_networking_globals *g = get_vesk_networking_globals();
    // Parallel tables with one slot per group, in order of first appearance. Slots of captains and
    // first are filled only below groups.
    uint32_t captains[VESK_NETWORK_PLAYERS];
    int16_t first[VESK_NETWORK_PLAYERS];
    int16_t members[VESK_NETWORK_PLAYERS] = {};
    bool order_team[VESK_NETWORK_PLAYERS] = {};
    int16_t groups = 0;
    for (int16_t i = 0; i < g->player_count; ++i) {
        const new_player_data *player = &g->players[i];
        int16_t group = 0;
        while (group < groups && captains[group] != player->team_captain_identifier) ++group;
        if (group == groups) {
            if (groups == VESK_NETWORK_PLAYERS) continue;
            captains[groups] = player->team_captain_identifier;
            first[groups] = i;
            // Teamless players share one group that is marked false here, so a single player
            // without a team already rules out an order game.
            order_team[groups] = in_a_team(player) && player->order != 0;
            ++groups;
        } else if (player->order != g->players[first[group]].order) {
            order_team[group] = false;
        }
        ++members[group];
    }
    if (groups < 2) return false;
    // Two teams of three with orders 7 and 9 pass; three against two fails on size. Orders are not
    // compared between groups, so two teams of the same order pass as well.
    for (int16_t group = 0; group < groups; ++group) {
        if (!order_team[group] || members[group] < MINIMUM_NUMBER_OF_PLAYERS_PER_ORDER) return false;
    }
    return true;
}

bool start_network_game()
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    net_game_description *host = g->originator_game_description;
    if (!vassert_true(host, "vesk_net_globals.originator_game_description")) return false;
    // Step 1.
    if (!g->autohost_on) {
        for (int16_t i = 0; i < g->player_count; ++i) {
            if (!blacklisted_build(g->players[i].build_number)) continue;
            show_metaserver_error_message(
                "Some players with blacklisted build numbers (355, 422) are present in the game. Please ask them to "
                "upgrade before continuing.",
                "OK", _called_from_joined_game);
            return false;
        }
    }
    // Step 2.
    if (g->player_count > MAXIMUM_COOPERATIVE_PLAYERS
        && (g->current_game_description.parameters.option_flags & _game_option_cooperative_flag)) {
        if (!g->autohost_on) {
            char question[256];
            slprintf(question, sizeof(question),
                "\rA co-operative game can not start with over %d human players present.\r\rDo you wish to "
                "automatically boot the extra players and start the game?",
                int(MAXIMUM_COOPERATIVE_PLAYERS));
            if (!metaserver_query_dialog(question, _called_from_joined_game)) return false;
        }
        // Players go from the end of the list, so those listed first keep their places.
        while (g->player_count > MAXIMUM_COOPERATIVE_PLAYERS) {
            delete_network_player(int16_t(g->players[g->player_count - 1].unique_identifier));
            g->player_count--;
        }
    }
    // Step 3.
    if (g->autohost_on) {
        // Restarting the open time and clearing the countdown makes the autohost wait again if the
        // start is refused further down.
        g->game_start_time = int32_t(net_tick_count());
        g->autohost_countdown_start = NONE;
    }
    // Step 5, before step 4 changes anything: a version no rules exist for leaves the game as it was.
    int32_t lowest_version = LOWEST_VERSION_START;
    int16_t lowest_build = LOWEST_BUILD_START;
    for (int16_t i = 0; i < g->player_count; ++i) {
        const new_player_data *player = &g->players[i];
        // Keeps a running minimum: a player newer than the lowest version so far is skipped, and
        // his build with him. Versions below OLDEST_NETWORK_VERSION are raised to it.
        if (player->version > lowest_version) continue;
        lowest_version = std::max<int32_t>(player->version, OLDEST_NETWORK_VERSION);
        lowest_build = std::min(lowest_build, player->build_number);
    }
    // The game runs at the oldest version among the host's description and the players, so that
    // every machine can follow its rules.
    int32_t version_id = std::min(host->parameters.version, lowest_version);
    int32_t gameplay_version = gameplay_version_from_version_id(version_id, lowest_build);
    // Returns before host->parameters is written, but players removed in step 2 stay removed.
    if (gameplay_version == NONE) {
        log_message(__FILE__, __LINE__, "no rules for version %d build %d: the game does not start", int(version_id),
            int(lowest_build));
        return false;
    }
    // Step 4.
    remove_encoded_gameplay_plugins(&host->parameters);
    // Step 6.
    if (is_order_game()) {
        host->parameters.option_flags |= _game_option_order_game_flag;
    } else {
        // Cleared explicitly, because the description may still carry the flag from an earlier
        // start with other teams.
        host->parameters.option_flags &= ~_game_option_order_game_flag;
    }
    // Step 7.
    update_game_parameters_for_gameplay_version(gameplay_version, &host->parameters);
    // Step 8.
    if (host->parameters.option_flags & _game_option_cooperative_flag) {
        alignas(net_message_header) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
        // Decided by the common version, not the host's own. The flags are set even when no
        // veterans packet could be built; the older branch only clears the continuation flag.
        if (version_id > 2169) {
            host->parameters.option_flags |= _game_option_allow_veterans_flag | _game_option_continuation_flag;
            if (build_coop_vets_packet(buffer, kSendToAllPlayers, g->player_count, g->players)) vesk_send(buffer);
        } else {
            host->parameters.option_flags &= ~_game_option_continuation_flag;
        }
    }
    // Steps 9 and 10.
    synchronize_game_description();
    // Must follow the description: the receiver builds its game from the current description as
    // soon as it handles this signal.
    send_configuration_packet(true, iBEGIN_GAME, 0);
    return true;
}

/* ---------- the begin signal */

static new_player_data computer_player(const char *name, int16_t team_index, rgb_color primary, rgb_color secondary)
{
    new_player_data player = {};
    player.team_index = team_index;
    player.type = _player_is_computer;
    player.team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
    player.unique_identifier = uint32_t(NONE);
    player.metaserver_player_id = uint32_t(NONE);
    strlcpy(player.appearance.name, name, sizeof(player.appearance.name));
    player.appearance.primary_color = primary;
    player.appearance.secondary_color = secondary;
    return player;
}

void setup_new_game_data_network_players(new_game_data *data)
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    // Step 1.
    if (c.host && g->game->server && g->game->server->listening_endpoint) {
        ProtocolStopAdvertising(g->game->server->listening_endpoint);
    }
    // Steps 2 and 3.
    data->parameters = g->current_game_description.parameters;
    int16_t count = g->player_count;
    if (g->game) {
        int16_t library_count = net_get_player_count(g->game);
        vassert(g->player_count == library_count, "globals.player_count: %d net_get_player: %d",
            int(g->player_count), int(library_count));
        // When the session and the lobby disagree on the count, the session's wins. It is then
        // limited to the size of the player table and written back, so the loops and the copy
        // below stay in range.
        count = library_count;
    }
    if (count < 0) count = 0;
    if (count > VESK_NETWORK_PLAYERS) count = VESK_NETWORK_PLAYERS;
    g->player_count = count;
    data->player_count = count;
    // Step 4.
    bool cooperative = data->parameters.option_flags & _game_option_cooperative_flag;
    uint32_t coop_captain = 0;
    if (cooperative) {
        if (data->parameters.option_flags & _game_option_allow_multiplayer_teams_flag) {
            for (int16_t i = 0; i < count; ++i) {
                if (!in_a_team(&g->players[i])) continue;
                // The last team member in lobby order decides: captains 5, none, 8 give 8. This
                // runs before the sort, and the value stays 0 if nobody is in a team or
                // multiplayer teams are off.
                coop_captain = g->players[i].team_captain_identifier;
                data->parameters.option_flags |= _game_option_team_captain_chosen_flag;
            }
        }
        data->parameters.maximum_teams = NONE;
        data->parameters.time_limit = 0;
    }
    // Steps 5 and 6.
    memcpy(data->players, g->players, sizeof(new_player_data) * size_t(count));
    // Only the copy is sorted; the lobby's list keeps its order. The local player is searched for
    // afterwards because his index must refer to the sorted list.
    sort_new_player_data(data->players, count, true);
    data->local_player_index = NONE;
    for (int16_t i = 0; i < count; ++i) {
        new_player_data *player = &data->players[i];
        player->team_index = cooperative ? int16_t(0) : int16_t(NONE);
        if (cooperative) player->team_captain_identifier = coop_captain;
        player->type = _player_is_human;
        if (player->unique_identifier == uint32_t(c.local_id)) data->local_player_index = i;
    }
    // Step 7.
    if (metaserver_connected()) {
        // Reported before the computer players are added, so the metaserver sees people only: four
        // humans are listed as 4 although the new game may hold 6.
        g->current_game_description.player_count = uint8_t(data->player_count);
        synchronize_game_with_metaserver();
    }
    // Step 8.
    if (cooperative) {
        data->parameters.option_flags |= _game_option_allow_veterans_flag;
        const new_player_data extra[] = {
            computer_player("Dark", 1, {0, 0, 0xFFFF, 0}, {0, 0xFFFF, 0xFFFF, 0}),
            computer_player("Neutral", 2, {0x4000, 0, 0, 0}, {0x4000, 0, 0, 0}),
        };
        // Humans are on team 0, these two on teams 1 and 2. They come after the sort and so take
        // the last slots; when the table is full the rest are left out.
        for (const new_player_data &computer : extra) {
            if (data->player_count >= MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS) break;
            data->players[data->player_count++] = computer;
        }
    }
    // Step 9.
    if (data->parameters.version == OLDEST_NETWORK_VERSION
        || (data->parameters.option_flags & _game_option_version_151_flag)) {
        data->parameters.version = OLDEST_NETWORK_VERSION;
        data->parameters.option_flags |= _game_option_version_151_flag;
    }
}

bool begin_network_game(new_game_data *data, net_game_description *game)
{
    lobby_context c = lobby_now();
    vesk_networking_globals *g = c.globals;
    // A machine whose player is not listed or has not agreed leaves here with data, game and the
    // network state untouched.
    if (c.local_index == NONE || !g->players[c.local_index].agreed_to_play) return false;
    setup_new_game_data_network_players(data);
    // Step 10.
    game->parameters = data->parameters;
    g->state = _net_idle;
    return true;
}

} // namespace vesk
