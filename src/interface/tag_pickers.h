// tag_pickers.h: the small modal dialogs that name, rename and delete films and saved games.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The save-as picker: the index of the new local tag the player named, or NONE when cancelled.
int32_t bitmap_standard_put_tag(const char *prompt, file_tag group, const char *default_name, int32_t version,
    const char *forbidden_name);

} // namespace vesk
