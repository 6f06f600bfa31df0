// monster_collision.cpp: a unit's steps against other objects, the map's edge and the terrain it cannot enter.

#include "units/monster_collision.h"

#include <algorithm>

#include "foundation/errors.h"
#include "render/render_maps.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/mesh.h"
#include "world/model_collision.h"
#include "world/object_movement.h"
#include "world/objects.h"
#include "world/scenery.h"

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
// 0xF3 is binary 11110011, so the loop skips bits 2 and 3. A zero row would otherwise read as a
// triangle of the own cell and set a bit that has no name below.
constexpr uint8_t USED_ROWS = 0xF3; // rows 2 and 3 of each half are empty

// The bits of the cell impassability flags.
enum : byte {
    // Bits 0 and 1 tell of the two halves of the cell itself, bits 4 to 7 of one triangle in each
    // edge neighbour. move_monster_object also tests them as sums: 3 is both own triangles, 240
    // all four neighbours.
    _own_triangle0_closed = 1,
    _own_triangle1_closed = 2,
    _lower_y_closed = 16,
    _lower_x_closed = 32,
    _higher_y_closed = 64,
    _higher_x_closed = 128,
};

// A projectile this near the unit before its step is one it stands among, not one it walks into.
constexpr int32_t PROJECTILE_CLEARANCE = 2 * MONSTER_MELEE_RADIUS;
// Beyond this collision distance a unit walking around a blockage gives way less.
constexpr int32_t WALK_AROUND_NEAR_DISTANCE = 2 * MONSTER_MELEE_RADIUS;
// How far from its heading a second obstacle can lie and still hold a unit fully.
constexpr int32_t HEADING_LIMIT = 20480;

// Counted in whole cells, not in world units.
struct cell_offset {
    int32_t dx, dy;
};
// The four cells sharing an edge with a cell: towards lower y, higher y, lower x, higher x.
constexpr cell_offset EDGE_NEIGHBOURS[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};

// The shift drops the fraction of a world coordinate, so a point anywhere in a cell leads to that
// cell.
mesh_cell *cell_under(world_distance x, world_distance y)
{
    return get_mesh_cell(x >> WORLD_FRACTIONAL_BITS, y >> WORLD_FRACTIONAL_BITS);
}

// The mask holds one bit per terrain type: with bit 5 set (mask 32), terrain 5 is closed. A mask
// of 0 closes nothing, so the test is then false everywhere.
bool terrain_closed(uint16_t terrain_impassability_flags, world_distance x, world_distance y)
{
    const world_point2d p = {x, y};
    return terrain_impassability_flags & (1u << get_mesh_terrain_type(&p));
}

// Gives -1, 0 or 1. The 0 matters to the slide along a cell's side: a step with no part along that
// side must not move the unit along it.
int32_t sign_of(int32_t value)
{
    return (value > 0) - (value < 0);
}

// The mover of one step, where it stands and where it is bound.
struct mover {
    int16_t monster_index;
    const monster_data *monster;
    const monster_definition *definition;
    const object_data *object;
    // Both points stay fixed during the search for obstacles. A push away from the first obstacle
    // does not change new_point, so later obstacles are judged against the aimed point too.
    world_point2d old_point, new_point;
};

// Whether the box of half-width dr around the new point holds the obstacle: contact needs it.
bool within_reach(const mover &m, const world_point2d &at, int32_t dr)
{
    // A distance is never less than its larger axis difference, so a point outside the box is at
    // least dr away. With dr 100, an x difference of 100 already fails. This spares the costlier
    // tests.
    return std::abs(m.new_point.x - at.x) < dr && std::abs(m.new_point.y - at.y) < dr;
}

// What an obstacle's kind makes of the collision distance dr; false when the unit passes the obstacle by. Another
// unit the mover stands inside, while it may, is passed by and marks the step as inside.
bool obstacle_distance(const mover &m, int16_t obstacle_index, const object_data *obstacle, int32_t *dr, bool *inside)
{
    const int16_t monster_index = m.monster_index;
    const monster_data *monster = m.monster;
    const monster_definition *definition = m.definition;
    const object_data *object = m.object;
    const world_point2d &old_point = m.old_point;
    const world_point2d at = {obstacle->location.position.x, obstacle->location.position.y};
    switch (obstacle->owner) {
    case _object_is_monster: {
        const int16_t other_index = obstacle->owner_index;
        const monster_data *other = get_monster_data(other_index);
        const monster_definition *other_definition = get_monster_definition(other->type);
        // Used for two things: as the collision distance when use_monster_pathfinding_radius
        // agrees, and as the distance within which the mover counts as standing inside the other
        // unit.
        const int32_t pathfinding_radii = definition->pathfinding_radius + other_definition->pathfinding_radius;
        // Called with the pair in both orders, so it does not matter which of the two moves. A
        // distance of 0 then makes the caller drop the obstacle.
        auto small_and_larger = [](const monster_definition *a, const monster_definition *b) {
            return a->size == _size_small && b->size > _size_small;
        };
        // Out of reach at either distance, which of the two holds cannot matter, and the alliance is not asked.
        if (small_and_larger(definition, other_definition) || small_and_larger(other_definition, definition)) {
            *dr = 0;
        } else if (within_reach(m, at, std::max(*dr, pathfinding_radii))
            && use_monster_pathfinding_radius(monster_index, other_index)) {
            *dr = pathfinding_radii;
        }
        // Having either kind of target ends the leave to overlap, so the other unit then holds the
        // mover as usual.
        constexpr uint32_t targeting = _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        // Tested after the size rule and whatever dr came out as, so a small unit within a larger
        // one is marked as inside as well. The distance is taken from where the step starts, not
        // from where it leads.
        if (gameplay_version_above(GAMEPLAY_VERSION_130)
            && (monster->extra_flags & _monster_inside_object_allowed_extra_flag) && !(monster->flags & targeting)
            && distance2d(&old_point, &at) <= pathfinding_radii) {
            *inside = true;
            return false;
        }
        return true;
    }
    case _object_is_projectile:
    case _object_is_dormant_projectile:
        if (!gameplay_version_above(GAMEPLAY_VERSION_130)) return true;
        // The very projectile the unit is on its way to pick up must not stop it, or it could be
        // held short of it.
        if ((monster->flags & _monster_wants_to_pick_up_object_flag)
            && obstacle_index == monster->pick_up_object_index) {
            return false;
        }
        // Measured from the old point: a projectile already closer than both radii plus the
        // clearance is ignored, so a unit standing among projectiles can still walk off.
        return distance2d(&old_point, &at) >= object->radius + obstacle->radius + PROJECTILE_CLEARANCE;
    case _object_is_scenery: {
        const scenery_definition *scenery = get_scenery_definition(obstacle->owner_index);
        // Without a definition there are no flags to consult, and the scenery keeps the plain
        // distance.
        if (!scenery) return true;
        // Such scenery never blocks as an object, under any gameplay version; what can still stop
        // a unit there is the terrain tests of the later steps.
        if (scenery->flags & _scenery_marks_terrain_impassable_flag) return false;
        // Setting dr to 0 has the same effect as returning false, since the caller drops distances
        // below 1.
        if (gameplay_version_above(GAMEPLAY_VERSION_130) && (scenery->flags & _scenery_is_netgame_flag_flag)) *dr = 0;
        return true;
    }
    default: return true;
    }
}

} // namespace

// Reads six triangles, two in the cell and one in each edge neighbour, and sets a row's bit when
// the mask closes that triangle's terrain. The result holds for one cell and one mask, so it must
// be built again when either changes.
byte build_cell_impassability_flags(uint16_t terrain_impassability_flags, const world_point2d *p)
{
    int32_t unclamped_x = p->x >> WORLD_FRACTIONAL_BITS, unclamped_y = p->y >> WORLD_FRACTIONAL_BITS;
    // Keeps the neighbours at x - 1 and x + 1 on the map: with a width of 64 the result lies in
    // 1..62. std::clamp needs its lower bound not to exceed the upper, so the map must be at least
    // 3 cells each way.
    int32_t x = std::clamp<int32_t>(unclamped_x, 1, mesh_globals.mesh_width - 2);
    int32_t y = std::clamp<int32_t>(unclamped_y, 1, mesh_globals.mesh_height - 2);
    // Parity comes from the lowest bit of x ^ y: cell (4, 7) gives 1 and takes rows 0..7, cell (4,
    // 6) gives 0 and takes rows 8..15.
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
        // A cell packs two terrain types into its flags: odd triangle indices use the lowest four
        // bits, even ones the four bits from TERRAIN_TYPE_BITS up. Index 3 therefore reads the
        // same bits as index 1.
        int32_t terrain = (rows[bit].triangle_index & 1) ? (cell_flags & 15) : ((cell_flags >> TERRAIN_TYPE_BITS) & 15);
        if (terrain_impassability_flags & (1u << terrain)) flags = byte(flags | (1u << bit));
    }
    return flags;
}

// Takes x and y from new_position and writes z, either from the surface itself or as a kept height
// above it. The caller must set z beforehand, because one case leaves it untouched.
void get_height_for_new_position(world_point3d *new_position, boolean floats, boolean maintain_constant_height,
    short_world_distance current_height_above_mesh, boolean *new_position_over_media)
{
    world_point2d point = {new_position->x, new_position->y};
    const mesh_cell *cell = get_mesh_cell(point.x >> WORLD_FRACTIONAL_BITS, point.y >> WORLD_FRACTIONAL_BITS);
    int16_t ground = get_mesh_height_with_cell(&point, cell, _land_height);
    bool over_media = false;
    if (cell->flags & _mesh_cell_triangles_are_media_flags) {
        over_media = mesh_texture_pixel_is_media(point.x >> 6, point.y >> 6);
        // A floating object gets the media height anywhere in a cell with media triangles, even
        // where the pixel test says the point is not over media.
        if (floats) ground = get_mesh_height_with_cell(&point, cell, _media_height);
    }
    // The pointer may be null when the caller has no use for the answer.
    if (new_position_over_media) *new_position_over_media = over_media;
    if (maintain_constant_height) {
        // A cell with no surface (a model's, not rendered) leaves the height where it was.
        int16_t top = get_mesh_height_with_cell(&point, cell, _true_height);
        // With a kept height of 30 over a surface at 500, z becomes 530.
        if (top != NONRENDERED_CELL_HEIGHT) new_position->z = world_distance(current_height_above_mesh + top);
    } else {
        new_position->z = ground;
    }
}

// Adds at most one box per call at bounds[*count]. The caller sets the count to 0 first and
// provides room for one box per call.
void report_obstructed_cell_bounds(int32_t x, int32_t y, world_rectangle2d *bounds, int32_t *count, int32_t radius)
{
    if (x < 0 || y < 0 || x >= mesh_globals.mesh_width || y >= mesh_globals.mesh_height) return;
    const mesh_cell *cell = get_mesh_cell(x, y);
    if (cell->model_index == NONE) return;
    auto blocks = [](int32_t terrain) {
        return terrain == _terrain_walking_impassable || terrain == _terrain_flying_impassable;
    };
    // One blocking triangle is enough to box the whole cell.
    if (!blocks(cell->flags & 15) && !blocks((cell->flags >> TERRAIN_TYPE_BITS) & 15)) return;
    world_rectangle2d *rectangle = &bounds[*count];
    // Growing the box by the radius lets the caller test the unit as a point. Cell 5 with radius r
    // starts at 5 * WORLD_ONE - r.
    rectangle->minimum_corner = {x * WORLD_ONE - radius, y * WORLD_ONE - radius};
    rectangle->maximum_corner = {
        (x == mesh_globals.mesh_width - 1 ? x : x + 1) * WORLD_ONE + radius,
        (y == mesh_globals.mesh_height - 1 ? y : y + 1) * WORLD_ONE + radius,
    };
    ++*count;
}

// Works out the whole step on local points and writes the position only in step 11, so an early
// return leaves the unit where it stood. The object's owner must be a monster. The result combines
// event flags with the index of the first struck object in its upper 16 bits.
uint32_t move_monster_object(int16_t object_index)
{
    object_data *object = get_object_data(object_index);
    const int16_t monster_index = object->owner_index;
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    const world_location3d &location = object->location;
    // A copy, while location above is a reference into the object: old must keep its value after
    // step 11 overwrites the position.
    const world_point3d old = location.position;
    const world_point2d old_point = {old.x, old.y};

    // 1.
    monster->extra_flags &= ~_monster_actually_moved_extra_flag;
    // Only the horizontal velocity counts; a unit with none is not moved, and its height is not
    // refreshed either.
    if ((object->flags & _object_pausing_for_obstacle_to_move_flag)
        || (location.velocity.i == 0 && location.velocity.j == 0)) {
        monster->extra_flags &= ~_monster_inside_object_allowed_extra_flag;
        return 0;
    }
    // A unit found standing inside another keeps its leave to overlap for as long as it is inside, whatever ends
    // the step.
    bool inside = false;
    // Returns from here on go through this, so that the leave to overlap is withdrawn on each path
    // unless the search found the unit inside another.
    auto finish = [&](uint32_t result) {
        if (!inside) monster->extra_flags &= ~_monster_inside_object_allowed_extra_flag;
        return result;
    };

    // 2.
    short_world_distance height_above_mesh;
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
        height_above_mesh = monster->height_over_mesh;
    } else {
        height_above_mesh = short_world_distance(old.z - get_mesh_height(&old_point, _true_height));
    }

    // 3.
    uint32_t result = 0;
    world_point3d p = {add32(old.x, location.velocity.i), add32(old.y, location.velocity.j), old.z};
    // Running into the border does not end the step; it goes on from the clamped point and the
    // flag reports the contact.
    if (clamp_to_mesh_border(&p.x, mesh_globals.mesh_width * WORLD_ONE)) result |= _object_struck_edge_of_mesh_flag;
    if (clamp_to_mesh_border(&p.y, mesh_globals.mesh_height * WORLD_ONE)) result |= _object_struck_edge_of_mesh_flag;
    const boolean floats = (object->flags & _object_floats_on_media_flag) != 0;
    const boolean constant_height = (get_object_definition(object->type)->flags
                                        & _maintains_constant_height_above_ground_flag)
        != 0;
    boolean over_media = false;
    // over_media belongs to the point just measured. Whenever a later step bends the path, the
    // height is taken again, which also refreshes this.
    get_height_for_new_position(&p, floats, constant_height, height_above_mesh, &over_media);
    const mesh_cell *new_cell = cell_under(p.x, p.y);
    const int16_t media_height = new_cell->media_height;

    // 4. The order of the cells and of their lists decides which obstacle is met first.
    const world_point2d new_point = {p.x, p.y};
    const mover step_mover = {monster_index, monster, definition, object, old_point, new_point};
    const mesh_cell *mesh_cells = mesh_globals.mesh_cells;
    const int32_t mesh_width = mesh_globals.mesh_width, mesh_height = mesh_globals.mesh_height;
    int32_t offsets[4];
    nearest_cell_offsets(&p, offsets);
    world_point3d slid = p;
    bool struck = false;
    for (int32_t offset : offsets) {
        const mesh_cell *cell = new_cell + offset;
        if (!vassert_true(cell>=mesh_cells && cell<mesh_cells+mesh_width*mesh_height, "unit #%d", int(monster_index))) {
            continue;
        }
        for (int16_t index = cell->first_object_index, next; index != NONE; index = next) {
            const object_data *obstacle = get_object_data(index);
            // Read at the top because the many continue statements below all advance through it.
            next = obstacle->next_object_index;
            if (!object_can_strike(object_index, object, index, obstacle)) continue;
            const world_point2d at = {obstacle->location.position.x, obstacle->location.position.y};
            // The starting distance: both radii and the melee radius. The obstacle's kind may
            // replace it, and a second obstacle may have it shortened.
            int32_t dr = object->radius + obstacle->radius + MONSTER_MELEE_RADIUS;
            if (!obstacle_distance(step_mover, index, obstacle, &dr, &inside)) continue;
            if (dr < 1) continue;
            // The rules below only shorten dr or pass the obstacle by: out of reach now, it stays so.
            if (!within_reach(step_mover, at, dr)) continue;
            // Reached once a first obstacle has been struck: the second would refuse the step
            // outright, so it has to pass a stricter test.
            if (gameplay_version_above(GAMEPLAY_VERSION_130) && (result & _object_struck_object_flag)) {
                if (!gameplay_version_above(GAMEPLAY_VERSION_170)) {
                    // An obstacle away from the unit's heading holds it less firmly.
                    int32_t difference = std::abs(arctangent(at.x - old.x, at.y - old.y) - int32_t(location.yaw));
                    int32_t limit = HALF_CIRCLE;
                    if (gameplay_version_above(GAMEPLAY_VERSION_160)) {
                        // Folds the difference into half a circle: FULL_CIRCLE - 200 becomes 200,
                        // the true angle between the two directions.
                        if (difference > HALF_CIRCLE) difference = FULL_CIRCLE - difference;
                        limit = HEADING_LIMIT;
                    }
                    // Integer division: a dr of 100 loses 33 and becomes 67.
                    if (difference > limit) dr -= dr / 3;
                } else {
                    // Only an obstacle the step comes nearer to can hold it a second time.
                    world_point2d closest;
                    closest_point_on_line_segment2d(&at, &old_point, &new_point, &closest);
                    // If the closest point of the step is no nearer than its start, the unit is
                    // moving away from the obstacle or past it, and is let go.
                    if (distance2d(&closest, &at) >= distance2d(&old_point, &at)) continue;
                }
            }
            if (!object_overlaps_at(object, &p, obstacle, dr)) continue;
            // Two obstacles in contact refuse the step. The upper bits still name the first.
            if (struck) return finish(result | _object_struck_objects_flag);

            // Puts the unit at distance dr from the obstacle, on the line from it through the
            // aimed point. With the obstacle at (0, 0), the aim at (30, 40) and dr 100, that is
            // about (60, 80); the table's angles make it approximate.
            world_point2d pushed = point_at_distance_along(&obstacle->location.position,
                trig_table_index(arctangent(p.x - at.x, p.y - at.y)), dr);
            slid = {pushed.x, pushed.y, p.z};
            if (gameplay_version_above(GAMEPLAY_VERSION_130) && !inside
                && (definition->more_hack_flags & _monster_more_hack_walks_around_blockage_flag)) {
                int32_t v = distance2d(&pushed, &at), w = distance2d(&old_point, &at), x = distance2d(&new_point, &at);
                // The tolerated shortfall: a dr of 100 allows 5 in the near case and 2 in the far
                // one.
                int32_t y = dr <= WALK_AROUND_NEAR_DISTANCE ? dr / 20 : dr / 40;
                uint32_t slid_terrain = (cell_under(slid.x, slid.y)->flags >> TERRAIN_TYPE_BITS) & 15;
                // The unit stays put when the push would bring it nearer than it stands, short of
                // dr by more than y, and the step was not leading away. It also stays when the
                // slid cell's terrain, read from the upper type bits, is closed by its definition.
                if ((v < w && v < dr - y && w >= x)
                    || (definition->terrain_impassability_flags & (1u << slid_terrain))) {
                    // Only the position goes back to the start; the strike is still reported
                    // below.
                    slid.x = old.x;
                    slid.y = old.y;
                }
            }
            get_height_for_new_position(&slid, floats, constant_height, height_above_mesh, &over_media);
            // Object 5 adds 0x00050000. Only one index can ever be merged in, because a second
            // contact returns before this line.
            result |= _object_struck_object_flag | (uint32_t(uint16_t(index)) << 16);
            if ((object->flags | obstacle->flags) & _object_is_permeable_flag) {
                result |= _object_struck_object_softly_flag;
            }
            // A projectile ends the step at once, so the push computed above is never applied.
            if (obstacle->owner == _object_is_projectile) return finish(result);
            struck = true;
        }
    }

    // 5.
    if (struck) p = slid;

    // 6.
    if (!(definition->flags & _monster_flies_flag)) {
        const int32_t cx = p.x >> WORLD_FRACTIONAL_BITS, cy = p.y >> WORLD_FRACTIONAL_BITS;
        // Filled from the front; only the first count entries hold values. Four neighbours give at
        // most four boxes.
        world_rectangle2d bounds[4];
        int32_t count = 0;
        for (const cell_offset &n : EDGE_NEIGHBOURS) {
            if (cell_inside_mesh(cx + n.dx, cy + n.dy)) {
                report_obstructed_cell_bounds(cx + n.dx, cy + n.dy, bounds, &count, object->radius);
            }
        }
        // Each box is tested against p as the earlier ones left it, so the order of the neighbours
        // can affect the outcome.
        for (int32_t i = 0; i < count; ++i) {
            const world_rectangle2d &box = bounds[i];
            if (p.x < box.minimum_corner.x || p.x > box.maximum_corner.x || p.y < box.minimum_corner.y
                || p.y > box.maximum_corner.y) {
                continue;
            }
            const world_point2d to = {p.x, p.y};
            world_point2d clipped;
            int16_t side = clip_line_to_box(box.minimum_corner.x, box.maximum_corner.x, box.minimum_corner.y,
                box.maximum_corner.y, &old_point, &to, &clipped);
            if (side == NONE) continue;
            // The unit slides along the box's side by the whole length of its step.
            const int32_t step = distance2d(&old_point, &to);
            if (side == _clip_x) {
                p.x = old.x;
                p.y = old.y + sign_of(to.y - old.y) * step;
            } else {
                p.y = old.y;
                p.x = old.x + sign_of(to.x - old.x) * step;
            }
            result |= _object_struck_cell_flag;
        }
    }

    // 7.
    const uint16_t closed = monster->terrain_impassability_flags;
    if (closed) {
        // Describes the cell the unit stands in, as built when it last changed cells. The edge
        // tests below rely on it not being stale.
        const byte f = monster->cell_impassability_flags;
        // The parity of the cell the step aims at, kept even where a coordinate is sent back into another cell.
        const bool mixed = (((p.x >> WORLD_FRACTIONAL_BITS) ^ (p.y >> WORLD_FRACTIONAL_BITS)) & 1) != 0;
        const int32_t old_cx = old.x >> WORLD_FRACTIONAL_BITS, old_cy = old.y >> WORLD_FRACTIONAL_BITS;
        int32_t cx = p.x >> WORLD_FRACTIONAL_BITS, cy = p.y >> WORLD_FRACTIONAL_BITS;
        const bool x_closed = (cx < old_cx && (f & _lower_x_closed)) || (cx > old_cx && (f & _higher_x_closed));
        const bool y_closed = (cy < old_cy && (f & _lower_y_closed)) || (cy > old_cy && (f & _higher_y_closed));
        // A diagonal move over two closed edges is refused only if its target is closed as well.
        // With one closed edge, just that axis is undone and the unit slides along the other.
        if (x_closed && y_closed) {
            if (terrain_closed(closed, p.x, p.y)) {
                p.x = old.x;
                p.y = old.y;
                result |= _object_struck_cell_flag;
            }
        } else if (x_closed) {
            p.x = old.x;
            result |= _object_struck_cell_flag;
        } else if (y_closed) {
            p.y = old.y;
            result |= _object_struck_cell_flag;
        }
        // The cell is worked out again, since undoing an axis may have brought the unit back to
        // its old cell.
        cx = p.x >> WORLD_FRACTIONAL_BITS;
        cy = p.y >> WORLD_FRACTIONAL_BITS;
        if (cx != old_cx || cy != old_cy) {
            const world_point2d at = {p.x, p.y};
            const byte g = build_cell_impassability_flags(closed, &at);
            // Refuses to enter a cell with both triangles closed (3) or all neighbours closed
            // (240). Where the parities agree, it also refuses 145 = 1 + 16 + 128, triangle 0 with
            // lower y and higher x, and 98 = 2 + 32 + 64, triangle 1 with lower x and higher y.
            if ((g & 3) == 3 || (g & 240) == 240 || (!mixed && ((g & 145) == 145 || (g & 98) == 98))) {
                return finish(result | _object_struck_cell_flag);
            }
        } else if (f) {
            const int32_t base = p.x & ~(WORLD_ONE - 1);
            int32_t v = p.y & (WORLD_ONE - 1);
            // The diagonal runs the other way in mixed cells. Mirroring y lets one comparison, x
            // below v, pick triangle 0 in both kinds.
            if (mixed) v = WORLD_ONE - 1 - v;
            const byte triangle = (p.x & (WORLD_ONE - 1)) < v ? _own_triangle0_closed : _own_triangle1_closed;
            if (f & triangle) {
                if (gameplay_version_above(GAMEPLAY_VERSION_130)
                    && !(definition->hack_flags & _monster_hack_turns_in_a_curve_flag)) {
                    // Onto the diagonal and one unit off it, always to the side bit 0 leaves open.
                    p.x = base + v;
                    // The choice of axis keeps the nudge within the cell: with v at WORLD_ONE - 1,
                    // adding 1 to x would cross into the next cell, so y moves instead. In mixed
                    // cells y moves the opposite way, because v falls as y rises.
                    if (f & _own_triangle0_closed) {
                        if (v >= WORLD_ONE_HALF) p.y += mixed ? 1 : -1;
                        else p.x += 1;
                    } else {
                        // The mirror case: with v at 0, taking 1 from x would leave the cell, so y
                        // is moved to raise v.
                        if (v < WORLD_ONE_HALF + 1) p.y += mixed ? -1 : 1;
                        else p.x -= 1;
                    }
                } else {
                    p.x = base + (p.y & (WORLD_ONE - 1));
                }
                result |= _object_struck_cell_flag;
            }
        }
    }

    // 8.
    if (gameplay_version_above(GAMEPLAY_VERSION_130) && terrain_closed(closed, p.x, p.y)
        && !terrain_closed(closed, old.x, old.y)) {
        result |= _object_struck_cell_flag;
        // Each tests the step with one axis undone: a keeps the y move, b keeps the x move. If
        // both are closed there is no way to slide, and the unit asks for a new path.
        const bool a = terrain_closed(closed, old.x, p.y), b = terrain_closed(closed, p.x, old.y);
        if (a && b) {
            monster->flags |= _monster_needs_new_path_flag;
            return finish(result);
        }
        // Here a is false, so (old.x, p.y) is known to be open; the next branch rests on b in the
        // same way.
        if (b) {
            p.x = old.x;
        } else if (a) {
            p.y = old.y;
        } else if (gameplay_version_above(GAMEPLAY_VERSION_150)) {
            p.x = old.x;
        }
    }

    // 9.
    const bool walks_on_water = (definition->hack_flags & _monster_hack_walks_on_water_flag) != 0;
    if (result & _object_struck_cell_flag) {
        // A step changed by both an object and a cell is given up, since sliding off the one may
        // have led into the other.
        if (result & _object_struck_object_flag) return finish(result);
        if (!((definition->flags & _monster_flies_flag) && walks_on_water)) {
            // Where the surface has no height, z is left as it is; resetting it first keeps the
            // old height rather than that of the abandoned point.
            p.z = old.z;
            get_height_for_new_position(&p, floats, constant_height, height_above_mesh, &over_media);
        }
    }

    // 10.
    uint32_t movement_flags = _object_on_ground_flag;
    if (over_media && (p.z < media_height || walks_on_water)) {
        // Entering is reported only on the change, by comparing with the flag from the previous
        // step; leaving works the same way below.
        if (!(object->flags & _object_partially_under_media_flag)) result |= _object_entered_media_flag;
        movement_flags |= _object_partially_under_media_flag;
        // With z 10, height1 20 and the media at 40, the top is at 30 and the unit is wholly
        // under.
        if (p.z + object->height1 < media_height) movement_flags |= _object_wholly_under_media_flag;
    } else if (object->flags & _object_partially_under_media_flag) {
        result |= _object_exited_media_flag;
    }
    // The movement flags are replaced as a group, so those not set again in this step are cleared.
    object->flags = (object->flags & ~uint32_t(_object_movement_flags)) | movement_flags;

    // 11.
    if (p.x != old.x || p.y != old.y || p.z != old.z) monster->extra_flags |= _monster_actually_moved_extra_flag;
    // Must be fetched before the position is overwritten, since relinking needs the cell the
    // object is leaving.
    mesh_cell *old_cell = get_object_cell(object);
    object->location.position = p;
    object->location.height = 0;
    if (object->parasitic_object_index != NONE) {
        get_object_data(object->parasitic_object_index)->location = object->location;
    }
    mesh_cell *cell = cell_under(p.x, p.y);
    if (cell != old_cell) {
        relink_object_to_cell(object_index, old_cell, cell);
        result |= _object_changed_cells_flag;
        const world_point2d at = {p.x, p.y};
        // Rebuilt only on a change of cell. Code that changes the unit's terrain mask while it
        // stays in one cell has to rebuild these flags itself, or step 7 works from old ones.
        monster->cell_impassability_flags = build_cell_impassability_flags(closed, &at);
    }

    // 12.
    return finish(result);
}

} // namespace vesk
