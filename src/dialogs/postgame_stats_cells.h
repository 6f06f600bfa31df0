// postgame_stats_cells.h: what the two post-game statistics tables share: their texts' lists and widths, the row's
// tinted band and the cells laid out left to right, 5 pixels apart.
#pragma once

#include <algorithm>

#include "foundation/string_definitions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk::postgame_stats {

inline constexpr int16_t SPACE_BETWEEN_COLUMNS = 5;
inline constexpr int16_t HEADER_FONT_STYLE = NONE;
inline constexpr fixed_fraction ROW_TRANSPARENCY = 32768;
inline constexpr uint32_t CENTRED = _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag;
inline constexpr uint32_t VERTICALLY_CENTRED = _draw_string_center_vertical_flag;

// Entry n of the list ("" when the list or the entry is missing).
inline const char *entry(tag list_tag, int16_t n)
{
    return get_string_from_list(string_list_tag_to_string_index(list_tag), n);
}

inline int16_t text_width(const char *text)
{
    const int16_t font = get_interface_font_index(0);
    return font == NONE || !text ? int16_t(0) : string_width(font, HEADER_FONT_STYLE, text);
}

inline void grow(int16_t *width, const char *text)
{
    *width = std::max(*width, text_width(text));
}

// The row's rectangle without 2 pixels at top and bottom, filled half see-through with the colour.
inline rectangle2d tinted_band(bitmap_data *destination, const rectangle2d *row, const rectangle2d *clip,
    const rgb_color &color)
{
    rectangle2d band = *row;
    band.top = int16_t(band.top + 2);
    band.bottom = int16_t(band.bottom - 2);
    fill_rectangle_clipped(destination, &color, &band, clip, ROW_TRANSPARENCY, get_transparency_table(0));
    return band;
}

// Cells from the band's left edge on, each a column's width and then the spacing; their clip stops at the row's.
struct cell_cursor {
    bitmap_data *destination;
    rectangle2d band;
    rectangle2d clip;
    int16_t x;

    cell_cursor(bitmap_data *to, const rectangle2d &row_band, const rectangle2d *row_clip)
        : destination(to), band(row_band), clip(row_clip ? *row_clip : row_band), x(row_band.left)
    {
    }
    // Draws the text (none for null or empty) white and shadowed in the next cell of the width, indented by indent,
    // then moves past the cell and the spacing.
    void cell(int16_t width, const char *text, uint32_t flags, int16_t style = HEADER_FONT_STYLE, int16_t indent = 0)
    {
        const rectangle2d box = {band.top, int16_t(x + indent), band.bottom, int16_t(x + width)};
        const rectangle2d box_clip = {std::max(box.top, clip.top), std::max(box.left, clip.left),
            std::min(box.bottom, clip.bottom), std::min(box.right, clip.right)};
        const int16_t font = get_interface_font_index(0);
        if (text && *text && font != NONE && box_clip.left < box_clip.right && box_clip.top < box_clip.bottom)
            draw_string(destination, nullptr, &box, &box_clip, font, style, &white, text,
                flags | _draw_string_shadow_flag, 0);
        x = int16_t(x + width + SPACE_BETWEEN_COLUMNS);
    }
};

} // namespace vesk::postgame_stats
