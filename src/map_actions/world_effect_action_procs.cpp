// world_effect_action_procs.cpp: "part", "ligh", "mece", "anim", "moef" and "obco": the script's hand on the weather,
// lightning, terrain cells, model animations and effects and the items lying on the map.
//
// Everything here changes state every machine simulates, so the only randomness is vesk_random and the order in
// which cells, animations and objects are visited is part of the game.

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/world_action_procs.h"
#include "sound/sound_manager.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/particle_systems.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

// Turns script actions into direct changes to the shared simulation. Each procedure takes an
// action index, pulls its parameters and flags out of that action by tag, gathers its targets into
// a bounded array, then applies the requested changes in a fixed order. The result tells the
// script whether the action counts as succeeded; the lightning and model effect procedures return
// 0 on every path, even after creating something. Parameters are read through the small helpers
// below, and nothing is kept between calls except a scratch list that is refilled on each use.
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;
// Sizes both arrays in the lightning procedure and is also passed as the limit of the parameter
// read, so the two must stay the same.
constexpr int32_t MAXIMUM_SUBJECTS = MAXIMUM_MONSTERS_PER_MAP;
constexpr int16_t MAXIMUM_MODEL_ANIMATIONS_PER_ACTION = 32;

constexpr field_tag _particle_system_switch = make_tag("swit");
constexpr field_tag _particle_system_multiplier = make_tag("mult");
// Shared by two procedures that read it with different parameter types: monster identifiers for
// lightning, model animation identifiers for the animation action.
constexpr field_tag _field_name_subject = make_tag("subj");
constexpr field_tag _lightning_sound_source = make_tag("soun");
constexpr field_tag _lightning_radius = make_tag("radi");
constexpr field_tag _lightning_projectile = make_tag("proj");
constexpr field_tag _mesh_cell_points = make_tag("pnts");
constexpr field_tag _mesh_cell_kill = make_tag("kill");
constexpr field_tag _mesh_cell_terrain_type = make_tag("teco");
constexpr field_tag _animation_frame_greater = make_tag("___>");
constexpr field_tag _animation_frame_less = make_tag("___<");
constexpr field_tag _animation_frame_equal = make_tag("___=");
constexpr field_tag _animation_back_and_forth = make_tag("back");
constexpr field_tag _animation_cycle = make_tag("cycl");
constexpr field_tag _animation_start_forward = make_tag("stfo");
constexpr field_tag _animation_start_backward = make_tag("stba");
constexpr field_tag _animation_reset = make_tag("rese");
constexpr field_tag _animation_advance = make_tag("adva");
constexpr field_tag _animation_stop = make_tag("stop");
constexpr field_tag _model_effect_model = make_tag("mode");
constexpr field_tag _model_effect_animation = make_tag("anim");
constexpr field_tag _model_effect_duration = make_tag("dura");
constexpr field_tag _model_effect_delta_yaw = make_tag("dyaw");
constexpr field_tag _model_effect_delta_pitch = make_tag("dpit");
constexpr field_tag _model_effect_new_permutation = make_tag("newp");
constexpr field_tag _model_effect_set_permutation = make_tag("perm");
constexpr field_tag _model_effect_fade_in = make_tag("fain");
constexpr field_tag _model_effect_fade_out = make_tag("faou");
constexpr field_tag _model_effect_delete = make_tag("dele");
constexpr field_tag _model_effect_permutation_only = make_tag("peon");
constexpr field_tag _model_effect_material = make_tag("mate");
constexpr field_tag _model_effect_material_final_opacity = make_tag("mafi");
constexpr field_tag _model_effect_scale = make_tag("insc");
// Same four characters as the lightning tag above. Tags are looked up within one action, so the
// two do not clash, but this one is read as a field name and not as a projectile tag.
constexpr field_tag _model_effect_projectile = make_tag("proj");
constexpr field_tag _model_effect_origin = make_tag("orig");
constexpr field_tag _object_control_type = make_tag("type");
constexpr field_tag _object_control_reveal = make_tag("real");
constexpr field_tag _object_control_reveal_random = make_tag("rera");
constexpr field_tag _object_control_hide_all = make_tag("hial");

// Reads the first value, index 0, of a field. The result says whether the field was found, and
// callers use the value only when it is true.
bool read_long(int16_t action_index, field_tag field_name, int16_t type, int32_t *value)
{
    return get_indexed_long_integer_parameter(action_index, field_name, type, value, 0);
}

bool read_short(int16_t action_index, field_tag field_name, int16_t type, int16_t *value)
{
    return get_indexed_short_integer_parameter(action_index, field_name, type, value, 0);
}

// Converts fixed-point seconds to whole ticks. The product is formed in 64 bits so that long
// durations do not overflow before the division, and the division drops any partial tick: half of
// FIXED_ONE gives half of TICKS_PER_SECOND.
int32_t seconds_to_ticks(int32_t seconds)
{
    return int32_t(int64_t(seconds) * TICKS_PER_SECOND / FIXED_ONE);
}

// Remembers an object by slot and identifier together. The slot alone is not enough, because a
// slot can come to hold a different object, which the identifier then reveals.
struct object_id_pair {
    int32_t index;
    int32_t identifier;
};

// The listed object if it is still the one listed.
object_data *listed_object(const object_id_pair &pair)
{
    object_data *object = try_and_get_object_data(pair.index);
    return object && object->identifier == pair.identifier ? object : nullptr;
}

// Used only to decide whether the randomly chosen object may be revealed. The plain reveal and
// hide-all loops test the extra flag directly in every gameplay version, so changing this function
// does not affect them.
bool object_is_carried(const object_data *object)
{
    // Up to 1710 the carried test read the flags word's bit 0 instead of the extra flags.
    if (!gameplay_version_above(GAMEPLAY_VERSION_171)) return object->flags & 1;
    return object->extra_flags & _object_is_being_carried_extra_flag;
}

} // namespace

uint32_t particle_system_action_proc(int16_t action_index)
{
    // The switch and the multiplier are independent and one action may carry both. The switch
    // toggles the current state instead of setting one, so how often the action runs matters.
    bool switched = map_action_has_flag(action_index, _particle_system_switch);
    if (switched) {
        switch_snowing_states();
        map_action_debug(action_index, "Switching particle system state");
    }
    int32_t multiplier;
    if (read_long(action_index, _particle_system_multiplier, _parameter_fixed, &multiplier)) {
        // Shifting right by 8 drops the low eight fractional bits: 0x18000, one and a half in
        // 16.16, becomes 0x180, one and a half with eight fractional bits.
        set_target_particle_number_multiplier(short_fixed(multiplier >> 8));
        map_action_debug(action_index, "changing target particle number multiplier");
        return SUCCEEDED;
    }
    // Without a multiplier the action succeeds only if it toggled the state; with neither
    // parameter it does nothing and returns 0.
    return switched ? SUCCEEDED : 0;
}

// Fires one projectile at a sound source's location, aimed at the nearest listed unit within the
// radius. The parameters are all checked before anything is created, so an incomplete action
// leaves the world unchanged.
uint32_t lightning_action_proc(int16_t action_index)
{
    int16_t identifiers[MAXIMUM_SUBJECTS];
    int16_t subjects[MAXIMUM_SUBJECTS];
    int32_t count = get_combined_map_action_parameter(action_index, _field_name_subject, _parameter_monster_identifier,
        identifiers, MAXIMUM_SUBJECTS);
    // The count is replaced by the number of indexes the conversion yields, so the search below
    // covers only subjects that were resolved.
    count = count > 0 ? monster_identifiers_to_monster_indexes(identifiers, subjects, count) : 0;
    if (count <= 0) {
        map_action_error(action_index, "no subjects found!");
        return 0;
    }
    int16_t source_identifier;
    int32_t radius, projectile_type;
    if (!read_short(action_index, _lightning_sound_source, _parameter_sound_source_identifier, &source_identifier)) {
        map_action_debug(action_index, "no central sound source identifier found!");
        return 0;
    }
    if (!read_long(action_index, _lightning_radius, _parameter_world_distance, &radius)) {
        map_action_debug(action_index, "no radius parameter found!");
        return 0;
    }
    if (!read_long(action_index, _lightning_projectile, _parameter_projectile_tag, &projectile_type)) {
        map_action_debug(action_index, "no lightning tag found!");
        return 0;
    }

    world_point3d source;
    get_ambient_sound_source_location(source_identifier, &source);
    const world_point2d source2d = {source.x, source.y};
    int16_t target = NONE;
    // Starting from the radius makes one comparison serve as both range check and nearest search.
    // The test is strict: with a radius of 1000 and distances 1000, 700 and 700, the first unit is
    // out of range and the second is chosen, since a tie keeps the earlier one. Height is ignored.
    world_distance nearest = radius;
    for (int32_t i = 0; i < count; ++i) {
        const object_data *object = try_and_get_object_data(get_monster_data(subjects[i])->object_index);
        if (!object) continue;
        const world_point2d position = {object->location.position.x, object->location.position.y};
        world_distance distance = distance2d(&position, &source2d);
        if (distance < nearest) {
            nearest = distance;
            target = subjects[i];
        }
    }

    new_projectile_data data = {};
    data.type = int16_t(projectile_type);
    data.flags = _projectile_detonates_immediately_flag;
    data.location.position = source;
    data.damage_scale = SHORT_FIXED_ONE;
    data.owner_monster_index = NONE;
    data.owner_projectile_index = NONE;
    data.owner_object_index = NONE;
    // Stays NONE when no subject is in range; the projectile is still created at the source, just
    // without a target.
    data.target_monster_index = target;
    new_projectile(&data);
    return 0;
}

// Builds one keep mask and one set mask from the parameters, then applies them to the cell under
// each point. With neither parameter the masks leave the flags as they were, but impassability is
// still updated and the action still succeeds.
uint32_t mesh_cell_action_proc(int16_t action_index)
{
    world_point2d points[MAXIMUM_CELLS_PER_ACTION_PROC];
    int32_t count = get_combined_map_action_parameter(action_index, _mesh_cell_points, _parameter_world_point2d, points,
        MAXIMUM_CELLS_PER_ACTION_PROC);
    if (count <= 0) {
        map_action_debug(action_index, "No cells found for operation!");
        return 0;
    }

    uint16_t keep = 0xFFFF, set = 0;
    byte kill;
    bool has_kill = get_indexed_byte_parameter(action_index, _mesh_cell_kill, _parameter_flag, &kill, 0);
    if (has_kill) {
        map_action_debug(action_index, kill ? "Killing cells" : "Unkilling cells");
        // Clears bit 0x4000 in the kept flags, so a false kill value removes the mark and a true
        // one puts it back through the set mask.
        keep = 0xBFFF;
        if (kill) set = _mesh_cell_is_not_rendered_flag;
    }
    int32_t terrain;
    if (read_long(action_index, _mesh_cell_terrain_type, _parameter_integer, &terrain)) {
        map_action_debug(action_index, "Setting terrain cost to %d", int(terrain));
        // Only the four bits of a terrain type: a larger value would spill into the cell's other flags.
        uint16_t type = uint16_t(terrain & 15);
        // The type is written to both nibbles of the low byte, and the keep mask drops the old
        // byte. Terrain 3 gives 0x33. Combined with a false kill value, keep becomes 0xBF00, so
        // flags of 0x4512 turn into 0x0533. The keep mask is narrowed with &= so that the kill
        // change above survives.
        set = uint16_t(set | type | (type << 4));
        keep &= 0xFF00;
    }

    for (int32_t i = 0; i < count; ++i) {
        // The shift rounds down, so a point slightly below zero lands in cell -1 and is rejected;
        // a division would round it to cell 0.
        int32_t x = points[i].x >> WORLD_FRACTIONAL_BITS, y = points[i].y >> WORLD_FRACTIONAL_BITS;
        if (x >= 0 && y >= 0 && x < mesh_globals.mesh_width && y < mesh_globals.mesh_height) {
            mesh_cell *cell = get_mesh_cell(x, y);
            cell->flags = uint16_t((cell->flags & keep) | set);
            // Must follow the flag write, so that the units' passability data is worked out from
            // the new flags. A cell listed twice is harmless, as applying the masks again gives
            // the same flags.
            update_monster_impassability_for_cell(int16_t(x), int16_t(y));
        } else {
            map_action_debug(action_index, "Cell out of bounds: %d not in [0, %d] or %d not in [0, %d]!", int(x),
                int(mesh_globals.mesh_width), int(y), int(mesh_globals.mesh_height));
        }
    }
    // Points outside the mesh are only reported; they do not make the action fail, even if no
    // point was inside.
    return SUCCEEDED;
}

// Works as a test, a command or both. Each animation that passes the frame tests is changed at
// once, even if others fail, while the result is success only if no tested animation failed. With
// no frame tests, every animation found passes.
uint32_t model_animation_action_proc(int16_t action_index)
{
    int16_t identifiers[MAXIMUM_MODEL_ANIMATIONS_PER_ACTION];
    int16_t animations[MAXIMUM_MODEL_ANIMATIONS_PER_ACTION];
    int32_t count = get_combined_map_action_parameter(action_index, _field_name_subject,
        _parameter_model_animation_identifier, identifiers, MAXIMUM_MODEL_ANIMATIONS_PER_ACTION);
    count = count > 0 ? model_animation_identifiers_to_model_animation_indexes(identifiers, animations, int16_t(count))
                      : 0;
    if (count <= 0) return 0;

    int32_t greater, less, equal;
    bool has_greater = read_long(action_index, _animation_frame_greater, _parameter_integer, &greater);
    bool has_less = read_long(action_index, _animation_frame_less, _parameter_integer, &less);
    bool has_equal = read_long(action_index, _animation_frame_equal, _parameter_integer, &equal);
    bool back_and_forth = map_action_has_flag(action_index, _animation_back_and_forth);
    bool cycle = map_action_has_flag(action_index, _animation_cycle);
    bool forward = map_action_has_flag(action_index, _animation_start_forward);
    bool backward = map_action_has_flag(action_index, _animation_start_backward);
    // Has an effect only together with a forward or backward start, which decides the frame to
    // jump to.
    bool reset = map_action_has_flag(action_index, _animation_reset);
    bool advance = map_action_has_flag(action_index, _animation_advance);
    bool stop = map_action_has_flag(action_index, _animation_stop);

    bool all_passed = true;
    for (int32_t i = 0; i < count; ++i) {
        model_animation_data *animation = get_model_animation(animations[i]);
        const model_animation_definition *definition = animation ? get_model_animation_definition(animation->type)
                                                                 : nullptr;
        // An animation that cannot be looked up is skipped and does not count as a failure.
        if (!animation || !definition) continue;
        int32_t frame = animation->current_frame_index;
        // Tracks this animation alone, while all_passed covers the whole list. Both bounds are
        // strict and combine: with greater 10 and less 20, frame 15 passes but 10 and 20 fail.
        bool passed = true;
        if (has_greater) {
            if (frame > greater) {
                map_action_debug(action_index, "frame: %d > %d", int(frame), int(greater));
            } else {
                passed = all_passed = false;
            }
        }
        if (has_less) {
            if (frame < less) {
                map_action_debug(action_index, "frame: %d < %d", int(frame), int(less));
            } else {
                passed = all_passed = false;
            }
        }
        if (has_equal) {
            if (frame == equal) {
                map_action_debug(action_index, "frame: %d == %d", int(frame), int(equal));
            } else {
                all_passed = false;
                continue;
            }
        }
        if (!passed) continue;

        // These two bits are only added here; leaving the flag out of the action does not clear a
        // bit set earlier.
        if (back_and_forth) animation->flags |= _private_animating_back_and_forth_flag;
        if (cycle) animation->flags |= _private_animating_cycling_flag;
        int16_t sound = NONE;
        if (forward) {
            animation->flags |= _private_animating_forward_flag;
            animation->state = _animation_running;
            // The jump comes before the sound choice so that a reset start counts as starting from
            // frame 0. A start from a later frame resumes without the forward sound.
            if (reset) jump_model_animation_to_frame(animations[i], 0);
            sound = animation->current_frame_index == 0 ? definition->forward_sound_type : int16_t(NONE);
        }
        // Runs after the forward branch, so if both are requested the backward direction wins. Its
        // starting frame is the last one, for example 11 in an animation of 12 frames, and the
        // backward sound is chosen only from there.
        if (backward) {
            animation->flags &= uint16_t(~_private_animating_forward_flag);
            animation->state = _animation_running;
            int16_t last = int16_t(definition->number_of_frames - 1);
            if (reset) jump_model_animation_to_frame(animations[i], last);
            if (animation->current_frame_index == last) sound = definition->backward_sound_type;
        }
        if (advance) advance_model_animation(animations[i]);
        // Comes after the start branches, so it overrides the running state they set. Start, reset
        // and stop together therefore park the animation on its first or last frame.
        if (stop) animation->state = _animation_stopped;
        if (sound != NONE) play_model_animation_sound(animations[i], sound);
    }
    return all_passed ? SUCCEEDED : 0;
}

// Fills in a model effect description from optional parameters and creates the effect on one
// model. Fields without a parameter keep their zero or the explicit "none" value assigned here.
uint32_t model_effect_action_proc(int16_t action_index)
{
    int16_t identifier;
    int16_t model_index = read_short(action_index, _model_effect_model, _parameter_model_identifier, &identifier)
        ? model_identifier_to_model_index(identifier)
        : int16_t(NONE);
    // An animation, when found, takes precedence over a model named directly, and its current
    // model is used. If the identifier matches no animation, the model found above stands.
    if (read_short(action_index, _model_effect_animation, _parameter_model_animation_identifier, &identifier)) {
        int16_t animation = model_animation_identifier_to_model_animation_index(identifier);
        if (animation != NONE) model_index = get_model_animation_current_model(animation);
    }
    if (model_index == NONE) return 0;

    new_model_effect_data data = {};
    int32_t value;
    data.duration = read_long(action_index, _model_effect_duration, _parameter_fixed, &value)
        ? int16_t(seconds_to_ticks(value))
        : INFINITE_DURATION;
    int16_t turn;
    if (read_short(action_index, _model_effect_delta_yaw, _parameter_angle, &turn)) data.delta_yaw = angle(turn);
    if (read_short(action_index, _model_effect_delta_pitch, _parameter_angle, &turn)) data.delta_pitch = angle(turn);
    // The two permutation fields use different markers for "not given": NO_PERMUTATION_CHANGE here
    // and NONE for the one below. They are not interchangeable.
    data.new_permutation = NO_PERMUTATION_CHANGE;
    if (read_long(action_index, _model_effect_new_permutation, _parameter_integer, &value)) {
        data.new_permutation = value;
        map_action_debug(action_index, "changing permutation to %d", int(value));
    }
    data.set_permutation = NONE;
    if (read_long(action_index, _model_effect_set_permutation, _parameter_integer, &value)) {
        data.set_permutation = value;
        map_action_debug(action_index, "setting permutation to %d", int(value));
    }
    if (map_action_has_flag(action_index, _model_effect_fade_in)) data.flags |= _fade_model_in_flag;
    if (map_action_has_flag(action_index, _model_effect_fade_out)) data.flags |= _fade_model_out_flag;
    if (map_action_has_flag(action_index, _model_effect_delete)) data.flags |= _delete_model_on_completion_flag;
    if (map_action_has_flag(action_index, _model_effect_permutation_only)) data.flags |= _permutation_change_only_flag;

    data.material_fading_index = NONE;
    data.material_final_transparency = 0;
    int32_t material, opacity;
    // Both parameters are needed; with only one, the index stays NONE.
    if (read_long(action_index, _model_effect_material, _parameter_integer, &material)
        && read_long(action_index, _model_effect_material_final_opacity, _parameter_fixed, &opacity)) {
        // Turns opacity into transparency, clamped to 0 through 0xFFFF. Opacity 0x4000 gives
        // 0xBFFF; a full 0x10000 gives -1, which becomes 0; a negative opacity would exceed the
        // top and becomes 0xFFFF. The 64-bit subtraction cannot overflow for any 32-bit input.
        int64_t transparency = int64_t(0xFFFF) - opacity;
        data.material_fading_index = material;
        data.material_final_transparency = fixed_fraction(transparency < 0 ? 0
                : transparency > 0xFFFF                                    ? 0xFFFF
                                                                           : transparency);
        map_action_debug(action_index, "material index: %d fading to transparency of %2.4f", int(material),
            double(data.material_final_transparency) / 65536.0);
    }

    if (read_long(action_index, _model_effect_scale, _parameter_fixed, &value)) {
        data.flags |= _scale_model_flag;
        // Dividing by 128 leaves nine fractional bits, so a scale of 1.0, 65536, is stored as 512.
        // Initial and final scale are equal, so the effect holds one size instead of growing or
        // shrinking.
        data.initial_scale = data.final_scale = int16_t(value / 128);
    }

    if (read_long(action_index, _model_effect_projectile, _parameter_field_name, &value)) {
        data.projectile_type_to_create = file_tag(value);
        world_point3d origin;
        if (get_indexed_world_point3d_parameter(action_index, _model_effect_origin, &origin, 0)) {
            data.projectile_origin = origin;
            // The flag is set only when an origin was read too; without one the type is stored but
            // creation is not requested.
            data.flags |= _create_projectile_flag;
        } else {
            map_action_debug(action_index, "got a projectile to create scale but no origin!");
        }
    }

    if (!new_model_effect(model_index, get_map_action_identifier(action_index), &data)) {
        map_action_debug(action_index, "unable to create the model effect");
    }
    return 0;
}

// Lists the dormant projectiles of one type lying on the map, then reveals all, reveals one at
// random or hides all. The flags may be combined and are applied in that order, so a later step
// overrides an earlier one.
uint32_t object_control_action_proc(int16_t action_index)
{
    int32_t type;
    if (!read_long(action_index, _object_control_type, _parameter_field_name, &type)) {
        map_action_debug(action_index, "no projectile type found!");
        return 0;
    }

    // Static storage keeps the 512 pairs off the stack. Count restarts at 0 on each call, so old
    // entries are never read, but the function must not be entered again while it is running.
    static object_id_pair pairs[MAXIMUM_OBJECTS_PER_OBJECT_CONTROL];
    int32_t count = 0;
    // Slots are visited in ascending order and the scan stops at the limit. This order decides
    // which object the random number below picks, so it must be the same on every machine.
    for (int32_t slot = 0; slot < object_data_globals.maximum_count && count < MAXIMUM_OBJECTS_PER_OBJECT_CONTROL;
         ++slot) {
        const object_data *object = try_and_get_object_data(slot);
        // The owner test must come first: only for a dormant projectile is owner_index used as an
        // index into the projectile definitions.
        if (!object || object->owner != _object_is_dormant_projectile) continue;
        if (get_definition_subgroup(&projectile_definitions, object->owner_index) != tag(type)) continue;
        pairs[count++] = {slot, object->identifier};
    }
    map_action_debug(action_index, "found %d objects of type %s", int(count), tag_to_string(tag(type)));
    // Returning here also means that no random number is drawn when nothing matches, which keeps
    // the shared random sequence in step.
    if (count == 0) return 0;

    uint32_t result = 0;
    if (map_action_has_flag(action_index, _object_control_reveal)) {
        map_action_debug(action_index, "revealing %d objects", int(count));
        for (int32_t i = 0; i < count; ++i) {
            object_data *object = listed_object(pairs[i]);
            if (object && !(object->extra_flags & _object_is_being_carried_extra_flag))
                object->flags &= ~_object_is_invisible_flag;
        }
        result = SUCCEEDED;
    }
    if (map_action_has_flag(action_index, _object_control_reveal_random)) {
        // Scales a 16-bit random number to an index from 0 to count - 1 without a division. With
        // 10 objects, 0x8000 picks 5 and 0xFFFF picks 9. Exactly one number is drawn, whatever the
        // count.
        int32_t k = int32_t((int64_t(count) * uint16_t(vesk_random())) >> 16);
        map_action_debug(action_index, "revealing object %d", int(k));
        for (int32_t i = 0; i < count; ++i) {
            object_data *object = listed_object(pairs[i]);
            if (!object) continue;
            // All the others are hidden, carried or not, which undoes a reveal made just above. If
            // the chosen object is carried it keeps its current visibility, so the action may
            // reveal nothing and still succeed.
            if (i != k) {
                object->flags |= _object_is_invisible_flag;
            } else if (!object_is_carried(object)) {
                object->flags &= ~_object_is_invisible_flag;
            }
        }
        result = SUCCEEDED;
    }
    // In gameplay versions up to this one the flag is ignored, and the result is then that of the
    // reveal steps alone.
    if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA)
        && map_action_has_flag(action_index, _object_control_hide_all)) {
        map_action_debug(action_index, "hiding %d objects", int(count));
        for (int32_t i = 0; i < count; ++i) {
            object_data *object = listed_object(pairs[i]);
            if (object && !(object->extra_flags & _object_is_being_carried_extra_flag))
                object->flags |= _object_is_invisible_flag;
        }
        return SUCCEEDED;
    }
    // Still 0 if matching objects were found but none of the operations was requested.
    return result;
}

} // namespace vesk
