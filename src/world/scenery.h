// scenery.h: scenery objects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;
struct damage_definition;
struct damage_data;

void initialize_scenery();

void initialize_scenery_for_new_map();
void dispose_scenery_from_old_map();
void update_animating_scenery();

void new_scenery_palette_entry(marker_palette_entry *entry);
int16_t new_scenery(marker_data *marker);
void accelerate_scenery(const damage_definition *definition, damage_data *damage, int16_t object_index);

enum : uint32_t { _scenery_is_netgame_flag_flag = 8 };
struct scenery_definition {
    uint32_t flags;
};
// The loaded definition at an index, null for none.
scenery_definition *get_scenery_definition(int16_t index);

} // namespace vesk
