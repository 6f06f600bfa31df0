// selection_orders.cpp: the orders the selection gives. Each leaves as a command on the outgoing queue (internal
// identifier NONE), so the game, other machines and films see it as the player gave it; what is drawn here (markers,
// target highlights, the marks that go off for a moment) is presentation and writes no game state.

#include "interface/selection_orders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "interface/interface.h"
#include "interface/selection_private.h"
#include "render/render_objects.h"
#include "units/formations.h"
#include "units/monster_actions.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monster_movement_orders.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/units_private.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk {

namespace {

// Yields null for a slot that is no longer live, so callers can hold a stored index across ticks
// and test the pointer instead of checking the slot themselves.
monster_data *live_monster_of(int16_t monster_index)
{
    return selection_slot_is_live(monster_index) ? get_monster_data(monster_index) : nullptr;
}

// The selection's units still live, in order: a unit gone since it was selected never reaches a command.
int16_t live_selection_units(const selection_data *selection, int16_t *units)
{
    // The caller's array needs room for selection->count entries. Live units are packed to the
    // front, so a position in the result need not match the slot in the selection: with the second
    // of three units gone, the third lands at 1.
    int16_t count = 0;
    for (int16_t i = 0; i < selection->count; ++i) {
        if (selection_slot_is_live(selection->monster_indexes[i])) units[count++] = selection->monster_indexes[i];
    }
    return count;
}

// The marker is a local sprite set on the ground: its height comes from the mesh at that point, so
// callers pass only x and y.
void place_marker(const world_point2d *point, int16_t sequence)
{
    world_location3d location = {};
    location.position = {point->x, point->y, get_mesh_height(point, 0)};
    new_local_sprite(&location, get_interface_collection(), sequence);
}

// Chooses between the normal and the impassable marker; it does not block an order. A unit that is
// gone or a point off the mesh counts as not enterable.
bool monster_can_enter_point(int16_t monster_index, const world_point2d *point)
{
    monster_data *monster = live_monster_of(monster_index);
    if (!monster || !world_point_inside_mesh(point->x, point->y)) return false;
    int16_t terrain = get_mesh_terrain_type(point);
    // Each terrain type from 0 to 15 has one bit in the unit's impassability flags; type 3 tests 1
    // << 3, or 8. A type outside that range has no bit and is taken as enterable, which also keeps
    // the shift within range.
    return terrain < 0 || terrain >= 16 || !(monster->terrain_impassability_flags & (1u << terrain));
}

} // namespace

// Closing step shared by the orders. It leaves the current mode, so whatever still needs the mode
// or the pending waypoints must run before it, and an order that wants a mode afterwards must
// enter it after this call.
void deselect_units_after_command(boolean deselect)
{
    selection_globals_ *globals = get_selection_globals();
    change_selection_mode(-1);
    if (deselect) select_nothing();
    const selection_data *selection = &globals->current_selection;
    // With deselect false the selection list itself stays; only the selected mark on the objects
    // goes off, and the tick count set below starts anew with each order.
    for (int16_t i = 0; i < selection->count; ++i) {
        monster_data *monster = live_monster_of(selection->monster_indexes[i]);
        object_data *object = monster ? try_and_get_object_data(monster->object_index) : nullptr;
        if (object) object->flags &= ~_object_is_selected_flag;
    }
    globals->ticks_until_reselection_after_command = TICKS_UNTIL_RESELECTION_AFTER_COMMAND;
}

// Switches the attack highlight on for the last order's targets, or off again. Switching on reads
// the stored pick-up object and defender list, so both must be filled in before the call.
void highlight_target_selection(boolean visible)
{
    selection_globals_ *globals = get_selection_globals();
    // The identifier is compared along with the index, so an object that has since taken over the
    // same slot is not highlighted in place of the old target.
    if (globals->old_pick_up_command_target_object_index != NONE
        && object_exists(globals->old_pick_up_command_target_object_index,
            globals->old_pick_up_command_target_object_identifier)) {
        object_data *object = get_object_data(globals->old_pick_up_command_target_object_index);
        if (visible) {
            object->flags |= _object_is_attack_highlighted_flag;
        } else {
            object->flags &= ~_object_is_attack_highlighted_flag;
        }
    }
    if (visible) {
        const selection_data *defenders = &globals->old_target_command_defender_selection;
        for (int16_t i = 0; i < defenders->count; ++i) {
            int16_t unit = defenders->monster_indexes[i];
            monster_data *monster = live_monster_of(unit);
            object_data *object = monster ? try_and_get_object_data(monster->object_index) : nullptr;
            // A unit that is itself in the current selection is left without the attack highlight.
            if (object && find_monster_index_in_current_selection(unit) == NONE) {
                object->flags |= _object_is_attack_highlighted_flag;
            }
        }
    } else {
        // Switching off goes over every monster slot rather than the stored defenders, so marks
        // are cleared even when the defender list has been replaced since they were set.
        for (int16_t i = 0; i < MAXIMUM_MONSTERS_PER_MAP; ++i) {
            monster_data *monster = live_monster_of(i);
            object_data *object = monster ? try_and_get_object_data(monster->object_index) : nullptr;
            if (object) object->flags &= ~_object_is_attack_highlighted_flag;
        }
    }
}

// Turns one clicked target into a target list, queues the attack and remembers the list for
// highlighting. attack_general_group picks the wide sweep around the target instead of the narrow
// one; a target that is no longer live ends the call with nothing queued.
void selection_queue_target_command(const selection_data *selection, int16_t target_monster_index, int16_t flags,
    boolean attack_general_group, boolean friendly_fire_mode)
{
    selection_globals_ *globals = get_selection_globals();
    int16_t attackers[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t attacker_count = live_selection_units(selection, attackers);
    monster_data *target = live_monster_of(target_monster_index);
    const monster_definition *target_definition = target ? get_monster_definition(target->type) : nullptr;
    if (!target_definition) return;

    // Neighbours of the target are swept in only for more than two selected units and without the
    // individual bit. The count is the selection's own, so units gone since they were selected
    // still count towards it.
    bool group = !(flags & (1 << _command_target_attack_individual_bit)) && selection->count > 2;
    if (flags & (1 << _command_target_close_bit)) flags |= 1 << _command_target_use_command_bit;
    // In the narrow case a single missile unit among the attackers is enough to limit the order to
    // the clicked target. The wide sweep skips this test.
    if (!attack_general_group) {
        for (int16_t i = 0; i < attacker_count; ++i) {
            const monster_definition *definition = get_monster_definition(get_monster_data(attackers[i])->type);
            if (definition && definition->monster_class == _monster_class_missile) {
                group = false;
                if (flags & (1 << _command_target_attack_individual_bit)) flags |= 1 << _command_target_close_bit;
            }
        }
    }
    int16_t targets[MAXIMUM_NUMBER_OF_TARGET_MONSTERS];
    // The clicked target alone is the list unless the scan below replaces it.
    int16_t target_count = 1;
    targets[0] = target_monster_index;
    if (group && attacker_count > 0) {
        int16_t player_state = _can_be_anything, team_state, team, collection_state;
        int16_t player = NONE;
        // The wide sweep accepts any collection and filters on teams not allied with the first
        // live attacker's. The narrow sweep wants the target's own team and collection, so similar
        // units fighting beside it are taken together.
        if (attack_general_group) {
            team_state = _cannot_be_allied;
            team = get_monster_data(attackers[0])->owner_team_index;
            collection_state = _can_be_anything;
        } else {
            team_state = _must_match;
            team = target->owner_team_index;
            collection_state = _must_match;
        }
        // Friendly fire swaps the team test for one on the owner: units of any team pass as long
        // as they are not the local player's. The collection rule chosen above still applies.
        if (friendly_fire_mode) {
            player_state = _cannot_match;
            player = local_player_index();
            team_state = _can_be_anything;
        }
        // Inanimate objects and living units are not mixed: whichever the clicked target is, the
        // others found must match it.
        target_count = scan_and_get_monsters(target_monster_index, targets, MAXIMUM_NUMBER_OF_TARGET_MONSTERS, 2,
            player, player_state, team, team_state, target_definition->collection_index, collection_state,
            (target_definition->flags & _monster_is_inanimate_object_flag) != 0, _must_match);
    }
    // A selection whose units are all gone skips the scan, arrives here with no attackers and
    // returns, so no empty command is queued and the stored highlight stays as it was. The upper
    // limit on targets also bounds the copy further down.
    if (!vassert_true(attacker_count > 0 && attacker_count <= MAXIMUM_NUMBER_OF_SELECTED_MONSTERS,
            "aggressor_monster_count>0 && aggressor_monster_count<=MAXIMUM_NUMBER_OF_SELECTED_MONSTERS")
            || !vassert_true(target_count > 0 && target_count <= MAXIMUM_NUMBER_OF_TARGET_MONSTERS,
            "target_monster_count>0 && target_monster_count<=MAXIMUM_NUMBER_OF_TARGET_MONSTERS")) {
        return;
    }
    command_target_data command = {flags};
    handle_target_command(NONE, &command, attacker_count, attackers, target_count, targets);

    selection_data *defenders = &globals->old_target_command_defender_selection;
    // The list is stored before the highlight is switched on because that call reads it. Dropping
    // the pick-up object leaves the new defenders as the only target it marks.
    defenders->count = target_count;
    std::memcpy(defenders->monster_indexes, targets, sizeof(int16_t) * size_t(target_count));
    globals->target_highlight_ticks = TARGET_HIGHLIGHT_TIME;
    globals->old_pick_up_command_target_object_index = NONE;
    highlight_target_selection(true);
}

// Turns a click on a monster into an attack: it surveys the selected units, derives the flags and
// the sweep from their classes and the modifier keys, queues the attack, then stores target and
// attackers unless a special ability was used.
void selection_target_order(int16_t target_monster_index, boolean friendly_fire_mode, const action_data *action)
{
    selection_globals_ *globals = get_selection_globals();
    const selection_data *selection = &globals->current_selection;
    monster_data *target = live_monster_of(target_monster_index);
    const monster_definition *target_definition = target ? get_monster_definition(target->type) : nullptr;
    if (!target_definition) return;
    // Kept in a local because the mode is left by the end of the order, and it decides both the
    // flags here and whether the order is remembered.
    bool special = globals->mode == _selection_mode_special_ability;
    int16_t flags = special ? int16_t(1 << _command_target_special_ability_bit) : int16_t(0);
    bool shift = action_flag(action, _shift_down_bit), control = action_flag(action, _control_down_bit);

    // One unit with the trait is enough to set any of these three, while the class counts below
    // decide by majority. A class outside 0 to 6 is not counted.
    bool can_charge = false, mixes = false, shift_targets_group = false;
    int16_t class_counts[7] = {};
    for (int16_t i = 0; i < selection->count; ++i) {
        monster_data *monster = live_monster_of(selection->monster_indexes[i]);
        const monster_definition *definition = monster ? get_monster_definition(monster->type) : nullptr;
        if (!definition) continue;
        can_charge |= (definition->hack_flags & _monster_hack_unit_can_charge_flag) != 0;
        mixes |= (definition->hack_flags & _monster_hack_mixes_missile_and_melee_behaviour_flag) != 0;
        shift_targets_group |= (definition->more_hack_flags & _monster_more_hack_shift_click_targets_group_flag) != 0;
        if (definition->monster_class >= 0 && definition->monster_class < 7) class_counts[definition->monster_class]++;
    }
    bool group = false;
    // Shift and control together on a selection that can charge override the class rules. The
    // flags are assigned, not added to, so a special ability bit set above is dropped.
    if (can_charge && shift && control) {
        group = true;
        flags = 1 << _command_target_use_closest_attack_bit;
    } else {
        // The comparison is strict, so a tie goes to the lower class number: three units each in
        // classes 1 and 2 give 1. With nothing counted the result stays 0.
        int16_t majority = 0;
        for (int16_t c = 1; c < 7; ++c) {
            if (class_counts[c] > class_counts[majority]) majority = c;
        }
        if (majority == _monster_class_melee) {
            // A melee majority takes the wide sweep on a plain click and the narrow one with
            // shift; the alternative actions setting reverses this. A berserk target forces the
            // wide sweep either way.
            group = (get_selection_input_settings() & _selection_setting_alternative_actions_flag) ? shift : !shift;
            if (target->extra_flags & _monster_is_berserk_extra_flag) group = true;
        } else if (majority == _monster_class_missile) {
            // For a missile majority, a unit of mixed behaviour gives the wide sweep on a plain
            // click. Failing that, a unit with the shift-click trait gives it with shift held;
            // otherwise the order stays on the clicked target.
            group = mixes ? !shift : (shift_targets_group ? shift : false);
        }
    }
    selection_queue_target_command(selection, target_monster_index, flags, group, friendly_fire_mode);
    // Inanimate targets are attacked without the spoken acknowledgement.
    if (!(target_definition->flags & _monster_is_inanimate_object_flag)) {
        int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
        int16_t count = live_selection_units(selection, units);
        play_monsters_sound(units, count, _monster_sound_attack_order);
    }
    if (!special) {
        globals->old_target_command_target_index = target_monster_index;
        // The attackers are copied whole, so later changes to the current selection do not alter
        // the remembered order.
        globals->old_target_command_attacker_selection = *selection;
    }
    deselect_units_after_command(false);
}

namespace {

// Common end of the ground and model attacks; the caller fills in the point. It reads the current
// mode for the special ability bit, so it has to run before the caller leaves that mode.
void attack_location(command_attack_location_data *command)
{
    selection_globals_ *globals = get_selection_globals();
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = live_selection_units(&globals->current_selection, units);
    if (count == 0) return;
    if (globals->mode == _selection_mode_special_ability) {
        command->flags |= 1 << _command_attack_location_special_ability_bit;
    }
    handle_attack_location_command(NONE, command, count, units);
}

} // namespace

// Attacks a spot on the map. The aim height is the ground's, raised to the media surface where
// that lies higher.
void selection_attack_ground_order(const world_point2d *point)
{
    command_attack_location_data command = {};
    int32_t height = get_mesh_height(point, 0);
    // The cell is looked up only for a point on the mesh; world coordinates divided by WORLD_ONE
    // give its column and row.
    const mesh_cell *cell = world_point_inside_mesh(point->x, point->y)
        ? get_mesh_cell(point->x / WORLD_ONE, point->y / WORLD_ONE)
        : nullptr;
    // Either of the two flag bits makes the media height count, and only when it is above the
    // ground: ground at 100 with media at 160 aims at 160, with media at 80 it stays at 100.
    if (cell && (cell->flags & 6144) && cell->media_height > height) height = cell->media_height;
    command.point = {point->x, point->y, height};
    attack_location(&command);
    place_marker(point, _interface_sequence_attack_marker);
    remove_local_sprites(_remove_local_sprites_delayed);
    deselect_units_after_command(false);
    // Entered after the deselection step, which would otherwise end it at once. The player can
    // then place the next attack without choosing the mode again.
    change_selection_mode(_selection_mode_attack);
}

// Takes the point as given, height included, instead of deriving it from the mesh, and asks for
// model collision to be ignored. No ground marker is placed.
void selection_attack_model_order(const world_point3d *point)
{
    command_attack_location_data command = {};
    command.flags = 1 << _command_attack_location_ignore_model_collision_bit;
    command.point = *point;
    attack_location(&command);
    deselect_units_after_command(false);
    change_selection_mode(_selection_mode_attack);
}

// Sends the live units to an object and highlights it. The object's identifier goes along with its
// index in both the command and the stored target, so a reused slot can be told apart.
void selection_pick_up_order(int16_t object_index)
{
    selection_globals_ *globals = get_selection_globals();
    object_data *object = try_and_get_object_data(object_index);
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = live_selection_units(&globals->current_selection, units);
    if (!object || count == 0) return;
    command_pick_up_data command = {0, 0, object_index, object->identifier};
    handle_pick_up_command(NONE, &command, count, units);
    globals->old_pick_up_command_target_object_index = object_index;
    globals->old_pick_up_command_target_object_identifier = object->identifier;
    // Emptied so that the highlight marks only the object and not the defenders of an earlier
    // attack.
    globals->old_target_command_defender_selection.count = 0;
    globals->target_highlight_ticks = TARGET_HIGHLIGHT_TIME;
    highlight_target_selection(true);
    deselect_units_after_command(false);
}

// Reports where a unit will end up: its last waypoint if it has any, otherwise where it stands.
// For a unit that is gone nothing is written, so callers set a default first; yaw may be null.
void get_monster_destination(world_point2d *location, int16_t monster_index, int16_t *yaw)
{
    monster_data *monster = live_monster_of(monster_index);
    object_data *object = monster ? try_and_get_object_data(monster->object_index) : nullptr;
    if (!object) return;
    // The upper limit keeps the index inside the waypoint array: a count of 3 reads entry 2.
    if (monster->waypoint_count > 0 && monster->waypoint_count <= MAXIMUM_WAYPOINTS_PER_MONSTER) {
        *location = monster->waypoints[monster->waypoint_count - 1];
        if (yaw) *yaw = int16_t(monster->final_desired_yaw);
    } else {
        *location = {object->location.position.x, object->location.position.y};
        if (yaw) *yaw = int16_t(object->location.yaw);
    }
}

// Draws a marker for each unit at each waypoint, at the places the command's formation and facing
// give it. The units come from the current selection, and monster_count can only lower their
// number.
void highlight_movement_destinations(const command_movement_data *command, int16_t monster_count,
    int16_t waypoint_count, boolean end)
{
    selection_globals_ *globals = get_selection_globals();
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = std::min(monster_count, live_selection_units(&globals->current_selection, units));
    if (count == 0 || waypoint_count == 0) return;
    // Static storage keeps this table off the stack; only the rows reported by the builder are
    // read back.
    static movement_destinations destinations;
    angle facings[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    int16_t rows = build_movement_command_destinations(command, local_player_index(), units, count, globals->waypoints,
        waypoint_count, destinations, facings);
    for (int16_t w = 0; w < rows && w < MAXIMUM_WAYPOINTS_PER_MONSTER; ++w) {
        for (int16_t i = 0; i < count; ++i) {
            const world_point2d *point = &destinations[w][i];
            int16_t sequence = _interface_sequence_waypoint_marker;
            // Impassable ground takes precedence over the other markers. Otherwise only the last
            // row of a finished route gets destination markers: with three rows and end set, rows
            // 0 and 1 show waypoints and row 2 the destination.
            if (!monster_can_enter_point(units[i], point)) {
                sequence = _interface_sequence_impassable_destination_marker;
            } else if (end && w == rows - 1) {
                sequence = _interface_sequence_destination_marker;
            }
            place_marker(point, sequence);
        }
    }
}

// Tells whether at least monster_count of the selected units hang together in one chain that
// begins at the first live unit. Two distant units still count as joined when others bridge the
// gap between them.
boolean check_monster_spacing(int16_t monster_count)
{
    const selection_data *selection = &get_selection_globals()->current_selection;
    // The version decides how many units the search may gather. It stops at this limit, so asking
    // for more than that returns false.
    int16_t maximum = gameplay_version_above(GAMEPLAY_VERSION_130) ? MAXIMUM_NUMBER_OF_SELECTED_MONSTERS
                                                                   : MAXIMUM_NUMBER_OF_TARGET_MONSTERS;
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = live_selection_units(selection, units);
    if (count == 0) return monster_count <= 0;
    int16_t list[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    bool reached[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS] = {};
    int16_t found = 0;
    // The list doubles as the search queue and holds positions in units, not monster indexes:
    // scanned is its head and found its tail. Marking a unit as reached on entry keeps it from
    // being added twice.
    list[found++] = 0;
    reached[0] = true;
    for (int16_t scanned = 0; scanned < found && found < maximum; ++scanned) {
        const object_data *a = get_object_data(get_monster_data(units[list[scanned]])->object_index);
        for (int16_t j = 0; j < count && found < maximum; ++j) {
            if (reached[j]) continue;
            const object_data *b = get_object_data(get_monster_data(units[j])->object_index);
            int64_t dx = a->location.position.x - b->location.position.x;
            int64_t dy = a->location.position.y - b->location.position.y;
            // Squared distances avoid a root, and 64 bits keep the squares from overflowing. The
            // limit is one below 5120 squared: a gap of 5119 along one axis joins two units, a gap
            // of 5120 does not.
            if (dx * dx + dy * dy <= 26214399) {
                reached[j] = true;
                list[found++] = j;
            }
        }
    }
    return found >= monster_count;
}

// Handles a move click or a facing gesture. A press on an object turns the units in place or
// closes the pending route; a press on the ground adds a waypoint, and the route is sent at once
// unless shift holds it open.
void selection_movement_order(boolean gesture, angle final_facing)
{
    selection_globals_ *globals = get_selection_globals();
    const selection_data *selection = &globals->current_selection;
    const action_data *press = &globals->original_action;
    command_movement_data command = {};
    if (gesture) {
        command.flags = 1 << _command_movement_final_facing_bit;
        command.final_facing = final_facing;
    }
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = live_selection_units(selection, units);
    if (count == 0) return;

    // Only a pick that returned objects and nothing else comes this way. A gesture sends a facing
    // with no waypoints; a plain click sends the pending route as a loop around its last waypoint,
    // and does nothing if none is pending.
    if (globals->original_pick.return_flags == _pick_objects_flag) {
        if (gesture) {
            handle_movement_command(NONE, &command, count, units, 0, nullptr);
            deselect_units_after_command(false);
        } else if (globals->waypoint_count > 0) {
            command.flags = (1 << _command_movement_loop_bit)
                | (1 << _command_movement_last_waypoint_is_centerpoint_bit);
            handle_movement_command(NONE, &command, count, units, globals->waypoint_count, globals->waypoints);
            deselect_units_after_command(false);
        }
        return;
    }

    world_point2d point = globals->original_pick.mesh_location;
    bool shift = action_flag(press, _shift_down_bit);
    // With shift held the click just extends the route, unless it lands near an existing waypoint,
    // which sets this to true below.
    bool now = !shift;
    if (globals->waypoint_count == 0) {
        globals->waypoints[globals->waypoint_count++] = point;
    } else {
        int16_t near = NONE;
        for (int16_t k = 0; k < globals->waypoint_count && near == NONE; ++k) {
            if (distance2d(&point, &globals->waypoints[k]) < MINIMUM_WAYPOINT_SEPARATION) near = k;
        }
        // A click near an existing waypoint ends the route instead of adding a point. With A, B
        // and C pending, a click by A loops the route; one by B or C also sets the back and forth
        // bit.
        if (near != NONE) {
            command.flags |= 1 << _command_movement_loop_bit;
            if (near != 0) command.flags |= 1 << _command_movement_loop_back_and_forth_bit;
            now = true;
        } else if (globals->waypoint_count < MAXIMUM_WAYPOINTS_PER_MONSTER) {
            // Once the array is full a further point is dropped, and the route keeps the waypoints
            // it already has.
            globals->waypoints[globals->waypoint_count++] = point;
        }
    }

    // Looks for one formation shared by the units the local team controls. Units with an index
    // outside 0 to 9 are passed over and do not spoil the agreement.
    int16_t formation = NONE;
    bool same = true, any = false;
    for (int16_t i = 0; i < count; ++i) {
        const monster_data *monster = get_monster_data(units[i]);
        if (!(evaluate_monster_for_selection_purposes(units[i]) & _evaluate_monster_controllable_flag)
            || monster->owner_team_index != local_player_team_index()) {
            continue;
        }
        if (monster->formation_index < 0 || monster->formation_index > 9) continue;
        if (!any) {
            formation = monster->formation_index;
            any = true;
        } else if (monster->formation_index != formation) {
            same = false;
        }
    }
    // Without a shared formation, units that all hang together move with no formation bit, while
    // scattered ones get the default formation. Units set to 2, 2 and 5 therefore count as having
    // none.
    if (!(any && same)) {
        formation = NONE;
        if (!check_monster_spacing(count)) formation = get_default_formation_index();
    }
    if (formation != NONE) {
        command.flags |= 1 << _command_movement_formation_bit;
        command.formation_index = formation;
    }

    if (now) {
        // Command and markers use the pending waypoints, so both come before the deselection step,
        // whose mode change discards them.
        handle_movement_command(NONE, &command, count, units, globals->waypoint_count, globals->waypoints);
        highlight_movement_destinations(&command, count, globals->waypoint_count, true);
        remove_local_sprites(_remove_local_sprites_delayed);
        play_monsters_sound(units, count, _monster_sound_move_order);
        deselect_units_after_command(false);
        globals->waypoint_count = 0;
    } else {
        // The old markers go first and at once, because the whole route is drawn again with the
        // new point in it; the other way round, the fresh markers would be wiped too.
        remove_local_sprites(_remove_local_sprites_immediately);
        highlight_movement_destinations(&command, count, globals->waypoint_count, false);
    }
}

// Filter for orders that need control of the units: an empty or uncontrollable selection gives 0,
// which callers take as nothing to do. The array must hold MAXIMUM_NUMBER_OF_SELECTED_MONSTERS
// entries.
int16_t commandable_units(int16_t *units)
{
    const selection_data *selection = &get_selection_globals()->current_selection;
    if (selection->count == 0 || (selection->flags & _selection_is_not_controllable_flag)) return 0;
    return live_selection_units(selection, units);
}

// Shared body of the stop, scatter, retreat and hold ground orders, which differ only in the type
// they pass.
void selection_general_command(int16_t type)
{
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = commandable_units(units);
    if (count == 0) return;
    command_general_data command = {0, type};
    handle_general_command(NONE, &command, count, units);
    deselect_units_after_command(false);
}

void stop_selected_units()
{
    selection_general_command(_command_general_stop);
}

void scatter_selected_units()
{
    selection_general_command(_command_general_scatter);
}

void retreat_selected_units()
{
    selection_general_command(_command_general_retreat);
}

void make_selected_units_hold_ground()
{
    selection_general_command(_command_general_guard);
}

// Turns the group about the mean of its destinations rather than of its present positions, so
// units still on the march rotate the layout they are heading for. One unit alone has nothing to
// turn about.
void selection_rotate(boolean clockwise)
{
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = commandable_units(units);
    if (count < 2) return;
    // Summed in 64 bits so many large coordinates cannot overflow. The mean is cut to a whole
    // number: 100 and 201 give 150.
    int64_t sum_x = 0, sum_y = 0;
    world_point2d destinations[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    for (int16_t i = 0; i < count; ++i) {
        destinations[i] = {0, 0};
        get_monster_destination(&destinations[i], units[i], nullptr);
        sum_x += destinations[i].x;
        sum_y += destinations[i].y;
    }
    world_point2d center = {world_distance(sum_x / count), world_distance(sum_y / count)};
    const angle rotation = clockwise ? angle(-ROTATION_AMOUNT) : angle(ROTATION_AMOUNT);
    command_rotation_data command = {0, rotation, center};
    handle_rotation_command(NONE, &command, count, units);
    for (int16_t i = 0; i < count; ++i) {
        world_point2d point = destinations[i];
        // The markers are turned by the negated command angle: a clockwise order sends
        // -ROTATION_AMOUNT and turns the points by +ROTATION_AMOUNT. A change to either sign has
        // to consider the other.
        rotate_point2d(&point, &center, angle(-rotation));
        place_marker(&point,
            monster_can_enter_point(units[i], &point) ? _interface_sequence_destination_marker
                                                      : _interface_sequence_impassable_destination_marker);
    }
    remove_local_sprites(_remove_local_sprites_delayed);
    play_monsters_sound(units, count, _monster_sound_move_order);
    deselect_units_after_command(false);
}

// Hands the selected units to another player. NONE asks for a teammate to be found, leaving out
// the local player, other teams and dropped players; if there is none, no command is sent and the
// selection stays.
void selection_detach_command(int16_t new_owner_player_index)
{
    selection_globals_ *globals = get_selection_globals();
    if (new_owner_player_index == NONE) {
        int16_t found = 0;
        for (int16_t player = 0; player < MAXIMUM_PLAYERS_PER_MAP; ++player) {
            const player_data *data = try_and_get_player_data(player);
            if (!data || player == local_player_index() || data->team_index != local_player_team_index()
                || (data->flags & _player_has_been_dropped_flag)) {
                continue;
            }
            // Several teammates: the last one found takes them.
            new_owner_player_index = player;
            found += 1;
        }
        vwarn(found <= 1, "new_owner_player_index==NONE");
    }
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = commandable_units(units);
    if (count == 0 || new_owner_player_index == NONE) return;
    command_detach_data command = {0, new_owner_player_index};
    handle_detach_command(NONE, &command, count, units);
    change_selection_mode(-1);
    // Units given to someone else leave the selection, while a detach to the local player keeps
    // them in it.
    if (new_owner_player_index != local_player_index()) select_nothing();
    deselect_units_after_command(false);
    (void)globals;
}

// Works on teams, not units: it runs from the local player's team to the given one and needs no
// selection.
void selection_ally_command(int16_t team_index)
{
    command_ally_data command = {0, 0, local_player_team_index(), team_index};
    handle_ally_command(NONE, &command);
    change_selection_mode(-1);
}

// Sends the typed line according to the mode that asked for it, so the mode is read before it is
// left. Null or empty text sends nothing, but the mode ends all the same.
void selection_finish_console_input(const char *text)
{
    int16_t mode = get_selection_mode();
    if (text && text[0]) {
        if (mode == _selection_mode_rename) {
            int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
            int16_t count = commandable_units(units);
            command_rename_data command = {0};
            if (count > 0) handle_rename_command(NONE, &command, count, units, text);
        } else if (mode == _selection_mode_whisper || mode == _selection_mode_yell) {
            // Whisper and yell use the same command; only whisper sets the private bit.
            command_chat_data command = {int16_t(mode == _selection_mode_whisper ? 1 << _command_chat_private_bit : 0)};
            queue_chat_command(&command, text);
        }
    }
    change_selection_mode(-1);
}

// Gives the selected units a formation. Without switch_in_place it then enters formation mode for
// a click to follow; with it, the units form up at once around where they are heading.
void assign_formation_to_selection(int16_t formation_index, boolean switch_in_place)
{
    selection_globals_ *globals = get_selection_globals();
    globals->formation_index = formation_index;
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = live_selection_units(&globals->current_selection, units);
    for (int16_t i = 0; i < count; ++i) {
        monster_data *monster = get_monster_data(units[i]);
        const monster_definition *definition = get_monster_definition(monster->type);
        // Ambient units, units that cannot be controlled and those of other teams keep their
        // formation. The index stored here is what a later movement order looks for as the shared
        // one.
        if (definition && !monster_is_ambient_for_selection_purposes(monster, definition)
            && (evaluate_monster_for_selection_purposes(units[i]) & _evaluate_monster_controllable_flag)
            && monster->owner_team_index == local_player_team_index()) {
            monster->formation_index = formation_index;
        }
    }
    if (!switch_in_place || count == 0) {
        change_selection_mode(_selection_mode_formation);
        return;
    }

    world_point2d destinations[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int64_t sum_x = 0, sum_y = 0, sum_cosine = 0, sum_sine = 0;
    for (int16_t i = 0; i < count; ++i) {
        int16_t yaw = 0;
        destinations[i] = {0, 0};
        get_monster_destination(&destinations[i], units[i], &yaw);
        sum_x += destinations[i].x;
        sum_y += destinations[i].y;
        // Facings are averaged as vectors because plain angles fail at the wrap: 350 and 10
        // degrees average to 180 as numbers, but to 0 as directions.
        sum_cosine += table_cosine(uint16_t(yaw));
        sum_sine += table_sine(uint16_t(yaw));
    }
    const world_point2d center = {world_distance(sum_x / count), world_distance(sum_y / count)};
    const angle facing = angle(arctangent(int32_t(sum_cosine / count), int32_t(sum_sine / count)));
    const double axis_x = double(table_cosine(facing)) / TRIG_MAGNITUDE;
    const double axis_y = double(table_sine(facing)) / TRIG_MAGNITUDE;
    const double length = std::sqrt(axis_x * axis_x + axis_y * axis_y);
    // Brings the table values to unit length so the projections below come out in world distance;
    // a zero length falls back to the x axis.
    const double unit_x = length > 0 ? axis_x / length : 1.0, unit_y = length > 0 ? axis_y / length : 0.0;
    double minimum = 0, maximum = 0;
    for (int16_t i = 0; i < count; ++i) {
        // Measures how far each destination lies ahead of or behind the centre along the facing.
        // Facing along x with the centre at 500, destinations at 300 and 700 give -200 and 200.
        double along = double(destinations[i].x - center.x) * unit_x + double(destinations[i].y - center.y) * unit_y;
        if (i == 0 || along < minimum) minimum = along;
        if (i == 0 || along > maximum) maximum = along;
    }
    double front = 0;
    // Formations 0 to 4 and 8 are anchored at the foremost unit, 6 and 7 at the rearmost, the rest
    // at the centre. In the example above the target x is 700, 300 or 500.
    if ((formation_index >= 0 && formation_index <= 4) || formation_index == 8) front = maximum;
    if (formation_index == 6 || formation_index == 7) front = minimum;
    const world_point2d target = {world_distance(center.x + std::lround(front * unit_x)),
        world_distance(center.y + std::lround(front * unit_y))};

    command_movement_data command = {};
    command.flags = (1 << _command_movement_formation_bit) | (1 << _command_movement_final_facing_bit);
    command.formation_index = formation_index;
    command.final_facing = facing;
    // Waypoints already pending stay in the route and the target is added at its end, unless it
    // lies close to one of them or the array is full. With none pending the target is always
    // added, so the command has at least one waypoint.
    bool near = false;
    for (int16_t k = 0; k < globals->waypoint_count; ++k) {
        near |= distance2d(&target, &globals->waypoints[k]) < MINIMUM_WAYPOINT_SEPARATION;
    }
    if (!near && globals->waypoint_count < MAXIMUM_WAYPOINTS_PER_MONSTER) {
        globals->waypoints[globals->waypoint_count++] = target;
    }
    handle_movement_command(NONE, &command, count, units, globals->waypoint_count, globals->waypoints);
    highlight_movement_destinations(&command, count, globals->waypoint_count, true);
    remove_local_sprites(_remove_local_sprites_delayed);
    play_monsters_sound(units, count, _monster_sound_move_order);
    deselect_units_after_command(false);
    globals->waypoint_count = 0;
}

} // namespace vesk
