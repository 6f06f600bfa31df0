// local_projectiles.h: presentation-only projectiles.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_local_projectiles();

void initialize_local_projectiles_for_new_map();
void dispose_local_projectiles_from_old_map();
void saved_game_update_local_projectile_groups(int32_t ticks);

} // namespace vesk
