// prologue_control.h: the prologue item: a text crawling up through its rectangle.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t prologue_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
