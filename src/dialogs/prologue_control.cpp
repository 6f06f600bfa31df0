// prologue_control.cpp: the prologue item. The text is laid out once into an 8-bit coverage mask as wide as the
// item; each redraw blends the window of the mask that the scroll position shows into the dialog in the text's
// colour, the rows near either edge more faintly.

#include "dialogs/prologue_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"

namespace vesk {

// The extra data comes back as an untyped pointer, so its cookie is checked before the cast is
// relied on. A null dialog gives null data and fails the same assertion as an item without data.
// Callers must handle a null result, because both failures return after being reported.
static prologue_control_extra_data *prologue_of(dialog_data *dialog, int16_t item_id)
{
    auto *data = static_cast<prologue_control_extra_data *>(
        dialog ? get_dialog_item_extra_data(dialog, item_id) : nullptr);
    if (!vesk_assert_true(data)) return nullptr;
    if (data->cookie != PROLOGUE_CONTROL_COOKIE) {
        assertion_failed(_assertion_plain, __FILE__, __LINE__, "data->cookie==PROLOGUE_CONTROL_COOKIE", nullptr);
        return nullptr;
    }
    return data;
}

// The bottom fade is tested first, so it wins wherever the two fades overlap in a short item. With
// height 100, row 0 gives 256 / 20 = 12 and row 18 gives 243, rows 19 to 80 give 256, then row 81
// gives 243 and row 99 gives 12. With height 10 every row falls in the bottom fade, and row 0
// reaches just 128.
int32_t prologue_row_opacity(int32_t row, int32_t height)
{
    if (row >= height - (TEXT_TRANSPARENT_HEIGHT - 1)) return ((height - row) * 256) / TEXT_TRANSPARENT_HEIGHT;
    if (row <= TEXT_TRANSPARENT_HEIGHT - 2) return ((row + 1) * 256) / TEXT_TRANSPARENT_HEIGHT;
    return 256;
}

static int16_t prologue_mode(int16_t encoding)
{
    switch (encoding) {
    case _16bit_555_encoding: return _draw_prologue_16bit_555;
    case _16bit_565_encoding: return _draw_prologue_16bit_565;
    case _32bit_encoding: return _draw_prologue_32bit;
    default: return NONE;
    }
}

// Coverage in the mask is inverted: 255 means no text and 0 means full text. The mask and
// destination must both have a valid first row address, since other rows are reached from it by
// bytes_per_row.
void draw_prologue_mask(bitmap_data *destination, const bitmap_data *mask, int16_t first_row, int16_t left, int16_t top,
    int16_t height, const rgb_color *text_color, short_fixed transparency)
{
    int16_t mode = prologue_mode(destination->encoding);
    if (mode == NONE) {
        halt();
        return;
    }
    const byte *table = get_transparency_table(0);
    uint32_t color = rgb_color_to_pixel(destination, text_color, 0);
    // A 32-bit text pixel is opaque, as the blended ones are.
    if (mode == _draw_prologue_32bit) color |= 0xFF000000u;
    int16_t width = mask->width;
    for (int32_t i = 0; i < height; ++i) {
        // 1.
        int32_t f = i + first_row;
        int32_t y = top + i;
        // Clipping is done row by row. A negative first_row is normal while the text is still
        // below the item, and those rows are skipped without ending the loop because later ones
        // may lie inside the mask.
        if (f < 0 || f >= mask->height || y < 0 || y >= destination->height) continue;
        // 2., 3.
        int32_t opacity = prologue_row_opacity(i, height);
        // Both factors are fractions of 256: a half-faded row (128) in a text at 127 gives 16256
        // >> 8 = 63. At transparency 255 a fully opaque row gives 255, so the 256 case below needs
        // a caller that passes 256.
        int32_t m = transparency == 256 ? opacity : (opacity * transparency) >> 8;
        const byte *coverage = mask->row_addresses[0] + f * mask->bytes_per_row;
        byte *row = destination->row_addresses[0] + y * destination->bytes_per_row;
        // 4.
        for (int32_t j = 0; j < width; ++j) {
            int32_t x = left + j;
            byte c = coverage[j];
            if (c == 255 || x < 0 || x >= destination->width) continue;
            // Picks one of 16 blend levels, lower for stronger text. With c = 55 and m = 128, 128
            // * 200 = 25600, shifted down by 12 is 6, so the level is 9; at m = 256 the same pixel
            // gets 55 / 16 = 3. Both forms stay within 0 to 15.
            int32_t level = m == 256 ? c / 16 : 15 - ((m * (255 - c)) >> 12);
            // Each level occupies 1024 bytes of the table.
            const byte *blend = table + (level << 10);
            if (mode == _draw_prologue_32bit) {
                auto *pixel = reinterpret_cast<uint32_t *>(row) + x;
                *pixel = c == 0 ? color : blend_32bit_pixel(blend, color, *pixel);
            } else {
                auto *pixel = reinterpret_cast<uint16_t *>(row) + x;
                uint16_t source = uint16_t(color);
                *pixel = c == 0                        ? source
                    : mode == _draw_prologue_16bit_555 ? blend_555_pixel(blend, source, *pixel)
                                                       : blend_565_pixel(blend, source, *pixel);
            }
        }
    }
}

intptr_t prologue_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        auto *created = static_cast<prologue_control_extra_data *>(calloc(1, sizeof(prologue_control_extra_data)));
        if (!created) return 0;
        created->cookie = PROLOGUE_CONTROL_COOKIE;
        // The block is zeroed by calloc, so full opacity has to be set explicitly. 255 is also
        // what set_prologue_item_transparency stores for a fraction of 0.
        created->transparency = 255;
        created->local_time_at_last_update = -1;
        return reinterpret_cast<intptr_t>(created);
    }
    case _control_new_completion_verb: {
        control_data *control = static_cast<param_control_new_completion_verb *>(parameters)->control;
        if (auto *data = static_cast<prologue_control_extra_data *>(control->extra_data)) {
            // Starts the text one item height down: an item 200 rows high starts at -200, where no
            // mask row is in view, and the first update brings mask row 0 onto the bottom row.
            // This waits for the completion verb because it needs the control's bounds.
            data->text_vertical_position = int16_t(control->bounds.top - control->bounds.bottom);
        }
        return 0;
    }
    case _control_focus_verb: return 1;
    case _control_draw_verb: {
        control_data *control = find_control(dialog, item_id);
        auto *data = control ? static_cast<prologue_control_extra_data *>(control->extra_data) : nullptr;
        // Until set_prologue_control_data has made a mask there is nothing to draw.
        if (!data || !data->text_bitmap) return 0;
        int16_t height = int16_t(control->bounds.bottom - control->bounds.top);
        if (height < 1) return 0;
        draw_prologue_mask(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap, data->text_bitmap,
            data->text_vertical_position, control->bounds.left, control->bounds.top, height, &data->text_color,
            data->transparency);
        return 0;
    }
    case _control_dispose_verb: {
        auto *data = static_cast<prologue_control_extra_data *>(
            static_cast<param_control_dispose_verb *>(parameters)->data);
        // The mask goes before the block that points to it. The text belongs to the caller and is
        // not freed.
        if (data) free(data->text_bitmap);
        free(data);
        return 0;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

void set_prologue_control_data(dialog_data *dialog, int16_t item_id, int16_t initial_delay, const rgb_color *text_color,
    int text_font_index, const char *text)
{
    prologue_control_extra_data *data = prologue_of(dialog, item_id);
    if (!data) return;
    data->delay = initial_delay;
    data->text_color = *text_color;
    data->text_font_index = text_font_index;
    data->text = text;
    // A second text replaces the first: its mask goes, and the new one is drawn in its place.
    if (!vesk_assert_true(!data->text_bitmap)) {
        free(data->text_bitmap);
        // Cleared so that a failure to make the new mask leaves no pointer to the freed one.
        data->text_bitmap = nullptr;
    }
    rectangle2d bounds;
    get_dialog_item_bounds(dialog, item_id, &bounds);
    int16_t width = int16_t(bounds.right - bounds.left);
    // An item without width has no mask to draw into.
    bitmap_data *mask = width > 0
        ? new_bitmap(width, PROLOGUE_OFFSCREEN_HEIGHT, width, _8bit_encoding, _no_row_address_table_flag)
        : nullptr;
    if (!mask) return;
    // The mask must start as all 255, meaning no text, before the string is drawn into it. Its row
    // stride equals its width, so width times height covers it exactly.
    memset(mask->row_addresses[0], 255, size_t(width) * size_t(PROLOGUE_OFFSCREEN_HEIGHT));
    point2d origin = {0, 0};
    const rectangle2d area = {0, 0, PROLOGUE_OFFSCREEN_HEIGHT, width};
    const rgb_color white = {65535, 65535, 65535, 0};
    if (text) {
        draw_string(mask, &origin, &area, nullptr, int16_t(text_font_index), 0, &white, text, _draw_string_wrap_flag,
            0);
    }
    data->text_bitmap = mask;
    // Uses the y that draw_string leaves in origin. With y = 500 and a 200-row item the result is
    // 320, the position at which mask row 500 sits at item row 180, just above the bottom fade.
    data->maximum_vertical_position = int16_t(origin.y + bounds.top - bounds.bottom + TEXT_TRANSPARENT_HEIGHT);
}

void update_prologue_control(dialog_data *dialog, int16_t item_id)
{
    prologue_control_extra_data *data = prologue_of(dialog, item_id);
    if (!data) return;
    // Tested before the step, so done is set by the call that finds the position already past the
    // limit. With a maximum of 320 that is at position 381.
    if (data->maximum_vertical_position + SCROLL_DONE_BUFFER < data->text_vertical_position) data->done = true;
    data->text_vertical_position = int16_t(data->text_vertical_position + 1);
    set_dialog_item_dirty(dialog, item_id);
}

void set_prologue_item_transparency(dialog_data *dialog, int16_t item_id, fixed_fraction transparency)
{
    if (prologue_control_extra_data *data = prologue_of(dialog, item_id)) {
        // Turns a fraction with 0 as opaque into an opacity: 0 gives 255, 32768 gives 127 and
        // 65535 gives 0.
        data->transparency = short_fixed(255 - uint16_t(transparency) / 256);
    }
}

boolean prologue_control_done(dialog_data *dialog, int16_t item_id)
{
    prologue_control_extra_data *data = prologue_of(dialog, item_id);
    // An item that fails the lookup reports not done, so a caller waiting on this result alone
    // would keep waiting.
    return data ? data->done : false;
}

} // namespace vesk
