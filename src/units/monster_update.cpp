// monster_update.cpp: every unit's tick.

#include "units/monster_update.h"

#include "units/monster_actions.h"
#include "units/monsters.h"
#include "world/objects.h"

namespace vesk {

namespace {

// Least version: of a unit's tick only the target index check, its animation, the attack timer and its action's
// procedure run; target scans, visibility, replanning, timed artifacts, confusion and mana come with the unit tick.
void update_monster(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    if (monster->target_monster_index == NONE) monster->flags &= ~_monster_has_valid_target_index_flag;
    animate_object(monster->object_index);
    if (monster->action != _monster_action_aiming_attack && monster->action != _monster_action_attacking
        && monster->action != _monster_action_picking_up && monster->attack_timer >= 0) {
        --monster->attack_timer;
    }
    update_monster_action(monster_index);
}

void update_every_monster()
{
    // The count is read again after every unit: a unit created in a higher slot is updated in the same tick.
    for (int16_t i = 0; monster_data_globals.count != NONE && i < monster_data_globals.count; ++i) {
        const monster_data *monster = try_and_get_monster_data(i);
        if (!monster || (monster->flags & _monster_has_left_the_mesh_flag)) continue;
        update_monster(i);
    }
}

} // namespace

void update_monsters()
{
    update_every_monster();
}

void update_monsters_13()
{
    update_every_monster();
}

} // namespace vesk
