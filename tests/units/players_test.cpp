// players_test.cpp: the players and teams a map starts with, built from joining records on a loaded map: teams
// from the unit palette, forbidden teams, captains, balancing and its draws, colours and observers; the sort of
// joining records, and the stored joining record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/errors.h"
#include "game/new_game_data.h"
#include "map_actions/map_actions.h"
#include "shell/vesk.h"
#include "support/log_capture.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "units/players.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::joining_player;
using test::OWN_CAPTAIN;
// Builds players and teams from joining records and checks who lands where and how many random
// draws it took. In the team_build tests start loads a map whose palette sets the teams, prohibit
// may then add a list of forbidden teams, and build runs last, counting draws through a hook. The
// order matters, since prohibit needs the map actions that start initialises and build reads both.
// The remaining tests need no map: they hand records straight to the colour arbitration, the sort
// and the byte swap.
constexpr uint32_t NO_CAPTAIN = NO_TEAM_CAPTAIN_IDENTIFIER;

// A global because the draw hook is a plain function that carries no state of its own. The
// fixture's build sets it to 0 before each count.
int32_t draws_seen = 0;
void count_draw()
{
    ++draws_seen;
}

class team_build : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        // Saved after the base setup and restored before the base teardown, so that teardown finds
        // the game as its own setup left it.
        saved_game = game_;
        game_.type = _game_type_local;
        game_.scoring = _game_scoring_attrition;
        game_.option_flags = 0;
        game_.maximum_teams = NONE;
        game_.initial_team_random_seed = 0x1234;
        // The static flag makes this happen once per process, however many tests use the fixture.
        static bool started = false;
        if (!started) initialize_map_actions();
        started = true;
    }
    void TearDown() override
    {
        // Takes the hook off first, so nothing the teardown does, nor a later test, is counted.
        set_vesk_random_draw_hook(nullptr);
        // The players go before the map and its actions, the reverse of the order in which they
        // were made.
        players.reset();
        dispose_map_actions_from_old_map();
        game_ = saved_game;
        object_fixture::TearDown();
    }
    // A map whose unit palette names these teams; its map actions empty.
    void start(std::vector<int16_t> palette_teams, int32_t version = GAMEPLAY_VERSION_180)
    {
        content_map map = test::flat_map(1, 1);
        for (int16_t team : palette_teams)
            map.palette.push_back(content_palette_entry(_marker_monster, test::TEAM_PALETTE_UNIT_TAG, team));
        // ASSERT_TRUE needs a void function and returns only from this one, so on failure the map
        // actions are not initialised.
        ASSERT_TRUE(start_map(version, map));
        initialize_map_actions_for_new_map();
    }
    // The build, with the draws of the game's generator it made counted and the game's seed checked unchanged by
    // the team draws.
    const std::vector<new_player_data> &build(std::vector<new_player_data> joining, int16_t local = 0)
    {
        // Replaces the scope of an earlier build, so a test can loop over rows and get fresh
        // players for each. What an earlier build returned should not be used after this.
        players.emplace();
        // A known seed, so that a test can show the game's own generator was not advanced by
        // comparing it with 0xABCD afterwards.
        set_random_seed(0xABCD);
        draws_seen = 0;
        set_vesk_random_draw_hook(count_draw);
        const std::vector<new_player_data> &records = players->build(std::move(joining), local);
        set_vesk_random_draw_hook(nullptr);
        return records;
    }
    static std::vector<int16_t> teams_of_players()
    {
        std::vector<int16_t> teams;
        for (int16_t i = 0; i < player_data_globals.count; ++i) teams.push_back(get_player_data(i)->team_index);
        return teams;
    }
    static std::vector<int> team_sizes()
    {
        // Teams without players are included as 0, so the position in the list is the team's
        // index.
        std::vector<int> sizes;
        for (int16_t t = 0; t < get_number_of_teams(); ++t) sizes.push_back(get_team_data(t)->number_of_players);
        return sizes;
    }
    // Adds a "prta" action with one list of integers: first the scoring it applies to, then the
    // forbidden teams. Call it after start, which initialises the map actions, and before build.
    void prohibit(std::vector<int32_t> integers)
    {
        int16_t action = new_map_action(NONE);
        set_map_action_tag(action, make_tag("prta"));
        set_unique_map_action_parameter(action, make_tag("team"), _parameter_integer, int16_t(integers.size()),
            integers.data());
    }
    game_data saved_game = {};
    std::optional<test::players_scope> players;
};

TEST_F(team_build, the_unit_palette_gives_the_teams_and_asked_teams_are_taken)
{
    start({0, 3, NONE});
    // Player 1 asks for team 3, player 2 names player 1 as captain and follows it there, and
    // player 3 asks for team 0. Nothing is left to chance, hence no draws below.
    build({joining_player(1, 3), joining_player(2, NONE, 1), joining_player(3, 0)});
    // The highest team in the palette is 3, so there are teams 0 to 3; the NONE entry adds none.
    EXPECT_EQ(get_number_of_teams(), 4);
    EXPECT_EQ(teams_of_players(), (std::vector<int16_t>{3, 3, 0}));
    EXPECT_EQ(team_sizes(), (std::vector<int>{1, 0, 0, 2}));
    EXPECT_EQ(get_team_data(3)->captain_player_index, 0);
    EXPECT_EQ(get_team_data(1)->game_time_at_elimination, NONE);
    EXPECT_EQ(get_team_data(1)->game_time_at_last_capture, NONE);
    EXPECT_EQ(get_team_data(3)->original_number_of_players, 2);
    // Only teams 0 and 3 have players; the number of teams above also counts the two empty ones.
    EXPECT_EQ(player_globals.actual_number_of_teams, 2);
    EXPECT_EQ(local_player_team_index(), 3);
    EXPECT_TRUE(local_player_is_team_captain());
    EXPECT_EQ(draws_seen, 0);
    EXPECT_EQ(get_random_seed(), 0xABCDu);
    EXPECT_EQ(player_identifier_to_player_index(3), 2);
    EXPECT_EQ(player_identifier_to_player_index(9), NONE);
}

// A team past 15 or below -1 in a unit entry is outside input that would make or read teams past the 16: the map
// is refused.
TEST_F(team_build, a_map_whose_unit_palette_names_a_team_outside_minus_1_to_15_is_refused)
{
    struct row {
        int16_t team;
        bool loads;
    } rows[] = {{NONE, true}, {15, true}, {16, false}, {-2, false}, {0x7FFF, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.team);
        content_map map = test::flat_map(1, 1);
        map.palette.push_back(content_palette_entry(_marker_monster, test::TEAM_PALETTE_UNIT_TAG, r.team));
        // Other kinds of entry carry no unit's team and are not checked.
        map.palette.push_back(content_palette_entry(_marker_scenery, make_tag("tree"), 40));
        test::log_capture log;
        // A refused row leaves its error pending, so it is cleared before the next row is judged.
        reset_error_state();
        EXPECT_EQ(bool(start_map(GAMEPLAY_VERSION_180, map)), r.loads);
        EXPECT_EQ(pending_error_code(), r.loads ? _error_none : _error_data_corrupted);
        if (r.loads) {
            build({joining_player(1, NONE, NO_CAPTAIN)});
            // The number of teams is the highest palette team plus one: 16 for team 15, and 0 for
            // NONE, which is -1.
            EXPECT_EQ(get_number_of_teams(), r.team + 1);
        }
    }
    reset_error_state();
}

TEST_F(team_build, forbidden_teams_come_from_prta_actions_of_the_games_scoring)
{
    struct row {
        const char *what;
        std::vector<int32_t> integers;
        std::vector<int16_t> forbidden;
        int16_t first_team; // the first captain asked for team 1; NONE when its team is drawn
    } rows[] = {
        {"another scoring does nothing", {_game_scoring_captures, 1, 2}, {}, 1},
        {"teams 1 and 2 forbidden", {_game_scoring_attrition, 1, 2}, {1, 2}, NONE},
        {"out of range and negative ignored, a repeat counted once", {_game_scoring_attrition, 16, -1, 1, 1}, {1},
            NONE},
        {"one integer is not a list", {_game_scoring_attrition}, {}, 1},
    };
    // Palette team 3 gives teams 0 to 3 and the fixture sets attrition scoring, so a list that
    // opens with another scoring must have no effect.
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        start({3});
        prohibit(r.integers);
        // Two captains of teams of two, asking for teams 1 and 3: the balancing keeps both teams.
        build({joining_player(1, 1), joining_player(2, 3), joining_player(3, NONE, 1), joining_player(4, NONE, 2)});
        std::vector<int16_t> teams = teams_of_players();
        if (r.first_team != NONE) {
            EXPECT_EQ(teams[0], r.first_team);
        }
        EXPECT_EQ(teams[1], 3);
        // A captain turned away from team 1 must still get a team, and not the one the second
        // captain holds. With 1 and 2 forbidden and 3 taken, only 0 is left.
        EXPECT_NE(teams[0], teams[1]);
        EXPECT_NE(teams[0], NONE);
        for (int16_t team : r.forbidden) EXPECT_EQ(std::count(teams.begin(), teams.end(), team), 0) << team;
        // Only a captain whose wish was refused costs a draw; the second captain's free team and
        // the members who follow their captains cost none.
        EXPECT_EQ(draws_seen, r.first_team == NONE ? 1 : 0);
    }
}

TEST_F(team_build, a_player_that_asks_for_a_forbidden_team_draws_its_start_and_never_gets_that_team)
{
    start({3});
    prohibit({_game_scoring_attrition, 0, 1, 2});
    // With 0, 1 and 2 forbidden only team 3 remains. The draw is made all the same, and player 2
    // follows its captain.
    build({joining_player(1, 0), joining_player(2, NONE, 1)});
    EXPECT_EQ(teams_of_players(), (std::vector<int16_t>{3, 3}));
    EXPECT_EQ(draws_seen, 1); // the start, under the team seed
    // One draw was counted, yet the game's seed has not moved: team draws run on a seed of their
    // own, so they do not shift later random results.
    EXPECT_EQ(get_random_seed(), 0xABCDu);
}

TEST_F(team_build, captainless_players_are_balanced_over_the_teams_with_draws_in_their_order)
{
    struct row {
        const char *what;
        int16_t players;
        std::vector<int16_t> palette;
        std::vector<int> sizes;
        int32_t draws;
    } rows[] = {
        // Two drawn captains, then three joins of a drawn solo player to a drawn weak captain; two team starts.
        {"five players on two teams", 5, {1}, {3, 2}, 2 + 3 * 2 + 2},
        {"the menu's four demo players", 4, {0, 1}, {2, 2}, 2 + 2 * 2 + 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        start(r.palette);
        std::vector<new_player_data> joining;
        for (int16_t i = 0; i < r.players; ++i)
            joining.push_back(joining_player(uint32_t(i), NONE, NO_CAPTAIN, _player_is_computer));
        build(joining);
        std::vector<int> sizes = team_sizes();
        // Reverse iterators sort from largest to smallest. Which team gets the third player is up
        // to the draws, so only the sizes are compared.
        std::sort(sizes.rbegin(), sizes.rend());
        EXPECT_EQ(sizes, r.sizes);
        // Five players take 2 + 3 * 2 + 2 = 10 draws and four take 2 + 2 * 2 + 2 = 8. A change in
        // this count would shift every draw that follows under the same seed.
        EXPECT_EQ(draws_seen, r.draws);
        std::vector<int16_t> teams = teams_of_players();
        EXPECT_EQ(std::count(teams.begin(), teams.end(), NONE), 0);
    }
}

TEST_F(team_build, a_maximum_of_teams_breaks_up_the_weakest_captains_team)
{
    start({2});
    // Palette team 2 gives three teams, one more than allowed, so one captain's team has to go.
    game_.maximum_teams = 2;
    // Captains 1 (two players), 2 (three) and 3 (two): the first of the weakest loses its team.
    build({joining_player(1, 0), joining_player(4, NONE, 1), joining_player(2, 1), joining_player(5, NONE, 2),
        joining_player(6, NONE, 2), joining_player(3, 2), joining_player(7, NONE, 3)});
    std::vector<int> sizes = team_sizes();
    // The players of the broken team are spread over the others, not lost: all seven still have a
    // team, and exactly one of the three teams is empty.
    EXPECT_EQ(sizes[0] + sizes[1] + sizes[2], 7);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 0), 1);
    // Record 2 is captain 2, whose team of three is the strongest, so it keeps the team 1 it asked
    // for.
    EXPECT_EQ(get_player_data(2)->team_index, 1);
}

TEST_F(team_build, observers_are_set_aside_and_a_local_observer_has_no_team)
{
    start({1});
    std::vector<new_player_data> joining = {joining_player(1, 0), joining_player(2, NONE, 9), joining_player(3, 1),
        joining_player(9, NONE, NO_CAPTAIN)};
    joining[3].flags = _player_is_observer_flag;
    // The local player is record 1, player 2. It carries no observer flag itself but names
    // observer 9 as captain, which is enough to make it one.
    const std::vector<new_player_data> &records = build(joining, 1);
    // From the last record back: the observer goes to the end, then the player that names it as captain.
    std::vector<uint32_t> order;
    for (size_t i = 0; i < 4; ++i) order.push_back(records[i].unique_identifier);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 9, 2}));
    // Player 2's link to captain 9 is cleared, so it no longer points at somebody without a team.
    EXPECT_EQ(records[3].team_captain_identifier, NO_CAPTAIN);
    EXPECT_EQ(local_player_index(), NONE);
    EXPECT_EQ(local_player_team_index(), NONE);
    // Both observers still have player data after the real players, marked as dropped; the team
    // sizes below leave them out.
    EXPECT_TRUE(get_player_data(2)->flags & _player_has_been_dropped_flag);
    EXPECT_TRUE(get_player_data(3)->flags & _player_has_been_dropped_flag);
    EXPECT_FALSE(get_player_data(0)->flags & _player_has_been_dropped_flag);
    EXPECT_EQ(team_sizes(), (std::vector<int>{1, 1}));
}

TEST_F(team_build, a_local_player_behind_an_observer_moves_up_with_the_list)
{
    start({1});
    std::vector<new_player_data> joining = {joining_player(9, NONE, NO_CAPTAIN), joining_player(1, 0),
        joining_player(3, 1)};
    joining[0].flags = _player_is_observer_flag;
    // Local index 2 is player 3. Moving the observer from the front to the end gives the order 1,
    // 3, 9, so the index has to drop to 1 to keep naming the same player.
    build(joining, 2);
    EXPECT_EQ(local_player_index(), 1);
    EXPECT_EQ(local_player_team_index(), 1);
}

TEST_F(team_build, cooperative_games_above_1300_group_all_but_the_last_two_under_one_drawn_captain)
{
    struct row {
        int32_t version;
        bool grouped;
    } rows[] = {{1300, false}, {1301, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.version);
        start({1}, r.version);
        game_.option_flags = _game_option_cooperative_flag | _game_option_allow_multiplayer_teams_flag;
        std::vector<new_player_data> joining;
        for (uint32_t i = 1; i <= 5; ++i) joining.push_back(joining_player(i, NONE, NO_CAPTAIN));
        const std::vector<new_player_data> &records = build(joining);
        uint32_t captain = records[0].team_captain_identifier;
        // This holds for both versions: without grouping the first three all have no captain and
        // so are equal too. The next check tells the two cases apart.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(records[size_t(i)].team_captain_identifier == captain, true);
        EXPECT_EQ(captain != NO_CAPTAIN, r.grouped);
        EXPECT_EQ(records[3].team_captain_identifier, NO_CAPTAIN);
        EXPECT_EQ(records[4].team_captain_identifier, NO_CAPTAIN);
    }
}

TEST_F(team_build, counts_and_local_indexes_out_of_range_read_nothing_past_the_records)
{
    struct row {
        const char *what;
        int16_t count, local;
        int16_t built, local_index;
    } rows[] = {
        {"a count of 17", 17, 0, 16, 0},
        {"a local index of 16", 3, 16, 3, NONE},
        {"a negative count", -2, 0, 0, NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        start({1});
        test::log_capture log;
        // Exactly 16 records on the heap, so that a read past them is caught by the sanitizers.
        std::vector<new_player_data> records(MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS);
        for (uint32_t i = 0; i < records.size(); ++i) records[i] = joining_player(i + 1, NONE, NO_CAPTAIN);
        players.emplace();
        // Called directly, since build takes the records as a vector and has no way to pass a
        // count that disagrees with it.
        initialize_players_for_new_map(r.count, records.data(), r.local);
        EXPECT_TRUE(log.contains("assert")) << log.text();
        // A count of 17 is cut to 16 and -2 becomes 0. A local index past the records gives NONE,
        // while the three players are still built.
        EXPECT_EQ(player_data_globals.total_count, r.built);
        EXPECT_EQ(local_player_index(), r.local_index);
    }
}

// ---- colours

TEST_F(team_build, teammates_of_one_colour_are_told_apart_from_the_last_and_take_their_captains)
{
    start({0});
    const rgb_color same = {0x8000, 0x8000, 0x8000, 0};
    std::vector<new_player_data> joining = {joining_player(1, 0), joining_player(5, NONE, 1),
        joining_player(7, NONE, 1)};
    for (new_player_data &player : joining) player.appearance.primary_color = same;
    const std::vector<new_player_data> &records = build(joining);
    // Compares whole colours, the flags word included, not just the three channels.
    auto equal = [](const rgb_color &a, const rgb_color &b) { return !std::memcmp(&a, &b, sizeof(a)); };
    // Members 7 and 5 take rows 7 x 46 mod 20 and 5 x 46 mod 20 as their own; every primary is the captain's.
    EXPECT_TRUE(equal(records[0].appearance.primary_color, same));
    EXPECT_TRUE(equal(records[0].appearance.secondary_color, same));
    // 7 * 46 = 322, which is 2 mod 20, so member 7 takes row 2; 5 * 46 = 230 gives member 5 row
    // 10.
    EXPECT_TRUE(equal(records[2].appearance.secondary_color, replacement_colors[(7 * 46) % 20]));
    EXPECT_TRUE(equal(records[1].appearance.secondary_color, replacement_colors[(5 * 46) % 20]));
    for (const new_player_data &player : std::vector<new_player_data>(records.begin(), records.begin() + 3))
        EXPECT_TRUE(equal(player.appearance.primary_color, same));
    // The same row 2 must have reached the player data, not only the joining record.
    EXPECT_TRUE(equal(get_player_data(2)->appearance.secondary_color, replacement_colors[2]));
}

TEST(player_colours, a_difference_of_16128_in_one_channel_is_distinct_and_16127_clashes)
{
    struct row {
        uint16_t red;
        bool replaced;
    } rows[] = {{16127, true}, {16128, false}};
    for (const row &r : rows) {
        // The players are on different teams and without captains, so each primary colour is
        // judged as the player's own.
        new_player_data players[2] = {joining_player(1, 0, NO_CAPTAIN), joining_player(2, 1, NO_CAPTAIN)};
        players[0].appearance.primary_color = {0, 0, 0, 0};
        players[1].appearance.primary_color = {r.red, 0, 0, 0};
        arbitrate_player_appearances(players, 2);
        EXPECT_EQ(players[1].appearance.primary_color.red != r.red, r.replaced) << r.red;
        // Of two clashing players the later one changes; the first keeps its colour.
        EXPECT_EQ(players[0].appearance.primary_color.red, 0);
    }
}

// ---- sorting joining records

TEST(sorting_joining_players, caste_then_identifier_by_signed_difference_with_captains_followed_by_members)
{
    std::vector<new_player_data> players = {joining_player(30, 0, 10), joining_player(10, 0),
        joining_player(0x90000000u, 0), joining_player(20, 0, NO_CAPTAIN)};
    players[3].appearance.caste_bitmap_index = 1;
    // Player 30 starts at the front but names 10 as captain, so it must end up right behind 10.
    // Player 20 has the only caste above the others and leads in spite of its larger identifier.
    sort_new_player_data(players.data(), int16_t(players.size()), false);
    std::vector<uint32_t> order;
    for (const new_player_data &player : players) order.push_back(player.unique_identifier);
    // The highest caste first; 0x90000000 - 10 is negative as a signed difference, so it sorts before 10.
    EXPECT_EQ(order, (std::vector<uint32_t>{20, 0x90000000u, 10, 30}));
    for (const new_player_data &player : players) EXPECT_TRUE(player.flags & _player_has_been_sorted_flag);
}

TEST(sorting_joining_players, a_dangling_captain_leads_its_own_group_and_is_cleared_only_when_fixing)
{
    for (bool fix : {false, true}) {
        SCOPED_TRACE(fix);
        test::log_capture log;
        // 2 follows 3, whose own captain left: both are left over by the first pass and lead groups of their own.
        std::vector<new_player_data> players = {joining_player(3, 0, 99), joining_player(5, 0), joining_player(2, 0, 3),
            joining_player(1, 0, 5)};
        sort_new_player_data(players.data(), 4, fix);
        std::vector<uint32_t> order;
        for (const new_player_data &player : players) order.push_back(player.unique_identifier);
        // The second pass starts again from the top: the flagged records lead, then 5 with its member.
        EXPECT_EQ(order, (std::vector<uint32_t>{2, 3, 5, 1}));
        EXPECT_TRUE(players[0].flags & _player_has_invalid_captain_flag);
        EXPECT_TRUE(players[1].flags & _player_has_invalid_captain_flag);
        EXPECT_FALSE(players[2].flags & _player_has_invalid_captain_flag);
        EXPECT_FALSE(players[3].flags & _player_has_invalid_captain_flag);
        // With fix set, both flagged records lose their captain, even record 2, whose captain 3 is
        // present. Without it, the stored identifiers stay and only the flags tell.
        EXPECT_EQ(players[0].team_captain_identifier, fix ? NO_CAPTAIN : 3u);
        EXPECT_EQ(players[1].team_captain_identifier, fix ? NO_CAPTAIN : 99u);
        // Player 1's captain 5 is in the list, so this link survives with fix set as well.
        EXPECT_EQ(players[3].team_captain_identifier, 5u);
        EXPECT_FALSE(log.contains("wanted #")) << log.text();
    }
}

// ---- the stored record

// Bytes written by hand, most significant first.
struct stored_bytes {
    std::vector<byte> data;
    // Writes the highest byte first: put(0x0102, 2) appends 01 and then 02. The size may be at
    // most 4, as a shift by 32 bits or more is undefined for this type. Returning the object lets
    // calls be chained in field order.
    stored_bytes &put(uint32_t value, int size)
    {
        for (int i = size - 1; i >= 0; --i) data.push_back(byte(value >> (8 * i)));
        return *this;
    }
    // Appends bytes as they stand, for names and other runs that have no byte order.
    stored_bytes &bytes(const std::vector<byte> &more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
};

TEST(joining_player_record, swaps_against_hand_written_big_endian_bytes_both_ways)
{
    stored_bytes image;
    image.put(0xFFFE, 2).put(1, 2).put(0x0041, 2).put(7, 2).put(0x01020304, 4).put(0x0A0B0C0D, 4).put(1, 4).put(0, 4);
    image.put(0x11223344, 4).put(5, 1).put(6, 1).put(1805, 2).put(428, 2);
    image.bytes({1, 2, 3, 4, 5, 6});
    image.put(0x0102, 2).put(0xFFFF, 2);
    // Zero-filled to 32 bytes, so the four letters copied in are followed by a terminator.
    std::vector<byte> name(32, 0), team(32, 0);
    std::memcpy(name.data(), "Arda", 4);
    std::memcpy(team.data(), "Reds", 4);
    image.bytes(name).bytes(team);
    // Two colours of four words each, in the order red, green, blue, flags: 0xE000 is the primary
    // red and the closing 3 the secondary flags.
    for (uint16_t word : {0xE000, 0x1000, 0x0001, 0x0000, 0xFFFF, 0x8000, 0x0102, 0x0003}) image.put(word, 2);
    // The fields add up to 40 bytes before the appearance and 84 in it, 124 in all. A mismatch
    // stops the test before the copy below could read past the image or fill only part of the
    // record.
    ASSERT_EQ(image.data.size(), sizeof(new_player_data));

    new_player_data player;
    std::memcpy(&player, image.data.data(), sizeof(player));
    byte_swap_new_player_data(&player);
    // 0xFFFE read as a signed 16-bit value is -2, so sign as well as byte order is checked.
    EXPECT_EQ(player.team_index, -2);
    EXPECT_EQ(player.type, 1);
    EXPECT_EQ(player.flags, 0x41);
    EXPECT_EQ(player.team_captain_identifier, 0x01020304u);
    EXPECT_EQ(player.unique_identifier, 0x0A0B0C0Du);
    EXPECT_EQ(player.metaserver_player_id, 0x11223344u);
    EXPECT_EQ(player.metaserver_player, 5);
    EXPECT_EQ(player.build_number, 428);
    // Single bytes and byte runs must come through the swap in their stored order.
    EXPECT_EQ(std::memcmp(player.unused2, "\x01\x02\x03\x04\x05\x06", 6), 0);
    EXPECT_EQ(player.appearance.coat_of_arms_bitmap_index, 0x0102);
    EXPECT_EQ(player.appearance.caste_bitmap_index, -1);
    EXPECT_STREQ(player.appearance.name, "Arda");
    EXPECT_EQ(player.appearance.primary_color.red, 0xE000);
    EXPECT_EQ(player.appearance.secondary_color.flags, 3);
    // The swap is its own inverse: a second pass must give back the hand-written image over the
    // whole record, including fields not checked one by one.
    byte_swap_new_player_data(&player);
    EXPECT_EQ(std::memcmp(&player, image.data.data(), sizeof(player)), 0);

    // The appearance alone is the same 84 bytes from offset 40.
    player_appearance_data appearance;
    std::memcpy(&appearance, image.data.data() + 40, sizeof(appearance));
    byte_swap_player_appearance(&appearance);
    EXPECT_EQ(appearance.primary_color.green, 0x1000);
    byte_swap_player_appearance(&appearance);
    EXPECT_EQ(std::memcmp(&appearance, image.data.data() + 40, sizeof(appearance)), 0);
}

} // namespace
} // namespace vesk
