// monster_target_orders.cpp: giving units targets and spots to attack.

#include "units/monster_commands.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/objects.h"

namespace vesk {

// The flags of a spot order: bit 0 with the special ability, bit 1 ignoring models, bit 2 (a map action's order)
// with the old collision rules.
void set_monster_target_location(int16_t monster_index, const world_point3d *point, uint16_t flags)
{
    monster_data *monster = get_monster_data(monster_index);
    const bool special_ability = flags & (1u << _command_attack_location_special_ability_bit);
    const bool ignores_models = flags & (1u << _command_attack_location_ignore_model_collision_bit);
    const bool old_collisions = flags & (1u << _command_attack_location_from_map_action_bit);

    // 1. An attack under way finishes first.
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
        monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
        monster->waypoint_count = 0;
        monster->waypoint_index = 0;
        monster->deferred_target_index = NONE;
        if (monster->action == _monster_action_aiming_attack || monster->action == _monster_action_attacking) return;
    } else if (monster->extra_flags & _monster_chain_lightning_prevention_extra_flag) {
        return;
    }

    // 2. The same spot ordered again changes nothing. The looped-waypoints unit flag is compared with the
    // ignore-models bit, as it always has been.
    constexpr uint32_t HAS_SPOT = _monster_has_valid_target_flag | _monster_has_valid_target_location_flag;
    if ((monster->flags & HAS_SPOT) == HAS_SPOT && monster->target_location.x == point->x
        && monster->target_location.y == point->y
        && bool(monster->flags & _monster_has_looped_waypoints_flag) == ignores_models
        && bool(monster->flags & _monster_will_use_special_ability_flag) == special_ability) {
        return;
    }

    // 3.
    monster->target_location = {point->x, point->y};
    monster->target_location_height = short_world_distance(point->z);
    get_object_data(monster->object_index)->flags &= ~_object_pausing_for_obstacle_to_move_flag;
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) monster->target_monster_index = NONE;
    monster->flags &= ~(_monster_has_valid_target_index_flag | _monster_has_obstructed_path_flag
        | _monster_wants_to_pick_up_object_flag | _monster_did_not_get_targeting_solution_flag
        | _monster_needs_to_retreat_flag | _monster_is_retreating_flag | _monster_should_close_on_target_flag
        | _monster_was_stopped_flag | _monster_standing_ground_flag | _monster_will_use_special_ability_flag);
    monster->flags |= _monster_has_valid_target_flag | _monster_responding_to_command_flag
        | _monster_responding_to_target_command_flag | _monster_has_valid_target_location_flag
        | _monster_needs_new_path_flag | _monster_attack_was_aborted_flag;
    if (special_ability) monster->flags |= _monster_will_use_special_ability_flag;
    monster->extra_flags &= ~(_monster_ignores_model_collisions_extra_flag
        | _monster_will_use_old_collision_detection_extra_flag | _monster_wants_to_run_extra_flag
        | _monster_should_use_closest_range_attack_extra_flag);
    if (ignores_models) monster->extra_flags |= _monster_ignores_model_collisions_extra_flag;
    if (old_collisions && gameplay_version_above(GAMEPLAY_VERSION_171))
        monster->extra_flags |= _monster_will_use_old_collision_detection_extra_flag;
    monster->waypoint_count = 0;
}

namespace {

// Least version: the general, target and attack-location orders come with the orders and items issue, so an order runs its preamble (the units it
// reaches are marked as commanded) and nothing more.
void run_order_preamble(command_header *command, int16_t internal_command_identifier, const char *description,
    int16_t flags_mask, const char *flags_expression)
{
    monster_order order;
    begin_monster_order(command, internal_command_identifier, description, flags_mask, flags_expression, &order);
}

} // namespace

void execute_general_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, nullptr, _command_general_flags,
        "!(command->flags&~_command_general_flags)");
}

void execute_target_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, "attack", _command_target_flags,
        "!(command->flags&~_command_target_flags)");
}

void execute_attack_location_command(command_header *command, int16_t internal_command_identifier)
{
    run_order_preamble(command, internal_command_identifier, "attack location", _command_attack_location_flags,
        "!(command->flags&~_command_attack_location_flags)");
}

} // namespace vesk
