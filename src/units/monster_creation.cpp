// monster_creation.cpp: units placed from markers and promoted projectiles, their deaths and respawns.

#include "units/monster_creation.h"

#include <algorithm>
#include <cstring>

#include "foundation/collection_references.h"
#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "interface/overhead_text.h"
#include "map_actions/ambient_life.h"
#include "map_actions/map_actions.h"
#include "units/artifact_definitions.h"
#include "units/damage.h"
#include "units/formations.h"
#include "units/monster_actions.h"
#include "units/monster_collision.h"
#include "units/monster_damage.h"
#include "units/monster_entrances.h"
#include "units/monster_initializers.h"
#include "units/monster_items.h"
#include "units/monster_targeting.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/local_projectile_definitions.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/path.h"
#include "world/projectiles.h"
#include "world/random.h"
#include "world/scenery.h"

namespace vesk {

namespace {

// get_internal_projectile_group_type uses its argument as a direct subscript here, so the order of
// the rows must match the numbering of the internal group constants. Each type stays NONE until
// the per-map initialization has looked up its tag.
internal_projectile_group_data internal_projectile_groups[NUMBER_OF_INTERNAL_PROJECTILE_GROUPS] = {
    {make_tag("inhs"), NONE},
    {make_tag("inhe"), NONE},
    {make_tag("inps"), NONE},
    {make_tag("inpe"), NONE},
    {make_tag("inpd"), NONE},
    {make_tag("inss"), NONE},
    {make_tag("inse"), NONE},
    {make_tag("insi"), NONE},
    {make_tag("insd"), NONE},
    {make_tag("inti"), NONE},
    {make_tag("into"), NONE},
    {make_tag("inte"), NONE},
    {make_tag("inte"), NONE}, // tain out shares tain in's group
    {make_tag("in01"), NONE},
};

} // namespace

// A group that is not loaded stays NONE, and is then simply not started where it would be used.
void initialize_internal_projectile_groups_for_new_map()
{
    definition_globals *groups = find_definition_globals(PROJECTILE_GROUP_GROUP_TAG);
    for (internal_projectile_group_data &group : internal_projectile_groups) {
        // The reset comes before the test that may skip the row. An index found for an earlier map
        // therefore cannot survive into a map where the group, or the whole definition table, is
        // absent.
        group.type = NONE;
        if (group.tag == tag(NONE) || !groups || groups->count == NONE) continue;
        group.type = try_definition_tag_to_index(groups, group.tag, false, false);
    }
}

// A number outside the table gives the same NONE as a group that was not found, so callers need
// only one test before starting the group, as kill_monster does for the stone effect.
int16_t get_internal_projectile_group_type(int16_t group)
{
    if (group < 0 || group >= NUMBER_OF_INTERNAL_PROJECTILE_GROUPS) return NONE;
    return int16_t(internal_projectile_groups[group].type);
}

// Turns the entry's tag into a unit type and an owning player. An entry that names neither ambient
// life nor a team leaves with its index and player untouched. new_monster also runs this on a
// temporary copy of an entry when a veteran is of a different kind than the palette asks for.
void new_monster_palette_entry(marker_palette_entry *entry)
{
    if (unit_definitions.count == NONE) return;
    // 1. Ambient life belongs to player 0 and uses the shared definition, marked as player 0's.
    if (entry->flags & (1u << _marker_palette_ambient_life_bit)) {
        int16_t unit_type = try_definition_tag_to_index(&unit_definitions, entry->tag, false, false);
        entry->tag_index = unit_type;
        // The lookup may have produced no unit type, so the definition is tested before it is
        // marked. The mark is written into the shared definition itself, not into a copy, and so
        // holds for whatever else reads that definition.
        if (unit_definition *definition = get_unit_definition(unit_type)) definition->player_index = 0;
        entry->player_index = 0;
        const player_data *player = try_and_get_player_data(0);
        entry->team_index = player ? player->team_index : int16_t(NONE);
        return;
    }
    // 2.
    if (entry->team_index == NONE) return;
    // 3. Every player of the team gets its copy; the entry is the captain's.
    const team_data *team = try_and_get_team_data(entry->team_index);
    // A count of NONE is tested in the loop condition, so without a player table the body does not
    // run and the entry keeps its old index.
    for (int16_t player_index = 0; player_data_globals.count != NONE && player_index < player_data_globals.count;
         ++player_index) {
        const player_data *player = try_and_get_player_data(player_index);
        if (!player || player->team_index != entry->team_index) continue;
        // The customization runs before the captain test because the other members of the team
        // need their definitions too, although only the captain's index is stored in the entry.
        int16_t copy = customize_unit_definition_for_player(entry->tag, player_index);
        if (!team || team->captain_player_index != player_index) continue;
        entry->player_index = player_index;
        // In custom scoring an uncontrollable entry keeps the uncustomized definition found by its
        // tag. The captain is still recorded as its player, so ownership and unit type then come
        // from different sources.
        bool shared = (entry->flags & (1u << _marker_palette_uncontrollable_bit))
            && game_.scoring == _game_scoring_custom;
        entry->tag_index = shared ? try_definition_tag_to_index(&unit_definitions, entry->tag, false, false) : copy;
    }
}

namespace {

// A disintegrated unit's copy fades out over 30..59 ticks.
inline constexpr int16_t DISINTEGRATION_FADE_TICKS_LOWER_BOUND = 30;
inline constexpr int16_t DISINTEGRATION_FADE_TICKS_DELTA = 30;
// A floor under the velocity given to dropped objects in kill_monster, so that damage with a
// velocity of zero still throws them.
inline constexpr world_distance MINIMUM_CARRIED_OBJECT_VELOCITY = 10;
// A share in 256ths of the base speed: 7/256 is a little under 3 percent to either side.
inline constexpr int16_t MONSTER_SPEED_VARIANCE = 7;
inline constexpr tag CENSORED_DEATH_PROJECTILE_GROUP = make_tag("nobd");
inline constexpr int16_t NEW_MONSTER_TRACKING_PRIORITY = 25;
inline constexpr world_distance IMMEDIATE_DEATH_VELOCITY = 40;
// new_monster lifts a flying unit only when its marker is at most this far above the ground. A
// marker placed higher is taken as it stands.
inline constexpr world_distance FLYING_HEIGHT_MARKER_THRESHOLD = 512;
inline constexpr uint16_t NEW_MONSTER_TARGET_SWITCH_FLAGS = 10;

bool palette_flag(const marker_palette_entry *entry, uint16_t bit)
{
    return entry->flags & (1u << bit);
}

world_point2d ground_point(const world_point3d &point)
{
    return {point.x, point.y};
}

// The result may be null. new_monster_object then builds the object with no collection and no
// colour table instead of failing.
const collection_reference *unit_collection_reference(const unit_definition *unit)
{
    return static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, unit->collection_reference_index));
}

// The world object of a new unit. A veteran brings its own colour permutation; one outside the reference's
// permutations (a film is outside input) takes the first.
int16_t new_monster_object(int16_t monster_index, const unit_definition *unit, const monster_definition *definition,
    const world_location3d *location, const monster_initializer *veteran)
{
    const collection_reference *reference = unit_collection_reference(unit);
    const object_definition *object_definition = get_object_definition(definition->object_type);
    new_object_data data = {};
    data.flags = _new_object_on_ground_flag;
    data.type = definition->object_type;
    data.owner = _object_is_monster;
    data.owner_index = monster_index;
    data.tracking_priority = NEW_MONSTER_TRACKING_PRIORITY;
    data.location = *location;
    data.collection_index = reference ? reference->collection_index : int16_t(NONE);
    // The count comes from loaded data and later bounds a subscript into color_table_indexes, so
    // it is clamped to the size of that array. A negative count becomes 0, which leaves the
    // permutation at 0.
    int16_t permutations = reference
        ? std::clamp<int16_t>(reference->number_of_permutations, 0, MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS)
        : int16_t(0);
    int16_t permutation = 0;
    if (veteran) {
        if (veteran->color_table_permutation >= 0 && veteran->color_table_permutation < permutations)
            permutation = veteran->color_table_permutation;
    } else {
        // The draw is taken before the count is tested, so the random sequence advances by one for
        // each ordinary unit whatever its collection offers. With 4 permutations a draw of 10
        // picks 10 % 4 = 2. A veteran takes no draw at all.
        uint16_t draw = vesk_random();
        if (permutations > 0) permutation = int16_t(draw % uint16_t(permutations));
    }
    data.color_table_index = reference ? reference->color_table_indexes[permutation] : int16_t(NONE);
    data.scale = object_definition->scale_lower_bound;
    // Scales the 16-bit draw to the range from 0 up to, but not including, the delta. With a lower
    // bound of 256, a delta of 64 and a draw of 32768 the result is 256 + 32 = 288. Without a
    // positive delta the sequence does not advance.
    if (object_definition->scale_delta > 0)
        data.scale = short_fixed(data.scale + ((int32_t(object_definition->scale_delta) * vesk_random()) >> 16));
    return new_object(&data);
}

// Fills the record of a slot the table has just cleared; used only by the two creators.
void init_monster(int16_t monster_index, int16_t monster_type, int16_t unit_type, int16_t object_index,
    int16_t player_index, int16_t team_index, uint16_t palette_entry_flags, const world_location3d *location,
    boolean reset_underwater_flags)
{
    // The object must exist before this runs, because its position, colour table and vitality are
    // read into the record. The order of the random draws below is part of the behaviour:
    // ammunition, speed, name seed and mirroring share one sequence, so moving a step changes the
    // later results.
    monster_data *monster = get_monster_data(monster_index);
    monster_definition *definition = get_monster_definition(monster_type);
    const unit_definition *unit = get_unit_definition(unit_type);
    object_data *object = get_object_data(object_index);
    auto palette = [palette_entry_flags](uint16_t bit) { return (palette_entry_flags & (1u << bit)) != 0; };

    // 1.
    monster->type = monster_type;
    monster->unit_type = unit_type;
    monster->object_index = object_index;
    monster->collection_reference_index = unit->collection_reference_index;
    monster->orig_color_table_index = object->color_table_index;
    // Index fields need an explicit NONE because the cleared slot holds zeros, and 0 is a real
    // index. A field left at 0 would point at the first path, action, object or unit.
    monster->path_index = NONE;
    monster->map_action_index = NONE;
    monster->carrying_object_index = NONE;
    monster->artifact_index = NONE;
    monster->target_monster_index = NONE;
    monster->deferred_target_index = NONE;
    monster->local_projectile_group_index = NONE;
    monster->current_local_projectile_group_index = NONE;
    monster->current_overhead_text_index = NONE;
    for (int16_t &held : monster->held_object_indexes) held = NONE;
    monster->held_object_count = 0;
    monster->artifact_timer = 0;
    monster->display_dirty_flags = 255;
    // 2.
    monster->extra_flags = gameplay_version_above(GAMEPLAY_VERSION_130)
        ? uint32_t(_monster_inside_object_allowed_extra_flag)
        : 0u;
    // 3.
    int32_t ammunition = definition->initial_ammunition_lower_bound;
    // The draw adds 0 to delta - 1 to the lower bound. With a bound of 4 and a delta of 3 a unit
    // starts with 4, 5 or 6; with no positive delta it gets exactly the bound and takes no draw.
    if (definition->initial_ammunition_delta > 0)
        ammunition += (int32_t(definition->initial_ammunition_delta) * vesk_random()) >> 16;
    monster->ammunition_count = int8_t(ammunition);
    // 4.
    world_point2d here = ground_point(object->location.position);
    // The height is measured from the object that was created, while the impassability flags below
    // are built from the requested location. new_monster_at_location relies on this height to
    // decide whether the unit is lowered or killed.
    monster->height_over_mesh = short_world_distance(
        object->location.position.z - get_mesh_height(&here, _land_height));
    // 5.
    monster->terrain_impassability_flags = definition->terrain_impassability_flags;
    world_point2d at = ground_point(location->position);
    monster->cell_impassability_flags = build_cell_impassability_flags(monster->terrain_impassability_flags, &at);
    // 6.
    monster->mana = definition->maximum_mana;
    // 7. Speeds spread evenly over [b - v, b + v).
    int32_t base = definition->base_movement_speed;
    // The shift truncates, so slow units get no spread. A base of 36 gives 252 >> 8 = 0, and the
    // speed is then the base exactly, without a draw.
    int32_t variance = (base * MONSTER_SPEED_VARIANCE) >> 8;
    // For a base of 256 the variance is 7. The lowest draw gives 249, and the highest adds 14 *
    // 65535 >> 16 = 13, which gives 262, so the upper end of 263 is not reached.
    monster->base_movement_speed = short_world_distance(
        variance > 0 ? base - variance + ((2 * variance * int32_t(vesk_random())) >> 16) : base);
    // 8. The local preference clears only the formation itself: the position and the last formation are what the
    // keep-formation test reads, and a preference of one machine must not change what the others compute.
    monster->owner_team_index = int8_t(team_index);
    monster->owner_player_index = int8_t(player_index);
    monster->formation_index = get_default_formation_index();
    monster->formation_identifier = get_formation_identifier();
    if ((game_preferences.flags & _game_pref_no_persistent_formations_flag) && player_index == local_player_index())
        monster->formation_index = NONE;
    // 9.
    if (!gameplay_version_above(GAMEPLAY_VERSION_130) || !(object->flags & _object_is_invisible_flag))
        adjust_unit_statistics(unit_type, 1, object->vitality);
    // 10. Successive units of a type take successive names from a random start.
    monster->name[0] = 0;
    // A negative counter means that no start has been drawn yet, and the mask keeps the draw
    // non-negative. The counter lives in the definition, so units of the same type share it.
    if (definition->next_name_string_index < 0) definition->next_name_string_index = int16_t(vesk_random() & 0x7FFF);
    int16_t names = definition->names_string_list_index == NONE
        ? int16_t(0)
        : count_strings_in_list(definition->names_string_list_index);
    // With 5 names a counter of 12 selects name 2 and the next unit gets name 3. Without a list
    // the low seven bits of the counter are kept, which always fit the signed byte.
    monster->original_name_string_index = int8_t(
        names > 0 ? definition->next_name_string_index % names : definition->next_name_string_index & 0x7F);
    definition->next_name_string_index = int16_t(definition->next_name_string_index + 1);
    // 11.
    if (palette(_marker_palette_uncontrollable_bit)) {
        monster->flags |= _monster_ignores_user_commands_flag;
        monster->extra_flags |= _monster_has_no_visibility_extra_flag;
    }
    // 12.
    set_monster_action(monster_index, _monster_action_idle, NONE);
    // Both records are fetched again after the action has been set, so the steps below do not
    // depend on pointers taken before that call.
    monster = get_monster_data(monster_index);
    object = get_object_data(object_index);
    // 13.
    if (palette(_marker_palette_ambient_life_bit)) monster->extra_flags |= _monster_is_ambient_life_extra_flag;
    if (palette(_marker_palette_hunted_creature_bit)) {
        monster->extra_flags |= _monster_is_hunted_creature_extra_flag;
        if (game_.scoring == _game_scoring_hunting && gameplay_version_above(GAMEPLAY_VERSION_172))
            monster->flags |= _monster_ignores_user_commands_flag;
    }
    // 14.
    object->flags |= _object_is_solid_flag | _object_must_be_included_in_explosions_flag;
    if (definition->flags & _monster_invisible_on_overhead_map_flag)
        object->flags |= _object_invisible_on_overhead_map_flag;
    if (!(definition->flags & _monster_does_not_respect_visibility_flag))
        object->flags |= _object_respects_monster_visibility_flag;
    if (definition->flags & _monster_allows_projectiles_to_pass_through_flag)
        object->flags |= _object_is_permeable_flag;
    if (definition->flags & _monster_floats_flag)
        object->flags |= _object_floats_on_land_flag | _object_floats_on_media_flag;
    // This comes after the general floating flags, so the unit floats on media even if it is not
    // otherwise a floater. The object is also put at mesh height, whatever height it was created
    // at.
    if (definition->hack_flags & _monster_hack_walks_on_water_flag) {
        object->flags |= _object_floats_on_media_flag;
        object->location.position.z = get_mesh_height(&here, _land_height);
    }
    // The caller decides by gameplay version whether the media flags start clear. The two creators
    // pass different version limits, so the test cannot simply be moved in here.
    if (reset_underwater_flags)
        object->flags &= ~(_object_partially_under_media_flag | _object_wholly_under_media_flag);
    // 15.
    if (definition->flags & _monster_cannot_be_autotargeted_flag)
        monster->extra_flags |= _monster_cannot_be_autotargeted_extra_flag;
    if (definition->hack_flags & _monster_hack_doesnt_auto_target_flag)
        monster->extra_flags |= _monster_does_not_autotarget_extra_flag;
    // 16.
    if (vesk_random() < definition->left_handed_fraction) object->flags |= _object_is_horizontally_mirrored_flag;
    // 17.
    monster->propulsion_speed = 0;
    monster->maximum_artifacts_carried = int8_t(definition->maximum_artifacts_carried);
    // The original type and speed are kept beside the current ones. kill_monster and monster_died
    // read the original type when it differs from what the unit has become. The speed is copied
    // after its random spread, so it is this unit's own and not the definition's.
    monster->orig_type = monster_type;
    monster->orig_base_movement_speed = monster->base_movement_speed;
    // 18.
    if (definition->local_projectile_group_type != NONE) {
        const local_projectile_group_definition *group_definition = get_local_projectile_group_definition(
            definition->local_projectile_group_type);
        new_local_projectile_group_data group = {};
        group.type = definition->local_projectile_group_type;
        group.center = object->location.position;
        group.central_object_index = object_index;
        group.central_object_identifier = object->identifier;
        // A new unit's object has no transfer mode yet, so the group takes its full opacity.
        group.group_opacity = 65535;
        group.yaw = object->location.yaw;
        // A colour table index has meaning only within one collection. The owner's index is
        // therefore handed over only if the group asks for it and draws from the same collection
        // as the unit.
        group.color_table_index = group_definition
                && (group_definition->flags & _group_uses_owner_color_table_index_flag)
                && group_definition->collection_index == object->shape_collection_index
            ? int16_t(object->color_table_index)
            : int16_t(NONE);
        int16_t group_index = new_local_projectile_group(&group);
        monster = get_monster_data(monster_index);
        // The result is stored even when it is NONE, meaning that no group started. The code that
        // later turns the group off tests for that value through turn_monster_group_off.
        monster->current_local_projectile_group_index = group_index;
        if (group_index != NONE && gameplay_version_above(GAMEPLAY_VERSION_151)) {
            if (local_projectile_group_data *started = get_local_projectile_group(group_index))
                started->monster_index = monster_index;
        }
    }
}

// Only the count and the index are reset. The stored points stay in the record but are out of use
// while the count is 0.
void clear_monster_waypoints(monster_data *monster)
{
    monster->waypoint_count = 0;
    monster->waypoint_index = 0;
}

// A unit whose target is dying takes another, takes over its deferred order, or goes idle.
void forget_dying_target(int16_t monster_index)
{
    // 1.
    int16_t replacement = closest_most_appropriate_target(monster_index, 1);
    // Both searches run before any flag is cleared, so they see the unit as it was while
    // attacking. The second mode is tried only when the first finds nobody.
    if (replacement == NONE) replacement = closest_most_appropriate_target(monster_index, 2);
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    // Read now because the next step clears the target command flag. It is needed again only if
    // the switch to a replacement succeeds.
    const bool remembers_target_order = definition
        && (definition->hack_flags & _monster_hack_extra_aggressive_missile_flag)
        && (monster->flags & _monster_responding_to_target_command_flag);
    // 2.
    monster->extra_flags &= ~(_monster_failed_to_attack_extra_flag | _monster_chain_lightning_prevention_extra_flag
        | _monster_should_use_closest_range_attack_extra_flag);
    monster->flags &= ~(_monster_responding_to_command_flag | _monster_responding_to_target_command_flag
        | _monster_has_valid_target_index_flag | _monster_did_not_get_targeting_solution_flag
        | _monster_should_close_on_target_flag | _monster_will_use_special_ability_flag
        | _monster_target_has_caused_melee_damage_flag);
    // The general target flag covers both a target unit and a target location. It must stay set
    // while the location is still valid, or the unit would lose an order that has nothing to do
    // with the dying unit.
    if (!(monster->flags & _monster_has_valid_target_location_flag)) monster->flags &= ~_monster_has_valid_target_flag;
    monster->flags |= _monster_attack_was_aborted_flag;
    monster->target_monster_index = NONE;
    // 3.
    bool deferred = false;
    // A deferred order takes precedence over the replacement found by the search. It is dropped
    // from consideration if its unit no longer exists, or if that unit is allied and the order is
    // not for a special ability.
    if (gameplay_version_above(GAMEPLAY_VERSION_130) && monster->deferred_target_index != NONE) {
        const monster_data *order = try_and_get_monster_data(monster->deferred_target_index);
        const bool special = gameplay_version_above(GAMEPLAY_VERSION_171)
            && (monster->extra_flags & _monster_deferred_uses_special_extra_flag);
        if (order && (special || !monsters_are_allied(monster, order))) {
            replacement = monster->deferred_target_index;
            monster->deferred_target_index = NONE;
            // Only later versions install the order directly in step 4. In earlier ones the
            // deferred unit merely becomes the candidate for the ordinary switch in step 5, which
            // may refuse it.
            deferred = gameplay_version_above(GAMEPLAY_VERSION_171);
        }
    }
    if (replacement != NONE && deferred) {
        // 4.
        const bool special = monster->extra_flags & _monster_deferred_uses_special_extra_flag;
        // The order is installed by hand and does not pass through try_and_switch_target_indexes.
        // Waypoints, stale movement and targeting flags are cleared first, then the unit is marked
        // as under command and in need of a path. The special ability bit was read beforehand
        // because the extra flags cleared here include it.
        clear_monster_waypoints(monster);
        get_object_data(monster->object_index)->flags &= ~_object_pausing_for_obstacle_to_move_flag;
        monster->extra_flags &= ~(_monster_ignores_model_collisions_extra_flag | _monster_wants_to_run_extra_flag
            | _monster_has_deferred_movement_command_extra_flag | _monster_should_use_closest_range_attack_extra_flag
            | _monster_deferred_uses_special_extra_flag | _monster_will_use_old_collision_detection_extra_flag);
        monster->target_monster_index = replacement;
        monster->flags &= ~(_monster_has_valid_target_location_flag | _monster_has_obstructed_path_flag
            | _monster_in_proximity_to_target_flag | _monster_wants_to_pick_up_object_flag
            | _monster_did_not_get_targeting_solution_flag | _monster_needs_to_retreat_flag
            | _monster_is_retreating_flag | _monster_should_close_on_target_flag | _monster_was_stopped_flag
            | _monster_will_use_special_ability_flag | _monster_target_has_caused_melee_damage_flag
            | _monster_standing_ground_flag);
        monster->flags |= _monster_has_valid_target_flag | _monster_responding_to_command_flag
            | _monster_responding_to_target_command_flag | _monster_has_valid_target_index_flag
            | _monster_needs_new_path_flag | _monster_attack_was_aborted_flag;
        if (special) monster->flags |= _monster_will_use_special_ability_flag;
        return;
    }
    if (replacement != NONE) {
        // 5.
        if (try_and_switch_target_indexes(monster_index, replacement, 0)) {
            // Restores the command flag saved at the top, so a unit of this kind goes on treating
            // its new target as an ordered one.
            if (remembers_target_order)
                get_monster_data(monster_index)->flags |= _monster_responding_to_target_command_flag;
            return;
        }
        // In the earlier versions a refused switch ends here: the unit loses its berserk flag but
        // keeps its action and waypoints. Later versions go on to the idle step, just as if no
        // replacement had been found.
        if (!gameplay_version_above(GAMEPLAY_VERSION_172_BETA2)) {
            get_monster_data(monster_index)->extra_flags &= ~_monster_is_berserk_extra_flag;
            return;
        }
    }
    // 6.
    monster = get_monster_data(monster_index);
    // The listed actions are left to run on, because losing a target is no reason to cut short
    // being healed, held, stoned, paralyzed or propelled. Any other action is replaced by idle.
    switch (monster->action) {
    case _monster_action_attacking:
    case _monster_action_picking_up:
    case _monster_action_being_healed:
    case _monster_action_being_held:
    case _monster_action_stoned:
    case _monster_action_paralyzed:
    case _monster_action_taking_damage:
    case _monster_action_being_propelled: break;
    default: set_monster_action(monster_index, _monster_action_idle, NONE); break;
    }
    monster = get_monster_data(monster_index);
    monster->flags &= ~_monster_has_final_desired_yaw_flag;
    monster->extra_flags &= ~_monster_is_berserk_extra_flag;
    clear_monster_waypoints(monster);
}

// The first target a new unit picks.
void pick_first_target(int16_t monster_index)
{
    // The unit must already have its record and object, so both creators call this after
    // init_monster. Finding nobody is a normal result and leaves the unit without a target.
    int16_t target = closest_most_appropriate_target(monster_index, 0);
    if (target != NONE) try_and_switch_target_indexes(monster_index, target, NEW_MONSTER_TARGET_SWITCH_FLAGS);
}

// The entrance group flag and the initial artifacts, the same for both creators.
void equip_new_monster(int16_t monster_index, const monster_definition *definition)
{
    // In new_monster this depends on the gameplay version, while new_monster_at_location calls it
    // in all versions. It runs after the first target has been picked, and before any immediate
    // death, so a unit that dies at once has already been equipped.
    monster_data *monster = get_monster_data(monster_index);
    const object_data *object = get_object_data(monster->object_index);
    if ((definition->flags & _monster_always_uses_entrance_projectile_group_flag)
        && definition->entrance_projectile_group_type != NONE && !(object->flags & _object_is_invisible_flag)) {
        monster->extra_flags |= _monster_should_spawn_entrance_proj_group_extra_flag;
    }
    if (definition->initial_artifacts_projectile_group_type != NONE)
        give_artifacts_from_projectile_group(monster_index, definition->initial_artifacts_projectile_group_type);
}

// Up to 1720 the unit in slot 0 never got its map action.
void create_monster_map_action(int16_t monster_index, const monster_definition *definition)
{
    if (definition->map_action_tag == tag(NONE)) return;
    if (monster_index == 0 && !gameplay_version_above(GAMEPLAY_VERSION_172)) return;
    // The index is written through a freshly fetched record, after the action has been created.
    // free_monster uses it later to delete the action together with the unit.
    int16_t action_index = create_map_action_for_monster(monster_index, definition->map_action_tag);
    get_monster_data(monster_index)->map_action_index = action_index;
}

// A death at once, where the unit was made: no aggressor, no damage definition, the epicenter at its object.
void kill_monster_at_once(int16_t monster_index)
{
    damage_data damage = {};
    damage.owner_unit_index = NONE;
    damage.owner_monster_index = NONE;
    damage.owner_monster_identifier = NONE;
    damage.detonation_projectile_group_type = NONE;
    damage.epicenter = get_object_data(get_monster_data(monster_index)->object_index)->location.position;
    damage.velocity = IMMEDIATE_DEATH_VELOCITY;
    // The hard death prefers the exploding group and falls back to the dying one. After this call
    // the slot has been released, so callers must not touch the unit's record or object again.
    kill_monster(monster_index, nullptr, &damage, _monster_death_hard);
}

void turn_monster_group_off(int16_t group_index)
{
    // Turning off a group that never started would need an index that does not exist, so callers
    // may pass the field as it stands.
    if (group_index != NONE) turn_local_projectile_group_off(group_index);
}

// Frees the slot after the died procedures: from 1721 its map action goes with it.
void free_monster(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    if (gameplay_version_above(GAMEPLAY_VERSION_172) && monster->map_action_index != NONE)
        delete_map_action(int16_t(monster->map_action_index));
    // The object is looked up first, so a unit whose object is already gone can still be freed.
    // The record goes last because the map action, object and path are all reached through its
    // fields.
    if (try_and_get_object_data(monster->object_index)) delete_object(monster->object_index);
    if (monster->path_index != NONE) delete_path(&monster->path_index);
    delete_datum(&monster_data_globals, monster_index);
}

marker_data *monster_marker(const monster_data *monster)
{
    // Null for a unit that was never tied to a marker, such as one from new_monster_at_location,
    // and for an index that leads to a marker of another type. Respawning and team elimination
    // both depend on this result.
    marker_data *marker = monster->marker_index == NONE ? nullptr : get_marker_by_index(monster->marker_index);
    return marker && marker->type == _marker_monster ? marker : nullptr;
}

} // namespace

// Makes the unit a marker asks for. The choice of owner, unit type and veteran comes first, then
// the tests that may refuse the unit, and only then are a slot and an object taken. NONE can mean
// a refusal, a full table or a unit that died at once, so it does not prove that nothing happened.
int16_t new_monster(marker_data *marker)
{
    // 1.
    marker_palette_entry *entry = get_marker_palette_entry(_marker_monster, marker->palette_index);
    if (!entry) return NONE;
    // 2.
    int16_t owner_player_index = entry->player_index;
    int16_t unit_type = entry->tag_index;
    // A player set on the marker overrides the palette's captain, and the unit type must then be
    // that player's copy. kill_monster uses this for manual respawns by storing the dead unit's
    // owner here.
    if (marker->player_index != NONE) {
        owner_player_index = marker->player_index;
        unit_type = customize_unit_definition_for_player(entry->tag, marker->player_index);
    }
    // 3.
    const bool must_use_veterans = palette_flag(entry, _marker_palette_must_use_veterans_bit);
    const bool invisible = marker->flags & _marker_is_invisible_flag;
    // An invisible marker normally makes nothing. The exception is an entry that must use
    // veterans, which is let through so that the search below can decide.
    bool wanted = !invisible || must_use_veterans;
    monster_initializer *veteran = nullptr;
    // 4.
    if (!palette_compatible_with_game_scoring(entry)) {
        wanted = false;
    } else if (wanted) {
        // 5.1
        if (palette_flag(entry, _marker_palette_may_use_veterans_bit) || (must_use_veterans && invisible)) {
            const unit_definition *unit = get_unit_definition(unit_type);
            // The veteran is searched by the unit's parent tag, monster tag and player, so it
            // depends on the unit type already resolved for the owner.
            if (unit) veteran = get_monster_initializer(unit->parent_unit_tag, unit->monster_tag, unit->player_index);
            if (!veteran) {
                // When no veteran is left, an entry that merely may use one still gets an ordinary
                // unit, while one that must use one gets none.
                wanted = !must_use_veterans;
            } else if (veteran->unit_tag != entry->tag) {
                // The veteran keeps its own kind.
                marker_palette_entry own_kind = *entry;
                own_kind.tag = veteran->unit_tag;
                // Works on a local copy so that the palette entry keeps its own tag for the
                // markers that follow. Only the resolved unit type is taken from the copy; team
                // and flags still come from the real entry.
                new_monster_palette_entry(&own_kind);
                unit_type = own_kind.tag_index;
            }
        }
        // 5.2
        VESK_CHECK(_assertion_plain,
            marker->minimum_difficulty_level >= 0 && marker->minimum_difficulty_level < NUMBER_OF_DIFFICULTY_LEVELS,
            "marker->minimum_difficulty_level>=0 && marker->minimum_difficulty_level<NUMBER_OF_DIFFICULTY_LEVELS",
            nullptr);
        // A marker with a minimum of 3 makes nothing at difficulty 2 and makes its unit at 3 or
        // above.
        if (game_.difficulty_level < marker->minimum_difficulty_level) wanted = false;
    }
    // 6.
    const unit_definition *unit = get_unit_definition(unit_type);
    monster_definition *definition = unit ? get_monster_definition(unit->monster_type) : nullptr;
    // All refusals meet here, before a slot is taken, so there is nothing to undo except the
    // marker's link and the veteran.
    if (!unit || !definition || entry->team_index == NONE || !wanted) {
        marker->data_index = NONE;
        // The veteran was obtained for a unit that will not be made, so its used mark is taken
        // back. Otherwise it would stay marked without being on the map.
        if (veteran && gameplay_version_above(GAMEPLAY_VERSION_172)) veteran->flags &= ~_monster_initializer_used_flag;
        return NONE;
    }
    // 7.
    const int16_t monster_type = unit->monster_type;
    // 8.
    if (definition->flags & _monster_raise_to_flying_height_flag) {
        world_point2d here = ground_point(marker->location.position);
        world_distance ground = get_mesh_height(&here, _land_height);
        // The marker itself is moved, not just the unit, so a respawn from it starts at the raised
        // height. A marker lifted to 2048 above the ground is beyond the threshold of 512 and is
        // not lifted again.
        if (marker->location.position.z - ground <= FLYING_HEIGHT_MARKER_THRESHOLD) {
            // One version adds a random part: a 16-bit draw shifted right by 5 is 0 to 2047, for a
            // height of 1536 to 3583 above the ground. The other versions take no draw here, which
            // keeps their random sequence unchanged.
            marker->location.position.z = current_gameplay_version == GAMEPLAY_VERSION_150
                ? ground + 1536 + (vesk_random() >> 5)
                : ground + 2048;
        }
    }
    // 9.
    int32_t slot = new_datum(&monster_data_globals);
    if (slot == NONE) {
        marker->data_index = NONE;
        return NONE;
    }
    const int16_t monster_index = int16_t(slot);
    // The unit takes over the marker's identifier, so unit and marker can be matched by it. It is
    // set before the record is filled and is copied back into the marker's data_identifier below.
    set_datum_identifier(&monster_data_globals, monster_index, marker->identifier);
    // 10.
    int16_t object_index = new_monster_object(monster_index, unit, definition, &marker->location, veteran);
    // Without an object the slot has to be given back, or it would stay in use with no unit in it.
    if (object_index == NONE) {
        delete_datum(&monster_data_globals, monster_index);
        marker->data_index = NONE;
        return NONE;
    }
    // 11.
    init_monster(monster_index, monster_type, unit_type, object_index, owner_player_index, entry->team_index,
        entry->flags, &marker->location, gameplay_version_above(GAMEPLAY_VERSION_160));
    monster_data *monster = get_monster_data(monster_index);
    // Placed but not yet on its marker: a unit that dies at once (step 16) has no marker to respawn from.
    monster->marker_index = NONE;
    // 12.
    if (marker->flags & _marker_is_netgame_target_flag) monster->extra_flags |= _monster_is_netgame_target_extra_flag;
    // This must follow init_monster, which has already drawn a name for the unit; the veteran's
    // record then replaces it.
    if (veteran) {
        monster->experience = veteran->experience;
        monster->battles_survived = veteran->battles_survived;
        monster->original_name_string_index = veteran->original_name_string_index;
        // A veteran's name comes from a film or a saved game: it is read only inside its field.
        size_t length = std::min(strnlen(veteran->name, sizeof(veteran->name)), sizeof(monster->name) - 1);
        memcpy(monster->name, veteran->name, length);
        monster->name[length] = 0;
    }
    // 13.
    marker->data_identifier = monster->identifier;
    // Done before the unit is tied to its marker, and before a possible immediate death or its
    // change into an observer.
    pick_first_target(monster_index);
    // 14.
    if (gameplay_version_above(GAMEPLAY_VERSION_151)) equip_new_monster(monster_index, definition);
    // 15.
    entry->count++;
    // 16.
    if (marker->flags & _marker_detonates_immediately_flag) {
        // The palette count has already gone up, so a unit that dies at once is still counted.
        kill_monster_at_once(monster_index);
        return NONE;
    }
    create_monster_map_action(monster_index, definition);
    // 17. An invisible observer is made off the map, and stays there.
    if (marker->flags & _marker_is_invisible_observer_flag) {
        // The observer keeps its slot and object but is taken out of play: its groups stop, its
        // targets are forgotten and its object is hidden. Marking it as having left the mesh makes
        // monster_died skip it, or in later versions only clear its references, when another unit
        // dies.
        monster = get_monster_data(monster_index);
        marker->data_index = monster_index;
        marker->flags |= _marker_is_invisible_flag;
        turn_monster_group_off(monster->local_projectile_group_index);
        monster->flags |= _monster_has_left_the_mesh_flag;
        monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_index_flag);
        if (gameplay_version_above(GAMEPLAY_VERSION_170)) {
            monster->flags &= ~_monster_has_valid_target_location_flag;
            monster->target_monster_index = NONE;
            monster->aggressor_monster_index = NONE;
            monster->deferred_target_index = NONE;
        }
        if (gameplay_version_above(GAMEPLAY_VERSION_130))
            turn_monster_group_off(monster->current_local_projectile_group_index);
        get_object_data(object_index)->flags |= _object_is_invisible_flag;
        // The died procedures run although the unit stays in its slot, because they make other
        // units let go of it as a target. Passing no flags leaves out the presentation of a death.
        call_monster_died_procs(monster_index, 0);
        // Later versions test the object after hiding it, so they keep the observer counted.
        const object_data *object = get_object_data(object_index);
        if (!gameplay_version_above(GAMEPLAY_VERSION_130) || !(object->flags & _object_is_invisible_flag))
            adjust_unit_statistics(unit_type, -1, -object->vitality);
    }
    // 18.
    get_monster_data(monster_index)->marker_index = get_marker_index(marker);
    // The links in both directions are made last, when the unit is known to survive. kill_monster
    // and eliminate_units_of_losing_team find the marker through the unit's index.
    marker->data_index = monster_index;
    return monster_index;
}

// Makes a unit without a marker, for a given player and place. It has no veteran, no difficulty
// test and no palette entry, and its marker index is NONE, so there is no marker on its record to
// respawn from. NONE is also returned when the unit is made but cannot live where it stands.
int16_t new_monster_at_location(tag unit_tag, const world_location3d *location, int16_t owner_player_index,
    uint32_t new_monster_flags, uint32_t new_monster_extra_flags)
{
    // 1.
    const int16_t unit_type = find_unit_definition_for_player(owner_player_index, unit_tag);
    const unit_definition *unit = get_unit_definition(unit_type);
    const monster_definition *definition = unit ? get_monster_definition(unit->monster_type) : nullptr;
    if (!definition) return NONE;
    const player_data *owner = try_and_get_player_data(owner_player_index);
    // 2.
    int32_t slot = new_datum(&monster_data_globals);
    if (slot == NONE) return NONE;
    const int16_t monster_index = int16_t(slot);
    int16_t object_index = new_monster_object(monster_index, unit, definition, location, nullptr);
    if (object_index == NONE) {
        delete_datum(&monster_data_globals, monster_index);
        return NONE;
    }
    // An owner that is not a valid player leaves the unit with team NONE instead of stopping its
    // creation.
    init_monster(monster_index, unit->monster_type, unit_type, object_index, owner_player_index,
        owner ? owner->team_index : int16_t(NONE), 0, location, gameplay_version_above(GAMEPLAY_VERSION_172));
    get_monster_data(monster_index)->marker_index = NONE;
    pick_first_target(monster_index);
    // 3.
    if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA2)) {
        monster_data *monster = get_monster_data(monster_index);
        // The caller's flags are added to those set by init_monster and cannot clear them. They
        // take effect only after the first target has been picked, and older versions ignore them.
        monster->flags |= new_monster_flags;
        monster->extra_flags |= new_monster_extra_flags;
    }
    // 4.
    equip_new_monster(monster_index, definition);
    // 5. Dropped to the ground from up to twice its height; from higher it cannot survive the fall.
    monster_data *monster = get_monster_data(monster_index);
    object_data *object = get_object_data(object_index);
    bool doomed = false;
    if (!(definition->flags & _monster_flies_flag) && monster->height_over_mesh > 0) {
        // With a height of 100 a unit 200 above the mesh is set on the ground, and one 201 above
        // it is doomed. Fliers are not tested, and neither is a unit at or below the mesh.
        if (monster->height_over_mesh <= 2 * object->height1) {
            object->location.position.z -= monster->height_over_mesh;
            monster->height_over_mesh = 0;
        } else {
            doomed = true;
        }
    }
    // 6.
    world_point2d here = ground_point(object->location.position);
    int16_t terrain = get_mesh_terrain_type(&here);
    // Each terrain type is one bit of the unit's mask: type 3 is tested with 1 << 3 = 8. A set bit
    // means the unit cannot stand there, so it dies even if it did not fall.
    if (doomed || (monster->terrain_impassability_flags & (1u << terrain))) {
        const uint32_t extra = monster->extra_flags;
        // The loss is entered as the unit's whole vitality with no one responsible. It must come
        // before the death, which frees the record and object that these values are read from.
        adjust_damage_statistics(NONE, monster_index, object->vitality, true,
            (extra & (_monster_is_netgame_target_extra_flag | _monster_is_hunted_creature_extra_flag)) != 0,
            gameplay_version_above(GAMEPLAY_VERSION_170_BETA2) && (extra & _monster_is_ambient_life_extra_flag), true,
            false);
        kill_monster_at_once(monster_index);
        return NONE;
    }
    // 7.
    create_monster_map_action(monster_index, definition);
    return monster_index;
}

// Runs a death from effects to respawn: start the projectile groups, drop what is carried, stop
// what is attached, call the died procedures, free the slot and perhaps make a successor.
// Afterwards the index may be unused or may already hold another unit, so callers must not go on
// using it. The damage definition may be null, and a disintegration needs no damage data either.
void kill_monster(int16_t monster_index, const damage_definition *definition, const damage_data *data,
    int16_t death_type)
{
    monster_data *monster = try_and_get_monster_data(monster_index);
    if (!vassert_true(monster, "kill_monster(#%d) of an unused slot", int(monster_index))) return;
    const int16_t object_index = monster->object_index;
    // 1.
    const artifact_definition *artifact = get_artifact_definition(monster->artifact_index);
    // An artifact may change the unit's type. If it asks for the original death, the effects and
    // the ammunition come from the type the unit started with.
    const monster_definition *governing = get_monster_definition(
        artifact && (artifact->flags & _artifact_use_original_death_flag) ? monster->orig_type : monster->type);
    if (!governing) governing = get_default_monster_definition();

    // A disintegration skips this whole branch, so it starts no death group and drops neither
    // ammunition nor held objects.
    if (death_type != _monster_death_disintegration) {
        // 2. Callers pass damage for these deaths; without it the effects start at the unit itself.
        damage_data centred = {};
        if (!VESK_CHECK(_assertion_plain, data, "damage_data", nullptr)) {
            get_object_point(_object_center_point, object_index, &centred.epicenter);
            data = &centred;
        }
        int16_t group_type = NONE;
        bool fire_death = false;
        switch (death_type) {
        case _monster_death_soft:
            group_type = governing->dying_projectile_group_type != NONE ? governing->dying_projectile_group_type
                                                                        : governing->exploding_projectile_group_type;
            break;
        case _monster_death_hard:
            // Soft and hard deaths use the same two groups in opposite order of preference, so a
            // definition that has only one of them shows it for both.
            group_type = governing->exploding_projectile_group_type != NONE ? governing->exploding_projectile_group_type
                                                                            : governing->dying_projectile_group_type;
            break;
        case _monster_death_fire:
            // A fire death without a burning group falls back to the soft one, and counts as soft below.
            fire_death = governing->burning_death_projectile_group_type != NONE;
            group_type = fire_death ? governing->burning_death_projectile_group_type
                                    : governing->dying_projectile_group_type;
            break;
        default: break;
        }
        // 3.
        const int16_t damage_type = definition ? definition->type : int16_t(NONE);
        new_projectile_group_data group = {};
        group.type = group_type;
        group.epicenter = data->epicenter;
        group.velocity = data->velocity;
        group.owner_object_index = object_index;
        group.bounds_object_index = object_index;
        group.owner_monster_index = NONE;
        // Fire damage adds smoke only when the burning group is not used. Electrical explosions
        // add it in either case.
        if (damage_type == _damage_explosive_electricity || (damage_type == _damage_fire && !fire_death))
            group.flags |= _new_projectile_group_has_smoking_source_flag;
        if (damage_type == _damage_gas) group.flags |= _new_projectile_group_no_blood_flag;
        if (definition && (definition->flags & _damage_detonates_explosives_immediately_flag))
            group.flags |= _new_projectile_group_detonate_explosives_flag;
        // A unit stoned but flagged as immobile is treated like any other here and gets neither
        // the masonry flag nor the extra stone effect.
        const bool stoned = monster->action == _monster_action_stoned
            && !(monster->extra_flags & _monster_immobile_extra_flag);
        if (stoned) {
            group.flags |= _new_projectile_group_cannot_detonate_flag | _new_projectile_group_has_masonary_source_flag;
        } else if (monster->action == _monster_action_being_healed) {
            group.flags |= _new_projectile_group_cannot_detonate_flag;
        } else if (monster->action == _monster_action_paralyzed) {
            get_object_data(object_index)->color_table_permutation = 0;
        }
        if (group.type != NONE) new_projectile_group(&group);
        // 4.
        if (stoned) {
            // Copies the group after all its flags have been set, so the stone effect shares the
            // epicenter, velocity and flags of the death and differs only in its type.
            new_projectile_group_data stone = group;
            stone.type = get_internal_projectile_group_type(_internal_projectile_group_stone_detonation_effect);
            if (stone.type != NONE) new_projectile_group(&stone);
        }
        // 5.
        group.velocity = std::max(group.velocity, MINIMUM_CARRIED_OBJECT_VELOCITY);
        // The velocity floor is applied after the death groups have started, so it affects only
        // the drops below and not the effects above.
        monster = get_monster_data(monster_index);
        // The count is cleared only when the drop reports success, and through a fresh fetch of
        // the record.
        if (drop_monster_ammunition(governing, governing->ammunition_projectile_type, monster->ammunition_count, false,
                &group)) {
            get_monster_data(monster_index)->ammunition_count = 0;
        }
        // Only the held positions: an entry past the last may still name an object moved down by a drop, which
        // would then be dropped twice, the second time as the first drop's flying object.
        const int32_t held_count = std::clamp<int32_t>(monster->held_object_count, 0, MAXIMUM_ARTIFACTS_PER_MONSTER);
        // The limit is taken once before the loop because the body lowers held_object_count.
        // Testing the live count would end early: with 4 objects it would stop after 2.
        for (int32_t i = 0; i < held_count; ++i) {
            monster = get_monster_data(monster_index);
            const int16_t held = monster->held_object_indexes[i];
            // The object carried in the hands may also be listed among the held ones. It is
            // skipped here and dropped on its own afterwards, so that it falls only once.
            if (held == NONE || held == monster->carrying_object_index) continue;
            // The entry is cleared before the drop, so the unit no longer claims an object that is
            // already leaving it.
            monster->held_object_indexes[i] = NONE;
            if (monster->held_object_count > 0) --monster->held_object_count;
            drop_carried_object(monster->unit_type, held, &group);
        }
        monster = get_monster_data(monster_index);
        if (monster->carrying_object_index != NONE) {
            const int16_t carried = monster->carrying_object_index;
            monster->carrying_object_index = NONE;
            drop_carried_object(monster->unit_type, carried, &group);
        }
    } else if (monster->action != _monster_action_stoned && !(monster->flags & _monster_has_left_the_mesh_flag)) {
        // 6.
        set_monster_action(monster_index, _monster_action_taking_damage, NONE);
        // The copy is what fades out, because the unit's own object is deleted with the slot
        // below. A unit that is stoned or has left the mesh vanishes without one.
        int16_t duplicate = duplicate_object(object_index);
        if (duplicate != NONE) {
            int16_t ticks = int16_t(
                DISINTEGRATION_FADE_TICKS_LOWER_BOUND + ((vesk_random() * DISINTEGRATION_FADE_TICKS_DELTA) >> 16));
            // If the fade could not be started nothing would remove the copy later, so the later
            // versions delete it at once.
            if (fade_object(true, duplicate, 0, ticks) == NONE && gameplay_version_above(GAMEPLAY_VERSION_130))
                delete_object(duplicate);
        }
    }
    // 7.
    monster = get_monster_data(monster_index);
    turn_monster_group_off(monster->local_projectile_group_index);
    if (gameplay_version_above(GAMEPLAY_VERSION_130))
        turn_monster_group_off(monster->current_local_projectile_group_index);
    if (monster->current_overhead_text_index != NONE) delete_overhead_text(monster->current_overhead_text_index);
    monster = get_monster_data(monster_index);
    object_data *object = get_object_data(object_index);
    if (object_data *parasite = try_and_get_object_data(object->parasitic_object_index)) {
        // Parasites are in no cell's list, so the record goes directly with its projectile's.
        if (parasite->owner == _object_is_projectile && try_and_get_projectile_data(parasite->owner_index))
            delete_datum(&projectile_data_globals, parasite->owner_index);
        delete_datum(&object_data_globals, object->parasitic_object_index);
        object->parasitic_object_index = NONE;
    }
    // 8.
    const bool ambient = monster->extra_flags & _monster_is_ambient_life_extra_flag;
    // From here on, what the respawn needs is copied into locals. The unit's record and object are
    // gone once free_monster has run.
    const bool deathmatch = game_.option_flags & _game_option_deathmatch_flag;
    bool respawns = false;
    marker_data *marker = monster_marker(monster);
    if (marker && (marker->flags & _marker_respawns_flag)) {
        // In the older versions the marker's flag brings back ambient life only; later it holds
        // for any unit. Deathmatch respawns all units but ambient life, even without the flag.
        respawns = ambient || gameplay_version_above(GAMEPLAY_VERSION_170_BETA2);
        // The marker moves to where the unit died, so its successor appears there. This has to
        // happen while the object still exists.
        if (marker->flags & _marker_remembers_location_flag) marker->location = object->location;
    }
    if (deathmatch && !ambient) respawns = true;
    const int16_t identifier = monster->identifier;
    const int16_t owner_player_index = monster->owner_player_index;
    const int16_t team_index = monster->owner_team_index;
    const uint32_t kept_flags = monster->flags & _monster_ignores_user_commands_flag;
    const uint32_t kept_extra_flags = monster->extra_flags & _monster_has_no_visibility_extra_flag;
    // 9. The died procedures see the record whole.
    call_monster_died_procs(monster_index, _monster_died_show_censored_death_flag | _monster_died_clear_presets_flag);
    free_monster(monster_index);
    // 10.
    if (!respawns || !gameplay_version_above(GAMEPLAY_VERSION_130 - 1)) return;
    // A team that has gone, has been eliminated or has no players gets no more units. Without this
    // test the units of a losing team could keep coming back as they are killed.
    const team_data *team = try_and_get_team_data(team_index);
    if (!team || (team->flags & _team_has_been_eliminated_flag) || team->number_of_players == 0) return;
    // The rules for finding the marker in deathmatch differ by version: first by slot number
    // alone, then by slot and identifier, and finally through the index in the unit's record. The
    // marker found above is replaced in the first two cases, possibly by null.
    if (deathmatch && !gameplay_version_above(GAMEPLAY_VERSION_170)) {
        marker = get_marker_by_data_index(_marker_monster, monster_index);
    } else if (deathmatch && !gameplay_version_above(GAMEPLAY_VERSION_171)) {
        marker = get_marker_by_data_index_and_identifier(_marker_monster, monster_index, identifier);
    }
    if (!marker) return;
    if (!deathmatch && (marker->flags & _marker_manual_respawn_flag)) {
        // A script brings it back.
        marker->data_index = NONE;
        // The owner is left on the marker, where new_monster gives it precedence over the
        // palette's player, so the unit returns to the same player.
        if (gameplay_version_above(GAMEPLAY_VERSION_172)) marker->player_index = owner_player_index;
        return;
    }
    int16_t respawned = new_monster(marker);
    if (respawned == NONE) return;
    monster_data *successor = get_monster_data(respawned);
    // The successor is a new unit built from the marker. Only the two flags saved earlier are
    // carried over, so that a unit that ignores commands or gives no visibility stays that way.
    successor->flags |= kept_flags | _monster_needs_to_stop_flag;
    successor->extra_flags |= kept_extra_flags;
    detach_monster(respawned, owner_player_index, true);
    // The marker's identifier also names the successor, because new_monster gives the slot that
    // same identifier.
    make_monster_visible(marker->identifier,
        gameplay_version_above(GAMEPLAY_VERSION_130) && (marker->flags & _marker_uses_monster_entrance_flag)
            ? _monster_entrance_default
            : _monster_entrance_world_knot);
}

// Removes a unit without a death: no projectile groups, no drops and no respawn. The died
// procedures still run first, so other units let go of it before its slot is freed.
void delete_monster(int16_t monster_index, boolean show_censored_death)
{
    if (!vassert_true(try_and_get_monster_data(monster_index), "delete_monster(#%d) of an unused slot",
            int(monster_index))) {
        return;
    }
    call_monster_died_procs(monster_index,
        show_censored_death ? _monster_died_show_censored_death_flag | _monster_died_clear_presets_flag
                            : _monster_died_clear_presets_flag);
    free_monster(monster_index);
}

void eliminate_units_of_losing_team(int16_t team_index)
{
    // The count is read again after every death: a respawn may take a higher slot.
    for (int16_t i = 0; monster_data_globals.count != NONE && i < monster_data_globals.count; ++i) {
        // Slots may be empty, so each one is looked up with the tolerant getter.
        const monster_data *monster = try_and_get_monster_data(i);
        if (!monster || monster->owner_team_index != team_index) continue;
        marker_data *marker = monster_marker(monster);
        const marker_palette_entry *entry = marker ? get_marker_palette_entry(_marker_monster, marker->palette_index)
                                                   : nullptr;
        // Only units with a marker and a palette entry are removed. Units made at a location have
        // neither and are passed over, and ambient life is spared.
        if (!entry || palette_flag(entry, _marker_palette_ambient_life_bit)) continue;
        // Disintegration is the one death type that does not read the damage data, which is why
        // null can be passed for it. The marker was fetched beforehand because the unit's record
        // is gone after this call.
        kill_monster(i, nullptr, nullptr, _monster_death_disintegration);
        marker->data_index = NONE;
        marker->data_identifier = NONE;
    }
}

// Has to run while the dying unit is still in its slot with its object, since its marker, types
// and position are read here. An unused slot is ignored without complaint.
void monster_died(int16_t monster_index, uint16_t monster_died_flags)
{
    const monster_data *dying = try_and_get_monster_data(monster_index);
    if (!dying) return;
    // 1. Presentation only: a local group, drawn with the local generator.
    if (monster_died_flags & _monster_died_show_censored_death_flag) {
        const marker_data *marker = monster_marker(dying);
        const monster_definition *definition = get_monster_definition(dying->type);
        const monster_definition *original = get_monster_definition(dying->orig_type);
        // A unit that has changed type is judged by its original definition when the two use
        // different collections. This decides whether it counts as an inanimate object, which gets
        // no censored effect.
        if (definition && original && dying->orig_type != dying->type
            && original->collection_index != definition->collection_index) {
            definition = original;
        }
        if (!(marker && (marker->flags & _marker_is_invisible_observer_flag))
            && (game_preferences.flags & _game_pref_censored_flag) && definition
            && !(definition->flags & _monster_is_inanimate_object_flag)) {
            // The group table may not be loaded, and the group may be missing from it. In either
            // case the death goes on without the effect.
            int16_t type = local_projectile_group_definitions.count == NONE
                ? int16_t(NONE)
                : try_definition_tag_to_index(&local_projectile_group_definitions, CENSORED_DEATH_PROJECTILE_GROUP,
                    false, false);
            const object_data *object = try_and_get_object_data(dying->object_index);
            if (type != NONE && object) {
                new_local_projectile_group_data group = {};
                group.type = type;
                group.center = object->location.position;
                group.central_object_index = dying->object_index;
                group.central_object_identifier = object->identifier;
                group.bounds_object_index = dying->object_index;
                group.bounds_object_identifier = object->identifier;
                new_local_projectile_group(&group);
            }
        }
    }
    // 2. Every other unit lets go of the dying one.
    for (int16_t i = 0; i < monster_data_globals.count; ++i) {
        if (i == monster_index) continue;
        monster_data *monster = try_and_get_monster_data(i);
        if (!monster) continue;
        // Units off the mesh do not look for a new target. Later versions only clear their
        // references, so that none points at a slot about to be reused; older ones leave them
        // untouched.
        if (monster->flags & _monster_has_left_the_mesh_flag) {
            if (!gameplay_version_above(GAMEPLAY_VERSION_170)) continue;
            if (monster->aggressor_monster_index == monster_index) monster->aggressor_monster_index = NONE;
            if (monster->deferred_target_index == monster_index) monster->deferred_target_index = NONE;
            if (monster->target_monster_index == monster_index) {
                monster->flags &= ~_monster_has_valid_target_index_flag;
                if (!(monster->flags & _monster_has_valid_target_location_flag))
                    monster->flags &= ~_monster_has_valid_target_flag;
                monster->target_monster_index = NONE;
            }
            continue;
        }
        if (monster->aggressor_monster_index == monster_index) monster->aggressor_monster_index = NONE;
        // Cleared before forget_dying_target runs, because that function would otherwise take up
        // the deferred order and aim the unit at the one that is dying.
        if (gameplay_version_above(GAMEPLAY_VERSION_130) && monster->deferred_target_index == monster_index)
            monster->deferred_target_index = NONE;
        // Clearing the aggressor and the deferred order is enough for a unit that was not
        // attacking the dying one, so its action, path and orders are not disturbed.
        if (monster->target_monster_index != monster_index) continue;
        forget_dying_target(i);
    }
}

} // namespace vesk
