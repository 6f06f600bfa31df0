// plugins_test.cpp: the plugin registry built from a plugins folder, its special plugins and patch filtering, the
// required patch check, and the encoded plugin list read and written.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "interface/plugin_components.h"
#include "support/log_capture.h"
#include "support/plugin_fixtures.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Exercises the plugin code against real files: a test writes small monolithic files into a new
// folder, calls open_system to scan them, then looks entries up by name and compares registry
// fields, return values and visible tag text. Files and chosen component names have to be in place
// before open_system, because the scan reads them there. Each written file carries its own name as
// tag data, so visible_text tells which file currently supplies a tag. The list tests add a second
// path, where encoded output is compared byte for byte with a raw_list built by hand, and decode
// turns the fixed output arrays into comparable values.
constexpr int16_t PSEUDO_PLUGIN_COUNT = 3;

// The tests fill this by position in braces, so the order of the fields matters. For plugin files
// the version value can carry flags instead of a number, as the flag tests below show.
struct plugin_file {
    const char *name;
    int16_t type;
    int16_t version;
    const char *url;
};

// A file in a folder (normally "plugins") holding one text tag whose data is the file's name.
void write_plugin_file(const plugin_file &file, tag subgroup_tag = make_tag("plug"), const char *folder = "plugins")
{
    // The empty braces zero or default whatever is not set below, so two files differ only in the
    // values given here.
    content_monolithic_file contents = {};
    contents.type = file.type;
    contents.version = file.version;
    contents.url = file.url;
    // The data is stored without a terminating zero, so what visible_text returns compares equal
    // to the plain name.
    std::string text = file.name;
    contents.tags.push_back(
        make_content_tag(TEXT_GROUP_TAG, subgroup_tag, file.name, std::vector<byte>(text.begin(), text.end())));
    file_reference reference = content_file_reference(folder, file.name);
    // A fatal assertion in a helper returns from the helper only. The calling test is marked
    // failed but runs on.
    ASSERT_TRUE(write_content_monolithic_file(&reference, contents)) << file.name;
}


std::string visible_text(tag subgroup_tag)
{
    // The lookup goes by group and subgroup, not by file, so with several open files holding the
    // same tag the result shows which one takes precedence. The two marker strings keep an absent
    // tag and a failed read apart in a failure message.
    int32_t tag_index = tag_file_open(TEXT_GROUP_TAG, subgroup_tag);
    int32_t size = tag_file_get_header_data_size(tag_index);
    if (tag_index == NONE || size < 0) return "<no tag>";
    std::string data(size_t(size), '\0');
    return tag_file_read(tag_index, 0, size, data.data()) ? data : "<unreadable>";
}

// A game folder with the foundation files, the six required files and what a test adds, opened as at start-up.
class plugins : public ::testing::Test {
protected:
    // The folder member is constructed before SetUp runs, and the relative paths below depend on
    // the working folder. mkdir fails on an existing folder, so the tests cannot share one.
    void SetUp() override
    {
        test::started_log_path();
        ASSERT_EQ(mkdir("tags", 0755), 0);
        ASSERT_EQ(mkdir("plugins", 0755), 0);
        ASSERT_TRUE(write_foundation_files());
        ASSERT_TRUE(write_required_patch_files());
        // The component table is global and outlives a fixture object, so a name chosen by one
        // test would carry over into the next. It is cleared here and again in TearDown.
        for (plugin_component &component : plugin_components) component.chosen_plugin[0] = 0;
    }
    void TearDown() override
    {
        // The files are closed while the folder still exists, since members are destroyed after
        // TearDown. Some tests have already closed them by this point, so a second close in a row
        // has to be harmless.
        tag_files_close();
        for (plugin_component &component : plugin_components) component.chosen_plugin[0] = 0;
    }

    // This is not part of SetUp because tests first add or remove files. The rescan flag makes the
    // open read the folders again, which lets a test close, change a file and call this once more.
    void open_system()
    {
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
    }

    // Being a member ties the folder's lifetime to the test: it is there before SetUp and goes
    // after TearDown.
    test::temporary_working_folder folder;
};

TEST_F(plugins, the_generated_required_files_are_the_ones_the_table_names)
{
    // Checksums are read from the scanned headers, so a change in how the writer lays out the
    // required files shows up here as a mismatch with the table.
    open_system();
    int16_t count;
    cached_monolithic_file *const *known = get_cached_monolithic_files(&count);
    for (const required_patch_info &patch : required_patches) {
        const cached_monolithic_file *file = nullptr;
        for (int16_t i = 0; i < count; ++i) {
            if (!strcmp(known[i]->header.name, patch.file_name)) file = known[i];
        }
        // The assertion is fatal because the next two lines dereference the pointer.
        ASSERT_NE(file, nullptr) << patch.file_name;
        EXPECT_EQ(file->header.checksum, patch.checksum) << patch.file_name << ": the table must follow the writer";
        EXPECT_EQ(file->header.type, patch.type) << patch.file_name;
    }
    EXPECT_TRUE(tag_files_required_patches_present());
}

TEST_F(plugins, each_missing_or_changed_required_file_fails_the_check)
{
    for (const required_patch_info &patch : required_patches) {
        SCOPED_TRACE(patch.file_name);
        // Writing the whole set again undoes the damage of the previous round, so exactly one
        // required file is wrong at a time.
        ASSERT_TRUE(write_required_patch_files());
        ASSERT_EQ(unlink((std::string("plugins/") + patch.file_name).c_str()), 0);
        open_system();
        EXPECT_FALSE(tag_files_required_patches_present()) << "removed";
        tag_files_close();

        // The same name and type with other content is another file.
        write_plugin_file({patch.file_name, patch.type, 2, ""});
        open_system();
        EXPECT_FALSE(tag_files_required_patches_present()) << "changed";
        tag_files_close();
    }
    // The closing positive check shows that the failures came from the damaged files and not from
    // opening the system repeatedly.
    ASSERT_TRUE(write_required_patch_files());
    open_system();
    EXPECT_TRUE(tag_files_required_patches_present());
}

TEST_F(plugins, the_registry_holds_the_pseudo_plugins_then_the_plugin_files_in_name_order)
{
    write_plugin_file({"Map Pack", _tag_file_type_plugin, 0, "http://maps.invalid"});
    write_plugin_file({"Add-on", _tag_file_type_add_on, 1, ""});
    write_plugin_file({"Lobby", _tag_file_type_metaserver, 0, ""});
    write_plugin_file({"Stray Plugin", _tag_file_type_plugin, 0, ""}, make_tag("plug"), "tags"); // not in "plugins"
    open_system();

    // The nine are the three files written to "plugins" above plus the six required ones, which
    // gives 12 entries with the pseudo plugins. The file in "tags" must not add a thirteenth.
    ASSERT_EQ(tag_file_get_plugin_count(), PSEUDO_PLUGIN_COUNT + 9);
    for (int16_t i = 0; i < PSEUDO_PLUGIN_COUNT; ++i) {
        const plugin_datum *pseudo = get_plugin_data(i);
        EXPECT_EQ(pseudo->type, _tag_file_type_gameplay_version_plugin);
        EXPECT_TRUE(pseudo->hidden);
        // Pseudo plugins have no file behind them, so their index must not be used to subscript
        // the known files.
        EXPECT_EQ(pseudo->cached_mono_index, NONE);
    }
    // "Vesk I Compatibility" precedes "Vesk II Interface" because the first difference is a space
    // against an "I", and the space sorts lower.
    const char *const expected[] = {"Add-on", "Lobby", "Map Pack", "Vesk I Compatibility", "Vesk II Interface",
        "Vesk II Patch 2", "Vesk II Patch 3", "Vesk II Patch 4", "Vesk II Patch 5"};
    int16_t count;
    cached_monolithic_file *const *known = get_cached_monolithic_files(&count);
    for (int16_t i = 0; i < 9; ++i) {
        const plugin_datum *plugin = get_plugin_data(int16_t(PSEUDO_PLUGIN_COUNT + i));
        EXPECT_STREQ(plugin->name, expected[i]);
        // This guards the subscript on the next line, which NONE would take outside the array.
        ASSERT_GE(plugin->cached_mono_index, 0);
        const cached_monolithic_file *mono = known[plugin->cached_mono_index];
        EXPECT_STREQ(mono->header.name, plugin->name);
        EXPECT_EQ(mono->plugin_index, PSEUDO_PLUGIN_COUNT + i) << "the known file is marked with its entry";
        EXPECT_EQ(plugin->checksum, mono->header.checksum);
    }
    const plugin_datum *pack = get_plugin_data(test::registered_plugin("Map Pack"));
    EXPECT_STREQ(pack->url, "http://maps.invalid");
    EXPECT_FALSE(pack->hidden);
    // The count is one past the last valid index. The pointer lookup answers it with null and the
    // copying lookup below with false.
    EXPECT_EQ(get_plugin_data(tag_file_get_plugin_count()), nullptr);
    plugin_datum copy;
    EXPECT_TRUE(tag_file_indexed_plugin_get(test::registered_plugin("Add-on"), &copy));
    EXPECT_EQ(copy.version, 1);
    EXPECT_FALSE(tag_file_indexed_plugin_get(tag_file_get_plugin_count(), &copy));
}

TEST_F(plugins, the_special_plugins_are_found_and_installation_data_is_hidden)
{
    write_plugin_file(
        {KRV_PLUGIN_OLDER_NAME, _tag_file_type_plugin, _plugin_load_order_reversed_flag, MAINTAINERS_WEB_ADDRESS});
    write_plugin_file({"Skin", _tag_file_type_interface, 0, ""});
    write_plugin_file({"Other Skin", _tag_file_type_interface, 0, ""});
    // The name has to be chosen before the open, which resolves it to a registry index. The limit
    // of 32 includes the terminating zero.
    strlcpy(plugin_components[_interface_plugin_component].chosen_plugin, "Skin", 32);
    open_system();

    int16_t krv = test::registered_plugin(KRV_PLUGIN_NAME);
    EXPECT_EQ(get_krv_plugin_index(), krv);
    EXPECT_EQ(get_special_plugin_index(_krv_plugin), krv);
    EXPECT_EQ(get_special_plugin_index(_default_interface_plugin), test::registered_plugin("Vesk II Interface"));
    EXPECT_EQ(get_special_plugin_index(_interface_component_plugin), test::registered_plugin("Skin"));
    // No metaserver name was chosen in the fixture, so this component has no index although the
    // interface one does.
    EXPECT_EQ(get_special_plugin_index(_metaserver_component_plugin), NONE);
    for (const char *name : {KRV_PLUGIN_NAME, KRV_PLUGIN_OLDER_NAME}) {
        const plugin_datum *plugin = get_plugin_data(test::registered_plugin(name));
        EXPECT_TRUE(plugin->hidden) << name;
        EXPECT_EQ(plugin->version, 0) << name << ": its flags are not a plugin's";
        EXPECT_TRUE(is_krv_plugin_name(name));
    }
    // Only the case of the letters is wrong here. List decoding ignores case, but this check does
    // not.
    EXPECT_FALSE(is_krv_plugin_name("vesk i compatibility")) << "exactly";

    // The special index is held separately from the chosen name, so after changing the name the
    // indices are updated before they are read. No reopening of the files is needed.
    strlcpy(plugin_components[_interface_plugin_component].chosen_plugin, "Other Skin", 32);
    update_component_plugin_indices();
    EXPECT_EQ(get_special_plugin_index(_interface_component_plugin), test::registered_plugin("Other Skin"));
}

TEST_F(plugins, only_true_installation_data_and_address_urls_lose_their_flags)
{
    // The file is what goes to disk; version and hidden are what the registry entry should hold
    // after the scan.
    struct flag_case {
        plugin_file file;
        int16_t version;
        bool hidden;
    };
    // A url that is an address or empty clears the 4 in a plugin's version and keeps the rest: 5
    // becomes 1 and 4 becomes 0. A url naming a plugin, such as "Map Pack", leaves 4 as it is. The
    // first row has the maintainers' address but a different name, so it stays visible with its 3.
    const flag_case cases[] = {
        {{"Vesk I Compatibility Old", _tag_file_type_plugin, 3, MAINTAINERS_WEB_ADDRESS}, 3, false},
        {{"Needs Address", _tag_file_type_plugin, 5, "www.maps.invalid"}, 1, false},
        {{"Needs Empty", _tag_file_type_plugin, 4, ""}, 0, false},
        {{"Needs Pack", _tag_file_type_plugin, 4, "Map Pack"}, 4, false},
        {{"Needs Net", _tag_file_type_add_on, 4, "maps.net"}, 4, false}, // only plugins carry plugin flags
    };
    for (const flag_case &row : cases) write_plugin_file(row.file);
    open_system();
    for (const flag_case &row : cases) {
        const plugin_datum *plugin = get_plugin_data(test::registered_plugin(row.file.name));
        ASSERT_NE(plugin, nullptr) << row.file.name;
        EXPECT_EQ(plugin->version, row.version) << row.file.name;
        EXPECT_EQ(bool(plugin->hidden), row.hidden) << row.file.name;
    }
}

TEST_F(plugins, a_patch_outside_the_table_is_ignored_with_its_log_line)
{
    write_plugin_file({"Extra Patch", _tag_file_type_patch, 6, ""}, REQUIRED_PATCH_LEVEL_SUBGROUP_TAG);
    // The capture has to exist before the open, because the line is logged during the scan.
    test::log_capture log;
    open_system();
    EXPECT_TRUE(log.contains("INFO: ignoring non-required patch file 'Extra Patch'\n")) << log.text();
    EXPECT_EQ(test::registered_plugin("Extra Patch"), NONE);
    // Three pseudo plugins and six required files make 9, so the ignored patch leaves no empty
    // slot behind.
    EXPECT_EQ(tag_file_get_plugin_count(), PSEUDO_PLUGIN_COUNT + 6) << "the registry stays dense";
    int16_t count;
    cached_monolithic_file *const *known = get_cached_monolithic_files(&count);
    for (int16_t i = 0; i < count; ++i) {
        // The file may still be among the known ones, but it must not point at a registry entry.
        if (!strcmp(known[i]->header.name, "Extra Patch")) {
            EXPECT_EQ(known[i]->plugin_index, NONE);
        }
    }
    // Version 6 follows 5 without a gap, so the version order alone would let it open. Only its
    // absence from the table keeps it out.
    EXPECT_EQ(tag_files_get_patch_version(), 5) << "its version 6 is never opened";
    EXPECT_EQ(visible_text(REQUIRED_PATCH_LEVEL_SUBGROUP_TAG), "Vesk II Patch 5\n");
}

TEST_F(plugins, patches_open_in_version_order_up_to_the_first_gap)
{
    // A null removed name leaves the set complete. The visible text ends in a newline because the
    // required files come from their own writer, not from write_plugin_file.
    struct gap_case {
        const char *removed;
        uint16_t patch_version;
        const char *visible;
    };
    // With patch 4 gone, 2 and 3 open and 5 stays closed behind the gap, giving version 3. With
    // patch 2 gone nothing can follow the base version 1, so no patch tag is visible although 3 to
    // 5 are on disk.
    const gap_case cases[] = {
        {nullptr, 5, "Vesk II Patch 5\n"},
        {"Vesk II Patch 4", 3, "Vesk II Patch 3\n"}, // patches 2, 3 and 5
        {"Vesk II Patch 2", 1, "<no tag>"},
    };
    for (const gap_case &row : cases) {
        SCOPED_TRACE(row.removed ? row.removed : "all");
        // This brings back the file that the previous row removed.
        ASSERT_TRUE(write_required_patch_files());
        if (row.removed) {
            ASSERT_EQ(unlink((std::string("plugins/") + row.removed).c_str()), 0);
        }
        open_system();
        EXPECT_EQ(tag_files_get_patch_version(), row.patch_version);
        EXPECT_EQ(visible_text(REQUIRED_PATCH_LEVEL_SUBGROUP_TAG), row.visible);
        tag_files_close();
    }
}

/* ---------- the encoded plugin list */

std::vector<byte> encoded(const std::vector<int16_t> &plugin_indexes, int32_t *used = nullptr)
{
    // The buffer starts as 0xAA so that bytes the encoder leaves untouched stand out from zeros it
    // wrote.
    std::vector<byte> buffer(MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE, 0xAA);
    int32_t size = tag_file_plugins_encode(plugin_indexes.data(), int16_t(plugin_indexes.size()), buffer.data());
    if (used) *used = size;
    return buffer;
}

// A list written by hand, as another program or a damaged film might send it.
struct raw_list {
    std::vector<byte> bytes;
    // The count goes in high byte first: 3 becomes 00 03 and -1 becomes FF FF. It is not tied to
    // the number of entries added, which lets tests build lists that promise too much.
    explicit raw_list(int16_t count) { bytes = {byte(uint16_t(count) >> 8), byte(count)}; }
    // An entry is four checksum bytes, highest first, then the name and the url, each ended by a
    // zero byte. "Map Pack" with an empty url takes 4 + 9 + 1 = 14 bytes. Returning the object
    // allows calls to be chained.
    raw_list &entry(uint32_t checksum, const std::string &name, const std::string &url)
    {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(byte(checksum >> shift));
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), url.begin(), url.end());
        bytes.push_back(0);
        return *this;
    }
    std::vector<byte> buffer() const
    {
        // Padding is applied to a copy, so bytes keeps its true length for comparison with the
        // size the encoder reports.
        std::vector<byte> buffer = bytes;
        buffer.resize(MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE, 0);
        return buffer;
    }
};

struct decoded_list {
    bool all_found;
    std::vector<int16_t> indexes;
    std::string error_text;
};

decoded_list decode(const std::vector<byte> &buffer)
{
    int16_t indexes[MAXIMUM_ENCODED_PLUGINS];
    // Starting from 99 keeps a count the decoder never set from passing as an empty list.
    int16_t count = 99;
    char error_text[MISSING_PLUGINS_TEXT_SIZE];
    bool all_found = tag_file_plugins_decode(indexes, &count, buffer.data(), error_text);
    // Building a string from error_text relies on the decoder terminating it on success as well,
    // where it is expected to be empty.
    return {all_found, std::vector<int16_t>(indexes, indexes + count), error_text};
}

TEST_F(plugins, a_list_is_written_big_endian_without_padding_and_reads_back)
{
    write_plugin_file({"Map Pack", _tag_file_type_plugin, 0, "maps.invalid"});
    // The separate subgroup matters: an add-on holding "plug" would stay visible after the plugins
    // are closed and spoil the last check.
    write_plugin_file({"Add-on", _tag_file_type_add_on, 1, ""}, make_tag("addo")); // add-ons are always open
    open_system();
    int16_t pack = test::registered_plugin("Map Pack");
    int16_t add_on = test::registered_plugin("Add-on");
    uint32_t checksum = get_plugin_data(pack)->checksum;

    int32_t used;
    std::vector<byte> buffer = encoded({pack, add_on, get_krv_plugin_index()}, &used);
    raw_list expected(3);
    expected.entry(checksum, "Map Pack", "maps.invalid")
        .entry(get_plugin_data(add_on)->checksum, "Add-on", "")
        .entry(get_plugin_data(get_krv_plugin_index())->checksum, KRV_PLUGIN_NAME, MAINTAINERS_WEB_ADDRESS);
    // The first two entries take 4 + 9 + 13 = 26 and 4 + 7 + 1 = 12 bytes. Since the buffer was
    // prefilled, equality also proves that the encoder clears the tail.
    EXPECT_EQ(buffer, expected.buffer()) << "every unused byte is zero";
    EXPECT_EQ(used, int32_t(expected.bytes.size()));

    decoded_list list = decode(buffer);
    EXPECT_TRUE(list.all_found);
    EXPECT_EQ(list.indexes, (std::vector<int16_t>{pack, add_on, get_krv_plugin_index()})) << "in load order";
    EXPECT_EQ(list.error_text, "");

    // The active set follows the list.
    ASSERT_TRUE(tag_file_plugins_open(buffer.data(), 0, true));
    EXPECT_EQ(visible_text(make_tag("plug")), "Map Pack");
    // A null list stands for no plugins, so the pack's tag disappears again.
    ASSERT_TRUE(tag_file_plugins_open(nullptr, 0, false));
    EXPECT_EQ(visible_text(make_tag("plug")), "<no tag>");
}

TEST_F(plugins, the_empty_list_is_two_zero_bytes_and_decodes_to_nothing)
{
    open_system();
    int32_t used;
    // The data pointer of an empty vector may be null, so the encoder must not read the indexes
    // when the count is 0.
    std::vector<byte> buffer = encoded({}, &used);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(buffer, std::vector<byte>(MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE, 0));
    decoded_list list = decode(buffer);
    EXPECT_TRUE(list.all_found);
    EXPECT_TRUE(list.indexes.empty());
}

TEST_F(plugins, a_count_outside_the_limit_is_refused_by_every_decoder)
{
    write_plugin_file({"Map Pack", _tag_file_type_plugin, 0, ""});
    open_system();
    int16_t pack = test::registered_plugin("Map Pack");
    // 17 is too many and -1 is read back from FF FF, which covers both ends of the range.
    for (int16_t count : {int16_t(17), int16_t(-1)}) {
        raw_list list(count);
        // The entries themselves are valid and installed, so only the count can be the reason for
        // refusal.
        for (int i = 0; i < 3; ++i) list.entry(get_plugin_data(pack)->checksum, "Map Pack", "");
        decoded_list result = decode(list.buffer());
        EXPECT_FALSE(result.all_found) << count;
        EXPECT_TRUE(result.indexes.empty()) << count;
        missing_plugin_info missing[4];
        EXPECT_EQ(tag_file_plugins_decode_missing(list.buffer().data(), MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE, missing, 4),
            0);

        // Opening still succeeds with a refused list. It just activates no plugin from it.
        ASSERT_TRUE(tag_file_plugins_open(list.buffer().data(), 0, true));
        EXPECT_EQ(visible_text(make_tag("plug")), "<no tag>") << "the quiet decoder gives nothing either";
    }
}

TEST_F(plugins, a_plugin_is_matched_by_checksum_and_name_without_regard_to_case)
{
    write_plugin_file({"aB", _tag_file_type_plugin, 0, ""});
    open_system();
    int16_t ab = test::registered_plugin("aB");
    uint32_t checksum = get_plugin_data(ab)->checksum;

    struct match_case {
        const char *name;
        uint32_t checksum;
        const char *url;
        bool found;
        const char *error_text;
    };
    const match_case cases[] = {
        {"Ab", checksum, "maps.invalid", true, ""},
        {"Ab", checksum + 1, "maps.invalid", false, "Ab - http://maps.invalid\r"},
        {"Ab", checksum + 1, "http://maps.invalid/ab", false, "Ab - http://maps.invalid/ab\r"},
        {"Abc", checksum, "", false, "Abc - http://<unknown>\r"},
    };
    for (const match_case &row : cases) {
        SCOPED_TRACE(row.name);
        decoded_list list = decode(raw_list(1).entry(row.checksum, row.name, row.url).buffer());
        EXPECT_EQ(list.all_found, row.found);
        EXPECT_EQ(list.indexes, row.found ? std::vector<int16_t>{ab} : std::vector<int16_t>{});
        EXPECT_EQ(list.error_text, row.error_text);
    }

    // Every entry is looked at after a failure, and the missing ones can be listed.
    raw_list mixed(3);
    // The installed plugin sits between two missing ones, so a decoder that stopped at the first
    // failure would lose both it and "Also Gone".
    mixed.entry(7, "Gone", "gone.invalid").entry(checksum, "AB", "").entry(8, "Also Gone", "");
    decoded_list list = decode(mixed.buffer());
    EXPECT_FALSE(list.all_found);
    EXPECT_EQ(list.indexes, std::vector<int16_t>{ab});
    EXPECT_EQ(list.error_text, "Gone - http://gone.invalid\rAlso Gone - http://<unknown>\r");
    missing_plugin_info missing[2];
    ASSERT_EQ(tag_file_plugins_decode_missing(mixed.buffer().data(), MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE, missing, 2),
        2);
    EXPECT_STREQ(missing[0].name, "Gone");
    // Unlike the error text, this url is returned as stored, without a prefix.
    EXPECT_STREQ(missing[0].url, "gone.invalid");
    EXPECT_EQ(missing[0].checksum, 7u);
    EXPECT_STREQ(missing[1].name, "Also Gone");
    // The last argument is the room in the array: with space for 1, only the first of the two
    // missing entries is returned.
    EXPECT_EQ(tag_file_plugins_decode_missing(mixed.buffer().data(), MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE, missing, 1),
        1);
    // A stated size one byte above the maximum is refused outright, with nothing listed.
    EXPECT_EQ(tag_file_plugins_decode_missing(mixed.buffer().data(), MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE + 1, missing,
                  2),
        0);

    // Only the installed plugins of the list become active.
    ASSERT_TRUE(tag_file_plugins_open(mixed.buffer().data(), 0, true));
    EXPECT_EQ(visible_text(make_tag("plug")), "aB");
}

TEST_F(plugins, a_list_of_many_long_names_keeps_the_entries_that_fit_and_still_decodes)
{
    std::vector<int16_t> wanted;
    std::vector<std::string> names;
    const std::string url(TAG_FILE_URL_LENGTH, 'u');
    for (int i = 0; i < MAXIMUM_ENCODED_PLUGINS; ++i) {
        // The last two characters make each name unique at full length: 0 ends in "aa" and 12 in
        // "bc". Cutting a name even by one character would make entries collide.
        std::string name = std::string(TAG_FILE_NAME_LENGTH - 2, 'n') + char('a' + i / 10) + char('a' + i % 10);
        names.push_back(name);
        write_plugin_file({names.back().c_str(), _tag_file_type_plugin, 0, url.c_str()});
    }
    open_system();
    // Indexes exist only after the scan, so this needs a second loop. It also keeps wanted in the
    // order of the names.
    for (const std::string &name : names) wanted.push_back(test::registered_plugin(name.c_str()));

    int32_t used;
    std::vector<byte> buffer = encoded(wanted, &used);
    // Each entry takes 100 bytes, so five fit behind the count.
    EXPECT_EQ(used, 2 + 5 * 100);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 5) << "the count is that of the entries written";
    EXPECT_TRUE(std::all_of(buffer.begin() + used, buffer.end(), [](byte b) { return b == 0; }));
    decoded_list list = decode(buffer);
    EXPECT_TRUE(list.all_found) << list.error_text;
    EXPECT_EQ(list.indexes, std::vector<int16_t>(wanted.begin(), wanted.begin() + 5));
}

TEST_F(plugins, a_received_list_that_is_short_of_its_count_or_unterminated_reads_as_missing_plugins)
{
    write_plugin_file({"Map Pack", _tag_file_type_plugin, 0, ""});
    open_system();
    int16_t pack = test::registered_plugin("Map Pack");
    uint32_t checksum = get_plugin_data(pack)->checksum;

    // The count promises three entries but only one is there, and zeros follow. The two absent
    // ones are each reported as unknown, while the real one is still found.
    decoded_list short_list = decode(raw_list(3).entry(checksum, "Map Pack", "").buffer());
    EXPECT_FALSE(short_list.all_found);
    EXPECT_EQ(short_list.indexes, std::vector<int16_t>{pack});
    EXPECT_EQ(short_list.error_text, "<unknown> - http://<unknown>\r<unknown> - http://<unknown>\r");

    // A name that runs to the end of the buffer without its zero byte, and a name that is too long.
    std::vector<byte> unterminated = raw_list(16).entry(checksum, "Map Pack", "").buffer();
    // The sum skips the count, the first checksum, "Map Pack" with its zero, the empty url's zero
    // and the second checksum: 2 + 4 + 9 + 1 + 4 = 20. From byte 20, where the second name begins,
    // no zero byte follows.
    std::fill(unterminated.begin() + 2 + 4 + 9 + 1 + 4, unterminated.end(), byte('x'));
    decoded_list damaged = decode(unterminated);
    EXPECT_FALSE(damaged.all_found);
    EXPECT_EQ(damaged.indexes, std::vector<int16_t>{pack});
    // Many of the 16 promised entries are unreadable, so the text must stay within its buffer with
    // room for the terminating zero.
    EXPECT_LT(damaged.error_text.size(), size_t(MISSING_PLUGINS_TEXT_SIZE));

    // With 32 letters and a zero the name exceeds what an entry may hold. It is reported as
    // unknown, not shortened.
    decoded_list long_name = decode(raw_list(1).entry(checksum, std::string(32, 'n'), "").buffer());
    EXPECT_FALSE(long_name.all_found);
    EXPECT_EQ(long_name.error_text, "<unknown> - http://<unknown>\r");
}

TEST_F(plugins, a_preview_shows_a_plugin_on_top_until_it_closes)
{
    write_plugin_file({"Preview Pack", _tag_file_type_plugin, 0, ""}, make_tag("note"));
    write_plugin_file({"Other Pack", _tag_file_type_plugin, 0, ""}, make_tag("note"));
    // The foundation file gets its own "note" tag, so there is something underneath for the
    // preview to cover and uncover.
    ASSERT_TRUE(write_foundation_files({{make_content_tag(TEXT_GROUP_TAG, make_tag("note"), "note", {'f'})}}));
    open_system();
    ASSERT_EQ(visible_text(make_tag("note")), "f");

    int16_t preview = test::registered_plugin("Preview Pack");
    ASSERT_NE(preview, NONE);
    EXPECT_EQ(tag_file_plugin_open_temporary(preview), preview);
    EXPECT_EQ(visible_text(make_tag("note")), "Preview Pack");
    EXPECT_EQ(tag_file_plugin_open_temporary(preview), preview) << "the same preview again changes nothing";

    // Another preview replaces the first.
    int16_t other = test::registered_plugin("Other Pack");
    EXPECT_EQ(tag_file_plugin_open_temporary(other), other);
    EXPECT_EQ(visible_text(make_tag("note")), "Other Pack");

    // What returns is "f" and not "Preview Pack", so the second preview took the place of the
    // first instead of stacking on it. The second close finds nothing and answers false.
    EXPECT_TRUE(tag_file_plugin_close_temporary());
    EXPECT_EQ(visible_text(make_tag("note")), "f");
    EXPECT_FALSE(tag_file_plugin_close_temporary());
}

TEST_F(plugins, a_preview_of_an_active_plugin_leaves_its_file_open)
{
    write_plugin_file({"Active Pack", _tag_file_type_plugin, 0, ""}, make_tag("note"));
    open_system();
    int16_t active = test::registered_plugin("Active Pack");
    ASSERT_NE(active, NONE);
    // No rescan is asked for, so the index fetched above still refers to the same entry.
    ASSERT_TRUE(tag_files_open(false, &active, 1, NONE, 0));
    ASSERT_EQ(visible_text(make_tag("note")), "Active Pack");

    // The call reports success although the file is already open. The close must therefore know
    // that this preview opened nothing, or it would take an active plugin away.
    EXPECT_EQ(tag_file_plugin_open_temporary(active), active);
    EXPECT_FALSE(tag_file_plugin_close_temporary()) << "the preview added no file";
    EXPECT_EQ(visible_text(make_tag("note")), "Active Pack");
}

TEST_F(plugins, a_preview_closed_by_a_change_of_the_open_set_leaves_the_new_set_alone)
{
    write_plugin_file({"Preview Pack", _tag_file_type_plugin, 0, ""}, make_tag("note"));
    // Tags have four characters, hence the trailing space. The two plugins use different
    // subgroups, so each can be checked without the other covering it.
    write_plugin_file({"Active Pack", _tag_file_type_plugin, 0, ""}, make_tag("act "));
    open_system();
    ASSERT_EQ(tag_file_plugin_open_temporary(test::registered_plugin("Preview Pack")),
        test::registered_plugin("Preview Pack"));
    int16_t active = test::registered_plugin("Active Pack");
    // Opening a new set drops the preview's file even though the preview was never closed.
    ASSERT_TRUE(tag_files_open(false, &active, 1, NONE, 0));
    EXPECT_EQ(visible_text(make_tag("note")), "<no tag>");
    ASSERT_EQ(visible_text(make_tag("act ")), "Active Pack");

    // The result is left unchecked because only the effect matters: a leftover preview must not
    // close a file belonging to the new set.
    tag_file_plugin_close_temporary();
    EXPECT_EQ(visible_text(make_tag("act ")), "Active Pack");
}


// Closing a preview that added no file still ends it: once the plugin is no longer active, previewing it again shows
// its tags.
TEST_F(plugins, a_preview_of_an_active_plugin_can_be_shown_again_once_it_is_no_longer_active)
{
    write_plugin_file({"Active Pack", _tag_file_type_plugin, 0, ""}, make_tag("note"));
    open_system();
    int16_t active = test::registered_plugin("Active Pack");
    ASSERT_NE(active, NONE);
    ASSERT_TRUE(tag_files_open(false, &active, 1, NONE, 0));
    // This preview adds no file, so the close reports false, yet it has to forget the preview.
    EXPECT_EQ(tag_file_plugin_open_temporary(active), active);
    EXPECT_FALSE(tag_file_plugin_close_temporary());

    // An empty set without a rescan deactivates the plugin but keeps its registry entry, so the
    // index stays usable.
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, 0));
    ASSERT_EQ(visible_text(make_tag("note")), "<no tag>");
    // Had the earlier preview been remembered, this call would count as a repeat and change
    // nothing, and the tag would stay hidden. This time a file really is added, so the close below
    // answers true.
    EXPECT_EQ(tag_file_plugin_open_temporary(active), active);
    EXPECT_EQ(visible_text(make_tag("note")), "Active Pack");
    EXPECT_TRUE(tag_file_plugin_close_temporary());
    EXPECT_EQ(visible_text(make_tag("note")), "<no tag>");
}

} // namespace
} // namespace vesk
