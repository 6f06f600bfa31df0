// runner_lobby.h: the dialog runner's lobby mode: every chat list, player list, game list and game card of the dialog
// filled with a fixed lobby (twenty chat lines, eight players of whom three form a team, four games, the demo map's
// card), and the player list's selections and the chat's scroll reported.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "content/demo_content.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/game_list_control.h"
#include "dialogs/list_control.h"
#include "dialogs/player_list_control.h"

namespace vesk {

// Chat lines pick a sender with line % 8 and players take the entry at their uid, 0 to 7, so the
// array must keep at least eight names.
inline constexpr const char *RUNNER_LOBBY_PLAYER_NAMES[] = {"Host", "Ardent", "Bramble", "Cinder", "Dusk", "Ember",
    "Fallow", "Gale"};
// Every use wraps with % 4, so the table must keep four entries; players 0 and 4, for example, get
// the same pair of colours.
inline constexpr rgb_color RUNNER_LOBBY_COLORS[] = {{0xFFFF, 0x6000, 0x2000, 0}, {0x2000, 0x8000, 0xFFFF, 0},
    {0x3000, 0xC000, 0x3000, 0}, {0xC000, 0x3000, 0xC000, 0}};

inline net_game_description runner_lobby_game(uint32_t host, const char *name, uint16_t flags, int32_t ping)
{
    // Zeroing first leaves every field not set below at zero.
    net_game_description game = {};
    strlcpy(game.name, name, sizeof(game.name));
    strlcpy(game.map_name, DEMO_MAP_NAME, sizeof(game.map_name));
    game.host = host;
    // The host number doubles as the game's identifier, so each game in a list needs its own host
    // value.
    game.game_id = host;
    game.flags = flags;
    game.ping_time = ping;
    game.player_count = 3;
    // A started game gets 300 seconds left; one that has not started gets -1 instead of a time.
    game.game_seconds_remaining = (flags & _net_game_in_progress_flag) ? 300 : -1;
    game.parameters.type = 1;
    // The remainder keeps the scoring within 0 to 12 and varies it by game: hosts 11, 12, 13 and
    // 14 give 11, 12, 0 and 1.
    game.parameters.scoring = int16_t(host % 13);
    game.parameters.scenario_tag = DEMO_MAP_TAG;
    game.parameters.maximum_players = 8;
    game.parameters.time_limit = 27000;
    game.parameters.difficulty_level = 2;
    game.parameters.option_flags = _game_option_allow_alliances_flag | _game_option_allow_overhead_map_flag;
    return game;
}

inline void fill_runner_lobby(dialog_data *dialog)
{
    // The games differ in ping and state so that one list shows several cases: a ping of 85, one
    // of 1500, a game in progress and a ping of 0.
    const net_game_description games[] = {runner_lobby_game(11, "Open Field", 0, 85),
        runner_lobby_game(12, "Slow Link", 0, 1500), runner_lobby_game(13, "Started", _net_game_in_progress_flag, 0),
        runner_lobby_game(14, "Unmeasured", 0, 0)};
    for (control_data *control = get_first_dialog_control(dialog); control; control = control->next) {
        const int16_t id = control->item_id;
        if (control->tag == DIALOG_CHAT_LIST_TAG) {
            for (int line = 0; line < 20; ++line) {
                int16_t type = line == 0 ? _motd_chat_message_type
                    : line % 7 == 3      ? _directed_chat_message_type
                                         : _normal_chat_message_type;
                std::string text = "chat line " + std::to_string(line);
                add_chat_text_full(dialog, id, type, RUNNER_LOBBY_PLAYER_NAMES[line % 8],
                    &RUNNER_LOBBY_COLORS[line % 4], text.c_str(), false);
            }
        } else if (control->tag == DIALOG_PLAYER_LIST_TAG) {
            for (uint32_t uid = 0; uid < 8; ++uid) {
                new_player_data player = {};
                player.unique_identifier = uid;
                // Players 1, 2 and 4 name player 1 as captain, who thus captains himself; the gap
                // at 3 means the team's members are not added in one run.
                player.team_captain_identifier = uid == 1 || uid == 2 || uid == 4 ? 1 : NO_TEAM_CAPTAIN_IDENTIFIER;
                // Odd uids have agreed to play and even ones have not, so the team of 1, 2 and 4
                // is mixed.
                player.agreed_to_play = int32_t(uid % 2);
                player.appearance.caste_bitmap_index = int16_t(NONE);
                player.appearance.coat_of_arms_bitmap_index = int16_t(uid);
                strlcpy(player.appearance.name, RUNNER_LOBBY_PLAYER_NAMES[uid], sizeof(player.appearance.name));
                strlcpy(player.appearance.team_name, "The Wardens", sizeof(player.appearance.team_name));
                player.appearance.primary_color = RUNNER_LOBBY_COLORS[uid % 4];
                // Taking the next colour, wrapped, keeps the two different: uid 3 has entry 3 as
                // primary and entry 0 as secondary.
                player.appearance.secondary_color = RUNNER_LOBBY_COLORS[(uid + 1) % 4];
                add_player_to_list(dialog, id, &player, _player_show_nothing, uid, 0, true);
            }
        } else if (control->tag == GAME_LIST_CONTROL_TAG) {
            for (const net_game_description &game : games) add_game_to_list(dialog, id, &game);
        } else if (control->tag == DIALOG_GAME_GRAPHIC_TAG) {
            // The card describes the same game as the list's first row, "Open Field".
            set_game_control_description(dialog, id, &games[0]);
        }
    }
}

// A selection in a player list is printed and the run goes on; other items behave as in a plain run.
inline bool report_runner_lobby_hit(dialog_data *dialog, int16_t item_id)
{
    const control_data *control = find_control(dialog, item_id);
    // On false, report_lobby leaves the recorded hit alone; on true it replaces the hit with NONE,
    // which keeps the dialog running.
    if (!control || control->tag != DIALOG_PLAYER_LIST_TAG) return false;
    printf("player selected: %u\n", unsigned(get_selected_player_user_id(dialog, item_id)));
    fflush(stdout);
    return true;
}

// How far each chat list is scrolled up from its bottom, in pixels.
inline void report_runner_lobby_end(dialog_data *dialog)
{
    for (control_data *control = get_first_dialog_control(dialog); control; control = control->next) {
        if (control->tag != DIALOG_CHAT_LIST_TAG) continue;
        auto *extra = static_cast<list_extra_data *>(get_dialog_item_extra_data(dialog, control->item_id));
        if (!extra || !extra->list) continue;
        private_list_geometry geometry = get_private_list_geometry(extra->list);
        // Strip length less window height is the scroll position at the bottom, so 0 means fully
        // scrolled down: with 400, 150 and a position of 200, it prints 50.
        printf("chat %d above the bottom: %d\n", int(control->item_id),
            int(geometry.strip_length - geometry.window_height - geometry.scroll_position));
    }
    fflush(stdout);
}

} // namespace vesk
