// overhead_map_test.cpp: the overhead map set up on a small map with its own picture: refused pictures, the rebuild
// clock, the fade, the toggle key, marks for orders, sketch mode and the software drawing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "content/string_list_writer.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/console.h"
#include "interface/overhead_map.h"
#include "interface/status_bar.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "shell/screen.h"
#include "support/console_map_fixture.h"
#include "support/log_capture.h"
#include "support/overhead_map_fixture.h"
#include "support/players_fixture.h"
#include "support/screen_fixture.h"
#include "units/monster_visibility.h"
#include "world/mesh.h"

namespace vesk::test {
namespace {

using overhead_map_fixture = overhead_map_fixture_base;

// Checks the overhead map from the picture it is given to what the player sees and does with it.
// Most tests load a small map whose collection holds one picture, bring the map into view, then
// feed it actions or ticks and read back screen pixels, the click location or the sketch points.
// The map's state is global, so order matters: the picture is set up first, the map is made
// visible next, and only then do drawing and pointer actions have something to work on.
TEST(overhead_map_picture_check, a_collection_keeps_its_8_bit_pictures_without_an_encoding)
{
    struct {
        int16_t encoding, depth;
        // Depth decides here, not encoding: at 8 bits both encodings pass, while 16 bits is
        // refused even with no encoding.
        bool accepted;
    } cases[] = {{_bitmap_no_encoding, 8, true}, {_8bit_encoding, 8, true}, {_bitmap_no_encoding, 16, false}};
    for (auto &c : cases) {
        bitmap_data picture{};
        picture.width = picture.height = picture.bytes_per_row = 64;
        picture.encoding = c.encoding;
        picture.logical_bit_depth = c.depth;
        char text[128];
        // A null answer means the picture is accepted; otherwise the answer is a message, and the
        // 128-byte buffer is handed over for its text.
        EXPECT_EQ(check_overhead_map_picture(&picture, text, sizeof text) == nullptr, c.accepted) << c.depth;
    }
}

TEST_F(overhead_map_fixture, refused_pictures_leave_the_map_without_an_overhead_map)
{
    struct {
        int16_t width, height, flags;
        bool run_length;
        const char *message;
    } cases[] = {
        {16, 16, _1bit_transparency_encoded_flag, true, "incorrect bitmap format for overhead map"},
    };
    for (auto &c : cases) {
        // The capture stands before the set-up call because the refusal is logged while the
        // picture is being loaded.
        log_capture log;
        start_overhead(overhead_collection(c.width, c.height, c.flags, c.run_length));
        EXPECT_EQ(pending_error_code(), _error_data_mismatch) << c.message;
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        // After a refusal, neither a request to show the map nor an action may turn it on, so the
        // state is asked after both.
        set_overhead_map_visibility(true);
        EXPECT_FALSE(get_overhead_map_state());
        action_data a = action({}, {0, 0}, 20);
        EXPECT_FALSE(action_for_overhead_map(&a));
        EXPECT_FALSE(get_overhead_map_state());
        // The game goes on: the error is taken like any frame's.
        handle_error();
        dispose_overhead_map_from_old_game();
    }
}

TEST_F(overhead_map_fixture, a_sound_picture_is_drawn_at_the_top_right_in_its_own_colours)
{
    start_overhead(overhead_collection(64, 64));
    EXPECT_EQ(pending_error_code(), _error_none);
    view_data view = shown();
    ASSERT_TRUE(get_overhead_map_state());
    // At the top right less the inset; the picture is opaque where it is not index 0, blended at 16384.
    int right = 640 - 5 - 1, top = 5;
    // With a 64-pixel picture the map covers columns 571 to 634 and rows 5 to 68. The three probes
    // are its top right corner, column 570 just left of it and row 69 just below it, so a shift or
    // a wrong size of even one pixel at those edges shows.
    EXPECT_NE(pixel(right, top), 0u);
    EXPECT_EQ(pixel(640 - 5 - 64 - 1, top), 0u);
    EXPECT_EQ(pixel(right, top + 64), 0u);
    (void)view;
}

TEST_F(overhead_map_fixture, the_picture_is_rebuilt_at_most_every_15_ticks)
{
    start_overhead(overhead_collection(64, 64));
    shown();
    // A level stroke from x 10 to 30 in map units; the probe below reads its middle, at (20, 10).
    const sketch_point2d line[] = {{10, 10}, {30, 10}};
    submit_sketch_points_to_overhead_map(NONE, 2, line);
    // Red has to beat green by more than 40, so the picture's own colour at that place is not
    // taken for the stroke merely by being slightly reddish.
    auto red_at_line = [&] {
        uint32_t p = pixel(LEFT + 20, TOP + 10);
        return ((p >> 16) & 0xFF) > ((p >> 8) & 0xFF) + 40;
    };
    // The stroke is submitted before the first step, yet it must stay unseen at 1005 and 1015 and
    // appear at 1016. The last two rows pin the limit to a single tick.
    struct {
        int32_t local_time;
        bool sketch_shown;
    } steps[] = {{1005, false}, {1015, false}, {1016, true}};
    for (auto &step : steps) {
        set_local_time(step.local_time);
        draw_again();
        EXPECT_EQ(red_at_line(), step.sketch_shown) << step.local_time;
    }
}

TEST_F(overhead_map_fixture, hiding_five_ticks_into_the_fade_in_fades_out_from_nine)
{
    start_overhead(overhead_collection(64, 64));
    // This test makes its own blank screen and counts the ticks itself, because the map has to be
    // hidden partway through the fade-in. Clearing to 0 lets a nonzero pixel stand for a drawn
    // map.
    screen.reset(new_bitmap(640, 480, 0, _32bit_encoding, 0));
    zero_bitmap_pixels(screen.get());
    set_overhead_map_visibility(true);
    tick(5);
    set_overhead_map_visibility(false);
    // From t = 9 the fade-out needs 6 ticks more: drawn after 5 of them, gone after the 6th.
    tick(5);
    draw_again();
    EXPECT_NE(pixel(LEFT + 1, TOP + 10), 0u);
    // 9 + 5 = 14 still leaves the map drawn; this tick reaches 15, where the fade ends and the
    // state turns false.
    tick(1);
    draw_again();
    EXPECT_EQ(pixel(LEFT + 1, TOP + 10), 0u);
    EXPECT_FALSE(get_overhead_map_state());
}

TEST_F(overhead_map_fixture, the_toggle_key_does_nothing_while_typing_or_with_command)
{
    start_overhead(overhead_collection(64, 64));
    struct {
        bool typing, command;
        int32_t pushes;
    } cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
    for (auto &c : cases) {
        // An open console input line is what counts as typing. It is closed again at the end of
        // the case, or the next case would be blocked by typing instead of by the command key.
        if (c.typing) start_console_input("", 32);
        // The push counter runs on from case to case, so each case compares it with its own
        // starting value.
        int32_t before = get_overhead_map_button_pushes();
        action_data a = c.command ? action({_toggle_overhead_map_bit, _command_down_bit})
                                  : action({_toggle_overhead_map_bit});
        action_for_overhead_map(&a);
        EXPECT_EQ(get_overhead_map_button_pushes() - before, c.pushes) << c.typing << c.command;
        if (c.typing) stop_console_input();
    }
}

TEST_F(overhead_map_fixture, a_right_click_marks_the_ground_under_the_pointer_for_orders)
{
    start_overhead(overhead_collection(64, 64));
    shown();
    point2d pointer = {int16_t(LEFT + 16), int16_t(TOP + 32)};
    action_data click = action({_right_mouse_down_bit, _right_mouse_click_bit}, pointer);
    // The map records the place but answers false, unlike a sketching drag, which answers true.
    // The place is fetched separately through get_overhead_map_click_location.
    EXPECT_FALSE(action_for_overhead_map(&click));
    world_point2d location;
    ASSERT_TRUE(get_overhead_map_click_location(&location));
    // A quarter in from the map's right edge is three quarters along world x; half way down is half along y.
    int32_t across = 512 * mesh_globals.mesh_width, down = 512 * mesh_globals.mesh_height;
    // World x runs against screen x. On a mesh one cell wide, across is 512, and a pointer 16 of
    // 64 pixels from the left gives 512 - 128 - 1 = 383; y is not mirrored, so 32 of 64 rows on a
    // mesh one cell high gives 256.
    EXPECT_EQ(location.x, across + (-16) * across / 64 - 1);
    EXPECT_EQ(location.y, 32 * down / 64);
    // The next action marks nothing; a press off the map never marks.
    action_data release = action({});
    action_for_overhead_map(&release);
    EXPECT_FALSE(get_overhead_map_click_location(&location));
    action_data off = action({_right_mouse_down_bit, _right_mouse_click_bit}, {10, 300});
    action_for_overhead_map(&off);
    EXPECT_FALSE(get_overhead_map_click_location(&location));
}

TEST_F(overhead_map_fixture, on_a_limited_map_unexplored_ground_is_transparent_and_takes_no_marks)
{
    start_overhead(overhead_collection(64, 64), _mesh_has_limited_terrain_visibility_flag);
    // Visibility is set up after the map with the limited flag is loaded and before the first
    // draw, and nothing is explored in between.
    initialize_monster_visibility();
    initialize_monster_visibility_for_new_map();
    shown();
    // Steps of 7 give ten probes, from the map's first column to its last, LEFT + 63.
    for (int x = LEFT; x < LEFT + 64; x += 7) EXPECT_EQ(pixel(x, TOP + 20), 0u) << x;
    // The same click marks the ground in the test above, so only the unexplored ground can explain
    // the refusal here.
    action_data click = action({_right_mouse_down_bit, _right_mouse_click_bit},
        {int16_t(LEFT + 16), int16_t(TOP + 32)});
    action_for_overhead_map(&click);
    world_point2d location;
    EXPECT_FALSE(get_overhead_map_click_location(&location));
    dispose_monster_visibility_from_old_map();
}

TEST_F(overhead_map_fixture, sketch_mode_draws_points_from_a_left_drag_and_ends_the_stroke_on_release)
{
    start_overhead(overhead_collection(64, 64));
    shown();
    // Stored points outlast a single action, so they are erased first to make the counts below
    // start from zero.
    erase_sketch_points(false);
    change_sketch_mode(true);
    // 11 units an action: a point on every action.
    for (int i = 0; i < 4; i++) {
        action_data drag = action({_left_mouse_down_bit}, {int16_t(LEFT + 2 + 11 * i), int16_t(TOP + 20)});
        EXPECT_TRUE(action_for_overhead_map(&drag));
    }
    sketch_point2d points[8];
    // The four actions leave points at x 2, 13, 24 and 35, measured from the map's left edge and
    // not from the screen's.
    EXPECT_EQ(get_shown_sketch_points(points, 8), 4);
    EXPECT_EQ(points[0].x, 2);
    EXPECT_EQ(points[3].x, 35);
    EXPECT_EQ(points[3].y, 20);
    action_data release = action({});
    action_for_overhead_map(&release);
    // Releasing the button adds a fifth point, (0, 0), which marks the end of the stroke and is
    // not a place on the map.
    ASSERT_EQ(get_shown_sketch_points(points, 8), 5);
    EXPECT_EQ(points[4].x, 0);
    EXPECT_EQ(points[4].y, 0);
    // A right click while sketching marks nothing.
    action_data click = action({_right_mouse_down_bit, _right_mouse_click_bit},
        {int16_t(LEFT + 16), int16_t(TOP + 32)});
    action_for_overhead_map(&click);
    world_point2d location;
    EXPECT_FALSE(get_overhead_map_click_location(&location));
    // Hiding the map ends sketching: a drag on a shown map moves the camera instead of drawing.
    set_overhead_map_visibility(false);
    set_overhead_map_visibility(true);
    // Fifteen ticks carry the new fade-in to its end, so the drag below meets a fully shown map.
    tick(15);
    erase_sketch_points(false);
    // An action with no button down comes first, so the drag after it counts as a new press.
    action_data up = action({});
    action_for_overhead_map(&up);
    action_data drag = action({_left_mouse_down_bit}, {int16_t(LEFT + 2), int16_t(TOP + 20)});
    action_for_overhead_map(&drag);
    EXPECT_EQ(get_shown_sketch_points(points, 8), 0);
}

} // namespace
} // namespace vesk::test
