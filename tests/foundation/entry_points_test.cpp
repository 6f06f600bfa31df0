// entry_points_test.cpp: the entry point cache (hiding within a batch, batches side by side, the training maps, the
// limit), display names under a plugin list, and the load order of the plugins a map needs.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "foundation/byte_swapping.h"
#include "foundation/entry_points.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_caches.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "support/log_capture.h"
#include "support/plugin_fixtures.h"
#include "support/test_support.h"
#include "world/mesh.h"

namespace vesk {
namespace {

// Builds foundation files, plugins and local maps in a temporary folder, opens the tag system over
// them and checks the entry point cache that results. The cache tests write their files first, let
// a full rescan find them, then in part reopen with another plugin list. The load order tests
// mostly put bare entries into the plugin registry and call the ordering function directly. The
// last test joins both ways: the order computed for a map is passed on to the tag system, and a
// tag held by two plugins shows which one won.
constexpr tag MESH = MESH_GROUP_TAG;

// A zeroed mesh header with just the flags and the required plugin's name filled in. The flags go
// in with the highest byte first, as shifts of 24, 16, 8 and 0, so 0x00010203 is stored as 00 01
// 02 03 on any host. The name is cut to 31 characters and a terminator.
std::vector<byte> map_header(uint32_t flags, const char *required_plugin = "")
{
    std::vector<byte> data(MESH_HEADER_SIZE, 0);
    for (int i = 0; i < 4; ++i) data[size_t(MESH_HEADER_FLAGS_OFFSET + i)] = byte(flags >> (24 - 8 * i));
    strlcpy(reinterpret_cast<char *>(data.data() + MESH_HEADER_PLUGIN_NAME_OFFSET), required_plugin, 32);
    return data;
}

struct map_row {
    tag subgroup;
    const char *name;
    const char *printed_name;
};

// Each map goes in twice, as an entry point that carries the printed name and as a mesh tag that
// carries the flags. Only the complete flag is set here; the training flag that a test expects for
// some maps is added by the code that fills the cache.
content_monolithic_file file_of_maps(int16_t type, const std::vector<map_row> &maps)
{
    content_monolithic_file contents = {};
    contents.type = type;
    for (const map_row &map : maps) {
        contents.entry_points.push_back({map.subgroup, map.name, map.printed_name, 0});
        contents.tags.push_back(make_content_tag(MESH, map.subgroup, map.name, map_header(_mesh_is_complete_flag)));
    }
    return contents;
}

// A local map as another program leaves it: the header in file order, then the data.
void write_local_map(tag subgroup, const char *name)
{
    std::filesystem::create_directories("local/meshes");
    tag_header header = {};
    header.group_tag = MESH;
    header.subgroup_tag = subgroup;
    // The data follows the header directly, so the offset is the header's own length.
    header.offset = LOCAL_TAG_FILE_HEADER_SIZE;
    header.owner_index = NONE;
    header.signature = TAG_HEADER_SIGNATURE;
    byte_swap_data("tag header", &header, sizeof(header), 1, tag_header_byte_swapping_codes);
    // No flags are set, so a local map shows up in the cache with mesh flags 0, unlike the maps
    // from file_of_maps. It also has no printed name, and the cache shows its tag name instead.
    std::vector<byte> data = map_header(0);
    test::write_file(std::string("local/meshes/") + name,
        std::string(reinterpret_cast<const char *>(&header), sizeof(header)) + std::string(data.begin(), data.end()));
}

// A registry entry with no file behind it, as the load order sees plugins.
int16_t registry_entry(const char *name, uint16_t flags, bool offers_maps, const char *url = "")
{
    int16_t plugin_index = plugin_datum_new();
    plugin_datum *plugin = get_plugin_data(plugin_index);
    plugin->type = _tag_file_type_plugin;
    // The version field of a plugin holds its load order flags. 0xFFFF is kept bit for bit by the
    // cast and reads back the same through uint16_t.
    plugin->version = int16_t(flags);
    plugin->multi_entrypoints = offers_maps ? 1 : 0;
    // Derived from the index, so entries that exist side by side have different checksums.
    plugin->checksum = uint32_t(plugin_index) + 100;
    strlcpy(plugin->name, name, sizeof(plugin->name));
    strlcpy(plugin->url, url, sizeof(plugin->url));
    return plugin_index;
}


// The parts of a cache entry the tests compare. The defaulted equality lets a whole list be
// checked at once, order included.
struct cached_map {
    std::string name;
    int16_t plugin_index;
    int16_t level;
    uint32_t mesh_flags;
    bool operator==(const cached_map &) const = default;
};

// Lets the test library print an entry when two lists differ. It must stay in the namespace of
// cached_map, where argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &out, const cached_map &map)
{
    return out << "{" << map.name << ", plugin " << map.plugin_index << ", level " << map.level << ", flags "
               << map.mesh_flags << "}";
}

// Copies the entries out in cache order. The strings are copies as well, so a result doesn't
// depend on the cache staying as it was when the tag system is reopened.
std::vector<cached_map> cached_maps()
{
    full_entry_point *const *list;
    int32_t total;
    get_cached_entry_points(&list, nullptr, &total);
    std::vector<cached_map> maps;
    for (int32_t i = 0; i < total; ++i) {
        maps.push_back({list[i]->printed_name, list[i]->plugin_index, list[i]->level, list[i]->mesh_flags});
    }
    return maps;
}

// An encoded plugin list as games and films carry it.
std::vector<byte> encoded_list(const std::vector<int16_t> &plugin_indexes)
{
    // Byte 0 stays 0 and byte 1 is the number of plugins. From byte 2 on, each plugin has its
    // checksum with the highest byte first, then its name and its url, each with a terminator. A
    // plugin "pack" with an empty url takes 4 + 5 + 1 = 10 bytes, so the next would start at 12.
    std::vector<byte> buffer(512, 0);
    buffer[1] = byte(plugin_indexes.size());
    size_t position = 2;
    for (int16_t plugin_index : plugin_indexes) {
        const plugin_datum *plugin = get_plugin_data(plugin_index);
        for (int i = 0; i < 4; ++i) buffer[position++] = byte(plugin->checksum >> (24 - 8 * i));
        position += strlen(strcpy(reinterpret_cast<char *>(&buffer[position]), plugin->name)) + 1;
        position += strlen(strcpy(reinterpret_cast<char *>(&buffer[position]), plugin->url)) + 1;
    }
    return buffer;
}

constexpr uint32_t COMPLETE = _mesh_is_complete_flag;
constexpr uint32_t TRAINING = _mesh_is_training_map_flag;

class entry_points : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        // The cache outlives a fixture object, so it is dropped before a test as well as after it.
        dispose_monolithic_file_cache();
        std::filesystem::create_directories("tags");
        std::filesystem::create_directories("plugins");
    }
    void TearDown() override
    {
        tag_files_close();
        dispose_monolithic_file_cache();
    }

    // Call it before open_system, whose full rescan is what brings the plugin into the registry. A
    // failed assertion here returns from this helper only; the test body goes on.
    static void write_plugin(const char *name, const content_monolithic_file &contents)
    {
        file_reference file = content_file_reference("plugins", name);
        ASSERT_TRUE(write_content_monolithic_file(&file, contents));
    }

    // Writes the foundation files with the tags alone, then replaces the first of them with one
    // that has the same tags and the entry points. The second write must come after the first, or
    // the maps would be lost from the file. Opening with a rescan comes last, when the files are
    // in place.
    static void open_system(const std::vector<map_row> &foundation_maps)
    {
        content_monolithic_file small = file_of_maps(_tag_file_type_foundation, foundation_maps);
        ASSERT_TRUE(write_foundation_files({small.tags}));
        // The entry points go into the first file with its tags.
        file_reference file = content_file_reference("tags", get_tag_file_string(FIRST_FOUNDATION_TAG_FILENAME));
        ASSERT_TRUE(write_content_monolithic_file(&file, small));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
    }

    // The tests use relative paths such as "plugins", which this folder keeps apart from other
    // tests. Being a member, it is destroyed only after TearDown has closed the tag files.
    test::temporary_working_folder folder;
};

TEST_F(entry_points, a_local_map_hides_a_foundation_map_of_its_name_within_its_batch_only)
{
    write_local_map(make_tag("mloc"), "01 first");
    // The second and third map differ in tag name but share the printed name "Same", which is
    // enough for them to hide each other. "01 first" repeats the name of the local and the
    // foundation map, but in another batch.
    write_plugin("pack",
        file_of_maps(_tag_file_type_plugin,
            {{make_tag("mp01"), "01 first", "First"}, {make_tag("mp02"), "10 a", "Same"},
                {make_tag("mp03"), "11 b", "Same"}, {make_tag("mp04"), "12 c", "Own"}}));
    open_system({{make_tag("mone"), "01 first", "First"}, {make_tag("mt00"), "00 training", "Training"},
        {make_tag("mt03"), "301 tutorial", "Tutorial"}});
    int16_t pack = test::registered_plugin("pack");
    // Opens with local tags and without plugins. The pack's maps are still expected in the cache,
    // behind the active ones.
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, 0));

    const std::vector<cached_map> enabled = {
        {"01 first", NONE, 1, 0}, // the local map, named after its tag
        {"Training", NONE, 0, COMPLETE | TRAINING}, {"Tutorial", NONE, 300, COMPLETE | TRAINING},
        {"First", pack, 1, COMPLETE}, // another batch: listed beside the foundation map
        {"Own", pack, 12, COMPLETE},  // both maps called "Same" hid each other
    };
    EXPECT_EQ(cached_maps(), enabled);
    int32_t active;
    get_cached_entry_points(nullptr, &active, nullptr);
    EXPECT_EQ(active, 3) << "the inactive plugin's maps come after the active ones";

    // Now without local tags and with the pack active. The foundation's "01 first" comes back,
    // since the local map that hid it is gone, and the active count grows from 3 to 5.
    ASSERT_TRUE(tag_files_open(true, &pack, 1, NONE, 0));
    const std::vector<cached_map> disabled = {
        {"First", NONE, 1, COMPLETE},
        {"Training", NONE, 0, COMPLETE | TRAINING},
        {"Tutorial", NONE, 300, COMPLETE | TRAINING},
        {"First", pack, 1, COMPLETE},
        {"Own", pack, 12, COMPLETE},
    };
    EXPECT_EQ(cached_maps(), disabled);
    get_cached_entry_points(nullptr, &active, nullptr);
    EXPECT_EQ(active, 5);
    EXPECT_EQ(get_active_plugin_index_for_entry_point(make_tag("mp04")), pack);
    // NONE stands for a map that is in no plugin.
    EXPECT_EQ(get_active_plugin_index_for_entry_point(make_tag("mone")), NONE);
}

TEST_F(entry_points, display_names_follow_the_cache_order_and_the_plugin_list)
{
    // The same mesh tag as the plugin's first map, so that one subgroup has two entries with
    // different names.
    write_local_map(make_tag("mone"), "local map");
    write_plugin("pack",
        file_of_maps(_tag_file_type_plugin,
            {{make_tag("mone"), "01 shared", "Plugin Shared"}, {make_tag("mp02"), "02 own", "Plugin Own"}}));
    open_system({});
    int16_t pack = test::registered_plugin("pack");
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, 0));

    // Filled beforehand so that the failing lookup can be seen to empty the buffer, not merely
    // leave it alone.
    char text[64] = "stale";
    EXPECT_TRUE(get_mesh_display_name(make_tag("mone"), text, sizeof(text)));
    EXPECT_STREQ(text, "local map");
    EXPECT_FALSE(get_mesh_display_name(make_tag("none"), text, sizeof(text)));
    EXPECT_STREQ(text, "");

    std::vector<byte> with_pack = encoded_list({pack});
    std::vector<byte> without = encoded_list({});
    struct name_case {
        tag mesh;
        const std::vector<byte> *list;
        bool found;
        const char *name;
    };
    // The pack isn't active here, so the list passed in decides whether its maps count. "mp02" is
    // found with the pack in the list and not without it, while "mone" is settled by the local
    // entry that comes before the pack's.
    const name_case cases[] = {
        {make_tag("mone"), &with_pack, true, "local map"}, // the earlier entry in the cache
        {make_tag("mp02"), &with_pack, true, "Plugin Own"},
        {make_tag("mp02"), &without, false, ""},
    };
    for (const name_case &row : cases) {
        strlcpy(text, "stale", sizeof(text));
        EXPECT_EQ(get_mesh_display_name_in_plugin_list(row.mesh, text, sizeof(text), row.list->data()), row.found)
            << row.mesh;
        EXPECT_STREQ(text, row.name) << row.mesh;
    }

    int16_t indexes[4];
    int32_t count;
    // One entry for each source of the mesh: NONE for the local map, then the pack, although it is
    // inactive. The last argument is the room in the array.
    get_plugin_indexes_for_mesh_subgroup(make_tag("mone"), indexes, &count, 4);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(indexes[0], NONE);
    EXPECT_EQ(indexes[1], pack);
}

TEST_F(entry_points, the_cache_holds_8192_maps_and_logs_the_next_one)
{
    // One file over the limit, every map with its own mesh tag and names.
    content_monolithic_file contents = {};
    contents.type = _tag_file_type_foundation;
    // The loop runs to the limit inclusive, 0 to 8192, which makes 8193 maps. The names must
    // differ, because maps of one batch with the same name hide each other and the limit would
    // never be reached.
    for (int i = 0; i <= MAXIMUM_SIMULTANEOUS_ENTRY_POINTS; ++i) {
        // Adding the number to the tag gives consecutive values, which are distinct but not all
        // readable as four characters.
        tag subgroup = make_tag("m000") + tag(i);
        std::string name = "map " + std::to_string(i);
        contents.entry_points.push_back({subgroup, name, "P" + std::to_string(i), 0});
        contents.tags.push_back(make_content_tag(MESH, subgroup, name.c_str(), map_header(0)));
    }
    ASSERT_TRUE(write_foundation_files());
    // Replaces the first of the foundation files just written, so the order of the two writes
    // matters.
    file_reference file = content_file_reference("tags", get_tag_file_string(FIRST_FOUNDATION_TAG_FILENAME));
    ASSERT_TRUE(write_content_monolithic_file(&file, contents));

    test::log_capture log;
    tag_files_initialize();
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
    int32_t total;
    get_cached_entry_points(nullptr, nullptr, &total);
    EXPECT_EQ(total, MAXIMUM_SIMULTANEOUS_ENTRY_POINTS);
    EXPECT_TRUE(log.contains("Warning: Mesh limit of 8192 exceeded... Mesh \"P8192\" -NOT LOADED-")) << log.text();
    // Numbering starts at 0, so P8191 is the 8192nd map and the last that fits.
    EXPECT_FALSE(log.contains("Mesh \"P8191\" -NOT LOADED-"));
}

TEST_F(entry_points, the_plugins_a_map_needs_come_in_load_order)
{
    open_system({});
    // none has every bit set, the three flags included, yet the last row expects the plain order.
    // The value must therefore be recognized as a whole before any single bit is tested.
    enum : uint16_t { none = 0xFFFF, reversed = 1, relies = 4, enforced = 8 };
    struct order_case {
        const char *what;
        uint16_t map_flags;
        uint16_t tag_set_flags;
        bool tag_set_chosen; // else named by the map plugin's url
        bool tag_set_installed;
        bool result;
        const char *order; // m: the map's plugin, t: the tag set
    };
    // With no flag at work the tag set loads before the map. Reversing either plugin gives "mt";
    // enforcing the tag set cancels its own reversal, but enforcing the map plugin doesn't cancel
    // the map's. When the named tag set is missing, the result is false, but the map's plugin is
    // still listed.
    const order_case cases[] = {
        {"a tag set named in the url loads first", relies, none, false, true, true, "tm"},
        {"the named tag set missing", relies, none, false, false, false, "m"},
        {"a reversed map plugin loads before its tag sets", reversed, none, true, true, true, "mt"},
        {"reversed and enforced: reversed decides", reversed | enforced, none, true, true, true, "mt"},
        {"an enforced map plugin keeps the middle", enforced, none, true, true, true, "tm"},
        {"a reversed tag set loads last", none, reversed, true, true, true, "mt"},
        {"an enforced tag set takes the reversed one back before the map", none, reversed | enforced, true, true, true,
            "tm"},
        {"a chosen plain tag set loads first", none, none, true, true, true, "tm"},
    };
    for (const order_case &row : cases) {
        // Done for each row because the rows register plugins of the same names with different
        // flags.
        build_plugin_data();
        int16_t tag_set = row.tag_set_installed ? registry_entry("tag set", row.tag_set_flags, false) : int16_t(NONE);
        // When the tag set isn't chosen, the url holds its name and is the only thing that leads
        // to it.
        int16_t map = registry_entry("maps", row.map_flags, true, row.tag_set_chosen ? "" : "tag set");
        int16_t other_map = registry_entry("other maps", none, true);
        // Besides the tag set, the list has a second map pack and a NONE entry, and neither may
        // reach the result. A count of 1 passes only the other map pack, so that in those rows the
        // tag set can't come from here.
        int16_t chosen[] = {other_map, tag_set, NONE};
        int16_t out[16];
        int16_t out_count;
        boolean use_vkrv = false;
        bool result = tag_files_build_plugin_indices_for_entrypoint(out, &out_count, 16, chosen,
            row.tag_set_chosen ? 3 : 1, 0, map, nullptr, &use_vkrv, NONE, true);
        EXPECT_EQ(result, row.result) << row.what;
        std::string order;
        // Anything else in the result, such as the other map pack, appears as '?' and fails the
        // comparison.
        for (int16_t i = 0; i < out_count; ++i) order += out[i] == map ? 'm' : out[i] == tag_set ? 't' : '?';
        EXPECT_EQ(order, row.order) << row.what;
    }
}

TEST_F(entry_points, required_plugins_version_plugins_and_room_in_the_list)
{
    open_system({});
    int16_t map = registry_entry("maps", 0xFFFF, true);
    int16_t needed = registry_entry("needed", 0xFFFF, false);
    int16_t pseudo = registry_entry("version", 0xFFFF, false);
    // registry_entry makes ordinary plugins, so the type is changed afterwards.
    get_plugin_data(pseudo)->type = byte(_tag_file_type_gameplay_version_plugin);
    gameplay_version_plugin_info *row = nullptr;
    for (gameplay_version_plugin_info &candidate : gamelpay_version_plugin_data) {
        // Any row with a real checksum will do; without a break, the last one is taken.
        if (candidate.checksum != NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM) row = &candidate;
    }
    ASSERT_NE(row, nullptr);
    // The table is global, so the index is kept here and put back at the end of the test.
    int16_t saved_plugin_index = row->plugin_index;
    row->plugin_index = pseudo;

    int16_t out[16];
    int16_t out_count;
    boolean use_vkrv = false;
    // "needed" is the plugin the map itself requires, found by name. The version plugin comes from
    // the table row whose gameplay version is passed in, and it loads before both others.
    ASSERT_TRUE(tag_files_build_plugin_indices_for_entrypoint(out, &out_count, 16, nullptr, 0, 0, map, "needed",
        &use_vkrv, row->gameplay_version, false));
    EXPECT_EQ(std::vector<int16_t>(out, out + out_count), (std::vector<int16_t>{pseudo, needed, map}));

    // With room for two, the list is cut at its end: the map's own plugin is left out, and the
    // call still reports success.
    ASSERT_TRUE(tag_files_build_plugin_indices_for_entrypoint(out, &out_count, 2, nullptr, 0, 0, map, "needed",
        &use_vkrv, row->gameplay_version, false));
    EXPECT_EQ(std::vector<int16_t>(out, out + out_count), (std::vector<int16_t>{pseudo, needed})) << "the list is full";

    EXPECT_FALSE(tag_files_build_plugin_indices_for_entrypoint(out, &out_count, 16, nullptr, 0, 0, map, "absent",
        &use_vkrv, NONE, true))
        << "no dialog can be shown to go on anyway";
    // Even when the call fails, the output holds the map's plugin. The version passed was NONE, so
    // no version plugin is in it.
    EXPECT_EQ(std::vector<int16_t>(out, out + out_count), (std::vector<int16_t>{map}));
    row->plugin_index = saved_plugin_index;
}


// A map pack and a tag set without flags (version 0xFFFF), both with addresses for urls: the tag set loads first,
// so the map pack's copy of a tag they share is the one the game sees.
TEST_F(entry_points, plugins_without_flags_keep_none_and_the_map_pack_loads_last)
{
    content_monolithic_file pack = file_of_maps(_tag_file_type_plugin, {{make_tag("pk01"), "01 Pack Map", "Pack Map"}});
    pack.version = int16_t(PLUGIN_NO_FLAGS);
    // An address, not the name of a tag set, so it must not count as a missing requirement. The
    // order below is expected to succeed with just two plugins.
    pack.url = "http://maps.invalid/pack";
    // The same group and subgroup as in the tag set, but with other contents, so the bytes read at
    // the end tell which copy was used.
    pack.tags.push_back(make_content_tag(TEXT_GROUP_TAG, make_tag("word"), "shared", {'p', 'a', 'c', 'k'}));
    write_plugin("Map Pack", pack);
    content_monolithic_file set = {};
    set.type = _tag_file_type_plugin;
    set.version = int16_t(PLUGIN_NO_FLAGS);
    set.url = "http://sets.invalid/";
    set.tags.push_back(make_content_tag(TEXT_GROUP_TAG, make_tag("word"), "shared", {'s', 'e', 't'}));
    write_plugin("Tag Set", set);
    open_system({});

    int16_t map_pack = test::registered_plugin("Map Pack"), tag_set = test::registered_plugin("Tag Set");
    ASSERT_NE(map_pack, NONE);
    ASSERT_NE(tag_set, NONE);
    EXPECT_EQ(uint16_t(get_plugin_data(map_pack)->version), PLUGIN_NO_FLAGS);
    EXPECT_EQ(uint16_t(get_plugin_data(tag_set)->version), PLUGIN_NO_FLAGS);

    // Only the tag set is chosen; the map pack enters through the map argument.
    int16_t chosen[] = {tag_set};
    int16_t out[16];
    int16_t out_count = 0;
    boolean use_vkrv = false;
    ASSERT_TRUE(tag_files_build_plugin_indices_for_entrypoint(out, &out_count, 16, chosen, 1, 0, map_pack, nullptr,
        &use_vkrv, NONE, false));
    // Checked fatally, because the next lines read both places and out has no initial values.
    ASSERT_EQ(out_count, 2);
    EXPECT_EQ(out[0], tag_set);
    EXPECT_EQ(out[1], map_pack);

    // The computed order is used as it stands. The map pack is last in it, and the later plugin's
    // copy of a shared tag is the one that is opened.
    ASSERT_TRUE(tag_files_open(false, out, out_count, NONE, 0));
    int32_t shared = tag_file_open(TEXT_GROUP_TAG, make_tag("word"));
    ASSERT_NE(shared, NONE);
    // Sized from the opened tag, 4 bytes for "pack" against 3 for "set", so the comparison covers
    // length as well as contents.
    std::string data(size_t(tag_file_get_header_data_size(shared)), '\0');
    ASSERT_TRUE(tag_file_read(shared, 0, int32_t(data.size()), data.data()));
    EXPECT_EQ(data, "pack");
}

} // namespace
} // namespace vesk
