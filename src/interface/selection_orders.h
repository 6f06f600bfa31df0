// selection_orders.h: the orders the selection gives: every one a command queued for the game, with the markers,
// highlights and sounds that go with it.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

struct command_movement_data;

// Where a unit is going: its last waypoint, or where it stands; yaw may be null.
void get_monster_destination(world_point2d *location, int16_t monster_index, int16_t *yaw);
// The markers of a movement order over the pending waypoints: at the last one the destination marker with end.
void highlight_movement_destinations(const command_movement_data *command, int16_t monster_count,
    int16_t waypoint_count, boolean end);

// A general order (stop, scatter, retreat, special ability, guard, taunt) for the selection; the control bar's
// buttons give four of them.
void selection_general_command(int16_t type);
void stop_selected_units();
void scatter_selected_units();
void retreat_selected_units();
void make_selected_units_hold_ground();
// The selection's formation: without switch_in_place the formation mode shows it; with it the units re-form where
// they stand, facing the way they face on average.
void assign_formation_to_selection(int16_t formation_index, boolean switch_in_place);
// The selection turned by a sixteenth of a turn about its centre; nothing for fewer than two units.
void selection_rotate(boolean clockwise);
// The selection given to another player; NONE gives it to the teammate.
void selection_detach_command(int16_t new_owner_player_index);
void selection_ally_command(int16_t team_index);
// What the console line brought in the rename or chat modes.
void selection_finish_console_input(const char *text);

} // namespace vesk
