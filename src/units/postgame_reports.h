// postgame_reports.h: what a finished game leaves behind: the encoded postgame report of a single-player game, the
// standings the online lobby client sends, and the statistics file of a replayed film.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "units/player_statistics.h"
#include "units/players.h"

namespace vesk {

inline constexpr tag SOLO_POSTGAME_STRING_LIST_TAG = make_tag("in03");
inline constexpr tag DIFFICULTY_NAMES_STRING_LIST_TAG = make_tag("indl");
inline constexpr int32_t ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE = 1024;
inline constexpr int16_t MAXIMUM_NUMBER_OF_FRIENDLY_UNITS = 5;
inline constexpr int16_t MAXIMUM_NUMBER_OF_HEROES = 5;
inline constexpr int16_t MAXIMUM_NUMBER_OF_ENEMY_UNITS = 5;
inline constexpr int32_t MINIMUM_EXPERIENCE_PER_HERO = 5;
inline constexpr int32_t MAXIMUM_MONSTER_STATISTICS = 256; // one per monster definition
// The folder, below the working folder, that film statistics go into when it exists.
inline constexpr const char RECORDING_STATISTICS_FOLDER[] = "recording_stats";

enum : int16_t {
    _map_name_table,
    _friendly_unit_table,
    _heroes_table,
    _enemy_unit_table,
    _damage_ratio_table,
    _kill_ratio_table,
    NUMBER_OF_POSTGAME_REPORT_TABLES
};

// The strings of "in03", by index. Each is a format only when its conversions are those the report passes it.
enum : int16_t {
    _solo_single_survivor_header,
    _solo_multiple_survivors_header,
    _solo_survivors_unit_header,
    _solo_survivors_damage_inflicted_header,
    _solo_survivors_kills_header,
    _solo_survivors_casualties_header,
    _solo_kills_header,
    _solo_kills_unit_header,
    _solo_kills_dead_header,
    _solo_heroes_header,
    _solo_heroes_name_header,
    _solo_heroes_battles_header,
    _solo_heroes_experience_header,
    _solo_damage_ratio,
    _solo_kill_ratio,
    _solo_time_elapsed,
    _solo_name_and_type_format,
    _solo_percentile_format,
    _solo_unit_type_format,
    _solo_integer_format,
    _solo_side_by_side_integer_format,
    _solo_no_damage_taken,
    _solo_no_casualties,
    NUMBER_OF_SOLO_POSTGAME_STRINGS
};
static_assert(NUMBER_OF_SOLO_POSTGAME_STRINGS == 23);
// What the report passes each of them, as format_takes_exactly's kinds ("" for a text shown as it stands).
const char *solo_postgame_string_conversions(int16_t index);

// The report a single-player game's result view shows: the tables in order, each its header strings and then its
// rows, as zero-terminated strings back to back. Memory only.
struct encoded_postgame_report {
    uint32_t valid_table_flags; // 1 << table for each table made
    int16_t table_row_counts[NUMBER_OF_POSTGAME_REPORT_TABLES];
    int16_t string_count;
    int16_t padding;
    int32_t string_buffer_size; // bytes of strings used
    char strings[ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE];
};
static_assert(sizeof(encoded_postgame_report) == 1048);

enum : int16_t {
    _game_ended_normally,
    _game_ended_with_server_loss,
    _game_ended_with_player_quit,
};

struct zorvex_net_game_standings_team {
    int16_t place; // NONE when the team has no ranking row
    int16_t captain_player_index;
    int16_t team_valid_flag;
    int16_t team_eliminated_flag;
    int32_t time_of_elimination;
};
static_assert(sizeof(zorvex_net_game_standings_team) == 12);

struct zorvex_net_game_standings_player {
    int16_t team_index;
    int16_t player_finished_game_flag;
    int32_t time_played;
    int32_t units_killed;
    int32_t units_lost;
    int32_t points_killed;
    int32_t points_lost;
    int32_t zorvex_net_player_id;
};
static_assert(sizeof(zorvex_net_game_standings_player) == 28);

// The standings handed to the online lobby client; how it encodes them for the service is its own business.
struct zorvex_net_game_standings {
    int16_t game_ended_code;
    int16_t game_scoring;
    int32_t game_version; // 1 for a game under the first game's rules or anti-clumping
    int32_t time_limit;   // ticks
    int32_t actual_time_elapsed;
    int32_t zorvex_net_player_id; // the local player's, NONE without one
    int16_t number_of_players;
    int16_t number_of_teams;
    zorvex_net_game_standings_team teams[MAXIMUM_TEAMS_PER_MAP];
    zorvex_net_game_standings_player players[MAXIMUM_PLAYERS_PER_MAP];
};
static_assert(sizeof(zorvex_net_game_standings) == 664);

// The report and the standings live until the next map starts; the standings are cleared then.
void initialize_postgame_reports_for_new_map();

// At game over, once the veterans are built: the report of the local team (cleared, and left so without one).
void encode_postgame_report();
const encoded_postgame_report *get_encoded_postgame_report();
// The string at byte *index of the report's strings; the index moves past it only while it stays inside them.
const char *get_next_encoded_postgame_report_string(const encoded_postgame_report *report, int32_t *index);

// When the game ends, the local player quits or the server is lost (_game_ended_...).
void build_zorvex_net_game_standings(int16_t game_ended_code);
const zorvex_net_game_standings *get_zorvex_net_game_standings();

// Writes "<file_name>.csv" into RECORDING_STATISTICS_FOLDER: the film's settings, its teams and its players. False,
// with nothing written, when the folder is missing, the name could leave it, or the file cannot be written.
bool save_game_statistics_csv(const char *file_name);

// Damage in the statistics' scaled units as a whole number for the result views.
void format_damage_string(int32_t damage, char *output, size_t size);

// The report's helpers: one entry per monster definition of the friendly (the local team's) or enemy side, and the
// two orders, highest first.
void gather_monster_statistics(monster_statistics *statistics, int32_t maximum, boolean friendly);
void sort_monster_statistics_by_kills(monster_statistics *statistics, int32_t count);
void sort_monster_statistics_by_casualties(monster_statistics *statistics, int32_t count);

} // namespace vesk
