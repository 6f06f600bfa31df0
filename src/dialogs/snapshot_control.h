// snapshot_control.h: the snapshot item: a small picture, unscaled and centred in the item, from a saved game or
// from pixels the caller hands over.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

enum : uint32_t { _snapshot_valid_flag = 1 };

struct snapshot_data {
    uint32_t flags;
    void *snapshot_data; // packed rows, owned
    int16_t width, height;
    int16_t encoding; // 1 or 2 (2 bytes a pixel) or 3 (4 bytes)
};

intptr_t snapshot_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// The picture of a saved-game tag; NONE, or a tag whose picture cannot be read, leaves the item empty.
void set_snapshot_item_tag_header(dialog_data *dialog, int16_t item_id, int32_t tag_index);
// A copy of the caller's packed pixels.
void set_snapshot_item_data(dialog_data *dialog, int16_t item_id, const void *data, int16_t width, int16_t height,
    int16_t encoding);

} // namespace vesk
