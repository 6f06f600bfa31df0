// postgame_player_stats.cpp: the post-game table of every team and its players.

#include "dialogs/postgame_player_stats.h"

#include <algorithm>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/postgame_stats_cells.h"
#include "game/game.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/postgame_reports.h"

namespace vesk {

namespace {

using namespace postgame_stats;

// Turns the team and player rankings into list rows and draws them under a header, with the
// columns, score format and score width looked up by the game's scoring. A row holds only ranking
// indexes, so its counts, names and colours are looked up again each time it is drawn. Building
// the rows also measures the columns and gives the name what is left of the list's width. Those
// widths are shared state that the row and header drawing read, so a build has to come first, and
// both must lay out their cells in the same order.
enum : int16_t {
    _string_name,
    _string_captured,
    _string_held_for,
    _string_survivors,
    _string_kills,
    _string_damage,
    _string_casualties,
    _string_time_format,
    _string_time,
    _string_flags,
    _string_balls,
    _string_checkmark,
};

// Indent of a member's name below its team row; it is doubled under the scorings that show flag
// digits.
inline constexpr int16_t TEAM_MEMBER_INDENT = 10;
// Floor for the name column when the other columns leave it less.
inline constexpr int16_t MINIMUM_NAME_WIDTH = 38;

// Chooses how player_stats_score_text fills the score cell.
enum score_kind : int16_t { _score_none, _score_damage, _score_check, _score_flag_digits, _score_number, _score_time };

// The layout for one scoring: the mask of columns shown, then the width, heading and format of the
// score column.
struct scoring_row {
    uint16_t columns;
    int16_t score_width;
    int16_t header_entry; // NONE for none
    score_kind score;
};

// Indexed directly by the scoring value, so the order of the rows matters. The masks add up the
// _stats_ flags: 243 is 1 + 2 + 16 + 32 + 64 + 128, which leaves out the captured and held times;
// 247 adds the captured time (4); 127 has everything but casualties; 115 is 243 without
// casualties.
constexpr scoring_row SCORINGS[] = {
    {243, 50, _string_damage, _score_damage},     // attrition
    {127, 13, NONE, _score_check},                // steal the bacon
    {127, 13, NONE, _score_check},                // last man on the hill
    {247, 90, _string_balls, _score_flag_digits}, // scavenger hunt
    {247, 90, _string_flags, _score_flag_digits}, // flag rally
    {243, 13, NONE, _score_check},                // capture the flag
    {243, 13, NONE, _score_check},                // balls on parade
    {247, 25, NONE, _score_number},               // territories
    {247, 25, NONE, _score_number},               // captures
    {243, 50, _string_time, _score_time},         // king of the hill
    {115, 25, NONE, _score_number},               // cattle drive
    {243, 25, NONE, _score_number},               // assassination
    {243, 25, NONE, _score_number},               // hunting
    {243, 13, NONE, _score_none},                 // custom
    {243, 50, _string_time, _score_time},         // king of the hill, first game's rules
    {243, 50, _string_time, _score_time},         // king of the map
};
// The score flag is set in 115, but with width 0, no heading and no score text the column takes no
// room.
constexpr scoring_row BEYOND_THE_TABLE = {115, 0, NONE, _score_none};

// The table has 16 rows, so scorings 0 to 15 are looked up, and -1 or 16 gets BEYOND_THE_TABLE
// instead of reading outside the array.
const scoring_row &scoring_of(int16_t scoring)
{
    return scoring >= 0 && scoring < int16_t(std::size(SCORINGS)) ? SCORINGS[scoring] : BEYOND_THE_TABLE;
}

// Has to agree with the rows marked _score_flag_digits in SCORINGS, since row drawing relies on it
// to give the score's width to a member's name.
bool scoring_holds_flag_digits(int16_t scoring)
{
    return scoring == _game_scoring_scavenger_hunt || scoring == _game_scoring_flag_rally;
}

// Captured, held, survivors, kills, damage, casualties, then the name.
struct column_widths {
    int16_t captured, held, survivors, kills, damage, casualties, name;
};
// Zero until build_player_stats_rows fills it; each build replaces the widths of the one before.
column_widths widths;

// NONE counts as no players, and a larger count is cut to the map's maximum, which also bounds the
// row array in rebuild_postgame_player_stats_list.
int16_t player_count()
{
    return player_data_globals.count == NONE ? int16_t(0)
                                             : std::min<int16_t>(player_data_globals.count, MAXIMUM_PLAYERS_PER_MAP);
}

int16_t team_count()
{
    return std::clamp<int16_t>(get_number_of_teams(), 0, MAXIMUM_TEAMS_PER_MAP);
}

// Null for an index outside the current teams, so a row kept in the list is checked again each
// time it is used.
const team_ranking_data *team_ranking(int16_t index)
{
    return index >= 0 && index < team_count() ? &get_team_rankings()[index] : nullptr;
}

// A team row's negative player index also ends here as null.
const player_ranking_data *player_ranking(int16_t index)
{
    return index >= 0 && index < player_count() ? &get_player_rankings()[index] : nullptr;
}

const player_data *captain_of(const team_data *team)
{
    return team ? try_and_get_player_data(team->captain_player_index) : nullptr;
}

// The counts of a row: its player's, or its team's for a team row.
struct row_counts {
    int32_t survivors, kills, damage, casualties;
};
// A player index of NONE selects the team's totals. Returns false, with counts untouched, when the
// ranking index is out of range.
bool counts_of(const statistics_parameters &row, row_counts *counts)
{
    if (row.player_ranking_index == NONE) {
        const team_ranking_data *ranking = team_ranking(row.team_ranking_index);
        if (!ranking) return false;
        *counts = {ranking->extant_unit_count, ranking->total_kill_count, ranking->total_damage,
            ranking->casualty_count};
    } else {
        const player_ranking_data *ranking = player_ranking(row.player_ranking_index);
        if (!ranking) return false;
        *counts = {ranking->extant_unit_count, ranking->total_kill_count, ranking->total_damage,
            ranking->casualty_count};
    }
    return true;
}

// The captured and held buffers must stay the same size, because player_stats_times takes a single
// size for both.
struct row_texts {
    char survivors[16], kills[16], damage[32], casualties[16], captured[32], held[32];
};
// Serves both measuring and drawing, so a column is sized for the very text it will show. When it
// returns false the texts are not filled in and must not be read.
bool texts_of(const statistics_parameters &row, row_texts *texts)
{
    row_counts counts;
    if (!counts_of(row, &counts)) return false;
    slprintf(texts->survivors, sizeof(texts->survivors), "%d", int(counts.survivors));
    slprintf(texts->kills, sizeof(texts->kills), "%d", int(counts.kills));
    format_damage_string(counts.damage, texts->damage, sizeof(texts->damage));
    slprintf(texts->casualties, sizeof(texts->casualties), "%d", int(counts.casualties));
    player_stats_times(row, texts->captured, texts->held, sizeof(texts->captured));
    return true;
}

// Through the time format when it takes exactly two integers, else as minutes and seconds.
void format_minutes_and_seconds(int minutes, int seconds, char *text, size_t size)
{
    // The format comes from a string list, so it is checked before use: a conversion with no
    // matching argument would be undefined behaviour in slprintf.
    const char *format = entry(INTERNAL_PLAYER_STATS_STRING_LIST_TAG, _string_time_format);
    if (format_takes_exactly(format, "dd")) {
        slprintf(text, size, format, minutes, seconds);
    } else {
        slprintf(text, size, "%d:%02d", minutes, seconds);
    }
}

// Works at 30 ticks a second, 1800 a minute: 4000 ticks give 2 minutes with 400 left over, which
// is 13 seconds. Leftover ticks are dropped, and minutes run on past 59 since there are no hours.
void format_time(int32_t ticks, char *text, size_t size)
{
    format_minutes_and_seconds(int(ticks / 1800), int((ticks % 1800) / 30), text, size);
}

// Widens the measured columns for one row; a row with no valid ranking leaves them as they are.
void grow_to_fit(const statistics_parameters &row)
{
    row_texts texts;
    if (!texts_of(row, &texts)) return;
    grow(&widths.captured, texts.captured);
    grow(&widths.held, texts.held);
    grow(&widths.survivors, texts.survivors);
    grow(&widths.kills, texts.kills);
    grow(&widths.damage, texts.damage);
    grow(&widths.casualties, texts.casualties);
}

} // namespace

uint16_t player_stats_columns(int16_t scoring)
{
    return scoring_of(scoring).columns;
}

int16_t player_stats_score_width(int16_t scoring)
{
    return scoring_of(scoring).score_width;
}

// Meaningful only after build_player_stats_rows, which works it out last; before the first build
// it is 0.
int16_t player_stats_name_width()
{
    return widths.name;
}

// The times belong to the team, so they go on its team row or, for a team of one, on the player's
// own row. The size applies to each buffer and must be at least 1, as both are cleared before
// anything else.
void player_stats_times(const statistics_parameters &row, char *captured, char *held, size_t size)
{
    captured[0] = held[0] = 0;
    // A member's row stays blank because the team row above it already carries the times.
    if (row.player_is_part_of_a_team && row.player_ranking_index != NONE) return;
    const team_ranking_data *ranking = team_ranking(row.team_ranking_index);
    const team_data *team = ranking ? try_and_get_team_data(ranking->team_index) : nullptr;
    if (!team) return;
    // A negative time leaves the text empty, while 0 ticks is a real time and is shown.
    if (team->game_time_at_last_capture >= 0) format_time(team->game_time_at_last_capture, captured, size);
    if (team->game_time_of_possession >= 0) format_time(team->game_time_of_possession, held, size);
}

// The score is taken from the team ranking even for a player's row; the format follows the current
// game's scoring.
void player_stats_score_text(const statistics_parameters &row, char *text, size_t size)
{
    text[0] = 0;
    const team_ranking_data *ranking = team_ranking(row.team_ranking_index);
    // Below two bytes there is no room for a character and its terminator, so the text stays
    // empty.
    if (!ranking || size < 2) return;
    const int32_t score = ranking->score;
    switch (scoring_of(game_.scoring).score) {
    case _score_none: break;
    // Damage scoring prints the team's total damage and not its score field.
    case _score_damage: format_damage_string(ranking->total_damage, text, size); break;
    case _score_check:
        if (score) strlcpy(text, entry(INTERNAL_PLAYER_STATS_STRING_LIST_TAG, _string_checkmark), size);
        break;
    // Writes nine fixed positions, so a digit stands in the same place in each row. With bits 0
    // and 2 set the text is 1, a space, 3 and six spaces. The test on n + 1 keeps a byte for the
    // terminator, and a missing team gives only spaces.
    case _score_flag_digits: {
        const team_data *team = try_and_get_team_data(ranking->team_index);
        size_t n = 0;
        for (int flag = 1; flag <= 9 && n + 1 < size; ++flag, ++n) {
            const bool held = team && (team->numbered_flags_captured_flags & (1u << (flag - 1)));
            text[n] = held ? char('0' + flag) : ' ';
        }
        text[n] = 0;
        break;
    }
    // A score of zero is left blank, as it is for the checkmark.
    case _score_number:
        if (score) slprintf(text, size, "%d", int(score));
        break;
    // The score is in ticks: 4000 / 1800 is 2 minutes, and 4000 / 30 is 133, which leaves 13
    // seconds after the whole minutes. Zero is still printed as a time.
    case _score_time: format_minutes_and_seconds(int(score / 1800), int((score / 30) % 60), text, size); break;
    }
}

// Goes through the teams in ranking order and, for each, through all ranked players, so members
// follow their team row in their own ranking order. The name width is worked out last because it
// depends on the other columns.
int16_t build_player_stats_rows(int16_t item_width, statistics_parameters *rows, int16_t maximum_rows)
{
    const tag list = INTERNAL_PLAYER_STATS_STRING_LIST_TAG;
    // Each column starts from its heading, so it has room for it even without rows; the name stays
    // 0 until the end.
    widths = {text_width(entry(list, _string_captured)), text_width(entry(list, _string_held_for)),
        text_width(entry(list, _string_survivors)), text_width(entry(list, _string_kills)),
        text_width(entry(list, _string_damage)), text_width(entry(list, _string_casualties)), 0};
    int16_t count = 0;
    // Once the array is full, further rows are dropped and not measured, so the widths reflect
    // only rows that are returned.
    auto add = [&](const statistics_parameters &row) {
        if (count >= maximum_rows) return;
        rows[count++] = row;
        grow_to_fit(row);
    };
    const player_ranking_data *players = get_player_rankings();
    for (int16_t t = 0; t < team_count(); ++t) {
        const int16_t team = get_team_rankings()[t].team_index;
        int16_t on_team = 0;
        // This count takes players of every type, while the rows below take only humans. A team
        // with one human and one other player therefore gets a team row and a single member row.
        for (int16_t p = 0; p < player_count(); ++p) {
            const player_data *player = try_and_get_player_data(players[p].player_index);
            if (player && player->team_index == team) ++on_team;
        }
        if (!on_team) continue;
        const bool part_of_a_team = on_team >= 2;
        // Added before the members so that it stands above them. The index t is the place in the
        // rankings, not the team's own index.
        if (part_of_a_team) add({int16_t(NONE), t, true});
        for (int16_t p = 0; p < player_count(); ++p) {
            const player_data *player = try_and_get_player_data(players[p].player_index);
            if (!player || player->type != _player_is_human || player->team_index == NONE || player->team_index != team)
                continue;
            add({p, t, part_of_a_team});
        }
    }

    // The gap is added after all rows are measured, so it is counted once per column and not once
    // per row.
    for (int16_t *width :
        {&widths.captured, &widths.held, &widths.survivors, &widths.kills, &widths.damage, &widths.casualties})
        *width = int16_t(*width + SPACE_BETWEEN_COLUMNS);
    const scoring_row &scoring = scoring_of(game_.scoring);
    // Kept in 32 bits because the subtractions below may take it under zero before it is clamped.
    int32_t name = int32_t(item_width) - 15;
    if (scoring.columns & _stats_score_flag) name -= scoring.score_width + SPACE_BETWEEN_COLUMNS;
    const std::pair<uint16_t, int16_t> others[] = {{_stats_captured_time_flag, widths.captured},
        {_stats_held_time_flag, widths.held}, {_stats_survivors_flag, widths.survivors},
        {_stats_kills_flag, widths.kills}, {_stats_damage_flag, widths.damage},
        {_stats_casualties_flag, widths.casualties}};
    // Only columns shown under this scoring take room from the name.
    for (const auto &[flag, width] : others) {
        if (scoring.columns & flag) name -= width + SPACE_BETWEEN_COLUMNS;
    }
    // If the other columns leave 20, the name still gets 38, and the row may then be wider than
    // the list.
    widths.name = int16_t(std::clamp<int32_t>(name, MINIMUM_NAME_WIDTH, INT16_MAX));
    return count;
}

void rebuild_postgame_player_stats_list(dialog_data *dialog, int16_t item_id)
{
    rectangle2d bounds;
    get_dialog_item_bounds(dialog, item_id, &bounds);
    // Room for a row for each player and a team row for each team, the largest table the map
    // allows.
    statistics_parameters rows[MAXIMUM_PLAYERS_PER_MAP + MAXIMUM_TEAMS_PER_MAP];
    const int16_t count = build_player_stats_rows(int16_t(bounds.right - bounds.left), rows, int16_t(std::size(rows)));
    bitmap_empty_list(dialog, item_id);
    for (int16_t r = 0; r < count; ++r)
        bitmap_add_data_to_list(dialog, item_id, &rows[r], int16_t(sizeof(rows[r])), 0, true);
}

void draw_player_rankings_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t, int16_t)
{
    // The cast keeps the comparison signed, so a negative length is turned away too.
    if (!data || length < int16_t(sizeof(statistics_parameters))) return;
    statistics_parameters row;
    memcpy(&row, data, sizeof(row));
    const team_ranking_data *team_row = team_ranking(row.team_ranking_index);
    const team_data *team = team_row ? try_and_get_team_data(team_row->team_index) : nullptr;
    const player_ranking_data *player_row = player_ranking(row.player_ranking_index);
    const player_data *player = player_row ? try_and_get_player_data(player_row->player_index) : nullptr;
    const player_data *captain = captain_of(team);
    const bool team_row_shown = row.player_ranking_index == NONE;
    const bool member = row.player_is_part_of_a_team && !team_row_shown;
    // A team row takes its name and colour from the captain and other rows from the player, so
    // without that one nothing is drawn. This has to come before the tint, which dereferences the
    // same pointer.
    if (team_row_shown ? !captain : !player) return;

    // Members use their secondary colour, which sets them apart from the team row and from players
    // without teammates, both drawn in a primary colour.
    const rgb_color &tint = team_row_shown ? captain->appearance.primary_color
        : member                           ? player->appearance.secondary_color
                                           : player->appearance.primary_color;
    cell_cursor cells(destination, tinted_band(destination, row_bounds, clip, tint), clip);
    const scoring_row &scoring = scoring_of(game_.scoring);
    const bool digits = scoring_holds_flag_digits(game_.scoring);
    row_texts texts;
    if (!texts_of(row, &texts)) return;

    if (scoring.columns & _stats_score_flag) {
        char score[32];
        player_stats_score_text(row, score, sizeof(score));
        // A member passes no text, since the score is shown on the team row. Under the flag digit
        // scorings its cell also shrinks to 0, and the name below takes over that width.
        cells.cell(member && digits ? int16_t(0) : scoring.score_width, member ? nullptr : score, CENTRED);
    }
    if (scoring.columns & _stats_name_flag) {
        if (team_row_shown) {
            cells.cell(widths.name, captain->appearance.team_name, VERTICALLY_CENTRED, _font_style_italic);
        } else if (member) {
            const int16_t indent = digits ? int16_t(2 * TEAM_MEMBER_INDENT) : TEAM_MEMBER_INDENT;
            // The 90 is the score width of both flag digit scorings in SCORINGS. A score of 0 and
            // a name of widths.name + 90 add up to the team row's 90 and widths.name, so the later
            // columns still line up. Change the table and this number together.
            const int16_t width = digits ? int16_t(widths.name + 90) : widths.name;
            cells.cell(width, player->appearance.name, VERTICALLY_CENTRED, HEADER_FONT_STYLE, indent);
        } else {
            cells.cell(widths.name, player->appearance.name, VERTICALLY_CENTRED);
        }
    }
    // The order of these cells has to match the header's, since each is placed after the one
    // before.
    if (scoring.columns & _stats_captured_time_flag) cells.cell(widths.captured, texts.captured, CENTRED);
    if (scoring.columns & _stats_held_time_flag) cells.cell(widths.held, texts.held, CENTRED);
    if (scoring.columns & _stats_survivors_flag) cells.cell(widths.survivors, texts.survivors, CENTRED);
    if (scoring.columns & _stats_kills_flag) cells.cell(widths.kills, texts.kills, CENTRED);
    if (scoring.columns & _stats_damage_flag) cells.cell(widths.damage, texts.damage, CENTRED);
    if (scoring.columns & _stats_casualties_flag) cells.cell(widths.casualties, texts.casualties, CENTRED);
}

// Reads the widths of the last build, so it should be drawn after the list has been rebuilt for
// the same scoring.
void draw_player_stats_header(bitmap_data *destination, const rectangle2d *bounds)
{
    const tag list = INTERNAL_PLAYER_STATS_STRING_LIST_TAG;
    const scoring_row &scoring = scoring_of(game_.scoring);
    cell_cursor cells(destination, *bounds, bounds);
    // Without a heading the cell is still laid at the score's width, so that the headings after it
    // stay over their columns.
    if (scoring.columns & _stats_score_flag)
        cells.cell(scoring.score_width, scoring.header_entry == NONE ? "" : entry(list, scoring.header_entry), CENTRED);
    if (scoring.columns & _stats_name_flag) cells.cell(widths.name, entry(list, _string_name), VERTICALLY_CENTRED);
    // Pairs each flag with its width and heading, in the same order as the cells of
    // draw_player_rankings_proc.
    const std::pair<uint16_t, std::pair<int16_t, int16_t>> others[] = {{_stats_captured_time_flag,
                                                                           {widths.captured, _string_captured}},
        {_stats_held_time_flag, {widths.held, _string_held_for}},
        {_stats_survivors_flag, {widths.survivors, _string_survivors}},
        {_stats_kills_flag, {widths.kills, _string_kills}}, {_stats_damage_flag, {widths.damage, _string_damage}},
        {_stats_casualties_flag, {widths.casualties, _string_casualties}}};
    for (const auto &[flag, column] : others) {
        if (scoring.columns & flag) cells.cell(column.first, entry(list, column.second), CENTRED);
    }
}

} // namespace vesk
