// monster_definition_slots.h: monster definitions made directly in a started map's table, for tests that need a
// unit's kind to say one thing (its class, its flags, its radius) without writing and loading a whole 'mons' tag.
#pragma once

#include "units/monster_definitions.h"

namespace vesk::test {

// Definition index, with default records up to it made first (each with no object of its own); null while no map
// has started the kind.
inline monster_definition *monster_definition_slot(int16_t index)
{
    if (monster_definitions.count == NONE || index < 0 || index >= MAXIMUM_MONSTER_DEFINITIONS_PER_MAP) return nullptr;
    while (monster_definitions.count <= index) {
        monster_definition record = *get_default_monster_definition();
        record.object_type = NONE;
        if (new_definition(&monster_definitions, make_tag("tm00") + uint32_t(monster_definitions.count), &record)
            == NONE) {
            return nullptr;
        }
    }
    return get_monster_definition(index);
}

} // namespace vesk::test
