// demo_units_run_test.cpp: the menu's demo game places both demo sides from the map's markers, in their owners'
// colours, and left alone for thousands of ticks (each side within the other's sight, so that they take targets
// and walk up) they give the same unit and object checksums tick by tick in two fresh processes; recorded as a film with both sides marching, its checksums agree between two processes, its
// replay and a replay seen by another player without limited visibility. With VESK_DETERMINISM_OUT set the
// checksums also go to CI, which compares the builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/demo_content.h"
#include "content/demo_units.h"
#include "content/film_builder.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "shell/film_fixtures.h"
#include "shell/main_menu.h"
#include "shell/vesk.h"
#include "support/control_kinds_fixture.h"
#include "support/test_support.h"
#include "support/world_determinism.h"
#include "units/damage.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {
namespace {

inline constexpr int32_t FIGHT_TICKS = 1800; // a simulated minute
inline constexpr int32_t MARCH_TICKS = 9000;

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

// The checksums of the tick just run: the unit table, the objects, the game's generator and the explosions.
std::string tick_line(int32_t tick)
{
    const test::units_tick_checksums units = test::current_units_checksums();
    // The object table alone: checking the mesh cells too, as the world's checksums do, would cost each tick more
    // than the game's own tick, and what a walking unit changes there (the heads of the cells' object lists) the
    // objects' own links in the table follow.
    const uint32_t objects = test::checksum_bytes(object_data_globals.data,
        size_t(object_data_globals.count) * size_t(object_data_globals.size));
    // The explosions under way, as the units' and objects' state is theirs.
    const uint32_t explosions = explosion_data_globals.data ? test::checksum_table(explosion_data_globals) : 0;
    char line[80];
    std::snprintf(line, sizeof(line), "%d %d %08x %08x %08x %08x\n", int(tick), int(game_.game_time),
        unsigned(units.units), unsigned(objects), unsigned(get_random_seed()), unsigned(explosions));
    return line;
}

// The soft assertions the game's log holds, with the first of them.
std::string soft_assertions_logged()
{
    const std::string log = test::read_file(LOG_FILE_NAME);
    int32_t count = 0;
    std::string first;
    for (size_t at = 0, next; (next = log.find('\n', at)) != std::string::npos; at = next + 1) {
        const std::string line = log.substr(at, next - at);
        if (line.find("assert") == std::string::npos) continue;
        if (count++ == 0) first = line;
    }
    return "soft assertions " + std::to_string(count) + (first.empty() ? "" : " " + first) + "\n";
}

// What the sides left alone did to each other, per team: units that left their markers by more than a cell, units
// hurt (below their full vitality, or dead) and units dead, and the first tick at which a unit of each team was hurt;
// and what they did with their artifacts and respawns: the most units seen holding an object in hand with more in
// their inventory, the artifact attacks begun, the charges spent, and the units that came in later (a respawning
// marker's), how many of them entered through a world knot (left the mesh and teleporting in, then shown) and how
// many stand at the end.
struct fight_census {
    world_point2d start[MAXIMUM_MONSTERS_PER_MAP] = {};
    // A unit is told from its respawned successor by its body: the successor takes the marker's identifier again.
    int16_t team[MAXIMUM_MONSTERS_PER_MAP] = {}, body_index[MAXIMUM_MONSTERS_PER_MAP] = {};
    int16_t body_identifier[MAXIMUM_MONSTERS_PER_MAP] = {};
    bool moved[MAXIMUM_MONSTERS_PER_MAP] = {}, hurt[MAXIMUM_MONSTERS_PER_MAP] = {}, dead[MAXIMUM_MONSTERS_PER_MAP] = {};
    int32_t first_hurt[2] = {NONE, NONE};
    int16_t count = 0;
    // By slot, what the unit there was doing at the last look.
    int16_t seen_identifier[MAXIMUM_MONSTERS_PER_MAP] = {}, seen_charges[MAXIMUM_MONSTERS_PER_MAP] = {};
    int16_t seen_carried[MAXIMUM_MONSTERS_PER_MAP] = {}, seen_body[MAXIMUM_MONSTERS_PER_MAP] = {};
    bool seen_artifact_attack[MAXIMUM_MONSTERS_PER_MAP] = {}, seen_entering[MAXIMUM_MONSTERS_PER_MAP] = {};
    int32_t most_holding = 0, artifact_attacks = 0, charges_spent = 0;
    int32_t arrivals[2] = {}, teleported[2] = {}, arrivals_standing[2] = {};

    void begin()
    {
        count = monster_data_globals.count;
        for (int16_t i = 0; i < count; ++i) {
            const monster_data *monster = try_and_get_monster_data(i);
            team[i] = monster ? monster->owner_team_index : int16_t(NONE);
            body_index[i] = monster ? monster->object_index : int16_t(NONE);
            if (!monster) continue;
            body_identifier[i] = get_object_data(monster->object_index)->identifier;
            const world_point3d &p = get_object_data(monster->object_index)->location.position;
            start[i] = {p.x, p.y};
        }
    }
    bool original(int16_t i, const monster_data *monster) const
    {
        const object_data *body = monster ? try_and_get_object_data(monster->object_index) : nullptr;
        return body && i < count && body_index[i] == monster->object_index && body_identifier[i] == body->identifier;
    }
    void look_at_arrivals()
    {
        int32_t holding = 0;
        for (int16_t i = 0; i < MAXIMUM_MONSTERS_PER_MAP && i < monster_data_globals.count; ++i) {
            const monster_data *monster = try_and_get_monster_data(i);
            if (!monster) {
                seen_identifier[i] = 0;
                continue;
            }
            const object_data *body = try_and_get_object_data(monster->object_index);
            const bool same = seen_identifier[i] == monster->identifier && body && seen_body[i] == body->identifier;
            const object_data *carried = try_and_get_object_data(monster->carrying_object_index);
            holding += carried && monster->held_object_count > 1;
            // Charges spent: the same object in the same unit's hand, with fewer charges than at the last look.
            if (same && carried && monster->carrying_object_index == seen_carried[i] && carried->state >= 0
                && carried->state < seen_charges[i]) {
                charges_spent += seen_charges[i] - carried->state;
            }
            const bool artifact_attack = monster->action == _monster_action_attacking
                && monster->action_permutation == ARTIFACT_ATTACK_INDEX;
            artifact_attacks += artifact_attack && !(same && seen_artifact_attack[i]);
            const bool entering = (monster->flags & _monster_is_teleporting_in_flag)
                && (monster->flags & _monster_has_left_the_mesh_flag);
            const int t = monster->owner_team_index;
            if (!same && !original(i, monster) && t >= 0 && t <= 1) ++arrivals[t];
            if (same && seen_entering[i] && !entering && body && !(body->flags & _object_is_invisible_flag) && t >= 0
                && t <= 1) {
                ++teleported[t];
            }
            seen_identifier[i] = monster->identifier;
            seen_body[i] = body ? body->identifier : int16_t(0);
            seen_carried[i] = monster->carrying_object_index;
            seen_charges[i] = carried ? carried->state : int16_t(NONE);
            seen_artifact_attack[i] = artifact_attack;
            seen_entering[i] = entering;
        }
        most_holding = std::max(most_holding, holding);
    }
    void look(int32_t tick)
    {
        for (int16_t i = 0; i < count; ++i) {
            if (team[i] < 0 || team[i] > 1 || dead[i]) continue;
            const monster_data *monster = try_and_get_monster_data(i);
            if (!original(i, monster)) monster = nullptr;
            const object_data *body = monster ? try_and_get_object_data(monster->object_index) : nullptr;
            dead[i] = !body;
            if (body) {
                const world_point3d &p = body->location.position;
                moved[i] |= std::max(std::abs(p.x - start[i].x), std::abs(p.y - start[i].y)) > WORLD_ONE;
                hurt[i] |= body->vitality < body->maximum_vitality;
            }
            hurt[i] |= dead[i];
            if (hurt[i] && first_hurt[team[i]] == NONE) first_hurt[team[i]] = tick;
        }
        look_at_arrivals();
    }
    std::string end()
    {
        int32_t left[2] = {}, wounded[2] = {}, died[2] = {};
        for (int16_t i = 0; i < count; ++i) {
            if (team[i] < 0 || team[i] > 1) continue;
            left[team[i]] += moved[i];
            wounded[team[i]] += hurt[i];
            died[team[i]] += dead[i];
        }
        for (int16_t i = 0; i < MAXIMUM_MONSTERS_PER_MAP && i < monster_data_globals.count; ++i) {
            const monster_data *monster = try_and_get_monster_data(i);
            if (monster && !original(i, monster) && monster->owner_team_index >= 0 && monster->owner_team_index <= 1)
                ++arrivals_standing[monster->owner_team_index];
        }
        char line[320];
        std::snprintf(line, sizeof(line),
            "left %d %d hurt %d %d dead %d %d\nholding %d artifact attacks %d charges spent %d\n"
            "arrived %d %d teleported %d %d standing %d %d\n",
            int(left[0]), int(left[1]), int(wounded[0]), int(wounded[1]), int(died[0]), int(died[1]), int(most_holding),
            int(artifact_attacks), int(charges_spent), int(arrivals[0]), int(arrivals[1]), int(teleported[0]),
            int(teleported[1]), int(arrivals_standing[0]), int(arrivals_standing[1]));
        return line;
    }
};

// The menu's demo game, with fixed seeds in place of the clock's, started as the menu starts it, then ticked one
// tick a call until its game time reaches the run's end; at the end what the fight did.
std::string fight_run()
{
    // The map start opens the bars' dialogs: the program's item kinds are registered, as its start-up does.
    test::registered_control_kinds kinds;
    new_game_data data;
    build_demo_game_data(&data);
    data.parameters.random_seed = 0x1D1E;
    data.parameters.initial_team_random_seed = 0x1D1E;
    if (!initialize_vesk_for_new_map(&data, false)) return "the demo game did not start";
    set_maximum_ticks_per_frame(1);
    std::string text = census();
    static fight_census fight;
    fight = fight_census();
    fight.begin();
    int32_t explosion_ticks = 0; // ticks with an explosion under way: the bombs burst
    for (int32_t tick = 0, guard = 0; tick <= FIGHT_TICKS && guard < 2 * FIGHT_TICKS; ++guard) {
        if (guard > 0) update_vesk(1);
        if (guard > 0 && game_.game_time != tick) continue;
        text += tick_line(tick);
        fight.look(tick);
        for (int16_t i = 0; explosion_data_globals.data && i < explosion_data_globals.count; ++i) {
            if (try_and_get_explosion_data(i)) {
                ++explosion_ticks;
                break;
            }
        }
        ++tick;
    }
    char line[96];
    std::snprintf(line, sizeof(line), "first hurt %d %d explosions %d\n", int(fight.first_hurt[0]),
        int(fight.first_hurt[1]), int(explosion_ticks));
    return text + census() + fight.end() + line + soft_assertions_logged();
}

// Per team, how many units hold the four waypoints of a march, the nearest of them within four cells of the
// hill's top and of the pond's middle; and how many of those lie on the top's snow and in the pond's water.
std::string march_census()
{
    int32_t marching[2] = {}, on_snow[2] = {}, in_water[2] = {};
    auto cells_from = [](const world_point2d &p, int32_t x, int32_t y) {
        const int32_t dx = p.x / WORLD_ONE - x, dy = p.y / WORLD_ONE - y;
        return std::max(std::abs(dx), std::abs(dy));
    };
    for (int16_t i = 0; i < monster_data_globals.count; ++i) {
        const monster_data *monster = try_and_get_monster_data(i);
        if (!monster || monster->owner_team_index < 0 || monster->owner_team_index > 1) continue;
        if (monster->waypoint_count != MAXIMUM_WAYPOINTS_PER_MONSTER) continue;
        const int team = monster->owner_team_index;
        bool hill = false, pond = false;
        for (const world_point2d &p : monster->waypoints) {
            if (cells_from(p, DEMO_HILL_X, DEMO_HILL_Y) <= 4) {
                hill = true;
                on_snow[team] += get_mesh_terrain_type(&p) == _terrain_snow;
            }
            if (cells_from(p, DEMO_POND_X, DEMO_POND_Y) <= 4) {
                pond = true;
                in_water[team] += get_mesh_terrain_type(&p) == _terrain_media_human_depth;
            }
        }
        marching[team] += hill && pond;
    }
    char line[128];
    std::snprintf(line, sizeof(line), "marching %d %d on snow %d %d in water %d %d\n", int(marching[0]),
        int(marching[1]), int(on_snow[0]), int(on_snow[1]), int(in_water[0]), int(in_water[1]));
    return line;
}

// Where the marching units have been, the dead among them: per team, how many stood on the hill top's snow and in
// the pond's water at some tick, how many went more than two cells from where they stood after the first tick, and
// how many were hurt (or died) where the sides met.
struct walk_census {
    bool on_snow[MAXIMUM_MONSTERS_PER_MAP] = {}, in_water[MAXIMUM_MONSTERS_PER_MAP] = {};
    bool moved[MAXIMUM_MONSTERS_PER_MAP] = {}, hurt[MAXIMUM_MONSTERS_PER_MAP] = {};
    int16_t team[MAXIMUM_MONSTERS_PER_MAP] = {};
    world_point2d start[MAXIMUM_MONSTERS_PER_MAP] = {};
    int16_t count = 0;

    static const object_data *body(const monster_data *monster)
    {
        return monster ? try_and_get_object_data(monster->object_index) : nullptr;
    }
    void begin()
    {
        count = monster_data_globals.count;
        for (int16_t i = 0; i < count; ++i) {
            const monster_data *monster = try_and_get_monster_data(i);
            team[i] = monster ? monster->owner_team_index : int16_t(NONE);
            if (body(monster)) start[i] = {body(monster)->location.position.x, body(monster)->location.position.y};
        }
    }
    void look()
    {
        for (int16_t i = 0; i < count; ++i) {
            if (team[i] < 0 || team[i] > 1) continue;
            const object_data *object = body(try_and_get_monster_data(i));
            // A unit gone from its slot died of its wounds.
            hurt[i] |= !object || object->vitality < object->maximum_vitality;
            if (!object) continue;
            const world_point2d p = {object->location.position.x, object->location.position.y};
            const int16_t terrain = get_mesh_terrain_type(&p);
            on_snow[i] |= terrain == _terrain_snow;
            in_water[i] |= terrain == _terrain_media_human_depth;
            moved[i] |= std::max(std::abs(p.x - start[i].x), std::abs(p.y - start[i].y)) > 2 * WORLD_ONE;
        }
    }
    std::string end() const
    {
        int32_t snow[2] = {}, water[2] = {}, walked[2] = {}, wounded[2] = {};
        for (int16_t i = 0; i < count; ++i) {
            if (team[i] < 0 || team[i] > 1) continue;
            snow[team[i]] += on_snow[i];
            water[team[i]] += in_water[i];
            walked[team[i]] += moved[i];
            wounded[team[i]] += hurt[i];
        }
        char line[128];
        std::snprintf(line, sizeof(line), "walked on snow %d %d in water %d %d moved %d %d hurt %d %d\n", int(snow[0]),
            int(snow[1]), int(water[0]), int(water[1]), int(walked[0]), int(walked[1]), int(wounded[0]),
            int(wounded[1]));
        return line;
    }
};

// The movement orders the executor ran, as "time player units waypoints".
std::string movement_orders(const std::vector<std::string> &heard)
{
    std::string orders;
    for (const std::string &command : heard) {
        int time = 0, verb = 0, player = 0, size = 0;
        if (std::sscanf(command.c_str(), "%d %d %d %d", &time, &verb, &player, &size) == 4 && verb == _command_movement)
            orders += "order " + std::to_string(time) + " " + std::to_string(player) + " " + std::to_string(size)
                + "\n";
    }
    return orders;
}

// Runs the game a tick a call until its game time reaches ticks (a replay's until its film ends): a tick line for
// each game time it passes, after the first tick the census of the marching units, at the end where they walked.
std::string run_ticks(int32_t ticks, bool replay)
{
    static walk_census walked;
    walked = walk_census();
    std::string text = tick_line(game_.game_time);
    for (int32_t guard = 0, last = game_.game_time; game_.game_time < ticks && guard < 2 * ticks; ++guard) {
        if (replay) {
            const int32_t end = get_replay_end_tick();
            if (end != NONE && game_.game_time >= end) break;
            game_.target_time += 1;
        }
        set_maximum_ticks_per_frame(1);
        update_vesk(1);
        if (game_.game_time == last) continue;
        last = game_.game_time;
        text += tick_line(game_.game_time);
        if (game_.game_time == 1) {
            text += march_census();
            walked.begin();
        }
        walked.look();
    }
    return text + walked.end();
}

inline constexpr char MARCH_FILM_NAME[] = "March";

// The menu's demo game with the idle run's seeds, played as a local game so that it is recorded, seen through
// player 0's eyes with limited visibility: both sides are given their march at once. Its tick lines and the
// movement orders it executed; its film is kept under MARCH_FILM_NAME.
std::string march_game()
{
    new_game_data data;
    build_demo_game_data(&data);
    data.parameters.type = _game_type_local;
    data.parameters.random_seed = 0x1D1E;
    data.parameters.initial_team_random_seed = 0x1D1E;
    data.parameters.option_flags |= _game_option_limited_visibility_flag;
    if (!initialize_vesk_for_new_map(&data, false)) return "the demo game did not start";
    set_maximum_ticks_per_frame(1);
    std::string text;
    {
        test::executed_commands heard;
        if (!give_film_march(0) || !give_film_march(1)) text = "a march was not given\n";
        text += run_ticks(MARCH_TICKS, false);
        text += movement_orders(heard.commands);
    }
    dispose_vesk_from_old_map();
    if (!duplicate_last_replay_as(MARCH_FILM_NAME)) text += "no film\n";
    tag_files_flush();
    return text;
}

// The march's film replayed tick by tick as seen by local_player, with limited visibility or without; the same
// lines as its game's.
std::string march_replay(int16_t local_player, bool limited_visibility)
{
    const int32_t index = test::film_tag_index(MARCH_FILM_NAME);
    new_game_data *data = &main_globals.new_game_data;
    if (index == NONE || !enter_replay_immediately(tag_file_get_header_subgroup(index), data))
        return "the film did not start";
    data->local_player_index = local_player;
    if (!limited_visibility) data->parameters.option_flags &= ~_game_option_limited_visibility_flag;
    dispose_vesk_from_old_map();
    if (!initialize_vesk_for_new_map(data, true)) return "the film's game did not start";
    std::string text;
    {
        test::executed_commands heard;
        text = run_ticks(MARCH_TICKS, true);
        text += movement_orders(heard.commands);
    }
    if (game_.flags & _game_is_out_of_sync_flag) text += "out of sync\n";
    dispose_vesk_from_old_map();
    return text;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(text.substr(at, next - at));
    return lines;
}

// Where two runs part: the first line that differs in each, for the failure's message.
std::string first_difference(const std::string &a, const std::string &b)
{
    const std::vector<std::string> x = lines_of(a), y = lines_of(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const std::string l = i < x.size() ? x[i] : "(none)", r = i < y.size() ? y[i] : "(none)";
        if (l != r) return "line " + std::to_string(i) + ": " + l + " | " + r;
    }
    return "no difference";
}

class demo_units_run : public test::film_folder {};

TEST_F(demo_units_run, left_alone_the_sides_walk_up_and_fight_alike_in_two_fresh_processes)
{
    const std::string first = test::in_started_shell(fight_run, 120);
    const std::vector<std::string> lines = lines_of(first);
    ASSERT_EQ(lines.size(), size_t(FIGHT_TICKS + 8)) << first.substr(0, 400);
    const std::string all = std::to_string(DEMO_UNITS_PER_SIDE);
    EXPECT_EQ(lines.front(),
        "units " + all + " " + all + " coloured " + all + " " + all + " idle " + std::to_string(2 * DEMO_UNITS_PER_SIDE)
            + " shared tables 0");
    // Those still standing keep their owners' colours, and the teams share no colour table.
    int units[2] = {}, coloured[2] = {}, idle = -1, shared = -1;
    ASSERT_EQ(std::sscanf(lines[size_t(FIGHT_TICKS) + 2].c_str(), "units %d %d coloured %d %d idle %d shared tables %d",
                  &units[0], &units[1], &coloured[0], &coloured[1], &idle, &shared),
        6)
        << lines[size_t(FIGHT_TICKS) + 2];
    for (int team = 0; team < 2; ++team) EXPECT_EQ(coloured[team], units[team]) << team;
    EXPECT_EQ(shared, 0);
    // A minute in, units of both teams have left their markers and been hurt, and some have died.
    int left[2] = {}, hurt[2] = {}, dead[2] = {};
    ASSERT_EQ(std::sscanf(lines[size_t(FIGHT_TICKS) + 3].c_str(), "left %d %d hurt %d %d dead %d %d", &left[0],
                  &left[1], &hurt[0], &hurt[1], &dead[0], &dead[1]),
        6)
        << lines[size_t(FIGHT_TICKS) + 3];
    // The soldiers start with a pouch put away and a rod in hand; they shoot its bolts, spending its charges.
    int holding = 0, artifact_attacks = 0, charges_spent = 0;
    ASSERT_EQ(std::sscanf(lines[size_t(FIGHT_TICKS) + 4].c_str(), "holding %d artifact attacks %d charges spent %d",
                  &holding, &artifact_attacks, &charges_spent),
        3)
        << lines[size_t(FIGHT_TICKS) + 4];
    EXPECT_EQ(holding, 3 * DEMO_UNIT_SIDES) << "every soldier holds its rod with its pouch put away";
    EXPECT_GT(artifact_attacks, 0);
    EXPECT_GT(charges_spent, 0);
    // The west side's middle soldier respawns: if it died it came back through a world knot; the east side's
    // markers bring none back.
    int arrived[2] = {}, teleported[2] = {}, standing[2] = {};
    ASSERT_EQ(std::sscanf(lines[size_t(FIGHT_TICKS) + 5].c_str(), "arrived %d %d teleported %d %d standing %d %d",
                  &arrived[0], &arrived[1], &teleported[0], &teleported[1], &standing[0], &standing[1]),
        6)
        << lines[size_t(FIGHT_TICKS) + 5];
    EXPECT_EQ(arrived[1], 0) << "an east side unit came back";
    for (int team = 0; team < 2; ++team) {
        SCOPED_TRACE("team " + std::to_string(team));
        EXPECT_GT(left[team], 0);
        EXPECT_GT(hurt[team], 0);
        EXPECT_EQ(units[team], DEMO_UNITS_PER_SIDE - dead[team] + standing[team]);
        // A respawn that has not finished coming in by the end is the only one not seen entering.
        EXPECT_GE(teleported[team], arrived[team] - 1);
        EXPECT_LE(teleported[team], arrived[team]);
    }
    EXPECT_GT(dead[0] + dead[1], 0);
    int first_hurt[2] = {}, explosions = 0;
    ASSERT_EQ(std::sscanf(lines[size_t(FIGHT_TICKS) + 6].c_str(), "first hurt %d %d explosions %d", &first_hurt[0],
                  &first_hurt[1], &explosions),
        3)
        << lines[size_t(FIGHT_TICKS) + 6];
    EXPECT_GT(explosions, 0) << "no bomb burst";
    EXPECT_EQ(lines.back(), "soft assertions 0");
    // The game ran every tick, and the run changed the units and their objects and drew from the game's generator.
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
    const tick_line start = parse(lines[1]), end = parse(lines[size_t(FIGHT_TICKS) + 1]);
    EXPECT_EQ(start.game_time, 0);
    EXPECT_EQ(end.game_time, FIGHT_TICKS);
    EXPECT_NE(end.units, start.units);
    EXPECT_NE(end.objects, start.objects);
    EXPECT_NE(end.seed, start.seed);

    const std::string second = test::in_started_shell(fight_run, 120);
    EXPECT_TRUE(second == first) << "the two processes' runs differ at " << first_difference(first, second);
    test::write_checksums_for_ci(".idle", first);
}

TEST_F(demo_units_run, the_march_agrees_in_two_processes_its_replay_and_another_players_replay)
{
    // Each run in a fresh process: the formation identifiers units are given count on across the games of a
    // process, so a process's second game numbers its units' formations on from its first.
    const std::string recorded = test::in_started_shell(march_game, 240);
    const std::vector<std::string> lines = lines_of(recorded);
    ASSERT_GE(lines.size(), size_t(MARCH_TICKS + 4))
        << recorded.substr(recorded.size() - std::min<size_t>(recorded.size(), 400));

    // Every unit of both sides holds its side's march, over the snowy top and through the pond.
    const std::string all = std::to_string(DEMO_UNITS_PER_SIDE);
    EXPECT_EQ(lines[2], "marching " + all + " " + all + " on snow " + all + " " + all + " in water " + all + " " + all);
    // They walk it and meet: every unit leaves its start, the marchers cross the snow and the water, and where the
    // sides meet they fight: units of both are hurt.
    int snow[2] = {}, water[2] = {}, moved[2] = {}, hurt[2] = {};
    std::string walked = "(none)";
    for (const std::string &line : lines)
        if (line.rfind("walked ", 0) == 0) walked = line;
    ASSERT_EQ(std::sscanf(walked.c_str(), "walked on snow %d %d in water %d %d moved %d %d hurt %d %d", &snow[0],
                  &snow[1], &water[0], &water[1], &moved[0], &moved[1], &hurt[0], &hurt[1]),
        8)
        << walked;
    for (int team = 0; team < 2; ++team) {
        EXPECT_EQ(moved[team], DEMO_UNITS_PER_SIDE) << walked;
        EXPECT_GT(hurt[team], 0) << walked;
    }
    EXPECT_GT(snow[0] + snow[1], 0) << walked;
    EXPECT_GT(water[0] + water[1], 0) << walked;
    EXPECT_EQ(lines[size_t(MARCH_TICKS) + 1].substr(0, 10),
        std::to_string(MARCH_TICKS) + " " + std::to_string(MARCH_TICKS) + " ");
    // One order a side at the first tick: the other side's from its captain's machine, queued as it arrived, then
    // player 0's, queued by the frame.
    std::vector<std::string> orders;
    for (const std::string &line : lines)
        if (line.rfind("order ", 0) == 0) orders.push_back(line.substr(0, 10));
    EXPECT_EQ(orders, (std::vector<std::string>{"order 0 1 ", "order 0 0 "}));

    const std::string again = test::in_started_shell(march_game, 240);
    EXPECT_TRUE(again == recorded) << "the two processes' games differ at " << first_difference(recorded, again);
    const std::string replayed = test::in_started_shell([] { return march_replay(0, true); }, 240);
    EXPECT_TRUE(replayed == recorded) << "the replay differs at " << first_difference(recorded, replayed);
    // Seen by team 1's captain with everything in view: what a machine is shown never reaches the game.
    const std::string other = test::in_started_shell([] { return march_replay(1, false); }, 240);
    EXPECT_TRUE(other == recorded) << "another player's replay differs at " << first_difference(recorded, other);
    test::write_checksums_for_ci(".march", recorded);
}

} // namespace
} // namespace vesk
