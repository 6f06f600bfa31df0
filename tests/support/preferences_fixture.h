// preferences_fixture.h: the preferences and controls dialogs over their written layouts in a folder of their own,
// two display devices (a modern OpenGL one and the software one) and a screen record in use on the software device;
// the panel's set-up already run on an open '!prf'.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "shell/sdl_input.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"
#include "support/shift_key.h"

namespace vesk::test {

// Tests drive the preferences panel through this fixture the way a player would, then look at what
// its lists show and what was saved. SetUp loads the dialog's tags, registers the devices, points
// active_screen.prefs at the fixture's own record and opens the dialog, in that order, since the
// later steps read what the earlier ones put in place. A test then acts with choose and hit, which
// call the panel's handler directly, and reads results with rows, selected and stored_record.
// TearDown closes the dialogs before it gives back the shared screen state.
constexpr tag PREFERENCES_DIALOG = make_tag("!prf");

class preferences_fixture : public field_font_fixture {
protected:
    void add_tags(std::vector<std::vector<content_tag>> &files) override
    {
        std::vector<content_tag> tags = preferences_dialog_tags();
        tags.push_back(dialog_elements_collection_tag());
        tags.push_back(make_key_names_tag());
        // Each tag goes to the file its own index names; the subscript does not grow files, so
        // that entry must already exist.
        for (content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
    }
    void SetUp() override
    {
        field_font_fixture::SetUp();
        initialize_input_definition();
        // The checkboxes take their states from the dialog art.
        initialize_shapes_for_new_map(false);
        // Starting from an empty device list makes the report order below decide the indices:
        // OpenGL becomes 0 and software 1, as the OPENGL and SOFTWARE constants expect.
        forget_screen_devices();
        opengl = {};
        opengl.opengl2_device = true;
        device_info device = {};
        device.rasterizer_code = _rasterizer_opengl;
        strlcpy(device.name, "OpenGL 3.3", sizeof(device.name));
        // Points at a member, not a local, so the address stays good after SetUp returns.
        device.extra_data = &opengl;
        device.modern = true;
        device.modes[device.mode_count++] = {0, 640, 480, 32, 0};
        device.modes[device.mode_count++] = {0, 1024, 768, 32, 0};
        report_device(&device);
        // Clearing the record sets mode_count back to 0 and drops the OpenGL extra data before the
        // software device is filled in.
        device = {};
        device.rasterizer_code = _rasterizer_software;
        strlcpy(device.name, "Software", sizeof(device.name));
        device.modes[device.mode_count++] = {0, 640, 480, 32, 0};
        device.modes[device.mode_count++] = {0, 800, 600, 32, 0};
        device.modes[device.mode_count++] = {0, 1000, 700, 32, 0};
        report_device(&device);
        saved_prefs = active_screen.prefs;
        record = {};
        record.device_index = SOFTWARE;
        // Counts from 0, so 2 is the software device's third mode, 1000 x 700, matching the width
        // and height below.
        record.mode_index = 2;
        record.width = 1000;
        record.height = 700;
        record.flags = 18 | _screen_pref_texture_cache_size_updated_flag;
        record.gamma = DEFAULT_GAMMA;
        record.max_fps = 60;
        record.texture_cache_size = 64;
        // Read back from the registered device, so this must come after report_device.
        record.rasterizer_id = get_screen_device(SOFTWARE)->rasterizer_id;
        strlcpy(record.device_name, "Software", sizeof(record.device_name));
        active_screen.prefs = &record;
        dialog = new_dialog(PREFERENCES_DIALOG, nullptr, nullptr, 0, 24);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(screen_preferences_panel_handler(dialog, _setup_verb, NONE));
    }
    void TearDown() override
    {
        // Releases the key in case a test ended with it held, so the next test does not start with
        // shift down.
        press_shift(false);
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        active_screen.prefs = saved_prefs;
        forget_screen_devices();
        dispose_shapes_from_old_map();
        field_font_fixture::TearDown();
    }
    // The test:: qualifier is needed: a bare press_shift here would name this member and call
    // itself for ever.
    static void press_shift(bool down) { test::press_shift(down); }
    // Selects the list row of an identifier, as a click on it would, and tells the panel.
    void choose(int16_t list, int32_t identifier)
    {
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, list); ++row) {
            string_list_data data = {};
            int16_t length = int16_t(sizeof(data));
            bitmap_get_listbox_row_data(dialog, list, row, &data, &length);
            if (data.identifier == identifier) bitmap_select_list_item(dialog, list, row);
        }
        // Sent even when no row carried the identifier; the panel then acts on whatever selection
        // the list already had.
        hit(list);
    }
    void hit(int16_t item) { EXPECT_TRUE(screen_preferences_panel_handler(dialog, _handle_itemhit_verb, item)); }
    std::vector<std::string> rows(int16_t list)
    {
        std::vector<std::string> texts;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, list); ++row) {
            string_list_data data = {};
            int16_t length = int16_t(sizeof(data));
            bitmap_get_listbox_row_data(dialog, list, row, &data, &length);
            texts.push_back(data.string);
        }
        return texts;
    }
    int32_t identifier_of_row(int16_t list, int16_t row)
    {
        string_list_data data = {};
        int16_t length = int16_t(sizeof(data));
        bitmap_get_listbox_row_data(dialog, list, row, &data, &length);
        return data.identifier;
    }
    int32_t selected(int16_t list)
    {
        int16_t row = 0;
        // NONE means that no row is selected.
        if (!bitmap_get_listbox_selected_rows(dialog, list, &row)) return NONE;
        string_list_data data = {};
        int16_t length = int16_t(sizeof(data));
        bitmap_get_listbox_row_data(dialog, list, row, &data, &length);
        return data.identifier;
    }
    std::vector<byte> stored_record()
    {
        int32_t index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag("screen preferences"));
        if (index == NONE) return {};
        // The buffer takes its size from the tag's header. An empty result means the tag was not
        // found or could not be read.
        std::vector<byte> bytes(size_t(tag_file_get_header_data_size(index)));
        if (!tag_file_read(index, 0, int32_t(bytes.size()), bytes.data())) return {};
        return bytes;
    }

    // Positions in the device list, fixed by the order of the reports in SetUp.
    static constexpr int16_t OPENGL = 0, SOFTWARE = 1;
    registered_control_kinds kinds;
    device_info_opengl opengl = {};
    // While a test runs active_screen.prefs points here, so changes made through that pointer can
    // be checked in this member.
    screen_parameters record = {};
    screen_parameters *saved_prefs = nullptr;
    dialog_data *dialog = nullptr;
};

} // namespace vesk::test
