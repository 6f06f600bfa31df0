// scenery.h: scenery objects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_scenery();

void initialize_scenery_for_new_map();
void dispose_scenery_from_old_map();
void update_animating_scenery();

void new_scenery_palette_entry(marker_palette_entry *entry);
int16_t new_scenery(marker_data *marker);

enum : uint32_t { _scenery_is_netgame_flag_flag = 8 };
// The flags of a loaded scenery definition; false when the index names none.
bool get_scenery_definition_flags(int16_t scenery_definition_index, uint32_t *flags);

} // namespace vesk
