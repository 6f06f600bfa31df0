// dialog_art_test.cpp: a dialog made from a definition finds the dialog elements collection by its tag for its
// background, the dialog colours come from that collection's colour swatches, and its controls' sequences and link
// buttons load with the shape the controls count on.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_art_writer.h"
#include "content/dialog_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "shell/screen.h"
#include "sound/sound_manager.h"
#include "support/bitmap_fixtures.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Builds a small set of foundation tag files holding the dialog elements collection and one dialog
// with an OK button, then loads them through the real tag, shape and dialog code. The fixture
// writes and opens the files before each test and closes them again afterwards. One test follows
// the collection from a new dialog to its background and colours. The other compares the loaded
// sequences and bitmaps with a table of shapes, and paints the writer's own bitmaps on a sheet for
// the eye. The writer's art serves both as the input and as the expected result.
constexpr tag DEFINITION = make_tag("tart");
constexpr rectangle2d DEFINITION_BOUNDS = {40, 60, 240, 380};

// Holds the state a test needs around the process-wide tag, shape and sound systems. Since the
// active screen and the error state are global too, the fixture puts back the first and resets the
// second when the test ends.
class dialog_art : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        saved_screen = active_screen;
        active_screen.encoding = _32bit_encoding;
        active_screen.bit_depth = 32;
        // The path is relative and lands in the temporary working folder, because the folder
        // member is constructed before SetUp runs.
        ASSERT_EQ(mkdir("tags", 0755), 0);
        content_dialog definition = {DEFINITION_BOUNDS, {{DIALOG_BUTTON_TAG, 1, {10, 10, 30, 90}, "OK"}}};
        std::vector<content_tag> tags = {dialog_elements_collection_tag(),
            make_dialog_definition_tag(DEFINITION, "art test", definition)};
        // One list per foundation file, including those that get no tag. Each tag goes into the
        // list that its own file index names.
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        for (const content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
        ASSERT_TRUE(write_foundation_files(files));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        // The collection definitions outlive a single test, so they are set up only when no
        // earlier test in this process has done so. The calls for a new map below run for each
        // test and are paired with the disposals in TearDown.
        if (!collection_definitions.definitions) initialize_shapes();
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        initialize_shapes_for_new_map(false);
        // Set last: gtest runs TearDown even when an ASSERT above ends SetUp early, and the
        // systems must then not be disposed.
        started = true;
    }
    // Undoes SetUp from the top down: dialogs first, while the collection they refer to is still
    // loaded, then shapes and sounds, then the tag files. The loop takes the first dialog again
    // after each disposal, so it holds no pointer to a dialog already gone.
    void TearDown() override
    {
        while (dialog_data *dialog = get_first_dialog()) dispose_dialog(dialog);
        if (started) {
            dispose_shapes_from_old_map();
            dispose_sound_manager_from_old_map();
            tag_files_close();
        }
        reset_error_state();
        active_screen = saved_screen;
    }

    // Declared first, so it is destroyed last. The working folder outlasts both TearDown and the
    // registered control kinds.
    test::temporary_working_folder folder;
    test::registered_control_kinds kinds;
    active_color_environment saved_screen = {};
    bool started = false;
};

TEST_F(dialog_art, a_defined_dialog_takes_the_bevel_of_the_dialog_elements_and_its_colours)
{
    dialog_data *dialog = new_dialog(DEFINITION, nullptr, nullptr, NONE, 0);
    ASSERT_NE(dialog, nullptr);
    rectangle2d bounds;
    get_dialog_bounds(dialog, &bounds);
    EXPECT_EQ(bounds.top, DEFINITION_BOUNDS.top);
    EXPECT_EQ(bounds.right, DEFINITION_BOUNDS.right);
    EXPECT_EQ(get_dialog_item_count(dialog), 1);
    // Looked up only after the dialog exists, because making the dialog is what loads the
    // collection.
    int16_t collection = subgroup_tag_to_definition_index(&collection_definitions,
        INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG);
    ASSERT_NE(collection, NONE);
    EXPECT_EQ(dialog->background_collection_index, collection);
    EXPECT_EQ(dialog->background_sequence_index, _dialog_elements_sequence_dialog_background);

    // With the no-background flag the dialog records no collection at all, while the one loaded
    // for the first dialog stays at its index.
    dialog_data *plain = new_dialog(DEFINITION, nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    EXPECT_EQ(plain->background_collection_index, NONE);
    EXPECT_EQ(subgroup_tag_to_definition_index(&collection_definitions, INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG),
        collection)
        << "a second dialog keeps the collection the first loaded";

    for (int16_t i = 0; i < NUMBER_OF_DIALOG_COLORS; ++i) {
        rgb_color color;
        // The function returns the pointer it was given, so callers can use it inside an
        // expression.
        EXPECT_EQ(get_dialog_color(&color, i), &color);
        // Dialog colour i must match entry i of the writer's palette, so the two orders have to be
        // kept in step.
        const rgb_color &expected = dialog_art_colors()[i];
        EXPECT_EQ(color.red, expected.red) << i;
        EXPECT_EQ(color.green, expected.green) << i;
        EXPECT_EQ(color.blue, expected.blue) << i;
    }
}


// Views and frames per view of every sequence the controls read, and the link buttons at their bitmap indexes.
TEST_F(dialog_art, the_controls_sequences_load_with_their_views_and_frames)
{
    // No dialog is made in this test, so it fetches the collection itself instead of relying on
    // one that a dialog has loaded.
    int16_t collection = try_definition_tag_to_index(&collection_definitions, INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG,
        true, false);
    ASSERT_NE(collection, NONE);
    const struct {
        int16_t sequence;
        int32_t views, frames;
        int16_t width, height; // of its first bitmap
    } sequences[] = {
        {DIALOG_ELEMENTS_SCROLL_BAR_SEQUENCE, 3, 7, 16, 14},
        {DIALOG_ELEMENTS_CHECKBOX_SEQUENCE, 2, 2, 14, 14},
        {DIALOG_ELEMENTS_RADIO_BUTTON_SEQUENCE, 2, 2, 14, 14},
        {DIALOG_ELEMENTS_MEDIUM_BUTTON_SEQUENCE, 2, 2, DIALOG_MEDIUM_BUTTON_WIDTH, DIALOG_BUTTON_HEIGHT},
        {DIALOG_ELEMENTS_SCROLL_TRACK_SEQUENCE, 1, 1, 16, 16},
        {DIALOG_ELEMENTS_BACKGROUND_SEQUENCE, 1, 9, 8, 8},
        {DIALOG_ELEMENTS_POPUP_BACKGROUND_SEQUENCE, 1, 9, 8, 8},
        {DIALOG_ELEMENTS_POPUP_ICON_SEQUENCE, 1, 1, 12, 8},
        {DIALOG_ELEMENTS_SHORT_BUTTON_SEQUENCE, 2, 2, DIALOG_SHORT_BUTTON_WIDTH, DIALOG_BUTTON_HEIGHT},
        {DIALOG_ELEMENTS_LONG_BUTTON_SEQUENCE, 2, 2, DIALOG_LONG_BUTTON_WIDTH, DIALOG_BUTTON_HEIGHT},
        {DIALOG_ELEMENTS_COLORS_SEQUENCE, 1, 1, NUMBER_OF_DIALOG_ART_COLORS, 1},
        {DIALOG_ELEMENTS_SLIDER_SEQUENCE, 3, 1, 16, 16},
        {DIALOG_ELEMENTS_DOUBLE_ARROW_SEQUENCE, 1, 3, 14, 20},
        {DIALOG_ELEMENTS_TAB_SEQUENCE, 1, 2, 80, DIALOG_BUTTON_HEIGHT},
    };
    for (const auto &row : sequences) {
        EXPECT_EQ(count_sequence_bitmaps(collection, row.sequence, _count_sequence_views), row.views) << row.sequence;
        EXPECT_EQ(count_sequence_bitmaps(collection, row.sequence, _count_sequence_frames), row.frames) << row.sequence;
        EXPECT_EQ(count_sequence_bitmaps(collection, row.sequence, _count_sequence_bitmaps), row.views * row.frames)
            << row.sequence;
        int16_t first = get_sequence_bitmap_index(collection, row.sequence, 0, 0);
        const bitmap_data *bitmap = get_bitmap(collection, first);
        ASSERT_NE(bitmap, nullptr) << row.sequence;
        EXPECT_EQ(bitmap->width, row.width) << row.sequence;
        EXPECT_EQ(bitmap->height, row.height) << row.sequence;
        EXPECT_NE(first, DIALOG_LINK_BUTTON_UP_BITMAP) << row.sequence;
        EXPECT_NE(first, DIALOG_LINK_BUTTON_DOWN_BITMAP) << row.sequence;
    }
    // The link buttons differ up and down; no sequence frame uses them.
    const bitmap_data *up = get_bitmap(collection, DIALOG_LINK_BUTTON_UP_BITMAP);
    const bitmap_data *down = get_bitmap(collection, DIALOG_LINK_BUTTON_DOWN_BITMAP);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->width, 20);
    EXPECT_EQ(down->height, 20);
    content_bitmap up_art = dialog_link_button(false), down_art = dialog_link_button(true);
    EXPECT_NE(up_art.pixels, down_art.pixels);
    // The loop above looks only at the first bitmap of a sequence, so this one walks the writer's
    // whole collection. A frame names instances by index, and the instance in turn names its
    // bitmap, so both steps are needed to reach the bitmap index.
    const content_collection art = dialog_elements_collection();
    for (const content_sequence &sequence : art.sequences) {
        for (const content_sequence_frame &frame : sequence.frames) {
            for (int16_t instance : frame.view_instances) {
                int16_t index = art.instances[size_t(instance)].bitmap_index;
                EXPECT_NE(index, DIALOG_LINK_BUTTON_UP_BITMAP) << sequence.name;
                EXPECT_NE(index, DIALOG_LINK_BUTTON_DOWN_BITMAP) << sequence.name;
            }
        }
    }

    // A sheet of every bitmap in its palette's colours, kept beside the test log to be looked at.
    test::bitmap_pointer sheet(new_bitmap(640, 200, 0, _32bit_encoding, 0));
    ASSERT_NE(sheet, nullptr);
    zero_bitmap_pixels(sheet.get());
    int16_t x = 4, y = 4, row_height = 0;
    for (const content_collection_bitmap &named : art.bitmaps) {
        const content_bitmap &bitmap = named.bitmap;
        // Bitmaps run left to right with gaps of 4 and wrap before they enter the last 4 columns.
        // A bitmap 16 wide still fits at x 620, where it ends at 636, but at 624 it starts a new
        // row below the tallest bitmap of the row just finished.
        if (x + bitmap.width > 636) {
            x = 4;
            y = int16_t(y + row_height + 4);
            row_height = 0;
        }
        for (int16_t py = 0; py < bitmap.height; ++py) {
            for (int16_t px = 0; px < bitmap.width; ++px) {
                // Pixels are stored row by row as indexes into the collection's colours.
                const rgb_color &color = art.colors[bitmap.pixels[size_t(py * bitmap.width + px)]];
                // A rectangle of one pixel, with exclusive bottom and right edges: the pixel at
                // 4,4 is {4, 4, 5, 5}.
                rectangle2d dot = {int16_t(y + py), int16_t(x + px), int16_t(y + py + 1), int16_t(x + px + 1)};
                fill_rectangle_clipped(sheet.get(), &color, &dot, nullptr, 0, nullptr);
            }
        }
        x = int16_t(x + bitmap.width + 4);
        if (bitmap.height > row_height) row_height = bitmap.height;
    }
    // Adding bitmaps to the art can push the last row off the sheet. This is an EXPECT, so the
    // sheet is still written and can be looked at when the check fails.
    EXPECT_LT(y + row_height, 200) << "the sheet holds every bitmap";
    ASSERT_TRUE(write_bitmap_to_file_highlevel(sheet.get(), nullptr, "frames", "dialog_elements_sheet.bmp"));
    std::filesystem::create_directories(VESK_TEST_OUTPUT_DIR);
    // The sheet is first written inside the temporary working folder, so it is copied to the test
    // output folder to be kept.
    test::write_file(std::string(VESK_TEST_OUTPUT_DIR) + "/dialog_elements_sheet.bmp",
        test::read_file("frames/dialog_elements_sheet.bmp"));
}

} // namespace
} // namespace vesk
