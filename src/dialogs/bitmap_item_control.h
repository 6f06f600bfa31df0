// bitmap_item_control.h: the bitmap item: a frame of a collection sequence or a plain colour, with a caption.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

inline constexpr uint32_t BITMAP_ITEM_CONTROL_COOKIE = 0xDEADFEED;
inline constexpr uint32_t CROSSFADE_TICKS = 30;

struct bitmap_extra_data {
    uint32_t cookie;
    fixed_fraction transparency;
    int16_t collection_index, sequence_index; // NONE for none
    int16_t frame_index;                      // counts through every view and frame
    uint32_t drawing_flags;                   // draw_bitmap_from_sequence's
    boolean color_valid;                      // while there is no art
    rgb_color color;
    boolean replacement_colors_valid;
    rgb_color replacement_colors[2];
    boolean accepts_focus;
    int16_t caption_font_index;
    rgb_color caption_text_color;
    uint32_t caption_text_flags;
    const char *caption_text; // the caller's, kept alive by it
    uint32_t crossfade_time;  // local time the fade began; 0 for none
};

intptr_t bitmap_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// The fade's transparency of the new frame e ticks in: opaque at the end.
fixed crossfade_transparency(uint32_t elapsed);

// Each accessor on an item that is not a bitmap item logs it and touches nothing.
void set_dialog_bitmap_art(dialog_data *dialog, int16_t item_id, int16_t collection_index, int16_t sequence_index,
    int16_t frame_index);
// Null: no picture at all.
void set_bitmap_item_color(dialog_data *dialog, int16_t item_id, const rgb_color *color);
// Two colours copied; null keeps those there are.
void set_bitmap_item_replacement_colors(dialog_data *dialog, int16_t item_id, const rgb_color *colors);
// With the cross-fade flag and a frame past 0, fades in from the frame before over CROSSFADE_TICKS.
void set_dialog_bitmap_drawing_flags(dialog_data *dialog, int16_t item_id, uint32_t flags);
void set_bitmap_item_transparency(dialog_data *dialog, int16_t item_id, fixed_fraction transparency);
// The text is the caller's storage; not redrawn.
void set_dialog_bitmap_caption(dialog_data *dialog, int16_t item_id, int16_t font_index, const rgb_color *color,
    const char *text, uint32_t flags);
void bitmap_item_accepts_focus(dialog_data *dialog, int16_t item_id, boolean accept);

} // namespace vesk
