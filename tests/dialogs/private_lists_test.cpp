// private_lists_test.cpp: the list engine: defaults, geometry and scrolling, adding at the cap and in sorted order,
// autoscroll, selection by clicks, the scroll bar's thumb and drags, and lists taller than 16 bits of pixels.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_art_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/private_lists.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"
#include "shell/screen.h"
#include "support/bitmap_fixtures.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// A window of 100 pixels: the bounds less gutters of 2.
constexpr rectangle2d BOUNDS_100 = {0, 0, 104, 200};

// The deleter gives a list back through dispose_private_list when its pointer goes out of scope,
// which also covers a test that leaves early on a failed ASSERT.
struct list_deleter {
    void operator()(private_list_data *list) const { dispose_private_list(list); }
};
using list_pointer = std::unique_ptr<private_list_data, list_deleter>;

list_pointer make_list(rectangle2d bounds = BOUNDS_100, word flags = 0)
{
    return list_pointer(new_private_list(&bounds, flags));
}

// Each row's data is its own four-byte number, counted up from first, so a test can tell by value
// which rows are left after adding or dropping. Ten rows at the default height make a strip of 150
// pixels, 50 more than the window of BOUNDS_100.
void add_rows(private_list_data *list, int count, int16_t height = 15, int32_t first = 0)
{
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = first + i;
        add_data_to_private_list(&value, sizeof(value), list, height, true);
    }
}

// The length goes in as the room in the buffer and comes back as the bytes copied. A read that is
// refused for lack of room leaves zero, the same answer as a row that holds 0, so tests compare
// rows whose number is not 0.
int32_t row_value(private_list_data *list, int16_t row)
{
    int32_t value = 0;
    int16_t length = sizeof(value);
    get_data_from_private_list_row(list, row, &value, &length);
    return value;
}

// Both bytes are widened to int before the subtraction, so the result keeps its sign: 2 against 9
// gives -7. The lengths are ignored and only the first byte counts, so {5, 0} and {5, 1} compare
// equal.
int compare_first_byte(const void *a, int16_t, const void *b, int16_t)
{
    return int(*static_cast<const byte *>(a)) - int(*static_cast<const byte *>(b));
}

// With true as its first argument get_select_private_list searches from the row passed in and
// writes back the one it finds. Starting at 0 therefore finds the first selected row; with false
// it would answer for the start row alone.
int16_t selected_row(private_list_data *list)
{
    int16_t row = 0;
    return get_select_private_list(true, &row, list) ? row : int16_t(NONE);
}

// Inside the rows (left of the scroll bar), at strip position y of an unscrolled list.
point2d row_point(int32_t strip_y)
{
    // A point is x first, then y, while a rectangle starts with its top. The 2 is the vertical
    // gutter, so strip position 20 is y 22 in the bounds.
    return {20, int16_t(strip_y + 2)};
}

TEST(private_lists, a_new_list_has_its_defaults)
{
    list_pointer list = make_list(BOUNDS_100, _list_cant_lose_selection_flag);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cookie, LIST_COOKIE);
    EXPECT_EQ(list->allocated_row_count, 32);
    EXPECT_EQ(list->maximum_row_count, 0x7FFF);
    EXPECT_EQ(list->horizontal_gutter, 1);
    EXPECT_EQ(list->vertical_gutter, 2);
    EXPECT_EQ(list->arrow_scroll_rate, 4);
    EXPECT_EQ(list->page_up_down_rate, 4);
    // The list adds the focus flag to the flags the caller passed, so the comparison has to name
    // both.
    EXPECT_EQ(list->flags, _list_cant_lose_selection_flag | _list_can_be_focused_flag);
    EXPECT_TRUE(get_list_focusable(list.get()));
    EXPECT_EQ(list->last_row_clicked, NONE);
    EXPECT_EQ(list->item_last_clicked, NONE);
    EXPECT_EQ(list->double_click_item, NONE);
    EXPECT_EQ(get_row_count_private_list(list.get()), 0);
}

// The strip of 150 in a window of 100 leaves scroll positions 0 to 50. An arrow moves 4 pixels; a
// page moves 25, which is the window over the page rate of 4. So 29 + 25 = 54 stops at 50, and 21
// - 25 stops at 0.
TEST(private_lists, ten_rows_of_15_in_a_window_of_100_scroll_by_arrow_and_page)
{
    list_pointer list = make_list();
    add_rows(list.get(), 10);
    private_list_geometry g = get_private_list_geometry(list.get());
    EXPECT_EQ(g.window_height, 100);
    EXPECT_EQ(g.strip_length, 150);
    EXPECT_TRUE(list->flags & _list_has_vertical_scroll_flag);

    struct {
        int16_t code;
        int32_t expected_position;
    } const steps[] = {
        {_in_up_arrow, 0}, // already at the top
        {_in_down_arrow, 4},
        {_in_page_down, 29},
        {_in_page_down, 50}, // clamped at L - W
        {_in_page_down, 50},
        {_in_up_arrow, 46},
        {_in_page_up, 21},
        {_in_page_up, 0},
    };
    for (const auto &step : steps) {
        move_private_list(list.get(), step.code);
        EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, step.expected_position) << step.code;
    }
    // From position 0 a move of 47 is three rows of 15 and 2 pixels more. The list holds its
    // position as that pair, top row and offset within it.
    move_private_list_by_delta(list.get(), 47);
    EXPECT_EQ(list->top_visible_row, 3);
    EXPECT_EQ(list->pixel_offset_within_row, 2);
}

TEST(private_lists, a_list_that_fits_clears_its_scroll_flag_and_position)
{
    list_pointer list = make_list();
    add_rows(list.get(), 10);
    move_private_list_by_delta(list.get(), 30);
    // Four rows have to go for the list to fit: the six left are 90 pixels in a window of 100. The
    // scroll of 30 made before must then fall back to 0, or the rows would stand too high in a
    // window with nothing to scroll.
    delete_row_private_list(4, 0, list.get());
    EXPECT_FALSE(list->flags & _list_has_vertical_scroll_flag);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 0);
    move_private_list(list.get(), _in_down_arrow);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 0);
}

// The first 1024 rows hold 0 to 1023 and fill the list to its cap. The next five, 1024 to 1028,
// each push out the row at the top, so the values 0 to 4 are gone, row 0 holds 5 and the count
// stays the same.
TEST(private_lists, at_the_maximum_the_oldest_rows_go)
{
    list_pointer list = make_list();
    set_list_maximum_row_count(list.get(), 1024);
    add_rows(list.get(), 1024);
    // The allocation starts at 32 rows and grows with the list, but ends exactly at the cap.
    EXPECT_EQ(list->allocated_row_count, 1024);
    add_rows(list.get(), 5, 15, 1024);
    EXPECT_EQ(get_row_count_private_list(list.get()), 1024);
    EXPECT_EQ(row_value(list.get(), 0), 5);
    EXPECT_EQ(row_value(list.get(), 1023), 1028);
}

TEST(private_lists, a_maximum_of_zero_adds_nothing)
{
    list_pointer list = make_list();
    set_list_maximum_row_count(list.get(), 0);
    int32_t value = 7;
    // With no room even for one row there is no oldest row to drop, so the add must answer NONE
    // rather than an index.
    EXPECT_EQ(add_data_to_private_list(&value, sizeof(value), list.get(), 15, true), NONE);
    EXPECT_EQ(get_row_count_private_list(list.get()), 0);
}

TEST(private_lists, equal_rows_keep_insertion_order_when_added_sorted)
{
    list_pointer list = make_list();
    set_list_sort_proc(list.get(), compare_first_byte);
    // Two bytes each: the first is the key, the second tells equal keys apart.
    const byte rows[][2] = {{5, 0}, {1, 0}, {5, 1}, {3, 0}, {5, 2}};
    std::vector<int16_t> indexes;
    for (const auto &row : rows) indexes.push_back(add_data_to_private_list(row, 2, list.get(), 15, true));
    // The answers are the index of each row at the moment it was added, not its final place. {5,
    // 0} goes in at 0, {1, 0} before it at 0, {5, 1} after its equal at 2, {3, 0} between at 1 and
    // {5, 2} last at 4. A row with an equal key goes in behind those already there.
    EXPECT_EQ(indexes, (std::vector<int16_t>{0, 0, 2, 1, 4}));
    const byte expected[][2] = {{1, 0}, {3, 0}, {5, 0}, {5, 1}, {5, 2}};
    for (int16_t i = 0; i < 5; ++i) {
        byte data[2] = {};
        int16_t length = 2;
        get_data_from_private_list_row(list.get(), i, data, &length);
        EXPECT_EQ(data[0], expected[i][0]) << i;
        EXPECT_EQ(data[1], expected[i][1]) << i;
    }
}

TEST(private_lists, sort_list_orders_rows_by_the_sort_procedure)
{
    list_pointer list = make_list();
    // The height depends on the key, so a sort that moved the data but kept the old positions
    // would show. Sorted, the heights are 12, 12, 15, 17 and 19, and the positions 0, 12, 24, 39
    // and 56.
    for (byte key : {9, 2, 7, 2, 5}) add_data_to_private_list(&key, 1, list.get(), 10 + key, true);
    set_list_sort_proc(list.get(), compare_first_byte);
    sort_list(list.get());
    const byte expected[] = {2, 2, 5, 7, 9};
    int32_t position = 0;
    for (int16_t i = 0; i < 5; ++i) {
        EXPECT_EQ(*static_cast<byte *>(list->rows[i].data), expected[i]);
        EXPECT_EQ(list->rows[i].height_in_list, position) << "positions follow the sort";
        position += list->rows[i].height;
    }
}

// In this mode a new row moves the window only if it stood at the end before the add. At 50 of 150
// an eleventh row makes 165 and the position 65. Scrolled back to 35, a twelfth row leaves it
// there.
TEST(private_lists, only_at_bottom_autoscroll_follows_at_the_end_and_not_when_scrolled_up)
{
    list_pointer list = make_list();
    set_autoscroll_mode_private_list(_autoscroll_mode_only_at_bottom, list.get());
    add_rows(list.get(), 10);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 50) << "a list filling up follows its end";
    // The list already stands at its end, so the large move is clamped and stays at 50.
    move_private_list_by_delta(list.get(), 1000);
    add_rows(list.get(), 1);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 65);
    move_private_list_by_delta(list.get(), -30);
    add_rows(list.get(), 1);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 35);

    // The always mode follows from anywhere: thirteen rows are 195 pixels, so the position goes
    // from 35 to 195 - 100 = 95.
    set_autoscroll_mode_private_list(_autoscroll_mode_always, list.get());
    add_rows(list.get(), 1);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 95);
}

TEST(private_lists, hiding_the_last_rows_at_the_end_reseats_the_window)
{
    list_pointer list = make_list();
    add_rows(list.get(), 10);
    move_private_list_by_delta(list.get(), 1000);
    ASSERT_EQ(get_private_list_geometry(list.get()).scroll_position, 50);
    // Rows 9 and 8 are hidden from the end backwards while the window stands at 50. The eight rows
    // still shown sum to 120. The hidden last row sits at 120 and keeps its height of 15, so the
    // strip ends at 135 and the position must drop to 135 - 100 = 35.
    set_list_row_visible(list.get(), 9, false);
    set_list_row_visible(list.get(), 8, false);
    private_list_geometry g = get_private_list_geometry(list.get());
    EXPECT_EQ(g.visible_sum, 120);
    EXPECT_EQ(list->rows[9].height_in_list, 120) << "hidden rows take no space";
    EXPECT_EQ(g.strip_length, 135) << "the hidden last row still ends the strip";
    EXPECT_EQ(g.scroll_position, 35);
}

// A row out of view is brought in by the shortest move: to the bottom edge if it lies below, to
// the top edge if above. Centring adds half a window, 50, in the same direction, and the result is
// then clamped to 0 to 50. A row already in view moves nothing, centred or not.
TEST(private_lists, make_row_visible_with_and_without_centring)
{
    struct {
        int32_t start;
        int16_t row;
        boolean centre;
        int32_t expected;
    } const cases[] = {
        {0, 8, false, 35},  // ends at 135: 35 below the window
        {0, 8, true, 50},   // 35 + 50, clamped
        {50, 1, false, 15}, // starts at 15
        {50, 4, true, 10},  // 60 - 50 is in view: nothing
        {50, 2, true, 0},   // 30 - 50 - 50, clamped
        {0, 3, true, 0},    // in view
    };
    for (const auto &c : cases) {
        list_pointer list = make_list();
        add_rows(list.get(), 10);
        move_private_list_by_delta(list.get(), c.start);
        make_row_visible_private_list(c.row, list.get(), c.centre);
        int32_t expected = c.row == 4 ? c.start : c.expected;
        EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, expected) << c.row << " " << c.centre;
    }
}

// Rows 0 and 1 are selected in turn before the disabled row 3 is tried. By default the refused row
// still costs row 1 its selection; the cant-lose flag keeps row 1; the allow-click flag lets row 3
// be selected like an enabled one.
TEST(private_lists, selection_keeps_one_row_and_refuses_disabled_rows)
{
    struct {
        word flags;
        boolean expected_answer;
        int16_t expected_selected;
    } const cases[] = {
        {0, false, NONE},
        {_list_cant_lose_selection_flag, false, 1},
        {_list_disabled_row_allow_click_flag, true, 3},
    };
    for (const auto &c : cases) {
        list_pointer list = make_list(BOUNDS_100, c.flags);
        add_rows(list.get(), 5);
        set_list_row_enabled(list.get(), 3, false);
        EXPECT_TRUE(set_select_private_list(true, 0, list.get()));
        // Selecting row 1 has to drop row 0. Were both kept, selected_row would find row 0 first
        // and the second case would fail.
        EXPECT_TRUE(set_select_private_list(true, 1, list.get()));
        EXPECT_FALSE(get_row_enabled_private_list(list.get(), 3));
        EXPECT_EQ(set_select_private_list(true, 3, list.get()), c.expected_answer) << c.flags;
        EXPECT_EQ(selected_row(list.get()), c.expected_selected) << c.flags;
        // The start row is below the list, so it is brought up to 0 and written back. With false
        // the answer is for that row only.
        int16_t start = -5;
        EXPECT_EQ(get_select_private_list(false, &start, list.get()), c.expected_selected == 0);
        EXPECT_EQ(start, 0);
    }
}

TEST(private_lists, clicks_select_deselect_and_double_click)
{
    list_pointer list = make_list(BOUNDS_100, _list_click_in_selected_row_deselects_flag);
    add_rows(list.get(), 5);
    EXPECT_FALSE(click_private_list(list.get(), row_point(20), 0, false));
    // A press lasts until mouse_up_in_list. Without it the next click would count as the same
    // press moved, and would change no selection.
    mouse_up_in_list(list.get());
    EXPECT_EQ(selected_row(list.get()), 1);
    EXPECT_EQ(list->last_row_clicked, 1);
    EXPECT_FALSE(click_private_list(list.get(), row_point(20), 0, false));
    mouse_up_in_list(list.get());
    EXPECT_EQ(selected_row(list.get()), NONE) << "a click on the selected row deselects it";
    EXPECT_EQ(list->item_last_clicked, NONE);

    // The two deselect flags are swapped so that the second press on a selected row can count as a
    // double click instead of clearing it.
    set_private_list_flag(list.get(), _list_click_in_selected_row_deselects_flag, false);
    set_private_list_flag(list.get(), _list_click_in_selected_row_deselects_not_double_flag, true);
    // Strip 50 is in row 3, which covers 45 to 60. The option modifier selects the row and also
    // locks the selection; the double click that follows takes the lock off.
    EXPECT_FALSE(click_private_list(list.get(), row_point(50), _list_modifier_option_flag, false));
    mouse_up_in_list(list.get());
    EXPECT_TRUE(list->flags & _list_selection_locked_flag);
    EXPECT_TRUE(click_private_list(list.get(), row_point(50), 0, true)) << "double click on the same row";
    EXPECT_EQ(selected_row(list.get()), 3);
    EXPECT_EQ(list->ticks_at_last_click, 0);
    EXPECT_FALSE(list->flags & _list_selection_locked_flag);
    mouse_up_in_list(list.get());
    // The caller says this is a double click, but the row under it is 1 and the last click was on
    // row 3. It is therefore taken as a single click: it answers false and selects row 1.
    EXPECT_FALSE(click_private_list(list.get(), row_point(20), 0, true)) << "a double click on another row";
    mouse_up_in_list(list.get());
    EXPECT_EQ(selected_row(list.get()), 1);
}

TEST(private_lists, a_click_below_the_rows_clears_unless_the_selection_cannot_be_lost)
{
    // The casts give both values the same type, which a braced list in a range-based for needs in
    // order to compile.
    for (word flags : {word(0), word(_list_cant_lose_selection_flag)}) {
        list_pointer list = make_list(BOUNDS_100, flags);
        add_rows(list.get(), 3);
        set_select_private_list(true, 2, list.get());
        // Three rows end at 45, so strip 80 is inside the window but under the last row. No row
        // counts as clicked in either case; the flag only decides whether row 2 stays selected.
        EXPECT_FALSE(click_private_list(list.get(), row_point(80), 0, false));
        EXPECT_EQ(list->last_row_clicked, NONE);
        EXPECT_EQ(selected_row(list.get()), flags ? 2 : NONE) << flags;
    }
}

TEST(private_lists, a_held_press_moved_over_rows_changes_no_selection)
{
    list_pointer list = make_list();
    add_rows(list.get(), 5);
    click_private_list(list.get(), row_point(5), 0, false);
    // There is no mouse up between the two calls, so this is the first press moved from row 0 to
    // row 2. The last clicked row follows the pointer while the selection stays where the press
    // began.
    click_private_list(list.get(), row_point(35), 0, false);
    EXPECT_EQ(selected_row(list.get()), 0);
    EXPECT_EQ(list->last_row_clicked, 2);
}

// The distances run from the point to the row's four edges. Across, the row spans the 200 of the
// bounds less a gutter of 1 on each side and less the bar of 16, which makes 182. At x 31 that is
// 30 from the left and 152 from the right.
TEST(private_lists, row_at_point_answers_the_distances_and_none_in_the_scroll_bar)
{
    list_pointer list = make_list();
    add_rows(list.get(), 10);
    move_private_list_by_delta(list.get(), 10);
    rectangle2d distances = {};
    // y 2 in the bounds is strip 10: row 0 at 10 of its 15.
    EXPECT_EQ(get_row_at_point_private_list(list.get(), {31, 2}, &distances), 0);
    EXPECT_EQ(distances.top, 10);
    EXPECT_EQ(distances.bottom, 5);
    EXPECT_EQ(distances.left, 30);
    EXPECT_EQ(distances.right, 198 - 16 - 30);
    // The point at x 190 is level with a row but lies in the scroll bar, so it hits none. A null
    // distances pointer is accepted when only the row is wanted.
    EXPECT_EQ(get_row_at_point_private_list(list.get(), {190, 20}, nullptr), NONE);
    EXPECT_EQ(get_row_at_point_private_list(list.get(), {31, 100}, nullptr), 7); // strip 108
}

// The two rows are drawn at 70 to 85 and 85 to 100. Hits must be shifted by the same 70 as the
// drawing, or a click would select a row other than the one seen; strip 5 is in the empty space
// above.
TEST(private_lists, draws_from_bottom_lists_hit_the_rows_where_they_are_drawn)
{
    list_pointer list = make_list(BOUNDS_100, _list_draws_from_bottom_flag);
    add_rows(list.get(), 2); // 30 of 100: drawn 70 lower
    EXPECT_EQ(get_row_at_point_private_list(list.get(), row_point(5), nullptr), NONE);
    EXPECT_EQ(get_row_at_point_private_list(list.get(), row_point(75), nullptr), 0);
    EXPECT_EQ(get_row_at_point_private_list(list.get(), row_point(95), nullptr), 1);
}

// The row is 13 bytes with its terminator and the buffer holds 4. The data is not cut to fit: the
// buffer is filled with zeros and the length comes back 0, so a caller cannot take part of a row
// for the whole.
TEST(private_lists, a_row_read_into_a_smaller_buffer_is_zeroed)
{
    list_pointer list = make_list();
    const char text[] = "twelve bytes";
    add_data_to_private_list(text, sizeof(text), list.get(), 15, true);
    char small[4] = {'x', 'x', 'x', 'x'};
    int16_t length = sizeof(small);
    get_data_from_private_list_row(list.get(), 0, small, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::count(small, small + 4, 0), 4);
    char big[32] = {};
    // The refused read set the length to 0, so it must be set to the buffer's size again before
    // the next one.
    length = sizeof(big);
    get_data_from_private_list_row(list.get(), 0, big, &length);
    EXPECT_EQ(length, int16_t(sizeof(text)));
    EXPECT_STREQ(big, text);
}

// The strip of 150000 pixels needs 32-bit positions, although the row indexes still fit in 16
// bits. At the end the position is 150000 - 100 = 149900, and strip 99 of the window is 149999,
// which over 15 is row 9999.
TEST(private_lists, ten_thousand_rows_scroll_to_the_end_and_hit_their_last_row)
{
    list_pointer list = make_list();
    add_rows(list.get(), 10000);
    private_list_geometry g = get_private_list_geometry(list.get());
    EXPECT_EQ(g.strip_length, 150000);
    move_private_list_by_delta(list.get(), 1 << 30);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 149900);
    EXPECT_EQ(get_row_at_point_private_list(list.get(), row_point(99), nullptr), 9999);
    EXPECT_FALSE(click_private_list(list.get(), row_point(99), 0, false));
    EXPECT_EQ(selected_row(list.get()), 9999);
}

TEST(private_lists, a_bad_list_is_logged_and_answers_nothing)
{
    test::log_capture log;
    EXPECT_EQ(get_row_count_private_list(nullptr), 0);
    EXPECT_NE(log.text().find("is bad!"), std::string::npos);
    // The bad list leaves an error recorded; it is reset here so that it does not stay behind
    // after this test.
    reset_error_state();
}

// ---------- the scroll bar, drawn from the dialog elements collection

class private_list_scroll_bar : public ::testing::Test {
protected:
    // Writes a tag file holding the art, opens the tag files and loads the shapes from them. The
    // order matters, as the shapes are read from the open files. A failed ASSERT in here leaves
    // only this function, not the test that called it.
    void open(bool fixed_thumb)
    {
        // The folder must not exist yet, so a test that opens twice has to remove it in between.
        ASSERT_EQ(mkdir("tags", 0755), 0);
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        content_tag art = fixed_thumb ? dialog_elements_collection_tag_with_fixed_thumb()
                                      : dialog_elements_collection_tag();
        files[size_t(art.foundation_tag_file_index)].push_back(art);
        ASSERT_TRUE(write_foundation_files(files));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        // The shape definitions outlast a single test, so they are set up only by the first test
        // that finds none.
        if (!collection_definitions.definitions) initialize_shapes();
        initialize_shapes_for_new_map(false);
        // Set before the last check, so that TearDown still closes the files when the collection
        // is not found.
        started = true;
        ASSERT_NE(dialog_elements_collection_index(), NONE);
    }
    // The shapes go before the tag files they were loaded from are closed, the reverse of open.
    // Nothing is undone if open stopped early or the test has already closed them itself.
    void TearDown() override
    {
        if (started) {
            dispose_shapes_from_old_map();
            tag_files_close();
        }
        reset_error_state();
        active_screen = saved_screen;
    }

    test::temporary_working_folder folder;
    // Taken when the fixture is built, before a test body can change the screen's encoding;
    // TearDown puts it back.
    active_color_environment saved_screen = active_screen;
    bool started = false;
};

TEST_F(private_list_scroll_bar, the_proportional_thumb_is_a_quarter_of_the_track_but_never_under_14)
{
    open(false);
    // Bar 0..204: track 176. S = 4W: 400 of 100.
    list_pointer list = make_list({0, 0, 204, 100});
    add_rows(list.get(), 40, 10);
    // A vertical gutter of 52 above and below leaves 204 - 104 = 100 for the window while the bar
    // keeps its full height. The thumb is then 176 * 100 / 400 = 44.
    set_list_gutters(list.get(), NONE, 52); // W 100
    scroll_bar_geometry g;
    get_scroll_bar_geometry(list.get(), &g);
    ASSERT_TRUE(g.proportional);
    ASSERT_TRUE(g.has_thumb);
    EXPECT_EQ(g.thumb.top, 14);
    EXPECT_EQ(g.thumb.bottom - g.thumb.top, 176 / 4);
    move_private_list_by_delta(list.get(), 1000);
    get_scroll_bar_geometry(list.get(), &g);
    EXPECT_EQ(g.thumb.bottom, 204 - 14) << "at the end the thumb meets the down arrow";

    // The proportion alone would give a thumb of 4 pixels, so the minimum height takes over.
    add_rows(list.get(), 400, 10); // S = 4400: 176 * 100 / 4400 = 4
    get_scroll_bar_geometry(list.get(), &g);
    EXPECT_EQ(g.thumb.bottom - g.thumb.top, MINIMUM_THUMB_HEIGHT);
}

TEST_F(private_list_scroll_bar, presses_on_the_bar_scroll_and_the_thumb_follows_the_pointer)
{
    open(false);
    list_pointer list = make_list();
    add_rows(list.get(), 10);
    // Bar x 184..200: up arrow 0..14, down arrow 90..104; thumb 14 + 76 * 0 / 150, 76 * 100 / 150 = 50 tall.
    EXPECT_FALSE(click_private_list(list.get(), {190, 5}, 0, false));
    EXPECT_FALSE(click_private_list(list.get(), {190, 5}, 0, false));
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 0);
    mouse_up_in_list(list.get());
    // While a press is held it belongs to the part of the bar where it began. Moved off the down
    // arrow to y 50 it does nothing, and back on the arrow it scrolls again, 4 pixels for each
    // call.
    EXPECT_FALSE(click_private_list(list.get(), {190, 95}, 0, false));
    EXPECT_FALSE(click_private_list(list.get(), {190, 50}, 0, false)) << "the thumb does not act under a held arrow";
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 4);
    EXPECT_FALSE(click_private_list(list.get(), {190, 95}, 0, false)) << "the arrow repeats while held";
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 8);
    mouse_up_in_list(list.get());

    scroll_bar_geometry g;
    get_scroll_bar_geometry(list.get(), &g);
    EXPECT_FALSE(click_private_list(list.get(), {190, int16_t(g.thumb.top + 3)}, 0, false));
    EXPECT_EQ(list->item_last_clicked, _in_thumb);
    // The offset is the thumb's top less the pointer's y. The drag keeps that distance, so the
    // thumb does not jump when it is taken hold of.
    EXPECT_EQ(list->offset_within_thumb, -3);
    // Less the grip of 3 and the arrow of 14, the pointer is 38 down the track of 76. That gives
    // 150 * 38 / 76 = 75, clamped to 50; the next drag gives 150 * 19 / 76 = 37.5, cut to 37.
    click_private_list(list.get(), {190, int16_t(14 + 3 + 38)}, 0, false);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 50) << "150 * 38 / 76, at most S - W";
    click_private_list(list.get(), {190, int16_t(14 + 3 + 19)}, 0, false);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 37);
    EXPECT_EQ(selected_row(list.get()), NONE) << "no row is pressed through the bar";
}

// The two heights leave the thumb no way to go. A bar of 28 is just the two arrows; one of 42
// holds the arrows and a fixed thumb of 14. Turning a drag into a position divides by the track's
// length, so a length of 0 must leave the scroll at 20.
TEST_F(private_list_scroll_bar, a_drag_on_a_track_of_no_length_moves_nothing)
{
    struct {
        bool fixed_thumb;
        int16_t height;
    } const cases[] = {{false, 28}, {true, 42}};
    for (const auto &c : cases) {
        open(c.fixed_thumb);
        list_pointer list = make_list({0, 0, c.height, 100});
        add_rows(list.get(), 10);
        move_private_list_by_delta(list.get(), 20);
        scroll_bar_geometry g;
        get_scroll_bar_geometry(list.get(), &g);
        EXPECT_EQ(bool(g.proportional), !c.fixed_thumb);
        ASSERT_TRUE(g.has_thumb);
        EXPECT_GE(g.thumb.top, 14);
        // The press is set by hand, so the clicks below take the path of a thumb drag without
        // having to hit the thumb first.
        list->item_last_clicked = _in_thumb;
        for (int16_t y : {int16_t(0), int16_t(14), int16_t(c.height)}) {
            EXPECT_FALSE(click_private_list(list.get(), {90, y}, 0, false));
            EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 20) << c.height << " at " << y;
        }
        // The test opens twice, so it undoes each case itself. Clearing started keeps TearDown
        // from disposing and closing again, and the tags folder has to go or the next mkdir would
        // fail.
        dispose_shapes_from_old_map();
        tag_files_close();
        started = false;
        ASSERT_EQ(system("rm -rf tags"), 0);
    }
}

TEST_F(private_list_scroll_bar, the_fixed_thumb_moves_over_its_track_by_position)
{
    open(true);
    list_pointer list = make_list(); // bar 104: track 62
    add_rows(list.get(), 10);
    struct {
        int32_t position;
        int16_t thumb_top;
    } const cases[] = {{0, 14}, {25, 14 + 31}, {50, 14 + 62}};
    for (const auto &c : cases) {
        // The move is relative, so the present position is taken off the one wanted. The thumb's
        // top is then 14 + 62 * position / 50, which gives 45 at position 25.
        move_private_list_by_delta(list.get(), c.position - get_private_list_geometry(list.get()).scroll_position);
        scroll_bar_geometry g;
        get_scroll_bar_geometry(list.get(), &g);
        EXPECT_EQ(g.thumb.top, c.thumb_top) << c.position;
        EXPECT_EQ(g.thumb.bottom - g.thumb.top, THUMB_HEIGHT);
    }
    // A drag to the middle of the track: y 21 + 31 gives (S - W) / 2.
    list->item_last_clicked = _in_thumb;
    // The fixed thumb is centred on the pointer. From y 52, 14 for the arrow and 7 for half the
    // thumb leave 31 of the track's 62, so the position is 50 * 31 / 62 = 25.
    click_private_list(list.get(), {190, 52}, 0, false);
    EXPECT_EQ(get_private_list_geometry(list.get()).scroll_position, 25);
}

struct drawn_row {
    rectangle2d bounds, clip;
    int32_t value;
    int16_t flags;
};
// The draw procedure is a plain function with no argument for a caller's own data, so it records
// here. Tests clear it before each draw.
std::vector<drawn_row> drawn_rows;

// Copies both rectangles, as it is handed only pointers to them, and reads the data as the number
// add_rows stored. It draws nothing itself.
void record_row_proc(bitmap_data *, const rectangle2d *bounds, const rectangle2d *clip, const void *data, int16_t,
    int16_t, int16_t flags)
{
    drawn_rows.push_back({*bounds, *clip, *static_cast<const int32_t *>(data), flags});
}

TEST_F(private_list_scroll_bar, rows_are_drawn_where_the_window_shows_them_beside_the_scroll_bar_art)
{
    open(false);
    active_screen.encoding = _32bit_encoding;
    active_screen.bit_depth = 32;
    auto bitmap = test::make_plain_bitmap(200, 104, _32bit_encoding, 0, 4, {});
    list_pointer list = make_list();
    add_rows(list.get(), 10);
    set_list_draw_proc(list.get(), record_row_proc);
    move_private_list_by_delta(list.get(), 10);
    drawn_rows.clear();
    draw_private_list(&bitmap->bitmap, list.get(), false);
    // Strip 10..110: rows 0 to 7, row 0 half above the window.
    ASSERT_EQ(drawn_rows.size(), size_t(8));
    EXPECT_EQ(drawn_rows[0].value, 0);
    // The bounds are those of the whole row, even the part above the window; only the clip is cut
    // to the window. A procedure that placed its text by the clip would shift it in a row half in
    // view.
    EXPECT_EQ(drawn_rows[0].bounds.top, 2 - 10);
    EXPECT_EQ(drawn_rows[0].clip.top, 2);
    EXPECT_EQ(drawn_rows[0].bounds.left, 1);
    EXPECT_EQ(drawn_rows[0].bounds.right, 200 - 1 - SCROLL_BAR_WIDTH);
    EXPECT_EQ(drawn_rows[7].clip.bottom, 102);
    EXPECT_FALSE(drawn_rows[3].flags & _row_enabled_flag) << "a list drawn disabled";
    // The row procedure leaves the bitmap alone, so a pixel other than 0 in the last 16 columns
    // comes from the bar's art.
    bool bar_drawn = false;
    for (int16_t y = 0; y < 104 && !bar_drawn; ++y) {
        for (int16_t x = 184; x < 200 && !bar_drawn; ++x) {
            bar_drawn = reinterpret_cast<const uint32_t *>(bitmap->bitmap.row_addresses[y])[x] != 0;
        }
    }
    EXPECT_TRUE(bar_drawn);

    list_pointer short_list = make_list(BOUNDS_100, _list_draws_from_bottom_flag | _list_dont_draw_scrollbars_flag);
    add_rows(short_list.get(), 2);
    set_list_draw_proc(short_list.get(), record_row_proc);
    drawn_rows.clear();
    draw_private_list(&bitmap->bitmap, short_list.get(), true);
    ASSERT_EQ(drawn_rows.size(), size_t(2));
    // The two rows take 30 of the 100, so they start 70 below the gutter and the last ends at the
    // window's bottom, 102.
    EXPECT_EQ(drawn_rows[0].bounds.top, 2 + 70);
    EXPECT_EQ(drawn_rows[1].bounds.bottom, 102);
    EXPECT_EQ(drawn_rows[0].bounds.right, 199) << "no scroll bar: the full width";
}

} // namespace
} // namespace vesk
