// lightning.cpp: lightning bolts: the 'ligh' kind, the bolts that grow, strike, hurt and scar in the game tick, and
// their jagged drawing per frame.
//
// A bolt's tick (creation, endpoints, states, damage and scars) is simulation and draws only vesk_random, in the
// order below; its drawing runs once per frame, any number of times per tick, and draws only local_random for the
// jitter, the forks and the transparency. Nothing drawn is kept: each frame rebuilds every segment from the spine.

#include "world/lightning.h"

#include <algorithm>

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_bitmaps.h"
#include "render/render_objects.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {

namespace {

// Carries bolts through a small state machine and turns them into bitmap segments. new_lightning
// claims a slot in lightning_data_globals and fixes a cubic curve from start to end;
// update_lightning moves the tip along it, from on the way to shocking to fading, until
// update_bolt deletes the slot. build_lightning_surface_list samples the same curve and hands
// segments, forks, reflections and shadows to the renderer. initialize_lightning must run first,
// then initialize_lightning_for_new_map for a map. Callers hold a bolt by its slot index.
lightning_definition make_default_lightning_definition()
{
    lightning_definition definition = {};
    definition.collection_reference_tag = tag(NONE);
    definition.shock_duration = 90;
    definition.fade_duration = 90;
    definition.bolt_length = 2560;
    for (int16_t &sequence : definition.sequence_indexes) sequence = NONE;
    definition.velocity = 102;
    definition.scale = 255;
    definition.fork_segment_minimum = 2;
    definition.fork_segment_delta = 4;
    definition.fork_overlap_amount = 10;
    definition.main_bolt_overlap_amount = 20;
    definition.angular_limit = 12743;
    definition.damage.type = NONE;
    // The number of jittered copies build_bolt_surfaces draws over one spine; 0 would draw
    // nothing.
    definition.apparent_number_of_bolts = 1;
    return definition;
}

const lightning_definition default_lightning_definition = make_default_lightning_definition();

struct lightning_module_globals {
    // Set by initialize_lightning_for_new_map and cleared on dispose; creation, the tick and
    // drawing do nothing while it is false.
    bool lightning_initialized;
};

lightning_module_globals lightning_module;

// Null stands for a slot without a bolt, which the loops over the table and the functions taking a
// bolt index test for.
lightning_data *get_bolt(int32_t index)
{
    return static_cast<lightning_data *>(try_and_get_datum(&lightning_data_globals, index));
}

int32_t ticks_to_cover(int32_t length, int16_t velocity)
{
    // A velocity of 0 would divide by zero; 0 ticks instead sends a new bolt on to shocking at its
    // first tick. Otherwise 1020 units at velocity 102 take 10 ticks.
    return velocity == 0 ? 0 : div32(length, velocity);
}

// The segments of a bolt whose length has been measured after creation.
int16_t points_for_length(const lightning_definition *definition, int32_t length)
{
    // A length of 2560 gives 7 pieces with a fade and 20 without. Below 341, or 128 without a
    // fade, the count is 0 and the bolt is not drawn.
    return int16_t(definition->fade_duration > 0 ? length / 341 : length / 128);
}

// Ties the bolt to its objects: a missing source or target starts the fade, and a target that
// still exists pulls the end along, with travel time and point count measured again. The control
// points stay where new_lightning put them, so the curve bends toward the new end.
void update_lightning_endpoints(lightning_data *bolt, const lightning_definition *definition)
{
    // 1.
    if (bolt->source_object_index != NONE && !object_exists(bolt->source_object_index, bolt->source_object_identifier))
        bolt->state = _lightning_fading;
    // 2.
    if (bolt->target_object_index == NONE) return;
    // Returning here leaves the end where the target was last found, so the bolt fades in place.
    if (!object_exists(bolt->target_object_index, bolt->target_object_identifier)) {
        bolt->state = _lightning_fading;
        return;
    }
    // 3.
    get_object_point(_object_center_point, bolt->target_object_index, &bolt->end);
    int32_t length = distance3d(&bolt->start, &bolt->end);
    bolt->time_to_target = ticks_to_cover(length, definition->velocity);
    bolt->number_of_points = points_for_length(definition, length);
}

// The identifier is stored beside the index so that update_lightning_endpoints can ask
// object_exists about this same object, not about whatever holds the index later.
int16_t identifier_of_object(int16_t index)
{
    if (index == NONE) return NONE;
    const object_data *object = try_and_get_object_data(index);
    return object ? object->identifier : int16_t(NONE);
}

// J·r >> 16 with a fresh draw, or 0 without one when the factor is not positive.
int32_t drawn_share(int32_t factor)
{
    // A factor of 1000 and a draw of 32768 give 500. A factor of 0 takes no draw, so a very short
    // bolt uses up fewer numbers of the simulation's random sequence.
    return factor > 0 ? mul32(factor, vesk_random()) >> 16 : 0;
}

// One axis of a cubic Bezier curve from s to e with control points c0 and c1, in nested form, with
// t in 256ths. The shift after each product by t brings the value back to world units. With s = c0
// = 0, c1 = e = 256 and t = 128, inner is -256, middle is 256 and the result is 128, the midpoint.
int32_t spine_axis(int32_t s, int32_t c0, int32_t c1, int32_t e, int32_t t)
{
    int32_t cubic = add32(sub32(sub32(e, s), mul32(3, c1)), mul32(3, c0));
    int32_t quadratic = mul32(3, add32(sub32(s, mul32(2, c0)), c1));
    int32_t linear = mul32(3, sub32(c0, s));
    int32_t inner = mul32(t, cubic) >> 8;
    int32_t middle = mul32(t, add32(quadratic, inner)) >> 8;
    return add32(s, mul32(t, add32(linear, middle)) >> 8);
}

// Damage and scars along the tip's path, every 128 units from where the last tick stopped.
void stain_along_path(lightning_data *bolt, const lightning_definition *definition)
{
    // Once the path has been followed to the end there is nothing new to strike until the end
    // moves, as it does with a moving target.
    if (bolt->last_stained_location.x == bolt->end.x && bolt->last_stained_location.y == bolt->end.y
        && bolt->last_stained_location.z == bolt->end.z) {
        return;
    }
    const world_point3d last = bolt->last_stained_location;
    int32_t n = distance3d(&last, &bolt->tip) / 128;
    if (n > 0) {
        // Steps are kept in 65536ths of a unit so that rounding does not pile up. For 1000 units
        // along x, n is 7 and the step 9362285, which puts the points 0, 142, 285 and so on from
        // last. The tip itself is not struck by this call.
        int32_t step_x = div32(mul32(sub32(bolt->tip.x, last.x), 65536), n);
        int32_t step_y = div32(mul32(sub32(bolt->tip.y, last.y), 65536), n);
        int32_t step_z = div32(mul32(sub32(bolt->tip.z, last.z), 65536), n);
        int32_t ax = 0, ay = 0, az = 0;
        int16_t stain = definition->sequence_indexes[_lightning_sequence_stain];
        for (int32_t i = 0; i < n; ++i) {
            world_point3d p = {add32(last.x, ax >> 16), add32(last.y, ay >> 16), add32(last.z, az >> 16)};
            // This flag decides whether the path does damage at all. The owner fields are NONE, so
            // the damage names no unit, monster or projectile as its source.
            if (definition->flags & _lightning_moves_objects_flag) {
                damage_data damage = {};
                damage.owner_unit_index = NONE;
                damage.owner_monster_index = NONE;
                damage.owner_monster_identifier = NONE;
                damage.detonation_projectile_group_type = NONE;
                damage.epicenter = p;
                cause_damage(NONE, &definition->damage, &damage);
            }
            if ((definition->flags & _lightning_scars_ground_flag) && stain != NONE) {
                world_point2d point = {p.x, p.y};
                stain_mesh(definition->collection_index, stain, &point);
            }
            ax = add32(ax, step_x);
            ay = add32(ay, step_y);
            az = add32(az, step_z);
        }
    }
    bolt->last_stained_location = bolt->tip;
}

// Runs one tick of one bolt and may delete its slot, so the caller must not use the pointer
// afterwards. The deletion tests come before the tip moves, which keeps an expired bolt from
// striking once more.
void update_bolt(int32_t index, lightning_data *bolt)
{
    const lightning_definition *definition = get_lightning_definition(bolt->type);
    if (!definition) {
        delete_datum(&lightning_data_globals, index);
        return;
    }
    // 1.
    int32_t length = distance3d(&bolt->start, &bolt->end);
    // Taken before the counter goes up, so on the first tick the reach is 0 and a bolt of any
    // length has its tip at the start.
    int32_t reach = mul32(definition->velocity, bolt->ticks_elapsed);
    // 2.
    update_lightning_endpoints(bolt, definition);
    bolt->ticks_elapsed++;
    bolt->ticks_elapsed_in_state++;
    // 3.
    if (((definition->flags & _lightning_duration_based_on_length_flag)
            && reach > add32(length, definition->bolt_length))
        || (bolt->state == _lightning_fading && bolt->ticks_elapsed_in_state > definition->fade_duration)) {
        // Either the tail has passed the end or the fade has run out. With velocity 102, bolt
        // length 2560 and 2540 units to cross, 50 elapsed ticks reach exactly 5100 and the bolt
        // stays; 51 reach 5202 and it goes.
        delete_datum(&lightning_data_globals, index);
        return;
    }
    // 4.
    if (bolt->state == _lightning_on_way_to_target && bolt->ticks_elapsed_in_state > bolt->time_to_target) {
        // The test is strict: a time_to_target of 10 lets the change happen on the 11th tick. The
        // count restarts because the shock is timed from its own beginning.
        bolt->state = _lightning_shocking_target;
        bolt->ticks_elapsed_in_state = 0;
    }
    if (bolt->state == _lightning_shocking_target && bolt->ticks_elapsed_in_state > definition->shock_duration) {
        bolt->state = _lightning_fading;
        bolt->ticks_elapsed_in_state = 0;
    }
    // 5. The fraction stays 32-bit, so a fast short bolt keeps its tip on the end instead of wrapping back to the
    // start and striking the whole bolt again.
    if (length == 0) {
        bolt->tip = bolt->end;
    } else {
        // The way covered in 256ths of the length: a reach of 510 on 1020 units gives 128, the
        // middle of the curve's parameter.
        int32_t a = div32(mul32(reach, 256), length);
        // A negative fraction has no place on the spine; the tick ends with the tip and the
        // stained location as they were.
        if (a < 0) return;
        bolt->tip = a > 255 ? bolt->end : lightning_spine_point(bolt, a);
    }
    // 6.
    stain_along_path(bolt, definition);
}

// ---- drawing

const media_definition *map_media()
{
    // Without a mesh header there is no media type to look up, so callers must accept null.
    if (!mesh_globals.header) return nullptr;
    return static_cast<const media_definition *>(
        try_and_get_definition(&media_definitions, mesh_globals.header->media_type));
}

bool cell_reflects(const world_point3d *p)
{
    // The bounds test has to come first, because the coordinates then become cell indexes for
    // get_mesh_cell.
    return world_point_inside_mesh(p->x, p->y)
        && (get_mesh_cell(p->x >> WORLD_FRACTIONAL_BITS, p->y >> WORLD_FRACTIONAL_BITS)->flags
            & _mesh_cell_has_reflection_flag);
}

// Whether either end lies over a reflecting cell.
bool cast_reflection(const world_point3d *from, const world_point3d *to)
{
    return cell_reflects(from) || cell_reflects(to);
}

// Takes a point already in viewer space; the screen's edges count as inside.
bool projects_onto_screen(const view_data *view, const world_point3d *p)
{
    // The division below needs a depth other than 0.
    if (p->z == 0) return false;
    // Points in front of the viewer have a negative z, which makes the scale negative; hence the
    // minus for x and the plus for y. With fworld_to_screen 500 and z -1000 the scale is -0.5, so
    // a point at x 100, y 100 lands at xk + 50, yk - 50.
    float scale = view->fworld_to_screen / float(p->z);
    int32_t x = int32_t(float(view->xk) - scale * float(p->x));
    int32_t y = int32_t(float(view->yk) + scale * float(p->y));
    return x >= 0 && x <= view->screen_width && y >= 0 && y <= view->screen_height;
}

// Picks the first view of frame 0, so the bitmap does not animate. Null when the sequence or the
// frame is missing. shadow_map_index may be null, and it is written just when a frame was found.
bitmap_instance_data *first_frame_instance(const lightning_definition *definition, int16_t sequence_index,
    int16_t *shadow_map_index)
{
    sequence_data *sequence = get_sequence(definition->collection_index, sequence_index);
    sequence_frame_data *frame = sequence
        ? get_sequence_frame(sequence, definition->collection_index, sequence_index, 0)
        : nullptr;
    if (!frame) return nullptr;
    if (shadow_map_index) *shadow_map_index = frame->shadow_map_index;
    return get_bitmap_instance(definition->collection_index, sequence_frame_view_indexes(frame)[0]);
}

// The depth and screen tests need nothing but the two transformed ends, so they run before the
// sequence and bitmap are looked up. Main bolt and fork share this path and differ in sequence,
// vertical scale and overlap.
void render_lightning_bolt(view_data *view, const world_point3d *from, const world_point3d *to,
    int16_t color_table_index, fixed_fraction transparency, bool fork, bool reflection,
    const lightning_definition *definition)
{
    // 1.
    world_point3d viewer_from, viewer_to;
    transform_world_point_to_viewer_space(view, from, &viewer_from, reflection);
    transform_world_point_to_viewer_space(view, to, &viewer_to, reflection);
    // 2.
    if (viewer_from.z >= -34) return;
    // 3.
    if (!projects_onto_screen(view, &viewer_from) && !projects_onto_screen(view, &viewer_to)) return;
    // 4.
    int16_t sequence = definition->sequence_indexes[fork ? _lightning_sequence_fork : _lightning_sequence_main_bolt];
    if (sequence == NONE) return;
    bitmap_instance_data *instance = first_frame_instance(definition, sequence, nullptr);
    if (!instance) return;
    // 5.
    build_bitmap_triangles_data data = {};
    data.flags = reflection ? _is_reflection_flag : 0;
    data.collection_index = definition->collection_index;
    data.color_table_index = color_table_index;
    data.transparency = transparency;
    if (reflection) {
        const media_definition *media = map_media();
        int32_t media_transparency = media ? media->reflection_transparency : 0;
        data.transparency = fixed_fraction(65535 - (((65535 - transparency) * (65535 - media_transparency)) >> 16));
    }
    data.horizontal_scale = 256;
    data.vertical_scale = fork ? 256 : 128;
    data.overlap_amount = fork ? definition->fork_overlap_amount : definition->main_bolt_overlap_amount;
    // 6.
    world_vector3d direction = {int16_t(from->x - to->x), int16_t(from->y - to->y), int16_t(from->z - to->z)};
    // The anchor is in viewer space, while the direction is in world space and points from the far
    // end back to the anchor.
    build_extended_bitmap_surface_triangles(instance, &viewer_from, &direction, view, view->main_surface_list, &data);
}

void render_lightning_shadow(view_data *view, const world_point3d *point, bool fork,
    const lightning_definition *definition, mesh_region *region)
{
    int16_t sequence = definition->sequence_indexes[fork ? _lightning_sequence_fork : _lightning_sequence_main_bolt];
    if (sequence == NONE) return;
    int16_t shadow_map_index = NONE;
    // A frame without a shadow map is treated like a missing frame: no shadow.
    if (!first_frame_instance(definition, sequence, &shadow_map_index) || shadow_map_index == NONE) return;
    world_point2d ground = {point->x, point->y};
    // The height above the ground, quartered: 400 units up becomes 100. The shadow belongs to the
    // one point passed in, which render_segment makes the segment's first end.
    world_distance height = (point->z - get_mesh_height(&ground, _true_height)) / 4;
    build_render_map_overlay(view, region, definition->collection_index, shadow_map_index, 0, 0, point, height, 65535);
}

// One segment with its reflection and its shadow.
void render_segment(view_data *view, mesh_region *region, const lightning_data *bolt,
    const lightning_definition *definition, const world_point3d *from, const world_point3d *to,
    fixed_fraction transparency, bool fork)
{
    render_lightning_bolt(view, from, to, bolt->color_table_index, transparency, fork, false, definition);
    if (cast_reflection(from, to))
        render_lightning_bolt(view, from, to, bolt->color_table_index, transparency, fork, true, definition);
    render_lightning_shadow(view, from, fork, definition, region);
}

// Grows a branch from p, starting on the heading from previous to p, in pieces half as long as
// that segment. The z of p is kept throughout, so a branch spreads sideways without rising or
// sinking.
void render_fork(view_data *view, mesh_region *region, const lightning_data *bolt,
    const lightning_definition *definition, const world_point3d *p, const world_point3d *previous,
    fixed_fraction transparency)
{
    int32_t length = distance3d(p, previous) / 2;
    int32_t theta = arctangent(p->x - previous->x, p->y - previous->y);
    world_point3d f = *p;
    for (int32_t count = 0;; ++count) {
        // The bound is drawn afresh on each pass, so the loop may stop at any count from the
        // minimum up. With a minimum of 2 and a delta of 4, 16-bit draws give bounds of 2 to 5,
        // and so forks of 2 to 5 pieces.
        int32_t bound = definition->fork_segment_minimum;
        if (definition->fork_segment_delta > 0) bound += (definition->fork_segment_delta * local_random()) >> 16;
        if (count >= bound) break;
        int32_t direction = theta;
        if (definition->angular_limit != 0) {
            // Turns by -limit up to just under +limit: at 12743, a draw of 0 gives -12743 and a
            // draw of 32768 gives 0, straight on.
            direction += ((2 * int32_t(definition->angular_limit) * local_random()) >> 16) - definition->angular_limit;
        }
        world_point3d g = {f.x + ((length * table_cosine(direction)) >> TRIG_SHIFT),
            f.y + ((length * table_sine(direction)) >> TRIG_SHIFT), f.z};
        render_segment(view, region, bolt, definition, &f, &g, transparency, true);
        // The next piece turns from the heading of this one, so the bends add up along the fork.
        theta = arctangent(g.x - f.x, g.y - f.y);
        f = g;
    }
}

// Shows the part of the bolt between cutoff and reach, both compared with the straight distance
// from the start. It divides by number_of_points, which must be above 0;
// build_lightning_surface_list checks that.
void build_bolt_surfaces(view_data *view, mesh_region *region, const lightning_data *bolt)
{
    const lightning_definition *definition = get_lightning_definition(bolt->type);
    if (!definition) return;
    // 1.
    int32_t reach = mul32(definition->velocity, bolt->ticks_elapsed);
    int32_t length = distance3d(&bolt->start, &bolt->end);
    // The tail of the visible part. With velocity 102 and bolt length 2560, 30 elapsed ticks give
    // a reach of 3060 and a cutoff of 500, so points within 500 of the start are no longer drawn.
    // Without the flag the tail stays at the start.
    int32_t cutoff = (definition->flags & _lightning_duration_based_on_length_flag)
        ? sub32(reach, definition->bolt_length)
        : 0;
    // 2.
    int32_t largest = std::max(
        {abs32(bolt->end.x - bolt->start.x), abs32(bolt->end.y - bolt->start.y), abs32(bolt->end.z - bolt->start.z)});
    // Two thirds of one step along the longest axis: 3840 units in 10 steps give 256. The value of
    // low then centres the shift, here from -128 to 127.
    int32_t jitter = (largest * 256 / bolt->number_of_points) / 384;
    int32_t low = -(jitter / 2);
    auto jittered = [&](int32_t value) { return value + low + (jitter > 0 ? mul32(jitter, local_random()) >> 16 : 0); };
    // 3.
    for (int32_t copy = 0; copy < definition->apparent_number_of_bolts; ++copy) {
        world_point3d previous = bolt->start;
        // Drawn once per copy, so the segments and forks of one copy match.
        fixed_fraction transparency = local_random();
        // Starts at 1 because point 0 is the start itself; the piece to the end follows the loop,
        // so neither end is jittered.
        for (int32_t k = 1; k < bolt->number_of_points; ++k) {
            world_point3d p = lightning_spine_point(bolt, k * 256 / bolt->number_of_points);
            p.x = jittered(p.x);
            p.y = jittered(p.y);
            p.z = jittered(p.z);
            int32_t from_start = distance3d(&bolt->start, &p);
            world_point2d cell_point = {p.x, p.y};
            // The test looks at the jittered point, and the segment leading to it is drawn whole
            // or not at all.
            if (from_start > cutoff && from_start < reach && point_in_visible_mesh_region(&cell_point, region)) {
                render_segment(view, region, bolt, definition, &previous, &p, transparency, false);
                // The top two bits of a 16-bit draw are both clear one time in four, so about a
                // quarter of the drawn segments sprout a fork.
                if ((local_random() & 0xC000) == 0)
                    render_fork(view, region, bolt, definition, &p, &previous, transparency);
            }
            // Moves on for hidden points too, so the next visible segment starts at its true
            // neighbour.
            previous = p;
        }
        world_point2d end_point = {bolt->end.x, bolt->end.y};
        // The last piece shows while the end lies between tail and tip. For 2040 units at velocity
        // 102 and bolt length 2560 with the length flag, that is from 21 elapsed ticks (reach
        // 2142) to 45 (cutoff 2030).
        if (cutoff < length && length < reach && point_in_visible_mesh_region(&end_point, region))
            render_segment(view, region, bolt, definition, &previous, &bolt->end, transparency, false);
    }
}

} // namespace

// Joins the kind's limits, default, swap codes and callbacks for the definition code. The values
// are positional and must follow the field order of definition_globals.
definition_globals lightning_definitions = {"lightning systems", LIGHTNING_GROUP_TAG, LIGHTNING_VERSION_NUMBER,
    MAXIMUM_LIGHTNING_DEFINITIONS_PER_MAP, LIGHTNING_DEFINITION_SIZE, lightning_dependencies, postprocess_lightning,
    nullptr, &default_lightning_definition, lightning_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

// A slot holds one lightning_data; a lightning_globals for the whole table is kept with it and
// fetched through get_datum_globals.
datum_globals lightning_data_globals = claim_datum_table(_datum_table_lightning_data, int16_t(sizeof(lightning_data)),
    int16_t(sizeof(lightning_globals)));

const lightning_definition *get_default_lightning_definition()
{
    return &default_lightning_definition;
}

int32_t get_lightning_tag_header_user_data(const lightning_definition *)
{
    return NONE;
}

const lightning_definition *get_lightning_definition(int16_t type)
{
    return static_cast<const lightning_definition *>(try_and_get_definition(&lightning_definitions, type));
}

// Passes the address of collection_reference_index along with the tag, so the definition must stay
// in place for as long as the reporter uses that address.
void lightning_dependencies(definition_globals *, int32_t, void *data, report_definition_dependency_proc report)
{
    auto *definition = static_cast<lightning_definition *>(data);
    report(COLLECTION_REFERENCE_GROUP_TAG, definition->collection_reference_tag,
        &definition->collection_reference_index, _dependency_used_immediately_flag);
}

// Resolving comes first because it fills collection_index, which the sequence checks need. False
// means the definition did not pass.
bool postprocess_lightning(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<lightning_definition *>(data);
    // 1. and 2.
    if (!resolve_collection_reference_tag(definition->collection_reference_tag, &definition->collection_reference_index,
            &definition->collection_index, &definition->color_table_index)) {
        return false;
    }
    // 3.
    bool sequences_exist = get_collection_sequence_count(definition->collection_index) > 0;
    bool success = true;
    for (int16_t which = 0; which < NUMBER_OF_LIGHTNING_SEQUENCES; ++which) {
        int16_t &sequence = definition->sequence_indexes[which];
        // The reference writes into the definition: an unset sequence becomes sequence 0 as long
        // as the collection has one.
        if (sequence == NONE && sequences_exist) sequence = 0;
        if (verify_sequence_index(definition->collection_index, sequence)) continue;
        // A bad stain sequence ends the check at once; another bad one is remembered while the
        // loop goes on, so later unset sequences still get their 0.
        if (which == _lightning_sequence_stain) return false;
        success = false;
    }
    return success;
}

void initialize_lightning()
{
    initialize_definitions(&lightning_definitions);
    initialize_data(&lightning_data_globals);
    // Stays false until a map is set up, so bolts cannot be created between the two calls.
    lightning_module.lightning_initialized = false;
}

bool initialize_lightning_for_new_map()
{
    initialize_data_for_new_map(&lightning_data_globals);
    initialize_definitions_for_new_map(&lightning_definitions);
    if (auto *globals = static_cast<lightning_globals *>(get_datum_globals(&lightning_data_globals)))
        globals->ticks_until_next_strike = 0;
    // Set last, after both tables are ready for the map.
    lightning_module.lightning_initialized = true;
    return true;
}

void dispose_lightning_from_old_map()
{
    // Makes a second dispose, or one without a map, harmless to the tables.
    if (!lightning_module.lightning_initialized) return;
    lightning_module.lightning_initialized = false;
    dispose_data_from_old_map(&lightning_data_globals);
    dispose_definitions_from_old_map(&lightning_definitions);
}

// t is 0 at the start and 256 at the end. Equal steps of t need not cover equal distances, since
// the control points stretch parts of the curve.
world_point3d lightning_spine_point(const lightning_data *bolt, int32_t t)
{
    const world_point3d &s = bolt->start, &c0 = bolt->start_control_point, &c1 = bolt->end_control_point,
                        &e = bolt->end;
    return {spine_axis(s.x, c0.x, c1.x, e.x, t), spine_axis(s.y, c0.y, c1.y, e.y, t),
        spine_axis(s.z, c0.z, c1.z, e.z, t)};
}

// Returns the slot index, or NONE when no map is set up, the type is NONE or has no definition, or
// the table gives no slot. With a target object, p1 is replaced by the object's center.
int16_t new_lightning(const new_lightning_data *data)
{
    if (!lightning_module.lightning_initialized || data->type == NONE) return NONE;
    const lightning_definition *definition = get_lightning_definition(data->type);
    if (!definition) return NONE;
    int32_t index = new_datum(&lightning_data_globals);
    if (index == NONE) return NONE;
    lightning_data *bolt = get_bolt(index);
    // 1.
    bolt->type = data->type;
    bolt->color_table_index = definition->color_table_index;
    bolt->source_object_index = data->source_object_index;
    bolt->source_object_identifier = identifier_of_object(data->source_object_index);
    bolt->target_object_index = data->target_object_index;
    bolt->target_object_identifier = identifier_of_object(data->target_object_index);
    bolt->start = data->p0;
    bolt->end = data->p1;
    bolt->tip = data->p0;
    // 2.
    update_lightning_endpoints(bolt, definition);
    // The first damage and scars are measured from here, so the path begins at the bolt's start.
    bolt->last_stained_location = bolt->start;
    // 3.
    const world_point3d &s = bolt->start, &e = bolt->end;
    // Measured after the endpoint update, since a target may have moved the end away from p1.
    int32_t d = distance3d(&s, &e);
    int32_t j = d >> 1, h = d >> 2;
    world_point3d q = {sub32(e.x, s.x) / 4, sub32(e.y, s.y) / 4, sub32(e.z, s.z) / 4};
    // 4. The draws in this order: start x, y, z, then end x, y, z.
    int32_t start_x = drawn_share(j), start_y = drawn_share(j), start_z = drawn_share(h);
    int32_t end_x = drawn_share(j), end_y = drawn_share(j), end_z = drawn_share(h);
    // Before the random part, the control points lie a quarter of the way in from either end. At
    // distance 1024, h is 256 and j is 512, so x and y shift by -256 to 255, while z is raised by
    // 0 to 255; the curve therefore leans upward.
    bolt->start_control_point = {s.x + q.x - h + start_x, s.y + q.y - h + start_y, s.z + q.z + start_z};
    bolt->end_control_point = {e.x - q.x - h + end_x, e.y - q.y - h + end_y, e.z - q.z + end_z};
    // 5.
    bolt->time_to_target = ticks_to_cover(d, definition->velocity);
    // A distance of 1600 gives 4 pieces for a fade of 90, 10 for a fade of 10 and 12 for none.
    // Later measurements use points_for_length, which does not have the middle case.
    bolt->number_of_points = int16_t(definition->fade_duration > 15 ? d / 341
            : definition->fade_duration > 0                         ? d / 160
                                                                    : d / 128);
    // 6.
    bolt->ticks_elapsed = 0;
    bolt->state = _lightning_on_way_to_target;
    bolt->ticks_elapsed_in_state = 0;
    return int16_t(index);
}

void update_lightning()
{
    if (!lightning_module.lightning_initialized) return;
    for (int32_t index = 0; index < lightning_data_globals.count; ++index) {
        // update_bolt may delete the bolt, so the loop goes by index and looks up each slot anew.
        if (lightning_data *bolt = get_bolt(index)) update_bolt(index, bolt);
    }
}

// A null start or end keeps the present one. The control points are not recomputed. With a target
// object that still exists, the next tick sets the end back to the object's center.
void change_lightning_endpoints(int16_t bolt_index, const world_point3d *start, const world_point3d *end)
{
    lightning_data *bolt = get_bolt(bolt_index);
    const lightning_definition *definition = bolt ? get_lightning_definition(bolt->type) : nullptr;
    if (!definition) return;
    if (start) bolt->start = *start;
    if (end) bolt->end = *end;
    int32_t length = distance3d(&bolt->start, &bolt->end);
    bolt->time_to_target = ticks_to_cover(length, definition->velocity);
    bolt->number_of_points = points_for_length(definition, length);
}

void stop_lightning(int16_t bolt_index)
{
    // The slot is not freed here; update_bolt deletes it once the count in its state exceeds
    // fade_duration.
    if (lightning_data *bolt = get_bolt(bolt_index)) bolt->state = _lightning_fading;
}

int16_t get_lightning_state(int16_t bolt_index)
{
    const lightning_data *bolt = get_bolt(bolt_index);
    return bolt ? bolt->state : int16_t(NONE);
}

// Points into the table, so it should not be kept across update_lightning, which may delete the
// bolt.
const lightning_data *get_lightning(int16_t bolt_index)
{
    return get_bolt(bolt_index);
}

void build_lightning_surface_list(view_data *view, mesh_region *region)
{
    if (!lightning_module.lightning_initialized) return;
    for (int32_t index = 0; index < lightning_data_globals.count; ++index) {
        const lightning_data *bolt = get_bolt(index);
        // Bolts too short for a single piece have 0 points and would cause a division by zero in
        // build_bolt_surfaces.
        if (bolt && bolt->number_of_points > 0) build_bolt_surfaces(view, region, bolt);
    }
}

int16_t get_lightning_identifier(int16_t bolt_index)
{
    const lightning_data *bolt = get_bolt(bolt_index);
    return bolt ? bolt->identifier : int16_t(NONE);
}

} // namespace vesk
