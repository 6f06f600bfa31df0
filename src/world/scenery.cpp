// scenery.cpp: scenery ('scen'): the objects scenery markers place, the terrain they block, the shapes they animate
// in step and their answer to damage. Everything here runs inside the game tick and draws from vesk_random only.

#include "world/scenery.h"

#include <algorithm>

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "units/damage.h"
#include "units/game_flags.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/model_collision.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

// Turns scenery definitions and map markers into objects, then keeps those objects, the mesh cells
// under them and their shared animation entries in step. Postprocessing resolves a definition's
// tags to indexes, which new_scenery reads when it builds an object and marks cells around it.
// Damage comes in through accelerate_scenery, which finds the definition again through the
// object's owner fields and may ruin or delete the object. Clearing cells after a deletion scans
// the neighbourhood and marks again for scenery still standing there. The tables must be
// initialized, once and then for the map, before markers are placed.
constexpr scenery_definition make_default_scenery_definition()
{
    scenery_definition d{};
    d.collection_reference_tag = tag(NONE);
    d.object_tag = tag(NONE);
    d.projectile_tag = tag(NONE);
    d.valid_netgame_scoring_type = -1;
    // Zero is a usable index, so each reference that may be absent has to be set to NONE here; the
    // fields not named in this function stay zero.
    for (file_tag &t : d.projectile_group_tags) t = tag(NONE);
    for (int16_t &s : d.sequence_indexes) s = NONE;
    for (int16_t &t : d.projectile_group_types) t = NONE;
    d.collection_reference_index = NONE;
    d.impact_projectile_group_type = NONE;
    d.object_type = NONE;
    d.projectile_type = NONE;
    return d;
}

// A compile-time constant, because scenery_definitions below takes its address and can then never
// see it half built.
constexpr scenery_definition default_scenery_definition = make_default_scenery_definition();

// One set for both shapes a piece of scenery can get: the undamaged one in new_scenery and the
// ruined one in accelerate_scenery.
enum : uint16_t {
    SCENERY_SHAPE_FLAGS = _random_sequence_frame_flag | _random_sequence_phase_flag | _random_transfer_mode_phase_flag
        | _random_view_flag
};

// Both terrain values must lie within CELL_TERRAIN_MASK: write_cell_terrain ORs them in without
// masking, so a stray bit would change the cell's other flags.
inline constexpr uint16_t CELL_IMPASSABLE_TERRAIN = 0xEE;
inline constexpr uint16_t CELL_DEFAULT_TERRAIN = 0x66;

const collection_reference *get_reference(int16_t index)
{
    return static_cast<const collection_reference *>(try_and_get_definition(&collection_reference_definitions, index));
}

// The projectile kinds belong to the projectiles and are reached by their group tags. resolved is false only for a
// tag of a registered kind that does not resolve.
int16_t resolve_in_kind(tag group, file_tag subgroup, bool *resolved)
{
    // Three outcomes leave here: an index, NONE with resolved untouched when the kind is not
    // running, and NONE with resolved set to false when the tag is missing. The function never
    // sets resolved to true, so one flag can gather the result of several calls.
    definition_globals *kind = find_definition_globals(group);
    // A program that does not start the projectiles (a tool, a fixture) cannot look them up: the scenery then lies
    // as plain scenery rather than failing its map.
    if (!kind || kind->count == NONE) return NONE;
    int16_t index = try_definition_tag_to_index(kind, subgroup, true, false);
    if (index == NONE) *resolved = false;
    return index;
}

animating_scenery_data *get_animating_scenery(int16_t index)
{
    return static_cast<animating_scenery_data *>(try_and_get_datum(&animating_scenery_data_globals, index));
}

// The marking radius of new_scenery: the sequence's radius at the definition's largest scale, not the object's.
int16_t scenery_marking_radius(const object_data *object, const scenery_definition *definition)
{
    sequence_data *sequence = get_sequence(object->shape_collection_index,
        definition->sequence_indexes[_scenery_sequence_undamaged]);
    const object_definition *object_definition = get_object_definition(definition->object_type);
    // Without a sequence the radius is 0, which still marks the cell under the object.
    if (!sequence) return 0;
    // Scales are in 1/256: a sequence radius of 300 with a lower bound of 256 and a delta of 128
    // gives 300 * 384 >> 8 = 450. Since the object's own scale plays no part, marking, re-marking
    // and clearing all arrive at the same radius.
    int32_t scale = object_definition->scale_lower_bound + object_definition->scale_delta;
    return int16_t((int32_t(sequence->world_radius) * scale) >> 8);
}

// Null for an object that scenery does not own, or no longer owns. That covers dormant projectiles
// placed by new_scenery and ruins turned to garbage, whose owner_index must not be read as a
// scenery definition.
scenery_definition *scenery_definition_of(const object_data *object)
{
    if (object->owner != _object_is_scenery) return nullptr;
    return get_scenery_definition(object->owner_index);
}

void write_cell_terrain(int32_t x, int32_t y, uint16_t terrain)
{
    mesh_cell *cell = &mesh_globals.mesh_cells[y * mesh_globals.mesh_width + x];
    // Cells that are not rendered keep their terrain, both when scenery is marked and when it is
    // cleared.
    if (cell->flags & _mesh_cell_is_not_rendered_flag) return;
    cell->flags = uint16_t((cell->flags & ~CELL_TERRAIN_MASK) | terrain);
}

int32_t clamp_cell(int32_t value, int32_t limit)
{
    // The limit must be at least 1, since std::clamp needs its lower bound not to exceed the upper
    // one. Positions off the mesh land on its edge cells.
    return std::clamp(value, 0, limit - 1);
}

void new_animating_scenery(int16_t object_index)
{
    object_data *object = get_object_data(object_index);
    int32_t index = new_datum(&animating_scenery_data_globals);
    // The object keeps the index in 8 signed bits, so the table may not hand out an index above
    // 127. With the table full the object keeps NONE and simply has no shared animation.
    object->animating_scenery_index = int8_t(index == NONE ? NONE : index);
    if (index == NONE) return;
    animating_scenery_data *animation = get_animating_scenery(int16_t(index));
    animation->object_index = object_index;
    // The entry starts from the object's present shape, so set_object_shape must have run before
    // this.
    animation->shape_collection_index = object->shape_collection_index;
    animation->shape_sequence_index = object->shape_sequence_index;
    animation->shape_frame_index = object->shape_frame_index;
    animation->shape_phase = object->shape_phase;
    animation->shape_ticks_per_frame = object->shape_ticks_per_frame;
    animation->ticks_elapsed = 0;
    animation->flags = (object->flags & _object_animates_backwards_flag) ? _scenery_animates_backwards_flag : 0;
}

// The model animation under a scenery object follows its vitality; the object then stands on the model again.
void vitality_affects_model_animation(int16_t object_index, bool last_frame)
{
    object_data *object = get_object_data(object_index);
    int16_t model_index = get_object_cell(object)->model_index;
    model_data *model = model_index == NONE ? nullptr : get_model(model_index);
    if (!model) return;
    int16_t animation_index = model->owner_model_animation_index;
    int16_t frame_count = get_model_animation_frame_count(animation_index);
    // This also keeps frame_count - 1 below from becoming negative.
    if (frame_count <= 0) return;
    int32_t frame;
    if (last_frame) {
        frame = frame_count - 1;
    } else {
        // Lost vitality becomes a share in 1/256. At half vitality the share is 255 - 128 = 127,
        // and with 10 frames that picks 127 * 9 >> 8 = frame 4. At zero vitality it is 255 * 9 >>
        // 8 = frame 8, so the final frame 9 is reached through last_frame alone. A maximum of 0 is
        // handled apart to avoid dividing by it.
        int32_t share = object->maximum_vitality == 0 ? 255 : 255 - (object->vitality * 256) / object->maximum_vitality;
        frame = (share * (frame_count - 1)) >> 8;
    }
    // An unchanged frame leaves early, so small damage neither restarts the model's pose nor moves
    // the object.
    if (get_model_animation_current_frame(animation_index) == frame) return;
    jump_model_animation_to_frame(animation_index, int16_t(frame));
    world_point3d &position = object->location.position;
    world_point2d point = {position.x, position.y};
    // A vertical line through the object, from high above down to the mesh. Where it meets the
    // model becomes the object's new height; without a hit the object drops to the mesh.
    world_point3d top = {position.x, position.y, 4096};
    world_point3d bottom = {position.x, position.y, get_mesh_height(&point, _true_height)};
    world_point3d hit = bottom;
    world_vector3d normal;
    // The model shown may be a new one after the jump.
    int16_t shown = get_model_animation_current_model(animation_index);
    if (shown == NONE || !object_hit_model_index(shown, &top, &bottom, &hit, &normal, 0)) hit = bottom;
    position.z = hit.z;
}

} // namespace

definition_globals scenery_definitions = {"scenery", SCENERY_DEFINITION_GROUP_TAG, SCENERY_DEFINITION_VERSION_NUMBER,
    MAXIMUM_SCENERY_DEFINITIONS_PER_MAP, SCENERY_DEFINITION_SIZE, scenery_definition_dependencies,
    postprocess_scenery_definition, nullptr, &default_scenery_definition, scenery_definition_bs_data,
    DEFINITION_GLOBALS_VERSION_CODE};

datum_globals animating_scenery_data_globals = claim_datum_table(_datum_table_animated_scenery,
    int16_t(sizeof(animating_scenery_data)), 0);

// ---- lifecycle

void initialize_scenery()
{
    initialize_definitions(&scenery_definitions);
    initialize_data(&animating_scenery_data_globals);
}

void initialize_scenery_for_new_map()
{
    initialize_definitions_for_new_map(&scenery_definitions);
    initialize_data_for_new_map(&animating_scenery_data_globals);
}

void dispose_scenery_from_old_map()
{
    // The reverse of the order of initialization: the animation entries go before the definitions.
    dispose_data_from_old_map(&animating_scenery_data_globals);
    dispose_definitions_from_old_map(&scenery_definitions);
}

// ---- the kind

void scenery_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<scenery_definition *>(data);
    // The address of object_type is passed along with the tag, so the report can tie the
    // dependency to the field that holds its index.
    report(OBJECT_DEFINITION_GROUP_TAG, definition->object_tag, &definition->object_type, 0);
}

bool postprocess_scenery_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<scenery_definition *>(data);
    // A failure only clears this flag and the work goes on, so every index resolved below ends up
    // as a found index or NONE, never as a value left in the loaded record.
    bool success = true;
    // 1.
    definition->object_type = try_definition_tag_to_index(&object_definitions, definition->object_tag, true, false);
    definition->collection_reference_index = try_definition_tag_to_index(&collection_reference_definitions,
        definition->collection_reference_tag, true, false);
    if (definition->object_type == NONE || definition->collection_reference_index == NONE) success = false;
    // 2.
    definition->projectile_type = NONE;
    if (definition->projectile_tag != tag(NONE)) {
        definition->projectile_type = resolve_in_kind(PROJECTILE_GROUP_TAG, definition->projectile_tag, &success);
    }
    for (int i = 0; i < MAXIMUM_PROJECTILE_GROUPS_PER_SCENERY_DEFINITION; ++i) {
        definition->projectile_group_types[i] = NONE;
        // Only the impact and detonation slots, 0 and 1, are resolved. The later slots stay NONE
        // whatever their tags say, and cannot fail the definition.
        if (i > _scenery_detonation_projectile_group || definition->projectile_group_tags[i] == tag(NONE)) continue;
        definition->projectile_group_types[i] = resolve_in_kind(PROJECTILE_GROUP_GROUP_TAG,
            definition->projectile_group_tags[i], &success);
    }
    // 3. A missing reference has failed the definition already; looking it up would assert.
    const collection_reference *reference = definition->collection_reference_index == NONE
        ? nullptr
        : get_reference(definition->collection_reference_index);
    // A reference without a collection offers nothing to check the sequences against, so it does
    // not fail the definition.
    if (reference && reference->collection_index != NONE) {
        bool undamaged = verify_sequence_index(reference->collection_index,
            definition->sequence_indexes[_scenery_sequence_undamaged]);
        bool ruined = verify_sequence_index(reference->collection_index,
            definition->sequence_indexes[_scenery_sequence_ruined]);
        if (!undamaged || !ruined) success = false;
    }
    return success;
}

const scenery_definition *get_default_scenery_definition()
{
    return &default_scenery_definition;
}

int32_t get_scenery_definition_tag_header_user_data(const scenery_definition *)
{
    return NONE;
}

scenery_definition *get_scenery_definition(int16_t index)
{
    // A count of NONE means the kind has not been started, in which case there is no table to look
    // in. Callers have to be ready for null.
    if (scenery_definitions.count == NONE) return nullptr;
    return static_cast<scenery_definition *>(try_and_get_definition(&scenery_definitions, index));
}

// ---- placement

void new_scenery_palette_entry(marker_palette_entry *entry)
{
    // The index is stored in the palette entry once, so that new_scenery need not look up the tag
    // for each marker. An unresolved tag leaves NONE, and markers using the entry then place
    // nothing.
    entry->tag_index = scenery_definitions.count == NONE
        ? int16_t(NONE)
        : try_definition_tag_to_index(&scenery_definitions, entry->tag, true, false);
}

int16_t new_scenery(marker_data *marker)
{
    // 1.
    marker_palette_entry *entry = get_marker_palette_entry(_marker_scenery, marker->palette_index);
    // Cleared before anything can fail, so a marker that places nothing never points at an object
    // from earlier.
    marker->data_index = NONE;
    marker->data_identifier = NONE;
    VESK_CHECK(_assertion_plain,
        marker->minimum_difficulty_level >= 0 && marker->minimum_difficulty_level < NUMBER_OF_DIFFICULTY_LEVELS,
        "marker->minimum_difficulty_level>=0 && marker->minimum_difficulty_level<NUMBER_OF_DIFFICULTY_LEVELS", nullptr);
    // 2.
    if (!entry || !palette_compatible_with_game_scoring(entry)) return NONE;
    // A marker with a minimum of 3 is placed at difficulty 3 and above. These tests come before
    // the first draw, so a skipped marker does not advance the random sequence.
    if (game_.difficulty_level < marker->minimum_difficulty_level || entry->tag_index == NONE) return NONE;
    scenery_definition *definition = get_scenery_definition(entry->tag_index);
    const collection_reference *reference = definition ? get_reference(definition->collection_reference_index)
                                                       : nullptr;
    if (!reference) return NONE;
    const object_definition *object_definition = get_object_definition(definition->object_type);
    // 3. The draws happen in this order: colour table, scale, yaw, pitch.
    new_object_data data = {};
    data.flags = _new_object_on_ground_flag;
    data.type = definition->object_type;
    // An object placed this way belongs to the projectile kind from the start:
    // scenery_definition_of returns null for it and accelerate_scenery leaves it alone.
    if (definition->projectile_type != NONE) {
        data.owner = _object_is_dormant_projectile;
        data.owner_index = definition->projectile_type;
    } else {
        data.owner = _object_is_scenery;
        data.owner_index = entry->tag_index;
    }
    data.collection_index = reference->collection_index;
    // Drawn even when there are no permutations, so that the number of colour tables does not
    // shift the draws that follow. With 4 permutations a draw of 10 picks entry 10 % 4 = 2; with
    // none, entry 0 is used.
    uint16_t draw = vesk_random();
    int16_t permutations = std::clamp<int16_t>(reference->number_of_permutations, 0,
        MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS);
    data.color_table_index = reference->color_table_indexes[permutations > 0 ? draw % permutations : 0];
    data.location = marker->location;
    data.scale = object_definition->scale_lower_bound;
    if (object_definition->scale_delta > 0) {
        // The draw is taken as a 16-bit fraction of the delta: a delta of 64 and a draw of 32768
        // add 32. A delta of 0 or less makes no draw at all.
        data.scale = short_fixed(data.scale + ((int32_t(object_definition->scale_delta) * vesk_random()) >> 16));
    }
    if (definition->flags & _scenery_has_random_facing_flag) {
        data.location.yaw = vesk_random();
        data.location.pitch = vesk_random();
    }
    // 4.
    int16_t object_index = new_object(&data);
    if (object_index == NONE) return NONE;
    set_object_shape(object_index, definition->sequence_indexes[_scenery_sequence_undamaged], 256, _transfer_mode_none,
        0, SCENERY_SHAPE_FLAGS, false);
    // 5.
    object_data *object = get_object_data(object_index);
    if (definition->flags & _scenery_is_solid_flag) object->flags |= _object_is_solid_flag;
    if (definition->flags & _scenery_respects_monster_visibility_flag)
        object->flags |= _object_respects_monster_visibility_flag;
    object->flags |= _object_at_rest_flag;
    // Games played under an earlier gameplay version go without the flag, so their explosions
    // treat such scenery as they did under that version.
    if (current_gameplay_version >= GAMEPLAY_VERSION_171
        && (definition->flags
            & (_scenery_vitality_affects_model_animation_flag | _scenery_destruction_starts_model_animation_flag))) {
        object->flags |= _object_must_be_included_in_explosions_flag;
    }
    // 6.
    marker->data_index = object_index;
    marker->data_identifier = object->identifier;
    entry->count++;
    // 7.
    if (definition->flags & _scenery_marks_terrain_impassable_flag) {
        // Taken from the object rather than the marker, because the clearing in accelerate_scenery
        // also works from the object's position.
        world_point2d p = {object->location.position.x, object->location.position.y};
        mark_cells_for_scenery(&p, scenery_marking_radius(object, definition), true);
    }
    // 8.
    if (definition->flags & _scenery_is_netgame_flag_flag) {
        int16_t scoring = game_.scoring, wanted = definition->valid_netgame_scoring_type;
        bool kept = false;
        // Two scoring types accept the flags of a related one besides their own. new_flag is
        // called only on a match; without one the scenery is not kept.
        if (scoring == wanted
            || (scoring == _game_scoring_king_of_the_hill_krv && wanted == _game_scoring_king_of_the_hill)
            || (scoring == _game_scoring_king_of_the_map && wanted == _game_scoring_territories)) {
            kept = new_flag(marker, definition->netgame_flag_number);
        }
        if (!kept) {
            delete_object(object_index);
            marker->data_index = NONE;
            marker->data_identifier = NONE;
            return NONE;
        }
    }
    // 9.
    if (definition->flags & _scenery_animates_flag) new_animating_scenery(object_index);
    // 10.
    return object_index;
}

// ---- terrain

void mark_cells_for_scenery(const world_point2d *p, int16_t radius, boolean impassable)
{
    // Without a mesh there are no cells to write, and no width or height to clamp against.
    if (!mesh_globals.mesh_cells) return;
    int32_t width = mesh_globals.mesh_width, height = mesh_globals.mesh_height;
    // 1.
    int32_t x0 = clamp_cell((p->x - radius) >> WORLD_FRACTIONAL_BITS, width);
    int32_t x1 = clamp_cell((p->x + radius) >> WORLD_FRACTIONAL_BITS, width);
    int32_t y0 = clamp_cell((p->y - radius) >> WORLD_FRACTIONAL_BITS, height);
    int32_t y1 = clamp_cell((p->y + radius) >> WORLD_FRACTIONAL_BITS, height);
    // 2.
    if (impassable) {
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                // A small circle can lie inside a cell without reaching any of its corners, and
                // the corner test would miss it. Up to a radius of 255 the whole box is therefore
                // marked; above that a cell needs one corner inside the circle.
                bool marked = radius <= 255;
                for (int corner = 0; corner < 4 && !marked; ++corner) {
                    // Corners 0 to 3 go round the cell: (x, y), (x + 1, y), (x + 1, y + 1), (x, y
                    // + 1).
                    world_point2d c = {(x + (corner == 1 || corner == 2)) * WORLD_ONE, (y + (corner >= 2)) * WORLD_ONE};
                    marked = world_distance2d_less_than(&c, p, radius);
                }
                if (marked) write_cell_terrain(x, y, CELL_IMPASSABLE_TERRAIN);
            }
        }
        if (radius <= 255) {
            write_cell_terrain(clamp_cell(p->x >> WORLD_FRACTIONAL_BITS, width),
                clamp_cell(p->y >> WORLD_FRACTIONAL_BITS, height), CELL_IMPASSABLE_TERRAIN);
        }
        // Marking ends here and never scans, which keeps the calls made from the scan below to a
        // depth of one.
        return;
    }
    // 3. The band reaches past the last row too, or a wall taller than the band would be left with holes.
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) write_cell_terrain(x, y, CELL_DEFAULT_TERRAIN);
    }
    int32_t sx0 = clamp_cell(x0 - CELL_MARKING_SCAN_RADIUS, width),
            sx1 = clamp_cell(x1 + CELL_MARKING_SCAN_RADIUS, width);
    int32_t sy0 = clamp_cell(y0 - CELL_MARKING_SCAN_RADIUS, height);
    int32_t sy1 = clamp_cell(y1 + CELL_MARKING_SCAN_RADIUS, height);
    for (int32_t y = sy0; y <= sy1; ++y) {
        for (int32_t x = sx0; x <= sx1; ++x) {
            int16_t index = mesh_globals.mesh_cells[y * width + x].first_object_index;
            // The guard bounds the walk along the cell's object chain, so a chain that loops back
            // on itself cannot hang the tick.
            for (int32_t guard = 0; index != NONE && guard < MAXIMUM_OBJECTS_PER_MAP; ++guard) {
                object_data *object = try_and_get_object_data(index);
                if (!object) break;
                const scenery_definition *definition = scenery_definition_of(object);
                // The box was cleared without regard to neighbours whose circles overlap it, so
                // each one marks its own cells again. The removed object must already be gone from
                // the chains, or it would mark itself back.
                if (definition && (definition->flags & _scenery_marks_terrain_impassable_flag)) {
                    world_point2d q = {object->location.position.x, object->location.position.y};
                    mark_cells_for_scenery(&q, scenery_marking_radius(object, definition), true);
                }
                index = object->next_object_index;
            }
        }
    }
}

// ---- damage

void accelerate_scenery(const damage_definition *damage_definition, damage_data *damage, int16_t object_index)
{
    object_data *object = try_and_get_object_data(object_index);
    if (!object) return;
    scenery_definition *definition = scenery_definition_of(object);
    if (!definition) return;
    // 1.
    if (current_gameplay_version > GAMEPLAY_VERSION_130
        && (damage_definition->type == _damage_hold || damage_definition->type == _damage_healing
            || damage_definition->type == _damage_charm)) {
        return;
    }
    // 2.
    uint32_t flags = 0;
    int32_t new_damage = 0;
    bool destroyed = damage_object(object_index, damage_definition, damage->damage, 0, &flags, &new_damage);
    int16_t group = NONE;
    // Deletion is only noted here and done last, since the projectile group below names this
    // object as its owner and bounds.
    bool removed = false;
    if (!destroyed) {
        // 3.
        if (flags & _was_absorbed_flag) return;
        if (definition->flags & _scenery_vitality_affects_model_animation_flag)
            vitality_affects_model_animation(object_index, false);
        group = definition->projectile_group_types[_scenery_impact_projectile_group];
    } else {
        // 4.
        if (definition->flags & _scenery_vitality_affects_model_animation_flag)
            vitality_affects_model_animation(object_index, true);
        // Read after the jump to the last frame, which may have changed the model shown.
        int16_t model_index = get_object_cell(object)->model_index;
        model_data *model = model_index == NONE ? nullptr : get_model(model_index);
        if ((definition->flags & _scenery_destruction_starts_model_animation_flag) && model
            && model->owner_model_animation_index != NONE) {
            start_model_animation(model->owner_model_animation_index);
        }
        world_point3d center;
        get_object_point(_object_center_point, object_index, &center);
        world_vector3d push;
        line_segment_to_vector(&push, &center, &damage->epicenter, damage->velocity);
        object->location.velocity.i = int16_t(object->location.velocity.i + push.i);
        object->location.velocity.j = int16_t(object->location.velocity.j + push.j);
        object->location.velocity.k = int16_t(object->location.velocity.k + push.k);
        if ((definition->flags & _scenery_adjusts_model_permutation_flag) && model) {
            const model_definition *model_definition = get_model_definition(model->type);
            int32_t permutation = model->model_permutation + definition->model_permutation_delta;
            if (model_definition)
                permutation = std::min<int32_t>(permutation, model_definition->model_permutation_count - 1);
            if (permutation < 0) permutation = 0;
            new_model_effect_data effect = {};
            effect.flags = _permutation_change_only_flag;
            effect.new_permutation = permutation;
            effect.set_permutation = NONE;
            effect.material_fading_index = NONE;
            effect.projectile_type_to_create = tag(NONE);
            new_model_effect(model_index, NONE, &effect);
        }
        int16_t ruined = definition->sequence_indexes[_scenery_sequence_ruined];
        if (ruined != NONE) {
            set_object_shape(object_index, ruined, 256, _transfer_mode_none, 0, SCENERY_SHAPE_FLAGS, false);
            object->flags &= ~_object_is_solid_flag;
            // From here on scenery_definition_of returns null for the object, so later damage no
            // longer reaches this function's effects and the ruin cannot be destroyed twice.
            object->owner = _object_is_garbage;
        } else {
            removed = true;
        }
        group = definition->projectile_group_types[_scenery_detonation_projectile_group];
    }
    // 5.
    if (group != NONE) {
        // The flag and the group are left in the caller's damage record, which tells it that the
        // group made here already stands for the detonation.
        damage->flags |= _detonation_projectile_group_handled_by_obstacle_flag;
        damage->detonation_projectile_group_type = group;
        new_projectile_group_data burst = {};
        burst.type = group;
        burst.owner_object_index = object_index;
        burst.bounds_object_index = object_index;
        burst.owner_monster_index = NONE;
        burst.epicenter = damage->epicenter;
        burst.velocity = damage->velocity;
        new_projectile_group(&burst);
    }
    // 6.
    if (removed) {
        object = get_object_data(object_index);
        world_point2d p = {object->location.position.x, object->location.position.y};
        // Position and radius both come from the object and have to be read before it is deleted.
        // Clearing must wait until afterwards, because its scan marks cells for every scenery
        // object it still finds.
        int16_t radius = scenery_marking_radius(object, definition);
        delete_object(object_index);
        if (definition->flags & _scenery_marks_terrain_impassable_flag) mark_cells_for_scenery(&p, radius, false);
    }
}

// ---- animation

void update_animating_scenery()
{
    for (int32_t index = 0; index < animating_scenery_data_globals.count; ++index) {
        animating_scenery_data *animation = get_animating_scenery(int16_t(index));
        if (!animation) continue;
        sequence_data *sequence = get_sequence(animation->shape_collection_index, animation->shape_sequence_index);
        if (sequence) {
            VESK_CHECK(_assertion_plain, sequence->frames_per_view >= 1, "sequence->frames_per_view >= 1", nullptr);
        }
        // Without a sequence, or with a frame time of 0 or less, the frame stands still, though
        // ticks_elapsed below keeps counting.
        if (sequence && animation->shape_ticks_per_frame > 0) {
            // The phase counts up to the frame time before the frame moves: with a time of 3 it
            // runs 0, 1, 2, 3 and the fourth update changes the frame.
            if (animation->shape_phase < animation->shape_ticks_per_frame) {
                animation->shape_phase++;
            } else {
                int32_t frame = animation->shape_frame_index;
                if (animation->flags & _scenery_animates_backwards_flag) {
                    // With 5 frames and a loop frame of 2, playing backwards goes from 0 to 4,
                    // while playing forwards goes from 4 to 2. The loop frame matters only
                    // forwards.
                    frame = frame - 1 < 0 ? sequence->frames_per_view - 1 : frame - 1;
                } else {
                    frame = frame + 1 >= sequence->frames_per_view ? sequence->loop_frame : frame + 1;
                }
                // A negative loop frame, such as NONE, would otherwise be stored as the frame; it
                // becomes 0.
                animation->shape_frame_index = int8_t(std::max(frame, 0));
                animation->shape_phase = 0;
            }
        }
        animation->ticks_elapsed++;
    }
}

void get_animation_parameters_for_scenery(int16_t animating_scenery_index, uint8_t *sequence, int8_t *frame)
{
    // Without an entry both outputs are left as they were, so the caller should fill them with the
    // object's own sequence and frame beforehand.
    if (animating_scenery_index == NONE) return;
    animating_scenery_data *animation = get_animating_scenery(animating_scenery_index);
    if (!animation) return;
    *sequence = animation->shape_sequence_index;
    *frame = animation->shape_frame_index;
}

} // namespace vesk
