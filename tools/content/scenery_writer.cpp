// scenery_writer.cpp: scenery ('scen'), model animation ('anim') and connector ('conn') tags.

#include "content/scenery_writer.h"

#include <algorithm>

#include "foundation/byte_swapping.h"
#include "foundation/tag_groups.h"

namespace vesk {

namespace {

// Builds scenery, animation and connector records in host order and turns them into tags. This
// helper is the shared last step: it swaps a copy and returns its bytes, so T must be a plain
// fixed-size record that its swap table covers in full. The scenery builders stack, token flag on
// banner flag on plain scenery, each adding fields to the result of the one before. Map markers
// and saved connectors are left in host order, with no swap here.
template <typename T> std::vector<byte> swapped_record(const T &record, const byte_swap_code *codes, const char *name)
{
    T stored = record;
    byte_swap_data(name, &stored, int32_t(sizeof(T)), 1, codes);
    const byte *bytes = reinterpret_cast<const byte *>(&stored);
    return std::vector<byte>(bytes, bytes + sizeof(T));
}

} // namespace

model_animation_definition content_model_animation_record(const content_model_animation &animation)
{
    model_animation_definition record = {};
    record.flags = animation.flags;
    // A longer list is cut to MAXIMUM_FRAMES_PER_ANIMATION; the copying loop below relies on this
    // bound to stay inside record.frames.
    record.number_of_frames = int16_t(std::min<size_t>(animation.frames.size(), MAXIMUM_FRAMES_PER_ANIMATION));
    record.ticks_per_frame = animation.ticks_per_frame;
    // Marks each slot as empty first, since the zeros from the initialiser are not NONE. Used
    // frames get their model tag below, but their model_type stays NONE.
    for (model_animation_frame_definition &frame : record.frames) {
        frame.model_tag = tag(NONE);
        frame.model_type = NONE;
    }
    for (int16_t i = 0; i < record.number_of_frames; ++i) {
        record.frames[i].model_tag = animation.frames[size_t(i)].model_tag;
        record.frames[i].permutation_index = animation.frames[size_t(i)].permutation_index;
    }
    record.shadow_map_width = animation.shadow_map_width;
    record.shadow_map_height = animation.shadow_map_height;
    record.shadow_bytes_per_row = animation.shadow_bytes_per_row;
    record.origin_offset_x = animation.origin_offset_x;
    record.origin_offset_y = animation.origin_offset_y;
    record.forward_sound_tag = animation.forward_sound_tag;
    record.backward_sound_tag = animation.backward_sound_tag;
    record.forward_sound_type = record.backward_sound_type = NONE;
    // The shadow maps follow the record directly, so their offset is the record's own size.
    // build_model_animation_tag_data must therefore append them with nothing in between.
    record.shadow_maps_offset = MODEL_ANIMATION_DEFINITION_SIZE;
    record.shadow_maps_size = int32_t(animation.shadow_maps.size());
    return record;
}

scenery_definition content_scenery_definition(tag reference, tag object, int16_t sequence, uint32_t flags)
{
    // Sequences other than the undamaged one keep the default's values, while the flags given
    // replace the default's outright.
    scenery_definition definition = *get_default_scenery_definition();
    definition.flags = flags;
    definition.collection_reference_tag = reference;
    definition.object_tag = object;
    definition.sequence_indexes[_scenery_sequence_undamaged] = sequence;
    return definition;
}

scenery_definition content_banner_flag_definition(tag reference, tag object, int16_t sequence, int16_t scoring_type,
    int16_t number)
{
    scenery_definition definition = content_scenery_definition(reference, object, sequence,
        _scenery_is_netgame_flag_flag | _scenery_is_solid_flag);
    definition.valid_netgame_scoring_type = scoring_type;
    definition.netgame_flag_number = number;
    return definition;
}

scenery_definition content_token_flag_definition(tag reference, tag object, int16_t sequence, int16_t scoring_type,
    tag projectile_tag, int16_t number)
{
    scenery_definition definition = content_banner_flag_definition(reference, object, sequence, scoring_type, number);
    definition.projectile_tag = projectile_tag;
    return definition;
}

// Reuses the palette entry of the same scenery and team, or adds one if there is none. Two flags
// of one kind and team so share an entry, while the same flag for another team gets its own. map
// must not be null.
void add_flag_to_map(content_map *map, tag scenery_tag, int16_t team_index, world_point2d position,
    uint32_t marker_flags)
{
    // The index counts scenery entries alone, not places in the whole palette. With scenery A, an
    // entry of another type and scenery B, B stands at place 2 but has index 1.
    int16_t palette_index = NONE, typed = 0;
    for (const marker_palette_entry &entry : map->palette) {
        if (entry.type != _marker_scenery) continue;
        // The loop does not stop at a match, so if the palette holds the pair twice the last one
        // is used.
        if (entry.tag == scenery_tag && entry.team_index == team_index) palette_index = typed;
        ++typed;
    }
    if (palette_index == NONE) {
        map->palette.push_back(content_palette_entry(_marker_scenery, scenery_tag, team_index));
        // typed was counted before the push, so it is the new entry's index: 2 in the example
        // above.
        palette_index = typed;
    }
    marker_data marker = content_marker(_marker_scenery, palette_index, {position.x, position.y, 0});
    marker.flags = marker_flags;
    map->markers.push_back(marker);
}

content_tag make_scenery_definition_tag(tag subgroup_tag, const char *name, const scenery_definition &definition)
{
    return make_content_tag(SCENERY_DEFINITION_GROUP_TAG, subgroup_tag, name,
        swapped_record(definition, scenery_definition_bs_data, "scenery definition"));
}

// Only the record is swapped; the shadow maps are single bytes and go in as they are. The record's
// shadow_maps_size is not compared with the vector, so the caller must pass a matching pair.
std::vector<byte> build_model_animation_tag_data(const model_animation_definition &record,
    const std::vector<byte> &shadow_maps)
{
    std::vector<byte> data = swapped_record(record, model_animation_definition_byte_swapping_data,
        "model animation definition");
    data.insert(data.end(), shadow_maps.begin(), shadow_maps.end());
    return data;
}

content_tag make_model_animation_tag(tag subgroup_tag, const char *name, const content_model_animation &animation)
{
    // Record and maps come from the same animation, which keeps the stored size in step with the
    // data.
    return make_content_tag(MODEL_ANIMATION_GROUP_TAG, subgroup_tag, name,
        build_model_animation_tag_data(content_model_animation_record(animation), animation.shadow_maps));
}

content_tag make_connector_definition_tag(tag subgroup_tag, const char *name, const connector_definition &definition)
{
    return make_content_tag(CONNECTOR_GROUP_TAG, subgroup_tag, name,
        swapped_record(definition, connector_byte_swapping_data, "connector definition"));
}

saved_connector_data content_saved_connector(const std::vector<int16_t> &identifiers)
{
    saved_connector_data saved = {};
    // Identifiers past the limit are dropped and unused slots stay zero, so a reader must go by
    // count.
    saved.count = int16_t(std::min<size_t>(identifiers.size(), MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS));
    for (int16_t i = 0; i < saved.count; ++i) saved.identifiers[i] = identifiers[size_t(i)];
    return saved;
}

} // namespace vesk
