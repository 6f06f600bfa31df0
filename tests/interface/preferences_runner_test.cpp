// preferences_runner_test.cpp: the preferences dialog run end to end by the dialog runner under Xvfb in a copy of the
// demo folder: a screen option and a key binding changed through the dialogs persist in their records, and a key
// bound twice shows the duplicate message; the screenshots of the dialogs pass the loose check.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/keyboard.h"
#include "shell/input_definitions.h"
#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Window coordinates on the menu's 640 x 480 screen: '!prf' is centred there, '!key' fills it.
constexpr int PRF_LEFT = 60, PRF_TOP = 40;
// A point on the program's screen in pixels, in the form the click and drag steps take it.
struct spot {
    int x, y;
};
// Spots inside '!prf' add the dialog's corner to a place within it: here 60 + 30 and 40 + 62 give
// the screen point (90, 102). A dialog that moves needs only PRF_LEFT and PRF_TOP changed.
constexpr spot FILTERING_BOX = {PRF_LEFT + 30, PRF_TOP + 62};        // item 13
constexpr spot CONFIGURE_CONTROLS = {PRF_LEFT + 295, PRF_TOP + 346}; // item 4
constexpr spot PRF_OK = {PRF_LEFT + 370, PRF_TOP + 382};
constexpr spot STATUS_BAR_BOX = {PRF_LEFT + 30, PRF_TOP + 278}; // item 27
constexpr spot VOLUME_RIGHT = {PRF_LEFT + 496, PRF_TOP + 42};   // item 7's thumb at full volume
constexpr spot VOLUME_LEFT = {PRF_LEFT + 300, PRF_TOP + 42};
constexpr spot SOUND_OUTPUT = {PRF_LEFT + 390, PRF_TOP + 20}; // item 37
constexpr spot PRF_CANCEL = {PRF_LEFT + 460, PRF_TOP + 382};
constexpr spot FIRST_KEY_FIELD = {170, 36};
constexpr spot KEY_OK = {519, 470};
constexpr spot KEY_CANCEL = {597, 470};
constexpr spot MENU_PREFERENCES = {320, 341}, MENU_QUIT = {320, 373};

// A preference record as the folder stores it, read through the tag files there; empty without one.
std::vector<byte> stored_preference(const std::string &folder, const char *name)
{
    char previous[4096];
    // None of the tag file calls below takes a folder, so the whole process changes into it and
    // has to come back. When this line fails the working directory is still the old one, so there
    // is nothing to undo.
    if (!getcwd(previous, sizeof(previous)) || chdir(folder.c_str()) != 0) return {};
    std::vector<byte> bytes;
    tag_files_initialize();
    if (tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) {
        int32_t index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag(name));
        if (index != NONE) {
            bytes.resize(size_t(tag_file_get_header_data_size(index)));
            // A failed read gives up the sized buffer, so the caller gets the same empty result as
            // for a missing record and not a run of zeros that looks like stored values.
            if (!tag_file_read(index, 0, int32_t(bytes.size()), bytes.data())) bytes.clear();
        }
    }
    // Reached when the open failed too, so each initialize above has its close before the next
    // call starts over.
    tag_files_close();
    if (chdir(previous) != 0) bytes.clear();
    return bytes;
}

// Reads a signed value with its high byte first: FF FF becomes 65535 and then -1, and 00 01
// becomes 1. An offset too near the end makes at() throw instead of reading past the record.
int big_endian_16(const std::vector<byte> &bytes, size_t offset)
{
    return int16_t(uint16_t(bytes.at(offset) << 8 | bytes.at(offset + 1)));
}

class preferences_runner : public test::dialog_runner_folder_fixture {
protected:
    // Each call starts the dialog runner anew on the same folder, so a second run begins with the
    // records the first one left. The tests use a run without changes for their baseline.
    test::xvfb_program_run run(const std::vector<test::xvfb_step> &steps)
    {
        return test::run_program_under_xvfb(game, {"dialog_runner", "preferences"}, steps, 20, "1024x768x24", 120);
    }
    // The pause after the click gives the program time to react before the next step arrives.
    // Clicks that open or close a dialog mostly pass a longer one, such as 1.0.
    static std::vector<test::xvfb_step> click(spot where, double then = 0.6)
    {
        return {test::click_at(where.x, where.y), test::pause_for(then)};
    }
    // Copies the run's pictures to the output folder as name_0.bmp, name_1.bmp and so on, and
    // checks each. The name has to differ between tests, since an existing copy is overwritten.
    void keep_screenshots(const std::string &name)
    {
        fs::create_directories(VESK_TEST_OUTPUT_DIR);
        int n = 0;
        for (const std::string &shot : test::screenshots_in(game)) {
            const std::string kept = std::string(VESK_TEST_OUTPUT_DIR) + "/" + name + "_" + std::to_string(n++)
                + ".bmp";
            fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
            test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shot)));
            // These are EXPECT checks, so one bad picture does not stop the loop from keeping the
            // others. An empty failure text means the loose check passed.
            EXPECT_GT(picture.width, 0) << shot;
            EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "") << shot;
        }
        // The originals go away here, so a test that counts or reads them itself has to do so
        // before calling this method.
        fs::remove_all(game + "/screenshots");
    }
};

// Flattens the parts into one list in the order given, so that click(), which yields two steps,
// can stand beside braced groups of single steps.
std::vector<test::xvfb_step> joined(std::initializer_list<std::vector<test::xvfb_step>> parts)
{
    std::vector<test::xvfb_step> steps;
    for (const auto &part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

TEST_F(preferences_runner, a_screen_option_and_a_key_changed_through_the_dialogs_persist)
{
    // OK with nothing changed: the records as the folder's defaults leave them.
    test::xvfb_program_run plain = run(joined({{test::pause_for(2.0)}, click(PRF_OK)}));
    ASSERT_TRUE(plain.ended_by_itself) << plain.result.output;
    const std::vector<byte> screen_before = stored_preference(game, "screen preferences");
    ASSERT_EQ(screen_before.size(), 84u) << plain.result.output;

    // The key dialog opens on top of the preferences dialog, so its OK comes first and the outer
    // OK second. The Print steps take one picture of each dialog while it is open.
    test::xvfb_program_run changed = run(joined({{test::pause_for(2.0)}, click(FILTERING_BOX),
        {test::press_key("Print"), test::pause_for(0.5)}, click(CONFIGURE_CONTROLS, 1.0), click(FIRST_KEY_FIELD),
        {test::press_key("k"), test::pause_for(0.5), test::press_key("Print"), test::pause_for(0.5)},
        click(KEY_OK, 1.0), click(PRF_OK)}));
    const std::string &output = changed.result.output;
    ASSERT_TRUE(changed.result.exited) << output;
    EXPECT_TRUE(changed.ended_by_itself) << output;
    EXPECT_NE(output.find("preferences closed"), std::string::npos) << output;

    const std::vector<byte> input = stored_preference(game, INPUT_PREFERENCES_NAME);
    ASSERT_EQ(input.size(), 2748u) << output;
    const int selected = big_endian_16(input, 0);
    // The range is asserted before the value is used as an index: a negative one turned into
    // size_t would become a huge offset.
    ASSERT_GE(selected, 0);
    ASSERT_LT(selected, 5);
    // The first configurable slot (8) of the selected set: its key code.
    EXPECT_EQ(big_endian_16(input, 8 + size_t(selected) * 528 + 96 + 8 * 8 + 2), _key_k) << output;

    const std::vector<byte> screen = stored_preference(game, "screen preferences");
    ASSERT_EQ(screen.size(), 84u);
    const int flags_before = big_endian_16(screen_before, 2), flags = big_endian_16(screen, 2);
    // Item 13 is landscape filtering on the software device, anisotropic filtering on OpenGL.
    const int changed_flags = flags ^ flags_before;
    EXPECT_TRUE(changed_flags == 2 || changed_flags == 64) << flags_before << " -> " << flags;
    keep_screenshots("preferences_runner_changed");
}

TEST_F(preferences_runner, the_status_bar_the_volume_and_the_sound_output_are_kept)
{
    test::xvfb_program_run plain = run(joined({{test::pause_for(2.0)}, click(PRF_OK)}));
    ASSERT_TRUE(plain.ended_by_itself) << plain.result.output;
    const std::vector<byte> game_before = stored_preference(game, "game 2");
    const std::vector<byte> sound_before = stored_preference(game, "sound");
    ASSERT_GE(game_before.size(), 4u) << plain.result.output;
    ASSERT_EQ(sound_before.size(), 12u) << plain.result.output;
    // The starting states are asserted because the clicks below switch from whatever is set: a
    // status bar hidden at the start would be turned on, and the later checks would mean nothing.
    ASSERT_NE(game_before[3] & 0x10, 0) << "the status bar starts shown";
    ASSERT_EQ(big_endian_16(sound_before, 8), 1) << "the output starts as OpenAL";

    // The drag runs level at y = 82 from x = 556, the thumb at full volume, to x = 360.
    test::xvfb_program_run changed = run(joined({{test::pause_for(2.0)}, click(STATUS_BAR_BOX),
        {test::drag_from_to(VOLUME_RIGHT.x, VOLUME_RIGHT.y, VOLUME_LEFT.x, VOLUME_LEFT.y), test::pause_for(0.6)},
        click(SOUND_OUTPUT), {test::press_key("Print"), test::pause_for(0.5)}, click(PRF_OK)}));
    const std::string &output = changed.result.output;
    ASSERT_TRUE(changed.result.exited) << output;
    EXPECT_TRUE(changed.ended_by_itself) << output;

    const std::vector<byte> game_after = stored_preference(game, "game 2");
    // Equal sizes also guarantee that byte 3 exists, as the earlier record was checked to hold at
    // least 4 bytes.
    ASSERT_EQ(game_after.size(), game_before.size());
    EXPECT_EQ(game_after[3] & 0x10, 0) << output;
    const std::vector<byte> sound = stored_preference(game, "sound");
    ASSERT_EQ(sound.size(), 12u);
    EXPECT_EQ(big_endian_16(sound, 8), -1) << output;
    // Only the direction is checked, so the test does not depend on the exact value the thumb's
    // new place gives.
    EXPECT_LT(big_endian_16(sound, 4), big_endian_16(sound_before, 4)) << output;
    keep_screenshots("preferences_runner_sound");
}

TEST_F(preferences_runner, a_key_bound_twice_shows_the_duplicate_message_and_cancel_keeps_the_records)
{
    test::xvfb_program_run plain = run(joined({{test::pause_for(2.0)}, click(PRF_OK)}));
    ASSERT_TRUE(plain.ended_by_itself) << plain.result.output;
    const std::vector<byte> input_before = stored_preference(game, INPUT_PREFERENCES_NAME);

    // S already moves backward.
    test::xvfb_program_run duplicate = run(joined({{test::pause_for(2.0)}, click(CONFIGURE_CONTROLS, 1.0),
        click(FIRST_KEY_FIELD), {test::press_key("s"), test::pause_for(0.5)}, click({300, 200}),
        {test::press_key("Print"), test::pause_for(0.5)}, click(KEY_OK, 0.8), click(KEY_CANCEL, 1.0),
        click(PRF_CANCEL)}));
    const std::string &output = duplicate.result.output;
    ASSERT_TRUE(duplicate.result.exited) << output;
    EXPECT_TRUE(duplicate.ended_by_itself) << output;
    EXPECT_EQ(stored_preference(game, INPUT_PREFERENCES_NAME), input_before);
    const std::vector<std::string> shots = test::screenshots_in(game);
    // Print is pressed once in this run, so a single picture is expected and shots[0] is the one
    // with the message.
    ASSERT_EQ(shots.size(), 1u) << output;
    // The status line holds the message: light text under the key columns where the plain dialog has none.
    test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shots[0])));
    ASSERT_GT(picture.width, 0);
    int lit = 0;
    // Scans rows 408 to 425 and columns 12 to 627, cut short by a smaller picture so that at()
    // stays inside it.
    for (int y = 408; y < 426 && y < picture.height; ++y) {
        for (int x = 12; x < 628 && x < picture.width; ++x) {
            const test::rgb8 &pixel = picture.at(x, y);
            // A pixel counts as light when its three colours add up to more than 300: a grey of
            // 101 each gives 303 and counts, one of 100 each does not.
            if (pixel.red + pixel.green + pixel.blue > 300) ++lit;
        }
    }
    EXPECT_GT(lit, 50) << "no message on the status line";
    keep_screenshots("preferences_runner_duplicate");
}

// The same dialog reached from the program's own main menu: the choices are kept and the menu takes the next click.
TEST_F(preferences_runner, the_main_menus_preferences_keep_the_status_bar_the_volume_and_the_output)
{
    // This starts the game program itself and not the dialog runner, so it goes past the fixture's
    // run(), whose name the local variable hides.
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"vesk2"},
        joined({{test::pause_for(3.0)}, click(MENU_PREFERENCES, 2.0), click(STATUS_BAR_BOX),
            {test::drag_from_to(VOLUME_RIGHT.x, VOLUME_RIGHT.y, VOLUME_LEFT.x, VOLUME_LEFT.y), test::pause_for(0.6)},
            click(SOUND_OUTPUT), {test::press_key("Print")}, click(PRF_OK, 2.0), {test::press_key("Print")},
            click(MENU_QUIT, 1.0)}),
        10, "1024x768x24", 90);
    const std::string log = test::read_file(game + "/vesk_log.txt");
    ASSERT_TRUE(run.result.exited) << run.result.output;
    // The program can end by itself only if the last click reaches Quit, which shows that the menu
    // takes input again after the dialog has closed.
    EXPECT_TRUE(run.ended_by_itself) << run.result.output << log;
    // One picture is taken in the dialog and one back on the main menu.
    EXPECT_EQ(test::screenshots_in(game).size(), 2u) << log;

    const std::vector<byte> flags = stored_preference(game, "game 2");
    ASSERT_GE(flags.size(), 4u) << log;
    EXPECT_EQ(flags[3] & 0x10, 0) << log;
    const std::vector<byte> sound = stored_preference(game, "sound");
    ASSERT_EQ(sound.size(), 12u) << log;
    EXPECT_EQ(big_endian_16(sound, 8), -1);
    // No run without changes comes first here, so there is no earlier record to compare with and
    // the highest volume, 256, serves as the limit.
    EXPECT_LT(big_endian_16(sound, 4), 256) << "the volume starts at its highest";
    keep_screenshots("preferences_menu_road");
}

} // namespace
} // namespace vesk
