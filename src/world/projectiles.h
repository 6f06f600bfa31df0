// projectiles.h: projectiles.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_projectiles();

void initialize_projectiles_for_new_map();
void dispose_projectiles_from_old_map();
void initialize_internal_projectiles_for_new_map();
void update_projectiles();

void new_projectile_palette_entry(marker_palette_entry *entry);
int16_t new_projectile_from_marker(marker_data *marker);

} // namespace vesk
