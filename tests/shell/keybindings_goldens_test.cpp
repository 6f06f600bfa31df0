// keybindings_goldens_test.cpp: the controls dialog showing the right-handed set and then a duplicate key, the
// preferences dialog after its screen panel's set-up, and the key binding overlay over a flat colour, drawn with the
// demo's fonts and dialog art at each screen encoding against reference frames.

#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/edittext_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/keybindings.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "shell/sdl_input.h"
#include "sound/sound_manager.h"
#include "support/bitmap_fixtures.h"
#include "support/control_kinds_fixture.h"
#include "support/golden_frames.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Draws dialogs and the key overlay into an off-screen bitmap, once per golden screen, and
// compares the picture with a stored reference. Set-up writes a small set of tag files into a
// working folder, opens them and starts the sound, shape, font and string systems that drawing
// relies on. Each test then builds its state, renders into a frame from new_frame and passes it to
// matches. The screen and game globals are changed along the way, so they are saved first and put
// back in tear-down.
class keybindings_goldens : public ::testing::TestWithParam<test::golden_screen> {
protected:
    void SetUp() override
    {
        test::started_log_path();
        saved_screen = active_screen;
        saved_game = game_;
        // The same encoding is used by new_frame, so the active screen and the bitmap drawn into
        // agree.
        active_screen.encoding = GetParam().encoding;
        active_screen.bit_depth = GetParam().bit_depth;
        ASSERT_EQ(mkdir("tags", 0755), 0);
        std::vector<content_tag> tags = demo_font_tags();
        tags.push_back(demo_text_conventions_tag());
        tags.push_back(dialog_elements_collection_tag());
        tags.push_back(make_key_names_tag());
        for (content_tag &t : preferences_dialog_tags()) tags.push_back(t);
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        // Each tag names the foundation file it belongs to, which here picks the list it is
        // written from.
        for (const content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
        ASSERT_TRUE(write_foundation_files(files));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        // Set-up runs again for every test and screen in one process, while these definitions need
        // setting up only once. Shapes and fonts show that by a non-null pointer; strings use a
        // static flag instead.
        if (!collection_definitions.definitions) initialize_shapes();
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        static bool strings_started = false;
        if (!strings_started) initialize_string_definitions();
        strings_started = true;
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        initialize_shapes_for_new_map(false);
        initialize_font_definitions_for_new_map();
        initialize_string_definitions_for_new_map();
        // Reached only if no assertion above returned early, so tear-down disposes only what was
        // really set up.
        started = true;
        initialize_input_definition();
    }
    void TearDown() override
    {
        // Key state outlives a test, so Help is released here even if a test ended early.
        press_help(false);
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        if (started) {
            // Disposal runs in the reverse order of set-up, with the tag files closed last.
            dispose_string_definitions_from_old_map();
            dispose_font_definitions_from_old_map();
            dispose_shapes_from_old_map();
            dispose_sound_manager_from_old_map();
            tag_files_close();
        }
        forget_screen_devices();
        reset_error_state();
        game_ = saved_game;
        // Also drops the prefs pointer that the preferences test aims at its own local record.
        active_screen = saved_screen;
    }
    static void press_help(bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = SDLK_HELP;
        queue_input_event_if_necessary(&event);
        flush_actions();
    }
    test::bitmap_pointer new_frame()
    {
        test::bitmap_pointer frame(
            new_bitmap(test::GOLDEN_FRAME_WIDTH, test::GOLDEN_FRAME_HEIGHT, 0, GetParam().encoding, 0));
        // Cleared so that pixels no dialog paints are the same on every run. A failed allocation
        // comes back as null, which callers assert on.
        if (frame) zero_bitmap_pixels(frame.get());
        return frame;
    }
    ::testing::AssertionResult matches(const bitmap_data *frame, const std::string &name)
    {
        // The screen's name is part of both file names, so each encoding has its own reference.
        // The frame is compared as the BMP file read back, not as raw pixels.
        std::string file = name + "_" + GetParam().name + ".bmp";
        if (!write_bitmap_to_file_highlevel(frame, nullptr, "frames", file.c_str()))
            return ::testing::AssertionFailure() << "the BMP writer failed";
        return test::matches_golden_file(test::read_file("frames/" + file), name + "_" + GetParam().name,
            test::DIALOG_GOLDEN_FOLDER);
    }

    active_color_environment saved_screen = {};
    game_data saved_game = {};
    // Being a member, it exists before SetUp makes "tags" by relative path and lasts until after
    // TearDown.
    test::temporary_working_folder folder;
    test::registered_control_kinds kinds;
    bool started = false;
};

TEST_P(keybindings_goldens, the_controls_dialog_with_the_right_handed_set_and_with_a_duplicate_key)
{
    controls_dialog_run run;
    ASSERT_TRUE(open_controls_dialog(&run));
    test::bitmap_pointer frame = new_frame();
    ASSERT_NE(frame, nullptr);
    render_dialogs(frame.get());
    EXPECT_TRUE(matches(frame.get(), "controls_dialog_right_handed"));

    // Space on Scatter as well as on Stop.
    const int16_t scatter = 17; // slot 25
    // Rows follow the configurable slots, which start at 8 and run unbroken to 34, so row 17 is
    // slot 8 + 17 = 25.
    ASSERT_EQ(run.slots[scatter], 25);
    set_keybinding_control_key(run.dialog, int16_t(iKEY + 2 * scatter), _key_space);
    // NONE stands for no item hit; the call still takes in the changed field and looks for
    // duplicates, which updates the message and the OK button before the redraw.
    controls_dialog_item_hit(&run, NONE);
    render_dialogs(frame.get());
    EXPECT_TRUE(matches(frame.get(), "controls_dialog_duplicate"));
    close_controls_dialog(&run);
}

TEST_P(keybindings_goldens, the_preferences_dialog_after_the_screen_panels_setup)
{
    // Leaves just the two devices reported below, whatever was known before.
    forget_screen_devices();
    device_info_opengl opengl = {};
    opengl.opengl2_device = true;
    device_info device = {};
    device.rasterizer_code = _rasterizer_opengl;
    strlcpy(device.name, "OpenGL 3.3", sizeof(device.name));
    device.extra_data = &opengl;
    device.modern = true;
    device.modes[device.mode_count++] = {0, 640, 480, 32, 0};
    device.modes[device.mode_count++] = {_device_mode_preferred_flag, 1024, 768, 32, 0};
    report_device(&device);
    // Clearing the record also returns mode_count to 0 and drops extra_data, so the second device
    // starts with an empty mode list.
    device = {};
    device.rasterizer_code = _rasterizer_software;
    strlcpy(device.name, "Software", sizeof(device.name));
    device.modes[device.mode_count++] = {0, 640, 480, 32, 0};
    device.modes[device.mode_count++] = {0, 800, 600, 32, 0};
    report_device(&device);
    screen_parameters record;
    default_screen_parameters(&record);
    ASSERT_TRUE(verify_screen_parameters(&record));
    // Set after verification, so that step has no say in this value.
    record.max_fps = 60;
    active_screen.prefs = &record;
    dialog_data *dialog = new_dialog(make_tag("!prf"), nullptr, nullptr, 0, 24);
    ASSERT_NE(dialog, nullptr);
    const int16_t background = try_definition_tag_to_index(&collection_definitions, make_tag("!prf"), false, false);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    // Only the set-up verb is sent, with no item, so the picture shows the panel's initial state.
    screen_preferences_panel_handler(dialog, _setup_verb, NONE);
    test::bitmap_pointer frame = new_frame();
    ASSERT_NE(frame, nullptr);
    render_dialogs(frame.get());
    EXPECT_TRUE(matches(frame.get(), "preferences_dialog_setup"));
    dispose_dialog(dialog);
}

TEST_P(keybindings_goldens, the_overlay_over_a_flat_colour)
{
    // In a local game Help brings up the overlay, while F1 does not.
    game_.type = _game_type_local;
    test::bitmap_pointer frame = new_frame();
    ASSERT_NE(frame, nullptr);
    const rgb_color flat = {0x2000, 0x8000, 0x4000, 0};
    // Rectangles go top, left, bottom, right, hence height before width.
    const rectangle2d whole = {0, 0, test::GOLDEN_FRAME_HEIGHT, test::GOLDEN_FRAME_WIDTH};
    fill_rectangle_clipped(frame.get(), &flat, &whole, nullptr, 0, nullptr);
    view_data view = {};
    view.screen = frame.get();
    // The hole is 464 high and 632 wide; overlay rows are clipped to it.
    view.hole = {8, 4, 472, 636};
    // Help has to be held while the overlay is rasterized, since nothing is drawn without it.
    press_help(true);
    rasterize_keybindings(&view);
    press_help(false);
    EXPECT_TRUE(matches(frame.get(), "keybinding_overlay"));
}

// The screen's name becomes the test's suffix, so names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(screens, keybindings_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const ::testing::TestParamInfo<test::golden_screen> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
