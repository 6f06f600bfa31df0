// model_effects.cpp: model effects: the table of running effects, their start and their tick.

#include "world/model_effects.h"

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "map_actions/map_actions.h"
#include "world/geometry.h"
#include "world/models.h"
#include "world/projectiles.h"

namespace vesk {

namespace {

// Changes a placed model over a number of ticks: turn, permutation crossfade, fade, material
// transparency and scale follow one tick counter. new_model_effect claims a table entry and
// records start and end values. update_model_effects then advances the entries, with run_effect
// for the ticks in between and complete_effect for the last, which sets the exact end values,
// reports to the map action and frees the entry. An entry holds its model by index and identifier,
// so an effect whose model has gone is dropped and its action marked as failed.
inline constexpr int16_t ONE_SCALE = 512;

// The model of an effect, or null once it is gone: deleted, replaced by an animation's next frame, or taken with
// its scenery. A reused slot carries another identifier.
model_data *model_of(const model_effect_data *effect)
{
    if (effect->model_index == NONE || model_data_globals.count == NONE) return nullptr;
    return static_cast<model_data *>(
        get_datum_by_identifier(&model_data_globals, effect->model_index, effect->model_identifier));
}

void set_material_transparency(const model_data *model, int16_t material, fixed_fraction transparency)
{
    // Writes to the surfaces of the geometry, not to the model, so another model that uses the
    // same geometry shows the change too, and it stays after the effect ends.
    const geometry_definition *geometry = get_model_geometry(model);
    geometry_surface *surfaces = geometry ? get_geometry_surfaces(geometry) : nullptr;
    if (!surfaces) return;
    for (int16_t i = 0; i < geometry->surface_count; ++i) {
        if (surfaces[i].material_index == material) surfaces[i].transparency = transparency;
    }
}

void rebuild_model_matrices(model_data *model)
{
    // Both matrices are derived from these three vectors. Code that changes a vector must call
    // this afterwards, or the collision transforms go on using the old orientation and size.
    get_geometry_matrices(&model->forward_vector, &model->up_vector, &model->scale_vector,
        &model->geometry_to_world_matrix, &model->world_to_geometry_matrix);
}

int16_t projectile_definition_index(file_tag projectile_tag)
{
    definition_globals *kind = find_definition_globals(PROJECTILE_GROUP_TAG);
    if (!kind || kind->count == NONE || projectile_tag == tag(NONE)) return NONE;
    return try_definition_tag_to_index(kind, projectile_tag, true, false);
}

void fail_map_action(int16_t action_index)
{
    // An effect may run without a map action; NONE is passed over here.
    if (action_index != NONE) set_map_action_error(action_index);
}

void run_effect(model_effect_data *effect, model_data *model)
{
    // a.
    bool turned = false, scaled = false;
    // The deltas are per tick, and the completing tick does not turn the model: with duration 30
    // it turns 29 times.
    if (effect->delta_yaw != 0 || effect->delta_pitch != 0) {
        model->current_yaw = angle(model->current_yaw + effect->delta_yaw);
        model->current_pitch = angle(model->current_pitch + effect->delta_pitch);
        matrix3x3 rotation;
        build_rotation_matrix(&rotation, model->current_yaw, model->current_pitch);
        // Columns 0 and 2 of the rotation become the forward and up vectors; the model's matrices
        // follow at the end, once for turn and scale together.
        model->forward_vector = {rotation.n[0][0], rotation.n[1][0], rotation.n[2][0]};
        model->up_vector = {rotation.n[0][2], rotation.n[1][2], rotation.n[2][2]};
        turned = true;
    }
    // b.
    int32_t position = int32_t(effect->ticks) * 65535 / effect->duration;
    // The caller lets only ticks below duration in, so duration is not 0 here and position stays
    // below 65535: tick 15 of 30 gives 32767. Even 32767 ticks give a product of 2147385345, which
    // fits in 32 bits.
    VESK_CHECK(_assertion_plain, position >= 0 && position < FIXED_ONE - 1, "position>=0 && position<FIXED_ONE-1",
        nullptr);
    model->permutation_crossfade_amount = fixed_fraction(position);
    // Transparency 0 shows the model fully and 65535 hides it, so fading in counts down. With both
    // flags set, the fade out is written last and wins.
    if (effect->flags & _fade_model_in_flag) model->transparency = fixed_fraction(65535 - position);
    if (effect->flags & _fade_model_out_flag) model->transparency = fixed_fraction(position);
    // c.
    if (effect->material_fading_index != NONE) {
        // A straight line between the two values: from 0 to 30000, tick 10 of 30 gives 10000.
        int32_t initial = effect->material_initial_transparency, final = effect->material_final_transparency;
        int32_t t = initial + int32_t(effect->ticks) * (final - initial) / effect->duration;
        set_material_transparency(model, effect->material_fading_index, fixed_fraction(int16_t(t)));
    }
    // d.
    if (effect->flags & _scale_model_flag) {
        // From 512 to 1024, tick 10 of 20 gives 768, the same on all three axes.
        int32_t s = effect->initial_scale
            + (effect->final_scale - effect->initial_scale) * effect->ticks / effect->duration;
        model->scale_vector = {int16_t(s), int16_t(s), int16_t(s)};
        scaled = true;
    }
    // e. The bounds and the claimed cells stay as placed.
    if (turned || scaled) rebuild_model_matrices(model);
}

void complete_effect(int16_t effect_index, model_effect_data *effect, model_data *model)
{
    // a.
    if (effect->map_action_identifier != NONE)
        set_map_action_success(action_identifier_to_action_index(effect->map_action_identifier));
    // b.
    if (effect->flags & _fade_model_in_flag) model->transparency = 0;
    // run_effect stops one tick before the duration and does not reach the end values, so they are
    // set outright here and in the steps below.
    if (effect->flags & _fade_model_out_flag) model->transparency = 65535;
    // c.
    model->permutation_crossfade_amount = 0;
    // With the crossfade at 0 and both permutations equal, the model rests on the new one and the
    // next effect can start from it.
    model->model_permutation = model->desired_model_permutation = effect->new_permutation;
    // d.
    if (effect->material_fading_index != NONE)
        set_material_transparency(model, effect->material_fading_index, effect->material_final_transparency);
    // e.
    if (effect->flags & _scale_model_flag) {
        model->scale_vector = {effect->final_scale, effect->final_scale, effect->final_scale};
        rebuild_model_matrices(model);
    }
    // f.
    if (effect->flags & _delete_model_on_completion_flag) delete_model(effect->model_index);
    // g.
    delete_datum(&model_effect_data_globals, effect_index);
}

} // namespace

datum_globals model_effect_data_globals = claim_datum_table(_datum_table_model_effects,
    int16_t(sizeof(model_effect_data)), 0);

void initialize_model_effects()
{
    initialize_data(&model_effect_data_globals);
}

void initialize_model_effects_for_new_map()
{
    initialize_data_for_new_map(&model_effect_data_globals);
}

void dispose_model_effects_from_old_map()
{
    dispose_data_from_old_map(&model_effect_data_globals);
}

model_effect_data *get_model_effect(int16_t effect_index)
{
    if (model_effect_data_globals.count == NONE) return nullptr;
    return static_cast<model_effect_data *>(try_and_get_datum(&model_effect_data_globals, effect_index));
}

bool new_model_effect(int16_t model_index, int32_t map_action_identifier, const new_model_effect_data *data)
{
    if (model_effect_data_globals.count == NONE) return false;
    // 1.
    int16_t action_index = map_action_identifier == NONE ? int16_t(NONE)
                                                         : action_identifier_to_action_index(map_action_identifier);
    // 2.
    if (data->flags & _permutation_change_only_flag) {
        // A pure permutation change on a model with a live effect is folded into that effect
        // instead of starting a second one. If several match, the one with the highest index is
        // taken.
        model_effect_data *running = nullptr;
        for (int16_t i = 0; i < model_effect_data_globals.count; ++i) {
            model_effect_data *effect = get_model_effect(i);
            if (effect && effect->model_index == model_index && model_of(effect)) running = effect;
        }
        if (running) {
            if (data->new_permutation != NONE) {
                model_data *model = model_of(running);
                // The old target becomes the start and the ticks are mirrored: 10 of 30 becomes 20
                // of 30. A model one third of the way to the old target, now sent back to where it
                // came from, is two thirds there, so the picture does not jump. The running
                // effect's fades, scale and material change follow the same ticks.
                model->model_permutation = running->new_permutation;
                running->new_permutation = int16_t(data->new_permutation);
                model->desired_model_permutation = int16_t(data->new_permutation);
                running->ticks = int16_t(running->duration - running->ticks);
            }
            // False says that no entry was added, even though the change may have been taken over.
            // With new_permutation NONE the running effect goes on unchanged.
            return false;
        }
    }
    // 3.
    int32_t slot = new_datum(&model_effect_data_globals);
    if (slot == NONE) {
        fail_map_action(action_index);
        return false;
    }
    auto effect_index = int16_t(slot);
    model_effect_data *effect = get_model_effect(effect_index);
    model_data *model = model_index == NONE ? nullptr : get_model(model_index);
    // 4.
    if (model_index == NONE || !model || data->duration < 0) {
        // The entry was claimed before the model was checked, so it has to be given back. Only a
        // negative duration is refused; 0 is allowed.
        fail_map_action(action_index);
        delete_datum(&model_effect_data_globals, effect_index);
        return false;
    }
    // 5.
    effect->model_index = model_index;
    effect->model_identifier = model->identifier;
    effect->map_action_identifier = map_action_identifier;
    effect->ticks = 0;
    effect->flags = data->flags;
    effect->duration = data->duration;
    effect->delta_yaw = data->delta_yaw;
    effect->delta_pitch = data->delta_pitch;
    // 6.
    int16_t p = data->set_permutation == NONE ? model->model_permutation : int16_t(data->set_permutation);
    // set_permutation switches the shown permutation at once, while new_permutation is the one
    // blended to. With 2 shown, set NONE and new 5, the model blends from 2 to 5; with both NONE
    // it stays on 2.
    model->model_permutation = model->desired_model_permutation = p;
    effect->new_permutation = data->new_permutation == NONE ? p : int16_t(data->new_permutation);
    model->desired_model_permutation = effect->new_permutation;
    // 7.
    effect->material_fading_index = int16_t(data->material_fading_index);
    // The first surface with the material gives the start value for all of them; without a match
    // the fade starts from 0.
    effect->material_initial_transparency = 0;
    if (effect->material_fading_index != NONE) {
        const geometry_definition *geometry = get_model_geometry(model);
        const geometry_surface *surfaces = geometry ? get_geometry_surfaces(geometry) : nullptr;
        for (int16_t i = 0; surfaces && i < geometry->surface_count; ++i) {
            if (surfaces[i].material_index == effect->material_fading_index) {
                effect->material_initial_transparency = surfaces[i].transparency;
                break;
            }
        }
    }
    effect->material_final_transparency = data->material_final_transparency;
    // 8.
    bool scaled = data->flags & _scale_model_flag;
    effect->initial_scale = scaled ? data->initial_scale : ONE_SCALE;
    effect->final_scale = scaled ? data->final_scale : ONE_SCALE;
    // 9.
    if (data->flags & _create_projectile_flag) {
        int16_t type = projectile_definition_index(data->projectile_type_to_create);
        if (type == NONE) {
            // The effect is already in the table and runs on, hence true; only the map action is
            // marked as failed.
            fail_map_action(action_index);
            return true;
        }
        new_projectile_data projectile = {};
        projectile.type = type;
        projectile.flags = _projectile_detonates_immediately_flag;
        projectile.location.position = data->projectile_origin;
        projectile.damage_scale = SHORT_FIXED_ONE;
        // The empty initializer left these at 0, which is an index like any other, so NONE has to
        // be written for each owner and target that does not exist.
        projectile.owner_monster_index = NONE;
        projectile.owner_projectile_index = NONE;
        projectile.owner_object_index = NONE;
        projectile.target_monster_index = NONE;
        new_projectile(&projectile);
    }
    return true;
}

void update_model_effects()
{
    if (model_effect_data_globals.count == NONE) return;
    for (int16_t index = 0; index < model_effect_data_globals.count; ++index) {
        model_effect_data *effect = get_model_effect(index);
        if (!effect || effect->model_index == NONE) continue;
        model_data *model = model_of(effect);
        if (!model) {
            // Its model went away under it: nothing is left to change, and its action did not see it through.
            if (effect->map_action_identifier != NONE)
                fail_map_action(action_identifier_to_action_index(effect->map_action_identifier));
            delete_datum(&model_effect_data_globals, index);
            continue;
        }
        // 1.
        effect->ticks++;
        // The count has already gone up: with duration 3, updates 1 and 2 run the effect and
        // update 3 completes it. Durations 0 and 1 complete on the first update, so run_effect
        // does not divide by 0.
        if (effect->ticks < effect->duration) run_effect(effect, model); // 2.
        else complete_effect(index, effect, model);                      // 3.
    }
}

} // namespace vesk
