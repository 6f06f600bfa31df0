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

} // namespace vesk
