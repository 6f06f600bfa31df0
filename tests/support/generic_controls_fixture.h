// generic_controls_fixture.h: a dialog over the dialog elements art and the demo's interface fonts, with fixture
// art of its own (a three-view button, a one-view frame, a two-frame picture, 60-pixel tabs), at a screen encoding.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "content/demo_content.h"
#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "shell/screen.h"
#include "sound/sound_manager.h"
#include "support/bitmap_fixtures.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk::test {

constexpr tag FIXTURE_ART_TAG = make_tag("tca1");
// Sequences added after the dialog elements' own in the fixture art.
constexpr int16_t THREE_STATE_SEQUENCE = NUMBER_OF_DIALOG_ELEMENTS_SEQUENCES;
constexpr int16_t FRAME_SEQUENCE = THREE_STATE_SEQUENCE + 1;
constexpr int16_t PICTURE_SEQUENCE = THREE_STATE_SEQUENCE + 2;

// The dialog elements with a three-view button, a one-view frame and a two-frame picture made of their bitmaps.
inline content_collection fixture_art()
{
    content_collection art = dialog_elements_collection();
    const content_sequence medium = art.sequences[DIALOG_ELEMENTS_MEDIUM_BUTTON_SEQUENCE];
    const content_sequence shorter = art.sequences[DIALOG_ELEMENTS_SHORT_BUTTON_SEQUENCE];
    content_sequence three = medium;
    three.name = "three states";
    three.number_of_views = 3;
    for (size_t f = 0; f < three.frames.size(); ++f) {
        three.frames[f].view_instances = {medium.frames[f].view_instances[0], medium.frames[f].view_instances[1],
            shorter.frames[f].view_instances[0]};
    }
    content_sequence frame = art.sequences[DIALOG_ELEMENTS_POPUP_ICON_SEQUENCE];
    frame.name = "frame";
    content_sequence picture = shorter;
    picture.name = "picture";
    picture.number_of_views = 1;
    picture.frames = {{NONE, {shorter.frames[0].view_instances[0]}}, {NONE, {shorter.frames[0].view_instances[1]}}};
    // Tabs 60 pixels wide: the short button's art, frame 0 in front and frame 1 behind.
    art.sequences[DIALOG_ELEMENTS_TAB_SEQUENCE] = shorter;
    art.sequences.push_back(three);
    art.sequences.push_back(frame);
    art.sequences.push_back(picture);
    return art;
}

// A click released inside the dialog's item (at x when given), shift held when asked, as the framework gives it to
// the item's procedure; the procedure's answer.
inline intptr_t click_item(dialog_data *dialog, int16_t id, bool shift = false, int16_t x = NONE)
{
    control_data *control = find_control(dialog, id);
    if (!control) {
        ADD_FAILURE() << "no item " << id;
        return 0;
    }
    action_data action;
    build_synthetic_click_action(control, &action);
    if (x != NONE) action.pointer.x = x;
    if (shift) set_action_flag(&action, _shift_down_bit);
    param_control_click_verb parameters = {&action};
    return control->handler(_control_click_verb, dialog, id, &parameters);
}

class generic_controls_fixture {
protected:
    // At the screen's encoding: the shading tables are built for it as the art loads. The fixed thumb's art gives
    // lists the 14-pixel thumb. With strings, the string lists are started before the fonts, so that texts wrap by
    // the text conventions and string list tags among the extra tags can be read.
    void start(int16_t encoding, int16_t bit_depth, bool fixed_thumb = false, std::vector<content_tag> extra_tags = {},
        bool with_strings = false)
    {
        started_log_path();
        saved_screen = active_screen;
        saved_local_time = game_.local_time;
        active_screen.encoding = encoding;
        active_screen.bit_depth = bit_depth;
        ASSERT_EQ(mkdir("tags", 0755), 0);
        std::vector<content_tag> tags = demo_font_tags();
        tags.push_back(demo_text_conventions_tag());
        tags.push_back(
            fixed_thumb ? dialog_elements_collection_tag_with_fixed_thumb() : dialog_elements_collection_tag());
        tags.push_back(make_collection_tag(FIXTURE_ART_TAG, "control fixture art", fixture_art()));
        tags.insert(tags.end(), extra_tags.begin(), extra_tags.end());
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        for (const content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
        ASSERT_TRUE(write_foundation_files(files));
        open_written_files(with_strings, true);
    }
    // The same over the demo folder's foundation files and patches, as the game shows its dialogs (no fixture art).
    void start_in_demo_folder(int16_t encoding, int16_t bit_depth)
    {
        started_log_path();
        saved_screen = active_screen;
        saved_local_time = game_.local_time;
        active_screen.encoding = encoding;
        active_screen.bit_depth = bit_depth;
        for (const char *made : {"tags", "local", "plugins"}) ASSERT_EQ(mkdir(made, 0755), 0);
        ASSERT_TRUE(write_demo_foundation_files());
        ASSERT_TRUE(write_required_patch_files());
        open_written_files(true, false);
    }
    void open_written_files(bool with_strings, bool with_fixture_art)
    {
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        if (!collection_definitions.definitions) initialize_shapes();
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        if (with_strings) {
            static bool strings_started = false;
            if (!strings_started) initialize_string_definitions();
            strings_started = true;
            initialize_string_definitions_for_new_map();
            strings = true;
        }
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        initialize_shapes_for_new_map(false);
        initialize_font_definitions_for_new_map();
        started = true;
        elements = try_definition_tag_to_index(&collection_definitions, INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, true,
            false);
        art = try_definition_tag_to_index(&collection_definitions, FIXTURE_ART_TAG, true, false);
        ASSERT_NE(elements, NONE);
        if (with_fixture_art) {
            ASSERT_NE(art, NONE);
        }
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, 0);
        ASSERT_NE(dialog, nullptr);
    }
    void stop()
    {
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        if (started) {
            dispose_font_definitions_from_old_map();
            dispose_shapes_from_old_map();
            dispose_sound_manager_from_old_map();
            if (strings) dispose_string_definitions_from_old_map();
            strings = false;
            tag_files_close();
        }
        reset_error_state();
        game_.local_time = saved_local_time;
        active_screen = saved_screen;
    }

    control_data *add(tag kind, int16_t id, rectangle2d bounds, const char *text = "")
    {
        new_unpressed_control(dialog, kind, id, &bounds, text);
        return find_control(dialog, id);
    }
    intptr_t click(int16_t id, bool shift = false, int16_t x = NONE) { return click_item(dialog, id, shift, x); }
    bitmap_pointer draw(int16_t id)
    {
        bitmap_pointer bitmap(new_bitmap(320, 240, 0, _32bit_encoding, 0));
        zero_bitmap_pixels(bitmap.get());
        control_data *control = find_control(dialog, id);
        param_control_draw_verb parameters = {bitmap.get(), 0, 0};
        control->handler(_control_draw_verb, dialog, id, &parameters);
        return bitmap;
    }
    static int inked(const bitmap_data *bitmap)
    {
        int count = 0;
        for (int16_t y = 0; y < bitmap->height; ++y) {
            const uint32_t *row = reinterpret_cast<const uint32_t *>(
                bitmap->row_addresses[0] + y * bitmap->bytes_per_row);
            for (int16_t x = 0; x < bitmap->width; ++x) count += (row[x] & 0xFFFFFF) != 0;
        }
        return count;
    }
    static uint32_t pixel(const bitmap_data *bitmap, int16_t x, int16_t y)
    {
        return reinterpret_cast<const uint32_t *>(bitmap->row_addresses[0] + y * bitmap->bytes_per_row)[x] & 0xFFFFFF;
    }
    // Whether the item is dirty, cleared for the next look.
    bool dirty_then_clean(int16_t id)
    {
        control_data *control = find_control(dialog, id);
        bool dirty = control->flags & _control_dirty_flag;
        control->flags &= word(~_control_dirty_flag);
        return dirty;
    }

    temporary_working_folder folder;
    registered_control_kinds kinds;
    active_color_environment saved_screen = {};
    int32_t saved_local_time = 0;
    bool started = false;
    bool strings = false;
    int16_t elements = NONE, art = NONE;
    dialog_data *dialog = nullptr;
};

} // namespace vesk::test
