// mouse_cursor_test.cpp: when the system pointer hides itself, the cursor kinds' images, and the pointer drawn with
// its registration point on the mouse.

#include <gtest/gtest.h>

#include <algorithm>

#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "interface/interface.h"
#include "interface/mouse_cursor.h"
#include "shell/sdl_input.h"
#include "support/console_map_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

using test::joining_player;

class mouse_cursor_visibility : public ::testing::Test {
protected:
    void SetUp() override { enter(_game_state_displaying_main_menu); }
    void TearDown() override
    {
        game_.type = saved_type;
        store_game_flags(saved_flags);
        game_.state_when_in_modal_loop = saved_modal_state;
        enter(saved_state);
    }
    // The pointer's visibility after one action: moved to x, with the left button down or not, one tick later.
    bool act(int16_t x, bool button = false)
    {
        action_data action = {};
        action.time_delta = 1;
        action.pointer = {x, 100};
        if (button) action.flags[_left_mouse_down_bit / 32] |= 1u << (_left_mouse_down_bit % 32);
        update_mouse_cursor_visibility(&action);
        return mouse_cursor_visible();
    }
    void enter(int16_t state)
    {
        game_.state = state;
        update_mouse_cursor_visibility(nullptr);
    }
    int16_t saved_state = game_.state, saved_type = game_.type, saved_modal_state = game_.state_when_in_modal_loop;
    uint32_t saved_flags = game_.flags;
};

TEST_F(mouse_cursor_visibility, a_running_replay_hides_the_pointer_60_ticks_after_the_last_move_or_button)
{
    game_.type = _game_type_replay;
    store_game_flags(0);
    EXPECT_TRUE(act(10));
    enter(_game_state_running);
    EXPECT_FALSE(mouse_cursor_visible()); // entering hides at once
    EXPECT_TRUE(act(20));                 // a move shows it
    for (int tick = 1; tick < 60; ++tick) ASSERT_TRUE(act(20)) << tick;
    EXPECT_FALSE(act(20));                  // the 60th still tick
    EXPECT_TRUE(act(20, true));             // a button shows it again
    raise_game_flags(_game_is_paused_flag); // paused: always shown
    for (int tick = 0; tick < 70; ++tick) ASSERT_TRUE(act(20)) << tick;
    clear_game_flags(_game_is_paused_flag);
    EXPECT_FALSE(act(20)); // its ticks ran out while paused
}

TEST_F(mouse_cursor_visibility, each_state_shows_or_hides_the_moving_pointer_on_entering_it)
{
    struct row {
        int16_t state;
        int16_t type;
        int16_t modal_state;
        bool visible;
    };
    const row rows[] = {
        {_game_state_displaying_main_menu, _game_type_local, NONE, true},
        {_game_state_running, _game_type_local, NONE, true},
        {_game_state_running, _game_type_replay, NONE, false},
        {_game_state_displaying_intro_sequence, _game_type_local, NONE, false},
        {_game_state_displaying_mesh_prologue, _game_type_local, NONE, false},
        {_game_state_displaying_mesh_epilogue, _game_type_local, NONE, true},
        {_game_state_displaying_cutscene, _game_type_local, NONE, false},
        // A modal loop counts as the state it was entered from.
        {_game_state_modal_dialog, _game_type_local, _game_state_displaying_cutscene, false},
        {_game_state_modal_loop, _game_type_local, _game_state_displaying_main_menu, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.state);
        enter(_game_state_displaying_main_menu);
        game_.type = r.type;
        game_.state_when_in_modal_loop = r.modal_state;
        game_.state = r.state;
        // The mouse moves on the very first action in the state.
        EXPECT_EQ(act(r.state * 7 + 1), r.visible);
        // Once in, a move shows the pointer everywhere.
        EXPECT_TRUE(act(r.state * 7 + 2));
    }
}

TEST(mouse_cursor_images, a_map_chooses_the_pointer_view_when_the_interface_has_one_and_a_kind_outside_is_refused)
{
    dispose_mouse_cursor_from_old_map();
    set_interface_collection(NONE, NONE);
    initialize_mouse_cursor_for_new_map();
    int16_t kind = NONE, collection = NONE, view = NONE;
    get_mouse_cursor_for_tests(&kind, &collection, &view);
    // Without an interface collection the kind is chosen but has no image.
    EXPECT_EQ(kind, _mouse_cursor_pointer_windows);
    EXPECT_EQ(collection, NONE);
    set_mouse_cursor(NUMBER_OF_MOUSE_CURSOR_TYPES);
    set_mouse_cursor(-1);
    get_mouse_cursor_for_tests(&kind, &collection, &view);
    EXPECT_EQ(kind, _mouse_cursor_pointer_windows);
    set_mouse_cursor(_mouse_cursor_attack);
    get_mouse_cursor_for_tests(&kind, &collection, &view);
    EXPECT_EQ(kind, _mouse_cursor_attack);
    dispose_mouse_cursor_from_old_map();
    get_mouse_cursor_for_tests(&kind, &collection, &view);
    EXPECT_EQ(kind, NONE);
}

// The demo interface's pointer over a plain screen: ink appears round the mouse and nowhere else, and moves with it.
class mouse_cursor_drawing : public test::console_map_fixture {
protected:
    void TearDown() override
    {
        dispose_mouse_cursor_from_old_map();
        active_screen = saved_screen;
        set_mouse_position(saved_x, saved_y);
        console_map_fixture::TearDown();
    }
    // The ink's bounding box on a white 640 x 480 screen; empty when nothing was drawn.
    rectangle2d ink_after_drawing()
    {
        test::bitmap_pointer screen(new_bitmap(640, 480, 0, _32bit_encoding, 0));
        const rectangle2d whole = {0, 0, 480, 640};
        fill_rectangle_clipped(screen.get(), &white, &whole, nullptr, 0, nullptr);
        const uint32_t ground = test::frame_pixel(screen.get(), 0, 0);
        rasterize_mouse_cursor(screen.get());
        rectangle2d ink = {480, 640, 0, 0};
        for (int16_t y = 0; y < 480; ++y) {
            for (int16_t x = 0; x < 640; ++x) {
                if (test::frame_pixel(screen.get(), x, y) == ground) continue;
                ink = {std::min(ink.top, y), std::min(ink.left, x), std::max<int16_t>(ink.bottom, int16_t(y + 1)),
                    std::max<int16_t>(ink.right, int16_t(x + 1))};
            }
        }
        return ink;
    }
    active_color_environment saved_screen = active_screen;
    int16_t saved_x = 0, saved_y = 0;
};

TEST_F(mouse_cursor_drawing, the_pointer_is_drawn_at_the_mouse_and_follows_it)
{
    get_mouse_position(&saved_x, &saved_y);
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    active_screen.width = 640;
    active_screen.height = 480;
    dispose_mouse_cursor_from_old_map();
    initialize_mouse_cursor_for_new_map();
    set_mouse_cursor(_mouse_cursor_pointer);
    int16_t kind = NONE, collection = NONE, view = NONE;
    get_mouse_cursor_for_tests(&kind, &collection, &view);
    ASSERT_NE(collection, NONE) << "the demo interface has cursor views";

    set_mouse_position(200, 150);
    const rectangle2d first = ink_after_drawing();
    ASSERT_LT(first.left, first.right) << "nothing drawn";
    // The image lies round its registration point on the mouse, and is a pointer's size.
    EXPECT_LE(first.left, 200 + 2);
    EXPECT_GE(first.right, 200 - 2);
    EXPECT_LE(first.top, 150 + 2);
    EXPECT_GE(first.bottom, 150 - 2);
    EXPECT_LT(first.right - first.left, 64);
    EXPECT_LT(first.bottom - first.top, 64);

    set_mouse_position(400, 300);
    const rectangle2d second = ink_after_drawing();
    EXPECT_EQ(second.left - first.left, 200);
    EXPECT_EQ(second.top - first.top, 150);
    EXPECT_EQ(second.right - second.left, first.right - first.left);

    // Without an image nothing is drawn.
    dispose_mouse_cursor_from_old_map();
    const rectangle2d none = ink_after_drawing();
    EXPECT_GE(none.left, none.right);
}

} // namespace
} // namespace vesk
