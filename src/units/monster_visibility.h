// monster_visibility.h: what the local player's units see.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

// A picture holds two bits a cell (_far_visibility_flag, _close_visibility_flag of monsters.h), sixteen cells a
// 32-bit word, the first cell of a word in its lowest bits, in rows of mesh width / 16 words. The pictures and
// their readers (get_local_cell_visibility and the rest) are declared in monsters.h, where the world reaches them.
inline constexpr int32_t VISIBILITY_BITS_PER_CELL = 2;
inline constexpr int32_t VISIBILITY_CELLS_PER_WORD = 32 / VISIBILITY_BITS_PER_CELL;
// The four sight circles share one block built at start-up.
inline constexpr int32_t MAXIMUM_VISIBILITY_BITMAP_BUFFER_SIZE = 8192;

// The circles a unit paints; a monster definition's visibility_type names the first, second or fourth, and a unit
// wholly under media paints the third.
enum : int16_t {
    _visibility_bitmap_nearsighted,
    _visibility_bitmap_farsighted,
    _visibility_bitmap_submerged,
    _visibility_bitmap_2020,
    NUMBER_OF_VISIBILITY_BITMAPS
};

// The sight circles, built once at start-up (from initialize_monsters).
void initialize_monster_visibility();
// The three map-sized pictures (being painted, published, ever seen), all empty; the mesh must be loaded.
void initialize_monster_visibility_for_new_map();
// Frees the pictures; the readers then see every cell again.
void dispose_monster_visibility_from_old_map();
// The first picture of a new map, painted once its units are placed; sets the pictures up for the map first.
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
