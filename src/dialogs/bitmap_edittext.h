// bitmap_edittext.h: the edit text engine: one field of up to 255 characters with a selection, edited by key
// actions and drawn into any bitmap. It knows nothing of dialogs; the edit text items and the chat line own one each.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "game/upcalls.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;

inline constexpr tag EDITTEXT_MAGIC_COOKIE = make_tag("edit");
inline constexpr tag EDITTEXT_DISPOSED_COOKIE = make_tag("bad ");
inline constexpr int16_t MAXIMUM_EDITTEXT_LENGTH = 255;

enum : word {
    _no_cursor_movement_bit,
    _no_cursor_bit,
    _cursor_is_visible_bit,
    _edittext_is_password_bit,
    _no_shaded_background_bit,
    _draw_focus_box_bit,
    _edittext_is_number_only_bit,
    _allow_text_to_wrap_bit,
    NUMBER_OF_EDITTEXT_FLAGS,

    _no_cursor_movement_flag = 1 << _no_cursor_movement_bit,
    _no_cursor_flag = 1 << _no_cursor_bit,
    _cursor_is_visible_flag = 1 << _cursor_is_visible_bit,
    _edittext_is_password_flag = 1 << _edittext_is_password_bit,
    _no_shaded_background_flag = 1 << _no_shaded_background_bit,
    _draw_focus_box_flag = 1 << _draw_focus_box_bit,
    _edittext_is_number_only_flag = 1 << _edittext_is_number_only_bit,
    _allow_text_to_wrap_flag = 1 << _allow_text_to_wrap_bit,
};

// What the press under way means to the field.
enum : int16_t {
    _meant_nothing,
    _meant_focus,
    _meant_place_cursor,
};

// Every character of a password field is shown as this one.
inline constexpr char EDITTEXT_PASSWORD_CHARACTER = char(165);

// Called by the edit text item after each key, used or not.
using edittext_key_listener = void (*)(dialog_data *dialog, int16_t item_id, const action_data *action, void *context);

// Invariant: 0 <= selection_start <= selection_end <= strlen(string) <= maximum_length <= 255.
struct edittext_data {
    int32_t magic_cookie;
    char string[MAXIMUM_EDITTEXT_LENGTH + 1];
    rgb_color color;
    int32_t font; // an interface font
    int32_t text_flags;
    int32_t flags; // the low 16 bits
    int32_t maximum_length;
    int16_t selection_start;
    int16_t selection_end; // one past the last selected byte
    int16_t selection_click;
    rectangle2d bounds;
    int16_t last_click_meant;
    int32_t user_refcon;
    edittext_key_listener key_listener;
    void *key_listener_context;
};

// Null when memory runs out.
edittext_data *new_edittext(rectangle2d bounds, word flags);
void dispose_edittext(edittext_data *edit);

// Copies at most the maximum's bytes, never splitting a two-byte character; selection 0..0.
void set_edittext_string(edittext_data *edit, const char *string);
// Cut to the buffer before any split two-byte character and terminated; a buffer of length 0 gets nothing.
void get_edittext_string(edittext_data *edit, char *buffer, int16_t buffer_length);
// Clamped into 0..255 after reporting a length outside it; the text and then the selection are cut to it.
void set_edittext_maximum_length(edittext_data *edit, int16_t max_length);
int16_t get_edittext_maximum_length(edittext_data *edit);
void select_edit_text_range(edittext_data *edit, int16_t first, int16_t last);
void get_edit_text_selection_range(edittext_data *edit, int *first, int *last);
void set_edit_text_select_click(edittext_data *edit, int16_t position);
int16_t get_edit_text_select_click(edittext_data *edit);
void set_edittext_bounds(edittext_data *edit, rectangle2d bounds);
void set_edittext_text_format(edittext_data *edit, int16_t font, uint32_t text_flags, const rgb_color *color);
void set_edittext_user_refcon(edittext_data *edit, int32_t refcon);
int32_t get_edittext_user_refcon(edittext_data *edit);
void set_edittext_flag(edittext_data *edit, word flag_mask, boolean set);
boolean get_edittext_flag(edittext_data *edit, word flag_mask);
void set_edittext_last_click_meaning(edittext_data *edit, int16_t meaning);
int16_t get_edittext_last_click_meaning(edittext_data *edit);

// TRUE when the key changed the text or the selection; FALSE when it means nothing to the field, so the owner may
// pass it on.
boolean handle_edittext_action(edittext_data *edit, const action_data *action);
void draw_edittext(edittext_data *edit, bitmap_data *destination, boolean focused);

// The bitmap_text font index the field measures and draws in.
int16_t get_edittext_font_index(const edittext_data *edit);

} // namespace vesk
