// demo_flag_films.cpp: the demo valley set for team games and the capture-the-flag and king-of-the-hill films.

#include "content/demo_flag_films.h"

#include "content/demo_content.h"
#include "content/demo_projectiles.h"
#include "content/demo_scenery.h"
#include "content/map_action_writer.h"
#include "content/object_writer.h"
#include "content/projectile_writer.h"
#include "content/scenery_writer.h"
#include "content/string_list_writer.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "units/monster_commands.h"
#include "world/markers.h"
#include "world/projectiles.h"

namespace vesk {

namespace {

world_point2d cell_middle(int32_t x, int32_t y)
{
    return {x * WORLD_ONE + WORLD_ONE / 2, y * WORLD_ONE + WORLD_ONE / 2};
}

tag numbered_banner_tag(int16_t number)
{
    return DEMO_NUMBERED_BANNER_SCENERY_TAG + tag(number);
}

// A side's goal line runs the valley's length at its column, drawn so that the side's own back lies beyond it.
content_map_action goal_action(int16_t team, int32_t column, int32_t height)
{
    content_map_action action;
    action.tag = make_tag("goal");
    action.flags = _map_action_initially_active_flag | _map_action_no_initial_delay_flag;
    const world_point2d south = cell_middle(column, 0), north = cell_middle(column, height - 1);
    action.parameters.push_back(content_long_parameter(make_tag("team"), _parameter_integer, {team}));
    action.parameters.push_back(team == 0 ? content_point2d_parameter(make_tag("poly"), {north, south})
                                          : content_point2d_parameter(make_tag("poly"), {south, north}));
    return action;
}

// The whole of the side's living units given a movement order through the cells, as its captain gives it.
void move_team(int16_t team, std::initializer_list<world_point2d> cells, int16_t flags, int16_t formation)
{
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int16_t count = get_team_units(team, units, int16_t(std::size(units)));
    command_movement_data movement = {};
    movement.flags = int16_t(flags | 1 << _command_movement_formation_bit);
    movement.formation_index = formation;
    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_MONSTER];
    int16_t waypoint_count = 0;
    for (const world_point2d &cell : cells) {
        if (waypoint_count < MAXIMUM_WAYPOINTS_PER_MONSTER) waypoints[waypoint_count++] = cell_middle(cell.x, cell.y);
    }
    give_team_movement_order(team, &movement, count, units, waypoint_count, waypoints);
}

constexpr int16_t RUN = 1 << _command_movement_run_bit;
constexpr int16_t LOOP = 1 << _command_movement_loop_bit;

// Both films: a local game of the flag valley, its human player captaining the west side and the computer the east.
film_script flag_film_script(int16_t scoring, uint32_t seed)
{
    film_script script;
    script.scenario_tag = DEMO_FLAG_MAP_TAG;
    script.game_type = _game_type_local;
    script.random_seed = seed;
    script.player_count = 2;
    script.scoring = scoring;
    script.frame_ticks = {1, 2, 3, 2, 1, 3, 3, 1};
    return script;
}

} // namespace

bool add_demo_flags(content_map *map)
{
    // Every side's units may be veterans: a continuation brings back the survivors of the game before.
    for (marker_palette_entry &entry : map->palette) {
        if (entry.type == _marker_monster) entry.flags |= uint16_t(1u << _marker_palette_may_use_veterans_bit);
    }
    for (int16_t team = 0; team < 2; ++team) {
        add_flag_to_map(map, DEMO_TEAM_BANNER_SCENERY_TAG, team,
            cell_middle(DEMO_TEAM_BANNER_CELLS[team][0], DEMO_TEAM_BANNER_CELLS[team][1]));
    }
    add_flag_to_map(map, DEMO_HILL_BANNER_SCENERY_TAG, NONE, cell_middle(DEMO_HILL_BANNER_X, DEMO_HILL_BANNER_Y));
    // The rally's numbers lie along the valley's middle, the token by the pond's northern shore.
    const int32_t numbered[DEMO_NUMBERED_BANNERS][2] = {{24, 40}, {42, 40}, {50, 26}};
    for (int16_t number = 0; number < DEMO_NUMBERED_BANNERS; ++number) {
        add_flag_to_map(map, numbered_banner_tag(number), NONE, cell_middle(numbered[number][0], numbered[number][1]));
    }
    add_flag_to_map(map, DEMO_NUMBERED_TOKEN_SCENERY_TAG, NONE, cell_middle(36, 24));
    const int32_t height = content_map_height(*map);
    return add_map_actions(map,
        {goal_action(0, DEMO_GOAL_COLUMNS[0], height), goal_action(1, DEMO_GOAL_COLUMNS[1], height)});
}

std::vector<content_tag> demo_flag_tags()
{
    std::vector<content_tag> tags;
    auto banner = [](int16_t scoring, int16_t number) {
        return content_banner_flag_definition(DEMO_SCENERY_EXTRAS_REFERENCE_TAG, DEMO_SCENERY_OBJECT_TAG,
            _demo_sequence_banner, scoring, number);
    };
    tags.push_back(make_scenery_definition_tag(DEMO_TEAM_BANNER_SCENERY_TAG, "demo team banner",
        banner(_game_scoring_capture_the_flag, NONE)));
    tags.push_back(make_scenery_definition_tag(DEMO_HILL_BANNER_SCENERY_TAG, "demo hill banner",
        banner(_game_scoring_king_of_the_hill, NONE)));
    for (int16_t number = 0; number < DEMO_NUMBERED_BANNERS; ++number) {
        const std::string name = "demo rally banner " + std::to_string(number + 1);
        tags.push_back(make_scenery_definition_tag(numbered_banner_tag(number), name.c_str(),
            banner(_game_scoring_flag_rally, number)));
    }
    tags.push_back(make_scenery_definition_tag(DEMO_NUMBERED_TOKEN_SCENERY_TAG, "demo rally token",
        content_token_flag_definition(DEMO_SCENERY_EXTRAS_REFERENCE_TAG, DEMO_SCENERY_OBJECT_TAG, _demo_sequence_item,
            _game_scoring_flag_rally, DEMO_FLAG_TOKEN_PROJECTILE_TAG, DEMO_NUMBERED_BANNERS)));
    // The token lies as a dormant projectile that units kick about; it is no item, so nobody picks it up.
    projectile_definition token = *get_default_projectile_definition();
    token.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    token.object_tag = DEMO_CHUNK_OBJECT_TAG;
    token.sequence_indexes[_projectile_sequence_in_flight] = _demo_item_sequence;
    token.flags = _projectile_becomes_dormant_at_rest_flag;
    token.projectile_class = _projectile_class_nonlethal_object;
    token.detonation_frequency = 0;
    tags.push_back(make_projectile_tag(DEMO_FLAG_TOKEN_PROJECTILE_TAG, "demo flag token", token));
    return tags;
}

std::vector<content_tag> demo_flag_map_tags()
{
    content_map map = demo_map();
    map.header.flags &= ~uint32_t(_mesh_can_be_used_by_demo_flag);
    map.header.map_description_string_list_tag = DEMO_FLAG_MAP_DESCRIPTION_TAG;
    std::vector<content_tag> tags = demo_flag_tags();
    // Without its goal lines the map is left out: its films then fail to start rather than play other rules.
    if (add_demo_flags(&map)) tags.push_back(make_mesh_tag(DEMO_FLAG_MAP_TAG, "85 demo flag map", map));
    tags.push_back(make_string_list_tag(DEMO_FLAG_MAP_DESCRIPTION_TAG, "demo flag map description",
        {DEMO_FLAG_MAP_NAME, "Capture the flag, king of the hill"}));
    return tags;
}

film_script make_capture_the_flag_film_script()
{
    film_script script = flag_film_script(_game_scoring_capture_the_flag, 0xC7F);
    script.until_game_over = true;
    script.game_ticks = 6000;
    script.after_frame = [](int32_t frame) {
        // The sides meet between their starts; then the east side marches off round the pond, and the west side
        // runs for the east side's banner.
        if (frame == 150) move_team(1, {{40, 22}, {30, 14}, {40, 8}, {50, 14}}, LOOP, 2);
        if (frame == 160) {
            move_team(0, {{DEMO_TEAM_BANNER_CELLS[1][0] - 1, DEMO_TEAM_BANNER_CELLS[1][1]}}, RUN, 0);
        }
    };
    return script;
}

film_script make_king_of_the_hill_film_script()
{
    film_script script = flag_film_script(_game_scoring_king_of_the_hill, 0x4B07);
    script.until_game_over = true;
    script.time_limit = DEMO_KING_OF_THE_HILL_TICKS;
    script.game_ticks = DEMO_KING_OF_THE_HILL_TICKS + 600;
    script.option_flags = _game_option_continuation_flag | _game_option_allow_veterans_flag;
    script.after_frame = [](int32_t frame) {
        if (frame == 1) {
            move_team(0, {{DEMO_HILL_BANNER_X, DEMO_HILL_BANNER_Y + 1}}, RUN, 0);
            move_team(1, {{54, 44}, {56, 54}, {48, 56}}, LOOP, 2);
        }
        if (frame == 700) move_team(1, {{DEMO_HILL_BANNER_X, DEMO_HILL_BANNER_Y}}, RUN, 2);
    };
    return script;
}

} // namespace vesk
