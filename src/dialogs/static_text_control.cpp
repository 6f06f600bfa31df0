// static_text_control.cpp: the static text item: one string drawn in its bounds by the text drawing's own flags.

#include "dialogs/static_text_control.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"

namespace vesk {

// Gives each item a heap record with its own copy of the string and draws that string clipped to
// the item's bounds. The new verb builds the record with default looks, the accessors change it in
// place, and the dispose verb frees the string before the record that points to it. The accessors
// go through one lookup that checks the item's tag. Copying turns a null string into an empty one,
// so a null result means only that memory ran out.
static char *copy_string(const char *string)
{
    size_t length = string ? strlen(string) : 0;
    auto *copy = static_cast<char *>(malloc(length + 1));
    if (!copy) return nullptr;
    memcpy(copy, string ? string : "", length);
    copy[length] = 0;
    return copy;
}

// Only a static text's record is read: another kind's extra data has another layout.
static text_extra_data *get_text_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    auto *extra_data = control && control->tag == DIALOG_STATIC_TEXT_ITEM_TAG
        ? static_cast<text_extra_data *>(control->extra_data)
        : nullptr;
    // One test covers a missing item, an item of another kind and a record that was never
    // allocated; callers only have to check for null.
    return vesk_assert_true(extra_data) ? extra_data : nullptr;
}

static intptr_t new_static_text(const param_control_new_verb *parameters)
{
    auto *text = static_cast<text_extra_data *>(calloc(1, sizeof(text_extra_data)));
    if (!text) return 0;
    text->string = copy_string(parameters->text);
    // A record without a string is not kept, so any record that exists starts with a valid,
    // perhaps empty, string.
    if (!text->string) {
        free(text);
        return 0;
    }
    get_dialog_color(&text->color, _dialog_color_static_text);
    // What is not set from here on stays zero from calloc, including the transparency.
    text->font_index = get_interface_font_index(0);
    text->style = NONE;
    text->flags = STATIC_TEXT_DEFAULT_FLAGS;
    return reinterpret_cast<intptr_t>(text);
}

static void draw_static_text(dialog_data *dialog, int16_t item_id, const param_control_draw_verb *parameters)
{
    const control_data *control = find_control(dialog, item_id);
    auto *text = control ? static_cast<text_extra_data *>(control->extra_data) : nullptr;
    if (!text || !text->string) return;
    const fixed t = control_drawing_transparency(text->transparency, control->flags & _control_is_disabled_flag);
    // At 65535 nothing would show, so drawing is skipped. The test has to come before the cast to
    // fixed_fraction below.
    if (t >= 65535) return;
    // The item's bounds serve as both layout and clip rectangle, so text too long for the item is
    // cut at its edges.
    draw_string(parameters->dialog_bitmap, nullptr, &control->bounds, &control->bounds, text->font_index, text->style,
        &text->color, text->string, text->flags, fixed_fraction(t));
}

intptr_t static_text_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: return new_static_text(static_cast<param_control_new_verb *>(parameters));
    case _control_dispose_verb: {
        auto *text = static_cast<text_extra_data *>(static_cast<param_control_dispose_verb *>(parameters)->data);
        if (text) free(text->string);
        free(text);
        return 0;
    }
    case _control_draw_verb:
        draw_static_text(dialog, item_id, static_cast<param_control_draw_verb *>(parameters));
        return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

void set_bitmap_dialog_static_item_text(dialog_data *dialog, int16_t item_id, const char *string)
{
    text_extra_data *text = get_text_data(dialog, item_id);
    if (!text || !vesk_assert_true(string)) return;
    // The copy is made before the old string is freed. A failed allocation then keeps the old
    // text, and the caller may pass a pointer into that text.
    char *copy = copy_string(string);
    if (!copy) return;
    free(text->string);
    text->string = copy;
    set_dialog_item_dirty(dialog, item_id);
}

void get_bitmap_dialog_static_item_text(dialog_data *dialog, int16_t item_id, char *buffer, int16_t buffer_length)
{
    if (!buffer || buffer_length <= 0) return;
    // Emptied before the lookup, so the caller gets a terminated string even when the item is
    // missing or of another kind.
    buffer[0] = 0;
    text_extra_data *text = get_text_data(dialog, item_id);
    if (!text || !text->string) return;
    // One byte is held back for the terminator: a buffer of 8 takes at most 7 characters, and
    // longer text is cut.
    size_t length = strnlen(text->string, size_t(buffer_length - 1));
    memcpy(buffer, text->string, length);
    buffer[length] = 0;
}

void set_static_text_item_transparency(dialog_data *dialog, int16_t item_id, fixed_fraction transparency)
{
    if (text_extra_data *text = get_text_data(dialog, item_id)) text->transparency = transparency;
}

void set_dialog_static_item_text_appearance(dialog_data *dialog, int16_t item_id, int16_t font_index, int16_t style,
    const rgb_color *color, uint32_t flags)
{
    text_extra_data *text = get_text_data(dialog, item_id);
    if (!text) return;
    if (font_index != -1) text->font_index = font_index;
    text->style = style;
    if (color) text->color = *color;
    if (flags != uint32_t(-1)) text->flags = flags;
    set_dialog_item_dirty(dialog, item_id);
}

} // namespace vesk
