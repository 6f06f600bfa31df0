// static_text_control.h: the static text item: one string drawn in its bounds by the text drawing's own flags.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

struct text_extra_data {
    char *string; // owned
    rgb_color color;
    int16_t font_index;
    int16_t style; // NONE: plain
    fixed_fraction transparency;
    uint32_t flags; // draw_string's
};

// Wrapped and shadowed, at the top left.
inline constexpr uint32_t STATIC_TEXT_DEFAULT_FLAGS = 48;

intptr_t static_text_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// Each accessor on an item that is not a static text logs it and touches nothing.
void set_bitmap_dialog_static_item_text(dialog_data *dialog, int16_t item_id, const char *string);
void get_bitmap_dialog_static_item_text(dialog_data *dialog, int16_t item_id, char *buffer, int16_t buffer_length);
// Not redrawn: the caller marks the dialog dirty.
void set_static_text_item_transparency(dialog_data *dialog, int16_t item_id, fixed_fraction transparency);
// Font -1, a null colour and flags -1 keep theirs; the style is always replaced.
void set_dialog_static_item_text_appearance(dialog_data *dialog, int16_t item_id, int16_t font_index, int16_t style,
    const rgb_color *color, uint32_t flags);

} // namespace vesk
