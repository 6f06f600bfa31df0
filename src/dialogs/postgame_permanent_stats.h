// postgame_permanent_stats.h: the post-game table of the players' standings over the games played together.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;
struct permanent_player_ranking_data;

inline constexpr tag INTERNAL_PERMANENT_STATS_STRING_LIST_TAG = make_tag("in01");

// The rows (copies of the permanent rankings of human players on a team, in ranking order) and the module's column
// widths.
int16_t build_permanent_stats_rows(permanent_player_ranking_data *rows, int16_t maximum_rows);
void rebuild_postgame_permanent_stats_list(dialog_data *dialog, int16_t item_id);
void draw_permanent_player_rankings_proc(bitmap_data *destination, const rectangle2d *row_bounds,
    const rectangle2d *clip, const void *data, int16_t length, int16_t font_id, int16_t row_flags);
void draw_permanent_stats_header(bitmap_data *destination, const rectangle2d *bounds);

} // namespace vesk
