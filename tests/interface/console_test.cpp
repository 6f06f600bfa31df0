// console_test.cpp: the console's lines over their pool, their fading, the cache for saved games, errors and the
// input line.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content/demo_interface.h"
#include "foundation/definitions.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "render/render.h"
#include "shell/vesk.h"
#include "support/bitmap_fixtures.h"
#include "support/object_fixture.h"

namespace vesk {
namespace {

// A map with the demo interface and a console started for it, at local time 1000.
class console_fixture : public test::object_fixture {
protected:
    // The definitions come before the map, the map before its fonts and interface, and the console
    // last, as each builds on those before it. An ASSERT that fails here skips the test's body,
    // but TearDown still runs.
    void SetUp() override
    {
        test::object_fixture::SetUp();
        // Both sets of definitions outlive a test, as TearDown disposes only of what belongs to
        // the map, so they are initialized just when their subgroup tags are still unset.
        if (!interface_definitions.subgroup_tags) initialize_definitions(&interface_definitions);
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        ASSERT_TRUE(start_map(current_gameplay_version, test::flat_map(1, 1), map_start_interface_tags()));
        initialize_font_definitions_for_new_map();
        ASSERT_TRUE(initialize_interface_for_new_map(DEMO_INTERFACE_DEFINITION_TAG));
        dispose_console_from_old_map();
        set_local_time(1000);
        initialize_console_for_new_map();
    }
    // Takes things down in the reverse of the order in SetUp and puts back the local time, which
    // is in the global game state that other tests also read.
    void TearDown() override
    {
        dispose_console_from_old_map();
        dispose_interface_from_old_map();
        dispose_font_definitions_from_old_map();
        set_local_time(saved_local_time);
        test::object_fixture::TearDown();
    }
    // Index 0 is the newest line. A missing line gives "(none)", so a failed comparison shows
    // readable text and no null pointer reaches std::string.
    static std::string line(int16_t index)
    {
        const char *text = nullptr;
        if (!get_console_line_for_tests(index, &text, nullptr)) return "(none)";
        return text;
    }
    // One frame of the console into a screen of its own.
    void draw()
    {
        // The screen is made at the first draw and kept for the later ones, and it is not cleared
        // between them. A test that paints it must have drawn once before.
        if (!screen) screen.reset(new_bitmap(640, 480, 0, _32bit_encoding, 0));
        view_data view = {};
        view.screen = screen.get();
        view.hole = {0, 0, 480, 640};
        view.screen_width = view.resolution_width = 640;
        view.screen_height = view.resolution_height = 480;
        rasterize_console(&view);
    }
    // Read when the fixture object is built, which is before SetUp changes the time.
    int32_t saved_local_time = game_.local_time;
    test::bitmap_pointer screen;
};

TEST_F(console_fixture, the_seventh_line_drops_the_oldest_and_a_replace_keeps_the_count)
{
    for (int i = 0; i < 7; ++i) cprintf(false, "line %d", i);
    EXPECT_EQ(get_console_line_count_for_tests(), 6);
    EXPECT_EQ(line(0), "line 6\r");
    EXPECT_EQ(line(5), "line 1\r");

    // A replace at six lines is the newest one's text, the five before it kept.
    cprintf(true, "replaced");
    EXPECT_EQ(get_console_line_count_for_tests(), 6);
    EXPECT_EQ(line(0), "replaced\r");
    EXPECT_EQ(line(1), "line 5\r");
    EXPECT_EQ(line(5), "line 1\r");
    int32_t pool = 0;
    for (int16_t i = 0; i < 6; ++i) pool += int32_t(line(i).size()) + 1;
    // Every text takes its bytes and a terminator: "replaced\r" is 10 and the five others are 8
    // each, 50 in all. A replace that left the old text's bytes behind would make the pool larger.
    EXPECT_EQ(get_console_string_pool_size_for_tests(), pool);

    // Nothing for a null format.
    cprintf(false, nullptr);
    EXPECT_EQ(line(0), "replaced\r");
}

TEST_F(console_fixture, a_text_of_4096_bytes_is_cut_to_1023_and_the_pool_keeps_four_of_them)
{
    std::string chat(4096, 'w');
    for (int i = 0; i < 5; ++i) {
        // The first letter tells the five texts apart, since they are otherwise alike: the newest
        // is 'e', and 'b' is the oldest that stays.
        chat[0] = char('a' + i);
        cputs(false, int16_t(NONE), chat.c_str(), NONE);
        ASSERT_GT(get_console_line_count_for_tests(), 0);
    }
    EXPECT_EQ(line(0).size(), 1023u);
    EXPECT_EQ(line(0)[0], 'e');
    // Four texts of 1024 bytes fill the pool; the fifth dropped the oldest.
    EXPECT_EQ(get_console_line_count_for_tests(), 4);
    EXPECT_EQ(get_console_string_pool_size_for_tests(), 4096);
    EXPECT_EQ(line(3)[0], 'b');
    // With the pool full, the replaced line's own 1024 bytes make room for the new text. If they
    // were not given back first, the line beginning with 'b' would be lost.
    cputs(true, int16_t(NONE), chat.c_str(), NONE);
    EXPECT_EQ(get_console_line_count_for_tests(), 4);
    EXPECT_EQ(line(3)[0], 'b');
}

TEST_F(console_fixture, a_line_is_solid_for_90_ticks_fades_for_14_and_goes_at_15_with_the_older_ones)
{
    cprintf(false, "old");
    set_local_time(1010);
    cprintf(false, "new");
    struct row {
        int32_t time;
        int16_t lines;
    };
    // Times are written as start + 90 solid ticks + ticks of fading. The line from 1000 is last
    // there at 1104 and gone at 1105, and the one from 1010 is last there at 1114 and gone at
    // 1115.
    const row rows[] = {
        {1000 + 90, 2},
        {1000 + 90 + 14, 2},
        {1000 + 90 + 15, 1}, // the older goes first
        {1010 + 90 + 14, 1},
        {1010 + 90 + 15, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.time);
        set_local_time(r.time);
        // The count is taken after a frame, as the console is drawn at each time before its lines
        // are checked.
        draw();
        EXPECT_EQ(get_console_line_count_for_tests(), r.lines);
    }
    EXPECT_EQ(get_console_string_pool_size_for_tests(), 0);

    // The cache keeps both for the back log.
    cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
    int16_t count = 0;
    save_cached_console_text(lines, &count);
    EXPECT_EQ(count, 2);
    // The cache runs from the oldest line to the newest, the other way round from the index that
    // line() takes.
    EXPECT_STREQ(lines[0].text, "old\r");
    EXPECT_STREQ(lines[1].text, "new\r");
}

TEST_F(console_fixture, a_drawn_line_darkens_the_bottom_row_and_an_error_box_flashes)
{
    cprintf(false, "hello");
    draw();
    // Reads one 32-bit pixel and masks off its top byte, so that only the colour is compared.
    auto pixel = [&](int16_t x, int16_t y) {
        uint32_t value;
        std::memcpy(&value, screen->row_addresses[y] + 4 * x, 4);
        return value & 0xFFFFFF;
    };
    // The draw before this has made the screen, whose rows are now painted white so that whatever
    // the next draw darkens stands out.
    for (int16_t y = 0; y < 480; ++y) std::memset(screen->row_addresses[y], 0xFF, 640 * 4);
    draw();
    EXPECT_NE(pixel(600, 470), 0xFFFFFFu); // the line's band, 20 high at the bottom
    EXPECT_EQ(pixel(600, 455), 0xFFFFFFu);

    set_console_error(_console_error_out_of_sync);
    // The first error stays: a later one does not take its place until it is cleared.
    set_console_error(_console_error_assert_encountered);
    EXPECT_EQ(get_console_error(), _console_error_out_of_sync);
    // 1000 AND 24 is 8 and 1016 AND 24 is 24, so 16 ticks take the box from hidden to shown.
    set_local_time(1000); // (time & 24) == 8: hidden
    for (int16_t y = 0; y < 480; ++y) std::memset(screen->row_addresses[y], 0xFF, 640 * 4);
    draw();
    EXPECT_EQ(pixel(320, 160 + 2), 0xFFFFFFu);
    set_local_time(1000 + 16);
    // No new painting is needed, as the hidden frame left this pixel white. The line of text is
    // still up but stands at the bottom, so only the box can darken it.
    draw();
    EXPECT_NE(pixel(320, 160 + 2), 0xFFFFFFu);
}

TEST_F(console_fixture, a_saved_games_cached_lines_are_clamped_and_terminated)
{
    cached_line stored[MAXIMUM_CACHED_CONSOLE_LINES];
    std::memset(stored, 'x', sizeof(stored));
    // The fill bytes would otherwise be read as a player index when the lines are drawn.
    for (cached_line &line : stored) line.owner_player_index = NONE;
    struct row {
        int16_t count;
        int16_t kept;
    };
    for (const row &r : {row{-5, 0}, row{11, 10}, row{32767, 10}, row{3, 3}}) {
        SCOPED_TRACE(r.count);
        restore_cached_console_text(stored, r.count);
        cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
        // Begun at -1 so that the check fails if the call leaves the count unwritten.
        int16_t count = -1;
        save_cached_console_text(lines, &count);
        EXPECT_EQ(count, r.kept);
        // The stored texts hold no terminator at all, so a length of 255 shows that restoring put
        // one in the last byte. The bounded strnlen keeps the check inside the array even if it
        // did not.
        for (int16_t i = 0; i < count; ++i) EXPECT_EQ(strnlen(lines[i].text, CACHED_CONSOLE_LINE_LENGTH), 255u);
        display_chat = true; // the back log draws them
        draw();
        display_chat = false;
    }
}

TEST_F(console_fixture, the_input_line_takes_keys_return_ends_it_and_a_click_aborts_it_unused)
{
    EXPECT_EQ(get_console_input_state(), _console_input_inactive);
    set_console_prompts("Say:", nullptr);
    start_console_input("hi", 40);
    action_data key = {};
    key.key_code = NONE;
    key.ascii_code = '!';
    EXPECT_TRUE(console_handled_action(&key));
    char text[64];
    EXPECT_EQ(get_console_input(text, sizeof(text)), _console_input_active);
    EXPECT_STREQ(text, "hi!");
    draw();
    // Once drawn, the line's field is the input line's width: typing stops before the text would overflow it,
    // well before the maximum of 250.
    start_console_input("", 250);
    // The field's width is known only after a frame, so the typing below must come after this
    // draw.
    draw();
    action_data wide = key;
    wide.ascii_code = 'W';
    // The results are ignored, because the keys past the width are expected to add nothing.
    for (int i = 0; i < 250; ++i) console_handled_action(&wide);
    char long_text[256];
    EXPECT_EQ(get_console_input(long_text, sizeof(long_text)), _console_input_active);
    const int16_t font = get_interface_font_index(1);
    ASSERT_NE(font, NONE);
    EXPECT_GT(std::strlen(long_text), 10u);
    EXPECT_LT(std::strlen(long_text), 250u);
    EXPECT_LT(string_width(font, NONE, long_text), 640);
    start_console_input("hi!", 40);

    action_data enter = {};
    enter.ascii_code = NONE;
    enter.key_code = _key_return;
    EXPECT_TRUE(console_handled_action(&enter));
    EXPECT_EQ(get_console_input_state(), _console_input_done);
    // An ordinary character is refused after return, which leaves it for whatever else handles
    // keys.
    EXPECT_FALSE(console_handled_action(&key)); // no longer active

    start_console_input(nullptr, 40);
    action_data click = {};
    click.ascii_code = NONE;
    click.key_code = NONE;
    set_action_flag(&click, _left_mouse_down_bit);
    // The click ends the input but is reported as not handled, so it can still do its work
    // elsewhere.
    EXPECT_FALSE(console_handled_action(&click));
    EXPECT_EQ(get_console_input_state(), _console_input_aborted);
    stop_console_input();
    EXPECT_EQ(get_console_input(text, sizeof(text)), 0);
}

TEST_F(console_fixture, a_popup_is_solid_for_its_time_fades_over_7_ticks_and_one_set_at_tick_0_shows)
{
    struct row {
        int32_t after;
        bool drawn;
        fixed_fraction box;
    };
    // After 15 solid ticks the box goes from half to full transparency. One tick in, 65536 / 7 / 2
    // is 4681 and the box 37449; six ticks in, it is 60854. At 15 + 7 = 22 the popup is gone.
    const row rows[] = {{0, true, 32768}, {15, true, 32768}, {16, true, 32768 + 65536 / 7 / 2},
        {21, true, 32768 + 6 * 65536 / 7 / 2}, {22, false, 0}};
    // Starting at 0 as well as at 500 makes sure that a start time of zero is not taken for no
    // popup.
    for (int32_t start : {0, 500}) {
        SCOPED_TRACE(start);
        set_local_time(start);
        set_console_popup("Game speed", nullptr, DEFAULT_CONSOLE_POPUP_VISIBLE_TIME);
        for (const row &r : rows) {
            SCOPED_TRACE(r.after);
            set_local_time(start + r.after);
            draw();
            rectangle2d bounds;
            fixed_fraction box = 0;
            ASSERT_EQ(get_console_popup_drawing_for_tests(&bounds, &box), r.drawn);
            if (!r.drawn) continue;
            EXPECT_EQ(box, r.box);
            // A left text alone: centred on the view, a third of the way down.
            EXPECT_EQ(bounds.left + bounds.right, 640);
            // 458 / 3 is 152: the free height is divided, not the whole view's.
            EXPECT_EQ(bounds.top, (480 - 22) / 3);
            EXPECT_EQ(bounds.bottom - bounds.top, 22);
            EXPECT_GT(bounds.right - bounds.left, 0);
        }
    }
    // An error box takes the popup's place.
    set_console_popup("Game speed", "2x", 150);
    set_console_error(_console_error_disconnected);
    draw();
    // The popup has 150 ticks and can't have run out. The time is still 522, and 522 AND 24 is 8,
    // so the error box is itself in its hidden phase: the popup gives way even between flashes.
    EXPECT_FALSE(get_console_popup_drawing_for_tests(nullptr, nullptr));
}

// A plain TEST without the fixture, so no map or console is started for it. The count and pool
// size are compared with their values beforehand, whatever those are.
TEST(console_between_maps, cprintf_shows_nothing_and_does_not_fail)
{
    dispose_console_from_old_map();
    int16_t lines = get_console_line_count_for_tests();
    int32_t pool = get_console_string_pool_size_for_tests();
    cprintf(false, "nobody sees %d", 1);
    cputs(false, int16_t(NONE), "nor this", NONE);
    append_chat(0, "nor this", false);
    EXPECT_EQ(get_console_line_count_for_tests(), lines);
    EXPECT_EQ(get_console_string_pool_size_for_tests(), pool);
}

} // namespace
} // namespace vesk
