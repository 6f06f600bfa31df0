// unit_definitions.cpp: the 'unit' kind, and the players' coloured copies made from it during a map.

#include "units/unit_definitions.h"

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "units/monster_definitions.h"
#include "units/players.h"

namespace vesk {

namespace {

// Zero is not the empty value for a tag, so both references are set to NONE after the rest has
// been cleared.
unit_definition make_default_unit_definition()
{
    unit_definition definition = {};
    definition.monster_tag = tag(NONE);
    definition.collection_reference_tag = tag(NONE);
    return definition;
}

const unit_definition default_unit_definition = make_default_unit_definition();

// Writes the four characters of a tag from the high byte down, with a question mark for anything
// unprintable: 0x756E6974 becomes "unit". The result is the caller's buffer, so tags shown in one
// message need a buffer each.
const char *tag_text(file_tag value, char (&text)[5])
{
    for (int i = 0; i < 4; ++i) {
        char c = char((value >> (24 - 8 * i)) & 0xFF);
        text[i] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    text[4] = 0;
    return text;
}

} // namespace

// Ties the kind to its callbacks: the dependency report, the check after loading and the default
// definition. The generic definition code reaches this file through them.
definition_globals unit_definitions = {"unit", UNIT_DEFINITION_GROUP_TAG, UNIT_DEFINITION_VERSION_NUMBER,
    MAXIMUM_UNIT_DEFINITIONS_PER_MAP, UNIT_DEFINITION_SIZE, unit_definition_dependencies, postprocess_unit_definition,
    nullptr, &default_unit_definition, unit_definition_bs_data, DEFINITION_GLOBALS_VERSION_CODE};

// Started once per process; the tests start the units again for each of their fixtures.
void initialize_unit_definitions()
{
    if (!unit_definitions.definitions) initialize_definitions(&unit_definitions);
}

void initialize_unit_definitions_for_new_map()
{
    initialize_definitions_for_new_map(&unit_definitions);
}

void dispose_unit_definitions_from_old_map()
{
    dispose_definitions_from_old_map(&unit_definitions);
}

// Pairs each tag with the index field that belongs to it, for the collection reference and the
// monster that the unit is built from.
void unit_definition_dependencies(definition_globals *, int32_t, void *data, report_definition_dependency_proc report)
{
    auto *definition = static_cast<unit_definition *>(data);
    report(COLLECTION_REFERENCE_GROUP_TAG, definition->collection_reference_tag,
        &definition->collection_reference_index, _dependency_used_immediately_flag);
    report(MONSTER_DEFINITION_GROUP_TAG, definition->monster_tag, &definition->monster_type,
        _dependency_used_immediately_flag);
}

bool postprocess_unit_definition(definition_globals *, int16_t index, int32_t, void *data)
{
    auto *definition = static_cast<unit_definition *>(data);
    int16_t reference_index = NONE;
    const collection_reference *reference = resolve_collection_reference(definition->collection_reference_tag,
        &reference_index);
    // The monster is looked up by its tag and fetched by the index found, and both the index and
    // the pointer are needed below.
    int16_t monster_type = try_definition_tag_to_index(&monster_definitions, definition->monster_tag, true, false);
    const monster_definition *monster = get_monster_definition(monster_type);
    // A unit is accepted only if its reference and its monster both exist and name the same
    // collection. Otherwise the colours would be meant for other artwork than the monster uses.
    if (!reference || !monster || monster->collection_tag != reference->collection_tag) {
        char own[5], colours[5], kind[5];
        error_message(_error_data_mismatch, __FILE__, __LINE__,
            "%s unit definition has mismatched collection reference (%s) and monster (%s).",
            tag_text(get_definition_subgroup(&unit_definitions, index), own),
            tag_text(reference ? reference->collection_tag : tag(NONE), colours),
            tag_text(monster ? monster->collection_tag : tag(NONE), kind));
        return false;
    }
    // A player index of NONE marks the shared definition. With its own tag as parent, a search for
    // that tag and NONE finds it, while copies are told apart by their player.
    definition->player_index = NONE;
    definition->monster_type = monster_type;
    definition->collection_reference_index = reference_index;
    definition->parent_unit_tag = get_definition_subgroup(&unit_definitions, index);
    // No player has a coloured reference until a copy is made for that player.
    for (int16_t &player_reference : definition->player_collection_reference_indexes) player_reference = NONE;
    return true;
}

const unit_definition *get_default_unit_definition()
{
    return &default_unit_definition;
}

int32_t get_unit_definition_tag_header_user_data(const unit_definition *)
{
    return NONE;
}

unit_definition *get_unit_definition(int16_t unit_type)
{
    // Checked quietly: an index from a unit or a film may name no loaded definition, which is no fault here.
    if (unit_type < 0 || unit_type >= unit_definitions.count) return nullptr;
    return static_cast<unit_definition *>(try_and_get_definition(&unit_definitions, unit_type));
}

int16_t find_unit_definition_for_player(int16_t player_index, tag parent_unit_tag)
{
    // A count of NONE means that no definitions are loaded, so there is nothing to search.
    if (unit_definitions.count == NONE) return NONE;
    for (int16_t i = 0; i < unit_definitions.count; ++i) {
        const unit_definition *definition = get_unit_definition(i);
        // Both the player and the parent tag must match, since a player may have copies of several
        // units and a unit copies for several players.
        if (definition && definition->player_index == player_index && definition->parent_unit_tag == parent_unit_tag)
            return i;
    }
    return NONE;
}

// Returns the index of the player's copy of a unit, making it on the first request. NONE means
// that the unit could not be found or nothing is loaded.
int16_t customize_unit_definition_for_player(tag unit_tag, int16_t player_index)
{
    // 1.
    int16_t existing = find_unit_definition_for_player(player_index, unit_tag);
    // Makes repeated calls cheap and keeps a player to one copy of each unit, however often it is
    // placed.
    if (existing != NONE) return existing;
    // 2.
    if (unit_definitions.count == NONE) return NONE;
    // A palette may name a unit no tag provides: it places no unit, and is not a failed map.
    int16_t shared_index = try_definition_tag_to_index(&unit_definitions, unit_tag, false, false);
    unit_definition *shared = get_unit_definition(shared_index);
    if (!shared) return NONE;
    const player_data *player = try_and_get_player_data(player_index);
    // Without a player, or without the flag for appearance colours, null colours are passed on
    // instead of the player's.
    bool coloured = player && (player->flags & _player_uses_appearance_colors_flag);
    int16_t reference = custom_collection_reference(shared->collection_reference_tag,
        coloured ? &player->appearance.primary_color : nullptr,
        coloured ? &player->appearance.secondary_color : nullptr, true);
    // Noted on the shared definition before the copy is taken, so the copy holds it too. A player
    // index outside the slots still gets a copy, just no entry here.
    if (player_index >= 0 && player_index < UNIT_DEFINITION_PLAYER_SLOTS)
        shared->player_collection_reference_indexes[player_index] = reference;
    // 3. The copy carries no tag of its own, so that looking the tag up always finds the shared definition.
    unit_definition copy = *shared;
    // If no custom reference could be had, the copy keeps the shared one and the unit appears in
    // its ordinary colours.
    if (reference != NONE) copy.collection_reference_index = reference;
    copy.parent_unit_tag = unit_tag;
    // This and the parent tag are what the search in step 1 compares, so both must be set before
    // the copy is added.
    copy.player_index = player_index;
    return new_definition(&unit_definitions, 0, &copy);
}

// The second argument is ignored: a player's colours come from the unit type itself, which is
// already that player's copy. An unknown type gives NONE.
int16_t get_unit_collection_reference_index(int16_t unit_type, int16_t)
{
    const unit_definition *definition = get_unit_definition(unit_type);
    return definition ? definition->collection_reference_index : int16_t(NONE);
}

} // namespace vesk
