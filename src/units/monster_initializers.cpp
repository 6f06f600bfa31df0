// monster_initializers.cpp: veterans, the units that survive from one game into the next.

#include "units/monster_initializers.h"

#include <cstring>
#include <iterator>

#include "foundation/errors.h"

namespace vesk {

namespace {

monster_initializer *offered_veteran = nullptr;

inline constexpr int32_t MAXIMUM_RECORDED_ADJUSTMENTS = 16;
unit_placement_adjustment recorded_adjustments[MAXIMUM_RECORDED_ADJUSTMENTS];
int32_t recorded_adjustment_count = 0;

// Least version: veterans are not built, so their stored 40-byte records are kept as they come and go out unchanged.
struct {
    int32_t count;
    byte records[MAXIMUM_MONSTER_INITIALIZERS * MONSTER_INITIALIZER_SIZE];
} veteran_globals;

} // namespace

void reset_monster_initializers()
{
    veteran_globals.count = 0;
}

// Least version: the stored bytes kept by import, as above.
void export_monster_initializers(void *buffer, int32_t *size)
{
    *size = veteran_globals.count * MONSTER_INITIALIZER_SIZE;
    if (buffer) memcpy(buffer, veteran_globals.records, size_t(*size));
}

// Least version: the stored bytes kept whole, as above.
bool import_monster_initializers(const void *buffer, int32_t size)
{
    if (size < 0 || size % MONSTER_INITIALIZER_SIZE || size > MAXIMUM_MONSTER_INITIALIZERS * MONSTER_INITIALIZER_SIZE) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "#%d bytes are not a whole number of veterans",
            (int)size);
        return false;
    }
    memcpy(veteran_globals.records, buffer, size_t(size));
    veteran_globals.count = size / MONSTER_INITIALIZER_SIZE;
    return true;
}

void backup_monster_initializers()
{
}

void restore_monster_initializers_from_backup()
{
}

void build_monster_initializers()
{
}

void initialize_monster_placements_for_new_map()
{
}

// Least version: veterans are kept only as their stored records until the veterans issue, so none is found but the
// one a test offers, when it is unused and of the unit's tag or monster tag.
monster_initializer *get_monster_initializer(tag unit_tag, tag monster_tag, int16_t /*player_index*/)
{
    monster_initializer *veteran = offered_veteran;
    if (!veteran || (veteran->flags & _monster_initializer_used_flag)) return nullptr;
    if (veteran->unit_tag != unit_tag && veteran->monster_tag != monster_tag) return nullptr;
    veteran->flags |= _monster_initializer_used_flag;
    return veteran;
}

// Least version: the trade moves units between the team's players through the statistics of a later issue, so
// until then a trade is only recorded, as it was asked.
void adjust_unit_placement(int16_t team_index, int16_t unit_count, const int16_t *unit_counts)
{
    if (recorded_adjustment_count == MAXIMUM_RECORDED_ADJUSTMENTS) return;
    unit_placement_adjustment *adjustment = &recorded_adjustments[recorded_adjustment_count++];
    *adjustment = {team_index, 0, {}};
    int16_t count = unit_count < 0 ? int16_t(0) : unit_count;
    if (count > int16_t(std::size(adjustment->unit_counts))) count = int16_t(std::size(adjustment->unit_counts));
    if (!unit_counts) count = 0;
    for (int16_t i = 0; i < count; ++i) adjustment->unit_counts[i] = unit_counts[i];
    adjustment->unit_count = count;
}

int32_t get_unit_placement_adjustments(unit_placement_adjustment *adjustments, int32_t maximum)
{
    for (int32_t i = 0; i < recorded_adjustment_count && i < maximum; ++i) adjustments[i] = recorded_adjustments[i];
    return recorded_adjustment_count;
}

void reset_unit_placement_adjustments()
{
    recorded_adjustment_count = 0;
}

void offer_monster_initializer(monster_initializer *veteran)
{
    offered_veteran = veteran;
}

} // namespace vesk
