// player_statistics.cpp: statistics samples, unit statistics and the permanent rankings.
//
// Damage and kills are credited in scaled units (a unit's whole vitality is worth its kind's cost x 256), per
// player into the current time sample and the sum, and per unit type. Tables are indexed by player index and unit
// type from the unit records: an index outside them is reported and writes nothing.

#include "units/player_statistics.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "render/render_rasterize.h"
#include "sound/game_sounds.h"
#include "units/game_statistics.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/postgame_reports.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/objects.h"

namespace vesk {

// Keeps the running numbers of one map and the standings that carry over between maps, all in this
// one global record. A new map clears its tables and opens the first sample; damage, kills and
// scores then go to both the current sample and the sum, while the per-tick update moves the
// sample clock, triggers reranking and, once the game is over, folds the result into the permanent
// rankings. The order of calls matters: a map's statistics must be disposed of before the next
// map's are initialized or the old ones revived. Disposal only drops the live flag, so the numbers
// stay readable until the next map clears them.
statistics_globals_data statistics_globals = {};

namespace {

inline constexpr tag NETGAME_NAMES_STRING_LIST_TAG = make_tag("innn");
inline constexpr tag NETGAME_ENDINGS_STRING_LIST_TAG = make_tag("inne");
inline constexpr tag NETGAME_RULES_STRING_LIST_TAG = make_tag("innr");

// What other modules' tests read of the damage credits; not game state.
struct {
    damage_statistics_call calls[64];
    int32_t count;
} damage_recorder;

// A count of NONE is read as zero, so loops over players simply do not run.
int16_t number_of_players()
{
    return player_data_globals.count == NONE ? int16_t(0) : player_data_globals.count;
}

bool player_index_is_valid(int16_t player_index)
{
    return player_index >= 0 && player_index < number_of_players() && player_index < MAXIMUM_PLAYERS_PER_MAP;
}

// Returns null after reporting a bad type, so callers test the pointer before they write.
unit_statistics *unit_statistics_of(int16_t unit_type)
{
    // clang-format off
    if (!vassert_true(unit_type>=0 && unit_type<MAXIMUM_UNIT_DEFINITIONS_PER_MAP, "unit_type %d not in (0, %d]",
            (int)unit_type, (int)MAXIMUM_UNIT_DEFINITIONS_PER_MAP))
        return nullptr;
    // clang-format on
    return &statistics_globals.units[unit_type];
}

statistics_sample *current_sample()
{
    // The clamp keeps the index inside the table even while the count is still 0, as it is in a
    // freshly cleared record; a count of 1 gives samples[0] and 20 gives samples[19].
    const int16_t count = std::clamp<int16_t>(statistics_globals.number_of_samples, 1, MAXIMUM_NUMBER_OF_SAMPLES);
    return &statistics_globals.samples[count - 1];
}

// A list the map's data may lack: none is no error.
int16_t optional_string_list(tag list)
{
    return tag_file_exists(STRING_LIST_DEFINITION_GROUP_TAG, list) ? string_list_tag_to_string_index(list)
                                                                   : int16_t(NONE);
}

int16_t team_of_player(int16_t player_index)
{
    // NONE comes back both for no player and for a player whose data cannot be found, so two such
    // lookups compare as equal.
    const player_data *player = player_index == NONE ? nullptr : try_and_get_player_data(player_index);
    return player ? player->team_index : int16_t(NONE);
}

// Each player of the new map finds its entry of the last map by its identifier, or starts a fresh one.
void adjust_permanent_player_rankings()
{
    statistics_globals_data &g = statistics_globals;
    // The new rows are built aside because old and new share one table in different orders: the
    // old rows may be sorted by score, the new ones go by player index. With old identifiers 70,
    // 50 and new players 50, 70, old row 1 goes to next[0] and old row 0 to next[1].
    permanent_player_ranking_data next[MAXIMUM_PLAYERS_PER_MAP] = {};
    const int16_t count = std::min<int16_t>(number_of_players(), MAXIMUM_PLAYERS_PER_MAP);
    const int16_t old_count = std::clamp<int16_t>(g.permanent_player_ranking_count, 0, MAXIMUM_PLAYERS_PER_MAP);
    for (int16_t p = 0; p < count; ++p) {
        const player_data *player = try_and_get_player_data(p);
        const uint32_t identifier = player ? player->unique_identifier : uint32_t(NONE);
        // Set before the search, so that a player with no old row still starts with its identifier
        // and zero totals.
        next[p].unique_identifier = identifier;
        for (int16_t i = 0; i < old_count; ++i) {
            if (g.permanent_player_rankings[i].unique_identifier == identifier) {
                next[p] = g.permanent_player_rankings[i];
                break;
            }
        }
        // Comes after the copy, which brings along the player index of the last map.
        next[p].player_index = p;
    }
    // Copying the whole array also clears the rows past the new count; a player who is not on this
    // map loses its entry here.
    std::memcpy(g.permanent_player_rankings, next, sizeof(next));
    g.permanent_player_ranking_count = count;
}

void rerank()
{
    // The sequence moves before the rankings are rebuilt, and wraps from 65535 to 0.
    statistics_globals.ranking_sequence = uint16_t(statistics_globals.ranking_sequence + 1);
    statistics_globals.ticks_until_reranking = RERANKING_PERIOD;
    update_player_rankings();
}

// The game's result goes into the permanent rankings once.
void record_permanent_rankings()
{
    statistics_globals_data &g = statistics_globals;
    const int16_t teams = std::min<int16_t>(get_number_of_teams(), MAXIMUM_TEAMS_PER_MAP);
    const int16_t players = std::min<int16_t>(number_of_players(), g.permanent_player_ranking_count);
    for (int16_t row = 0; row < teams; ++row) {
        const team_ranking_data &team = g.team_rankings[row];
        for (int16_t p = 0; p < players; ++p) {
            const player_data *player = try_and_get_player_data(p);
            // Teams with a negative place give their players nothing, neither score nor totals.
            if (!player || player->team_index != team.team_index || team.place < 0) continue;
            permanent_player_ranking_data &entry = g.permanent_player_rankings[p];
            // The share is in 16.16 fixed point and falls with the place: place 0 adds 65536
            // (1.0), place 1 adds 32768 (0.5) and place 2 adds 21845 (about 0.33).
            entry.score += fixed(65536 / (team.place + 1));
            // Places past the third still earn score but have no standings counter; the test keeps
            // the index inside the array.
            if (team.place < MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS) ++entry.standings[team.place];
            for (int16_t r = 0; r < players; ++r) {
                // Player ranking rows are in rank order, so the player's row has to be searched
                // for and cannot be indexed by p.
                const player_ranking_data &ranking = g.player_rankings[r];
                if (ranking.player_index != p) continue;
                entry.casualty_count += ranking.casualty_count;
                entry.total_kill_count += ranking.total_kill_count;
                entry.total_damage += ranking.total_damage;
                break;
            }
        }
    }
    // A stable sort leaves players with equal scores in player index order, so the result does not
    // depend on the library's sorting method.
    std::stable_sort(g.permanent_player_rankings, g.permanent_player_rankings + g.permanent_player_ranking_count,
        [](const permanent_player_ranking_data &a, const permanent_player_ranking_data &b) {
            return a.score > b.score;
        });
    // Stops update_player_statistics from coming back here on later ticks of the same finished
    // game.
    g.permanent_rankings_recorded = true;
    if (game_.type == _game_type_replay && !restoring_from_saved_game()) open_postgame_carnage_report_dialog();
}

bool statistics_are_live()
{
    return VESK_CHECK(::vesk::_assertion_vassert, statistics_globals.initialized,
        "statistics_globals && statistics_globals->initialized", nullptr);
}

bool game_is_over()
{
    return game_.flags & _game_is_over_flag;
}

// a + b in 32 bits, wrapping as the counters always have.
int32_t wrapping_add(int32_t a, int32_t b)
{
    // The sum is made in unsigned arithmetic because signed overflow is undefined in C++;
    // 2147483647 + 1 comes out as -2147483648.
    return int32_t(uint32_t(a) + uint32_t(b));
}

} // namespace

void initialize_player_statistics()
{
    // Clears the permanent rankings too, so this belongs at program start and not between the maps
    // of a continued game.
    statistics_globals = {};
    register_postrasterization_effect(1, rasterize_rankings);
}

void initialize_player_statistics_for_new_map()
{
    statistics_globals_data &g = statistics_globals;
    // The previous map must have been disposed of first, since everything below overwrites its
    // numbers.
    vassert(!g.initialized, "statistics_globals && !statistics_globals->initialized");
    g.initialized = true;
    g.ticks_per_sample = INITIAL_TICKS_PER_SAMPLE;
    g.ticks_this_sample = 0;
    g.number_of_samples = 1;
    // Only the first sample is cleared here; each later one is cleared by update_player_statistics
    // when it opens.
    zero_sample(&g.samples[0]);
    zero_sample(&g.sum);
    std::memset(g.units, 0, sizeof(g.units));
    std::memset(g.player_rankings, 0, sizeof(g.player_rankings));
    std::memset(g.team_rankings, 0, sizeof(g.team_rankings));
    g.netgame_targets_found_flag = false;
    g.custom_scoring_used = false;
    g.ticks_until_reranking = NONE;
    g.ranking_sequence = 0;
    g.netgame_names_string_list_index = optional_string_list(NETGAME_NAMES_STRING_LIST_TAG);
    g.netgame_endings_string_list_index = optional_string_list(NETGAME_ENDINGS_STRING_LIST_TAG);
    g.netgame_rules_string_list_index = optional_string_list(NETGAME_RULES_STRING_LIST_TAG);
    // Needs the new map's players to be in place already, as it matches their identifiers against
    // the old rows. If the map does not continue the game, reset_permanent_player_rankings has to
    // come before this.
    adjust_permanent_player_rankings();
    g.permanent_rankings_recorded = false;
    initialize_postgame_reports_for_new_map();
    damage_recorder.count = 0;
}

// Only raises the live flag again, which works because disposal leaves the numbers untouched. It
// has to happen before another map is initialized.
void ressurect_player_statistics_from_old_map()
{
    vassert(!statistics_globals.initialized, "statistics_globals && !statistics_globals->initialized");
    statistics_globals.initialized = true;
}

void dispose_player_statistics_from_old_map()
{
    // The report shows this map's statistics: it does not outlive them.
    close_postgame_carnage_report_dialog();
    statistics_globals.initialized = false;
}

void reset_permanent_player_rankings()
{
    // Zeroing the count is enough: the search for old entries looks no further than the count, so
    // each player of the next map starts fresh.
    statistics_globals.permanent_player_ranking_count = 0;
}

const permanent_player_ranking_data *get_permanent_player_rankings(int16_t *count)
{
    *count = statistics_globals.permanent_player_ranking_count;
    return statistics_globals.permanent_player_rankings;
}

void update_player_statistics()
{
    if (!statistics_are_live()) return;
    statistics_globals_data &g = statistics_globals;
    // Taken before reranking, because update_player_rankings can itself end the game, and the code
    // below must tell a game that ended in this call from one that was already over.
    const bool was_over = game_is_over();
    bool reranked = false;
    if (!was_over) {
        g.ticks_until_reranking = int16_t(g.ticks_until_reranking - 1);
        // The countdown restarts at 15. The newer rule fires when it reaches 0, on the 15th
        // update; the older one waits until it drops below 0, on the 16th.
        const bool due = gameplay_version_above(GAMEPLAY_VERSION_151) ? g.ticks_until_reranking <= 0
                                                                      : g.ticks_until_reranking < 0;
        if (due) {
            rerank();
            reranked = true;
        }
    }

    // The sample clock runs on after the game is over, unlike the reranking countdown.
    g.ticks_this_sample = int16_t(g.ticks_this_sample + 1);
    // The test is strictly greater, so with 300 ticks per sample the 301st update opens the next
    // sample.
    if (g.ticks_this_sample > g.ticks_per_sample) {
        g.number_of_samples = int16_t(g.number_of_samples + 1);
        if (g.number_of_samples > MAXIMUM_NUMBER_OF_SAMPLES) {
            // When a 21st sample is due, the 20 full ones are merged in pairs into the first 10: 0
            // and 1 into 0, 2 and 3 into 1, up to 18 and 19 into 9. Going upwards is safe in
            // place, since row k is written only after the rows up to 2k + 1 have been read.
            for (int16_t k = 0; k < MAXIMUM_NUMBER_OF_SAMPLES / 2; ++k)
                add_samples(&g.samples[2 * k], &g.samples[2 * k + 1], &g.samples[k]);
            // The ten merged samples plus the new one make 11, and each now covers twice the
            // ticks, so all full samples keep one common length. The sum needs no change, as
            // merging moves credits without altering their total.
            g.number_of_samples = MAXIMUM_NUMBER_OF_SAMPLES / 2 + 1;
            g.ticks_per_sample = int16_t(g.ticks_per_sample * 2);
        }
        // After a merge this slot still holds old numbers that were already folded into a lower
        // row, so it must be cleared before anything is credited to it.
        zero_sample(current_sample());
        g.ticks_this_sample = 0;
    }

    if (!game_is_over() || g.permanent_rankings_recorded) return;
    // Up to 1700 a game that ended in this call is recorded at the next.
    if (!was_over && !gameplay_version_above(GAMEPLAY_VERSION_170)) return;
    // Brings the rankings up to date unless this call already did so. Calling it directly, and not
    // through rerank, leaves the ranking sequence and the countdown as they are.
    if (!reranked) update_player_rankings();
    record_permanent_rankings();
}

void force_player_statistics_update()
{
    // The update takes 0 down to -1, which is due under both version rules. It is a full update,
    // so the sample clock also advances by one and a finished game may be recorded; once the game
    // is over, the countdown is no longer looked at.
    statistics_globals.ticks_until_reranking = 0;
    update_player_statistics();
}

const unit_statistics *get_unit_statistics(int16_t unit_type)
{
    // An index outside the table quietly gives null here, whereas unit_statistics_of reports it.
    if (unit_type < 0 || unit_type >= MAXIMUM_UNIT_STATISTICS) return nullptr;
    return &statistics_globals.units[unit_type];
}

// Works out target, scaled damage and aggressor first, then credits each table under its own
// conditions. With adjust_damage false the players' samples and the aggressor's type are left
// alone, but the target type's losses, the casualty sound and the target scoring still go ahead.
void adjust_damage_statistics(int16_t aggressor_unit_type, int16_t target_monster_index, int32_t damage, boolean died,
    boolean netgame_target, boolean ambient_life, boolean adjust_damage, boolean scoring_hack)
{
    // Recorded ahead of the game-over test, so calls that credit nothing appear as well. The count
    // stops at 64, which keeps the index inside the array.
    if (damage_recorder.count < 64) {
        damage_recorder.calls[damage_recorder.count++] = {aggressor_unit_type, target_monster_index, damage, died,
            netgame_target, ambient_life, adjust_damage, scoring_hack};
    }
    if (game_is_over()) return;
    statistics_globals_data &g = statistics_globals;

    // 1. What the target is.
    const monster_data *monster = try_and_get_monster_data(target_monster_index);
    if (!vassert_true(monster, "monster index %d", int(target_monster_index))) return;
    const int16_t owner_player_index = monster->owner_player_index;
    vassert(owner_player_index != NONE, "owner_player_index != NONE");
    const int16_t unit_type = monster->unit_type;
    const unit_definition *unit = get_unit_definition(unit_type);
    const int16_t target_player = unit ? unit->player_index : int16_t(NONE);
    const monster_definition *kind = get_monster_definition(monster->type);
    const object_definition *body = kind ? get_object_definition(kind->object_type) : nullptr;
    const int16_t monster_class = kind ? kind->monster_class : int16_t(NONE);

    // 2. Damage scaled to the kind's cost; the older order of the operations rounds the fraction first.
    int32_t scaled = 0;
    if (body && body->maximum_vitality != 0 && kind) {
        // Only the low 16 bits of the damage count, as a signed number, so the product with 256
        // fits in 32 bits.
        const int32_t amount = int32_t(int16_t(damage)) * 256;
        // With cost 10, damage 1 and maximum vitality 300, the newer order gives 10 * 256 / 300 =
        // 8, while the older one gives 10 * (256 / 300) = 0. Both must stay, since a game played
        // under an older version has to reach the same numbers.
        if (gameplay_version_above(GAMEPLAY_VERSION_172)) {
            scaled = int32_t(uint32_t(kind->cost) * uint32_t(amount)) / body->maximum_vitality;
        } else {
            scaled = int32_t(uint32_t(kind->cost) * uint32_t(amount / body->maximum_vitality));
        }
    }

    // 3. Who did it.
    const unit_definition *aggressor_unit = aggressor_unit_type == NONE ? nullptr
                                                                        : get_unit_definition(aggressor_unit_type);
    const int16_t aggressor_player = aggressor_unit ? aggressor_unit->player_index : int16_t(NONE);
    // Damage to one's own units counts as friendly fire too. It still enters the players' samples,
    // but earns the aggressor's unit type nothing.
    const bool friendly_fire = aggressor_player != NONE && target_player != NONE
        && team_of_player(aggressor_player) == team_of_player(target_player);

    // 4. The players' part of the current sample and the sum.
    const bool counted = target_player != NONE && !ambient_life;
    if (counted && adjust_damage && player_index_is_valid(target_player)) {
        const bool attributed = aggressor_player != NONE;
        // Having no attacking player is allowed and goes to the unattributed entry; an aggressor
        // index out of range is reported and credited nowhere.
        if (!attributed
            || vassert_true(player_index_is_valid(aggressor_player),
                "player_index==NONE || (player_index>=0 && player_index<get_number_of_players())")) {
            // The sample and the sum always get the same credit, which keeps the sum equal to the
            // total of the samples.
            for (statistics_sample *sample : {current_sample(), &g.sum}) {
                player_statistics &credited = attributed ? sample->players[aggressor_player] : sample->unattributed;
                credited.damage_against[target_player] = wrapping_add(credited.damage_against[target_player], scaled);
                if (died) ++credited.kills_against[target_player];
            }
        }
    }

    // 5. The unit types'.
    if (!friendly_fire && aggressor_unit_type != NONE && adjust_damage
        && monster_class != _monster_class_ambient_life) {
        if (unit_statistics *aggressor = unit_statistics_of(aggressor_unit_type)) {
            aggressor->damage = wrapping_add(aggressor->damage, scaled);
            if (died) ++aggressor->kills;
        }
    }
    // The target's side is credited even for friendly fire or when no aggressor is known.
    unit_statistics *target = unit_statistics_of(unit_type);
    if (target) {
        target->damage_taken = wrapping_add(target->damage_taken, scaled);
        target->current_vitality = wrapping_add(target->current_vitality, scaled);
    }

    // 6. A death; a unit taken over goes back on its owner's count of the same kind.
    if (died && target) {
        --target->current_count;
        // For example, if the owner's type has 10 initial and 2 uncontrollable and the type it
        // died under has 5 initial, this death leaves 11 and 1 for the owner's type and 4 for the
        // other.
        if ((monster->flags & _monster_ignores_user_commands_flag)
            && (monster->extra_flags & _monster_was_controllable_extra_flag) && unit) {
            const int16_t owners = find_unit_definition_for_player(owner_player_index, unit->parent_unit_tag);
            if (owners != NONE) {
                if (unit_statistics *owned = unit_statistics_of(owners)) {
                    --owned->uncontrollable_count;
                    ++owned->initial_count;
                    --target->initial_count;
                }
            }
        }
        // Applies apart from the take-over above, so up to version 172 one death can lower the
        // initial count twice.
        if (scoring_hack && !gameplay_version_above(GAMEPLAY_VERSION_172)) --target->initial_count;
    }

    // 7. The local player hears its losses.
    if (died && counted && target_player == local_player_index()
        && (game_.type != _game_type_networked || local_player_team_index() != NONE)) {
        bool sound = true;
        if (monster_class == _monster_class_invisible_observer) {
            sound = false;
        } else if (monster_class == _monster_class_suicide || monster_class == _monster_class_ambient_life) {
            // These two classes are heard only when someone other than the player's own side
            // killed them.
            sound = !friendly_fire;
        }
        if (sound) queue_game_sound(_game_sound_casualty);
    }

    // 8. Netgame targets score for hunting and assassination.
    if (died && netgame_target && aggressor_player != NONE) {
        const int16_t aggressor_team = team_of_player(aggressor_player);
        // Hunting gives the aggressor's team a point whoever owned the target; assassination also
        // needs a counted target and takes a point away when a team kills its own.
        if (game_.scoring == _game_scoring_hunting) {
            score_points(aggressor_team, 1);
        } else if (game_.scoring == _game_scoring_assassination && counted) {
            const int16_t target_team = team_of_player(target_player != NONE ? target_player : owner_player_index);
            if (target_team == aggressor_team) {
                score_points(target_team, -1);
            } else {
                score_points(aggressor_team, 1);
            }
        }
    }
}

int32_t get_recorded_damage_statistics(const damage_statistics_call **calls)
{
    *calls = damage_recorder.calls;
    return damage_recorder.count;
}

void adjust_unit_statistics(int16_t unit_type, int32_t delta_count, int32_t delta_vitality)
{
    if (unit_statistics *statistics = unit_statistics_of(unit_type)) {
        // Initial and current counts move together, so adding units does not look like a loss: 10
        // created and 7 alive plus 2 become 12 and 9. Negative deltas take units away in the same
        // manner.
        statistics->initial_count += delta_count;
        statistics->current_count += delta_count;
        statistics->initial_vitality += delta_vitality;
        statistics->current_vitality += delta_vitality;
    }
}

void adjust_unit_statistics_for_uncontrollability(int16_t unit_type, int32_t delta_count)
{
    // The initial and current counts stay as they are; a negative delta gives units back to their
    // owner's control.
    if (unit_statistics *statistics = unit_statistics_of(unit_type)) statistics->uncontrollable_count += delta_count;
}

void adjust_player_score(int16_t player_index, int32_t delta_score)
{
    if (game_is_over()) return;
    // NONE is a valid argument here and selects the unattributed entry; other indexes outside the
    // player table are reported and change no score.
    if (!vassert_true(player_index == NONE || player_index_is_valid(player_index),
            "player_index==NONE || (player_index>=0 && player_index<get_number_of_players())")) {
        return;
    }
    for (statistics_sample *sample : {current_sample(), &statistics_globals.sum}) {
        player_statistics &entry = player_index == NONE ? sample->unattributed : sample->players[player_index];
        entry.score = wrapping_add(entry.score, delta_score);
    }
}

int16_t count_units_for_team(int16_t team_index)
{
    int32_t count = 0;
    // An unset count of NONE becomes zero, and the cap keeps the loop inside the unit tables.
    const int16_t types = std::min<int16_t>(unit_definitions.count == NONE ? int16_t(0) : unit_definitions.count,
        MAXIMUM_UNIT_DEFINITIONS_PER_MAP);
    for (int16_t type = 0; type < types; ++type) {
        const unit_definition *unit = get_unit_definition(type);
        if (!unit || unit->player_index == NONE || team_of_player(unit->player_index) != team_index) continue;
        const monster_definition *kind = get_monster_definition(unit->monster_type);
        if (kind && kind->monster_class == _monster_class_ambient_life) continue;
        // Adds initial counts, so the dead are still included; a unit type whose monster
        // definition is not found is counted too.
        count += statistics_globals.units[type].initial_count;
    }
    return int16_t(count);
}

const statistics_sample *get_player_statistics_sample_range(int16_t *sample_count, int16_t *ticks_per_sample,
    int16_t *ticks_in_last_sample)
{
    *sample_count = statistics_globals.number_of_samples;
    *ticks_per_sample = statistics_globals.ticks_per_sample;
    *ticks_in_last_sample = statistics_globals.ticks_this_sample;
    // Points into the live table: the last sample in use is still filling, and a merge in a later
    // update rewrites the rows.
    return statistics_globals.samples;
}

const statistics_sample *sum_player_statistics_sample_range()
{
    return &statistics_globals.sum;
}

void zero_sample(statistics_sample *sample)
{
    std::memset(sample, 0, sizeof(*sample));
}

void add_samples(const statistics_sample *a, const statistics_sample *b, statistics_sample *sum)
{
    // The addition treats the sample as a plain run of int32_t words, so every field must stay an
    // int32_t. This test checks the size only: a pair of int16_t fields would pass it, yet a carry
    // from one would spill into the other.
    static_assert(sizeof(statistics_sample) % sizeof(int32_t) == 0);
    constexpr size_t words = sizeof(statistics_sample) / sizeof(int32_t);
    int32_t x[words], y[words];
    // Both inputs are copied out before the output is written, which lets the sum be one of them,
    // as in the merge of samples 0 and 1 into 0.
    std::memcpy(x, a, sizeof(x));
    std::memcpy(y, b, sizeof(y));
    for (size_t i = 0; i < words; ++i) x[i] = wrapping_add(x[i], y[i]);
    std::memcpy(sum, x, sizeof(x));
}

uint16_t get_ranking_sequence()
{
    return statistics_globals.ranking_sequence;
}

const player_ranking_data *get_player_rankings()
{
    // The position in this table is the rank, so a given player is found by comparing
    // player_index, as record_permanent_rankings does.
    return statistics_globals.player_rankings;
}

const team_ranking_data *get_team_rankings()
{
    return statistics_globals.team_rankings;
}

} // namespace vesk
