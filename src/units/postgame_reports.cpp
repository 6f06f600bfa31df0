// postgame_reports.cpp: the encoded postgame report, the online standings and the film statistics file.
//
// All three read the statistics, the rankings, the players and the veterans as the game left them and write only
// their own records (and the file), so they may run at game over on one machine and not on another. The report's
// texts and the difficulty names come from string lists of the game's data: a text of "in03" is used as a format only
// when its conversions are exactly the values passed to it, and is shown as it stands otherwise.

#include "units/postgame_reports.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "units/monster_definitions.h"
#include "units/monster_initializers.h"
#include "units/monsters.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/mesh.h"

namespace vesk {

namespace {

// Turns the state of a finished game into three results: a packed run of strings for the
// single-player result view, a fixed-size standings record for the lobby client, and a CSV text
// for a film. The first two are built in place in one shared global, and their getters hand out
// pointers into it, so a pointer obtained earlier shows whatever the latest build left there. The
// report code gathers per-monster totals, sorts them, then appends strings in the exact order the
// reader walks them. The CSV code collects its whole text in one buffer and writes it in a single
// call at the end. Rankings are looked up by team or player index, and a missing row is replaced
// by zeros or NONE rather than ending the work.
inline constexpr tag NETGAME_NAMES_STRING_LIST_TAG = make_tag("innn");
inline constexpr int32_t REPORT_LINE_SIZE = 256;
// Sixteen players of 31-character names, each doubled by quoting at worst, fit many times over.
inline constexpr int32_t STATISTICS_FILE_BUFFER_SIZE = 16384;

// Both records are plain values that are rebuilt as a whole: each builder first assigns an empty
// record, so nothing from an earlier game shows through when it returns early.
struct postgame_report_globals_data {
    encoded_postgame_report report;
    zorvex_net_game_standings standings;
};
postgame_report_globals_data postgame_report_globals = {};

// A list the game's data may lack: none is no error, and its strings are empty.
int16_t optional_string_list(tag list)
{
    // The existence test comes first, so a list that is absent is never looked up; callers pass
    // the resulting NONE straight on to get_string_from_list.
    return tag_file_exists(STRING_LIST_DEFINITION_GROUP_TAG, list) ? string_list_tag_to_string_index(list)
                                                                   : int16_t(NONE);
}

int16_t number_of_players()
{
    // A count of NONE means no players and must become 0 before it is used as a loop bound. The
    // upper cap keeps the loops inside the arrays of MAXIMUM_PLAYERS_PER_MAP entries.
    return player_data_globals.count == NONE ? int16_t(0)
                                             : std::min(player_data_globals.count, MAXIMUM_PLAYERS_PER_MAP);
}

int16_t number_of_teams()
{
    // Capped like the player count, since the result bounds the walk over the ranking rows and is
    // also stored in the standings.
    return std::min(get_number_of_teams(), MAXIMUM_TEAMS_PER_MAP);
}

// Ranking rows are not indexed by team, so the row has to be searched for by its team_index. Null
// means the team has no row; callers then use an empty row or NONE.
const team_ranking_data *find_team_ranking(int16_t team_index)
{
    const team_ranking_data *rows = get_team_rankings();
    for (int16_t row = 0; row < number_of_teams(); ++row) {
        if (rows[row].team_index == team_index) return &rows[row];
    }
    return nullptr;
}

// The same search for players. The number of players serves as the number of ranking rows to look
// at, so the ranking table must hold at least that many readable rows.
const player_ranking_data *find_player_ranking(int16_t player_index)
{
    const player_ranking_data *rows = get_player_rankings();
    for (int16_t row = 0; row < number_of_players(); ++row) {
        if (rows[row].player_index == player_index) return &rows[row];
    }
    return nullptr;
}

// The joining record a player was made from (players keep their record's index); null past the records.
const new_player_data *joining_record(int32_t player_index)
{
    const new_game_data *data = get_new_game_data();
    // The clamp makes a negative player_count behave as 0 and keeps a too large one within the
    // records array, so the index test holds for a damaged count as well.
    if (!data || player_index < 0
        || player_index >= std::clamp<int32_t>(data->player_count, 0, MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS)) {
        return nullptr;
    }
    return &data->players[player_index];
}

int32_t rounded_points(int32_t value)
{
    // Values carry 8 fraction bits, and adding 128 (one half) before the shift rounds to the
    // nearest whole: 384 gives 512 >> 8 = 2, while 383 gives 511 >> 8 = 1. The sum is unsigned
    // because signed overflow would be undefined; the cast back to signed before the shift keeps
    // negative values negative.
    return int32_t(uint32_t(value) + 128u) >> 8;
}

/* ---------- the report */

// Dropped silently when it does not fit, so that the tables after it still get their strings.
void append_report_string(encoded_postgame_report *report, const char *string)
{
    // The bounded length stops the scan at the buffer's size. A string at least that long yields a
    // length that cannot pass the next test, so it is dropped whole and never cut.
    const int32_t length = int32_t(strnlen(string, ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE));
    // The used size may reach 1023 at most, which leaves the final byte at the zero the clearing
    // gave it. With 1000 bytes used, a string of 22 characters fits (1000 + 22 + 1 = 1023) and one
    // of 23 does not.
    if (report->string_buffer_size + length + 1 > ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE - 1) return;
    std::memcpy(report->strings + report->string_buffer_size, string, size_t(length));
    report->strings[report->string_buffer_size + length] = 0;
    // string_count and string_buffer_size move together, and only for a string really stored; a
    // dropped string leaves both as they were.
    report->string_count = int16_t(report->string_count + 1);
    report->string_buffer_size += length + 1;
}

// The "in03" string, formatted with the values when it takes exactly those. The index is an int: va_start may not
// follow a parameter that is promoted.
void append_solo_string(encoded_postgame_report *report, int16_t list, int index, ...)
{
    // The values after the index must match solo_postgame_string_conversions in number, order and
    // type. Callers therefore cast counts to int and pass ratios as double, the types a variable
    // argument list carries.
    const char *text = get_string_from_list(list, int16_t(index));
    char line[REPORT_LINE_SIZE];
    // The check must precede any formatting: a conversion in the data's text without a matching
    // value would make the formatter read arguments that were not passed. When it fails the values
    // are ignored and the raw text is stored.
    if (format_takes_exactly(text, solo_postgame_string_conversions(int16_t(index)))) {
        va_list arguments;
        va_start(arguments, index);
        vslprintf(line, sizeof(line), text, arguments);
        va_end(arguments);
        text = line;
    }
    append_report_string(report, text);
}

// The report view reads a table's column headers as its row 0, before the body rows: the count holds both.
void mark_table(encoded_postgame_report *report, int16_t table, int16_t body_rows)
{
    // Called after the rows are appended, since only then is their number known. Three friendly
    // rows store a count of 4, and the strings are one title, four column headers and 3 * 4 cells,
    // 17 in all. Zero body rows mark the table as present with a count of 0, as the map name does.
    report->valid_table_flags |= 1u << table;
    report->table_row_counts[table] = body_rows ? int16_t(body_rows + 1) : int16_t(0);
}

// The monster statistics of every monster definition of the map.
int32_t gather_side(monster_statistics *statistics, boolean friendly)
{
    // The clamp matches the size of the callers' local arrays. Only the first count entries are
    // initialized by the gathering, so callers must not read beyond the returned count.
    const int32_t count = std::clamp<int32_t>(monster_definitions.count, 0, MAXIMUM_MONSTER_STATISTICS);
    gather_monster_statistics(statistics, count, friendly);
    return count;
}

// Appends the survivors table for the local team and hands back the vitality total that the damage
// ratio needs. That total is set even when no row is shown, so the caller can rely on it in every
// case.
void encode_friendly_units(encoded_postgame_report *report, int16_t list, const team_ranking_data &team,
    int32_t *damage_taken)
{
    monster_statistics statistics[MAXIMUM_MONSTER_STATISTICS];
    const int32_t count = gather_side(statistics, true);
    sort_monster_statistics_by_kills(statistics, count);
    // These sums run over all gathered entries before any row is written, because the percentages
    // need the full total. Damage by kinds that are hidden or fall past the fifth row still
    // counts, so the shown shares may add up to less than 100.
    int32_t total_damage_inflicted = 0;
    *damage_taken = 0;
    for (int32_t i = 0; i < count; ++i) {
        total_damage_inflicted += statistics[i].damage_inflicted;
        *damage_taken += statistics[i].initial_vitality - statistics[i].current_vitality;
    }
    int16_t rows = 0;
    constexpr uint32_t shown = 1u << _monster_statistics_friendly_bit;
    // Testing both bits against the friendly bit alone passes an entry that is friendly and not
    // marked as hidden. Entries of kinds the team did not have carry no flags and fall out here
    // too.
    constexpr uint32_t mask = shown | 1u << _monster_statistics_should_not_be_shown_bit;
    for (int32_t i = 0; i < count && rows < MAXIMUM_NUMBER_OF_FRIENDLY_UNITS; ++i) {
        const monster_statistics &entry = statistics[i];
        if ((entry.flags & mask) != shown) continue;
        // The headers are written just before the first row that qualifies. Without any such row
        // no string is added, which keeps the strings in step with the tables marked valid.
        if (rows == 0) {
            // Units that are still present but not controllable count as survivors in the title.
            // The singular title is used for exactly 1; a count of 0 takes the plural text.
            const int32_t survivors = team.extant_unit_count + team.uncontrollable_count;
            if (survivors == 1) {
                append_solo_string(report, list, _solo_single_survivor_header, 1);
            } else {
                append_solo_string(report, list, _solo_multiple_survivors_header, int(survivors));
            }
            for (int16_t header = _solo_survivors_unit_header; header <= _solo_survivors_casualties_header; ++header)
                append_solo_string(report, list, header);
        }
        // Guards the division when the whole side did no damage. Otherwise 300 out of a total of
        // 1200 gives 300 * 100 / 1200 = 25.0; multiplying as double avoids integer overflow and
        // keeps the fraction.
        const double share = total_damage_inflicted == 0
            ? 0.0
            : double(entry.damage_inflicted) * 100 / total_damage_inflicted;
        append_solo_string(report, list, _solo_unit_type_format, get_monster_spelling(entry.type, entry.initial_count));
        append_solo_string(report, list, _solo_percentile_format, share);
        append_solo_string(report, list, _solo_integer_format, int(entry.kills));
        append_solo_string(report, list, _solo_side_by_side_integer_format, int(entry.casualties),
            int(entry.initial_count));
        ++rows;
    }
    if (rows) mark_table(report, _friendly_unit_table, rows);
}

void encode_heroes(encoded_postgame_report *report, int16_t list)
{
    // Only the two victory states produce this table; after any other ending the function returns
    // before a string is added.
    if (game_.endgame_state != _endgame_successful_victory && game_.endgame_state != _endgame_failed_victory) return;
    int16_t veteran_count = 0;
    const monster_initializer *veterans = get_monster_initializers(&veteran_count);
    if (!veterans || veteran_count <= 1) return;
    int16_t rows = 0;
    for (int16_t i = 0; i < veteran_count && rows < MAXIMUM_NUMBER_OF_HEROES; ++i) {
        const monster_initializer &veteran = veterans[i];
        // A veteran is stored with its monster's tag, so the definition index is looked up in the
        // current map's definitions. A veteran whose definition cannot be found is passed over by
        // the null test below.
        const int16_t type = subgroup_tag_to_definition_index(&monster_definitions, veteran.monster_tag);
        const monster_definition *definition = get_monster_definition(type);
        // The sum must be above 5: 3 experience and 2 battles make 5 and are skipped, 3 and 3 make
        // 6 and are shown. Rows follow the order of the veteran list, so the first five that
        // qualify are taken, not the five most experienced.
        if (!definition || veteran.experience + veteran.battles_survived <= MINIMUM_EXPERIENCE_PER_HERO) continue;
        if (rows == 0) {
            for (int16_t header = _solo_heroes_header; header <= _solo_heroes_experience_header; ++header)
                append_solo_string(report, list, header);
        }
        // A stored veteran's name may fill its field unterminated.
        char name[sizeof(veteran.name) + 1];
        std::memcpy(name, veteran.name, sizeof(veteran.name));
        name[sizeof(veteran.name)] = 0;
        // An empty stored name falls back to the name the veteran's string index picks from its
        // monster's own name list.
        const char *shown_name = name[0]
            ? name
            : get_string_from_list(definition->names_string_list_index, veteran.original_name_string_index);
        append_solo_string(report, list, _solo_name_and_type_format, shown_name, get_monster_spelling(type, 1));
        append_solo_string(report, list, _solo_integer_format, int(veteran.battles_survived));
        append_solo_string(report, list, _solo_integer_format, int(veteran.experience));
        ++rows;
    }
    if (rows) mark_table(report, _heroes_table, rows);
}

void encode_enemy_units(encoded_postgame_report *report, int16_t list)
{
    monster_statistics statistics[MAXIMUM_MONSTER_STATISTICS];
    const int32_t count = gather_side(statistics, false);
    sort_monster_statistics_by_casualties(statistics, count);
    // One test serves both the total and the rows, so the title and the table count the same
    // kinds. Keep it shared: a condition added to only one of the loops would make them disagree.
    auto counted = [](const monster_statistics &entry) {
        const monster_definition *definition = get_monster_definition(entry.type);
        return entry.initial_count != 0 && entry.casualties > 0 && definition
            && !(definition->flags & _monster_cannot_be_autotargeted_flag);
    };
    // The total covers every kind that counts, also those that get no row. With seven kinds of 10
    // dead each the title says 70, while the five rows add up to 50.
    int32_t total_casualties = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (counted(statistics[i])) total_casualties += statistics[i].casualties;
    }
    int16_t rows = 0;
    for (int32_t i = 0; i < count && rows < MAXIMUM_NUMBER_OF_ENEMY_UNITS; ++i) {
        const monster_statistics &entry = statistics[i];
        if (!counted(entry)) continue;
        if (rows == 0) {
            // One title and two column headers, then two cells for each row: the reader depends on
            // this fixed pattern, so a new column needs both its header here and its cell below.
            append_solo_string(report, list, _solo_kills_header, int(total_casualties));
            append_solo_string(report, list, _solo_kills_unit_header);
            append_solo_string(report, list, _solo_kills_dead_header);
        }
        append_solo_string(report, list, _solo_unit_type_format, get_monster_spelling(entry.type, entry.initial_count));
        append_solo_string(report, list, _solo_integer_format, int(entry.casualties));
        ++rows;
    }
    if (rows) mark_table(report, _enemy_unit_table, rows);
}

/* ---------- the film statistics file */

struct statistics_text {
    char buffer[STATISTICS_FILE_BUFFER_SIZE];
    // Bytes of text in the buffer, without the terminating zero; it is the offset of the next
    // append and the size finally written to the file.
    int32_t length;
    // Set once a piece did not fit and left set until the next save. Appends after it may still
    // succeed, so the text then has a gap and must not be written.
    bool overflowed;
};

// The attribute lets the compiler check each call's arguments against its format, which is
// parameter 2 with the values starting at parameter 3.
void __attribute__((format(printf, 2, 3))) append_text(statistics_text *text, const char *format, ...)
{
    const int32_t room = STATISTICS_FILE_BUFFER_SIZE - text->length;
    va_list arguments;
    va_start(arguments, format);
    const int written = vsnprintf(text->buffer + text->length, size_t(room), format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the full text would have, without its zero. With 4 bytes of
    // room "abc" (3) fits, but "abcd" (4) leaves no place for the zero and counts as overflow.
    // length stays put in that case, so the cut piece is overwritten by the next append.
    if (written < 0 || written >= room) {
        text->overflowed = true;
        return;
    }
    text->length += written;
}

// A name players chose, as one field: quoted when it holds a separator, a quote or a line break, and after a single
// quote when a spreadsheet would take it for a formula.
void append_name_field(statistics_text *text, const char *name)
{
    char field[4 * (MAXIMUM_PLAYER_NAME_LENGTH + 1) + 4];
    size_t length = 0;
    // The test of name[0] is needed because strchr also finds the terminating zero of its list,
    // which would make an empty name look like a formula.
    const bool formula = name[0] && std::strchr("=+-@\t\r", name[0]);
    const bool quoted = std::strpbrk(name, ",\"\r\n") != nullptr;
    // The opening quote goes before the single quote, so that the mark becomes part of the field's
    // content: the name =a,b is written as "'=a,b".
    if (quoted) field[length++] = '"';
    if (formula) field[length++] = '\'';
    // One pass adds at most two bytes, a doubled quote, and the bound of 4 leaves room after it
    // for the closing quote and the zero. A name too long for the field would be cut between
    // characters, never inside a doubled pair.
    for (const char *c = name; *c && length + 4 < sizeof(field); ++c) {
        if (*c == '"') field[length++] = '"';
        field[length++] = *c;
    }
    if (quoted) field[length++] = '"';
    field[length] = 0;
    append_text(text, "%s", field);
}

// Copies a fixed-size name field and forces a zero into its last byte, as the stored field may
// lack one. Both the source and the copy must hold size bytes, and size must be at least 1.
const char *player_name(const char *name, size_t size, char *copy)
{
    std::memcpy(copy, name, size);
    copy[size - 1] = 0;
    return copy;
}

void write_settings(statistics_text *text, const new_game_parameter_data &parameters)
{
    char map_name[256] = "";
    get_mesh_display_name_in_plugin_list(parameters.scenario_tag, map_name, int32_t(sizeof(map_name)),
        parameters.plugin_data);
    append_text(text, "Map,%s\n", map_name);
    append_text(text, "Type,%s\n",
        get_string_from_list(optional_string_list(NETGAME_NAMES_STRING_LIST_TAG), parameters.scoring));
    append_text(text, "Difficulty,%hd\n", parameters.difficulty_level);
    // Limits are kept in ticks; the integer division drops any part of a second.
    append_text(text, "Time Limit (s),%ld\n", long(parameters.time_limit / TICKS_PER_SECOND));
    append_text(text, "Pregame Time Limit (s),%ld\n", long(parameters.pregame_time_limit / TICKS_PER_SECOND));
    static constexpr struct {
        const char *label;
        int bit;
    } options[] = {{"Cooperative", 7}, {"Allow Teams", 1}, {"Allow Unit Trading", 4}, {"Allow Veterans", 5},
        {"Allow Alliances", 13}, {"Overhead Map", 14}, {"Deathmatch", 20}, {"Host Observer", 16}, {"vKRV", 21},
        {"Anti-Clump", 22}};
    // Each option becomes one line with 0 or 1, in the order of the table and not of the bits. A
    // new option needs only a new entry there.
    for (const auto &option : options)
        append_text(text, "%s,%d\n", option.label, int((parameters.option_flags >> option.bit) & 1));
    append_text(text, "\n");
}

void write_teams(statistics_text *text)
{
    append_text(text,
        "Team,Place,Name,Score,Captain Player,Numbered Flags,Eliminated,Kills,Deaths,Survived,"
        "Damage Given,Damage Taken\n");
    // Walks all team slots instead of number_of_teams, because a used slot may have a higher index
    // than the count. Slots that are empty or began without players are skipped, so the rows can
    // have gaps in their team numbers.
    for (int16_t team_index = 0; team_index < MAXIMUM_TEAMS_PER_MAP; ++team_index) {
        const team_data *team = try_and_get_team_data(team_index);
        if (!team || team->original_number_of_players == 0) continue;
        // Stands in for a team without a ranking row: its place is written as NONE and its figures
        // as 0, so the line keeps its full number of fields.
        const team_ranking_data none = {team_index, NONE, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const team_ranking_data *row = find_team_ranking(team_index);
        if (!row) row = &none;
        const player_data *captain = try_and_get_player_data(team->captain_player_index);
        char name[MAXIMUM_PLAYER_NAME_LENGTH + 1] = "";
        if (captain) player_name(captain->appearance.team_name, sizeof(name), name);
        append_text(text, "%hd,%hd,", team_index, row->place);
        append_name_field(text, name);
        append_text(text, ",%ld,%hd,", long(row->score), team->captain_player_index);
        // The captured flags are written as digits side by side in one field: bits 1, 3 and 5 give
        // "135", and none gives an empty field. Bit 0 is not looked at.
        for (int number = 1; number <= 9; ++number) {
            if (team->numbered_flags_captured_flags & (1u << number)) append_text(text, "%d", number);
        }
        append_text(text, ",%d,%ld,%ld,%ld,%ld,%ld\n", int(bool(team->flags & _team_has_been_eliminated_flag)),
            long(row->total_kill_count), long(row->casualty_count), long(row->extant_unit_count),
            long(rounded_points(row->total_damage)), long(rounded_points(row->total_damage_taken)));
    }
    append_text(text, "\n");
}

void write_players(statistics_text *text)
{
    append_text(text,
        "Player,Team,Name,Human,Metaserver ID,Client Version,Dropped,Kills,Deaths,Survived,"
        "Damage Dealt,Damage Taken\n");
    for (int16_t player_index = 0; player_index < number_of_players(); ++player_index) {
        const player_data *player = try_and_get_player_data(player_index);
        if (!player) continue;
        // A player without a ranking row still gets a complete line, with every figure 0.
        const player_ranking_data none = {player_index, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const player_ranking_data *row = find_player_ranking(player_index);
        if (!row) row = &none;
        // The name, the metaserver id and the version come from the joining record, not from the
        // player. Without a record the name stays empty, and the id and version are taken as 0.
        const new_player_data *record = joining_record(player_index);
        char name[MAXIMUM_PLAYER_NAME_LENGTH + 1] = "";
        if (record) player_name(record->appearance.name, sizeof(name), name);
        append_text(text, "%hd,%hd,", player_index, player->original_team_index);
        append_name_field(text, name);
        append_text(text, ",%d,%lu,%s,%d,%ld,%ld,%ld,%ld,%ld\n", int(player->type == _player_is_human),
            (unsigned long)(record ? record->metaserver_player_id : 0u),
            get_version_string(record ? record->version : 0, true),
            int(bool(player->flags & _player_has_been_dropped_flag)), long(row->total_kill_count),
            long(row->casualty_count), long(row->extant_unit_count), long(rounded_points(row->total_damage)),
            long(rounded_points(row->total_damage_taken)));
    }
    append_text(text, "\n");
}

// The film's name becomes a file of the statistics folder: one that could name another folder, or a hidden file
// (the empty name would make ".csv"), is refused.
bool statistics_file_name_stays_in_folder(const char *file_name)
{
    return file_name && file_name[0] && file_name[0] != '.' && !std::strpbrk(file_name, "/\\");
}

} // namespace

const char *solo_postgame_string_conversions(int16_t index)
{
    // Must stay in step with the calls of append_solo_string: d stands for an int, f for a double
    // and s for a string, in the order passed. If values are passed for an index that has no case
    // here, a text with conversions is shown raw.
    switch (index) {
    case _solo_single_survivor_header:
    case _solo_multiple_survivors_header:
    case _solo_kills_header:
    case _solo_integer_format: return "d";
    case _solo_side_by_side_integer_format: return "dd";
    case _solo_damage_ratio:
    case _solo_kill_ratio:
    case _solo_percentile_format: return "f";
    case _solo_unit_type_format: return "s";
    case _solo_name_and_type_format: return "ss";
    default: return "";
    }
}

void initialize_postgame_reports_for_new_map()
{
    // The report is left alone here; it is cleared at the start of its own encoding.
    postgame_report_globals.standings = {};
}

/* ---------- the report */

void encode_postgame_report()
{
    encoded_postgame_report *report = &postgame_report_globals.report;
    *report = {};
    const int16_t team_index = local_player_team_index();
    const team_data *team = team_index == NONE ? nullptr : try_and_get_team_data(team_index);
    // Without a local team or a captain the report stays as just cleared: no valid table and no
    // strings.
    if (!team || team->captain_player_index == NONE) return;
    const team_ranking_data none = {team_index, NONE, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const team_ranking_data *ranking = find_team_ranking(team_index);
    if (!ranking) ranking = &none;
    const int16_t list = optional_string_list(SOLO_POSTGAME_STRING_LIST_TAG);

    // 1. The map and the difficulty.
    const mesh_header *header = get_mesh_header();
    char line[REPORT_LINE_SIZE];
    // The first string of the report joins the map's name and the difficulty's name as "name
    // (difficulty)". Without a mesh header NONE is passed as the list.
    slprintf(line, sizeof(line), "%s (%s)",
        get_string_from_list(header ? header->map_description_string_index : int16_t(NONE), _map_name_string_index),
        get_string_from_list(optional_string_list(DIFFICULTY_NAMES_STRING_LIST_TAG), game_.difficulty_level));
    append_report_string(report, line);
    mark_table(report, _map_name_table, 0);

    // 2. to 4. The tables of units.
    int32_t damage_taken = 0;
    // This must run before the ratios, as it fills damage_taken. The three calls also fix the
    // order of the strings, which carry no table marks of their own, so the reader has to expect
    // the same order.
    encode_friendly_units(report, list, *ranking, &damage_taken);
    encode_heroes(report, list);
    encode_enemy_units(report, list);

    // 5. and 6. The ratios; damage taken is counted as the vitality lost, so it is negative.
    if (damage_taken == 0) {
        append_solo_string(report, list, _solo_no_damage_taken);
    } else {
        const double ratio = ranking->total_damage < 0 ? 0.0 : -double(ranking->total_damage) / damage_taken;
        append_solo_string(report, list, _solo_damage_ratio, ratio);
    }
    // Testing for zero casualties avoids a division by zero and picks a text of its own. Otherwise
    // 30 kills against 12 casualties give 2.5.
    if (ranking->casualty_count == 0) {
        append_solo_string(report, list, _solo_no_casualties);
    } else {
        append_solo_string(report, list, _solo_kill_ratio, double(ranking->total_kill_count) / ranking->casualty_count);
    }
}

const encoded_postgame_report *get_encoded_postgame_report()
{
    return &postgame_report_globals.report;
}

const char *get_next_encoded_postgame_report_string(const encoded_postgame_report *report, int32_t *index)
{
    // An index outside the buffer, or a null argument, gives an empty string and leaves the index
    // alone.
    if (!report || !index || *index < 0 || *index >= ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE) return "";
    const char *string = report->strings + *index;
    // With "ab" and "cd" stored, index 0 returns "ab" and moves to 0 + 2 + 1 = 3, where "cd"
    // starts. Past the last stored string the zeroed buffer yields empty strings, so the caller
    // must count strings itself to know where to stop.
    const int32_t next = *index + int32_t(strnlen(string, size_t(ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE - *index)))
        + 1;
    if (next < ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE) *index = next;
    return string;
}

void gather_monster_statistics(monster_statistics *statistics, int32_t maximum, boolean friendly)
{
    const int32_t count = std::clamp<int32_t>(maximum, 0, MAXIMUM_MONSTER_STATISTICS);
    // Each entry is cleared and given its own type number, since sorting later moves entries away
    // from the position that equals their type.
    for (int32_t type = 0; type < count; ++type) {
        statistics[type] = {};
        statistics[type].type = int16_t(type);
    }
    const int16_t local_team = local_player_team_index();
    const int16_t unit_types = std::clamp<int16_t>(unit_definitions.count, 0, MAXIMUM_UNIT_DEFINITIONS_PER_MAP);
    for (int16_t unit_type = 0; unit_type < unit_types; ++unit_type) {
        const unit_definition *unit = get_unit_definition(unit_type);
        if (!unit || unit->player_index == NONE) continue;
        // A player index out of range is reported by the assertion and the unit type skipped, so
        // one bad definition does not end the gathering.
        if (!vassert_true(unit->player_index >= 0 && unit->player_index < number_of_players(),
                "player_index>=0 && player_index<get_number_of_players()")) {
            continue;
        }
        // Several unit types can share a monster type and add up in one entry. The range test must
        // come before the type is used as an index into the caller's array.
        if (unit->monster_type < 0 || unit->monster_type >= count) continue;
        const monster_definition *kind = get_monster_definition(unit->monster_type);
        if (!kind || (kind->flags & _monster_cannot_be_autotargeted_flag)) continue;
        const player_data *player = try_and_get_player_data(unit->player_index);
        // Every player who is not on the local team counts as the enemy side, including one whose
        // data cannot be found.
        const bool local = player && player->team_index == local_team;
        if (local != bool(friendly)) continue;
        const unit_statistics *units = get_unit_statistics(unit_type);
        if (!units || units->initial_count + units->uncontrollable_count == 0) continue;
        monster_statistics &entry = statistics[unit->monster_type];
        // Uncontrollable units count as present from the start but never as casualties: 10
        // initial, 2 uncontrollable and 7 current units give an initial count of 12 and 10 - 7 = 3
        // casualties.
        entry.initial_count = int16_t(entry.initial_count + units->initial_count + units->uncontrollable_count);
        entry.kills = int16_t(entry.kills + units->kills);
        entry.casualties = int16_t(entry.casualties + units->initial_count - units->current_count);
        entry.damage_inflicted += units->damage;
        entry.initial_vitality += units->initial_vitality;
        entry.current_vitality += units->current_vitality;
        if (local) entry.flags |= 1u << _monster_statistics_friendly_bit;
        if (kind->monster_class == _monster_class_invisible_observer)
            entry.flags |= 1u << _monster_statistics_should_not_be_shown_bit;
    }
}

void sort_monster_statistics_by_kills(monster_statistics *statistics, int32_t count)
{
    // The order is by damage inflicted, not by the number of kills. Kinds with equal damage keep
    // their order from before, which after gathering is that of the definitions, and a negative
    // count sorts nothing.
    std::stable_sort(statistics, statistics + std::max(count, 0),
        [](const monster_statistics &a, const monster_statistics &b) {
            return a.damage_inflicted > b.damage_inflicted;
        });
}

void sort_monster_statistics_by_casualties(monster_statistics *statistics, int32_t count)
{
    std::stable_sort(statistics, statistics + std::max(count, 0),
        [](const monster_statistics &a, const monster_statistics &b) { return a.casualties > b.casualties; });
}

void format_damage_string(int32_t damage, char *output, size_t size)
{
    // Newer rules treat the value as having 8 fraction bits and round it, older ones divide by 100
    // and drop the rest: 640 becomes (640 + 128) >> 8 = 3 or 640 / 100 = 6.
    const int32_t points = gameplay_version_above(GAMEPLAY_VERSION_172) ? rounded_points(damage) : damage / 100;
    slprintf(output, size, "%d", int(points));
}

/* ---------- the online standings */

void build_zorvex_net_game_standings(int16_t game_ended_code)
{
    zorvex_net_game_standings &standings = postgame_report_globals.standings;
    standings = {};
    const bool newer = gameplay_version_above(GAMEPLAY_VERSION_172);
    const int32_t local_player = local_player_index();
    // Under the older rules a machine without a local player gets cleared standings; under the
    // newer ones they are filled in, with NONE as the local id.
    if (!newer && local_player == NONE) return;

    standings.game_ended_code = game_ended_code;
    standings.game_scoring = game_.scoring;
    standings.game_version = (game_.option_flags & (_game_option_uses_krv_flag | _game_option_uses_anticlump_flag)) ? 1
                                                                                                                    : 0;
    standings.time_limit = game_.original_time_limit;
    standings.actual_time_elapsed = game_.game_time;
    const new_player_data *local_record = local_player == NONE ? nullptr : joining_record(local_player);
    standings.zorvex_net_player_id = local_record ? int32_t(local_record->metaserver_player_id) : int32_t(NONE);
    standings.number_of_players = number_of_players();
    standings.number_of_teams = number_of_teams();

    // Entries sit at their team's own index, so unused slots between teams stay zeroed. Read
    // team_valid_flag first, because a place of 0 in an unused slot is no ranking.
    for (int16_t team_index = 0; team_index < MAXIMUM_TEAMS_PER_MAP; ++team_index) {
        const team_data *team = try_and_get_team_data(team_index);
        if (!team || team->original_number_of_players == 0) continue;
        zorvex_net_game_standings_team &entry = standings.teams[team_index];
        entry.team_valid_flag = 1;
        entry.team_eliminated_flag = int16_t(bool(team->flags & _team_has_been_eliminated_flag));
        entry.time_of_elimination = team->game_time_at_elimination;
        const team_ranking_data *row = find_team_ranking(team_index);
        entry.place = row ? row->place : int16_t(NONE);
        entry.captain_player_index = team->captain_player_index;
    }

    for (int16_t player_index = 0; player_index < number_of_players(); ++player_index) {
        const player_data *player = try_and_get_player_data(player_index);
        if (!player) continue;
        zorvex_net_game_standings_player &entry = standings.players[player_index];
        if (const player_ranking_data *row = find_player_ranking(player_index)) {
            entry.units_lost = row->casualty_count;
            entry.units_killed = row->total_kill_count;
            if (newer) {
                entry.points_killed = rounded_points(row->total_damage);
                entry.points_lost = rounded_points(row->total_damage_taken);
            } else {
                // The older rules cut the fraction instead of rounding it and report the cost of
                // the casualties as points lost. They also set the team only when a ranking row
                // exists; otherwise it stays 0.
                entry.points_killed = row->total_damage >> 8;
                entry.points_lost = row->casualty_cost;
                entry.team_index = player->team_index;
            }
        }
        // Newer rules report the team the player started in, whether or not there is a ranking
        // row.
        if (newer) entry.team_index = player->original_team_index;
        entry.player_finished_game_flag = int16_t(!(player->flags & _player_has_been_dropped_flag));
        entry.time_played = player->game_time_at_drop;
        const new_player_data *record = joining_record(player_index);
        // A player without a joining record gets id 0 here, unlike the local id above, which
        // becomes NONE.
        entry.zorvex_net_player_id = record ? int32_t(record->metaserver_player_id) : 0;
    }
}

const zorvex_net_game_standings *get_zorvex_net_game_standings()
{
    return &postgame_report_globals.standings;
}

/* ---------- the film statistics file */

bool save_game_statistics_csv(const char *file_name)
{
    // Checked before anything touches the disk, so a refused name creates no file. The log call
    // replaces a null name by an empty text for its format.
    if (!statistics_file_name_stays_in_folder(file_name)) {
        log_message(__FILE__, __LINE__, "Film statistics not saved: \"%s\" is no file name of its folder",
            file_name ? file_name : "");
        return false;
    }
    file_reference file;
    file_reference_create(&file, _file_reference_application_relative);
    file_reference_add_directory(&file, RECORDING_STATISTICS_FOLDER);
    // At this point the reference names only the folder, so this asks whether the folder exists.
    // It must stay ahead of setting the file's name, or it would ask for the CSV itself.
    if (!file_exists(&file)) return false;
    char name[MAXIMUM_FILENAME_LENGTH + 1];
    slprintf(name, sizeof(name), "%s.csv", file_name);
    file_reference_set_name(&file, name);
    char path[MAXIMUM_FILENAME_LENGTH + 1];
    slprintf(path, sizeof(path), "%s/%s", RECORDING_STATISTICS_FOLDER, name);
    log_message(__FILE__, __LINE__, "Saving film statistics to \"%s\" ...", path);
    if (!file_create(&file) || !file_open(&file, _permission_write_flag)) {
        log_message(__FILE__, __LINE__, "Error opening film statistics file \"%s\"!", path);
        return false;
    }

    // Static because the buffer of 16384 bytes is large for the stack. It keeps its content
    // between calls, so length and overflowed are reset each time, and two saves must not run at
    // once.
    static statistics_text text;
    text.length = 0;
    text.overflowed = false;
    const new_game_data *data = get_new_game_data();
    new_game_parameter_data parameters = data ? data->parameters : new_game_parameter_data{};
    write_settings(&text, parameters);
    write_teams(&text);
    write_players(&text);
    // A text that overflowed is not written at all, and the result is then false. The file is
    // closed on either path.
    const bool written = !text.overflowed && file_write(&file, text.length, text.buffer);
    file_close(&file);
    return written;
}

} // namespace vesk
