// front_door_goldens_test.cpp: the dialogs the main menu opens for a game, drawn at each screen encoding and compared
// with their reference frames: the new game dialog over the demo's own maps with "Demo Valley" ("85gi") among them,
// and the load dialog over two saves with the selected one's picture and date.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/chooser_maps_writer.h"
#include "content/demo_campaign.h"
#include "content/demo_content.h"
#include "content/demo_mission.h"
#include "content/demo_training.h"
#include "content/load_game_dialog_writer.h"
#include "content/local_tag_writer.h"
#include "content/new_game_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/entry_points.h"
#include "foundation/game_preferences.h"
#include "foundation/tag_files.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "interface/new_game_dialog.h"
#include "interface/tag_pickers.h"
#include "shell/recording.h"
#include "shell/saved_games.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"
#include "world/mesh.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The entry name is the tag's name in the files; the printed name goes into a string list and is
// what the dialog's rows show.
struct demo_map_entry {
    tag subgroup_tag;
    const char *entry_name;
    const char *printed_name;
};
// The demo folder's single-player maps, as the base game lists them.
const demo_map_entry DEMO_MAPS[] = {
    {DEMO_TRAINING_TAG, "00 training", DEMO_TRAINING_NAME},
    {DEMO_MISSION_TAG, "85 valley mission", DEMO_MISSION_NAME},
    {DEMO_MAP_TAG, DEMO_MAP_ENTRY_NAME, DEMO_MAP_NAME},
    {DEMO_CAMPAIGN_FIRST_TAG, DEMO_CAMPAIGN_FIRST_ENTRY_NAME, DEMO_CAMPAIGN_FIRST_NAME},
    {DEMO_CAMPAIGN_SECOND_TAG, DEMO_CAMPAIGN_SECOND_ENTRY_NAME, DEMO_CAMPAIGN_SECOND_NAME},
};

// A map's header that all listing reads: its flags and the string list naming it.
std::vector<byte> listed_map_header(uint32_t flags, tag description)
{
    std::vector<byte> header = chooser_map_header(flags);
    // Stores the tag big-endian: byte 0 takes the top eight bits (shift 24) and byte 3 the lowest
    // (shift 0).
    for (int i = 0; i < 4; ++i)
        header[size_t(MESH_HEADER_MAP_DESCRIPTION_OFFSET + i)] = byte(description >> (24 - 8 * i));
    return header;
}

// Adding the row gives each map a string list tag of its own, five consecutive values for rows 0
// to 4. The map headers and the string lists both call this, so they agree on the tag.
tag description_tag(size_t row)
{
    return make_tag("dmd0") + tag(row);
}

// The modal steps are lambdas without captures, so they reach the test's parameter and hand back
// their results through these variables. The verdict starts as a failure, so a dialog that never
// opens fails the test.
const test::golden_screen *screen = nullptr;
::testing::AssertionResult verdict = ::testing::AssertionFailure() << "never shown";
std::vector<std::string> listed;

// Sets up the preferences, the time zone and the demo's maps for one screen encoding, and puts the
// first two back afterwards. GoogleTest runs TearDown even when an assertion in SetUp fails, so
// the process-wide state is restored then too.
class front_door_goldens : public ::testing::TestWithParam<test::golden_screen>, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        saved_preferences = game_preferences;
        game_preferences = {};
        const char *zone = getenv("TZ");
        had_zone = zone != nullptr;
        // Copied into a string because the pointer from getenv may not outlive the setenv below.
        if (zone) saved_zone = zone;
        // The save's date is the file's time, shown in local time: pinned both.
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ.
        tzset();
        std::vector<content_tag> tags = new_game_dialog_tags();
        for (content_tag &t : tag_picker_tags()) tags.push_back(t);
        for (content_tag &t : postgame_report_string_lists()) tags.push_back(t);
        tags.push_back(make_load_game_dialog_tag());
        // The demo's maps in the installed files; local copies of the same names list them as the base game's.
        for (size_t row = 0; row < std::size(DEMO_MAPS); ++row) {
            const demo_map_entry &map = DEMO_MAPS[row];
            tags.push_back(make_content_tag(MESH_GROUP_TAG, map.subgroup_tag, map.entry_name,
                listed_map_header(SOLO_MAP_FLAGS, description_tag(row))));
            // The map's header names this string list by tag, and its single string is the name
            // shown in the list.
            tags.push_back(make_string_list_tag(description_tag(row), map.entry_name, {map.printed_name}));
        }
        start(GetParam().encoding, GetParam().bit_depth, false, tags, true);
        for (size_t row = 0; row < std::size(DEMO_MAPS); ++row) {
            const demo_map_entry &map = DEMO_MAPS[row];
            content_tag local = make_content_tag(MESH_GROUP_TAG, map.subgroup_tag, map.entry_name,
                listed_map_header(SOLO_MAP_FLAGS, description_tag(row)));
            ASSERT_NE(write_content_local_tag(local), NONE);
        }
        // Must follow the writes above, since the entry points are gathered from the local tags
        // that exist by now.
        cache_entry_points_from_local_tags();
        // These variables outlive each test, so they are reset here; otherwise rows and a verdict
        // from the previous encoding would carry over.
        screen = &GetParam();
        verdict = ::testing::AssertionFailure() << "never shown";
        listed.clear();
    }
    void TearDown() override
    {
        // The steps are global hooks, so they are cleared before the next test can open a dialog
        // with them.
        set_new_game_dialog_modal_step_for_tests(nullptr);
        set_saved_games_modal_step_for_tests(nullptr);
        stop();
        game_preferences = saved_preferences;
        // An unset TZ and an empty one mean different things to the C library, so a variable that
        // was absent is removed rather than set to an empty string.
        if (had_zone) setenv("TZ", saved_zone.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    game_preferences_data saved_preferences = {};
    bool had_zone = false;
    std::string saved_zone;
};

// The step runs in place of the player: it records each row as name and tag, compares the drawn
// dialog with its reference frame, then cancels, which is why new_game_dialog returns false.
TEST_P(front_door_goldens, the_new_game_dialog_lists_the_demo_maps_with_the_demo_valley_chosen)
{
    set_new_game_dialog_modal_step_for_tests([](dialog_data *dialog, tag) -> int16_t {
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iNEW_GAME_MAP_LIST); ++row) {
            char name[64] = {};
            get_entry_point_list_item_name(dialog, iNEW_GAME_MAP_LIST, row, name);
            listed.push_back(std::string(name) + " "
                + tag_to_string(get_entry_point_list_item_value(dialog, iNEW_GAME_MAP_LIST, row)));
        }
        // NONE in place of a row asks for the value of the chosen row, so this line shows which
        // map the dialog selected by itself.
        listed.push_back(std::string("chosen ")
            + tag_to_string(get_entry_point_list_item_value(dialog, iNEW_GAME_MAP_LIST, int16_t(NONE))));
        verdict = test::settled_dialogs_match_golden(dialog, *screen, "new_game_demo_maps");
        return iNEW_GAME_CANCEL;
    });
    // The map last played, "85gi", is the dialog's default.
    game_preferences.solo_new_game_params.scenario_tag = DEMO_MAP_TAG;
    mark_solo_level_as_visited(DEMO_MAP_TAG);
    new_game_data data = {};
    EXPECT_FALSE(new_game_dialog(&data));
    EXPECT_TRUE(verdict);
    EXPECT_EQ(listed,
        (std::vector<std::string>{"Training 00tm", "Valley Mission 85gm", "Demo Valley 85gi", "The River Farms c101",
            "The Old Fort c102", "chosen 85gi"}));
}

// A save as the game writes one: the film's header, the saved-game section and a picture in the screen's encoding,
// here a gradient that shows where each edge of it lands.
int32_t write_save(const char *name, int16_t bitmap_encoding, int32_t game_time)
{
    // Returns the new file's reference, or NONE as soon as a write fails. The file is laid out as
    // the recording header, the saved-game section and then the pixels, each written at an offset
    // that counts the parts before it.
    int32_t save = tag_file_new_with_random_subgroup_tag(SAVED_GAME_GROUP_TAG, name, SAVE_GAME_VERSION_NUMBER);
    if (save == NONE) return NONE;
    new_game_data game = {};
    game.player_count = 1;
    game.players[0].type = _player_is_human;
    game.parameters.type = _game_type_local;
    game.parameters.version = CURRENT_GAMEPLAY_VERSION;
    game.parameters.scenario_tag = DEMO_MAP_TAG;
    // The section stores the encoding one lower than the screen's value, and the pixel size is
    // looked up from that stored value.
    const int16_t stored = int16_t(bitmap_encoding - 1);
    const int32_t pixel_size = save_game_snapshot_pixel_size(stored);
    const int32_t pixels_size = SAVE_GAME_SNAPSHOT_PIXELS * pixel_size;
    // The last argument is the size of what follows the recording header: the section plus its
    // picture.
    if (!write_recording_header(&save, _saved_game_recording_type, &game, game_time, 0, 0,
            pixels_size + SAVE_GAME_HEADER_SIZE)) {
        return NONE;
    }
    save_game_header section = {};
    section.snapshot_width = SAVE_GAME_SNAPSHOT_WIDTH;
    section.snapshot_height = SAVE_GAME_SNAPSHOT_HEIGHT;
    section.encoding = stored;
    section.zoom_factor = FIXED_ONE;
    if (!tag_file_write_byte_swapped(&save, RECORDING_FILE_HEADER_SIZE, SAVE_GAME_HEADER_SIZE, 1, &section,
            save_game_header_codes)) {
        return NONE;
    }
    std::vector<byte> pixels;
    for (int y = 0; y < SAVE_GAME_SNAPSHOT_HEIGHT; ++y) {
        for (int x = 0; x < SAVE_GAME_SNAPSHOT_WIDTH; ++x) {
            // Red runs from 0 at the left edge to 255 at the right, and green likewise from top to
            // bottom. Dividing by the width or height less one makes the last pixel reach exactly
            // 255.
            const uint32_t red = uint32_t(x * 255 / (SAVE_GAME_SNAPSHOT_WIDTH - 1));
            const uint32_t green = uint32_t(y * 255 / (SAVE_GAME_SNAPSHOT_HEIGHT - 1));
            const uint32_t blue = 96;
            uint32_t pixel = 0;
            // Four-byte pixels keep eight bits a channel; two-byte ones drop the low bits, to
            // 5-6-5 or 5-5-5. In 5-6-5 the top right pixel has red 255 >> 3 = 31, green 0 and blue
            // 96 >> 3 = 12, which makes 0xF80C.
            if (pixel_size == 4) pixel = red << 16 | green << 8 | blue;
            else if (bitmap_encoding == _16bit_565_encoding) pixel = (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3;
            else pixel = (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
            // Writes the most significant byte first whatever the host's byte order: 0xF80C
            // becomes F8, then 0C.
            for (int shift = (pixel_size - 1) * 8; shift >= 0; shift -= 8) pixels.push_back(byte(pixel >> shift));
        }
    }
    if (!tag_file_write(&save, RECORDING_FILE_HEADER_SIZE + SAVE_GAME_HEADER_SIZE, pixels_size, pixels.data())) {
        return NONE;
    }
    return save;
}

// Every file of the working folder named so is given the time.
void pin_modification_time(const char *name, time_t when)
{
    // Searches the whole tree by file name, so the test needs no knowledge of the folder the save
    // was written to.
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(".")) {
        if (entry.path().filename() != name) continue;
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), times, 0), 0) << entry.path();
    }
}

// Gives both saves the same modification time, so the date shown is fixed and file times cannot
// decide the list's order. The step then records the rows and the date, compares the frame and
// cancels, so the dialog returns NONE.
TEST_P(front_door_goldens, the_load_dialog_shows_the_selected_save_s_picture_and_date)
{
    const int16_t encoding = GetParam().encoding;
    // Written in the opposite order to the one expected in the list, so the order of creation
    // alone would not pass.
    ASSERT_NE(write_save("Morning Raid", encoding, 5400), NONE);
    ASSERT_NE(write_save("Evening Ford", encoding, 9000), NONE);
    // 14 March 2026, 16:05 UTC.
    pin_modification_time("Evening Ford", 1773504300);
    pin_modification_time("Morning Raid", 1773504300);
    set_saved_games_modal_step_for_tests([](dialog_data *dialog) -> int16_t {
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iFILES_TO_GET_LIST); ++row) {
            string_list_data data = {};
            // Passed by pointer along with the buffer, so it is set to the full size again for
            // each row.
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, iFILES_TO_GET_LIST, row, &data, &length);
            listed.push_back(data.string);
        }
        char date[64] = {};
        get_bitmap_dialog_static_item_text(dialog, iDATE, date, int16_t(sizeof(date)));
        listed.push_back(std::string("date ") + date);
        verdict = test::settled_dialogs_match_golden(dialog, *screen, "load_game_two_saves");
        return iCANCEL_LOAD_GAME;
    });
    EXPECT_EQ(select_game_to_load_dialog(), NONE);
    EXPECT_TRUE(verdict);
    // The first save in the list's order is selected and shown.
    EXPECT_EQ(listed, (std::vector<std::string>{"Evening Ford", "Morning Raid", "date Mar 14, 2026 04:05 PM"}));
}

// Runs both tests once for each golden screen, with the test's name suffix taken from the screen.
INSTANTIATE_TEST_SUITE_P(screens, front_door_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk
