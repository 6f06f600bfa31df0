// lightning.h: lightning bolts.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_lightning();

void initialize_lightning_for_new_map();
void dispose_lightning_from_old_map();
void update_lightning();

} // namespace vesk
