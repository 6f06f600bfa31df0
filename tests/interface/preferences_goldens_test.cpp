// preferences_goldens_test.cpp: the preferences dialog as its run shows it once every panel has set its items up
// (game options, the gore filter button, the volume and output, the screen, controls and interface items), drawn
// with the demo's fonts and dialog art at each screen encoding against a reference frame.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/preferences_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "foundation/game_preferences.h"
#include "interface/plugin_components.h"
#include "interface/preferences_dialog.h"
#include "render/hardware_rasterizers.h"
#include "shell/input_definitions.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "sound/sound_preferences.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

test::golden_screen capture_screen = {};
std::vector<::testing::AssertionResult> captures;
std::string gore_button_label;

// The run's only step: the frame as set up, then Cancel, which changes no record.
int16_t capture_then_cancel(dialog_data *dialog)
{
    char name[64] = {};
    get_button_control_name(dialog, 5, name, sizeof(name));
    gore_button_label = name;
    captures.push_back(test::dialogs_match_golden(dialog, capture_screen, "preferences_dialog_whole"));
    return 2;
}

const preferences_sound_calls silent_calls = {[] {}, [] {}, [] {}, [] {}};

class preferences_goldens : public ::testing::TestWithParam<test::golden_screen>,
                            public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        std::vector<content_tag> tags = preferences_dialog_tags();
        tags.push_back(make_key_names_tag());
        start(GetParam().encoding, GetParam().bit_depth, false, tags, true);
        dispose_dialog(dialog);
        dialog = nullptr;
        initialize_input_definition();
        saved_flags = game_preferences.flags;
        memcpy(saved_plugin, plugin_components[_interface_plugin_component].chosen_plugin, sizeof(saved_plugin));
        // The game options as a player might have them: both bars shown, films kept, the filter unlocked.
        game_preferences.flags = _game_pref_status_bar_visible_flag | _game_pref_control_bar_visible_flag
            | _game_pref_use_transparency_flag | _game_pref_autosave_films_flag;
        plugin_components[_interface_plugin_component].chosen_plugin[0] = 0;

        forget_screen_devices();
        device_info device = {};
        device.rasterizer_code = _rasterizer_software;
        strlcpy(device.name, "Software", sizeof(device.name));
        device.modes[device.mode_count++] = {0, 640, 480, 32, 0};
        device.modes[device.mode_count++] = {0, 1024, 768, 32, 0};
        report_device(&device);
        saved_prefs = active_screen.prefs;
        default_screen_parameters(&record);
        ASSERT_TRUE(verify_screen_parameters(&record));
        active_screen.prefs = &record;
        ASSERT_NE(read_sound_preferences(), nullptr);

        captures.clear();
        gore_button_label.clear();
        capture_screen = GetParam();
        set_preferences_sound_calls_for_tests(&silent_calls);
        set_preferences_plugin_chooser_for_tests([](int16_t) {});
        set_preferences_modal_step_for_tests(capture_then_cancel);
    }
    void TearDown() override
    {
        set_preferences_modal_step_for_tests(nullptr);
        set_preferences_plugin_chooser_for_tests(nullptr);
        set_preferences_sound_calls_for_tests(nullptr);
        free_sound_preferences();
        active_screen.prefs = saved_prefs;
        forget_screen_devices();
        game_preferences.flags = saved_flags;
        memcpy(plugin_components[_interface_plugin_component].chosen_plugin, saved_plugin, sizeof(saved_plugin));
        stop();
    }

    uint32_t saved_flags = 0;
    char saved_plugin[32] = {};
    screen_parameters record = {};
    screen_parameters *saved_prefs = nullptr;
};

TEST_P(preferences_goldens, the_dialog_after_every_panels_setup)
{
    handle_preferences_dialog(false);
    ASSERT_EQ(captures.size(), 1u) << "the dialog did not open";
    EXPECT_TRUE(captures[0]);
    EXPECT_FALSE(gore_button_label.empty());
    EXPECT_EQ(get_first_dialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(screens, preferences_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk
