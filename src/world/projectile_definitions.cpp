// projectile_definitions.cpp: projectile ('proj') and projectile group ('prgr') definitions: how everything that
// flies, falls, lies about or bursts looks and behaves, and which projectiles burst out together.

#include "world/projectile_definitions.h"

#include <algorithm>

#include "foundation/errors.h"
#include "foundation/upcalls.h"
#include "graphics/shapes.h"
#include "sound/sound_definitions.h"
#include "world/geometry.h"
#include "world/local_projectile_definitions.h"
#include "world/objects.h"

namespace vesk {

namespace {

// Describes the two kinds to the definition system and turns their loaded records into usable
// ones, replacing the tags a record names with indexes. Each kind's globals carry its default
// record, swap codes and two callbacks: one reports the tags a record depends on, the other looks
// them up and returns false to refuse the record. Lookups go through resolve, and its wrappers
// differ in which tag values count as unset and in whether a failure counts. Projectiles name
// groups and groups name projectiles, so both kinds have to be registered before either is
// postprocessed. The getters and the preloading rely on indexes written by that step.
projectile_definition make_default_projectile_definition()
{
    projectile_definition definition = {};
    // Zero is a possible tag value to is_set, so a reference left at the zeroed start would be
    // looked up and fail; the references are therefore set to NONE one by one.
    definition.collection_tag = tag(NONE);
    for (int16_t &sequence : definition.sequence_indexes) sequence = NONE;
    definition.detonation_projectile_group_tag = tag(NONE);
    definition.contrail_projectile_tag = tag(NONE);
    // 32767 is the largest int16_t, so by default the count sets no practical limit.
    definition.maximum_contrail_count = 32767;
    definition.object_tag = tag(NONE);
    definition.inertia_lower_bound = SHORT_FIXED_ONE;
    // 65535 is the top of a 16-bit fraction, the nearest it comes to one.
    definition.detonation_frequency = 65535;
    definition.media_detonation_frequency = 65535;
    definition.projectile_class = NONE;
    definition.lightning_tag = tag(NONE);
    for (file_tag &sound : definition.sound_tags) sound = tag(NONE);
    definition.animation_rate_lower_bound = SHORT_FIXED_ONE;
    definition.initial_contrail_frequency = 65535;
    definition.guided_turning_speed = 546;
    definition.promoted_projectile_tag = tag(NONE);
    definition.promotion_projectile_group_tag = tag(NONE);
    definition.damage.type = NONE;
    definition.artifact_tag = tag(NONE);
    definition.target_detonation_projectile_group_tag = tag(NONE);
    definition.geometry_tag = tag(NONE);
    definition.local_projectile_group_tag = tag(NONE);
    // The odd one out among the tags: 0 instead of NONE. A reader of this field has to take 0 as
    // unset.
    definition.promotion_unit_tag = 0;
    return definition;
}

// The zeroed start gives a group without parts, which postprocessing accepts. sound_tag has to be
// NONE and not 0, because it is tested with is_set, which would send 0 to a lookup.
projectile_group_definition make_default_projectile_group_definition()
{
    projectile_group_definition definition = {};
    definition.mesh_effect_tag = tag(NONE);
    definition.sound_tag = tag(NONE);
    definition.local_projectile_group_tag = tag(NONE);
    return definition;
}

// A fresh part asks for at least one projectile and has no projectile tag yet. A group holding
// such a part is refused until the tag is filled in, since a part's projectile is required.
projectile_group_part_definition make_default_projectile_group_part_definition()
{
    projectile_group_part_definition part = {};
    part.projectile_tag = tag(NONE);
    part.count_lower_bound = 1;
    part.position_delta = SHORT_FIXED_ONE;
    part.appearing_fraction = 65535;
    // Zero means no projectile here, because this tag is looked up through resolve_optional, which
    // skips both 0 and NONE.
    part.fail_projectile_tag = 0;
    return part;
}

// These three live as long as the program, because the kinds below and the getters hand out their
// addresses and not copies.
const projectile_definition default_projectile_definition = make_default_projectile_definition();
const projectile_group_definition default_projectile_group_definition = make_default_projectile_group_definition();
const projectile_group_part_definition default_projectile_group_part_definition =
    make_default_projectile_group_part_definition();

// Every lookup goes through the referenced group's kind and logs a missing tag; a kind that is not registered (or
// has no map) resolves nothing.
int16_t resolve(tag group, file_tag subgroup)
{
    definition_globals *definitions = find_definition_globals(group);
    if (!definitions || definitions->count == NONE) return NONE;
    return try_definition_tag_to_index(definitions, subgroup, true, false);
}

// The strict test: only NONE means that no tag was given, so 0 goes on to a lookup. Used for
// references whose default is NONE.
bool is_set(file_tag subgroup)
{
    return subgroup != tag(NONE);
}

// The lenient test, for references where records may hold 0 as well as NONE for nothing. Changing
// a field from one test to the other changes which records load.
bool is_named(file_tag subgroup)
{
    return subgroup != tag(NONE) && subgroup != 0;
}

// An if-set lookup: NONE without a tag; a failure clears resolved.
int16_t resolve_if_set(tag group, file_tag subgroup, bool *resolved)
{
    if (!is_set(subgroup)) return NONE;
    int16_t index = resolve(group, subgroup);
    if (index == NONE) *resolved = false;
    return index;
}

// An optional lookup: NONE for a tag of 0 or NONE; a failure clears resolved.
int16_t resolve_optional(tag group, file_tag subgroup, bool *resolved)
{
    return is_named(subgroup) ? resolve_if_set(group, subgroup, resolved) : int16_t(NONE);
}

// An optional lookup in a kind of a subsystem above the world's: a program that does not start that kind (a tool,
// the world's own fixtures) gets NONE and keeps the projectile, as the scenery keeps a projectile it cannot look up;
// where the kind runs, a missing tag still fails.
int16_t resolve_optional_from_above(tag group, file_tag subgroup, bool *resolved)
{
    const definition_globals *definitions = find_definition_globals(group);
    if (!definitions || definitions->count == NONE) return NONE;
    return resolve_optional(group, subgroup, resolved);
}

} // namespace

// The initializers are positional, so their order must follow definition_globals. The size, the
// default record and the swap codes describe the same 256-byte layout and have to change together.
definition_globals projectile_definitions = {"projectile", PROJECTILE_DEFINITION_GROUP_TAG,
    PROJECTILE_DEFINITION_VERSION_NUMBER, MAXIMUM_PROJECTILE_DEFINITIONS_PER_MAP, PROJECTILE_DEFINITION_SIZE,
    projectile_definition_dependencies, postprocess_projectile_definition, nullptr, &default_projectile_definition,
    projectile_definition_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

definition_globals projectile_group_definitions = {"projectile group", PROJECTILE_GROUP_DEFINITION_GROUP_TAG,
    PROJECTILE_GROUP_DEFINITION_VERSION_NUMBER, MAXIMUM_PROJECTILE_GROUP_DEFINITIONS_PER_MAP,
    PROJECTILE_GROUP_DEFINITION_SIZE, projectile_group_definition_dependencies, postprocess_projectile_group_definition,
    nullptr, &default_projectile_group_definition, projectile_group_definition_byte_swapping_data,
    DEFINITION_GLOBALS_VERSION_CODE};

void projectile_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<projectile_definition *>(data);
    // Each report pairs a tag with the address of the index that belongs to it. The collection and
    // the object go without the optional flag; the groups and projectiles that a record may lack
    // carry it.
    report(COLLECTION_GROUP_TAG, definition->collection_tag, &definition->collection_index, 0);
    report(OBJECT_GROUP_TAG, definition->object_tag, &definition->object_type, 0);
    report(PROJECTILE_GROUP_DEFINITION_GROUP_TAG, definition->detonation_projectile_group_tag,
        &definition->detonation_projectile_group_type, _dependency_optional_flag);
    report(PROJECTILE_GROUP_DEFINITION_GROUP_TAG, definition->promotion_projectile_group_tag,
        &definition->promotion_projectile_group_type, _dependency_optional_flag);
    report(PROJECTILE_DEFINITION_GROUP_TAG, definition->contrail_projectile_tag, &definition->contrail_projectile_type,
        _dependency_optional_flag);
    report(PROJECTILE_DEFINITION_GROUP_TAG, definition->promoted_projectile_tag, &definition->promoted_projectile_type,
        _dependency_optional_flag);
}

void projectile_group_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<projectile_group_definition *>(data);
    // The count is still unchecked at this point, so it is clamped to the array: 20 reads 15 parts
    // and -3 reads none. Refusing such a record is left to postprocessing.
    int16_t count = std::clamp<int16_t>(definition->number_of_parts, 0, MAXIMUM_NUMBER_OF_PARTS_PER_PROJECTILE_GROUP);
    for (int16_t i = 0; i < count; ++i) {
        projectile_group_part_definition *part = &definition->parts[i];
        report(PROJECTILE_DEFINITION_GROUP_TAG, part->projectile_tag, &part->projectile_type, 0);
    }
}

// Most failures only clear resolved and let the work go on, so that one pass logs as many missing
// tags as it can before the record is refused. The fields are written as they are resolved, so a
// refused record is left partly filled and its indexes must not be used.
bool postprocess_projectile_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<projectile_definition *>(data);
    bool resolved = true;

    // The object is required, so without it nothing else is looked up.
    definition->object_type = resolve(OBJECT_GROUP_TAG, definition->object_tag);
    if (definition->object_type == NONE) return false;

    int16_t collection_index = is_set(definition->collection_tag)
        ? resolve(COLLECTION_GROUP_TAG, definition->collection_tag)
        : int16_t(NONE);
    if (collection_index != NONE) {
        // The sequences can only be checked against a collection that was found. A bad one does
        // not end the loop, so the others are checked too.
        for (int16_t sequence : definition->sequence_indexes) {
            if (!verify_sequence_index(collection_index, sequence)) resolved = false;
        }
        // With the flag set, color_table_index is not written here, and the stored value means
        // nothing to a reader.
        if (!(definition->flags & _projectile_uses_owner_color_table_index_flag)) {
            definition->color_table_index = add_shading_table_to_collection_index(collection_index, nullptr,
                _add_shading_table_for_tinting, 0, nullptr);
        }
        definition->collection_index = collection_index;
    } else {
        // Two cases meet here: a tag that was set but not found refuses the record, while no tag
        // at all is a valid projectile without a picture. Clearing the sequences keeps the rule
        // that a sequence other than NONE comes with a collection.
        if (is_set(definition->collection_tag)) resolved = false;
        definition->collection_index = NONE;
        for (int16_t &sequence : definition->sequence_indexes) sequence = NONE;
    }

    // The index is written only for lightning projectiles. A failed lookup leaves NONE without
    // clearing resolved, so the record can still load.
    if (definition->flags & _projectile_is_lightning_flag) {
        definition->lightning_index = resolve(LIGHTNING_GROUP_TAG, definition->lightning_tag);
    }
    // Damage counts as long range unless the projectile is a melee attack; the flag is added here
    // whatever the record held.
    if (!(definition->flags & _projectile_is_melee_attack_flag)) definition->damage.flags |= _damage_is_long_range_flag;

    definition->contrail_projectile_type = resolve_if_set(PROJECTILE_DEFINITION_GROUP_TAG,
        definition->contrail_projectile_tag, &resolved);
    definition->detonation_projectile_group_type = resolve_if_set(PROJECTILE_GROUP_DEFINITION_GROUP_TAG,
        definition->detonation_projectile_group_tag, &resolved);
    definition->artifact_index = resolve_optional_from_above(ARTIFACT_GROUP_TAG, definition->artifact_tag, &resolved);
    definition->promoted_projectile_type = resolve_if_set(PROJECTILE_DEFINITION_GROUP_TAG,
        definition->promoted_projectile_tag, &resolved);
    definition->promotion_projectile_group_type = resolve_if_set(PROJECTILE_GROUP_DEFINITION_GROUP_TAG,
        definition->promotion_projectile_group_tag, &resolved);
    // From here on 0 also means unset, unlike the contrail, detonation and promotion references
    // above.
    definition->target_detonation_projectile_group_type = resolve_optional(PROJECTILE_GROUP_DEFINITION_GROUP_TAG,
        definition->target_detonation_projectile_group_tag, &resolved);
    definition->geometry_index = resolve_optional(GEOMETRY_GROUP_TAG, definition->geometry_tag, &resolved);

    bool group_resolved = true;
    definition->local_projectile_group_type = resolve_optional(LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG,
        definition->local_projectile_group_tag, &group_resolved);
    if (!group_resolved) return false;
    if (!resolved) return false;

    // Reached only when everything before it resolved, so a missing sound is not logged for a
    // record already refused. Two of the four slots are in use; the indexes of the other two are
    // left alone.
    for (int16_t i = 0; i < NUMBER_OF_PROJECTILE_DEFINITION_SOUNDS; ++i) {
        definition->sound_indexes[i] = resolve_if_set(SOUND_GROUP_TAG, definition->sound_tags[i], &resolved);
    }
    return resolved;
}

bool postprocess_projectile_group_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<projectile_group_definition *>(data);
    // The record holds 15 parts: a count past them (or below 0) would be read past the record here and at every
    // burst, so the tag is refused as corrupt.
    if (definition->number_of_parts < 0 || definition->number_of_parts > MAXIMUM_NUMBER_OF_PARTS_PER_PROJECTILE_GROUP) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "projectile group has %d parts (at most %d)",
            int(definition->number_of_parts), int(MAXIMUM_NUMBER_OF_PARTS_PER_PROJECTILE_GROUP));
        return false;
    }

    // Both lookups run before either result is tested, so a group that lacks both has both logged.
    bool mesh_effect_resolved = true;
    definition->mesh_effect_type = resolve_optional(MESH_EFFECT_GROUP_TAG, definition->mesh_effect_tag,
        &mesh_effect_resolved);
    bool group_resolved = true;
    definition->local_projectile_group_type = resolve_optional(LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG,
        definition->local_projectile_group_tag, &group_resolved);
    if (!group_resolved) return false;
    if (!mesh_effect_resolved) return false;

    // One part without its projectile refuses the whole group, and the parts after it stay
    // unresolved.
    for (int16_t i = 0; i < definition->number_of_parts; ++i) {
        projectile_group_part_definition *part = &definition->parts[i];
        part->projectile_type = resolve(PROJECTILE_DEFINITION_GROUP_TAG, part->projectile_tag);
        if (part->projectile_type == NONE) return false;
        // A missing fail projectile is tolerated: the flag is thrown away and the index becomes
        // NONE, so users of the part must expect NONE.
        bool ignored = true;
        part->fail_projectile_type = resolve_optional(PROJECTILE_DEFINITION_GROUP_TAG, part->fail_projectile_tag,
            &ignored);
    }

    // A silent group is valid, but a sound that is named and not found refuses the group.
    if (!is_set(definition->sound_tag)) {
        definition->sound_index = NONE;
        return true;
    }
    definition->sound_index = resolve(SOUND_GROUP_TAG, definition->sound_tag);
    return definition->sound_index != NONE;
}

const projectile_definition *get_default_projectile_definition()
{
    return &default_projectile_definition;
}

const projectile_group_definition *get_default_projectile_group_definition()
{
    return &default_projectile_group_definition;
}

const projectile_group_part_definition *get_default_projectile_group_part_definition()
{
    return &default_projectile_group_part_definition;
}

// The same value for every record; the argument is not looked at.
int32_t get_projectile_definition_tag_header_user_data(const projectile_definition *)
{
    return -1;
}

int32_t get_projectile_group_definition_tag_header_user_data(const projectile_group_definition *)
{
    return -1;
}

// NONE is answered here, so an index from an unset reference can be passed straight in. The caller
// gets the shared loaded record, not a copy, and a change to it shows everywhere.
projectile_definition *get_projectile_definition(int16_t type)
{
    if (type == NONE) return nullptr;
    return static_cast<projectile_definition *>(try_and_get_definition(&projectile_definitions, type));
}

projectile_group_definition *get_projectile_group_definition(int16_t type)
{
    if (type == NONE) return nullptr;
    return static_cast<projectile_group_definition *>(try_and_get_definition(&projectile_group_definitions, type));
}

void preload_projectile_sequences()
{
    if (projectile_definitions.count == NONE) return;
    for (int16_t i = 0; i < projectile_definitions.count; ++i) {
        const projectile_definition *definition = get_projectile_definition(i);
        // Postprocessing sets the sequences to NONE when there is no collection, so this test also
        // keeps a collection index of NONE out of the preload.
        if (!definition || definition->sequence_indexes[_projectile_sequence_in_flight] == NONE) continue;
        boolean had_to_purge = false;
        preload_sequence_index(definition->collection_index,
            definition->sequence_indexes[_projectile_sequence_in_flight], &had_to_purge);
        // Once the cache has had to purge, going on could push out sequences loaded a moment ago.
        if (had_to_purge) return;
    }
}

} // namespace vesk
