// postgame_report_control.h: the post-game report item: up to six tables of text that the statistics encoded at the
// end of a single-player map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;
struct encoded_postgame_report;

inline constexpr tag POSTGAME_REPORT_CONTROL_COOKIE = make_tag("repo");

struct postgame_report_control_extra_data {
    int32_t cookie;
    rgb_color header_color, column_header_color, body_color;
};

intptr_t postgame_report_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
// Stores each colour given (null keeps the one there); no redraw.
void set_postgame_report_control_colors(dialog_data *dialog, int16_t item_id, const rgb_color *header_color,
    const rgb_color *column_header_color, const rgb_color *body_color);
// The report's tables in the bounds, in the record's colours.
void draw_postgame_report(bitmap_data *destination, const rectangle2d &bounds, const encoded_postgame_report *report,
    const postgame_report_control_extra_data &colors);

} // namespace vesk
