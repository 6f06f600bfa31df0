// bitmap_item_control.h: the bitmap item: a frame of a collection sequence or a plain colour, with a caption.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t bitmap_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
