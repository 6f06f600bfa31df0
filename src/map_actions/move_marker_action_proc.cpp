// move_marker_action_proc.cpp: "moma": units moved by script: the markers of units still to come placed beside a
// team's main force, a group shifted onto a destination, or units put in the places of others.

#include <algorithm>

#include "interface/selection.h"
#include "map_actions/map_actions.h"
#include "map_actions/spatial_groups.h"
#include "map_actions/world_action_procs.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk {

namespace {

// The subjects are needed by all three modes; the other tags select one, tried in the order team,
// destination, target.
constexpr field_tag _move_marker_subject = make_tag("subj");
constexpr field_tag _move_marker_team = make_tag("team");
constexpr field_tag _move_marker_destination = make_tag("dest");
constexpr field_tag _move_marker_target = make_tag("targ");

// Rings 0 to 19 are searched, ring 0 being the starting cell itself.
constexpr int32_t MAXIMUM_RADIUS_TO_SCAN = 20;
constexpr int32_t MAXIMUM_SUBJECTS = MAXIMUM_MONSTERS_PER_MAP;
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;

// Walks the chain of objects linked from the cell. A position off the mesh or a cell with a model
// is refused, and so is a visible solid object; invisible solid ones do not block.
bool cell_is_free(int32_t x, int32_t y)
{
    const mesh_cell *cell = get_mesh_cell(x, y);
    if (!cell || cell->model_index != NONE) return false;
    for (int16_t index = cell->first_object_index; index != NONE;) {
        const object_data *object = try_and_get_object_data(index);
        // An index that yields no object ends the walk, as there is no next link to follow; the
        // cell is then judged by the objects seen so far.
        if (!object) break;
        if ((object->flags & _object_is_solid_flag) && !(object->flags & _object_is_invisible_flag)) return false;
        index = object->next_object_index;
    }
    return true;
}

// The first free cell of the rings round (cx, cy), and its ring; false for none.
bool find_free_cell(int32_t cx, int32_t cy, int32_t *x, int32_t *y, int32_t *ring)
{
    const int32_t last_x = mesh_globals.mesh_width - 1, last_y = mesh_globals.mesh_height - 1;
    for (int32_t r = 0; r < MAXIMUM_RADIUS_TO_SCAN; ++r) {
        // Clamping folds the part of a ring beyond the map onto its border: from column 1, ring 3
        // has its left side at column 0. Border cells may therefore be tested again on later
        // rings.
        int32_t left = std::clamp(cx - r, 0, last_x), right = std::clamp(cx + r, 0, last_x);
        int32_t top = std::clamp(cy - r, 0, last_y), bottom = std::clamp(cy + r, 0, last_y);
        *ring = r;
        // The side columns go before the top and bottom rows, and left before right, which settles
        // the choice when a ring has several free cells.
        for (int32_t j = top; j <= bottom; ++j) {
            if (cell_is_free(left, j)) return *x = left, *y = j, true;
            if (cell_is_free(right, j)) return *x = right, *y = j, true;
        }
        for (int32_t i = left; i <= right; ++i) {
            if (cell_is_free(i, top)) return *x = i, *y = top, true;
            if (cell_is_free(i, bottom)) return *x = i, *y = bottom, true;
        }
    }
    // The ring is then 19, and x and y have not been set.
    return false;
}

// Puts all the given markers on one spot by the team's largest group, turned toward that group. It
// edits markers and not units, so it serves monsters that are not on the map yet.
void move_markers_next_to_main_force(const int16_t *identifiers, int32_t count, int32_t team)
{
    const spatial_supergroup *largest = nullptr;
    // The strict comparison keeps the earlier group in the list when two are equally large.
    for (const spatial_supergroup *s = first_spatial_supergroup; s; s = s->next)
        if (s->team_index == team && (!largest || s->monster_count > largest->monster_count)) largest = s;
    // A team without a group has no main force to stand beside, so the markers stay where they
    // were.
    if (!largest) return;
    const world_point2d force = largest->center;
    // Kept when no suitable cell is found: the markers then land on the group's center.
    world_point2d destination = force;
    int32_t x, y, ring;
    // A cell found on the last ring counts as none found.
    if (find_free_cell(force.x >> WORLD_FRACTIONAL_BITS, force.y >> WORLD_FRACTIONAL_BITS, &x, &y, &ring)
        && ring < MAXIMUM_RADIUS_TO_SCAN - 1)
        destination = {x * WORLD_ONE + WORLD_ONE / 2, y * WORLD_ONE + WORLD_ONE / 2};
    const int16_t z = get_mesh_height(&force, _land_height);
    // The difference runs from the destination to the force, which makes the markers face the
    // group.
    const angle facing = angle(arctangent(force.x - destination.x, force.y - destination.y));
    for (int32_t i = 0; i < count; ++i) {
        marker_data *marker = get_marker_by_identifier(_marker_monster, identifiers[i]);
        if (!marker) continue;
        marker->location.position = {destination.x, destination.y, z};
        marker->location.yaw = facing;
    }
}

// The object leaves the mesh before its position changes and is entered again afterwards, because
// the cells keep linked lists of their objects. Changing the position first would leave it listed
// under a cell it no longer stands in. The yaw is kept.
void move_object_to(int16_t object_index, world_point2d position)
{
    object_data *object = get_object_data(object_index);
    disconnect_object_from_mesh(object_index);
    object->location.position.x = position.x;
    object->location.position.y = position.y;
    object->location.position.z = get_mesh_height(&position, _land_height);
    reconnect_object_to_mesh(object_index);
}

void take_place_of(int16_t subject_index, int16_t target_index)
{
    monster_data *subject = get_monster_data(subject_index);
    monster_data *target = get_monster_data(target_index);
    object_data *s = get_object_data(subject->object_index);
    const object_data *t = get_object_data(target->object_index);
    remove_monster_index_from_current_selections(subject_index);
    // The same order as in move_object_to: out of the mesh, new location, back in.
    disconnect_object_from_mesh(subject->object_index);
    s->location = t->location;
    reconnect_object_to_mesh(subject->object_index);

    s->vitality = t->vitality;
    s->maximum_vitality = t->maximum_vitality;
    s->scale = t->scale;
    s->radius = t->radius;
    s->height0 = t->height0;
    s->height1 = t->height1;
    s->shape_collection_index = t->shape_collection_index;
    s->shape_sequence_index = t->shape_sequence_index;
    s->color_table_index = t->color_table_index;
    // Copied only for gameplay versions up to this one; above it the subject keeps its own
    // permutation.
    if (!gameplay_version_above(GAMEPLAY_VERSION_172)) s->color_table_permutation = t->color_table_permutation;
    s->shape_frame_index = t->shape_frame_index;
    s->shape_phase = t->shape_phase;
    s->shape_ticks_per_frame = t->shape_ticks_per_frame;
    s->shape_view_index = t->shape_view_index;

    subject->battles_survived = target->battles_survived;
    subject->original_name_string_index = target->original_name_string_index;
    subject->cell_impassability_flags = target->cell_impassability_flags;
    subject->ammunition_count = target->ammunition_count;
    subject->experience = target->experience;
    // The name as a bounded, terminated copy: the target's may come from a film or a saved game.
    for (int32_t i = 0; i < MAXIMUM_MONSTER_NAME_LENGTH + 1; ++i) subject->name[i] = target->name[i];
    subject->name[MAXIMUM_MONSTER_NAME_LENGTH] = 0;
    // The record is handed over rather than duplicated, so the target starts again from zero.
    target->battles_survived = 0;
    target->experience = 0;
}

} // namespace

// Runs the first mode whose parameter is present, so a team given together with a destination
// ignores the destination. It reports success in every case, even when nothing was moved.
uint32_t move_marker_action_proc(int16_t action_index)
{
    // Static buffers keep their contents between calls, so only the entries counted in this call
    // may be read.
    static int16_t identifiers[MAXIMUM_SUBJECTS], subjects[MAXIMUM_SUBJECTS];
    static int16_t target_identifiers[MAXIMUM_SUBJECTS], targets[MAXIMUM_SUBJECTS];
    int32_t count = get_combined_map_action_parameter(action_index, _move_marker_subject, _parameter_monster_identifier,
        identifiers, MAXIMUM_SUBJECTS);
    if (count <= 0) return SUCCEEDED;

    int32_t team;
    if (get_indexed_long_integer_parameter(action_index, _move_marker_team, _parameter_integer, &team, 0)) {
        move_markers_next_to_main_force(identifiers, count, team);
        return SUCCEEDED;
    }

    world_point2d destination;
    if (get_indexed_world_point2d_parameter(action_index, _move_marker_destination, &destination, 0)) {
        // From here on n counts the monsters found, and the identifier count no longer applies to
        // the index array.
        int32_t n = monster_identifiers_to_monster_indexes(identifiers, subjects, count);
        if (n <= 0) return SUCCEEDED;
        world_point2d center;
        // Taken once before the first move, so that all units shift by the same amount and keep
        // their formation. With the center at (10, 10) and the destination at (50, 30), a unit at
        // (12, 9) goes to (52, 29).
        get_centerpoint_of_monster_indexes(int16_t(n), subjects, &center);
        for (int32_t i = 0; i < n; ++i) {
            remove_monster_index_from_current_selections(subjects[i]);
            const monster_data *monster = get_monster_data(subjects[i]);
            const object_data *object = get_object_data(monster->object_index);
            move_object_to(monster->object_index,
                {object->location.position.x + destination.x - center.x,
                    object->location.position.y + destination.y - center.y});
        }
        return SUCCEEDED;
    }

    int32_t target_count = get_combined_map_action_parameter(action_index, _move_marker_target,
        _parameter_monster_identifier, target_identifiers, MAXIMUM_SUBJECTS);
    int32_t n = monster_identifiers_to_monster_indexes(identifiers, subjects, count);
    // Without targets the count is 0 and the loop below does nothing.
    int32_t m = target_count > 0 ? monster_identifiers_to_monster_indexes(target_identifiers, targets, target_count)
                                 : 0;
    // Pairs the two lists by position and stops at the shorter one: with five subjects and three
    // targets, the last two subjects stay as they are.
    for (int32_t i = 0; i < std::min(n, m); ++i) take_place_of(subjects[i], targets[i]);
    return SUCCEEDED;
}

} // namespace vesk
