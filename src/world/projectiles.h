// projectiles.h: projectiles.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_projectiles();

void initialize_projectiles_for_new_map();
void dispose_projectiles_from_old_map();
void initialize_internal_projectiles_for_new_map();
void update_projectiles();

} // namespace vesk
