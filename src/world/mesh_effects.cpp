// mesh_effects.cpp: effects that move the mesh (shockwaves): the 'meef' kind, the running waves that deform the
// ground in the game tick, and their rings drawn per frame.
//
// A wave has two sides. Its deformation of the heights is simulation: it runs in the tick, reads only the effect
// records and the mesh, and draws no random number. Its ring is presentation: it is drawn per frame between ticks
// and only reads. Each tick adds to a vertex the change of the wave's height there since the tick before (both
// recomputed from the wave's radius, never stored), so the changes sum to the wave's height on its last tick.

#include "world/mesh_effects.h"

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "game/upcalls.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_bitmaps.h"
#include "render/render_objects.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/mesh_walks.h"
#include "world/motion_interpolation.h"
#include "world/objects.h"

namespace vesk {

namespace {

// A wave made from these values starts 409 units high and moves 102 units a tick out to 2048
// units, which is four cells. Its epicenter offset stays zero, so the distance is 2040 at an
// elapsed time of 20, the last tick that deforms the ground, and 2142 at 21, where
// update_mesh_effect ends the wave. Its flags are zero too, so no ring is drawn unless a
// definition sets the shockwave flag.
mesh_effect_definition make_default_mesh_effect_definition()
{
    mesh_effect_definition definition = {};
    definition.amplitude = 409;
    definition.cutoff_radius = 2048;
    definition.dissipation = 256;
    definition.velocity = 102;
    definition.camera_shaking_type = NONE;
    definition.collection_reference_tag = tag(NONE);
    definition.sequence_index = NONE;
    definition.number_of_radial_points = 32;
    definition.shockwave_thickness = 512;
    definition.shockwave_height_offset = 512;
    return definition;
}

const mesh_effect_definition default_mesh_effect_definition = make_default_mesh_effect_definition();

const mesh_effect_definition *mesh_effect_definition_of(int16_t type)
{
    return static_cast<const mesh_effect_definition *>(try_and_get_definition(&mesh_effect_definitions, type));
}

// The update and drawing loops run over the whole index range and rely on a null result here to
// skip entries that hold no wave.
mesh_effect_data *get_mesh_effect(int32_t index)
{
    return static_cast<mesh_effect_data *>(try_and_get_datum(&mesh_effect_data_globals, index));
}

int32_t clamp_to(int32_t value, int32_t last)
{
    return value < 0 ? 0 : value > last ? last : value;
}

// Rounds the cutoff up to whole cells, so a partly reached cell still counts: 2048 gives 4, and
// 2049 gives 5.
int32_t cell_radius(const mesh_effect_definition *definition)
{
    return (definition->cutoff_radius + 511) >> 9;
}

// The crest height of a wave that has reached dist.
int32_t crest_height(const mesh_effect_definition *definition, int32_t dist)
{
    // The share of the amplitude left falls linearly from 65536 at the origin to 0 at the cutoff.
    // With amplitude 409, cutoff 2048 and dist 1024 the share is 32768 and the crest 204. The
    // cutoff must not be zero, which update_mesh_effect checks before it calls this.
    int32_t share = sub32(65536, div32(mul32(dist, 65536), definition->cutoff_radius));
    if (share < 0) share = 0;
    return mul32(definition->amplitude, share) >> 16;
}

// The wave's height at distance t from the origin, at least 0.
int32_t wave_height_at(const mesh_effect_definition *definition, int32_t crest, int32_t dist, int32_t t)
{
    int32_t d = sub32(dist, t);
    // The profile is a parabola around the crest, the same on both sides because the offset is
    // squared. With crest 204, dissipation 256 and a vertex 256 units from the crest, 65536 >> 9
    // is 128, the drop is 128 and the height 76. At 512 units the drop is 512 and the result is
    // held at 0. A larger dissipation makes the wave narrower.
    int32_t height = sub32(crest, mul32(definition->dissipation, mul32(d, d) >> 9) >> 8);
    return height < 0 ? 0 : height;
}

// A vertex is shared by up to four cells: its own and those to the west, south and south-west. If
// one of them carries a model the vertex must stay still, or the ground under that model would
// shift. On the map's west and south edges the clamp just looks at the same cell again.
bool vertex_touches_a_model(int32_t x, int32_t y)
{
    int32_t x0 = x > 0 ? x - 1 : 0, y0 = y > 0 ? y - 1 : 0;
    return get_mesh_cell(x, y)->model_index != NONE || get_mesh_cell(x0, y)->model_index != NONE
        || get_mesh_cell(x, y0)->model_index != NONE || get_mesh_cell(x0, y0)->model_index != NONE;
}

// Objects standing on the ground go up and down with it; flying units keep their height.
void move_grounded_objects_with_cell(const mesh_cell *cell)
{
    for (int16_t index = cell->first_object_index; index != NONE;) {
        object_data *object = try_and_get_object_data(index);
        if (!object) break;
        // The link is read before the tests below, so that each continue moves on to the next
        // object instead of looping on this one.
        index = object->next_object_index;
        if (!(object->flags & _object_on_ground_flag) || (object->flags & _object_is_invisible_flag)) continue;
        if (object->owner == _object_is_monster
            && (get_monster_definition_flags(object->owner_index) & _monster_flies_flag))
            continue;
        // Only an object that floats, in a cell with at least one media triangle, follows the
        // media surface. The others are set on the land height, even under media.
        bool on_media = (cell->flags & _mesh_cell_triangles_are_media_flags)
            && (object->flags & _object_floats_on_media_flag);
        world_point2d position = {object->location.position.x, object->location.position.y};
        object->location.position.z = get_mesh_height(&position, on_media ? _media_height : _land_height);
    }
}

// Both corners are inclusive, in cell coordinates.
struct cell_rectangle {
    int32_t x0, y0, x1, y1;
};

// The clamp keeps the loops on cells that exist. It matters for the origin as well: rounding to
// the nearest vertex can give mesh_width itself, one past the last cell.
cell_rectangle clamped_rectangle(const mesh_effect_data *effect, int32_t radius)
{
    int32_t last_x = mesh_globals.mesh_width - 1, last_y = mesh_globals.mesh_height - 1;
    return {clamp_to(effect->cell_origin_x - radius, last_x), clamp_to(effect->cell_origin_y - radius, last_y),
        clamp_to(effect->cell_origin_x + radius, last_x), clamp_to(effect->cell_origin_y + radius, last_y)};
}

// Runs one tick of one wave: end it if it is invalid or past its cutoff, otherwise apply the
// change in height since the last tick and then advance the time and the ring's animation. The
// effect must not be used after a call that deletes it.
void update_mesh_effect(int32_t index, mesh_effect_data *effect)
{
    const mesh_effect_definition *definition = mesh_effect_definition_of(effect->type);
    // 1.
    if (!definition || definition->cutoff_radius <= 0) {
        delete_datum(&mesh_effect_data_globals, index);
        return;
    }
    // 2.
    int32_t r = cell_radius(definition);
    cell_rectangle vertices = clamped_rectangle(effect, r);
    // One cell wider than the deformed vertices, because a moved vertex also shapes the
    // neighboring cells. It must stay the same rectangle that new_mesh_effect raised to high
    // detail, as this is the area recalculated when the wave ends.
    cell_rectangle lod = clamped_rectangle(effect, r + 1);
    // 3.
    int32_t dist = add32(definition->epicenter_offset, mul32(definition->velocity, effect->elapsed_time));
    if (definition->cutoff_radius < dist) {
        recalculate_LOD_for_cell_region(lod.x0, lod.y0, lod.x1, lod.y1);
        delete_datum(&mesh_effect_data_globals, index);
        return;
    }
    // 4.
    int32_t h = crest_height(definition, dist);
    // On the first tick there is no earlier wave, so a previous crest of 0 makes the whole current
    // height the change. Later the previous distance is one velocity step back: with velocity 102
    // and no offset, elapsed time 5 compares 510 with 408. Both ends must use the same formulas as
    // the tick before, or the changes would no longer add up.
    int32_t prev_dist = dist, prev_h = 0;
    if (effect->elapsed_time > 0) {
        prev_dist = sub32(dist, definition->velocity);
        prev_h = crest_height(definition, prev_dist);
    }
    // 5.
    for (int32_t y = vertices.y0; y <= vertices.y1; ++y) {
        for (int32_t x = vertices.x0; x <= vertices.x1; ++x) {
            if (vertex_touches_a_model(x, y)) continue;
            // Unsigned arithmetic gives the right square for negative offsets too: -512 wraps, yet
            // its square is still 262144. The sum fits 32 bits for distances below 65536 units, or
            // 128 cells.
            uint32_t dx = uint32_t(x - effect->cell_origin_x) * WORLD_ONE;
            uint32_t dy = uint32_t(y - effect->cell_origin_y) * WORLD_ONE;
            int32_t t = int32_t(isqrt(dx * dx + dy * dy));
            int32_t delta = sub32(wave_height_at(definition, h, dist, t),
                wave_height_at(definition, prev_h, prev_dist, t));
            // Negating the change, not the height, turns the crest into a trough while
            // wave_height_at keeps its floor of 0.
            if (definition->flags & _mesh_effect_is_inverted_flag) delta = neg32(delta);
            mesh_cell *cell = get_mesh_cell(x, y);
            // One media triangle is enough for the wave to move the media surface and leave the
            // land below it unchanged.
            if (cell->flags & _mesh_cell_triangles_are_media_flags)
                cell->media_height = int16_t(cell->media_height + delta);
            else cell->height = int16_t(cell->height + delta);
            move_grounded_objects_with_cell(cell);
        }
    }
    // 6.
    effect->elapsed_time++;
    // 7.
    if (definition->flags & _mesh_effect_has_shockwave_flag) {
        const sequence_data *sequence = get_sequence(definition->collection_index, definition->sequence_index);
        if (!sequence) return;
        // The effect's ticks_per_frame is a counter, while the sequence's is the limit. The frame
        // changes on the tick after the counter reaches the limit, so a limit of 2 shows each
        // frame for three ticks.
        if (effect->ticks_per_frame < sequence->ticks_per_frame) {
            effect->ticks_per_frame++;
        } else {
            effect->current_frame++;
            if (effect->current_frame >= sequence->frames_per_view) effect->current_frame = 0;
            effect->ticks_per_frame = 0;
        }
    }
}

// x = xk - f/z * x, y = yk + f/z * y, truncated.
point2d project_to_screen(const view_data *view, const world_point3d *p)
{
    float scale = view->fworld_to_screen / float(p->z);
    return {int16_t(int32_t(float(view->xk) - scale * float(p->x))),
        int16_t(int32_t(float(view->yk) + scale * float(p->y)))};
}

bool on_screen(const view_data *view, point2d p)
{
    return p.x >= 0 && p.x <= view->screen_width && p.y >= 0 && p.y <= view->screen_height;
}

} // namespace

definition_globals mesh_effect_definitions = {"mesh_effect", MESH_EFFECT_GROUP_TAG,
    MESH_EFFECT_DEFINITION_VERSION_NUMBER, MAXIMUM_MESH_EFFECT_DEFINITIONS_PER_MAP, MESH_EFFECT_DEFINITION_SIZE,
    mesh_effect_definition_dependencies, postprocess_mesh_effect_definition, nullptr, &default_mesh_effect_definition,
    mesh_effect_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

datum_globals mesh_effect_data_globals = claim_datum_table(_datum_table_mesh_effect, int16_t(sizeof(mesh_effect_data)),
    0);

const mesh_effect_definition *get_default_mesh_effect_definition()
{
    return &default_mesh_effect_definition;
}

int32_t get_mesh_effect_definition_tag_header_user_data(const mesh_effect_definition *)
{
    return NONE;
}

void mesh_effect_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<mesh_effect_definition *>(data);
    report(COLLECTION_REFERENCE_GROUP_TAG, definition->collection_reference_tag, &definition->collection_index, 0);
}

// The order matters: resolving the reference fills in the collection index that the sequence check
// then uses. Zero radial points are accepted, and render_shockwave draws nothing for them.
bool postprocess_mesh_effect_definition(definition_globals *definitions, int16_t index, int32_t, void *data)
{
    auto *definition = static_cast<mesh_effect_definition *>(data);
    // The ring's buffers hold the points, their closing copy and one spare.
    if (definition->number_of_radial_points < 0
        || definition->number_of_radial_points > MAXIMUM_MESH_EFFECT_RADIAL_POINTS) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "mesh effect %s has %d radial points (at most %d).",
            get_definition_name(definitions, index), definition->number_of_radial_points,
            MAXIMUM_MESH_EFFECT_RADIAL_POINTS);
        return false;
    }
    if (!resolve_collection_reference_tag(definition->collection_reference_tag, &definition->collection_reference_index,
            &definition->collection_index, &definition->color_table_index)) {
        return false;
    }
    return verify_sequence_index(definition->collection_index, definition->sequence_index);
}

void initialize_mesh_effects()
{
    initialize_data(&mesh_effect_data_globals);
    initialize_definitions(&mesh_effect_definitions);
}

void initialize_mesh_effects_for_new_map()
{
    initialize_data_for_new_map(&mesh_effect_data_globals);
    initialize_definitions_for_new_map(&mesh_effect_definitions);
}

void dispose_mesh_effects_from_old_map()
{
    dispose_data_from_old_map(&mesh_effect_data_globals);
    dispose_definitions_from_old_map(&mesh_effect_definitions);
}

// Returns NONE, with no wave created, when the type or its definition is absent, no mesh is loaded
// or the table has no room. The ground does not move here; the first deformation comes with the
// next update_mesh_effects.
int16_t new_mesh_effect(const new_mesh_effect_data *data)
{
    if (data->type == NONE || mesh_effect_data_globals.count == NONE || !mesh_globals.mesh_cells) return NONE;
    const mesh_effect_definition *definition = mesh_effect_definition_of(data->type);
    if (!definition) return NONE;
    int32_t index = new_datum(&mesh_effect_data_globals);
    if (index == NONE) return NONE;
    mesh_effect_data *effect = get_mesh_effect(index);
    // 1.
    effect->flags = data->flags;
    effect->type = data->type;
    effect->sequence_ticks_per_frame = 0;
    // The wave is centered on the nearest vertex, not on the exact point: x = 700 gives vertex 1
    // and x = 800 gives vertex 2. Both the deformation and the ring start from there.
    effect->cell_origin_x = int16_t((data->origin.x + WORLD_ONE_HALF) >> WORLD_FRACTIONAL_BITS);
    effect->cell_origin_y = int16_t((data->origin.y + WORLD_ONE_HALF) >> WORLD_FRACTIONAL_BITS);
    // Taken once, before the wave moves the ground, so the ring keeps a steady height while the
    // terrain under it rises and falls.
    effect->initial_origin_height = get_mesh_height(&data->origin, _true_height);
    effect->elapsed_time = 0;
    effect->current_frame = 0;
    effect->ticks_per_frame = 0;
    // 2.
    if (definition->camera_shaking_type != NONE) set_observer_shaking(definition->camera_shaking_type, NONE, NONE);
    // 3.
    if (definition->cutoff_radius > 0) {
        cell_rectangle lod = clamped_rectangle(effect, cell_radius(definition) + 1);
        make_cell_region_high_LOD(lod.x0, lod.y0, lod.x1, lod.y1);
    }
    return int16_t(index);
}

void update_mesh_effects()
{
    if (mesh_effect_data_globals.count == NONE || !mesh_globals.mesh_cells) return;
    for (int32_t index = 0; index < mesh_effect_data_globals.count; ++index) {
        if (mesh_effect_data *effect = get_mesh_effect(index)) update_mesh_effect(index, effect);
    }
}

void build_mesh_effect_surface_list(view_data *view, mesh_region *region)
{
    if (mesh_effect_data_globals.count == NONE || !mesh_globals.mesh_cells) return;
    for (int32_t index = 0; index < mesh_effect_data_globals.count; ++index) {
        const mesh_effect_data *effect = get_mesh_effect(index);
        if (!effect) continue;
        const mesh_effect_definition *definition = mesh_effect_definition_of(effect->type);
        if (!definition || !(definition->flags & _mesh_effect_has_shockwave_flag)) continue;
        world_point2d origin = {effect->cell_origin_x * WORLD_ONE, effect->cell_origin_y * WORLD_ONE};
        // The test covers the center alone, so the whole ring is skipped when its origin is
        // outside the visible region.
        if (!point_in_visible_mesh_region(&origin, region)) continue;
        // 1.
        int32_t radius = add32(definition->epicenter_offset,
            mul32(definition->velocity, add32(effect->elapsed_time << 16, get_current_frame_lerp_fraction())) >> 16);
        // 2. The ring fades as it nears the cutoff.
        int32_t transparency = 32768;
        if (definition->cutoff_radius != 0) {
            // The ring's radius is expressed in 256ths of the cutoff. Halfway out e is 128 and the
            // value 49152; at the cutoff it would be 65536, which the clamp holds at 65535 so that
            // it fits 16 bits.
            int32_t e = (int32_t(int16_t(radius)) * 256) / int16_t(definition->cutoff_radius);
            transparency = clamp_to(32768 + 128 * e, 65535);
        }
        // 3.
        render_shockwave(view, &origin, radius, definition->shockwave_height_offset + effect->initial_origin_height,
            fixed_fraction(transparency), effect->type, effect->current_frame);
    }
}

// Builds the ring as a flat band of quads between two circles at one height, then passes each quad
// that can be drawn to the main surface list.
void render_shockwave(view_data *view, const world_point2d *origin, world_distance radius, world_distance height,
    fixed_fraction transparency, int16_t type, int16_t frame_index)
{
    const mesh_effect_definition *definition = mesh_effect_definition_of(type);
    if (!definition) return;
    // 1.
    sequence_data *sequence = get_sequence(definition->collection_index, definition->sequence_index);
    sequence_frame_data *frame = sequence
        ? get_sequence_frame(sequence, definition->collection_index, definition->sequence_index, frame_index)
        : nullptr;
    if (!frame) return;
    bitmap_instance_data *instance = get_bitmap_instance(definition->collection_index,
        sequence_frame_view_indexes(frame)[0]);
    // 2. The load refuses more points than the buffers hold; the check stays for records made in memory.
    int32_t n = definition->number_of_radial_points;
    if (!vassert_true(n + 1 < MAXIMUM_RADIAL_POINTS, "definition->number_of_radial_points + 1 < MAXIMUM_RADIAL_POINTS")
            || n <= 0) {
        return;
    }
    // 3.
    world_point3d inner[MAXIMUM_RADIAL_POINTS], outer[MAXIMUM_RADIAL_POINTS];
    point2d inner_screen[MAXIMUM_RADIAL_POINTS], outer_screen[MAXIMUM_RADIAL_POINTS];
    // Points beyond the map are pulled back to its last world unit, so a ring that crosses the
    // border is flattened along it.
    int32_t last_x = mesh_globals.mesh_width * WORLD_ONE - 1, last_y = mesh_globals.mesh_height * WORLD_ONE - 1;
    int32_t outer_radius = radius + definition->shockwave_thickness;
    for (int32_t i = 0; i < n; ++i) {
        // Turns step i into a table index with 1024 entries to the circle, where adding 32 rounds
        // to the nearest entry. With 32 points, step 1 is 2048, and 2080 >> 6 gives entry 32. The
        // cast keeps the index within 0 to 1023. The table values count 16384 as one, hence the
        // shifts by 14 below.
        int32_t a = uint16_t((i * 65536 / n) + 32) >> 6;
        int32_t c = cosine_table[a], s = sine_table[a];
        world_point3d in = {clamp_to(origin->x + (mul32(radius, c) >> 14), last_x),
            clamp_to(origin->y + (mul32(radius, s) >> 14), last_y), height};
        world_point3d out = {clamp_to(origin->x + (mul32(outer_radius, c) >> 14), last_x),
            clamp_to(origin->y + (mul32(outer_radius, s) >> 14), last_y), height};
        transform_world_point_to_viewer_space(view, &in, &inner[i], false);
        transform_world_point_to_viewer_space(view, &out, &outer[i], false);
        // Only points in front of the viewer project; a quad with any other point is never drawn.
        inner_screen[i] = inner[i].z < -34 ? project_to_screen(view, &inner[i]) : point2d{-1, -1};
        outer_screen[i] = outer[i].z < -34 ? project_to_screen(view, &outer[i]) : point2d{-1, -1};
    }
    // The copy in slot n lets the last quad use i + 1 like the others and closes the ring. This is
    // why the buffers need room for more than n points.
    inner[n] = inner[0];
    outer[n] = outer[0];
    inner_screen[n] = inner_screen[0];
    outer_screen[n] = outer_screen[0];
    // 4.
    for (int32_t i = 0; i < n; ++i) {
        // The corners go around the edge of the quad, inner to outer and back, so that its sides
        // do not cross.
        const world_point3d *corners[4] = {&inner[i], &outer[i], &outer[i + 1], &inner[i + 1]};
        if (corners[0]->z >= -34 || corners[1]->z >= -34 || corners[2]->z >= -34 || corners[3]->z >= -34) continue;
        // One corner on screen is enough to keep the quad.
        if (!on_screen(view, inner_screen[i]) && !on_screen(view, inner_screen[i + 1])
            && !on_screen(view, outer_screen[i]) && !on_screen(view, outer_screen[i + 1])) {
            continue;
        }
        auto *records = render_new<render_vertex>(4);
        auto **pointers = render_new<render_vertex *>(4);
        for (int32_t k = 0; k < 4; ++k) {
            records[k] = {};
            records[k].p = *corners[k];
            pointers[k] = &records[k];
        }
        quad_triangle_data quad = {};
        quad.flags = _surface_transparent_flag;
        quad.is_reflection = false;
        quad.collection_index = definition->collection_index;
        quad.color_table_index = definition->color_table_index;
        quad.transparency = transparency;
        quad.bitmap_instance = instance;
        quad.vertices = pointers;
        // The depth of the inner corner at i stands for the whole quad.
        quad.surface_z = records[0].p.z;
        quad_into_triangles(view, &quad, view->main_surface_list);
    }
}

} // namespace vesk
