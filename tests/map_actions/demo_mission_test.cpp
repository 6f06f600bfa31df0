// demo_mission_test.cpp: the demo folder's mission started as the shell starts a new game: the objective stepped,
// the limit shortened by the script, the enemy in its guard group and its platoon, the villagers strolling, the
// ambush held back, and the loss by the clock; two fresh processes agree on the world and the script every tick to
// the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "content/demo_content.h"
#include "content/demo_mission.h"
#include "content/demo_units.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "interface/console.h"
#include "map_actions/map_actions.h"
#include "shell/film_fixtures.h"
#include "shell/vesk.h"
#include "support/test_support.h"
#include "support/world_determinism.h"
#include "units/monster_creation.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/objects.h"

namespace vesk {
namespace {

// The clock's limit is three counts of 900 ticks; the lock sees it within its next look.
constexpr int32_t LOSS_BY = DEMO_MISSION_TIME_LIMIT * DEMO_MISSION_CLOCK_TICKS + 200;

int32_t own_integer(int16_t identifier, const char (&field)[5])
{
    int32_t value = NONE;
    get_indexed_long_integer_parameter(action_identifier_to_action_index(identifier), make_tag(field),
        _parameter_integer, &value, 0);
    return value;
}

// The units the guards and the platoon's squads hold now, added to those they held before.
void add_subjects_of_the_patrol(std::set<int16_t> *handed)
{
    for (int16_t index = 0; index < get_map_action_count(); ++index) {
        if (get_map_action_identifier(index) == 0) continue;
        const std::string name = get_map_action_name(index);
        if (name != DEMO_MISSION_GUARDS_NAME && name != DEMO_MISSION_SQUAD_NAME) continue;
        int16_t identifiers[DEMO_UNITS_PER_SIDE];
        int32_t count = get_combined_map_action_parameter(index, make_tag("subj"), _parameter_monster_identifier,
            identifiers, DEMO_UNITS_PER_SIDE);
        handed->insert(identifiers, identifiers + count);
    }
}

const object_data *unit_body(int16_t identifier)
{
    int16_t unit_index = NONE;
    monster_identifiers_to_monster_indexes(&identifier, &unit_index, 1);
    const monster_data *monster = unit_index == NONE ? nullptr : try_and_get_monster_data(unit_index);
    return monster ? try_and_get_object_data(monster->object_index) : nullptr;
}

const object_data *enemy_body(int16_t k)
{
    return unit_body(int16_t(DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + k));
}

// How far the villagers strolled from where they started, the nearer of the two.
struct villagers_walk {
    bool started = false;
    world_point2d start[2] = {};
    world_distance walked[2] = {};

    void look()
    {
        for (int16_t k = 0; k < 2; ++k) {
            const object_data *body = unit_body(int16_t(DEMO_MISSION_FIRST_VILLAGER_IDENTIFIER + k));
            if (!body) continue;
            const world_point2d p = {body->location.position.x, body->location.position.y};
            if (!started) start[k] = p;
            walked[k] = std::max(walked[k], distance2d(&p, &start[k]));
        }
        started = true;
    }
    world_distance least() const { return std::min(walked[0], walked[1]); }
};

// The player's reserve on the map, and the wildlife living there.
std::string reserve_and_wildlife()
{
    int reserve = 0, wildlife = 0;
    for (int16_t k = 0; k < DEMO_MISSION_RESERVE_UNITS; ++k)
        reserve += unit_body(int16_t(DEMO_MISSION_FIRST_RESERVE_IDENTIFIER + k)) != nullptr;
    for (int16_t i = 0; i < monster_data_globals.count; ++i) {
        const monster_data *monster = try_and_get_monster_data(i);
        wildlife += monster && (monster->extra_flags & _monster_is_ambient_life_extra_flag);
    }
    return "reserve " + std::to_string(reserve) + " wildlife " + std::to_string(wildlife) + "\n";
}

bool action_is_active(int16_t identifier)
{
    const map_action *action = get_map_action(action_identifier_to_action_index(identifier));
    return action && (action->flags & _map_action_is_active_flag);
}

// How far each of the enemy's units has gone from where it started, and the farthest any went from the top.
struct patrol_walk {
    bool started = false;
    world_point2d start[DEMO_UNITS_PER_SIDE] = {};
    world_distance walked[DEMO_UNITS_PER_SIDE] = {};
    world_distance farthest_from_top = 0;

    void look()
    {
        const world_point2d top = {DEMO_HILL_X * WORLD_ONE + WORLD_ONE / 2, DEMO_HILL_Y * WORLD_ONE + WORLD_ONE / 2};
        for (int16_t k = 0; k < DEMO_UNITS_PER_SIDE; ++k) {
            const object_data *body = enemy_body(k);
            if (!body) continue;
            const world_point2d p = {body->location.position.x, body->location.position.y};
            if (!started) start[k] = p;
            walked[k] = std::max(walked[k], distance2d(&p, &start[k]));
            farthest_from_top = std::max(farthest_from_top, distance2d(&p, &top));
        }
        started = true;
    }
    // The units that went at least this far from their start.
    int walkers(world_distance at_least) const
    {
        int n = 0;
        for (world_distance d : walked) n += d >= at_least;
        return n;
    }
};

int16_t enemy_units_on_team_1()
{
    int16_t enemy = 0;
    for (int16_t k = 0; k < DEMO_UNITS_PER_SIDE; ++k) {
        int16_t unit_index = NONE;
        const int16_t identifier = int16_t(DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + k);
        monster_identifiers_to_monster_indexes(&identifier, &unit_index, 1);
        const monster_data *monster = unit_index == NONE ? nullptr : try_and_get_monster_data(unit_index);
        enemy += monster && monster->owner_team_index == 1;
    }
    return enemy;
}

// The mission's film built from its start until the game is over: a checksum line per tick, then what the script
// did, read after the last frame.
std::string play_the_mission()
{
    std::string text, summary;
    int32_t limit_before = NONE, enemy = NONE, last = NONE;
    std::set<int16_t> handed;
    patrol_walk walk;
    villagers_walk villagers;
    bool ambush_sent = false;
    std::string before_the_reserve, after_the_reserve;
    film_script script = demo_mission_film_script();
    script.after_frame = [&](int32_t) {
        walk.look();
        villagers.look();
        ambush_sent = ambush_sent || action_is_active(DEMO_MISSION_AMBUSH_IDENTIFIER);
        if (game_.game_time < DEMO_MISSION_RESERVE_TICKS) before_the_reserve = reserve_and_wildlife();
        else if (after_the_reserve.empty() && game_.game_time > DEMO_MISSION_RESERVE_TICKS + 2 * MAP_ACTION_FREQUENCY)
            after_the_reserve = reserve_and_wildlife();
        if (enemy == NONE) {
            enemy = enemy_units_on_team_1();
            limit_before = own_integer(5, "rint");
        }
        add_subjects_of_the_patrol(&handed);
        if (game_.game_time == last) return;
        last = game_.game_time;
        char line[200];
        const test::world_tick_checksums world = test::current_world_checksums();
        const test::units_tick_checksums units = test::current_units_checksums();
        std::snprintf(line, sizeof(line), "%d %08x %08x %08x %08x %08x\n", int(game_.game_time),
            unsigned(world.objects), unsigned(world.actions), unsigned(world.action_parameters), unsigned(world.seed),
            unsigned(units.units));
        text += line;
        std::snprintf(line, sizeof(line),
            "over %d at %d winner %d enemy %d limit %d then %d clock %d patrol %d objective %d\n",
            int(bool(game_.flags & _game_is_over_flag)), int(game_.game_time_at_end), int(game_.winning_team_index),
            int(enemy), int(limit_before), int(own_integer(5, "rint")), int(own_integer(4, "resu")), int(handed.size()),
            int(get_console_mission_index()));
        summary = line;
    };
    const bool built = build_film(script, DEMO_MISSION_FILM_NAME);
    text += summary;
    text += "walked " + std::to_string(walk.walkers(2 * WORLD_ONE)) + " farthest "
        + std::to_string(walk.farthest_from_top) + "\n";
    text += "before " + before_the_reserve + "after " + after_the_reserve;
    text += "villagers " + std::to_string(villagers.least()) + " ambush " + std::to_string(ambush_sent) + " losses "
        + std::to_string(own_integer(DEMO_MISSION_AMBUSH_LOSSES_IDENTIFIER, "resu")) + "\n";
    text += "built " + std::to_string(built) + "\n";
    const std::string log = test::read_file(LOG_FILE_NAME);
    text += "loss line "
        + std::to_string(log.find("### MA [endg] loss  team 1 victory (endgame_state==#") != std::string::npos) + "\n";
    text += "shortened " + std::to_string(log.find("### MA [mung] shorten the limit  Munging...") != std::string::npos)
        + "\n";
    return text;
}

// The mission with the player's side removed at a frame: when the game ended, the winner, and the game time of the
// script's loss line (none: -1).
std::string play_the_mission_wiped_out()
{
    constexpr int32_t WIPED_AT = 40;
    film_script script = demo_mission_film_script();
    script.after_frame = [](int32_t frame) {
        if (frame != WIPED_AT) return;
        int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
        const int16_t count = get_team_units(0, units, int16_t(std::size(units)));
        for (int16_t k = 0; k < count; ++k) delete_monster(units[k], false);
    };
    const bool built = build_film(script);
    const std::string log = test::read_file(LOG_FILE_NAME);
    std::smatch loss;
    const bool lost = std::regex_search(log, loss,
        std::regex("@game_time (\\d+) \\([^)]*\\) ### MA \\[endg\\] loss  team 1 victory"));
    char line[160];
    std::snprintf(line, sizeof(line), "built %d over %d at %d winner %d loss %d", int(built),
        int(bool(game_.flags & _game_is_over_flag)), int(game_.game_time_at_end), int(game_.winning_team_index),
        lost ? std::stoi(loss[1].str()) : -1);
    return line;
}

class demo_mission : public test::film_folder {};

TEST_F(demo_mission, with_none_of_its_side_left_the_player_loses_at_once)
{
    const std::string text = test::in_started_shell(play_the_mission_wiped_out, 120);
    int built = 0, over = 0, at = 0, winner = 0, loss = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "built %d over %d at %d winner %d loss %d", &built, &over, &at, &winner, &loss),
        5)
        << text;
    EXPECT_EQ(built, 1) << text;
    EXPECT_EQ(over, 1) << text;
    EXPECT_EQ(winner, 1) << text;
    // The test of the side looks about once a second; the clock would take a minute and a half.
    EXPECT_GT(loss, 40) << text;
    EXPECT_LT(loss, 40 + 2 * MAP_ACTION_FREQUENCY) << text;
    EXPECT_LT(at, DEMO_MISSION_CLOCK_TICKS) << text;
}

TEST_F(demo_mission, left_alone_the_mission_is_lost_by_the_clock_alike_in_two_processes)
{
    const std::string first = test::in_started_shell(play_the_mission, 240);
    const size_t end = first.rfind("over ");
    ASSERT_NE(end, std::string::npos) << first.substr(0, 400);
    int over = 0, at = 0, winner = 0, enemy = 0, limit = 0, then = 0, clock = 0, patrol = 0, objective = 0;
    ASSERT_EQ(std::sscanf(first.c_str() + end,
                  "over %d at %d winner %d enemy %d limit %d then %d clock %d patrol %d objective %d", &over, &at,
                  &winner, &enemy, &limit, &then, &clock, &patrol, &objective),
        9)
        << first.substr(end);
    EXPECT_EQ(over, 1) << first.substr(end);
    EXPECT_GT(at, DEMO_MISSION_TIME_LIMIT * DEMO_MISSION_CLOCK_TICKS);
    EXPECT_LT(at, LOSS_BY);
    EXPECT_EQ(winner, 1);
    EXPECT_EQ(enemy, DEMO_UNITS_PER_SIDE) << "the enemy's markers are numbered for the script";
    EXPECT_EQ(limit, 1000);
    EXPECT_EQ(then, DEMO_MISSION_TIME_LIMIT);
    EXPECT_EQ(clock, DEMO_MISSION_TIME_LIMIT);
    EXPECT_EQ(patrol, DEMO_UNITS_PER_SIDE) << "every unit of the enemy in the guards or the platoon";
    EXPECT_EQ(objective, 1);
    EXPECT_NE(first.find("loss line 1"), std::string::npos) << first.substr(end);
    EXPECT_NE(first.find("shortened 1"), std::string::npos) << first.substr(end);
    EXPECT_NE(first.find("built 1"), std::string::npos) << first.substr(end);
    // The platoon's two walk their loop round the top; nobody leaves the hilltop.
    int walked = 0, farthest = 0;
    const size_t walk_line = first.find("walked ");
    ASSERT_NE(walk_line, std::string::npos);
    ASSERT_EQ(std::sscanf(first.c_str() + walk_line, "walked %d farthest %d", &walked, &farthest), 2);
    EXPECT_GE(walked, 2) << first.substr(walk_line);
    EXPECT_LT(farthest, 5 * WORLD_ONE) << first.substr(walk_line);
    // The villagers stroll by the pool; nobody comes near the lookout, so the ambush stays behind the ridge.
    int villagers = 0, ambush = 0, losses = 0;
    const size_t villagers_line = first.find("villagers ");
    ASSERT_NE(villagers_line, std::string::npos);
    ASSERT_EQ(std::sscanf(first.c_str() + villagers_line, "villagers %d ambush %d losses %d", &villagers, &ambush,
                  &losses),
        3);
    EXPECT_GE(villagers, 2 * WORLD_ONE) << first.substr(villagers_line);
    EXPECT_EQ(ambush, 0) << first.substr(villagers_line);
    EXPECT_LE(losses, 0) << "never counted: " << first.substr(villagers_line);
    // The reserve waits off the map until the script brings it on; the wildlife lives by the pool throughout.
    EXPECT_NE(first.find("before reserve 0 wildlife 4\n"), std::string::npos) << first.substr(walk_line);
    EXPECT_NE(first.find("after reserve 2 wildlife 4\n"), std::string::npos) << first.substr(walk_line);

    const std::string second = test::in_started_shell(play_the_mission, 240);
    EXPECT_TRUE(second == first) << "the two processes' games differ";
}

} // namespace
} // namespace vesk
