// lobby_goldens_test.cpp: a lobby-like dialog (a game card over its map's preview, four games with their latency
// and time left, eight players with a team and version marks, twenty lines of chat) drawn at each screen encoding
// against reference frames, after its lists have run their idle steps for a while.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content/lobby_writer.h"
#include "content/mesh_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/game_list_control.h"
#include "dialogs/list_control.h"
#include "dialogs/player_list_control.h"
#include "graphics/bitmaps.h"
#include "net/ping_service.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

// Builds a full lobby from fixed data, renders it into an off-screen bitmap and compares the
// result with a stored frame, once for each golden screen. SetUp supplies the tags the controls
// look up and replaces the game list's clock with fake_now. The test then adds the four controls,
// fills them, steps the game list through several seconds of that clock and draws. Any change to
// the names, colours, numbers or clock steps here can change the picture and so call for new
// reference frames.
constexpr int16_t CARD = 1, GAMES = 2, PLAYERS = 3, CHAT = 4;
constexpr tag LOBBY_MAP = make_tag("lbm1");
constexpr tag LOBBY_PREVIEW = make_tag("lbpv");
constexpr rectangle2d DIALOG_BOUNDS = {0, 0, 480, 640};

uint32_t fake_now = 0;
uint32_t fake_ticks()
{
    return fake_now;
}

class lobby_goldens : public ::testing::TestWithParam<test::golden_screen>, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        content_map map;
        map.header = default_content_mesh_header();
        // The tags form a chain: a game's scenario_tag names the map, and the map's header names
        // the preview collection. Both tags are added below under the same constants, and all of
        // them must be in the list before start receives it.
        map.header.pregame_collection_tag = LOBBY_PREVIEW;
        map.header.team_count = 4;
        std::vector<content_tag> tags = lobby_content_tags();
        tags.push_back(game_rules_string_lists()[0]);
        tags.push_back(postgame_report_string_lists()[1]);
        tags.push_back(make_pregame_collection_tag(LOBBY_PREVIEW, "lobby preview", 1));
        tags.push_back(make_mesh_tag(LOBBY_MAP, "lobby map", map));
        start(GetParam().encoding, GetParam().bit_depth, false, tags, true);
        set_game_list_tick_source(fake_ticks);
    }
    void TearDown() override
    {
        // The fixture's dialog is stopped first, while the fake clock and the ping service are
        // still in place.
        stop();
        set_game_list_tick_source(nullptr);
        close_ping_service();
    }

    ::testing::AssertionResult matches(const bitmap_data *frame, const std::string &name)
    {
        // The screen's name keeps the frames apart. The BMP is written to disk and read back, so
        // the comparison covers the writer's output as well as the drawing; the reference name is
        // passed without the extension.
        std::string file = name + "_" + GetParam().name + ".bmp";
        if (!write_bitmap_to_file_highlevel(frame, nullptr, "frames", file.c_str()))
            return ::testing::AssertionFailure() << "the BMP writer failed";
        return test::matches_golden_file(test::read_file("frames/" + file), name + "_" + GetParam().name,
            test::DIALOG_GOLDEN_FOLDER);
    }
};

// The host number doubles as the game's id, and select_game_by_host finds the game by it later. A
// game in progress gets 185 seconds left, others -1.
net_game_description lobby_game(uint32_t host, const char *name, int16_t scoring, uint16_t flags, int32_t ping)
{
    net_game_description game = {};
    strlcpy(game.name, name, sizeof(game.name));
    strlcpy(game.map_name, "Lobby Map", sizeof(game.map_name));
    game.host = host;
    game.game_id = host;
    game.flags = flags;
    game.ping_time = ping;
    game.player_count = 3;
    game.game_seconds_remaining = (flags & _net_game_in_progress_flag) ? 185 : -1;
    game.parameters.type = 1;
    game.parameters.scoring = scoring;
    game.parameters.scenario_tag = LOBBY_MAP;
    game.parameters.maximum_players = 8;
    game.parameters.maximum_teams = 2;
    game.parameters.time_limit = 27000;
    game.parameters.difficulty_level = 2;
    game.parameters.version = 2180;
    game.parameters.option_flags = _game_option_allow_alliances_flag | _game_option_allow_overhead_map_flag
        | _game_option_allow_multiplayer_teams_flag;
    return game;
}

// Varies the players by id so that different marks appear in one picture: odd ids have agreed to
// play, player 3 has a caste bitmap, and player 6 has build 427 where the others have 428. The
// secondary colour is half the primary, so 0xFFFF becomes 0x7FFF.
new_player_data lobby_player(uint32_t id, uint32_t captain, const char *name, int16_t arms, rgb_color color)
{
    new_player_data player = {};
    player.unique_identifier = id;
    player.team_captain_identifier = captain;
    player.agreed_to_play = id % 2;
    player.version = 2180;
    player.build_number = int16_t(id == 6 ? 427 : 428);
    player.appearance.coat_of_arms_bitmap_index = arms;
    player.appearance.caste_bitmap_index = int16_t(id == 3 ? 2 : NONE);
    strlcpy(player.appearance.name, name, sizeof(player.appearance.name));
    strlcpy(player.appearance.team_name, "The Wardens", sizeof(player.appearance.team_name));
    player.appearance.primary_color = color;
    player.appearance.secondary_color = {uint16_t(color.red / 2), uint16_t(color.green / 2), uint16_t(color.blue / 2),
        0};
    return player;
}

TEST_P(lobby_goldens, a_lobby_after_its_lists_have_idled)
{
    move_dialog(dialog, &DIALOG_BOUNDS);
    set_dialog_background(dialog, elements, _dialog_elements_sequence_dialog_background);
    add(DIALOG_GAME_GRAPHIC_TAG, CARD, {10, 10, 198, 398});
    add(GAME_LIST_CONTROL_TAG, GAMES, {206, 10, 370, 398});
    add(DIALOG_PLAYER_LIST_TAG, PLAYERS, {10, 410, 370, 630});
    add(DIALOG_CHAT_LIST_TAG, CHAT, {378, 10, 472, 630});

    const net_game_description games[] = {
        lobby_game(11, "Open Field", _game_scoring_capture_the_flag, 0, 85),
        lobby_game(12, "Slow Link", _game_scoring_attrition, 0, 1500),
        lobby_game(13, "Started", _game_scoring_king_of_the_hill, _net_game_in_progress_flag, 0),
        lobby_game(14, "Unmeasured", _game_scoring_territories, _net_game_has_password_flag, 0),
    };
    for (const net_game_description &game : games) add_game_to_list(dialog, GAMES, &game);
    select_game_by_host(dialog, GAMES, 11);
    set_game_control_description(dialog, CARD, &games[0]);

    const rgb_color colors[] = {{0xFFFF, 0x6000, 0x2000, 0}, {0x2000, 0x8000, 0xFFFF, 0}, {0x3000, 0xC000, 0x3000, 0},
        {0xC000, 0x3000, 0xC000, 0}};
    const char *names[] = {"Host", "Ardent", "Bramble", "Cinder", "Dusk", "Ember", "Fallow", "Gale"};
    for (uint32_t id = 0; id < 8; ++id) {
        // Players 1, 2 and 4 share captain 1, so player 1 is their own captain and leads a team of
        // three. The other five have no captain.
        uint32_t captain = id == 1 ? 1 : id == 2 || id == 4 ? 1 : NO_TEAM_CAPTAIN_IDENTIFIER;
        new_player_data player = lobby_player(id, captain, names[id], int16_t(id % 8), colors[id % 4]);
        add_player_to_list(dialog, PLAYERS, &player, _player_show_diff_version_number, id, 0, id != 7);
    }
    select_player_list_item_by_id(dialog, PLAYERS, 3);

    for (int line = 0; line < 20; ++line) {
        int16_t type = line == 0 ? _motd_chat_message_type
            : line % 7 == 3      ? _directed_chat_message_type
            : line % 5 == 4      ? _team_chat_message_type
                                 : _normal_chat_message_type;
        std::string text = "line " + std::to_string(line)
            + (line % 6 == 5 ? " |bwith bold words that run on and on past the end of the row|p"
                             : " of the lobby chat");
        // Names repeat after eight lines and colours after four, so a name keeps one colour
        // throughout, the same one its player has in the list above.
        add_chat_text_full(dialog, CHAT, type, names[line % 8], &colors[line % 4], text.c_str(), line % 4 == 0);
    }
    // A few seconds of idling: the game in progress counts down and the lists settle.
    for (fake_now = 1000; fake_now <= 7000; fake_now += 500) {
        // The verb goes straight to the game list's handler, 13 times from 1000 to 7000. The loop
        // leaves fake_now at 7500, which is what the clock reads during drawing.
        control_data *control = find_control(dialog, GAMES);
        param_control_idle_verb idle = {};
        control->handler(_control_idle_verb, dialog, GAMES, &idle);
    }

    test::bitmap_pointer frame(
        new_bitmap(test::GOLDEN_FRAME_WIDTH, test::GOLDEN_FRAME_HEIGHT, 0, GetParam().encoding, 0));
    ASSERT_NE(frame, nullptr);
    // Pixels the dialog does not paint must have a fixed value, or the frames could differ from
    // run to run.
    zero_bitmap_pixels(frame.get());
    set_dialog_dirty(dialog);
    render_dialogs(frame.get());
    EXPECT_TRUE(matches(frame.get(), "lobby"));
}

// gtest builds the test names from these, so screen names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(screens, lobby_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const ::testing::TestParamInfo<test::golden_screen> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
