// particle_systems.cpp: the weather: a lockstep clock of two states with their densities, and the presentation-only
// rain or snow that falls in a box of cells around the camera and is repeated over the whole map.
//
// Two sets of rules live here. The clock (state, transition, amplitude, multiplier) and the density it gives are
// simulation: projectiles read the density, so the clock draws vesk_random in the tick and nothing else does. The
// particles, their splashes and the ambient volume are presentation: they draw local_random, run per frame and
// may differ from machine to machine.

#include "world/particle_systems.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "game/upcalls.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_bitmaps.h"
#include "render/render_scene.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/motion_interpolation.h"
#include "world/random.h"
#include "world/real_world.h"
#include "world/wind.h"

namespace vesk {

inline constexpr int16_t PARTICLE_SYSTEM_EFFECT_PRIORITY = -2;

namespace {

// The empty braces zero the rest, so number_of_particles is 0 and this record yields no weather.
// The edge factors are one, which leaves density alone, the references are NONE, and the width of
// 8 is a power of two, as the wrapping in update_particles needs.
particle_system_definition make_default_particle_system_definition()
{
    particle_system_definition definition = {};
    definition.collection_reference_tag = tag(NONE);
    definition.ambient_sound_tag = tag(NONE);
    definition.splash_local_projectile_group_tag = tag(NONE);
    definition.scale = SHORT_FIXED_ONE;
    definition.x0_particle_number = definition.x1_particle_number = SHORT_FIXED_ONE;
    definition.y0_particle_number = definition.y1_particle_number = SHORT_FIXED_ONE;
    definition.box_width = 8;
    definition.collection_reference_index = NONE;
    definition.collection_index = NONE;
    definition.color_table_index = NONE;
    definition.ambient_sound_index = NONE;
    definition.splash_local_projectile_group_type = NONE;
    return definition;
}

const particle_system_definition default_particle_system_definition = make_default_particle_system_definition();

// The single switch for weather: the functions below test this pointer first and do nothing, or
// return 0, false or null, while it is null.
struct particle_system_globals {
    particle_system_definition *system; // the map's, null without weather
};

particle_system_globals system_globals;

// The shared state lives in the extra block of the particle table, not in a variable of its own.
// It exists only while the table is set up for a map, so a count of NONE gives null here.
particle_globals_data *globals()
{
    return particle_data_globals.count == NONE ? nullptr
                                               : static_cast<particle_globals_data *>(particle_data_globals.globals);
}

// Scales a 16-bit draw to 0 up to d - 1: with d = 512, a draw of 32768 gives 256 and 65535 gives
// 511. Zero or negative d gives 0 without drawing. The product fits 32 bits for d up to 32768.
// Presentation only, since these draws may differ between machines.
int32_t local_share(int32_t d)
{
    return d > 0 ? (d * int32_t(local_random())) >> 16 : 0;
}

// The lower bound plus a random share of the delta: a delta of 1000 and a draw of 32768 add 500.
// With no delta nothing is drawn, and that is part of the lockstep rule: an extra draw would shift
// every later vesk_random result.
fixed_fraction draw_state_value(const state_variables &state)
{
    int32_t value = state.value_lower_bound;
    if (state.value_delta != 0) value += (int32_t(state.value_delta) * int32_t(vesk_random())) >> 16;
    return fixed_fraction(value);
}

// The length comes from the state being left, the new amplitude from the state being entered. The
// state itself is not changed here; update_particle_clock flips it when the transition runs out.
// The length is drawn before the amplitude, an order every machine must share.
void start_transition(particle_globals_data *particles, const particle_system_definition *system)
{
    const state_variables &current = system->state[particles->state];
    const state_variables &next = system->state[particles->state ^ 1];
    particles->ticks_per_state = current.transition_lower_bound + vesk_random_share(current.transition_delta);
    // Keeps the full length while ticks_per_state counts down; particle_system_density needs both
    // to know how far the change has come.
    particles->transition_period = int16_t(particles->ticks_per_state);
    // Must come before the next line, which overwrites the amplitude with the target and would
    // lose the starting point of the easing.
    particles->old_amplitude = particles->amplitude;
    particles->amplitude = draw_state_value(next);
}

// The factor of one axis: from the west (south) edge's to the east (north) edge's.
int16_t axis_factor(world_distance coordinate, int16_t cells, short_fixed edge0, short_fixed edge1)
{
    // The position in 256ths of the map, in steps of one cell of 512 units. In a map 64 cells
    // wide, cell 32 gives 32 * 256 / 64 = 128, so edges of 256 and 128 yield 256 + (-128 * 128 >>
    // 8) = 192. The test for zero cells avoids a division by zero.
    int32_t position = cells ? ((coordinate >> 9) * 256) / cells : 0;
    return int16_t(edge0 + (((int32_t(edge1) - int32_t(edge0)) * position) >> 8));
}

sequence_data *particle_sequence(const particle_system_definition *system)
{
    if (system->collection_index == NONE) return nullptr;
    return get_sequence(system->collection_index, system->sequence_index);
}

// How many particles there should be, judged by the density at the camera: 1000 in the definition
// and a density of 32768 give 500. It reads the definition without a test, so callers must have
// checked that there is a system.
int32_t particles_due()
{
    world_point2d camera = {};
    observer_location location;
    get_observer_location(&location);
    camera = location.position;
    return (int32_t(system_globals.system->number_of_particles) * particle_system_density(&camera)) >> 16;
}

// Puts one particle at a random spot on the top of the box. Returns false without weather or when
// the table is full, and the loops that call it rely on this to end.
bool new_particle()
{
    const particle_system_definition *system = system_globals.system;
    particle_globals_data *particles = globals();
    if (!system || !particles) return false;
    int32_t index = new_datum(&particle_data_globals);
    if (index == NONE) return false;
    auto *particle = static_cast<particle_data *>(try_and_get_datum(&particle_data_globals, index));
    particle->position.x = local_share(particles->world_box_width);
    particle->position.y = local_share(particles->world_box_width);
    particle->position.z = system->box_top_height;
    // The three components are reached as an array from i, so i, j and k must stay adjacent and in
    // this order in both structs.
    const fixed *lower = &system->velocity_lower_bound.i, *delta = &system->velocity_delta.i;
    fixed *velocity = &particle->velocity.i;
    // The sum is made in 256ths and shifted back, which keeps the random product small. With a
    // lower bound of 65536 and a delta of 32768, a middle draw gives (256 + 64) << 8 = 81920, or
    // 1.25. A delta below 256 adds nothing.
    for (int axis = 0; axis < 3; ++axis)
        velocity[axis] = ((lower[axis] >> 8) + (delta[axis] >= 256 ? local_share(delta[axis] >> 8) : 0)) << 8;
    particle->phase = 0;
    // The particle belongs to no cell yet. update_particles links it, and until then the drawing
    // code, which walks the cell lists, does not meet it.
    particle->next_in_cell = NONE;
    const sequence_data *sequence = particle_sequence(system);
    particle->shape_view_index = int16_t(sequence ? local_share(sequence->number_of_views) : 0);
    particle->shape_frame_index = int16_t(sequence ? local_share(sequence->frames_per_view) : 0);
    return true;
}

// Fills up to the number due in one go, for a fresh start; update_particles closes a gap in
// smaller steps. Ends early if the table has no free slot.
void create_particles_up_to(int32_t due)
{
    while (get_particle_count() < due && new_particle()) {}
}

} // namespace

definition_globals particle_system_definitions = {"particle system", PARTICLE_SYSTEM_GROUP_TAG,
    PARTICLE_SYSTEMS_VERSION_NUMBER, MAXIMUM_PARTICLE_SYSTEMS_PER_MAP, PARTICLE_SYSTEM_DEFINITION_SIZE,
    particle_system_dependencies, postprocess_particle_system, nullptr, &default_particle_system_definition,
    particle_system_definition_bs_data, DEFINITION_GLOBALS_VERSION_CODE};

// The last argument reserves the block that globals() casts to particle_globals_data, so the
// shared state is created and disposed of together with the particles.
datum_globals particle_data_globals = claim_datum_table(_datum_table_particle_data, sizeof(particle_data),
    sizeof(particle_globals_data));

const particle_system_definition *get_default_particle_system_definition()
{
    return &default_particle_system_definition;
}

uint32_t get_particle_system_tag_header_user_data()
{
    return uint32_t(NONE);
}

// Reports just the collection reference. The ambient sound and the splash group are looked up
// later, in postprocess_particle_system.
void particle_system_dependencies(definition_globals *, int32_t, void *data, report_definition_dependency_proc report)
{
    auto *definition = static_cast<particle_system_definition *>(data);
    report(COLLECTION_REFERENCE_GROUP_TAG, definition->collection_reference_tag,
        &definition->collection_reference_index, _dependency_used_immediately_flag);
}

// Separates a tag that was left empty from one that can't be found. Both give NONE, but only the
// second clears resolved. The flag is never set to true here, so one failure survives the calls
// that follow.
static int16_t resolve_optional(tag group, file_tag subgroup, bool *resolved)
{
    if (subgroup == 0 || subgroup == tag(NONE)) return NONE;
    definition_globals *definitions = find_definition_globals(group);
    // A definition table with a count of NONE is not set up for the map, so the tag is treated as
    // not found instead of being searched for.
    int16_t index = definitions && definitions->count != NONE
        ? try_definition_tag_to_index(definitions, subgroup, true, false)
        : int16_t(NONE);
    if (index == NONE) *resolved = false;
    return index;
}

bool postprocess_particle_system(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<particle_system_definition *>(data);
    // The box wraps by masking, so a width that is not a power of two would put particles outside it.
    int32_t width = definition->box_width;
    // A power of two has a single bit set, so width & (width - 1) is zero: 8 & 7 = 0 passes, while
    // 6 & 5 = 4 is refused. Zero would pass that test and is caught by the first one.
    if (width <= 0 || (width & (width - 1)) != 0) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "particle system box width %d is not a power of two.",
            width);
        return false;
    }
    int16_t reference_index;
    const collection_reference *reference = resolve_collection_reference(definition->collection_reference_tag,
        &reference_index);
    if (!reference) return false;
    definition->collection_reference_index = reference_index;
    definition->collection_index = reference->collection_index;
    definition->color_table_index = reference->color_table_indexes[0];
    // Starts the result that the two optional lookups can only lower, so a bad sequence, sound or
    // splash group each makes the whole definition fail.
    bool resolved = verify_sequence_index(definition->collection_index, definition->sequence_index);
    definition->ambient_sound_index = resolve_optional(AMBIENT_SOUND_GROUP_TAG, definition->ambient_sound_tag,
        &resolved);
    definition->splash_local_projectile_group_type = resolve_optional(LOCAL_PROJECTILE_GROUP_GROUP_TAG,
        definition->splash_local_projectile_group_tag, &resolved);
    return resolved;
}

// ---- lifecycle

void initialize_particle_system()
{
    // The test keeps a definition table that already exists from being set up a second time.
    if (!particle_system_definitions.definitions) initialize_definitions(&particle_system_definitions);
    initialize_data(&particle_data_globals);
    // From here on the renderer calls build_particle_system_surface_list itself, also on maps
    // without weather, where it returns at once.
    register_prerender_effect(PARTICLE_SYSTEM_EFFECT_PRIORITY, build_particle_system_surface_list);
}

bool initialize_particle_system_for_new_map(tag particle_system_tag)
{
    // Cleared first, so that an early return leaves the map without weather and not with the
    // previous map's definition.
    system_globals.system = nullptr;
    if (particle_system_tag == tag(NONE) || particle_system_tag == 0) return false;
    initialize_data_for_new_map(&particle_data_globals);
    initialize_definitions_for_new_map(&particle_system_definitions);
    // A missing or refused system costs the map its weather, not the map: the errors are logged, not left pending.
    set_ignore_errors(true);
    int16_t index = try_definition_tag_to_index(&particle_system_definitions, particle_system_tag, false, false);
    if (index == NONE) error_message(_error_data_missing, __FILE__, __LINE__, "particle system missing.");
    set_ignore_errors(false);
    if (index == NONE) {
        // Both tables were set up for this map a few lines above, so they are taken down again
        // before the map goes on without weather.
        dispose_particle_system_from_old_map();
        return false;
    }
    particle_system_definition *system = static_cast<particle_system_definition *>(
        try_and_get_definition(&particle_system_definitions, index));
    // Keeps the number due within what the table can hold and turns a negative count into 0. It is
    // written back to the loaded definition, which the later readers share.
    system->number_of_particles = std::clamp<int16_t>(system->number_of_particles, 0, MAXIMUM_PARTICLES_PER_MAP);
    system_globals.system = system;

    particle_globals_data *particles = globals();
    *particles = {};
    particles->state = _not_snowing;
    // A lockstep draw, and the length of the first state is another further down. Their order, and
    // whether each one happens, must be the same on every machine.
    particles->amplitude = draw_state_value(system->state[_not_snowing]);
    particles->in_transition = false;
    particles->target_particle_number_multiplier = SHORT_FIXED_ONE;
    particles->splash_projectile_group = NONE;
    // Below zero, so the first call of build_particle_system_splashes does not wait for an
    // interval to pass.
    particles->time_until_building_effects = -1;
    if (system->splash_local_projectile_group_type != NONE) {
        new_local_projectile_group_data data = {};
        data.type = system->splash_local_projectile_group_type;
        data.center = {mesh_globals.mesh_width * WORLD_ONE_HALF, mesh_globals.mesh_height * WORLD_ONE_HALF, 0};
        particles->splash_projectile_group = new_local_projectile_group(&data);
        vassert(particles->splash_projectile_group != NONE, "particle_globals->splash_projectile_group!= NONE");
        if (particles->splash_projectile_group != NONE)
            set_local_projectile_group_target_number(int16_t(particles->splash_projectile_group), NONE);
    }
    particles->world_box_width = system->box_width * WORLD_ONE;
    // One list head for each cell of the box, not of the map: a width of 8 needs 64.
    int32_t cells = int32_t(system->box_width) * system->box_width;
    particles->cell_particle_list = static_cast<int16_t *>(std::malloc(size_t(cells) * sizeof(int16_t)));
    if (!particles->cell_particle_list) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for cell particle list.",
            int(cells * 2));
        return false;
    }
    // Empties every list, so that a frame drawn before the first update_particles finds no
    // particles instead of stray indexes.
    std::fill_n(particles->cell_particle_list, cells, int16_t(NONE));
    const state_variables &state = system->state[particles->state];
    particles->ticks_per_state = particles->in_transition
        ? state.transition_lower_bound + vesk_random_share(state.transition_delta)
        : state.duration_lower_bound + vesk_random_share(state.duration_delta);
    // Has to come last: the number due depends on the density, which reads the definition, the
    // amplitude and the multiplier set above.
    create_particles_up_to(particles_due());
    return true;
}

void dispose_particle_system_from_old_map()
{
    if (particle_data_globals.count != NONE) {
        particle_globals_data *particles = globals();
        // The list is a separate allocation whose only pointer lies in the table's block, so it
        // must be freed before the table is disposed of.
        std::free(particles->cell_particle_list);
        particles->cell_particle_list = nullptr;
        dispose_data_from_old_map(&particle_data_globals);
    }
    if (particle_system_definitions.count != NONE) dispose_definitions_from_old_map(&particle_system_definitions);
    system_globals.system = nullptr;
}

// ---- the clock (lockstep)

void update_particle_clock()
{
    const particle_system_definition *system = system_globals.system;
    if (!system) return;
    particle_globals_data *particles = globals();
    if (!vassert_true(particles != nullptr, "particle_globals")) return;
    // An indefinite state stops the clock only between transitions. One begun by
    // switch_snowing_states still runs to its end, and the new state then holds.
    if (!particles->in_transition && (system->flags & _particle_system_states_last_indefinitely_flag)) return;
    // Counts down before testing, so a value of 100 is used up on the 100th call. Steady states
    // and transitions share this counter and take turns.
    if (--particles->ticks_per_state > 0) return;
    particles->in_transition = !particles->in_transition;
    if (particles->in_transition) {
        start_transition(particles, system);
    } else {
        // The duration of the state being entered is drawn from the bounds of the state being left.
        const state_variables &current = system->state[particles->state];
        particles->ticks_per_state = current.duration_lower_bound + vesk_random_share(current.duration_delta);
        // Only now does the other state become current. Its amplitude was drawn when the
        // transition started and has been the target since, so none is drawn here.
        particles->state ^= 1;
    }
}

// Starts a change to the other state at once, whatever remains of the present one. It draws
// vesk_random through start_transition, so every machine must call it at the same point of the
// same tick.
void switch_snowing_states()
{
    particle_globals_data *particles = system_globals.system ? globals() : nullptr;
    if (!vassert_true(particles != nullptr, "particle_globals")) return;
    particles->in_transition = true;
    start_transition(particles, system_globals.system);
}

// 256 stands for one. The value acts on the very next density without easing, and so also on what
// projectiles read; it therefore has to be set in lockstep.
void set_target_particle_number_multiplier(short_fixed multiplier)
{
    particle_globals_data *particles = system_globals.system ? globals() : nullptr;
    if (!vassert_true(particles != nullptr, "particle_globals")) return;
    particles->target_particle_number_multiplier = multiplier;
}

fixed_fraction particle_system_density(const world_point2d *point)
{
    const particle_system_definition *system = system_globals.system;
    const particle_globals_data *particles = system ? globals() : nullptr;
    if (!particles) return 0;
    int16_t fx = axis_factor(point->x, mesh_globals.mesh_width, system->x0_particle_number, system->x1_particle_number);
    int16_t fy = axis_factor(point->y, mesh_globals.mesh_height, system->y0_particle_number,
        system->y1_particle_number);
    int32_t amplitude = particles->amplitude;
    if (particles->in_transition) {
        int32_t old_amplitude = particles->old_amplitude, new_amplitude = particles->amplitude;
        // Both directions use one curve. Rising, the share grows from 0 to 1 and is applied to the
        // gain over the old amplitude; falling, it shrinks from 1 to 0 and is applied to what
        // remains above the new one.
        bool rising = old_amplitude < new_amplitude;
        int32_t eased = 0;
        if (particles->transition_period != 0) {
            // The angle runs from 0 to pi as the ticks run out, giving a change that starts and
            // ends gently. With amplitudes 0 and 20000, a period of 100 and 50 ticks left, the
            // cosine is about 0, the share about 32768 and the amplitude about 10000.
            real theta = real(particles->transition_period - particles->ticks_per_state) * _pi
                / real(particles->transition_period);
            double c = std::cos(double(theta));
            int32_t e = int32_t((rising ? 1.0 - c : c + 1.0) * 65536.0);
            // The cosine term spans 0 to 2, or 0 to 131072 here, so it is halved. The top end is
            // held at 65535, the largest 16-bit fraction.
            eased = e < 0 ? 0 : e < 131072 ? e >> 1 : 65535;
        }
        amplitude = rising ? old_amplitude + ((eased * (new_amplitude - old_amplitude)) >> 16)
                           : new_amplitude + (((old_amplitude - new_amplitude) * eased) >> 16);
    }
    // Bits 16..31 of the product, as a 32-bit machine keeps them.
    fixed_fraction fraction = fixed_fraction((int64_t(fx) * int64_t(fy) * int64_t(amplitude)) >> 16);
    // The multiplier has 8 fraction bits, so 40000 times 300 is 12000000, and shifting by 8 gives
    // 46875. The limit below, 16777216, is 65536 * 256: from there on the result stays at 65535
    // instead of wrapping. A negative multiplier gives 0.
    int32_t c = int32_t(fraction) * particles->target_particle_number_multiplier;
    if (c < 0) return 0;
    return c < 16777216 ? fixed_fraction(c >> 8) : fixed_fraction(65535);
}

// The density as projectiles should feel it: 0 when the definition says it doesn't affect them.
// The particle count uses the plain density, so such weather is still seen. The splashes ask this
// function, so they stop as well.
fixed_fraction particle_system_intensity(const world_point2d *point)
{
    const particle_system_definition *system = system_globals.system;
    if (!system || (system->flags & _particle_system_does_not_affect_projectiles_flag)) return 0;
    return particle_system_density(point);
}

// ---- the particles (presentation)

void generate_particles()
{
    if (!system_globals.system || !globals()) return;
    // Starts over with all particles at the top of the box. They join the cell lists at the next
    // update_particles.
    delete_all_data(&particle_data_globals);
    create_particles_up_to(particles_due());
}

// The particle's own velocity with the wind's added, when the map has wind.
static fixed_vector3d moved_velocity(const particle_data *particle)
{
    fixed_vector3d v = particle->velocity;
    if (const fixed_vector3d *wind = get_wind_velocity()) {
        v.i += wind->i;
        v.j += wind->j;
        v.k += wind->k;
    }
    return v;
}

void update_particles(int32_t ticks_elapsed)
{
    const particle_system_definition *system = system_globals.system;
    particle_globals_data *particles = system ? globals() : nullptr;
    if (!particles) return;
    // Fixed for the whole call. If 100 are due and 90 exist, the loop below makes five: after the
    // fifth, 95 exist and the 5 made equal the 5 still missing. Calls in a row thus close a gap
    // gradually.
    int32_t due = particles_due();
    // A shortfall of d is made up by half of it, rounded up, per call.
    for (int32_t made = 1; get_particle_count() < due && new_particle(); ++made)
        if (made >= due - get_particle_count()) break;

    int32_t box_cells = int32_t(system->box_width) * system->box_width;
    // The lists are rebuilt from nothing each time, because movement and wrapping can put any
    // particle into another cell.
    std::fill_n(particles->cell_particle_list, box_cells, int16_t(NONE));
    const sequence_data *sequence = particle_sequence(system);
    const world_distance box = particles->world_box_width;
    const int32_t t = ticks_elapsed;
    // Runs over the slots of the table, not the live particles; free slots come back as null and
    // are skipped.
    for (int32_t index = 0; index < particle_data_globals.count; ++index) {
        auto *particle = static_cast<particle_data *>(try_and_get_datum(&particle_data_globals, index));
        if (!particle) continue;
        if (sequence && sequence->frames_per_view > 1) {
            // Carries leftover ticks over to the next call. With 5 ticks elapsed, a phase of 1 and
            // 4 ticks per frame, g is 6: one frame forward and a phase of 2.
            uint16_t g = uint16_t(t + particle->phase);
            // A sequence that gives zero ticks per frame would divide by zero below.
            int32_t p = std::max<int32_t>(sequence->ticks_per_frame, 1);
            particle->phase = uint16_t(g % p);
            particle->shape_frame_index = int16_t((particle->shape_frame_index + g / p) % sequence->frames_per_view);
        }
        const fixed_vector3d v = moved_velocity(particle);
        particle->position.z += (t * v.k) >> 16;
        // Wraps within the box by masking, which requires its width to be a power of two. In a box
        // of 4096 units, 4090 moved by 10 gives 4100 + 4096 = 8196, and masking with 4095 leaves
        // 4, so the particle enters again on the other side.
        particle->position.x = (particle->position.x + ((t * v.i) >> 16) + box) & (box - 1);
        particle->position.y = (particle->position.y + ((t * v.j) >> 16) + box) & (box - 1);
        if (particle->position.z < system->box_bottom_height) {
            particle->position.z = system->box_top_height;
            // Surplus particles are removed only when they reach the bottom, so thinning weather
            // doesn't make them vanish in mid-air. The count is read afresh each time, so removal
            // stops once the number due is reached. A deleted particle must skip the linking
            // below.
            if (get_particle_count() > due) {
                delete_datum(&particle_data_globals, index);
                continue;
            }
        }
        // Row by row through the box: at x = 1000, y = 600 and a width of 8, the cell is 1 + 8 * 1
        // = 9. The particle then goes to the front of that cell's list.
        int32_t cell = (particle->position.x >> 9) + system->box_width * (particle->position.y >> 9);
        particle->next_in_cell = particles->cell_particle_list[cell];
        particles->cell_particle_list[cell] = int16_t(index);
    }
}

void build_particle_system_splashes(view_data *view, mesh_region *region)
{
    const particle_system_definition *system = system_globals.system;
    particle_globals_data *particles = system ? globals() : nullptr;
    if (!particles || particles->splash_projectile_group == NONE || !view || !region) return;
    // The interval is counted in elapsed game ticks, not frames, so a higher frame rate does not
    // make more splashes.
    particles->time_until_building_effects -= view->game_ticks_elapsed;
    if (particles->time_until_building_effects >= 0) return;
    for (int32_t y = region->y0; y <= region->y1; ++y) {
        const mesh_span &span = region->spans[y - region->y0];
        for (int32_t x = span.x0; x <= span.x1; ++x) {
            const mesh_cell *cell = get_mesh_cell(x, y);
            // Both bits of the mask must be set; a cell with one of its two triangles under media
            // gets no splash.
            if (!cell || (cell->flags & _mesh_cell_triangles_are_media_flags) != _mesh_cell_triangles_are_media_flags)
                continue;
            world_point2d center = {x * WORLD_ONE + WORLD_ONE_HALF, y * WORLD_ONE + WORLD_ONE_HALF};
            int32_t intensity = particle_system_intensity(&center);
            for (int16_t i = 0; i < system->max_splashes_per_cell; ++i) {
                // Each attempt succeeds with a chance of intensity in 65536: at 32768 and four
                // attempts per cell, two splashes on average.
                if (local_random() >= intensity) continue;
                // Takes the upper nine bits of a 16-bit draw, 0 to 511, which is an offset inside
                // the cell. The height is that of the media surface.
                world_point3d at = {x * WORLD_ONE + ((local_random() >> 7) & 511),
                    y * WORLD_ONE + ((local_random() >> 7) & 511), cell->media_height};
                create_stationary_projectile(int16_t(particles->splash_projectile_group), &at);
            }
        }
    }
    // Set anew rather than added to, so ticks beyond the interval are dropped and a long frame is
    // not followed by a burst.
    particles->time_until_building_effects = system->time_between_building_effects;
}

// The comparisons are strict, so a rectangle that only touches the border, such as left = 0, is
// left out whole; nothing is clipped. An empty or reversed rectangle fails the last two tests.
bool particle_rectangle_is_drawn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t screen_width,
    int32_t screen_height)
{
    return left > 0 && top > 0 && right < screen_width && bottom < screen_height && left < right && top < bottom;
}

// One particle drawn at a world position: depth and distance tests, then a screen rectangle that lies strictly
// inside the screen, as a sprite rectangle or, for a texture, a bitmap stretched along its motion.
static void build_particle_surface(view_data *view, const particle_system_definition *system,
    const particle_data *particle, const world_point3d *position, sequence_data *sequence)
{
    const matrix3x3 &n = view->world_to_viewer_rotation;
    int32_t dx = position->x - view->location.position.x, dy = position->y - view->location.position.y;
    int32_t dz = position->z - view->location.position.z;
    world_point3d viewer = {add32(add32(mul32(n.n[0][0], dx), mul32(n.n[1][0], dy)), mul32(n.n[2][0], dz))
            >> TRIG_SHIFT,
        add32(add32(mul32(n.n[0][1], dx), mul32(n.n[1][1], dy)), mul32(n.n[2][1], dz)) >> TRIG_SHIFT,
        add32(add32(mul32(n.n[0][2], dx), mul32(n.n[1][2], dy)), mul32(n.n[2][2], dz)) >> TRIG_SHIFT};
    int32_t depth = viewer.z;
    // Depth is negative in front of the viewer, so this drops what is behind or nearer than the
    // minimum. With a minimum of zero or more, it also means depth is never zero in the division
    // further down.
    if (depth >= -system->minimum_view_distance) return;
    bool varies = system->flags & _particle_system_transparency_varies_with_distance_flag;
    if (varies && -depth >= system->transparency_cutoff_point) return;
    fixed_fraction transparency = 0;
    if (varies && -depth > system->transparency_rolloff_point) {
        double span = double(system->transparency_cutoff_point - system->transparency_rolloff_point);
        // Rises evenly from the rolloff to the cutoff distance: with 1000 and 2000, a particle at
        // 1500 gets 0.5 * 65536 = 32768. Particles at or past the cutoff have already returned, so
        // the value stays below 65536 and fits.
        transparency = fixed_fraction(int64_t(double(-depth - system->transparency_rolloff_point) / span * 65536.0));
    }
    sequence_frame_data *frame = get_sequence_frame(sequence, system->collection_index, system->sequence_index,
        particle->shape_frame_index);
    // The view was drawn at random when the particle was made and is checked here because it
    // indexes the frame's table of views.
    if (!frame || particle->shape_view_index < 0 || particle->shape_view_index >= sequence->number_of_views) return;
    bitmap_instance_data *instance = get_bitmap_instance(system->collection_index,
        sequence_frame_view_indexes(frame)[particle->shape_view_index]);
    if (!instance) return;
    int32_t scale = system->scale;
    rectangle2d_32 viewer_rect = {viewer.x + ((instance->world_left * scale) >> 8),
        viewer.y + ((instance->world_top * scale) >> 8), viewer.x + ((instance->world_right * scale) >> 8),
        viewer.y + ((instance->world_bottom * scale) >> 8)};
    // Negative, like depth, which explains the signs below. With a scale of 500 and a depth of
    // -1000, f is -0.5: an edge 20 to the right lands at xk + 10, and one 20 up at yk - 10, since
    // screen rows count downward.
    float f = view->fworld_to_screen / float(depth);
    int32_t left = int32_t(float(view->xk) - f * float(viewer_rect.left));
    int32_t right = int32_t(float(view->xk) - f * float(viewer_rect.right));
    int32_t top = int32_t(float(view->yk) + f * float(viewer_rect.top));
    int32_t bottom = int32_t(float(view->yk) + f * float(viewer_rect.bottom));
    if (!particle_rectangle_is_drawn(left, top, right, bottom, view->screen_width, view->screen_height)) return;
    if (instance->flags & _bitmap_instance_texture_flag) {
        world_vector3d direction = {int16_t(particle->velocity.i >> 16), int16_t(particle->velocity.j >> 16),
            int16_t(particle->velocity.k >> 16)};
        // With wind, the sideways direction is the wind's alone and only the vertical part adds
        // the particle's own speed. Fractions of a unit are cut off in both cases.
        if (const fixed_vector3d *wind = get_wind_velocity()) {
            direction = {int16_t(wind->i >> 16), int16_t(wind->j >> 16),
                int16_t((wind->k >> 16) + (particle->velocity.k >> 16))};
        }
        build_bitmap_triangles_data data = {};
        data.flags = _orient_about_bitmap_center_flag;
        data.collection_index = system->collection_index;
        data.color_table_index = system->color_table_index;
        data.transparency = transparency;
        data.horizontal_scale = system->scale;
        data.vertical_scale = system->scale;
        data.overlap_amount = 0;
        build_extended_bitmap_surface_triangles(instance, &viewer, &direction, view, view->main_surface_list, &data);
    } else {
        build_bitmap_surface_rectangle(instance, view, system->collection_index, system->color_table_index,
            transparency, &viewer, &viewer_rect, left, right, top, bottom);
    }
}

void build_particle_system_surface_list(view_data *view, mesh_region *region, render_surface_list * /*list*/)
{
    const particle_system_definition *system = system_globals.system;
    particle_globals_data *particles = system ? globals() : nullptr;
    if (!particles || !view || !region || !particles->cell_particle_list) return;
    sequence_data *sequence = get_sequence(system->collection_index, system->sequence_index);
    if (!sequence) return;
    const int32_t box = system->box_width;
    // Zero when interpolation is off, and then the particles are drawn exactly where
    // update_particles left them.
    const fixed fraction = motion_interpolation_enabled() ? get_current_frame_lerp_fraction() : 0;
    for (int32_t y = region->y0; y <= region->y1; ++y) {
        const mesh_span &span = region->spans[y - region->y0];
        for (int32_t x = span.x0; x <= span.x1; ++x) {
            // Division and remainder round toward zero, so negative coordinates would give a
            // negative index into the cell lists.
            if (x < 0 || y < 0) continue;
            // This repeats the box over the map: with a width of 8, map cell (19, 9) shows box
            // cell 1 * 8 + 3 = 11. The position below adds the origin of that copy, here 16 cells
            // east and 8 north.
            int32_t box_cell = (y % box) * box + x % box;
            for (int16_t index = particles->cell_particle_list[box_cell]; index != NONE;) {
                auto *particle = static_cast<const particle_data *>(try_and_get_datum(&particle_data_globals, index));
                // Without the particle its link to the next one is gone too, so the rest of this
                // cell's list is given up.
                if (!particle) break;
                world_point3d position = {(x / box) * box * WORLD_ONE + particle->position.x,
                    (y / box) * box * WORLD_ONE + particle->position.y, particle->position.z};
                if (fraction) {
                    fixed_vector3d v = moved_velocity(particle);
                    // Velocity and fraction each have 16 fraction bits, hence the shift by 32 and
                    // the 64-bit product: 2.0 times 0.5 is 131072 * 32768 >> 32 = 1 unit. Only the
                    // drawn copy moves; the stored particle is unchanged.
                    position.x += int32_t((int64_t(v.i) * fraction) >> 32);
                    position.y += int32_t((int64_t(v.j) * fraction) >> 32);
                    position.z += int32_t((int64_t(v.k) * fraction) >> 32);
                }
                build_particle_surface(view, system, particle, &position, sequence);
                index = particle->next_in_cell;
            }
        }
    }
}

// The volume is the share of the full number now falling, in 256ths: 150 of 300 gives 128. A
// definition with no particles gives 0 instead of dividing by zero. When it returns false, the
// outputs are left untouched.
bool particle_system_ambient_sound(const world_point2d * /*point*/, int16_t *ambient_sound_index, int16_t *volume)
{
    const particle_system_definition *system = system_globals.system;
    if (!system || !globals() || system->ambient_sound_index == NONE) return false;
    *ambient_sound_index = system->ambient_sound_index;
    *volume = int16_t(system->number_of_particles ? get_particle_count() * 256 / system->number_of_particles : 0);
    return true;
}

// ---- read-outs

const particle_system_definition *get_particle_system()
{
    return system_globals.system;
}

// Null without weather, so callers must test the result before reading the state.
const particle_globals_data *get_particle_globals()
{
    return system_globals.system ? globals() : nullptr;
}

// Counts live particles, not slots, and gives 0 while the table is not set up for a map.
int32_t get_particle_count()
{
    return particle_data_globals.count == NONE ? 0 : particle_data_globals.total_count;
}

} // namespace vesk
