// endgame_action_proc.cpp: "endg" and "end2": the script declares the winning team and ends the game.

#include "game/game.h"
#include "game/upcalls.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "units/monsters.h"
#include "units/player_statistics.h"

namespace vesk {

namespace {

// Two procedures settle the winner in game_ and then call end_game, after which the winning team's
// units may be marked and a debug line written. They differ in what blocks them: the first stops
// once team 0 has won, the second once the end state is no longer unresolved. Marking and logging
// read the winning team from game_, so they have to follow its assignment.
constexpr field_tag _endgame_field_name_light_victory = make_tag("ligh");
constexpr field_tag _endgame_field_name_failed = make_tag("fail");
constexpr field_tag _endgame_field_name_no_celebration = make_tag("noce");
constexpr field_tag _endgame_field_name_winning_team_index = make_tag("team");
constexpr field_tag _endgame_field_name_suspend = make_tag("susp");

// With "noce" the winners' units are marked as having celebrated already.
void apply_no_celebration(int16_t action_index)
{
    if (!map_action_has_flag(action_index, _endgame_field_name_no_celebration)) return;
    for (int16_t index = 0; monster_data_globals.count != NONE && index < monster_data_globals.count; ++index) {
        monster_data *monster = try_and_get_monster_data(index);
        if (monster && monster->owner_team_index == game_.winning_team_index)
            monster->flags |= _monster_has_celebrated_flag;
    }
}

void write_victory_line(int16_t action_index)
{
    map_action_debug(action_index, "team %d victory (endgame_state==#%d", (int)game_.winning_team_index,
        (int)game_.endgame_state);
}

} // namespace

uint32_t endgame_action_proc(int16_t action_index)
{
    // A light victory is final; a dark one may still be overturned by a later trigger.
    if (game_.winning_team_index == 0) return 0;
    bool light = map_action_has_flag(action_index, _endgame_field_name_light_victory);
    game_.winning_team_index = light ? 0 : 1;
    force_player_statistics_update();
    end_game(false);
    if (light) {
        // Set after end_game, so this value is the one that stands. For team 1 the state is left
        // as end_game leaves it.
        game_.endgame_state = map_action_has_flag(action_index, _endgame_field_name_failed)
            ? _endgame_failed_victory
            : _endgame_successful_victory;
    }
    apply_no_celebration(action_index);
    write_victory_line(action_index);
    return 0;
}

uint32_t custom_endgame_action_proc(int16_t action_index)
{
    if (game_.endgame_state != _endgame_unresolved) return 0;
    int32_t team = 0;
    // Without a "team" value the winning team already in game_ is kept.
    if (get_indexed_long_integer_parameter(action_index, _endgame_field_name_winning_team_index, _parameter_integer,
            &team, 0)) {
        game_.winning_team_index = int16_t(team);
    }
    // With "susp" the winner is recorded but end_game is not called. A later trigger without the
    // flag lifts the suspension and ends the game.
    if (map_action_has_flag(action_index, _endgame_field_name_suspend)) {
        suspend_end_game(true);
        return 0;
    }
    suspend_end_game(false);
    force_player_statistics_update();
    end_game(false);
    apply_no_celebration(action_index);
    write_victory_line(action_index);
    return 0;
}

} // namespace vesk
