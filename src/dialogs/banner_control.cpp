// banner_control.cpp: the banner item: a collection played sequence after sequence. The art is loaded afresh when
// the item is made, so a banner that a lobby replaced on disk shows its new pictures at the next dialog.

#include "dialogs/banner_control.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shape_file.h"
#include "graphics/shapes.h"

namespace vesk {

// Gives the item's data to the setters and the address lookup, or null after a reported assertion
// when the dialog or data is missing or the cookie differs. The cookie is what tells a banner's
// data from another control's before its fields are trusted to the cast.
static banner_extra_data *banner_of(dialog_data *dialog, int16_t item_id)
{
    auto *data = static_cast<banner_extra_data *>(dialog ? get_dialog_item_extra_data(dialog, item_id) : nullptr);
    if (!vesk_assert_true(data)) return nullptr;
    if (data->cookie != int32_t(BANNER_CONTROL_COOKIE)) {
        assertion_failed(_assertion_vassert, __FILE__, __LINE__, "data->cookie==BANNER_CONTROL_COOKIE",
            assertion_text("cookie != 0x%x (was 0x%x) (at %p)", unsigned(BANNER_CONTROL_COOKIE), unsigned(data->cookie),
                static_cast<void *>(data)));
        return nullptr;
    }
    return data;
}

// A sequence that cannot be found counts as 0 ticks, so the banner moves on as soon as one tick
// has passed.
static int16_t sequence_ticks_per_frame(int16_t collection_index, int16_t sequence_index)
{
    sequence_data *sequence = get_sequence(collection_index, sequence_index);
    return sequence ? sequence->ticks_per_frame : int16_t(0);
}

// Callers must keep NONE out, since the collection is used at once to read the frame time. Taking
// the local time here keeps time spent before the start from counting against the first frame. The
// view index is left as it was.
static void start_sequence(banner_extra_data *data, int16_t collection_index, int16_t sequence_index)
{
    data->collection_index = collection_index;
    data->sequence_index = sequence_index;
    data->bitmap_index = 0;
    data->ticks = sequence_ticks_per_frame(collection_index, sequence_index);
    data->last_ticks = game_.local_time;
}

// Counts the elapsed ticks off the current frame and returns true only when the picture changed.
// The frame moves on below zero, not at zero: with 3 ticks left, 3 elapsed ticks leave 0 and the
// frame stays, and one more gives -1 and advances it.
static boolean step_banner(banner_extra_data *data)
{
    // 1.
    if (data->collection_index == NONE || !data->animated) return false;
    int32_t now = game_.local_time;
    boolean changed = false;
    // 2.
    data->ticks -= now - data->last_ticks;
    // 3.
    if (data->ticks < 0) {
        int16_t sequence_index = data->sequence_index;
        int16_t bitmap_index = int16_t(data->bitmap_index + 1);
        // Past the last bitmap comes the next sequence, and past the last sequence the first. With
        // two sequences of 4 bitmaps, (0, 3) leads to (1, 0) and (1, 3) leads back to (0, 0).
        if (bitmap_index >= count_sequence_bitmaps(data->collection_index, sequence_index, _count_sequence_bitmaps)) {
            bitmap_index = 0;
            sequence_index = int16_t(sequence_index + 1);
            if (sequence_index >= get_collection_sequence_count(data->collection_index)) sequence_index = 0;
        }
        data->ticks = sequence_ticks_per_frame(data->collection_index, data->sequence_index);
        // A collection of one sequence with one bitmap wraps onto itself, so it is not reported as
        // changed.
        if (sequence_index != data->sequence_index || bitmap_index != data->bitmap_index) {
            data->sequence_index = sequence_index;
            data->bitmap_index = bitmap_index;
            changed = true;
        }
    }
    // 4.
    data->last_ticks = now;
    return changed;
}

// The new verb returns the allocated data as the control's extra data, and the completion verb
// then picks the collection, once the control exists to hold that data. Idle calls advance the
// frame and draw calls only read it.
intptr_t banner_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        auto *created = static_cast<banner_extra_data *>(calloc(1, sizeof(banner_extra_data)));
        if (!created) return 0;
        created->cookie = int32_t(BANNER_CONTROL_COOKIE);
        created->animated = true;
        // With NONE as the collection, drawing and stepping do nothing, and that is how the banner
        // stays if the completion verb finds no collection.
        created->collection_index = created->sequence_index = created->bitmap_index = NONE;
        created->last_ticks = game_.local_time;
        return reinterpret_cast<intptr_t>(created);
    }
    case _control_new_completion_verb: {
        control_data *control = static_cast<param_control_new_completion_verb *>(parameters)->control;
        auto *data = static_cast<banner_extra_data *>(control->extra_data);
        if (!data) return 0;
        int16_t collection_index = try_and_get_collection_index(BANNER_GRAPHICS_TAG_FILE);
        if (collection_index != NONE) start_sequence(data, collection_index, 0);
        return 0;
    }
    case _control_draw_verb: {
        control_data *control = find_control(dialog, item_id);
        auto *data = control ? static_cast<banner_extra_data *>(control->extra_data) : nullptr;
        if (!data || data->collection_index == NONE) return 0;
        // A copy, because the flags ask for the adjusted bounds to be returned through this
        // rectangle, and the control's own bounds must not shift from one draw to the next.
        rectangle2d bounds = control->bounds;
        draw_bitmap_from_sequence(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap,
            data->collection_index, data->sequence_index, data->view_index, data->bitmap_index, &bounds, nullptr,
            nullptr, 0, 0, _draw_bitmap_respect_registration_point_flag | _draw_bitmap_return_adjusted_bounds_flag, 0);
        return 0;
    }
    case _control_requires_idle_time_verb: return 1;
    case _control_idle_verb: {
        // Fetched without the cookie check of banner_of; missing data simply reports no change.
        auto *data = static_cast<banner_extra_data *>(get_dialog_item_extra_data(dialog, item_id));
        return data ? step_banner(data) : false;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// The sequence index is not checked here, so the caller must pass one that the collection has.
void set_banner_shape(dialog_data *dialog, int16_t item_id, int16_t collection_index, int16_t sequence_index)
{
    banner_extra_data *data = banner_of(dialog, item_id);
    if (!data || collection_index == NONE) return;
    start_sequence(data, collection_index, sequence_index);
}

// Leaves the countdown alone, so the chosen bitmap shows only for what remains of the current
// frame's time while the banner is animated. Neither index is range-checked.
void set_banner_shape_ext(dialog_data *dialog, int16_t item_id, int16_t view_index, int16_t bitmap_index)
{
    if (banner_extra_data *data = banner_of(dialog, item_id)) {
        data->view_index = view_index;
        data->bitmap_index = bitmap_index;
    }
}

void set_banner_animated(dialog_data *dialog, int16_t item_id, boolean animated)
{
    if (banner_extra_data *data = banner_of(dialog, item_id)) data->animated = animated;
}

// A null or zero-length buffer is refused untouched. Otherwise the buffer is emptied before the
// banner is looked at, so a failed call still leaves a terminated string.
boolean get_banner_url(dialog_data *dialog, int16_t item_id, char *url, int16_t url_buffer_length)
{
    banner_extra_data *data = banner_of(dialog, item_id);
    if (!url || url_buffer_length <= 0) return false;
    url[0] = 0;
    if (!data || data->collection_index == NONE) return false;
    const sequence_reference *reference = get_sequence_reference(data->collection_index, data->sequence_index);
    // The stored name need not be terminated: it is copied no further than its field.
    size_t length = reference ? strnlen(reference->name, sizeof(reference->name)) : 0;
    // One byte is kept for the terminator: a 20-byte name in a buffer of 8 is cut to 7. A buffer
    // of 1 leaves room for no text, and the result is false.
    if (length > size_t(url_buffer_length - 1)) length = size_t(url_buffer_length - 1);
    memcpy(url, reference ? reference->name : "", length);
    url[length] = 0;
    return length != 0;
}

} // namespace vesk
