// postgame_permanent_stats.cpp: the post-game table of the players' standings over the games played together.

#include "dialogs/postgame_permanent_stats.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/postgame_stats_cells.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/postgame_reports.h"

namespace vesk {

namespace {

using namespace postgame_stats;

// Copies the permanent rankings of human players on a team into list rows, measures the columns
// against them, and draws the header and each row as a line of cells. Rebuilding the list sets the
// column widths that both drawing functions read, so it has to come before them. Rows are measured
// and drawn from the same formatted texts, and header and rows lay their cells in the same order,
// which keeps headings over their columns.
enum : int16_t {
    _string_name,
    _string_score,
    _string_kills,
    _string_damage,
    _string_casualties,
    _string_first_place,
    _string_second_place,
    _string_third_place,
};

// These two columns keep a fixed width; the others are measured from their headings and row texts.
inline constexpr int16_t SCORE_WIDTH = 40;
inline constexpr int16_t NAME_WIDTH = 90;

struct column_widths {
    int16_t places[MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS];
    int16_t kills, damage, casualties;
};
// Zero until build_permanent_stats_rows fills it, and replaced whole by each build.
column_widths widths;

struct row_texts {
    char places[MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS][16];
    char kills[16], damage[32], casualties[16];
};
// Formats the measured columns; the score is left out because its column is fixed.
void texts_of(const permanent_player_ranking_data &row, row_texts *texts)
{
    for (int i = 0; i < MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS; ++i)
        slprintf(texts->places[i], sizeof(texts->places[i]), "%d", int(row.standings[i]));
    slprintf(texts->kills, sizeof(texts->kills), "%d", int(row.total_kill_count));
    format_damage_string(row.total_damage, texts->damage, sizeof(texts->damage));
    slprintf(texts->casualties, sizeof(texts->casualties), "%d", int(row.casualty_count));
}

} // namespace

int16_t build_permanent_stats_rows(permanent_player_ranking_data *rows, int16_t maximum_rows)
{
    const tag list = INTERNAL_PERMANENT_STATS_STRING_LIST_TAG;
    // Starting from the headings keeps room for them even when there are no rows, and drops the
    // widths of the previous build.
    widths = {{text_width(entry(list, _string_first_place)), text_width(entry(list, _string_second_place)),
                  text_width(entry(list, _string_third_place))},
        text_width(entry(list, _string_kills)), text_width(entry(list, _string_damage)),
        text_width(entry(list, _string_casualties))};
    int16_t ranking_count = 0;
    const permanent_player_ranking_data *rankings = get_permanent_player_rankings(&ranking_count);
    int16_t count = 0;
    for (int16_t r = 0; rankings && r < ranking_count && count < maximum_rows; ++r) {
        const player_data *player = try_and_get_player_data(rankings[r].player_index);
        // Only a ranking that passes moves count on: if ranking 0 is skipped, ranking 1 becomes
        // row 0.
        if (!player || player->type != _player_is_human || player->team_index == NONE) continue;
        rows[count++] = rankings[r];
        row_texts texts;
        texts_of(rankings[r], &texts);
        for (int i = 0; i < MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS; ++i) grow(&widths.places[i], texts.places[i]);
        grow(&widths.kills, texts.kills);
        grow(&widths.damage, texts.damage);
        grow(&widths.casualties, texts.casualties);
    }
    // The gap is added once, after the last row, so that it neither enters the comparisons nor
    // piles up row by row.
    for (int16_t &width : widths.places) width = int16_t(width + SPACE_BETWEEN_COLUMNS);
    for (int16_t *width : {&widths.kills, &widths.damage, &widths.casualties})
        *width = int16_t(*width + SPACE_BETWEEN_COLUMNS);
    return count;
}

void rebuild_postgame_permanent_stats_list(dialog_data *dialog, int16_t item_id)
{
    permanent_player_ranking_data rows[MAXIMUM_PLAYERS_PER_MAP];
    const int16_t count = build_permanent_stats_rows(rows, int16_t(std::size(rows)));
    bitmap_empty_list(dialog, item_id);
    for (int16_t r = 0; r < count; ++r)
        bitmap_add_data_to_list(dialog, item_id, &rows[r], int16_t(sizeof(rows[r])), 0, true);
}

void draw_permanent_player_rankings_proc(bitmap_data *destination, const rectangle2d *row_bounds,
    const rectangle2d *clip, const void *data, int16_t length, int16_t, int16_t)
{
    // The cast keeps the comparison signed; against a plain sizeof a negative length would turn
    // into a large unsigned value and pass.
    if (!data || length < int16_t(sizeof(permanent_player_ranking_data))) return;
    permanent_player_ranking_data row;
    memcpy(&row, data, sizeof(row));
    const player_data *player = try_and_get_player_data(row.player_index);
    if (!player) return;
    cell_cursor cells(destination, tinted_band(destination, row_bounds, clip, player->appearance.primary_color), clip);
    char score[32];
    // The score is fixed point, so one and a half times FIXED_ONE prints as 1.50.
    slprintf(score, sizeof(score), "%2.2f", double(row.score) / double(FIXED_ONE));
    row_texts texts;
    texts_of(row, &texts);
    cells.cell(SCORE_WIDTH, score, CENTRED);
    cells.cell(NAME_WIDTH, player->appearance.name, VERTICALLY_CENTRED);
    for (int i = 0; i < MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS; ++i)
        cells.cell(widths.places[i], texts.places[i], CENTRED);
    cells.cell(widths.kills, texts.kills, CENTRED);
    cells.cell(widths.damage, texts.damage, CENTRED);
    cells.cell(widths.casualties, texts.casualties, CENTRED);
}

void draw_permanent_stats_header(bitmap_data *destination, const rectangle2d *bounds)
{
    const tag list = INTERNAL_PERMANENT_STATS_STRING_LIST_TAG;
    cell_cursor cells(destination, *bounds, bounds);
    // The string entries are not in column order: the name is entry 0 but stands second here, as
    // it does in the rows.
    cells.cell(SCORE_WIDTH, entry(list, _string_score), CENTRED);
    cells.cell(NAME_WIDTH, entry(list, _string_name), VERTICALLY_CENTRED);
    // The loop indexes this by rank, so it needs an entry for each one below
    // MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS.
    const int16_t places[] = {_string_first_place, _string_second_place, _string_third_place};
    for (int i = 0; i < MAXIMUM_NUMBER_OF_PERMANENT_PLAYER_RANKS; ++i)
        cells.cell(widths.places[i], entry(list, places[i]), CENTRED);
    cells.cell(widths.kills, entry(list, _string_kills), CENTRED);
    cells.cell(widths.damage, entry(list, _string_damage), CENTRED);
    cells.cell(widths.casualties, entry(list, _string_casualties), CENTRED);
}

} // namespace vesk
