// media_definitions.cpp: media definitions ('medi'): a map's water or lava, its splashes, reflections and surface
// effects.

#include "world/media_definitions.h"

#include "foundation/collection_references.h"
#include "foundation/tag_groups.h"

namespace vesk {

namespace {

// Registers the media kind with the definition system and turns the tags of a loaded record into
// run-time indexes. The media_definitions table ties together the record size, the default record,
// the byte-swapping codes and postprocess_media_definition. That function takes the collection
// reference first, then the projectile groups and the surface effect, and stores their indexes in
// the record's run-time fields. mesh.cpp reads those fields when it looks up a splash or builds
// surface effects, so they must be resolved by then.
media_definition make_default_media_definition()
{
    media_definition definition = {};
    // Zero is not the empty value for these slots: postprocess_media_definition would try to
    // resolve a group tag of 0, so unused slots need NONE.
    for (file_tag &group : definition.projectile_group_tags) group = tag(NONE);
    definition.surface_effect_local_projectile_group_tag = tag(NONE);
    definition.effects_per_cell = 1;
    definition.time_between_building_effects = 30;
    return definition;
}

const media_definition default_media_definition = make_default_media_definition();

// A kind that is not registered yet resolves nothing.
int16_t resolve_in_kind(tag group, file_tag subgroup)
{
    definition_globals *definitions = find_definition_globals(group);
    if (!definitions || definitions->count == NONE) return NONE;
    return try_definition_tag_to_index(definitions, subgroup, true, false);
}

} // namespace

definition_globals media_definitions = {"media", MEDIA_GROUP_TAG, MEDIA_DEFINITION_VERSION_NUMBER,
    MAXIMUM_MEDIA_DEFINITIONS_PER_MAP, MEDIA_DEFINITION_SIZE, nullptr, postprocess_media_definition, nullptr,
    &default_media_definition, media_definition_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

const media_definition *get_default_media_definition()
{
    return &default_media_definition;
}

bool postprocess_media_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<media_definition *>(data);
    int16_t reference_index;
    const collection_reference *reference = resolve_collection_reference(definition->collection_reference_tag,
        &reference_index);
    set_shading_table_permutation_data(3, _add_shading_table_for_tinting, definition->reflection_tint_fraction,
        &definition->reflection_tint_color);
    // Without the collection nothing further is resolved, and reference->colors must not be read.
    if (!reference) return false;
    add_shading_table_to_collection_index(reference->collection_index, reference->colors[0],
        _add_shading_table_for_tinting, 0, nullptr);
    definition->collection_reference_index = reference_index;

    bool resolved = true;
    for (int16_t i = 0; i < MAXIMUM_NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS; ++i) {
        file_tag group = definition->projectile_group_tags[i];
        definition->projectile_group_types[i] = group == tag(NONE) ? int16_t(NONE)
                                                                   : resolve_in_kind(PROJECTILE_GROUP_GROUP_TAG, group);
        // A missing group fails the record but does not end the loop, so the later slots still get
        // their types.
        if (group != tag(NONE) && definition->projectile_group_types[i] == NONE) resolved = false;
    }
    file_tag effects = definition->surface_effect_local_projectile_group_tag;
    // Here 0 counts as no effect as well as NONE, unlike in the projectile groups above.
    if (effects != tag(NONE) && effects != 0) {
        definition->surface_effect_local_projectile_group_type = resolve_in_kind(LOCAL_PROJECTILE_GROUP_GROUP_TAG,
            effects);
        return resolved && definition->surface_effect_local_projectile_group_type != NONE;
    }
    definition->surface_effect_local_projectile_group_type = NONE;
    return resolved;
}

} // namespace vesk
