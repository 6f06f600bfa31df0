// make_fuzz_seeds.cpp: writes the fuzz targets' seed inputs, small files made by the content writer and the
// engine's own writers, into fuzz/seeds/<target>/. Run from the source tree's root; the seeds are kept in the tree.

#include <SDL.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/bitmap_writer.h"
#include "content/content_writer.h"
#include "content/demo_ambience.h"
#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/demo_interface.h"
#include "content/demo_mission.h"
#include "content/demo_proving_ground.h"
#include "content/demo_scenery.h"
#include "content/demo_units.h"
#include "content/dialog_writer.h"
#include "content/film_builder.h"
#include "content/font_writer.h"
#include "content/formation_writer.h"
#include "content/lobby_writer.h"
#include "content/local_tag_writer.h"
#include "content/main_menu_writer.h"
#include "content/map_action_presentation_writer.h"
#include "content/map_action_small_band_writer.h"
#include "content/map_action_unit_writer.h"
#include "content/map_action_world_writer.h"
#include "content/map_action_writer.h"
#include "content/model_writer.h"
#include "content/object_writer.h"
#include "content/overhead_map_writer.h"
#include "content/player_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/sound_writer.h"
#include "content/string_list_writer.h"
#include "content/unit_writer.h"
#include "foundation/byte_swapping.h"
#include "foundation/collection_references.h"
#include "foundation/datum_arrays.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/preferences.h"
#include "foundation/preload_definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/system_info.h"
#include "foundation/tag_file_caches.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "game/new_game_data.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "graphics/zentile.h"
#include "interface/console.h"
#include "metaserver/metaserver_packets.h"
#include "metaserver/metaserver_rooms.h"
#include "metaserver/session_key.h"
#include "net/autohost.h"
#include "net/config_strings.h"
#include "net/game_messages.h"
#include "net/lan_enumeration.h"
#include "net/network_preferences.h"
#include "net/ping_service.h"
#include "shell/game_states.h"
#include "shell/input_definitions.h"
#include "shell/observer.h"
#include "shell/recording.h"
#include "shell/saved_games.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "shell/vesk.h"
#include "sound/sound_lists.h"
#include "sound/sound_preferences.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/monster_initializers.h"
#include "world/detail_maps.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/objects.h"

using namespace vesk;

namespace {

// Absolute path of the seed folder. main sets it before anything changes directory, and write_seed
// puts every seed under it. The seed functions work with relative paths inside a temporary game
// folder that is deleted at the end, and the child process of saved_game_seeds moves to another
// one, so a relative root here would put the seeds into folders that vanish.
std::string output_root;

using bytes = std::vector<byte>;

// Reads the whole file in binary. A file that cannot be opened gives an empty result rather than
// an error, so a wrong path shows up as a seed of no bytes.
bytes file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The target's folder is created when needed, and an existing seed of the same name is replaced,
// so names must differ within a target. The name must be a plain file name: folders inside it are
// not created.
void write_seed(const std::string &target, const std::string &name, const bytes &data)
{
    std::filesystem::create_directories(output_root + "/" + target);
    std::ofstream out(output_root + "/" + target + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

// The length comes from the string object, and no terminator is added. A caller whose text holds
// zero bytes must build the string with an explicit length, as in std::string("a\0b\0", 4); a
// plain literal would stop at its first zero.
bytes text_bytes(const std::string &text)
{
    return bytes(text.begin(), text.end());
}

// A mesh tag that is a header and nothing more: zeros except for the flags, which are stored high
// byte first. Flags of 0x0102 would be stored as 00 00 01 02. Callers use it where a mesh tag must
// exist but its terrain does not matter.
bytes mesh_data(uint32_t flags)
{
    bytes data(MESH_HEADER_SIZE, 0);
    for (int i = 0; i < 4; ++i) data[size_t(MESH_HEADER_FLAGS_OFFSET + i)] = byte(flags >> (24 - 8 * i));
    return data;
}

// A raw copy of the record, padding included, in whatever byte order the record has at that
// moment. Callers swap either the record before the call or the returned bytes after it, never
// both. T has to be trivially copyable for the memcpy to be valid.
template <typename T> bytes record_bytes(const T &record)
{
    bytes data(sizeof(T));
    memcpy(data.data(), &record, sizeof(T));
    return data;
}

// Puts the bytes that steer a fuzz target in front of the data it works on. A two-byte version is
// passed high byte first, so 0x0102 becomes 1, 2. The callers' byte(...) casts are needed because
// a braced list refuses a narrowing conversion from int.
bytes prefixed(std::initializer_list<byte> prefix, const bytes &rest)
{
    bytes data(prefix);
    data.insert(data.end(), rest.begin(), rest.end());
    return data;
}

// A plugin of a text tag and a map: one entry point served by its mesh tag.
content_monolithic_file small_plugin()
{
    content_monolithic_file plugin = {};
    plugin.type = _tag_file_type_plugin;
    // A host under .invalid is reserved and never resolves, so nothing can be fetched from this
    // address.
    plugin.url = "http://plugins.invalid/seed";
    plugin.tags.push_back(make_content_tag(TEXT_GROUP_TAG, make_tag("word"), "word", text_bytes("seed text")));
    plugin.tags.push_back(make_content_tag(MESH_GROUP_TAG, make_tag("mp01"), "01 seed map", mesh_data(0)));
    // The entry point repeats the tag and the name of the mesh tag above, and that is what ties
    // them together; change one and the other has to follow.
    plugin.entry_points.push_back({make_tag("mp01"), "01 seed map", "Seed Map", 0});
    return plugin;
}

// Has to run before main opens the tag files: the plugin written here stays in the plugins folder
// so that the open finds it, and known_file_store_seeds and plugin_list_seeds then work from it.
// The patch is removed again once its bytes are copied, so that the open does not see it.
void monolithic_file_seeds()
{
    file_reference file = content_file_reference("plugins", "seed plugin");
    write_content_monolithic_file(&file, small_plugin());
    write_seed("monolithic_file_fuzz", "plugin", file_bytes("plugins/seed plugin"));
    content_monolithic_file patch = {};
    patch.type = _tag_file_type_patch;
    patch.tags.push_back(
        make_content_tag(STRING_LIST_GROUP_TAG, make_tag("list"), "list", text_bytes(std::string("a\0b\0", 4))));
    file = content_file_reference("plugins", "seed patch");
    write_content_monolithic_file(&file, patch);
    write_seed("monolithic_file_fuzz", "patch", file_bytes("plugins/seed patch"));
    // The same bytes serve the cache target as a well-formed file of another type, since the
    // header says plugin and not cache.
    write_seed("map_cache_fuzz", "plugin as cache", file_bytes("plugins/seed plugin"));
    unlink("plugins/seed patch");
}

// Relabels the small plugin as a cache, with NONE for its version, and lets the content writer
// store it.
void map_cache_seeds()
{
    content_monolithic_file cache = small_plugin();
    cache.type = _tag_file_type_cache;
    cache.version = NONE;
    file_reference file = content_file_reference("tags", "seed cache");
    write_content_monolithic_file(&file, cache);
    write_seed("map_cache_fuzz", "cache", file_bytes("tags/seed cache"));
    // Removed before main opens the tag files, so the cache does not take part in the scan that
    // the later seeds depend on.
    unlink("tags/seed cache");
}

// Needs open tag files: each tag is written as a local file, read back as raw bytes and deleted
// again, so the next seed function finds the folder as it was. The group choices are positions in
// the target's FUZZ_GROUPS, where 0 is string lists, 2 texts and 3 meshes; preferences, at 1, get
// no seed.
void local_tag_seeds()
{
    const struct {
        byte group_choice; // the target's index into its groups
        tag group;
        const char *name;
        bytes data;
    } tags[] = {
        {0, STRING_LIST_GROUP_TAG, "seed list", text_bytes(std::string("one\0two\0", 8))},
        {2, TEXT_GROUP_TAG, "seed text", text_bytes("local text")},
        {3, MESH_GROUP_TAG, "seed mesh", mesh_data(0)},
    };
    for (const auto &t : tags) {
        int32_t index = write_content_local_tag(make_content_tag(t.group, NONE, t.name, t.data));
        // A tag that could not be written is skipped, and the others still get their seeds.
        if (index == NONE) continue;
        const tag_group *group = tag_group_get(t.group);
        // The same rule as in the target: a group with the local flag has its folder at the root,
        // and the others lie under local/. The path is built before the tag is deleted because the
        // file name is looked up through the tag's index.
        std::string path = std::string(group && (group->flags & _tag_group_is_local_flag) ? "" : "local/")
            + tag_group_get_name(t.group) + "/" + tag_file_full_filename_get(index);
        write_seed("local_tag_fuzz", t.name, prefixed({t.group_choice}, file_bytes(path)));
        tag_file_delete(index);
    }
}

// Called right after main's open of the tag files, before the other functions create and delete
// tags of their own.
void known_file_store_seeds()
{
    // The store as the last open left it: the foundation files and the seed plugin.
    write_seed("known_file_store_fuzz", "store", file_bytes(std::string("tags/") + PLUGIN_CACHE_NAME));
}

// Encodes the registered plugins once and uses the result three times: alone, behind a choice byte
// for the decoding target, and inside a new game record. The players' records follow from the same
// kind of default record. Without the seed plugin registered by main's open there would be nothing
// to encode.
void plugin_list_seeds()
{
    int16_t indexes[4];
    int16_t count = 0;
    // Takes the first plugins by index and stops at four, the size of the index array.
    for (int16_t i = 0; i < tag_file_get_plugin_count() && count < 4; ++i) indexes[count++] = i;
    byte buffer[MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE] = {};
    int32_t length = tag_file_plugins_encode(indexes, count, buffer);
    // A length of zero or less means that nothing was encoded, and the two seeds that hold a
    // plugin list alone are then left out.
    if (length > 0) {
        write_seed("plugin_list_fuzz", "registered plugins", bytes(buffer, buffer + length));
        write_seed("data_decoding_fuzz", "plugin list", prefixed({0x18}, bytes(buffer, buffer + length)));
    }
    write_seed("data_decoding_fuzz", "strings and records",
        prefixed({0x9E}, {0, 2, 'a', 'b', 0, 0x12, 0x34, 0x56, 0x78, 'c', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    new_game_data game;
    get_default_new_game_data(&game, _game_type_local, make_tag("mp01"));
    game.parameters.plugin_count = int16_t(count);
    memset(game.parameters.plugin_data, 0, sizeof(game.parameters.plugin_data));
    // Copied only when the encoded list fits the record's fixed array. The memset before it leaves
    // the rest of the array zero, so the seed is the same on each run.
    if (length > 0 && length <= NEW_GAME_PLUGIN_DATA_SIZE) memcpy(game.parameters.plugin_data, buffer, size_t(length));
    // The record is swapped in place to its stored order, so every field has to be set before this
    // point.
    byte_swap_new_game_data(&game);
    write_seed("new_game_data_fuzz", "local game", record_bytes(game));

    // The record is taken by value, so the line is added to a copy and the caller's bytes stay as
    // they are.
    auto followed_by = [](bytes record, const bytes &line) {
        record.insert(record.end(), line.begin(), line.end());
        return record;
    };
    // Joining players: two captains of two teams, then four without teams, each with an alliance line behind it.
    new_game_data players;
    get_default_new_game_data(&players, _game_type_local, make_tag("mp01"));
    players.player_count = 2;
    players.local_player_index = 0;
    players.players[0] = content_joining_player(1, 0, 1, _player_is_human, "First", {0xFFFF, 0, 0, 0},
        {0, 0, 0xFFFF, 0});
    players.players[1] = content_joining_player(2, 1, 2, _player_is_computer, "Second", {0, 0xFFFF, 0, 0},
        {0, 0, 0, 0});
    byte_swap_new_game_data(&players);
    write_seed("players_fuzz", "two captains", followed_by(record_bytes(players), text_bytes("%s allied with %s")));
    // Swaps the record back to host order, since the fields are edited again below. Only the
    // player count and the four players are replaced; the rest carries over from the first seed.
    byte_swap_new_game_data(&players);
    players.player_count = 4;
    for (int16_t i = 0; i < 4; ++i) {
        players.players[i] = content_joining_player(uint32_t(10 + i), NONE, NO_TEAM_CAPTAIN_IDENTIFIER,
            _player_is_computer, "Computer", {0x8000, 0x8000, 0x8000, 0}, {0, 0, 0, 0});
    }
    byte_swap_new_game_data(&players);
    // This line has %d and %n where the seed above has two %s, so the target also starts from a
    // line whose conversions are not the usual names.
    write_seed("players_fuzz", "four without teams", followed_by(record_bytes(players), text_bytes("%d %n")));
}

// Spells a tag as its four characters, high byte first: 0x6D703031 gives "mp01". The result
// becomes part of seed file names.
std::string tag_name(tag value)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) name += char((value >> shift) & 0xFF);
    return name;
}

// A definition kind's default record as stored (big-endian), or text for the kinds that hold text.
bytes stored_default(definition_globals *kind)
{
    // Kinds without a default record get text as well, since there is nothing to copy for them.
    if (kind->group == STRING_DEFINITION_GROUP_TAG || kind->group == STRING_LIST_DEFINITION_GROUP_TAG
        || !kind->default_initializer) {
        // The length of 13 counts both terminators: five letters and a zero, then six letters and
        // a zero. Without it the string would end after "first".
        return text_bytes(std::string("first\0second\0", 13));
    }
    // The default record is shared by everyone who uses the kind, and byte_swap_data works in
    // place, so only a copy may be swapped.
    bytes data(static_cast<const byte *>(kind->default_initializer),
        static_cast<const byte *>(kind->default_initializer) + kind->size);
    byte_swap_data(kind->name, data.data(), kind->size, 1, kind->byte_swapping_data);
    return data;
}

// A seed here is one byte for the kind, two for the version, high byte first, and then the tag
// data. The kind is a position in the target's own table: 0 to 10 come from the array below, 11 is
// the font, 12 to 20 the world's kinds, 21 the formation and 22 the interface. A change of order
// in the target breaks the meaning of all of them. main calls preinitialize_definitions first.
void definition_seeds()
{
    // The target's kinds, in its order; the text kinds hold text, the others their default record.
    definition_globals *const kinds[] = {&string_definitions, &string_list_definitions,
        &collection_reference_definitions, &collection_definitions, &preload_definitions, &sound_list_definitions,
        &media_definitions, &detail_texture_definitions, &detail_map_definitions, &string_list_definitions,
        &string_list_definitions};
    // Runs parallel to the kinds above, so an entry goes into both arrays at the same position.
    // The string list globals stand at 1, 9 and 10, because the template and the dialog strings
    // share them while each has an index of its own.
    const char *const names[] = {"string", "string list", "collection reference", "collection", "preload", "sound list",
        "media", "detail texture", "detail map", "template", "dialog strings"};
    for (byte i = 0; i < std::size(kinds); ++i) {
        int32_t version = kinds[i]->current_version;
        write_seed("definitions_fuzz", names[i],
            prefixed({i, byte(version >> 8), byte(version)}, stored_default(kinds[i])));
    }
    // The object target takes no kind byte. The 0 is the high byte of the version, so this form
    // holds only while the version number is below 256.
    write_seed("object_definitions_fuzz", "default",
        prefixed({0, byte(OBJECT_DEFINITION_VERSION_NUMBER)}, stored_default(&object_definitions)));
    // A small face: the first of the demo's font tags.
    content_tag font = demo_font_tags().front();
    // Index 11 follows the eleven kinds of the array. The cast to 16 bits makes the two version
    // bytes the same whether the version is stored as signed or not.
    write_seed("definitions_fuzz", "font",
        prefixed({11, byte(uint16_t(font.version) >> 8), byte(font.version)}, font.data));
    // The font target takes a tag's data alone: the small and the large face, plain, bold and italic (fonts 1..3 and
    // 5 repeat them).
    for (const content_tag &face : demo_font_tags()) {
        // The low byte of the subgroup tag is its last character, here the number of the font.
        // Only fonts 0 and 4 pass, and tags of other groups in the list are skipped.
        char last = char(face.subgroup_tag & 0xFF);
        if (face.group_tag != FONT_DEFINITION_GROUP_TAG || (last != '0' && last != '4')) continue;
        write_seed("font_fuzz", tag_name(face.subgroup_tag), face.data);
    }
    definition_globals *camera = &observer_physics_constants_definitions;
    // The built-in default at index 12. The demo's own constants follow below under the same index
    // but another file name.
    write_seed("definitions_fuzz", "observer physics constants",
        prefixed({12, byte(camera->current_version >> 8), byte(camera->current_version)}, stored_default(camera)));
    // The kinds the world reads from the demo's own content, each tag as the content writer wrote it.
    const struct {
        byte kind; // the target's index
        tag group;
    } demo_kinds[] = {{12, OBSERVER_CONSTANTS_GROUP_TAG}, {13, PROJECTILE_GROUP_TAG}, {14, PROJECTILE_GROUP_GROUP_TAG},
        {15, LOCAL_PHYSICS_GROUP_TAG}, {16, LOCAL_PROJECTILE_GROUP_GROUP_TAG}, {17, WIND_GROUP_TAG},
        {18, MONSTER_DEFINITION_GROUP_TAG}, {19, ARTIFACT_DEFINITION_GROUP_TAG}, {20, UNIT_DEFINITION_GROUP_TAG}};
    for (const content_tag &t : demo_map_tags()) {
        for (const auto &kind : demo_kinds) {
            if (t.group_tag != kind.group) continue;
            // The name joins the group and the tag's name because tags of different groups may
            // share a name, and the second would then replace the first.
            write_seed("definitions_fuzz", "demo " + tag_name(t.group_tag) + " " + t.name,
                prefixed({kind.kind, byte(uint16_t(t.version) >> 8), byte(t.version)}, t.data));
        }
    }
    // The lobbies' game option texts and their player, game and pre-game pictures.
    for (const content_tag &t : lobby_content_tags()) {
        // Both numbers are positions in the kinds array above: 1 is the string list and 3 the
        // collection. Whatever is not a string list is taken as a collection, which holds as long
        // as the lobby writer makes only these two.
        byte kind = t.group_tag == STRING_LIST_DEFINITION_GROUP_TAG ? 1 : 3;
        write_seed("definitions_fuzz", "lobby " + tag_name(t.subgroup_tag),
            prefixed({kind, byte(uint16_t(t.version) >> 8), byte(t.version)}, t.data));
    }
    // Every object definition of the demo: its sprites' objects and its projectiles' objects.
    std::vector<content_tag> objects = demo_object_definition_tags();
    for (content_tag &t : demo_map_tags()) {
        if (t.group_tag == OBJECT_DEFINITION_GROUP_TAG) objects.push_back(std::move(t));
    }
    for (const content_tag &t : objects) {
        // Only the two version bytes go in front, as for the default record.
        write_seed("object_definitions_fuzz", t.name,
            prefixed({byte(uint16_t(t.version) >> 8), byte(t.version)}, t.data));
    }
    // The unit kinds (18 monster, 19 artifact, 20 unit) as the unit writer stores them: a soldier's kind with an
    // attack, an artifact on the same sprites and a unit of the kind.
    monster_definition soldier = make_monster_definition(DEMO_UNIT_COLLECTION_TAG, DEMO_UNIT_OBJECT_TAG);
    soldier.number_of_attacks = 1;
    soldier.flags = _monster_is_skittish_flag;
    // The cast stores 0x85 as the signed byte -123, so the seed carries one negative terrain cost
    // among the defaults.
    soldier.terrain_costs[6] = int8_t(0x85);
    artifact_definition artifact = *get_default_artifact_definition();
    artifact.collection_tag = DEMO_UNIT_COLLECTION_TAG;
    artifact.sequence_indexes[_artifact_sequence_inventory] = NONE;
    artifact.override_attack = *get_default_monster_attack_definition();
    // The unit names the soldier's kind by its tag, fzmo, so the two tags must stay in step. Each
    // of the three becomes a seed of its own; none of them is written to the tag files.
    for (const content_tag &t : {make_monster_tag(make_tag("fzmo"), "soldier kind", soldier),
             make_artifact_tag(make_tag("fzar"), "artifact", artifact),
             make_unit_tag(make_tag("fzun"), "soldier unit",
                 make_unit_definition(make_tag("fzmo"), make_tag("fzco")))}) {
        byte kind = t.group_tag == MONSTER_DEFINITION_GROUP_TAG ? 18
            : t.group_tag == ARTIFACT_DEFINITION_GROUP_TAG      ? 19
                                                                : 20;
        write_seed("definitions_fuzz", "unit kinds " + tag_name(t.group_tag),
            prefixed({kind, byte(uint16_t(t.version) >> 8), byte(t.version)}, t.data));
    }
    // The formation definition (21): the built-in spacing as the demo stores it, and one of zeros that loads clamped.
    const content_tag formations[] = {demo_formation_tags().front(),
        make_formation_definition_tag(DEFAULT_FORMATION_DEFINITION, "zeros", formation_definition{})};
    for (const content_tag &t : formations) {
        write_seed("definitions_fuzz", "form " + t.name,
            prefixed({21, byte(uint16_t(t.version) >> 8), byte(t.version)}, t.data));
    }
    // Three ways to break a line in one text: the two characters |r, a lone newline, and a
    // carriage return with a newline.
    write_seed("definitions_fuzz", "dialog strings with breaks",
        prefixed({10, 0, 1}, text_bytes("first line|rwith a break\nsecond\r\nthird")));
    // The interface definition (22): the demo's, and one whose system font names nothing, which is refused.
    content_tag interface = demo_interface_tags().front();
    write_seed("definitions_fuzz", "interface",
        prefixed({22, byte(uint16_t(interface.version) >> 8), byte(interface.version)}, interface.data));
    std::vector<tag> fonts;
    for (int16_t font = 0; font < NUMBER_OF_INTERFACE_FONTS; ++font) fonts.push_back(demo_font_tag(font));
    // Only the first font is taken away. The others keep the demo's tags, so the missing system
    // font is what the target meets.
    fonts[0] = tag(NONE);
    content_tag fontless = make_interface_definition_tag(make_tag("fzin"), "fontless", DEMO_INTERFACE_COLLECTION_TAG,
        fonts);
    write_seed("definitions_fuzz", "interface without its system font",
        prefixed({22, byte(uint16_t(fontless.version) >> 8), byte(fontless.version)}, fontless.data));
}

// Chat of a player and of nobody, a long one that wraps, and cached lines with counts out of range.
void console_seeds()
{
    write_seed("console_fuzz", "system line", prefixed({0, 0, 3}, text_bytes("Screenshot saved.")));
    write_seed("console_fuzz", "player chat", prefixed({2, 0, 10}, text_bytes("hello all, the bridge is ours")));
    // The letters have no space among them, so the wrapping cannot break at a word.
    write_seed("console_fuzz", "long whisper", prefixed({0x19, 0x7F, 0xFF}, text_bytes(std::string(2000, 'w'))));
    write_seed("console_fuzz", "negative count", prefixed({1, 0xFF, 0xFB}, bytes(2580, 'x')));
}

// The demo's sprite collections: mirrored views, one-view sequences, shadow maps and a hue change.
void collection_seeds()
{
    // One seed for each of the demo's collections, named after it, with two version bytes and no
    // kind byte.
    for (const content_tag &collection : demo_collection_tags()) {
        write_seed("collections_fuzz", collection.name,
            prefixed({byte(uint16_t(collection.version) >> 8), byte(collection.version)}, collection.data));
    }
}

// The demo's building as a geometry and as a model, with the kind byte and the stored version in front.
void model_seeds()
{
    content_geometry building = content_box_geometry(3, 3, 1200, DEMO_BUILDINGS_COLLECTION_REFERENCE_TAG);
    building.dependencies = {0, 1};
    // The version's high byte is written as 0 here and for the model, so both version numbers have
    // to stay below 256.
    write_seed("models_fuzz", "geometry",
        prefixed({0, 0, byte(GEOMETRY_VERSION_NUMBER)}, build_geometry_tag_data(building)));
    content_model model = content_model_over_cells(DEMO_BUILDING_TAG, 3, 3, _model_mesh_cell_replaces_mesh_flag);
    // Eight flags, all clear but the one at index 5, so one vertex deforms the mesh while its
    // neighbours do not.
    model.vertex_flags.assign(8, 0);
    model.vertex_flags[5] = _vertex_deforms_mesh_flag;
    write_seed("models_fuzz", "model", prefixed({1, 0, byte(MODEL_VERSION_NUMBER)}, build_model_tag_data(model)));
}

// The demo's shockwave and bolt, with the kind byte and the stored version in front.
void effect_seeds()
{
    for (const content_tag &effect : demo_map_tags()) {
        // The flag doubles as the kind byte: lightning gives 1 and a mesh effect 0. Tags of other
        // groups are skipped.
        bool lightning = effect.group_tag == LIGHTNING_GROUP_TAG;
        if (!lightning && effect.group_tag != MESH_EFFECT_GROUP_TAG) continue;
        write_seed("effects_fuzz", effect.name,
            prefixed({byte(lightning), byte(uint16_t(effect.version) >> 8), byte(effect.version)}, effect.data));
    }
}

// The demo's scenery, gate and fence definitions, with the kind byte (0 scenery, 1 animation, 2 connector) and the
// stored version in front.
void scenery_seeds()
{
    for (const content_tag &t : demo_scenery_tags()) {
        int kind = t.group_tag == SCENERY_GROUP_TAG    ? 0
            : t.group_tag == MODEL_ANIMATION_GROUP_TAG ? 1
            : t.group_tag == CONNECTOR_GROUP_TAG       ? 2
                                                       : -1;
        // The scenery list also holds tags of groups this target does not take; they are marked -1
        // and skipped.
        if (kind < 0) continue;
        write_seed("scenery_fuzz", t.name,
            prefixed({byte(kind), byte(uint16_t(t.version) >> 8), byte(t.version)}, t.data));
    }
}

// Each record follows one path: fill it in host order, copy its bytes, swap the copy, then put the
// kind and the two version bytes in front. The kinds are 0 game, 1 screen, 2 input, 3 networking,
// 4 sound, 5 and 6 the two component files and 7 autohost. The version's high byte is written as 0
// throughout, so the versions must fit in one byte.
void preference_seeds()
{
    static game_preferences_data game_record;
    // default_game_preferences is handed a kind's globals and not a record, so a set is built here
    // whose pointers lead to game_record; the defaults end up there.
    preferences_globals game_kind = {"game 2", int32_t(sizeof(game_record)), GAME_PREFERENCES_VERSION_NUMBER,
        default_game_preferences, nullptr, game_preferences_data_codes, PREFERENCES_GLOBALS_VERSION_CODE, &game_record,
        &game_record};
    // Clears what the defaults may leave unset, padding included, so that the stored bytes do not
    // change from run to run.
    memset(&game_record, 0, sizeof(game_record));
    default_game_preferences(&game_kind);
    bytes game = record_bytes(game_record);
    byte_swap_data("game", game.data(), int32_t(game.size()), 1, game_preferences_data_codes);
    write_seed("preferences_fuzz", "game", prefixed({0, 0, byte(GAME_PREFERENCES_VERSION_NUMBER)}, game));

    // The sound record as stored by a player who lowered the volume and switched sound off.
    const sound_preferences sound_record = {_sound_preferences_ambient_flag, 5, 96, 256, _sound_provider_none, 0};
    bytes sound = record_bytes(sound_record);
    byte_swap_data("sound", sound.data(), int32_t(sound.size()), 1, sound_preferences_bs_data);
    write_seed("preferences_fuzz", "sound", prefixed({4, 0, byte(SOUND_PREFERENCES_VERSION_NUMBER)}, sound));

    // The screen record's defaults come from the display devices: SDL's dummy driver has one.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The driver must be chosen before this call, because SDL reads the variable when video
    // starts. If video cannot start, the function ends here, and the screen, input, networking,
    // autohost and component seeds are not written.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) return;
    // Has to come before the defaults are asked for, since they are taken from the devices found
    // here.
    query_for_screen_devices();
    screen_parameters screen;
    default_screen_parameters(&screen);
    bytes stored = record_bytes(screen);
    byte_swap_data("screen", stored.data(), int32_t(stored.size()), 1, screen_parameters_byte_swapping_data);
    write_seed("preferences_fuzz", "screen", prefixed({1, 0, byte(SCREEN_PREFERENCES_VERSION_NUMBER)}, stored));
    // The same bytes as the seed above under version 3, so the target takes its route for older
    // versions with data of the present layout.
    write_seed("preferences_fuzz", "screen of an older version", prefixed({1, 0, 3}, stored));

    static input_definitions_data input_record;
    default_input_preferences(&input_record);
    bytes input = record_bytes(input_record);
    byte_swap_data("input", input.data(), int32_t(input.size()), 1, input_definitions_data_byte_swapping_data);
    write_seed("preferences_fuzz", "input", prefixed({2, 0, byte(INPUT_PREFERENCES_VERSION)}, input));

    static networking_preferences networking_record;
    // The record is static and so starts as zeros; the fields set here are the only ones that
    // differ.
    strlcpy(networking_record.game.name, "game", sizeof(networking_record.game.name));
    networking_record.game.parameters.scoring = 99;
    networking_record.player.version = NETWORK_PLAYER_VERSION;
    bytes networking = record_bytes(networking_record);
    byte_swap_data("networking", networking.data(), int32_t(networking.size()), 1, networking_preferences_codes);
    write_seed("preferences_fuzz", "networking",
        prefixed({3, 0, byte(NETWORKING_PREFERENCES_VERSION_NUMBER)}, networking));
    static autohost_preferences autohost_record;
    default_autohost_preferences_record(&autohost_record);
    bytes autohost = record_bytes(autohost_record);
    byte_swap_data("autohost", autohost.data(), int32_t(autohost.size()), 1, autohost_preferences_codes);
    write_seed("preferences_fuzz", "autohost", prefixed({7, 0, byte(AUTOHOST_PREFERENCES_VERSION_NUMBER)}, autohost));
    // The component files: a chosen name, and one longer than it may be.
    write_seed("preferences_fuzz", "metaserver component", prefixed({5, 0, 0}, bytes{'V', 'a', 'n', 't', 'o', 'r'}));
    write_seed("preferences_fuzz", "interface component", prefixed({6, 0, 0}, bytes(40, 'x')));
}

// The demo's detail map and textures, and its rain, each with the kind byte in front where the target wants one.
void weather_and_detail_seeds()
{
    // A tag has one group, so at most one of the three tests holds. Detail maps and textures go to
    // the same target and are told apart by the kind byte; their names must differ or one would
    // replace the other. The particle target takes the data with nothing in front.
    for (const content_tag &content : demo_map_tags()) {
        if (content.group_tag == DETAIL_MAP_GROUP_TAG)
            write_seed("detail_maps_fuzz", content.name, prefixed({0}, content.data));
        if (content.group_tag == DETAIL_TEXTURE_GROUP_TAG)
            write_seed("detail_maps_fuzz", content.name, prefixed({1}, content.data));
        if (content.group_tag == PARTICLE_SYSTEM_GROUP_TAG)
            write_seed("particle_systems_fuzz", content.name, content.data);
    }
}

// Two meshes behind their two version bytes: the demo's full map, and a default header that
// carries nothing but a small script.
void map_seeds()
{
    for (const content_tag &map : demo_map_tags()) {
        if (map.group_tag != MESH_GROUP_TAG) continue;
        // The seed's name is fixed, so with more than one mesh tag in the demo the last would be
        // the one kept.
        write_seed("mesh_fuzz", "demo map", prefixed({byte(uint16_t(map.version) >> 8), byte(map.version)}, map.data));
    }
    content_map scripted;
    scripted.header = default_content_mesh_header();
    content_map_action walk;
    walk.parameters = {content_point2d_parameter(make_tag("wayp"), {{512, 1024}})};
    // The actions are added before the tag data is built, because build_mesh_tag_data stores what
    // the map holds at that moment. If they cannot be added, no seed is written.
    if (add_map_actions(&scripted, {walk, content_prohibited_teams_action(0, {1})})) {
        write_seed("mesh_fuzz", "map with a script",
            prefixed({byte(uint16_t(scripted.version) >> 8), byte(scripted.version)}, build_mesh_tag_data(scripted)));
    }
}

// The demo map unchanged, and one replacement each of the tags that the map start alone reaches with the whole map
// behind them: the projectiles and their groups, the local projectiles, the camera's constants, the wind, the
// weather, the models and the scenery; each the demo's own data, so the fuzzer starts from a map that plays.
void map_start_seeds()
{
    // An empty input names no replacement, so the target plays the map as it is.
    write_seed("map_start_fuzz", "the demo map", {});
    const tag groups[] = {PROJECTILE_GROUP_TAG, PROJECTILE_GROUP_GROUP_TAG, LOCAL_PHYSICS_GROUP_TAG,
        LOCAL_PROJECTILE_GROUP_GROUP_TAG, OBSERVER_CONSTANTS_GROUP_TAG, WIND_GROUP_TAG, PARTICLE_SYSTEM_GROUP_TAG,
        MODEL_GROUP_TAG, SCENERY_GROUP_TAG};
    std::vector<content_tag> tags = fuzz::map_start_replaceable_tags();
    // The position in the list goes into the seed as one byte, which is why the loop ends at 256.
    // The target reads that byte against the same list, so fuzz::map_start_replaceable_tags has to
    // return the tags in the same order in both programs.
    for (size_t i = 0; i < tags.size() && i < 256; ++i) {
        const content_tag &t = tags[i];
        if (std::find(std::begin(groups), std::end(groups), t.group_tag) == std::end(groups)) continue;
        // The size is stored in two bytes, so data above 65535 bytes cannot be described and is
        // left out. Data of 300 bytes would have 01 2C in front.
        if (t.data.size() > 0xFFFF) continue;
        write_seed("map_start_fuzz", tag_name(t.group_tag) + " " + t.name,
            prefixed({byte(i), byte(t.data.size() >> 8), byte(t.data.size())}, t.data));
    }
}

// Overwrites two bytes that must already exist; the vector is not grown. Only the low 16 bits are
// kept, so -1 is stored as FF FF, and the film seeds use that for a preset out of range.
void put_be16(bytes &data, size_t offset, int32_t value)
{
    data[offset] = byte(value >> 8);
    data[offset + 1] = byte(value);
}

// As put_be16 for four bytes: offset + 3 has to lie inside the data. The value is made unsigned
// before the shift, so a negative one keeps its bit pattern; 300 becomes 00 00 01 2C.
void put_be32(bytes &data, size_t offset, int32_t value)
{
    for (int i = 0; i < 4; ++i) data[offset + size_t(i)] = byte(uint32_t(value) >> (24 - 8 * i));
}

// The script target's inputs: the action count and the block size, big-endian, then the block the writer made.
void map_action_seeds()
{
    auto seed = [](const char *name, const std::vector<content_map_action> &actions) {
        int32_t count = 0;
        bytes block, input(8);
        // A script the writer refuses gives no seed. Otherwise count and block are both filled by
        // this call, and the eight bytes reserved in input take the count and the block's size.
        if (!build_map_actions_block(actions, &count, &block)) return;
        put_be32(input, 0, count);
        put_be32(input, 4, int32_t(block.size()));
        input.insert(input.end(), block.begin(), block.end());
        write_seed("map_actions_fuzz", name, input);
    };
    content_map_action golden;
    golden.tag = make_tag("move");
    golden.parameters = {content_text_parameter(NAME_FIELD_NAME, "ab"),
        content_short_parameter(make_tag("subj"), _parameter_monster_identifier, {1, 2, 3})};
    seed("the golden action", {golden});
    content_map_action first, second;
    // With the top bit set, the rest of each link equals the other action's position in the list:
    // 0x8001 here points to position 1, and 0x8000 in the second action to position 0. The casts
    // keep the bits, since neither value fits a signed 16-bit number.
    first.parameters = {content_short_parameter(LINK_FIELD_NAME, _parameter_action_identifier, {int16_t(0x8001)}),
        content_point2d_parameter(make_tag("wayp"), {{512, 1024}})};
    second.parameters = {content_short_parameter(LINK_FIELD_NAME, _parameter_action_identifier, {int16_t(0x8000)}),
        content_long_parameter(make_tag("colr"), _parameter_integer, {70000, -1, 12})};
    seed("a linked pair", {first, second});
    // The same action repeated up to the limit of a map, the largest script that is still allowed.
    seed("1024 actions", std::vector<content_map_action>(MAXIMUM_MAP_ACTIONS_PER_MAP, golden));
}

// One input of the script runner: the version byte, the action count, the block's size and the block.
void write_script_seed(const char *name, uint8_t version, const std::vector<content_map_action> &actions)
{
    int32_t count = 0;
    // Nine bytes come first: the version at 0, the count at 1 to 4 and the block's size at 5 to 8.
    // The block itself starts at 9.
    bytes block, input(9);
    if (!build_map_actions_block(actions, &count, &block)) return;
    // An index, not a version number: the callers' seeds marked "at 1600" pass 0 and those marked
    // "at 1720" pass 1, while the plain ones pass 2 or 3.
    input[0] = version;
    put_be32(input, 1, count);
    put_be32(input, 5, int32_t(block.size()));
    input.insert(input.end(), block.begin(), block.end());
    write_seed("map_action_script_fuzz", name, input);
}

// The script runner's inputs: a byte choosing the gameplay version, then as the script target's. The mission's own
// script, and programs of the logic procedures: a counter, a munger rewriting another action, a self-deleting
// munger and an activation cycle.
void map_action_script_seeds()
{
    auto seed = write_script_seed;
    seed("the demo mission", 3, demo_mission_actions());
    auto ids = [](const char *field, std::initializer_list<int16_t> values) {
        return content_short_parameter(string_to_tag(field), _parameter_action_identifier, values);
    };
    auto integer = [](const char *field, int32_t value) {
        return content_long_parameter(string_to_tag(field), _parameter_integer, {value});
    };
    content_map_action counter, munger, target, cycle_a, cycle_b;
    // The identifiers are set by hand because the lists below refer to actions by number. This one
    // names itself and, in its last list, action 2, the munger.
    counter.identifier = 1;
    counter.tag = make_tag("math");
    counter.flags = _map_action_initially_active_flag | _map_action_no_initial_delay_flag;
    counter.deactivation_mode = _map_action_deactivates_never;
    counter.parameters = {ids("lact", {1}),
        content_long_parameter(make_tag("lfld"), _parameter_field_name, {int32_t(make_tag("resu"))}),
        integer("rint", 1), content_flag_parameter(make_tag("+___")), ids("acos", {2})};
    munger.identifier = 2;
    munger.tag = make_tag("mung");
    // Action 3 is what the munger works on. The last list holds 2 as well as 3, so the munger is
    // among the actions it removes.
    munger.parameters = {ids("prep", {3}), integer("rint", 7), ids("papp", {3}),
        content_short_parameter(make_tag("subj"), _parameter_monster_identifier, {1, 2}), ids("areb", {3}),
        ids("adel", {2, 3})};
    target.identifier = 3;
    target.tag = make_tag("math");
    target.parameters = {integer("rint", 1), content_flag_parameter(make_tag("div_"))};
    seed("a counter and a munger", 3, {counter, munger, target});
    // The same program under another gameplay version, so that rules which depend on the version
    // are reached from both sides.
    seed("a counter and a munger at 1720", 1, {counter, munger, target});
    cycle_a.identifier = 4;
    cycle_a.tag = make_tag("acli");
    // Only this action starts out active. The second one in the cycle has no such flag and depends
    // on being set off by this one, and each lists the other.
    cycle_a.flags = _map_action_initially_active_flag | _map_action_deleted_on_deactivation_flag;
    cycle_a.parameters = {ids("acti", {5}), ids("acoa", {5}), ids("trsi", {5, 4})};
    cycle_b.identifier = 5;
    cycle_b.tag = make_tag("lock");
    // These lists lead back to action 4, which closes the cycle; 5 itself appears in one of them
    // too.
    cycle_b.parameters = {ids("keys", {4, 5}), ids("___1", {4}), ids("acoa", {4}), ids("deod", {4})};
    seed("a cycle", 2, {cycle_a, cycle_b});
    // The unit procedures: a filter handing team 0 to an attack and a patrol, a test of team 1 and a query.
    auto fields = [](const char *field, std::initializer_list<const char *> names) {
        std::vector<int32_t> values;
        for (const char *name : names) values.push_back(int32_t(string_to_tag(name)));
        // Built by hand to hold several field names in one row. The elements are sized for 32-bit
        // values and copied in host order, as the names are held in memory.
        content_map_action_parameter row = {string_to_tag(field), _parameter_field_name,
            bytes(values.size() * sizeof(int32_t))};
        memcpy(row.elements.data(), values.data(), row.elements.size());
        return row;
    };
    content_map_action finder, attack, patrol, test, query;
    finder.identifier = 10;
    finder.tag = make_tag("geom");
    finder.flags = _map_action_initially_active_flag | _map_action_no_initial_delay_flag;
    finder.deactivation_mode = _map_action_deactivates_never;
    // The three lists have two entries each, one for action 11 and one for action 12, in that
    // order. Neither of those two actions has a subj row of its own, so the units they act on come
    // from here.
    finder.parameters = {integer("team", 0), ids("resu", {11, 12}), fields("insi", {"subj", "subj"}),
        fields("inlo", {"wayp", "wayp"}), content_flag_parameter(make_tag("rand"))};
    attack.identifier = 11;
    attack.tag = make_tag("atta");
    // Only the flags are taken over from the finder. The deactivation mode stays at its default,
    // so unlike the finder this action is not marked as never ending.
    attack.flags = finder.flags;
    attack.parameters = {integer("team", 1), content_flag_parameter(make_tag("near"))};
    patrol.identifier = 12;
    patrol.tag = make_tag("move");
    patrol.flags = finder.flags;
    patrol.parameters = {content_flag_parameter(make_tag("cycl")), content_flag_parameter(make_tag("clos"))};
    test.identifier = 13;
    test.tag = make_tag("tuni");
    test.flags = finder.flags;
    test.parameters = {integer("team", 1), integer("___>", 0),
        content_long_parameter(make_tag(">vit"), _parameter_fixed, {32768}),
        content_long_parameter(make_tag("clos"), _parameter_world_distance, {1024, 4096}), ids("acof", {11})};
    query.identifier = 14;
    query.tag = make_tag("quni");
    query.flags = finder.flags;
    // The second and third rows are present but hold no values, the case of an empty list.
    query.parameters = {content_short_parameter(make_tag("subj"), _parameter_monster_identifier, {1, 2, 3}),
        content_long_parameter(make_tag("vita"), _parameter_integer, {}),
        content_long_parameter(make_tag("fvit"), _parameter_fixed, {})};
    seed("unit orders, tests and queries", 3, {finder, attack, patrol, test, query});
    seed("unit orders, tests and queries at 1600", 0, {finder, attack, patrol, test, query});
    // What a script shows and says, the camera and the tutorial watch, all at the start.
    std::vector<content_map_action> shown = {content_fade_action(-120, {65535, 0, 0}),
        content_local_projectile_group_action({1, 2}, {content_flag_parameter(make_tag("__on"))}),
        content_sound_action(make_tag("snd0"), {1, 2}, {content_flag_parameter(make_tag("team"))}),
        content_ambient_sound_action({1, 3}, 32768, 65536), content_unit_indicators_action({1, 2}, make_tag("strs"), 1),
        content_observer_flight_action({4096, 4096}, 16384, {content_flag_parameter(make_tag("shak"))}),
        content_sniffer_action(55, {content_long_parameter(make_tag("time"), _parameter_integer, {90, 60})})};
    // Replaces whatever flags the builders set, so that every action is active from the start and
    // without a delay.
    for (content_map_action &action : shown) action.flags = finder.flags;
    seed("presentation, camera and watch", 3, shown);
    seed("presentation, camera and watch at 1720", 1, shown);
    // The bands, then the same with their stored "#glo" records filled with counts and indexes out of range.
    seed("the proving ground's bands", 3, proving_ground_band_actions());
    std::vector<content_map_action> bands = proving_ground_band_actions();
    for (content_map_action &band : bands) {
        // The length of the record depends on the action: 384 bytes for one tag and 16 for the
        // other. A size of 0 means that the action gets no record.
        const size_t size = band.tag == make_tag("legi") ? 384 : band.tag == make_tag("mele") ? 16 : 0;
        // With every byte 0x7f, a 16-bit field reads as 32639 in either byte order: large,
        // positive and past the end of any short array.
        if (size) band.parameters.push_back({make_tag("#glo"), _parameter_character, bytes(size, byte(0x7f))});
    }
    seed("the bands with damaged records", 3, bands);
    seed("the bands at 1600", 0, proving_ground_band_actions());
}

// The small bands' procedures on the demo's units, one action of each, and their run-time records read back
// damaged: counts past their arrays, states outside their sets, indexes of nothing.
void small_band_script_seeds()
{
    // Takes the list by value, since it changes every action and the same list is used for two
    // versions. Identifiers are given in order from 40, so the thirteen actions of every_tag
    // become 40 to 52. All of them start at once and never end, which lets each one run.
    auto seed = [](const char *name, uint8_t version, std::vector<content_map_action> actions) {
        int16_t identifier = 40;
        for (content_map_action &action : actions) {
            action.identifier = identifier++;
            action.flags = _map_action_initially_active_flag | _map_action_no_initial_delay_flag;
            action.deactivation_mode = _map_action_deactivates_never;
        }
        write_script_seed(name, version, actions);
    };
    const std::vector<int16_t> enemy = {DEMO_MISSION_FIRST_ENEMY_IDENTIFIER, DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + 1,
        DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + 2};
    const std::vector<int16_t> player = {DEMO_MISSION_FIRST_PLAYER_IDENTIFIER,
        DEMO_MISSION_FIRST_PLAYER_IDENTIFIER + 1};
    const auto points = [](const char *field, std::vector<world_point2d> list) {
        bytes elements(list.size() * sizeof(world_point2d));
        // An empty list has no elements to copy, and its data pointer may be null, which memcpy
        // must not be given even for a length of zero. The meander action below passes such a
        // list.
        if (!list.empty()) memcpy(elements.data(), list.data(), elements.size());
        return content_map_action_parameter{string_to_tag(field), _parameter_world_point2d, elements};
    };
    const auto distance = [](const char *field, int32_t value) {
        return content_long_parameter(string_to_tag(field), _parameter_world_distance, {value});
    };
    const auto flag = [](const char *field) { return content_flag_parameter(string_to_tag(field)); };
    const auto record = [](const char *field, bytes stored) {
        return content_map_action_parameter{string_to_tag(field), _parameter_character, std::move(stored)};
    };
    // Several rows hold edge values: an empty waypoint list for meander, two points at zero for
    // rout, a time of 0 for surround, distances of 0 for harass and suicide, and -1 for assassin.
    // Harass appears twice, once with options and once without.
    const std::vector<content_map_action> every_tag = {
        content_lead_action({enemy[1], enemy[2]}, enemy[0], 512, 1024, 4096, 0, {points("wayp", {{9000, 9000}})}),
        content_follow_action({enemy[1]}, {flag("blnk")}),
        content_wander_action(enemy, {8000, 8000}, 0),
        content_meander_action(enemy, {flag("thre"), points("wayp", {})}),
        content_rout_action(player, {{0, 0}, {0, 0}}),
        content_surround_action(enemy, {content_long_parameter(make_tag("time"), _parameter_integer, {0})}),
        content_look_action(enemy),
        content_shaman_action({enemy[0]}, enemy, 65536),
        content_harass_action(enemy, {flag("timd"), distance("radi", 0)}),
        content_harass_action(player),
        content_invisible_search_action(player[0], enemy),
        content_assassin_action(enemy, {content_long_parameter(make_tag("dela"), _parameter_integer, {-1})}),
        content_suicide_action(enemy, {flag("dumb"), distance("dera", 0)}),
    };
    seed("every small band", 3, every_tag);
    seed("every small band at 1600", 0, every_tag);
    // Records of the stored sizes filled with a byte that makes every count and state too large.
    seed("damaged band records", 3,
        {content_meander_action(enemy, {record("#glo", bytes(656, 0x7f))}),
            content_harass_action(enemy, {record("#glo", bytes(1064, 0x7f))}),
            content_invisible_search_action(player[0], enemy, {record("#glo", bytes(492, 0x7f))}),
            content_assassin_action(enemy, {record("#glo", bytes(88, 0x7f))}),
            content_suicide_action(enemy, {record("#glo", bytes(548, 0x7f))}),
            content_surround_action(enemy, {record("#cst", bytes(12, 0x7f))}),
            content_follow_action(enemy, {record("#glo", bytes(32, 0xff))})});
}

// Scripts of the world and unit procedures: weather, cells, items, lightning, animations, effects, unit control,
// knots (a "#glo" state of bytes from anywhere among them), moving markers and the wildlife behaviours.
void world_action_script_seeds()
{
    auto seed = [](const char *name, uint8_t version, std::vector<content_map_action> actions) {
        int16_t identifier = 40;
        for (content_map_action &action : actions) {
            // Unlike the helper in small_band_script_seeds, this one keeps an identifier that is
            // already set, because the knots below refer to each other by number. Those use 60 to
            // 62 and 70 to 72, so a list that mixes both must not count up from 40 into them.
            if (action.identifier == 0) action.identifier = identifier++;
            // An action whose tag is NONE is left as it was built. For the others the flags are
            // added to those the builder set, not put in their place.
            if (action.tag != tag(NONE)) {
                action.flags |= _map_action_initially_active_flag | _map_action_no_initial_delay_flag;
                action.deactivation_mode = _map_action_deactivates_never;
            }
        }
        write_script_seed(name, version, actions);
    };
    std::vector<int16_t> units;
    // Player and enemy units alternate, so positions 2i and 2i + 1 are one of each side. The knots
    // below take such pairs up to position 5, which needs at least three units per side.
    for (int16_t k = 0; k < DEMO_UNITS_PER_SIDE; ++k) {
        units.push_back(int16_t(DEMO_MISSION_FIRST_PLAYER_IDENTIFIER + k));
        units.push_back(int16_t(DEMO_MISSION_FIRST_ENEMY_IDENTIFIER + k));
    }
    auto integer = [](const char *field, int32_t value) {
        return content_long_parameter(string_to_tag(field), _parameter_integer, {value});
    };
    auto flag = [](const char *field) { return content_flag_parameter(string_to_tag(field)); };
    // Among ordinary values are some that lie off the map: the cell action's points include an x
    // of -1 and one of 1 << 30.
    const std::vector<content_map_action> world = {content_particle_system_action(true, 3 * 65536),
        content_mesh_cell_action({{-1, 0}, {20 * WORLD_ONE, 20 * WORLD_ONE}, {1 << 30, 5}},
            {content_byte_flag_parameter(make_tag("kill"), true), integer("teco", 19)}),
        content_object_control_action(make_tag("85it"), make_tag("rera")),
        content_lightning_action(units, 1, 8 * WORLD_ONE, make_tag("85ar")),
        content_model_animation_action({1, 2}, {integer("___<", 3), flag("stfo"), flag("rese"), flag("adva")}),
        content_model_effect_action(1,
            {content_fixed_parameter(make_tag("dura"), {65536}), integer("newp", 4),
                content_fixed_parameter(make_tag("insc"), {-65536}), flag("faou")})};
    seed("world effects", 3, world);
    seed("world effects at 1600", 0, world);
    // Nearly every option at once, some with amounts that a signed 16-bit number cannot hold, such
    // as 40000, -40000 and 70000.
    const content_map_action control = content_unit_control_action(units,
        {content_long_parameter(make_tag("heig"), _parameter_world_distance, {100, 50}), flag("visi"), flag("fade"),
            flag("rein"), content_byte_flag_parameter(make_tag("igno"), false),
            content_byte_flag_parameter(make_tag("held"), true), flag("remo"),
            content_fixed_parameter(make_tag("hefr"), {16384, 49152}), integer("amm+", 120), integer("exp+", -300),
            integer("chr+", 40000), flag("drop"), content_fixed_parameter(make_tag("mana"), {1 << 30}),
            content_fixed_parameter(make_tag("lhfr"), {-65536}), integer("nena", 300),
            content_byte_flag_parameter(make_tag("onii"), true), flag("dele"), integer("deta", 2), integer("plyr", 99),
            integer("kill", 1), integer("smht", -40000), integer("imht", 70000)});
    seed("unit control", 3, {control});
    seed("unit control at 1720", 1, {control});
    // A knot pair passing units both ways, its containers, and a knot whose stored state is any 260 bytes.
    std::vector<content_map_action> knots;
    // Three containers, numbered 60 to 62, each with a unit from either side.
    for (int16_t i = 0; i < 3; ++i) {
        content_map_action container = content_wave_container_action({units[size_t(2 * i)], units[size_t(2 * i + 1)]});
        container.identifier = int16_t(60 + i);
        knots.push_back(container);
    }
    // Knot 70 names 71 as its next, and 71 names 70, so units can go round between the two. The
    // containers are shared out: 60 and 61 here, 62 there.
    content_map_action first = content_world_knot_action({1, 2, 3}, {60, 61}, 1,
        {content_short_parameter(make_tag("next"), _parameter_action_identifier, {71}),
            content_short_parameter(make_tag("strt"), _parameter_action_identifier, {72}), flag("wace")});
    first.identifier = 70;
    content_map_action second = content_world_knot_action({4}, {62}, 2,
        {content_short_parameter(make_tag("next"), _parameter_action_identifier, {70}), flag("knce")});
    second.identifier = 71;
    content_map_action stored = content_world_knot_action({1}, {60, 61, 62}, 1);
    stored.identifier = 72;
    bytes globals(260);
    // A fixed pattern in place of random bytes, so the seed is the same on each run. As 37 is odd,
    // any 256 bytes in a row take every value once; position 7, for instance, gives 270, stored as
    // 14. The first two bytes are then set by hand.
    for (size_t i = 0; i < globals.size(); ++i) globals[i] = byte(i * 37 + 11);
    globals[0] = 1;
    globals[1] = 0;
    stored.parameters.push_back({make_tag("#glo"), _parameter_character, globals});
    knots.insert(knots.end(), {first, second, stored});
    seed("knots", 3, knots);
    seed("knots at 1720", 1, knots);
    // The first three actions are one procedure with its goal given in three ways: by a team, by
    // points and by a list of units. The last two reuse the unit control builder for its list of
    // units and change only the tag.
    seed("moving markers and wildlife", 3,
        {content_move_marker_action(units, {integer("team", 1)}),
            content_move_marker_action(units, {content_points_parameter(make_tag("dest"), {{9000, 9000}})}),
            content_move_marker_action(units,
                {content_short_list_parameter(make_tag("targ"), _parameter_monster_identifier, {units[1], units[0]})}),
            content_unit_control_action(units, {}),
            [&] {
                content_map_action bear = content_unit_control_action(units, {});
                bear.tag = make_tag("bear");
                return bear;
            }(),
            [&] {
                content_map_action deer = content_unit_control_action(units, {});
                deer.tag = make_tag("deer");
                return deer;
            }()});
}

// A film as the recorder stores it: its header, then one block per frame's commands and an empty last block.
void film_seeds()
{
    // The header comes from the engine's own writer, by way of a real recording tag, while the
    // blocks behind it are put together by hand. This needs open tag files.
    film_script script = make_film_script(300, 7);
    new_game_data game = {};
    get_default_new_game_data(&game, script.game_type, script.scenario_tag);
    game.parameters.random_seed = script.random_seed;
    game.player_count = script.player_count;
    game.local_player_index = 0;
    int32_t tag_index = tag_file_new(RECORDING_GROUP_TAG, "seed film", RECORDING_VERSION_NUMBER);
    if (tag_index == NONE
        || !write_recording_header(&tag_index, _normal_recording_type, &game, script.game_ticks, 0, 0, 0)) {
        return;
    }
    bytes film(RECORDING_FILE_HEADER_SIZE);
    // Only the header is taken from the tag. Once its bytes are in memory the tag is deleted, and
    // the film goes on as a plain vector.
    tag_file_read(tag_index, 0, RECORDING_FILE_HEADER_SIZE, film.data());
    tag_file_delete(tag_index);
    // Random command bytes: the seed reaches the decoder's refusals, not only well-formed orders. Preset commands
    // outside the sixteen presets and over the identifier limit come after them.
    std::vector<film_command> commands = scripted_commands(script.game_ticks, 7);
    // The presets -1 and 16 lie just outside the range of 0 to 15. Preset 3 is a valid one but
    // comes with 127 identifiers, which makes a payload of 6 + 2 * 127 = 260 bytes.
    for (int32_t preset : {-1, 16, 3}) {
        const int32_t count = preset == 3 ? 127 : 1;
        bytes payload(6 + 2 * size_t(count));
        put_be16(payload, 0, 0);
        put_be16(payload, 2, preset);
        put_be16(payload, 4, count);
        for (int32_t i = 0; i < count; ++i) put_be16(payload, 6 + 2 * size_t(i), i);
        commands.push_back({script.game_ticks, int8_t(_command_preset_selection), payload});
    }
    for (const film_command &command : commands) {
        // The offsets below assume eight bytes for each of the two headers: the block header at 0,
        // the command header at 8 and the payload at 16. A payload of 260 bytes makes a block of
        // 276, and both sizes written, at 4 and at 8, are 268, since neither counts the block
        // header.
        bytes block(sizeof(recording_block_header) + sizeof(command_header) + command.payload.size());
        put_be32(block, 0, 0);
        put_be16(block, 4, int32_t(block.size() - sizeof(recording_block_header)));
        put_be16(block, 6, 1);
        put_be16(block, 8, int32_t(sizeof(command_header) + command.payload.size()));
        block[10] = byte(command.verb);
        block[11] = 0;
        put_be32(block, 12, command.frame);
        std::copy(command.payload.begin(), command.payload.end(), block.begin() + 16);
        film.insert(film.end(), block.begin(), block.end());
    }
    bytes last(sizeof(recording_block_header), 0);
    put_be32(last, 0, int32_t(_block_header_last_flag));
    film.insert(film.end(), last.begin(), last.end());
    write_seed("film_fuzz", "scripted film", film);
    // The film cut off right behind its header, without even the block that marks the end.
    write_seed("film_fuzz", "header only", bytes(film.begin(), film.begin() + RECORDING_FILE_HEADER_SIZE));
    // The same film starting with two veterans of the demo's soldiers, for the replay to hand to its units.
    monster_initializer veterans[2] = {};
    for (monster_initializer &veteran : veterans) {
        // The identifier is that of the film's first player, so the veterans belong to someone who
        // takes part in the game.
        veteran = {0, game.players[0].unique_identifier, DEMO_SOLDIER_UNIT_TAG, DEMO_SOLDIER_MONSTER_TAG, 4, 1, 0, 0, 0,
            "Veteran"};
    }
    // Swaps both records in place, so the array is in stored order from here on and its fields can
    // no longer be read as numbers.
    byte_swap_data("veterans", veterans, MONSTER_INITIALIZER_SIZE, 2, monster_initializer_codes);
    // The veterans go between the header and the first block, so the commands move back by the
    // size of the two records and the header has to be told.
    const int32_t commands_at = RECORDING_FILE_HEADER_SIZE + int32_t(sizeof(veterans));
    put_be32(film, offsetof(recording_file_header, data_offset), commands_at);
    put_be32(film, offsetof(recording_file_header, monster_initializers_length), int32_t(sizeof(veterans)));
    // The placement data starts where the commands start, so it takes up no room.
    put_be32(film, offsetof(recording_file_header, monster_placement_offset), commands_at);
    const byte *stored = reinterpret_cast<const byte *>(veterans);
    // Changes the film itself. The two seeds above are written before this because they must not
    // contain the veterans.
    film.insert(film.begin() + RECORDING_FILE_HEADER_SIZE, stored, stored + sizeof(veterans));
    write_seed("film_fuzz", "scripted film with veterans", film);
}

// Commands as films and packets carry them (header big-endian), behind the byte that picks the rules: one of every
// verb from the builders, the film builder's scripted bytes, and the movement order of the golden bytes.
void command_seeds()
{
    // The gameplay version is global and is put back at the end, so that the seeds made after this
    // one are not affected.
    int32_t saved_version = current_gameplay_version;
    current_gameplay_version = GAMEPLAY_VERSION_180;
    // The command queue has to be set up before the handlers below can add to it. It is taken down
    // again once every command has been copied out.
    initialize_commands();
    dispose_commands_from_old_map();
    initialize_commands_for_new_map();
    world_point2d waypoints[] = {{1000, 2000}, {3000, 4000}};
    sketch_point2d points[] = {{1, 2}, {3, 4}};
    int16_t counts[] = {2, 0, 1};
    int16_t identifiers[] = {5, 9};
    // The constant is the number of a bit and not a mask, so it has to be shifted.
    command_movement_data movement = {1 << _command_movement_formation_bit, 3, 16384, 0};
    command_general_data general = {0, _command_general_scatter};
    command_target_data target = {1};
    command_attack_location_data attack = {0, 0, {100, 200, 0}};
    command_pick_up_data pick_up = {0, 0, 4, 17};
    command_rename_data rename = {0};
    command_rotation_data rotation = {0, 8192, {512, 512}};
    command_detach_data detach = {0, 1};
    command_inventory_data inventory = {2, 0};
    command_chat_data chat = {1};
    command_sketch_data sketch = {1};
    command_unit_adjustment_data adjustment = {0};
    command_ally_data ally = {0, 0, 0, 1};
    command_preset_selection_data preset = {0, 4};
    command_sync_formation_data formation = {};
    // Every field gets a value of its own, counting up from 2, so fields that change places can be
    // told apart.
    for (int i = 0; i < NUMBER_OF_FORMATION_DEFINITION_FIELDS; ++i) formation.fields[i] = int16_t(2 + i);
    // The unit lists are empty, a count of 0 and a null pointer, so no units are needed. What
    // counts is the encoded command each call leaves in the outgoing queue, which the loop below
    // empties.
    handle_general_command(NONE, &general, 0, nullptr);
    handle_movement_command(NONE, &movement, 0, nullptr, 2, waypoints);
    handle_target_command(NONE, &target, 0, nullptr, 0, nullptr);
    handle_attack_location_command(NONE, &attack, 0, nullptr);
    handle_pick_up_command(NONE, &pick_up, 0, nullptr);
    handle_rename_command(NONE, &rename, 0, nullptr, "Seed");
    handle_rotation_command(NONE, &rotation, 0, nullptr);
    handle_detach_command(NONE, &detach, 0, nullptr);
    queue_chat_command(&chat, "seed message");
    queue_sketch_command(&sketch, 2, points);
    queue_unit_adjustment_command(&adjustment, 3, counts);
    handle_ally_command(NONE, &ally);
    queue_preset_selection_command(&preset, 2, identifiers);
    handle_sync_formation_command(NONE, &formation);
    handle_inventory_command(NONE, &inventory, 0, nullptr);
    handle_inventory_drop_command(NONE, &inventory, 0, nullptr);
    handle_inventory_prev_command(NONE, &inventory, 0, nullptr);
    handle_inventory_next_command(NONE, &inventory, 0, nullptr);
    handle_forced_endgame_command(_forced_endgame_restart);
    queue_sync_command();
    bytes every_verb = {0};
    int32_t time = 0;
    while (command_header *command = dequeue_outgoing_command()) {
        command->time = time++;
        // The size is read, and the time set, while the header is still in host order. After the
        // swap a size of 20 would read as 5120 on a little-endian machine, and the copy would run
        // far past the command.
        int32_t size = command->size;
        byte_swap_command_header_big(command);
        const byte *at = reinterpret_cast<const byte *>(command);
        every_verb.insert(every_verb.end(), at, at + size);
    }
    // Comes after the loop because the commands handed out were still being read there.
    dispose_commands_from_old_map();
    write_seed("commands_fuzz", "every verb", every_verb);

    bytes scripted = {1};
    for (const film_command &command : scripted_commands(200, 11)) {
        // An eight-byte header in front of the payload: the size at 0, the verb at 2 and the time
        // at 4. The size counts the header too.
        bytes one(sizeof(command_header) + command.payload.size());
        put_be16(one, 0, int32_t(one.size()));
        one[2] = byte(command.verb);
        one[3] = byte(NONE);
        put_be32(one, 4, command.frame);
        std::copy(command.payload.begin(), command.payload.end(), one.begin() + 8);
        scripted.insert(scripted.end(), one.begin(), one.end());
    }
    write_seed("commands_fuzz", "scripted bytes", scripted);
    write_seed("commands_fuzz", "golden movement",
        {0, 0, 0x20, 3, 0xFF, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 5, 0, 9, 0, 1, 0, 0, 3, 0xE8, 0, 0, 7,
            0xD0});
    // Gives back the version saved at the top, which map_start_seeds and the others that follow
    // then see.
    current_gameplay_version = saved_version;
}

// Local network answers behind their clock step, length and sender; and ping replies behind their arrival time.
void net_discovery_seeds()
{
    byte answer[SIZEOF_IP_ENUMERATION_RESPONSE];
    build_ip_enumeration_response_packet(answer, make_tag("vesk"), kVersion, 0, 3453, "Seed Game", 0, nullptr);
    // The packet is built in host order and swapped to wire order in place, so it is ready to be
    // copied as it would arrive.
    byteswap_ip_enumeration_packet(answer);
    bytes two_answers;
    for (byte sender : {byte(0x00), byte(0x85)}) {
        // The length is put into a single byte, so the answer must stay below 256 bytes. The two
        // rounds differ only in the sender, which gives the target the same game announced from
        // two places.
        bytes head = {10, byte(sizeof(answer)), 0, sender};
        two_answers.insert(two_answers.end(), head.begin(), head.end());
        two_answers.insert(two_answers.end(), answer, answer + sizeof(answer));
    }
    write_seed("lan_answer_fuzz", "two answers", two_answers);
    byte ping[PING_PACKET_SIZE];
    build_ping_packet(ping, 3, 1000);
    // The type is the first byte of an ICMP message, so this turns the request just built into the
    // reply a host would send back.
    ping[0] = ICMP_ECHOREPLY;
    // The arrival time is stored low byte first: E8 03 is 1000, the number given to
    // build_ping_packet, so this reply comes back at once. The next one, with E9 03, arrives at
    // 1001.
    bytes reply = {0xE8, 0x03, 0, 0};
    reply.insert(reply.end(), ping, ping + sizeof(ping));
    write_seed("ping_reply_fuzz", "reply", reply);
    bytes with_header = {0xE9, 0x03, 0, 0, 0x45};
    // Room for an IPv4 header of 20 bytes behind the four of the arrival time. Its first byte,
    // 0x45, says version 4 and a header of five 32-bit words, so a reader can work out where the
    // ping begins; the rest is zero.
    with_header.resize(4 + 20, 0);
    with_header.insert(with_header.end(), ping, ping + sizeof(ping));
    write_seed("ping_reply_fuzz", "reply behind a header", with_header);
}

// The session key, then a wrapped body: a line of text, an empty body, and one byte short of a frame.
void lobby_wrap_seeds()
{
    const bytes key = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // Wrapping draws on random numbers, so a fixed start makes the wrapped bytes the same on each
    // run. The generator is reset once the bodies are done.
    seed_session_key_random_for_tests(1);
    for (const std::string &text : {std::string("hello, room"), std::string()}) {
        bytes body(text.begin(), text.end());
        // encodeData wraps in place and its result is longer than the text, so the room for the
        // overhead must be there before the call.
        body.resize(text.size() + WRAP_OVERHEAD);
        encodeData(body.data(), int32_t(text.size()), key.data());
        body.insert(body.begin(), key.begin(), key.end());
        write_seed("lobby_wrap_fuzz", text.empty() ? "empty body" : "text", body);
    }
    bytes short_body(key);
    // One byte less than the overhead, so there is no room for even an empty text. For a body this
    // short the target accepts a refusal without checking that the bytes were zeroed.
    short_body.resize(key.size() + WRAP_OVERHEAD - 1, 0x5A);
    write_seed("lobby_wrap_fuzz", "short", short_body);
    reset_session_key_random_for_tests();

    // A room chat line as it arrives, in wire order.
    vesk_metaserver_chat_packet record;
    const rgb_color color = {0xFFFF, 0x8000, 0x0000, 0};
    const int16_t length = build_vesk_metaserver_chat_packet(&record, &color, 0, 7, uint32_t(NONE), "Ardent", "hi all");
    // Swapped in place after the length was taken, since the builder returns it in host order.
    // Only that many bytes of the record are written, not the whole structure.
    byteswap_metaserver_packet(&record, true);
    const byte *record_bytes = reinterpret_cast<const byte *>(&record);
    write_seed("lobby_chat_record_fuzz", "chat line", bytes(record_bytes, record_bytes + length));
}

// Behind the byte that sizes the fuzz target's buffers: a default configuration, and one to edit.
void config_strings_seeds()
{
    // The IPport of 70000 is above 65535, the largest port there is, and the address carries a
    // port of its own, 4000, which does not agree with it.
    write_seed("config_strings_fuzz", "default",
        prefixed({255},
            text_bytes("type=1231971700\tversion=256\tgameID=1986360171\tgameName=Seed Game\tmode=3\t"
                       "IPaddr=127.1.2.3:4000\tIPport=70000\t")));
    // The last part of the address, 300, is more than one octet can hold. The smaller first byte
    // asks for tighter buffers than the seed above.
    write_seed("config_strings_fuzz", "token to edit",
        prefixed({12}, text_bytes("mode\n2\tIPaddr=127.2.3.300\th=0AF")));
}

// A typed address, and a configuration string with the label and value that replace its port.
void create_join_seeds()
{
    write_seed("create_join_fuzz", "address", text_bytes("127.0.0.1:4000"));
    // Three parts divided by newlines: the configuration string, the label and the new value. Here
    // the IPport of 3453 is to become 4000.
    write_seed("create_join_fuzz", "port",
        text_bytes("type=1231971700\tversion=256\tgameName=Seed\tIPaddr=localhost\tIPport=3453\t\nIPport\n4000"));
}

// Behind the byte that picks the report string: each of the postgame report's own texts.
void postgame_format_seeds()
{
    const std::vector<std::string> texts = solo_postgame_strings();
    // The position in the report's texts is both the seed's name and its choice byte, so it has to
    // stay below 256.
    for (size_t index = 0; index < texts.size(); ++index)
        write_seed("postgame_formats_fuzz", "string " + std::to_string(index),
            prefixed({byte(index)}, text_bytes(texts[index])));
}

// Behind the byte that picks the password and whether the player joins first: a player's messages to the host, and
// a host's to a joining client (state joining, id 3).
// Behind the byte that sizes the receive chunks: a lobby stream in wire order of a keepalive, a server message, a
// player list of two and a room login.
void lobby_packet_seeds()
{
    // One buffer serves every packet: each is built in it, swapped and copied to the stream before
    // the next overwrites it. The alignment is needed because headers are written through a cast
    // pointer.
    alignas(8) static byte packet[MAXIMUM_OUTGOING_BUFFER_SIZE];
    // The target receives data[0] * 64 + 1 bytes at a time, so a 3 here means chunks of 193 bytes.
    bytes stream = {3};
    // A builder that returns 0, or a packet the swapper refuses, is left out, and the stream goes
    // on without it.
    auto send = [&stream](int32_t length) {
        if (!length || !byteswap_packet(packet, true)) return;
        stream.insert(stream.end(), packet, packet + length);
    };
    send(build_keepalive_packet(packet));
    const char message[] = "room full";
    const int32_t code = _room_full_msg;
    *reinterpret_cast<packet_header *>(packet) = {PACKET_IDENTIFIER, _server_message_packet, 8 + 4 + 10};
    // The body begins behind the eight bytes of the header: the code takes four bytes, and the
    // text ten with its terminator. Together that is the 22 given as the length.
    memcpy(packet + 8, &code, sizeof(code));
    memcpy(packet + 12, message, sizeof(message));
    send(8 + 4 + 10);
    metaserver_player_aux_data players[2] = {};
    players[0].player_id = 7;
    players[0].player_data_length = 4;
    players[1].player_id = 8;
    // The entries lie one behind another, each followed by as many data bytes as it announces: the
    // header ends at 8, the first entry at 32, its four bytes at 36, and the second entry, which
    // has no data, at 60. The header's length has to match that last number.
    memcpy(packet + 8, &players[0], 24);
    memcpy(packet + 32, "abcd", 4);
    memcpy(packet + 36, &players[1], 24);
    *reinterpret_cast<packet_header *>(packet) = {PACKET_IDENTIFIER, _player_list_packet, 60};
    send(60);
    const byte token[MAXIMUM_HANDOFF_TOKEN_SIZE] = {1, 2, 3};
    send(build_room_login_packet(packet, token, "seed"));
    write_seed("lobby_packets_fuzz", "stream", stream);
    // The session takes the same stream unkeyed: the flag byte and the unused key before it.
    bytes session_stream(1 + SESSION_KEY_SIZE, 0);
    // The first byte of the stream is dropped because it sizes the chunks for the packets target
    // only. The session target reads a flag byte there, and with its lowest bit clear it starts
    // without a key.
    session_stream.insert(session_stream.end(), stream.begin() + 1, stream.end());
    write_seed("lobby_session_fuzz", "plain stream", session_stream);
}

void session_seeds()
{
    // The third and fourth bytes of each message give its whole length, high byte first: 17 for
    // the join, then 10 for the chat that begins right behind it. An edit to a text must change
    // the length too, or the messages no longer line up.
    write_seed("session_host_fuzz", "join then chat",
        {0, 0x80, 0, 0, 17, 254, 0, 0, 0, 'f', 0, 'p', 'w', 0, 1, 2, 3, 4, 0, 5, 0, 10, 255, 0, 0, 0, 'h', 'i'});
    write_seed("session_host_fuzz", "joined, data change", {1, 0x80, 1, 0, 14, 254, 0, 0, 0, 0, 1, 9, 9, 9, 9});
    write_seed("session_client_fuzz", "told its id, then a message",
        {0x34, 0x80, 3, 0, 19, 3, 254, 0, 0, 0, 3, 0, 1, 'm', 'e', 0, 1, 2, 3, 4, 0, 4, 0, 9, 255, 2, 0, 0, 'a'});
    // Behind the byte that picks host or client, the state and notices: game messages in wire order.
    write_seed("game_messages_fuzz", "a relayed command on a client",
        {0x06, 0, 1, 0, 20, 255, 0, 0, 0, 0, 12, 5, 1, 0, 0, 0, 9, 0, 0, 'h', 0});
    write_seed("game_messages_fuzz", "a command to the host's server",
        {0x07, 0, 1, 0, 16, 254, 1, 0, 0, 0, 8, 0, 1, 0, 0, 0, 0});
    write_seed("game_messages_fuzz", "a ping", {0x06, 0, 9, 0, 20, 2, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5});
    write_seed("game_messages_fuzz", "a sync block", {0x03, 0, 3, 0, 14, 0, 1, 0, 0, 0, 1, 0, 1, 7, 7});
    bytes added(1 + 166);
    // The length is 166 for 167 bytes, because it does not count the choice byte. In host order
    // its low byte comes first, at index 3, while in the wire-order seeds above it is at index 4.
    added[0] = 0x15;
    added[3] = 166; // a player-added notice in host order
    write_seed("game_messages_fuzz", "a player added in the lobby", added);
    // Behind the byte that picks host or client and the state: lobby chat in host order.
    const struct {
        const char *name;
        byte side;
        uint8_t from;
        uint16_t flags;
        int16_t type, identifier;
    } chats[] = {{"a team message for the host to relay", 1, 3, _sending_to_originator_flag, _team_chat_message, 1},
        {"a whisper shown on a client", 0, 0, 0, _directed_chat_message, 3}};
    for (const auto &chat : chats) {
        alignas(net_message_header) byte packet[MAXIMUM_SINGLE_PACKET_SIZE] = {};
        chat_appearance appearance = {"p3", 1, 2, 3, 0};
        int32_t length = build_chat_packet(packet, 0, &appearance, chat.flags, chat.type, chat.identifier, "ford");
        // The sender is filled in after the packet is built, directly in its header. The buffer is
        // aligned for that header, which makes the cast valid.
        reinterpret_cast<net_message_header *>(packet)->from = chat.from;
        write_seed("lobby_chat_fuzz", chat.name, prefixed({chat.side}, bytes(packet, packet + length)));
    }
}

// Behind the byte that picks the side, the kind, the teams option and the sender: lobby messages in wire order.
void pregame_lobby_seeds()
{
    write_seed("pregame_lobby_fuzz", "a team request to the host",
        {0x19, 0, 2, 0, 16, 0, 1, 0, 0, 0, 1, 0, 11, 0, 0, 0, 2});
    write_seed("pregame_lobby_fuzz", "a boot from team request",
        {0x11, 0, 2, 0, 16, 0, 1, 0, 0, 0, 1, 0, 14, 0, 0, 0, 2});
    write_seed("pregame_lobby_fuzz", "the relayed begin on a client",
        {0x00, 0, 2, 0, 16, 255, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0});
    bytes description(1 + 588);
    // The choice byte is the only one set, so the description behind it is 588 zeros.
    description[0] = 0x04; // a description from the host on a client
    write_seed("pregame_lobby_fuzz", "a description", description);
}

void configuration_seeds()
{
    // One file with the cases a reader of such text has to tell apart: a comment line, a semicolon
    // inside quotes, a hexadecimal and a negative number, a name given more than once in a
    // section, and a value continued on the next line by a backslash.
    write_seed("configuration_fuzz", "every section",
        text_bytes(
            "; settings without a dialog\n[UI]\nDebugControlBounds = yes\n\n[Renderer.OpenGL]\nClearColor = 0x10\n"
            "UseShaders = no\nTextureLodBias = -0.25\nMaxAnisotropy = 4\n[Net.PluginLookup]\n"
            "WebUrl = \"http://lookup.invalid/ ; kept\"\n[Net.Hosting]\nPortNumber = 4000\n[Plugins]\n"
            "Name = one\nName = two \\\n  continued\n"));
}

// A record of four bytes. The tables below are told only its size; the seed never sets the fields
// itself.
struct seed_datum {
    int16_t identifier;
    int16_t value;
};

void cached_datum_table_seeds()
{
    // Two tables of different capacity and options, so the reader has to step from one stored
    // table to the next.
    datum_globals first{"first", DATA_CAPACITY(4, 4), int16_t(sizeof(seed_datum)), 0, false};
    datum_globals second{"second", DATA_CAPACITY(8, 8), int16_t(sizeof(seed_datum)), 16, false};
    initialize_data(&first);
    initialize_data(&second);
    initialize_data_for_new_map(&first);
    initialize_data_for_new_map(&second);
    for (int i = 0; i < 3; ++i) new_datum(&first);
    // Frees the middle one of three entries, which leaves a gap between two in use; without it the
    // table would be filled from the front with no hole.
    delete_datum(&first, 1);
    for (int i = 0; i < 5; ++i) new_datum(&second);
    int32_t tag_index = tag_file_new(SAVED_GAME_GROUP_TAG, "seed tables", 1);
    // save_cached_data is given only the tag, not the tables, so both have to be set up by now and
    // are disposed of only after the save.
    if (tag_index != NONE && save_cached_data(tag_index, 0)) {
        bytes data(size_t(tag_file_get_header_data_size(tag_index)));
        tag_file_read(tag_index, 0, int32_t(data.size()), data.data());
        write_seed("cached_datum_tables_fuzz", "two tables", data);
    }
    // The tag is removed even when saving into it failed; only a tag that was never created is
    // passed over.
    if (tag_index != NONE) tag_file_delete(tag_index);
    dispose_data_from_old_map(&second);
    dispose_data_from_old_map(&first);
}

void bitmap_seeds()
{
    bytes image = gradient_image(8, 8);
    byte *stream = nullptr;
    int32_t length = 0;
    // The encoder allocates the stream and hands it over, so it is freed here once copied. On
    // failure there is no seed.
    if (zentile_encode(image.data(), 8, 8, &stream, &length)) {
        write_seed("bitmaps_fuzz", "zentile gradient", prefixed({0}, bytes(stream, stream + length)));
        free(stream);
    }
    content_bitmap bitmap;
    bitmap.width = 4;
    bitmap.height = 3;
    // Four pixels a row, three rows. The zeros stand at the start of a row, as a pair in the
    // middle and alone, so the run-length form has gaps of different lengths to store.
    bitmap.pixels = {0, 1, 2, 3, 4, 0, 0, 5, 6, 7, 0, 8};
    write_seed("bitmaps_fuzz", "fixed rows", prefixed({1}, stored_fixed_bitmap(bitmap)));
    // Set only after the fixed rows are written, so the same pixels are stored once without
    // transparency and once with it.
    bitmap.flags = _bitmap_color_key_transparency_flag;
    write_seed("bitmaps_fuzz", "run-length rows", prefixed({3}, stored_run_length_bitmap(bitmap)));
}

// A saved game written by the engine itself: a scripted local game played in a started shell and saved part way,
// in a child process with a game folder of its own, before this process starts anything.
void saved_game_seeds()
{
    // Empties the output buffers before the fork, so that no text waiting in them exists in both
    // processes.
    std::fflush(nullptr);
    pid_t child = fork();
    // Without a child there is no saved game seed, but the program goes on to make the others.
    if (child < 0) return;
    if (child == 0) {
        char folder[] = "/tmp/vesk_seed_save_XXXXXX";
        // mkdtemp writes the folder's name over the Xs, so the name must be an array and not a
        // pointer to a literal. The child leaves through _exit, which skips the exit handlers
        // inherited from the parent.
        if (!mkdtemp(folder) || chdir(folder) != 0 || !write_film_game_folder()) _exit(1);
        // Both drivers are chosen before the shell starts SDL, so the game runs without a display
        // or a sound device.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        initialize_vesk();
        initialize_main_globals();
        film_script script = make_film_script(600, 11);
        bool saved = false;
        // Called after each frame. Nothing happens before game time 300, half of the 600 ticks.
        // The flag is set from the result of the save, so a failed attempt is repeated on the next
        // frame and a successful one is not.
        script.after_frame = [&](int32_t) {
            if (saved || game_.game_time < 300) return;
            for (int line = 0; line < 3; line++) cprintf(false, "seed line %d", line);
            saved = create_saved_game("seed save");
        };
        build_film(script);
        tag_file_info filter;
        tag_file_info_new(&filter);
        filter.group_tag = SAVED_GAME_GROUP_TAG;
        strlcpy(filter.name, "seed save", sizeof(filter.name));
        int32_t tag_index = NONE;
        // The save is looked up by its group and name, because create_saved_game returns only
        // whether it succeeded. The size then comes from the tag itself.
        if (saved && tag_file_enumerate(&filter, &tag_index, 1) == 1) {
            bytes data(size_t(tag_file_get_header_data_size(tag_index)));
            if (tag_file_read(tag_index, 0, int32_t(data.size()), data.data())) {
                write_seed("saved_game_fuzz", "saved game", data);
            }
        }
        std::error_code ignored;
        // Leaves the folder before it is removed, since it is still the current directory.
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(folder, ignored);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Covers a child that was ended by a signal as well as one that gave up early. It is reported
    // and not treated as fatal, so the rest of the seeds are still made.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "the saved game seed was not written\n");
}

// Definitions: one item of every registered kind and one of a kind no one registered, alone and with a 'ditl' list.
// Sounds of one to three permutations, mono and stereo, a sound list and an ambient sound, each after its kind byte.
void sound_definition_seeds()
{
    auto with_kind = [](byte kind, const std::vector<byte> &data) {
        // The braces make a vector of one element with the value kind; parentheses would make one
        // of that many zeros.
        bytes seed{kind};
        seed.insert(seed.end(), data.begin(), data.end());
        return seed;
    };
    content_sound mono;
    mono.permutations = {{1, 3}};
    write_seed("sound_definitions_fuzz", "mono", with_kind(0, build_sound_definition_data(mono)));
    content_sound stereo;
    stereo.permutations = {{2, 4}, {1, 1}, {2, 2}};
    write_seed("sound_definitions_fuzz", "stereo", with_kind(0, build_sound_definition_data(stereo)));
    // The second entry is NONE, so the list has a place that names no sound.
    content_tag list = make_sound_list_tag(make_tag("list"), "seed list", {make_tag("snd1"), tag(NONE)});
    write_seed("sound_definitions_fuzz", "list", with_kind(1, list.data));
    content_tag ambient = make_ambient_sound_tag(make_tag("ambi"), "seed ambient",
        *get_default_ambient_sound_definition());
    write_seed("sound_definitions_fuzz", "ambient", with_kind(2, ambient.data));
}

// Sound sources: the pond's loop with its frogs, and three markers by the camera's start, one invisible and one
// whose identifier clashes with the first's, with fades in their user data.
void sound_source_seeds()
{
    ambient_sound_definition ambient = *get_default_ambient_sound_definition();
    ambient.sound_tags[_ambient_sound_background_sound] = DEMO_POND_SOUND_TAG;
    ambient.sound_tags[_ambient_sound_random_sound] = DEMO_FROG_SOUND_TAG;
    // The ambient sound's data comes first and the markers follow directly behind it, with no
    // length between them.
    bytes seed = make_ambient_sound_tag(make_tag("ambi"), "seed ambient", ambient).data;
    std::vector<marker_data> list;
    for (int i = 0; i < 3; i++) {
        list.push_back(content_marker(_marker_sound_source, 0, {(32 + 2 * i) * WORLD_ONE, 32 * WORLD_ONE, 256}));
        // Gives the identifiers 1000, 1001 and 1000, so the third marker clashes with the first.
        list.back().identifier = int16_t(1000 + i % 2);
        const int16_t fade[3] = {int16_t(64 * i), 30, 15};
        // Copied in host order. The swap of the whole list comes after the loop and after the flag
        // is set, because the fields cannot be edited once they are in stored order.
        std::memcpy(list.back().user_data, fade, sizeof(fade));
    }
    list[1].flags = 1;
    byte_swap_marker_list_out(list.data(), int32_t(list.size()));
    const byte *raw = reinterpret_cast<const byte *>(list.data());
    seed.insert(seed.end(), raw, raw + list.size() * sizeof(marker_data));
    write_seed("sound_sources_fuzz", "three sources", seed);
}

void dialog_definition_seeds()
{
    content_dialog dialog = {{40, 60, 240, 380}, {}};
    // The last kind, zzzz, is the one that nobody registered. The others are laid out in the order
    // given, and each item uses its kind as its text.
    const char *kinds[] = {"butt", "stat", "bitm", "radi", "chek", "edit", "list", "popu", "slst", "pass", "colr",
        "prog", "slid", "numb", "tabc", "sacc", "chat", "plli", "pbli", "poli", "bann", "cgrf", "cstt", "ched", "room",
        "game", "gaml", "opak", "snap", "ipop", "STAT", "prol", "keyb", "lstg", "repo", "lstp", "lstm", "mpll", "zzzz"};
    int16_t id = 0;
    for (const char *kind : kinds) {
        ++id;
        // Identifiers start at 1. Each item is four units high and starts where the one before it
        // ended: item 1 reaches from 4 to 8 and item 2 from 8 to 12.
        dialog.items.push_back({big_endian_32(kind), id, {int16_t(4 * id), 8, int16_t(4 * id + 4), 200}, kind});
    }
    bytes definition = build_dialog_definition_data(dialog);
    // The two zeros are the length of a string list, so this dialog comes without one.
    write_seed("dialog_definitions_fuzz", "every kind", prefixed({0, 0}, definition));
    bytes list = make_dialog_string_list_tag(0, "list", {"OK", "Cancel", "", "A longer text|rwith a break"}).data;
    // The length of the list, high byte first, then the list, then the dialog. The reader needs
    // the length to find where the dialog begins, and two bytes limit the list to 65535.
    bytes both = prefixed({byte(list.size() >> 8), byte(list.size())}, list);
    both.insert(both.end(), definition.begin(), definition.end());
    write_seed("dialog_definitions_fuzz", "every kind with a list", both);
    // The room switch dialog: room graphics narrower and shorter than a room's picture, and its room list item 3
    // under a kind no table names.
    content_dialog rooms = {{40, 60, 240, 380}, {}};
    rooms.items.push_back({big_endian_32("room"), 1, {4, 4, 6, 6}, "room"});
    rooms.items.push_back({big_endian_32("room"), 2, {10, 10, 200, 300}, ""});
    rooms.items.push_back({big_endian_32("rmli"), 3, {20, 20, 180, 200}, "rooms"});
    write_seed("dialog_definitions_fuzz", "room pickers", prefixed({0, 0}, build_dialog_definition_data(rooms)));

    // The generic kinds at the widths where the button art changes, with a name past the longest kept.
    content_dialog generic = {{40, 60, 240, 380}, {}};
    const std::string long_name(200, 'n');
    // The button widths come in pairs on either side of a change, 65 with 66 and 94 with 95. The
    // texts are only pointers, so long_name has to outlive this table.
    const struct {
        const char *kind;
        int16_t width;
        const char *text;
    } items[] = {{"butt", 65, "OK"}, {"butt", 66, "Cancel"}, {"butt", 94, long_name.c_str()}, {"butt", 95, "Wide"},
        {"chek", 120, "Check"}, {"radi", 120, "One"}, {"radi", 120, "Two"}, {"stat", 180, "A label that wraps"},
        {"tabc", 200, "tabs"}, {"bitm", 100, ""}};
    id = 0;
    for (const auto &item : items) {
        ++id;
        // The right edge is the left edge plus the width: a width of 65 gives an item from 8 to
        // 73.
        generic.items.push_back({big_endian_32(item.kind), id,
            {int16_t(16 * id), 8, int16_t(16 * id + 14), int16_t(8 + item.width)}, item.text});
    }
    write_seed("dialog_definitions_fuzz", "the generic kinds", prefixed({0, 0}, build_dialog_definition_data(generic)));
    // From here on come dialogs the content writers make for the game itself, so the fuzzer also
    // starts from layouts that are complete.
    write_seed("dialog_definitions_fuzz", "controls",
        prefixed({0, 0}, build_dialog_definition_data(controls_dialog_definition())));
    write_seed("dialog_definitions_fuzz", "preferences",
        prefixed({0, 0}, build_dialog_definition_data(preferences_dialog_definition())));
    write_seed("dialog_definitions_fuzz", "main menu",
        prefixed({0, 0}, build_dialog_definition_data(main_menu_dialog_definition())));
    write_seed("dialog_definitions_fuzz", "networking warning",
        prefixed({0, 0}, build_dialog_definition_data(networking_warning_dialog_definition())));
    write_seed("dialog_definitions_fuzz", "images",
        prefixed({0, 0}, build_dialog_definition_data(image_dialog_definition())));
    write_seed("dialog_definitions_fuzz", "film manager",
        prefixed({0, 0}, build_dialog_definition_data(replay_manager_dialog_definition())));

    // The three list kinds at the heights whose scroll bars have no track, with every list flag, and inverted.
    content_dialog lists = {{40, 60, 240, 380}, {}};
    const char *list_kinds[] = {"list", "slst", "lstg"};
    // A height of -10 puts the bottom edge at 0, above the top at 10, which is the inverted case.
    const int16_t heights[] = {28, 42, 100, -10};
    for (const char *kind : list_kinds) {
        for (int16_t height : heights) {
            ++id;
            // The identifiers count on from the ten items of the dialog before, so these run from
            // 11 to 22. The last value, 0xFFFF, switches on every flag.
            lists.items.push_back({big_endian_32(kind), id, {10, 10, int16_t(10 + height), 200}, kind, {0, 0}, 0xFFFF});
        }
    }
    write_seed("dialog_definitions_fuzz", "the list kinds", prefixed({0, 0}, build_dialog_definition_data(lists)));

    // The text entry and value kinds, with texts past the edit field's 255 characters and one-pixel items.
    content_dialog fields = {{0, 0, 120, 200}, {}};
    const std::string long_text(300, 'x');
    const char *field_kinds[] = {"edit", "pass", "keyb", "popu", "numb", "slid", "prog", "sacc"};
    id = 0;
    for (const char *kind : field_kinds) {
        ++id;
        // Odd items are one pixel high and get the text of 300 characters; even ones have an
        // ordinary height and a short text. The kinds alternate between the two in the order of
        // the array.
        int16_t height = id % 2 ? int16_t(1) : int16_t(14);
        fields.items.push_back({big_endian_32(kind), id, {int16_t(14 * id), 4, int16_t(14 * id + height), 120},
            id % 2 ? long_text.c_str() : kind});
    }
    write_seed("dialog_definitions_fuzz", "text entry and value kinds",
        prefixed({0, 0}, build_dialog_definition_data(fields)));

    // The picture kinds at ordinary sizes, at one pixel and turned inside out.
    content_dialog pictures = {{0, 0, 300, 400}, {}};
    const char *picture_kinds[] = {"bann", "colr", "ipop", "prol", "snap"};
    // The third rectangle has its bottom above its top and its right edge left of its left one.
    // The table is used again for the chooser kinds below, and each kind is placed once in each
    // rectangle.
    const rectangle2d picture_bounds[] = {{10, 10, 130, 110}, {0, 0, 1, 1}, {50, 50, 20, 20}};
    id = 0;
    for (const char *kind : picture_kinds) {
        for (const rectangle2d &bounds : picture_bounds) {
            ++id;
            pictures.items.push_back({big_endian_32(kind), id, bounds, kind});
        }
    }
    write_seed("dialog_definitions_fuzz", "the picture kinds",
        prefixed({0, 0}, build_dialog_definition_data(pictures)));

    // The chooser, post-game and unit status kinds, at ordinary sizes, at one pixel and turned inside out.
    content_dialog choosers = {{0, 0, 300, 400}, {}};
    const char *chooser_kinds[] = {"mpll", "lstp", "lstm", "cgrf", "ched", "STAT"};
    id = 0;
    for (const char *kind : chooser_kinds) {
        for (const rectangle2d &bounds : picture_bounds) {
            ++id;
            choosers.items.push_back({big_endian_32(kind), id, bounds, kind});
        }
    }
    write_seed("dialog_definitions_fuzz", "the chooser and status kinds",
        prefixed({0, 0}, build_dialog_definition_data(choosers)));
}

void prologue_seeds()
{
    write_seed("prologue_fuzz", "three insets", text_bytes(std::string("5,10,15") + '\0' + "\x10\x27\0\0\x40\x9c\0\0"));
    // The first number is larger than any 32-bit value, so a reader has to stop at its limit and
    // still go on to the 4 behind the comma.
    write_seed("prologue_fuzz", "saturating", text_bytes("99999999999,4"));
}

} // namespace

// The demo valley's overhead picture in the overhead map target's layout: a limited window centred in the west
// half of a 64-cell mesh at 1024 x 768, then a stroke of sketch points.
void overhead_map_seeds()
{
    // Everything is appended in the order in which the target reads it, so a field cannot be moved
    // or resized here alone.
    const content_collection collection = build_overhead_map_collection(demo_map());
    const content_bitmap &picture = collection.bitmaps[0].bitmap;
    bytes seed;
    // Two bytes, high byte first. Only the low 16 bits of the value are kept.
    auto short16 = [&](int32_t v) { seed.push_back(byte(v >> 8)), seed.push_back(byte(v)); };
    short16(picture.width);
    short16(picture.height);
    short16(0);
    short16(picture.width);
    seed.push_back(byte(_8bit_encoding));
    seed.push_back(63), seed.push_back(63), seed.push_back(0x80 | 0x20 | 3);
    short16(1024);
    short16(768);
    seed.push_back(16), seed.push_back(32);
    // There are always 256 colours, with black after the last one of the picture, so the palette
    // takes 768 bytes and the pixels begin at a fixed place. Each component keeps only its upper
    // eight bits: 0xFFFF becomes 0xFF.
    for (size_t i = 0; i < 256; i++) {
        const rgb_color c = i < collection.colors.size() ? collection.colors[i] : rgb_color{0, 0, 0, 0};
        seed.push_back(byte(c.red >> 8)), seed.push_back(byte(c.green >> 8)), seed.push_back(byte(c.blue >> 8));
    }
    seed.insert(seed.end(), picture.pixels.begin(), picture.pixels.end());
    for (int i = 0; i < 8; i++) short16(40 + 20 * i), short16(100);
    // Pairs of single bytes. With 24 steps the values end at 191 and 129, so none of them wraps
    // round.
    for (int i = 0; i < 24; i++) seed.push_back(byte(30 + 7 * i)), seed.push_back(byte(60 + 3 * i));
    write_seed("overhead_map_fuzz", "demo valley picture", seed);
}

// The order of the calls matters. The saved game comes first because its child must fork before
// anything is started here; the plugin and cache files are written before the tag files open; and
// the functions that create or read tags run between that open and the close at the end.
int main(int argc, char **argv)
{
    // Made absolute before any change of directory, and before the fork, so that the child
    // inherits it.
    output_root = std::filesystem::absolute(argc > 1 ? argv[1] : "fuzz/seeds").string();
    saved_game_seeds();
    char pattern[] = "/tmp/vesk_seeds_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return 1;
    initialize_system_info();
    initialize_error_state("Vesk II");
    // The writers expect these folders in the new, empty game folder.
    mkdir("tags", 0755);
    mkdir("plugins", 0755);
    mkdir("local", 0755);
    // The foundation files have to exist before the tag files are opened; without them nothing
    // further can be made.
    if (!write_foundation_files()) return 1;
    monolithic_file_seeds();
    map_cache_seeds();
    tag_files_initialize();
    if (!tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) return 1;

    known_file_store_seeds();
    local_tag_seeds();
    plugin_list_seeds();
    // Sets up the definition kinds that definition_seeds and later functions read versions, sizes
    // and defaults from.
    preinitialize_definitions();
    definition_seeds();
    console_seeds();
    collection_seeds();
    model_seeds();
    effect_seeds();
    scenery_seeds();
    preference_seeds();
    configuration_seeds();
    create_join_seeds();
    config_strings_seeds();
    net_discovery_seeds();
    lobby_packet_seeds();
    lobby_wrap_seeds();
    postgame_format_seeds();
    session_seeds();
    pregame_lobby_seeds();
    cached_datum_table_seeds();
    bitmap_seeds();
    prologue_seeds();
    map_seeds();
    map_action_seeds();
    map_action_script_seeds();
    world_action_script_seeds();
    small_band_script_seeds();
    weather_and_detail_seeds();
    film_seeds();
    command_seeds();
    map_start_seeds();
    dialog_definition_seeds();
    sound_definition_seeds();
    sound_source_seeds();
    overhead_map_seeds();
    // Closes the tag files before their folder is deleted.
    tag_files_close();

    std::error_code ignored;
    // The current directory is moved out of the temporary folder first. Errors in the clean-up are
    // ignored, since the seeds have already been written elsewhere.
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(pattern, ignored);
    std::printf("seeds written to %s\n", output_root.c_str());
    return 0;
}
