// dialog_art_writer.h: the art of the dialog elements collection: a nine-part bevelled frame and the dialog colours
// as a row of swatches, with the palette both draw from.
#pragma once

#include <cstdint>
#include <vector>

#include "content/bitmap_writer.h"
#include "content/collection_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "graphics/bitmaps.h"

namespace vesk {

inline constexpr int16_t DIALOG_BEVEL_PART_SIZE = 8;
inline constexpr int16_t NUMBER_OF_DIALOG_ART_COLORS = 12;

// The palette of the dialog art: black, the frame's greys and highlights, then the twelve dialog colours.
std::vector<rgb_color> dialog_art_palette();
// The twelve dialog colours in order (static text, edit text, button text, list enabled, disabled and warning text,
// list highlight, highlighted text, progress bar, focus box, checkbox text, radio text).
const rgb_color *dialog_art_colors();
// Palette index of dialog colour i.
byte dialog_art_color_index(int16_t color_index);

// Frame p (0 centre, 1-4 corners top-left, top-right, bottom-left, bottom-right, 5-8 bevels top, left, bottom,
// right) of the bevel: 8 x 8 8-bit pixels, lit from the top left, with no transparent index.
content_bitmap dialog_bevel_part(int16_t part);
std::vector<content_bitmap> dialog_bevel_parts();
// One row of NUMBER_OF_DIALOG_ART_COLORS pixels: pixel i is the palette index of dialog colour i.
content_bitmap dialog_color_swatches();

// ---------- the dialog elements collection

// INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG is the engine's (dialogs/bitmap_dialogs.h).
// The sequences of the collection that hold art so far; the others are there, empty, so that each keeps its index.
inline constexpr int16_t DIALOG_ELEMENTS_BACKGROUND_SEQUENCE = 5;
inline constexpr int16_t DIALOG_ELEMENTS_COLORS_SEQUENCE = 13;
inline constexpr int16_t NUMBER_OF_DIALOG_ELEMENTS_SEQUENCES = 17;

// Sequence 5 the bevelled background (nine frames of one view), sequence 13 the colour swatches.
content_collection dialog_elements_collection();
content_tag dialog_elements_collection_tag();

} // namespace vesk
