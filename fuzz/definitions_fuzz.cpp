// definitions_fuzz.cpp: a definition tag from anywhere, of every kind, loaded as a map start loads it: read,
// version-checked or converted, byte-swapped and post-processed, then read through the kind's own calls.

#include "content/map_loader.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/preload_definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "shell/input_definitions.h"
#include "shell/observer.h"
#include "sound/sound_lists.h"
#include "units/artifact_definitions.h"
#include "units/formation_definitions.h"
#include "units/formations.h"
#include "units/monster_definitions.h"
#include "units/unit_definitions.h"
#include "world/detail_maps.h"
#include "world/local_projectile_definitions.h"
#include "world/local_projectiles.h"
#include "world/media_definitions.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/wind.h"

using namespace vesk;

// Each kind with the call through which the program loads it.
struct definition_kind {
    tag group;
    int16_t (*load)(tag subgroup);
};

template <definition_globals *kind> int16_t load_generic(tag subgroup)
{
    return try_definition_tag_to_index(kind, subgroup, false, true);
}

int16_t load_string(tag subgroup)
{
    int16_t index = string_tag_to_string_index(subgroup);
    int16_t length = 0;
    if (index != NONE) get_string(index, &length);
    return index;
}

void read_list(int16_t index)
{
    int16_t count = count_strings_in_list(index);
    for (int16_t i = 0; i < count && i < 256; ++i) get_string_from_list(index, i);
}

int16_t load_string_list(tag subgroup)
{
    int16_t index = string_list_tag_to_string_index(subgroup);
    if (index != NONE) read_list(index);
    return index;
}

int16_t load_template(tag subgroup)
{
    int16_t index = template_tag_to_template_index(subgroup);
    if (index != NONE) read_list(index);
    return index;
}

int16_t load_dialog_strings(tag subgroup)
{
    int16_t index = dialog_string_list_tag_to_string_index(subgroup);
    if (index != NONE) read_list(index);
    return index;
}

int16_t load_font(tag subgroup)
{
    int16_t index = font_tag_to_font_index(subgroup);
    if (index != NONE) {
        get_font_line_height(index);
        for (int character : {0, int('a'), int('W'), 0x7F, 0xE9, 0xFF}) get_font_character(index, 0, character);
    }
    return index;
}

int16_t load_collection(tag subgroup)
{
    return try_and_get_collection_index(subgroup);
}

// The camera's constants drive its velocity steps: a few actions' worth of them run on what was loaded.
int16_t load_observer_constants(tag subgroup)
{
    // The kind is started for the map whether or not the constants load, so it is ended either way.
    bool loaded = initialize_observer_physics_constants_for_new_map(subgroup);
    for (int i = 0; loaded && i < 4; ++i) update_observer_physics_variables_for_action(nullptr);
    dispose_definitions_from_old_map(&observer_physics_constants_definitions);
    return loaded ? 0 : int16_t(NONE);
}

// The wind is advanced for a while on what was loaded.
int16_t load_wind(tag subgroup)
{
    if (!initialize_wind_for_new_map(subgroup)) return NONE;
    for (int i = 0; i < 64; ++i) update_wind();
    get_wind_velocity();
    dispose_wind_from_old_map();
    return 0;
}

// The unit kinds are started for a map by the units, not by the map loader: all three together, since a unit
// names a monster and an artifact may name a unit.
template <definition_globals *kind> int16_t load_unit_kind(tag subgroup)
{
    initialize_monster_definitions_for_new_map();
    initialize_artifact_definitions_for_new_map();
    initialize_unit_definitions_for_new_map();
    int16_t index = try_definition_tag_to_index(kind, subgroup, false, true);
    if (index != NONE && kind == &unit_definitions) {
        for (int16_t player = 0; player < 3; ++player) customize_unit_definition_for_player(subgroup, player);
    }
    dispose_unit_definitions_from_old_map();
    dispose_artifact_definitions_from_old_map();
    dispose_monster_definitions_from_old_map();
    return index;
}

// The map's formation definition, sent as a player's own, builds every formation under both rules of the
// encirclements: a hostile one must end, clamped, and stay inside the slots it is given.
int16_t load_formation_definition(tag subgroup)
{
    initialize_formation_definitions_for_new_map(subgroup);
    initialize_formations_for_new_map();
    int16_t index = subgroup_tag_to_definition_index(&formation_definitions, subgroup);
    const auto *loaded = static_cast<const formation_definition *>(
        try_and_get_definition(&formation_definitions, index));
    if (loaded) {
        set_formation_definition_for_player(0, loaded);
        world_point2d center = {int32_t(subgroup), int32_t(~subgroup)};
        world_point2d destinations[126];
        angle facings[126];
        int32_t saved_version = current_gameplay_version;
        for (int32_t version : {GAMEPLAY_VERSION_130, GAMEPLAY_VERSION_180}) {
            current_gameplay_version = version;
            for (int16_t formation = 0; formation < MAXIMUM_NUMBER_OF_FORMATIONS; ++formation) {
                for (int16_t count : {2, 7, 126}) {
                    build_formation(0, formation, &center, destinations, facings, angle(subgroup), count);
                }
            }
        }
        current_gameplay_version = saved_version;
    }
    dispose_formations_from_old_map();
    dispose_formation_definitions_from_old_map();
    return index;
}

// The map's interface: a damaged one is refused and its map start fails cleanly; a loaded one answers its fonts.
int16_t load_interface(tag subgroup)
{
    initialize_definitions_for_new_map(&interface_definitions);
    int16_t index = initialize_interface_for_new_map(subgroup) ? int16_t(0) : int16_t(NONE);
    for (int16_t font = 0; index != NONE && font < NUMBER_OF_INTERFACE_FONTS; ++font) get_interface_font_index(font);
    for (int16_t color = 0; index != NONE && color <= NUMBER_OF_INTERFACE_COLORS; ++color) {
        rgb_color value;
        get_interface_color(color, &value);
    }
    dispose_interface_from_old_map();
    return index;
}

const definition_kind KINDS[] = {
    {STRING_DEFINITION_GROUP_TAG, load_string},
    {STRING_LIST_DEFINITION_GROUP_TAG, load_string_list},
    {COLLECTION_REFERENCE_GROUP_TAG, load_generic<&collection_reference_definitions>},
    {COLLECTION_GROUP_TAG, load_collection},
    {PRELOAD_GROUP_TAG, load_generic<&preload_definitions>},
    {make_tag("soli"), load_generic<&sound_list_definitions>},
    {make_tag("medi"), load_generic<&media_definitions>},
    {make_tag("dtex"), load_generic<&detail_texture_definitions>},
    {make_tag("dmap"), load_generic<&detail_map_definitions>},
    {TEMPLATE_DEFINITION_GROUP_TAG, load_template},
    {DIALOG_STRING_DEFINITION_GROUP_TAG, load_dialog_strings},
    {FONT_DEFINITION_GROUP_TAG, load_font},
    {OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG, load_observer_constants},
    {PROJECTILE_DEFINITION_GROUP_TAG, load_generic<&projectile_definitions>},
    {PROJECTILE_GROUP_DEFINITION_GROUP_TAG, load_generic<&projectile_group_definitions>},
    {LOCAL_PHYSICS_DEFINITION_GROUP_TAG, load_generic<&local_physics_definitions>},
    {LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, load_generic<&local_projectile_group_definitions>},
    {WIND_DEFINITION_GROUP_TAG, load_wind},
    {MONSTER_DEFINITION_GROUP_TAG, load_unit_kind<&monster_definitions>},
    {ARTIFACT_DEFINITION_GROUP_TAG, load_unit_kind<&artifact_definitions>},
    {UNIT_DEFINITION_GROUP_TAG, load_unit_kind<&unit_definitions>},
    {FORMATION_DEFINITION_GROUP_TAG, load_formation_definition},
    {INTERFACE_DEFINITION_GROUP_TAG, load_interface},
};
constexpr size_t KIND_COUNT = sizeof(KINDS) / sizeof(KINDS[0]);

// The demo's tags and the map loader's kinds, so that a fuzzed definition finds the collections, objects,
// projectiles and effects it names and its post-processing runs to its end.
static bool set_up()
{
    if (!fuzz::start_demo_map_loader(false)) return false;
    initialize_font_definitions();
    initialize_preloading();
    for (definition_globals *kind : {&sound_list_definitions, &detail_texture_definitions, &detail_map_definitions}) {
        initialize_definitions(kind);
    }
    // The camera's steps read the mouse controls of the input settings.
    initialize_input_definition();
    initialize_observer();
    initialize_wind();
    initialize_monster_definitions();
    initialize_artifact_definitions();
    initialize_unit_definitions();
    initialize_formation_definitions();
    initialize_formations();
    initialize_definitions(&interface_definitions);
    return true;
}

// The first byte picks the kind and the next two are the stored version; the rest is the tag's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo's tags and the map loader");
    if (!ready || size < 3) return 0;
    const definition_kind &kind = KINDS[data[0] % KIND_COUNT];
    int16_t version = int16_t((data[1] << 8) | data[2]);
    int32_t tag_index = fuzz::new_tag_holding(kind.group, "fuzz definition", version, data + 3, size - 3);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    load_map_definitions(tag(NONE));
    initialize_font_definitions_for_new_map();
    for (definition_globals *other :
        {&preload_definitions, &sound_list_definitions, &detail_texture_definitions, &detail_map_definitions}) {
        initialize_definitions_for_new_map(other);
    }

    kind.load(subgroup);

    dispose_font_definitions_from_old_map();
    dispose_detail_textures_from_old_map();
    dispose_detail_maps_from_old_map();
    for (definition_globals *other : {&preload_definitions, &sound_list_definitions}) {
        dispose_definitions_from_old_map(other);
    }
    dispose_map_definitions();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
