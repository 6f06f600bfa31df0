// status_bar_writer.h: the status bar's dialog layout and art ('!sba'), on a 640-pixel screen.
#pragma once

#include <cstdint>
#include <vector>

#include "content/content_writer.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

inline constexpr int16_t STATUS_BAR_HEIGHT = 48;
inline constexpr int16_t STATUS_BAR_BUTTON_WIDTH = 32, STATUS_BAR_BUTTON_HEIGHT = 20;
inline constexpr int16_t STATUS_BAR_PORTRAIT_SIZE = 40;
// The texts' colours, in the order of the colours sequence.
extern const rgb_color status_bar_text_colors[4];

// The layout's bounds of an item of the bar, relative to its top-left corner (top, left, bottom, right).
rectangle2d status_bar_item_layout_bounds(int16_t item_id);

// '!sba' the layout and '!sba' the art (which keeps the missing plugin icon at its bitmap index), then 'isb6'.
std::vector<content_tag> status_bar_tags();

} // namespace vesk
