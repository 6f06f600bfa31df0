// player_statistics.h: statistics, rankings and game results: who hurt and killed whose units, in time samples and
// per unit type; the rankings and scores every 15 ticks by the game's scoring type; the permanent rankings of a
// continued game. All of it is simulation: every machine of a game keeps the same numbers.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "units/players.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_NUMBER_OF_SAMPLES = 20;
inline constexpr int16_t INITIAL_TICKS_PER_SAMPLE = 300;
inline constexpr int16_t RERANKING_PERIOD = 15;
inline constexpr int16_t MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS = 3;
inline constexpr int32_t MAXIMUM_UNIT_STATISTICS = 512; // one per unit type of a map

// One player's part of a sample: damage (in the scaled units below) and kills against each player's units.
struct player_statistics {
    int32_t damage_against[MAXIMUM_PLAYERS_PER_MAP];
    int32_t kills_against[MAXIMUM_PLAYERS_PER_MAP];
    int32_t score;
};

struct statistics_sample {
    player_statistics players[MAXIMUM_PLAYERS_PER_MAP];
    player_statistics unattributed; // damage and kills with no attacking player
    int32_t lead_changes;           // kept, never written
};

// One per unit type (unit definition index). A unit's whole vitality is worth its kind's cost x 256.
struct unit_statistics {
    int32_t initial_count; // created, less those traded away, plus those taken back over
    int32_t initial_vitality;
    int32_t current_count; // alive
    int32_t current_vitality;
    int32_t uncontrollable_count; // out of their owner's control now
    int32_t kills;
    int32_t damage;
    int32_t damage_taken;
};

// One player across the maps of a continued game. The identifier is kept whole, so that players with identifiers
// wider than 15 bits find their rankings again on the next map.
struct permanent_player_ranking_data {
    int16_t player_index;
    int16_t padding0;
    uint32_t unique_identifier;
    fixed score; // 1.0 a first place, 0.5 a second, ...
    int32_t casualty_count, total_kill_count, total_damage;
    int16_t standings[MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS]; // first, second and third places
    int16_t padding;
};

struct player_ranking_data {
    int16_t player_index;
    int16_t pad;
    int32_t casualty_count, casualty_cost, extant_unit_count, extant_cost, uncontrollable_count, total_kill_count,
        total_damage, total_damage_taken, score;
};

struct team_ranking_data {
    int16_t team_index;
    int16_t place; // 0 for first; equal teams share a place and the next follows on (0, 0, 1, 2)
    int32_t casualty_count, casualty_cost, extant_unit_count, extant_cost, uncontrollable_count, total_kill_count,
        total_damage, total_damage_taken, score;
};

// The module's state, read through the calls below. Fixtures may keep a copy and put it back.
struct statistics_globals_data {
    boolean initialized;                 // a map's statistics are live
    boolean permanent_rankings_recorded; // this game's result is in the permanent rankings
    int16_t ticks_per_sample, ticks_this_sample, number_of_samples;
    int16_t ticks_until_reranking; // NONE at map start: no rankings yet
    uint16_t ranking_sequence;     // one more at every reranking
    int16_t netgame_names_string_list_index, netgame_endings_string_list_index, netgame_rules_string_list_index;
    boolean netgame_targets_found_flag;
    boolean custom_scoring_used;
    statistics_sample samples[MAXIMUM_NUMBER_OF_SAMPLES];
    statistics_sample sum; // the total of all samples
    unit_statistics units[MAXIMUM_UNIT_STATISTICS];
    player_ranking_data player_rankings[MAXIMUM_PLAYERS_PER_MAP];
    team_ranking_data team_rankings[MAXIMUM_TEAMS_PER_MAP];
    int16_t permanent_player_ranking_count;
    int16_t padding;
    permanent_player_ranking_data permanent_player_rankings[MAXIMUM_PLAYERS_PER_MAP];
};
extern statistics_globals_data statistics_globals;

// Built on demand for the postgame report, one per monster definition.
enum : uint32_t {
    _monster_statistics_friendly_bit,           // the type belongs to the local team
    _monster_statistics_should_not_be_shown_bit // an invisible observer
};
struct monster_statistics {
    uint32_t flags;
    int16_t type; // the monster definition index
    int16_t kills, casualties, initial_count;
    int32_t damage_inflicted, initial_vitality, current_vitality;
};

void initialize_player_statistics();

void initialize_player_statistics_for_new_map();
// The finished map's statistics live again, as they were, for the review after a network game.
void ressurect_player_statistics_from_old_map();
void dispose_player_statistics_from_old_map();

// A new map that does not continue the game forgets the permanent rankings.
void reset_permanent_player_rankings();
// The permanent rankings (one per player once a map started, highest score first once a game ended).
const permanent_player_ranking_data *get_permanent_player_rankings(int16_t *count);

// The per-tick step: reranking every 15 ticks (16 up to 1510), the samples' clock, and once the game is over the
// permanent rankings.
void update_player_statistics();
// Reranks now, within the tick (the end-game map actions).
void force_player_statistics_update();

struct view_data;
// The rankings overlay (units/ranking_overlay), registered here as a post-rasterisation effect.
void rasterize_rankings(view_data *view);

// The statistics of a unit type, null outside the table.
const unit_statistics *get_unit_statistics(int16_t unit_type);
// Credits damage (and a death) dealt by units of the aggressor's type (NONE for none) to a unit.
void adjust_damage_statistics(int16_t aggressor_unit_type, int16_t target_monster_index, int32_t damage, boolean died,
    boolean netgame_target, boolean ambient_life, boolean adjust_damage, boolean scoring_hack);
// Adds units (and their vitality) to a unit type's counts.
void adjust_unit_statistics(int16_t unit_type, int32_t delta_count, int32_t delta_vitality);
void adjust_unit_statistics_for_uncontrollability(int16_t unit_type, int32_t delta_count);
// Adds to a player's score (NONE: the unattributed entry) in the current sample and the sum; nothing once the game
// is over.
void adjust_player_score(int16_t player_index, int32_t delta_score);
// Units of the team's types ever created, ambient life left out.
int16_t count_units_for_team(int16_t team_index);

// The samples: how many, the ticks each covers and the ticks of the last so far.
const statistics_sample *get_player_statistics_sample_range(int16_t *sample_count, int16_t *ticks_per_sample,
    int16_t *ticks_in_last_sample);
const statistics_sample *sum_player_statistics_sample_range();
void zero_sample(statistics_sample *sample);
// Adds two samples word by word into a third (which may be either).
void add_samples(const statistics_sample *a, const statistics_sample *b, statistics_sample *sum);

// Rankings: sorted rows (row order is rank order), one per player and per team, rewritten at every reranking.
uint16_t get_ranking_sequence();
const player_ranking_data *get_player_rankings();
const team_ranking_data *get_team_rankings();

// The rankings' recomputation: sums, flags, scores, eliminations, the end of the game and its rules.
void update_player_rankings();
// The count_team_flags options of a scoring type.
uint32_t get_team_flag_options(int16_t scoring);
// At game over: fixes the winning team from the rankings (none after a forced end or a tie for first).
void finalize_winning_team();
// Adds points to a team's score; a gain records the game time as the team's last score.
void score_points(int16_t team_index, int32_t point_delta);
// Custom scoring (map actions): sets a team's score; from use_custom_scoring on, the rankings keep what is set.
void set_points(int16_t team_index, int32_t new_score);
void use_custom_scoring();
// The team's ranking row and its players' rows count no units left.
void mark_extant_units_as_eliminated(int16_t team_index);
// The scoring type's name and rules (a custom game's from the map's description).
const char *get_game_scoring_string();
const char *get_game_rules_string();
// The sort orders: negative when a ranks higher.
int compare_player_scores(const player_ranking_data *a, const player_ranking_data *b);
int compare_team_scores(const team_ranking_data *a, const team_ranking_data *b);

// Test seams:
// The calls of adjust_damage_statistics since the map began (the first 64 kept), in order.
struct damage_statistics_call {
    int16_t aggressor_unit_type;
    int16_t target_monster_index;
    int32_t damage;
    boolean died, netgame_target, ambient_life, adjust_damage, scoring_hack;
};
int32_t get_recorded_damage_statistics(const damage_statistics_call **calls);

} // namespace vesk
