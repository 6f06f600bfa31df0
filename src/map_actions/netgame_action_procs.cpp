// netgame_action_procs.cpp: "goal", "plan", "ngty", "plyc" and "scor": goal lines, tests of a network game's clock,
// scoring, leader and players, and a score the map keeps itself.

#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "units/game_flags.h"
#include "units/player_statistics.h"
#include "units/players.h"

namespace vesk {

namespace {

// Reads an action's settings by tag and either hands them to the game's rules or answers a
// question about the game in progress with the success flag or 0. The clock, game type and player
// count tests treat an absent setting as no test, so an action with none of them succeeds. The
// scoring action changes points first and then reports the scores back into the script's own
// result field. The procedures share no state of their own; they depend on game_, the gameplay
// version and the team and player tables, read afresh at each call.
constexpr int32_t MAXIMUM_DESIRED_SCORING_TYPES = 10;
// Vertices past this number are dropped, not refused: a polygon of 70 points makes a goal of its
// first 64.
constexpr int32_t MAXIMUM_GOAL_VERTICES = 64;
constexpr int32_t MAXIMUM_SCORED_TEAMS = 16;

constexpr field_tag _goal_field_name_team_index = make_tag("team");
constexpr field_tag _goal_field_name_polygon = make_tag("poly");
constexpr field_tag _netgame_time_field_name_planning_time_over = make_tag("plan");
constexpr field_tag _netgame_time_field_name_sudden_death = make_tag("deth");
constexpr field_tag _netgame_time_field_name_game_over = make_tag("over");
constexpr field_tag _netgame_time_field_name_time_remaining_less_than = make_tag("time");
constexpr field_tag _game_type_field_name_desired_scoring_types = make_tag("type");
constexpr field_tag _game_type_field_name_team_winning = make_tag("team");
constexpr field_tag _game_type_field_name_team_winning_minimum_score = make_tag("scor");
constexpr field_tag _game_type_field_name_team_winning_can_tie = make_tag("ties");
constexpr field_tag _game_type_field_name_patch_version_greater_than_equal_to = make_tag("patc");
constexpr field_tag _player_count_field_name_team_count_equal = make_tag("tc_=");
constexpr field_tag _player_count_field_name_team_count_less_than = make_tag("tc_<");
constexpr field_tag _player_count_field_name_team_count_greater_than = make_tag("tc_>");
constexpr field_tag _player_count_field_name_player_count_equal = make_tag("pc_=");
constexpr field_tag _player_count_field_name_player_count_less_than = make_tag("pc_<");
constexpr field_tag _player_count_field_name_player_count_greater_than = make_tag("pc_>");
constexpr field_tag _player_count_field_name_count_team_players_only = make_tag("team");
constexpr field_tag _score_field_name_teams = make_tag("team");
constexpr field_tag _score_field_name_set = make_tag("sets");
constexpr field_tag _score_field_name_add = make_tag("adds");
constexpr field_tag _score_field_name_result = make_tag("scor");

constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;

bool read_integer(int16_t action_index, field_tag field_name, int32_t *value)
{
    return get_indexed_long_integer_parameter(action_index, field_name, _parameter_integer, value, 0);
}

// The three comparisons of a count against the action's "=", "<" and ">" settings; any is a test.
bool count_passes(int16_t action_index, int32_t count, const field_tag (&names)[3], bool *tested)
{
    // With no setting present the answer stays true and tested keeps the caller's value. It is
    // only ever raised here, so a caller that makes two rounds has to lower it in between.
    bool passes = true;
    for (int32_t k = 0; k < 3; ++k) {
        int32_t n;
        if (!read_integer(action_index, names[k], &n)) continue;
        *tested = true;
        // k follows the order of names, so a caller's array must list "=", "<" and ">" in that
        // order. The settings that are present must all hold: a count of 3 passes "<" 4 with ">"
        // 1, and fails once "=" 2 is added.
        bool ok = k == 0 ? count == n : k == 1 ? count < n : count > n;
        passes = passes && ok;
    }
    return passes;
}

} // namespace

// Returns 0 on every path, even after new_goal, so the action never reports success. Team and
// polygon are both required; without either, no goal is made.
uint32_t goal_action_proc(int16_t action_index)
{
    int32_t team;
    map_action_parameter polygon;
    if (!read_integer(action_index, _goal_field_name_team_index, &team)
        || !get_map_action_parameter(&polygon, action_index, 0, _goal_field_name_polygon, _parameter_world_point2d)) {
        return 0;
    }
    world_point2d vertices[MAXIMUM_GOAL_VERTICES];
    int32_t count = polygon.count < MAXIMUM_GOAL_VERTICES ? polygon.count : MAXIMUM_GOAL_VERTICES;
    const void *elements = extract_parameter_array_address(&polygon);
    if (!elements) return 0;
    memcpy(vertices, elements, size_t(count) * sizeof(world_point2d));
    new_goal(int16_t(team), int16_t(count), vertices);
    return 0;
}

// Each flag set on the action adds a condition, and all of them must hold. The remaining time is
// checked last and can only turn the answer to 0.
uint32_t netgame_time_action_proc(int16_t action_index)
{
    bool ok = true;
    if (map_action_has_flag(action_index, _netgame_time_field_name_planning_time_over))
        ok = game_.time_state != _game_time_pregame;
    if (map_action_has_flag(action_index, _netgame_time_field_name_sudden_death))
        ok = ok && game_.time_state == _game_time_suspended_ending;
    if (map_action_has_flag(action_index, _netgame_time_field_name_game_over))
        ok = ok && game_.time_state == _game_time_ending;
    int32_t seconds;
    // Equality passes: 60 seconds make a limit of 1800, so a time_remaining of 1800 succeeds and
    // 1801 does not.
    if (read_integer(action_index, _netgame_time_field_name_time_remaining_less_than, &seconds)
        && seconds * 30 < game_.time_remaining) {
        return 0;
    }
    return ok ? SUCCEEDED : 0;
}

uint32_t game_type_action_proc(int16_t action_index)
{
    bool ok = true;
    int32_t types[MAXIMUM_DESIRED_SCORING_TYPES];
    int32_t type_count = get_combined_map_action_parameter(action_index, _game_type_field_name_desired_scoring_types,
        _parameter_integer, types, MAXIMUM_DESIRED_SCORING_TYPES);
    // One listed type equal to game_.scoring is enough; an empty list leaves the question out.
    if (type_count > 0) {
        ok = false;
        for (int32_t k = 0; k < type_count; ++k) ok = ok || types[k] == game_.scoring;
    }
    // 0 serves a script that sets no minimum, and it still turns away a leader whose score is
    // negative.
    int32_t minimum_score = 0;
    read_integer(action_index, _game_type_field_name_team_winning_minimum_score, &minimum_score);
    int32_t team;
    if (read_integer(action_index, _game_type_field_name_team_winning, &team)) {
        ok = false;
        bool ties = map_action_has_flag(action_index, _game_type_field_name_team_winning_can_tie);
        const team_ranking_data *rankings = get_team_rankings();
        int16_t teams = get_number_of_teams();
        // Only rows with place 0, the leaders, count. If teams 1 and 2 share it and the script
        // asks for team 1, the tie setting decides: with it team 2's row is passed over, without
        // it that row makes the answer false whichever of the two comes first. Without rankings
        // the loop doesn't run and the answer stays false.
        for (int16_t row = 0; rankings && row < teams; ++row) {
            if (rankings[row].place != 0) continue;
            if (rankings[row].team_index == team) {
                if (rankings[row].score >= minimum_score) ok = true;
            } else if (!ties) {
                ok = false;
                break;
            }
        }
    }
    int32_t patch;
    if (read_integer(action_index, _game_type_field_name_patch_version_greater_than_equal_to, &patch)) {
        // The level is the number of whole hundreds above 1000, and levels under 5 are raised to
        // 5. Version 1300 gives 3, becomes 5, and so meets a patch of 5 but not of 6; version 1700
        // gives 7.
        int32_t level = (current_gameplay_version - 1000) / 100;
        vassert(level >= 0, "version >= 0");
        if (current_gameplay_version <= 1801 && level < 5) level = 5;
        if (patch > level) return 0;
    }
    return ok ? SUCCEEDED : 0;
}

uint32_t player_count_action_proc(int16_t action_index)
{
    static constexpr field_tag team_tests[3] = {_player_count_field_name_team_count_equal,
        _player_count_field_name_team_count_less_than, _player_count_field_name_team_count_greater_than};
    static constexpr field_tag player_tests[3] = {_player_count_field_name_player_count_equal,
        _player_count_field_name_player_count_less_than, _player_count_field_name_player_count_greater_than};
    bool tested = false;
    // A failed team test ends the call before any player is counted.
    if (!count_passes(action_index, get_number_of_teams(), team_tests, &tested)) return 0;

    int32_t team = NONE;
    // The version comes first in the test, so up to 1510 the team setting isn't read and the
    // humans of every team count.
    bool by_team = current_gameplay_version > 1510
        && read_integer(action_index, _player_count_field_name_count_team_players_only, &team);
    int32_t humans = 0;
    for (int16_t index = 0; player_data_globals.count != NONE && index < player_data_globals.count; ++index) {
        const player_data *player = try_and_get_player_data(index);
        if (player && player->type == _player_is_human && (!by_team || player->team_index == team)) humans += 1;
    }
    // The team tests may have raised this; lowered here, it speaks for the player tests alone.
    tested = false;
    bool passes = count_passes(action_index, humans, player_tests, &tested);
    return !tested || passes ? SUCCEEDED : 0;
}

uint32_t custom_scoring_action_proc(int16_t action_index)
{
    // Three kinds of scoring go straight on, custom scoring is requested again at each run, and
    // any other kind returns 0 before a score is touched.
    switch (game_.scoring) {
    case _game_scoring_cattle_drive:
    case _game_scoring_assassination:
    case _game_scoring_hunting: break;
    case _game_scoring_custom: use_custom_scoring(); break;
    default: return 0;
    }
    int32_t listed[MAXIMUM_SCORED_TEAMS * 4];
    map_action_parameter teams_parameter;
    if (!get_map_action_parameter(&teams_parameter, action_index, 0, _score_field_name_teams, _parameter_integer))
        return SUCCEEDED;
    int32_t listed_count = teams_parameter.count < int16_t(MAXIMUM_SCORED_TEAMS * 4) ? teams_parameter.count
                                                                                     : MAXIMUM_SCORED_TEAMS * 4;
    const void *elements = extract_parameter_array_address(&teams_parameter);
    if (!elements) return SUCCEEDED;
    memcpy(listed, elements, size_t(listed_count) * sizeof(int32_t));
    int16_t teams[MAXIMUM_SCORED_TEAMS];
    int32_t team_count = 0;
    // Keeps each valid team once, in the order first listed: 3, 3, 20, -1, 0 becomes 3, 0. Valid
    // numbers run from 0 to 15 and none repeats, so teams can't outgrow its 16 places and no team
    // gets its points twice.
    for (int32_t k = 0; k < listed_count; ++k) {
        if (listed[k] < 0 || listed[k] >= MAXIMUM_SCORED_TEAMS) continue;
        bool seen = false;
        for (int32_t j = 0; j < team_count; ++j) seen = seen || teams[j] == listed[k];
        if (!seen) teams[team_count++] = int16_t(listed[k]);
    }
    int32_t value;
    // Set runs before add, so with both present the added points go on top of the set value.
    if (read_integer(action_index, _score_field_name_set, &value)) {
        for (int32_t k = 0; k < team_count; ++k) set_points(teams[k], value);
    }
    if (read_integer(action_index, _score_field_name_add, &value)) {
        for (int32_t k = 0; k < team_count; ++k) score_points(teams[k], value);
    }
    if (team_count == 0) return SUCCEEDED;
    map_action_parameter result;
    if (!get_map_action_parameter(&result, action_index, _return_empty_arrays_flag, _score_field_name_result,
            _parameter_integer)) {
        return SUCCEEDED;
    }
    int32_t scores[MAXIMUM_SCORED_TEAMS];
    // The scores line up with the filtered teams, not with the script's own list, and are read
    // after set and add. A team without data reports 0.
    for (int32_t k = 0; k < team_count; ++k) {
        const team_data *data = try_and_get_team_data(teams[k]);
        scores[k] = data ? data->score : 0;
    }
    set_map_action_parameter(&result, int16_t(team_count), scores);
    return SUCCEEDED;
}

} // namespace vesk
