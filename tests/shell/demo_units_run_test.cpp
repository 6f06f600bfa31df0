// demo_units_run_test.cpp: the menu's demo game places both demo sides from the map's markers, in their owners'
// colours, and they idle for thousands of ticks giving the same unit and object checksums tick by tick in two
// fresh processes; with VESK_DETERMINISM_OUT set the checksums also go to CI, which compares the builds.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/demo_units.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "shell/film_fixtures.h"
#include "shell/main_menu.h"
#include "shell/vesk.h"
#include "support/world_determinism.h"
#include "units/monsters.h"
#include "units/unit_definitions.h"
#include "world/objects.h"

namespace vesk {
namespace {

inline constexpr int32_t IDLE_TICKS = 3000;

// Per team: the units it has, how many are of their owner's own coloured kind, and whether the two teams' units
// are drawn with colour tables of their own (no table shared between the teams).
std::string census()
{
    int32_t units[2] = {}, coloured[2] = {}, idle = 0;
    uint32_t tables[2] = {}; // bit t: colour table t in use by the team
    for (int16_t i = 0; i < monster_data_globals.count; ++i) {
        const monster_data *monster = try_and_get_monster_data(i);
        if (!monster || monster->owner_team_index < 0 || monster->owner_team_index > 1) continue;
        const int team = monster->owner_team_index;
        ++units[team];
        const unit_definition *kind = get_unit_definition(monster->unit_type);
        coloured[team] += kind && kind->player_index == monster->owner_player_index && kind->parent_unit_tag != 0;
        tables[team] |= 1u << (get_object_data(monster->object_index)->color_table_index & 31);
        idle += monster->action == _monster_action_idle;
    }
    char line[128];
    std::snprintf(line, sizeof(line), "units %d %d coloured %d %d idle %d shared tables %d\n", int(units[0]),
        int(units[1]), int(coloured[0]), int(coloured[1]), int(idle), int((tables[0] & tables[1]) != 0));
    return line;
}

// The menu's demo game, with fixed seeds in place of the clock's, started as the menu starts it, then ticked one
// tick a call until its game time reaches the run's end.
std::string idle_run()
{
    new_game_data data;
    build_demo_game_data(&data);
    data.parameters.random_seed = 0x1D1E;
    data.parameters.initial_team_random_seed = 0x1D1E;
    if (!initialize_vesk_for_new_map(&data, false)) return "the demo game did not start";
    set_maximum_ticks_per_frame(1);
    std::string text = census();
    char line[64];
    for (int32_t tick = 0, guard = 0; tick <= IDLE_TICKS && guard < 2 * IDLE_TICKS; ++guard) {
        if (guard > 0) update_vesk(1);
        if (guard > 0 && game_.game_time != tick) continue;
        const test::units_tick_checksums units = test::current_units_checksums();
        const test::world_tick_checksums world = test::current_world_checksums();
        std::snprintf(line, sizeof(line), "%d %d %08x %08x %08x\n", int(tick), int(game_.game_time),
            unsigned(units.units), unsigned(world.objects), unsigned(world.seed));
        text += line;
        ++tick;
    }
    return text + census();
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(text.substr(at, next - at));
    return lines;
}

class demo_units_run : public test::film_folder {};

TEST_F(demo_units_run, both_sides_idle_alike_in_two_fresh_processes)
{
    const std::string first = test::in_started_shell(idle_run, 120);
    const std::vector<std::string> lines = lines_of(first);
    ASSERT_EQ(lines.size(), size_t(IDLE_TICKS + 3)) << first.substr(0, 400);
    const std::string all = std::to_string(DEMO_UNITS_PER_SIDE);
    EXPECT_EQ(lines.front(),
        "units " + all + " " + all + " coloured " + all + " " + all + " idle " + std::to_string(2 * DEMO_UNITS_PER_SIDE)
            + " shared tables 0");
    EXPECT_EQ(lines.back(), lines.front()) << "idling keeps every unit, in its colours and idle";
    // The game ran every tick, and idling changed the units and their objects and drew from the game's generator.
    struct tick_line {
        int tick, game_time;
        unsigned units, objects, seed;
    };
    auto parse = [](const std::string &line) {
        tick_line t = {};
        EXPECT_EQ(std::sscanf(line.c_str(), "%d %d %x %x %x", &t.tick, &t.game_time, &t.units, &t.objects, &t.seed), 5)
            << line;
        return t;
    };
    const tick_line start = parse(lines[1]), end = parse(lines[size_t(IDLE_TICKS) + 1]);
    EXPECT_EQ(start.game_time, 0);
    EXPECT_EQ(end.game_time, IDLE_TICKS);
    EXPECT_NE(end.units, start.units);
    EXPECT_NE(end.objects, start.objects);
    EXPECT_NE(end.seed, start.seed);

    const std::string second = test::in_started_shell(idle_run, 120);
    EXPECT_TRUE(second == first) << "the two processes' runs differ";
    test::write_checksums_for_ci(".idle", first);
}

} // namespace
} // namespace vesk
