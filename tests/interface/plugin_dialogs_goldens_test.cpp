// plugin_dialogs_goldens_test.cpp: the plugins dialog with a full active list and the map loading bar half way,
// drawn at each screen encoding against reference frames.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "content/choose_plugins_writer.h"
#include "content/mesh_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/progress_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/dialogs.h"
#include "dialogs/list_control.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "graphics/bitmap_drawing.h"
#include "interface/choose_plugins.h"
#include "interface/loading_progress_dialog.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"
#include "support/mesh_fixture.h"

namespace vesk {
namespace {

// Draws two dialogs into off-screen frames and compares them with stored reference frames, once
// for each entry of GOLDEN_SCREENS. The plugins dialog is drawn from inside its modal run: a step
// function draws it, leaves the result in a global and cancels. The loading bar stays open between
// calls, so its test draws it directly. SetUp gathers the tags for both and removes the fixture's
// own dialog, because rendering takes in whatever dialogs are open.
constexpr tag MAP_DESCRIPTION_TAG = make_tag("tmd1");

::testing::AssertionResult frame_matches(const test::golden_screen &screen, const std::string &name)
{
    test::bitmap_pointer frame(new_bitmap(test::GOLDEN_FRAME_WIDTH, test::GOLDEN_FRAME_HEIGHT, 0, screen.encoding, 0));
    if (!frame) return ::testing::AssertionFailure() << "no frame";
    // Cleared first, so the pixels no dialog covers are the same on every run.
    zero_bitmap_pixels(frame.get());
    // Without this, parts already drawn once could be left out of the new frame.
    set_all_dialogs_dirty();
    render_dialogs(frame.get());
    return test::matches_golden_bitmap(frame.get(), name + "_" + screen.name, test::INTERFACE_GOLDEN_FOLDER);
}

// The step receives only the dialog, so the screen goes in and the result comes out through
// globals.
test::golden_screen drawn_screen;
::testing::AssertionResult drawn = ::testing::AssertionFailure() << "not drawn";
int16_t draw_then_cancel(dialog_data *)
{
    drawn = frame_matches(drawn_screen, "chpl_16_active");
    return iCANCEL_BUTTON;
}

// Given as a hook that does nothing, so the only drawing the bar test relies on is that of
// frame_matches.
void nothing_drawn_now()
{
}

class plugin_dialogs_goldens : public ::testing::TestWithParam<test::golden_screen>,
                               public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        std::vector<content_tag> tags = choose_plugins_dialog_tags();
        for (content_tag &t : progress_dialog_tags()) tags.push_back(t);
        tags.push_back(make_dialog_background_collection_tag(PLUGIN_BANNER_COLLECTION_TAG, "banner"));
        tags.push_back(make_string_list_tag(MAP_DESCRIPTION_TAG, "map description", {"Lake Vigil"}));
        content_map map = test::flat_map(1, 1);
        // Has to be set before the map is packed into its mesh tag below; it leads to the "Lake
        // Vigil" string list.
        map.header.map_description_string_list_tag = MAP_DESCRIPTION_TAG;
        tags.push_back(make_mesh_tag(test::TEST_MAP_TAG, "test map", map));
        start(GetParam().encoding, GetParam().bit_depth, false, tags, true);
        // The fixture's own empty dialog would be drawn too.
        dispose_dialog(dialog);
        // The dialog is gone, so the pointer would otherwise dangle.
        dialog = nullptr;
    }
    void TearDown() override
    {
        set_choose_plugins_modal_step_for_tests(nullptr);
        // The bar test leaves its bar open; it is closed here while its hooks are still in place.
        progress_function(_close_progress_dialog, nullptr, 0);
        set_progress_dialog_hooks_for_tests({});
        stop();
    }
};

TEST_P(plugin_dialogs_goldens, the_plugins_dialog_with_sixteen_active)
{
    std::vector<int16_t> active;
    // More plugins than can be active: with a limit of sixteen, "Plugin 17" to "Plugin 19" exist
    // but stay out of the active list. Their checksums run from 0x4001 to 0x4013, all different.
    for (int number = 1; number <= 19; ++number) {
        int16_t index = plugin_datum_new();
        plugin_datum *datum = get_plugin_data(index);
        datum->type = _tag_file_type_plugin;
        datum->cached_mono_index = NONE;
        datum->version = _plugin_compatible_with_vkrv_flag;
        datum->checksum = 0x4000u + uint32_t(number);
        slprintf(datum->name, sizeof(datum->name), "Plugin %02d", number);
        if (number <= MAXIMUM_ENCODED_PLUGINS) active.push_back(index);
    }
    byte list[MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE] = {};
    // The dialog takes its active list in encoded form, not as plugin indexes.
    tag_file_plugins_encode(active.data(), int16_t(active.size()), list);
    // Set before the dialog opens, since the step reads it during the run.
    drawn_screen = GetParam();
    set_choose_plugins_modal_step_for_tests(draw_then_cancel);
    do_choose_plugins_dialog(list, _called_from_local_dialog);
    EXPECT_TRUE(drawn);
}

TEST_P(plugin_dialogs_goldens, the_map_loading_bar_at_21_of_42)
{
    set_progress_dialog_hooks_for_tests({nullptr, nullptr, nothing_drawn_now});
    open_map_loading_progress_dialog(test::TEST_MAP_TAG, true);
    ASSERT_TRUE(get_progress_bar_state().open);
    for (int step = 0; step < 21; ++step) update_map_loading_progress_dialog();
    // 21 steps of 42 are one half, and 21 * 256 / 42 = 128.
    ASSERT_EQ(get_progress_bar_state().fraction, 128);
    EXPECT_TRUE(frame_matches(GetParam(), "prdb_21_of_42"));
}

INSTANTIATE_TEST_SUITE_P(screens, plugin_dialogs_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk
