// monster_collision.cpp: a unit's steps against other objects, the map's edge and the terrain it cannot enter.

#include "units/monster_collision.h"

#include <algorithm>

#include "foundation/errors.h"
#include "render/render_maps.h"
#include "world/mesh.h"
#include "world/object_movement.h"

namespace vesk {

namespace {

// Rows 0..7 for cells whose x and y differ in parity, 8..15 for the others; row r sets flag bit r & 7.
constexpr mesh_triangle_direction_data cell_impassability_offsets[16] = {
    {0, 0, 0, 0},
    {0, 0, 1, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, -1, 3, 0},
    {-1, 0, 3, 0},
    {0, 1, 2, 0},
    {1, 0, 2, 0},
    {0, 0, 2, 0},
    {0, 0, 3, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, -1, 0, 0},
    {-1, 0, 1, 0},
    {0, 1, 1, 0},
    {1, 0, 0, 0},
};
constexpr uint8_t USED_ROWS = 0xF3; // rows 2 and 3 of each half are empty

} // namespace

byte build_cell_impassability_flags(uint16_t terrain_impassability_flags, const world_point2d *p)
{
    int32_t unclamped_x = p->x >> WORLD_FRACTIONAL_BITS, unclamped_y = p->y >> WORLD_FRACTIONAL_BITS;
    int32_t x = std::clamp<int32_t>(unclamped_x, 1, mesh_globals.mesh_width - 2);
    int32_t y = std::clamp<int32_t>(unclamped_y, 1, mesh_globals.mesh_height - 2);
    const mesh_triangle_direction_data *rows = &cell_impassability_offsets[((unclamped_x ^ unclamped_y) & 1) ? 0 : 8];
    byte flags = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(USED_ROWS & (1u << bit))) continue;
        int32_t cx = x + rows[bit].dx, cy = y + rows[bit].dy;
        // clang-format off
        if (!vassert_true(cell_inside_mesh(cx, cy), "cell>=mesh_cells && cell<mesh_cells+mesh_width*mesh_height"))
            continue;
        // clang-format on
        uint32_t cell_flags = get_mesh_cell(cx, cy)->flags;
        int32_t terrain = (rows[bit].triangle_index & 1) ? (cell_flags & 15) : ((cell_flags >> TERRAIN_TYPE_BITS) & 15);
        if (terrain_impassability_flags & (1u << terrain)) flags = byte(flags | (1u << bit));
    }
    return flags;
}

void get_height_for_new_position(world_point3d *new_position, boolean floats, boolean maintain_constant_height,
    short_world_distance current_height_above_mesh, boolean *new_position_over_media)
{
    world_point2d point = {new_position->x, new_position->y};
    const mesh_cell *cell = get_mesh_cell(point.x >> WORLD_FRACTIONAL_BITS, point.y >> WORLD_FRACTIONAL_BITS);
    int16_t ground = get_mesh_height_with_cell(&point, cell, _land_height);
    bool over_media = false;
    if (cell->flags & _mesh_cell_triangles_are_media_flags) {
        over_media = mesh_texture_pixel_is_media(point.x >> 6, point.y >> 6);
        if (floats) ground = get_mesh_height_with_cell(&point, cell, _media_height);
    }
    if (new_position_over_media) *new_position_over_media = over_media;
    if (maintain_constant_height) {
        // A cell with no surface (a model's, not rendered) leaves the height where it was.
        int16_t top = get_mesh_height_with_cell(&point, cell, _true_height);
        if (top != NONRENDERED_CELL_HEIGHT) new_position->z = world_distance(current_height_above_mesh + top);
    } else {
        new_position->z = ground;
    }
}

void report_obstructed_cell_bounds(int32_t x, int32_t y, world_rectangle2d *bounds, int32_t *count, int32_t radius)
{
    if (x < 0 || y < 0 || x >= mesh_globals.mesh_width || y >= mesh_globals.mesh_height) return;
    const mesh_cell *cell = get_mesh_cell(x, y);
    if (cell->model_index == NONE) return;
    auto blocks = [](int32_t terrain) {
        return terrain == _terrain_walking_impassable || terrain == _terrain_flying_impassable;
    };
    if (!blocks(cell->flags & 15) && !blocks((cell->flags >> TERRAIN_TYPE_BITS) & 15)) return;
    world_rectangle2d *rectangle = &bounds[*count];
    rectangle->minimum_corner = {x * WORLD_ONE - radius, y * WORLD_ONE - radius};
    rectangle->maximum_corner = {
        (x == mesh_globals.mesh_width - 1 ? x : x + 1) * WORLD_ONE + radius,
        (y == mesh_globals.mesh_height - 1 ? y : y + 1) * WORLD_ONE + radius,
    };
    ++*count;
}

// Least version: the unit collision rules come with the unit tick; until then a unit steps as any object does.
uint32_t move_monster_object(int16_t object_index)
{
    return move_object(object_index);
}

} // namespace vesk
