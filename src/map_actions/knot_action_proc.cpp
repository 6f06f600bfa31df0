// knot_action_proc.cpp: "knot": a teleporter of up to five models that brings waves of units onto the map, or, with
// a linked knot, passes whoever stands in either knot to the other.
//
// The knot's run-time state lives in its own action as the internal "#glo" parameter, read at the start of every
// call and written back at its end, so it is saved, restored and replayed with the script. Linked knots read and
// write each other's state inside one call. The state is outside input once a saved game brings it back: a state
// that does not hold together is dropped and the knot is set up again from its fields.

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/world_action_procs.h"
#include "units/monster_entrances.h"
#include "units/monsters.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/objects.h"

namespace vesk {

namespace {

constexpr field_tag _world_knot_field_name_knot_models = make_tag("mode");
constexpr field_tag _world_knot_field_name_knot_model_animations = make_tag("anim");
constexpr field_tag _world_knot_field_name_duration = make_tag("dura");
constexpr field_tag _world_knot_field_name_waves = make_tag("wave");
constexpr field_tag _world_knot_field_activate_on_wave = make_tag("acow");
constexpr field_tag _world_knot_field_name_teleporting_out = make_tag("_out");
constexpr field_tag _world_knot_field_name_next = make_tag("next");
constexpr field_tag _world_knot_field_name_activate_on_teleportation_start = make_tag("strt");
constexpr field_tag _world_knot_field_name_use_bounding_box_for_knot_center = make_tag("knce");
constexpr field_tag _world_knot_field_name_use_bounding_box_for_wave_center = make_tag("wace");
constexpr field_tag _world_knot_field_name_knot_radius = make_tag("radi");
constexpr field_tag _world_knot_field_name_centerpoint = make_tag("cent");
constexpr field_tag _world_knot_field_name_globals = make_tag("#glo");
constexpr field_tag _field_name_subject = make_tag("subj");

constexpr int16_t MAXIMUM_MODELS_PER_WORLD_KNOT = 5;
constexpr int16_t MAXIMUM_WAVES_PER_KNOT = 16;
// Limits one scan of a knot's radius, and so how many units one crossing can take.
constexpr int16_t MAXIMUM_MONSTERS_PER_WORLD_KNOT = 32;
constexpr int32_t MAXIMUM_WAVE_SUBJECTS = MAXIMUM_MONSTERS_PER_MAP;
// Added to a model's own permutation while the knot is at work; going idle returns to the plain
// one.
constexpr int16_t ACTIVE_PERMUTATION_OFFSET = 4;

enum : int16_t { _state_idle, _state_teleporting_in, _state_teleporting_out, NUMBER_OF_KNOT_STATES };

// One container on its way through a knot. The container is an action whose "subj" list names the
// units, and the activation is an action started when a teleport of this container ends. The
// remote knot is the one that gets the container after it has gone out. All three are action
// indexes, not identifiers.
struct wave_data {
    int16_t container_index;
    int16_t activation_index;
    int16_t remote_knot_index;
};
static_assert(sizeof(wave_data) == 6);

// Stored whole as the "#glo" characters, in host order: it never leaves the machine except inside a saved game of
// the same build. Its size is part of that stored form.
struct world_knot_globals {
    int16_t state;
    int16_t action_index;
    world_point2d center;
    world_distance radius;
    // Read while the knot is idle to choose the next step: true looks for units to exchange with
    // the linked knot, false brings in the next queued wave.
    boolean teleporting_out;
    // Game time at which the present state was entered; the teleport's end is measured from it.
    int32_t ticks_at_last_transition_state;
    int32_t duration;
    int32_t model_count;
    int16_t model_indexes[MAXIMUM_MODELS_PER_WORLD_KNOT];
    // The models' permutations as found at set-up. Both looks are worked out from these, so
    // repeated teleports do not add up.
    int16_t initial_model_permutation[MAXIMUM_MODELS_PER_WORLD_KNOT];
    int16_t teleport_in_action_index;
    // A queue whose front entry is the teleport in progress. It stays at the front until the
    // duration has passed, so that the end of the teleport can still find it.
    wave_data waves[MAXIMUM_WAVES_PER_KNOT];
    int16_t wave_container_count;
    // Containers ready for reuse. A linked knot takes one to hold departing units, and each
    // arrival puts one back.
    wave_data free_waves[MAXIMUM_WAVES_PER_KNOT];
    int16_t free_wave_container_count;
    int16_t next_world_knot_index;
    boolean use_bounding_box_for_knot_center;
    boolean use_bounding_box_for_wave_center;
};
static_assert(sizeof(world_knot_globals) == 260);

// Checks the range only. An index in range may still belong to no action, which is why the users
// of a container also test get_map_action.
bool action_index_is_valid(int16_t index, bool none_allowed)
{
    return (none_allowed && index == NONE) || (index >= 0 && index < MAXIMUM_MAP_ACTIONS_PER_MAP);
}

bool wave_list_is_valid(const wave_data *waves, int16_t count)
{
    // The count must be tested first, since it bounds the loop over a fixed array of sixteen.
    if (count < 0 || count > MAXIMUM_WAVES_PER_KNOT) return false;
    for (int16_t i = 0; i < count; ++i) {
        if (!action_index_is_valid(waves[i].container_index, true)
            || !action_index_is_valid(waves[i].activation_index, true)
            || !action_index_is_valid(waves[i].remote_knot_index, true))
            return false;
    }
    return true;
}

// The stored state, when it holds together.
bool read_knot_globals(int16_t action_index, world_knot_globals *globals)
{
    // The caller's structure may have been filled even when the result is false, so its contents
    // count only on true.
    if (!get_map_action_structure(action_index, _world_knot_field_name_globals, sizeof(*globals), globals))
        return false;
    return globals->state >= 0 && globals->state < NUMBER_OF_KNOT_STATES && globals->model_count >= 0
        && globals->model_count <= MAXIMUM_MODELS_PER_WORLD_KNOT && action_index_is_valid(globals->action_index, false)
        && action_index_is_valid(globals->teleport_in_action_index, true)
        && action_index_is_valid(globals->next_world_knot_index, true)
        && wave_list_is_valid(globals->waves, globals->wave_container_count)
        && wave_list_is_valid(globals->free_waves, globals->free_wave_container_count);
}

void write_knot_globals(int16_t action_index, const world_knot_globals *globals)
{
    set_unique_map_action_parameter(action_index, _world_knot_field_name_globals, _parameter_character,
        int16_t(sizeof(*globals)), globals);
}

const char *knot_state_name(int16_t state)
{
    switch (state) {
    case _state_idle: return "idle";
    case _state_teleporting_in: return "teleporting in";
    case _state_teleporting_out: return "teleporting out";
    default: return "<unknown>";
    }
}

void remove_first_wave(wave_data *waves, int16_t *count)
{
    if (*count <= 0) return;
    // The ranges overlap, hence memmove. Order is kept: with three waves, two records move down
    // and the count becomes 2. An empty list is left alone.
    memmove(waves, waves + 1, sizeof(wave_data) * size_t(*count - 1));
    --*count;
}

// A full list refuses the wave and stays unchanged; the caller must then decide where the
// container goes.
bool append_wave(wave_data *waves, int16_t *count, const wave_data &wave)
{
    if (*count >= MAXIMUM_WAVES_PER_KNOT) return false;
    waves[(*count)++] = wave;
    return true;
}

void start_models_effect(const world_knot_globals *globals, int16_t offset, int32_t duration)
{
    for (int32_t i = 0; i < globals->model_count; ++i) {
        new_model_effect_data data = {};
        // A model found with permutation 2 is shown with 6 during a teleport and goes back to 2
        // when idle.
        data.new_permutation = globals->initial_model_permutation[i] + offset;
        data.duration = int16_t(duration);
        new_model_effect(globals->model_indexes[i], NONE, &data);
    }
}

// The wave's listed identifiers; 0 when the container or its list is missing.
int32_t wave_subjects(int16_t container_index, int16_t *identifiers)
{
    if (container_index == NONE || !get_map_action(container_index)) return 0;
    // The identifiers buffer must have room for MAXIMUM_WAVE_SUBJECTS entries. A negative result
    // is turned into 0, so callers need to test only for an empty wave.
    return std::max<int32_t>(0,
        get_combined_map_action_parameter(container_index, _field_name_subject, _parameter_monster_identifier,
            identifiers, MAXIMUM_WAVE_SUBJECTS));
}

} // namespace

// Finds the middle of the points and returns their farthest reach from it along one axis, not the
// straight-line distance. For points at x 0, 10 and 100 on one row the mean gives centre 36 and
// reach 64, while the bounding box gives 50 and 50. No points give centre (-1, -1) and reach 0,
// and a single point also has reach 0.
world_distance get_centerpoint_of_points(int32_t count, const world_point2d *points, world_point2d *center,
    bool use_bounding_box)
{
    if (count <= 0) {
        *center = {-1, -1};
        return 0;
    }
    int32_t min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
    // Summed in 64 bits so that many large coordinates cannot overflow before the division.
    int64_t sum_x = 0, sum_y = 0;
    for (int32_t i = 0; i < count; ++i) {
        min_x = std::min(min_x, points[i].x);
        max_x = std::max(max_x, points[i].x);
        min_y = std::min(min_y, points[i].y);
        max_y = std::max(max_y, points[i].y);
        sum_x += points[i].x;
        sum_y += points[i].y;
    }
    if (use_bounding_box) {
        *center = {int32_t((int64_t(min_x) + max_x) / 2), int32_t((int64_t(min_y) + max_y) / 2)};
        return std::max(center->x - min_x, center->y - min_y);
    }
    *center = {int32_t(sum_x / count), int32_t(sum_y / count)};
    return std::max({max_x - center->x, center->x - min_x, center->y - min_y, max_y - center->y});
}

// Lists units with a visible object strictly inside the circle, in index order, and stops at 32;
// the buffer must hold that many. A radius of 0 finds nobody, so a knot with a single model needs
// the "radi" field before it can notice units.
int32_t get_monster_identifiers_inside_radius(const world_point2d *center, world_distance radius, int16_t *identifiers)
{
    int32_t count = 0;
    for (int32_t i = 0; i < monster_data_globals.count && count < MAXIMUM_MONSTERS_PER_WORLD_KNOT; ++i) {
        const monster_data *monster = try_and_get_monster_data(int16_t(i));
        const object_data *object = monster ? try_and_get_object_data(monster->object_index) : nullptr;
        if (!object || (object->flags & _object_is_invisible_flag)) continue;
        int64_t dx = int64_t(object->location.position.x) - center->x;
        int64_t dy = int64_t(object->location.position.y) - center->y;
        // The tests on each axis come first: they cut off far units cheaply and keep the squares
        // small enough for 64 bits.
        if (dx < radius && -dx < radius && dy < radius && -dy < radius && dx * dx + dy * dy < int64_t(radius) * radius)
            identifiers[count++] = monster->identifier;
    }
    return count;
}

namespace {

// Carries out the work of entering a state and then records the state and the time. The teleport
// cases use the front of the wave queue but do not remove it; the proc does that when the duration
// ends. A break on a missing or empty wave still reaches the state change below, so a wave without
// units takes its full duration and then makes way for the next one.
void set_knot_action_state(world_knot_globals *globals, int16_t state)
{
    int16_t identifiers[MAXIMUM_WAVE_SUBJECTS];
    switch (state) {
    case _state_teleporting_in: {
        if (!VESK_CHECK(_assertion_plain, globals->wave_container_count > 0, "globals->wave_container_count>0",
                nullptr))
            break;
        int16_t container = globals->waves[0].container_index;
        if (container == NONE) {
            map_action_error(globals->action_index, "wave didn't have a subj field!");
            break;
        }
        int32_t count = wave_subjects(container, identifiers);
        if (count == 0) {
            map_action_error(globals->action_index, "wave has no monsters!");
            break;
        }
        static world_point2d points[MAXIMUM_WAVE_SUBJECTS];
        int32_t point_count = 0;
        for (int32_t i = 0; i < count; ++i) {
            // A unit is placed by its marker until it has a data index, and by its object from
            // then on. Entries that resolve to neither are left out of the centre, and the second
            // loop skips them in the same way.
            const marker_data *marker = get_marker_by_identifier(_marker_monster, identifiers[i]);
            if (!marker) continue;
            if (marker->data_index == NONE) {
                points[point_count++] = {marker->location.position.x, marker->location.position.y};
            } else if (const monster_data *monster = try_and_get_monster_data(marker->data_index)) {
                const object_data *object = get_object_data(monster->object_index);
                points[point_count++] = {object->location.position.x, object->location.position.y};
            }
        }
        world_point2d wave_center;
        get_centerpoint_of_points(point_count, points, &wave_center, globals->use_bounding_box_for_wave_center);
        // Subtracting this offset moves the whole wave onto the knot and keeps its formation: with
        // the wave centred on (5000, 3000) and the knot on (2000, 1000), a unit at (5100, 2900)
        // lands at (2100, 900).
        const int32_t dx = wave_center.x - globals->center.x, dy = wave_center.y - globals->center.y;
        bool handled = false;
        for (int32_t i = 0; i < count; ++i) {
            marker_data *marker = get_marker_by_identifier(_marker_monster, identifiers[i]);
            if (!marker) continue;
            if (marker->data_index == NONE) {
                marker->location.position.x -= dx;
                marker->location.position.y -= dy;
            } else if (const monster_data *monster = try_and_get_monster_data(marker->data_index)) {
                object_data *object = get_object_data(monster->object_index);
                // The object is taken off the mesh before its position changes and put back
                // afterwards, so that the mesh does not hold it under its old place.
                disconnect_object_from_mesh(monster->object_index);
                object->location.position.x -= dx;
                object->location.position.y -= dy;
                reconnect_object_to_mesh(monster->object_index);
            } else {
                continue;
            }
            // Comes after the move, so that the unit appears at the knot and not where it was
            // placed before.
            make_monster_visible(identifiers[i], _monster_entrance_world_knot);
            handled = true;
        }
        // The models light up only if at least one unit was brought in.
        if (handled) start_models_effect(globals, ACTIVE_PERMUTATION_OFFSET, globals->duration);
        break;
    }
    case _state_teleporting_out: {
        if (!VESK_CHECK(_assertion_plain, globals->wave_container_count > 0, "globals->wave_container_count>0",
                nullptr))
            break;
        int32_t count = wave_subjects(globals->waves[0].container_index, identifiers);
        // In an exchange one side may be empty. It skips the effect but still changes state, so
        // that both knots run through the same duration.
        if (count == 0) break;
        for (int32_t i = 0; i < count; ++i) make_monster_invisible(identifiers[i], _monster_exit_world_knot);
        start_models_effect(globals, ACTIVE_PERMUTATION_OFFSET, globals->duration);
        break;
    }
    // Puts the models back to their original permutations, with an effect duration of 1.
    case _state_idle: start_models_effect(globals, 0, 1); break;
    default: break;
    }
    globals->state = state;
    globals->ticks_at_last_transition_state = game_.game_time;
    map_action_debug(globals->action_index, "state set to: %s", knot_state_name(state));
}

// The set-up from the action's fields; the message of a failure, null on success.
const char *set_up_knot(int16_t action_index, world_knot_globals *globals)
{
    *globals = {};
    int16_t identifiers[MAXIMUM_MODELS_PER_WORLD_KNOT], indexes[MAXIMUM_MODELS_PER_WORLD_KNOT];
    int32_t count = get_combined_map_action_parameter(action_index, _world_knot_field_name_knot_models,
        _parameter_model_identifier, identifiers, MAXIMUM_MODELS_PER_WORLD_KNOT);
    if (count > 0) count = model_identifiers_to_model_indexes(identifiers, indexes, int16_t(count));
    for (int32_t i = 0; i < count; ++i) globals->model_indexes[globals->model_count++] = indexes[i];
    count = get_combined_map_action_parameter(action_index, _world_knot_field_name_knot_model_animations,
        _parameter_model_animation_identifier, identifiers, MAXIMUM_MODELS_PER_WORLD_KNOT);
    if (count > 0) count = model_animation_identifiers_to_model_animation_indexes(identifiers, indexes, int16_t(count));
    // Only the first five models: the knot's lists hold no more.
    for (int32_t i = 0; i < count && globals->model_count < MAXIMUM_MODELS_PER_WORLD_KNOT; ++i) {
        // An animation stands for the model it shows at set-up; later frames are not followed.
        int16_t model = get_model_animation_current_model(indexes[i]);
        if (model != NONE) globals->model_indexes[globals->model_count++] = model;
    }
    // Leaves before any centre is worked out, since a knot without models has no place of its own.
    if (globals->model_count == 0) return "no models!";

    world_point2d centers[MAXIMUM_MODELS_PER_WORLD_KNOT];
    for (int32_t i = 0; i < globals->model_count; ++i) {
        get_model_centerpoint(globals->model_indexes[i], &centers[i]);
        const model_data *model = get_model(globals->model_indexes[i]);
        // Read before any effect of this set-up has started, as this is the look the knot returns
        // to when idle.
        globals->initial_model_permutation[i] = model ? model->model_permutation : int16_t(0);
    }

    globals->use_bounding_box_for_knot_center = map_action_has_flag(action_index,
        _world_knot_field_name_use_bounding_box_for_knot_center);
    globals->use_bounding_box_for_wave_center = map_action_has_flag(action_index,
        _world_knot_field_name_use_bounding_box_for_wave_center);
    globals->action_index = action_index;
    globals->radius = get_centerpoint_of_points(globals->model_count, centers, &globals->center,
        globals->use_bounding_box_for_knot_center);
    globals->state = _state_idle;
    int32_t radius;
    // The radius and centre taken from the models are defaults; either field, if present, replaces
    // its value independently of the other.
    if (get_indexed_long_integer_parameter(action_index, _world_knot_field_name_knot_radius, _parameter_world_distance,
            &radius, 0))
        globals->radius = radius;
    world_point2d center;
    if (get_indexed_world_point2d_parameter(action_index, _world_knot_field_name_centerpoint, &center, 0))
        globals->center = center;

    // At this point it holds only the action's own flag, and the check for a missing wave list
    // below relies on that. A link forces it to true only at the end, so a linked knot without the
    // flag still has to list containers.
    globals->teleporting_out = map_action_has_flag(action_index, _world_knot_field_name_teleporting_out);
    int16_t next;
    globals->next_world_knot_index = get_indexed_short_integer_parameter(action_index, _world_knot_field_name_next,
                                         _parameter_action_identifier, &next, 0)
        ? action_identifier_to_action_index(next)
        : int16_t(NONE);

    const char *failure = nullptr;
    map_action_parameter waves;
    if (get_map_action_parameter(&waves, action_index, _return_empty_arrays_flag, _world_knot_field_name_waves,
            _parameter_action_identifier)) {
        for (int16_t i = 0; i < waves.count; ++i) {
            int16_t container;
            if (!get_indexed_short_integer_parameter(action_index, _world_knot_field_name_waves,
                    _parameter_action_identifier, &container, i))
                break;
            int16_t container_index = action_identifier_to_action_index(container);
            // Skipping an unknown container does not upset the pairing, because the activation is
            // looked up by the same index i and not by the number of waves kept.
            if (container_index == NONE) continue;
            int16_t activation;
            // The remote knot is only a placeholder here; load_free_container fills it in before a
            // linked knot queues the container.
            wave_data wave = {container_index,
                get_indexed_short_integer_parameter(action_index, _world_knot_field_activate_on_wave,
                    _parameter_action_identifier, &activation, i)
                    ? action_identifier_to_action_index(activation)
                    : int16_t(NONE),
                0};
            // Only the first sixteen: the lists hold no more.
            if (globals->next_world_knot_index == NONE) {
                append_wave(globals->waves, &globals->wave_container_count, wave);
            } else {
                append_wave(globals->free_waves, &globals->free_wave_container_count, wave);
            }
        }
    } else if (!globals->teleporting_out) {
        failure = "nothing to bring in!";
    }

    int32_t seconds;
    if (get_indexed_long_integer_parameter(action_index, _world_knot_field_name_duration, _parameter_fixed, &seconds,
            0)) {
        // The field is fixed point: 1.5 becomes one and a half times TICKS_PER_SECOND, with any
        // fraction of a tick cut off. The product is formed in 64 bits because it can exceed 32
        // before the division.
        globals->duration = int32_t(int64_t(seconds) * TICKS_PER_SECOND / FIXED_ONE);
        globals->ticks_at_last_transition_state = 0;
    } else {
        // Replaces an earlier "nothing to bring in!", so only one message is reported when both
        // fields are missing.
        failure = "no duration";
    }

    int16_t start;
    globals->teleport_in_action_index = get_indexed_short_integer_parameter(action_index,
                                            _world_knot_field_name_activate_on_teleportation_start,
                                            _parameter_action_identifier, &start, 0)
        ? action_identifier_to_action_index(start)
        : int16_t(NONE);
    // A linked knot begins by looking for units to send; it brings units in only after it has sent
    // a container out.
    if (globals->next_world_knot_index != NONE) globals->teleporting_out = true;
    return failure;
}

// Fills this knot's first free container with the units standing in it and queues it to go out to `remote`.
void load_free_container(world_knot_globals *globals, const int16_t *identifiers, int32_t count)
{
    // Callers must make sure that the free list is not empty and that the wave queue has room. The
    // entry is copied because removing it shifts the list.
    wave_data wave = globals->free_waves[0];
    int16_t container = wave.container_index;
    if (get_map_action(container)) {
        map_action_parameter parameter;
        // Removes every "subj" field of the container, also empty ones, and leaves links
        // unresolved so that a link itself is deleted and not what it leads to. wave_subjects
        // combines these fields, so a leftover would send units of an earlier trip along with the
        // new ones.
        while (get_map_action_parameter(&parameter, container, _dont_resolve_links_flag | _return_empty_arrays_flag,
            _field_name_subject, _parameter_monster_identifier)) {
            delete_map_action_parameter(&parameter);
        }
        if (new_map_action_parameter(&parameter, container, _field_name_subject, _parameter_monster_identifier))
            append_to_map_action_parameter(&parameter, int16_t(count), identifiers);
    }
    // Queued even if the count is 0 or the container's action is gone: the other knot still
    // receives a container in return for its own.
    wave.remote_knot_index = globals->next_world_knot_index;
    append_wave(globals->waves, &globals->wave_container_count, wave);
    remove_first_wave(globals->free_waves, &globals->free_wave_container_count);
}

} // namespace

// Advances the knot by at most one step per call. An unlinked knot alternates between idle and
// teleporting in until its waves run out. A linked knot goes from idle to teleporting out, idle,
// teleporting in and back, and whichever of the pair first sees units in either circle starts
// both. Each knot ends its own teleport in its own call.
uint32_t world_knot_action_proc(int16_t action_index)
{
    world_knot_globals globals;
    if (!read_knot_globals(action_index, &globals)) {
        if (const char *failure = set_up_knot(action_index, &globals)) {
            map_action_error(action_index, "%s", failure);
            map_action_debug(action_index, "unable to initialize globals!");
            // Returns without storing anything, so a failed knot leaves no half-built state
            // behind.
            return _map_action_proc_deactivate_flag;
        }
        map_action_debug(action_index, "initialized");
    }

    uint32_t result = 0;
    const bool was_idle = globals.state == _state_idle;
    // Strictly greater: a teleport of 60 ticks entered at time 100 is still running at 160 and
    // ends at the first call from 161 on.
    const bool duration_passed = game_.game_time - globals.ticks_at_last_transition_state > globals.duration;
    switch (globals.state) {
    case _state_teleporting_in:
        if (duration_passed) {
            if (globals.wave_container_count > 0) {
                // A copy is needed because removing the front entry overwrites it.
                const wave_data wave = globals.waves[0];
                if (wave.activation_index != NONE) activate_map_action(wave.activation_index);
                append_wave(globals.free_waves, &globals.free_wave_container_count, wave);
                remove_first_wave(globals.waves, &globals.wave_container_count);
            }
            set_knot_action_state(&globals, _state_idle);
            // After an arrival a linked knot turns round and looks for units to send again.
            if (globals.next_world_knot_index != NONE) globals.teleporting_out = true;
        }
        break;
    case _state_teleporting_out:
        if (duration_passed) {
            if (globals.wave_container_count > 0) {
                const wave_data wave = globals.waves[0];
                if (wave.activation_index != NONE) activate_map_action(wave.activation_index);
                // The container joins the back of the other knot's queue, behind that knot's own
                // outgoing one. With queues [a] and [b], the first knot to finish leaves [] and
                // [b, a]; when the second finishes, they are [b] and [a], and each knot then
                // brings in what the other sent.
                world_knot_globals remote;
                bool passed = false;
                // The knot's own index is excluded because a write to its own record here would be
                // lost when the local copy is stored at the end of the call.
                if (wave.remote_knot_index != NONE && wave.remote_knot_index != action_index
                    && read_knot_globals(wave.remote_knot_index, &remote)) {
                    passed = append_wave(remote.waves, &remote.wave_container_count, wave);
                    if (passed) write_knot_globals(wave.remote_knot_index, &remote);
                }
                // If the other knot cannot take the container, it goes back to this knot's free
                // list.
                if (!passed) append_wave(globals.free_waves, &globals.free_wave_container_count, wave);
                remove_first_wave(globals.waves, &globals.wave_container_count);
            }
            // The next idle step is now to bring in what the other knot passes over.
            globals.teleporting_out = false;
            set_knot_action_state(&globals, _state_idle);
        }
        break;
    case _state_idle: break;
    default: VESK_CHECK(_assertion_halt, false, "halt", nullptr); break;
    }

    // A teleport that ends in this call leaves the next step to the next call.
    if (was_idle) {
        if (globals.teleporting_out) {
            int16_t next = globals.next_world_knot_index;
            world_knot_globals remote;
            // The exchange waits until the other knot has stored a valid state of its own, which
            // it does in its first call.
            if (next != NONE && next != action_index && read_knot_globals(next, &remote)) {
                // Each wave list takes its own container going out and then the other knot's coming in: both
                // must have room for the two, so that no unit is sent out to a full list and left off the map.
                if (remote.state == _state_idle && globals.free_wave_container_count > 0
                    && remote.free_wave_container_count > 0
                    && globals.wave_container_count <= MAXIMUM_WAVES_PER_KNOT - 2
                    && remote.wave_container_count <= MAXIMUM_WAVES_PER_KNOT - 2) {
                    int16_t here[MAXIMUM_MONSTERS_PER_WORLD_KNOT], there[MAXIMUM_MONSTERS_PER_WORLD_KNOT];
                    // Both circles are scanned before either knot changes state, because
                    // teleporting out makes units invisible and the scan skips those.
                    int32_t c = get_monster_identifiers_inside_radius(&globals.center, globals.radius, here);
                    int32_t d = get_monster_identifiers_inside_radius(&remote.center, remote.radius, there);
                    // One unit on either side is enough. Both knots then send a container,
                    // possibly an empty one, so each gives one and gets one.
                    if (c + d > 0) {
                        load_free_container(&globals, here, c);
                        load_free_container(&remote, there, d);
                        set_knot_action_state(&globals, _state_teleporting_out);
                        set_knot_action_state(&remote, _state_teleporting_out);
                    }
                }
                // The changes to the other knot were made in a local copy and take effect only
                // through this write.
                write_knot_globals(next, &remote);
            }
        } else if (globals.wave_container_count == 0) {
            map_action_debug(action_index, "no more waves to bring in (success)");
            // Only an unlinked knot is finished when its queue is empty. A linked one stays active
            // here until the other knot passes a container over.
            if (globals.next_world_knot_index == NONE)
                result = _map_action_proc_succeeded_flag | _map_action_proc_deactivate_flag;
        } else {
            int16_t inside[MAXIMUM_MONSTERS_PER_WORLD_KNOT];
            // Waits until no visible unit stands inside the radius, so that the wave does not
            // arrive on top of one.
            if (get_monster_identifiers_inside_radius(&globals.center, globals.radius, inside) == 0) {
                set_knot_action_state(&globals, _state_teleporting_in);
                if (globals.teleport_in_action_index != NONE) trigger_map_action(globals.teleport_in_action_index);
            }
        }
    }

    // The last write wins: whatever else stored this knot's state during the call is replaced by
    // the local copy.
    write_knot_globals(action_index, &globals);
    return result;
}

} // namespace vesk
