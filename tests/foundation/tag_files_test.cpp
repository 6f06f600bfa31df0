// tag_files_test.cpp: the tag registry and its shadowing rules, the open set of monolithic files, the local tag
// loader, local tags made, written, renamed and deleted, listing, and the read-ahead window.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/byte_swapping.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/monolithic_files.h"
#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "foundation/tag_files_internal.h"
#include "foundation/tag_groups.h"
#include "support/log_capture.h"
#include "support/plugin_fixtures.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// One tag to be packed into a monolithic file. The length of data becomes the size in the tag's
// header, and the position in the vector is how the writer later asks for the bytes.
struct fixture_tag {
    tag group_tag;
    tag subgroup_tag;
    std::string name;
    std::string data;
};

// Callback through which the monolithic file writer fetches tag data. The vector is walked in the
// same order to build the headers, so tag_position finds the right element. Nothing is checked
// here: offset plus size must stay within the data, which holds as long as the writer asks for no
// more than the header's size.
bool read_fixture_data(void *user_data, int32_t tag_position, int32_t offset, int32_t size, void *buffer)
{
    const auto *tags = static_cast<const std::vector<fixture_tag> *>(user_data);
    memcpy(buffer, (*tags)[size_t(tag_position)].data.data() + offset, size_t(size));
    return true;
}

// A monolithic file of one type in a folder of the working folder.
void write_monolithic(const char *folder, const char *name, int16_t type, int16_t version,
    const std::vector<fixture_tag> &tags)
{
    file_reference file;
    file_reference_create(&file, _file_reference_application_relative);
    file_reference_add_directory(&file, folder);
    file_reference_set_name(&file, name);
    tag_file_header header = {};
    header.type = type;
    header.version = version;
    std::vector<tag_header> headers;
    for (const fixture_tag &fixture : tags) {
        // The local variable hides the type of the same name until the end of the loop body, so
        // the type can't be named again after this line.
        tag_header tag_header = {};
        strlcpy(tag_header.name, fixture.name.c_str(), sizeof(tag_header.name));
        tag_header.group_tag = fixture.group_tag;
        tag_header.subgroup_tag = fixture.subgroup_tag;
        tag_header.size = int32_t(fixture.data.size());
        tag_header.version = 1;
        headers.push_back(tag_header);
    }
    // The callback takes a plain void pointer, hence the const_cast; read_fixture_data turns it
    // back into a pointer to const and only reads. ASSERT_TRUE leaves just this helper, so the
    // calling test runs on after a failure here.
    ASSERT_TRUE(write_monolithic_file(&file, &header, nullptr, 0, headers.data(), int16_t(headers.size()),
        read_fixture_data, const_cast<std::vector<fixture_tag> *>(&tags)))
        << name;
}

// The position in this list is the index of the foundation file. The tests rely on "small install"
// having owner index 0, because that is the file their foundation tags are put in.
const char *const foundation_names[] = {"small install", "medium install", "large install",
    "international small install", "international large install"};

// The five foundation files; the first holds the given tags.
void write_foundation_files(const std::vector<fixture_tag> &tags)
{
    // The result is ignored, so a folder that is already there does no harm.
    mkdir("tags", 0755);
    for (int i = 0; i < NUMBER_OF_FOUNDATION_TAG_FILES; ++i) {
        write_monolithic("tags", foundation_names[i], _tag_file_type_foundation, 0,
            i == 0 ? tags : std::vector<fixture_tag>{});
    }
}

// A header the local loader accepts as it stands. Name and size stay zero because the loader takes
// both from the file itself, and offset 64 is where the data begins, right behind the header.
// Tests that need a bad header spoil one field of this one.
tag_header local_header(tag group_tag, tag subgroup_tag)
{
    tag_header header = {};
    header.group_tag = group_tag;
    header.subgroup_tag = subgroup_tag;
    header.offset = 64;
    header.owner_index = NONE;
    header.signature = TAG_HEADER_SIGNATURE;
    return header;
}

// A local tag file as another program would leave it: the header in file order, then the data.
void write_local_tag(const std::string &folder, const std::string &name, tag_header header, const std::string &data)
{
    std::filesystem::create_directories(folder);
    // The header is passed by value, so it can be converted in place without touching the caller's
    // copy. After this line its fields are in file order and must only be written out, not read.
    byte_swap_data("tag header", &header, sizeof(header), 1, tag_header_byte_swapping_codes);
    test::write_file(folder + "/" + name, std::string(reinterpret_cast<const char *>(&header), sizeof(header)) + data);
}

// Reads a whole tag into a string. The two failures come back as texts of their own, so a failed
// comparison shows whether the header or the data was missing; fixture data must not use these
// texts.
std::string tag_data(int32_t tag_index)
{
    int32_t size = tag_file_get_header_data_size(tag_index);
    if (size < 0) return "<no tag>";
    std::string data(size_t(size), '\0');
    if (!tag_file_read(tag_index, 0, size, data.data())) return "<unreadable>";
    return data;
}

// The data of whichever copy currently wins for this group and subgroup. Most shadowing checks go
// through here, since the data tells which file the copy came from.
std::string visible_data(tag group_tag, tag subgroup_tag)
{
    return tag_data(tag_file_open(group_tag, subgroup_tag));
}

// Finds a file by the name in its header, compared with case, and gives its index in the list of
// cached monolithic files or NONE. The list has to be filled by a rescan first.
int16_t known_file_index(const char *name)
{
    int16_t count;
    cached_monolithic_file *const *files = get_cached_monolithic_files(&count);
    for (int16_t i = 0; i < count; ++i) {
        if (!strcmp(files[i]->header.name, name)) return i;
    }
    return NONE;
}

// Enters a known file of "plugins" into the registry, as a rescan of archives will.
int16_t register_plugin(const char *name)
{
    int16_t mono_index = known_file_index(name);
    // EXPECT_NE is used because the ASSERT macros can't return from a function with a result. The
    // test is marked as failed and NONE is handed back before the index is used.
    EXPECT_NE(mono_index, NONE) << name;
    if (mono_index == NONE) return NONE;
    int16_t count;
    cached_monolithic_file *mono = get_cached_monolithic_files(&count)[mono_index];
    int16_t plugin_index = plugin_datum_new();
    plugin_datum *plugin = get_plugin_data(plugin_index);
    plugin->type = byte(mono->header.type);
    plugin->version = mono->header.version;
    plugin->checksum = mono->header.checksum;
    // The link is made in both directions: the plugin entry holds the index of the cached file,
    // and the cached file gets the index of the plugin entry below. Setting only one would leave
    // the two tables in disagreement.
    plugin->cached_mono_index = mono_index;
    strlcpy(plugin->name, mono->header.name, sizeof(plugin->name));
    mono->plugin_index = plugin_index;
    return plugin_index;
}

constexpr tag MESH = MESH_GROUP_TAG;
constexpr tag PREF = PREFERENCES_GROUP_TAG;
constexpr tag STLI = STRING_LIST_GROUP_TAG;
constexpr tag TEXT = TEXT_GROUP_TAG;
constexpr tag SAVE = SAVED_GAME_GROUP_TAG;

// A fresh working folder with the foundation files, and the tag system opened on it as at start-up.
class tag_files : public ::testing::Test {
protected:
    void SetUp() override { test::started_log_path(); }
    // googletest calls TearDown before the fixture's members are destroyed, so the tag system
    // closes its files while the temporary folder still exists.
    void TearDown() override { tag_files_close(); }

    // Start-up as most tests need it. Local tags and plugin files that the scan is to find must be
    // written before this call, while register_plugin works only after it, because it looks in the
    // list the scan has filled.
    void open_system(const std::vector<fixture_tag> &foundation_tags = {})
    {
        write_foundation_files(foundation_tags);
        tag_files_initialize();
        // The arguments are: local tags not disabled, no plugins, no limit on the patch version,
        // and a rescan of everything. Later calls in the tests pass 0 as the last argument to
        // change the open set without a rescan.
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
    }

    // Built before SetUp runs, so the relative paths in the tests, such as "tags" and
    // "local/text", lie in this folder.
    test::temporary_working_folder folder;
};

TEST_F(tag_files, a_local_tag_shadows_the_foundation_copy_unless_its_group_is_restricted)
{
    write_local_tag("local/meshes", "map", local_header(MESH, make_tag("mone")), "local mesh");
    write_local_tag("preferences", "game 2", local_header(PREF, make_tag("gam2")), "local pref");
    write_local_tag("local/string lists", "names", local_header(STLI, make_tag("name")), "local stli");
    open_system({{MESH, make_tag("mone"), "map", "foundation mesh"},
        {PREF, make_tag("gam2"), "game 2", "foundation pref"}, {STLI, make_tag("name"), "names", "foundation stli"}});

    struct visible_case {
        tag group_tag;
        tag subgroup_tag;
        const char *enabled;
        const char *disabled;
    };
    // Each row has a local and a foundation copy. Only the mesh falls back to the foundation copy
    // when local tags are disabled; preferences and string lists show the local copy in both
    // settings.
    const visible_case cases[] = {
        {MESH, make_tag("mone"), "local mesh", "foundation mesh"},
        {PREF, make_tag("gam2"), "local pref", "local pref"},
        {STLI, make_tag("name"), "local stli", "local stli"},
    };
    for (const visible_case &row : cases) EXPECT_EQ(visible_data(row.group_tag, row.subgroup_tag), row.enabled);

    // No rescan is asked for, so the local headers stay registered and only the choice of the
    // visible copy changes. That is why the last call of the test can bring the local mesh back
    // without reading the folders again.
    ASSERT_TRUE(tag_files_open(true, nullptr, 0, NONE, 0));
    for (const visible_case &row : cases) EXPECT_EQ(visible_data(row.group_tag, row.subgroup_tag), row.disabled);
    EXPECT_TRUE(tag_file_exists(MESH, make_tag("mone")));

    ASSERT_TRUE(tag_files_open(NONE, nullptr, 0, NONE, 0)) << "-1 keeps the setting";
    EXPECT_EQ(visible_data(MESH, make_tag("mone")), "foundation mesh");
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, 0));
    EXPECT_EQ(visible_data(MESH, make_tag("mone")), "local mesh");
}

TEST_F(tag_files, a_plugin_copy_wins_until_the_set_is_opened_without_it)
{
    mkdir("plugins", 0755);
    write_monolithic("plugins", "pack", _tag_file_type_plugin, 0, {{MESH, make_tag("mtwo"), "map", "plugin mesh"}});
    open_system({{MESH, make_tag("mtwo"), "map", "foundation mesh"}});
    // Without an entry in the plugin registry there would be no index to pass to tag_files_open,
    // even though the scan already knows the file.
    int16_t pack = register_plugin("pack");

    ASSERT_TRUE(tag_files_open(false, &pack, 1, NONE, 0));
    int32_t plugin_copy = tag_file_open(MESH, make_tag("mtwo"));
    EXPECT_EQ(tag_data(plugin_copy), "plugin mesh");
    // Owner indexes count the open files, foundation files first. With five of those at 0 to 4,
    // the first plugin gets 5.
    EXPECT_EQ(get_tag_header(plugin_copy)->owner_index, NUMBER_OF_FOUNDATION_TAG_FILES);

    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, 0));
    EXPECT_EQ(visible_data(MESH, make_tag("mtwo")), "foundation mesh");
    EXPECT_EQ(get_tag_header(plugin_copy), nullptr) << "the plugin's headers are gone";
}

TEST_F(tag_files, a_change_of_the_open_set_keeps_the_files_that_stay_and_remaps_their_tags)
{
    mkdir("plugins", 0755);
    write_monolithic("plugins", "first", _tag_file_type_plugin, 0, {{TEXT, make_tag("one_"), "one", "first"}});
    write_monolithic("plugins", "second", _tag_file_type_plugin, 0, {{TEXT, make_tag("two_"), "two", "second"}});
    test::log_capture start_up;
    open_system();
    EXPECT_TRUE(start_up.contains("DEBUG: Adding 5 monolithic tags:\n")) << start_up.text();
    EXPECT_TRUE(start_up.contains("\tinternational large install\n"));
    // A braced list is evaluated from left to right, so "first" is registered before "second" and
    // both[1] is certain to be "second".
    int16_t both[] = {register_plugin("first"), register_plugin("second")};

    ASSERT_TRUE(tag_files_open(false, both, 2, NONE, 0));
    int32_t kept = tag_file_open(TEXT, make_tag("two_"));
    ASSERT_NE(kept, NONE);
    EXPECT_EQ(get_tag_header(kept)->owner_index, NUMBER_OF_FOUNDATION_TAG_FILES + 1);

    test::log_capture log;
    // Only "second" stays open. It moves from place 6 to place 5 in the open set, so the owner
    // index in its registered headers must drop by one, while the tag index the caller holds has
    // to stay valid.
    ASSERT_TRUE(tag_files_open(false, &both[1], 1, NONE, 0));
    EXPECT_EQ(tag_file_open(TEXT, make_tag("two_")), kept) << "the file that stays keeps its registered tags";
    EXPECT_EQ(get_tag_header(kept)->owner_index, NUMBER_OF_FOUNDATION_TAG_FILES);
    EXPECT_EQ(tag_data(kept), "second") << "the remapped owner still reads its own file";
    EXPECT_EQ(tag_file_open(TEXT, make_tag("one_")), NONE);
    EXPECT_FALSE(log.contains("monolithic tags")) << "changes without a rescan are not logged";
}

TEST_F(tag_files, add_ons_open_last_in_version_order_and_an_owner_can_be_preferred)
{
    mkdir("plugins", 0755);
    // Registry order is name order; version order is the reverse.
    write_monolithic("plugins", "add-on a", _tag_file_type_add_on, 9, {{TEXT, make_tag("same"), "same", "a"}});
    write_monolithic("plugins", "add-on b", _tag_file_type_add_on, 1, {{TEXT, make_tag("same"), "same", "b"}});
    open_system({{TEXT, make_tag("same"), "same", "foundation"}});
    register_plugin("add-on a");
    register_plugin("add-on b");

    // No plugins are passed, yet both add-ons open: add-ons in the registry are taken without
    // being asked for.
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, 0));
    int32_t winner = tag_file_open(TEXT, make_tag("same"));
    EXPECT_EQ(tag_data(winner), "a") << "the add-on of the higher version opens later and wins";
    // Add-on b with version 1 opens at place 5 and add-on a with version 9 at place 6, the reverse
    // of the order in which they were registered.
    EXPECT_EQ(get_tag_header(winner)->owner_index, NUMBER_OF_FOUNDATION_TAG_FILES + 1);

    // The preferred owner is a place in the open set, here 5 for add-on b, not an index into the
    // plugin registry. The preference overrides the rule that the last file wins.
    update_tag_header_shadows_for_owner_index(TEXT, make_tag("same"), NUMBER_OF_FOUNDATION_TAG_FILES);
    EXPECT_EQ(visible_data(TEXT, make_tag("same")), "b");
    update_tag_header_shadows_for_owner_index(TEXT, make_tag("same"), 0);
    EXPECT_EQ(visible_data(TEXT, make_tag("same")), "foundation");
    // With the five foundation files and two add-ons the owner indexes end at 6, so no copy can
    // belong to 17.
    update_tag_header_shadows_for_owner_index(TEXT, make_tag("same"), 17);
    EXPECT_EQ(visible_data(TEXT, make_tag("same")), "a") << "without a copy in the preferred file the last file wins";
}

TEST_F(tag_files, the_highest_complete_patch_version_stops_at_the_first_gap)
{
    mkdir("plugins", 0755);
    // Version 4 is left out on purpose. The run 2, 3 counts as complete although there is no
    // version 1, and 5 is unreachable behind the gap, so the answer must be 3.
    for (int version : {2, 3, 5}) {
        std::string name = "patch " + std::to_string(version);
        write_monolithic("plugins", name.c_str(), _tag_file_type_patch, int16_t(version),
            {{STLI, make_tag("ptch"), "patched", std::to_string(version)}});
    }
    open_system();
    uint32_t checksums = 0;
    // Only the two patches expected to open go into this value. Patch 5 is registered as well but
    // kept out, so the checksum comparison also proves that it was not opened.
    for (const char *name : {"patch 2", "patch 3"}) checksums ^= get_plugin_data(register_plugin(name))->checksum;
    register_plugin("patch 5");
    // The expected value is worked out apart from the tag system: the seed combined by exclusive
    // or with the checksum of each foundation file. The order of the files makes no difference to
    // it, and 428 is added only after the last one.
    uint32_t foundation = FOUNDATION_CHECKSUM_SEED;
    for (int i = 0; i < NUMBER_OF_FOUNDATION_TAG_FILES; ++i)
        foundation ^= get_cached_foundation_file(int16_t(i))->header.checksum;

    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, 0));
    EXPECT_EQ(tag_files_get_patch_version(), 3);
    EXPECT_EQ(visible_data(STLI, make_tag("ptch")), "3");
    EXPECT_EQ(tag_files_get_foundation_checksum(), (foundation ^ checksums) + 428);

    ASSERT_TRUE(tag_files_open(false, nullptr, 0, 0, 0));
    EXPECT_EQ(tag_files_get_patch_version(), 0);
    EXPECT_EQ(tag_file_open(STLI, make_tag("ptch")), NONE) << "patch version 0 opens no patch";
    EXPECT_EQ(tag_files_get_foundation_checksum(), foundation + 428);
}

TEST_F(tag_files, the_local_tag_loader_keeps_only_sound_tag_files)
{
    // One file for the loader. spoil changes a sound header before it is written; the lambdas in
    // the table capture nothing and so convert to plain function pointers.
    struct loader_case {
        const char *file_name;
        tag subgroup_tag;
        void (*spoil)(tag_header *header);
        bool kept;
    };
    // Each rejected row departs from a sound file in one point only, so a row that is wrongly kept
    // names the check that failed. The pair with foundation index 4 and 5 marks the limit: five
    // foundation files make 4 the last valid index.
    const loader_case cases[] = {
        {"sound", make_tag("good"), [](tag_header *) {}, true},
        {"bad signature", make_tag("bsig"), [](tag_header *header) { header->signature = make_tag("wdx1"); }, false},
        {"wrong group", make_tag("grou"), [](tag_header *header) { header->group_tag = STLI; }, false},
        {"offset 48", make_tag("offs"), [](tag_header *header) { header->offset = 48; }, false},
        {"owned", make_tag("ownr"), [](tag_header *header) { header->owner_index = 0; }, false},
        {"foundation type", make_tag("type"), [](tag_header *header) { header->type = _tag_file_type_foundation; },
            false},
        {"foundation 5", make_tag("fnd5"), [](tag_header *header) { header->foundation_tag_file_index = 5; }, false},
        {"foundation 4", make_tag("fnd4"), [](tag_header *header) { header->foundation_tag_file_index = 4; }, true},
        {"needs a:fix", make_tag("name"), [](tag_header *) {}, false},
        {".hidden", make_tag("hide"), [](tag_header *) {}, false},
    };
    for (const loader_case &row : cases) {
        tag_header header = local_header(TEXT, row.subgroup_tag);
        row.spoil(&header);
        write_local_tag("local/text", row.file_name, header, "data");
    }
    // These 22 bytes are fewer than the 64 of a header. The file has no subgroup to look up, so
    // only the final count of the test can show that it was skipped.
    test::write_file("local/text/short", "too short for a header");
    open_system();

    for (const loader_case &row : cases) {
        int32_t tag_index = tag_file_open(TEXT, row.subgroup_tag);
        EXPECT_EQ(tag_index != NONE, row.kept) << row.file_name;
        if (tag_index != NONE) {
            EXPECT_STREQ(tag_file_name_get(tag_index), row.file_name) << "the file names the tag";
            // The header says 0, as local_header leaves it; the 4 is the length of "data", the
            // part of the file behind the header.
            EXPECT_EQ(tag_file_get_header_data_size(tag_index), 4) << "the size is the file's";
        }
    }
    EXPECT_EQ(tag_file_count_subgroup_headers(TEXT), 2);
}

TEST_F(tag_files, saved_games_with_a_taken_subgroup_are_renumbered_and_long_names_remembered)
{
    const std::string long_name = "A saved game whose name is longer than a tag name";
    write_local_tag("saved games", "first", local_header(SAVE, make_tag("sav1")), "1");
    write_local_tag("saved games", long_name, local_header(SAVE, make_tag("sav1")), "2");
    open_system();

    int32_t tag_indexes[MAXIMUM_TAG_INDEXES];
    ASSERT_EQ(tag_file_get_headers(SAVE, tag_indexes), 2);
    // Both files claim 'sav1', and the one that finds it taken gets a neighbouring value. The
    // listing comes in ascending order of subgroup, so the second entry is exactly one higher than
    // the first.
    EXPECT_EQ(tag_file_get_header_subgroup(tag_indexes[0]) + 1, tag_file_get_header_subgroup(tag_indexes[1]));
    // The order in which a folder is read is not fixed, so either file may have kept its subgroup.
    // The full file name tells which entry is the long one.
    int32_t long_tag = tag_file_full_filename_get(tag_indexes[0]) == long_name ? tag_indexes[0] : tag_indexes[1];
    EXPECT_EQ(std::string(tag_file_name_get(long_tag)), long_name.substr(0, TAG_NAME_LENGTH));
    EXPECT_EQ(tag_file_full_filename_get(long_tag), long_name);
    // The 49 characters of the file name don't fit into the header. A path built from the
    // shortened name would lead to no file, so this read works only through the full name kept
    // beside the header.
    EXPECT_EQ(tag_data(long_tag), "2") << "read through the remembered file name";
}

TEST_F(tag_files, without_the_foundation_files_the_program_ends_with_its_message)
{
    mkdir("tags", 0755);
    write_monolithic("tags", "small install", _tag_file_type_foundation, 0, {});
    test::log_capture log;
    // A missing foundation file ends the process, which would take the test runner with it, so the
    // call is made in a child. One of the five files is present, to show that a partial set is not
    // enough.
    test::child_result child = test::run_in_child([] {
        // Without DISPLAY the child can't reach an X server, so the message can't end up waiting
        // in a window for someone to close it.
        unsetenv("DISPLAY");
        tag_files_initialize();
        tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
    });
    ASSERT_TRUE(child.exited) << child.output;
    // An exit code of -1 also arrives as 255, because only the low eight bits are handed to the
    // parent.
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_TRUE(log.contains("Could not find all the foundation files. Insert your CD or do a full install.\n"))
        << log.text();
}

std::string tag_to_text(tag t)
{
    return std::string(tag_to_string(t));
}

TEST_F(tag_files, new_local_tags_take_their_subgroup_from_their_name)
{
    open_system();
    struct name_case {
        const char *name;
        const char *subgroup_tag;
    };
    // The subgroup takes two letters from the first of several words and one from each that
    // follows: "The Great Battle" gives th, g, b. Brackets are skipped and a hyphen parts words,
    // so "(one) two-three" gives on, t, t. A single word gives up to four letters, filled up with
    // spaces. Rows run in order, and the second depends on the first having taken its subgroup.
    const name_case cases[] = {
        {"The Great Battle", "thgb"},
        {"The Great Bay", "thgc"}, // 'thgb' is taken
        {"Fort", "fort"},
        {"x", "x   "},
        {"(one) two-three", "ontt"},
    };
    for (const name_case &row : cases) {
        int32_t tag_index = tag_file_new(TEXT, row.name, 1);
        ASSERT_NE(tag_index, NONE) << row.name;
        EXPECT_EQ(tag_to_text(tag_file_get_header_subgroup(tag_index)), row.subgroup_tag) << row.name;
        EXPECT_TRUE(test::file_exists(std::string("local/text/") + row.name));
    }
    // Names with no letter or digit leave nothing to build a subgroup or a usable file name from.
    // The random variant needs no letters for its subgroup but refuses them all the same.
    for (const char *name : {". . .", "", " "}) {
        EXPECT_EQ(tag_file_new(TEXT, name, 1), NONE) << '"' << name << '"';
        EXPECT_EQ(tag_file_new_with_random_subgroup_tag(TEXT, name, 1), NONE) << '"' << name << '"';
    }
}

TEST_F(tag_files, a_new_tag_of_a_taken_name_replaces_it_under_its_subgroup)
{
    open_system();
    int32_t first = tag_file_new(PREF, "game 2", 1);
    ASSERT_NE(first, NONE);
    tag subgroup_tag = tag_file_get_header_subgroup(first);
    // The index goes in by pointer because a write can move the tag to a new header, as happens
    // when a monolithic tag is written and gets a local copy.
    ASSERT_TRUE(tag_file_write(&first, 0, 5, "first"));

    int32_t second = tag_file_new(PREF, "game 2", 1);
    ASSERT_NE(second, NONE);
    EXPECT_EQ(get_tag_header(first), nullptr);
    // The subgroup survives the replacement, so whoever refers to the tag by group and subgroup
    // finds the new one, while the old index no longer leads to a header.
    EXPECT_EQ(tag_file_get_header_subgroup(second), subgroup_tag);
    EXPECT_EQ(tag_file_get_header_data_size(second), 0);
    // 64 bytes is the header alone: the five bytes written to the first tag are gone.
    EXPECT_EQ(test::read_file("preferences/game 2").size(), 64u) << "the file was made anew";
    EXPECT_EQ(tag_file_count_subgroup_headers(PREF), 1);
}

TEST_F(tag_files, random_subgroup_tags_are_printable_and_unused)
{
    open_system();
    int32_t first = tag_file_new_with_random_subgroup_tag(SAVE, "film", 3);
    int32_t second = tag_file_new_with_random_subgroup_tag(SAVE, "another film", 3);
    ASSERT_NE(first, NONE);
    ASSERT_NE(second, NONE);
    EXPECT_NE(tag_file_get_header_subgroup(first), tag_file_get_header_subgroup(second));
    // The limits are the space, 32, and the last printable ASCII character, 126.
    for (char c : tag_to_text(tag_file_get_header_subgroup(first))) EXPECT_TRUE(c >= 32 && c < 127);
    EXPECT_TRUE(test::file_exists("saved games/film"));
}

TEST_F(tag_files, a_random_subgroup_tag_of_a_taken_name_takes_over_its_file)
{
    open_system();
    int32_t first = tag_file_new_with_random_subgroup_tag(SAVE, "film", 3);
    ASSERT_TRUE(tag_file_write(&first, 0, 5, "first"));
    int32_t second = tag_file_new_with_random_subgroup_tag(SAVE, "film", 3);
    ASSERT_NE(second, NONE);
    ASSERT_TRUE(tag_file_write(&second, 0, 6, "second"));

    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = SAVE;
    strlcpy(filter.name, "film", sizeof(filter.name));
    // The second tag has a different random subgroup but the same file. If the first header had
    // stayed registered, two headers would share one file and the count would be 2.
    EXPECT_EQ(tag_file_enumerate(&filter, nullptr, -1), 1) << "one file, one header";
    EXPECT_EQ(tag_data(second), "second");
}

TEST_F(tag_files, a_written_local_tag_is_read_back_from_its_file_after_a_reload)
{
    open_system();
    int32_t tag_index = tag_file_new(TEXT, "notes", 7);
    ASSERT_TRUE(tag_file_write(&tag_index, 0, 5, "hello"));
    // Writing at offset 5, the current end, makes the tag grow to 5 + 6 = 11 bytes, which is why
    // the records go to offset 11 next.
    ASSERT_TRUE(tag_file_write(&tag_index, 5, 6, " world"));
    EXPECT_EQ(tag_data(tag_index), "hello world");

    uint32_t records[2] = {0x01020304u, 0x0A0B0C0Du};
    // Describes one record as a single four-byte value. The call below writes two records of four
    // bytes each, so the tag ends at 11 + 8 = 19 bytes.
    const byte_swap_code codes[] = {_begin_bs_array, 1, _4byte, _end_bs_array};
    ASSERT_TRUE(tag_file_write_byte_swapped(&tag_index, 11, 4, 2, records, codes));
    EXPECT_EQ(records[0], 0x01020304u) << "the caller's records are converted back";
    EXPECT_TRUE(tag_file_set_header_user_data(&tag_index, 99));

    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_local));
    // The rescan builds the local headers anew from the folders, so the tag is looked up again
    // instead of using the old index. The subgroup is the first four letters of "notes".
    int32_t reloaded = tag_file_open(TEXT, make_tag("note"));
    ASSERT_NE(reloaded, NONE);
    // The records lie in the file with the highest byte first, whatever the order of the machine.
    // The version and user data checked below can only have come from the header on disk.
    EXPECT_EQ(tag_data(reloaded), std::string("hello world\x01\x02\x03\x04\x0A\x0B\x0C\x0D", 19));
    EXPECT_EQ(tag_file_get_header_version(reloaded), 7);
    EXPECT_EQ(tag_file_get_header_user_data(reloaded), 99u);
}

TEST_F(tag_files, writing_a_foundation_tag_makes_a_local_copy_whose_deletion_reveals_the_original)
{
    open_system({{STLI, make_tag("strs"), "strings", "foundation data"}});
    int32_t original = tag_file_open(STLI, make_tag("strs"));
    int32_t tag_index = original;
    ASSERT_FALSE(tag_file_delete(tag_index)) << "a monolithic tag is not deleted";

    ASSERT_TRUE(tag_file_write(&tag_index, 0, 5, "local"));
    EXPECT_NE(tag_index, original);
    EXPECT_EQ(tag_file_get_tag_file_type(tag_index), _tag_file_type_local);
    EXPECT_EQ(tag_file_get_header_subgroup(tag_index), make_tag("strs"));
    EXPECT_EQ(tag_file_open(STLI, make_tag("strs")), tag_index);
    // The copy starts with all the data of the original and the write then covers only its first
    // five bytes: "found" becomes "local" and "ation data" remains.
    EXPECT_EQ(tag_data(tag_index), "localation data");
    // The null buffer is harmless only because the read has to be refused before any byte is
    // copied.
    EXPECT_FALSE(tag_file_read(original, 0, 1, nullptr)) << "the shadowed original is not read";
    EXPECT_TRUE(test::file_exists("local/string lists/strings"));

    ASSERT_TRUE(tag_file_delete(tag_index));
    EXPECT_FALSE(test::file_exists("local/string lists/strings"));
    // The original header stayed registered under its old index the whole time; deleting the local
    // copy only makes it visible again.
    EXPECT_EQ(tag_file_open(STLI, make_tag("strs")), original);
    EXPECT_EQ(tag_data(original), "foundation data");
    EXPECT_FALSE(tag_file_delete(tag_index)) << "a deleted index is refused";
}

TEST_F(tag_files, renaming_moves_the_file_and_refuses_a_taken_name)
{
    open_system();
    int32_t tag_index = tag_file_new(TEXT, "old name", 1);
    int32_t other = tag_file_new(TEXT, "other", 1);
    ASSERT_TRUE(tag_file_write(&tag_index, 0, 4, "kept"));

    ASSERT_TRUE(tag_file_name_set(&tag_index, "new name"));
    EXPECT_STREQ(tag_file_name_get(tag_index), "new name");
    EXPECT_FALSE(test::file_exists("local/text/old name"));
    EXPECT_EQ(tag_data(tag_index), "kept");

    struct rename_case {
        const char *name;
        bool renamed;
    };
    // The rows run in order on the same tag. The first two must leave it as "new name"; the third
    // has its colon replaced by an underscore and then goes through as "new_ name".
    const rename_case cases[] = {
        {"NEW NAME", false},                   // its own name in other case
        {"Other", false}, {"new: name", true}, // made valid first
    };
    for (const rename_case &row : cases) EXPECT_EQ(tag_file_name_set(&tag_index, row.name), row.renamed) << row.name;
    EXPECT_STREQ(tag_file_name_get(tag_index), "new_ name");
    EXPECT_TRUE(test::file_exists("local/text/new_ name"));
    EXPECT_STREQ(tag_file_name_get(other), "other");
}

TEST_F(tag_files, enumeration_stops_at_its_maximum_with_or_without_a_list)
{
    open_system();
    for (const char *name : {"a", "b", "c", "d", "e"}) ASSERT_NE(tag_file_new(TEXT, name, 1), NONE);
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = TEXT;
    // Filled with NONE so that a slot written past the maximum of 2 would show.
    int32_t tag_indexes[5] = {NONE, NONE, NONE, NONE, NONE};

    EXPECT_EQ(tag_file_enumerate(&filter, tag_indexes, 2), 2);
    EXPECT_EQ(tag_indexes[2], NONE) << "nothing is stored past the maximum";
    EXPECT_EQ(tag_file_enumerate(&filter, nullptr, 2), 2);
    EXPECT_EQ(tag_file_enumerate(&filter, nullptr, NONE), 5);
    EXPECT_EQ(tag_file_enumerate(&filter, tag_indexes, NONE), 5);
    // TAG_NONE lifts the limit to one group. The result is still 5 because the foundation files
    // were written without tags.
    filter.group_tag = TAG_NONE;
    EXPECT_EQ(tag_file_enumerate(&filter, nullptr, NONE), 5) << "the whole registry";
    // The name is matched without regard to case: "C" finds "c". The group is still TAG_NONE here,
    // so the name alone picks the tag.
    strlcpy(filter.name, "C", sizeof(filter.name));
    EXPECT_EQ(tag_file_enumerate(&filter, tag_indexes, NONE), 1);
    EXPECT_STREQ(tag_file_name_get(tag_indexes[0]), "c");
    // The position counts within the group in order of subgroup, so 4 is the last of the five. A
    // position outside 0 to 4 gives NONE.
    EXPECT_EQ(tag_file_get_indexed_header(TEXT, 4), tag_file_open(TEXT, make_tag("e   ")));
    EXPECT_EQ(tag_file_get_indexed_header(TEXT, 5), NONE);
    EXPECT_EQ(tag_file_get_indexed_header(TEXT, -1), NONE);
}

// Changes bytes of a file in place, behind the back of the open reference.
void overwrite_file(const char *path, int64_t position, const std::string &bytes)
{
    // Opening for both reading and writing keeps the content; with out alone the file would be cut
    // to nothing. The stream is closed on return, so the new bytes are there for the next read.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(position);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST_F(tag_files, small_reads_ahead_are_served_from_one_window_and_a_large_read_bypasses_it)
{
    std::string data(30000, '\0');
    // Only lower-case letters, so the # signs and digits written to the file later can't be
    // mistaken for old data.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    open_system({{TEXT, make_tag("big_"), "big", data}});
    int32_t tag_index = tag_file_open(TEXT, make_tag("big_"));
    // Where the tag's data begins within the monolithic file. overwrite_file counts from the start
    // of that file, so this is added to each position inside the tag.
    int64_t start = tag_file_get_file_offset(tag_index);
    char small[20];

    ASSERT_TRUE(tag_file_read_ahead(tag_index, 0, 10, small));
    EXPECT_EQ(std::string(small, 10), data.substr(0, 10));
    // What the window already holds is not read again: the change on disk is not seen.
    overwrite_file("tags/small install", start + 30, std::string(20, '#'));
    ASSERT_TRUE(tag_file_read_ahead(tag_index, 30, 20, small));
    EXPECT_EQ(std::string(small, 20), data.substr(30, 20));

    std::string large(20000, '\0');
    // Longer than the window holds, so it goes to the file and sees the changed bytes. It must not
    // refill the window either, or the small read after it would show # signs.
    ASSERT_TRUE(tag_file_read_ahead(tag_index, 0, 20000, large.data()));
    EXPECT_EQ(large.substr(30, 20), std::string(20, '#')) << "read straight from the file";
    ASSERT_TRUE(tag_file_read_ahead(tag_index, 30, 20, small));
    EXPECT_EQ(std::string(small, 20), data.substr(30, 20)) << "the window was left as it was";
    EXPECT_TRUE(tag_file_read(tag_index, 30, 20, small));
    EXPECT_EQ(std::string(small, 20), std::string(20, '#')) << "tag_file_read bypasses the window";

    // A read across the window's end takes the rest from the next window.
    overwrite_file("tags/small install", start + 16380, "0123456789");
    ASSERT_TRUE(tag_file_read_ahead(tag_index, 16370, 20, small));
    // The window covers the first 16384 bytes. The read takes 14 old bytes from 16370 up to there,
    // where the digits 0 to 3 written at 16380 go unseen, then 6 bytes from a freshly read window,
    // which begins with the digit 4.
    EXPECT_EQ(std::string(small, 20), data.substr(16370, 14) + "456789");
    // 29990 + 11 is 30001, one byte more than the tag has. The read is refused as a whole, not
    // shortened.
    EXPECT_FALSE(tag_file_read_ahead(tag_index, 29990, 11, small)) << "past the tag's end";
}

TEST_F(tag_files, modification_dates_come_from_the_local_file_whether_it_is_kept_open_or_not)
{
    open_system({{STLI, make_tag("strs"), "strings", "foundation data"}});
    EXPECT_EQ(get_tag_modification_date(NONE, nullptr), -1);
    EXPECT_EQ(get_tag_modification_date(tag_file_open(STLI, make_tag("strs")), nullptr), -1);
    EXPECT_STREQ(get_tag_modification_date_string(NONE), "");

    int32_t tag_index = tag_file_new(TEXT, "dated", 1);
    // The new header is to be on disk before the date is set; a write that came later would move
    // the date on again.
    tag_files_flush();
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "local/text/dated", times, 0), 0);
    tm broken_down;
    EXPECT_EQ(get_tag_modification_date(tag_index, &broken_down), 1000000000);
    // This moment falls in September 2001, far enough from the turn of the year for the check to
    // hold in every time zone.
    EXPECT_EQ(broken_down.tm_year, 2001 - 1900);
    char expected[256];
    // Built from the same broken-down time the tag system gave, so the comparison doesn't depend
    // on the time zone of the machine.
    strftime(expected, sizeof(expected), "%b %d, %Y %I:%M %p", &broken_down);
    EXPECT_STREQ(get_tag_modification_date_string(tag_index), expected);

    char byte;
    ASSERT_FALSE(tag_file_read(tag_index, 0, 1, &byte)) << "an empty tag has no byte to read";
    ASSERT_TRUE(tag_file_read(tag_index, 0, 0, &byte)); // keeps the file open
    EXPECT_EQ(get_tag_modification_date(tag_index, nullptr), 1000000000);
}


// The look-up index against the plain walk of the group's list, after every step of a long random run of look-ups,
// closes and reopens, adds with and without a shadow update, deletes, rescans, preferred owners and changes of the
// open set, over few enough subgroups that copies pile up.
TEST_F(tag_files, the_lookup_index_answers_as_the_walk_of_the_group_list)
{
    const tag groups[] = {TEXT, STLI, MESH};
    const tag subgroups[] = {make_tag("aaaa"), make_tag("aaab"), make_tag("bbbb"), make_tag("cccc"), make_tag("dddd"),
        make_tag("eeee")};
    // The first subgroup also has a copy in each plugin, so the random run can stack foundation,
    // plugin and added copies of one tag.
    std::vector<fixture_tag> foundation;
    for (tag subgroup : {subgroups[0], subgroups[1], subgroups[2]}) foundation.push_back({TEXT, subgroup, "f", "f"});
    mkdir("plugins", 0755);
    write_monolithic("plugins", "pack one", _tag_file_type_plugin, 0,
        {{TEXT, subgroups[0], "p", "p"}, {STLI, subgroups[3], "q", "q"}});
    write_monolithic("plugins", "pack two", _tag_file_type_plugin, 0,
        {{TEXT, subgroups[0], "r", "r"}, {TEXT, subgroups[4], "s", "s"}});
    open_system(foundation);

    // The fixed seed gives the generator the same numbers on each run, so a failure comes back at
    // the same step of the same build.
    std::mt19937 random(1313);
    auto pick = [&](size_t count) { return size_t(random() % count); };
    // Indexes of headers put in directly by the add step. They are forgotten when a rescan
    // replaces the registry, but not when the open set changes, so some may be stale by the time
    // they are deleted.
    std::vector<int32_t> added;
    // Compares both look-ups for all 18 pairs of group and subgroup, including those without a
    // tag, where both must give NONE. An ASSERT in a lambda leaves only the lambda, so the loop
    // has to check for a failure itself.
    auto compare_all = [&](int step, const char *what) {
        for (tag group : groups) {
            for (tag subgroup : subgroups) {
                ASSERT_EQ(tag_file_open(group, subgroup), tag_file_open_by_scanning(group, subgroup))
                    << "step " << step << " (" << what << "), " << tag_to_text(group) << " " << tag_to_text(subgroup);
            }
        }
    };
    for (int step = 0; step < 3000; ++step) {
        const char *what = "";
        switch (pick(8)) {
        case 0: what = "look-ups"; break;
        case 1:
            what = "close and reopen";
            tag_files_close();
            added.clear();
            ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
            break;
        case 2:
        case 3: {
            what = "add";
            tag_header header = local_header(groups[pick(3)], subgroups[pick(6)]);
            strlcpy(header.name, "random", sizeof(header.name));
            // One header in three is a local one; the others pretend to belong to one of the
            // foundation files, 0 to 4.
            header.owner_index = pick(3) == 0 ? int8_t(NONE) : int8_t(pick(NUMBER_OF_FOUNDATION_TAG_FILES));
            // Half of the adds skip the shadow update. The visible copy may then be out of date,
            // but the index and the walk must still agree on it.
            int32_t tag_index = add_tag_header(&header, pick(2) == 0);
            if (tag_index != NONE) added.push_back(tag_index);
            break;
        }
        case 4:
            what = "delete";
            if (!added.empty()) {
                size_t which = pick(added.size());
                delete_tag_header(added[which]); // a header dropped with its file since is no longer there
                added.erase(added.begin() + ptrdiff_t(which));
            }
            break;
        case 5:
            what = "shadows";
            if (pick(2)) {
                update_shadows_for_all_tags();
            } else {
                // The preferred owner runs from -1 to 4, so it covers both no preference and each
                // foundation file, with or without a copy there.
                update_tag_header_shadows_for_owner_index(groups[pick(3)], subgroups[pick(6)], int16_t(pick(6)) - 1);
            }
            break;
        case 6:
            what = "rescan";
            added.clear();
            ASSERT_TRUE(
                tag_files_open(false, nullptr, 0, NONE, pick(2) ? _tag_files_rescan_local : _tag_files_rescan_all));
            break;
        case 7: {
            what = "change of the open set";
            // The plugin indexes are looked up anew each time instead of being kept across the
            // rescans of other steps.
            int16_t plugins[2] = {test::registered_plugin("pack one"), test::registered_plugin("pack two")};
            int32_t count = int32_t(pick(3));
            // With a count of 1 only the first element is used, so this lets "pack two" be open
            // alone as well.
            if (count == 1 && pick(2)) plugins[0] = plugins[1];
            // The result is not checked: whatever the call makes of the set, the two look-ups have
            // to agree afterwards.
            tag_files_open(false, plugins, count, NONE, 0);
            break;
        }
        }
        compare_all(step, what);
        // Stops at the first step that differs. Going on would repeat the same mismatch for the
        // steps that follow and bury the one that caused it.
        if (HasFatalFailure()) return;
    }
}

} // namespace
} // namespace vesk
