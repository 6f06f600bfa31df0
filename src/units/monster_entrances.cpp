// monster_entrances.cpp: units appearing on and leaving the map, and changing hands.
//
// A unit taken off the map keeps its slot and its marker keeps naming it; only its marker's invisible flag, its
// left-the-mesh flag and its object's invisibility say it is away. An entrance shows the unit at once or starts an
// effect (a projectile group, or a faded-in copy of its object) whose end, in the projectile module, clears the
// unit's teleporting-in and left-the-mesh flags and shows its object again. Every entrance that starts no such
// effect shows the unit at once, so that no unit is left waiting for an end that never comes.

#include "units/monster_entrances.h"

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "interface/selection.h"
#include "sound/game_sounds.h"
#include "units/monster_actions.h"
#include "units/monster_creation.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

constexpr int16_t FADE_OUT_TICKS_LOWER_BOUND = 30;
constexpr int32_t FADE_OUT_TICKS_DELTA = 30;

// The unit a marker names, when its slot still carries the marker's identifier.
monster_data *unit_of_marker(const marker_data *marker)
{
    monster_data *monster = try_and_get_monster_data(marker->data_index);
    return monster && monster->identifier == marker->data_identifier ? monster : nullptr;
}

void start_monster_projectile_group(int16_t monster_index, int16_t group_type, const world_point3d &epicenter)
{
    new_projectile_group_data group = {};
    group.type = group_type;
    group.owner_object_index = get_monster_data(monster_index)->object_index;
    group.bounds_object_index = group.owner_object_index;
    group.owner_monster_index = monster_index;
    group.epicenter = epicenter;
    new_projectile_group(&group);
}

void forget_monster_targets(monster_data *monster)
{
    monster->flags &= ~_monster_has_valid_target_location_flag;
    monster->target_monster_index = NONE;
    monster->aggressor_monster_index = NONE;
    monster->deferred_target_index = NONE;
}

// Away while its entrance effect plays, standing on the ground where it will appear.
void hide_monster_for_entrance(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    object_data *object = get_object_data(monster->object_index);
    object->flags |= _object_is_invisible_flag | _object_on_ground_flag;
    monster->flags |= _monster_has_left_the_mesh_flag | _monster_is_teleporting_in_flag;
    if (gameplay_version_above(GAMEPLAY_VERSION_170)) {
        monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_index_flag);
        forget_monster_targets(monster);
    }
    const world_point2d here = {object->location.position.x, object->location.position.y};
    object->location.position.z = get_mesh_height(&here, _land_height);
    object->location.height = 0;
    if (gameplay_version_above(GAMEPLAY_VERSION_160)) update_monster_location_height(monster_index);
}

// A copy of the unit's object fading in after a drawn delay, naming the unit so that its end shows it; false when
// no copy or fade could be made.
bool fade_monster_in(int16_t monster_index, int16_t visible_projectile_group_type, int32_t delay_delta,
    int16_t fade_ticks)
{
    int16_t copy = duplicate_object(get_monster_data(monster_index)->object_index);
    if (copy == NONE) return false;
    int16_t delay = int16_t((int32_t(vesk_random()) * delay_delta) >> 16);
    int16_t fade = fade_object(false, copy, delay, fade_ticks);
    if (fade == NONE) {
        delete_object(copy);
        return false;
    }
    projectile_data *projectile = get_projectile_data(fade);
    projectile->owner_monster_index = monster_index;
    projectile->visible_projectile_group_type = visible_projectile_group_type;
    return true;
}

// Starts the entrance effect; false when the unit is to be shown at once. A default entrance played by a
// projectile group also sets skip_pending_group: the group has just been started.
bool start_entrance(int16_t monster_index, int16_t entrance_type, const marker_data *marker, bool *skip_pending_group)
{
    const monster_definition *definition = get_monster_definition(get_monster_data(monster_index)->type);
    switch (entrance_type) {
    case _monster_entrance_default:
        if (!definition || definition->entrance_projectile_group_type == NONE) return false;
        start_monster_projectile_group(monster_index, definition->entrance_projectile_group_type,
            marker->location.position);
        *skip_pending_group = true;
        return true;
    case _monster_entrance_world_knot:
        return fade_monster_in(monster_index,
            get_internal_projectile_group_type(_internal_projectile_group_teleport_in), TELEPORT_IN_DELAY_TICKS_DELTA,
            TELEPORT_TICKS);
    case _monster_entrance_tain:
        return fade_monster_in(monster_index, get_internal_projectile_group_type(_internal_projectile_group_tain_in),
            TAIN_IN_DELAY_TICKS_DELTA, TAIN_TICKS);
    case _monster_entrance_fade_in:
        return fade_monster_in(monster_index, NONE, TELEPORT_IN_DELAY_TICKS_DELTA, TELEPORT_TICKS);
    default: return false;
    }
}

void start_exit(int16_t monster_index, int16_t exit_type, const marker_data *marker)
{
    const monster_definition *definition = get_monster_definition(get_monster_data(monster_index)->type);
    switch (exit_type) {
    case _monster_exit_default:
        if (definition && definition->exit_projectile_group_type != NONE)
            start_monster_projectile_group(monster_index, definition->exit_projectile_group_type,
                marker->location.position);
        break;
    case _monster_exit_world_knot:
        fade_monster_out(monster_index, get_internal_projectile_group_type(_internal_projectile_group_teleport_out),
            TELEPORT_TICKS);
        break;
    case _monster_exit_tain:
        fade_monster_out(monster_index, get_internal_projectile_group_type(_internal_projectile_group_tain_out),
            TAIN_TICKS);
        break;
    case _monster_exit_fade_out:
        if (int16_t copy = duplicate_object(get_monster_data(monster_index)->object_index); copy != NONE) {
            int16_t ticks = int16_t(
                FADE_OUT_TICKS_LOWER_BOUND + ((int32_t(vesk_random()) * FADE_OUT_TICKS_DELTA) >> 16));
            if (fade_object(true, copy, 0, ticks) == NONE && gameplay_version_above(GAMEPLAY_VERSION_130))
                delete_object(copy);
        }
        break;
    default: break;
    }
}

void turn_group_off(int16_t group_index)
{
    if (group_index != NONE) turn_local_projectile_group_off(group_index);
}

// The new owner's copy of the unit's kind; NONE when there is none.
int16_t unit_type_for_new_owner(const monster_data *monster, int16_t new_owner_player_index)
{
    const unit_definition *current = get_unit_definition(monster->unit_type);
    int16_t unit_type = NONE;
    if (gameplay_version_above(GAMEPLAY_VERSION_172_BETA)) {
        if (monster->flags & _monster_ignores_user_commands_flag) {
            // Units no player commands play in the shared colours.
            if (!current) return NONE;
            return try_definition_tag_to_index(&unit_definitions, current->parent_unit_tag, false, false);
        }
        if (current) unit_type = find_unit_definition_for_player(new_owner_player_index, current->parent_unit_tag);
    } else if (gameplay_version_above(GAMEPLAY_VERSION_160)) {
        if (current) unit_type = find_unit_definition_for_player(new_owner_player_index, current->parent_unit_tag);
    }
    if (unit_type != NONE || unit_definitions.count == NONE) return unit_type;
    for (int16_t i = 0; i < unit_definitions.count; ++i) {
        const unit_definition *definition = get_unit_definition(i);
        if (definition && definition->player_index == new_owner_player_index
            && definition->monster_type == monster->orig_type) {
            return i;
        }
    }
    return NONE;
}

} // namespace

int16_t make_monster_visible(int16_t marker_identifier, int16_t entrance_type)
{
    // 1.
    marker_data *marker = get_marker_by_identifier(_marker_monster, marker_identifier);
    if (!marker) return NONE;
    marker->flags &= ~_marker_is_invisible_flag;
    // 2.
    int16_t monster_index = NONE;
    if (marker->data_index == NONE) {
        monster_index = new_monster(marker);
    } else {
        monster_data *monster = unit_of_marker(marker);
        if (!monster) return NONE;
        monster_index = marker->data_index;
        monster->flags &= ~_monster_has_left_the_mesh_flag;
        get_object_data(monster->object_index)->flags &= ~_object_is_invisible_flag;
    }
    // 3.
    if (monster_index == NONE) return NONE;
    const bool observer = marker->flags & _marker_is_invisible_observer_flag;
    // 4. and 5.
    bool skip_pending_group = false;
    if (!observer && start_entrance(monster_index, entrance_type, marker, &skip_pending_group))
        hide_monster_for_entrance(monster_index);
    if (skip_pending_group) return monster_index;
    // 6.
    const monster_definition *definition = get_monster_definition(get_monster_data(monster_index)->type);
    if (gameplay_version_above(GAMEPLAY_VERSION_151) && !observer && definition
        && definition->entrance_projectile_group_type != NONE
        && (definition->flags & _monster_always_uses_entrance_projectile_group_flag)) {
        get_monster_data(monster_index)->extra_flags |= _monster_should_spawn_entrance_proj_group_extra_flag;
    }
    // 7.
    return monster_index;
}

void make_monster_invisible(int16_t marker_identifier, int16_t exit_type)
{
    // 1.
    marker_data *marker = get_marker_by_identifier(_marker_monster, marker_identifier);
    if (!marker || marker->data_index == NONE) return;
    marker->flags |= _marker_is_invisible_flag;
    if (!unit_of_marker(marker)) return;
    const int16_t monster_index = marker->data_index;
    // 2.
    start_exit(monster_index, exit_type, marker);
    // 3.
    monster_data *monster = get_monster_data(monster_index);
    turn_group_off(monster->local_projectile_group_index);
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) turn_group_off(monster->current_local_projectile_group_index);
    monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_index_flag);
    monster->flags |= _monster_has_left_the_mesh_flag;
    if (gameplay_version_above(GAMEPLAY_VERSION_170)) forget_monster_targets(monster);
    // 4.
    get_object_data(monster->object_index)->flags |= _object_is_invisible_flag;
    call_monster_died_procs(monster_index, 0);
}

void detach_monster(int16_t monster_index, int16_t new_owner_player_index, boolean silent)
{
    monster_data *monster = try_and_get_monster_data(monster_index);
    if (!monster) return;
    // 1. Only a player of the game can take the unit.
    if (new_owner_player_index == NONE || new_owner_player_index == monster->owner_player_index) return;
    const player_data *new_owner = try_and_get_player_data(new_owner_player_index);
    if (!new_owner || (new_owner->flags & _player_has_been_dropped_flag)) return;
    // 2.
    const int16_t unit_type = unit_type_for_new_owner(monster, new_owner_player_index);
    if (unit_type == NONE || unit_type == monster->unit_type) return;
    const unit_definition *new_definition = get_unit_definition(unit_type);
    // 3.
    vesk_assert(!(monster->flags & _monster_ignores_user_commands_flag));
    // 4.
    object_data *object = get_object_data(monster->object_index);
    adjust_unit_statistics(monster->unit_type, -1, -object->vitality);
    adjust_unit_statistics(unit_type, 1, object->vitality);
    // 5.
    const int16_t local_player = local_player_index();
    int16_t announcement = NONE;
    if (local_player != NONE && monster->owner_player_index == local_player) {
        remove_monster_index_from_all_selections(monster_index, _monster_died_clear_presets_flag);
        announcement = _game_sound_units_detached;
    }
    if (new_owner_player_index == local_player) announcement = _game_sound_new_units_received;
    // 6. The unit keeps its colour permutation in the new owner's colours.
    if (new_owner->flags & _player_uses_appearance_colors_flag) {
        const int16_t permutation = get_collection_reference_permutation(monster->collection_reference_index,
            object->color_table_index);
        const auto *reference = static_cast<const collection_reference *>(
            try_and_get_definition(&collection_reference_definitions, new_definition->collection_reference_index));
        if (reference) {
            object->color_table_index = uint8_t(reference->color_table_indexes[permutation]);
            monster->orig_color_table_index = object->color_table_index;
        }
    }
    // 7.
    monster->unit_type = unit_type;
    monster->owner_player_index = int8_t(new_owner_player_index);
    monster->collection_reference_index = new_definition->collection_reference_index;
    monster->owner_team_index = int8_t(new_owner->team_index);
    monster->display_dirty_flags |= _monster_name_dirty_flag;
    if (!silent && announcement != NONE) queue_game_sound(announcement);
}

} // namespace vesk
