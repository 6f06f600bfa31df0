// objects.cpp: the object table: slots, cell lists, creation and deletion, shapes and animation, damage.
// Everything here but the interpolated copies belongs to the lockstep simulation: integer arithmetic only, and
// vesk_random drawn in the order each operation documents.

#include "world/objects.h"

#include <algorithm>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "render/render_maps.h"
#include "sound/sound_manager.h"
#include "units/damage.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/models.h"
#include "world/motion_interpolation.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

// Stands in for a type that has no loaded definition. The zero fill leaves the minimum damage and
// the vitality delta at 0, and setting each effect modifier to one lets damage through unscaled;
// left at zero they would turn every hit into nothing.
object_definition make_default_object_definition()
{
    object_definition definition = {};
    definition.flags = _object_cannot_be_deflected_flag;
    definition.gravity = -2;
    definition.elasticity = 128;
    definition.maximum_vitality = SHORT_FIXED_ONE;
    definition.scale_lower_bound = SHORT_FIXED_ONE;
    for (short_fixed &modifier : definition.effect_modifiers) modifier = SHORT_FIXED_ONE;
    return definition;
}

const object_definition default_object_definition = make_default_object_definition();

// Only writes the two links, so the object must be in no cell list when this is called:
// overwriting its next index while it is still linked would cut off the rest of the old list.
void link_object_at_head(int16_t object_index, object_data *object, mesh_cell *cell)
{
    object->next_object_index = cell->first_object_index;
    cell->first_object_index = object_index;
}

} // namespace

datum_globals object_data_globals = claim_datum_table(_datum_table_object, sizeof(object_data), 0);

definition_globals object_definitions = {"object", OBJECT_DEFINITION_GROUP_TAG, OBJECT_DEFINITION_VERSION_NUMBER,
    MAXIMUM_OBJECT_DEFINITIONS_PER_MAP, OBJECT_DEFINITION_SIZE, nullptr, nullptr, nullptr, &default_object_definition,
    object_definition_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

const object_definition *get_default_object_definition()
{
    return &default_object_definition;
}

int32_t get_object_definition_tag_header_user_data(const object_definition *)
{
    return NONE;
}

// Never returns null, so callers use the result unchecked. An unloaded definition table, a
// negative type or a failed lookup all fall back to the default definition.
const object_definition *get_object_definition(int16_t type)
{
    const void *definition = object_definitions.count == NONE || type < 0
        ? nullptr
        : try_and_get_definition(&object_definitions, type);
    return definition ? static_cast<const object_definition *>(definition) : &default_object_definition;
}

// ---- lifecycle

void initialize_objects()
{
    initialize_data(&object_data_globals);
    // Guarded by the pointer, so a repeated call resets the object table but keeps definitions
    // that are already set up.
    if (!object_definitions.definitions) initialize_definitions(&object_definitions);
}

void initialize_objects_for_new_map()
{
    // The table size is part of the simulation: a full table makes new_object fail, so games of
    // the older versions must run with the limit they were played under.
    int32_t maximum = current_gameplay_version <= GAMEPLAY_VERSION_130 ? MAXIMUM_OBJECTS_PER_MAP_13
                                                                       : MAXIMUM_OBJECTS_PER_MAP;
    initialize_data_for_new_map_with_adjusted_maximum(&object_data_globals, maximum);
    initialize_definitions_for_new_map(&object_definitions);
}

void dispose_objects_from_old_map()
{
    dispose_definitions_from_old_map(&object_definitions);
    dispose_data_from_old_map(&object_data_globals);
}

// ---- the table

int32_t get_model_height_under_point(int16_t model_index, world_distance x, world_distance y)
{
    // Casts a vertical segment through the model at (x, y). On a miss the hit is set back to the
    // bottom end, since the call may have written to it, so the caller gets
    // NONRENDERED_CELL_HEIGHT.
    world_point3d top = {x, y, -NONRENDERED_CELL_HEIGHT}, bottom = {x, y, NONRENDERED_CELL_HEIGHT}, hit = bottom;
    world_vector3d normal = {};
    if (!object_hit_model_index(model_index, &top, &bottom, &hit, &normal, 0)) hit = bottom;
    return hit.z;
}

// The cell comes from the current position, not from a stored link. An object must therefore be
// taken out of its list before its position moves to another cell, or the search looks in the
// wrong list.
mesh_cell *get_object_cell(const object_data *object)
{
    return get_mesh_cell(object->location.position.x >> WORLD_FRACTIONAL_BITS,
        object->location.position.y >> WORLD_FRACTIONAL_BITS);
}

// Without interpolation there is nothing to clear.

int16_t new_object(new_object_data *data)
{
    // A full table returns NONE before any random number is drawn, so a failed creation leaves the
    // random sequence where it was.
    int32_t object_index = new_datum(&object_data_globals);
    vesk_assert(data->owner>=0);
    vesk_assert(data->scale>=0);
    if (object_index == NONE) return NONE;
    // Slots are reused, so the previous occupant's motion history must not be carried over to the
    // new object.
    clear_object_history_valid(object_index);
    auto *object = get_object_data(object_index);
    const object_definition *definition = get_object_definition(data->type);

    // This is a reference into the caller's data, so the clamping below also changes the caller's
    // position. The upper limit is the last unit inside the mesh: with 512 units to a cell and 10
    // cells, 5119 >> 9 gives cell 9, while 5120 would give 10.
    world_point3d &position = data->location.position;
    position.x = std::clamp<world_distance>(position.x, 0, mesh_globals.mesh_width * WORLD_ONE - 1);
    position.y = std::clamp<world_distance>(position.y, 0, mesh_globals.mesh_height * WORLD_ONE - 1);
    mesh_cell *cell = get_mesh_cell(position.x >> WORLD_FRACTIONAL_BITS, position.y >> WORLD_FRACTIONAL_BITS);

    // Taken out first because the memset below wipes the whole slot, identifier included.
    int16_t identifier = object->identifier;
    std::memset(object, 0, sizeof(*object));
    object->identifier = int16_t(-identifier);
    object->type = data->type;
    object->tracking_priority = uint8_t(data->tracking_priority);
    object->owner = int8_t(data->owner);
    object->owner_index = data->owner_index;
    object->scale = data->scale;
    object->location = data->location;
    object->location.height = 0;
    object->shape_collection_index = uint8_t(data->collection_index);
    object->color_table_index = uint8_t(data->color_table_index);
    // Zero is a valid index, so the links and indexes that start out empty need NONE set
    // explicitly after the memset.
    object->state = NONE;
    object->geometry_index = NONE;
    object->parasitic_object_index = NONE;
    object->transparent_object_index = NONE;
    // Differs from ordinary sequence indexes, so the first set_object_shape sees a change and sets
    // view, frame and phase.
    object->shape_sequence_index = 255;
    object->original_owner_player_index = NONE;

    uint32_t flags = 0;
    if (definition->flags & _object_definition_is_solid_flag) flags |= _object_is_solid_flag;
    if (data->flags & _new_object_on_ground_flag) flags |= _object_on_ground_flag;
    vassert(!(data->flags&_new_object_relative_to_ground_flag),
        "_new_object_relative_to_ground_flag is no longer supported (and shouldn't be necessary)");

    // Records the height to be kept above the ground. Where the mesh has no rendered ground, newer
    // versions measure from the cell's model, or without a model take a ground 380 units below the
    // object: at z 1000 the ground becomes 620 and the desired height 380. Older versions keep the
    // raw mesh height, so their results stay the same.
    if (definition->flags & _maintains_constant_height_above_ground_flag) {
        world_point2d point = {position.x, position.y};
        int32_t ground = get_mesh_height(&point, _true_height);
        if (ground == NONRENDERED_CELL_HEIGHT && (definition->flags & _object_cannot_be_deflected_flag)
            && current_gameplay_version > GAMEPLAY_VERSION_130) {
            ground = cell->model_index == NONE
                ? position.z - 380
                : get_model_height_under_point(cell->model_index, position.x, position.y);
        }
        object->desired_height_above_ground = int16_t(position.z - ground);
    }

    // All three tests must hold: the point lies below the media surface, the cell has media
    // triangles, and the texture pixel there is media. A shift of 6 gives 8 pixels along each
    // 512-unit cell side.
    if (position.z < cell->media_height && (cell->flags & _mesh_cell_triangles_are_media_flags)
        && mesh_texture_pixel_is_media(position.x >> 6, position.y >> 6)) {
        flags |= _object_partially_under_media_flag;
        // The memset left height1 at 0 and set_object_shape has not run yet, so at this point the
        // test looks at the base of the object only.
        if (position.z + object->height1 < cell->media_height) flags |= _object_wholly_under_media_flag;
    }
    // Tested on the caller's value because the object keeps the collection index in eight unsigned
    // bits, where NONE can no longer be recognised.
    if (data->collection_index == NONE) flags |= _object_is_invisible_flag;

    // Must follow the memset and the field setup, since linking writes the object's next index.
    link_object_at_head(int16_t(object_index), object, cell);
    object->flags = flags;

    if (object->tracking_priority) add_tracking_object(int16_t(object_index));

    int32_t vitality = definition->maximum_vitality;
    // Draws only when there is a spread, and adding or dropping a draw would shift all later ones.
    // A 16-bit draw gives 0 up to one less than the delta: delta 512 with draw 32768 adds 256.
    if (definition->maximum_vitality_delta > 0) vitality += (definition->maximum_vitality_delta * vesk_random()) >> 16;
    object->vitality = object->maximum_vitality = short_fixed(vitality);
    return int16_t(object_index);
}

void delete_object(int16_t object_index)
{
    object_data *object = try_and_get_object_data(object_index);
    if (!vassert_true(object, "delete_object(#%d) of an unused slot", object_index)) return;
    // Unlinking comes first because the list walk reads this object's slot, which must still be in
    // use. If the object is itself a parasite, the walk clears its host's reference instead.
    disconnect_object_from_cell(object_index, get_object_cell(object), true);
    orphan_sounds(object_index);
    // The parasite needs no unlinking, as add_parasitic_object already took it out of its cell
    // list; freeing its slot is enough.
    if (object->parasitic_object_index != NONE) delete_datum(&object_data_globals, object->parasitic_object_index);
    delete_datum(&object_data_globals, object_index);
}

int16_t duplicate_object(int32_t old_object_index)
{
    int32_t object_index = new_datum(&object_data_globals);
    if (object_index == NONE) return NONE;
    clear_object_history_valid(object_index);
    auto *original = get_object_data(old_object_index);
    auto *copy = get_object_data(object_index);
    int16_t identifier = copy->identifier;
    *copy = *original;
    copy->identifier = identifier;
    // A parasite has a single host. If both copies referred to it, deleting each of them would
    // free the same slot twice.
    copy->parasitic_object_index = NONE;
    copy->flags &= ~(
        _object_is_selected_flag | _object_is_attack_highlighted_flag | _object_is_mouseover_highlighted_flag);
    // The copy took over the original's next index, so this one write inserts it right behind the
    // original: A, B becomes A, copy, B.
    original->next_object_index = int16_t(object_index);
    return int16_t(object_index);
}

// Moves the new object's contents into the old slot and frees the new slot. The old index and
// identifier survive, so references held elsewhere to the old object now reach the replacement.
void replace_object(int32_t old_object_index, int32_t new_object_index)
{
    object_data saved = *get_object_data(new_object_index);
    delete_object(int16_t(new_object_index));
    object_data *old_object = get_object_data(old_object_index);
    saved.identifier = old_object->identifier;
    // Deleting the new object above also freed its parasite, so the saved index would point at a
    // freed slot.
    saved.parasitic_object_index = NONE;
    // Has to happen before the overwrite, which replaces both the position that names the old cell
    // and the link to the next object. The saved next index is stale too, and linking at the head
    // afterwards replaces it.
    disconnect_object_from_cell(old_object_index, get_object_cell(old_object), true);
    *old_object = saved;
    link_object_at_head(int16_t(old_object_index), old_object, get_object_cell(old_object));
}

// The parasite must be in its cell's list when this is called. Afterwards it is in no list and is
// reached only through its parent, which can hold just one.
void add_parasitic_object(int32_t parent_object_index, int32_t parasitic_object_index)
{
    object_data *parent_object = get_object_data(parent_object_index);
    object_data *parasite = get_object_data(parasitic_object_index);
    vesk_assert(parent_object->parasitic_object_index==NONE);
    disconnect_object_from_cell(parasitic_object_index, get_object_cell(parasite), true);
    parent_object->parasitic_object_index = int16_t(parasitic_object_index);
    parasite->flags |= _object_has_no_shadow_flag;
}

// Walks the list by the address of each link, so removing the head and removing a later object are
// the same write. The removed object's own next index is left as it was.
void disconnect_object_from_cell(int32_t old_object_index, mesh_cell *cell, boolean update_parasites)
{
    int16_t *next_object_reference = &cell->first_object_index;
    while (*next_object_reference != NONE) {
        object_data *object = get_object_data(*next_object_reference);
        if (*next_object_reference == old_object_index) {
            *next_object_reference = object->next_object_index;
            return;
        }
        // A parasite is not in the list itself, so meeting its host settles the search: the host
        // lets go of it and the list stays unchanged. This relies on the host being in the cell
        // that was passed in.
        if (update_parasites && object->parasitic_object_index == old_object_index) {
            object->parasitic_object_index = NONE;
            return;
        }
        next_object_reference = &object->next_object_index;
    }
    // Reached only when the walk ran off the end, so the condition is false here and the report is
    // made.
    vassert(*next_object_reference!=NONE, "couldn't find object #%d in mesh", int(old_object_index));
}

// The slot stays in use with all its data. reconnect_object_to_mesh finds the cell again from the
// position, so the object may be moved between the two calls.
void disconnect_object_from_mesh(int16_t object_index)
{
    disconnect_object_from_cell(object_index, get_object_cell(get_object_data(object_index)), true);
}

void reconnect_object_to_mesh(int16_t object_index)
{
    object_data *object = get_object_data(object_index);
    link_object_at_head(object_index, object, get_object_cell(object));
}

// The identifier tells a remembered object from a later one that occupies the same slot.
bool object_exists(int16_t object_index, int16_t object_identifier)
{
    return get_datum_by_identifier(&object_data_globals, object_index, object_identifier) != nullptr;
}

int16_t object_identifiers_to_object_indexes(const int16_t *object_identifiers, int16_t *object_indexes, int16_t count)
{
    // Identifiers without a visible match are skipped and the results are packed, so they need not
    // line up with the input: three identifiers with the second one missing give two indexes.
    // Since found never exceeds i, both arrays may be the same memory.
    int16_t found = 0;
    for (int16_t i = 0; i < count; ++i) {
        int16_t identifier = object_identifiers[i]; // read before the packed results may overwrite it
        for (int32_t index = 0; index < object_data_globals.count; ++index) {
            auto *object = try_and_get_object_data(index);
            if (object && object->identifier == identifier && !(object->flags & _object_is_invisible_flag)) {
                object_indexes[found++] = int16_t(index);
                break;
            }
        }
    }
    return found;
}

// ---- shape and animation

void set_object_shape(int32_t object_index, int16_t sequence_index, int16_t animation_rate, int16_t transfer_mode,
    int16_t transfer_period, uint16_t flags, boolean use_native)
{
    object_data *object = get_object_data(object_index);
    // No sequence means hide: shape, size and transfer mode stay as they are, and a later call
    // with a valid sequence shows the object again.
    if (sequence_index == NONE) {
        object->flags |= _object_is_invisible_flag;
        return;
    }
    sequence_data *sequence = get_sequence(object->shape_collection_index, sequence_index);
    vesk_assert(animation_rate>=0);
    vesk_assert(transfer_mode>=0 && transfer_mode<NUMBER_OF_TRANSFER_MODES);
    vesk_assert(transfer_mode==_transfer_mode_none || transfer_period>0);
    if (!sequence) return;

    // Asking again for the running sequence does not restart it; only size, transfer mode and
    // visibility are refreshed. The flag forces a restart.
    if (sequence_index != object->shape_sequence_index || (flags & _ignore_duplicate_sequences_flag)) {
        object->shape_sequence_index = uint8_t(sequence_index);
        int32_t view = 0;
        if (flags & _random_view_flag) {
            // The draw is taken even if there are no views to choose from, and the random frame
            // below works the same way. The order is view, frame, phase, then transfer phase, and
            // it has to stay so for games to remain in step.
            uint16_t draw = vesk_random();
            view = sequence->number_of_views > 0 ? draw % sequence->number_of_views : 0;
        }
        object->shape_view_index = int8_t(view);
        // The animation rate has 8 fraction bits: rate 512 with 4 ticks per frame gives 8. Only
        // the low byte is kept, and a result that reads as zero or negative as a signed byte
        // becomes 1, so that animate_object always advances.
        int8_t ticks = int8_t(uint8_t((animation_rate * sequence->ticks_per_frame) >> 8));
        object->shape_ticks_per_frame = ticks > 0 ? ticks : int8_t(1);
        int32_t frame = 0;
        if (flags & _loop_sequence_frame_flag) {
            frame = sequence->loop_frame;
        } else if (flags & _random_sequence_frame_flag) {
            uint16_t draw = vesk_random();
            frame = sequence->frames_per_view > 0 ? draw % sequence->frames_per_view : 0;
        }
        object->shape_frame_index = int8_t(frame);
        object->shape_phase = (flags & _random_sequence_phase_flag) && sequence->ticks_per_frame
            ? int8_t(vesk_random() % sequence->ticks_per_frame)
            : int8_t(0);
        object->flags &= ~_object_animation_flags;
    }

    // Scale also has 8 fraction bits: a radius of 100 at scale 384 becomes 150. The native sizes
    // are widened to 64 bits so that the product cannot overflow before the shift.
    short_fixed scale = object->scale;
    if (use_native) {
        object->radius = int16_t((int64_t(sequence->radius) * scale) >> 8);
        object->height0 = int16_t((int64_t(sequence->height0) * scale) >> 8);
        object->height1 = int16_t((int64_t(sequence->height1) * scale) >> 8);
    } else {
        object->radius = int16_t((sequence->world_radius * scale) >> 8);
        object->height0 = int16_t((sequence->world_height0 * scale) >> 8);
        object->height1 = int16_t((sequence->world_height1 * scale) >> 8);
    }

    // With no mode requested, the sequence supplies its own, its period stretched by the animation
    // rate and held to at least 1: period 1 at rate 128 would otherwise shift down to 0.
    if (transfer_mode == _transfer_mode_none) {
        transfer_mode = sequence->transfer_mode;
        transfer_period = int16_t(std::max(1, (animation_rate * sequence->transfer_period) >> 8));
    }
    // The three transparent modes are not replaced here, so a change of sequence does not
    // interrupt an appearance, disappearance or cycle in progress.
    int8_t current = object->transfer_mode;
    if (current != _transfer_mode_transparent_appearing && current != _transfer_mode_transparent_disappearing
        && current != _transfer_mode_transparent_cycle) {
        object->transfer_mode = int8_t(transfer_mode);
        object->transfer_period = int8_t(transfer_period);
        object->transfer_phase = (flags & _random_transfer_mode_phase_flag) && transfer_period > 0
            ? int8_t(vesk_random() % transfer_period)
            : int8_t(0);
    }
    if (!(object->extra_flags & _object_is_being_carried_extra_flag)) object->flags &= ~_object_is_invisible_flag;
}

namespace {

// Used here only to decide whether sounds play. Nothing in the simulation should depend on it,
// since what is visible locally can differ between machines.
bool object_is_audible(const object_data *object)
{
    if (game_.option_flags & _game_option_uses_krv_flag) return true;
    const world_point3d &p = object->location.position;
    return get_local_cell_visibility(p.x >> WORLD_FRACTIONAL_BITS, p.y >> WORLD_FRACTIONAL_BITS) != 0;
}

void play_sequence_sound(int32_t object_index, const sequence_data *sequence, int16_t which, bool audible)
{
    if (audible && sequence->sound_indexes[which] != NONE) {
        _play_object_sound(object_index, sequence->sound_indexes[which]);
    }
}

} // namespace

void animate_object(int32_t object_index)
{
    object_data *object = get_object_data(object_index);
    if (object->flags & _object_is_invisible_flag) return;
    sequence_data *sequence = get_sequence(object->shape_collection_index, object->shape_sequence_index);
    if (!sequence) return;
    vesk_assert(sequence->frames_per_view>=1);
    uint32_t animation_flags = 0;
    int32_t frame = object->shape_frame_index, phase = object->shape_phase;

    int32_t ticks_per_frame = object->shape_ticks_per_frame;
    // Phase counts from 1 up to the ticks per frame: with 3 it runs 1, 2, 3, moves on at 3, and
    // starts again at 1. It is 0 only after a restart, so the first-frame sound plays at the start
    // of a sequence and not on every loop.
    if (ticks_per_frame > 0) {
        bool audible = object_is_audible(object);
        if (frame == 0 && phase == 0) {
            play_sequence_sound(object_index, sequence, _first_frame_sound, audible);
            phase = 1;
        } else if (phase < ticks_per_frame) {
            phase += 1;
        } else {
            phase = 1;
        }
        if (phase >= ticks_per_frame) {
            animation_flags |= _object_animation_new_frame_flag;
            bool ran_past_end;
            // Running forwards wraps to the loop frame, so earlier frames play once: 4 frames with
            // loop frame 2 show 0, 1, 2, 3, 2, 3. Running backwards wraps to the last frame. The
            // last-frame flag is raised on the tick of the wrap, after the final frame has had its
            // time.
            if (object->flags & _object_animates_backwards_flag) {
                frame -= 1;
                ran_past_end = frame < 0;
                if (ran_past_end) frame = sequence->frames_per_view - 1;
            } else {
                frame += 1;
                ran_past_end = frame >= sequence->frames_per_view;
                if (ran_past_end) frame = sequence->loop_frame;
            }
            if (ran_past_end) {
                animation_flags |= _object_animation_last_frame_flag;
                play_sequence_sound(object_index, sequence, _last_frame_sound, audible);
            }
            // Checked after any wrap, so it is raised on the tick the key frame is entered, and
            // one tick can report both the last and the key frame.
            if (frame == sequence->key_frame) {
                animation_flags |= _object_animation_key_frame_flag;
                play_sequence_sound(object_index, sequence, _key_frame_sound, audible);
            }
        }
    }

    if (object->transfer_mode != _transfer_mode_none) {
        object->transfer_phase = int8_t(object->transfer_phase + 1);
        if (object->transfer_phase > object->transfer_period) {
            // A finished disappearance stays at its final phase and does not raise the finished
            // flag; starting over would bring the object back into view.
            if (object->transfer_mode == _transfer_mode_transparent_disappearing) {
                object->transfer_phase = object->transfer_period;
            } else {
                if (object->transfer_mode == _transfer_mode_transparent_appearing) {
                    object->transfer_mode = _transfer_mode_transparent_cycle;
                    // Spreads the cycle periods over 60 to 123 ticks by object index, without
                    // using a random draw: index 5 gives 405 & 63 = 21, so 81 ticks. The largest
                    // value still fits the signed byte.
                    object->transfer_period = int8_t(((object_index * 81) & 63) + 60);
                }
                object->transfer_phase = 0;
                animation_flags |= _object_animation_transfer_mode_finished_flag;
            }
        }
    }

    object->shape_frame_index = int8_t(frame);
    object->shape_phase = int8_t(phase);
    // Last tick's animation flags are replaced, so each one lasts a single tick and has to be read
    // before the next call.
    object->flags = (object->flags & ~_object_animation_flags) | animation_flags;
}

world_point3d *get_object_key_point(int32_t object_index, int16_t sequence_index, int16_t frame_index, angle yaw,
    world_point3d *point)
{
    object_data *object = get_object_data(object_index);
    sequence_data *sequence = get_sequence(object->shape_collection_index, sequence_index);
    if (!sequence) {
        *point = object->location.position;
        return point;
    }
    // NONE selects the sequence's own key frame. If the frame cannot be found, the offset stays
    // zero and the result is the object's position.
    if (frame_index == NONE) frame_index = sequence->key_frame;
    const sequence_frame_data *frame = get_sequence_frame(sequence, object->shape_collection_index, sequence_index,
        frame_index);
    int32_t kx = 0, ky = 0, kz = 0;
    if (frame) {
        kx = (frame->key_point[0] * object->scale) >> 8;
        ky = (frame->key_point[1] * object->scale) >> 8;
        kz = (frame->key_point[2] * object->scale) >> 8;
    }
    if (object->flags & _object_is_horizontally_mirrored_flag) ky = -ky;
    // Turns the negated yaw into one of 1024 table entries, the 32 rounding to the nearest. Yaw
    // 16384, a quarter turn, gives entry 768, and the sums below then carry a key point 100 along
    // x to 100 along y. The shift by 14 removes the table's scale.
    int32_t i = ((32 - int32_t(yaw)) & 0xFFFF) >> 6;
    int32_t c = cosine_table[i], s = sine_table[i];
    point->x = object->location.position.x + ((kx * c + ky * s) >> 14);
    point->y = object->location.position.y + ((ky * c - kx * s) >> 14);
    point->z = object->location.position.z + kz;
    return point;
}

int32_t get_object_sequence_ticks(int32_t object_index, int32_t mode)
{
    object_data *object = get_object_data(object_index);
    if (mode != _object_ticks_until_key_frame) {
        halt();
        return 0;
    }
    sequence_data *sequence = get_sequence(object->shape_collection_index, object->shape_sequence_index);
    // Counted from the start of the sequence at its unscaled rate, whatever frame the object is
    // now showing: 5 ticks per frame with key frame 3 gives 15.
    return sequence ? sequence->ticks_per_frame * sequence->key_frame : 0;
}

world_point3d *get_object_point(int32_t mode, int32_t object_index, world_point3d *point)
{
    object_data *object = get_object_data(object_index);
    switch (mode) {
    case _object_point: *point = object->location.position; break;
    case _object_center_point:
        *point = object->location.position;
        // Halfway between the two heights, measured from the object's position: heights 10 and 50
        // raise the point by 30.
        point->z += (object->height0 + object->height1) >> 1;
        break;
    default: vhalt("what is get_object_point() mode #%d?", int(mode)); break;
    }
    return point;
}

void _play_object_sound(int32_t object_index, int16_t sound_index)
{
    object_data *object = get_object_data(object_index);
    uint16_t flags = (object->flags & _object_wholly_under_media_flag) ? 0
                                                                       : _play_sound_cannot_be_media_obstructed_flag;
    play_sound_with_flags(sound_index, int16_t(object_index), &object->location, SHORT_FIXED_ONE, flags);
}

// ---- damage

bool damage_object(int16_t object_index, const damage_definition *damage_definition, int32_t damage,
    fixed_fraction absorbed_fraction, uint32_t *flags, int32_t *new_damage)
{
    object_data *object = get_object_data(object_index);
    const object_definition *definition = get_object_definition(object->type);
    const int32_t version = current_gameplay_version;
    const bool unit = object->owner == _object_is_monster;

    const short_fixed *modifiers = definition->effect_modifiers;
    if (unit) {
        // A monster's own modifiers take precedence over those of its object type, which remain
        // the fallback when the call returns null.
        const short_fixed *own = get_monster_effect_modifiers(object->owner_index, true, false,
            version != GAMEPLAY_VERSION_180_BETA);
        if (own) modifiers = own;
    }

    const uint16_t damage_flags = damage_definition->flags;
    // Paralysis and confusion are settled before absorption and are reported even if the hit does
    // no damage; a modifier of zero makes the target immune.
    bool paralyzed = (damage_flags & _damage_can_cause_paralysis_flag) && modifiers[_effect_modifier_paralysis];
    bool confused = (damage_flags & _damage_can_cause_confusion_flag) && modifiers[_effect_modifier_confusion];
    bool charmed = false, absorbed = false, healing = false;
    // Modifiers have 8 fraction bits: damage 200 at 128 becomes 100. A negative modifier turns
    // harm into negative damage, which heals.
    auto scaled = [&](int16_t modifier) { return mul32(damage, modifiers[modifier]) >> 8; };

    switch (damage_definition->type) {
    case _damage_explosion:
        damage = scaled(_effect_modifier_explosive_damage);
        healing = unit && damage < 0;
        break;
    case _damage_magical:
    case _damage_fire:
        damage = scaled(_effect_modifier_magical_damage);
        healing = unit && damage < 0;
        break;
    case _damage_explosive_electricity:
        damage = scaled(_effect_modifier_electrical_damage);
        healing = unit && damage < 0;
        break;
    case _damage_gas:
        damage = scaled(_effect_modifier_gas_damage);
        healing = unit && damage < 0;
        break;
    case _damage_charm:
        damage = 0;
        charmed = modifiers[_effect_modifier_confusion] != 0;
        break;
    default:
        // Drawn for each hit of these types, even with no damage or no chance to absorb, so the
        // number of draws does not depend on either. The other damage types draw nothing.
        absorbed = vesk_random() < absorbed_fraction;
        if (damage) {
            damage = scaled((damage_flags & _damage_is_long_range_flag) ? _effect_modifier_long_range_physical_damage
                                                                        : _effect_modifier_close_range_physical_damage);
            if (damage == 0) absorbed = true;
            if (damage < 0 && unit) healing = true;
        }
        break;
    }

    // Damage has to exceed the minimum to count. Healing is negative and would always fail against
    // a minimum of 0, so versions after 1.3 exempt it: -20 heals there, but is absorbed in older
    // games.
    if (damage <= definition->minimum_damage && !(damage < 0 && version > GAMEPLAY_VERSION_130)) absorbed = true;
    if (version > GAMEPLAY_VERSION_170_BETA && healing
        && (get_monster_definition_flags(object->owner_index) & _monster_cannot_be_healed_flag)) {
        absorbed = true;
    }

    bool destroyed = false;
    if (absorbed) {
        damage = 0;
    } else {
        // Limited to the vitality left, so new_damage reports what was really taken: a hit of 250
        // on vitality 100 counts as 100. Healing is negative and passes unchanged.
        damage = std::min<int32_t>(damage, object->vitality);
        int32_t maximum = object->maximum_vitality;
        // Lowering the maximum by the same amount keeps later healing from restoring this loss.
        if (damage_flags & _damage_cannot_be_healed_flag) maximum -= damage;
        int64_t vitality = int64_t(object->vitality) - damage;
        // Older versions store the results with a plain cast, and their games depend on that
        // outcome. Later ones clamp to 0 through SHORT_MAX, so zero alone means destroyed.
        if (version <= GAMEPLAY_VERSION_172) {
            object->maximum_vitality = short_fixed(maximum);
            object->vitality = short_fixed(vitality);
            destroyed = object->vitality <= 0;
        } else {
            object->maximum_vitality = short_fixed(std::clamp<int32_t>(maximum, 0, SHORT_MAX));
            object->vitality = short_fixed(std::clamp<int64_t>(vitality, 0, SHORT_MAX));
            destroyed = object->vitality == 0;
        }
        if (version > GAMEPLAY_VERSION_130 && object->vitality > object->maximum_vitality) {
            object->vitality = object->maximum_vitality;
        }
        // Such a projectile outlasts the loss of its vitality, so the caller is not told that it
        // was destroyed.
        if (object->owner == _object_is_projectile
            && (get_projectile_definition_flags(object->owner_index) & _projectile_remains_after_detonation_flag)) {
            destroyed = false;
            if (version > GAMEPLAY_VERSION_172) clear_projectile_target(object->owner_index);
        }
    }

    if (flags) {
        uint32_t reported = 0;
        if (paralyzed) reported |= _is_paralyzed_flag;
        if (absorbed) reported |= _was_absorbed_flag;
        if (confused) reported |= _is_confused_flag;
        if (damage_flags & _damage_can_stun_flag) reported |= _is_stunned_flag;
        if (charmed) reported |= _is_charmed_flag;
        *flags = reported;
    }
    if (new_damage) *new_damage = damage;
    // Destruction is only reported; the object stays in the table and in its cell, and the caller
    // decides what happens to it.
    return destroyed;
}

} // namespace vesk
