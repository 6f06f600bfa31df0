// edittext_control.h: the edit text, password and key binding items: an edit text field in a dialog, with mouse
// placement and dragging, focus, a blinking cursor, a focus box and a key listener.
#pragma once

#include <cstdint>

#include "dialogs/bitmap_edittext.h"
#include "foundation/cseries.h"
#include "game/upcalls.h"

namespace vesk {

struct dialog_data;

inline constexpr uint32_t EDITTEXT_CURSOR_VISIBLE_TIME = 500; // milliseconds of each blink phase
inline constexpr tag INTERNAL_KEY_NAMES_TAG = make_tag("inkn");


intptr_t edittext_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t password_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t keybinding_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void set_bitmap_dialog_edit_item_text(dialog_data *dialog, int16_t item_id, const char *string);
void get_bitmap_dialog_edit_item_text(dialog_data *dialog, int16_t item_id, char *buffer, int16_t buffer_length);
void set_bitmap_dialog_edit_item_maximum_length(dialog_data *dialog, int16_t item_id, int16_t length);
void select_bitmap_dialog_edit_item_text(dialog_data *dialog, int16_t item_id, int16_t first, int16_t last);
void set_edit_text_text_format(dialog_data *dialog, int16_t item_id, word text_flag_mask, boolean set);
void set_edit_text_flag(dialog_data *dialog, int16_t item_id, word flag_mask, boolean set);
void set_edit_text_key_listener(dialog_data *dialog, int16_t item_id, edittext_key_listener listener, void *context);
// Shows the key's name in a key binding item without moving the focus.
void set_keybinding_control_key(dialog_data *dialog, int16_t item_id, int16_t key_code);

// Test seam: the millisecond clock the blink reads in place of machine_tick_count; null puts it back.
void set_edittext_tick_count_for_tests(uint32_t (*tick_count)());

} // namespace vesk
