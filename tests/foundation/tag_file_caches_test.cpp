// tag_file_caches_test.cpp: the known-file store across restarts, touched, removed and damaged files, and the map
// cache: what it copies, how its copies win, and when it is deleted or closed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "foundation/monolithic_files.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_caches.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/log_capture.h"
#include "support/plugin_fixtures.h"
#include "support/test_support.h"
#include "world/mesh.h"

namespace vesk {
namespace {

constexpr tag MESH = MESH_GROUP_TAG;
constexpr tag TEXT = TEXT_GROUP_TAG;

// No terminator is added, so the tag's data size equals the length of the text.
std::vector<byte> text_data(const std::string &text)
{
    return std::vector<byte>(text.begin(), text.end());
}

// A mesh tag whose header carries the flags.
std::vector<byte> mesh_data(uint32_t flags)
{
    std::vector<byte> data(MESH_HEADER_SIZE, 0);
    // Written high byte first, with shifts of 24, 16, 8 and 0; the rest of the header stays zero.
    for (int i = 0; i < 4; ++i) data[size_t(MESH_HEADER_FLAGS_OFFSET + i)] = byte(flags >> (24 - 8 * i));
    return data;
}

// Builds the log message word for word, tabs and line breaks included, so a change to that message
// must be made here too. The counts have to agree: 6 known, 1 removed and 1 added leave 6.
std::string refresh_counts(int initial, int removed, int added, int now)
{
    return "DEBUG: Updating monolithic tag cache:\n\tInitial count: " + std::to_string(initial)
        + "\n\tNumber removed: " + std::to_string(removed) + "\n\tNumber added: " + std::to_string(added)
        + "\n\tNew count: " + std::to_string(now);
}

// The result points into the store held in memory. It has to be looked up again after start(),
// which disposes that store.
const cached_monolithic_file *known_file(const char *name)
{
    int16_t count;
    cached_monolithic_file *const *files = get_cached_monolithic_files(&count);
    for (int16_t i = 0; i < count; ++i) {
        if (!strcmp(files[i]->header.name, name)) return files[i];
    }
    return nullptr;
}

class tag_file_caches : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        // The store in memory belongs to the whole process, so what an earlier test left is
        // dropped before this one begins.
        dispose_monolithic_file_cache();
        std::filesystem::create_directories("tags");
        std::filesystem::create_directories("plugins");
    }
    void TearDown() override
    {
        tag_files_close();
        dispose_monolithic_file_cache();
        // The volume path is not tied to the fixture. Without this, later tests would keep the
        // folder that write_volume_foundation_files set.
        file_location_set_volume(_file_reference_cd_relative, "");
    }

    // The plugin holds one map and one text. The map's entry point and its mesh share the tag
    // mp01, through which the flags in the mesh header reach the entry point; the level 5 seen
    // later agrees with the 05 in the name. Only the text varies, so texts of equal length give
    // files of equal size.
    static void write_pack(const std::string &text)
    {
        content_monolithic_file pack = {};
        pack.type = _tag_file_type_plugin;
        pack.entry_points = {{make_tag("mp01"), "05 pass", "The Pass", 0}};
        pack.tags = {make_content_tag(MESH, make_tag("mp01"), "05 pass", mesh_data(_mesh_is_complete_flag)),
            make_content_tag(TEXT, make_tag("word"), "word", text_data(text))};
        file_reference file = content_file_reference("plugins", "pack");
        ASSERT_TRUE(write_content_monolithic_file(&file, pack));
    }

    // A start of the program: the tag system opened on the folder with nothing in memory from before.
    static void start(const char *what = "start")
    {
        // Files are closed and the store in memory dropped before anything is opened, so what is
        // known afterwards comes from the store on disk or from the folders.
        tag_files_close();
        dispose_monolithic_file_cache();
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) << what;
    }

    test::temporary_working_folder folder;
};

TEST_F(tag_file_caches, the_store_survives_a_restart_and_follows_touched_and_removed_files)
{
    ASSERT_TRUE(write_foundation_files());
    write_pack("plugin text");

    test::log_capture first;
    start();
    // The six are the plugin and the foundation files; when the plugin is removed at the end, five
    // remain.
    EXPECT_TRUE(first.contains(refresh_counts(0, 0, 6, 6))) << first.text();
    ASSERT_TRUE(test::file_exists("tags/plugin cache"));

    test::log_capture second;
    start("restart");
    EXPECT_TRUE(second.contains(refresh_counts(6, 0, 0, 6))) << "no file was opened again: " << second.text();
    const cached_monolithic_file *pack = known_file("pack");
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(pack->header.entry_point_count, 1);
    // The lookup gives a const pointer but this function takes a plain one, hence the cast; the
    // test does not change the file.
    const full_entry_point *map = cached_monolithic_file_entry_points(const_cast<cached_monolithic_file *>(pack));
    EXPECT_STREQ(map->name, "05 pass") << "entry points come back from the store";
    EXPECT_STREQ(map->printed_name, "The Pass");
    EXPECT_EQ(map->mesh_flags, _mesh_is_complete_flag);
    EXPECT_EQ(map->level, 5);

    // The same size and a new time: only the time tells the changed file.
    write_pack("plugin TEXT");
    // Two writes close together could carry the same time, so a fixed time far in the past is set
    // to make sure it differs. Both texts are eleven characters long, which keeps the size equal.
    utimbuf times = {1000000000, 1000000000};
    ASSERT_EQ(utime("plugins/pack", &times), 0);
    test::log_capture touched;
    start("touched");
    // A changed file counts once as removed and once as added, so the total stays at 6.
    EXPECT_TRUE(touched.contains(refresh_counts(6, 1, 1, 6))) << touched.text();
    int16_t pack_index = test::registered_plugin("pack");
    // The start opened no plugins, so the plugin's text becomes visible only once it is named
    // here. No rescan is asked for, so the file is reached through the header already in the
    // store.
    ASSERT_TRUE(tag_files_open(false, &pack_index, 1, NONE, 0));
    int32_t word = tag_file_open(TEXT, make_tag("word"));
    std::string data(size_t(tag_file_get_header_data_size(word)), '\0');
    ASSERT_TRUE(tag_file_read(word, 0, int32_t(data.size()), data.data()));
    EXPECT_EQ(data, "plugin TEXT") << "the reopened file's new header is the one remembered";

    ASSERT_TRUE(std::filesystem::remove("plugins/pack"));
    test::log_capture removed;
    start("removed");
    EXPECT_TRUE(removed.contains(refresh_counts(6, 1, 0, 5))) << removed.text();
    EXPECT_EQ(known_file("pack"), nullptr);
}

TEST_F(tag_file_caches, a_damaged_store_is_rebuilt_from_the_folders)
{
    ASSERT_TRUE(write_foundation_files());
    write_pack("plugin text");
    start();
    const std::string good = test::read_file("tags/plugin cache");
    // The offsets below rely on this layout: 36 bytes, then six entries of 16 bytes up to 132,
    // then the records. A change to the stored format needs these numbers changed as well.
    ASSERT_GT(good.size(), 36u + 6 * 16);

    // Damages a copy by overwriting four bytes, so each case starts from the good store and
    // carries a single fault.
    auto with_word = [&](size_t offset, uint32_t value) {
        std::string damaged = good;
        memcpy(damaged.data() + offset, &value, sizeof(value));
        return damaged;
    };
    uint32_t first_block_offset;
    memcpy(&first_block_offset, good.data() + 36 + 8, sizeof(first_block_offset));
    // Block offsets count from the end of the entries, so a block offset of 0 means byte 132 of
    // the file.
    size_t first_record = 36 + 6 * 16 + first_block_offset;
    struct damage_case {
        const char *what;
        std::string contents;
    };
    // The count word has 5 in both halves, so the half that falls on the entry point count reads 5
    // in either byte order. The name case copies five bytes, which is "../x" with its terminator.
    const damage_case cases[] = {
        {"another version", with_word(0, 2)},
        {"another magic", with_word(4, make_tag("gwad"))},
        {"more headers than room", with_word(16, PLUGIN_CACHE_HEADER_CAPACITY + 1)},
        {"a block past the data", with_word(36 + 8, uint32_t(good.size()))},
        {"truncated", good.substr(0, good.size() / 2)},
        {"a record whose entry point count disagrees with its size",
            with_word(first_record + offsetof(tag_file_header, entry_point_count), 0x00050005)},
        {"a record naming a file outside its folder",
            [&] {
                std::string damaged = good;
                memcpy(damaged.data() + first_record + offsetof(tag_file_header, name), "../x", 5);
                return damaged;
            }()},
    };
    for (const damage_case &row : cases) {
        test::write_file("tags/plugin cache", row.contents);
        test::log_capture rebuilt;
        start(row.what);
        // The same counts as on a first start: none of the records in the damaged store were taken
        // over, not even the undamaged ones.
        EXPECT_TRUE(rebuilt.contains(refresh_counts(0, 0, 6, 6))) << row.what << ": " << rebuilt.text();
        EXPECT_NE(known_file("pack"), nullptr) << row.what;
        EXPECT_EQ(test::read_file("tags/plugin cache").size(), good.size()) << row.what << ": written anew";
    }
}

// Foundation files on the volume, so that the map cache has something to copy.
void write_volume_foundation_files(const std::string &volume, const std::vector<content_tag> &tags)
{
    std::filesystem::create_directories(volume + "/tags");
    // Comes before the files are written, because their references are relative to this volume.
    file_location_set_volume(_file_reference_cd_relative, volume.c_str());
    for (int16_t index = 0; index < NUMBER_OF_FOUNDATION_TAG_FILES; ++index) {
        content_monolithic_file contents = {};
        contents.type = _tag_file_type_foundation;
        if (index == 0) {
            contents.tags = tags;
            contents.entry_points = {{make_tag("mone"), "01 first", "First", 0}};
        }
        file_reference file;
        file_reference_create(&file, _file_reference_cd_relative);
        file_reference_add_directory(&file, "tags");
        // The file names are consecutive entries of a string table, so the index picks the name.
        file_reference_set_name(&file, get_tag_file_string(int16_t(FIRST_FOUNDATION_TAG_FILENAME + index)));
        ASSERT_TRUE(write_content_monolithic_file(&file, contents));
    }
}

// Reads the text through the open set as it stands, so it tells which source wins. The marked
// results keep a missing tag apart from one that is found but cannot be read.
std::string visible_text(tag subgroup_tag)
{
    int32_t tag_index = tag_file_open(TEXT, subgroup_tag);
    if (tag_index == NONE) return "<none>";
    std::string data(size_t(tag_file_get_header_data_size(tag_index)), '\0');
    return tag_file_read(tag_index, 0, int32_t(data.size()), data.data()) ? data : "<unreadable>";
}

TEST_F(tag_file_caches, the_map_cache_copies_volume_tags_and_wins_until_the_open_set_changes)
{
    write_volume_foundation_files(folder.path() + "/volume",
        {make_content_tag(MESH, make_tag("mone"), "01 first", mesh_data(0)),
            make_content_tag(TEXT, make_tag("word"), "word", text_data("volume text"))});
    write_pack("plugin text");
    start();
    int16_t pack = test::registered_plugin("pack");
    // The plugin has a text under the same tag but is not open yet, so the volume's copy is found.
    ASSERT_EQ(visible_text(make_tag("word")), "volume text");

    // The last entry names a tag that does not exist. The build still succeeds and leaves it out,
    // which is why the cache holds two tags for a list of three.
    const preload_data preload[] = {{TEXT, make_tag("word")}, {MESH, make_tag("mone")}, {TEXT, make_tag("none")}};
    ASSERT_TRUE(tag_files_build_cache(preload, 3));
    file_reference cache = content_file_reference("tags", "cache");
    tag_file_header header;
    ASSERT_TRUE(open_monolithic_file(&cache, &header));
    // The cache was opened just to look at its header, so it is closed again before the tag system
    // uses it.
    file_close(&cache);
    EXPECT_EQ(header.type, _tag_file_type_cache);
    EXPECT_EQ(header.version, NONE);
    EXPECT_EQ(header.tag_count, 2);
    EXPECT_EQ(header.entry_point_count, 1) << "the map's entry point goes with it";

    ASSERT_TRUE(tag_files_open(false, &pack, 1, NONE, 0));
    // The plugin now hides the volume's text, so a return to "volume text" after the next call can
    // come from the cache alone.
    ASSERT_EQ(visible_text(make_tag("word")), "plugin text");
    tag_files_open_cache();
    EXPECT_EQ(visible_text(make_tag("word")), "volume text") << "the cache's copy beats the active plugin's";
    // The text came from the volume, but the copy that answers is the one in the cache file in the
    // application's folder, and the location reports that.
    EXPECT_EQ(tag_file_get_source_location(tag_file_open(TEXT, make_tag("word"))),
        _file_reference_application_relative);
    tag_files_open_cache();
    EXPECT_EQ(visible_text(make_tag("word")), "volume text") << "opened twice, it is still one source";

    // The plugin is dropped and named again, so the open set ends as it was. The change in between
    // is enough to close the cache, and the plugin's text shows once more.
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, 0));
    ASSERT_TRUE(tag_files_open(false, &pack, 1, NONE, 0));
    EXPECT_EQ(visible_text(make_tag("word")), "plugin text") << "a change of the open set closes the cache";
    EXPECT_TRUE(test::file_exists("tags/cache")) << "the file stays for the next load of the map";
}

TEST_F(tag_file_caches, a_cache_of_working_folder_tags_holds_none_and_is_deleted_on_opening)
{
    // These foundation files lie in the working folder and not on a volume, so there is nothing
    // for the cache to copy.
    ASSERT_TRUE(write_foundation_files({{make_content_tag(TEXT, make_tag("word"), "word", text_data("local copy"))}}));
    start();
    // Nothing to load counts as success and writes no file.
    EXPECT_TRUE(tag_files_build_cache(nullptr, 0)) << "an empty list";
    EXPECT_FALSE(test::file_exists("tags/cache"));

    const preload_data preload[] = {{TEXT, make_tag("word")}};
    // Succeeds and writes a file although the text is not copied, so the count of 0 is told from
    // the header and not from a failed build.
    ASSERT_TRUE(tag_files_build_cache(preload, 1));
    file_reference cache = content_file_reference("tags", "cache");
    tag_file_header header;
    ASSERT_TRUE(open_monolithic_file(&cache, &header));
    file_close(&cache);
    EXPECT_EQ(header.tag_count, 0);

    // Finds a cache without tags and deletes its file. The text is then still read from the
    // foundation file.
    tag_files_open_cache();
    EXPECT_FALSE(test::file_exists("tags/cache"));
    EXPECT_EQ(visible_text(make_tag("word")), "local copy");
}

} // namespace
} // namespace vesk
