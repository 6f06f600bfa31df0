// demo_mission.cpp: the demo folder's own mission on the demo valley.
//
// The start steps the objective and registers the hilltop as the player's goal, then starts the clock, the lock, the
// enemy's guards, their split-up and their platoon, the watch over the hilltop and the two tests of the player's
// side. The lock's keys are a test that a human plays and the comparison of the clock with its limit: with one key it
// shortens the limit (a munger rewriting the comparison), with both the game is lost. Four of the enemy's units guard
// the top, charging whoever comes near; once half of them have fallen the split-up sends one to the slope. The other
// two walk a loop round the top as a platoon of two squads. Whoever of the player's side the watch finds on the
// hilltop becomes the target of them all. A unit of the player's on the hilltop wins; none left loses at once. Left
// alone, the game ends by the clock. A healer tends the guards, villagers stroll by the pool, and a lookout on the
// slope sends an ambush from behind the ridge once the player's side comes near.

#include "content/demo_mission.h"

#include <iterator>

#include "content/demo_content.h"
#include "content/demo_projectiles.h"
#include "content/demo_ridge.h"
#include "content/demo_units.h"
#include "content/map_action_band_writer.h"
#include "content/map_action_small_band_writer.h"
#include "content/map_action_unit_writer.h"
#include "content/map_action_world_writer.h"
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
    GUARDS,
    LOSS,
    PLATOON,
    DEFENDERS,
    DEFENCE,
    WIN_TEST,
    WIN,
    WIPED_OUT,
    SPLIT,
    WHOLE,
    HALF_ON_TOP,
    HALF_ON_SLOPE,
    TOP_GUARD,
    SLOPE_GUARD,
    TOP_GUARDING,
    SLOPE_GUARDING,
    GUARDS_ATTACK,
    SQUAD_A,
    SQUAD_B,
    SLOPE_PATROL,
};

// The small bands' actions, by identifier: a range of their own.
enum : int16_t {
    SHAMAN = 40,
    VILLAGERS,
    LOOKOUT,
    AMBUSH,
    AMBUSH_LOSSES,
};

// The world actions' identifiers.
enum : int16_t {
    RESERVE = 60,
    VETERANS,
    FORD,
    WEATHER,
    HIDDEN_ITEM,
    KNOT,
    FIRST_WAVE,
    SECOND_WAVE,
    KNOT_ARRIVALS,
    FIRST_WAVE_MARCH,
    SECOND_WAVE_MARCH,
};
static_assert(KNOT_ARRIVALS == DEMO_MISSION_KNOT_ARRIVALS_IDENTIFIER);

// The knot: three walls north-east of the pool, numbered for the script, and the two waves of two it brings in.
constexpr int16_t KNOT_FIRST_MODEL_IDENTIFIER = 1;
constexpr int32_t KNOT_X = DEMO_POND_X + 17, KNOT_Y = DEMO_POND_Y - 7;
constexpr int32_t KNOT_SECONDS = 3;
static_assert(AMBUSH == DEMO_MISSION_AMBUSH_IDENTIFIER && AMBUSH_LOSSES == DEMO_MISSION_AMBUSH_LOSSES_IDENTIFIER);

// The hilltop the enemy holds: a square of this many cells each side of the top, by two corners.
constexpr int32_t HILLTOP_HALF_WIDTH = 4;
// The guards and the platoon look about once a second, the split-up every two.
constexpr int32_t BAND_TICKS = 30;
constexpr int32_t SPLIT_TICKS = 60;
// The guards charge an enemy within the inner radius, and by chance up to the outer one.
constexpr world_distance GUARD_INNER_RADIUS = 3 * WORLD_ONE, GUARD_OUTER_RADIUS = 10 * WORLD_ONE;
// The lock looks at its keys about twice a second.
constexpr int32_t LOCK_TICKS = 60;
// Before the script shortens it the limit is out of reach.
constexpr int32_t FIRST_TIME_LIMIT = 1000;
// The platoon walks a loop this many cells each side of the top, inside the hilltop.
constexpr int32_t PATROL_HALF_WIDTH = 2;
// The watch over the hilltop and the tests of the player's side look about once a second.
constexpr int32_t WATCH_TICKS = 30;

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

// The enemy's units moved from the field north of the pond to the hilltop, and numbered; the player's numbered where
// they stand, so that the script can tell them apart (units without a number are all one to it).
void place_the_enemy_on_the_hilltop(content_map *map)
{
    int16_t first_enemy_entry = NONE, first_player_entry = NONE, entries = 0;
    for (int16_t i = 0; i < int16_t(map->palette.size()); ++i) {
        const marker_palette_entry &entry = map->palette[size_t(i)];
        if (entry.type != _marker_monster) continue;
        if (entry.team_index == 0 && first_player_entry == NONE) first_player_entry = entries;
        if (entry.team_index == 1 && first_enemy_entry == NONE) first_enemy_entry = entries;
        entries += 1;
    }
    const int32_t width = content_map_width(*map);
    int16_t next = DEMO_MISSION_FIRST_ENEMY_IDENTIFIER, next_player = DEMO_MISSION_FIRST_PLAYER_IDENTIFIER, placed = 0;
    for (marker_data &marker : map->markers) {
        if (marker.type == _marker_monster && marker.palette_index >= first_player_entry
            && marker.palette_index < first_player_entry + DEMO_UNIT_KINDS) {
            marker.identifier = next_player++;
            continue;
        }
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

// The small bands' units, on the enemy's side: a healer among the guards on the top, two villagers by the pool, a
// lookout on the slope behind the ridge and the ambush waiting below it, on the way from the player's start to the
// top.
struct small_band_unit {
    int16_t identifier;
    int kind; // the team's palette entry, as DEMO_UNIT_TAGS orders them
    int32_t x, y;
};
constexpr small_band_unit SMALL_BAND_UNITS[] = {
    {DEMO_MISSION_SHAMAN_IDENTIFIER, 1, DEMO_HILL_X + 3, DEMO_HILL_Y},
    {DEMO_MISSION_FIRST_VILLAGER_IDENTIFIER, 0, DEMO_POND_X - 6, DEMO_POND_Y - 8},
    {DEMO_MISSION_FIRST_VILLAGER_IDENTIFIER + 1, 0, DEMO_POND_X + 6, DEMO_POND_Y - 8},
    {DEMO_MISSION_LOOKOUT_IDENTIFIER, 0, DEMO_RIDGE_COLUMN - 2, DEMO_RIDGE_PASS_FIRST_ROW - 10},
    {DEMO_MISSION_FIRST_AMBUSH_IDENTIFIER, 2, DEMO_RIDGE_COLUMN - 3, DEMO_RIDGE_PASS_FIRST_ROW - 8},
    {DEMO_MISSION_FIRST_AMBUSH_IDENTIFIER + 1, 2, DEMO_RIDGE_COLUMN - 3, DEMO_RIDGE_PASS_FIRST_ROW - 7},
};

void add_small_band_units(content_map *map)
{
    int16_t first_enemy_entry = NONE, entries = 0;
    for (const marker_palette_entry &entry : map->palette) {
        if (entry.type != _marker_monster) continue;
        if (entry.team_index == 1 && first_enemy_entry == NONE) first_enemy_entry = entries;
        entries += 1;
    }
    const int32_t width = content_map_width(*map);
    for (const small_band_unit &unit : SMALL_BAND_UNITS) {
        marker_data marker = content_marker(_marker_monster, int16_t(first_enemy_entry + unit.kind),
            {unit.x * WORLD_ONE + WORLD_ONE / 2, unit.y * WORLD_ONE + WORLD_ONE / 2,
                world_distance(map->heights[size_t(unit.y * width + unit.x)])},
            angle(HALF_CIRCLE));
        marker.identifier = unit.identifier;
        map->markers.push_back(marker);
    }
}

// The healer tends the guards below half their vitality and otherwise lets the guards look about; the villagers
// stroll round the north of the pool, fleeing whoever threatens them; the lookout, once it sees the player's side,
// sends the ambush, whose losses are counted.
std::vector<content_map_action> demo_mission_small_band_actions()
{
    const uint32_t started = _map_action_initially_active_flag | _map_action_no_initial_delay_flag;
    const std::vector<int16_t> guards = {DEMO_MISSION_FIRST_ENEMY_IDENTIFIER, DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + 1,
        DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + 2, DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + 3};
    const auto numbered = [](content_map_action row, int16_t identifier, const char *name, uint32_t flags,
                              int16_t mode) {
        row.identifier = identifier;
        row.flags = flags;
        row.deactivation_mode = mode;
        row.trigger_time_lower_bound = BAND_TICKS;
        row.parameters.insert(row.parameters.begin(), content_text_parameter(NAME, name));
        row.parameters.push_back(flag("debg"));
        return row;
    };
    const auto cell_middle = [](int32_t x, int32_t y) {
        return world_point2d{x * WORLD_ONE + WORLD_ONE / 2, y * WORLD_ONE + WORLD_ONE / 2};
    };
    const std::vector<world_point2d> round_the_pool = {cell_middle(DEMO_POND_X - 10, DEMO_POND_Y - 2),
        cell_middle(DEMO_POND_X - 5, DEMO_POND_Y - 9), cell_middle(DEMO_POND_X + 5, DEMO_POND_Y - 9),
        cell_middle(DEMO_POND_X + 10, DEMO_POND_Y - 2)};
    std::vector<content_map_action> actions = {
        numbered(content_shaman_action({DEMO_MISSION_SHAMAN_IDENTIFIER}, guards, FIXED_ONE / 2,
                     {identifiers("fall", {GUARDS})}),
            SHAMAN, "healer", started, _map_action_deactivates_never),
        numbered(content_meander_action({DEMO_MISSION_FIRST_VILLAGER_IDENTIFIER,
                                            int16_t(DEMO_MISSION_FIRST_VILLAGER_IDENTIFIER + 1)},
                     {flag("thre"), content_points_parameter(make_tag("wayp"), round_the_pool)}),
            VILLAGERS, "villagers", started, _map_action_deactivates_never),
        numbered(content_look_action({DEMO_MISSION_LOOKOUT_IDENTIFIER}), LOOKOUT, "lookout", started,
            _map_action_deactivates_on_successful_execution),
        numbered(content_suicide_action({DEMO_MISSION_FIRST_AMBUSH_IDENTIFIER,
                                            int16_t(DEMO_MISSION_FIRST_AMBUSH_IDENTIFIER + 1)},
                     {integers("dela", {3}), identifiers("casu", {AMBUSH_LOSSES})}),
            AMBUSH, "ambush", 0, _map_action_deactivates_never),
        action(AMBUSH_LOSSES, "math", "ambush losses", 0, _map_action_deactivates_on_execution, counter(AMBUSH_LOSSES)),
    };
    for (content_map_action &row : actions) {
        if (row.identifier == LOOKOUT) row.parameters.push_back(identifiers("acos", {AMBUSH}));
    }
    return actions;
}

// The player's reserve: two soldiers waiting off the map behind the start until the script brings them on. The
// wildlife by the pool: two deer and two chickens, each living by its own kind's behaviour. Wildlife plays for the
// player's team, and the guards charge a soaring bird over the hilltop, so none soars here.
void add_reserve_and_wildlife(content_map *map)
{
    int16_t first_player_entry = NONE, entries = 0;
    for (const marker_palette_entry &entry : map->palette) {
        if (entry.type != _marker_monster) continue;
        if (entry.team_index == 0 && first_player_entry == NONE) first_player_entry = entries;
        entries += 1;
    }
    const int32_t width = content_map_width(*map);
    const auto marker_at = [&](int16_t entry, int32_t x, int32_t y, int16_t identifier, uint16_t flags) {
        marker_data marker = content_marker(_marker_monster, entry,
            {x * WORLD_ONE + WORLD_ONE / 2, y * WORLD_ONE + WORLD_ONE / 2,
                world_distance(map->heights[size_t(y * width + x)])});
        marker.identifier = identifier;
        marker.flags |= flags;
        map->markers.push_back(marker);
    };
    for (int16_t k = 0; k < DEMO_MISSION_RESERVE_UNITS; ++k)
        marker_at(first_player_entry, 44, 36 + k, int16_t(DEMO_MISSION_FIRST_RESERVE_IDENTIFIER + k),
            _marker_is_invisible_flag);
    const uint16_t ambient = uint16_t(1u << _marker_palette_ambient_life_bit);
    const struct {
        tag unit;
        int32_t x, y;
    } wildlife[] = {{DEMO_DEER_UNIT_TAG, DEMO_POND_X - 4, DEMO_POND_Y - 10},
        {DEMO_DEER_UNIT_TAG, DEMO_POND_X - 2, DEMO_POND_Y - 11},
        {DEMO_CHICKEN_UNIT_TAG, DEMO_POND_X + 3, DEMO_POND_Y - 10},
        {DEMO_CHICKEN_UNIT_TAG, DEMO_POND_X + 4, DEMO_POND_Y - 10}};
    const tag kinds[] = {DEMO_DEER_UNIT_TAG, DEMO_CHICKEN_UNIT_TAG};
    for (tag kind : kinds)
        map->palette.push_back(content_palette_entry(_marker_monster, kind, NONE, 0xFFFFFFFF, ambient));
    for (const auto &animal : wildlife) {
        int16_t entry = entries;
        for (int16_t k = 0; k < int16_t(std::size(kinds)); ++k)
            if (kinds[k] == animal.unit) entry = int16_t(entries + k);
        marker_at(entry, animal.x, animal.y, 0, 0);
    }
}

void add_knot(content_map *map)
{
    int16_t wall_entry = NONE, model_entries = 0, first_enemy_entry = NONE, unit_entries = 0;
    for (const marker_palette_entry &entry : map->palette) {
        if (entry.type == _marker_model) {
            if (entry.tag == DEMO_WALL_TAG && wall_entry == NONE) wall_entry = model_entries;
            model_entries += 1;
        }
        if (entry.type == _marker_monster) {
            if (entry.team_index == 1 && first_enemy_entry == NONE) first_enemy_entry = unit_entries;
            unit_entries += 1;
        }
    }
    const int32_t width = content_map_width(*map);
    const auto ground = [&](int32_t x, int32_t y) {
        return world_point3d{x * WORLD_ONE + WORLD_ONE / 2, y * WORLD_ONE + WORLD_ONE / 2,
            world_distance(map->heights[size_t(y * width + x)])};
    };
    const int32_t corners[3][2] = {{KNOT_X - 4, KNOT_Y - 2}, {KNOT_X + 2, KNOT_Y - 2}, {KNOT_X - 1, KNOT_Y + 3}};
    for (int16_t k = 0; k < 3; ++k) {
        marker_data wall = content_marker(_marker_model, wall_entry, ground(corners[k][0], corners[k][1]), 16384);
        wall.location.pitch = 49152;
        wall.identifier = int16_t(KNOT_FIRST_MODEL_IDENTIFIER + k);
        map->markers.push_back(wall);
    }
    // The waves wait off the map at the knot until it brings them in.
    for (int16_t k = 0; k < 2 * DEMO_MISSION_KNOT_WAVE_UNITS; ++k) {
        marker_data unit = content_marker(_marker_monster, first_enemy_entry, ground(KNOT_X, KNOT_Y + k % 2),
            angle(HALF_CIRCLE));
        unit.identifier = int16_t(DEMO_MISSION_FIRST_WAVE_IDENTIFIER + k);
        unit.flags |= _marker_is_invisible_flag;
        map->markers.push_back(unit);
    }
}

// The knot brings its two waves in, one after the other once the first has left it, and counts each arrival.
std::vector<content_map_action> demo_mission_knot_actions()
{
    std::vector<int16_t> first, second;
    for (int16_t k = 0; k < DEMO_MISSION_KNOT_WAVE_UNITS; ++k) {
        first.push_back(int16_t(DEMO_MISSION_FIRST_WAVE_IDENTIFIER + k));
        second.push_back(int16_t(DEMO_MISSION_FIRST_WAVE_IDENTIFIER + DEMO_MISSION_KNOT_WAVE_UNITS + k));
    }
    content_map_action knot = content_world_knot_action({KNOT_FIRST_MODEL_IDENTIFIER, KNOT_FIRST_MODEL_IDENTIFIER + 1,
                                                            KNOT_FIRST_MODEL_IDENTIFIER + 2},
        {FIRST_WAVE, SECOND_WAVE}, KNOT_SECONDS,
        {identifiers("strt", {KNOT_ARRIVALS}), identifiers("acow", {FIRST_WAVE_MARCH, SECOND_WAVE_MARCH}),
            content_long_parameter(make_tag("radi"), _parameter_world_distance, {3 * WORLD_ONE}), flag("debg")});
    knot.identifier = KNOT;
    knot.flags = _map_action_initially_active_flag;
    knot.deactivation_mode = _map_action_deactivates_never;
    knot.trigger_time_lower_bound = BAND_TICKS;
    knot.parameters.insert(knot.parameters.begin(), content_text_parameter(NAME, "pool knot"));
    content_map_action first_wave = content_wave_container_action(first),
                       second_wave = content_wave_container_action(second);
    first_wave.identifier = FIRST_WAVE;
    second_wave.identifier = SECOND_WAVE;
    // Each wave, once in, walks out of the knot to the pool's northern shore, where the villagers stroll.
    const world_point2d shore = {(DEMO_POND_X + 5) * WORLD_ONE, (DEMO_POND_Y - 9) * WORLD_ONE};
    content_map_action first_march = content_movement_action(first, {shore}),
                       second_march = content_movement_action(second, {{shore.x - 2 * WORLD_ONE, shore.y}});
    first_march.identifier = FIRST_WAVE_MARCH;
    second_march.identifier = SECOND_WAVE_MARCH;
    first_march.deactivation_mode = second_march.deactivation_mode = _map_action_deactivates_on_successful_execution;
    first_march.trigger_time_lower_bound = second_march.trigger_time_lower_bound = BAND_TICKS;
    return {knot, first_wave, second_wave,
        action(KNOT_ARRIVALS, "math", "knot arrivals", 0, _map_action_deactivates_on_execution, counter(KNOT_ARRIVALS)),
        first_march, second_march};
}

// A minute in, the reserve comes on and the guards gain experience; the ford south of the pool is retyped to
// marsh, the rain starts and the hourglass among the start's artifacts comes to light.
std::vector<content_map_action> demo_mission_world_actions()
{
    const uint32_t later = _map_action_initially_active_flag;
    const auto once = [&](content_map_action row, int16_t identifier, const char *name) {
        row.identifier = identifier;
        row.flags = later;
        row.deactivation_mode = _map_action_deactivates_on_execution;
        row.trigger_time_lower_bound = DEMO_MISSION_RESERVE_TICKS;
        row.parameters.insert(row.parameters.begin(), content_text_parameter(NAME, name));
        row.parameters.push_back(flag("debg"));
        return row;
    };
    std::vector<int16_t> reserve;
    for (int16_t k = 0; k < DEMO_MISSION_RESERVE_UNITS; ++k)
        reserve.push_back(int16_t(DEMO_MISSION_FIRST_RESERVE_IDENTIFIER + k));
    const std::vector<int16_t> guards = {DEMO_MISSION_FIRST_ENEMY_IDENTIFIER, DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + 1,
        DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + 2, DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + 3};
    std::vector<world_point2d> ford;
    for (int32_t x = DEMO_POND_X - 1; x <= DEMO_POND_X + 1; ++x)
        ford.push_back({x * WORLD_ONE + WORLD_ONE / 2, (DEMO_POND_Y + 8) * WORLD_ONE + WORLD_ONE / 2});
    return {
        once(content_unit_control_action(reserve, {flag("visi"), flag("rein")}), RESERVE, "reserve"),
        once(content_unit_control_action(guards,
                 {content_long_parameter(make_tag("exp+"), _parameter_integer, {DEMO_MISSION_GUARD_EXPERIENCE})}),
            VETERANS, "veteran guards"),
        once(content_mesh_cell_action(ford, {content_long_parameter(make_tag("teco"), _parameter_integer, {9})}), FORD,
            "marsh ford"),
        once(content_particle_system_action(true, FIXED_ONE), WEATHER, "rain"),
        once(content_object_control_action(DEMO_HOURGLASS_PROJECTILE_TAG, make_tag("real")), HIDDEN_ITEM, "hourglass"),
    };
}

} // namespace

std::vector<content_map_action> demo_mission_actions()
{
    const uint32_t at_once = _map_action_no_initial_delay_flag;
    std::vector<int16_t> enemy, player;
    for (int16_t k = 0; k < DEMO_UNITS_PER_SIDE; ++k) {
        enemy.push_back(int16_t(DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + k));
        player.push_back(int16_t(DEMO_MISSION_FIRST_PLAYER_IDENTIFIER + k));
    }
    const std::vector<int16_t> guards(enemy.begin(), enemy.begin() + 4);

    const world_distance x0 = (DEMO_HILL_X - HILLTOP_HALF_WIDTH) * WORLD_ONE,
                         x1 = (DEMO_HILL_X + HILLTOP_HALF_WIDTH) * WORLD_ONE,
                         y0 = (DEMO_HILL_Y - HILLTOP_HALF_WIDTH) * WORLD_ONE,
                         y1 = (DEMO_HILL_Y + HILLTOP_HALF_WIDTH) * WORLD_ONE;
    // Inside is to the left of every edge, as the polygon tests see it.
    const std::vector<world_point2d> hilltop = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    const auto cell_middle = [](int32_t x, int32_t y) {
        return world_point2d{x * WORLD_ONE + WORLD_ONE / 2, y * WORLD_ONE + WORLD_ONE / 2};
    };
    const world_point2d top = cell_middle(DEMO_HILL_X, DEMO_HILL_Y),
                        slope = cell_middle(DEMO_HILL_X - 3, DEMO_HILL_Y - 3);
    const int32_t p = PATROL_HALF_WIDTH;
    const std::vector<world_point2d> patrol_loop = {cell_middle(DEMO_HILL_X - p, DEMO_HILL_Y - p),
        cell_middle(DEMO_HILL_X + p, DEMO_HILL_Y - p), cell_middle(DEMO_HILL_X + p, DEMO_HILL_Y + p),
        cell_middle(DEMO_HILL_X - p, DEMO_HILL_Y + p)};
    // A row of the unit writer's, named and numbered for the script.
    const auto named = [](content_map_action row, int16_t identifier, const char *name, int16_t mode) {
        row.identifier = identifier;
        row.deactivation_mode = mode;
        row.parameters.insert(row.parameters.begin(), content_text_parameter(NAME, name));
        return row;
    };

    std::vector<content_map_action> actions = {
        action(START, "miss", "start", _map_action_initially_active_flag | at_once, _map_action_deactivates_on_trigger,
            {flag("adva"), identifiers("acos", {HILLTOP_GOAL, STARTER})}),
        action(HILLTOP_GOAL, "goal", "hilltop goal", at_once, _map_action_deactivates_on_trigger,
            {integers("team", {0}), content_point2d_parameter(make_tag("poly"), {{x0, y0}, {x1, y1}})}),
        action(STARTER, "acli", "start the clock", at_once, _map_action_deactivates_on_trigger,
            {identifiers("acti", {CLOCK, LOCK, GUARDS, SPLIT, PLATOON, DEFENDERS, WIN_TEST, WIPED_OUT})}),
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
        // The first four hold the top as a group; the split-up rebuilds the group's states from those still
        // standing: one group guarding the top, or once half have fallen two, one on the top, one on the slope.
        named(content_group_action(guards, {}), GUARDS, DEMO_MISSION_GUARDS_NAME, _map_action_deactivates_never),
        named(content_split_up_action({2}, {{HALF_ON_TOP, HALF_ON_SLOPE}, {WHOLE}},
                  {flag("debg"), identifiers("owgr", {GUARDS})}),
            SPLIT, "split the guards", _map_action_deactivates_never),
        named(content_setup_action(NONE, false, {TOP_GUARD}), WHOLE, "all on the top", _map_action_deactivates_never),
        named(content_setup_action(1, false, {TOP_GUARD}, &top), HALF_ON_TOP, "one on the top",
            _map_action_deactivates_never),
        named(content_setup_action(NONE, false, {SLOPE_GUARD}), HALF_ON_SLOPE, "the rest on the slope",
            _map_action_deactivates_never),
        named(content_guard_action(top, GUARD_INNER_RADIUS, GUARD_OUTER_RADIUS, TOP_GUARDING, GUARDS_ATTACK), TOP_GUARD,
            "guard the top", _map_action_deactivates_never),
        named(content_guard_action(slope, GUARD_INNER_RADIUS, GUARD_OUTER_RADIUS, SLOPE_GUARDING, GUARDS_ATTACK),
            SLOPE_GUARD, "guard the slope", _map_action_deactivates_never),
        named(content_movement_action({}, {top}), TOP_GUARDING, "stand on the top", _map_action_deactivates_never),
        named(content_movement_action({}, {slope}), SLOPE_GUARDING, "stand on the slope",
            _map_action_deactivates_never),
        named(content_movement_action({}, {}, {},
                  {content_long_parameter(make_tag("radi"), _parameter_world_distance, {0, GUARD_OUTER_RADIUS})}),
            GUARDS_ATTACK, "guards charge", _map_action_deactivates_never),
        action(LOSS, "endg", "loss", 0, _map_action_deactivates_never, {flag("debg")}),
        // The last two walk the loop round the top as a platoon of two squads, by points two cells apart.
        named(content_platoon_action({SQUAD_A, SQUAD_B}, patrol_loop[0], 0, {SLOPE_PATROL}, {flag("debg")}), PLATOON,
            "slope platoon", _map_action_deactivates_never),
        named(content_squad_action({enemy[4]}, patrol_loop[0], 1), SQUAD_A, DEMO_MISSION_SQUAD_NAME,
            _map_action_deactivates_never),
        named(content_squad_action({enemy[5]}, {patrol_loop[0].x + WORLD_ONE, patrol_loop[0].y}, 1), SQUAD_B,
            DEMO_MISSION_SQUAD_NAME, _map_action_deactivates_never),
        named(content_platoon_movement_action(false, GUARD_INNER_RADIUS, GUARD_OUTER_RADIUS, patrol_loop,
                  {flag("loop"), flag("ntrp"),
                      content_long_parameter(make_tag("spac"), _parameter_world_distance, {2 * WORLD_ONE})}),
            SLOPE_PATROL, "slope patrol", _map_action_deactivates_never),
        // Whoever of the player's side stands on the hilltop is handed to the enemy's attack as its target.
        named(content_geometry_filter_action(
                  {content_short_list_parameter(make_tag("subj"), _parameter_monster_identifier, player),
                      content_points_parameter(make_tag("poly"), hilltop), flag("clpo"), identifiers("resu", {DEFENCE}),
                      content_field_name_list_parameter(make_tag("insi"), {make_tag("obje")}),
                      identifiers("acos", {DEFENCE})}),
            DEFENDERS, "hilltop watch", _map_action_deactivates_never),
        named(content_attack_action(enemy), DEFENCE, "defend the hilltop", _map_action_deactivates_on_execution),
        // The player wins with a unit on the hilltop, and loses at once with none left.
        action(WIN_TEST, "tuni", "hilltop taken", 0, _map_action_deactivates_never,
            {integers("team", {0}), content_points_parameter(make_tag("poly"), hilltop), flag("clpo"),
                integers("___>", {0}), identifiers("acos", {WIN})}),
        action(WIN, "endg", "win", 0, _map_action_deactivates_never, {flag("debg"), flag("ligh")}),
        action(WIPED_OUT, "tuni", "wiped out", 0, _map_action_deactivates_never,
            {integers("team", {0}), integers("___<", {1}), identifiers("acos", {LOSS})}),
    };
    for (content_map_action &row : actions) {
        if (row.identifier == CLOCK) row.trigger_time_lower_bound = DEMO_MISSION_CLOCK_TICKS;
        if (row.identifier == LOCK) row.trigger_time_lower_bound = LOCK_TICKS;
        if (row.identifier == GUARDS || row.identifier == PLATOON) row.trigger_time_lower_bound = BAND_TICKS;
        if (row.identifier == SPLIT) row.trigger_time_lower_bound = SPLIT_TICKS;
        if (row.identifier == DEFENDERS || row.identifier == WIN_TEST || row.identifier == WIPED_OUT)
            row.trigger_time_lower_bound = WATCH_TICKS;
    }
    for (content_map_action &row : demo_mission_small_band_actions()) actions.push_back(std::move(row));
    for (content_map_action &row : demo_mission_world_actions()) actions.push_back(std::move(row));
    for (content_map_action &row : demo_mission_knot_actions()) actions.push_back(std::move(row));
    return actions;
}

std::vector<content_tag> demo_mission_tags()
{
    content_map map = demo_map();
    map.header.map_description_string_list_tag = DEMO_MISSION_DESCRIPTION_TAG;
    // Not one of the maps the menu's demo game chooses from.
    map.header.flags &= ~uint32_t(_mesh_can_be_used_by_demo_flag);
    place_the_enemy_on_the_hilltop(&map);
    add_small_band_units(&map);
    add_reserve_and_wildlife(&map);
    add_knot(&map);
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

film_script demo_mission_win_film_script()
{
    film_script script = demo_mission_film_script();
    // The march is given again now and then: a unit the enemy engages on the way stops to fight back.
    script.after_frame = [](int32_t frame) {
        if (frame % DEMO_MISSION_MARCH_FRAMES != 0) return;
        int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
        const int16_t count = get_team_units(0, units, int16_t(std::size(units)));
        command_movement_data movement = {};
        const world_point2d top = {DEMO_HILL_X * WORLD_ONE + WORLD_ONE / 2, DEMO_HILL_Y * WORLD_ONE + WORLD_ONE / 2};
        give_team_movement_order(0, &movement, count, units, 1, &top);
    };
    return script;
}

} // namespace vesk
