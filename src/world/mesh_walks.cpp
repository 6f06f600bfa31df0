// mesh_walks.cpp: walks over the cells a line crosses, the segment and terrain intersection, and the mesh's
// level-of-detail words.

#include "world/mesh_walks.h"

#include <cstdlib>

#include "world/mesh.h"

namespace vesk {

namespace {

// Zero for a zero delta matters to the walks: an axis without movement gets step 0, so a step
// taken on it leaves the cell where it is.
int32_t sign(int32_t value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

} // namespace

// Visits one cell per step of the longer axis, max(ax, ay) + 1 in all, and may move diagonally, so
// cells the line merely clips are passed over. From (0,0) to (4,2) it visits (0,0), (1,0), (2,1),
// (3,1), (4,2).
int32_t DDA(int32_t x0, int32_t y0, int32_t x1, int32_t y1, void *user_data, cell_visitor_proc visitor)
{
    int32_t ax = abs(x1 - x0), ay = abs(y1 - y0), sx = sign(x1 - x0), sy = sign(y1 - y0), err = 0;
    int32_t x = x0, y = y0;
    if (ax > ay) {
        for (int32_t i = 0; i <= ax; ++i) {
            if (int32_t result = visitor(user_data, x, y)) return result;
            x += sx;
            err += ay;
            // The error starts at 0 and not at half the longer delta, so the minor step comes only
            // once a whole unit has built up. With equal deltas both axes move every time; with
            // both deltas zero the loop runs once and the steps are zero.
            if (err >= ax) {
                err -= ax;
                y += sy;
            }
        }
    } else {
        for (int32_t i = 0; i <= ay; ++i) {
            if (int32_t result = visitor(user_data, x, y)) return result;
            y += sy;
            err += ax;
            if (err >= ay) {
                err -= ay;
                x += sx;
            }
        }
    }
    return 0;
}

// Ties step in x.
int32_t traverse2d(int32_t x0, int32_t y0, int32_t x1, int32_t y1, void *user_data, cell_visitor_proc visitor)
{
    int32_t ax = abs(x1 - x0), ay = abs(y1 - y0), sx = sign(x1 - x0), sy = sign(y1 - y0);
    // Here a step moves along one axis alone, so consecutive cells share an edge and the walk
    // takes ax + ay + 1 visits. From (0,0) to (2,1) the error runs 1, 0, -1 and the cells are
    // (0,0), (1,0), (2,0), (2,1).
    int32_t err = ax - ay, x = x0, y = y0;
    for (int32_t i = 0; i <= ax + ay; ++i) {
        if (int32_t result = visitor(user_data, x, y)) return result;
        if (err >= 0) {
            x += sx;
            err -= ay;
        } else {
            y += sy;
            err += ax;
        }
    }
    return 0;
}

// The sign of e tells which cell boundary the line meets first; e >= 0 means x, ties included.
// Neither n nor the bounds are touched, so the caller must count cells and check the returned axis
// itself.
int32_t grid_traverse_2d_step(grid_iterator_2d *iterator)
{
    int32_t axis = iterator->e >= 0 ? 0 : 1;
    iterator->v[axis] += iterator->s[axis];
    iterator->e += iterator->a[axis];
    return axis;
}

// Sets up a walk over cells of 1 << bits units from points in finer units. With bounds_check the
// iterator is left on the first cell inside the inclusive rectangle, and false means no cell of
// the walk lies in it. Without it the iterator starts at the first point's cell.
bool grid_traverse_2d_init_generic(grid_iterator_2d *iterator, boolean bounds_check, int32_t bits, int32_t x0,
    int32_t y0, int32_t x1, int32_t y1, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax)
{
    if (bounds_check && (xmax < xmin || ymax < ymin)) return false;
    int32_t cell = 1 << bits, mask = cell - 1;
    iterator->v[0] = x0 >> bits;
    iterator->v[1] = y0 >> bits;
    int32_t end_x = x1 >> bits, end_y = y1 >> bits;
    int32_t dx = x1 - x0, dy = y1 - y0;
    iterator->s[0] = sign(dx);
    iterator->s[1] = sign(dy);
    // One step in x moves the next x boundary a full cell away, which lowers e by |dy| cells; a
    // step in y raises it by |dx| cells. With bits 9 the shifts fit 32 bits only while the deltas
    // stay below 2^22.
    iterator->a[0] = -(abs(dy) << bits);
    iterator->a[1] = abs(dx) << bits;
    // Steps go along one axis at a time, so the count is the cell distance in x plus that in y,
    // plus the starting cell.
    iterator->n = abs(end_x - iterator->v[0]) + abs(end_y - iterator->v[1]) + 1;
    // Distance to the first unit of the next cell, which differs by direction. With bits 9 and x0
    // = 1000, going up takes 24 units to reach 1024, and going down takes 489 to reach 511.
    int32_t distance_x = dx >= 0 ? cell - (x0 & mask) : (x0 & mask) + 1;
    int32_t distance_y = dy >= 0 ? cell - (y0 & mask) : (y0 & mask) + 1;
    // Compares distance_x / |dx| with distance_y / |dy| by cross multiplication, so there is no
    // division and a zero delta needs no special case.
    iterator->e = abs(dx) * distance_y - abs(dy) * distance_x;
    iterator->lb[0] = xmin;
    iterator->lb[1] = ymin;
    iterator->range[0] = xmax - xmin + 1;
    iterator->range[1] = ymax - ymin + 1;
    if (!bounds_check) return true;

    int32_t low_x = iterator->v[0] < end_x ? iterator->v[0] : end_x,
            high_x = iterator->v[0] < end_x ? end_x : iterator->v[0];
    int32_t low_y = iterator->v[1] < end_y ? iterator->v[1] : end_y,
            high_y = iterator->v[1] < end_y ? end_y : iterator->v[1];
    // Cheap refusal when the box around both end cells misses the rectangle. A diagonal line can
    // pass this test and still miss, which the loop below finds out.
    if (high_x < xmin || low_x > xmax || high_y < ymin || low_y > ymax) return false;
    while (iterator->v[0] < xmin || iterator->v[0] > xmax || iterator->v[1] < ymin || iterator->v[1] > ymax) {
        // Cells skipped outside the rectangle are taken off n too, so n still counts the current
        // cell and those after it when the caller takes over.
        if (--iterator->n <= 0) return false;
        grid_traverse_2d_step(iterator);
    }
    return true;
}

// ---- the segment against the terrain

namespace {

struct triangle_hit {
    bool hit;
    int32_t n, d;
    int64_t xd, yd;
};

// The plane a·X + b·Y - 512·Z + c through the triangle, tested along P + t·d; inside tells the triangle's half.
triangle_hit hit_triangle(int32_t a, int32_t b, int32_t c, const int32_t p[3], const int32_t d[3], int16_t triangle)
{
    triangle_hit result = {};
    // n is the plane's value at the start and d_value the drop from there to the end, so the
    // crossing lies at t = n / d_value. Flipping both signs below keeps t and makes n nonnegative.
    int32_t n = a * p[0] + b * p[1] - WORLD_ONE * p[2] + c;
    int32_t d_value = n - (a * (p[0] + d[0]) + b * (p[1] + d[1]) - WORLD_ONE * (p[2] + d[2]) + c);
    if (n < 0) {
        n = -n;
        d_value = -d_value;
    }
    // Accepts t in [0, 1) alone. This also refuses a segment parallel to the plane, where d_value
    // is 0, and guarantees a positive d_value for the comparisons below.
    if (!(n < d_value)) return result;
    // The crossing point times d_value, kept in 64 bits so that the inside tests are exact and
    // need no division.
    int64_t xd = int64_t(p[0]) * d_value + int64_t(n) * d[0];
    int64_t yd = int64_t(p[1]) * d_value + int64_t(n) * d[1];
    // As unsigned numbers negative values become huge, so one comparison per axis checks that the
    // point is at least 0 and below WORLD_ONE within the cell.
    uint64_t limit = uint64_t(int64_t(WORLD_ONE) * d_value);
    if (uint64_t(xd) >= limit || uint64_t(yd) >= limit) return result;
    int64_t full = int64_t(WORLD_ONE) * d_value;
    // Points on the diagonal belong to triangle 1 or 3, so the two halves of a cell neither
    // overlap nor leave a gap.
    bool inside = triangle == 0 ? xd < yd : triangle == 1 ? yd <= xd : triangle == 2 ? xd + yd < full : xd + yd >= full;
    if (!inside) return result;
    return {true, n, d_value, xd, yd};
}

// Tests the segment against the two triangles of one cell. It reads the corners at cell_x + 1 and
// cell_y + 1, so the cell can't be in the last row or column. Each output may be null, and none is
// written on a miss.
bool mesh_cell_intersection(int32_t cell_x, int32_t cell_y, const world_point3d *p0, const world_point3d *p1,
    world_point3d *intersection, const world_vector3d **normal, rational *t)
{
    const mesh_cell *cell = get_mesh_cell(cell_x, cell_y);
    // Heights and points are taken relative to the cell's first corner, which makes the constant
    // term vanish for the three triangles that touch it; only triangle 3 needs one.
    int32_t h00 = get_cell_surface_height(cell);
    int32_t h10 = get_cell_surface_height(get_mesh_cell(cell_x + 1, cell_y)) - h00;
    int32_t h01 = get_cell_surface_height(get_mesh_cell(cell_x, cell_y + 1)) - h00;
    int32_t h11 = get_cell_surface_height(get_mesh_cell(cell_x + 1, cell_y + 1)) - h00;
    int32_t p[3] = {p0->x - cell_x * WORLD_ONE, p0->y - cell_y * WORLD_ONE, p0->z - h00};
    int32_t d[3] = {p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
    // The diagonal alternates like a checkerboard: even cells are split from corner 00 to 11, odd
    // ones from 10 to 01.
    bool even = ((cell_x ^ cell_y) & 1) == 0;
    int16_t triangle_a = even ? 0 : 2, triangle_b = even ? 1 : 3;
    triangle_hit a = even ? hit_triangle(h11 - h01, h01, 0, p, d, 0) : hit_triangle(h10, h01, 0, p, d, 2);
    triangle_hit b = even ? hit_triangle(h10, h11 - h10, 0, p, d, 1)
                          : hit_triangle(h11 - h01, h11 - h10, WORLD_ONE * (h10 + h01 - h11), p, d, 3);
    if (!a.hit && !b.hit) return false;
    // A segment can cross both triangles; the smaller t wins. Both denominators are positive, so
    // n/d is compared by cross products: 1/4 beats 1/3 because 1 * 3 < 1 * 4. A tie goes to b.
    bool take_a = a.hit && (!b.hit || int64_t(a.n) * b.d < int64_t(b.n) * a.d);
    const triangle_hit &taken = take_a ? a : b;
    int16_t triangle = take_a ? triangle_a : triangle_b;

    if (normal) *normal = get_cell_triangle_normal(cell, triangle == 0 || triangle == 2);
    if (t) *t = {taken.n, taken.d};
    if (intersection) {
        int32_t fx = int32_t(taken.xd / taken.d), fy = int32_t(taken.yd / taken.d);
        int32_t z;
        // The height is interpolated from the triangle's corners, not along the segment; x ^ 511
        // is 511 - x here. In case 0 with h01 = h11 = 100, fx = 0 and fy = 255, the sum is 256 *
        // -100, shifted to -50, so z is 50. The stored point is then raised by one unit.
        switch (triangle) {
        case 0: z = h01 + ((fx * (h11 - h01) + (fy ^ 511) * (-h01)) >> 9); break;
        case 1: z = h10 + (((fx ^ 511) * (-h10) + fy * (h11 - h10)) >> 9); break;
        case 2: z = (fx * h10 + fy * h01) >> 9; break;
        default: z = h11 + (((fx ^ 511) * (h01 - h11) + (fy ^ 511) * (h10 - h11)) >> 9); break;
        }
        *intersection = {cell_x * WORLD_ONE + fx, cell_y * WORLD_ONE + fy, h00 + 1 + z};
    }
    return true;
}

} // namespace

bool mesh_segment_intersection(const world_point3d *p0, const world_point3d *p1, world_point3d *intersection,
    const world_vector3d **normal, rational *t)
{
    int32_t cx0 = p0->x >> WORLD_FRACTIONAL_BITS, cy0 = p0->y >> WORLD_FRACTIONAL_BITS;
    if (cx0 == (p1->x >> WORLD_FRACTIONAL_BITS) && cy0 == (p1->y >> WORLD_FRACTIONAL_BITS)) {
        return mesh_cell_intersection(cx0, cy0, p0, p1, intersection, normal, t);
    }
    grid_iterator_2d walk;
    // The last row and column have no corners north and east of them.
    if (!grid_traverse_2d_init_generic(&walk, true, WORLD_FRACTIONAL_BITS, p0->x, p0->y, p1->x, p1->y, 0, 0,
            mesh_globals.mesh_width - 2, mesh_globals.mesh_height - 2)) {
        return false;
    }
    for (;;) {
        // Cells come in order along the segment, so the first one with a hit holds the nearest hit
        // and the walk can stop.
        if (mesh_cell_intersection(walk.v[0], walk.v[1], p0, p1, intersection, normal, t)) return true;
        if (--walk.n == 0) return false;
        int32_t axis = grid_traverse_2d_step(&walk);
        // Only the stepped axis can have left the rectangle, and the unsigned comparison covers
        // both of its ends. Each axis moves one way, so a walk that has left can't come back.
        if (uint32_t(walk.v[axis] - walk.lb[axis]) >= uint32_t(walk.range[axis])) return false;
    }
}

// Every machine must look at the same cells: 16-bit cell coordinates and the slope in 8.8 from the minor delta cut
// to 16 bits, as it always was. A walk whose minor delta passes 32767 (64 cells) so heads off in another direction;
// the checks refuse cells off the mesh, and the lines of fire it serves are legs of at most 2048.
bool obstruction_in_cells_crossed_by_segment(const world_point3d *p0, const world_point3d *p1,
    obstruction_check_proc check)
{
    int16_t x = int16_t(p0->x >> WORLD_FRACTIONAL_BITS), y = int16_t(p0->y >> WORLD_FRACTIONAL_BITS);
    int16_t x1 = int16_t(p1->x >> WORLD_FRACTIONAL_BITS), y1 = int16_t(p1->y >> WORLD_FRACTIONAL_BITS);
    // The starting cell is checked first; the loops below check only cells they step into.
    if (check(x, y, p0, p1)) return true;
    if (y == y1 && x == x1) return false;
    if (y == y1) {
        int16_t step = x1 > x ? 1 : -1;
        while (x != x1) {
            x = int16_t(x + step);
            if (check(x, y, p0, p1)) return true;
        }
        return false;
    }
    if (x == x1) {
        int16_t step = y1 > y ? 1 : -1;
        while (y != y1) {
            y = int16_t(y + step);
            if (check(x, y, p0, p1)) return true;
        }
        return false;
    }
    int32_t dx = p1->x - p0->x, dy = p1->y - p0->y;
    if (abs(dx) > abs(dy)) {
        // Dividing by the larger delta keeps the slope within -256..256, and dx can't be zero
        // here. base is the line's y at x = 0. From (100,200) to (1124,712) the slope is 128 and
        // base is 200 - 50 = 150.
        int16_t slope = int16_t((int16_t(dy) * 256) / dx);
        int32_t base = p0->y - ((p0->x * slope) >> 8);
        int16_t step = x1 > x ? 1 : -1;
        while (x != x1) {
            int16_t next_x = int16_t(x + step);
            // The row where the line meets the low x edge of column next_x. In the example above
            // column 1 gives 406, row 0, and column 2 gives 662, row 1.
            int16_t next_y = int16_t((base + ((next_x * WORLD_ONE * slope) >> 8)) >> WORLD_FRACTIONAL_BITS);
            // When the row changes, the cell between the two is checked as well. Going up in x,
            // the edge used lies between the columns, so the change falls in the old column; going
            // down, it is the far edge of next_x, so the change falls in the new one.
            if (next_y != y && check(step > 0 ? x : next_x, step > 0 ? next_y : y, p0, p1)) return true;
            if (check(next_x, next_y, p0, p1)) return true;
            x = next_x;
            y = next_y;
        }
    } else {
        // The same walk with the axes swapped, also taken for equal deltas. dy can't be zero,
        // since equal rows were handled above.
        int16_t slope = int16_t((int16_t(dx) * 256) / dy);
        int32_t base = p0->x - ((p0->y * slope) >> 8);
        int16_t step = y1 > y ? 1 : -1;
        while (y != y1) {
            int16_t next_y = int16_t(y + step);
            int16_t next_x = int16_t((base + ((next_y * WORLD_ONE * slope) >> 8)) >> WORLD_FRACTIONAL_BITS);
            if (next_x != x && check(step > 0 ? next_x : x, step > 0 ? y : next_y, p0, p1)) return true;
            if (check(next_x, next_y, p0, p1)) return true;
            x = next_x;
            y = next_y;
        }
    }
    return false;
}

// ---- level of detail

namespace {

int32_t lod_width()
{
    return mesh_globals.mesh_width / 2;
}

int32_t lod_height()
{
    return mesh_globals.mesh_height / 2;
}

// The low byte of a block's word; a position before the array reads its first byte in memory and one past it its
// last, as the renderer always has.
uint8_t lod_neighbour_byte(int32_t index)
{
    int32_t count = lod_width() * lod_height();
    const byte *bytes = reinterpret_cast<const byte *>(mesh_globals.mesh_LOD_data);
    if (index < 0) return bytes[0];
    if (index >= count) return bytes[2 * count - 1];
    return uint8_t(mesh_globals.mesh_LOD_data[index] & 0xFF);
}

// Opposite blocks name their shared edge by different bits: 1 pairs with 4, and 2 with 8. Copying
// the neighbour's bit makes both sides draw the edge in detail, so no gap opens between a coarse
// and a fine block. Bits are added, not cleared.
void eliminate_cracks_for_coarse_cell(int32_t bx, int32_t by)
{
    int32_t w2 = lod_width();
    int32_t index = by * w2 + bx;
    uint16_t word = mesh_globals.mesh_LOD_data[index];
    if (lod_neighbour_byte(index - w2) & 4) word |= 1;
    if (lod_neighbour_byte(index + 1) & 8) word |= 2;
    if (lod_neighbour_byte(index + w2) & 1) word |= 4;
    if (lod_neighbour_byte(index - 1) & 2) word |= 8;
    mesh_globals.mesh_LOD_data[index] = word;
}

// Uses the cell's own height field, while the segment test goes through get_cell_surface_height.
// No bounds are checked, so block_word must clamp its coordinates first.
int32_t ground(int32_t x, int32_t y)
{
    return mesh_globals.mesh_cells[y * mesh_globals.mesh_width + x].height;
}

// Compares doubled values to avoid rounding: the middle may lie up to 64 units from the mean of
// its ends. With ends 0 and 100 and middle -20, the sum is 140, over the cutoff of 128.
bool deviates(int32_t a, int32_t b, int32_t middle)
{
    return abs(a + b - 2 * middle) > PARALLEL_SLOPE_CUTOFF;
}

// Builds the word for a block of 2 by 2 cells from nothing: edge detail in bits 0-3, rendered
// cells in 4-7, media triangles in 8-15. Neighbours are left to eliminate_cracks_for_coarse_cell.
uint16_t block_word(int32_t bx, int32_t by)
{
    int32_t width = mesh_globals.mesh_width, height = mesh_globals.mesh_height;
    int32_t x0 = 2 * bx, y0 = 2 * by;
    // The far corners belong to the next block, which the last one lacks. On a mesh 128 wide,
    // block 63 starts at 126 and its x2 stays at 127, the same column as its middle.
    int32_t x2 = x0 + 1 < width - 1 ? x0 + 2 : width - 1;
    int32_t y2 = y0 + 1 < height - 1 ? y0 + 2 : height - 1;
    uint16_t word = 0;
    int32_t h00 = ground(x0, y0), h10 = ground(x0 + 1, y0), h20 = ground(x2, y0), h21 = ground(x2, y0 + 1);
    int32_t h22 = ground(x2, y2), h12 = ground(x0 + 1, y2), h02 = ground(x0, y2), h01 = ground(x0, y0 + 1);
    int32_t h11 = ground(x0 + 1, y0 + 1);
    if (deviates(h20, h00, h10)) word |= 1;
    if (deviates(h22, h20, h21)) word |= 2;
    if (deviates(h22, h02, h12)) word |= 4;
    if (deviates(h02, h00, h01)) word |= 8;
    // A bump or dip at the centre can't be shown by edges alone, so it turns on detail on all
    // four.
    if (deviates(h10, h12, h11) || deviates(h01, h21, h11)) word |= 15;

    // c00, c10, c11, c01 with the edges each one touches and its media bits (first and second triangle).
    struct corner {
        int32_t x, y;
        uint16_t edges, visible, first_media, second_media;
    };
    // Media bits run around the block so that each neighbouring pair, starting at bit 8, belongs
    // to the triangles along one edge; the tests on word further down rely on this layout.
    const corner corners[4] = {{x0, y0, 1 | 8, 1u << 4, 1u << 15, 1u << 8},
        {x0 + 1, y0, 1 | 2, 1u << 5, 1u << 9, 1u << 10}, {x0 + 1, y0 + 1, 2 | 4, 1u << 6, 1u << 12, 1u << 11},
        {x0, y0 + 1, 4 | 8, 1u << 7, 1u << 14, 1u << 13}};
    for (const corner &c : corners) {
        if (mesh_globals.mesh_cells[c.y * width + c.x].model_index != NONE) word |= c.edges;
    }
    for (const corner &c : corners) {
        // A cell that isn't rendered leaves its visible bit clear and forces detail on its two
        // edges, so the block isn't drawn as one coarse piece over it.
        word |= (mesh_globals.mesh_cells[c.y * width + c.x].flags & _mesh_cell_is_not_rendered_flag) ? c.edges
                                                                                                     : c.visible;
    }
    for (const corner &c : corners) {
        uint16_t flags = mesh_globals.mesh_cells[c.y * width + c.x].flags;
        if (flags & _mesh_cell_triangle0_is_media_flag) word |= c.first_media;
        if (flags & _mesh_cell_triangle1_is_media_flag) word |= c.second_media;
    }
    if (word & ((1u << 8) | (1u << 9))) word |= 1;
    if (word & ((1u << 10) | (1u << 11))) word |= 2;
    if (word & ((1u << 12) | (1u << 13))) word |= 4;
    if (word & ((1u << 14) | (1u << 15))) word |= 8;
    // With all four cells rendered and all eight triangles media, the block goes back to coarse
    // whatever the ground's shape. This must stay last, as the steps above set those same edge
    // bits.
    if ((word & 0xFFF0) == 0xFFF0) word &= uint16_t(~_cell_edge_detail_flags);
    return word;
}

int32_t clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

} // namespace

void recalculate_LOD_for_cell_region(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!mesh_globals.mesh_LOD_data || !mesh_globals.mesh_cells) return;
    int32_t w2 = lod_width(), h2 = lod_height();
    // Corners may come in either order. The region grows by one block because a height is shared:
    // column 10 is the first of block 5 and the far edge of block 4. Cells 10 to 13 thus rebuild
    // blocks 4 to 7.
    int32_t bx0 = clamp(((x0 < x1 ? x0 : x1) >> 1) - 1, 0, w2 - 1),
            bx1 = clamp(((x0 < x1 ? x1 : x0) >> 1) + 1, 0, w2 - 1);
    int32_t by0 = clamp(((y0 < y1 ? y0 : y1) >> 1) - 1, 0, h2 - 1),
            by1 = clamp(((y0 < y1 ? y1 : y0) >> 1) + 1, 0, h2 - 1);
    for (int32_t by = by0; by <= by1; ++by) {
        // The whole word is replaced, so detail forced earlier by make_cell_region_high_LOD is not
        // kept.
        for (int32_t bx = bx0; bx <= bx1; ++bx) mesh_globals.mesh_LOD_data[by * w2 + bx] = block_word(bx, by);
    }
    // A separate pass, because matching edges needs the neighbours' new words; done in the loop
    // above, it would read old bits from blocks not yet rebuilt and then be overwritten.
    for (int32_t by = by0; by <= by1; ++by) {
        for (int32_t bx = bx0; bx <= bx1; ++bx) eliminate_cracks_for_coarse_cell(bx, by);
    }
}

// Forces full edge detail on the blocks holding the region, leaving their visible and media bits
// alone, then lets the surrounding blocks match the new edges.
void make_cell_region_high_LOD(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!mesh_globals.mesh_LOD_data) return;
    int32_t w2 = lod_width(), h2 = lod_height();
    int32_t bx0 = clamp((x0 < x1 ? x0 : x1) >> 1, 0, w2 - 1), bx1 = clamp((x0 < x1 ? x1 : x0) >> 1, 0, w2 - 1);
    int32_t by0 = clamp((y0 < y1 ? y0 : y1) >> 1, 0, h2 - 1), by1 = clamp((y0 < y1 ? y1 : y0) >> 1, 0, h2 - 1);
    for (int32_t by = by0; by <= by1; ++by) {
        for (int32_t bx = bx0; bx <= bx1; ++bx) mesh_globals.mesh_LOD_data[by * w2 + bx] |= _cell_edge_detail_flags;
    }
    // Off-mesh positions must be dropped here, since by * w2 + bx would otherwise land on a block
    // of another row.
    auto ring = [&](int32_t bx, int32_t by) {
        if (bx >= 0 && bx < w2 && by >= 0 && by < h2) eliminate_cracks_for_coarse_cell(bx, by);
    };
    // These two rows include the ring's corners, which touch the region at a point only; the
    // columns below therefore cover just by0 to by1.
    for (int32_t bx = bx0 - 1; bx <= bx1 + 1; ++bx) ring(bx, by0 - 1);
    for (int32_t bx = bx0 - 1; bx <= bx1 + 1; ++bx) ring(bx, by1 + 1);
    for (int32_t by = by0; by <= by1; ++by) ring(bx0 - 1, by);
    for (int32_t by = by0; by <= by1; ++by) ring(bx1 + 1, by);
}

} // namespace vesk
