// snapshot_control.cpp: the snapshot item. The picture is drawn centred and unscaled, so one larger than the item
// spills over its edges; the dialog bitmap's copy clips it to the dialog.

#include "dialogs/snapshot_control.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"

namespace vesk {

// Keeps one picture per dialog item in a heap record and draws it centred in the item's bounds.
// The record's valid flag and pixel pointer are the shared state: the two setters free the old
// picture, then store the new one under the flag, and drawing needs both the flag and a pointer.
// The setters reach the record through a lookup that refuses an item with another tag, since its
// extra data would have another layout. The new verb allocates the record and the dispose verb
// frees the pixels, then the record.
static snapshot_data *snapshot_of(dialog_data *dialog, int16_t item_id)
{
    control_data *control = dialog ? find_control(dialog, item_id) : nullptr;
    if (!control || control->tag != DIALOG_SNAPSHOT_TAG) return nullptr;
    return static_cast<snapshot_data *>(control->extra_data);
}

// Encoding decides both the size of the copy and the row stride when drawing, so both must ask
// here. Any encoding other than the 32-bit one counts as 2 bytes.
static int32_t snapshot_pixel_size(int16_t encoding)
{
    return encoding == _32bit_encoding ? 4 : 2;
}

static void release_snapshot(snapshot_data *snapshot)
{
    // The flag marks ownership of the pixels; clearing it with the pointer makes a second call
    // harmless.
    if (!(snapshot->flags & _snapshot_valid_flag)) return;
    free(snapshot->snapshot_data);
    snapshot->snapshot_data = nullptr;
    snapshot->flags &= ~uint32_t(_snapshot_valid_flag);
}

static void draw_snapshot(bitmap_data *destination, const control_data *control, const snapshot_data *snapshot)
{
    // The tag setter raises the flag before its read returns, so a null pointer under a set flag
    // has to count as empty.
    if (!snapshot->snapshot_data || !(snapshot->flags & _snapshot_valid_flag)) return;
    if (snapshot->width < 1 || snapshot->height < 1) return;
    int32_t pixel_size = snapshot_pixel_size(snapshot->encoding);
    bitmap_data picture = {};
    picture.width = snapshot->width;
    picture.height = snapshot->height;
    // Only the first row's address is filled in, so the descriptor must say it has no address
    // table; the packed rows follow one another at bytes_per_row.
    picture.flags = _no_row_address_table_flag;
    picture.encoding = snapshot->encoding;
    picture.bytes_per_row = int16_t(pixel_size * snapshot->width);
    picture.logical_bit_depth = int16_t(pixel_size * 8);
    picture.pixel_upshift = pixel_size == 4 ? 2 : 1;
    picture.row_addresses[0] = static_cast<byte *>(snapshot->snapshot_data);
    const rectangle2d &bounds = control->bounds;
    // An item from 100 to 300 with a picture 120 wide gives 100 + (200 - 120) / 2 = 140. A picture
    // 260 wide gives 70, spilling 30 on either side.
    point2d at = {int16_t(bounds.left + (bounds.right - bounds.left - snapshot->width) / 2),
        int16_t(bounds.top + (bounds.bottom - bounds.top - snapshot->height) / 2)};
    copy_bitmap(destination, &at, &picture, nullptr, nullptr, 0, nullptr);
}

intptr_t snapshot_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    // Zeroed memory leaves the valid flag clear, so a new item draws nothing until a setter fills
    // it.
    case _control_new_verb: return reinterpret_cast<intptr_t>(calloc(1, sizeof(snapshot_data)));
    case _control_draw_verb: {
        control_data *control = find_control(dialog, item_id);
        auto *snapshot = control ? static_cast<snapshot_data *>(control->extra_data) : nullptr;
        if (snapshot)
            draw_snapshot(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap, control, snapshot);
        return 0;
    }
    case _control_dispose_verb: {
        auto *snapshot = static_cast<snapshot_data *>(static_cast<param_control_dispose_verb *>(parameters)->data);
        if (snapshot && (snapshot->flags & _snapshot_valid_flag)) {
            if (!snapshot->snapshot_data) {
                assertion_failed(_assertion_plain, __FILE__, __LINE__, "snapshot_data->snapshot_data", nullptr);
            }
            free(snapshot->snapshot_data);
        }
        free(snapshot);
        return 0;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

void set_snapshot_item_tag_header(dialog_data *dialog, int16_t item_id, int32_t tag_index)
{
    if (snapshot_data *snapshot = snapshot_of(dialog, item_id)) {
        // Releasing before the tag is tested is what makes NONE empty the item.
        release_snapshot(snapshot);
        if (tag_index != NONE) {
            snapshot->flags |= _snapshot_valid_flag;
            snapshot->snapshot_data = read_save_game_snapshot(tag_index, &snapshot->width, &snapshot->height,
                &snapshot->encoding);
        }
    }
    set_dialog_item_dirty(dialog, item_id);
}

void set_snapshot_item_data(dialog_data *dialog, int16_t item_id, const void *data, int16_t width, int16_t height,
    int16_t encoding)
{
    if (snapshot_data *snapshot = snapshot_of(dialog, item_id)) {
        release_snapshot(snapshot);
        // Negative dimensions become 0 before the multiplication; converted to size_t directly
        // they would turn into huge sizes. A 64 by 48 picture at 2 bytes a pixel takes 6144 bytes.
        size_t size = size_t(snapshot_pixel_size(encoding)) * size_t(height > 0 ? height : 0)
            * size_t(width > 0 ? width : 0);
        // The old picture is already gone here, so null data, an empty size or a failed allocation
        // leaves the item empty.
        void *copy = data && size ? malloc(size) : nullptr;
        if (copy) {
            memcpy(copy, data, size);
            snapshot->snapshot_data = copy;
            snapshot->width = width;
            snapshot->height = height;
            snapshot->encoding = encoding;
            snapshot->flags |= _snapshot_valid_flag;
        }
    }
    set_dialog_item_dirty(dialog, item_id);
}

} // namespace vesk
