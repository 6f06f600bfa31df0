// monster_movement_orders.h: movement and rotation orders: where each unit of an order goes at each waypoint, which
// unit takes which place of a formation, and the preview of an order's destinations before it is given.
#pragma once

#include <cstdint>

#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/monsters.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

// The average turn of a formation's places, in angle units, above which its units are given places anew.
inline constexpr int32_t ANGULAR_FORMATION_THRESHOLD = 16384;

// One row of places per waypoint an order computes.
using movement_destinations = world_point2d[MAXIMUM_WAYPOINTS_PER_MONSTER][MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];

// The executors of verbs 3 and 8.
void execute_movement_command(command_header *command, int16_t internal_command_identifier);
void execute_rotation_command(command_header *command, int16_t internal_command_identifier);

// The destinations an order not yet given would compute, for the interface to show: one row per computed waypoint
// and the facings of the last row; no unit changes. The number of rows written.
int16_t build_movement_command_destinations(const command_movement_data *command, int16_t player_index,
    const int16_t *monster_indexes, int16_t monster_count, const world_point2d *waypoints, int16_t waypoint_count,
    movement_destinations destinations, angle *facings);

} // namespace vesk
