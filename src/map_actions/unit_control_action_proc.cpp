// unit_control_action_proc.cpp: "ctrl": the script's hand on single units: bringing them on or off the map, their
// control and targeting flags, gifts, artifacts, health, mana, ammunition, experience, names, heights, owners and
// deaths.
//
// One action may carry any of the fields; they apply in one fixed order, and many only from the gameplay version
// that first read them, so that films of every version replay. The steps that bring units on or off the map and
// raise markers take the raw identifiers as marker identifiers (they reach units not on the map yet); the rest
// work on the units that exist.

#include <algorithm>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "interface/selection.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/presentation_action_procs.h"
#include "map_actions/world_action_procs.h"
#include "sound/game_sounds.h"
#include "units/damage.h"
#include "units/monster_actions.h"
#include "units/monster_creation.h"
#include "units/monster_definitions.h"
#include "units/monster_entrances.h"
#include "units/monster_items.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/units_private.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

// The fields ending in "+" add to a value, while "ammo" and "expe" replace it. The order in which
// fields take effect is that of the numbered steps in the procedure, not that of this list.
constexpr field_tag _unit_control_subject = make_tag("subj");
constexpr field_tag _unit_control_set_marker_height = make_tag("heig");
constexpr field_tag _unit_control_visible = make_tag("visi");
constexpr field_tag _unit_control_monster_source_flag = make_tag("moso");
constexpr field_tag _unit_control_invisible = make_tag("invi");
constexpr field_tag _unit_control_monster_entrance = make_tag("moen");
constexpr field_tag _unit_control_world_knot_entrance = make_tag("vrel");
constexpr field_tag _unit_control_tain_entrance = make_tag("tain");
constexpr field_tag _unit_control_fade_out_monster_flag = make_tag("fade");
constexpr field_tag _unit_control_reinforcements = make_tag("rein");
constexpr field_tag _unit_control_eliminate_team_flag = make_tag("elim");
constexpr field_tag _unit_control_projectile = make_tag("proj");
constexpr field_tag _unit_control_received_user_command = make_tag("user");
constexpr field_tag _unit_control_ignores_user_control = make_tag("igno");
constexpr field_tag _unit_control_does_not_autotarget_flag = make_tag("dnat");
constexpr field_tag _unit_control_cannot_be_autotargeted_flag = make_tag("cnba");
constexpr field_tag _unit_control_netgame_target_flag = make_tag("ngtf");
constexpr field_tag _unit_control_hunted_creature_flag = make_tag("hdcf");
constexpr field_tag _unit_control_ambient_life_flag = make_tag("mamb");
constexpr field_tag _unit_control_uncontrollable_flag = make_tag("unco");
constexpr field_tag _unit_control_held_flag = make_tag("held");
constexpr field_tag _unit_control_remove_artifact_flag = make_tag("remo");
constexpr field_tag _unit_control_health_fraction = make_tag("hefr");
constexpr field_tag _unit_control_ammunition = make_tag("ammo");
constexpr field_tag _unit_control_switch_artifact = make_tag("swit");
constexpr field_tag _unit_control_ammunition_add = make_tag("amm+");
constexpr field_tag _unit_control_experience_add = make_tag("exp+");
constexpr field_tag _unit_control_artifact_charges_add = make_tag("chr+");
constexpr field_tag _unit_control_inventory_drop = make_tag("drop");
constexpr field_tag _unit_control_mana = make_tag("mana");
constexpr field_tag _unit_control_lower_health_fraction = make_tag("lhfr");
constexpr field_tag _unit_control_raise_health_fraction = make_tag("rhfr");
constexpr field_tag _unit_control_new_name = make_tag("nena");
constexpr field_tag _unit_control_experience = make_tag("expe");
constexpr field_tag _unit_control_levels_survived = make_tag("lesu");
constexpr field_tag _unit_control_monster_magic_invisibility = make_tag("majk");
constexpr field_tag _unit_control_monster_transparent = make_tag("tran");
constexpr field_tag _unit_control_ghost = make_tag("onii");
constexpr field_tag _unit_control_delete_monster_flag = make_tag("dele");
constexpr field_tag _unit_control_detach_to_player = make_tag("deta");
constexpr field_tag _unit_control_detach_to_player_index = make_tag("plyr");
constexpr field_tag _unit_control_kill_monsters = make_tag("kill");
constexpr field_tag _unit_control_set_monster_height = make_tag("smht");
constexpr field_tag _unit_control_increment_monster_height = make_tag("imht");

// Given as the artifact of "swit", this tag makes the unit carry none of its artifacts.
constexpr field_tag NULL_ARTIFACT_TAG = make_tag("null");
constexpr int32_t MAXIMUM_SUBJECTS = MAXIMUM_MONSTERS_PER_MAP;
// "unco" sets and clears these two bits together. The assertion below pins their combined value,
// so a change to either flag's number stops the build.
constexpr uint32_t UNCONTROLLABLE_EXTRA_BITS = _monster_has_no_visibility_extra_flag
    | _monster_is_uncontrollable_extra_flag;
static_assert(UNCONTROLLABLE_EXTRA_BITS == 0x80002);
// Serves as the length of the ghost fade and as the base from which a reversed fade mirrors its
// phase, so the two uses must stay equal.
constexpr int16_t GHOST_FADE_TICKS = 30;
constexpr short_world_distance KILL_VELOCITY = 25;

bool has_flag(int16_t action_index, field_tag field_name)
{
    return map_action_has_flag(action_index, field_name);
}

bool read_integer(int16_t action_index, field_tag field_name, int32_t *value)
{
    return get_indexed_long_integer_parameter(action_index, field_name, _parameter_integer, value, 0);
}

// The index selects the element; "hefr" uses element 1 as the upper end of a range.
bool read_fixed(int16_t action_index, field_tag field_name, int32_t *value, int32_t index = 0)
{
    return get_indexed_long_integer_parameter(action_index, field_name, _parameter_fixed, value, index);
}

// A byte flag: present with an element, and on when that element is nonzero.
bool read_byte_flag(int16_t action_index, field_tag field_name, bool *on)
{
    byte value;
    // An absent field is told apart from one that is present and off. The output is not written
    // when the field is absent, so callers must not read it after false.
    if (!get_indexed_byte_parameter(action_index, field_name, _parameter_flag, &value, 0)) return false;
    *on = value != 0;
    return true;
}

// The first match decides, in the order fade, "tain", "vrel", "moen"; NONE means no special way in
// or out. Whether fading counts is settled by the caller, since arriving and leaving have
// different version rules.
int16_t entrance_or_exit(int16_t action_index, bool fade)
{
    if (fade) return 3;
    if (has_flag(action_index, _unit_control_tain_entrance)) return 2;
    if (has_flag(action_index, _unit_control_world_knot_entrance)) return 1;
    if (has_flag(action_index, _unit_control_monster_entrance)) return 0;
    return NONE;
}

// The result can be null, and the callers test it before touching the object.
object_data *body(const monster_data *monster)
{
    return try_and_get_object_data(monster->object_index);
}

int16_t object_with_identifier(int16_t identifier)
{
    for (int32_t slot = 0; slot < object_data_globals.count; ++slot) {
        const object_data *object = try_and_get_object_data(slot);
        if (object && object->identifier == identifier) return int16_t(slot);
    }
    return NONE;
}

// The old flags must be taken before the change. The exclusive or leaves the bit set only when it
// differs: writing the value the unit already had gives 0 and no notice, while going from clear to
// set, or back, notifies.
void control_changed(int16_t monster_index, uint32_t old_flags)
{
    const monster_data *monster = get_monster_data(monster_index);
    if (gameplay_version_above(GAMEPLAY_VERSION_160)
        && ((old_flags ^ monster->flags) & _monster_ignores_user_commands_flag))
        monster_player_control_changed(monster_index);
}

int16_t mesh_height_under(const object_data *object)
{
    const world_point2d point = {object->location.position.x, object->location.position.y};
    return get_mesh_height(&point, _true_height);
}

// The player "deta" names for a unit of team T: 0 the captain, W the W-th live player of T other than the captain.
int16_t detach_player(int32_t which, int16_t team_index)
{
    const team_data *team = try_and_get_team_data(team_index);
    if (!team) return NONE;
    if (which == 0) return team->captain_player_index;
    if (which < 0) return NONE;
    // The captain and dropped players do not use up a number. With captain 2 and live teammates 0,
    // 3 and 5, a request for 1 gives player 0, for 2 gives player 3, and for 4 gives NONE.
    int32_t seen = 0;
    for (int16_t i = 0; i < player_data_globals.count; ++i) {
        const player_data *player = try_and_get_player_data(i);
        if (!player || player->team_index != team_index || i == team->captain_player_index) continue;
        if (player->flags & _player_has_been_dropped_flag) continue;
        if (++seen == which) return i;
    }
    return NONE;
}

void clamp_vitality(object_data *object, int32_t vitality)
{
    // The lower bound of 1 means that taking health away through this function leaves the unit
    // alive: a vitality of 40 less 60 ends at 1. The upper bound is the object's own maximum.
    object->vitality = short_fixed(std::max<int32_t>(1, std::min<int32_t>(vitality, object->maximum_vitality)));
}

} // namespace

// Every path returns the succeeded flag, even when no unit was found. Steps 3 to 5 work on raw
// identifiers, step 6 turns them into slots, and from step 21 on the slots are looked up again
// before use, because units may have been deleted on the way.
uint32_t unit_control_action_proc(int16_t action_index)
{
    // 1.
    static int16_t identifiers[MAXIMUM_SUBJECTS];
    // Static storage outlives the call, so only the first n entries belong to the present action.
    // The procedure must not be entered again while it is running, or the inner call would replace
    // the list.
    static int16_t units[MAXIMUM_SUBJECTS];
    // A negative count is raised to 0, so the loops over identifiers simply do not run.
    int32_t identifier_count = std::max<int32_t>(0,
        get_combined_map_action_parameter(action_index, _unit_control_subject, _parameter_monster_identifier,
            identifiers, MAXIMUM_SUBJECTS));
    bool monster_source = has_flag(action_index, _unit_control_monster_source_flag);

    // 2.
    uint32_t clear_flags = 0, set_flags = 0, clear_extra = 0, set_extra = 0;
    // Collects the flags into masks that step 9 applies to each unit. A present field puts its bit
    // in the clear mask, and in the set mask as well when it is on; an absent field leaves both
    // alone, so the unit keeps its bit. "igno" present with 0 thus switches the bit off.
    auto mask = [&](field_tag field_name, uint32_t bit, bool extra) {
        bool on;
        if (!read_byte_flag(action_index, field_name, &on)) return false;
        (extra ? clear_extra : clear_flags) |= bit;
        if (on) (extra ? set_extra : set_flags) |= bit;
        return true;
    };
    mask(_unit_control_received_user_command, _monster_has_received_user_command_flag, false);
    bool ignores;
    // The field is read a second time because mask tells only that it was present. Giving control
    // back also clears the extra bits below, whereas taking control away does not set them.
    if (mask(_unit_control_ignores_user_control, _monster_ignores_user_commands_flag, false)
        && read_byte_flag(action_index, _unit_control_ignores_user_control, &ignores) && !ignores) {
        clear_extra |= _monster_has_no_visibility_extra_flag;
        if (gameplay_version_above(GAMEPLAY_VERSION_130)) clear_extra |= _monster_does_not_autotarget_extra_flag;
    }
    // Step 9 sets after it clears, so an explicit "dnat" that is on survives the clearing above:
    // with "igno" 0 and "dnat" 1 the bit is in both masks and ends up set.
    mask(_unit_control_does_not_autotarget_flag, _monster_does_not_autotarget_extra_flag, true);
    mask(_unit_control_cannot_be_autotargeted_flag, _monster_cannot_be_autotargeted_extra_flag, true);
    if (gameplay_version_above(GAMEPLAY_VERSION_180_BETA)) {
        mask(_unit_control_netgame_target_flag, _monster_is_netgame_target_extra_flag, true);
        mask(_unit_control_hunted_creature_flag, _monster_is_hunted_creature_extra_flag, true);
        mask(_unit_control_ambient_life_flag, _monster_is_ambient_life_extra_flag, true);
    }

    // 3.
    int32_t height_over_mesh = NONE;
    map_action_parameter heights;
    if (get_map_action_parameter(&heights, action_index, 0, _unit_control_set_marker_height,
            _parameter_world_distance)) {
        int32_t low = 0, high = 0;
        // One element is a fixed offset; two are the ends of a range from which each marker gets
        // its own draw.
        bool ranged = heights.count >= 2;
        get_indexed_long_integer_parameter(action_index, _unit_control_set_marker_height, _parameter_world_distance,
            &low, 0);
        if (ranged)
            get_indexed_long_integer_parameter(action_index, _unit_control_set_marker_height, _parameter_world_distance,
                &high, 1);
        for (int32_t i = 0; i < identifier_count; ++i) {
            marker_data *marker = get_marker_by_identifier(_marker_monster, identifiers[i]);
            if (!marker) continue;
            int32_t dz = low;
            // With 100 and 150 the offset lies between 100 and 149, the upper end being left out.
            // Equal ends skip the draw, which avoids a remainder by zero and leaves the random
            // sequence untouched.
            if (ranged && high != low) dz += int32_t(uint16_t(vesk_random()) % (high - low));
            // The position and the stored height move by the same amount, so they stay in step.
            marker->location.position.z += dz;
            marker->location.height = short_world_distance(marker->location.height + dz);
            if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
                const world_point2d point = {marker->location.position.x, marker->location.position.y};
                // Measured after the marker has been moved. Step 4 gives the value of the last
                // marker found to the units it brings on; under older versions it stays NONE and
                // the units keep the height they arrived with.
                height_over_mesh = marker->location.position.z - get_mesh_height(&point, _true_height);
            }
        }
    }

    // 4.
    if (monster_source || has_flag(action_index, _unit_control_visible)) {
        // Fading in counts above version 151 only, while step 5 honours the same field for fading
        // out under every version.
        bool fade = gameplay_version_above(GAMEPLAY_VERSION_151)
            && has_flag(action_index, _unit_control_fade_out_monster_flag);
        int16_t entrance = entrance_or_exit(action_index, fade);
        bool reinforcements = has_flag(action_index, _unit_control_reinforcements);
        for (int32_t i = 0; i < identifier_count; ++i) {
            // Takes the marker's identifier and gives back the unit's slot. The lookup that
            // follows covers an identifier for which no unit appeared.
            int16_t monster_index = make_monster_visible(identifiers[i], entrance);
            monster_data *monster = try_and_get_monster_data(monster_index);
            if (!monster) continue;
            if (height_over_mesh != NONE) monster->height_over_mesh = short_world_distance(height_over_mesh);
            // This test depends on whose machine is running, so what it guards must not change the
            // state of the game; playing a sound does not.
            if (reinforcements && monster->owner_team_index == local_player_team_index())
                queue_game_sound(_game_sound_new_units_received);
        }
    }

    // 5.
    if (has_flag(action_index, _unit_control_invisible)) {
        // The same fields that chose the way in at step 4 choose the way out here, so an action
        // with both "visi" and "invi" uses them twice.
        int16_t exit = entrance_or_exit(action_index, has_flag(action_index, _unit_control_fade_out_monster_flag));
        for (int32_t i = 0; i < identifier_count; ++i) make_monster_invisible(identifiers[i], exit);
    }

    // 6.
    int32_t n = identifier_count > 0 ? monster_identifiers_to_monster_indexes(identifiers, units, identifier_count) : 0;

    // 7.
    if (n > 0 && has_flag(action_index, _unit_control_eliminate_team_flag)) {
        // The first unit that exists names the team. The procedure ends here, and none of the
        // later steps is applied.
        eliminate_team(get_monster_data(units[0])->owner_team_index);
        return _map_action_proc_succeeded_flag;
    }

    // 8.
    {
        int16_t objects[MAXIMUM_SUBJECTS];
        int32_t gifts = get_combined_map_action_parameter(action_index, _unit_control_projectile,
            _parameter_object_identifier, objects, MAXIMUM_SUBJECTS);
        // Objects and units are paired by position, and the shorter list decides: with three
        // objects and two units the third object is not given. The position is that in the list of
        // existing units, not in the script's list.
        for (int32_t i = 0; i < std::min(gifts, n); ++i) {
            int16_t object_index = object_with_identifier(objects[i]);
            if (object_index == NONE) continue;
            if (!give_object_to_monster(units[i], object_index))
                map_action_debug(action_index, "couldn't give object #%d to monster #%d", int(objects[i]),
                    int(units[i]));
        }
    }

    // 9.
    bool deselect = (set_extra & _monster_is_ambient_life_extra_flag)
        || (set_flags & _monster_ignores_user_commands_flag);
    // This runs for every action. Without any flag fields the masks are 0 and the units' flags
    // come out unchanged.
    for (int32_t i = 0; i < n; ++i) {
        monster_data *monster = get_monster_data(units[i]);
        // Kept from before the change, since control_changed has to compare the two states.
        uint32_t old_flags = monster->flags;
        monster->flags = (monster->flags & ~clear_flags) | set_flags;
        monster->extra_flags = (monster->extra_flags & ~clear_extra) | set_extra;
        control_changed(units[i], old_flags);
        // A unit that becomes ambient life or stops obeying the user must not stay in the current
        // selections.
        if (deselect) remove_monster_index_from_current_selections(units[i]);
    }

    // 10.
    bool on;
    // Runs after step 9, so when an action has both "igno" and "unco" it is "unco" that decides
    // whether the unit ignores commands.
    if (read_byte_flag(action_index, _unit_control_uncontrollable_flag, &on)) {
        for (int32_t i = 0; i < n; ++i) {
            monster_data *monster = get_monster_data(units[i]);
            uint32_t old_flags = monster->flags;
            if (on) {
                monster->flags |= _monster_ignores_user_commands_flag;
                monster->extra_flags |= UNCONTROLLABLE_EXTRA_BITS;
            } else {
                monster->flags &= ~_monster_ignores_user_commands_flag;
                monster->extra_flags &= ~UNCONTROLLABLE_EXTRA_BITS;
            }
            control_changed(units[i], old_flags);
        }
    }

    // 11.
    if (read_byte_flag(action_index, _unit_control_held_flag, &on)) {
        for (int32_t i = 0; i < n; ++i) {
            monster_data *monster = get_monster_data(units[i]);
            if (on) {
                // Holding a unit takes both the immobile bit and the stoned action. The shape is
                // set to the idle sequence when the type has a definition; without one the unit is
                // held in the shape it has.
                monster->extra_flags |= _monster_immobile_extra_flag;
                monster->action = _monster_action_stoned;
                monster->action_permutation = _monster_action_permutation_stoned;
                if (const monster_definition *definition = get_monster_definition(monster->type))
                    set_object_shape(monster->object_index, definition->sequence_indexes[_monster_sequence_idle],
                        SHORT_FIXED_ONE, 0, 0, 3, false);
            } else {
                // Release puts the unit into the idle action; what it was doing before it was held
                // is not restored.
                monster->extra_flags &= ~_monster_immobile_extra_flag;
                monster->action = _monster_action_idle;
            }
        }
    }

    // 12.
    if (has_flag(action_index, _unit_control_remove_artifact_flag)) {
        for (int32_t i = 0; i < n; ++i) {
            // Before 1710 the list position stood for the unit to re-derive (a slot without a unit is passed over
            // by the removal itself).
            int16_t switched = gameplay_version_above(GAMEPLAY_VERSION_171_BETA) ? units[i] : int16_t(i);
            delete_monster_carried_object_unit_control(units[i], switched);
        }
    }

    // 13.
    int32_t fraction;
    if (read_fixed(action_index, _unit_control_health_fraction, &fraction, 0)) {
        // The shift by 8 brings the fraction to a scale where 256 is the whole: 0x10000 gives 256
        // and 0x8000 gives 128, which is half.
        int32_t lower = fraction >> 8, range = 0, upper;
        // A second element turns the fraction into a range. Without one the range stays 0 and all
        // units get the same fraction.
        if (read_fixed(action_index, _unit_control_health_fraction, &upper, 1)) range = (upper - fraction) >> 8;
        for (int32_t i = 0; i < n; ++i) {
            object_data *object = body(get_monster_data(units[i]));
            // The product spreads the draw evenly below the range: a range of 64 and a draw of
            // 32768 give 32. The draw is made before the object is tested, so a unit without an
            // object still advances the random sequence.
            int32_t r = range >= 1 ? int32_t((int64_t(range) * uint16_t(vesk_random())) >> 16) : 0;
            // With a maximum of 200, a lower fraction of 128 and a draw of 32 the result is 200 *
            // 160 / 256 = 125. The fraction is of the maximum, so the unit's present health plays
            // no part.
            if (object) object->vitality = short_fixed((int32_t(object->maximum_vitality) * (lower + r)) >> 8);
        }
    }

    // 14.
    int32_t value;
    if (read_integer(action_index, _unit_control_ammunition, &value)) {
        for (int32_t i = 0; i < n; ++i) {
            monster_data *monster = get_monster_data(units[i]);
            monster->ammunition_count = int8_t(value);
            // The dirty flag has to go with the new count, as it marks the value as changed for
            // the display.
            monster->display_dirty_flags |= _monster_ammunition_dirty_flag;
        }
    }

    // 15.
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
        int32_t artifact_tag;
        if (get_indexed_long_integer_parameter(action_index, _unit_control_switch_artifact, _parameter_field_name,
                &artifact_tag, 0)) {
            for (int32_t i = 0; i < n; ++i) {
                monster_data *monster = get_monster_data(units[i]);
                // The clamp bounds the loop below to the array of held objects whatever the stored
                // count is. A unit that holds nothing is passed over, even for "null".
                int16_t held = std::clamp<int16_t>(monster->held_object_count, 0, MAXIMUM_ARTIFACTS_PER_MONSTER);
                if (held == 0) continue;
                bool chosen = false;
                if (tag(artifact_tag) == NULL_ARTIFACT_TAG) {
                    monster->carrying_object_index = NONE;
                    chosen = true;
                } else {
                    for (int16_t j = 0; j < held && !chosen; ++j) {
                        const object_data *object = try_and_get_object_data(monster->held_object_indexes[j]);
                        // The owner field is checked first because owner_index is a projectile
                        // type only for a dormant projectile; for other objects the lookup would
                        // read an unrelated number.
                        if (object && object->owner == _object_is_dormant_projectile
                            && get_definition_subgroup(&projectile_definitions, object->owner_index)
                                == tag(artifact_tag)) {
                            // The first held artifact of the wanted kind is taken, so of two alike
                            // the one in the lower slot is chosen.
                            monster->carrying_object_index = monster->held_object_indexes[j];
                            chosen = true;
                        }
                    }
                }
                // A unit that holds no such artifact keeps the one it carries.
                if (!chosen) continue;
                // The call receives only the unit's slot, so the new choice must already be in
                // carrying_object_index.
                switch_monster_artifact(units[i]);
                map_action_debug(action_index, "switching to '%s' projectile for monster %d",
                    tag_to_string(tag(artifact_tag)), int(units[i]));
            }
        }
        if (read_integer(action_index, _unit_control_ammunition_add, &value)) {
            for (int32_t i = 0; i < n; ++i) {
                monster_data *monster = get_monster_data(units[i]);
                // The sum is cut to 8 bits before the test for negatives: 5 less 8 gives -3 and
                // ends at 0, and 120 plus 20 wraps to -116 and ends at 0 as well.
                int8_t sum = int8_t(monster->ammunition_count + value);
                monster->ammunition_count = sum < 0 ? int8_t(0) : sum;
                monster->display_dirty_flags |= _monster_ammunition_dirty_flag;
            }
        }
        if (gameplay_version_above(GAMEPLAY_VERSION_151)) {
            if (read_integer(action_index, _unit_control_experience_add, &value)) {
                for (int32_t i = 0; i < n; ++i) {
                    monster_data *monster = get_monster_data(units[i]);
                    // Adding in 64 bits keeps a large script value from overflowing before the
                    // clamp: 250 plus 10 ends at 255, and 5 less 10 at 0.
                    monster->experience = byte(std::clamp<int64_t>(int64_t(monster->experience) + value, 0, 255));
                    monster->display_dirty_flags |= _monster_experience_dirty_flag;
                }
            }
            if (read_integer(action_index, _unit_control_artifact_charges_add, &value)) {
                for (int32_t i = 0; i < n; ++i) {
                    monster_data *monster = get_monster_data(units[i]);
                    // The charges belong to the carried object, so a unit with no carried object
                    // or no artifact index has nothing to change.
                    if (monster->carrying_object_index == NONE || monster->artifact_index == NONE) continue;
                    object_data *carried = try_and_get_object_data(monster->carrying_object_index);
                    if (!carried) continue;
                    // The charges are kept in the object's state: 3 less 5 is held at 0.
                    int16_t charges = int16_t(carried->state + value);
                    carried->state = charges < 0 ? int16_t(0) : charges;
                    monster->display_dirty_flags |= _monster_items_dirty_flag;
                }
            }
        }
        if (gameplay_version_above(GAMEPLAY_VERSION_160) && has_flag(action_index, _unit_control_inventory_drop)) {
            for (int32_t i = 0; i < n; ++i) {
                monster_data *monster = get_monster_data(units[i]);
                if (monster->carrying_object_index == NONE) continue;
                int16_t held = std::clamp<int16_t>(monster->held_object_count, 0, MAXIMUM_ARTIFACTS_PER_MONSTER);
                int16_t slot = NONE;
                // Looks up which held slot contains the carried artifact, since the drop is
                // ordered by slot. A carried object that is not among the held ones is not
                // dropped.
                for (int16_t j = 0; j < held && slot == NONE; ++j)
                    if (monster->held_object_indexes[j] == monster->carrying_object_index) slot = j;
                if (slot == NONE) continue;
                if (!gameplay_version_above(GAMEPLAY_VERSION_172)) {
                    // Before 1721 the list position stood for the held slot; one that is no held slot drops nothing.
                    if (i >= held) continue;
                    slot = int16_t(i);
                }
                monster_command_drop_projectile(monster, units[i], slot);
            }
        }
    }

    // 16.
    overhead_text_action_proc(action_index, units, int16_t(n));

    // 17.
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
        if (read_fixed(action_index, _unit_control_mana, &value)) {
            // Negative amounts become 0, and the shift by 8 brings the value to the scale in which
            // mana is stored.
            int32_t m = value > 0 ? value >> 8 : 0;
            for (int32_t i = 0; i < n; ++i) {
                monster_data *monster = get_monster_data(units[i]);
                const monster_definition *definition = get_monster_definition(monster->type);
                // Units without mana are skipped before the clamp, so they do not pull the value
                // down to 0 for those after them.
                if (!definition || definition->maximum_mana == 0) continue;
                // The clamped value carries on to the units after this one.
                m = std::clamp<int32_t>(m, 0, definition->maximum_mana);
                // An amount of 300 over units with maxima of 200 and 400 gives 200 to both, so the
                // order of the list matters.
                monster->mana = short_fixed(m);
            }
        }
        // The value is an amount of health and not a share of the maximum: 0x20000 takes 512 from
        // the stored vitality.
        if (read_fixed(action_index, _unit_control_lower_health_fraction, &value)) {
            for (int32_t i = 0; i < n; ++i)
                if (object_data *object = body(get_monster_data(units[i])))
                    clamp_vitality(object, object->vitality - (value >> 8));
        }
        // Raising follows lowering, and each result is clamped. A vitality of 300 with a maximum
        // of 1000, lowered by 400 and raised by 100, goes to 1 and then to 101.
        if (read_fixed(action_index, _unit_control_raise_health_fraction, &value)) {
            for (int32_t i = 0; i < n; ++i)
                if (object_data *object = body(get_monster_data(units[i])))
                    clamp_vitality(object, object->vitality + (value >> 8));
        }
    }

    // 18.
    if (read_integer(action_index, _unit_control_new_name, &value)) {
        for (int32_t i = 0; i < n; ++i) {
            monster_data *monster = get_monster_data(units[i]);
            monster->original_name_string_index = int8_t(value);
            monster->display_dirty_flags |= _monster_name_dirty_flag;
        }
    }
    // Comes after the addition of step 15, so with both "exp+" and "expe" in one action the
    // replaced value stands.
    if (read_integer(action_index, _unit_control_experience, &value)) {
        for (int32_t i = 0; i < n; ++i) {
            monster_data *monster = get_monster_data(units[i]);
            monster->experience = byte(value);
            monster->display_dirty_flags |= _monster_experience_dirty_flag;
        }
    }
    if (read_integer(action_index, _unit_control_levels_survived, &value)) {
        for (int32_t i = 0; i < n; ++i) get_monster_data(units[i])->battles_survived = int8_t(value);
    }

    // 19.
    if (read_byte_flag(action_index, _unit_control_monster_magic_invisibility, &on)) {
        for (int32_t i = 0; i < n; ++i) set_monster_magical_invisibility(units[i], on);
    }
    if (read_byte_flag(action_index, _unit_control_monster_transparent, &on)) {
        for (int32_t i = 0; i < n; ++i) {
            object_data *object = body(get_monster_data(units[i]));
            if (!object) continue;
            if (on) {
                object->flags |= _object_is_rendered_transparently_flag;
            } else {
                object->flags &= ~_object_is_rendered_transparently_flag;
            }
        }
    }

    // 20.
    if (read_byte_flag(action_index, _unit_control_ghost, &on)) {
        int8_t target = on ? _transfer_mode_transparent_appearing : _transfer_mode_transparent_disappearing;
        int8_t opposite = on ? _transfer_mode_transparent_disappearing : _transfer_mode_transparent_appearing;
        for (int32_t i = 0; i < n; ++i) {
            object_data *object = body(get_monster_data(units[i]));
            // A unit already in the wanted mode is left alone, so repeating the action does not
            // start its fade again.
            if (!object || object->transfer_mode == target) continue;
            // Turning round in the middle of a fade mirrors the phase: 10 ticks into the opposite
            // fade becomes 20 of 30, so the new fade begins part of the way through. From any
            // other mode it begins at 0.
            object->transfer_phase = object->transfer_mode == opposite
                ? int8_t(GHOST_FADE_TICKS - object->transfer_phase)
                : int8_t(0);
            object->transfer_period = GHOST_FADE_TICKS;
            object->transfer_mode = target;
        }
    }

    // 21.
    bool kill = gameplay_version_above(GAMEPLAY_VERSION_130)
        && read_integer(action_index, _unit_control_kill_monsters, &value);
    // The variable value is reused by many reads, so the kill's number is kept apart. It is 0 when
    // there is no kill field, and step 23 takes any other number as a hard death.
    int32_t kill_value = kill ? value : 0;
    bool deleting = has_flag(action_index, _unit_control_delete_monster_flag);
    // When deletion and killing are asked for together above version 151, the units are not
    // deleted here. They reach step 23, which records the deaths and kills them.
    bool counted_deaths = deleting && kill && gameplay_version_above(GAMEPLAY_VERSION_151);
    if (deleting && !counted_deaths) {
        for (int32_t i = 0; i < n; ++i) {
            // Looked up again, because a slot that appears twice in the list would be empty on its
            // second turn.
            if (!try_and_get_monster_data(units[i])) continue;
            const object_data *object = body(get_monster_data(units[i]));
            // The statistics must be recorded before the deletion, while the unit and its vitality
            // can still be read.
            adjust_damage_statistics(NONE, units[i], object ? object->vitality : 0, true, false, false, false, false);
            delete_monster(units[i], false);
        }
    }

    // 22.
    int32_t player = NONE;
    // A player number outside the table does not count as named, and the choice falls back to
    // "deta".
    bool named = gameplay_version_above(GAMEPLAY_VERSION_172)
        && read_integer(action_index, _unit_control_detach_to_player_index, &player) && player >= 0
        && player < player_data_globals.count;
    int32_t which;
    // The second read is skipped when a player is named, so which has a value only when named is
    // false. The loop keeps to that and uses it in that case alone.
    if (named || read_integer(action_index, _unit_control_detach_to_player, &which)) {
        for (int32_t i = 0; i < n; ++i) {
            monster_data *monster = try_and_get_monster_data(units[i]);
            if (!monster) continue;
            int32_t new_player = player;
            if (!named) {
                // A unit without an owner team has no captain or teammates to hand it to.
                if (monster->owner_team_index == NONE) continue;
                new_player = detach_player(which, monster->owner_team_index);
            }
            // The range is tested before the number is narrowed to 16 bits below, and NONE from
            // detach_player is refused by the same test.
            const player_data *receiver = new_player >= 0 && new_player < player_data_globals.count
                ? try_and_get_player_data(new_player)
                : nullptr;
            if (!receiver) continue;
            // Handing a unit to a player of its own team is a detachment; to a player of another
            // team it is a change of owner.
            if (receiver->team_index == monster->owner_team_index) {
                detach_monster(units[i], int16_t(new_player), false);
            } else {
                change_monster_owner(units[i], int16_t(new_player), false);
            }
        }
    }

    // 23.
    if (kill) {
        // Killing comes after the change of owner, so a unit that was handed over in the same
        // action dies as its new owner's.
        for (int32_t i = 0; i < n; ++i) {
            monster_data *monster = try_and_get_monster_data(units[i]);
            if (!monster) continue;
            const object_data *object = body(monster);
            // This happens only for the combined delete and kill, and before kill_monster, so that
            // the vitality recorded is the one the unit had while alive.
            if (counted_deaths) {
                adjust_damage_statistics(NONE, units[i], object ? object->vitality : 0, true,
                    (monster->extra_flags
                        & (_monster_is_netgame_target_extra_flag | _monster_is_hunted_creature_extra_flag))
                        != 0,
                    (monster->extra_flags & _monster_is_ambient_life_extra_flag) != 0, true, false);
            }
            // The damage names no unit, monster or projectile group as its source. Its centre is
            // the unit's own position; without an object it stays at zero.
            damage_data damage = {};
            damage.owner_unit_index = NONE;
            damage.owner_monster_index = NONE;
            damage.detonation_projectile_group_type = NONE;
            if (object) damage.epicenter = object->location.position;
            damage.velocity = KILL_VELOCITY;
            kill_monster(units[i], nullptr, &damage, kill_value ? _monster_death_hard : _monster_death_soft);
        }
    }

    // 24.
    if (gameplay_version_above(GAMEPLAY_VERSION_151)) {
        // Serves both height fields. The unit is not put below the mesh, and its height over the
        // mesh is stored to match: over ground at 100, a unit at 150 lowered by 80 would be at 70,
        // so it ends at 100 with 0 over the mesh.
        auto set_height = [&](bool relative, int32_t h) {
            for (int32_t i = 0; i < n; ++i) {
                monster_data *monster = try_and_get_monster_data(units[i]);
                object_data *object = monster ? body(monster) : nullptr;
                if (!object) continue;
                int32_t ground = mesh_height_under(object);
                int32_t z = relative ? object->location.position.z + h : h;
                object->location.position.z = std::max(z, ground);
                monster->height_over_mesh = short_world_distance(object->location.position.z - ground);
            }
        };
        // The absolute height is applied before the relative one, so 400 and then 50 put the unit
        // at 450, provided the ground is not higher.
        if (read_integer(action_index, _unit_control_set_monster_height, &value)) set_height(false, value);
        if (read_integer(action_index, _unit_control_increment_monster_height, &value)) set_height(true, value);
    }

    // 25.
    return _map_action_proc_succeeded_flag;
}

} // namespace vesk
