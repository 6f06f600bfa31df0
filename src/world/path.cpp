// path.cpp: path finding over the mesh cells near a unit, and the steering of each tick around the solid objects
// near the point it walks to.
//
// Both run inside the game tick and must give every machine the same answer, so they use integer arithmetic only,
// draw no random numbers and allocate nothing: the node pool, the visited bitmap and the obstacle list are static
// scratch that every call overwrites. A search keeps nothing but the path record; the unit asks again whenever it
// needs a new path, and the obstacle steering is rebuilt from the cells around the unit every tick. Many rules
// depend on the gameplay version, so that old films and network games replay as they were played.

#include "world/path.h"

#include <algorithm>

#include "foundation/errors.h"
#include "foundation/upcalls.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "units/monster_collision.h"
#include "units/monsters.h"
#include "world/fire.h"
#include "world/mesh.h"
#include "world/model_collision.h"
#include "world/objects.h"
#include "world/scenery.h"

namespace vesk {

// Turns a start and a goal into one waypoint, and that waypoint into a nearby point that leads
// around solid objects. new_path clamps both ends, runs a best-first search over a window of
// cells, straightens the resulting cell path and stores only its first waypoint. On later ticks
// adjust_path_destination_for_obstacles reads that waypoint, lists the objects around the unit and
// looks for a way past them on the left and on the right. Both stages work in path_globals, so
// neither may be entered again while it runs. The path table has to be initialized before the
// first path is requested.
datum_globals path_data_globals = claim_datum_table(_datum_table_path, sizeof(postprocessed_path_data), 0);

namespace {

// The bitmap helpers take four 32-bit words per row and a node stores its coordinates in bytes, so
// a different width means changing both as well.
inline constexpr int32_t PATH_BOX_WIDTH = 128;
inline constexpr int32_t PATH_BOX_HALF_WIDTH = PATH_BOX_WIDTH / 2;
// Limits the work of one search. When the pool is full no more nodes are added, the open list
// drains, and the node nearest the goal becomes the end of a partial path.
inline constexpr int32_t MAXIMUM_NODES = 1024;
inline constexpr int32_t COST_PER_CELL = 16;
// About 16 times the square root of two, in whole numbers.
inline constexpr int32_t COST_PER_DIAGONAL_CELL = 22;
// With a magical damage modifier of 256 the factor is 1280, so a step of 16 into a burning cell
// costs 16 + (16 * 1280 >> 8) = 96.
inline constexpr int32_t FIRE_PENALTY_MULTIPLIER = 5;
inline constexpr int32_t MAXIMUM_STRAIGHT_LINE_DISTANCE = 30720;
// Counts the goal too: the run ends take up to 23 entries and the exact goal may follow as the
// 24th.
inline constexpr int32_t MAXIMUM_TEMPORARY_WAYPOINTS = 24;
// Signed and below NUMBER_OF_DIAGONALS, so the steps out of the start node are charged at the
// diagonal rate. Changing the value or its sign changes the costs, and with them the chosen paths.
inline constexpr int8_t START_NODE_DIRECTION = -1; // 255 as a byte
inline constexpr int32_t MAXIMUM_PATH_COST = 32767;

// A cell reached by the search. Following parent_node leads back to the start, whose parent is
// NONE, while next_node only orders the nodes still waiting to be expanded.
struct path_node {
    int16_t next_node; // open list
    int16_t parent_node;
    uint8_t x, y; // inside the window
    // The step that entered this cell. It sets the price of the steps leaving the cell and is what
    // postprocess_path replays to rebuild the route.
    int8_t direction;
    uint8_t padding;
    int16_t cost;
    // The cost so far plus the heuristic to the goal; this is the key the open list is sorted by.
    int16_t total_cost;
};

// Obstacle avoidance.
inline constexpr int32_t FIND_POSSIBLE_OBSTACLES_BOX_WIDTH = 16;
inline constexpr int32_t MAXIMUM_OBSTACLES_TO_CONSIDER = 64;
// An obstacle blocks the way when the line passes closer than both radii plus this. The way around
// it is planned with the wider TRUE_AVOID_RADIUS where there is room, so a unit on its detour does
// not at once count as blocked again.
inline constexpr int32_t MINIMUM_AVOID_RADIUS = 85;
inline constexpr int32_t FUDGE_FACTOR = 10;
inline constexpr int32_t TRUE_AVOID_RADIUS = 255;
// Added beyond the tangent point so that the unit aims past the obstacle rather than at its side.
// It also keeps the tangent length above zero when the unit stands exactly on the avoidance
// circle.
inline constexpr int32_t OVERSHOOT_DISTANCE = 256;
// Ends the recursion between obstacles that keep sending the search from one to the other.
inline constexpr int32_t ITERATION_CUTOFF = 20;
inline constexpr int32_t MAXIMUM_ENDPOINT_RETRIES = 10;
inline constexpr int32_t MINIMUM_ADJUST_RADIUS = 128;
inline constexpr int32_t ATTACK_ADJUST_RADIUS = 512;
inline constexpr int32_t MAXIMUM_PATH_SEGMENT_DISTANCE = 8192;
inline constexpr int32_t DISTANCE_TO_AVOID_SLOWPOKES = 1024;
inline constexpr int32_t DISTANCE_TO_CONSIDER_OBSTACLES = 1536;
inline constexpr int32_t SAME_OBJECT_AGAIN_DISTANCE = 512;
inline constexpr int32_t LARGE_PATHFINDING_RADIUS = 99;
// Just under a quarter turn, where a full turn is 0x10000.
inline constexpr angle SAME_HEADING_ANGLE = 0x3FFF;

enum : uint16_t {
    // Selects which of the walking unit's own two radii is added to the obstacle's radius.
    _obstacle_is_friendly_monster_flag = 1,
    // Marks a unit that is likely to move on. Such an obstacle is steered around, but the
    // destination is not pulled back because of it.
    _obstacle_is_temporary_flag = 2,
};

struct obstacle {
    uint16_t flags;
    int16_t pad;
    world_point2d center;
    // Set to 0 by find_avoidance_point once the unit is found inside the obstacle, and it stays 0
    // for the rest of that tick's searches.
    int16_t radius;
    int16_t object_index;
};

// Working state of one steering call. adjust_path_destination_for_obstacles fills in the start,
// the radii and the obstacles before the recursive search reads them, and collects one point and
// one object for each side afterwards.
struct obstruction_avoidance_globals {
    obstacle obstacles[MAXIMUM_OBSTACLES_TO_CONSIDER];
    int32_t obstacle_count;
    int32_t monster_index;
    world_point2d start;
    int32_t monster_radius, friendly_monster_radius;
    // Both start as -1, -1, which means that no point was found for that side.
    world_point2d leftmost_point, rightmost_point;
    int16_t leftmost_object_index, rightmost_object_index;
    bool avoiding_same_object_again;
};

struct path_globals_data {
    path_node nodes[MAXIMUM_NODES];
    int32_t node_count;
    // One bit for each cell of the window, cleared at the start of every search.
    uint32_t visited[PATH_BOX_WIDTH * PATH_BOX_WIDTH / 32];
    obstruction_avoidance_globals avoidance;
    // When set, it replaces cell_is_on_fire in the search and in the line tests alike, so both
    // judge fire the same way.
    cell_is_on_fire_proc fire_test;
};

path_globals_data path_globals;

// ---- shared rules

// The magical damage modifier, as the unit's effect modifiers give it under the game's version.
int32_t monster_magical_damage_modifier(int32_t monster_index)
{
    const int32_t version = current_gameplay_version;
    const short_fixed *modifiers = get_monster_effect_modifiers(int16_t(monster_index),
        version >= GAMEPLAY_VERSION_170_BETA, version <= GAMEPLAY_VERSION_172, version >= GAMEPLAY_VERSION_180_BETA2);
    // A unit without effect modifiers of its own takes those of its object's definition.
    if (!modifiers) {
        const monster_data *monster = try_and_get_monster_data(monster_index);
        const object_data *object = monster ? try_and_get_object_data(monster->object_index) : nullptr;
        modifiers = get_object_definition(object ? object->type : NONE)->effect_modifiers;
    }
    return modifiers[_effect_modifier_magical_damage];
}

bool cell_burns(int32_t x, int32_t y, const mesh_cell *cell)
{
    // The flag also covers cells that have burnt out, so it only rules cells out; the fire test
    // then decides whether the cell burns now.
    if (!(cell->flags & _mesh_cell_was_or_is_on_fire_flag)) return false;
    return path_globals.fire_test ? path_globals.fire_test(int16_t(x), int16_t(y))
                                  : cell_is_on_fire(int16_t(x), int16_t(y));
}

// The first triangle's terrain is in the high nibble, the second's in the low one.
bool high_triangle_is_impassable(const mesh_cell *cell, uint16_t impassability)
{
    // The impassability mask has one bit per terrain type: type 5 blocks when bit 5, value 32, is
    // set.
    return impassability & (1u << ((cell->flags >> TERRAIN_TYPE_BITS) & 15));
}
bool low_triangle_is_impassable(const mesh_cell *cell, uint16_t impassability)
{
    return impassability & (1u << (cell->flags & 15));
}
// Both halves must be open for a cell to be entered or crossed by a line. A half-blocked cell is
// therefore closed, except that a unit already standing on one can leave it.
bool cell_is_passable(const mesh_cell *cell, uint16_t impassability)
{
    return !high_triangle_is_impassable(cell, impassability) && !low_triangle_is_impassable(cell, impassability);
}

// Makes no range check. Callers first test cell_inside_mesh or use a point that clamped_into_mesh
// has limited.
mesh_cell *cell_at(int32_t x, int32_t y)
{
    return &mesh_globals.mesh_cells[y * mesh_globals.mesh_width + x];
}

// The upper limit is one unit short of the far edge, so shifting down to cells gives the last
// column or row and not one past it: a mesh 64 cells wide yields at most cell 63.
world_point2d clamped_into_mesh(world_point2d point)
{
    return {std::clamp(point.x, 0, mesh_globals.mesh_width * WORLD_ONE - 1),
        std::clamp(point.y, 0, mesh_globals.mesh_height * WORLD_ONE - 1)};
}

// Keeps costs within the node's 16 bits. Without the limit a long route through fire could wrap to
// a negative cost and jump to the front of the open list.
int16_t saturated_cost(int32_t cost)
{
    return int16_t(std::min(cost, MAXIMUM_PATH_COST));
}

// ---- the search

struct search_request {
    int32_t origin_x, origin_y; // the window's corner in mesh cells
    int32_t goal_x, goal_y;     // inside the window's coordinates, which may lie outside it
    uint16_t impassability;
    // Extra cost of a burning cell in 256ths of the step. Zero means that fire costs this unit
    // nothing, and the line tests then ignore fire too.
    int32_t fire_factor;
};

int32_t heuristic(const search_request &request, int32_t x, int32_t y)
{
    // The longer axis counts in full and the shorter by half: 10 cells across and 4 down give 160
    // + 32 = 192. Four diagonal and six straight steps cost 184, so the estimate can exceed the
    // true cost and the route found need not be the cheapest.
    int32_t a = COST_PER_CELL * std::abs(x - request.goal_x), b = COST_PER_CELL * std::abs(y - request.goal_y);
    return a > b ? a + b / 2 : b + a / 2;
}

bool visited(int32_t x, int32_t y)
{
    // Cell (37, 2) is bit 5 of word 1 + 8 = 9. Callers check first that x and y lie inside the
    // window.
    return path_globals.visited[(x >> 5) + 4 * y] & (1u << (x & 31));
}
void mark_visited(int32_t x, int32_t y)
{
    path_globals.visited[(x >> 5) + 4 * y] |= 1u << (x & 31);
}

// Which directions a half-blocked cell can still be left by: its diagonal alternates with the parity of x + y.
uint8_t allowed_directions(const mesh_cell *cell, int32_t x, int32_t y, uint16_t impassability)
{
    // Bit n of the result opens direction n. The search enters only cells with both halves open,
    // so these masks matter for the start cell alone. With both halves blocked, the result is what
    // the two single masks have in common, which leaves two ways out for a unit standing on bad
    // ground.
    bool high = high_triangle_is_impassable(cell, impassability), low = low_triangle_is_impassable(cell, impassability);
    bool odd = (x + y) & 1;
    if (high && low) return odd ? 0x0A : 0x05;
    if (high) return odd ? 0x3B : 0x67;
    if (low) return odd ? 0xCE : 0x9D;
    return 0xFF;
}

// Keeps the list in rising order of total cost. A new node goes in front of others with an equal
// total, so among ties the latest is expanded first; changing that order changes the paths found.
void insert_into_open_list(int16_t *open, int16_t node_index)
{
    // Working on the link rather than on the node lets an insertion at the head take the same
    // route as one further down.
    int16_t *link = open;
    int16_t total = path_globals.nodes[node_index].total_cost;
    while (*link != NONE && path_globals.nodes[*link].total_cost < total) link = &path_globals.nodes[*link].next_node;
    path_globals.nodes[node_index].next_node = *link;
    *link = node_index;
}

// The node the path ends at, or NONE; the partial flag says whether it falls short of the goal.
int16_t build_pathfinding_tree(const path_variables *variables, const search_request &request, bool *partial)
{
    path_node *nodes = path_globals.nodes;
    std::fill(std::begin(path_globals.visited), std::end(path_globals.visited), 0u);
    *partial = false;

    int32_t start_x = variables->x0 - request.origin_x, start_y = variables->y0 - request.origin_y;
    // The caller answers requests within a single cell itself, so the two cells differ here.
    vassert(variables->x0 != variables->x1 || variables->y0 != variables->y1, "source_x != dest_x || source_y != dest_y");
    path_node &start = nodes[0];
    start = {NONE, NONE, uint8_t(start_x), uint8_t(start_y), START_NODE_DIRECTION, 0, 0,
        saturated_cost(heuristic(request, start_x, start_y))};
    path_globals.node_count = 1;
    // The start is both the first open node and the best so far. Only a cell strictly nearer the
    // goal by the heuristic takes its place.
    int16_t open = 0, best = 0;
    int32_t best_heuristic = heuristic(request, start_x, start_y);

    while (open != NONE) {
        // The head has the lowest total cost. Taking it off the list before its neighbours are
        // added keeps the links intact.
        int16_t current = open;
        open = nodes[current].next_node;
        const path_node node = nodes[current];
        int32_t mesh_x = request.origin_x + node.x, mesh_y = request.origin_y + node.y;
        uint8_t directions = allowed_directions(cell_at(mesh_x, mesh_y), mesh_x, mesh_y, request.impassability);
        // The step cost follows the direction that reached this node, not the direction of the new step.
        int32_t base_step = node.direction < NUMBER_OF_DIAGONALS ? COST_PER_DIAGONAL_CELL : COST_PER_CELL;

        for (int16_t direction = 0; direction < NUMBER_OF_DIRECTIONS; ++direction) {
            if (!(directions & (1u << direction))) continue;
            int32_t neighbour_x = mesh_x + direction_delta_x[direction];
            int32_t neighbour_y = mesh_y + direction_delta_y[direction];
            // Comes before the window test, so that the edge of the map is a plain obstacle while
            // the edge of the window can end the search.
            if (!cell_inside_mesh(neighbour_x, neighbour_y)) continue;
            const mesh_cell *cell = cell_at(neighbour_x, neighbour_y);
            bool passable = cell_is_passable(cell, request.impassability);
            int32_t x = neighbour_x - request.origin_x, y = neighbour_y - request.origin_y;
            // The first open cell found beyond the window ends the search at the current node. The
            // goal may lie outside the window, so the unit walks this partial path and searches
            // again from nearer.
            if (x < 0 || y < 0 || x >= PATH_BOX_WIDTH || y >= PATH_BOX_WIDTH) {
                if (!passable) continue;
                *partial = true;
                return current;
            }
            // A cell is marked when it is first touched and gets no second node, even if a cheaper
            // way to it turns up later.
            if (visited(x, y) || !passable) continue;
            mark_visited(x, y);

            int32_t step = base_step;
            // The surcharge depends on the cell being entered, while the base step depends on how
            // the current cell was reached.
            if (cell_burns(neighbour_x, neighbour_y, cell)) step += (step * request.fire_factor) >> 8;
            if (path_globals.node_count >= MAXIMUM_NODES) continue;

            int16_t index = int16_t(path_globals.node_count++);
            int32_t h = heuristic(request, x, y);
            path_node &added = nodes[index];
            added.next_node = NONE;
            added.parent_node = current;
            added.x = uint8_t(x);
            added.y = uint8_t(y);
            added.direction = int8_t(direction);
            added.padding = 0;
            added.cost = saturated_cost(node.cost + step);
            added.total_cost = saturated_cost(added.cost + h);
            // A strict comparison, so among equally near cells the first one found remains the
            // fallback end.
            if (h < best_heuristic) {
                best = index;
                best_heuristic = h;
            }
            // The search stops when the goal is first touched, not when it reaches the head of the
            // open list.
            if (x == request.goal_x && y == request.goal_y) return index;
            insert_into_open_list(&open, index);
        }
    }
    // No reached cell was nearer than the start, so walking anywhere would gain nothing and there
    // is no path.
    if (best == 0) return NONE;
    *partial = true;
    return best;
}

// ---- straight lines

struct line_rules {
    uint16_t impassability;
    // Taken from a fire factor of zero. For other units a burning cell blocks a line, so the
    // straightening cannot lead them back through a fire that the search went around.
    bool fire_immune;
};

bool cell_blocks_line(const line_rules &rules, int32_t x, int32_t y)
{
    // The line's ends lie in the mesh; a cell off it, which a truncated slope can reach, blocks.
    if (!cell_inside_mesh(x, y)) return true;
    // Terrain is tested before fire, so the fire test runs only for passable cells that a unit can
    // be hurt in.
    const mesh_cell *cell = cell_at(x, y);
    if (!cell_is_passable(cell, rules.impassability)) return true;
    return !rules.fire_immune && cell_burns(x, y, cell);
}

// One piece of a line, cell by cell: u is the axis the line moves along faster; at every step of u the line's
// v at the new column's lower edge decides whether it crossed into the next row first.
bool line_piece_is_clear(const line_rules &rules, world_point2d start, world_point2d end)
{
    int32_t cx = start.x >> WORLD_FRACTIONAL_BITS, cy = start.y >> WORLD_FRACTIONAL_BITS;
    int32_t ex = end.x >> WORLD_FRACTIONAL_BITS, ey = end.y >> WORLD_FRACTIONAL_BITS;
    // The first cell counts as well: a line that starts on blocked ground is not clear.
    if (cell_blocks_line(rules, cx, cy)) return false;
    // Lines within one row or column need no slope. Taking them out here also means that both dx
    // and dy are nonzero further down.
    if (cy == ey) {
        for (int32_t step = ex > cx ? 1 : -1; cx != ex;) {
            cx += step;
            if (cell_blocks_line(rules, cx, cy)) return false;
        }
        return true;
    }
    if (cx == ex) {
        for (int32_t step = ey > cy ? 1 : -1; cy != ey;) {
            cy += step;
            if (cell_blocks_line(rules, cx, cy)) return false;
        }
        return true;
    }
    int32_t dx = end.x - start.x, dy = end.y - start.y;
    // When both lengths are equal the walk goes along y. Choosing the longer axis keeps the slope
    // between -256 and 256.
    bool along_x = std::abs(dx) > std::abs(dy);
    int32_t su = along_x ? start.x : start.y, sv = along_x ? start.y : start.x;
    int32_t du = along_x ? dx : dy, dv = along_x ? dy : dx;
    int32_t cu = along_x ? cx : cy, cv = along_x ? cy : cx, eu = along_x ? ex : ey;
    // Turns the pair of axes back into x and y for the cell test.
    auto blocks = [&](int32_t u, int32_t v) {
        return along_x ? cell_blocks_line(rules, u, v) : cell_blocks_line(rules, v, u);
    };
    // The change of v per unit of u, in 256ths: 300 over 1000 gives 76. du cannot be zero, because
    // the two cells differ on both axes.
    int32_t slope = int16_t(div32(mul32(dv, 256), du));
    // The v at which the line would cross u = 0, so that v at any u is (u * slope >> 8) + b.
    int32_t b = sv - (mul32(su, slope) >> 8);
    int32_t step = du > 0 ? 1 : -1;
    while (cu != eu) {
        int32_t nu = cu + step;
        int32_t r = ((mul32(nu * WORLD_ONE, slope) >> 8) + b) >> WORLD_FRACTIONAL_BITS;
        if (r != cv) {
            // Going up, the new column's lower edge is where the line enters it, so the change of
            // row happened in the old column. Going down, that edge is the far side, so the row
            // changes inside the new column. The cell passed through on the way is tested in
            // either case, which stops a line from slipping between two blocked cells that touch
            // at a corner.
            if (step > 0) {
                if (blocks(cu, r) || blocks(nu, r)) return false;
            } else {
                if (blocks(nu, cv) || blocks(nu, r)) return false;
            }
        } else if (blocks(nu, r)) {
            return false;
        }
        cu = nu;
        cv = r;
    }
    return true;
}

// Long lines go in pieces, so that the slope's 16 bits keep their precision.
bool straight_line_is_clear(const line_rules &rules, const world_point2d *a, const world_point2d *b)
{
    int32_t dx = b->x - a->x, dy = b->y - a->y;
    int32_t longest = std::max(std::abs(dx), std::abs(dy));
    // A longest side of 65000 gives 65000 / 30720 + 1 = 3 pieces.
    int32_t pieces = longest > MAXIMUM_STRAIGHT_LINE_DISTANCE ? longest / MAXIMUM_STRAIGHT_LINE_DISTANCE + 1 : 1;
    for (int32_t k = 0; k < pieces; ++k) {
        // Three pieces run from 0 to 85, 85 to 170 and 170 to 256. Each piece begins exactly where
        // the one before ended, and the last fraction of 256 gives the end point without rounding
        // loss.
        int32_t f0 = (256 * k) / pieces, f1 = (256 * (k + 1)) / pieces;
        world_point2d start = {a->x + (mul32(dx, f0) >> 8), a->y + (mul32(dy, f0) >> 8)};
        world_point2d end = {a->x + (mul32(dx, f1) >> 8), a->y + (mul32(dy, f1) >> 8)};
        if (!line_piece_is_clear(rules, start, end)) return false;
    }
    return true;
}

// ---- post-processing

world_point2d cell_center(int32_t x, int32_t y)
{
    return {x * WORLD_ONE + WORLD_ONE_HALF, y * WORLD_ONE + WORLD_ONE_HALF};
}

// Rebuilds the route from the node chain, reduces it to the ends of its straight runs, drops those
// that a clear line makes needless, and stores the first point that remains.
void postprocess_path(postprocessed_path_data *path, const path_variables *variables, const search_request &request,
    int16_t end_node, bool partial)
{
    const path_node *nodes = path_globals.nodes;
    int8_t steps[MAXIMUM_NODES];
    int32_t step_count = 0;
    // Collects the directions from the end back to the start, so the next loop reads them in
    // reverse. The start node has no parent and adds no step.
    for (int16_t node = end_node; node != NONE && nodes[node].parent_node != NONE; node = nodes[node].parent_node) {
        if (!vassert_true(step_count < MAXIMUM_NODES, "step_count < MAXIMUM_NODES")) break;
        steps[step_count++] = nodes[node].direction;
    }

    // The end cells of the straight runs.
    world_point2d temporary[MAXIMUM_TEMPORARY_WAYPOINTS - 1];
    int32_t waypoint_count = 0;
    int32_t x = variables->x0, y = variables->y0;
    int8_t previous = START_NODE_DIRECTION;
    for (int32_t i = step_count - 1, step = 0; i >= 0; --i, ++step) {
        int8_t direction = steps[i];
        if (direction < 0 || direction >= NUMBER_OF_DIRECTIONS) {
            vassert(false, "%p: step #%d (#%d) is not a direction", static_cast<const void *>(path), (int)step,
                (int)direction);
            continue;
        }
        x += direction_delta_x[direction];
        y += direction_delta_y[direction];
        // A step in the same direction replaces the end of the run instead of adding a point:
        // three steps one way and two another leave two points.
        if (direction == previous && waypoint_count) --waypoint_count;
        if (waypoint_count < MAXIMUM_TEMPORARY_WAYPOINTS - 1) temporary[waypoint_count++] = cell_center(x, y);
        previous = direction;
    }
    vesk_assert(waypoint_count);

    // Keep a run's end only where the line from the last kept point past it is blocked.
    line_rules rules = {variables->terrain_impassability_flags, request.fire_factor == 0};
    world_point2d final_points[MAXIMUM_TEMPORARY_WAYPOINTS];
    int32_t final_count = 0;
    // Tests whether the point after temporary[k - 1] can be reached directly from the last kept
    // point. With run ends A and B and goal G, a clear line from the start to B drops A, and a
    // blocked line from the start to G keeps B.
    for (int32_t k = 1; k <= waypoint_count; ++k) {
        // A partial path has no goal in reach to test against, so its last run end is kept as it
        // is.
        if (k == waypoint_count && partial) {
            final_points[final_count++] = temporary[waypoint_count - 1];
            break;
        }
        const world_point2d *anchor = final_count ? &final_points[final_count - 1] : &variables->p0;
        const world_point2d *target = k == waypoint_count ? &variables->p1 : &temporary[k];
        if (!straight_line_is_clear(rules, anchor, target)) final_points[final_count++] = temporary[k - 1];
    }
    // The path ends at the requested point itself, not at the center of its cell.
    if (!partial) final_points[final_count++] = variables->p1;
    vassert(final_count <= MAXIMUM_TEMPORARY_WAYPOINTS, "new_waypoint_count <= MAXIMUM_TEMPORARY_WAYPOINTS");

    // A direct approach must not cut the corner of a model cell beside the goal.
    if (final_count == 1 && !partial) {
        const monster_data *monster = try_and_get_monster_data(path->monster_index);
        const object_data *object = monster ? try_and_get_object_data(monster->object_index) : nullptr;
        // Without a unit or an object the cells are reported for a radius of 0.
        int32_t radius = object ? object->radius : 0;
        int32_t gx = variables->p1.x >> WORLD_FRACTIONAL_BITS, gy = variables->p1.y >> WORLD_FRACTIONAL_BITS;
        world_rectangle2d bounds[4];
        int32_t bounds_count = 0;
        // Only the four cells that share a side with the goal's cell are asked, and bounds has
        // room for one box from each.
        report_obstructed_cell_bounds(gx, gy - 1, bounds, &bounds_count, radius);
        report_obstructed_cell_bounds(gx, gy + 1, bounds, &bounds_count, radius);
        report_obstructed_cell_bounds(gx - 1, gy, bounds, &bounds_count, radius);
        report_obstructed_cell_bounds(gx + 1, gy, bounds, &bounds_count, radius);
        for (int32_t i = 0; i < bounds_count; ++i) {
            world_point2d clipped;
            if (clip_line_to_box(bounds[i].minimum_corner.x, bounds[i].maximum_corner.x, bounds[i].minimum_corner.y,
                    bounds[i].maximum_corner.y, &variables->p0, &final_points[0], &clipped)
                != NONE) {
                // Later boxes are tested against the line as already shortened, so the waypoint
                // ends in front of each box that the line meets.
                final_points[0] = clipped;
            }
        }
    }
    path->waypoint = final_count ? final_points[0] : variables->p1;
}

// The window's corner on one axis: centred on the start, held inside the mesh. Compared unsigned, so that a mesh
// narrower than the window keeps the start at its centre.
int32_t window_origin(int32_t start, int32_t mesh_size)
{
    // With a start of 100 in a mesh 300 wide the corner is 36. A start of 290 would give 226, but
    // the limit of 172 holds the window inside the mesh.
    if (start < PATH_BOX_HALF_WIDTH) return 0;
    uint32_t centred = uint32_t(start - PATH_BOX_HALF_WIDTH), limit = uint32_t(mesh_size - PATH_BOX_WIDTH);
    return int32_t(std::min(centred, limit));
}

} // namespace

// ---- lifecycle

void initialize_pathfinding()
{
    initialize_data(&path_data_globals);
}

void initialize_pathfinding_for_new_map()
{
    initialize_data_for_new_map(&path_data_globals);
}

void dispose_pathfinding_from_old_map()
{
    dispose_data_from_old_map(&path_data_globals);
}

// Passing null brings back cell_is_on_fire.
void set_pathfinding_fire_test(cell_is_on_fire_proc proc)
{
    path_globals.fire_test = proc;
}

// Reads 0 after a request that stayed within one cell. A request that got no path record leaves
// the earlier number in place.
int32_t get_last_path_search_node_count()
{
    return path_globals.node_count;
}

// ---- paths

int16_t new_path(int32_t monster_index, path_variables *variables)
{
    // The clamped ends and their cells are written back, so the caller sees the points actually
    // used. Clamping must come before the cells are derived, because the search reads the start
    // cell without a range check.
    variables->p0 = clamped_into_mesh(variables->p0);
    variables->p1 = clamped_into_mesh(variables->p1);
    variables->x0 = int16_t(variables->p0.x >> WORLD_FRACTIONAL_BITS);
    variables->y0 = int16_t(variables->p0.y >> WORLD_FRACTIONAL_BITS);
    variables->x1 = int16_t(variables->p1.x >> WORLD_FRACTIONAL_BITS);
    variables->y1 = int16_t(variables->p1.y >> WORLD_FRACTIONAL_BITS);

    // NONE here means that no record was free, which callers can tell from
    // PATH_MUST_BE_RECOMPUTED, the answer when the search found no way.
    int32_t path_index = new_datum(&path_data_globals);
    if (path_index == NONE) return NONE;
    postprocessed_path_data *path = get_path_data(path_index);
    path->monster_index = monster_index;
    path_globals.node_count = 0;

    // Inside a single cell the unit walks straight to the goal. The search must not be run here,
    // since it asserts that the two cells differ.
    if (variables->x0 == variables->x1 && variables->y0 == variables->y1) {
        path->flags = 0;
        path->waypoint = variables->p1;
    } else {
        search_request request;
        request.origin_x = window_origin(variables->x0, mesh_globals.mesh_width);
        request.origin_y = window_origin(variables->y0, mesh_globals.mesh_height);
        request.goal_x = variables->x1 - request.origin_x;
        request.goal_y = variables->y1 - request.origin_y;
        request.impassability = variables->terrain_impassability_flags;
        // A modifier of 0 makes the whole factor 0, which both removes the surcharge and marks the
        // unit as immune for the line tests.
        request.fire_factor = int16_t(FIRE_PENALTY_MULTIPLIER * monster_magical_damage_modifier(monster_index));
        bool partial;
        int16_t end_node = build_pathfinding_tree(variables, request, &partial);
        // Sets or clears the flag each time, so a request that is used again does not carry the
        // result of an earlier search.
        variables->flags = uint16_t(
            partial ? variables->flags | _partial_path_flag : variables->flags & ~_partial_path_flag);
        if (end_node == NONE) {
            // Moves the goal onto the start and gives the record back, so a failed search leaves
            // no entry in the table.
            variables->p1 = variables->p0;
            delete_datum(&path_data_globals, path_index);
            return PATH_MUST_BE_RECOMPUTED;
        }
        path->flags = variables->flags;
        postprocess_path(path, variables, request, end_node, partial);
    }

    // Gives the unit a destination at once, before the next steering call refines it. A unit that
    // no longer exists is skipped.
    if (monster_data *monster = try_and_get_monster_data(monster_index)) monster->path_destination = path->waypoint;
    return int16_t(path_index);
}

// Also clears the caller's index. Steering takes NONE as no path and makes the unit's own position
// its destination.
void delete_path(int16_t *path_index)
{
    delete_datum(&path_data_globals, *path_index);
    *path_index = NONE;
}

// ---- obstacle avoidance

namespace {

bool walks_around_blockage(const monster_definition *definition)
{
    return definition->more_hack_flags & _monster_more_hack_walks_around_blockage_flag;
}

bool monster_flies(const monster_definition *definition)
{
    return definition->flags & _monster_flies_flag;
}

// Human players' units in competitive games keep closer to each other and to what they last avoided.
bool close_rules_hold(const monster_data *monster)
{
    // In a cooperative game this leaves only the units of team 0; in other games the team does not
    // matter.
    return current_gameplay_version >= 1601
        && (monster->owner_team_index == 0 || !(game_.option_flags & _game_option_cooperative_flag))
        && !(monster->flags & _monster_ignores_user_commands_flag);
}

bool headings_agree(angle a, angle b)
{
    return angular_difference(a, b) <= SAME_HEADING_ANGLE;
}

// Small units slip between large ones: a size of 0 and a positive size never avoid each other.
bool sizes_pass_each_other(const monster_definition *a, const monster_definition *b)
{
    return (a->size > 0 && b->size == 0) || (a->size == 0 && b->size > 0);
}

// Gives the walking unit's share of the distance, to which callers add the obstacle's radius.
// Friendly obstacles use the pathfinding radius and the rest the radius chosen for this tick.
int32_t obstacle_monster_radius(const obstacle &o)
{
    const obstruction_avoidance_globals &g = path_globals.avoidance;
    return (o.flags & _obstacle_is_friendly_monster_flag) ? g.friendly_monster_radius : g.monster_radius;
}

// Whether the obstacle of a unit's object goes into the list, and with which flags and radius.
bool consider_monster_obstacle(const monster_data *monster, const monster_definition *definition,
    const object_data *monster_object, const object_data *object, int16_t target_type, obstacle *o)
{
    // consider is cleared instead of returning at once. Once it is false no later exit returns
    // true, so the order of the tests in between cannot bring the obstacle back.
    const int32_t version = current_gameplay_version;
    const monster_data *other = try_and_get_monster_data(object->owner_index);
    const monster_definition *other_definition = other ? get_monster_definition(other->type) : nullptr;
    if (!other || !other_definition) return false;
    world_point2d here = {monster_object->location.position.x, monster_object->location.position.y};
    world_point2d there = {object->location.position.x, object->location.position.y};
    int32_t distance = distance2d(&here, &there);

    bool close = close_rules_hold(monster), consider = true;
    // The gap is measured between the pathfinding radii: at a distance of 1800 with radii of 100
    // each it is 1600, over the limit of 1536, and the obstacle is ignored unless the unit walks
    // around blockages.
    if (close
        && distance - definition->pathfinding_radius - other_definition->pathfinding_radius
            > DISTANCE_TO_CONSIDER_OBSTACLES) {
        consider = walks_around_blockage(definition);
    }
    if (sizes_pass_each_other(definition, other_definition)) {
        o->flags = _obstacle_is_temporary_flag;
        o->radius = object->radius;
        consider = false;
    } else if (use_monster_pathfinding_radius(int16_t(path_globals.avoidance.monster_index), object->owner_index)) {
        // The flag and the radius belong together: with it, both units are measured by their
        // pathfinding radii; without it, the other unit counts by its object's radius.
        o->flags = _obstacle_is_friendly_monster_flag | _obstacle_is_temporary_flag;
        o->radius = other_definition->pathfinding_radius;
    } else {
        o->flags = _obstacle_is_temporary_flag;
        o->radius = object->radius;
    }
    // From version 1301 on, a flying unit and a walking one do not get in each other's way.
    if (version >= 1301 && monster_flies(definition) != monster_flies(other_definition)) consider = false;

    bool moving = other->action == _monster_action_moving;
    bool allied = monsters_are_allied(monster, other);
    bool pausing = object->flags & _object_pausing_for_obstacle_to_move_flag;
    // An ally ahead on the same heading gets out of the way by itself unless it is slower and close.
    if (moving && allied && !pausing && headings_agree(monster_object->location.yaw, object->location.yaw)) {
        if (other->base_movement_speed >= monster->base_movement_speed || distance > DISTANCE_TO_AVOID_SLOWPOKES) {
            return false;
        }
    }
    if (version >= 1501 && (close || walks_around_blockage(definition)) && moving && (close || allied)) {
        if (pausing) return false;
        // Up to version 1.72 only one of two units meeting head-on turns aside: of headings 0x2000
        // and 0xA000, only the unit at 0xA000 steers. If both did, they could step the same way
        // and meet again.
        if (version <= GAMEPLAY_VERSION_172 && monster_object->location.yaw < 0x8000) return false;
        if (headings_agree(monster_object->location.yaw, object->location.yaw)) return false;
    }
    if (pausing || (other->extra_flags & _monster_is_invisible_extra_flag)) return false;
    // An idle unit waiting for a new path is expected to leave soon.
    if (other->action == _monster_action_idle && (other->flags & _monster_needs_new_path_flag)) return false;
    // Keeps an attacker from steering around enemies of the kind it is attacking. target_type is
    // NONE without a valid target.
    if (other->type == target_type && !allied) return false;
    if (!consider) return false;
    // A unit that neither moves nor turns nor waits for a path counts as lasting, so a destination
    // beneath it is pulled back.
    if (!moving && other->action != _monster_action_turning && !(other->flags & _monster_needs_new_path_flag)) {
        o->flags &= uint16_t(~_obstacle_is_temporary_flag);
    }
    return true;
}

bool consider_other_obstacle(const monster_data *monster, const monster_definition *definition,
    const object_data *monster_object, int16_t object_index, const object_data *object, obstacle *o)
{
    const int32_t version = current_gameplay_version;
    // The unit has to reach what it means to pick up. Comparing the identifier as well guards
    // against the index having been given to another object since.
    if ((monster->flags & _monster_wants_to_pick_up_object_flag) && object_index == monster->pick_up_object_index
        && object->identifier == monster->pick_up_object_identifier) {
        return false;
    }
    if ((game_.option_flags & _game_option_uses_krv_flag) && (object->flags & _object_is_flag_flag)
        && (version <= GAMEPLAY_VERSION_160 || (monster_object->flags & _object_floats_on_media_flag))) {
        return false;
    }
    // A flying unit passes over scenery and projectiles that are lower than its height above the
    // mesh.
    if (version >= GAMEPLAY_VERSION_151 && monster_flies(definition)
        && (object->owner == _object_is_scenery || object->owner == _object_is_projectile
            || object->owner == _object_is_dormant_projectile)
        && object->height1 - object->height0 < monster->height_over_mesh) {
        return false;
    }
    // No temporary flag, so these objects can also push the destination back.
    o->flags = 0;
    o->radius = object->radius;
    return true;
}

// Walks the box row by row and each cell's objects in list order. When more than 64 qualify, this
// order decides which are kept, so it has to be the same on every machine.
void gather_obstacles(const monster_data *monster, const monster_definition *definition, int16_t monster_object_index,
    const object_data *monster_object, int16_t target_type, int32_t box_x, int32_t box_y)
{
    obstruction_avoidance_globals &g = path_globals.avoidance;
    g.obstacle_count = 0;
    for (int32_t y = box_y; y < box_y + FIND_POSSIBLE_OBSTACLES_BOX_WIDTH; ++y) {
        for (int32_t x = box_x; x < box_x + FIND_POSSIBLE_OBSTACLES_BOX_WIDTH; ++x) {
            if (!vassert_true(cell_inside_mesh(x, y), "cell>=mesh_cells && cell<mesh_cells+mesh_width*mesh_height")) {
                continue;
            }
            for (int16_t index = cell_at(x, y)->first_object_index; index != NONE;) {
                const object_data *object = get_object_data(index);
                int16_t next = object->next_object_index;
                bool kept = false;
                obstacle o = {};
                // The walking unit is left out of its own list; otherwise it would find itself
                // inside an obstacle on every tick.
                if ((object->flags & _object_is_solid_flag) && !(object->flags & _object_is_invisible_flag)
                    && index != monster_object_index) {
                    kept = object->owner == _object_is_monster
                        ? consider_monster_obstacle(monster, definition, monster_object, object, target_type, &o)
                        : consider_other_obstacle(monster, definition, monster_object, index, object, &o);
                }
                if (kept) {
                    o.center = {object->location.position.x, object->location.position.y};
                    o.object_index = index;
                    g.obstacles[g.obstacle_count++] = o;
                    // A full list takes nothing more from the rest of the box.
                    if (g.obstacle_count == MAXIMUM_OBSTACLES_TO_CONSIDER) return;
                }
                index = next;
            }
        }
    }
}

// Small scenery and items are easy to brush past, so the destination may come closer to them.
bool pull_back_radius_is_halved(const object_data *object)
{
    const int32_t version = current_gameplay_version;
    // Before version 1301 the full distance held for every object.
    if (version < 1301) return false;
    const scenery_definition *definition;
    switch (object->owner) {
    case _object_is_scenery:
        definition = get_scenery_definition(object->owner_index);
        // Scenery whose definition is not found counts as small here, while the version 1.50 rule
        // for projectiles below requires a definition.
        return !definition || !(definition->flags & _scenery_is_netgame_flag_flag);
    case _object_is_projectile:
    case _object_is_dormant_projectile:
        if (version == GAMEPLAY_VERSION_150) {
            // These read the scenery definition at their owner index; where none is loaded the full radius holds.
            definition = get_scenery_definition(object->owner_index);
            return definition && !(definition->flags & _scenery_is_netgame_flag_flag);
        }
        return object->owner == _object_is_dormant_projectile || !(object->flags & _object_is_flag_flag);
    default: return false;
    }
}

// Only lasting obstacles count. With radii of 100 and 60 the reach is 100 + 60 + 85 + 10 = 255, or
// 127 when halved.
bool obstacle_stands_on(const world_point2d *destination)
{
    const obstruction_avoidance_globals &g = path_globals.avoidance;
    for (int32_t i = 0; i < g.obstacle_count; ++i) {
        const obstacle &o = g.obstacles[i];
        if (o.object_index == NONE || (o.flags & _obstacle_is_temporary_flag)) continue;
        int32_t reach = obstacle_monster_radius(o) + o.radius + MINIMUM_AVOID_RADIUS + FUDGE_FACTOR;
        if (pull_back_radius_is_halved(get_object_data(o.object_index))) reach /= 2;
        if (world_distance2d_less_than(&o.center, destination, reach)) return true;
    }
    return false;
}

// Goes the given length from the start in direction theta; the shift removes the fraction bits of
// the trigonometric tables.
world_point2d tangent_point(const world_point2d &start, int32_t length, int32_t theta)
{
    return {start.x + (mul32(length, table_cosine(theta)) >> TRIG_SHIFT),
        start.y + (mul32(length, table_sine(theta)) >> TRIG_SHIFT)};
}

} // namespace

// Finds the obstacle that blocks the line from g.start to end, picks the tangent point on the side
// asked for, and calls itself with that point as the new end until the line is clear. The last end
// becomes that side's result. The return value tells only whether this call found the way blocked;
// the results of the inner calls are ignored.
bool find_avoidance_point(const world_point2d *end, int32_t state, int32_t object_index_last_avoided,
    int32_t iteration_depth)
{
    obstruction_avoidance_globals &g = path_globals.avoidance;
    // The side's point is left unset at -1, and the caller then gives up on a detour for this
    // tick.
    if (iteration_depth > ITERATION_CUTOFF) return false;
    vassert(state == _finding_leftmost || state == _finding_rightmost,
        "state== _finding_leftmost || state== _finding_rightmost");

    const world_point2d start = g.start;
    int32_t length = distance2d(&start, end);
    int32_t best = NONE, best_half_width = -1, best_r = 0, best_distance = 0, best_theta = 0;
    bool best_inside = false;
    for (int32_t i = 0; i < g.obstacle_count; ++i) {
        const obstacle &o = g.obstacles[i];
        int32_t r = obstacle_monster_radius(o) + o.radius;
        int32_t avoid = r + MINIMUM_AVOID_RADIUS;
        world_point2d far_end = start;
        if (length) {
            // Lengthens the line by the avoidance distance so that an obstacle just beyond the end
            // counts too. With a length of 1024 and avoid of 256 the scale is 81920, or 1.25 in 16
            // fraction bits. A zero length would divide by zero, hence the test above.
            int32_t scale = div32(int32_t(uint32_t(avoid + length) << 16), length);
            far_end = {start.x + (mul32(end->x - start.x, scale) >> 16),
                start.y + (mul32(end->y - start.y, scale) >> 16)};
        }
        world_point2d closest;
        if (!closest_point_on_line_segment2d(&o.center, &start, &far_end, &closest)) continue;
        if (!world_distance2d_less_than(&o.center, &closest, avoid)) continue;

        int32_t d = distance2d(&start, &o.center);
        int32_t theta = arctangent(o.center.x - start.x, o.center.y - start.y);
        int32_t half_width;
        bool inside = false;
        if (d >= r + TRUE_AVOID_RADIUS) {
            // Half the angle the obstacle covers as seen from the start. With r = 145 and d = 600
            // it is the arcsine of 400 / 600, about 42 degrees. Nearer in, the smaller clearance
            // is used so that the ratio stays at or below one.
            half_width = arcsine(((r + TRUE_AVOID_RADIUS) << TRIG_SHIFT) / d);
        } else if (d >= r + MINIMUM_AVOID_RADIUS + FUDGE_FACTOR) {
            half_width = arcsine(((r + MINIMUM_AVOID_RADIUS + FUDGE_FACTOR) << TRIG_SHIFT) / d);
        } else {
            // Too close for a tangent, so the unit leaves at a right angle to the direction of the
            // obstacle.
            half_width = 0x4000;
            inside = true;
        }
        // The obstacle covering the widest angle wins, not the nearest, and the first of equals is
        // kept. One that the unit stands in takes precedence and ends the scan.
        if (inside || half_width > best_half_width) {
            best = i;
            best_half_width = half_width;
            best_r = r;
            best_distance = d;
            best_theta = theta;
            best_inside = inside;
            if (inside) break;
        }
    }

    if (best == NONE) {
        (state == _finding_leftmost ? g.leftmost_point : g.rightmost_point) = *end;
        return false;
    }

    obstacle &o = g.obstacles[best];
    int32_t tangent;
    if (best_distance <= best_r + MINIMUM_AVOID_RADIUS) {
        tangent = obstacle_monster_radius(o) + OVERSHOOT_DISTANCE;
    } else {
        int32_t clearance = best_distance < best_r + TRUE_AVOID_RADIUS ? best_r + MINIMUM_AVOID_RADIUS
                                                                       : best_r + TRUE_AVOID_RADIUS;
        // The third side of the right triangle between start, center and tangent point: a distance
        // of 500 and a clearance of 300 give 400, plus 256 of overshoot. The distance exceeds the
        // clearance or equals it here, so the root is not taken of a negative number.
        tangent = int32_t(isqrt(uint32_t(mul32(best_distance, best_distance) - mul32(clearance, clearance))))
            + OVERSHOOT_DISTANCE;
    }
    vassert(tangent != 0, "distance_to_tangent!=0");
    world_point2d plus = tangent_point(start, tangent, best_theta + best_half_width);
    world_point2d minus = tangent_point(start, tangent, best_theta - best_half_width);
    // Changes the stored obstacle, so deeper calls and the search on the other side meet it with a
    // radius of 0. best_r was read before this and keeps the full size.
    if (best_inside) o.radius = 0;

    // The sign tells on which side of the line to end the plus point lies. With end at (100, 0)
    // and plus at (80, 60) from the start it is -6000, so the left search takes plus and the right
    // search minus.
    int32_t cross = sub32(mul32(end->y - start.y, plus.x - start.x), mul32(end->x - start.x, plus.y - start.y));

    if (current_gameplay_version >= 1301) {
        const monster_data *monster = get_monster_data(g.monster_index);
        const monster_definition *definition = get_monster_definition(monster->type);
        const object_data *object = get_object_data(monster->object_index);
        world_point2d here = {object->location.position.x, object->location.position.y};
        bool close = close_rules_hold(monster);
        bool near = close
            && world_distance2d_less_than(&here, &o.center,
                definition->pathfinding_radius + o.radius + SAME_OBJECT_AGAIN_DISTANCE);
        if ((walks_around_blockage(definition) || near) && object_index_last_avoided != NONE
            && o.object_index == object_index_last_avoided
            && (close || definition->pathfinding_radius > LARGE_PATHFINDING_RADIUS)) {
            // Any depth of either side's search can set this, and it is cleared only before the
            // next pair of searches. It lets the caller repeat the side chosen last time.
            g.avoiding_same_object_again = true;
        }
    }

    if (state == _finding_leftmost) {
        // Each deeper call that is blocked overwrites this, so the object remembered is the last
        // one that bent this side's way.
        g.leftmost_object_index = o.object_index;
        find_avoidance_point(cross <= 0 ? &plus : &minus, state, object_index_last_avoided, iteration_depth + 1);
    } else {
        g.rightmost_object_index = o.object_index;
        find_avoidance_point(cross <= 0 ? &minus : &plus, state, object_index_last_avoided, iteration_depth + 1);
    }
    return true;
}

void adjust_path_destination_for_obstacles(int32_t monster_index)
{
    obstruction_avoidance_globals &g = path_globals.avoidance;
    const int32_t version = current_gameplay_version;
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    const object_data *object = get_object_data(monster->object_index);
    const world_point2d position = {object->location.position.x, object->location.position.y};

    // 1. The waypoint, and the kind of unit attacked.
    if (monster->path_index == NONE) {
        // Without a path the unit's own position is the destination, which holds it in place.
        monster->path_destination = position;
        return;
    }
    const world_point2d waypoint = get_path_data(monster->path_index)->waypoint;
    world_point2d destination = waypoint;
    // Stored early, so that every later return leaves a usable destination.
    monster->path_destination = destination;
    int16_t target_type = NONE;
    if (monster->flags & _monster_has_valid_target_index_flag) {
        if (const monster_data *target = try_and_get_monster_data(monster->target_monster_index)) {
            target_type = target->type;
        }
    }

    // 2. A box of cells reaching further ahead of the unit than behind it.
    int32_t a = (monster->desired_yaw + 0x2000) & 0xFFFF, quadrant = a >> 14, t = 2 * (a & 0x3FFF);
    int32_t back_x, back_y;
    // Adding an eighth of a turn centers each quadrant on an axis. At yaw 0, t is 16384, so the
    // box starts 4 cells behind the unit in x and 8 to the side in y; of its 16 columns, 11 then
    // lie ahead.
    switch (quadrant) {
    case 0: back_x = 4, back_y = (49152 - t) >> 12; break;
    case 1: back_x = (t + 16384) >> 12, back_y = 4; break;
    case 2: back_x = 12, back_y = (t + 16384) >> 12; break;
    default: back_x = (49152 - t) >> 12, back_y = 12; break;
    }
    // Near a map edge the whole box is shifted inward instead of being cut off, so its cells stay
    // on the mesh.
    int32_t box_x = std::clamp((position.x >> WORLD_FRACTIONAL_BITS) - back_x, 0,
        mesh_globals.mesh_width - FIND_POSSIBLE_OBSTACLES_BOX_WIDTH);
    int32_t box_y = std::clamp((position.y >> WORLD_FRACTIONAL_BITS) - back_y, 0,
        mesh_globals.mesh_height - FIND_POSSIBLE_OBSTACLES_BOX_WIDTH);

    // 3. Radii.
    g.monster_index = monster_index;
    if (version == GAMEPLAY_VERSION_150) {
        g.monster_radius = definition->pathfinding_radius + 21;
    } else if ((game_.option_flags & (_game_option_uses_krv_flag | _game_option_uses_anticlump_flag))
        || (version > GAMEPLAY_VERSION_150 && walks_around_blockage(definition))) {
        // The larger of the two radii, so a unit with a wide pathfinding radius also keeps that
        // distance from objects that are not friendly units.
        g.monster_radius = std::max<int32_t>(object->radius, definition->pathfinding_radius);
    } else {
        g.monster_radius = object->radius;
    }
    g.friendly_monster_radius = definition->pathfinding_radius;

    // 4. Obstacles.
    gather_obstacles(monster, definition, monster->object_index, object, target_type, box_x, box_y);

    // 5. Pull the destination back off an obstacle standing on it, by tenths of the way.
    if (!(monster->flags & _monster_has_valid_target_index_flag)) {
        // Tests before it moves, so a free waypoint stays as it is. Otherwise the point goes to
        // 9/10 of the way, then 8/10, and at n = 0 to the unit's own position, which the next step
        // takes as arrived.
        for (int32_t n = MAXIMUM_ENDPOINT_RETRIES - 1; n >= 0 && obstacle_stands_on(&destination); --n) {
            destination = {position.x + (waypoint.x - position.x) * n / 10,
                position.y + (waypoint.y - position.y) * n / 10};
        }
    }
    monster->path_destination = destination;

    // 6. Arrived.
    int32_t dx = destination.x - position.x, dy = destination.y - position.y;
    // Each axis is compared separately, so the area is a square and not a circle.
    auto within = [&](int32_t reach) { return std::abs(dx) < reach && std::abs(dy) < reach; };
    if (within(MINIMUM_ADJUST_RADIUS)
        || ((monster->flags & _monster_has_valid_target_index_flag) && within(ATTACK_ADJUST_RADIUS))) {
        monster->flags &= ~_monster_has_obstructed_path_flag;
        return;
    }

    // 7. Only so far ahead.
    int32_t distance = int32_t(isqrt(uint32_t(mul32(dx, dx)) + uint32_t(mul32(dy, dy))));
    // Shortens the leg but keeps its direction: an offset of (12000, 9000) has length 15000 and
    // becomes (6553, 4915).
    if (distance > MAXIMUM_PATH_SEGMENT_DISTANCE) {
        destination = {position.x + dx * MAXIMUM_PATH_SEGMENT_DISTANCE / distance,
            position.y + dy * MAXIMUM_PATH_SEGMENT_DISTANCE / distance};
        monster->path_destination = destination;
    }

    // 8. The tangent searches start from the unit.
    g.start = position;
    // -1 cannot be confused with a real result after a finished search in the mesh, and it must be
    // set again for every unit because the globals keep the last unit's points.
    g.leftmost_point = g.rightmost_point = {-1, -1};
    g.leftmost_object_index = g.rightmost_object_index = NONE;
    g.avoiding_same_object_again = false;
    if (!g.obstacle_count) return;

    // 9. Both sides, the right only once the left found the way blocked.
    if (find_avoidance_point(&destination, _finding_leftmost, monster->avoiding_object_index, 0)) {
        find_avoidance_point(&destination, _finding_rightmost, monster->avoiding_object_index, 0);
    }
    // The right point is still -1 when the left search found the way clear, so this is also the
    // ordinary exit for an open way. The destination then stays straight ahead.
    if (g.leftmost_point.x == -1 || g.leftmost_point.y == -1 || g.rightmost_point.x == -1
        || g.rightmost_point.y == -1) {
        return;
    }

    // 10. The open side; of two, the one nearer the way, or the one taken last time around the same object.
    world_point2d left = clamped_into_mesh(g.leftmost_point), right = clamped_into_mesh(g.rightmost_point);
    auto open = [&](const world_point2d &p) {
        return cell_is_passable(cell_at(p.x >> WORLD_FRACTIONAL_BITS, p.y >> WORLD_FRACTIONAL_BITS),
            definition->terrain_impassability_flags);
    };
    bool left_open = open(left), right_open = open(right);
    // With both sides on impassable ground the destination stays straight ahead, and the flag
    // records that the way is obstructed.
    if (!left_open && !right_open) {
        monster->flags |= _monster_has_obstructed_path_flag;
        return;
    }
    bool go_left = left_open;
    if (left_open && right_open) {
        int32_t way = arctangent(destination.x - position.x, destination.y - position.y);
        int32_t left_turn = angular_difference(arctangent(left.x - position.x, left.y - position.y), way);
        int32_t right_turn = angular_difference(arctangent(right.x - position.x, right.y - position.y), way);
        // On equal turns the unit goes right.
        go_left = left_turn < right_turn;
        bool close = close_rules_hold(monster);
        if (version >= 1301 && (close || definition->pathfinding_radius > LARGE_PATHFINDING_RADIUS)
            && g.avoiding_same_object_again && (close || walks_around_blockage(definition))) {
            // Holds to the side taken before. Choosing afresh each tick could make the unit swing
            // from side to side in front of the same obstacle as the angles change.
            go_left = monster->extra_flags & _monster_deviating_left_extra_flag;
        }
    }

    // 11, 12.
    if (go_left) {
        monster->path_destination = left;
        monster->extra_flags |= _monster_deviating_left_extra_flag;
        // Handed to the next tick's searches as the object last avoided, together with the side
        // stored in the flag above.
        monster->avoiding_object_index = g.leftmost_object_index;
    } else {
        monster->path_destination = right;
        monster->extra_flags &= ~_monster_deviating_left_extra_flag;
        monster->avoiding_object_index = g.rightmost_object_index;
    }
    monster->flags |= _monster_has_obstructed_path_flag;
}

} // namespace vesk
