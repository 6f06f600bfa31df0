// monster_initializers.h: veterans, the units that survive from one game into the next, and the unit trading of a
// team's captain before play.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

struct new_player_data;

inline constexpr int32_t MAXIMUM_MONSTER_INITIALIZERS_PER_MAP = 400;
inline constexpr int32_t MONSTER_INITIALIZER_SIZE = 40; // one stored veteran
inline constexpr int16_t MAXIMUM_UNIT_PLACEMENTS_PER_TEAM = 16;
inline constexpr int16_t NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES = 8;
inline constexpr int32_t UNIT_ADJUSTMENT_GRACE_PERIOD = 450; // ticks of a countdown a trade is still taken in
// The veterans a cooperative packet carries.
inline constexpr int16_t MAXIMUM_COOPERATIVE_MONSTER_INITIALIZERS = 102;

enum : uint32_t {
    _monster_initializer_used_bit = 0, // already given to a unit on this map
    _monster_initializer_used_flag = 1u << _monster_initializer_used_bit,
};

// A veteran. Stored (films, cooperative packets) as exactly these 40 bytes, big-endian, back to back with no header;
// a change of layout changes the code table, the film header's veterans section and the cooperative packet.
struct monster_initializer {
    uint32_t flags;
    uint32_t owner_player_identifier; // the owning player's unique_identifier
    file_tag unit_tag;                // the parent unit tag of the unit definition it was placed from
    file_tag monster_tag;
    uint8_t experience;
    int8_t battles_survived;
    int8_t color_table_permutation;
    int8_t original_name_string_index;
    int16_t pad;   // carried as two bytes, never swapped
    char name[18]; // stored veterans may fill it unterminated: read it within its 18 bytes
};
static_assert(sizeof(monster_initializer) == MONSTER_INITIALIZER_SIZE);
inline constexpr byte_swap_code monster_initializer_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _4byte, 4, 2,
    18, _end_bs_array};
static_assert(byte_swap_codes_measure(monster_initializer_codes, sizeof(monster_initializer)));

void initialize_monster_initializers();
void reset_monster_initializers();
void mark_monster_initializers_as_unused();
// The veterans in order and their number.
const monster_initializer *get_monster_initializers(int16_t *count);
void backup_monster_initializers();
void restore_monster_initializers_from_backup();

// The size in bytes of the veterans (count x 40) and, given a buffer, the stored big-endian records.
void export_monster_initializers(void *buffer, int32_t *size);
// Stored records, each marked unused. A size that is negative, not a whole number of records or above 400 of them
// is refused (Data Corrupted): nothing is imported and the veterans stay as they were.
bool import_monster_initializers(const void *buffer, int32_t size);
// Before veterans go to a cooperative game: the first maximum kept, all given to the first joining player who is
// no observer and captains itself or has no captain; none kept when no one is.
void adjust_monster_initializers_for_coop(int16_t player_count, const new_player_data *players, int16_t maximum);

// At game over: unused veterans with experience, then the surviving human-owned units, best first.
void build_monster_initializers();
int compare_monster_initializers(const void *a, const void *b);
// The veteran for a unit being created from a unit tag and monster tag for a player, marked used; null for none.
monster_initializer *get_monster_initializer(tag unit_tag, tag monster_tag, int16_t player_index);

enum : uint32_t {
    _placement_can_be_traded_bit = 0,
    _placement_can_be_traded_flag = 1u << _placement_can_be_traded_bit,
};

// One unit type a team may trade, as the trading dialog shows it.
struct monster_placement {
    uint32_t flags;
    int16_t palette_index; // the unit marker palette entry that started it
    int16_t unit_type;
    int16_t count;         // markers of the type placed now
    int16_t minimum_count; // placed markers that may not be traded away
    int16_t maximum_count; // markers the type has under the difficulty and scoring
    int16_t cost_per_unit;
};

// In the pregame of a game with unit trading, stops every tradeable unit of every team and marks it as traded.
void initialize_monster_placements_for_new_map();
// A team's placement list (room for 16), sorted as the dialog shows it; the count given is at most 8. Null for team
// NONE or when memory is short; the caller frees it.
monster_placement *get_monster_placement_data(int16_t team_index, int16_t *count);
int compare_monster_placement(const void *a, const void *b);
// Carries out a unit trade of a team: one count per placement, in the order of the placement list.
void adjust_unit_placement(int16_t team_index, int16_t unit_count, const int16_t *unit_counts);

} // namespace vesk
