// player_statistics.cpp: statistics, rankings and game results.

#include "units/player_statistics.h"

#include "foundation/errors.h"
#include "game/game.h"
#include "render/render_rasterize.h"
#include "units/players.h"

namespace vesk {

// Least version: player statistics are not built yet, so there is nothing to set up.
void initialize_player_statistics()
{
    register_postrasterization_effect(1, rasterize_rankings);
}

} // namespace vesk

namespace vesk {

namespace {

// Least version: of the statistics only the unit counts are kept and the damage credits recorded; players'
// statistics, rankings and scoring come with the statistics issue.
struct {
    unit_statistics units[MAXIMUM_UNIT_STATISTICS];
    damage_statistics_call damage_calls[64];
    int32_t damage_call_count;
} statistics_globals;

unit_statistics *unit_statistics_of(int16_t unit_type)
{
    // clang-format off
    if (!vassert_true(unit_type>=0 && unit_type<MAXIMUM_UNIT_STATISTICS, "unit_type %d not in (0, %d]",
            (int)unit_type, (int)MAXIMUM_UNIT_STATISTICS))
        return nullptr;
    // clang-format on
    return &statistics_globals.units[unit_type];
}

} // namespace

void initialize_player_statistics_for_new_map()
{
    statistics_globals = {};
}

const unit_statistics *get_unit_statistics(int16_t unit_type)
{
    if (unit_type < 0 || unit_type >= MAXIMUM_UNIT_STATISTICS) return nullptr;
    return &statistics_globals.units[unit_type];
}

// Least version: the call is recorded for its callers' tests; players' scores are not kept yet.
void adjust_damage_statistics(int16_t aggressor_unit_type, int16_t target_monster_index, int32_t damage, boolean died,
    boolean netgame_target, boolean ambient_life, boolean adjust_damage, boolean scoring_hack)
{
    int32_t &count = statistics_globals.damage_call_count;
    if (count < 64) {
        statistics_globals.damage_calls[count++] = {aggressor_unit_type, target_monster_index, damage, died,
            netgame_target, ambient_life, adjust_damage, scoring_hack};
    }
}

int32_t get_recorded_damage_statistics(const damage_statistics_call **calls)
{
    *calls = statistics_globals.damage_calls;
    return statistics_globals.damage_call_count;
}

void adjust_unit_statistics(int16_t unit_type, int32_t delta_count, int32_t delta_vitality)
{
    if (unit_statistics *statistics = unit_statistics_of(unit_type)) {
        statistics->initial_count += delta_count;
        statistics->current_count += delta_count;
        statistics->initial_vitality += delta_vitality;
        statistics->current_vitality += delta_vitality;
    }
}

void adjust_unit_statistics_for_uncontrollability(int16_t unit_type, int32_t delta_count)
{
    if (unit_statistics *statistics = unit_statistics_of(unit_type)) statistics->uncontrollable_count += delta_count;
}

// Least version: players' statistics are not built yet, so there is nothing else to run or free.

void dispose_player_statistics_from_old_map()
{
}

void update_player_statistics()
{
}

// Least version: no rankings are computed yet, so no team is first and the winner stays as it is.
void finalize_winning_team()
{
}

// Least version: the team's score is kept on its record; the rankings that read it come with the statistics.
void score_points(int16_t team_index, int32_t point_delta)
{
    team_data *team = try_and_get_team_data(team_index);
    if (!team) return;
    team->score = int16_t(team->score + point_delta);
    if (point_delta > 0) team->game_time_at_last_score = game_.game_time;
}

} // namespace vesk

namespace vesk {

// Least version: the rankings overlay is not built yet, so a frame shows none.
void rasterize_rankings(view_data *)
{
}

} // namespace vesk
