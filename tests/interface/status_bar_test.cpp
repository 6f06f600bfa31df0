// status_bar_test.cpp: the status bar over its written layout: stretching from 640 pixels, the overhead map opened
// once at the start, its buttons and their inhibitor, the rules text by game type, and the visibility preference.

#include <gtest/gtest.h>

#include <string>

#include "content/status_bar_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/static_text_control.h"
#include "foundation/game_preferences.h"
#include "game/new_game_data.h"
#include "interface/console.h"
#include "interface/overhead_map.h"
#include "interface/status_bar.h"
#include "support/generic_controls_fixture.h"
#include "world/mesh.h"

namespace vesk {
namespace {

using namespace test;

// The tests build a real status bar from written tags, drive it through the calls the game uses,
// and read back item bounds, button states and visibility. open_bar sets the game type, options
// and screen width and then builds the bar, finish_presses carries a started press to its end, and
// the expectations follow. The bar depends on shared globals such as game_, game_preferences,
// mesh_globals.header and active_screen. SetUp therefore saves the first three and TearDown puts
// them back. A test that needs the map left closed must call leave_map_closed before open_bar.
class status_bar_fixture : public ::testing::Test, public generic_controls_fixture {
protected:
    void SetUp() override
    {
        saved_game = game_;
        saved_flags = game_preferences.flags;
        saved_header = mesh_globals.header;
        // The order of the names matters: the scoring test expects "Normal", the third entry, for
        // the _difficulty_normal that open_bar sets.
        std::vector<content_tag> tags = status_bar_tags();
        tags.push_back(make_string_list_tag(make_tag("indl"), "difficulty names",
            {"Timid", "Easy", "Normal", "Heroic", "Legendary"}));
        start(_32bit_encoding, 32, false, tags, true);
        // The tests work on the bar's own dialog, so the one held by the base fixture is disposed
        // of here, and the pointer is cleared so that nothing uses it afterwards.
        dispose_dialog(dialog);
        dialog = nullptr;
        reset_status_bar_positions_for_tests();
        initialize_overhead_map_for_new_game();
    }
    void TearDown() override
    {
        // The bar is taken down before its positions are reset and before stop() ends what start()
        // set up.
        dispose_status_bar_from_old_map();
        reset_status_bar_positions_for_tests();
        initialize_overhead_map_for_new_game();
        // leave_map_closed points this global at a member of the fixture, so it must be put back
        // before the fixture is destroyed.
        mesh_globals.header = saved_header;
        game_preferences.flags = saved_flags;
        // The cast assigns just the game_map_data part of game_, the same part that SetUp copied
        // into saved_game.
        static_cast<game_map_data &>(game_) = saved_game;
        stop();
    }
    // A bar for a map of that game type on a screen that wide; a null header is a map that opens the map.
    dialog_data *open_bar(int16_t game_type, int16_t width,
        uint32_t option_flags = _game_option_allow_overhead_map_flag)
    {
        // Tests with a table call open_bar once a row, so the bar of the row before goes first; a
        // pointer kept from an earlier call must not be used after this.
        dispose_status_bar_from_old_map();
        // Type, options, difficulty and width have to be in place before the bar is initialized,
        // since some tests read its buttons straight after open_bar with no update between.
        game_.type = game_type;
        game_.option_flags = option_flags;
        game_.difficulty_level = _difficulty_normal;
        set_width(width);
        initialize_status_bar_for_new_map();
        return get_status_bar_dialog();
    }
    // This only records the screen size. A bar that is already open takes up the new width when
    // update_status_bar_for_new_resolution is called.
    static void set_width(int16_t width)
    {
        active_screen.screen_initialized = true;
        active_screen.width = width;
        active_screen.height = 480;
    }
    // Presses run their handler when the press ends, as the shell's actions move them on.
    static void finish_presses(dialog_data *bar)
    {
        // The limit of 16 ticks makes a press that never ends fail the check below instead of
        // hanging the run. With no press under way the loop does nothing.
        for (int ticks = 0; ticks < 16 && bar->item_clicked != NONE; ++ticks) {
            action_data action = {};
            action.time_delta = 1;
            advance_dialog_press(bar, &action);
        }
        // A failed ASSERT returns from this helper only; the calling test records the failure and
        // carries on.
        ASSERT_EQ(bar->item_clicked, NONE);
    }
    void leave_map_closed()
    {
        header = {};
        header.flags = _mesh_leaves_overhead_map_closed_flag;
        mesh_globals.header = &header;
    }
    game_map_data saved_game = {};
    uint32_t saved_flags = 0;
    mesh_header *saved_header = nullptr;
    mesh_header header = {};
};

TEST_F(status_bar_fixture, items_stretch_from_their_first_layout_by_the_width_beyond_640)
{
    // An item with moves_entire shifts both edges, while the others keep their left edge and grow.
    // At width 800 the pause button moves 160 right, and the name stays put but becomes 160 wider.
    struct row {
        int16_t item;
        bool moves_entire;
    };
    const row rows[] = {{_pause_item, true}, {_name_item, false}, {_description_item, false}, {_map_item, true},
        {_eraser_item, true}, {_sketch_item, true}, {_game_scoring_item, false}, {_game_rules_item, false},
        {_help_item, true}};
    dialog_data *bar = open_bar(_game_type_networked, 640);
    ASSERT_NE(bar, nullptr);
    // Back to 640 after wider screens: every layout stretches the first one, never the one before it.
    for (int16_t width : {1024, 800, 640, 1024}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        set_width(width);
        update_status_bar_for_new_resolution();
        rectangle2d bounds;
        get_dialog_bounds(bar, &bounds);
        EXPECT_EQ(bounds.left, 0);
        EXPECT_EQ(bounds.right, width);
        EXPECT_EQ(bounds.bottom - bounds.top, STATUS_BAR_HEIGHT);
        // The extra is 384 at 1024, 160 at 800 and 0 at 640, so the third pass must land exactly
        // on the written layout again.
        const int16_t extra = int16_t(width - 640);
        for (const row &r : rows) {
            SCOPED_TRACE(testing::Message() << "item " << r.item);
            const rectangle2d layout = status_bar_item_layout_bounds(r.item);
            rectangle2d item;
            get_dialog_item_bounds(bar, r.item, &item);
            EXPECT_EQ(item.left, layout.left + (r.moves_entire ? extra : 0));
            EXPECT_EQ(item.right, layout.right + extra);
            EXPECT_EQ(item.top, layout.top);
            // Buttons hold a second rectangle, their original bounds, which has to move along with
            // the item bounds. Only rows that move whole are asked for it.
            if (r.moves_entire) {
                rectangle2d original;
                get_button_control_original_bounds(bar, r.item, &original);
                EXPECT_EQ(original.left, layout.left + extra);
                EXPECT_EQ(original.right, layout.right + extra);
            }
        }
    }
    // The cases the layout is known by: at 1024 the help button 384 right, the name 384 wider.
    rectangle2d help, name;
    get_dialog_item_bounds(bar, _help_item, &help);
    get_dialog_item_bounds(bar, _name_item, &name);
    EXPECT_EQ(help.left - status_bar_item_layout_bounds(_help_item).left, 384);
    EXPECT_EQ((name.right - name.left)
            - (status_bar_item_layout_bounds(_name_item).right - status_bar_item_layout_bounds(_name_item).left),
        384);
}

TEST_F(status_bar_fixture, the_map_opens_once_at_the_start_unless_the_map_leaves_it_closed)
{
    dialog_data *bar = open_bar(_game_type_local, 640);
    ASSERT_NE(bar, nullptr);
    // Nothing has been pressed by the test yet: the press that opens the map is left pending by
    // building the bar, and it takes effect here.
    finish_presses(bar);
    EXPECT_TRUE(get_overhead_map_visibility_for_tests());
    EXPECT_EQ(get_button_control_state(bar, _map_item), 1);
    // Closed by hand, it stays closed: the opening is once a map.
    EXPECT_TRUE(push_overhead_map_button(_push_mode_toggle));
    finish_presses(bar);
    // The update gives the bar a chance to open the map again, and the second finish_presses would
    // complete such a press, so a wrong reopening would show in the checks.
    update_status_bar();
    finish_presses(bar);
    EXPECT_FALSE(get_overhead_map_visibility_for_tests());
    EXPECT_EQ(get_button_control_state(bar, _map_item), 0);

    leave_map_closed();
    bar = open_bar(_game_type_local, 640);
    // The overhead map is reset so that the result cannot come from the state the first half left
    // behind.
    initialize_overhead_map_for_new_game();
    update_status_bar();
    finish_presses(bar);
    EXPECT_FALSE(get_overhead_map_visibility_for_tests());
    EXPECT_EQ(get_button_control_state(bar, _map_item), 0);
}

TEST_F(status_bar_fixture, push_modes_press_the_map_button_only_when_it_would_change)
{
    leave_map_closed();
    dialog_data *bar = open_bar(_game_type_local, 640);
    finish_presses(bar);
    // Here pressed is what the push returns, and visible_after is the map's state once the press
    // has ended.
    struct row {
        int16_t mode;
        bool pressed;
        bool visible_after;
    };
    // The rows run in order on one bar, each starting from the state the last one left: closed,
    // off does nothing, on opens, on again does nothing, off closes, then the toggles open and
    // close. Reordering them breaks the expected values.
    const row rows[] = {{_push_mode_off, false, false}, {_push_mode_on, true, true}, {_push_mode_on, false, true},
        {_push_mode_off, true, false}, {_push_mode_toggle, true, true}, {_push_mode_toggle, true, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode);
        EXPECT_EQ(bool(push_overhead_map_button(r.mode)), r.pressed);
        finish_presses(bar);
        EXPECT_EQ(get_overhead_map_visibility_for_tests(), r.visible_after);
        EXPECT_EQ(get_button_control_state(bar, _map_item), r.visible_after ? 1 : 0);
    }
}

TEST_F(status_bar_fixture, sketching_opens_the_map_and_hiding_the_map_releases_sketch)
{
    // The map starts closed so that its opening below can only come from the sketch button, which
    // is shown in a networked game.
    leave_map_closed();
    dialog_data *bar = open_bar(_game_type_networked, 640);
    finish_presses(bar);
    ASSERT_FALSE(get_overhead_map_visibility_for_tests());
    ASSERT_TRUE(bitmap_get_item_visible(bar, _sketch_item));
    ASSERT_TRUE(press_item(bar, nullptr, _sketch_item));
    finish_presses(bar);
    EXPECT_TRUE(get_sketch_mode_for_tests());
    EXPECT_TRUE(get_overhead_map_visibility_for_tests());
    EXPECT_EQ(get_button_control_state(bar, _map_item), 1);

    // Closing the map through its own button must also let the sketch button up, though nothing
    // presses sketch again.
    EXPECT_TRUE(push_overhead_map_button(_push_mode_off));
    finish_presses(bar);
    EXPECT_FALSE(get_overhead_map_visibility_for_tests());
    EXPECT_EQ(get_button_control_state(bar, _sketch_item), 0);
}

TEST_F(status_bar_fixture, sketch_and_eraser_only_in_network_games_and_the_map_button_dimmed_without_the_option)
{
    struct row {
        int16_t game_type;
        uint32_t options;
        bool sketch;
        fixed map_transparency;
    };
    // Transparency 0 is the map button undimmed and 43690 is it dimmed. The two local rows differ
    // only in the option flag, which ties the dimming to the option and not to the game type.
    const row rows[] = {{_game_type_networked, _game_option_allow_overhead_map_flag, true, 0},
        {_game_type_local, _game_option_allow_overhead_map_flag, false, 0}, {_game_type_local, 0, false, 43690},
        {_game_type_replay, 0, false, 43690}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.game_type << " options " << r.options);
        dialog_data *bar = open_bar(r.game_type, 640, r.options);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bool(bitmap_get_item_visible(bar, _sketch_item)), r.sketch);
        EXPECT_EQ(bool(bitmap_get_item_visible(bar, _eraser_item)), r.sketch);
        auto *map = static_cast<button_control_data *>(get_dialog_item_extra_data(bar, _map_item));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->transparency, r.map_transparency);
        EXPECT_EQ(bar->cancel_item, _pause_item);
    }
}

TEST_F(status_bar_fixture, with_nothing_selected_the_scoring_shows_and_the_rules_only_in_network_games)
{
    struct row {
        int16_t game_type;
        int16_t scoring;
        bool rules;
    };
    // The last two rows differ only in the scoring, so custom scoring alone hides the rules text
    // in a networked game.
    const row rows[] = {{_game_type_local, 0, false}, {_game_type_networked, 0, true},
        {_game_type_networked, _game_scoring_custom, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.game_type << " scoring " << r.scoring);
        game_.scoring = r.scoring;
        dialog_data *bar = open_bar(r.game_type, 640);
        // The scoring is written again after the bar is built, so that the refresh on the next
        // line is sure to lay the items out by this row's value.
        game_.scoring = r.scoring;
        update_status_bar_for_new_resolution();
        EXPECT_TRUE(bitmap_get_item_visible(bar, _game_scoring_item));
        EXPECT_FALSE(bitmap_get_item_visible(bar, _name_item));
        EXPECT_FALSE(bitmap_get_item_visible(bar, _portrait_frame_item));
        EXPECT_FALSE(bitmap_get_item_visible(bar, _description_item));
        EXPECT_EQ(bool(bitmap_get_item_visible(bar, _game_rules_item)), r.rules);
        char text[128];
        get_bitmap_dialog_static_item_text(bar, _game_scoring_item, text, sizeof(text));
        // The difficulty follows the scoring text after two spaces, in brackets. Searching for
        // just that part keeps the check independent of the words before it.
        EXPECT_NE(std::string(text).find("  (Normal)"), std::string::npos) << text;
    }
}

TEST_F(status_bar_fixture, the_help_button_is_held_while_a_chat_line_is_typed)
{
    dialog_data *bar = open_bar(_game_type_local, 640);
    // The press that opens the map is finished first, so it cannot be mistaken for the reason the
    // help button is refused.
    finish_presses(bar);
    dispose_console_from_old_map();
    initialize_console_for_new_map();
    start_console_input("", 20);
    ASSERT_EQ(get_console_input_state(), _console_input_active);
    EXPECT_FALSE(push_help_button());
    EXPECT_EQ(get_button_control_state(bar, _help_item), 0);
    stop_console_input();
    dispose_console_from_old_map();
    EXPECT_TRUE(push_help_button());
    // No finish_presses comes between, so the state must already be 1 when push_help_button
    // returns.
    EXPECT_EQ(get_button_control_state(bar, _help_item), 1);
}

TEST_F(status_bar_fixture, visibility_keeps_the_preference_and_lends_the_bar_its_bounds)
{
    dialog_data *bar = open_bar(_game_type_local, 800);
    ASSERT_NE(bar, nullptr);
    set_status_bar_visibility(true);
    EXPECT_TRUE(game_preferences.flags & _game_pref_status_bar_visible_flag);
    EXPECT_TRUE(bar->private_flags & _dialog_is_visible_flag);
    // The rectangle starts zeroed, so the bottom and right checked below must have been filled in
    // by the call.
    rectangle2d bounds = {};
    EXPECT_TRUE(status_bar_visible(&bounds));
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.bottom, STATUS_BAR_HEIGHT);
    EXPECT_EQ(bounds.right, 800);
    EXPECT_EQ(get_status_bar_height(), STATUS_BAR_HEIGHT);
    set_status_bar_visibility(false);
    EXPECT_FALSE(game_preferences.flags & _game_pref_status_bar_visible_flag);
    EXPECT_FALSE(bar->private_flags & _dialog_is_visible_flag);
    // The bounds are optional: a null pointer just asks whether the bar is visible.
    EXPECT_FALSE(status_bar_visible(nullptr));
    // Hiding the bar does not dispose of it, so it is still recognized as the status bar and its
    // collections still have valid indexes.
    EXPECT_TRUE(is_status_bar(bar));
    EXPECT_NE(get_status_bar_collection_index(), NONE);
    EXPECT_NE(get_status_bar_exp_collection_index(), NONE);
}

} // namespace
} // namespace vesk
