// monster_entrances.cpp: units appearing on and leaving the map, and changing hands.

#include "units/monster_entrances.h"

#include "units/monster_creation.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "world/markers.h"
#include "world/objects.h"

namespace vesk {

// Least version: entrance effects come with the entrances issue, so the unit is shown at once, without one.
int16_t make_monster_visible(int16_t marker_identifier, int16_t /*entrance_type*/)
{
    marker_data *marker = get_marker_by_identifier(_marker_monster, marker_identifier);
    if (!marker) return NONE;
    marker->flags &= ~_marker_is_invisible_flag;
    if (marker->data_index == NONE) return new_monster(marker);
    monster_data *monster = try_and_get_monster_data(marker->data_index);
    if (!monster || monster->identifier != marker->data_identifier) return NONE;
    monster->flags &= ~_monster_has_left_the_mesh_flag;
    get_object_data(monster->object_index)->flags &= ~_object_is_invisible_flag;
    return marker->data_index;
}

// Least version: the unit changes owner, team and per-player kind; statistics, selections, sounds and recolouring
// come with the entrances issue.
void detach_monster(int16_t monster_index, int16_t new_owner_player_index, boolean /*silent*/)
{
    monster_data *monster = get_monster_data(monster_index);
    const player_data *owner = try_and_get_player_data(new_owner_player_index);
    if (!owner || new_owner_player_index == monster->owner_player_index) return;
    const unit_definition *kind = get_unit_definition(monster->unit_type);
    int16_t unit_type = kind ? find_unit_definition_for_player(new_owner_player_index, kind->parent_unit_tag) : NONE;
    if (unit_type == NONE) return;
    monster->unit_type = unit_type;
    monster->collection_reference_index = get_unit_definition(unit_type)->collection_reference_index;
    monster->owner_player_index = int8_t(new_owner_player_index);
    monster->owner_team_index = int8_t(owner->team_index);
    monster->display_dirty_flags |= _monster_name_dirty_flag;
}

} // namespace vesk
