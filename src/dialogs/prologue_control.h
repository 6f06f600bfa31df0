// prologue_control.h: the prologue item: a long text crawling up through its rectangle, fading in over the bottom
// rows and out over the top rows.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;

inline constexpr uint32_t PROLOGUE_CONTROL_COOKIE = 0xC0DEFACE;
inline constexpr int16_t PROLOGUE_OFFSCREEN_HEIGHT = 1536; // rows of the mask: a longer text is cut
inline constexpr int16_t TEXT_TRANSPARENT_HEIGHT = 20;     // rows of each fade
inline constexpr int16_t SCROLL_DONE_BUFFER = 60;

enum : int16_t {
    _draw_prologue_16bit_555,
    _draw_prologue_16bit_565,
    _draw_prologue_32bit,
    NUMBER_OF_DRAW_PROLOGUE_MODES
};

struct prologue_control_extra_data {
    uint32_t cookie;
    const char *text; // the caller's, kept
    int text_font_index;
    rgb_color text_color;
    int32_t local_time_at_last_update; // -1; not otherwise used
    int16_t delay;                     // kept for the caller
    int16_t text_vertical_position;    // mask row at the item's top; negative while the text is below
    int16_t maximum_vertical_position;
    short_fixed transparency; // opacity of the whole text, 0..255
    boolean done;
    bitmap_data *text_bitmap; // 8-bit coverage, the item's width by PROLOGUE_OFFSCREEN_HEIGHT, owned
};

intptr_t prologue_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// A second call replaces the first text's mask.
void set_prologue_control_data(dialog_data *dialog, int16_t item_id, int16_t initial_delay, const rgb_color *text_color,
    int text_font_index, const char *text);
// One row further up.
void update_prologue_control(dialog_data *dialog, int16_t item_id);
// transparency is a fixed fraction, 0 opaque.
void set_prologue_item_transparency(dialog_data *dialog, int16_t item_id, fixed_fraction transparency);
boolean prologue_control_done(dialog_data *dialog, int16_t item_id);

// The opacity of item row i of h, 0..256, by the fades at both ends.
int32_t prologue_row_opacity(int32_t row, int32_t height);
// Blends a mask into destination at (left, top), mask_height rows from first_row of the mask, through table 0.
void draw_prologue_mask(bitmap_data *destination, const bitmap_data *mask, int16_t first_row, int16_t left, int16_t top,
    int16_t height, const rgb_color *text_color, short_fixed transparency);

} // namespace vesk
