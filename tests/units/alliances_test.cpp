// alliances_test.cpp: who is on whose side: teams and units, forming and breaking alliances with their console
// lines and announcer sounds, and the map's "inal" texts used as formats only when they are safe ones.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "content/string_list_writer.h"
#include "interface/console.h"
#include "shell/vesk.h"
#include "sound/game_sounds.h"
#include "support/monster_definition_slots.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "units/alliances.h"
#include "units/monsters.h"
#include "units/players.h"

namespace vesk {
namespace {

using test::joining_player;

// Checks who counts as an ally, and what the local player reads and hears when alliances change.
// Tests start a small map with three teams, change alliances and compare the answers of
// teams_are_allied, the console's cached lines and the queued sounds. The fixture replaces the
// global game settings with ones that allow alliances and puts the old ones back afterwards. A
// test must call start before it touches teams or units; start ends by clearing the console and
// the sound queue, so that only the test's own output is compared.
class alliances_test : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        saved_game = game_;
        game_.type = _game_type_local;
        game_.option_flags = _game_option_allow_alliances_flag;
        game_.scoring = _game_scoring_attrition;
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
    }
    void TearDown() override
    {
        // Players go first, then the map's monsters, and the base fixture last, the reverse of the
        // order in which SetUp and start made them.
        players.reset();
        dispose_monsters_from_old_map();
        initialize_console_for_new_map();
        game_ = saved_game;
        object_fixture::TearDown();
    }
    // Three teams: the local player "Al" captains team 0 alone, "Bo" captains team 1 with a member, "Cy" team 2 alone.
    void start(std::vector<std::string> alliance_texts = {"%s allies with %s", "%s leaves %s", "you"})
    {
        content_map map = test::flat_map(1, 1);
        test::add_team_palette_entries(&map, 3);
        std::vector<content_tag> extra;
        // An empty vector leaves the "inal" list out of the map. Otherwise the first text is for
        // forming an alliance, the second for breaking one and the third names the local team.
        if (!alliance_texts.empty())
            extra.push_back(make_string_list_tag(make_tag("inal"), "alliances", alliance_texts));
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map, std::move(extra)));
        initialize_monsters_for_new_map();
        // The third player brings no team and names player 2 instead, so it joins Bo. That makes
        // team 1 the one with two players, which decides how it is named on the console.
        std::vector<new_player_data> joining = {joining_player(1, 0), joining_player(2, 1), joining_player(3, NONE, 2),
            joining_player(4, 2)};
        strlcpy(joining[0].appearance.name, "Al", sizeof(joining[0].appearance.name));
        strlcpy(joining[1].appearance.name, "Bo", sizeof(joining[1].appearance.name));
        strlcpy(joining[1].appearance.team_name, "Blues", sizeof(joining[1].appearance.team_name));
        strlcpy(joining[3].appearance.name, "Cy", sizeof(joining[3].appearance.name));
        strlcpy(joining[3].appearance.team_name, "Cyans", sizeof(joining[3].appearance.team_name));
        players.emplace();
        players->build(joining, 0);
        ASSERT_EQ(get_number_of_teams(), 3);
        ASSERT_EQ(local_player_team_index(), 0);
        initialize_console_for_new_map();
        reset_queued_game_sounds();
    }
    static std::vector<std::string> lines()
    {
        cached_line cached[MAXIMUM_CACHED_CONSOLE_LINES];
        int16_t count = 0;
        save_cached_console_text(cached, &count);
        std::vector<std::string> texts;
        // cprintf ends each line with a carriage return.
        for (int16_t i = 0; i < count; ++i) {
            std::string text = cached[i].text;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            texts.push_back(text);
        }
        return texts;
    }
    static std::vector<int16_t> sounds()
    {
        int16_t queued[16];
        int32_t count = get_queued_game_sounds(queued, 16);
        // The count is cut to the buffer's size, so that a longer queue cannot make the range run
        // past the sixteen entries.
        return std::vector<int16_t>(queued, queued + std::min(count, 16));
    }
    // Makes just a record in the monster array, with the fields that the alliance checks depend
    // on. It returns the slot, from which callers look the record up again.
    int16_t unit(int8_t team, uint32_t extra_flags = 0, int16_t type = 0)
    {
        int16_t slot = int16_t(new_datum(&monster_data_globals));
        monster_data *monster = get_monster_data(slot);
        monster->owner_team_index = team;
        monster->extra_flags = extra_flags;
        monster->type = type;
        return slot;
    }
    game_data saved_game = {};
    std::optional<test::players_scope> players;
};

TEST_F(alliances_test, teams_are_their_own_allies_whatever_the_options_and_the_matrix_is_directional)
{
    start();
    game_.option_flags = 0;
    // Equal indexes are allied even for NONE and for 3, which lies past the last team, 2.
    // Different ones need an entry in the matrix, and none is set yet.
    struct row {
        int16_t team0, team1;
        bool allied;
    } rows[] = {{2, 2, true}, {NONE, NONE, true}, {0, 1, false}, {NONE, 0, false}, {3, 3, true}, {3, 0, false}};
    for (const row &r : rows) EXPECT_EQ(teams_are_allied(r.team0, r.team1), r.allied) << r.team0 << " " << r.team1;
    // With the option off the request leaves no trace; the same call succeeds below once the
    // option is back.
    ally_with_team(1, 2, true);
    EXPECT_FALSE(teams_are_allied(1, 2)) << "alliances are not allowed";

    game_.option_flags = _game_option_allow_alliances_flag;
    ally_with_team(1, 2, true);
    EXPECT_TRUE(teams_are_allied(1, 2));
    EXPECT_FALSE(teams_are_allied(2, 1));
    // Team 5 and NONE do not exist in a game of three teams, so neither call may record an
    // alliance.
    ally_with_team(1, 5, true);
    ally_with_team(NONE, 1, true);
    EXPECT_FALSE(teams_are_allied(1, 5));
}

TEST_F(alliances_test, berserk_units_and_ambient_life_are_allied_with_nobody)
{
    start();
    // Kind 4 becomes an animal for the row that asks for it. The other units keep kind 0.
    test::monster_definition_slot(4)->monster_class = _monster_class_ambient_life;
    // Only team 0 allies with team 1, so the same pair of teams gives true one way and false the
    // other.
    ally_with_team(0, 1, true);
    struct row {
        const char *what;
        int16_t a, b;
        bool allied;
    } rows[] = {
        {"two units of a team", unit(0), unit(0), true},
        {"two units of no team", unit(NONE), unit(NONE), true},
        {"an ally's unit", unit(0), unit(1), true},
        {"the other way", unit(1), unit(0), false},
        {"a berserk teammate", unit(0), unit(0, _monster_is_berserk_extra_flag), false},
        {"a berserk unit and itself's kind", unit(0, _monster_is_berserk_extra_flag), unit(0), false},
        {"an animal of the same team", unit(0), unit(0, 0, 4), false},
        {"a unit past the teams", unit(0), unit(7), false},
    };
    for (const row &r : rows)
        EXPECT_EQ(monsters_are_allied(get_monster_data(r.a), get_monster_data(r.b)), r.allied) << r.what;
}

TEST_F(alliances_test, the_local_team_hears_its_alliances_and_others_are_told_on_the_console)
{
    start();
    // The rows build on each other: the second needs the alliance formed by the first, and the
    // last breaks the one before it. Their order must be kept.
    struct row {
        const char *what;
        int16_t team0, team1;
        bool form;
        std::vector<std::string> lines;
        std::vector<int16_t> sounds;
    } rows[] = {
        {"the local team forms one", 0, 1, true, {}, {_game_sound_alliance_formed}},
        {"forming it again says nothing", 0, 1, true, {}, {}},
        {"the local team breaks it", 0, 1, false, {}, {_game_sound_alliance_broken}},
        {"a team of two allies with the local team", 1, 0, true, {"Blues allies with you"}, {}},
        {"a lone captain allies with a team of two", 2, 1, true, {"Cy allies with Blues"}, {}},
        {"and leaves it", 2, 1, false, {"Cy leaves Blues"}, {}},
    };
    // A team of several players is called by its team name, "Blues", and a team of one by its
    // captain's name, "Cy" and not "Cyans". The local team appears as "you".
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Only the console and the sounds are cleared between rows; the alliances stay.
        initialize_console_for_new_map();
        reset_queued_game_sounds();
        ally_with_team(r.team0, r.team1, r.form);
        EXPECT_EQ(lines(), r.lines);
        EXPECT_EQ(sounds(), r.sounds);
    }

    // In a replay every change is told, with the team's own name, and the local team hears it too.
    game_.type = _game_type_replay;
    initialize_console_for_new_map();
    reset_queued_game_sounds();
    // Teams 0 and 2 have no alliance yet, so this is a real change. The local team now appears as
    // "Al" and no longer as "you".
    ally_with_team(0, 2, true);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Al allies with Cy"}));
    EXPECT_EQ(sounds(), (std::vector<int16_t>{_game_sound_alliance_formed}));
}

TEST_F(alliances_test, only_texts_of_exactly_two_plain_strings_are_used_as_formats)
{
    // Only the first text has exactly two bare %s, and its %% prints as one percent sign. Wrong
    // conversions, one or three strings, a width or a lone percent sign make the text appear as it
    // stands, without the names.
    struct row {
        const char *text;
        const char *line;
    } rows[] = {
        {"%s joins %s (100%%)", "Cy joins Blues (100%)"},
        {"%d %n", "%d %n"},
        {"%s only", "%s only"},
        {"%s %s %s", "%s %s %s"},
        {"%5s and %s", "%5s and %s"},
        {"trailing %", "trailing %"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        // Starting again gives the map this row's text and a matrix without alliances, so that
        // team 2 allying with team 1 is a change each time.
        start({r.text, "%s leaves %s", "you"});
        ally_with_team(2, 1, true);
        EXPECT_EQ(lines(), (std::vector<std::string>{r.line}));
    }
}

TEST_F(alliances_test, breaking_all_alliances_clears_them_with_one_sound_and_does_nothing_without_any)
{
    start();
    break_all_alliances();
    EXPECT_TRUE(sounds().empty());
    ally_with_team(1, 2, true);
    ally_with_team(2, 0, true);
    // Forming alliances can queue sounds too, so they are dropped before the break is measured.
    // Two alliances then end with a single sound.
    reset_queued_game_sounds();
    break_all_alliances();
    EXPECT_FALSE(teams_are_allied(1, 2));
    EXPECT_FALSE(teams_are_allied(2, 0));
    EXPECT_EQ(sounds(), (std::vector<int16_t>{_game_sound_alliance_broken}));
}

TEST_F(alliances_test, a_team_about_to_win_is_announced_once)
{
    start();
    team_is_about_to_win(1);
    // The repeated call must find the team already announced and queue no second sound.
    team_is_about_to_win(1);
    EXPECT_TRUE(get_team_data(1)->flags & _team_is_about_to_win_flag);
    EXPECT_EQ(sounds(), (std::vector<int16_t>{_game_sound_victory_imminent}));
}

} // namespace
} // namespace vesk
