// control_bar_test.cpp: the control bar's layout: which buttons fit a screen by priority, centred, with the
// section gaps after ally and after the special ability, and the chat and ally buttons only in network games; its
// visibility only outside replays with a local team; the ally rule; the chat button's whisper and yell names.

#include <gtest/gtest.h>

#include "content/control_bar_writer.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "foundation/game_preferences.h"
#include "game/upcalls.h"
#include "interface/control_bar.h"
#include "interface/selection.h"
#include "shell/input_definitions.h"
#include "support/generic_controls_fixture.h"
#include "support/shift_key.h"
#include "units/players.h"

namespace vesk {
namespace {

using namespace test;

class control_bar_fixture : public ::testing::Test, public generic_controls_fixture {
protected:
    void SetUp() override
    {
        saved_type = game_.type;
        saved_options = game_.option_flags;
        saved_preferences = game_preferences.flags;
        saved_players = player_globals;
        start(_32bit_encoding, 32, false, control_bar_tags(), true);
        dispose_dialog(dialog);
        dialog = nullptr;
    }
    void TearDown() override
    {
        press_shift(false);
        dispose_control_bar_from_old_map();
        dispose_players_from_old_map();
        player_globals = saved_players;
        game_.type = saved_type;
        game_.option_flags = saved_options;
        game_preferences.flags = saved_preferences;
        stop();
    }
    // Teams with these numbers of players; the local player on the first team, or none.
    static void make_teams(std::initializer_list<int16_t> players_per_team, bool local_team = true)
    {
        initialize_players();
        initialize_data_for_new_map(&player_data_globals);
        initialize_data_for_new_map(&team_data_globals);
        for (int16_t players : players_per_team) {
            team_data *team = get_team_data(new_datum(&team_data_globals));
            team->number_of_players = team->original_number_of_players = players;
        }
        player_globals.actual_number_of_teams = int16_t(players_per_team.size());
        player_globals.local_player_team_index = local_team ? 0 : NONE;
    }
    static std::string chat_name(dialog_data *bar)
    {
        char name[64] = "";
        get_button_control_name(bar, 1, name, int(sizeof(name)));
        return name;
    }
    void open_bar(int16_t game_type, int16_t width)
    {
        dispose_control_bar_from_old_map();
        game_.type = game_type;
        active_screen.screen_initialized = true;
        active_screen.width = width;
        active_screen.height = 480;
        initialize_control_bar_for_new_map();
    }
    int16_t saved_type = 0;
    uint32_t saved_options = 0, saved_preferences = 0;
    player_globals_data saved_players = {};
};

TEST_F(control_bar_fixture, buttons_are_thinned_out_by_priority_and_centred)
{
    constexpr int16_t C = CONTROL_BAR_COMMAND_BUTTON_WIDTH, F = CONTROL_BAR_FORMATION_BUTTON_WIDTH;
    struct row {
        int16_t game_type;
        int16_t width;
        int16_t priority;
        int16_t bar_width; // of the buttons and gaps at that priority
    };
    // Network: 8 + 7 commands + both section gaps, then 4, 3 and 3 formations of each priority.
    const int16_t network0 = 8 + 7 * (C + 8) + 32;
    const int16_t local0 = 8 + 5 * (C + 8) + 16;
    const row rows[] = {
        {_game_type_networked, 640, 0, network0},
        {_game_type_networked, 800, 1, int16_t(network0 + 4 * (F + 8))},
        // A bar exactly as wide as the screen does not fit.
        {_game_type_networked, 1024, 2, int16_t(network0 + 7 * (F + 8))},
        {_game_type_networked, 1280, 3, int16_t(network0 + 10 * (F + 8))},
        {_game_type_local, 640, 1, int16_t(local0 + 4 * (F + 8))},
        {_game_type_local, 1024, 3, int16_t(local0 + 10 * (F + 8))},
    };
    static const int16_t priorities[NUMBER_OF_CONTROL_BAR_BUTTONS] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 1, 3, 3, 2, 2,
        1};
    ASSERT_EQ(network0 + 10 * (F + 8), 1024);
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.game_type << " width " << r.width);
        open_bar(r.game_type, r.width);
        dialog_data *bar = get_control_bar_dialog();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(get_control_bar_max_priority_for_tests(), r.priority);
        rectangle2d bounds;
        get_dialog_bounds(bar, &bounds);
        EXPECT_EQ(bounds.top, 480 - CONTROL_BAR_HEIGHT);
        EXPECT_EQ(bounds.right - bounds.left, r.width);
        const bool network = r.game_type == _game_type_networked;
        int32_t x = 8 + (r.width - r.bar_width) / 2;
        for (int16_t item = 1; item <= NUMBER_OF_CONTROL_BAR_BUTTONS; ++item) {
            SCOPED_TRACE(testing::Message() << "item " << item);
            const bool shown = priorities[item - 1] <= r.priority && (network || item > 2);
            EXPECT_EQ(bool(bitmap_get_item_visible(bar, item)), shown);
            if (!shown) continue;
            rectangle2d button;
            get_dialog_item_bounds(bar, item, &button);
            const int16_t width = item <= 7 ? C : F;
            EXPECT_EQ(button.left, x);
            EXPECT_EQ(button.right - button.left, width);
            EXPECT_EQ(button.top, (CONTROL_BAR_HEIGHT - CONTROL_BAR_BUTTON_HEIGHT) / 2 + 1);
            x += width + 8;
            if (item == 2 || item == 7) x += 16;
        }
    }
}

TEST_F(control_bar_fixture, visibility_changes_only_outside_replays_with_a_local_team)
{
    struct row {
        int16_t game_type;
        bool local_team;
        bool changes;
    };
    for (const row &r : {row{_game_type_replay, true, false}, row{_game_type_local, false, false},
             row{_game_type_local, true, true}, row{_game_type_networked, true, true}}) {
        SCOPED_TRACE(testing::Message() << "type " << r.game_type << " local team " << r.local_team);
        make_teams({1, 1}, r.local_team);
        open_bar(r.game_type, 640);
        ASSERT_EQ(control_bar_visible(nullptr), 0);
        game_preferences.flags &= ~uint32_t(_game_pref_control_bar_visible_flag);
        set_control_bar_visibility(1);
        EXPECT_EQ(control_bar_visible(nullptr), r.changes ? 1 : 0);
        EXPECT_EQ(bool(game_preferences.flags & _game_pref_control_bar_visible_flag), r.changes);
        if (!r.changes) continue;
        rectangle2d bounds;
        ASSERT_EQ(control_bar_visible(&bounds), 1);
        EXPECT_EQ(bounds.bottom, 480);
        EXPECT_EQ(bounds.top, 480 - CONTROL_BAR_HEIGHT);
        set_control_bar_visibility(0);
        EXPECT_EQ(control_bar_visible(nullptr), 0);
        EXPECT_FALSE(game_preferences.flags & _game_pref_control_bar_visible_flag);
    }
}

TEST_F(control_bar_fixture, the_ally_button_needs_a_network_game_without_co_op_and_two_other_teams)
{
    struct row {
        int16_t game_type;
        bool cooperative;
        std::initializer_list<int16_t> teams; // players per team; the local player's first
        bool local_eliminated;
        bool enabled;
    };
    const row rows[] = {
        {_game_type_networked, false, {1, 1, 1}, false, true},
        {_game_type_networked, false, {1, 1}, false, false},    // one other team
        {_game_type_networked, false, {1, 1, 0}, false, false}, // an emptied team does not count
        {_game_type_networked, true, {1, 1, 1}, false, false},  // co-operative
        {_game_type_networked, false, {1, 1, 1}, true, false},  // the local team is out
        {_game_type_local, false, {1, 1, 1}, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.game_type << " co-op " << r.cooperative << " teams "
                                        << r.teams.size() << " eliminated " << r.local_eliminated);
        make_teams(r.teams);
        if (r.local_eliminated) get_team_data(0)->flags |= _team_has_been_eliminated_flag;
        game_.option_flags = r.cooperative ? uint32_t(_game_option_cooperative_flag) : 0u;
        open_bar(r.game_type, 1280);
        dialog_data *bar = get_control_bar_dialog();
        ASSERT_NE(bar, nullptr);
        // Outside network games there is no ally button at all.
        if (r.game_type != _game_type_networked) {
            EXPECT_FALSE(bitmap_get_item_visible(bar, 2));
            continue;
        }
        EXPECT_EQ(bool(bitmap_get_item_enabled(bar, 2)), r.enabled);
        // The frame's update holds to the same rule.
        set_control_bar_visibility(1);
        bitmap_set_item_enabled(bar, 2, !r.enabled);
        update_control_bar();
        EXPECT_EQ(bool(bitmap_get_item_enabled(bar, 2)), r.enabled);
    }
}

TEST_F(control_bar_fixture, the_chat_button_whispers_to_a_team_and_yells_with_shift_or_alone)
{
    // Alone in his team the player can only yell, from the start.
    make_teams({1, 1});
    open_bar(_game_type_networked, 640);
    EXPECT_EQ(chat_name(get_control_bar_dialog()), "Yell");

    make_teams({2, 1});
    open_bar(_game_type_networked, 640);
    dialog_data *bar = get_control_bar_dialog();
    set_control_bar_visibility(1);
    update_control_bar();
    EXPECT_EQ(chat_name(bar), "Whisper");
    press_shift(true);
    update_control_bar();
    EXPECT_EQ(chat_name(bar), "Yell");
    press_shift(false);
    update_control_bar();
    EXPECT_EQ(chat_name(bar), "Whisper");
}

TEST_F(control_bar_fixture, a_clicked_command_or_formation_button_springs_back_up)
{
    // The bar's buttons give an order a click: none stays down to look like a mode that is on.
    make_teams({1, 1});
    open_bar(_game_type_local, 1280);
    dialog_data *bar = get_control_bar_dialog();
    ASSERT_NE(bar, nullptr);
    set_control_bar_visibility(1);
    for (int16_t item = _button_stop; item <= NUMBER_OF_CONTROL_BAR_BUTTONS; ++item) {
        SCOPED_TRACE(testing::Message() << "item " << item);
        ASSERT_TRUE(bitmap_get_item_visible(bar, item));
        ASSERT_TRUE(press_item(bar, nullptr, item));
        for (int ticks = 0; ticks < 16 && bar->item_clicked != NONE; ++ticks) {
            action_data action = {};
            action.time_delta = 1;
            advance_dialog_press(bar, &action);
        }
        ASSERT_EQ(bar->item_clicked, NONE);
        EXPECT_EQ(get_button_control_state(bar, item), 0);
    }
}

TEST_F(control_bar_fixture, the_inventory_row_lays_out_one_button_more_than_the_kinds)
{
    // The default key set, as a fresh game folder has it.
    initialize_input_definition();
    const input_definition saved_input = *get_input_definition();
    get_input_definition()->flags |= _input_definition_control_bar_inventory_flag;
    struct row {
        int16_t width, kinds;
        int16_t button_width, pitch, sequence;
    };
    // Short art 66 wide on an 82 pitch once the share is 66 or less, else the share up to 128.
    const row rows[] = {{640, 3, 128, 144, 11}, {1024, 9, 84, 100, 11}, {640, 9, 66, 82, 8}};
    const rgb_color chosen = {65535, 65535, 30583, 0}, white = {65535, 65535, 65535, 0};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "width " << r.width << " kinds " << r.kinds);
        set_selection_inventory_for_tests(r.kinds, int16_t(r.kinds - 1));
        make_teams({1, 1});
        open_bar(_game_type_local, r.width);
        dialog_data *bar = get_control_bar_dialog();
        ASSERT_NE(bar, nullptr);
        set_control_bar_visibility(1);
        toggle_control_bar_inventory();
        ASSERT_EQ(control_bar_visible(nullptr), 2);
        for (int16_t item = _button_stop; item <= NUMBER_OF_CONTROL_BAR_BUTTONS; ++item) {
            EXPECT_FALSE(bitmap_get_item_visible(bar, item)) << item;
        }
        for (int16_t k = 0; k <= _button_inv_9 - _button_inv_none; ++k) {
            const int16_t item = int16_t(_button_inv_none + k);
            SCOPED_TRACE(testing::Message() << "button " << k);
            ASSERT_EQ(bool(bitmap_get_item_visible(bar, item)), k <= r.kinds);
            if (k > r.kinds) continue;
            // The laid-out bounds; the item grows round its art from them.
            rectangle2d bounds;
            get_button_control_original_bounds(bar, item, &bounds);
            EXPECT_EQ(bounds.left, 16 + r.pitch * k);
            EXPECT_EQ(bounds.right - bounds.left, r.button_width);
            EXPECT_EQ(bounds.top, 8);
            EXPECT_EQ(bounds.bottom, 24);
            auto *button = static_cast<button_control_data *>(get_dialog_item_extra_data(bar, item));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->sequence_index, r.sequence);
            // The name is written inside the button, where it stands now.
            EXPECT_EQ(button->text_bounds.left, bounds.left);
            EXPECT_EQ(button->text_bounds.right, bounds.right);
            EXPECT_EQ(button->text_bounds.top, bounds.top);
            // Entry k - 1 is the chosen one for the last button.
            const rgb_color &color = button->text_color;
            const rgb_color &expected = k == r.kinds && r.kinds > 0 ? chosen : white;
            EXPECT_EQ(color.blue, expected.blue);
        }
        // The row gives way to the command buttons it hid.
        toggle_control_bar_inventory();
        EXPECT_EQ(control_bar_visible(nullptr), 1);
        EXPECT_TRUE(bitmap_get_item_visible(bar, _button_stop));
        EXPECT_FALSE(bitmap_get_item_visible(bar, _button_inv_none));
    }
    set_selection_inventory_for_tests(0, NONE);
    *get_input_definition() = saved_input;
}

} // namespace
} // namespace vesk
