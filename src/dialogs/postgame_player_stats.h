// postgame_player_stats.h: the post-game table of every team and its players, with the columns the game's scoring
// calls for.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;

inline constexpr tag INTERNAL_PLAYER_STATS_STRING_LIST_TAG = make_tag("in02");

// One row, as the list keeps it.
struct statistics_parameters {
    int16_t player_ranking_index; // NONE for a team row
    int16_t team_ranking_index;
    boolean player_is_part_of_a_team; // the team has two or more players: its team row and its members' rows
};

enum : uint16_t {
    _stats_score_flag = 1,
    _stats_name_flag = 2,
    _stats_captured_time_flag = 4,
    _stats_held_time_flag = 8,
    _stats_survivors_flag = 16,
    _stats_kills_flag = 32,
    _stats_damage_flag = 64,
    _stats_casualties_flag = 128,
};

// The columns (a mask of the flags above) and the score column's width under a scoring; a scoring past the table's
// (a damaged film) has its own row.
uint16_t player_stats_columns(int16_t scoring);
int16_t player_stats_score_width(int16_t scoring);

// The rows in ranking order (a team of two or more first gets a team row), and the module's column widths, which
// the rows and the header are drawn with; item_width is the list's.
int16_t build_player_stats_rows(int16_t item_width, statistics_parameters *rows, int16_t maximum_rows);
void rebuild_postgame_player_stats_list(dialog_data *dialog, int16_t item_id);
// The texts a row shows: the score (under the game's scoring), the captured and held times (empty when none).
void player_stats_score_text(const statistics_parameters &row, char *text, size_t size);
void player_stats_times(const statistics_parameters &row, char *captured, char *held, size_t size);
int16_t player_stats_name_width();

void draw_player_rankings_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags);
void draw_player_stats_header(bitmap_data *destination, const rectangle2d *bounds);

} // namespace vesk
