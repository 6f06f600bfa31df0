// spatial_groups.cpp: the units of the map gathered into groups by where they stand, rebuilt before each script pass.
//
// A group is a flood fill over the 3 x 3 cells around each member, of one team and one unit type; a supergroup is a
// run of touching groups of one team. Both lists are built from scratch at every script pass into one buffer, and
// the room they take is counted in the records' stored sizes, so that a machine of any word size drops the same
// groups when the budget runs out. Nothing here draws a random number: every machine builds the same lists.

#include "map_actions/spatial_groups.h"

#include <cstdlib>
#include <cstring>

#include "foundation/crc.h"
#include "foundation/errors.h"
#include "units/alliances.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk {

// Gathers the units of the map into a linked list of groups, and those into a list of supergroups.
// build_spatial_groups makes two passes: the first takes units in slot order, grows a group from a
// seed with add_neighbours and sums it up in complete_group; the second hands groups to
// build_supergroup, which needs the centres, radii and powers the first pass left. Records lie one
// after another in a buffer that the next build overwrites, so a pointer to one is good only until
// then. obstructing_group and spatial_groups_checksum read the finished lists.
spatial_group *first_spatial_group = nullptr;
spatial_supergroup *first_spatial_supergroup = nullptr;

namespace {

constexpr int32_t NEARBY_CELL_RADIUS = 1;
constexpr int32_t NEARBY_CELL_DIAMETER = 2 * NEARBY_CELL_RADIUS + 1;
constexpr int32_t MONSTER_USED_FLAGS_SIZE = (MAXIMUM_MONSTERS_PER_MAP + 31) / 32; // 13 words
// Just short of one and a half cells, a cell being 512 units wide (the shift by 9 in
// nearby_block_origin).
constexpr world_distance SUPERGROUP_MEMBER_DISTANCE = 767;

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16. Member lists vary in length, so
// without this the record after one could be misaligned for its pointers.
constexpr size_t align8(size_t n)
{
    return (n + 7) & ~size_t(7);
}

// The memory behind the budget: a group of every unit and a supergroup of every group, whatever the word size.
constexpr size_t SPATIAL_GROUPS_STORAGE_SIZE = MAXIMUM_MONSTERS_PER_MAP
    * (align8(sizeof(spatial_group) + sizeof(int16_t)) + align8(sizeof(spatial_supergroup)));

struct {
    byte *buffer;
    size_t storage_offset; // bytes of memory in use
    int32_t used;          // bytes in use by the stored sizes
    uint32_t visited[MONSTER_USED_FLAGS_SIZE];
} spatial_group_globals;

// Slot 37 is bit 5 of word 1. The index is not checked, so callers pass a slot they have already
// looked up.
bool visited(int16_t monster_index)
{
    return (spatial_group_globals.visited[monster_index >> 5] >> (monster_index & 31)) & 1;
}

void mark_visited(int16_t monster_index)
{
    spatial_group_globals.visited[monster_index >> 5] |= 1u << (monster_index & 31);
}

// The member's body; every unit in use has one.
const object_data *body(int16_t monster_index)
{
    const monster_data *monster = try_and_get_monster_data(monster_index);
    return monster ? try_and_get_object_data(monster->object_index) : nullptr;
}

world_point2d body_position(int16_t monster_index)
{
    const object_data *object = body(monster_index);
    return object ? world_point2d{object->location.position.x, object->location.position.y} : world_point2d{0, 0};
}

// Turns a 16-bit angle into one of 1024 table entries, adding half a step to round to the nearest.
// An angle of 100 gives 132 >> 6 = 2, and 65535 wraps round to entry 0.
int32_t facing_table_index(angle yaw)
{
    return ((int32_t(yaw) + 32) & 0xFFFF) >> 6;
}

// The products of the weighted sums wrap at 32 bits, as they always have.
int32_t wrapping_product(int32_t a, int32_t b)
{
    // Done in unsigned arithmetic, because signed overflow is undefined in C++.
    return int32_t(uint32_t(a) * uint32_t(b));
}

int32_t squared_distance(world_point2d a, world_point2d b)
{
    int32_t dx = a.x - b.x, dy = a.y - b.y;
    return int32_t(uint32_t(wrapping_product(dx, dx)) + uint32_t(wrapping_product(dy, dy)));
}

// Decides who may start a group. The visited test keeps a unit already gathered from founding a
// second one. Ambient life is barred here alone, since add_neighbours takes just units of the
// seed's type and so cannot bring it in.
bool can_seed(const monster_data *monster, int16_t monster_index)
{
    if (!monster || monster->identifier == 0 || visited(monster_index)) return false;
    if (monster->extra_flags & _monster_cannot_be_autotargeted_extra_flag) return false;
    const object_data *object = try_and_get_object_data(monster->object_index);
    if (!object || (object->flags & _object_is_invisible_flag)) return false;
    const monster_definition *definition = get_monster_definition(monster->type);
    return definition && definition->monster_class != _monster_class_ambient_life;
}

// The lower-left column (or row) of the 3 x 3 block around a coordinate, kept inside the mesh.
int32_t nearby_block_origin(world_distance coordinate, int32_t extent)
{
    // In a mesh 64 cells wide, x = 2570 lies in cell 5 and gives columns 4 to 6. Cell 0 gives 0 to
    // 2 and cell 63 gives 61 to 63, so at an edge the block shifts inwards and reaches two cells
    // to one side. An extent of 2 gives -1, and the caller skips the cells outside.
    int32_t cell = (coordinate >> 9) - NEARBY_CELL_RADIUS;
    if (cell < 0) cell = 0;
    if (cell >= extent - (NEARBY_CELL_DIAMETER - 1)) cell = extent - NEARBY_CELL_DIAMETER;
    return cell;
}

// Appends to the group every unit of its team and type found on the cells around the member.
void add_neighbours(spatial_group *group, int16_t member_index)
{
    const object_data *member = body(member_index);
    if (!member) return;
    int16_t *members = spatial_group_monster_indexes(group);
    const int32_t x0 = nearby_block_origin(member->location.position.x, mesh_globals.mesh_width);
    const int32_t y0 = nearby_block_origin(member->location.position.y, mesh_globals.mesh_height);
    for (int32_t y = y0; y < y0 + NEARBY_CELL_DIAMETER; ++y) {
        for (int32_t x = x0; x < x0 + NEARBY_CELL_DIAMETER; ++x) {
            // Maps narrower than the block have fewer cells.
            if (!cell_inside_mesh(x, y)) continue;
            for (int16_t object_index = get_mesh_cell(x, y)->first_object_index; object_index != NONE;) {
                const object_data *object = try_and_get_object_data(object_index);
                if (!object) break;
                // Stepped on before the filters, so that each continue below moves to the next
                // object and does not loop on this one.
                object_index = object->next_object_index;
                if ((object->flags & _object_is_invisible_flag) || object->owner != _object_is_monster) continue;
                const int16_t unit = object->owner_index;
                const monster_data *monster = try_and_get_monster_data(unit);
                if (!monster || visited(unit) || (monster->extra_flags & _monster_cannot_be_autotargeted_extra_flag))
                    continue;
                if (monster->owner_team_index != group->team_index || monster->type != group->monster_type) continue;
                if (group->monster_count >= MAXIMUM_MONSTERS_PER_MAP) continue;
                // The caller's loop runs up to the growing monster_count, so the unit appended
                // here is later searched around in its turn; that is how the fill spreads.
                mark_visited(unit);
                members[group->monster_count++] = unit;
            }
        }
    }
}

void complete_group(spatial_group *group)
{
    const int16_t *members = spatial_group_monster_indexes(group);
    const int32_t n = group->monster_count;
    int32_t sum_x = 0, sum_y = 0, sum_i = 0, sum_j = 0, sum_cosine = 0, sum_sine = 0;
    world_distance min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (int32_t k = 0; k < n; ++k) {
        const object_data *object = body(members[k]);
        if (!object) continue;
        const world_point3d &p = object->location.position;
        sum_x += p.x;
        sum_y += p.y;
        sum_i += object->location.velocity.i;
        sum_j += object->location.velocity.j;
        // Facings are averaged as vectors, because a mean of raw angles fails at the wrap: for 350
        // and 10 degrees it would be 180, while the vectors point to 0.
        const int32_t table_index = facing_table_index(object->location.yaw);
        sum_cosine += cosine_table[table_index];
        sum_sine += sine_table[table_index];
        // The first member sets the bounds; starting from the zeros above would stretch the box to
        // the map's origin.
        if (k == 0 || p.x < min_x) min_x = p.x;
        if (k == 0 || p.x > max_x) max_x = p.x;
        if (k == 0 || p.y < min_y) min_y = p.y;
        if (k == 0 || p.y > max_y) max_y = p.y;
    }
    group->flags = 0;
    group->center = {sum_x / n, sum_y / n};
    group->velocity = {short_world_distance(sum_i / n), short_world_distance(sum_j / n)};
    group->facing = angle(arctangent(sum_cosine, sum_sine));
    // The radius is the longest reach from the centre to a side of the bounding box. Members at x
    // = 0, 0 and 300 have their centre at 100, so the high side gives 200 and the low side 100. A
    // unit near a corner of the box can stand farther off than this.
    world_distance radius = max_x - group->center.x;
    if (max_y - group->center.y > radius) radius = max_y - group->center.y;
    if (group->center.x - min_x > radius) radius = group->center.x - min_x;
    if (group->center.y - min_y > radius) radius = group->center.y - min_y;
    group->radius = short_world_distance(radius);
    const monster_definition *definition = get_monster_definition(group->monster_type);
    // Grows with the number of members: five units of combined power 12 make 60. build_supergroup
    // uses it as the group's weight.
    group->power = definition ? int16_t(wrapping_product(definition->combined_power, n)) : 0;
    group->range = definition ? definition->longest_range : 0;
    group->attacker_power = 0;
    group->power_ratio = 0;
    group->first_attacker = nullptr;
    group->owner_supergroup = nullptr;
    group->next_group = nullptr;
}

// Whether a unit of one group stands within the member distance of a unit of the other (max + min / 2).
bool groups_touch(const spatial_group *a, const spatial_group *b)
{
    const int16_t *a_members = spatial_group_monster_indexes(a);
    const int16_t *b_members = spatial_group_monster_indexes(b);
    for (int16_t i = 0; i < a->monster_count; ++i) {
        const world_point2d pa = body_position(a_members[i]);
        for (int16_t j = 0; j < b->monster_count; ++j) {
            const world_point2d pb = body_position(b_members[j]);
            world_distance dx = std::abs(pa.x - pb.x), dy = std::abs(pa.y - pb.y);
            // Estimates the distance without a square root. 600 by 300 gives 750 and touches,
            // where the exact value is about 671; 600 by 400 gives 800 and does not.
            world_distance distance = dx > dy ? dx + (dy >> 1) : dy + (dx >> 1);
            if (distance <= SUPERGROUP_MEMBER_DISTANCE) return true;
        }
    }
    return false;
}

// Searches breadth first from start: work is a queue that grows while the loop reads it, so a
// group can join through a chain of others without being near start itself.
void build_supergroup(spatial_supergroup *supergroup, spatial_group *start)
{
    spatial_group *work[MAXIMUM_COMBINED_GROUPS];
    int32_t work_count = 0;
    memset(supergroup, 0, sizeof(*supergroup));
    supergroup->team_index = start->team_index;
    supergroup->monster_index = spatial_group_monster_indexes(start)[0];
    // The flag marks a group as taken, both for the search below and for the second pass of
    // build_spatial_groups.
    start->flags |= _spatial_group_in_supergroup_flag;
    start->owner_supergroup = supergroup;
    work[work_count++] = start;

    int32_t sum_x = 0, sum_y = 0, sum_i = 0, sum_j = 0, sum_cosine = 0, sum_sine = 0;
    for (int32_t w = 0; w < work_count; ++w) {
        spatial_group *group = work[w];
        supergroup->monster_count = int16_t(supergroup->monster_count + group->monster_count);
        supergroup->power = int16_t(supergroup->power + group->power);
        // Weighting by power draws the averages towards the stronger groups: powers 30 and 10 at x
        // = 1000 and 2000 give 50000 / 40 = 1250.
        const int32_t weight = group->power;
        sum_x += wrapping_product(group->center.x, weight);
        sum_y += wrapping_product(group->center.y, weight);
        sum_i += wrapping_product(group->velocity.i, weight);
        sum_j += wrapping_product(group->velocity.j, weight);
        const int32_t table_index = facing_table_index(group->facing);
        sum_cosine += wrapping_product(cosine_table[table_index], weight);
        sum_sine += wrapping_product(sine_table[table_index], weight);

        // Only later groups are examined: an earlier one was offered to this group when it was the searcher.
        for (spatial_group *other = group->next_group; other; other = other->next_group) {
            if (other->flags & _spatial_group_in_supergroup_flag) continue;
            // The type is compared with start, not with the group searched from. So no second
            // group of start's type joins, though two groups of some other type can.
            if (other->team_index != start->team_index || other->monster_type == start->monster_type) continue;
            // A cheap test on centres and radii, made before groups_touch, which may have to
            // compare every pair of members.
            if (!isqrt_distance2d_less_than(other->center.x - group->center.x, other->center.y - group->center.y,
                    other->radius + group->radius + SUPERGROUP_SEPARATION_DISTANCE))
                continue;
            if (!groups_touch(group, other)) continue;
            other->flags |= _spatial_group_in_supergroup_flag;
            other->owner_supergroup = supergroup;
            // One that joins a full list is owned but neither counted nor searched from.
            if (work_count < MAXIMUM_COMBINED_GROUPS) work[work_count++] = other;
        }
    }

    const int32_t power = supergroup->power;
    // Guards the divisions below. Such a supergroup keeps the zeros of the memset for its centre,
    // velocity, facing, range and radius.
    if (power == 0) return;
    supergroup->center = {sum_x / power, sum_y / power};
    supergroup->velocity = {short_world_distance(sum_i / power), short_world_distance(sum_j / power)};
    supergroup->facing = angle(arctangent(sum_cosine, sum_sine));
    // A second walk, because the distances need the final centre. Range and radius are the
    // farthest reach among the queued groups: one 300 away with a range of 500 gives 800.
    for (int32_t w = 0; w < work_count; ++w) {
        const spatial_group *group = work[w];
        const world_distance d = world_distance(isqrt(uint32_t(squared_distance(group->center, supergroup->center))));
        if (d + group->range > supergroup->range) supergroup->range = short_world_distance(d + group->range);
        if (d + group->radius > supergroup->radius) supergroup->radius = short_world_distance(d + group->radius);
    }
}

void fold_checksum(uint32_t *crc, const void *bytes, size_t count)
{
    crc_checksum_buffer(crc, bytes, count);
}

} // namespace

// Does nothing once the buffer exists. If the allocation fails, build_spatial_groups finds no
// buffer and leaves both lists empty.
void initialize_spatial_groups()
{
    if (spatial_group_globals.buffer) return;
    spatial_group_globals.buffer = static_cast<byte *>(calloc(1, SPATIAL_GROUPS_STORAGE_SIZE));
    if (!spatial_group_globals.buffer) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for spatial groups buffer",
            int(SPATIAL_GROUPS_STORAGE_SIZE));
    }
}

void initialize_spatial_groups_for_new_map()
{
    first_spatial_group = nullptr;
    spatial_group_globals.used = 0;
}

void dispose_spatial_groups_from_old_map()
{
}

void build_spatial_groups()
{
    // The heads are cleared before anything can return, so a build that stops early leaves no
    // pointers to the previous build's records.
    first_spatial_group = nullptr;
    first_spatial_supergroup = nullptr;
    spatial_group_globals.storage_offset = 0;
    spatial_group_globals.used = 0;
    memset(spatial_group_globals.visited, 0, sizeof(spatial_group_globals.visited));
    // Tools and tests build without the program's start-up.
    if (!spatial_group_globals.buffer) initialize_spatial_groups();
    if (!spatial_group_globals.buffer || monster_data_globals.count == NONE || !mesh_globals.mesh_cells) return;

    // The limit follows the gameplay version, so the same units can group differently under
    // another one. With a cap of 30, a group of 29 is still searched from, and eight finds make it
    // 37.
    const int16_t cap = gameplay_version_above(GAMEPLAY_VERSION_130) ? 126 : 30;
    spatial_group *last_group = nullptr;
    const int16_t count = monster_data_globals.count < MAXIMUM_MONSTERS_PER_MAP ? monster_data_globals.count
                                                                                : MAXIMUM_MONSTERS_PER_MAP;
    for (int16_t seed = 0; seed < count; ++seed) {
        const monster_data *monster = try_and_get_monster_data(seed);
        if (!can_seed(monster, seed)) continue;
        // A group's size is unknown until it is filled, so room for the largest is demanded first,
        // even for what may prove a lone unit. Stopping here keeps the groups already linked but
        // makes no supergroups.
        if (spatial_group_globals.used > MAXIMUM_SPATIAL_GROUPS_BUFFER_SIZE - MAXIMUM_SPATIAL_GROUP_SIZE) {
            log_message(__FILE__, __LINE__, "### spatial groups overflowed internal buffer");
            return;
        }
        auto *group = reinterpret_cast<spatial_group *>(
            spatial_group_globals.buffer + spatial_group_globals.storage_offset);
        // The buffer still holds the last build's bytes, and spatial_groups_checksum reads the
        // front of the record as raw memory.
        memset(group, 0, sizeof(*group));
        group->team_index = monster->owner_team_index;
        group->monster_type = monster->type;
        group->monster_count = 1;
        spatial_group_monster_indexes(group)[0] = seed;
        // Marked before the search, which covers the seed's own cell and would otherwise add it a
        // second time.
        mark_visited(seed);
        // The cap is tested only before a member, so one scan may carry the group past it.
        for (int16_t k = 0; k < group->monster_count && group->monster_count < cap; ++k)
            add_neighbours(group, spatial_group_monster_indexes(group)[k]);
        complete_group(group);

        if (last_group) {
            last_group->next_group = group;
        } else {
            first_spatial_group = group;
        }
        last_group = group;
        // The budget and the memory advance by different sizes. The memory suffices because a unit
        // belongs to at most one group and the buffer has room for a group per unit.
        spatial_group_globals.used += SPATIAL_GROUP_RECORD_SIZE + 2 * group->monster_count;
        spatial_group_globals.storage_offset += align8(sizeof(spatial_group) + 2 * size_t(group->monster_count));
    }

    spatial_supergroup *last_supergroup = nullptr;
    for (spatial_group *group = first_spatial_group; group; group = group->next_group) {
        // Groups taken by an earlier supergroup are passed over. One that touches no other still
        // gets a supergroup of its own.
        if (group->flags & _spatial_group_in_supergroup_flag) continue;
        // A supergroup's size is fixed, so the exact need can be tested. Groups left over keep a
        // null owner_supergroup.
        if (spatial_group_globals.used + SPATIAL_SUPERGROUP_RECORD_SIZE > MAXIMUM_SPATIAL_GROUPS_BUFFER_SIZE) {
            log_message(__FILE__, __LINE__, "### spatial supergroups overflowed internal buffer");
            return;
        }
        auto *supergroup = reinterpret_cast<spatial_supergroup *>(
            spatial_group_globals.buffer + spatial_group_globals.storage_offset);
        build_supergroup(supergroup, group);
        if (last_supergroup) {
            last_supergroup->next = supergroup;
        } else {
            first_spatial_supergroup = supergroup;
        }
        last_supergroup = supergroup;
        spatial_group_globals.used += SPATIAL_SUPERGROUP_RECORD_SIZE;
        spatial_group_globals.storage_offset += align8(sizeof(spatial_supergroup));
    }
}

// Looks for an enemy melee group of the target's team that stands between origin and the target.
// The first match in list order is returned, which need not be the nearest; null means that none
// was found or no target was given.
spatial_group *obstructing_group(world_point2d origin, const spatial_group *target_group, int16_t friendly_team_index)
{
    if (!target_group) return nullptr;
    // This angle and side below both run from a group's centre towards origin, so their difference
    // is the angle between the two groups as seen from origin.
    const int32_t line = arctangent(origin.x - target_group->center.x, origin.y - target_group->center.y);
    const int32_t target_distance = squared_distance(origin, target_group->center);
    for (spatial_group *group = first_spatial_group; group; group = group->next_group) {
        const monster_definition *definition = get_monster_definition(group->monster_type);
        if (!definition || definition->monster_class != _monster_class_melee || group == target_group) continue;
        if (group->team_index == friendly_team_index || teams_are_allied(friendly_team_index, group->team_index))
            continue;
        if (group->team_index != target_group->team_index) continue;
        if (squared_distance(origin, group->center) - group->radius >= target_distance) continue;
        const int32_t side = arctangent(origin.x - group->center.x, origin.y - group->center.y);
        if (angular_difference(line, side) < MINIMUM_OBSTRUCTION_ANGLE) return group;
    }
    return nullptr;
}

int32_t spatial_groups_buffer_used()
{
    return spatial_group_globals.used;
}

// Walks the lists in their order, so a change in the order of groups or members also changes what
// is summed.
uint32_t spatial_groups_checksum()
{
    uint32_t crc;
    crc_new(&crc);
    for (const spatial_group *group = first_spatial_group; group; group = group->next_group) {
        // The fields up to the attacker list: the links are addresses, which differ from machine to machine.
        fold_checksum(&crc, group, offsetof(spatial_group, first_attacker));
        for (const spatial_group_attacker_entry *entry = group->first_attacker; entry; entry = entry->next_attacker)
            fold_checksum(&crc, &entry->monster_index, sizeof(entry->monster_index));
        // The member slots lie behind the record, outside its size, so they are added separately.
        fold_checksum(&crc, spatial_group_monster_indexes(group), 2 * size_t(group->monster_count));
    }
    for (const spatial_supergroup *supergroup = first_spatial_supergroup; supergroup; supergroup = supergroup->next)
        fold_checksum(&crc, supergroup, offsetof(spatial_supergroup, next));
    return crc;
}

} // namespace vesk
