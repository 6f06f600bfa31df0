// definitions_test.cpp: definition kinds: loading once, the version check and conversion, failed post-processing,
// holes and orphans, lookups between maps, and the dependency report read back as the map's preload record.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/preload_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/definition_fixtures.h"

namespace vesk {
namespace {

// Drives the definition tables through three small kinds that share one record layout but differ
// in version and hooks. The hooks talk to the tests through one global: a test sets its switches
// before a lookup, then reads back the call count and the index that was found. A typical test
// writes a local tag in stored byte order, looks it up by subgroup, and checks the index, the
// record in memory and the log. The kinds are registered once per process, while their tables are
// made before each test and disposed after it, so indexes start at 0 again.
struct test_record {
    int32_t value;
    int16_t converted_from; // set by the conversion
    int16_t postprocessed;
};
// The codes cover the record field by field, 4 + 2 + 2 = 8 bytes. A field added to the struct
// without its code makes the two measures differ, and the assertion below stops the build.
constexpr byte_swap_code test_record_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(test_record_codes, sizeof(test_record)));

// The hooks are plain function pointers in the kind, so a test can only reach them through this
// shared state. self_index starts as NONE so that a lookup that never ran can't pass for index 0.
struct hook_state {
    int postprocess_calls = 0;
    bool fail_postprocess = false;
    bool convert_succeeds = true;
    bool look_up_self = false;
    int16_t self_index = NONE;
};
hook_state hooks;

// Can look up the very record it is being run on, by asking for the subgroup of its own index and
// resolving that back to an index. The record is marked before the result is returned, so a
// failure told by the hook leaves it marked too.
bool postprocess_test_record(definition_globals *definitions, int16_t index, int32_t, void *definition)
{
    hooks.postprocess_calls += 1;
    if (hooks.look_up_self) {
        tag subgroup = get_definition_subgroup(definitions, index);
        hooks.self_index = try_definition_tag_to_index(definitions, subgroup, true, false);
    }
    static_cast<test_record *>(definition)->postprocessed = 1;
    return !hooks.fail_postprocess;
}

// Notes only the stored version it was called with and leaves the old data unread. Converted
// records are therefore checked by converted_from, not by value.
bool convert_test_record(definition_globals *, int32_t, int32_t version, const void *, void *definition)
{
    static_cast<test_record *>(definition)->converted_from = int16_t(version);
    return hooks.convert_succeeds;
}

// Current version 2 with both hooks: a stored 1 goes through the conversion, a stored 3 is
// refused.
definition_globals test_definitions = {"test thing", WIND_GROUP_TAG, 2, 8, int16_t(sizeof(test_record)), nullptr,
    postprocess_test_record, convert_test_record, nullptr, test_record_codes, DEFINITION_GLOBALS_VERSION_CODE};
// Also version 2, but with no conversion hook, so a stored 1 has no way to be loaded.
definition_globals unconvertible_definitions = {"old thing", OBJECT_GROUP_TAG, 2, 8, int16_t(sizeof(test_record)),
    nullptr, nullptr, nullptr, nullptr, test_record_codes, DEFINITION_GLOBALS_VERSION_CODE};
// Plays the part of the map itself in the dependency report. Its version is 1, so mesh tags here
// are written as version 1.
definition_globals test_mesh_definitions = {"mesh", MESH_GROUP_TAG, 1, 1, int16_t(sizeof(test_record)), nullptr,
    nullptr, nullptr, nullptr, test_record_codes, DEFINITION_GLOBALS_VERSION_CODE};

// The kinds are globals that outlive each fixture object. What belongs to one map is set up and
// disposed by the fixture instead, and only this registration must not be repeated.
void initialize_test_kinds_once()
{
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    initialize_definitions(&test_definitions);
    initialize_definitions(&unconvertible_definitions);
    initialize_definitions(&test_mesh_definitions);
    initialize_preloading();
}

// Swaps the record in place from memory order to stored order, and the loader swaps it back. The
// two hook fields are stored as 0, so a nonzero value after a load can only come from a hook.
std::string stored_record(int32_t value)
{
    test_record record = {value, 0, 0};
    byte_swap_data("test record", &record, sizeof(record), 1, test_record_codes);
    return test::record_bytes(&record, sizeof(record));
}

class definitions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tags.opened());
        initialize_test_kinds_once();
        // Switches left on by one test, such as fail_postprocess, would otherwise change the next.
        hooks = hook_state{};
        for (definition_globals *kind : {&test_definitions, &unconvertible_definitions, &test_mesh_definitions}) {
            initialize_definitions_for_new_map(kind);
        }
    }
    void TearDown() override
    {
        dispose_preloading_from_old_map();
        for (definition_globals *kind : {&test_definitions, &unconvertible_definitions, &test_mesh_definitions}) {
            dispose_definitions_from_old_map(kind);
        }
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the tag system is
    // still there while the tables are being disposed.
    test::open_tag_system tags;
};

const test_record *record_at(definition_globals *kind, int16_t index)
{
    return static_cast<const test_record *>(try_and_get_definition(kind, index));
}

TEST_F(definitions, a_tag_looked_up_twice_is_loaded_and_postprocessed_once)
{
    // Four different bytes in the value make a missing or partial swap visible; a value like 0
    // would read the same either way.
    tag subgroup = test::write_local_tag(WIND_GROUP_TAG, "breeze", 2, stored_record(0x01020304));
    int16_t first = try_definition_tag_to_index(&test_definitions, subgroup, true, false);
    int16_t second = try_definition_tag_to_index(&test_definitions, subgroup, true, false);
    ASSERT_NE(first, NONE);
    EXPECT_EQ(second, first);
    EXPECT_EQ(test_definitions.count, 1);
    EXPECT_EQ(hooks.postprocess_calls, 1);
    EXPECT_EQ(record_at(&test_definitions, first)->value, 0x01020304); // byte-swapped from the stored order
    EXPECT_STREQ(get_definition_name(&test_definitions, first), "breeze");
}

TEST_F(definitions, the_stored_version_decides_between_loading_converting_and_refusing)
{
    struct row {
        definition_globals *kind;
        tag group;
        int16_t stored_version;
        bool loads;
        int16_t converted_from;
        const char *message;
    };
    // Each row is measured against version 2. An equal version loads without the conversion, so
    // converted_from keeps its stored 0; version 1 is converted and leaves 1 there. Version 3 is
    // refused although a conversion hook exists, since that hook serves older data only.
    const row rows[] = {
        {&test_definitions, WIND_GROUP_TAG, 2, true, 0, nullptr},
        {&test_definitions, WIND_GROUP_TAG, 1, true, 1, nullptr},
        {&test_definitions, WIND_GROUP_TAG, 3, false, 0, "test thing definition for 'gale' is too new (#3>#2)."},
        {&unconvertible_definitions, OBJECT_GROUP_TAG, 1, false, 0,
            "old thing definition for 'gale' is too old (#1<#2)."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.stored_version);
        test::log_capture log;
        tag subgroup = test::write_local_tag(r.group, "gale", r.stored_version, stored_record(7));
        int16_t index = try_definition_tag_to_index(r.kind, subgroup, true, false);
        EXPECT_EQ(index != NONE, r.loads);
        if (r.loads) {
            EXPECT_EQ(record_at(r.kind, index)->converted_from, r.converted_from);
        }
        if (r.message) {
            EXPECT_TRUE(log.contains(r.message)) << log.text();
        }
        // Each row gets its tag afresh.
        if (index != NONE) orphan_definition(r.kind, index);
    }
}

TEST_F(definitions, a_failed_conversion_is_reported_too_old)
{
    // A hook that returns false ends in the same message as a kind without a hook.
    hooks.convert_succeeds = false;
    test::log_capture log;
    tag subgroup = test::write_local_tag(WIND_GROUP_TAG, "squall", 1, stored_record(1));
    EXPECT_EQ(try_definition_tag_to_index(&test_definitions, subgroup, true, false), NONE);
    EXPECT_TRUE(log.contains("test thing definition for 'squall' is too old (#1<#2).")) << log.text();
}

TEST_F(definitions, a_failed_postprocess_answers_none_for_the_rest_of_the_map_without_running_again)
{
    hooks.fail_postprocess = true;
    test::log_capture log;
    tag subgroup = test::write_local_tag(WIND_GROUP_TAG, "calm", 2, stored_record(1));
    EXPECT_EQ(try_definition_tag_to_index(&test_definitions, subgroup, true, false), NONE);
    // The hook would succeed from here on, so a second NONE can only come from the failure being
    // remembered. The call count of 1 below confirms that the hook wasn't tried again.
    hooks.fail_postprocess = false;
    EXPECT_EQ(try_definition_tag_to_index(&test_definitions, subgroup, true, false), NONE);
    EXPECT_EQ(hooks.postprocess_calls, 1);
    EXPECT_TRUE(log.contains("test thing definition postprocess failed on 'calm'.")) << log.text();
}

TEST_F(definitions, a_record_that_refers_to_itself_while_postprocessed_resolves_to_its_own_index)
{
    test_record placeholder = {0, 0, 0};
    // Takes slot 0, so the tag's record lands in slot 1 and a self lookup that wrongly gave 0
    // would be noticed.
    new_definition(&test_definitions, 0, &placeholder);
    hooks.look_up_self = true;
    tag subgroup = test::write_local_tag(WIND_GROUP_TAG, "eddy", 2, stored_record(3));
    int16_t index = try_definition_tag_to_index(&test_definitions, subgroup, true, false);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(hooks.self_index, index);
    // One call means the lookup inside the hook found the record already in the table under its
    // tag. If the record were entered only after post-processing, that lookup would load the tag
    // again and recurse.
    EXPECT_EQ(hooks.postprocess_calls, 1);
}

TEST_F(definitions, a_cleared_slot_is_the_next_new_records_slot)
{
    const char *names[] = {"one", "two", "three", "four"};
    tag subgroups[4];
    for (int i = 0; i < 4; ++i) {
        subgroups[i] = test::write_local_tag(WIND_GROUP_TAG, names[i], 2, stored_record(i));
        // The table is empty at the start, so records take slots 0 to 3 in the order they are
        // loaded.
        ASSERT_EQ(try_definition_tag_to_index(&test_definitions, subgroups[i], true, false), i);
    }
    // Clearing a slot in the middle leaves a hole and doesn't move the records behind it, so their
    // indexes still hold.
    clear_definition(&test_definitions, 2);
    EXPECT_EQ(try_and_get_definition(&test_definitions, 2), nullptr);
    EXPECT_EQ(get_definition_tag_header(&test_definitions, 2), NONE);
    tag fifth = test::write_local_tag(WIND_GROUP_TAG, "five", 2, stored_record(5));
    EXPECT_EQ(try_definition_tag_to_index(&test_definitions, fifth, true, false), 2);
    EXPECT_EQ(record_at(&test_definitions, 2)->value, 5);
    // The hole was taken, so the table grows again.
    test_record made = {6, 0, 0};
    EXPECT_EQ(new_definition(&test_definitions, 0, &made), 4);
    // Deleting the last slot only shortens the table; the next record takes it again.
    EXPECT_TRUE(delete_definition(&test_definitions, 4));
    // The count was 5 with slots 0 to 4 in use. Removing the last gives 4 and leaves no hole, so
    // the next record is again appended at index 4.
    EXPECT_EQ(test_definitions.count, 4);
    EXPECT_EQ(new_definition(&test_definitions, 0, &made), 4);
}

TEST_F(definitions, an_orphaned_record_stays_usable_and_its_tag_loads_a_second_copy)
{
    tag subgroup = test::write_local_tag(WIND_GROUP_TAG, "zephyr", 2, stored_record(11));
    int16_t first = try_definition_tag_to_index(&test_definitions, subgroup, true, false);
    ASSERT_EQ(first, 0);
    // Cuts only the link from tag to index. The record keeps slot 0, so code that holds that index
    // can go on reading it, while the next lookup by tag must load again and gets slot 1.
    orphan_definition(&test_definitions, first);
    EXPECT_EQ(subgroup_tag_to_definition_index(&test_definitions, subgroup), NONE);
    int16_t second = try_definition_tag_to_index(&test_definitions, subgroup, true, false);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(record_at(&test_definitions, first)->value, 11);
    EXPECT_EQ(hooks.postprocess_calls, 2);
}

TEST_F(definitions, a_reload_reads_the_tag_again_into_the_same_slot)
{
    tag subgroup = test::write_local_tag(WIND_GROUP_TAG, "gust", 2, stored_record(1));
    int16_t index = try_definition_tag_to_index(&test_definitions, subgroup, true, false);
    ASSERT_NE(index, NONE);
    test::write_local_tag(WIND_GROUP_TAG, "gust", 2, stored_record(2));
    // The last argument asks for a reload even though the tag is in the table. The index stays the
    // same, so indexes held elsewhere now lead to the new value 2, and the post-processing hook
    // runs a second time.
    EXPECT_EQ(try_definition_tag_to_index(&test_definitions, subgroup, true, true), index);
    EXPECT_EQ(record_at(&test_definitions, index)->value, 2);
    EXPECT_EQ(hooks.postprocess_calls, 2);
}

TEST_F(definitions, missing_none_and_between_map_lookups_give_none)
{
    struct row {
        tag subgroup;
        bool between_maps;
        const char *message;
    };
    // Three reasons for the same NONE, told apart by the log alone. The first and last rows use
    // the same tag; only the disposed table makes the message differ.
    const row rows[] = {
        {make_tag("nope"), false, "couldn't read header for test thing definition 'nope'."},
        {tag(NONE), false, "tried to read non-existant (i.e., NONE) test thing definition"},
        {make_tag("nope"), true, "test thing definitions are empty"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.message);
        test::log_capture log;
        if (r.between_maps) dispose_definitions_from_old_map(&test_definitions);
        EXPECT_EQ(try_definition_tag_to_index(&test_definitions, r.subgroup, true, false), NONE);
        EXPECT_TRUE(log.contains(r.message)) << log.text();
        // The table is made again so that TearDown finds one to dispose.
        if (r.between_maps) initialize_definitions_for_new_map(&test_definitions);
    }
}

TEST_F(definitions, the_dependency_report_writes_the_maps_preload_list_which_the_next_load_reads)
{
    tag mesh = test::write_local_tag(MESH_GROUP_TAG, "arena", 1, stored_record(0));
    ASSERT_EQ(try_definition_tag_to_index(&test_mesh_definitions, mesh, true, false), 0);
    tag a = test::write_local_tag(WIND_GROUP_TAG, "north", 2, stored_record(1));
    tag b = test::write_local_tag(WIND_GROUP_TAG, "south", 2, stored_record(2));
    ASSERT_NE(try_definition_tag_to_index(&test_definitions, a, true, false), NONE);
    ASSERT_NE(try_definition_tag_to_index(&test_definitions, b, true, false), NONE);

    // Gathers the loaded records of the kinds, here one mesh and two winds, and stores them in a
    // preload tag that has the mesh's own subgroup.
    report_dependencies_for_new_map(mesh);

    int32_t preload_tag = tag_file_open(PRELOAD_GROUP_TAG, mesh);
    ASSERT_NE(preload_tag, NONE);
    // Eight header words and then two words, group and subgroup, for each of the three records: 32
    // + 24 = 56 bytes.
    uint32_t stored[8 + 6];
    ASSERT_EQ(tag_file_get_header_data_size(preload_tag), int32_t(sizeof(stored)));
    ASSERT_TRUE(tag_file_read(preload_tag, 0, sizeof(stored), stored));
    EXPECT_EQ(ntohl(stored[0]), 3u);  // count
    EXPECT_EQ(ntohl(stored[1]), 32u); // offset
    EXPECT_EQ(ntohl(stored[2]), 24u); // size
    // Local tags share one file position, so the order among them is the heap sort's; compare as sets.
    std::set<std::pair<tag, tag>> written;
    // The read above gives raw stored words, so each is turned to host order here. Pair i sits at
    // words 8 + 2i and 9 + 2i; the last, i = 2, uses words 12 and 13 of the 14.
    for (int i = 0; i < 3; ++i) written.insert({tag(ntohl(stored[8 + 2 * i])), tag(ntohl(stored[9 + 2 * i]))});
    const std::set<std::pair<tag, tag>> expected = {{WIND_GROUP_TAG, a}, {WIND_GROUP_TAG, b}, {MESH_GROUP_TAG, mesh}};
    EXPECT_EQ(written, expected);

    initialize_preloading_for_new_map(mesh);
    const preload_definition *preload = preload_definition_get();
    ASSERT_NE(preload, nullptr);
    ASSERT_EQ(preload->preload_data_count, 3);
    std::set<std::pair<tag, tag>> read;
    // The loaded record is already in host order, so the tags are compared without ntohl.
    for (int i = 0; i < 3; ++i) read.insert({preload->data[i].group, preload->data[i].subgroup});
    EXPECT_EQ(read, expected);
}

TEST_F(definitions, a_preload_list_pointing_outside_its_tag_is_refused)
{
    tag mesh = make_tag("bad ");
    // Count and size agree with each other, 1000 pairs of 8 bytes being 8000, and the offset is
    // the usual 32. Only a comparison with the tag's real length of 32 bytes shows that the list
    // lies outside it.
    uint32_t stored[8] = {htonl(1000), htonl(32), htonl(8000), 0, 0, 0, 0, 0};
    test::write_local_tag(PRELOAD_GROUP_TAG, "bad ", 1, test::record_bytes(stored, sizeof(stored)));
    // A missing tag also gives no preload record, so this makes sure that the refusal below is
    // about the contents.
    ASSERT_TRUE(tag_file_exists(PRELOAD_GROUP_TAG, mesh));
    test::log_capture log;
    initialize_preloading_for_new_map(mesh);
    EXPECT_EQ(preload_definition_get(), nullptr);
    EXPECT_TRUE(log.contains("couldn't write read preload data for map bad ")) << log.text();
}

TEST_F(definitions, a_map_without_a_preload_tag_has_no_preload_record)
{
    // "none" is an ordinary four-character tag that was never written, not the NONE value.
    initialize_preloading_for_new_map(make_tag("none"));
    EXPECT_EQ(preload_definition_get(), nullptr);
}

} // namespace
} // namespace vesk
