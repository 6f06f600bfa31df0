// demo_proving_ground.cpp: the proving ground map and its script.
//
// The east army holds its ground as a guard group that splits once, and patrols with a marching platoon and a
// scouting one; the west army advances as a linear legion, a circular one and a melee band. South of them two
// companies try the small bands: leading and following, wandering, meandering, routing, surrounding, a lookout, a
// healer, harassers, a search for an invisible unit, assassins and suicide units. Two knots linked each way pass
// whoever stands in one to the other, and a west unit swaps into an east one's place. Every action writes
// its debug lines, so a replay's log shows each of them at work.

#include "content/demo_proving_ground.h"

#include <iterator>

#include "content/demo_content.h"
#include "content/demo_units.h"
#include "content/map_action_band_writer.h"
#include "content/map_action_small_band_writer.h"
#include "content/map_action_unit_writer.h"
#include "content/map_action_world_writer.h"
#include "content/mesh_writer.h"

namespace vesk {

namespace {

constexpr int32_t WEST_X = 26, EAST_X = 54, FIRST_ROW_Y = 27;
constexpr int32_t ROWS = 6;

world_point2d cell_middle(int32_t x, int32_t y)
{
    return {x * WORLD_ONE + WORLD_ONE / 2, y * WORLD_ONE + WORLD_ONE / 2};
}

content_map_action_parameter debug_flag()
{
    return content_flag_parameter(make_tag("debg"));
}

content_map_action_parameter distances(const char (&field)[5], std::vector<int32_t> values)
{
    return content_long_list_parameter(make_tag(field), _parameter_world_distance, values);
}

content_map_action numbered(content_map_action row, int16_t identifier, uint32_t flags = 0,
    int16_t mode = _map_action_deactivates_never, int32_t ticks = 0, const char *name = nullptr)
{
    if (name) row.parameters.insert(row.parameters.begin(), content_text_parameter(make_tag("name"), name));
    row.identifier = identifier;
    row.flags = flags;
    row.deactivation_mode = mode;
    row.trigger_time_lower_bound = ticks;
    row.parameters.push_back(debug_flag());
    return row;
}

// The bands' identifiers.
enum : int16_t {
    GUARD_GROUP = 1,
    GUARD,
    GUARDING,
    GUARD_ATTACK,
    SPLIT,
    SPLIT_ALL,
    SPLIT_HALF,
    SPLIT_REST,
    REST_MARCH,
    MARCHING_PLATOON,
    MARCHING_SQUAD_A,
    MARCHING_SQUAD_B,
    MARCH,
    SCOUTING_PLATOON,
    SCOUTING_SQUAD,
    SCOUT,
    LINE_UNITS,
    LINE_UNITS_B,
    LINE_LEGION,
    CIRCLE_UNITS,
    CIRCLE_LEGION,
    MELEE,
};

// The small bands' identifiers.
enum : int16_t {
    LEAD = 100,
    FOLLOW,
    WANDER,
    MEANDER,
    ROUT,
    SURROUND,
    LOOK,
    SHAMAN,
    HARASS,
    TIMID_HARASS,
    CLOAK,
    SEARCH,
    ASSASSINS,
    SUICIDE,
};

// The small bands' units: a west company and an east one south of the armies, east of the ridge, in rows of five.
constexpr int32_t SMALL_BAND_WEST_X = 37, SMALL_BAND_EAST_X = 53, SMALL_BAND_FIRST_ROW_Y = 37;
constexpr int16_t SMALL_BAND_ROWS = 5;
constexpr uint32_t SMALL_BAND_STARTED = _map_action_initially_active_flag | _map_action_no_initial_delay_flag;

// The world actions' identifiers, and the two walls the linked knots are made of.
enum : int16_t {
    SOUTH_KNOT = 200,
    NORTH_KNOT,
    SOUTH_KNOT_WAVE,
    NORTH_KNOT_WAVE,
    TARGET_SWAP,
};
constexpr int16_t SOUTH_KNOT_WALL_IDENTIFIER = 1, NORTH_KNOT_WALL_IDENTIFIER = 2;
constexpr int32_t SOUTH_KNOT_X = 44, SOUTH_KNOT_Y = 44, NORTH_KNOT_X = 48, NORTH_KNOT_Y = 21;
// The swap comes after the companies have met.
constexpr int32_t TARGET_SWAP_TICKS = 20 * MAP_ACTION_FREQUENCY;

constexpr proving_ground_contribution contributions[] = {proving_ground_band_actions, proving_ground_small_band_actions,
    proving_ground_world_actions};

} // namespace

std::vector<int16_t> proving_ground_units(int16_t side, int16_t first, int16_t count)
{
    std::vector<int16_t> units;
    const int16_t base = side ? PROVING_GROUND_FIRST_EAST_IDENTIFIER : PROVING_GROUND_FIRST_WEST_IDENTIFIER;
    for (int16_t k = first; k < first + count && k < PROVING_GROUND_UNITS_PER_SIDE; ++k)
        units.push_back(int16_t(base + k));
    return units;
}

std::vector<content_map_action> proving_ground_band_actions()
{
    const uint32_t active = _map_action_initially_active_flag | _map_action_no_initial_delay_flag;
    constexpr int32_t RUN_TICKS = 2 * MAP_ACTION_FREQUENCY;
    const world_point2d east = cell_middle(EAST_X, FIRST_ROW_Y + 2), west = cell_middle(WEST_X, FIRST_ROW_Y + 2);
    const auto ids = [](const char(&field)[5], std::vector<int16_t> values) {
        return content_short_list_parameter(make_tag(field), _parameter_action_identifier, values);
    };
    std::vector<content_map_action> actions;

    // East: a guard group of six that guards its point and splits when half are down.
    actions.push_back(numbered(content_group_action(proving_ground_units(1, 0, 6), {GUARD, SPLIT}), GUARD_GROUP, active,
        _map_action_deactivates_never, RUN_TICKS));
    actions.push_back(numbered(content_guard_action(east, 3 * 1024, 10 * 1024, GUARDING, GUARD_ATTACK), GUARD));
    actions.push_back(numbered(content_movement_action({}, {east}), GUARDING));
    actions.push_back(numbered(content_movement_action({}, {}, {}, {distances("radi", {0, 6 * 1024})}), GUARD_ATTACK));
    actions.push_back(numbered(content_split_up_action({3}, {{SPLIT_ALL}, {SPLIT_HALF, SPLIT_REST}}), SPLIT));
    actions.push_back(numbered(content_setup_action(NONE, false, {GUARD}), SPLIT_ALL));
    const world_point2d rear = cell_middle(EAST_X + 4, FIRST_ROW_Y + 2);
    actions.push_back(numbered(content_setup_action(32768, true, {GUARD}, &east), SPLIT_HALF));
    actions.push_back(numbered(content_setup_action(NONE, false, {REST_MARCH}, &rear), SPLIT_REST));
    actions.push_back(numbered(content_movement_action({}, {rear}), REST_MARCH));

    // East: a platoon of two squads on a looping interpolated route across the field, and a scouting platoon.
    const std::vector<world_point2d> route = {cell_middle(EAST_X - 2, FIRST_ROW_Y - 4),
        cell_middle(EAST_X - 10, FIRST_ROW_Y - 4), cell_middle(EAST_X - 10, FIRST_ROW_Y + 8)};
    actions.push_back(numbered(content_platoon_action({MARCHING_SQUAD_A, MARCHING_SQUAD_B},
                                   cell_middle(EAST_X, FIRST_ROW_Y), 32768, {MARCH}, {ids("alli", {SCOUTING_PLATOON})}),
        MARCHING_PLATOON, active, _map_action_deactivates_on_successful_execution, RUN_TICKS));
    actions.push_back(numbered(content_squad_action(proving_ground_units(1, 6, 3), cell_middle(EAST_X, FIRST_ROW_Y), 1),
        MARCHING_SQUAD_A));
    actions.push_back(
        numbered(content_squad_action(proving_ground_units(1, 9, 3), cell_middle(EAST_X, FIRST_ROW_Y + 2), 1),
            MARCHING_SQUAD_B));
    actions.push_back(numbered(content_platoon_movement_action(false, 2 * 1024, 8 * 1024, route,
                                   {content_flag_parameter(make_tag("loop")), content_flag_parameter(make_tag("ntrp")),
                                       distances("spac", {2048}), distances("wayr", {0, 256, 0})}),
        MARCH, 0, _map_action_deactivates_never, 0, "march"));
    actions.push_back(
        numbered(content_platoon_action({SCOUTING_SQUAD}, cell_middle(EAST_X + 2, FIRST_ROW_Y), 32768, {SCOUT}),
            SCOUTING_PLATOON, active, _map_action_deactivates_on_successful_execution, RUN_TICKS));
    actions.push_back(
        numbered(content_squad_action(proving_ground_units(1, 12, 6), cell_middle(EAST_X + 2, FIRST_ROW_Y), 2),
            SCOUTING_SQUAD));
    actions.push_back(
        numbered(content_platoon_movement_action(true, 0, 12 * 1024,
                     {cell_middle(EAST_X + 2, FIRST_ROW_Y), cell_middle(EAST_X + 2, FIRST_ROW_Y + 6)},
                     {content_flag_parameter(make_tag("loop")), content_flag_parameter(make_tag("chrg"))}),
            SCOUT, 0, _map_action_deactivates_never, 0, "scout"));

    // West: a linear legion of two groups, a circular one of one, and a melee band of the rest.
    const auto container = [](std::vector<int16_t> units) {
        content_map_action row;
        row.parameters = {content_short_list_parameter(make_tag("subj"), _parameter_monster_identifier, units)};
        return row;
    };
    actions.push_back(numbered(container(proving_ground_units(0, 0, 3)), LINE_UNITS));
    actions.push_back(numbered(container(proving_ground_units(0, 3, 3)), LINE_UNITS_B));
    actions.push_back(numbered(content_legion_action(west, cell_middle(EAST_X - 6, FIRST_ROW_Y + 2),
                                   {LINE_UNITS, LINE_UNITS_B}, {west, cell_middle(WEST_X, FIRST_ROW_Y + 5)},
                                   {content_long_list_parameter(make_tag("grgd"), _parameter_integer, {-1, 0})}),
        LINE_LEGION, active, _map_action_deactivates_never, RUN_TICKS));
    actions.push_back(numbered(container(proving_ground_units(0, 6, 6)), CIRCLE_UNITS));
    actions.push_back(numbered(content_legion_action(cell_middle(WEST_X + 4, FIRST_ROW_Y - 4),
                                   cell_middle(WEST_X + 10, FIRST_ROW_Y - 4), {CIRCLE_UNITS},
                                   {cell_middle(WEST_X + 4, FIRST_ROW_Y - 4)},
                                   {content_flag_parameter(make_tag("circ")), ids("alli", {LINE_LEGION})}),
        CIRCLE_LEGION, active, _map_action_deactivates_never, RUN_TICKS));
    actions.push_back(numbered(content_melee_action(proving_ground_units(0, 12, 6),
                                   {content_long_parameter(make_tag("form"), _parameter_integer, {1})}),
        MELEE, active, _map_action_deactivates_never, RUN_TICKS));
    return actions;
}

std::vector<int16_t> proving_ground_small_band_units(int16_t side, int16_t first, int16_t count)
{
    std::vector<int16_t> units;
    const int16_t base = side ? PROVING_GROUND_FIRST_EAST_SMALL_BAND_IDENTIFIER
                              : PROVING_GROUND_FIRST_WEST_SMALL_BAND_IDENTIFIER;
    const int16_t size = side ? PROVING_GROUND_EAST_SMALL_BAND_UNITS : PROVING_GROUND_WEST_SMALL_BAND_UNITS;
    for (int16_t k = first; k < first + count && k < size; ++k) units.push_back(int16_t(base + k));
    return units;
}

std::vector<content_map_action> proving_ground_small_band_actions()
{
    constexpr int32_t RUN_TICKS = MAP_ACTION_FREQUENCY;
    const auto west = [](int16_t first, int16_t count) { return proving_ground_small_band_units(0, first, count); };
    const auto east = [](int16_t first, int16_t count) { return proving_ground_small_band_units(1, first, count); };
    const auto band = [](content_map_action row, int16_t identifier, uint32_t flags = SMALL_BAND_STARTED,
                          int16_t mode = _map_action_deactivates_never) {
        return numbered(std::move(row), identifier, flags, mode, RUN_TICKS);
    };
    const auto points = [](std::vector<world_point2d> at) {
        return content_points_parameter(make_tag("wayp"), std::move(at));
    };
    const int32_t middle_y = SMALL_BAND_FIRST_ROW_Y + SMALL_BAND_ROWS / 2;
    const world_point2d field = cell_middle((SMALL_BAND_WEST_X + SMALL_BAND_EAST_X) / 2, middle_y);
    std::vector<content_map_action> actions;

    // East: a leader walking two led units west across the field, two following it.
    actions.push_back(band(content_lead_action(east(0, 2), east(2, 1)[0], 1024, 2048, 4096, 0,
                               {points({field, cell_middle(SMALL_BAND_WEST_X, middle_y)})}),
        LEAD));
    actions.push_back(
        band(content_follow_action(east(3, 2),
                 {content_short_parameter(make_tag("obje"), _parameter_monster_identifier, {east(2, 1)[0]})}),
            FOLLOW));
    // West: two wander round their start, two meander between points fleeing threats.
    actions.push_back(
        band(content_wander_action(west(0, 2), cell_middle(SMALL_BAND_WEST_X, middle_y), 3 * WORLD_ONE), WANDER));
    actions.push_back(band(content_meander_action(west(2, 2),
                               {content_flag_parameter(make_tag("thre")),
                                   points({cell_middle(SMALL_BAND_WEST_X - 2, SMALL_BAND_FIRST_ROW_Y),
                                       cell_middle(SMALL_BAND_WEST_X - 2, SMALL_BAND_FIRST_ROW_Y + 4)})}),
        MEANDER));
    // East: one routs to the nearer of two exits; a lookout; a healer tending the east company.
    actions.push_back(band(content_rout_action(east(5, 1),
                               {cell_middle(SMALL_BAND_EAST_X + 6, SMALL_BAND_FIRST_ROW_Y),
                                   cell_middle(SMALL_BAND_EAST_X + 6, SMALL_BAND_FIRST_ROW_Y + 4)}),
        ROUT));
    // West: three surround the nearest enemy and charge on the fifth run.
    actions.push_back(
        band(content_surround_action(west(4, 3), {content_long_parameter(make_tag("time"), _parameter_integer, {5})}),
            SURROUND));
    actions.push_back(band(content_look_action(east(6, 1)), LOOK, SMALL_BAND_STARTED,
        _map_action_deactivates_on_successful_execution));
    actions.push_back(band(content_shaman_action(east(7, 1), east(0, 14), FIXED_ONE * 7 / 8,
                               {content_short_parameter(make_tag("fall"), _parameter_action_identifier, {LOOK})}),
        SHAMAN));
    // East: a bold harasser and a timid one.
    actions.push_back(band(content_harass_action(east(8, 1)), HARASS));
    actions.push_back(
        band(content_harass_action(east(9, 1), {content_flag_parameter(make_tag("timd"))}), TIMID_HARASS));
    // West: one made invisible at the start, hunted by two of the east's patrolling the field.
    actions.push_back(
        band(content_unit_control_action(west(7, 1), {content_byte_flag_parameter(make_tag("majk"), true)}), CLOAK,
            SMALL_BAND_STARTED, _map_action_deactivates_on_execution));
    actions.push_back(band(content_invisible_search_action(west(7, 1)[0], east(10, 2),
                               {points({field, cell_middle(SMALL_BAND_WEST_X + 2, middle_y)})}),
        SEARCH));
    // West: two assassins; east: two suicide units.
    actions.push_back(band(content_assassin_action(west(8, 2)), ASSASSINS));
    actions.push_back(band(content_suicide_action(east(12, 2)), SUICIDE));
    return actions;
}

std::vector<content_map_action> proving_ground_world_actions()
{
    std::vector<content_map_action> actions;
    // Two knots linked each way: whoever stands in one is passed to the other.
    const auto knot = [](int16_t wall, int16_t wave, int16_t other) {
        return content_world_knot_action({wall}, {wave}, 1,
            {content_long_parameter(make_tag("radi"), _parameter_world_distance, {3 * WORLD_ONE}),
                content_short_parameter(make_tag("next"), _parameter_action_identifier, {other})});
    };
    actions.push_back(numbered(knot(SOUTH_KNOT_WALL_IDENTIFIER, SOUTH_KNOT_WAVE, NORTH_KNOT), SOUTH_KNOT,
        SMALL_BAND_STARTED, _map_action_deactivates_never, MAP_ACTION_FREQUENCY));
    actions.push_back(numbered(knot(NORTH_KNOT_WALL_IDENTIFIER, NORTH_KNOT_WAVE, SOUTH_KNOT), NORTH_KNOT,
        SMALL_BAND_STARTED, _map_action_deactivates_never, MAP_ACTION_FREQUENCY));
    actions.push_back(numbered(content_wave_container_action({}), SOUTH_KNOT_WAVE));
    actions.push_back(numbered(content_wave_container_action({}), NORTH_KNOT_WAVE));
    // A west unit takes the place of an east one, with its experience and battles.
    actions.push_back(numbered(content_move_marker_action(proving_ground_small_band_units(0, 9, 1),
                                   {content_short_list_parameter(make_tag("targ"), _parameter_monster_identifier,
                                       proving_ground_small_band_units(1, 13, 1))}),
        TARGET_SWAP, _map_action_initially_active_flag, _map_action_deactivates_on_execution, TARGET_SWAP_TICKS));
    return actions;
}

std::vector<content_map_action> proving_ground_actions()
{
    std::vector<content_map_action> actions;
    for (proving_ground_contribution contribution : contributions) {
        for (content_map_action &action : contribution()) actions.push_back(std::move(action));
    }
    return actions;
}

std::vector<content_tag> demo_proving_ground_tags()
{
    content_map map = demo_map();
    map.header.flags &= ~uint32_t(_mesh_can_be_used_by_demo_flag);
    // The demo's units give way to two armies in rows of three, soldiers, archers and bomb throwers in turn.
    int16_t first_entry = NONE, entries = 0;
    for (const marker_palette_entry &entry : map.palette) {
        if (entry.type != _marker_monster) continue;
        if (entry.team_index == 0 && first_entry == NONE) first_entry = entries;
        entries += 1;
    }
    std::vector<marker_data> kept;
    for (const marker_data &marker : map.markers)
        if (marker.type != _marker_monster) kept.push_back(marker);
    map.markers = kept;
    const int32_t width = content_map_width(map);
    for (int16_t side = 0; side < 2; ++side) {
        for (int16_t k = 0; k < PROVING_GROUND_UNITS_PER_SIDE; ++k) {
            const int32_t x = (side ? EAST_X : WEST_X) + (side ? 1 : -1) * (k / ROWS), y = FIRST_ROW_Y + k % ROWS;
            const world_point2d at = cell_middle(x, y);
            marker_data marker = content_marker(_marker_monster, int16_t(first_entry + side * DEMO_UNIT_KINDS + k % 3),
                {at.x, at.y, world_distance(map.heights[size_t(y * width + x)])}, angle(side ? 32768 : 0));
            marker.identifier = proving_ground_units(side, k, 1)[0];
            // One unit of each side comes back when it falls: neither can be wiped out before the film's end.
            if (k == PROVING_GROUND_UNITS_PER_SIDE - 1) marker.flags |= _marker_respawns_flag;
            map.markers.push_back(marker);
        }
    }
    // The small bands' companies, soldiers, archers and bomb throwers in turn.
    for (int16_t side = 0; side < 2; ++side) {
        const int16_t size = side ? PROVING_GROUND_EAST_SMALL_BAND_UNITS : PROVING_GROUND_WEST_SMALL_BAND_UNITS;
        for (int16_t k = 0; k < size; ++k) {
            const int32_t x = (side ? SMALL_BAND_EAST_X : SMALL_BAND_WEST_X) + (side ? 1 : -1) * (k / SMALL_BAND_ROWS),
                          y = SMALL_BAND_FIRST_ROW_Y + k % SMALL_BAND_ROWS;
            const world_point2d at = cell_middle(x, y);
            marker_data marker = content_marker(_marker_monster, int16_t(first_entry + side * DEMO_UNIT_KINDS + k % 3),
                {at.x, at.y, world_distance(map.heights[size_t(y * width + x)])}, angle(side ? 32768 : 0));
            marker.identifier = proving_ground_small_band_units(side, k, 1)[0];
            map.markers.push_back(marker);
        }
    }
    // The linked knots' walls, numbered for the script.
    int16_t wall_entry = NONE, model_entries = 0;
    for (const marker_palette_entry &entry : map.palette) {
        if (entry.type != _marker_model) continue;
        if (entry.tag == DEMO_WALL_TAG && wall_entry == NONE) wall_entry = model_entries;
        model_entries += 1;
    }
    const struct {
        int16_t identifier;
        int32_t x, y;
    } walls[] = {{SOUTH_KNOT_WALL_IDENTIFIER, SOUTH_KNOT_X, SOUTH_KNOT_Y},
        {NORTH_KNOT_WALL_IDENTIFIER, NORTH_KNOT_X, NORTH_KNOT_Y}};
    for (const auto &wall : walls) {
        const world_point2d at = cell_middle(wall.x, wall.y);
        marker_data marker = content_marker(_marker_model, wall_entry,
            {at.x, at.y, world_distance(map.heights[size_t(wall.y * width + wall.x)])}, 16384);
        marker.location.pitch = 49152;
        marker.identifier = wall.identifier;
        map.markers.push_back(marker);
    }
    std::vector<content_tag> tags;
    if (!add_map_actions(&map, proving_ground_actions())) return tags;
    tags.push_back(make_mesh_tag(DEMO_PROVING_GROUND_TAG, "85 proving ground", map));
    return tags;
}

film_script proving_ground_film_script()
{
    film_script script;
    script.scenario_tag = DEMO_PROVING_GROUND_TAG;
    script.game_type = _game_type_local;
    script.random_seed = 0x51;
    script.player_count = 2;
    script.game_ticks = PROVING_GROUND_FILM_TICKS;
    script.frame_ticks = {1, 2};
    return script;
}

} // namespace vesk
