// postgame_report_control.cpp: the post-game report item.

#include "dialogs/postgame_report_control.h"

#include <algorithm>
#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "units/postgame_reports.h"

namespace vesk {

namespace {

// Keeps a small colour record for a dialog item and paints an encoded report as a stack of tables.
// The dialog's verbs drive it: the new verb allocates the record, the draw verb fetches it back
// through the dialog and draws with it, and the dispose verb frees it. The report's strings are
// read through one cursor that moves forward, a table's title first and then its cells row by row,
// so the loops must ask for them in exactly the encoded order.
inline constexpr int16_t TABLE_HEADER_HEIGHT = 25;
inline constexpr int16_t TABLE_HEADER_WIDTH = 592;
inline constexpr int16_t TABLE_ROW_HEIGHT = 14;
inline constexpr int16_t TABLE_SPACING = 10;
inline constexpr int16_t TITLE_INTERFACE_FONT = 3;

// Right margins are pixel offsets from the left edge of the bounds. column_count must match the
// array's length, since the cell loop indexes the array by it.
struct table_data {
    int16_t column_count;
    const int16_t *column_right_margins;
};
constexpr int16_t friendly_table_right_margins[] = {150, 200, 250, 330};
constexpr int16_t hero_table_right_margins[] = {230, 280, 330};
constexpr int16_t enemy_table_right_margins[] = {150, 200};
// Indexed by table number, which is also the table's bit in valid_table_flags. An entry without
// columns gets its title drawn but no cells.
constexpr table_data tables[NUMBER_OF_POSTGAME_REPORT_TABLES] = {
    {0, nullptr},
    {4, friendly_table_right_margins},
    {3, hero_table_right_margins},
    {2, enemy_table_right_margins},
    {0, nullptr},
    {0, nullptr},
};

// A null dialog, a missing record or a wrong cookie raises an assertion and yields null, so
// callers test the result.
postgame_report_control_extra_data *report_of(dialog_data *dialog, int16_t item_id)
{
    auto *data = static_cast<postgame_report_control_extra_data *>(
        dialog ? get_dialog_item_extra_data(dialog, item_id) : nullptr);
    if (!vesk_assert_true(data)) return nullptr;
    if (data->cookie != int32_t(POSTGAME_REPORT_CONTROL_COOKIE)) {
        assertion_failed(_assertion_vassert, __FILE__, __LINE__, "data->cookie==POSTGAME_REPORT_CONTROL_COOKIE",
            assertion_text("cookie != 0x%x (was 0x%x)", unsigned(POSTGAME_REPORT_CONTROL_COOKIE),
                unsigned(data->cookie)));
        return nullptr;
    }
    return data;
}

void draw_text(bitmap_data *destination, const rectangle2d &box, int16_t interface_font, const rgb_color &color,
    const char *text, uint32_t flags)
{
    const int16_t font = get_interface_font_index(interface_font);
    // Skipping a text here does not upset the string order: the caller's argument has already
    // advanced the cursor.
    if (font == NONE || !text || !*text) return;
    draw_string(destination, nullptr, &box, nullptr, font, int16_t(NONE), &color, text,
        flags | _draw_string_shadow_flag, 0);
}

} // namespace

void draw_postgame_report(bitmap_data *destination, const rectangle2d &bounds, const encoded_postgame_report *report,
    const postgame_report_control_extra_data &colors)
{
    if (!report) return;
    int32_t cursor = 0;
    int32_t y = 0;
    for (int16_t t = 0; t < NUMBER_OF_POSTGAME_REPORT_TABLES; ++t) {
        // An absent table takes neither height nor strings.
        if (!(report->valid_table_flags & (1u << t))) continue;
        // A count outside what 1024 bytes of strings could hold is cut: each string takes a byte at least.
        const int32_t rows = std::clamp<int32_t>(report->table_row_counts[t], 0,
            ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE);
        const int32_t height = TABLE_HEADER_HEIGHT + TABLE_ROW_HEIGHT * rows;
        const int32_t top = bounds.top + y;
        // Three rows make 25 + 14 * 3 = 67 pixels, so the next table starts 77 below this one. The
        // sum is kept in 32 bits so that it can be compared with INT16_MAX before it is narrowed.
        y += height + TABLE_SPACING;
        if (top > INT16_MAX) break;
        const rectangle2d box = {int16_t(top), bounds.left, int16_t(std::min<int32_t>(top + height, INT16_MAX)),
            int16_t(bounds.left + TABLE_HEADER_WIDTH)};
        draw_text(destination, box, TITLE_INTERFACE_FONT, colors.header_color,
            get_next_encoded_postgame_report_string(report, &cursor), 0);
        const table_data &table = tables[t];
        for (int32_t r = 0; r < rows && table.column_count; ++r) {
            const int32_t cell_top = top + TABLE_HEADER_HEIGHT + TABLE_ROW_HEIGHT * r;
            // Leaving here abandons the rest of this table's strings, which has no effect on later
            // ones: the next table's top lies further down still and ends the outer loop.
            if (cell_top + TABLE_ROW_HEIGHT > INT16_MAX) break;
            for (int16_t c = 0; c < table.column_count; ++c) {
                // The cells of a row share their left edge and differ in the right one; right
                // justification sets the later columns against their margins. With bounds.left at
                // 20, the second hero column ends at 300.
                const rectangle2d cell = {int16_t(cell_top), bounds.left, int16_t(cell_top + TABLE_ROW_HEIGHT),
                    int16_t(bounds.left + table.column_right_margins[c])};
                // Row 0 holds the column headings, so the row count includes them.
                draw_text(destination, cell, 0, r == 0 ? colors.column_header_color : colors.body_color,
                    get_next_encoded_postgame_report_string(report, &cursor),
                    c == 0 ? 0u : uint32_t(_draw_string_right_justified_flag));
            }
        }
    }
}

intptr_t postgame_report_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        auto *created = static_cast<postgame_report_control_extra_data *>(
            calloc(1, sizeof(postgame_report_control_extra_data)));
        if (!created) return 0;
        created->cookie = int32_t(POSTGAME_REPORT_CONTROL_COOKIE);
        created->header_color = created->column_header_color = created->body_color = white;
        // The record's address is the verb's result; 0 means the allocation failed.
        return reinterpret_cast<intptr_t>(created);
    }
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    case _control_draw_verb: {
        const postgame_report_control_extra_data *data = report_of(dialog, item_id);
        if (!data) return 0;
        rectangle2d bounds;
        get_dialog_item_bounds(dialog, item_id, &bounds);
        draw_postgame_report(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap, bounds,
            get_encoded_postgame_report(), *data);
        return 0;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

void set_postgame_report_control_colors(dialog_data *dialog, int16_t item_id, const rgb_color *header_color,
    const rgb_color *column_header_color, const rgb_color *body_color)
{
    postgame_report_control_extra_data *data = report_of(dialog, item_id);
    if (!data) return;
    if (header_color) data->header_color = *header_color;
    if (column_header_color) data->column_header_color = *column_header_color;
    if (body_color) data->body_color = *body_color;
}

} // namespace vesk
