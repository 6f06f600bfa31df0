// dialog_art_test.cpp: a dialog made from a definition finds the dialog elements collection by its tag for its
// background, and the dialog colours come from that collection's colour swatches.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "content/content_writer.h"
#include "content/dialog_art_writer.h"
#include "content/dialog_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"
#include "shell/screen.h"
#include "sound/sound_manager.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

constexpr tag DEFINITION = make_tag("tart");
constexpr rectangle2d DEFINITION_BOUNDS = {40, 60, 240, 380};

class dialog_art : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        saved_screen = active_screen;
        active_screen.encoding = _32bit_encoding;
        active_screen.bit_depth = 32;
        ASSERT_EQ(mkdir("tags", 0755), 0);
        content_dialog definition = {DEFINITION_BOUNDS, {{DIALOG_BUTTON_TAG, 1, {10, 10, 30, 90}, "OK"}}};
        std::vector<content_tag> tags = {dialog_elements_collection_tag(),
            make_dialog_definition_tag(DEFINITION, "art test", definition)};
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        for (const content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
        ASSERT_TRUE(write_foundation_files(files));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        if (!collection_definitions.definitions) initialize_shapes();
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        initialize_shapes_for_new_map(false);
        started = true;
    }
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
    int16_t collection = subgroup_tag_to_definition_index(&collection_definitions,
        INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG);
    ASSERT_NE(collection, NONE);
    EXPECT_EQ(dialog->background_collection_index, collection);
    EXPECT_EQ(dialog->background_sequence_index, _dialog_elements_sequence_dialog_background);

    dialog_data *plain = new_dialog(DEFINITION, nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    EXPECT_EQ(plain->background_collection_index, NONE);
    EXPECT_EQ(subgroup_tag_to_definition_index(&collection_definitions, INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG),
        collection)
        << "a second dialog keeps the collection the first loaded";

    for (int16_t i = 0; i < NUMBER_OF_DIALOG_COLORS; ++i) {
        rgb_color color;
        EXPECT_EQ(get_dialog_color(&color, i), &color);
        const rgb_color &expected = dialog_art_colors()[i];
        EXPECT_EQ(color.red, expected.red) << i;
        EXPECT_EQ(color.green, expected.green) << i;
        EXPECT_EQ(color.blue, expected.blue) << i;
    }
}

} // namespace
} // namespace vesk
