// bitmap_item_control.cpp: the bitmap item: a frame of a collection sequence or a plain colour, with a caption.

#include "dialogs/bitmap_item_control.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"

namespace vesk {

// The share of the fade still to run, as a 16.16 fraction: 0 ticks give 65536, 15 give 32768 and
// 30 give 0. The product is taken in 64 bits so that a large elapsed time cannot wrap, but past
// CROSSFADE_TICKS the result goes negative, so callers test the range first.
fixed crossfade_transparency(uint32_t elapsed)
{
    return fixed(65536 - (int64_t(elapsed) * 65536) / int64_t(CROSSFADE_TICKS));
}

static bitmap_extra_data *get_bitmap_item_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    // The tag is compared before the cast, because another kind of item keeps a different record
    // behind the same pointer. A missing item, a wrong tag and a missing record all end as null
    // here and are reported by the one check below.
    auto *data = control && control->tag == DIALOG_BITMAP_TAG ? static_cast<bitmap_extra_data *>(control->extra_data)
                                                              : nullptr;
    if (!vassert_true(data, "data")) return nullptr;
    if (!vassert_true(data->cookie == BITMAP_ITEM_CONTROL_COOKIE, "cookie != 0x%x for item %d (was 0x%x)",
            BITMAP_ITEM_CONTROL_COOKIE, int(item_id), data->cookie)) {
        return nullptr;
    }
    return data;
}

// Dialog art draws colour index 0 as a colour, so the bitmap's key and overlay flags go before it is drawn.
static void draw_frame(bitmap_data *destination, const bitmap_extra_data *data, int16_t frame, rectangle2d *bounds,
    fixed_fraction transparency, uint32_t extra_flags)
{
    // With NONE for the view, the frame number runs through the whole sequence, which is why the
    // same pair of arguments is given to the draw call below.
    bitmap_data *bitmap = get_sequence_bitmap(data->collection_index, data->sequence_index, NONE, frame);
    if (!bitmap) return;
    // The draw call finds the bitmap again by its indices, so the flags have to be cleared in the
    // bitmap itself through this pointer; there is no argument that would carry the change.
    bitmap->flags = int16_t(bitmap->flags & ~(_bitmap_is_overlay_flag | _bitmap_color_key_transparency_flag));
    draw_bitmap_from_sequence(destination, data->collection_index, data->sequence_index, NONE, frame, bounds, nullptr,
        data->replacement_colors_valid ? data->replacement_colors : nullptr, transparency, 0,
        uint16_t(data->drawing_flags | extra_flags), 0);
}

static void draw_bitmap_item(dialog_data *dialog, int16_t item_id, const param_control_draw_verb *parameters)
{
    control_data *control = find_control(dialog, item_id);
    auto *data = control ? static_cast<bitmap_extra_data *>(control->extra_data) : nullptr;
    if (!data) return;
    bitmap_data *destination = parameters->dialog_bitmap;
    rectangle2d frame;
    get_dialog_item_bounds(dialog, item_id, &frame);
    // Drawing the new frame may shrink the working rectangle to where the art landed, so the
    // item's full bounds are kept apart for the caption, which needs both.
    const rectangle2d item = frame;
    if (data->collection_index != NONE) {
        bool faded = false;
        // Frame 0 has no frame before it to fade from, so it is drawn directly even when a start
        // time is set.
        if (data->crossfade_time != 0 && data->frame_index != 0) {
            // Unsigned subtraction gives the right span even if the tick counter has wrapped since
            // the fade began.
            const uint32_t elapsed = uint32_t(game_.local_time) - data->crossfade_time;
            if (elapsed <= CROSSFADE_TICKS) {
                rectangle2d old_frame = frame;
                // The old frame goes down opaque and the new one is blended over it. It gets its
                // own copy of the bounds, so that the caption is placed by the new frame and not
                // by this one. On tick 0 the new frame would be wholly transparent and is left
                // out.
                draw_frame(destination, data, int16_t(data->frame_index - 1), &old_frame, 0, 0);
                if (elapsed != 0) {
                    draw_frame(destination, data, data->frame_index, &frame,
                        fixed_fraction(crossfade_transparency(elapsed)), _draw_bitmap_return_adjusted_bounds_flag);
                }
                faded = true;
            } else {
                // The first draw past the last tick ends the fade: the item stops asking for idle
                // time, which was what kept it redrawing, and the same pass goes on to draw the
                // frame at the item's own transparency.
                control->flags &= word(~_control_requires_idle_time_flag);
                data->crossfade_time = 0;
            }
        }
        if (!faded) {
            draw_frame(destination, data, data->frame_index, &frame, data->transparency,
                _draw_bitmap_return_adjusted_bounds_flag);
        }
    } else if (data->color_valid) {
        fill_rectangle_clipped(destination, &data->color, &frame, nullptr, data->transparency,
            get_transparency_table(0));
    }
    if (data->caption_text) {
        // The caption takes the strip between the bottom of the drawn art and the bottom of the
        // item, as wide as the art. Art ending at row 80 in an item ending at row 100 leaves rows
        // 80 to 100.
        rectangle2d caption = {frame.bottom, frame.left, item.bottom, frame.right};
        draw_string(destination, nullptr, &caption, nullptr, data->caption_font_index, NONE, &data->caption_text_color,
            data->caption_text, data->caption_text_flags, data->transparency);
    }
}

intptr_t bitmap_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        // Zeroed memory already means opaque, no colour, no caption, no fade and no focus. Only
        // the fields whose empty value is not zero are set after it.
        auto *data = static_cast<bitmap_extra_data *>(calloc(1, sizeof(bitmap_extra_data)));
        if (!data) return 0;
        data->cookie = BITMAP_ITEM_CONTROL_COOKIE;
        data->collection_index = data->sequence_index = NONE;
        data->drawing_flags = _draw_bitmap_respect_registration_point_flag;
        return reinterpret_cast<intptr_t>(data);
    }
    // Both verbs give the same answer, so an item refuses keys and focus until
    // bitmap_item_accepts_focus turns them on.
    case _control_key_verb:
    case _control_focus_verb: {
        auto *data = static_cast<bitmap_extra_data *>(get_dialog_item_extra_data(dialog, item_id));
        return data ? data->accepts_focus : 0;
    }
    case _control_draw_verb:
        draw_bitmap_item(dialog, item_id, static_cast<param_control_draw_verb *>(parameters));
        return 0;
    // Idle time is asked for only while a cross-fade runs; marking the item dirty makes the next
    // draw work out the fade afresh from the clock.
    case _control_idle_verb: set_dialog_item_dirty(dialog, item_id); return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// ---------- accessors

void set_dialog_bitmap_art(dialog_data *dialog, int16_t item_id, int16_t collection_index, int16_t sequence_index,
    int16_t frame_index)
{
    bitmap_extra_data *data = get_bitmap_item_data(dialog, item_id);
    if (!data) return;
    data->collection_index = collection_index;
    data->sequence_index = sequence_index;
    data->frame_index = frame_index;
    // New art drops the old colour, replacement colours and fade, so those are set after the art
    // and not before. The drawing flags stay as they were.
    data->color_valid = data->replacement_colors_valid = false;
    data->crossfade_time = 0;
    set_dialog_item_dirty(dialog, item_id);
}

void set_bitmap_item_color(dialog_data *dialog, int16_t item_id, const rgb_color *color)
{
    bitmap_extra_data *data = get_bitmap_item_data(dialog, item_id);
    if (!data) return;
    data->collection_index = NONE;
    data->color_valid = color != nullptr;
    if (color) data->color = *color;
    set_dialog_item_dirty(dialog, item_id);
}

void set_bitmap_item_replacement_colors(dialog_data *dialog, int16_t item_id, const rgb_color *colors)
{
    bitmap_extra_data *data = get_bitmap_item_data(dialog, item_id);
    if (!data) return;
    if (colors) {
        // The size comes from the destination array, so the caller must supply two colours,
        // whatever the pointer's type suggests.
        memcpy(data->replacement_colors, colors, sizeof(data->replacement_colors));
        data->replacement_colors_valid = true;
    }
    set_dialog_item_dirty(dialog, item_id);
}

void set_dialog_bitmap_drawing_flags(dialog_data *dialog, int16_t item_id, uint32_t flags)
{
    bitmap_extra_data *data = get_bitmap_item_data(dialog, item_id);
    if (!data) return;
    data->drawing_flags = flags;
    // The fade depends on the frame index already stored, so the art has to be set before these
    // flags. Passing the cross-fade flag again restarts the fade from the current tick.
    if ((flags & _draw_bitmap_crossfade_flag) && data->frame_index != 0) {
        if (control_data *control = find_control(dialog, item_id)) control->flags |= _control_requires_idle_time_flag;
        data->crossfade_time = uint32_t(game_.local_time);
    }
    set_dialog_item_dirty(dialog, item_id);
}

void set_bitmap_item_transparency(dialog_data *dialog, int16_t item_id, fixed_fraction transparency)
{
    bitmap_extra_data *data = get_bitmap_item_data(dialog, item_id);
    if (!data) return;
    data->transparency = transparency;
    set_dialog_item_dirty(dialog, item_id);
}

void set_dialog_bitmap_caption(dialog_data *dialog, int16_t item_id, int16_t font_index, const rgb_color *color,
    const char *text, uint32_t flags)
{
    bitmap_extra_data *data = get_bitmap_item_data(dialog, item_id);
    if (!data) return;
    data->caption_font_index = font_index;
    // A null colour keeps the one set before, while the font, text and flags are replaced on each
    // call.
    if (color) data->caption_text_color = *color;
    data->caption_text = text;
    data->caption_text_flags = flags;
}

void bitmap_item_accepts_focus(dialog_data *dialog, int16_t item_id, boolean accept)
{
    if (bitmap_extra_data *data = get_bitmap_item_data(dialog, item_id)) data->accepts_focus = accept;
}

} // namespace vesk
