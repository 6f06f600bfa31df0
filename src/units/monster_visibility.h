// monster_visibility.h: what the local player's units see.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

// The sight circles, built once at start-up.
void initialize_monster_visibility();
void initialize_monster_visibility_for_new_map();
void dispose_monster_visibility_from_old_map();
// The first picture of a new map, painted once its units are placed.
void build_initial_monster_visibility();

// Paints one unit's sight (a circle of its visibility type) around a cell into the picture being built.
void rasterize_visibility_bitmap(int16_t visibility_type, int16_t cell_x, int16_t cell_y, boolean invisible_observer);
// Publishes the painted picture and starts the next one.
void swap_visibility_buffers();

// Whether the local player sees the unit.
boolean get_local_monster_visibility(int16_t monster_index);
// The centre of the local team's units, in cells; (0, 0) when none painted.
world_point2d *get_center_of_visibility_buffer(world_point2d *center);
boolean should_draw_overhead_observer_position();

} // namespace vesk
