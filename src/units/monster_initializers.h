// monster_initializers.h: veterans, the units that survive from one game into the next.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr int32_t MAXIMUM_MONSTER_INITIALIZERS = 400;
inline constexpr int32_t MONSTER_INITIALIZER_SIZE = 40; // one stored veteran
void reset_monster_initializers();
// The size in bytes of the veterans (count x 40) and, given a buffer, the stored big-endian records.
void export_monster_initializers(void *buffer, int32_t *size);
// Stored records: size a whole number of 40-byte records, at most 400; false (Data Corrupted) otherwise.
bool import_monster_initializers(const void *buffer, int32_t size);
void backup_monster_initializers();
void restore_monster_initializers_from_backup();
// At game over: the surviving units become the veterans of the next game.
void build_monster_initializers();
void initialize_monster_placements_for_new_map();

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

// Carries out a unit trade of a team: one count per tradable unit type, in the order of the trading dialog.
void adjust_unit_placement(int16_t team_index, int16_t unit_count, const int16_t *unit_counts);

// Test seams:
// The one veteran the lookup may find until the veterans are kept (null for none); the caller keeps it alive.
void offer_monster_initializer(monster_initializer *veteran);
// The trades adjust_unit_placement was given since the last reset, oldest first (at most 16 kept); the number.
struct unit_placement_adjustment {
    int16_t team_index;
    int16_t unit_count;
    int16_t unit_counts[15];
};
int32_t get_unit_placement_adjustments(unit_placement_adjustment *adjustments, int32_t maximum);
void reset_unit_placement_adjustments();

} // namespace vesk
