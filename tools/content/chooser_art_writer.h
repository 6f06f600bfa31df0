// chooser_art_writer.h: the art of the choosers and the unit status panel: the missing plugin icon of the status
// bar's '!sba' collection, and the experience icons of 'isb6'.
#pragma once

#include <cstdint>

#include "content/collection_writer.h"
#include "content/content_writer.h"

namespace vesk {

inline constexpr int16_t MISSING_PLUGIN_ICON_SIZE = 24;

// Bitmaps 0 to 11 are one-pixel fillers, so that the icon stands at its fixed index 12: a puzzle piece in two
// colours on a transparent ground (index 0).
content_collection missing_plugin_icon_collection();
content_tag missing_plugin_icon_collection_tag();

// 'isb6': sequence 0 an ammunition icon, 1 an item icon (each two frames), 2 the experience icons in 4 views of 3
// frames. Every icon is a flat colour of its own (see the constants) in a one-pixel dark frame.
inline constexpr int16_t STATUS_ICON_WIDTH = 8, STATUS_ICON_HEIGHT = 12;
inline constexpr int16_t STATUS_AMMUNITION_SEQUENCE = 0, STATUS_ITEM_SEQUENCE = 1;
inline constexpr int16_t STATUS_EXPERIENCE_VIEWS = 4, STATUS_EXPERIENCE_FRAMES = 3;
// The face colour of each icon, palette index 2 + its place: ammunition, item, then view 0 to 3 of experience.
inline constexpr int16_t NUMBER_OF_STATUS_ICON_COLORS = 6;
extern const rgb_color status_icon_colors[NUMBER_OF_STATUS_ICON_COLORS];
content_collection status_experience_collection();
content_tag status_experience_collection_tag();

} // namespace vesk
