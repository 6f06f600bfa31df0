// demo_mission.cpp: the demo folder's own mission on the demo valley.
//
// The script as it stands: the start steps the objective and registers the hilltop as the player's goal, then
// starts the clock, the lock and the enemy's patrol hand-over. The lock's keys are a test that a human plays and the
// comparison of the clock with its limit: with one key it shortens the limit (a munger rewriting the comparison), with
// both the game is lost. Left alone, the game ends by the clock.

#include "content/demo_mission.h"

#include <cstring>

#include "content/demo_content.h"
#include "content/demo_units.h"
#include "content/mesh_writer.h"
#include "content/string_list_writer.h"

namespace vesk {

namespace {

constexpr tag NAME = make_tag("name");

// The script's actions, by identifier.
enum : int16_t {
    START = 1,
    HILLTOP_GOAL,
    STARTER,
    CLOCK,
    TIME_LIMIT,
    LOCK,
    PLAYER_PRESENT,
    SHORTEN_LIMIT,
    PATROL_DELAY,
    LOSS,
    PATROL,
};

// The hilltop the enemy holds: a square of this many cells each side of the top, by two corners.
constexpr int32_t HILLTOP_HALF_WIDTH = 4;
// The enemy's units are handed to the patrol spread over this long.
constexpr int32_t PATROL_SECONDS = 60;
// The lock looks at its keys about twice a second.
constexpr int32_t LOCK_TICKS = 60;
// Before the script shortens it the limit is out of reach.
constexpr int32_t FIRST_TIME_LIMIT = 1000;

content_map_action_parameter identifiers(const char (&field)[5], std::initializer_list<int16_t> values)
{
    return content_short_parameter(make_tag(field), _parameter_action_identifier, values);
}

content_map_action_parameter integers(const char (&field)[5], std::initializer_list<int32_t> values)
{
    return content_long_parameter(make_tag(field), _parameter_integer, values);
}

content_map_action_parameter field_name(const char (&field)[5], const char (&name)[5])
{
    return content_long_parameter(make_tag(field), _parameter_field_name, {int32_t(make_tag(name))});
}

content_map_action_parameter flag(const char (&field)[5])
{
    return content_flag_parameter(make_tag(field));
}

content_map_action action(int16_t identifier, const char (&procedure)[5], const char *name, uint32_t flags,
    int16_t mode, std::vector<content_map_action_parameter> parameters)
{
    content_map_action row;
    row.identifier = identifier;
    row.tag = make_tag(procedure);
    row.flags = flags;
    row.deactivation_mode = mode;
    row.parameters.push_back(content_text_parameter(NAME, name));
    for (content_map_action_parameter &parameter : parameters) row.parameters.push_back(std::move(parameter));
    return row;
}

// Counts the clock by its own last result.
std::vector<content_map_action_parameter> counter(int16_t self)
{
    return {identifiers("lact", {self}), field_name("lfld", "resu"), integers("rint", {1}), flag("+___")};
}

// The enemy's units moved from the field north of the pond to the hilltop, and numbered.
void place_the_enemy_on_the_hilltop(content_map *map)
{
    int16_t first_enemy_entry = NONE, entries = 0;
    for (int16_t i = 0; i < int16_t(map->palette.size()); ++i) {
        const marker_palette_entry &entry = map->palette[size_t(i)];
        if (entry.type != _marker_monster) continue;
        if (entry.team_index == 1 && first_enemy_entry == NONE) first_enemy_entry = entries;
        entries += 1;
    }
    const int32_t width = content_map_width(*map);
    int16_t next = DEMO_MISSION_FIRST_ENEMY_IDENTIFIER, placed = 0;
    for (marker_data &marker : map->markers) {
        if (marker.type != _marker_monster || marker.palette_index < first_enemy_entry
            || marker.palette_index >= first_enemy_entry + DEMO_UNIT_KINDS) {
            continue;
        }
        // Two rows of three just below the top, facing down the hill toward the valley.
        const int32_t x = DEMO_HILL_X + 1 + placed / 3, y = DEMO_HILL_Y - 1 + placed % 3;
        marker.location.position = {x * WORLD_ONE + WORLD_ONE / 2, y * WORLD_ONE + WORLD_ONE / 2,
            world_distance(map->heights[size_t(y * width + x)])};
        marker.location.yaw = 0;
        marker.identifier = next++;
        placed += 1;
    }
}

} // namespace

std::vector<content_map_action> demo_mission_actions()
{
    const uint32_t at_once = _map_action_no_initial_delay_flag;
    std::vector<int16_t> enemy;
    for (int16_t k = 0; k < DEMO_UNITS_PER_SIDE; ++k) enemy.push_back(int16_t(DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + k));
    content_map_action_parameter enemy_units = {make_tag("subj"), _parameter_monster_identifier, {}};
    enemy_units.elements.resize(enemy.size() * sizeof(int16_t));
    memcpy(enemy_units.elements.data(), enemy.data(), enemy_units.elements.size());

    const world_distance x0 = (DEMO_HILL_X - HILLTOP_HALF_WIDTH) * WORLD_ONE,
                         x1 = (DEMO_HILL_X + HILLTOP_HALF_WIDTH) * WORLD_ONE,
                         y0 = (DEMO_HILL_Y - HILLTOP_HALF_WIDTH) * WORLD_ONE,
                         y1 = (DEMO_HILL_Y + HILLTOP_HALF_WIDTH) * WORLD_ONE;

    std::vector<content_map_action> actions = {
        action(START, "miss", "start", _map_action_initially_active_flag | at_once, _map_action_deactivates_on_trigger,
            {flag("adva"), identifiers("acos", {HILLTOP_GOAL, STARTER})}),
        action(HILLTOP_GOAL, "goal", "hilltop goal", at_once, _map_action_deactivates_on_trigger,
            {integers("team", {0}), content_point2d_parameter(make_tag("poly"), {{x0, y0}, {x1, y1}})}),
        action(STARTER, "acli", "start the clock", at_once, _map_action_deactivates_on_trigger,
            {identifiers("acti", {CLOCK, LOCK, PATROL_DELAY})}),
        action(CLOCK, "math", "clock", 0, _map_action_deactivates_never, counter(CLOCK)),
        action(TIME_LIMIT, "math", "time limit", 0, _map_action_deactivates_never,
            {identifiers("lact", {CLOCK}), field_name("lfld", "resu"), integers("rint", {FIRST_TIME_LIMIT}),
                flag(">=__")}),
        action(LOCK, "lock", "lock", 0, _map_action_deactivates_never,
            {identifiers("keys", {PLAYER_PRESENT, TIME_LIMIT}), identifiers("___1", {SHORTEN_LIMIT}),
                identifiers("___2", {LOSS})}),
        action(PLAYER_PRESENT, "plyc", "a human plays", 0, _map_action_deactivates_never, {integers("pc_>", {0})}),
        action(SHORTEN_LIMIT, "mung", "shorten the limit", 0, _map_action_deactivates_never,
            {flag("debg"), identifiers("prep", {TIME_LIMIT}), integers("rint", {DEMO_MISSION_TIME_LIMIT})}),
        action(PATROL_DELAY, "dela", "patrol hand-over", 0, _map_action_deactivates_on_successful_execution,
            {enemy_units, content_long_parameter(make_tag("time"), _parameter_fixed, {PATROL_SECONDS * FIXED_ONE}),
                flag("dist"), identifiers("resu", {PATROL})}),
        action(LOSS, "endg", "loss", 0, _map_action_deactivates_never, {flag("debg")}),
        // What the patrol does with the units it is given is the unit orders' part of the script.
        action(PATROL, "move", DEMO_MISSION_PATROL_NAME, 0, _map_action_deactivates_never, {}),
    };
    for (content_map_action &row : actions) {
        if (row.identifier == CLOCK) row.trigger_time_lower_bound = DEMO_MISSION_CLOCK_TICKS;
        if (row.identifier == LOCK) row.trigger_time_lower_bound = LOCK_TICKS;
        if (row.identifier == PATROL_DELAY) row.trigger_time_lower_bound = MAP_ACTION_FREQUENCY;
    }
    return actions;
}

std::vector<content_tag> demo_mission_tags()
{
    content_map map = demo_map();
    map.header.map_description_string_list_tag = DEMO_MISSION_DESCRIPTION_TAG;
    // Not one of the maps the menu's demo game chooses from.
    map.header.flags &= ~uint32_t(_mesh_can_be_used_by_demo_flag);
    place_the_enemy_on_the_hilltop(&map);
    std::vector<content_tag> tags;
    if (!add_map_actions(&map, demo_mission_actions())) return tags;
    tags.push_back(make_mesh_tag(DEMO_MISSION_TAG, "85 valley mission", map));
    tags.push_back(make_string_list_tag(DEMO_MISSION_DESCRIPTION_TAG, "valley mission description",
        {DEMO_MISSION_NAME, "Take the hilltop from the enemy.", "Take the hilltop before their reinforcements come."}));
    return tags;
}

film_script demo_mission_film_script()
{
    film_script script;
    script.scenario_tag = DEMO_MISSION_TAG;
    script.game_type = _game_type_local;
    script.random_seed = 0x85;
    script.player_count = 2;
    script.game_ticks = (DEMO_MISSION_TIME_LIMIT + 1) * DEMO_MISSION_CLOCK_TICKS;
    script.until_game_over = true;
    script.frame_ticks = {1};
    return script;
}

} // namespace vesk
