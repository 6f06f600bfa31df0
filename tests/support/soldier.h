// soldier.h: a demo soldier on a loaded map whose units have started: a unit and its object, linked both ways.
#pragma once

#include "foundation/datum_arrays.h"
#include "units/monsters.h"
#include "world/objects.h"

namespace vesk::test {

// A unit of definition 0 for the team and player, and its object of the type drawn from the collection's first
// sequence: full scale, 12 units round, 32 high, 500 of a vitality of 1000. NONE when a table is full.
inline int16_t new_soldier(const world_location3d &location, int16_t collection, int16_t type, int8_t team,
    int8_t player)
{
    int32_t slot = new_datum(&monster_data_globals);
    if (slot == NONE) return NONE;
    new_object_data data = {};
    data.type = type;
    data.owner = _object_is_monster;
    data.owner_index = int16_t(slot);
    data.scale = SHORT_FIXED_ONE;
    data.location = location;
    data.collection_index = collection;
    int16_t index = new_object(&data);
    if (index == NONE) return NONE;
    object_data *object = get_object_data(index);
    object->shape_sequence_index = 0;
    object->shape_frame_index = 0;
    object->geometry_index = NONE;
    object->radius = 12;
    object->height0 = 0;
    object->height1 = 32;
    object->maximum_vitality = 1000;
    object->vitality = 500;
    monster_data *monster = get_monster_data(slot);
    monster->object_index = index;
    monster->type = 0;
    monster->owner_team_index = team;
    monster->owner_player_index = player;
    monster->current_overhead_text_index = NONE;
    return index;
}

} // namespace vesk::test
