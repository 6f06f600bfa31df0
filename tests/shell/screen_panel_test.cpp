// screen_panel_test.cpp: the screen panel of the preferences dialog over its written layout: the lists of devices and
// modes, the controls shown from the record, a new device's defaults, vsync against the frame cap, OK and Cancel.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/preferences_dialog_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/list_control.h"
#include "dialogs/slider_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "shell/input.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "shell/sdl_input.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"
#include "support/log_capture.h"
#include "support/preferences_fixture.h"

namespace vesk {
namespace {

using screen_panel = test::preferences_fixture;

// The fixture brings the panel up with the software device in the record, although it is the
// second row: the selection has to come from the record and not from the top of the list. The
// frame cap is on, so its checkbox is set and its arrows are enabled and show 60.
TEST_F(screen_panel, setup_lists_the_devices_in_priority_order_and_shows_the_record)
{
    EXPECT_EQ(rows(iRASTERIZER_LIST), (std::vector<std::string>{"OpenGL 3.3  |i(Recommended)", "Software"}));
    EXPECT_EQ(selected(iRASTERIZER_LIST), SOFTWARE);
    EXPECT_EQ(rows(iRESOLUTION_LIST).size(), 3u);
    EXPECT_EQ(selected(iRESOLUTION_LIST), 2);
    EXPECT_FALSE(bitmap_get_item_visible(dialog, iHIGHRES_SPRITES));
    EXPECT_TRUE(get_checkbox_state(dialog, iMAX_FPS_CHECKBOX));
    EXPECT_TRUE(bitmap_get_item_enabled(dialog, iMAX_FPS));
    EXPECT_EQ(get_double_arrow_control_value(dialog, iMAX_FPS), 60);
    EXPECT_EQ(get_slider_value(dialog, iGAMMA), 2 * DEFAULT_GAMMA);
    // Software: landscape filtering on item 13, no texture options.
    char name[64];
    // The caption is read back because one item serves two settings: it says "Landscape Filtering"
    // for the software device and "Anisotropic Filtering" once the OpenGL device is chosen.
    get_button_control_name(dialog, iLANDSCAPE_FILTERING, name, sizeof(name));
    EXPECT_STREQ(name, "Landscape Filtering");
    EXPECT_TRUE(get_checkbox_state(dialog, iLANDSCAPE_FILTERING));
    EXPECT_FALSE(bitmap_get_item_enabled(dialog, iHIGH_RESOLUTION));
    EXPECT_FALSE(bitmap_get_item_enabled(dialog, iTEXTURE_CACHE_SIZE));
    get_button_control_name(dialog, iWINDOW, name, sizeof(name));
    EXPECT_STREQ(name, "Windowed");
}

// The rows as the lists' own procedures add them, in the order the devices were reported (the sort is probing's).
TEST_F(screen_panel, the_lists_show_devices_by_priority_and_the_valid_modes_of_one)
{
    // The fixture has already filled both lists from its own devices. Rows and devices go
    // together, since a row's identifier is an index into the device list.
    bitmap_empty_list(dialog, iRASTERIZER_LIST);
    bitmap_empty_list(dialog, iRESOLUTION_LIST);
    forget_screen_devices();
    // Static, so that the lambda below can write to it without a capture. It is refilled for each
    // report; the three names in the expected rows show that the reported devices do not share it.
    static device_info device;
    // Both OpenGL devices point here through extra_data, so it has to stay in scope until the
    // lists have been filled.
    device_info_opengl gl = {};
    gl.opengl2_device = true;
    // Clears the whole device first, so flags and extra_data do not carry over from the one
    // before. For the same reason they are set after this call and before report_device. Modes
    // start as 32-bit with no flags.
    auto make_device = [](int16_t code, const char *name, std::vector<std::pair<int16_t, int16_t>> sizes) {
        device = {};
        device.rasterizer_code = code;
        strlcpy(device.name, name, sizeof(device.name));
        for (auto [w, h] : sizes) device.modes[device.mode_count++] = {0, w, h, 32, 0};
    };
    make_device(_rasterizer_software, "Software", {{640, 480}, {800, 600}, {1024, 768}});
    // Mode 1 is to be left out of the resolution list and mode 2 to be shown in its decorated
    // form, "|i1024 x 768|p". Mode 0 stays plain.
    device.modes[1].flags = _device_mode_invalid_flag;
    device.modes[2].flags = _device_mode_preferred_flag;
    report_device(&device);
    make_device(_rasterizer_opengl, "OpenGL 3.3", {{640, 480}});
    device.extra_data = &gl;
    report_device(&device);
    make_device(_rasterizer_opengl, "OpenGL 4.5", {{640, 480}});
    // This is the device's sole mode, so none is left to switch to. The device still gets its row,
    // and the log names it.
    device.modes[0].flags = _device_mode_invalid_flag;
    device.extra_data = &gl;
    report_device(&device);
    // Set on the stored devices through the returned pointer. Both OpenGL devices become modern,
    // yet just "OpenGL 3.3" is expected to carry the recommended mark.
    for (int16_t i = 0; i < get_screen_device_count(); ++i) get_screen_device(i)->modern = i > 0;
    // Has to exist before the devices are listed, because the message about missing modes is
    // logged while the rows are added.
    test::log_capture log;
    add_screen_devices_to_list(dialog, iRASTERIZER_LIST);
    EXPECT_EQ(rows(iRASTERIZER_LIST),
        (std::vector<std::string>{"Software", "OpenGL 3.3  |i(Recommended)", "OpenGL 4.5"}));
    EXPECT_EQ(identifier_of_row(iRASTERIZER_LIST, 2), 2);
    EXPECT_TRUE(log.contains("Couldn't find any switchable modes for OpenGL 4.5.\n")) << log.text();

    add_screen_resolutions_to_list(dialog, iRESOLUTION_LIST, 0);
    EXPECT_EQ(rows(iRESOLUTION_LIST), (std::vector<std::string>{"640 x 480", "|i1024 x 768|p"}));
    // A row's identifier is the mode's index in the device, not the row's position: with mode 1
    // skipped, row 1 stands for mode 2.
    EXPECT_EQ(identifier_of_row(iRESOLUTION_LIST, 1), 2);
}

TEST_F(screen_panel, a_new_device_takes_its_defaults_and_turns_a_cap_off_when_they_sync)
{
    choose(iRASTERIZER_LIST, OPENGL);
    EXPECT_EQ(record.device_index, OPENGL);
    // The window choice is the user's (the record has it on); the rest are the device's defaults.
    const uint16_t user_flags = _screen_pref_fog_enabled_flag | _screen_pref_windowed_flag;
    // Both sides are masked with the same flags, so this line says nothing about fog or the
    // window; the window flag is checked on its own below.
    EXPECT_EQ(record.flags & ~user_flags, 235 & ~user_flags);
    EXPECT_NE(record.flags & _screen_pref_windowed_flag, 0);
    // The sign of max_fps says whether the cap is on and the magnitude keeps its value. That is
    // how the disabled arrows can still show 60 below.
    EXPECT_EQ(record.max_fps, -60); // off, its value kept
    EXPECT_FALSE(get_checkbox_state(dialog, iMAX_FPS_CHECKBOX));
    EXPECT_FALSE(bitmap_get_item_enabled(dialog, iMAX_FPS));
    EXPECT_EQ(get_double_arrow_control_value(dialog, iMAX_FPS), 60);
    // 1000 x 700 is nearest 1024 x 768 among the new device's modes.
    EXPECT_EQ(record.mode_index, 1);
    // The size in the record is replaced along with the index: the width of 1000 becomes the 1024
    // of the chosen mode.
    EXPECT_EQ(record.width, 1024);
    EXPECT_EQ(selected(iRESOLUTION_LIST), 1);
    EXPECT_STREQ(record.device_name, "OpenGL 3.3");
    char name[64];
    get_button_control_name(dialog, iLANDSCAPE_FILTERING, name, sizeof(name));
    EXPECT_STREQ(name, "Anisotropic Filtering");
    EXPECT_TRUE(bitmap_get_item_enabled(dialog, iTEXTURE_CACHE_SIZE));

    // Back to software: its defaults have no vsync, so the cap stays as it is (off).
    choose(iRASTERIZER_LIST, SOFTWARE);
    // Its defaults, with 32-bit colour when the device cannot do without it.
    boolean requires_32bit = false;
    rasterizer_supports_32bit(get_screen_device(SOFTWARE), &requires_32bit);
    EXPECT_EQ(record.flags & ~user_flags, 2 | (requires_32bit ? _screen_pref_32bit_flag : 0));
    EXPECT_EQ(record.max_fps, -60);
    // A new resolution is stored with its size.
    choose(iRESOLUTION_LIST, 1);
    EXPECT_EQ(record.mode_index, 1);
    EXPECT_EQ(record.width, 800);
    EXPECT_EQ(record.height, 600);
}

TEST_F(screen_panel, vsync_and_the_frame_cap_exclude_each_other_unless_shift_is_held)
{
    // One case: the checkbox that is switched on, whether Shift is held meanwhile, and which of
    // the two settings should be on afterwards.
    struct row {
        const char *what;
        int16_t item; // checked and hit
        bool shift;
        bool vsync, cap; // afterwards
    };
    const row rows[] = {
        {"vsync on clears the cap", iVSYNC, false, true, false},
        {"vsync with Shift keeps the cap", iVSYNC, true, true, true},
        {"the cap on clears vsync", iMAX_FPS_CHECKBOX, false, false, true},
        {"the cap with Shift keeps vsync", iMAX_FPS_CHECKBOX, true, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint16_t base = 18 | _screen_pref_texture_cache_size_updated_flag;
        // Vsync is switched on over a cap that is on, and the cap over vsync.
        record.flags = r.item == iVSYNC ? base : uint16_t(base | _screen_pref_vsync_enabled_flag);
        // The setting that is hit starts off and the other one starts on, so there is something to
        // clear. For vsync the cap starts at 60; for the cap it starts at -60, off with its value
        // kept.
        record.max_fps = r.item == iVSYNC ? 60 : -60;
        synchronize_controls_with_data(dialog, &record);
        // The box is set by hand before the hit, because the panel's handler takes the new setting
        // from the control's state.
        set_checkbox_state(dialog, r.item, true);
        press_shift(r.shift);
        hit(r.item);
        // Released before the checks, so that a held Shift does not reach the next case.
        press_shift(false);
        EXPECT_EQ((record.flags & _screen_pref_vsync_enabled_flag) != 0, r.vsync);
        EXPECT_EQ(record.max_fps > 0, r.cap);
        // The record and the checkboxes are checked separately: clearing a setting has to reach
        // the other control as well as the data.
        EXPECT_EQ(get_checkbox_state(dialog, iVSYNC), r.vsync);
        EXPECT_EQ(get_checkbox_state(dialog, iMAX_FPS_CHECKBOX), r.cap);
        // Switching the cap off flips its sign and nothing else, so the magnitude is 60 in all
        // four cases.
        EXPECT_EQ(record.max_fps < 0 ? -record.max_fps : record.max_fps, 60);
    }
}

TEST_F(screen_panel, the_steppers_run_over_their_ranges_with_their_steps)
{
    // The deltas pair an upper bound with the step used below it. A cap of 60, for instance, lies
    // between the bounds 45 and 100 and so moves by 5. The last bound equals the maximum in both
    // rows.
    struct row {
        int16_t item;
        int32_t minimum, maximum;
        std::vector<double_arrow_delta> deltas;
    };
    const row rows[] = {
        {iMAX_FPS, 15, 300, {{45, 1}, {100, 5}, {300, 10}}},
        {iTEXTURE_CACHE_SIZE, 16, 512, {{32, 2}, {64, 8}, {128, 16}, {256, 32}, {512, 64}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.item);
        auto *arrows = static_cast<double_arrow_control_data *>(get_dialog_item_extra_data(dialog, r.item));
        ASSERT_NE(arrows, nullptr);
        EXPECT_EQ(arrows->minimum, r.minimum);
        EXPECT_EQ(arrows->maximum, r.maximum);
        // An assertion that stops the test, since the loop below indexes the control's deltas by
        // the expected count.
        ASSERT_EQ(arrows->delta_count, int16_t(r.deltas.size()));
        for (size_t i = 0; i < r.deltas.size(); ++i) {
            EXPECT_EQ(arrows->deltas[i].upper_bound, r.deltas[i].upper_bound);
            EXPECT_EQ(arrows->deltas[i].delta, r.deltas[i].delta);
        }
    }
    // A stored cap beyond the range shows at its end.
    record.max_fps = 900;
    synchronize_controls_with_data(dialog, &record);
    EXPECT_EQ(get_double_arrow_control_value(dialog, iMAX_FPS), 300);
}

TEST_F(screen_panel, ok_writes_the_record_and_cancel_reads_the_stored_one_back)
{
    set_checkbox_state(dialog, iLANDSCAPE_FILTERING, false);
    set_checkbox_state(dialog, iWINDOW, true);
    // The hit changes the record at once, before OK. OK and Cancel decide what becomes of the
    // stored copy.
    hit(iLANDSCAPE_FILTERING);
    EXPECT_EQ(record.flags & _screen_pref_landscape_filtering_flag, 0);
    EXPECT_NE(record.flags & _screen_pref_windowed_flag, 0);
    EXPECT_TRUE(screen_preferences_panel_handler(dialog, _commit_verb, NONE));
    const std::vector<byte> image = stored_record();
    // 20 bytes of numbers and id, then 64 of device name. The size is asserted because single
    // bytes are read next.
    ASSERT_EQ(image.size(), 84u);
    // The stored record is big-endian: flags at bytes 2 and 3, the cap at bytes 10 and 11. A cap
    // of 60 is stored as 0 and 60, and 0 << 8 | 60 gives it back.
    const uint16_t stored_flags = uint16_t(image[2] << 8 | image[3]);
    EXPECT_EQ(stored_flags, record.flags);
    EXPECT_EQ(int16_t(image[10] << 8 | image[11]), 60);

    const screen_parameters saved = record;
    set_checkbox_state(dialog, iLANDSCAPE_FILTERING, true);
    hit(iLANDSCAPE_FILTERING);
    // Makes sure that the record really differs from the stored one; otherwise the check after
    // Cancel would pass without anything being read back.
    EXPECT_NE(record.flags, saved.flags);
    EXPECT_TRUE(screen_preferences_panel_handler(dialog, _discard_verb, NONE));
    EXPECT_EQ(record.flags, saved.flags);
    // Cancel must leave the stored bytes as OK wrote them.
    EXPECT_EQ(stored_record(), image);
}

} // namespace
} // namespace vesk
