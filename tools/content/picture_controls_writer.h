// picture_controls_writer.h: the art and data of the picture items: the lobby banner ('inmb'), an icon collection
// for icon popups, pixels for snapshots and the text of a prologue crawl.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"

namespace vesk {

inline constexpr tag BANNER_COLLECTION_TAG = make_tag("inmb");
inline constexpr tag ICON_COLLECTION_TAG = make_tag("icon");
inline constexpr int16_t BANNER_WIDTH = 96, BANNER_HEIGHT = 24;

// The banner: sequence s is named "http://<'a' + s>/", plays frames_per_sequence frames (each its own flat colour)
// at ticks_per_frame[s] ticks a frame.
content_collection banner_collection(const std::vector<int16_t> &ticks_per_frame, int16_t frames_per_sequence);
// The demo's: two sequences of two frames, 30 and 45 ticks a frame.
content_tag banner_collection_tag();

// Icons are ICON_SIZE square, each a flat colour with its index in bits along its top row; the highlight is
// ICON_CELL_SIZE square, an outline, so that a cell is two pixels wider than an icon on each side.
inline constexpr int16_t ICON_SIZE = 16, ICON_CELL_SIZE = 20;
enum : int16_t {
    ICON_SEQUENCE_10,
    ICON_SEQUENCE_50,
    ICON_SEQUENCE_100,
    ICON_HIGHLIGHT_SEQUENCE,
    ICON_EMPTY_SEQUENCE, // no frames
    NUMBER_OF_ICON_SEQUENCES
};
content_collection icon_collection();
content_tag icon_collection_tag();

// Packed rows of a picture in encoding 1, 2 or 3 (2, 2 and 4 bytes a pixel, host order): a diagonal pattern whose
// pixels differ from their neighbours.
std::vector<byte> snapshot_pattern_pixels(int16_t encoding, int16_t width, int16_t height);

// A crawl text of line_count lines, "Line 1" to "Line <n>", separated by carriage returns.
std::string prologue_text(int16_t line_count);

} // namespace vesk
