// monster_initializers.h: veterans, the units that survive from one game into the next.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

enum : uint32_t { _monster_initializer_used_flag = 1u << 0 };

// A veteran as the game uses it (40 bytes when stored).
struct monster_initializer {
    uint32_t flags;
    uint32_t owner_player_identifier;
    file_tag unit_tag;
    file_tag monster_tag;
    uint8_t experience;
    int8_t battles_survived;
    int8_t color_table_permutation;
    int8_t original_name_string_index;
    int16_t pad;
    char name[18];
};

// The veteran for a unit being created from a unit tag and monster tag for a player, or null.
monster_initializer *get_monster_initializer(tag unit_tag, tag monster_tag, int16_t player_index);

// Test seams:
// The one veteran the lookup may find until the veterans are kept (null for none); the caller keeps it alive.
void offer_monster_initializer(monster_initializer *veteran);

} // namespace vesk
