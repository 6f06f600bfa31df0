// preferences_panels_test.cpp: the game, sound and interface panels of the preferences dialog: every checkbox to its
// flag and back, the gore filter's button, the help document, the volume heard at once and restored by Cancel, the
// menu music at the click, the "sound" record written (with one reboot) only when the output changed.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/button_control.h"
#include "dialogs/slider_control.h"
#include "foundation/files.h"
#include "foundation/game_preferences.h"
#include "foundation/preferences.h"
#include "interface/plugin_components.h"
#include "interface/preferences_dialog.h"
#include "net/plugin_lookup.h"
#include "sound/sound_preferences.h"
#include "support/log_capture.h"
#include "support/preferences_fixture.h"

namespace vesk {
namespace {

// Calls the panel handlers directly with a verb, on the dialog the fixture holds, without a modal
// run. A test sets the preferences, sends the setup verb, changes a control, sends a hit, commit
// or discard verb, and then looks at the preferences, the stored record or the calls made. The
// sound calls and the lock dialog are replaced by functions that record being asked. As the
// preferences are globals, SetUp saves those the tests change and TearDown puts them back.
std::vector<std::string> sound_calls;
// The entries are matched by position: start music, stop music, update volume, reboot. Swapping
// two would record the wrong names without any compile error.
const preferences_sound_calls recording_calls = {
    [] { sound_calls.push_back("start music"); },
    [] { sound_calls.push_back("stop music"); },
    [] { sound_calls.push_back("update volume"); },
    // As the manager's own reboot does, the record is read again into a new block.
    [] {
        sound_calls.push_back("reboot");
        read_sound_preferences();
    },
};

int lock_dialogs_asked = 0;
boolean lock_dialog_answer = false;
// Shows nothing: it counts the request and gives the answer the test has chosen, whatever its
// argument.
boolean scripted_lock_dialog(boolean)
{
    ++lock_dialogs_asked;
    return lock_dialog_answer;
}

class preferences_panels : public test::preferences_fixture {
protected:
    void SetUp() override
    {
        preferences_fixture::SetUp();
        // Saved before any test writes to them; TearDown copies the same three values back.
        saved_flags = game_preferences.flags;
        memcpy(saved_password, game_preferences.no_blood_password, sizeof(saved_password));
        memcpy(saved_plugin, plugin_components[_interface_plugin_component].chosen_plugin, sizeof(saved_plugin));
        sound_calls.clear();
        lock_dialogs_asked = 0;
        lock_dialog_answer = false;
        set_preferences_sound_calls_for_tests(&recording_calls);
        set_preferences_lock_dialog_for_tests(scripted_lock_dialog);
        reset_plugin_lookup();
        // The sound tests use the record through get_sound_preferences() without a null check, so
        // a failed read has to stop the test here.
        ASSERT_NE(read_sound_preferences(), nullptr);
    }
    void TearDown() override
    {
        set_preferences_sound_calls_for_tests(nullptr);
        set_preferences_lock_dialog_for_tests(nullptr);
        reset_plugin_lookup();
        free_sound_preferences();
        game_preferences.flags = saved_flags;
        memcpy(game_preferences.no_blood_password, saved_password, sizeof(saved_password));
        memcpy(plugin_components[_interface_plugin_component].chosen_plugin, saved_plugin, sizeof(saved_plugin));
        std::filesystem::remove("Vesk II Help.pdf");
        preferences_fixture::TearDown();
    }
    // Reads the "sound" record as it is stored, not the block in memory. A missing or unreadable
    // record gives an empty vector, so comparing before and after also notices a record that was
    // newly created.
    std::vector<byte> stored_sound_record()
    {
        int32_t index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag("sound"));
        if (index == NONE) return {};
        std::vector<byte> bytes(size_t(tag_file_get_header_data_size(index)));
        if (!tag_file_read(index, 0, int32_t(bytes.size()), bytes.data())) return {};
        return bytes;
    }
    std::string button_name(int16_t item)
    {
        char name[64] = {};
        get_button_control_name(dialog, item, name, sizeof(name));
        return name;
    }

    uint32_t saved_flags = 0;
    char saved_password[sizeof(game_preferences.no_blood_password)] = {};
    char saved_plugin[32] = {};
};

struct checkbox_row {
    int16_t item;
    uint32_t flag;
};
// Pairs each checkbox item with a single flag bit. The bits are written as numbers, so changing a
// flag's value in its header makes the test fail instead of moving along with it.
const checkbox_row game_checkboxes[] = {
    {9, 0x4},
    {27, 0x10},
    {28, 0x20},
    {29, 0x200},
    {30, 0x40000},
    {32, 0x800},
    {33, 0x400},
    {34, 0x10000},
    {35, 0x2000},
    {36, 0x20000},
    {41, 0x80000},
};

TEST_F(preferences_panels, every_game_checkbox_shows_its_flag_and_stores_it_back)
{
    // Each box is tried from both sides. With 27 and the flag clear, the box must show off, is
    // switched on, and commit must give 0x10; with the flag set, it must show on, is switched off,
    // and commit must give 0.
    for (const checkbox_row &row : game_checkboxes) {
        SCOPED_TRACE(row.item);
        for (boolean set : {false, true}) {
            game_preferences.flags = set ? row.flag : 0;
            game_preferences_panel_handler(dialog, _setup_verb, NONE);
            EXPECT_EQ(get_checkbox_state(dialog, row.item), set);
            // Only one flag at most is set, so another box that shows on would be reading the
            // wrong bit.
            for (const checkbox_row &other : game_checkboxes) {
                if (other.item == row.item) continue;
                EXPECT_FALSE(get_checkbox_state(dialog, other.item)) << other.item;
            }
            set_checkbox_state(dialog, row.item, !set);
            game_preferences_panel_handler(dialog, _commit_verb, NONE);
            EXPECT_EQ(game_preferences.flags, set ? 0u : row.flag);
        }
    }
}

TEST_F(preferences_panels, commit_keeps_the_flags_no_checkbox_shows)
{
    // Neither flag has a box in the table above. Commit must change only the bits it has boxes
    // for, so both stay and box 27 adds its own.
    game_preferences.flags = _game_pref_censored_flag | _game_pref_warn_on_network_failure_flag;
    game_preferences_panel_handler(dialog, _setup_verb, NONE);
    set_checkbox_state(dialog, 27, true);
    game_preferences_panel_handler(dialog, _commit_verb, NONE);
    EXPECT_EQ(game_preferences.flags,
        _game_pref_censored_flag | _game_pref_warn_on_network_failure_flag | _game_pref_status_bar_visible_flag);
}

TEST_F(preferences_panels, the_gore_button_locks_and_unlocks_as_the_password_allows)
{
    struct row {
        const char *what;
        boolean censored;
        const char *password; // typed to set the lock, null for none
        boolean dialog_answer;
        boolean censored_after;
        int dialogs_asked;
    };
    // Unlocking asks only when a password is set, so the first row expects no dialog. Locking asks
    // even without one, and a refusal leaves the filter as it was.
    const row rows[] = {
        {"on, no password: off without asking", true, nullptr, false, false, 0},
        {"on, a password, unlock refused", true, "secret", false, true, 1},
        {"on, a password, unlocked", true, "secret", true, false, 1},
        {"off, lock refused", false, nullptr, false, false, 1},
        {"off, locked", false, nullptr, true, true, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The null of the table becomes an empty string, which counts as having no password.
        set_no_blood_password(r.password ? r.password : "");
        game_preferences.flags = r.censored ? uint32_t(_game_pref_censored_flag) : 0u;
        game_preferences_panel_handler(dialog, _setup_verb, NONE);
        // The label names what a click will do, not the present state: a filter that is on shows
        // "Unlock Gore Filter".
        EXPECT_EQ(button_name(5), r.censored ? "Unlock Gore Filter" : "Lock Gore Filter");
        // Reset for each row, because the number of requests is compared exactly.
        lock_dialogs_asked = 0;
        lock_dialog_answer = r.dialog_answer;
        // The flag and the label change at this click, without waiting for commit.
        game_preferences_panel_handler(dialog, _handle_itemhit_verb, 5);
        EXPECT_EQ((game_preferences.flags & _game_pref_censored_flag) != 0, r.censored_after);
        EXPECT_EQ(lock_dialogs_asked, r.dialogs_asked);
        EXPECT_EQ(button_name(5), r.censored_after ? "Unlock Gore Filter" : "Lock Gore Filter");
        // Cancel does not undo it.
        game_preferences_panel_handler(dialog, _discard_verb, NONE);
        EXPECT_EQ((game_preferences.flags & _game_pref_censored_flag) != 0, r.censored_after);
    }
    set_no_blood_password("");
}

TEST_F(preferences_panels, the_help_button_shows_only_with_the_document_and_opens_it)
{
    std::filesystem::remove("Vesk II Help.pdf");
    // Setup decides whether the button is visible, which is why it is sent again once the document
    // has been created.
    game_preferences_panel_handler(dialog, _setup_verb, NONE);
    EXPECT_FALSE(bitmap_get_item_visible(dialog, 40));

    std::ofstream("Vesk II Help.pdf") << "%PDF-1.4\n";
    game_preferences_panel_handler(dialog, _setup_verb, NONE);
    EXPECT_TRUE(bitmap_get_item_visible(dialog, 40));
    game_preferences_panel_handler(dialog, _handle_itemhit_verb, 40);
    // An ASSERT, since the last URL is worth reading only if something was opened.
    ASSERT_EQ(get_urls_opened_count(), 1);
    const std::string opened = get_last_url_opened();
    EXPECT_EQ(std::filesystem::path(opened).filename(), "Vesk II Help.pdf");
    // What was opened must lead to the real document, not merely carry its file name.
    EXPECT_TRUE(std::filesystem::exists(opened)) << opened;
}

TEST_F(preferences_panels, the_volume_is_heard_at_once_and_cancel_restores_it)
{
    get_sound_preferences()->master_volume = 200;
    sound_preferences_panel_handler(dialog, _setup_verb, NONE);
    EXPECT_EQ(get_slider_value(dialog, 7), 200);
    int minimum = -1, maximum = -1;
    get_slider_extrema(dialog, 7, &minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 256);
    EXPECT_FALSE(bitmap_get_item_visible(dialog, 10));

    set_slider_value(dialog, 7, 64);
    // The hit is sent by hand, since the test moves the slider without a modal run to report it.
    // The new volume must be in the record at once, before any commit.
    sound_preferences_panel_handler(dialog, _handle_itemhit_verb, 7);
    EXPECT_EQ(get_sound_preferences()->master_volume, 64);
    EXPECT_EQ(sound_calls, std::vector<std::string>{"update volume"});

    sound_calls.clear();
    // With the disable bit clear the menu music is wanted, so discard is expected to start it
    // after putting back the volume of 200 seen at setup.
    get_sound_preferences()->flags &= ~uint16_t(_sound_preferences_disable_menu_music_flag);
    sound_preferences_panel_handler(dialog, _discard_verb, NONE);
    EXPECT_EQ(get_sound_preferences()->master_volume, 200);
    EXPECT_EQ(sound_calls, (std::vector<std::string>{"update volume", "start music"}));
}

TEST_F(preferences_panels, the_menu_music_box_starts_and_stops_the_music_at_the_click)
{
    // The flag is a "disable" one, so box 11 works the other way round: flags of 0 show it
    // switched on.
    get_sound_preferences()->flags = 0;
    sound_preferences_panel_handler(dialog, _setup_verb, NONE);
    EXPECT_TRUE(get_checkbox_state(dialog, 11));
    // Kept to show later that neither the clicks nor the commit wrote the record.
    const std::vector<byte> stored = stored_sound_record();

    set_checkbox_state(dialog, 11, false);
    sound_preferences_panel_handler(dialog, _handle_itemhit_verb, 11);
    EXPECT_EQ(sound_calls, std::vector<std::string>{"stop music"});
    set_checkbox_state(dialog, 11, true);
    sound_preferences_panel_handler(dialog, _handle_itemhit_verb, 11);
    EXPECT_EQ(sound_calls, (std::vector<std::string>{"stop music", "start music"}));

    // Committed without a change of output: the flag is kept in memory, the record is not written.
    set_checkbox_state(dialog, 11, false);
    sound_calls.clear();
    sound_preferences_panel_handler(dialog, _commit_verb, NONE);
    // Switching the box off sets the disable bit, and it must be set in memory even though nothing
    // is stored.
    EXPECT_EQ(get_sound_preferences()->flags & _sound_preferences_disable_menu_music_flag,
        _sound_preferences_disable_menu_music_flag);
    EXPECT_EQ(stored_sound_record(), stored);
    EXPECT_TRUE(sound_calls.empty());
}

TEST_F(preferences_panels, a_changed_output_writes_the_record_and_reboots_once)
{
    // Use this pointer only up to the commit: the reboot there reads the record into a new block,
    // so it must be fetched again afterwards.
    sound_preferences *preferences = get_sound_preferences();
    preferences->provider_id = _sound_provider_openal;
    preferences->master_volume = 0x80;
    preferences->flags = _sound_preferences_ambient_flag;
    sound_preferences_panel_handler(dialog, _setup_verb, NONE);
    // The button's state is a row number: row 0 is "OpenAL" and row 1 is "None".
    EXPECT_EQ(get_button_control_state(dialog, 37), 0);
    EXPECT_EQ(button_name(37), "OpenAL");
    EXPECT_TRUE(get_checkbox_state(dialog, 8));

    set_button_control_state(dialog, 37, 1);
    // Changing the state does not count as a click; the hit that follows is what the panel gets to
    // act on.
    sound_preferences_panel_handler(dialog, _handle_itemhit_verb, 37);
    EXPECT_EQ(button_name(37), "None");
    set_checkbox_state(dialog, 8, false);
    sound_preferences_panel_handler(dialog, _commit_verb, NONE);
    // The output and the ambient box both changed, yet only one reboot is expected, and the music
    // starts after it.
    EXPECT_EQ(sound_calls, (std::vector<std::string>{"reboot", "start music"}));

    // flags (none of 1, 2, 8), channels, volume 0x80, pitch, provider -1, padding, all big-endian.
    const std::vector<byte> image = stored_sound_record();
    // Stops before the bytes are indexed if the record is missing or has another size.
    ASSERT_EQ(image.size(), 12u);
    EXPECT_EQ(image[0] << 8 | image[1], 0);
    EXPECT_EQ(image[4] << 8 | image[5], 0x80);
    // Provider -1 is 0xFFFF in 16 bits, so both of its bytes are 0xFF.
    EXPECT_EQ(image[8], 0xFF);
    EXPECT_EQ(image[9], 0xFF);

    // Set up again on "None": the button shows row 1; the same output committed writes nothing more.
    sound_calls.clear();
    sound_preferences_panel_handler(dialog, _setup_verb, NONE);
    EXPECT_EQ(get_button_control_state(dialog, 37), 1);
    sound_preferences_panel_handler(dialog, _commit_verb, NONE);
    EXPECT_TRUE(sound_calls.empty());
}

TEST_F(preferences_panels, without_sound_preferences_the_sound_items_are_disabled)
{
    // Setup and commit must both cope with having no record in memory: setup disables the items
    // and leaves the slider at 0, and commit makes no sound call.
    free_sound_preferences();
    sound_preferences_panel_handler(dialog, _setup_verb, NONE);
    for (int16_t item : {7, 8, 10, 11}) EXPECT_FALSE(bitmap_get_item_enabled(dialog, item)) << item;
    EXPECT_EQ(get_slider_value(dialog, 7), 0);
    sound_preferences_panel_handler(dialog, _commit_verb, NONE);
    EXPECT_TRUE(sound_calls.empty());
}

TEST_F(preferences_panels, the_same_interface_plugin_reloads_nothing_and_cancel_puts_the_name_back)
{
    // Set before the setup verb, because that is the name commit compares with and discard puts
    // back.
    strlcpy(plugin_components[_interface_plugin_component].chosen_plugin, "Blue Skin", 32);
    test::log_capture log;
    interface_preferences_panel_handler(dialog, _setup_verb, NONE);
    interface_preferences_panel_handler(dialog, _commit_verb, NONE);
    // A reload would show itself in the log by these words; an unchanged name must not cause one.
    EXPECT_FALSE(log.contains("Switching to"));

    // Stands for a choice made while the dialog is open. Discard must bring back the name that was
    // there at setup.
    strlcpy(plugin_components[_interface_plugin_component].chosen_plugin, "Red Skin", 32);
    interface_preferences_panel_handler(dialog, _discard_verb, NONE);
    EXPECT_STREQ(plugin_components[_interface_plugin_component].chosen_plugin, "Blue Skin");
}

} // namespace
} // namespace vesk
