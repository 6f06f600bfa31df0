// model_animations.cpp: model animations ('anim'): the definitions with their shadow maps, the table of animations,
// their frames and the one model each keeps placed, and the shadow overlays they cast.

#include "world/model_animations.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "world/geometry.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/models.h"
#include "world/random.h"

namespace vesk {

namespace {

// Plays sequences of placed models: an animation steps through its definition's frames and keeps
// at most one model in the world. Loading a definition checks its layout, reads its shadow maps
// into memory held here and resolves its models and sounds. On each update the running animations
// count ticks, advance_model_animation picks the next frame, and jump_model_animation_to_frame
// swaps the model. The bits declared here record which cells of a two by two block are rendered,
// and are refreshed when a new model is placed.
enum : uint16_t {
    LOD_CELL_0_VISIBLE_FLAG = 16,
    LOD_CELL_1_VISIBLE_FLAG = 32,
    LOD_CELL_2_VISIBLE_FLAG = 64,
    LOD_CELL_3_VISIBLE_FLAG = 128,
    LOD_CELL_VISIBLE_FLAGS = 0xF0,
};

struct model_animations_globals_data {
    // One malloc'd block per definition slot, or null when there are no maps. A block is freed
    // when its slot is loaded again or the old map is disposed of, and the pointer is nulled so
    // that it is not freed twice.
    byte *shadow_maps[MAXIMUM_MODEL_ANIMATION_DEFINITIONS_PER_MAP];
};

model_animations_globals_data model_animations_globals;

// Recovers the slot from the pointer's distance to the start of the table. Null, an unallocated
// table, or an address before the table, between two entries or past the last slot gives NONE, so
// any other result can index shadow_maps.
int16_t definition_slot(const model_animation_definition *definition)
{
    if (!definition || !model_animation_definitions.definitions) return NONE;
    ptrdiff_t offset = reinterpret_cast<const byte *>(definition) - model_animation_definitions.definitions;
    if (offset < 0 || offset % MODEL_ANIMATION_DEFINITION_SIZE != 0) return NONE;
    ptrdiff_t slot = offset / MODEL_ANIMATION_DEFINITION_SIZE;
    return slot < MAXIMUM_MODEL_ANIMATION_DEFINITIONS_PER_MAP ? int16_t(slot) : int16_t(NONE);
}

model_animation_definition *definition_of(const model_animation_data *animation)
{
    return get_model_animation_definition(animation->type);
}

// Frames, rows and maps as the definition states them must fit what was loaded, or a frame would be read from
// past the maps.
bool shadow_maps_are_valid(const model_animation_definition *d, int32_t tag_size)
{
    if (d->number_of_frames < 0 || d->number_of_frames > MAXIMUM_FRAMES_PER_ANIMATION) return false;
    // A size of 0 means no shadow; width, height and offset then go unchecked because no maps will
    // be read.
    if (d->shadow_maps_size == 0) return true;
    if (d->shadow_maps_size < 0 || d->shadow_map_width < 0 || d->shadow_map_height < 0) return false;
    if (d->shadow_bytes_per_row < d->shadow_map_width) return false;
    // 4 frames of 32 rows at 64 bytes need 8192 bytes. The product is formed in 64 bits so that
    // large header values do not wrap to a small number and pass.
    int64_t needed = int64_t(d->number_of_frames) * d->shadow_map_height * d->shadow_bytes_per_row;
    if (d->shadow_maps_size < needed) return false;
    return data_block_is_inside_tag(d->shadow_maps_offset, d->shadow_maps_size, tag_size);
}

// Rebuilds the visibility bits of the blocks around a model from the cells' not-rendered flags.
// The bounds are read from the model, so it has to be placed first.
void update_level_of_detail_under_model(const model_data *model)
{
    if (!mesh_globals.mesh_LOD_data || !mesh_globals.mesh_cells) return;
    const world_rectangle3d &b = model->bounds;
    // A block is two cells, 1024 units, on a side, hence the shift by 10. The corners may come in
    // either order. The far side gets one block more: x from 1500 to 2500 gives bx0 = 1 and bx1 =
    // 2 + 1 = 3, both included in the loop.
    int32_t bx0 = std::min(b.minimum_corner.x, b.maximum_corner.x) >> 10;
    int32_t bx1 = (std::max(b.minimum_corner.x, b.maximum_corner.x) >> 10) + 1;
    int32_t by0 = std::min(b.minimum_corner.y, b.maximum_corner.y) >> 10;
    int32_t by1 = (std::max(b.minimum_corner.y, b.maximum_corner.y) >> 10) + 1;
    int32_t blocks_wide = mesh_globals.mesh_width / 2, blocks_high = mesh_globals.mesh_height / 2;
    // The order goes round the block, not row by row. Entry c belongs to entry c of cell_flags, so
    // the two tables must be changed together.
    static constexpr int16_t cell_offsets[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static constexpr uint16_t cell_flags[4] = {LOD_CELL_0_VISIBLE_FLAG, LOD_CELL_1_VISIBLE_FLAG,
        LOD_CELL_2_VISIBLE_FLAG, LOD_CELL_3_VISIBLE_FLAG};
    for (int32_t by = by0; by <= by1; ++by) {
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            // Blocks past the mesh's edge have no word of their own: theirs would be another block's.
            if (bx < 0 || by < 0 || bx >= blocks_wide || by >= blocks_high) continue;
            uint16_t &word = mesh_globals.mesh_LOD_data[by * blocks_wide + bx];
            // Cleared first, so a cell that is no longer rendered loses its bit; the word's other
            // bits are kept.
            word = uint16_t(word & ~LOD_CELL_VISIBLE_FLAGS);
            for (int c = 0; c < 4; ++c) {
                // Block bx = 2, by = 1 with c = 2 reads row 2 * 1 + 1 = 3, column 2 * 2 + 1 = 5.
                const mesh_cell *cell = &mesh_globals.mesh_cells[(2 * by + cell_offsets[c][1]) * mesh_globals.mesh_width
                    + 2 * bx + cell_offsets[c][0]];
                if (!(cell->flags & _mesh_cell_is_not_rendered_flag)) word |= cell_flags[c];
            }
        }
    }
}

// A tag of NONE means no sound and is not a failure. A named sound that cannot be resolved clears
// success, which is never set to true here, so a caller can pass one variable through several
// calls and test it once.
int16_t resolve_sound(file_tag sound_tag, bool *success)
{
    if (sound_tag == tag(NONE)) return NONE;
    int16_t index = sound_definitions.count == NONE
        ? int16_t(NONE)
        : try_definition_tag_to_index(&sound_definitions, sound_tag, true, false);
    if (index == NONE) *success = false;
    return index;
}

} // namespace

definition_globals model_animation_definitions = {"model animation", MODEL_ANIMATION_GROUP_TAG,
    MODEL_ANIMATION_VERSION_NUMBER, MAXIMUM_MODEL_ANIMATION_DEFINITIONS_PER_MAP, MODEL_ANIMATION_DEFINITION_SIZE,
    model_animation_definition_dependencies, postprocess_model_animation_definition, nullptr, nullptr,
    model_animation_definition_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

datum_globals model_animation_data_globals = claim_datum_table(_datum_table_model_animation,
    int16_t(sizeof(model_animation_data)), 0);

// ---- lifecycle

void initialize_model_animations()
{
    initialize_data(&model_animation_data_globals);
    initialize_definitions(&model_animation_definitions);
}

void initialize_model_animations_for_new_map()
{
    initialize_data_for_new_map(&model_animation_data_globals);
    initialize_definitions_for_new_map(&model_animation_definitions);
}

void dispose_model_animations_from_old_map()
{
    for (byte *&maps : model_animations_globals.shadow_maps) {
        free(maps);
        maps = nullptr;
    }
    dispose_data_from_old_map(&model_animation_data_globals);
    dispose_definitions_from_old_map(&model_animation_definitions);
}

// ---- the kind

void model_animation_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<model_animation_definition *>(data);
    // The count comes straight from the definition and nothing in this function has validated it,
    // so it is clamped before it drives the loop.
    int16_t count = std::clamp<int16_t>(definition->number_of_frames, 0, MAXIMUM_FRAMES_PER_ANIMATION);
    for (int16_t i = 0; i < count; ++i) {
        report(MODEL_GROUP_TAG, definition->frames[i].model_tag, &definition->frames[i].model_type, 0);
    }
}

// Prepares a loaded definition in three steps: maps, models, sounds. A bad layout, a failed read
// or an unresolved model returns false at once, while both sounds are tried before the result is
// given. Maps stored before a later step fails stay in their slot until it is reloaded or the map
// is disposed of.
bool postprocess_model_animation_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *data)
{
    auto *definition = static_cast<model_animation_definition *>(data);
    int16_t slot = definition_slot(definition);
    const char *name = get_definition_name(definitions, index);
    if (slot == NONE) return false;
    // This check must come first: the allocation size and the frame loop below both rely on the
    // numbers it tests.
    if (!shadow_maps_are_valid(definition, tag_file_get_header_data_size(tag_index))) {
        error_message(_error_data_corrupted, __FILE__, __LINE__,
            "frames or shadow maps of model animation %s are not laid out as its header says.", name);
        return false;
    }
    // 1.
    free(model_animations_globals.shadow_maps[slot]);
    // Nulled at once, so that the failure returns below do not leave the slot pointing at freed
    // memory.
    model_animations_globals.shadow_maps[slot] = nullptr;
    if (definition->shadow_maps_size != 0) {
        byte *maps = static_cast<byte *>(malloc(size_t(definition->shadow_maps_size)));
        if (!maps) {
            error_message(_error_out_of_memory, __FILE__, __LINE__,
                "couldn't allocate #%d bytes for shadow maps for model animation %s.", definition->shadow_maps_size,
                name);
            return false;
        }
        if (!tag_file_read(tag_index, definition->shadow_maps_offset, definition->shadow_maps_size, maps)) {
            error_message(_error_file_system_read, __FILE__, __LINE__,
                "couldn't read shadow maps from model animation %s.", name);
            free(maps);
            return false;
        }
        model_animations_globals.shadow_maps[slot] = maps;
    }
    // 2.
    for (int16_t i = 0; i < definition->number_of_frames; ++i) {
        model_animation_frame_definition &frame = definition->frames[i];
        frame.model_type = get_model_definition_index(frame.model_tag);
        if (frame.model_type == NONE) return false;
    }
    // 3.
    bool success = true;
    definition->forward_sound_type = resolve_sound(definition->forward_sound_tag, &success);
    definition->backward_sound_type = resolve_sound(definition->backward_sound_tag, &success);
    return success;
}

int32_t get_model_animation_definition_tag_header_user_data(const model_animation_definition *)
{
    return NONE;
}

model_animation_definition *get_model_animation_definition(int16_t index)
{
    if (model_animation_definitions.count == NONE) return nullptr;
    return static_cast<model_animation_definition *>(try_and_get_definition(&model_animation_definitions, index));
}

const byte *get_model_animation_shadow_maps(int16_t definition_index)
{
    int16_t slot = definition_slot(get_model_animation_definition(definition_index));
    return slot == NONE ? nullptr : model_animations_globals.shadow_maps[slot];
}

// ---- the marker row

void new_model_animation_palette_entry(marker_palette_entry *entry)
{
    entry->tag_index = get_model_animation_definition_index(entry->tag);
}

// The marker's data_index is written in every case, so an unresolved palette entry or a failed
// creation leaves NONE there instead of an old index. The palette count rises only on success.
int16_t new_model_animation_from_marker(marker_data *marker)
{
    marker_palette_entry *entry = get_marker_palette_entry(_marker_model_animation, marker->palette_index);
    int16_t index = NONE;
    if (entry && entry->tag_index != NONE) {
        new_model_animation_data data = {};
        data.type = entry->tag_index;
        data.location.position = marker->location.position;
        data.location.pitch = marker->location.pitch;
        index = new_model_animation(&data);
        if (index != NONE) {
            // Taking over the marker's identifier is what lets
            // model_animation_identifier_to_model_animation_index find the animation by that
            // number.
            set_datum_identifier(&model_animation_data_globals, index, marker->identifier);
            entry->count++;
        }
    }
    marker->data_index = index;
    return index;
}

void delete_model_animation(int16_t animation_index)
{
    model_animation_data *animation = get_model_animation(animation_index);
    if (!animation) return;
    // The model's index is lost with the record, so the model has to be deleted first.
    if (animation->current_model_index != NONE) delete_model(animation->current_model_index);
    delete_datum(&model_animation_data_globals, animation_index);
}

// ---- the animations

int16_t new_model_animation(const new_model_animation_data *data)
{
    model_animation_definition *definition = get_model_animation_definition(data->type);
    if (data->type == NONE || !definition) return NONE;
    // 1.
    int32_t slot = new_datum(&model_animation_data_globals);
    if (slot == NONE) return NONE;
    auto index = int16_t(slot);
    model_animation_data *animation = get_model_animation(index);
    animation->type = data->type;
    animation->state = (definition->flags & _animation_initially_running_flag) ? _animation_running
                                                                               : _animation_stopped;
    animation->location = data->location;
    animation->ticks_elapsed = 0;
    // 2.
    animation->flags = _private_animating_forward_flag;
    // If a definition sets both flags, cycling wins, because advance_model_animation tests it
    // first.
    if (definition->flags & _animation_cycles_flag) animation->flags |= _private_animating_cycling_flag;
    if (definition->flags & _animation_back_and_forth_flag) animation->flags |= _private_animating_back_and_forth_flag;
    // 3.
    animation->current_frame_index = NONE;
    // Frame and model both start at NONE, so the jump below sees a change even for frame 0 and
    // finds no earlier model to reuse or delete.
    animation->current_model_index = NONE;
    if (definition->flags & _random_initial_frame_flag) {
        // 4. Earlier versions never drew the last frame.
        int32_t n = definition->number_of_frames;
        if (current_gameplay_version <= GAMEPLAY_VERSION_172) --n;
        // Scales a random number to a frame: with n = 8, a value of 40000 gives 320000 >> 16 = 4.
        // If n is 0, as for a one-frame definition under the older rule, frame 0 is used and no
        // random number is drawn.
        int32_t frame = n > 0 ? (n * vesk_random()) >> 16 : 0;
        jump_model_animation_to_frame(index, int16_t(frame));
    } else {
        // 5.
        jump_model_animation_to_frame(index, 0);
        if (animation->state == _animation_running && definition->forward_sound_type != NONE)
            play_model_animation_sound(index, definition->forward_sound_type);
    }
    return index;
}

// Frame changes after creation go through here. An index outside the frames is rejected before
// anything is altered. Otherwise the tick count restarts, and the placed model is left alone,
// given another permutation or replaced.
void jump_model_animation_to_frame(int16_t animation_index, int16_t frame_index)
{
    model_animation_data *animation = get_model_animation(animation_index);
    model_animation_definition *definition = animation ? definition_of(animation) : nullptr;
    if (!definition) return;
    // 1.
    if (frame_index < 0 || frame_index >= definition->number_of_frames) {
        vassert(frame_index>=0 && frame_index<definition->number_of_frames, "model animation frame %d not in (0, %d]",
            frame_index, definition->number_of_frames);
        return;
    }
    // 2.
    animation->ticks_elapsed = 0;
    // Asking for the frame already shown restarts its time but leaves the model as it is; the turn
    // of a back-and-forth animation ends here.
    if (frame_index == animation->current_frame_index) return;
    // 3.
    int16_t last = animation->current_frame_index;
    animation->current_frame_index = frame_index;
    const model_animation_frame_definition &frame = definition->frames[frame_index];
    // 4. Another permutation of the same model is shown by the model already placed.
    if (last != NONE && definition->frames[last].model_type == frame.model_type
        && definition->frames[last].permutation_index != frame.permutation_index) {
        model_data *model = animation->current_model_index == NONE ? nullptr
                                                                   : get_model(animation->current_model_index);
        if (model) {
            model->model_permutation = frame.permutation_index;
            model->desired_model_permutation = frame.permutation_index;
        }
        // Returns even when no model is placed: a model deleted elsewhere is not brought back by a
        // change of permutation, but can be by a later frame that uses a different model.
        return;
    }
    // 5.
    if (animation->current_model_index != NONE) {
        delete_model(animation->current_model_index);
        // The record is looked up again after delete_model instead of relying on the earlier
        // pointer. Clearing the index matters if the check below returns early, as it would
        // otherwise still name the deleted model.
        animation = get_model_animation(animation_index);
        animation->current_model_index = NONE;
    }
    if (!VESK_CHECK(_assertion_plain, frame.model_type != NONE, "frame->model_type!= NONE", nullptr)) return;
    new_model_data data = {frame.model_type, frame.permutation_index, animation->location.position, 0,
        animation->location.pitch, animation_index};
    animation->current_model_index = new_model(&data);
    // The frame index has already moved on, so an animation whose model could not be made carries
    // on without one.
    if (animation->current_model_index == NONE) return;
    // 6.
    update_level_of_detail_under_model(get_model(animation->current_model_index));
}

// Moves one frame in the current direction and settles what happens at the ends: cycling wraps,
// back and forth reverses, and anything else stops. next can fall just outside the frames, so
// shown is brought into range before the jump.
void advance_model_animation(int16_t animation_index)
{
    model_animation_data *animation = get_model_animation(animation_index);
    model_animation_definition *definition = animation ? definition_of(animation) : nullptr;
    if (!definition) return;
    int32_t next = animation->current_frame_index + ((animation->flags & _private_animating_forward_flag) ? 1 : -1);
    int32_t n = definition->number_of_frames;
    int16_t sound = NONE;
    int32_t shown = next;
    if (animation->flags & _private_animating_cycling_flag) {
        if (next >= n) {
            shown = 0;
            sound = definition->forward_sound_type;
        } else if (next < 0) {
            shown = n - 1;
            sound = definition->backward_sound_type;
        }
    } else if (animation->flags & _private_animating_back_and_forth_flag) {
        // A turn shows the end frame once more, so it takes one step longer.
        if (next >= n) {
            // With n = 4 the frames run 0, 1, 2, 3, 3, 2, 1, 0, 0, 1. The sound follows the new
            // direction, so the backward one plays at the last frame.
            animation->flags &= uint16_t(~_private_animating_forward_flag);
            shown = n - 1;
            sound = definition->backward_sound_type;
        } else if (next < 0) {
            animation->flags |= _private_animating_forward_flag;
            shown = 0;
            sound = definition->forward_sound_type;
        }
    } else if (next >= n || next < 0) {
        // A one-way run holds its end frame and makes no sound there; its direction flag stays as
        // it was.
        shown = next >= n ? n - 1 : 0;
        animation->state = _animation_stopped;
    }
    jump_model_animation_to_frame(animation_index, int16_t(shown));
    if (sound != NONE) play_model_animation_sound(animation_index, sound);
}

// Changes the state alone, so the animation goes on from its present frame, direction and tick
// count.
void start_model_animation(int16_t animation_index)
{
    if (model_animation_data *animation = get_model_animation(animation_index)) animation->state = _animation_running;
}

void play_model_animation_sound(int16_t animation_index, int16_t sound_index)
{
    model_animation_data *animation = get_model_animation(animation_index);
    if (!animation) return;
    play_sound_with_flags(sound_index, NONE, &animation->location, SHORT_FIXED_ONE, 0);
}

void update_model_animations()
{
    for (int16_t index = 0; index < model_animation_data_globals.count; ++index) {
        model_animation_data *animation = get_model_animation(index);
        if (!animation || animation->state != _animation_running) continue;
        model_animation_definition *definition = definition_of(animation);
        if (!definition) continue;
        // The comparison is strict, so a frame lasts ticks_per_frame + 1 updates: with 2 the count
        // goes 1, 2, 3 and the third update advances.
        if (++animation->ticks_elapsed > definition->ticks_per_frame) {
            animation->ticks_elapsed = 0;
            if (definition->number_of_frames > 1) advance_model_animation(index);
        }
    }
}

// Forgetting the index keeps a later jump from altering or deleting whatever model takes that
// index next. The frame number is kept.
void update_model_animations_for_deleted_model(int16_t model_index)
{
    if (model_animation_data_globals.count == NONE) return;
    for (int16_t index = 0; index < model_animation_data_globals.count; ++index) {
        model_animation_data *animation = get_model_animation(index);
        if (animation && animation->current_model_index == model_index) animation->current_model_index = NONE;
    }
}

void build_visible_animating_shadow_overlays(view_data *view)
{
    if (model_animation_data_globals.count == NONE) return;
    for (int16_t index = 0; index < model_animation_data_globals.count; ++index) {
        model_animation_data *animation = get_model_animation(index);
        if (!animation || animation->current_frame_index == NONE) continue;
        const model_animation_definition *definition = definition_of(animation);
        const byte *maps = get_model_animation_shadow_maps(animation->type);
        if (!definition || !maps) continue;
        auto *overlay = render_new<render_map_overlay>();
        if (!overlay) {
            render_malloc_fail();
            // Running out of render memory ends the pass, so the animations after this one add no
            // overlay to the view.
            return;
        }
        int32_t frame_size = int32_t(definition->shadow_map_height) * definition->shadow_bytes_per_row;
        // Frames lie one after another: 32 rows of 64 bytes make 2048 per frame, so frame 3 starts
        // at byte 6144. The overlay points into the stored maps without copying them, so they must
        // stay allocated while it is in use.
        overlay->pixels = maps + animation->current_frame_index * frame_size;
        overlay->width = definition->shadow_map_width;
        overlay->height = definition->shadow_map_height;
        overlay->bytes_per_row = definition->shadow_bytes_per_row;
        overlay->x0 = definition->origin_offset_x + animation->location.position.x;
        overlay->y0 = definition->origin_offset_y + animation->location.position.y;
        overlay->density = 65535;
        overlay->mode = _overlay_animated_shadow_map;
        overlay->next_map_overlay = nullptr;
        add_overlay_to_overlay_lists(view, overlay);
    }
}

// ---- look-ups

model_animation_data *get_model_animation(int16_t animation_index)
{
    if (model_animation_data_globals.count == NONE) return nullptr;
    return static_cast<model_animation_data *>(try_and_get_datum(&model_animation_data_globals, animation_index));
}

// An identifier of 0 is refused before the search. If several animations share an identifier, the
// lowest index is returned.
int16_t model_animation_identifier_to_model_animation_index(int16_t identifier)
{
    if (identifier == 0 || model_animation_data_globals.count == NONE) return NONE;
    for (int16_t i = 0; i < model_animation_data_globals.count; ++i) {
        model_animation_data *animation = get_model_animation(i);
        if (animation && animation->identifier == identifier) return i;
    }
    return NONE;
}

// Unknown identifiers are dropped and the rest closed up: of three where the second is unknown,
// two indexes are written and 2 is returned. Positions in the two arrays then no longer
// correspond. indexes needs room for count entries.
int16_t model_animation_identifiers_to_model_animation_indexes(const int16_t *identifiers, int16_t *indexes,
    int16_t count)
{
    int16_t found = 0;
    for (int16_t i = 0; i < count; ++i) {
        int16_t index = model_animation_identifier_to_model_animation_index(identifiers[i]);
        if (index != NONE) indexes[found++] = index;
    }
    return found;
}

int16_t get_model_animation_definition_index(tag subgroup)
{
    if (model_animation_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&model_animation_definitions, subgroup, true, false);
}

// Pass the index of a real model: animations with no model placed hold NONE, so a search for NONE
// would return the first of them.
int16_t get_model_animation_index_from_current_model_index(int16_t model_index)
{
    if (model_animation_data_globals.count == NONE) return NONE;
    for (int16_t i = 0; i < model_animation_data_globals.count; ++i) {
        model_animation_data *animation = get_model_animation(i);
        if (animation && animation->current_model_index == model_index) return i;
    }
    return NONE;
}

int16_t get_model_animation_frame_count(int16_t animation_index)
{
    model_animation_data *animation = get_model_animation(animation_index);
    const model_animation_definition *definition = animation ? definition_of(animation) : nullptr;
    return definition ? definition->number_of_frames : int16_t(0);
}

int16_t get_model_animation_current_frame(int16_t animation_index)
{
    model_animation_data *animation = get_model_animation(animation_index);
    return animation ? animation->current_frame_index : int16_t(NONE);
}

// NONE can mean an unknown animation or one that has no model placed at the moment.
int16_t get_model_animation_current_model(int16_t animation_index)
{
    model_animation_data *animation = get_model_animation(animation_index);
    return animation ? animation->current_model_index : int16_t(NONE);
}

} // namespace vesk
