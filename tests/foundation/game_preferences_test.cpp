// game_preferences_test.cpp: the "game 2" record at start-up: defaults, the run count, replaced and shortened
// records, the check's repairs, the stored byte order, the visited levels and the gore-filter lock.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/local_tag_writer.h"
#include "foundation/game_preferences.h"
#include "foundation/preferences.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/log_capture.h"
#include "support/tag_system_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Checks how the "game 2" record travels between its file and the global game_preferences. A test
// may first plant a record with store, then runs initialize_game_preferences, which fills the
// global, adds one to the run count and writes the result back. Assertions then compare the global
// with what stored_bytes and stored_record fetch from the file. Because the global belongs to the
// process and not to the fixture, a test has to initialize before it reads any field.
constexpr tag GAME_2 = make_tag("ga2e");

class game_preferences_record : public ::testing::Test {
protected:
    // The folder member is built before SetUp and destroyed after TearDown, so the tag files open
    // and close while the temporary folder still exists. A failed ASSERT in here makes gtest skip
    // the test body.
    void SetUp() override
    {
        test::started_log_path();
        ASSERT_TRUE(test::open_tag_system_on_foundation_files());
    }
    void TearDown() override { tag_files_close(); }

    // The record as a program of the given version would store it, cut to size bytes.
    void store(game_preferences_data record, int16_t version, size_t size = sizeof(game_preferences_data))
    {
        // The record is taken by value, so swapping it in place leaves the caller's copy alone.
        // The swap covers the whole structure even for a shortened record, and the cut comes
        // afterwards.
        byte_swap_data("game 2", &record, int32_t(sizeof(record)), 1, game_preferences_data_codes);
        const byte *bytes = reinterpret_cast<const byte *>(&record);
        // Copies the first size bytes, so size must not exceed the size of the record.
        content_tag content = make_content_tag(PREFERENCES_GROUP_TAG, GAME_2, "game 2",
            std::vector<byte>(bytes, bytes + size));
        content.version = version;
        // ASSERT in a helper returns only from the helper. A failed write is reported, but the
        // calling test runs on.
        ASSERT_NE(write_content_local_tag(content), NONE);
    }

    // The stored bytes of the record, as the file holds them.
    std::string stored_bytes()
    {
        // A missing record and a failed read both give an empty string, which a caller notices by
        // comparing the size.
        int32_t tag_index = tag_file_open(PREFERENCES_GROUP_TAG, GAME_2);
        if (tag_index == NONE) return "";
        // The length comes from the tag's header and not from the structure, so a record stored
        // short would show its real length here.
        std::string data(size_t(tag_file_get_header_data_size(tag_index)), '\0');
        if (!tag_file_read(tag_index, 0, int32_t(data.size()), data.data())) return "";
        return data;
    }

    game_preferences_data stored_record()
    {
        // Starts zeroed, so fields that a short file doesn't reach read as zero and not as
        // leftover stack bytes.
        game_preferences_data record = {};
        std::string data = stored_bytes();
        EXPECT_EQ(data.size(), sizeof(record));
        // Copies no more than both sides hold. A wrong length has been reported by the check
        // above, and the copy stays in bounds even then.
        memcpy(&record, data.data(), std::min(data.size(), sizeof(record)));
        // The same swap that store uses, run the other way: reversing the bytes of a field twice
        // gives back the number.
        byte_swap_data("game 2", &record, int32_t(sizeof(record)), 1, game_preferences_data_codes);
        return record;
    }

    test::temporary_working_folder folder;
};

// Initializes twice in one folder: the first run finds no record, the second finds the one that
// the first wrote.
TEST_F(game_preferences_record, without_a_record_the_defaults_count_the_run_and_are_written_at_once)
{
    initialize_game_preferences();
    EXPECT_EQ(game_preferences.flags, 0x0028013Eu);
    EXPECT_EQ(game_preferences.run_count, 1);
    EXPECT_EQ(game_preferences.overhead_map_scale_relative_to_default, 1.0f);
    EXPECT_EQ(game_preferences.no_blood_password[0], 0);
    EXPECT_EQ(game_preferences.solo_gameplay_selector_value, -1);
    EXPECT_EQ(game_preferences.multi_gameplay_selector_value, -32768);
    EXPECT_EQ(game_preferences.number_of_solo_levels_visited, 0);
    // Tags are four characters, so the short name is padded with two spaces. Without them it would
    // be a different tag.
    EXPECT_EQ(game_preferences.solo_new_game_params.scenario_tag, make_tag("l1  "));
    EXPECT_EQ(game_preferences.solo_new_game_params.option_flags, 0x200C4034u);
    EXPECT_EQ(game_preferences.multi_new_game_params.scenario_tag, make_tag("85gi"));
    EXPECT_EQ(game_preferences.multi_new_game_params.type, 1);

    int32_t tag_index = tag_file_open(PREFERENCES_GROUP_TAG, GAME_2);
    ASSERT_NE(tag_index, NONE);
    EXPECT_EQ(tag_file_get_header_version(tag_index), GAME_PREFERENCES_VERSION_NUMBER);
    EXPECT_TRUE(test::file_exists("preferences/game 2"));
    // Reading the file, and not the global, shows that the count was saved during start-up and not
    // left for a later save.
    EXPECT_EQ(stored_record().run_count, 1);

    // This time the stored count of 1 is read and raised, so 2 must appear both in memory and in
    // the file.
    initialize_game_preferences();
    EXPECT_EQ(game_preferences.run_count, 2);
    EXPECT_EQ(stored_record().run_count, 2);
}

TEST_F(game_preferences_record, a_newer_record_is_replaced_by_the_defaults_of_this_version)
{
    game_preferences_data newer = {};
    newer.flags = 0xFFFF;
    newer.run_count = 50;
    // Version 2 is one above the version 1 that this program writes. None of the record may
    // survive: a kept count would show as 51 and kept flags as 0xFFFF.
    store(newer, 2);
    initialize_game_preferences();
    EXPECT_EQ(game_preferences.flags, 0x0028013Eu);
    EXPECT_EQ(game_preferences.run_count, 1);
    // The file has to go back to version 1 as well, or the next start would discard the record
    // again and the run count would never pass 1.
    EXPECT_EQ(tag_file_get_header_version(tag_file_open(PREFERENCES_GROUP_TAG, GAME_2)), 1);
    EXPECT_EQ(stored_record().run_count, 1);
}

TEST_F(game_preferences_record, a_shorter_record_keeps_its_fields_and_takes_defaults_for_the_rest)
{
    game_preferences_data record = {};
    record.flags = 0x2;
    record.run_count = 41;
    record.overhead_map_scale_relative_to_default = 2.5f;
    record.number_of_solo_levels_visited = 2;
    record.solo_levels_visited[1] = make_tag("l2  ");
    record.solo_levels_visited_plugin_checksum[480] = 0xCAFEF00D; // stored
    record.solo_levels_visited_plugin_checksum[511] = 0x12345678; // in the last 100 bytes
    // With four-byte checksums the cut of 100 bytes takes 25 entries' worth. Entry 480 starts 124
    // bytes before entry 511, so it lies clear of the cut while 511 falls inside it.
    store(record, 1, sizeof(record) - 100);
    initialize_game_preferences();
    EXPECT_EQ(game_preferences.flags, 0x2u);
    // The stored 41 plus this start.
    EXPECT_EQ(game_preferences.run_count, 42);
    EXPECT_EQ(game_preferences.overhead_map_scale_relative_to_default, 2.5f);
    EXPECT_EQ(game_preferences.number_of_solo_levels_visited, 2);
    EXPECT_EQ(game_preferences.solo_levels_visited[1], make_tag("l2  "));
    EXPECT_EQ(game_preferences.solo_levels_visited_plugin_checksum[480], 0xCAFEF00Du);
    // The value set above never reached the file, so the entry holds the default of 0.
    EXPECT_EQ(game_preferences.solo_levels_visited_plugin_checksum[511], 0u);
    EXPECT_EQ(stored_bytes().size(), sizeof(game_preferences_data)) << "written back whole";
}

TEST_F(game_preferences_record, the_check_repairs_damaged_fields)
{
    struct repair_case {
        int16_t stored_level_count;
        float stored_scale;
        int16_t expected_level_count;
        float expected_scale;
    };
    // A bad level count becomes 0 and isn't clamped: 600 doesn't turn into 512. The limit of 512
    // itself is valid and stays. A scale of zero or below becomes 1.0, while a small positive one
    // such as 0.5 is kept.
    const repair_case cases[] = {
        {600, 0.0f, 0, 1.0f},
        {-1, -2.0f, 0, 1.0f},
        {512, 0.5f, 512, 0.5f},
        {3, 1.0f, 3, 1.0f},
    };
    for (const repair_case &row : cases) {
        SCOPED_TRACE(row.stored_level_count);
        game_preferences_data record = {};
        record.number_of_solo_levels_visited = row.stored_level_count;
        record.overhead_map_scale_relative_to_default = row.stored_scale;
        memset(record.no_blood_password, 'x', sizeof(record.no_blood_password)); // unterminated
        record.solo_new_game_params.plugin_count = 900;
        store(record, 1);
        initialize_game_preferences();
        EXPECT_EQ(game_preferences.number_of_solo_levels_visited, row.expected_level_count);
        EXPECT_EQ(game_preferences.overhead_map_scale_relative_to_default, row.expected_scale);
        // The record was stored with all flags clear, so the load itself must have set this one.
        EXPECT_TRUE(game_preferences.flags & _game_pref_static_main_menu_flag);
        // strnlen returns the full field size when it finds no terminator, so a smaller result
        // proves that the string now ends inside its field.
        EXPECT_LT(strnlen(game_preferences.no_blood_password, sizeof(record.no_blood_password)),
            sizeof(record.no_blood_password));
        // The stored 900 is dropped to 0, not cut down to some limit.
        EXPECT_EQ(game_preferences.solo_new_game_params.plugin_count, 0);
    }
}

TEST_F(game_preferences_record, stored_game_settings_hold_the_build_number_before_the_unused_field)
{
    // Reads raw bytes without swapping them back. A round trip through stored_record would hide a
    // wrong byte order, because both swaps would share the mistake.
    initialize_game_preferences();
    std::string data = stored_bytes();
    ASSERT_EQ(data.size(), sizeof(game_preferences_data));
    // Gives 120: the settings start at byte 88 of the record and the pair of two-byte fields lies
    // 32 bytes into them.
    const size_t unused_offset = 88 + 32;             // the single-player settings' unused and buildnum
    // 428 is 0x01AC, stored with its high byte first.
    const byte expected[] = {0x01, 0xAC, 0x00, 0x00}; // 428, then 0
    EXPECT_EQ(memcmp(data.data() + unused_offset, expected, 4), 0);
    // The default flags 0x0028013E, again from the highest byte down.
    const byte flags[] = {0x00, 0x28, 0x01, 0x3E};
    EXPECT_EQ(memcmp(data.data(), flags, 4), 0);
}

TEST_F(game_preferences_record, a_visited_level_is_listed_once_and_the_list_stops_at_its_capacity)
{
    initialize_game_preferences();
    EXPECT_FALSE(solo_level_visited(make_tag("l1  "), NONE));
    mark_solo_level_as_visited(make_tag("l1  "));
    // The second call must find the first entry and add nothing, so the count stays at 1.
    mark_solo_level_as_visited(make_tag("l1  "));
    EXPECT_EQ(game_preferences.number_of_solo_levels_visited, 1);
    EXPECT_TRUE(solo_level_visited(make_tag("l1  "), NONE));
    EXPECT_EQ(game_preferences.solo_levels_visited_plugin_checksum[0], NO_PLUGIN_CHECKSUM);
    // Marking a level saves the record by itself, with no separate call to write it.
    EXPECT_EQ(stored_record().number_of_solo_levels_visited, 1);

    // The same map from another plugin is another entry.
    game_preferences.solo_levels_visited_plugin_checksum[0] = 0x1234;
    // Entry 0 now carries a checksum that doesn't fit a level without a plugin. The tag alone is
    // no match, so the level is added again as entry 1.
    mark_solo_level_as_visited(make_tag("l1  "));
    EXPECT_EQ(game_preferences.number_of_solo_levels_visited, 2);

    // Two entries exist already, so the loop starts at 2 and fills the list exactly. Adding i
    // makes each tag different, as a repeated one would not be added.
    for (int i = 2; i < MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED; ++i) mark_solo_level_as_visited(tag(0x6D000000 + i));
    EXPECT_EQ(game_preferences.number_of_solo_levels_visited, MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED);
    // With the list full, a new level is dropped: the count stays put and the level still reads as
    // not visited.
    mark_solo_level_as_visited(make_tag("last"));
    EXPECT_EQ(game_preferences.number_of_solo_levels_visited, MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED);
    EXPECT_FALSE(solo_level_visited(make_tag("last"), NONE));
}

TEST_F(game_preferences_record, the_typed_password_is_never_stored_and_still_opens_the_lock)
{
    initialize_game_preferences();
    EXPECT_FALSE(no_blood_password_is_set());
    set_no_blood_password("hunter2 secret");
    EXPECT_TRUE(no_blood_password_is_set());
    // Copied into a string because the field itself is overwritten when the password is set again
    // below.
    std::string first_digest = game_preferences.no_blood_password;
    EXPECT_EQ(first_digest.size(), 63u);
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(first_digest.rfind("sha256$", 0), 0u);
    EXPECT_EQ(stored_bytes().find("hunter2"), std::string::npos);
    // Searches the whole file too, since the password could also lie outside the record's own
    // data.
    EXPECT_EQ(test::read_file("preferences/game 2").find("hunter2"), std::string::npos);

    // From here the digest comes from the file, so a match shows that the stored text alone is
    // enough to check a password.
    initialize_game_preferences(); // read back from the file
    EXPECT_TRUE(no_blood_password_matches("hunter2 secret"));
    // Differs in the case of the last letter only, so the comparison must cover the whole password
    // and respect case.
    EXPECT_FALSE(no_blood_password_matches("hunter2 secreT"));
    EXPECT_FALSE(no_blood_password_matches(""));

    set_no_blood_password("hunter2 secret");
    EXPECT_NE(first_digest, game_preferences.no_blood_password) << "each digest has a salt of its own";
    // Setting an empty password removes the lock, whereas above an empty guess failed to open one
    // that was set.
    set_no_blood_password("");
    EXPECT_FALSE(no_blood_password_is_set());
}

TEST_F(game_preferences_record, a_password_kept_as_typed_by_an_older_record_becomes_its_digest_when_read)
{
    // The second value begins like a digest but isn't one, so the prefix alone must not make the
    // load take it for one. Otherwise the lock could no longer be opened with the words its owner
    // typed.
    for (const char *typed : {"oldsecret", "sha256$not a digest at all", "letmein!"}) {
        SCOPED_TRACE(typed);
        game_preferences_data record = {};
        strlcpy(record.no_blood_password, typed, sizeof(record.no_blood_password));
        store(record, 1);
        initialize_game_preferences();
        EXPECT_EQ(strlen(game_preferences.no_blood_password), 63u);
        // Looks through the raw file after the load, so no copy of the typed text may remain in
        // it.
        EXPECT_EQ(test::read_file("preferences/game 2").find(typed), std::string::npos) << "written back at once";
        EXPECT_TRUE(no_blood_password_matches(typed));
        EXPECT_FALSE(no_blood_password_matches("other"));
    }
}

} // namespace
} // namespace vesk
