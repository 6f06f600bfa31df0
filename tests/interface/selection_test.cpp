// selection_test.cpp: the selection's state machine driven by input actions over a hand-built frame: clicks, bands,
// gestures and double clicks, what a click on a unit means, and the commands the orders leave on the queue.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <ostream>
#include <vector>

#include "interface/interface.h"
#include "interface/selection.h"
#include "interface/selection_orders.h"
#include "interface/selection_private.h"
#include "render/render.h"
#include "render/render_objects.h"
#include "shell/input_definitions.h"
#include "support/orders_fixture.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/monster_creation.h"
#include "world/objects.h"
#include "world/pick.h"

#include "support/selection_fixture.h"

namespace vesk {
namespace {

using namespace test;

// The selection is a list in the order units joined it, so the checks compare order as well as
// membership. A plain click replaces the list, a click with shift appends a unit or takes it out.
// Being selected is kept twice, in the list and as a flag on the unit's object, and the two must
// agree after each step.
TEST_F(selection_fixture, clicks_select_one_unit_and_shift_toggles_it_in_or_out)
{
    start(our_row(), enemy_far());
    team0_count = 3;
    click(screen_of(our_row()[0]));
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[0]}));
    EXPECT_TRUE(body_of(units[0])->flags & _object_is_selected_flag);
    click(screen_of(our_row()[2]), {_shift_down_bit});
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[0], units[2]}));
    click(screen_of(our_row()[0]), {_shift_down_bit});
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[2]}));
    EXPECT_FALSE(body_of(units[0])->flags & _object_is_selected_flag);
    // Clicking ourselves orders nothing.
    EXPECT_TRUE(drain().empty());
}

// The fixture lists our three units first, so units[3] is the first enemy. An enemy can be
// selected only to be looked at: the not-controllable flag marks the whole selection, and it must
// go off again once one of our own units replaces the enemy.
TEST_F(selection_fixture, an_enemy_clicked_with_nothing_selected_is_shown_alone_and_uncommandable)
{
    start(our_row(), enemy_far());
    click(screen_of(enemy_far()[0]));
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[3]}));
    EXPECT_TRUE(get_selection_globals()->current_selection.flags & _selection_is_not_controllable_flag);
    // A ground click with it orders nothing; a click on one of ours replaces it.
    click({300, 400});
    EXPECT_TRUE(drain().empty());
    click(screen_of(our_row()[1]));
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[1]}));
    EXPECT_FALSE(get_selection_globals()->current_selection.flags & _selection_is_not_controllable_flag);
}

// Each row takes its starting selection from shift clicks, draws one band and compares the result
// in order. A unit added by a band goes behind those already held, which is why "adds with shift"
// expects 2 before 0.
TEST_F(selection_fixture, bands_replace_add_and_subtract)
{
    start(our_row(), enemy_far());
    const point2d a = screen_of(our_row()[0]), b = screen_of(our_row()[1]), c = screen_of(our_row()[2]);
    struct row {
        const char *name;
        std::vector<int16_t> before; // positions in our row, clicked with shift first
        point2d from, to;
        std::vector<int16_t> modifiers;
        std::vector<int16_t> after;
    };
    const row rows[] = {
        {"replaces", {2}, {int16_t(a.x - 20), int16_t(a.y - 20)}, {int16_t(b.x + 20), int16_t(b.y + 20)}, {}, {0, 1}},
        {"adds with shift", {2}, {int16_t(a.x - 20), int16_t(a.y - 20)}, {int16_t(a.x + 20), int16_t(a.y + 20)},
            {_shift_down_bit}, {2, 0}},
        {"subtracts with command", {0, 1, 2}, {int16_t(b.x - 20), int16_t(b.y - 20)},
            {int16_t(c.x + 20), int16_t(c.y + 20)}, {_shift_down_bit, _command_down_bit}, {0}},
        {"takes no enemy", {}, {0, 0}, {639, 479}, {}, {0, 1, 2}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        select_nothing();
        for (int16_t i : r.before) click(screen_of(our_row()[size_t(i)]), {_shift_down_bit});
        // Slow steps: the press turns into a band, not a gesture.
        std::vector<point2d> path;
        // The path is cut into twentieths of the way. Multiplying before dividing makes step 20
        // land exactly on the row's end point: for the band to 639 the first x is 639 * 1 / 20 =
        // 31 and the last is 639.
        for (int16_t s = 1; s <= 20; ++s) {
            path.push_back(
                {int16_t(r.from.x + (r.to.x - r.from.x) * s / 20), int16_t(r.from.y + (r.to.y - r.from.y) * s / 20)});
        }
        drag(r.from, path, r.modifiers);
        std::vector<int16_t> expected;
        for (int16_t i : r.after) expected.push_back(units[size_t(i)]);
        EXPECT_EQ(selected(), expected);
        EXPECT_TRUE(drain().empty());
    }
}

// Unit 2 is held first and the band then adds unit 0 under shift. Cancelling must bring back the
// list as it was at the press, so the selection has to keep a copy of it for as long as the band
// lasts.
TEST_F(selection_fixture, the_cancel_key_restores_the_selection_held_before_the_band)
{
    start(our_row());
    click(screen_of(our_row()[2]));
    const point2d a = screen_of(our_row()[0]);
    act({int16_t(a.x - 20), int16_t(a.y - 20)}, {_left_mouse_click_bit, _left_mouse_down_bit, _shift_down_bit});
    // Twenty steps of 3 pixels across and 2 down lead from (a.x - 20, a.y - 20) to (a.x + 40, a.y
    // + 20), so the band ends up around the first unit.
    for (int16_t s = 1; s <= 20; ++s) {
        act({int16_t(a.x - 20 + s * 3), int16_t(a.y - 20 + s * 2)}, {_left_mouse_down_bit, _shift_down_bit});
    }
    rectangle2d band;
    ASSERT_TRUE(get_band_selection_bounds(&band));
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[2], units[0]}));
    // The pointer stays where the last step left it and the button is still down, so neither a
    // move nor a release ends the band. Afterwards no band bounds are reported, although the
    // button has not been let go.
    act({int16_t(a.x + 40), int16_t(a.y + 20)}, {_left_mouse_down_bit, _selection_cancel_bit});
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[2]}));
    EXPECT_FALSE(get_band_selection_bounds(&band));
}

// The pointer's first move after the press decides, by its length and its time, between a gesture and a band.
TEST_F(selection_fixture, a_press_on_the_ground_becomes_a_gesture_or_a_band_at_the_limits)
{
    start(our_row());
    struct row {
        const char *name;
        std::vector<int16_t> steps; // x offsets of the held pointer, one a tick
        int16_t button;
        std::vector<int16_t> modifiers;
        int16_t state; // after the last step
    };
    // The steps are offsets from the press, so the speed of an action is the difference between
    // neighbours. In {5, 9, 13, 17} the moves are 5, 4, 4 and 4: one quick, then slow ones until
    // it is a band. In {5, 9, 14} they are 5, 4 and 5, and the single slow one changes nothing.
    // The 450 and 451 rows test the longest first move that still counts as a gesture.
    const row rows[] = {
        {"7 pixels: still possible", {7}, _left_mouse_down_bit, {}, _selection_possible_gesture},
        {"8 pixels: a gesture", {8}, _left_mouse_down_bit, {}, _selection_gesture},
        // Slow ticks count from the first quick one on.
        {"then 4 pixels an action is slow: a band", {5, 9, 13, 17}, _left_mouse_down_bit, {}, _selection_band},
        {"one slow tick is not yet", {5, 9, 14}, _left_mouse_down_bit, {}, _selection_gesture},
        {"5 pixels an action is not", {5, 10, 15, 20}, _left_mouse_down_bit, {}, _selection_gesture},
        {"450 pixels", {450}, _left_mouse_down_bit, {}, _selection_gesture},
        {"451 pixels", {451}, _left_mouse_down_bit, {}, _selection_band},
        {"right button: 4 pixels is a gesture", {4}, _right_mouse_down_bit, {}, _selection_gesture},
        {"right button never bands", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, _right_mouse_down_bit, {}, _selection_gesture},
        {"option never bands", {1, 2, 3, 4, 5, 6, 7, 8}, _left_mouse_down_bit, {_option_down_bit}, _selection_gesture},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        select_nothing();
        for (int16_t slot : units) add_monster_index_to_current_selection(slot);
        const point2d from = {100, 300};
        std::vector<int16_t> press = r.modifiers;
        // The press action carries two bits, the click bit for the moment of pressing and the down
        // bit for the button being held. The actions after it carry only the down bit, otherwise
        // each would be a new press.
        press.push_back(r.button == _left_mouse_down_bit ? _left_mouse_click_bit : _right_mouse_click_bit);
        press.push_back(r.button);
        act(from, press);
        std::vector<int16_t> hold = r.modifiers;
        hold.push_back(r.button);
        for (int16_t x : r.steps) act({int16_t(from.x + x), from.y}, hold);
        EXPECT_EQ(get_selection_globals()->state, r.state);
        // An action without any button is the release. It ends the drag, so the next row begins
        // with a fresh press, and the drain after it throws away whatever the finished gesture
        // ordered.
        act({int16_t(from.x + r.steps.back()), from.y}, {});
        drain();
    }
}

// The move of 20 pixels is long enough for a gesture in both runs, so only the time since the
// press decides: at 15 ticks it is still a gesture, at 16 it is a band.
TEST_F(selection_fixture, a_gesture_is_held_until_15_ticks_after_the_press)
{
    start(our_row());
    for (int16_t slot : units) add_monster_index_to_current_selection(slot);
    for (int16_t ticks : {15, 16}) {
        SCOPED_TRACE(ticks);
        act({100, 300}, {_left_mouse_click_bit, _left_mouse_down_bit});
        // The next action itself takes one tick, so the clock is put forward by one less than
        // wanted: 14 for the run at 15 ticks, 15 for the run at 16.
        time += ticks - 1;
        act({int16_t(100 + 20), 300}, {_left_mouse_down_bit});
        EXPECT_EQ(get_selection_globals()->state, ticks == 15 ? _selection_gesture : _selection_band);
        act({120, 300}, {});
        drain();
    }
}

TEST_F(selection_fixture, left_gestures_disabled_make_every_left_drag_a_band)
{
    start(our_row());
    for (int16_t slot : units) add_monster_index_to_current_selection(slot);
    // A quick drag of 20 pixels with units selected would otherwise be a gesture, as the limits in
    // the test of gestures and bands show. Ending in the band state is therefore the work of this
    // flag alone.
    get_mouse_controls()->flags |= _mouse_control_left_click_gestures_disabled_flag;
    act({100, 300}, {_left_mouse_click_bit, _left_mouse_down_bit});
    act({120, 300}, {_left_mouse_down_bit});
    EXPECT_EQ(get_selection_globals()->state, _selection_band);
    act({120, 300}, {});
}

TEST_F(selection_fixture, a_ground_click_moves_and_shift_adds_waypoints_up_to_four_or_closes_a_loop)
{
    start(our_row());
    // The expected commands name the units in the order they were selected, so the same list
    // serves both for selecting them and for building the expected bytes.
    const std::vector<int16_t> ours = units;
    struct row {
        const char *name;
        std::vector<point2d> shift_clicks;
        point2d last; // clicked without shift
        int16_t flags;
        std::vector<point2d> waypoints;
    };
    const int16_t loop = movement_bit(_command_movement_loop_bit);
    const int16_t back = movement_bit(_command_movement_loop_back_and_forth_bit);
    const int16_t formation = movement_bit(_command_movement_formation_bit);
    // Waypoints lie 150 pixels (600 world units) apart; a click within 128 pixels of one closes the loop there.
    const row rows[] = {
        {"a move", {}, {300, 300}, 0, {{300, 300}}},
        {"waypoints", {{100, 300}, {250, 300}}, {400, 300}, 0, {{100, 300}, {250, 300}, {400, 300}}},
        {"the fifth dropped", {{100, 300}, {250, 300}, {400, 300}, {550, 300}}, {550, 450}, 0,
            {{100, 300}, {250, 300}, {400, 300}, {550, 300}}},
        {"a loop at the first", {{100, 300}, {250, 300}, {400, 300}}, {101, 301}, loop,
            {{100, 300}, {250, 300}, {400, 300}}},
        {"back and forth at another", {{100, 300}, {250, 300}, {400, 300}}, {251, 300}, int16_t(loop | back),
            {{100, 300}, {250, 300}, {400, 300}}},
    };
    // Four waypoints fill the list. In "the fifth dropped" the last click is 150 pixels from the
    // nearest waypoint, too far to close a loop, so it only sends the four already there. In the
    // loop rows the closing click lies a pixel or so from a waypoint and is not added as a point
    // of its own.
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        select_nothing();
        for (int16_t slot : ours) add_monster_index_to_current_selection(slot);
        for (point2d p : r.shift_clicks) click(p, {_shift_down_bit});
        // Shift clicks only mark waypoints.
        EXPECT_EQ(drain(), std::vector<command_bytes>{});
        click(r.last);
        std::vector<world_point2d> waypoints;
        for (point2d p : r.waypoints) waypoints.push_back(world_of(p));
        // The units share formation 0, so the order keeps it.
        command_movement_data data = {int16_t(r.flags | formation), 0, 0, 0};
        EXPECT_EQ(drain(), (std::vector<command_bytes>{movement(data, ours, waypoints)}));
        // Sending the order must empty the pending list, or the next row's first waypoint would be
        // appended to the old ones.
        EXPECT_EQ(get_selection_globals()->waypoint_count, 0);
    }
}

// The two waypoints are about 223 pixels apart, beyond the 128 within which a click closes a loop,
// so the second shift click adds a point. The order that follows carries the loop and centre point
// bits but not the formation bit that the ground moves have.
TEST_F(selection_fixture, an_option_click_on_a_selected_unit_with_waypoints_pending_loops_round_them)
{
    start(our_row());
    const std::vector<int16_t> ours = units;
    for (int16_t slot : ours) add_monster_index_to_current_selection(slot);
    click({100, 300}, {_shift_down_bit});
    click({300, 400}, {_shift_down_bit});
    EXPECT_TRUE(drain().empty());
    // With the option key the press on one of them keeps the selection: the units go round the waypoints, the last
    // their centre point.
    act(screen_of(our_row()[1]), {_left_mouse_click_bit, _left_mouse_down_bit, _option_down_bit});
    act(screen_of(our_row()[1]), {_option_down_bit});
    EXPECT_EQ(selected(), ours);
    command_movement_data data = {int16_t(movement_bit(_command_movement_loop_bit)
                                      | movement_bit(_command_movement_last_waypoint_is_centerpoint_bit)),
        0, 0, 0};
    EXPECT_EQ(drain(),
        (std::vector<command_bytes>{movement(data, ours, {world_of({100, 300}), world_of({300, 400})})}));
}

// The same press on a selected unit has two meanings, settled by what follows it. Released on the
// spot, it narrows the selection to that unit and orders nothing. Dragged, it leaves the selection
// alone and orders a turn.
TEST_F(selection_fixture, a_press_on_a_selected_unit_selects_it_alone_and_a_drag_from_it_turns_the_units)
{
    start(our_row());
    const std::vector<int16_t> ours = units;
    for (int16_t slot : ours) add_monster_index_to_current_selection(slot);
    click(screen_of(our_row()[1]));
    EXPECT_EQ(selected(), (std::vector<int16_t>{ours[1]}));
    EXPECT_TRUE(drain().empty());

    for (int16_t slot : ours) add_monster_index_to_current_selection(slot);
    const point2d from = screen_of(our_row()[1]);
    // Unit 1 is already in the list from the click before, so the order of the list need not be
    // that of the row. It is read back here because the command names the units in the selection's
    // order.
    const std::vector<int16_t> held = selected();
    // The first move is 10 pixels in one action, past the 8 that make a gesture. The order has no
    // waypoints, since the units turn where they stand, and carries only the facing.
    drag(from, {{from.x, int16_t(from.y + 10)}, {from.x, int16_t(from.y + 20)}});
    EXPECT_EQ(selected(), held);
    // Pointing down the screen is pointing to growing y: a quarter turn.
    command_movement_data data = {movement_bit(_command_movement_final_facing_bit), 0, 16384, 0};
    EXPECT_EQ(drain(), (std::vector<command_bytes>{movement(data, held, {})}));
}

TEST_F(selection_fixture, a_gesture_from_the_ground_moves_there_with_the_final_facing)
{
    start(our_row());
    const std::vector<int16_t> ours = units;
    for (int16_t slot : ours) add_monster_index_to_current_selection(slot);
    // The press point becomes the waypoint and the direction of the drag the facing. Dragging to
    // the right points to growing x, which is angle 0, so the expected facing is zero while the
    // final facing bit still says that it was given.
    drag({300, 300}, {{310, 300}, {320, 300}});
    command_movement_data data = {int16_t(movement_bit(_command_movement_final_facing_bit)
                                      | movement_bit(_command_movement_formation_bit)),
        0, 0, 0};
    EXPECT_EQ(drain(), (std::vector<command_bytes>{movement(data, ours, {world_of({300, 300})})}));
    EXPECT_EQ(get_selection_globals()->ticks_until_reselection_after_command, TICKS_UNTIL_RESELECTION_AFTER_COMMAND);
}

TEST_F(selection_fixture, the_selection_marks_go_off_after_an_order_and_return_after_7_ticks)
{
    start(our_row());
    for (int16_t slot : units) add_monster_index_to_current_selection(slot);
    click({300, 300});
    ASSERT_EQ(drain().size(), 1u);
    // The flag is read before each action, so it must be off after 0 to 6 actions and back on
    // after the seventh. The check below the loop is the one after the seventh.
    for (int tick = 1; tick <= 7; ++tick) {
        EXPECT_FALSE(body_of(units[0])->flags & _object_is_selected_flag) << tick;
        act({300, 300}, {});
    }
    EXPECT_TRUE(body_of(units[0])->flags & _object_is_selected_flag);
}

// A single click sends one target order, records the enemy as the last target and highlights its
// object. A double click cannot be known in advance: its first press sends the plain attack, and
// the second press sends another order with the close bits.
TEST_F(selection_fixture, a_click_on_an_enemy_attacks_it_and_a_double_click_closes_on_it)
{
    start(our_row(), enemy_far());
    const std::vector<int16_t> ours(units.begin(), units.begin() + 3);
    for (int16_t slot : ours) add_monster_index_to_current_selection(slot);
    const point2d enemy = screen_of(enemy_far()[0]);
    act(enemy, {_left_mouse_click_bit, _left_mouse_down_bit});
    act(enemy, {});
    std::vector<command_bytes> sent = drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].verb, _command_target);
    EXPECT_EQ(get_selection_globals()->old_target_command_target_index, units[3]);
    EXPECT_TRUE(body_of(units[3])->flags & _object_is_attack_highlighted_flag);

    for (bool shift : {false, true}) {
        SCOPED_TRACE(shift);
        act(enemy, {_left_mouse_click_bit, _left_mouse_down_bit});
        // The second press of a double click comes with the double bit in place of the click bit.
        // With the click bit it would be an ordinary press.
        std::vector<int16_t> second = {_double_left_mouse_down_bit, _left_mouse_down_bit};
        if (shift) second.push_back(_shift_down_bit);
        act(enemy, second);
        act(enemy, {});
        sent = drain();
        ASSERT_EQ(sent.size(), 2u); // the attack again, then the closing one
        const int16_t close = int16_t(1 << _command_target_close_bit | 1 << _command_target_use_command_bit
            | (shift ? 1 << _command_target_attack_individual_bit : 0));
        EXPECT_EQ(sent[1].verb, _command_target);
        ASSERT_GE(sent[1].body.size(), 2u);
        // The flags are the first field of the body, stored with the high byte first, so bytes
        // 0x12 and 0x34 would read as 0x1234. The cast brings the value back to 16 bits for
        // comparing with the expected mask.
        EXPECT_EQ(int16_t(sent[1].body[0] << 8 | sent[1].body[1]), close);
    }
}

TEST_F(selection_fixture, a_double_click_takes_like_units_in_chains_and_a_second_goes_back_to_one)
{
    // Each 4 cells from the next: the chain reaches the last; the one 5 cells past it is out.
    const world_point2d first = world_of({100, 200});
    std::vector<world_point2d> chain = {first, {first.x + 4 * WORLD_ONE, first.y}, {first.x + 8 * WORLD_ONE, first.y},
        {first.x + 13 * WORLD_ONE + 10, first.y}};
    // The third unit is 8 cells from the clicked one and can only be reached through the second.
    // The last gap is 5 cells and 10 units, which breaks the chain. The enemy stands one cell
    // away, nearer than any of ours, and must still be left out.
    start(chain, {{first.x + WORLD_ONE, first.y}});
    const point2d p = screen_of(first);
    act(p, {_left_mouse_click_bit, _left_mouse_down_bit});
    act(p, {});
    act(p, {_left_mouse_click_bit, _left_mouse_down_bit});
    act(p, {_double_left_mouse_down_bit, _left_mouse_down_bit});
    act(p, {});
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[0], units[1], units[2]}));
    // The same two presses are made again, now with the whole chain selected. The result depends
    // on what was held before: a chain already taken goes back to the clicked unit alone.
    act(p, {_left_mouse_click_bit, _left_mouse_down_bit});
    act(p, {_double_left_mouse_down_bit, _left_mouse_down_bit});
    act(p, {});
    EXPECT_EQ(selected(), (std::vector<int16_t>{units[0]}));
    EXPECT_TRUE(drain().empty());
}

TEST_F(selection_fixture, a_double_click_counts_only_near_and_soon_after_the_press)
{
    start(our_row());
    const point2d p = screen_of(our_row()[0]);
    struct row {
        int16_t dx;
        int32_t ticks;
        bool like_units;
    };
    // Each pair sits on either side of a limit: 7 pixels from the press still count and 8 do not,
    // 9 ticks after it still count and 10 do not.
    const row rows[] = {{7, 1, true}, {8, 1, false}, {0, 9, true}, {0, 10, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << " " << r.ticks);
        // Starting from nothing matters here. With all three units still held from an earlier row,
        // a double click would go back to one unit and look like a failed one.
        select_nothing();
        act(p, {_left_mouse_click_bit, _left_mouse_down_bit});
        time += r.ticks - 1;
        act({int16_t(p.x + r.dx), p.y}, {_double_left_mouse_down_bit, _left_mouse_down_bit});
        act(p, {});
        EXPECT_EQ(selected().size(), r.like_units ? 3u : 1u);
        drain();
    }
}

TEST_F(selection_fixture, a_selection_holds_at_most_126_units)
{
    std::vector<world_point2d> many;
    // The units form a grid of 13 columns, 40 pixels apart. The last one, 129, is in column 12 and
    // row 9, at (500, 380), so the band ending at (630, 479) covers all 130.
    for (int16_t i = 0; i < 130; ++i)
        many.push_back(world_of({int16_t(20 + (i % 13) * 40), int16_t(20 + (i / 13) * 40)}));
    start(many);
    ASSERT_EQ(units.size(), 130u);
    // With nothing selected even these long quick steps draw a band, where a held selection would
    // give a gesture.
    drag({0, 0}, {{100, 100}, {200, 200}, {300, 300}, {400, 400}, {500, 450}, {600, 470}, {630, 479}});
    EXPECT_EQ(get_current_selection_count(), MAXIMUM_NUMBER_OF_SELECTED_MONSTERS);
    // The limit must hold on this path too. The four units left out by the band are offered again
    // one by one and must be turned away, not written past the end of the list.
    for (int16_t slot : units) add_monster_index_to_current_selection(slot);
    EXPECT_EQ(get_current_selection_count(), MAXIMUM_NUMBER_OF_SELECTED_MONSTERS);
}

TEST_F(selection_fixture, units_that_die_during_a_band_and_an_order_are_never_read)
{
    std::vector<world_point2d> many;
    for (int16_t i = 0; i < 126; ++i)
        many.push_back(world_of({int16_t(20 + (i % 13) * 40), int16_t(20 + (i / 13) * 40)}));
    start(many);
    act({0, 0}, {_left_mouse_click_bit, _left_mouse_down_bit});
    for (int16_t s = 1; s <= 10; ++s) act({int16_t(s * 30), int16_t(s * 30)}, {_left_mouse_down_bit});
    // Half of them go while the band is held; the frame still shows them.
    for (size_t i = 0; i < units.size(); i += 2) {
        delete_monster(units[i], false);
    }
    // The band grows over the whole grid after the deaths, so it meets dead units that the frame
    // still lists as well as those it had caught before. Both kinds have to drop out, leaving 63
    // of the 126.
    act({630, 479}, {_left_mouse_down_bit});
    act({630, 479}, {});
    for (int16_t slot : selected()) EXPECT_NE(try_and_get_monster_data(slot), nullptr);
    const size_t held = selected().size();
    EXPECT_EQ(held, 63u);
    // The lowest row of the grid is at y 380, so this click falls on open ground and orders a
    // move. The order must name the same 63 units that are still selected.
    click({100, 470});
    std::vector<command_bytes> sent = drain();
    ASSERT_EQ(sent.size(), 1u);
    decoded_command decoded;
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_header *header = reinterpret_cast<command_header *>(buffer);
    // The decoder reads a whole command, so a header is put in front of the drained body. Its size
    // counts header and body together.
    header->size = int16_t(sizeof(command_header) + sent[0].body.size());
    header->verb = sent[0].verb;
    std::memcpy(buffer + sizeof(command_header), sent[0].body.data(), sent[0].body.size());
    ASSERT_TRUE(decode_monster_command(header, &decoded));
    EXPECT_EQ(size_t(decoded.monster_count), held);
}

TEST_F(selection_fixture, the_keyboard_orders_send_their_records_and_nothing_without_a_commandable_selection)
{
    start(our_row(), enemy_far());
    const std::vector<int16_t> ours(units.begin(), units.begin() + 3);
    struct row {
        const char *name;
        void (*order)();
        int8_t verb;
        std::vector<int16_t> record; // the record's 16-bit fields as decoded
    };
    // The record is given as its leading 16-bit fields. For the rotations the second is a signed
    // angle: with 16384 for a quarter turn, 4096 is a sixteenth, negative for clockwise.
    const row rows[] = {
        {"stop", stop_selected_units, _command_general, {0, _command_general_stop}},
        {"scatter", scatter_selected_units, _command_general, {0, _command_general_scatter}},
        {"retreat", retreat_selected_units, _command_general, {0, _command_general_retreat}},
        {"hold ground", make_selected_units_hold_ground, _command_general, {0, _command_general_guard}},
        {"taunt", [] { selection_general_command(_command_general_taunt); }, _command_general,
            {0, _command_general_taunt}},
        {"rotate clockwise", [] { selection_rotate(true); }, _command_rotation, {0, -4096}},
        {"rotate counterclockwise", [] { selection_rotate(false); }, _command_rotation, {0, 4096}},
        {"give to player 1", [] { selection_detach_command(1); }, _command_detach, {0, 1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        for (int16_t slot : ours) add_monster_index_to_current_selection(slot);
        r.order();
        std::vector<command_bytes> sent = drain();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].verb, r.verb);
        alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
        decoded_command decoded;
        ASSERT_TRUE(decode(sent[0], buffer, &decoded));
        EXPECT_EQ(std::vector<int16_t>(decoded.monster_identifiers,
                      decoded.monster_identifiers + decoded.monster_count),
            (std::vector<int16_t>{get_monster_identifier(ours[0]), get_monster_identifier(ours[1]),
                get_monster_identifier(ours[2])}));
        // The record is read as plain 16-bit fields, and only as many are compared as the row
        // lists. A row must not list more than the record holds.
        const int16_t *fields = static_cast<const int16_t *>(decoded.record);
        EXPECT_EQ(std::vector<int16_t>(fields, fields + r.record.size()), r.record);
        // The same order for one enemy shown alone, or for nothing, sends nothing.
        select_nothing();
        r.order();
        click(screen_of(enemy_far()[0]));
        r.order();
        EXPECT_EQ(drain(), std::vector<command_bytes>{});
        // The enemy shown alone must be dropped before the next row, or our units would be added
        // to a selection that cannot be commanded.
        select_nothing();
    }
    // A single unit does not rotate.
    add_monster_index_to_current_selection(ours[0]);
    selection_rotate(true);
    EXPECT_EQ(drain(), std::vector<command_bytes>{});
}

// Units of different formations move in none while they stand close in a chain, and in the default one when spread.
TEST_F(selection_fixture, a_move_takes_the_default_formation_only_for_units_spread_apart)
{
    struct row {
        const char *name;
        world_distance spacing;
        int16_t count;
        int32_t version;
        bool reformed;
    };
    // The first two rows bracket the distance that breaks a chain: 5119 still joins, 5120 does
    // not. The last two give the same 31 crowded units to two gameplay versions, which treat them
    // differently.
    const row rows[] = {
        {"a chain 5119 apart", 5119, 3, GAMEPLAY_VERSION_180, false},
        {"5120 apart", 5120, 3, GAMEPLAY_VERSION_180, true},
        {"31 close units above 1300", 10, 31, GAMEPLAY_VERSION_140, false},
        {"31 close units at 1300", 10, 31, GAMEPLAY_VERSION_130, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<world_point2d> points;
        for (int16_t i = 0; i < r.count; ++i) {
            points.push_back({world_distance(ORIGIN + (i % 3) * r.spacing), world_distance(ORIGIN + (i / 3) * 10)});
        }
        start(points, {}, plain_kind(), r.version);
        // Formations 0 and 1 alternate so that the units do not agree on one. If they all had the
        // same formation the move would simply keep it, and the spacing would not matter.
        for (size_t i = 0; i < units.size(); ++i) unit(units[i])->formation_index = int16_t(i % 2);
        for (int16_t slot : units) add_monster_index_to_current_selection(slot);
        ASSERT_EQ(get_current_selection_count(), r.count);
        click({320, 400});
        std::vector<command_bytes> sent = drain();
        ASSERT_EQ(sent.size(), 1u);
        alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
        decoded_command decoded;
        ASSERT_TRUE(decode(sent[0], buffer, &decoded));
        const auto *movement = static_cast<const command_movement_data *>(decoded.record);
        EXPECT_EQ(bool(movement->flags & movement_bit(_command_movement_formation_bit)), r.reformed);
        if (r.reformed) {
            EXPECT_EQ(movement->formation_index, get_default_formation_index());
        }
        dispose_selection_from_old_map();
    }
}

// Two units 400 apart facing east re-form where they stand: the front of the formation decides where they go.
TEST_F(selection_fixture, a_switch_in_place_moves_to_the_formations_front_facing_the_average_way)
{
    const world_point2d west = world_of({100, 100}), east = world_of({200, 100});
    struct row {
        int16_t formation;
        world_point2d target;
    };
    // With world units four to a pixel, west is at x 4496 and east at 4896. The target is the
    // foremost unit for some formations, the rear one for others, and for 5 and 9 the point
    // halfway, x 4696.
    const row rows[] = {
        {0, east},
        {4, east},
        {8, east},
        {6, west},
        {7, west},
        {5, {(west.x + east.x) / 2, west.y}},
        {9, {(west.x + east.x) / 2, west.y}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.formation);
        start({west, east});
        for (int16_t slot : units) {
            // Angle 0 points to growing x, so the east unit is in front. Both face the same way,
            // which makes the average, and so the expected final facing, 0.
            body_of(slot)->location.yaw = 0;
            add_monster_index_to_current_selection(slot);
        }
        assign_formation_to_selection(r.formation, true);
        command_movement_data data = {int16_t(movement_bit(_command_movement_formation_bit)
                                          | movement_bit(_command_movement_final_facing_bit)),
            r.formation, 0, 0};
        EXPECT_EQ(drain(), (std::vector<command_bytes>{movement(data, units, {r.target})}));
        EXPECT_EQ(unit(units[0])->formation_index, r.formation);
        dispose_selection_from_old_map();
    }
    // Without switching, only the formation mode shows it.
    start({west, east});
    for (int16_t slot : units) add_monster_index_to_current_selection(slot);
    assign_formation_to_selection(3, false);
    EXPECT_EQ(drain(), std::vector<command_bytes>{});
    EXPECT_EQ(get_selection_mode(), _selection_mode_formation);
    EXPECT_EQ(unit(units[1])->formation_index, 3);
}

// The marker of a move is the destination's, or the impassable one where the unit's terrain forbids it.
TEST_F(selection_fixture, a_move_marks_each_destination_and_an_impassable_one_where_the_unit_cannot_go)
{
    struct row {
        const char *name;
        uint16_t impassability;
        int16_t sequence;
    };
    const row rows[] = {
        {"passable", 0, _interface_sequence_destination_marker},
        {"forbidden terrain", 0xFFFF, _interface_sequence_impassable_destination_marker},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        start({world_of({100, 100})});
        initialize_local_sprites_for_new_map();
        // With every bit set no kind of terrain is open to the unit, so the marker does not depend
        // on what the ground at the clicked point is.
        unit(units[0])->terrain_impassability_flags = r.impassability;
        add_monster_index_to_current_selection(units[0]);
        click({300, 300});
        ASSERT_EQ(drain().size(), 1u);
        const local_sprite_globals *sprites = get_local_sprites();
        ASSERT_EQ(sprites->count, 1);
        EXPECT_EQ(sprites->sprites[0].sequence_index, r.sequence);
        EXPECT_EQ(sprites->sprites[0].location.position.x, world_of({300, 300}).x);
        // A shift click marks a pending waypoint, drawn as such.
        click({100, 400}, {_shift_down_bit});
        // The count is still one after the second click, so the waypoint's marker has taken the
        // place of the move's and was not added beside it.
        ASSERT_EQ(sprites->count, 1);
        EXPECT_EQ(sprites->sprites[0].sequence_index,
            r.impassability ? _interface_sequence_impassable_destination_marker : _interface_sequence_waypoint_marker);
        dispose_selection_from_old_map();
    }
}

// What a click on a unit means with three of ours selected.
TEST_F(selection_fixture, a_click_on_an_ambient_creature_does_nothing_and_one_on_a_berserk_unit_attacks_it)
{
    struct row {
        const char *name;
        uint32_t extra_flags; // of the clicked unit, the enemy
        int8_t verb;          // NONE: nothing sent
        size_t selected;      // afterwards
    };
    const row rows[] = {
        {"an enemy", 0, _command_target, 3},
        {"an ambient creature that is no target", _monster_is_ambient_life_extra_flag, int8_t(NONE), 3},
        {"a berserk ambient one", _monster_is_ambient_life_extra_flag | _monster_is_berserk_extra_flag, _command_target,
            3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        start(our_row(), enemy_far());
        unit(units[3])->extra_flags |= r.extra_flags;
        for (size_t i = 0; i < 3; ++i) add_monster_index_to_current_selection(units[i]);
        click(screen_of(enemy_far()[0]));
        std::vector<command_bytes> sent = drain();
        ASSERT_EQ(sent.size(), r.verb == int8_t(NONE) ? 0u : 1u);
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].verb, r.verb);
        }
        // The selection stays at three in each row. For the ambient creature this shows that the
        // click was ignored altogether: it neither gave an order nor selected the creature in
        // place of our units.
        EXPECT_EQ(selected().size(), r.selected);
        dispose_selection_from_old_map();
    }
    // One of our own gone berserk is attacked too.
    start(our_row());
    // A click on one of our own units would normally select it. The berserk flag turns it into a
    // target, though it is still on our side.
    unit(units[2])->extra_flags |= _monster_is_berserk_extra_flag;
    add_monster_index_to_current_selection(units[0]);
    add_monster_index_to_current_selection(units[1]);
    click(screen_of(our_row()[2]));
    std::vector<command_bytes> sent = drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].verb, _command_target);
}

TEST_F(selection_fixture, a_rotation_turns_about_the_centre_of_the_destinations)
{
    // At four world units a pixel, the odd pixel in 201 and 301 puts the second unit 404 units
    // along x and the third 804 along y.
    start({world_of({100, 100}), world_of({201, 100}), world_of({100, 301})});
    for (int16_t slot : units) add_monster_index_to_current_selection(slot);
    selection_rotate(false);
    std::vector<command_bytes> sent = drain();
    ASSERT_EQ(sent.size(), 1u);
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    decoded_command decoded;
    ASSERT_TRUE(decode(sent[0], buffer, &decoded));
    const auto *rotation = static_cast<const command_rotation_data *>(decoded.record);
    // (4496 + 4900 + 4496) / 3 and (4496 + 4496 + 5300) / 3, truncated.
    EXPECT_EQ(rotation->center.x, 4630);
    // The x sum is 13892, and a third of it is 4630.67, so rounding to nearest would give 4631 and
    // fail. The y sum of 14292 divides evenly and does not tell the two apart.
    EXPECT_EQ(rotation->center.y, 4764);
}

} // namespace
} // namespace vesk
