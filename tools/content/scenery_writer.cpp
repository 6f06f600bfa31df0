// scenery_writer.cpp: scenery ('scen'), model animation ('anim') and connector ('conn') tags.

#include "content/scenery_writer.h"

#include <algorithm>

#include "foundation/byte_swapping.h"
#include "foundation/tag_groups.h"

namespace vesk {

namespace {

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
    record.number_of_frames = int16_t(std::min<size_t>(animation.frames.size(), MAXIMUM_FRAMES_PER_ANIMATION));
    record.ticks_per_frame = animation.ticks_per_frame;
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
    record.shadow_maps_offset = MODEL_ANIMATION_DEFINITION_SIZE;
    record.shadow_maps_size = int32_t(animation.shadow_maps.size());
    return record;
}

scenery_definition content_scenery_definition(tag reference, tag object, int16_t sequence, uint32_t flags)
{
    scenery_definition definition = *get_default_scenery_definition();
    definition.flags = flags;
    definition.collection_reference_tag = reference;
    definition.object_tag = object;
    definition.sequence_indexes[_scenery_sequence_undamaged] = sequence;
    return definition;
}

content_tag make_scenery_definition_tag(tag subgroup_tag, const char *name, const scenery_definition &definition)
{
    return make_content_tag(SCENERY_DEFINITION_GROUP_TAG, subgroup_tag, name,
        swapped_record(definition, scenery_definition_bs_data, "scenery definition"));
}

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
    saved.count = int16_t(std::min<size_t>(identifiers.size(), MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS));
    for (int16_t i = 0; i < saved.count; ++i) saved.identifiers[i] = identifiers[size_t(i)];
    return saved;
}

} // namespace vesk
