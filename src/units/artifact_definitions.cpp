// artifact_definitions.cpp: the 'arti' kind: an artifact's collection, projectiles, override and override attack
// resolved when it is loaded.

#include "units/artifact_definitions.h"

#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"

namespace vesk {

namespace {

// Describes the artifact records to the shared definition system and turns the tags of a loaded
// record into the indexes used during play. The globals carry two callbacks: one reports which
// other definitions a record needs, the other swaps the nested attack and resolves the references
// in numbered steps. A missing collection or inventory sequence makes the post-process return
// false, while an override that can't be found only loses its flag. Several steps depend on the
// gameplay version, so the same record can resolve differently for an older game.
const artifact_definition default_artifact_definition = {};

// Decides what override_tag names: a unit definition when the flag is set, a monster definition
// otherwise. The dependency report and the post-process must agree on this.
bool overrides_collection(const artifact_definition *definition)
{
    return definition->flags & _artifact_overrides_monster_collection_flag;
}

} // namespace

definition_globals artifact_definitions = {"artifact", ARTIFACT_DEFINITION_GROUP_TAG,
    ARTIFACT_DEFINITION_VERSION_NUMBER, MAXIMUM_ARTIFACT_DEFINITIONS_PER_MAP, ARTIFACT_DEFINITION_SIZE,
    artifact_definition_dependencies, postprocess_artifact_definition, nullptr, &default_artifact_definition,
    artifact_definition_bs_data, DEFINITION_GLOBALS_VERSION_CODE};

// Started once per process; the tests start the units again for each of their fixtures.
void initialize_artifact_definitions()
{
    if (!artifact_definitions.definitions) initialize_definitions(&artifact_definitions);
}

void initialize_artifact_definitions_for_new_map()
{
    initialize_definitions_for_new_map(&artifact_definitions);
}

void dispose_artifact_definitions_from_old_map()
{
    dispose_definitions_from_old_map(&artifact_definitions);
}

void artifact_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<artifact_definition *>(data);
    if (overrides_collection(definition)) {
        // No index field is passed for a unit definition: the record has none for it, and the
        // post-process goes through the unit to its monster.
        report(UNIT_DEFINITION_GROUP_TAG, definition->override_tag, nullptr, _dependency_used_immediately_flag);
    } else {
        report(MONSTER_DEFINITION_GROUP_TAG, definition->override_tag, &definition->monster_override_type,
            _dependency_used_immediately_flag);
    }
    report(MONSTER_DEFINITION_GROUP_TAG, definition->monster_restriction_tag, &definition->monster_restriction_type,
        _dependency_used_immediately_flag);
}

bool postprocess_artifact_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<artifact_definition *>(data);
    bool resolved = true;
    // 1.
    definition->collection_index = resolve_unit_kind_reference(COLLECTION_GROUP_TAG, definition->collection_tag,
        &resolved);
    if (!resolved || definition->collection_index == NONE) return false;
    if (!verify_sequence_index(definition->collection_index,
            definition->sequence_indexes[_artifact_sequence_inventory])) {
        return false;
    }
    // 2, 3.
    for (int16_t &type : definition->projectile_types) type = NONE;
    // Clearing the flag here, before step 4, makes games up to this version read override_tag as a
    // monster. Their projectile types also stay NONE, whatever tags the record holds.
    if (!gameplay_version_above(GAMEPLAY_VERSION_172)) {
        definition->flags &= ~_artifact_overrides_monster_collection_flag;
    } else if (definition->flags & _artifact_projectile_pickup_adds_charges_flag) {
        for (int i = 0; i < MAXIMUM_NUMBER_OF_ARTIFACT_PROJECTILES; ++i) {
            definition->projectile_types[i] = resolve_unit_kind_reference(PROJECTILE_GROUP_TAG,
                definition->projectile_tags[i], &resolved, true);
        }
        if (!resolved) return false;
    }
    // 4.
    definition->monster_override_type = NONE;
    if (definition->flags & _artifact_overrides_owner_monster_flag) {
        // Kept apart from resolved, so that a failed override does not fail the whole definition.
        bool found = true;
        if (overrides_collection(definition)) {
            int16_t unit_type = resolve_unit_kind_reference(UNIT_DEFINITION_GROUP_TAG, definition->override_tag,
                &found);
            const unit_definition *unit = get_unit_definition(unit_type);
            if (unit) {
                definition->monster_override_type = resolve_unit_kind_reference(MONSTER_DEFINITION_GROUP_TAG,
                    unit->monster_tag, &found);
                // The unit definition is customized for each player present in the table; a count
                // of NONE means there is no table to walk.
                for (int16_t player = 0; player_data_globals.count != NONE && player < player_data_globals.count;
                     ++player) {
                    if (try_and_get_player_data(player))
                        customize_unit_definition_for_player(definition->override_tag, player);
                }
            }
        } else {
            definition->monster_override_type = resolve_unit_kind_reference(MONSTER_DEFINITION_GROUP_TAG,
                definition->override_tag, &found);
        }
        // After this step a set owner-monster flag implies a valid override type, so code that
        // tests the flag need not test for NONE.
        if (definition->monster_override_type == NONE) definition->flags &= ~_artifact_overrides_owner_monster_flag;
    }
    // 5.
    definition->monster_restriction_type = NONE;
    if (definition->flags & _artifact_restricted_by_collection_flag) {
        if (definition->monster_restriction_tag == tag(NONE)) {
            definition->flags &= ~_artifact_restricted_by_collection_flag;
        } else if (gameplay_version_above(GAMEPLAY_VERSION_151)) {
            // In games up to version 151 the restriction flag stays set while the type stays NONE.
            // The result of this lookup does not affect the return value either.
            bool found = true;
            definition->monster_restriction_type = resolve_unit_kind_reference(MONSTER_DEFINITION_GROUP_TAG,
                definition->monster_restriction_tag, &found);
        }
    }
    // 6.
    if ((definition->flags & _artifact_has_timed_expiry_flag) && definition->expiry_timer <= 0)
        definition->flags &= ~_artifact_has_timed_expiry_flag;
    // 7.
    byte_swap_data("monster attack", &definition->override_attack, MONSTER_ATTACK_DEFINITION_SIZE, 1,
        monster_attack_definition_bs_data);
    // Must follow the swap above, since the projectile tag inside the attack is read here in the
    // machine's own byte order.
    definition->override_attack.projectile_type = resolve_unit_kind_reference(PROJECTILE_GROUP_TAG,
        definition->override_attack.projectile_tag, &resolved);
    definition->special_ability_string_list_index = resolve_unit_kind_reference(STRING_LIST_GROUP_TAG,
        definition->special_ability_string_list_tag, &resolved, true);
    return resolved;
}

const artifact_definition *get_default_artifact_definition()
{
    return &default_artifact_definition;
}

int32_t get_artifact_definition_tag_header_user_data(const artifact_definition *)
{
    return NONE;
}

artifact_definition *get_artifact_definition(int16_t definition_index)
{
    // Checked quietly: an index from a unit or a film may name no loaded definition, which is no fault here.
    if (definition_index < 0 || definition_index >= artifact_definitions.count) return nullptr;
    return static_cast<artifact_definition *>(try_and_get_definition(&artifact_definitions, definition_index));
}

} // namespace vesk
