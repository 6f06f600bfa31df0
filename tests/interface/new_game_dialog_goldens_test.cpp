// new_game_dialog_goldens_test.cpp: the new game dialog over the demo's plugin of solo maps, and the save-as picker
// over two films, drawn at each screen encoding against reference frames once they have run a few frames.

#include <gtest/gtest.h>

#include <filesystem>

#include "content/new_game_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/plugin_list_control.h"
#include "foundation/game_preferences.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "graphics/bitmaps.h"
#include "interface/new_game_dialog.h"
#include "interface/tag_pickers.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

// Draws the new game dialog and the save-as picker at each golden screen encoding and compares the
// frames with reference images. Both dialogs run a modal loop of their own, so the drawing happens
// inside a modal step hook: a test sets golden_name, installs the step and opens the dialog, and
// the step compares and then answers Cancel to end the loop. These three variables carry to the
// steps what their parameters do not. SetUp must point screen at the test's parameter and reset
// the step count before a dialog opens.
const test::golden_screen *screen = nullptr;
const char *golden_name = nullptr;
int16_t steps_taken = 0;

::testing::AssertionResult dialogs_match(const char *name)
{
    // A few frames first: what the dialog draws once it has settled is what the player sees.
    for (int frame = 0; frame < 10; ++frame) {
        // Time is moved on by hand, one tick for each idle, since no game loop runs here.
        game_.local_time += 1;
        idle_dialogs();
    }
    test::bitmap_pointer frame(new_bitmap(test::GOLDEN_FRAME_WIDTH, test::GOLDEN_FRAME_HEIGHT, 0, screen->encoding, 0));
    // The bitmap is cleared so that pixels no dialog covers are the same on each run.
    zero_bitmap_pixels(frame.get());
    // Without this, parts that the dialogs take as already drawn could be missing from the new
    // bitmap.
    set_all_dialogs_dirty();
    render_dialogs(frame.get());
    return test::matches_golden_bitmap(frame.get(), std::string(name) + "_" + screen->name,
        test::INTERFACE_GOLDEN_FOLDER);
}

// Picks the demo plugin's mapset, then compares.
int16_t new_game_step(dialog_data *dialog, tag)
{
    // The first step only selects and reports the list as hit, which gives the dialog a turn to
    // react to the new mapset before the second step draws it.
    if (steps_taken++ == 0) {
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iMAPSETS_LIST); ++row) {
            plugin_list_data data = {};
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, iMAPSETS_LIST, row, &data, &length);
            if (!strcmp(data.name, DEMO_SOLO_MAPS_PLUGIN_NAME)) bitmap_select_list_item(dialog, iMAPSETS_LIST, row);
        }
        return iMAPSETS_LIST;
    }
    EXPECT_TRUE(dialogs_match(golden_name));
    return iNEW_GAME_CANCEL;
}

int16_t picker_step(dialog_data *dialog, tag)
{
    // Rows count from 0, so this selects the second one and the frame shows a selection.
    bitmap_select_list_item(dialog, iFILES_TO_PUT_LIST, 1);
    EXPECT_TRUE(dialogs_match(golden_name));
    return TAG_PICKER_CANCEL;
}

class new_game_dialog_goldens : public ::testing::TestWithParam<test::golden_screen>,
                                public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        // The preferences are global and hold remembered choices; they are cleared so that these
        // cannot change the frame, and put back in TearDown.
        saved_preferences = game_preferences;
        game_preferences = {};
        std::filesystem::create_directories("plugins");
        file_reference plugin = content_file_reference("plugins", DEMO_SOLO_MAPS_PLUGIN_NAME);
        // The plugin has to be on disk before start, so that it can be found and listed.
        ASSERT_TRUE(write_content_monolithic_file(&plugin, demo_solo_maps_plugin()));
        std::vector<content_tag> tags = new_game_dialog_tags();
        for (content_tag &t : tag_picker_tags()) tags.push_back(t);
        for (content_tag &t : postgame_report_string_lists()) tags.push_back(t);
        start(GetParam().encoding, GetParam().bit_depth, false, tags, true);
        screen = &GetParam();
        steps_taken = 0;
    }
    void TearDown() override
    {
        // Both hooks are removed whichever test ran, so that no later dialog is answered by a step
        // from here.
        set_new_game_dialog_modal_step_for_tests(nullptr);
        set_tag_pickers_modal_step_for_tests(nullptr);
        stop();
        game_preferences = saved_preferences;
    }
    game_preferences_data saved_preferences = {};
};

TEST_P(new_game_dialog_goldens, the_demo_plugin_of_solo_maps_chosen)
{
    golden_name = "new_game_dialog";
    set_new_game_dialog_modal_step_for_tests(new_game_step);
    new_game_data data = {};
    EXPECT_FALSE(new_game_dialog(&data));
    // One step for the selection and one for the comparison; a count of 1 would mean that no frame
    // was compared.
    EXPECT_EQ(steps_taken, 2);
}

TEST_P(new_game_dialog_goldens, the_save_as_picker_over_two_films)
{
    ASSERT_NE(tag_file_new(RECORDING_GROUP_TAG, "Second Ford", 1), NONE);
    ASSERT_NE(tag_file_new(RECORDING_GROUP_TAG, "Morning Raid", 1), NONE);
    golden_name = "save_as_picker";
    set_tag_pickers_modal_step_for_tests(picker_step);
    EXPECT_EQ(bitmap_standard_put_tag("Save the film as:", RECORDING_GROUP_TAG, "Last Film", 1, nullptr), NONE);
}

// Names each case after its screen, the same name that ends the reference image's name.
INSTANTIATE_TEST_SUITE_P(screens, new_game_dialog_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const ::testing::TestParamInfo<test::golden_screen> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
