// sound_preferences_test.cpp: the "sound" record's checks, and the volume keys' ramp and popup.

#include <gtest/gtest.h>

#include <string>

#include "content/string_list_writer.h"
#include "foundation/preferences.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "interface/console_menu.h"
#include "sound/sound_manager.h"
#include "sound/sound_preferences.h"
#include "support/definition_fixtures.h"
#include "support/recording_sound_back_end.h"

namespace vesk {
namespace {

// Milliseconds shown to the volume keys' ramp. Tests move it by assignment, so a key is held for
// an exact time however slowly the test runs.
uint32_t test_clock_now = 0;
uint32_t test_clock()
{
    return test_clock_now;
}

// Writes one record in the form a reader expects from the file. The swap works in place, so it is
// done on a copy and the caller's record keeps its native byte order. A failed ASSERT in a helper
// leaves only the helper, so the calling test carries on to its own checks.
void store_sound_record(const sound_preferences &record)
{
    sound_preferences stored = record;
    byte_swap_data("sound", &stored, int32_t(sizeof(stored)), 1, sound_preferences_bs_data);
    ASSERT_NE(test::write_local_tag(PREFERENCES_GROUP_TAG, "sound", SOUND_PREFERENCES_VERSION_NUMBER,
                  test::record_bytes(&stored, sizeof(stored))),
        tag(NONE));
}

// Gives each test its own tag system and a clock it controls. The game state, the clock and the
// back end live outside the fixture, so TearDown puts each of them back for the tests that follow.
class sound_preferences_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tags.opened());
        saved_state = game_.state;
        set_volume_key_clock_for_tests(test_clock);
        test_clock_now = 50000;
    }
    void TearDown() override
    {
        // The ramp's state outlives a test. It is ended while the test clock is still installed,
        // so that no start time taken from that clock is carried into another test.
        continuous_volume_adjustment(false, false, false); // the ramp ends
        set_volume_key_clock_for_tests(nullptr);
        // The manager is closed while its back end is still set, and only then is the back end
        // taken away.
        dispose_sound_manager();
        set_sound_back_end_for_tests(nullptr);
        game_.state = saved_state;
    }
    // A held key at the test clock's time.
    static short_fixed hold(bool up, uint32_t at, bool extreme = false)
    {
        test_clock_now = at;
        // The first argument is the down key and the second the up key, so exactly one of them is
        // held here. The clock is set before the call because the ramp measures the hold from it.
        continuous_volume_adjustment(!up, up, extreme);
        return get_sound_preferences()->master_volume;
    }

    // Built before SetUp and destroyed after TearDown, so the tag files stay open while the
    // manager is disposed.
    test::open_tag_system tags;
    int16_t saved_state = 0;
};

// The initialisers run flags, channels, volume, pitch, provider, and a last value that is not
// compared. Bad values are corrected one by one while the rest of the record is kept: volume 300
// becomes 256 and -4 becomes 0, but nine channels become 5 and no channel becomes 1.
TEST_F(sound_preferences_test, StoredValuesAreCheckedWhenRead)
{
    struct row {
        const char *what;
        sound_preferences stored;
        sound_preferences expected;
    };
    const row rows[] = {
        {"as stored", {3, 4, 200, 256, 1, 0}, {3, 4, 200, 256, 1, 0}},
        {"the old native provider reads OpenAL", {2, 5, 256, 256, 0, 0}, {2, 5, 256, 256, 1, 0}},
        {"no sound stays no sound", {2, 5, 256, 256, -1, 0}, {2, 5, 256, 256, -1, 0}},
        {"providers out of range", {2, 5, 256, 256, 7, 0}, {2, 5, 256, 256, 1, 0}},
        {"volume above full", {2, 5, 300, 256, 1, 0}, {2, 5, 256, 256, 1, 0}},
        {"negative volume", {2, 5, -4, 256, 1, 0}, {2, 5, 0, 256, 1, 0}},
        {"nine channels", {2, 9, 256, 256, 1, 0}, {2, 5, 256, 256, 1, 0}},
        {"no channel", {2, 0, 256, 256, 1, 0}, {2, 1, 256, 256, 1, 0}},
        {"pitch is always normal", {2, 5, 256, 100, 1, 0}, {2, 5, 256, 256, 1, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const int32_t old = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag("sound"));
        // The record of the row before is removed so that this row's is the only one under the
        // name. NONE means that nothing is stored yet.
        if (old != NONE) tag_file_delete(old);
        store_sound_record(r.stored);
        const sound_preferences *read = read_sound_preferences();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->flags, r.expected.flags);
        EXPECT_EQ(read->sound_channel_count, r.expected.sound_channel_count);
        EXPECT_EQ(read->master_volume, r.expected.master_volume);
        EXPECT_EQ(read->master_pitch, r.expected.master_pitch);
        EXPECT_EQ(read->provider_id, r.expected.provider_id);
        // Released in each pass so that the next row starts with no record in memory.
        free_sound_preferences();
    }
}

TEST_F(sound_preferences_test, NoRecordGivesTheDefaults)
{
    const sound_preferences *read = read_sound_preferences();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->flags, _sound_preferences_ambient_flag);
    EXPECT_EQ(read->sound_channel_count, 5);
    EXPECT_EQ(read->master_volume, 256);
    EXPECT_EQ(read->provider_id, _sound_provider_openal);
    free_sound_preferences();
}

TEST_F(sound_preferences_test, NoProviderStartsNoBackEnd)
{
    // A running manager restarted after the player chose no sound stops its back end and closes.
    store_sound_record({2, 5, 256, 256, 1, 0});
    set_sound_back_end_for_tests(&test::recording_back_end);
    initialize_sound_manager();
    initialize_sound_manager_for_new_map();
    ASSERT_TRUE(sound_manager_is_open());
    // The record with a provider is deleted while the manager still runs, so the restart below
    // finds only the one that says no sound.
    tag_file_delete(tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag("sound")));
    store_sound_record({2, 5, 256, 256, -1, 0});
    // Clears what the first start recorded, so the counts below belong to the restart and the new
    // map after it.
    test::recording = {};
    initialize_sound_manager();
    EXPECT_EQ(test::count_calls(4), 1);
    EXPECT_FALSE(sound_manager_is_open());
    initialize_sound_manager_for_new_map();
    EXPECT_EQ(test::count_calls(0), 0);
    EXPECT_FALSE(sound_manager_is_open());
    EXPECT_TRUE(get_sound_mute());
    dispose_sound_manager_from_old_map();
}

// Holding for 1332 ms moves the volume by 32 + 64 = 96 units: 128 becomes 224 going up and 32
// going down. From 200 the sum would be 296 and is held at 256; from 50 it would be -46 and is
// held at 0. For the short presses, 130 * 100 / 256 is still 50, so going up takes three units to
// 131, while 127 already shows 49.
TEST_F(sound_preferences_test, VolumeKeysRamp)
{
    struct row {
        const char *what;
        short_fixed start;
        bool up;
        uint32_t held_for; // ms
        short_fixed expected;
    };
    const row rows[] = {
        {"a third of the first period: 64 x 0.125", 128, true, 333, 136},
        {"two periods: 32 then 64", 128, true, 1332, 224},
        {"down two periods", 128, false, 1332, 32},
        {"stops at full", 200, true, 1332, 256},
        {"stops at silence", 50, false, 1332, 0},
        // A press too short for a unit moves the volume until the shown percentage changes (50% to 51%).
        {"a short press", 128, true, 0, 131},
        {"a short press down", 128, false, 0, 127},
    };
    store_sound_record({2, 5, 256, 256, 1, 0});
    ASSERT_NE(read_sound_preferences(), nullptr);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Ends the ramp of the row before. Without this the hold at 1000 would continue an old
        // ramp instead of starting a new one.
        continuous_volume_adjustment(false, false, false);
        get_sound_preferences()->master_volume = r.start;
        // Starts the ramp; the next call measures its time from here.
        hold(r.up, 1000);
        EXPECT_EQ(hold(r.up, 1000 + r.held_for), r.expected);
        // Checks the table itself: each row must end on a different whole percentage from the one
        // it started at.
        EXPECT_NE(r.expected * 100 / 256, r.start * 100 / 256);
    }
    // Both keys held end the ramp and change nothing.
    get_sound_preferences()->master_volume = 100;
    continuous_volume_adjustment(true, true, false);
    EXPECT_EQ(get_sound_preferences()->master_volume, 100);
    free_sound_preferences();
}

TEST_F(sound_preferences_test, PopupOnlyInARunningGame)
{
    initialize_string_definitions();
    initialize_string_definitions_for_new_map();
    // The strings are the label, the text for silence and the format for other volumes. Full
    // volume gives 256 * 100 / 256 = 100, and the doubled percent sign prints as one.
    const content_tag list = make_string_list_tag(INTERNAL_SOUND_VOLUME_STRING_TAG, "volume",
        {"Volume", "Off", "%d%%"});
    // A local tag's subgroup is made from its name.
    int32_t index = tag_file_new(list.group_tag, "insv", list.version);
    ASSERT_NE(index, NONE);
    ASSERT_TRUE(tag_file_write(&index, 0, int32_t(list.data.size()), list.data.data()));
    ASSERT_EQ(tag_file_get_header_subgroup(index), INTERNAL_SOUND_VOLUME_STRING_TAG);
    store_sound_record({2, 5, 128, 256, 1, 0});
    test::recording = {};
    set_sound_back_end_for_tests(&test::recording_back_end);
    initialize_sound_manager();
    initialize_sound_manager_for_new_map();
    initialize_console_popup_for_new_map();
    ASSERT_TRUE(sound_manager_is_open());

    struct row {
        const char *what;
        int16_t state;
        bool up, extreme;
        const char *left, *right; // null: no popup
    };
    const row rows[] = {
        {"in the menus: no popup", _game_state_displaying_main_menu, true, false, nullptr, nullptr},
        {"extreme down", _game_state_running, false, true, "Volume", "Off"},
        {"extreme up", _game_state_running, true, true, "Volume", "100%"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Empties the popup so that a text left by the row before cannot pass for this row's.
        set_console_popup(nullptr, nullptr, 0);
        game_.state = r.state;
        continuous_volume_adjustment(false, false, false);
        // With the extreme flag a single call is enough to reach the end of the range, so no
        // second hold is needed.
        hold(r.up, 2000, r.extreme);
        const char *left = nullptr, *right = nullptr;
        get_console_popup_texts_for_tests(&left, &right);
        if (!r.left) {
            // No popup may show as a null pointer or as an empty string.
            EXPECT_TRUE(!left || !*left);
        } else {
            ASSERT_NE(left, nullptr);
            EXPECT_STREQ(left, r.left);
            EXPECT_STREQ(right, r.right);
        }
    }
    // The last row went to full volume, which replaces the 128 that was stored at the start.
    EXPECT_EQ(get_sound_preferences()->master_volume, 256);
    // Taken down in the reverse order of the setup: popup, sound manager, then the strings.
    dispose_console_popup_from_old_map();
    dispose_sound_manager_from_old_map();
    dispose_string_definitions_from_old_map();
}

} // namespace
} // namespace vesk
