// observer.h: the camera.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_observer();

void new_observer_palette_entry(marker_palette_entry *entry);

} // namespace vesk
