// monster_items.h: what units carry: artifacts, ammunition and the object in hand.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct monster_data;

// What monster_could_pick_up_object answers: the object can be taken, and how.
enum : int16_t {
    _monster_could_pick_up_object_bit,
    _monster_could_pick_up_object_flag_bit,
    _monster_could_pick_up_object_ammunition_bit,
    _monster_could_pick_up_object_by_promoting_bit,
    _monster_could_pick_up_object_additional_bit,
    _monster_could_pick_up_object_artifact_charge_bit,
    NUMBER_OF_MONSTER_COULD_PICK_UP_OBJECT_FLAGS
};
enum : uint32_t {
    _monster_could_pick_up_object_flag = 1u << _monster_could_pick_up_object_bit,
    _monster_could_pick_up_object_flag_flag = 1u << _monster_could_pick_up_object_flag_bit,
    _monster_could_pick_up_object_ammunition_flag = 1u << _monster_could_pick_up_object_ammunition_bit,
    _monster_could_pick_up_object_by_promoting_flag = 1u << _monster_could_pick_up_object_by_promoting_bit,
    _monster_could_pick_up_object_additional_flag = 1u << _monster_could_pick_up_object_additional_bit,
    _monster_could_pick_up_object_artifact_charge_flag = 1u << _monster_could_pick_up_object_artifact_charge_bit,
};
static_assert(NUMBER_OF_MONSTER_COULD_PICK_UP_OBJECT_FLAGS == 6);

inline constexpr int32_t MINIMUM_PICK_UP_DISTANCE = 256;

// The picking-up action's procedure.
void monster_picking_up(int16_t monster_index);
// The pick-up flags with which the unit could take the object of that identifier, 0 when it could not.
uint32_t monster_could_pick_up_object(int16_t monster_index, int16_t object_index, int16_t object_identifier);
// Hands the object to the unit; the pick-up flags, 0 when refused.
uint32_t give_object_to_monster(int16_t monster_index, int16_t object_index);
// Re-derives the unit's kind, colours and speed from the object in hand; after every change of it.
void switch_monster_artifact(int16_t monster_index);
// Removes the object in hand when its timed artifact has run out.
void delete_monster_carried_object_monsters(int16_t monster_index);
// Removes the object in hand for the unit-control action; the artifact is re-derived for switch_monster_index.
void delete_monster_carried_object_unit_control(int16_t monster_index, int16_t switch_monster_index);
// Gives a new unit the artifacts of its definition's initial artifacts group.
void give_artifacts_from_projectile_group(int16_t monster_index, int16_t projectile_group_type);
// The charges of the artifact in hand, and the most it can show; 0 without one.
int16_t get_monster_artifact_charges(const monster_data *monster);
int16_t get_monster_artifact_charges_max(const monster_data *monster);
// The slowest override among held artifacts that always slow their holder.
void calculate_monster_speed(int16_t monster_index);
// Drops the held object at that position back into the world; a position that is not held changes nothing.
void monster_command_drop_projectile(monster_data *monster, int16_t monster_index, int16_t position);

} // namespace vesk
