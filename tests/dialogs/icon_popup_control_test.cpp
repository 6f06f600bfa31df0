// icon_popup_control_test.cpp: the icon popup's grid (columns, places, cells, the room list's rows), press tracking
// with enabled and disabled icons, the visible list, the accessors' checks and what the draw procedure is given.

#include <gtest/gtest.h>

#include <vector>

#include "content/picture_controls_writer.h"
#include "dialogs/icon_popup_control.h"
#include "metaserver/metaserver_lib.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// Opens an icon popup over test icon sequences and checks which icon sits at which place of its
// grid. A drawn_icon is one call to the popup's draw procedure; recording_draw_proc appends these
// to drawn_icons, so a test can compare order, cells and highlight without looking at pixels.
// Mouse tracking is driven by press, which hands the control a click verb with the button down or
// up, while other checks read the control's record directly. The list and the metaserver room
// count outlive a single test, so SetUp clears the one and TearDown resets the other.
struct drawn_icon {
    int16_t icon;
    rectangle2d cell;
    bool highlighted;
};
// A global, because the draw procedure is a plain function with no argument through which a test
// could pass its own list.
std::vector<drawn_icon> drawn_icons;

// The cell is copied by value, since the pointer is not to be relied on after the call returns.
// Nothing is drawn.
void recording_draw_proc(bitmap_data *, int16_t, int16_t, int16_t icon_index, const rectangle2d *bounds,
    const rectangle2d *, const rgb_color *, fixed_fraction, boolean, boolean highlighted)
{
    drawn_icons.push_back({icon_index, *bounds, bool(highlighted)});
}

boolean all_but_icon_5(int16_t icon_index)
{
    return icon_index != 5;
}

class icon_popup : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        start(_32bit_encoding, 32, false, {icon_collection_tag()});
        // The collection can be looked up after start has loaded it with the others; the tests
        // pass its index on as icons.
        icons = try_definition_tag_to_index(&collection_definitions, ICON_COLLECTION_TAG, true, false);
        ASSERT_NE(icons, NONE);
        drawn_icons.clear();
    }
    void TearDown() override
    {
        set_metaserver_rooms_for_tests(0);
        stop();
    }
    // Item id at (10, 10) over a sequence of the icon collection, the chosen position given.
    icon_popup_control_data *make(int16_t id, int16_t sequence, int16_t chosen = 0, int16_t separation = 0)
    {
        // The item is made 10 by 10 so that the growth to one cell can be seen.
        add(ICON_POPUP_CONTROL_TAG, id, {10, 10, 20, 20});
        set_icon_popup_control_information(dialog, id, icons, sequence, ICON_HIGHLIGHT_SEQUENCE, NONE, chosen,
            separation);
        return static_cast<icon_popup_control_data *>(get_dialog_item_extra_data(dialog, id));
    }
    // One step of mouse tracking: down true is a press or a drag with the button held, false is
    // the release. The handler's result is returned, 1 when an icon was chosen and 0 otherwise.
    intptr_t press(int16_t id, point2d where, bool down)
    {
        action_data action = {};
        action.pointer = where;
        action.key_code = action.ascii_code = NONE;
        if (down) set_action_flag(&action, _left_mouse_down_bit);
        param_control_click_verb parameters = {&action};
        return find_control(dialog, id)->handler(_control_click_verb, dialog, id, &parameters);
    }
    static point2d middle(const rectangle2d &cell)
    {
        return {int16_t((cell.left + cell.right) / 2), int16_t((cell.top + cell.bottom) / 2)};
    }
    std::vector<int16_t> visible(const icon_popup_control_data *data)
    {
        return {data->visible_icon_indexes, data->visible_icon_indexes + data->visible_icon_count};
    }

    int16_t icons = NONE;
};

TEST_F(icon_popup, columns_follow_the_square_root_of_the_count_and_the_grid_fits_them)
{
    struct row {
        int16_t sequence, count, columns;
    };
    // The column count is the whole part of the root, at most 8: 10 icons give 3, 50 give 7, and
    // 100 would give 10 but are held at 8.
    const row rows[] = {{ICON_SEQUENCE_10, 10, 3}, {ICON_SEQUENCE_50, 50, 7}, {ICON_SEQUENCE_100, 100, 8}};
    int16_t id = 1;
    for (const row &r : rows) {
        icon_popup_control_data *data = make(id, r.sequence, 0, 3);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->initialized);
        EXPECT_EQ(get_icon_popup_maximum_count(dialog, id), r.count);
        EXPECT_EQ(data->column_count, r.columns) << r.count;
        EXPECT_EQ(data->icon_width, ICON_CELL_SIZE) << "the highlight's size";
        // The idle bounds grew to one cell and the border.
        EXPECT_EQ(data->idle_bounds.right - data->idle_bounds.left, ICON_CELL_SIZE + 4);
        set_icon_popup_row_count(dialog, id, 2);
        // The separation of 3 lies between cells and not after the last, hence the -3; the 4 is a
        // border of 2 on both sides.
        EXPECT_EQ(data->tracking_bounds.right - data->tracking_bounds.left, r.columns * (3 + ICON_CELL_SIZE) - 3 + 4);
        EXPECT_EQ(data->tracking_bounds.bottom - data->tracking_bounds.top, 2 * (3 + ICON_CELL_SIZE) - 3 + 4);
        EXPECT_EQ(data->tracking_bounds.top, 10);
        ++id;
    }
    add(ICON_POPUP_CONTROL_TAG, 9, {10, 10, 20, 20});
    // Without a frame there is no cell size, so the popup stays uninitialized. Its column count is
    // still 1, which keeps the cell arithmetic from dividing by zero.
    set_icon_popup_control_information(dialog, 9, icons, ICON_EMPTY_SEQUENCE, NONE, NONE, 0, 0);
    auto *empty = static_cast<icon_popup_control_data *>(get_dialog_item_extra_data(dialog, 9));
    EXPECT_FALSE(empty->initialized) << "no frame to size a cell by";
    EXPECT_EQ(empty->column_count, 1);
    EXPECT_EQ(get_icon_popup_value(dialog, 9), NONE);
}

// Mend: a caller's column count of 0 would divide the cell arithmetic by zero.
TEST_F(icon_popup, column_and_row_counts_are_held_in_range)
{
    icon_popup_control_data *data = make(1, ICON_SEQUENCE_10);
    struct row {
        int16_t columns, rows;
        int16_t held_columns, held_rows;
    };
    // Columns are held in 1..8, while rows may be 0 but not negative. A row count of 0 does no
    // harm to the cell arithmetic, which divides by the columns.
    const row rows[] = {{0, 2, 1, 2}, {-4, -1, 1, 0}, {20, 3, 8, 3}, {5, 0, 5, 0}};
    for (const row &r : rows) {
        set_icon_popup_column_count(dialog, 1, r.columns);
        set_icon_popup_row_count(dialog, 1, r.rows);
        EXPECT_EQ(data->column_count, r.held_columns) << r.columns;
        EXPECT_EQ(data->row_count, r.held_rows) << r.rows;
        // Place 7 need not lie inside the grid; its cell is computed all the same. With 5 columns
        // it falls in column 7 % 5 = 2, two cells right of the border.
        rectangle2d cell = icon_popup_cell_bounds(data, 7);
        EXPECT_EQ(cell.left, 10 + 2 + (7 % r.held_columns) * ICON_CELL_SIZE);
    }
}

TEST_F(icon_popup, the_chosen_icon_shows_first_and_the_first_takes_its_place)
{
    icon_popup_control_data *data = make(1, ICON_SEQUENCE_10, 3);
    set_icon_popup_row_count(dialog, 1, 4);
    set_icon_popup_draw_proc(dialog, 1, recording_draw_proc);
    EXPECT_EQ(get_icon_popup_value(dialog, 1), 3);
    draw(1);
    ASSERT_EQ(drawn_icons.size(), 1u) << "closed: place 0 only";
    EXPECT_EQ(drawn_icons[0].icon, 3);
    EXPECT_EQ(drawn_icons[0].cell.left, 12);
    drawn_icons.clear();
    // The opening press returns 0: it starts the tracking, and nothing is chosen until a release.
    EXPECT_EQ(press(1, {15, 15}, true), 0);
    EXPECT_TRUE(data->tracking);
    EXPECT_EQ(find_control(dialog, 1)->bounds.right, data->tracking_bounds.right) << "the item grows to the grid";
    draw(1);
    // Icons 3 and 0 trade places and the others keep theirs, so the chosen icon opens where the
    // closed popup showed it.
    const int16_t shown[] = {3, 1, 2, 0, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(drawn_icons.size(), 10u);
    for (int16_t place = 0; place < 10; ++place) {
        EXPECT_EQ(drawn_icons[size_t(place)].icon, shown[place]) << place;
        EXPECT_EQ(drawn_icons[size_t(place)].highlighted, place == 0) << place;
    }
    EXPECT_EQ(drawn_icons[4].cell.left, 12 + ICON_CELL_SIZE) << "place 4: second column";
    EXPECT_EQ(drawn_icons[4].cell.top, 12 + ICON_CELL_SIZE) << "of the second row";
    // Releasing over place 3 chooses the first visible icon.
    EXPECT_EQ(press(1, middle(icon_popup_cell_bounds(data, 3)), true), 0);
    // The drag has to come before the release, because the release takes the highlighted place and
    // not the one under the pointer.
    EXPECT_EQ(data->highlighted_icon_place, 3);
    EXPECT_EQ(press(1, middle(icon_popup_cell_bounds(data, 3)), false), 1);
    EXPECT_EQ(get_icon_popup_value(dialog, 1), 0);
    EXPECT_FALSE(data->tracking);
    EXPECT_EQ(find_control(dialog, 1)->bounds.right, data->idle_bounds.right);
}

TEST_F(icon_popup, a_release_chooses_the_icon_highlighted_last_and_outside_chooses_nothing)
{
    icon_popup_control_data *data = make(1, ICON_SEQUENCE_10);
    set_icon_popup_row_count(dialog, 1, 4);
    // Icon 0 is the chosen one here, so no places are swapped and place 5 holds icon 5, the
    // disabled one.
    set_icon_popup_icon_enabled_proc(dialog, 1, all_but_icon_5);
    press(1, {15, 15}, true);
    press(1, middle(icon_popup_cell_bounds(data, 2)), true);
    EXPECT_EQ(data->highlighted_icon_place, 2);
    press(1, middle(icon_popup_cell_bounds(data, 5)), true);
    EXPECT_EQ(data->highlighted_icon_place, 2) << "icon 5 is disabled: the highlight stays";
    EXPECT_EQ(press(1, middle(icon_popup_cell_bounds(data, 5)), false), 1);
    // The pointer was released over icon 5, yet icon 2 is chosen, as it was the last one
    // highlighted.
    EXPECT_EQ(get_icon_popup_value(dialog, 1), 2);

    press(1, {15, 15}, true);
    press(1, middle(icon_popup_cell_bounds(data, 4)), true);
    // Leaving the grid clears the highlight, unlike moving onto a disabled icon, which keeps the
    // old one. So this release chooses nothing and closes the popup with its value unchanged.
    press(1, {300, 200}, true);
    EXPECT_EQ(data->highlighted_icon_place, NONE);
    EXPECT_EQ(press(1, {300, 200}, false), 0);
    EXPECT_EQ(get_icon_popup_value(dialog, 1), 2);
    EXPECT_FALSE(data->tracking);
    EXPECT_EQ(press(1, {300, 200}, false), 0) << "a release while closed does nothing";
}

TEST_F(icon_popup, a_room_list_opens_as_many_rows_as_the_rooms_fill)
{
    icon_popup_control_data *data = make(1, ICON_SEQUENCE_10);
    set_icon_popup_column_count(dialog, 1, 3);
    set_icon_popup_row_count(dialog, 1, 4);
    struct row {
        int rooms;
        int16_t rows;
    };
    // Rows are the rooms divided by 3 columns, rounded up and held between 1 and the 4 rows set
    // above: 5 rooms need 2 rows, none still open 1, and 40 would need 14 but get 4.
    const row rows[] = {{5, 2}, {0, 1}, {11, 4}, {40, 4}, {2, 1}};
    for (const row &r : rows) {
        // The room count is set first because the list takes its height from it when it is marked
        // as a room list.
        set_metaserver_rooms_for_tests(r.rooms);
        set_icon_popup_is_metaserver_room_list(dialog, 1, true);
        EXPECT_EQ(data->tracking_bounds.bottom - data->tracking_bounds.top, r.rows * ICON_CELL_SIZE + 4) << r.rooms;
    }
    // Switching the room list off brings back all 4 rows, so the shorter height did not overwrite
    // the row count.
    set_icon_popup_is_metaserver_room_list(dialog, 1, false);
    EXPECT_EQ(data->tracking_bounds.bottom - data->tracking_bounds.top, 4 * ICON_CELL_SIZE + 4);
}

TEST_F(icon_popup, the_visible_list_stays_ascending_and_keeps_the_chosen_icon)
{
    icon_popup_control_data *data = make(1, ICON_SEQUENCE_10, 4);
    for (int16_t i = 0; i < 10; ++i) {
        // Despite the function's name, false takes an icon out of the visible list and true puts
        // it in.
        if (i != 2 && i != 4 && i != 7) set_icon_popup_bitmaps_disabled_state(dialog, 1, i, false);
    }
    EXPECT_EQ(visible(data), (std::vector<int16_t>{2, 4, 7}));
    // The value is an icon index and not a place. Icon 4 moved from place 4 to place 1 as others
    // left the list, so the chosen place has to be found again after a change.
    EXPECT_EQ(get_icon_popup_value(dialog, 1), 4) << "the chosen icon is looked up again";
    set_icon_popup_bitmaps_disabled_state(dialog, 1, 5, true);
    EXPECT_EQ(visible(data), (std::vector<int16_t>{2, 4, 5, 7}));
    set_icon_popup_bitmaps_disabled_state(dialog, 1, 5, true);
    EXPECT_EQ(visible(data), (std::vector<int16_t>{2, 4, 5, 7})) << "enabling twice adds once";
    // Icons 0 and 9 go in at the two ends of the list, the edge cases for an ordered insertion.
    set_icon_popup_bitmaps_disabled_state(dialog, 1, 0, true);
    set_icon_popup_bitmaps_disabled_state(dialog, 1, 9, true);
    EXPECT_EQ(visible(data), (std::vector<int16_t>{0, 2, 4, 5, 7, 9}));
    EXPECT_EQ(get_icon_popup_value(dialog, 1), 4);
    set_icon_popup_value(dialog, 1, 9);
    EXPECT_EQ(get_icon_popup_value(dialog, 1), 9);
    set_icon_popup_value(dialog, 1, 3);
    EXPECT_EQ(get_icon_popup_value(dialog, 1), 9) << "an icon not shown is not chosen";
    test::log_capture log;
    // The sequence has icons 0 to 9, so 10 is one past the end: the check logs it and the list
    // keeps its six entries.
    set_icon_popup_bitmaps_disabled_state(dialog, 1, 10, true);
    EXPECT_TRUE(log.contains("bitmap_index>=0 && bitmap_index<data->icon_count"));
    EXPECT_EQ(visible(data).size(), 6u);
}

TEST_F(icon_popup, an_unset_popup_does_nothing_and_accessors_check_the_record)
{
    add(ICON_POPUP_CONTROL_TAG, 1, {10, 10, 40, 40});
    // The item has its record but no icons yet, so a press must not open it and a draw leaves no
    // ink.
    EXPECT_EQ(press(1, {15, 15}, true), 0);
    EXPECT_EQ(inked(draw(1).get()), 0);
    set_icon_popup_control_information(dialog, 1, icons, 40, NONE, NONE, 0, 0);
    EXPECT_FALSE(static_cast<icon_popup_control_data *>(get_dialog_item_extra_data(dialog, 1))->initialized);
    const rgb_color red = {65535, 0, 0, 0};
    // The call is ignored while the popup is uninitialized, so the red stored in the record stays
    // 0 and the colours must be set after the art.
    set_icon_popup_replacement_colors(dialog, 1, &red, 1);
    EXPECT_EQ(static_cast<icon_popup_control_data *>(get_dialog_item_extra_data(dialog, 1))->replacement_colors[0].red,
        0)
        << "colours wait for the art";
    add(DIALOG_BUTTON_TAG, 2, {50, 10, 70, 70}, "Button");
    test::log_capture log;
    // The button's record does not carry the popup's cookie. The accessor checks that before
    // reading further, logs the failed check and returns NONE.
    EXPECT_EQ(get_icon_popup_value(dialog, 2), NONE);
    EXPECT_TRUE(log.contains("data->cookie==ICON_POPUP_COOKIE"));
}

} // namespace
} // namespace vesk
