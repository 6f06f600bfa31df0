// player_rankings.cpp: rankings, scoring and the end of the game.
//
// Every reranking sums the unit statistics per player and team, counts the flags, scores the teams by the game's
// scoring type, eliminates teams with nothing left, decides whether the game ends and who won, and sorts players
// and teams into places. Rows are built in player and team index order and then sorted with a stable sort, so that
// equal rows keep that order on every machine.

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "sound/game_sounds.h"
#include "units/alliances.h"
#include "units/game_flags.h"
#include "units/monster_creation.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/mesh.h"

namespace vesk {

namespace {

inline constexpr tag CAMERA_TRACKING_POPUP_STRING_LIST_TAG = make_tag("inct");
// This is a bit that gets OR-ed into the current camera control flags, so bits that are already
// set survive.
inline constexpr int16_t CAMERA_OBJECT_TRACKING_FLAG = 4;
inline constexpr int16_t ELIMINATION_POPUP_SECONDS = 15;

// A count of NONE reads as zero players. The upper clamp keeps loops over this count inside arrays
// sized by MAXIMUM_PLAYERS_PER_MAP.
int16_t number_of_players()
{
    return player_data_globals.count == NONE ? int16_t(0)
                                             : std::min(player_data_globals.count, MAXIMUM_PLAYERS_PER_MAP);
}

// Clamped for the same reason: the flag counts, survivor flags and target counts below are arrays
// of MAXIMUM_TEAMS_PER_MAP entries.
int16_t number_of_teams()
{
    return std::min(get_number_of_teams(), MAXIMUM_TEAMS_PER_MAP);
}

bool game_is_over()
{
    return game_.flags & _game_is_over_flag;
}

bool scoring_is(std::initializer_list<int16_t> types)
{
    return std::find(types.begin(), types.end(), game_.scoring) != types.end();
}

// The per-row sums; players' rows add into their original team's.
template <typename row_type> void add_row_sums(row_type *row, const player_ranking_data &from)
{
    // The sums are added on top of what the row already holds, so a team row that was started from
    // the team's own score keeps it. The row's index and place are left alone.
    row->casualty_count += from.casualty_count;
    row->casualty_cost += from.casualty_cost;
    row->extant_unit_count += from.extant_unit_count;
    row->extant_cost += from.extant_cost;
    row->uncontrollable_count += from.uncontrollable_count;
    row->total_kill_count += from.total_kill_count;
    row->total_damage += from.total_damage;
    row->total_damage_taken += from.total_damage_taken;
    row->score += from.score;
}

// Rerankings call this again for teams that are already out, so it returns early for a team that
// is missing, already eliminated or without players, and once the game is over. The flag set here
// also makes later rerankings leave the team's living units out of the sums.
void eliminate_team_now(int16_t team_index)
{
    team_data *team = try_and_get_team_data(team_index);
    if (!team || game_is_over() || (team->flags & _team_has_been_eliminated_flag) || team->number_of_players == 0)
        return;
    team->flags |= _team_has_been_eliminated_flag;
    team->game_time_at_elimination = game_.game_time;
    log_message(__FILE__, __LINE__, "Team %d eliminated at game time %d", int(team_index), int(game_.game_time));
    queue_game_sound(team->number_of_players == 1 ? _game_sound_player_eliminated : _game_sound_team_eliminated);
    eliminate_units_of_losing_team(team_index);
    // What follows concerns the local player's own screen, so it is skipped when some other team
    // goes out.
    if (team_index != local_player_team_index()) return;
    if (game_.type == _game_type_networked
        && (game_preferences.flags & _game_pref_enabled_camera_tracking_by_default_flag)) {
        set_camera_control_flags(int16_t(get_camera_control_flags() | CAMERA_OBJECT_TRACKING_FLAG));
        // Without the string list tag file the index becomes NONE, and the popup strings are then
        // looked up with that index.
        const int16_t list = tag_file_exists(STRING_LIST_DEFINITION_GROUP_TAG, CAMERA_TRACKING_POPUP_STRING_LIST_TAG)
            ? string_list_tag_to_string_index(CAMERA_TRACKING_POPUP_STRING_LIST_TAG)
            : int16_t(NONE);
        set_console_popup(get_string_from_list(list, 0), get_string_from_list(list, 1), ELIMINATION_POPUP_SECONDS);
    }
    clear_limited_visibility_if_applicable();
}

// The hold is released before the end is requested. The flag scoring types set that hold in step
// 10 while count_team_flags reports that not all flags are scored.
void lift_hold_and_end_game()
{
    suspend_end_game(false);
    end_game(false);
}

// Sign of b - a: negative when a is the greater.
int greater_first(int32_t a, int32_t b)
{
    // Comparing instead of subtracting avoids overflow for values far apart. For example, 5
    // against 3 gives -1, which sorts the 5 first; callers negate the result where the smaller
    // value should lead.
    return a > b ? -1 : a < b ? 1 : 0;
}

} // namespace

// The result is handed to count_team_flags and decides how flags are counted for a scoring type.
// The minimum time of possession applies in every case, including the default.
uint32_t get_team_flag_options(int16_t scoring)
{
    switch (scoring) {
    case _game_scoring_steal_the_bacon:
    case _game_scoring_last_man_on_the_hill:
        return _count_contested_flags_flag | _use_minimum_time_of_possession_flag
            | _count_neutral_flags_as_contested_flag;
    case _game_scoring_capture_the_flag:
    case _game_scoring_balls_on_parade:
        return _count_contested_flags_flag | _return_neutral_flags_to_original_owner_flag
            | _use_minimum_time_of_possession_flag;
    case _game_scoring_king_of_the_hill:
    case _game_scoring_king_of_the_map: return _count_contested_flags_flag | _use_minimum_time_of_possession_flag;
    case _game_scoring_cattle_drive: return _score_goals_flag | _use_minimum_time_of_possession_flag;
    default: return _use_minimum_time_of_possession_flag;
    }
}

// The keys are tried in order: players on a team before those without one, captains before other
// players, more kills, then more damage. A missing player counts as teamless. Zero means a full
// tie, which the stable sort resolves by player index.
int compare_player_scores(const player_ranking_data *a, const player_ranking_data *b)
{
    const player_data *pa = try_and_get_player_data(a->player_index);
    const player_data *pb = try_and_get_player_data(b->player_index);
    const bool a_teamless = !pa || pa->team_index == NONE, b_teamless = !pb || pb->team_index == NONE;
    if (a_teamless != b_teamless) return a_teamless ? 1 : -1;
    auto captains = [](const player_data *player, int16_t index) {
        const team_data *team = player ? try_and_get_team_data(player->team_index) : nullptr;
        return team && team->captain_player_index == index;
    };
    const bool a_captain = captains(pa, a->player_index), b_captain = captains(pb, b->player_index);
    if (a_captain != b_captain) return a_captain ? -1 : 1;
    if (int order = greater_first(a->total_kill_count, b->total_kill_count)) return order;
    return greater_first(a->total_damage, b->total_damage);
}

// Teams that started without players go last, then the higher score leads, and equal scores fall
// to a tie-break that depends on the scoring type. A result of zero makes two neighbouring teams
// share a place.
int compare_team_scores(const team_ranking_data *a, const team_ranking_data *b)
{
    const team_data *ta = try_and_get_team_data(a->team_index), *tb = try_and_get_team_data(b->team_index);
    int order = 0;
    // This tests the original number of players, while elimination tests the current number, so
    // the two checks can disagree about the same team.
    const bool a_empty = !ta || ta->original_number_of_players == 0,
               b_empty = !tb || tb->original_number_of_players == 0;
    if (a_empty != b_empty) {
        order = a_empty ? 1 : -1;
    } else if (a->score != b->score) {
        order = greater_first(a->score, b->score);
    } else if (ta && tb) {
        switch (game_.scoring) {
        case _game_scoring_steal_the_bacon:
        case _game_scoring_last_man_on_the_hill:
            // With equal scores the later capture leads: a last capture at time 900 places ahead
            // of one at 600.
            order = greater_first(ta->game_time_at_last_capture, tb->game_time_at_last_capture);
            break;
        case _game_scoring_scavenger_hunt:
        case _game_scoring_flag_rally:
            // The negation reverses the order, so the team that made its last capture earlier
            // leads.
            order = -greater_first(ta->game_time_at_last_capture, tb->game_time_at_last_capture);
            break;
        case _game_scoring_territories:
        case _game_scoring_captures:
            // Three keys in turn: the larger peak of flags owned, then the peak held until later,
            // then the peak first reached earlier.
            order = greater_first(ta->maximum_number_of_flags_owned, tb->maximum_number_of_flags_owned);
            if (!order)
                order = greater_first(ta->last_game_time_at_maximum_flags_owned,
                    tb->last_game_time_at_maximum_flags_owned);
            if (!order)
                order = -greater_first(ta->game_time_at_maximum_flags_owned, tb->game_time_at_maximum_flags_owned);
            break;
        case _game_scoring_attrition:
        case _game_scoring_hunting:
            // For these two types step 5 of the reranking stores the time of a new highest score
            // in this field, so the team that got there first leads.
            order = -greater_first(ta->game_time_at_maximum_flags_owned, tb->game_time_at_maximum_flags_owned);
            break;
        case _game_scoring_cattle_drive:
        case _game_scoring_assassination:
            order = -greater_first(ta->game_time_at_last_score, tb->game_time_at_last_score);
            break;
        default: break;
        }
    }
    // A winner that is already named overrides everything above, including the score, and sorts
    // first. When neither row is the winner the computed order stands.
    const int16_t winner = game_.winning_team_index;
    if (winner != NONE && (a->team_index == winner) != (b->team_index == winner))
        order = a->team_index == winner ? -1 : 1;
    return order;
}

// Rows are indexed by player and team number until step 8 sorts them, so anything that looks up a
// row by team index must come before that. Possession time grows by a fixed period on each call,
// which ties its meaning to this running once per reranking period.
void update_player_rankings()
{
    statistics_globals_data &g = statistics_globals;
    const int16_t players = number_of_players(), teams = number_of_teams();
    const bool cooperative = game_.option_flags & _game_option_cooperative_flag;

    // 1. Per-player sums over the unit types.
    player_ranking_data sums[MAXIMUM_PLAYERS_PER_MAP] = {};
    const int16_t types = std::min<int16_t>(unit_definitions.count == NONE ? int16_t(0) : unit_definitions.count,
        MAXIMUM_UNIT_DEFINITIONS_PER_MAP);
    for (int16_t type = 0; type < types; ++type) {
        const unit_definition *unit = get_unit_definition(type);
        if (!unit || unit->player_index == NONE) continue;
        const monster_definition *kind = get_monster_definition(unit->monster_type);
        const int16_t monster_class = kind ? kind->monster_class : int16_t(NONE);
        // Ambient life and invisible observers are left out of every sum, so they cannot keep a
        // team alive either.
        if (monster_class == _monster_class_ambient_life || monster_class == _monster_class_invisible_observer)
            continue;
        const int16_t p = unit->player_index;
        // clang-format off
        if (!vassert_true(p>=0 && p<players, "player_index>=0 && player_index<get_number_of_players()")) continue;
        // clang-format on
        const player_data *player = try_and_get_player_data(p);
        if (!player) continue;
        const unit_statistics &unit_counts = g.units[type];
        // A unit type whose monster definition is missing still counts its units, kills and
        // damage, but at no cost.
        const int32_t cost = kind ? kind->cost : 0;
        player_ranking_data &sum = sums[p];
        // Units of an eliminated team stop counting as living, while its kills, casualties and
        // damage below still do.
        if (player->team_index != NONE && !team_has_been_eliminated(player->team_index)) {
            sum.extant_unit_count += unit_counts.current_count;
            sum.extant_cost += unit_counts.current_count * cost;
            sum.uncontrollable_count += unit_counts.uncontrollable_count;
        }
        sum.total_kill_count += unit_counts.kills;
        // With 10 units at the start and 7 now, there are 3 casualties; at a cost of 4 each the
        // casualty cost is 12.
        const int32_t casualties = unit_counts.initial_count - unit_counts.current_count;
        sum.casualty_count += casualties;
        sum.casualty_cost += casualties * cost;
        sum.total_damage += unit_counts.damage;
        sum.total_damage_taken += unit_counts.damage_taken;
    }

    // 2. Flags, and the team rows started from the teams' own scores.
    int16_t flag_counts[MAXIMUM_TEAMS_PER_MAP] = {};
    // This fills flag_counts for the scores below, and the returned value is kept until step 10,
    // where it decides whether the end of the game is held back.
    const bool all_flags_scored = count_team_flags(flag_counts, get_team_flag_options(game_.scoring), RERANKING_PERIOD);
    team_ranking_data *team_rows = g.team_rankings;
    std::memset(team_rows, 0, sizeof(g.team_rankings));
    // Zeroed rows would all claim to be team 0, so each row gets its index, and those past the
    // last team get NONE.
    for (int16_t t = 0; t < MAXIMUM_TEAMS_PER_MAP; ++t) team_rows[t].team_index = t < teams ? t : int16_t(NONE);
    for (int16_t t = 0; t < teams; ++t) {
        team_data *team = try_and_get_team_data(t);
        if (!team) continue;
        const int16_t count = flag_counts[t];
        team->number_of_flags_owned = count;
        // Holding any flag earns one reranking period of possession. King of the map earns it per
        // flag, so 3 flags earn three periods. Above GAMEPLAY_VERSION_172 nothing is earned during
        // the pregame.
        if (count != 0 && (!gameplay_version_above(GAMEPLAY_VERSION_172) || game_.time_state != _game_time_pregame)) {
            team->game_time_of_possession += game_.scoring == _game_scoring_king_of_the_map ? RERANKING_PERIOD * count
                                                                                            : RERANKING_PERIOD;
        }
        // A new peak sets both times, and equalling it moves only the last one. Counts of 2, 3, 3,
        // 1 leave a peak of 3, first reached at the second reranking and last held at the third.
        if (count > team->maximum_number_of_flags_owned) {
            team->maximum_number_of_flags_owned = count;
            team->game_time_at_maximum_flags_owned = game_.game_time;
            team->last_game_time_at_maximum_flags_owned = game_.game_time;
        } else if (count == team->maximum_number_of_flags_owned) {
            team->last_game_time_at_maximum_flags_owned = game_.game_time;
        }
        // This is a starting value: player scores are added in step 3, and step 5 replaces the
        // total for many scoring types.
        team_rows[t].score = team->score;
    }

    // 3. Player rows, their teams' sums, and the surviving teams.
    player_ranking_data *player_rows = g.player_rankings;
    std::memset(player_rows, 0, sizeof(g.player_rankings));
    for (int16_t p = 0; p < MAXIMUM_PLAYERS_PER_MAP; ++p) player_rows[p].player_index = p < players ? p : int16_t(NONE);
    bool surviving[MAXIMUM_TEAMS_PER_MAP] = {};
    int16_t surviving_team = NONE;
    for (int16_t p = 0; p < players; ++p) {
        const player_data *player = try_and_get_player_data(p);
        if (!player) continue;
        player_ranking_data &row = player_rows[p];
        // The copied sums carry a zero player_index, so the index has to be set again after the
        // copy.
        row = sums[p];
        row.player_index = p;
        row.score = g.sum.players[p].score;
        // Damage done to the player's own units earns nothing: 500 dealt with 80 of it against
        // himself leaves 420.
        row.total_damage -= g.sum.players[p].damage_against[p];
        // Versions below GAMEPLAY_VERSION_172 also subtract the unattributed damage the player
        // suffered.
        if (!gameplay_version_above(GAMEPLAY_VERSION_172 - 1)) row.total_damage -= g.sum.unattributed.damage_against[p];
        const int16_t original = player->original_team_index;
        // Statistics and survival go to the team the player started on, even if he has changed
        // teams since. Without a valid original team he keeps his own row but adds to no team.
        if (original < 0 || original >= teams) continue;
        add_row_sums(&team_rows[original], row);
        // Uncontrollable units are enough to stay in the game. In a deathmatch above
        // GAMEPLAY_VERSION_150, having no units left does not count as being out.
        const bool alive = row.extant_unit_count + row.uncontrollable_count > 0
            || (gameplay_version_above(GAMEPLAY_VERSION_150) && (game_.option_flags & _game_option_deathmatch_flag));
        if (player->team_index != NONE && alive && !team_has_been_eliminated(original)) {
            surviving[original] = true;
            // This keeps the first survivor found, which step 7 uses when at most one team is
            // left.
            if (surviving_team == NONE) surviving_team = original;
        }
    }

    // 4. Teams with players and nothing left are out.
    int16_t surviving_count = 0;
    for (int16_t t = 0; t < teams; ++t) {
        const team_data *team = try_and_get_team_data(t);
        if (!team || team->number_of_players == 0) continue;
        // Teams without players were skipped above, so they neither count as survivors nor get
        // eliminated. In a cooperative game the others are not eliminated here either.
        if (surviving[t]) {
            ++surviving_count;
        } else if (!cooperative && !game_is_over()) {
            eliminate_team_now(t);
        }
    }

    // 5. Team scores by scoring type.
    for (int16_t t = 0; t < teams; ++t) {
        team_data *team = try_and_get_team_data(t);
        if (!team) continue;
        team_ranking_data &row = team_rows[t];
        // For these types the peak fields take the highest score and the time it was reached, for
        // the tie-break in compare_team_scores. The score read here is the one built in steps 2
        // and 3, so this must stay ahead of the switch that may replace it.
        if (scoring_is({_game_scoring_attrition, _game_scoring_hunting})
            && uint32_t(row.score) > uint32_t(team->maximum_number_of_flags_owned)) {
            team->maximum_number_of_flags_owned = int16_t(row.score);
            team->game_time_at_maximum_flags_owned = game_.game_time;
        }
        switch (game_.scoring) {
        case _game_scoring_attrition:
            // Up to GAMEPLAY_VERSION_172 the damage is divided by 100 and truncated, so 1250 and
            // 1299 both score 12 and tie.
            row.score = gameplay_version_above(GAMEPLAY_VERSION_172) ? row.total_damage : row.total_damage / 100;
            break;
        case _game_scoring_steal_the_bacon:
        case _game_scoring_last_man_on_the_hill:
        case _game_scoring_capture_the_flag:
        case _game_scoring_balls_on_parade:
        case _game_scoring_territories:
        case _game_scoring_captures: row.score = flag_counts[t]; break;
        case _game_scoring_scavenger_hunt:
        case _game_scoring_flag_rally: row.score = team->number_of_numbered_flags_captured; break;
        case _game_scoring_king_of_the_hill:
        case _game_scoring_king_of_the_hill_krv:
        case _game_scoring_king_of_the_map: row.score = team->game_time_of_possession; break;
        case _game_scoring_custom:
            // Flags stand in for the score until use_custom_scoring is called; after that the
            // points from steps 2 and 3 are kept.
            if (!g.custom_scoring_used) row.score = flag_counts[t];
            break;
        default: break;
        }
    }

    // 6. Hunted creatures and netgame targets.
    int32_t hunted_creatures = 0, netgame_targets = 0;
    int32_t team_targets[MAXIMUM_TEAMS_PER_MAP] = {};
    if (scoring_is({_game_scoring_cattle_drive, _game_scoring_assassination, _game_scoring_hunting})) {
        for (int16_t i = 0; monster_data_globals.count != NONE && i < monster_data_globals.count; ++i) {
            const monster_data *monster = try_and_get_monster_data(i);
            // Monsters that have left the mesh no longer count, except those that have also
            // celebrated.
            if (!monster
                || ((monster->flags & _monster_has_left_the_mesh_flag)
                    && !(monster->flags & _monster_has_celebrated_flag))) {
                continue;
            }
            if (monster->extra_flags & _monster_is_hunted_creature_extra_flag) ++hunted_creatures;
            if ((monster->extra_flags & _monster_is_netgame_target_extra_flag) && monster->owner_team_index != NONE) {
                if (monster->owner_team_index >= 0 && monster->owner_team_index < MAXIMUM_TEAMS_PER_MAP)
                    ++team_targets[monster->owner_team_index];
                // The total includes each target with an owner, while the per-team count above
                // takes only owners that fit the array.
                ++netgame_targets;
                // Nothing in this function clears the flag. It lets step 10 tell a map whose
                // targets are all gone from one where none has been seen yet.
                g.netgame_targets_found_flag = true;
            }
        }
    }

    // 7. Whether the game ends now, with the scoring type's last award.
    bool ends = false;
    const int32_t actual_teams = player_globals.actual_number_of_teams;
    team_data *survivor = surviving_team == NONE ? nullptr : try_and_get_team_data(surviving_team);
    if (!game_is_over()) {
        // Alliances are broken once two teams remain, so allies have to fight it out. The game
        // ends when at most one of several teams is left, while a game with a single team goes on
        // until that team is gone.
        if (!cooperative && surviving_count == 2) {
            break_all_alliances();
        } else if (!cooperative
            && ((surviving_count <= 1 && actual_teams > 1) || (actual_teams == 1 && surviving_count == 0))) {
            ends = true;
            // Awards below go to both the team and its row, because the row was already filled
            // from the team and step 8 sorts by the row.
            team_ranking_data *row = survivor ? &team_rows[surviving_team] : nullptr;
            switch (game_.scoring) {
            case _game_scoring_attrition:
            case _game_scoring_assassination: break;
            case _game_scoring_king_of_the_hill_krv:
                // This type gives the award below only in a game of exactly two teams.
                if (actual_teams != 2) break;
                [[fallthrough]];
            case _game_scoring_king_of_the_hill:
                if (survivor) {
                    // The survivor is credited as if it held the hill to the end: 300 of
                    // possession with 200 remaining becomes 500.
                    survivor->game_time_of_possession += game_.time_remaining;
                    row->score += game_.time_remaining;
                }
                break;
            case _game_scoring_king_of_the_map:
                if (survivor) {
                    // Here the remaining time counts once for each unnumbered flag, so 200
                    // remaining and 3 flags award 600.
                    const int32_t award = game_.time_remaining * get_number_of_unnumbered_flags();
                    survivor->game_time_of_possession += award;
                    row->score += award;
                }
                break;
            case _game_scoring_cattle_drive:
                if (survivor) {
                    if (gameplay_version_above(GAMEPLAY_VERSION_171))
                        survivor->game_time_at_last_score = game_.game_time;
                    // The survivor scores its own targets that are still on the map. The team's
                    // score is narrowed to 16 bits, while the row keeps 32.
                    survivor->score = int16_t(survivor->score + team_targets[surviving_team]);
                    row->score += team_targets[surviving_team];
                }
                break;
            case _game_scoring_hunting:
                // No award is made under the krv option, nor under the anticlump option up to
                // GAMEPLAY_VERSION_171; places then follow the scores as they stand.
                if ((game_.option_flags & _game_option_uses_krv_flag)
                    || (!gameplay_version_above(GAMEPLAY_VERSION_171)
                        && (game_.option_flags & _game_option_uses_anticlump_flag))) {
                    break;
                }
                if (survivor) {
                    if (gameplay_version_above(GAMEPLAY_VERSION_171)) {
                        survivor->game_time_at_last_score = game_.game_time;
                        survivor->game_time_at_maximum_flags_owned = game_.game_time;
                    }
                    // Unlike the targets in a cattle drive, all remaining hunted creatures go to
                    // the survivor, whoever owns them.
                    survivor->score = int16_t(survivor->score + hunted_creatures);
                    row->score += hunted_creatures;
                }
                break;
            // Other types name the survivor as winner outright, and compare_team_scores then sorts
            // it first whatever its score. With no survivor the places come from the scores.
            default: game_.winning_team_index = survivor ? surviving_team : int16_t(NONE); break;
            }
        }
        // Above GAMEPLAY_VERSION_150 the game also ends, cooperative or not, when no human player
        // is left who has a team and has not been dropped. No award is given in that case.
        if (!ends && gameplay_version_above(GAMEPLAY_VERSION_150)) {
            bool someone_plays = false;
            for (int16_t p = 0; p < players && !someone_plays; ++p) {
                const player_data *player = try_and_get_player_data(p);
                someone_plays = player && player->type == _player_is_human && player->team_index != NONE
                    && !(player->flags & _player_has_been_dropped_flag);
            }
            ends = !someone_plays;
        }
    }

    // 8. Places.
    std::stable_sort(player_rows, player_rows + players,
        [](const player_ranking_data &a, const player_ranking_data &b) { return compare_player_scores(&a, &b) < 0; });
    // Sorting comes after the awards and the choice of winner, since both affect the order. From
    // here on a row's position is no longer its team index, so step 10 works from the team data
    // instead.
    std::stable_sort(team_rows, team_rows + teams,
        [](const team_ranking_data &a, const team_ranking_data &b) { return compare_team_scores(&a, &b) < 0; });
    for (int16_t t = 0; t < teams; ++t) {
        // Tied teams share a place and the next one follows without a gap: scores of 9, 7, 7 and 4
        // give places 0, 1, 1 and 2 when no tie-break separates the middle two.
        team_rows[t].place = t == 0
            ? int16_t(0)
            : int16_t(team_rows[t - 1].place + (compare_team_scores(&team_rows[t - 1], &team_rows[t]) != 0));
    }

    // 9. The end decided above, the hold on it lifted.
    if (ends) lift_hold_and_end_game();

    // 10. The scoring type's end rules, at every reranking. An end already decided is not decided again.
    const int16_t numbered_flags = get_number_of_numbered_flags();
    const int16_t unnumbered_flags = get_number_of_unnumbered_flags();
    switch (game_.scoring) {
    case _game_scoring_steal_the_bacon:
    // The end is held back while some flag is unscored, and the hold is lifted at the first
    // reranking where all are scored.
    case _game_scoring_last_man_on_the_hill: suspend_end_game(!all_flags_scored); break;
    case _game_scoring_scavenger_hunt:
    case _game_scoring_flag_rally:
        suspend_end_game(!all_flags_scored);
        for (int16_t t = 0; t < teams; ++t) {
            const team_data *team = try_and_get_team_data(t);
            if (!team) continue;
            // One flag short of the full set triggers the announcement on each reranking while
            // that lasts.
            if (team->number_of_numbered_flags_captured == numbered_flags - 1) team_is_about_to_win(t);
            // The check for a finished game is repeated for each team, so the end is not requested
            // again once it has taken effect.
            if (team->number_of_numbered_flags_captured == numbered_flags && !game_is_over()) end_game(false);
        }
        break;
    case _game_scoring_capture_the_flag:
    case _game_scoring_balls_on_parade:
        suspend_end_game(!all_flags_scored);
        for (int16_t t = 0; t < teams; ++t) {
            const team_data *team = try_and_get_team_data(t);
            // Losing the last flag puts a team out even if it still has units. The places were
            // sorted before this, so they do not reflect it until the next reranking.
            if (team && team->number_of_players > 0 && team->number_of_flags_owned == 0) eliminate_team_now(t);
        }
        break;
    case _game_scoring_territories:
    case _game_scoring_captures:
        suspend_end_game(!all_flags_scored);
        for (int16_t t = 0; t < teams; ++t) {
            const team_data *team = try_and_get_team_data(t);
            if (!team || team->number_of_flags_owned != unnumbered_flags || game_is_over()) continue;
            // Without the krv option, owning all the unnumbered flags ends the game at once,
            // overriding the hold set above. With that option the hold stays as it was set.
            if (!(game_.option_flags & _game_option_uses_krv_flag)) suspend_end_game(false);
            end_game(false);
        }
        break;
    case _game_scoring_cattle_drive:
        // The game ends once no owned targets remain, provided at least one was seen at some
        // earlier reranking.
        if (netgame_targets == 0 && g.netgame_targets_found_flag && !game_is_over()) lift_hold_and_end_game();
        break;
    case _game_scoring_assassination:
        for (int16_t t = 0; t < teams; ++t) {
            const team_data *team = try_and_get_team_data(t);
            // The target counts come from the monster scan in step 6; a team whose last target is
            // gone is out.
            if (team && team->number_of_players > 0 && team_targets[t] == 0) eliminate_team_now(t);
        }
        break;
    case _game_scoring_hunting:
        if (hunted_creatures == 0 && !game_is_over()) lift_hold_and_end_game();
        break;
    default: break;
    }
}

// This reads the places left by the last reranking, so update_player_rankings must have run first.
// A forced end has no winner, even if one was already named.
void finalize_winning_team()
{
    if (game_.forced_endgame_type != _forced_endgame_none) {
        game_.winning_team_index = NONE;
        return;
    }
    const int16_t teams = number_of_teams();
    // A winner named earlier, such as the last survivor from step 7, is kept. A negative reranking
    // countdown also leaves the result untouched.
    if (game_.winning_team_index != NONE || statistics_globals.ticks_until_reranking < 0 || teams == 0) return;
    int16_t teams_with_players = 0;
    for (int16_t t = 0; t < teams; ++t) {
        const team_data *team = try_and_get_team_data(t);
        teams_with_players += team && team->number_of_players > 0;
    }
    const team_ranking_data *rows = statistics_globals.team_rankings;
    // A shared first place leaves the winner at NONE. The tie is ignored when fewer than two teams
    // have players, so a lone team still wins.
    if (teams_with_players >= 2 && teams > 1 && rows[1].place == rows[0].place) return;
    game_.winning_team_index = rows[0].team_index;
}

void score_points(int16_t team_index, int32_t point_delta)
{
    team_data *team = try_and_get_team_data(team_index);
    if (!team) return;
    team->score = int16_t(team->score + point_delta);
    // Losing points does not move the time of the last score, which breaks ties in cattle drive
    // and assassination.
    if (point_delta > 0) team->game_time_at_last_score = game_.game_time;
}

// Setting the same score again changes nothing, so the scoring time survives repeated calls. In
// contrast to score_points, a lowered score does move that time.
void set_points(int16_t team_index, int32_t new_score)
{
    vassert(gameplay_version_above(GAMEPLAY_VERSION_172), "get_game_play_version() > GAMEPLAY_VERSION_172");
    team_data *team = try_and_get_team_data(team_index);
    if (!team || team->score == int16_t(new_score)) return;
    team->score = int16_t(new_score);
    team->game_time_at_last_score = game_.game_time;
}

// From the next reranking on, step 5 stops replacing custom scores with flag counts.
void use_custom_scoring()
{
    vassert(gameplay_version_above(GAMEPLAY_VERSION_172), "get_game_play_version() > GAMEPLAY_VERSION_172");
    statistics_globals.custom_scoring_used = true;
}

void eliminate_team(int16_t team_index)
{
    eliminate_team_now(team_index);
}

// Only the figures for living units are zeroed; casualties, kills, damage and score remain in the
// rows.
void mark_extant_units_as_eliminated(int16_t team_index)
{
    auto clear = [](auto &row) {
        row.extant_unit_count = 0;
        row.extant_cost = 0;
        row.uncontrollable_count = 0;
    };
    // Unused team rows hold NONE as their index, so a team index of NONE must be kept from
    // matching them.
    for (team_ranking_data &row : statistics_globals.team_rankings)
        if (row.team_index == team_index && team_index != NONE) clear(row);
    for (int16_t p = 0; p < number_of_players(); ++p) {
        const player_data *player = try_and_get_player_data(p);
        if (player && player->team_index == team_index) clear(statistics_globals.player_rankings[p]);
    }
}

// Custom scoring has its name in the map's own description strings, as entry 0. Other types use
// the scoring value as an index into the shared list of names.
const char *get_game_scoring_string()
{
    if (game_.scoring == _game_scoring_custom) {
        const mesh_header *header = get_mesh_header();
        return get_string_from_list(header ? header->map_description_string_index : int16_t(NONE), 0);
    }
    return get_string_from_list(statistics_globals.netgame_names_string_list_index, game_.scoring);
}

// This follows the same scheme as the scoring name, with the custom rules text in entry 1 of the
// map's description strings.
const char *get_game_rules_string()
{
    if (game_.scoring == _game_scoring_custom) {
        const mesh_header *header = get_mesh_header();
        return get_string_from_list(header ? header->map_description_string_index : int16_t(NONE), 1);
    }
    return get_string_from_list(statistics_globals.netgame_rules_string_list_index, game_.scoring);
}

} // namespace vesk
