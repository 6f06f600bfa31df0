// generic_controls_test.cpp: buttons, checkboxes and radio buttons, static texts, tabs and bitmap items on the dialog
// elements art: their layout, clicks, accessors and what they draw.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_item_control.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/static_text_control.h"
#include "dialogs/tabbed_button_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "shell/screen.h"
#include "sound/sound_manager.h"
#include "support/bitmap_fixtures.h"
#include "support/control_kinds_fixture.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Puts items of several kinds into a live dialog and checks them from outside. A test adds an item
// by tag and id, changes it through its accessors or a simulated click, then reads back the state,
// looks into the item's extra data record, or draws the item into a bitmap and compares pixels.
// The dialog, the elements art and the test art come from the fixture base, which SetUp starts and
// TearDown stops, so one test's items do not reach the next. Redraw checks depend on order:
// dirty_then_clean reports whether the item was marked for drawing and clears the mark, so it has
// to run once before the change under test.
class generic_controls : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override { start(_32bit_encoding, 32); }
    void TearDown() override { stop(); }
};

// ---------- buttons

TEST_F(generic_controls, a_push_button_takes_its_art_by_width_and_grows_to_hold_it)
{
    // The widths lie on both sides of the two switches: 65 still takes the short art and 66 the
    // medium, 94 still the medium and 95 the long.
    const struct {
        int16_t width, sequence, art_width;
    } cases[] = {
        {65, _dialog_elements_sequence_short_button, DIALOG_SHORT_BUTTON_WIDTH},
        {66, _dialog_elements_sequence_medium_button, DIALOG_MEDIUM_BUTTON_WIDTH},
        {94, _dialog_elements_sequence_medium_button, DIALOG_MEDIUM_BUTTON_WIDTH},
        {95, _dialog_elements_sequence_long_button, DIALOG_LONG_BUTTON_WIDTH},
    };
    int16_t id = 1;
    for (const auto &c : cases) {
        // Rectangles are given as top, left, bottom, right. This one is 16 high, which is where
        // the 8 in the centre's y below comes from.
        const rectangle2d original = {10, 20, 26, int16_t(20 + c.width)};
        add(DIALOG_BUTTON_TAG, id, original, "Go");
        auto *button = static_cast<button_control_data *>(get_dialog_item_extra_data(dialog, id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->cookie, BUTTON_CONTROL_COOKIE);
        EXPECT_EQ(button->collection_index, elements);
        EXPECT_EQ(button->sequence_index, c.sequence) << c.width;
        EXPECT_EQ(button->number_of_states, 2);
        // The art is centred on the original bounds by its registration point; the item holds both.
        point2d registration;
        const bitmap_data *first = get_sequence_bitmap(elements, c.sequence, 0, 0, &registration);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->width, c.art_width);
        // Integer halves matter here: for width 65 the centre is x = 20 + 32 = 52 and y = 10 + 8 =
        // 18. The art's registration point must land on exactly that pixel.
        const int16_t cx = int16_t(original.left + c.width / 2), cy = int16_t(original.top + 8);
        rectangle2d expected = {int16_t(cy - registration.y), int16_t(cx - registration.x),
            int16_t(cy - registration.y + first->height), int16_t(cx - registration.x + first->width)};
        // The art can be larger than the original bounds in one direction and smaller in the
        // other, so neither rectangle alone would do as the item's bounds.
        union_rectangles2d(&expected, &original, &expected);
        rectangle2d bounds;
        get_dialog_item_bounds(dialog, id, &bounds);
        EXPECT_TRUE(equal_rectangle2d(&bounds, &expected))
            << c.width << ": " << bounds.left << ".." << bounds.right << " x " << bounds.top << ".." << bounds.bottom;
        rectangle2d kept;
        // Growing the item must not lose the bounds it was given: they are kept apart from the
        // item's own and read back unchanged.
        get_button_control_original_bounds(dialog, id, &kept);
        EXPECT_TRUE(equal_rectangle2d(&kept, &original));
        ++id;
    }
}

TEST_F(generic_controls, clicks_step_checkboxes_three_states_and_lock_radio_buttons)
{
    add(DIALOG_CHECKBOX_BUTTON_TAG, 1, {10, 10, 24, 100}, "Check");
    add(DIALOG_BUTTON_TAG, 2, {40, 10, 60, 90}, "Three");
    // The number of states follows the art, so this sequence turns a plain two-state push button
    // into one that steps through 0, 1 and 2.
    set_button_control_shape(dialog, 2, art, test::THREE_STATE_SEQUENCE);
    add(DIALOG_RADIO_BUTTON_TAG, 3, {70, 10, 84, 100}, "Radio");
    // The kind of item decides the starting flags. The lock flag is what keeps a set radio button
    // from being cleared by another click.
    EXPECT_EQ(get_button_control_flags(dialog, 1), _button_control_draw_side_by_side_flag);
    EXPECT_EQ(get_button_control_flags(dialog, 3), _button_control_draw_side_by_side_flag | _button_control_locks_flag);

    // The rows run in order on the same three items, so a state_after is also the starting state
    // of the next row for that id; inserting or moving a row changes what follows. Shift steps
    // backwards, and both directions wrap: from 2 forward to 0, from 0 back to 2.
    const struct {
        int16_t id;
        bool shift;
        int state_after;
    } steps[] = {
        {1, false, 1}, {1, false, 0}, {1, true, 1}, {1, true, 0}, // two states, either way
        {2, false, 1}, {2, false, 2}, {2, false, 0},              // three forward
        {2, true, 2}, {2, true, 1}, {2, true, 0},                 // and back
        {3, false, 1}, {3, false, 1}, {3, true, 1},               // a set radio stays set
    };
    for (const auto &step : steps) {
        EXPECT_TRUE(click(step.id, step.shift)) << "the hit is reported, locked or not";
        EXPECT_EQ(get_button_control_state(dialog, step.id), step.state_after) << step.id;
    }
}

TEST_F(generic_controls, state_setters_clamp_and_redraw_only_on_a_change)
{
    add(DIALOG_CHECKBOX_BUTTON_TAG, 1, {10, 10, 24, 100}, "Check");
    // Adding an item leaves it marked for drawing, so the mark is cleared before the first case
    // looks at it.
    dirty_then_clean(1);
    // The value is clamped to 0..1 first and compared with the old state afterwards. So -5 becomes
    // 0, which the box already has, and asks for no redraw; the first 9 becomes 1 and does; the
    // second 9 becomes 1 again and does not.
    const struct {
        int set, state;
        bool dirty;
    } cases[] = {{-5, 0, false}, {9, 1, true}, {9, 1, false}, {0, 0, true}, {1, 1, true}};
    for (const auto &c : cases) {
        set_button_control_state(dialog, 1, c.set);
        EXPECT_EQ(get_button_control_state(dialog, 1), c.state) << c.set;
        EXPECT_EQ(dirty_then_clean(1), c.dirty) << c.set;
    }
    set_checkbox_state(dialog, 1, 7);
    EXPECT_EQ(get_checkbox_state(dialog, 1), 1);
    // The radio accessors are used on the same checkbox item, which holds 1 from the step before,
    // so the 0 shows a real change.
    set_radio_button_state(dialog, 1, 0);
    EXPECT_EQ(get_radio_button_state(dialog, 1), 0);
}

TEST_F(generic_controls, a_radio_family_sets_the_selected_one_and_clears_the_rest)
{
    for (int16_t id = 3; id <= 5; ++id)
        add(DIALOG_RADIO_BUTTON_TAG, id, {int16_t(id * 20), 10, int16_t(id * 20 + 14), 90});
    // Item 3 is set beforehand so that clearing the unselected members can be seen; otherwise its
    // 0 would prove nothing.
    set_button_control_state(dialog, 3, 1);
    set_radio_button_family(dialog, 3, 5, 5);
    EXPECT_EQ(get_radio_button_state(dialog, 3), 0);
    EXPECT_EQ(get_radio_button_state(dialog, 4), 0);
    EXPECT_EQ(get_radio_button_state(dialog, 5), 1);
    // The arguments are first, last and selected. Here the selected id 3 lies outside the range
    // 5..5, and the call changes nothing: 5 is not cleared although it is not the selected one,
    // and 3 is not set.
    set_radio_button_family(dialog, 5, 5, 3);
    EXPECT_EQ(get_radio_button_state(dialog, 5), 1);
    EXPECT_EQ(get_radio_button_state(dialog, 3), 0);
}

// Without art a button has no state but 0: neither clicks nor the setter can give it one.
TEST_F(generic_controls, a_button_without_art_keeps_state_zero_and_draws_nothing)
{
    add(DIALOG_CHECKBOX_BUTTON_TAG, 1, {10, 10, 24, 100}, "Named");
    set_button_control_state(dialog, 1, 1);
    // NONE as the sequence takes the art away. The state is not clamped at this point, so the old
    // 1 survives until the next setter or click.
    set_button_control_shape(dialog, 1, elements, NONE);
    EXPECT_EQ(get_button_control_state(dialog, 1), 1) << "the shape leaves the state";
    // Asking for the state it already has still clamps: with no art the upper limit is 0, so the 1
    // drops to 0.
    set_button_control_state(dialog, 1, 1);
    EXPECT_EQ(get_button_control_state(dialog, 1), 0);
    EXPECT_TRUE(click(1));
    EXPECT_EQ(get_button_control_state(dialog, 1), 0);
    // The shift click takes the backward step, which from 0 would wrap to the last state; without
    // art there is none to wrap to, and the result must still be 0.
    EXPECT_TRUE(click(1, true));
    EXPECT_EQ(get_button_control_state(dialog, 1), 0);
    EXPECT_EQ(inked(draw(1).get()), 0) << "not even the name";
}

TEST_F(generic_controls, disabled_and_transparent_buttons_draw_as_their_state_and_flags_say)
{
    add(DIALOG_CHECKBOX_BUTTON_TAG, 1, {10, 10, 24, 100}, "Check");
    test::bitmap_pointer clear = draw(1);
    set_checkbox_state(dialog, 1, 1);
    test::bitmap_pointer set = draw(1);
    // Some ink is required first, since two empty pictures would make the later comparisons
    // meaningless.
    EXPECT_GT(inked(clear.get()), 0);
    EXPECT_FALSE(test::same_pixels(clear.get(), set.get()));

    // The checkbox is disabled while its state is 1. That its picture equals the one drawn with
    // state 0 shows that the disabled view ignores the state.
    bitmap_set_item_enabled(dialog, 1, false);
    test::bitmap_pointer disabled = draw(1);
    set_checkbox_state(dialog, 1, 0);
    test::bitmap_pointer disabled_clear = draw(1);
    EXPECT_TRUE(test::same_pixels(disabled.get(), disabled_clear.get())) << "a disabled checkbox shows view 0";
    EXPECT_FALSE(test::same_pixels(disabled_clear.get(), clear.get())) << "drawn lighter";

    set_checkbox_state(dialog, 1, 1);
    // The side-by-side flag is passed again so that the layout stays as it was and the
    // stays-checked flag alone accounts for the changed picture.
    set_button_control_flags(dialog, 1,
        _button_control_draw_side_by_side_flag | _button_control_stays_checked_when_disabled_flag);
    EXPECT_FALSE(test::same_pixels(draw(1).get(), disabled_clear.get())) << "unless it stays checked";

    // The item is enabled again before the transparency is raised, so the empty picture comes from
    // 65535 alone, the fully invisible end of the range.
    bitmap_set_item_enabled(dialog, 1, true);
    set_button_transparency(dialog, 1, 65535);
    EXPECT_EQ(inked(draw(1).get()), 0);
}

TEST_F(generic_controls, the_disabled_look_lies_halfway_to_invisible)
{
    // The disabled value is the midpoint between the item's own transparency and 65535, rounded
    // up: for 43690 that is (43690 + 65535) / 2 = 54612.5, drawn as 54613. Values outside 0..65535
    // are clamped, as -7 and 70000 show.
    const struct {
        fixed own;
        bool disabled;
        fixed drawn;
    } cases[] = {{0, false, 0}, {0, true, 32768}, {43690, true, 54613}, {65535, true, 65535}, {-7, false, 0},
        {70000, false, 65535}};
    for (const auto &c : cases) EXPECT_EQ(control_drawing_transparency(c.own, c.disabled), c.drawn) << c.own;
}

TEST_F(generic_controls, names_are_cut_to_127_and_equal_names_do_not_redraw)
{
    add(DIALOG_BUTTON_TAG, 1, {10, 10, 30, 90}, "OK");
    std::string long_name(200, 'n');
    dirty_then_clean(1);
    set_button_control_name(dialog, 1, long_name.c_str());
    EXPECT_TRUE(dirty_then_clean(1));
    // The buffer is larger than the longest name kept, so the cut found below was made when the
    // name was set, not when it was copied out.
    char name[256];
    get_button_control_name(dialog, 1, name, sizeof(name));
    EXPECT_EQ(std::string(name), long_name.substr(0, MAXIMUM_BUTTON_NAME_LENGTH));
    // The same 200 characters are passed again while the control holds 127. No redraw follows, so
    // the comparison must be with the shortened name, not the full argument.
    set_button_control_name(dialog, 1, long_name.c_str());
    EXPECT_FALSE(dirty_then_clean(1));
    // The size counts the terminator: 4 bytes give three characters and the closing zero.
    get_button_control_name(dialog, 1, name, 4);
    EXPECT_STREQ(name, "nnn");
}

TEST_F(generic_controls, a_one_view_button_asks_for_the_visible_press)
{
    control_data *button = add(DIALOG_BUTTON_TAG, 1, {10, 10, 30, 90}, "Frame");
    EXPECT_FALSE(button->flags & _control_requires_visible_click_time_flag);
    // With a single view there is no other picture to show while the button is pressed, so the
    // control asks for time in which the press can be seen. The flag is worked out again whenever
    // the shape changes, and it goes away with the three-state art.
    set_button_control_shape(dialog, 1, art, test::FRAME_SEQUENCE);
    EXPECT_TRUE(button->flags & _control_requires_visible_click_time_flag);
    set_button_control_shape(dialog, 1, art, test::THREE_STATE_SEQUENCE);
    EXPECT_FALSE(button->flags & _control_requires_visible_click_time_flag);
}

TEST_F(generic_controls, accessors_on_another_kind_log_and_touch_nothing)
{
    // A static text keeps a different record from a button, a tab row or a bitmap item, so an
    // accessor that wrote without checking would overwrite the text's fields. The label read back
    // at the end is the evidence that nothing was written.
    add(DIALOG_STATIC_TEXT_ITEM_TAG, 1, {0, 0, 20, 100}, "label");
    // The capture has to exist before the calls whose messages it is to collect.
    test::log_capture log;
    set_button_control_state(dialog, 1, 1);
    // The name consists of printf directives, so any message about this call has to treat it as
    // data and not as a format.
    set_button_control_name(dialog, 1, "%s%s%n");
    EXPECT_EQ(get_button_control_state(dialog, 1), 0);
    set_tab_name(dialog, 1, 0, "x");
    set_dialog_bitmap_art(dialog, 1, elements, 3, 0);
    EXPECT_TRUE(log.contains("extra_data")) << log.text();
    char text[32];
    get_bitmap_dialog_static_item_text(dialog, 1, text, sizeof(text));
    EXPECT_STREQ(text, "label");
}

// ---------- static text

TEST_F(generic_controls, static_text_wraps_by_default_and_restyles_only_what_it_is_given)
{
    const char *long_text = "a label long enough to need several lines in its narrow bounds";
    add(DIALOG_STATIC_TEXT_ITEM_TAG, 1, {10, 10, 90, 110}, long_text);
    auto *text = static_cast<text_extra_data *>(get_dialog_item_extra_data(dialog, 1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->flags, uint32_t(_draw_string_wrap_flag | _draw_string_shadow_flag));
    EXPECT_EQ(text->style, NONE);
    test::bitmap_pointer wrapped = draw(1);
    // Counts the rows holding at least one non-zero pixel, which stands in for the number of text
    // lines. The inner loop stops at the first ink it meets, and the bool adds 0 or 1.
    auto rows_inked = [](const bitmap_data *b) {
        int rows = 0;
        for (int16_t y = 0; y < b->height; ++y) {
            bool any = false;
            for (int16_t x = 0; x < b->width && !any; ++x) any = pixel(b, x, y) != 0;
            rows += any;
        }
        return rows;
    };
    const int wrapped_rows = rows_inked(wrapped.get());

    // Copies are taken because text points at the live record, which the next call may change.
    const rgb_color color = text->color;
    const int16_t font = text->font_index;
    // A font of -1, a null colour and flags of all ones mean "leave as it is", so the style alone
    // changes here.
    set_dialog_static_item_text_appearance(dialog, 1, -1, 2, nullptr, uint32_t(-1));
    EXPECT_EQ(text->style, 2);
    EXPECT_EQ(text->font_index, font);
    EXPECT_EQ(memcmp(&text->color, &color, sizeof(color)), 0);
    EXPECT_EQ(text->flags, uint32_t(_draw_string_wrap_flag | _draw_string_shadow_flag));

    // Flags of 0 are a real value, unlike all ones: they clear both the wrap and the shadow flag.
    set_dialog_static_item_text_appearance(dialog, 1, -1, NONE, nullptr, 0);
    // The bitmap returned by draw lives until the end of the full expression, so its raw pointer
    // may be passed on within this statement but not stored for later.
    const int line_rows = rows_inked(draw(1).get());
    EXPECT_GT(line_rows, 0);
    EXPECT_GT(wrapped_rows, line_rows) << "one truncated line without the wrap flag";
}

TEST_F(generic_controls, static_text_transparency_waits_and_equal_text_redraws)
{
    add(DIALOG_STATIC_TEXT_ITEM_TAG, 1, {10, 10, 30, 200}, "Value");
    test::bitmap_pointer opaque = draw(1);
    dirty_then_clean(1);
    // Setting the transparency does not mark the item for drawing. A caller who wants the change
    // on screen at once has to cause a redraw by other means.
    set_static_text_item_transparency(dialog, 1, 32768);
    EXPECT_FALSE(dirty_then_clean(1));
    EXPECT_FALSE(test::same_pixels(draw(1).get(), opaque.get())) << "the next draw uses it";
    // Unlike a button's name, a static text is marked for drawing even when the new text equals
    // the old.
    set_bitmap_dialog_static_item_text(dialog, 1, "Value");
    EXPECT_TRUE(dirty_then_clean(1));
    char buffer[4];
    get_bitmap_dialog_static_item_text(dialog, 1, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "Val");
    // The transparency goes back to 0 so that the difference from the opaque picture can come from
    // the disabled look alone.
    set_static_text_item_transparency(dialog, 1, 0);
    bitmap_set_item_enabled(dialog, 1, false);
    EXPECT_FALSE(test::same_pixels(draw(1).get(), opaque.get())) << "disabled, drawn lighter";
}

// ---------- tabs

TEST_F(generic_controls, tabs_lie_overlapped_and_a_click_selects_by_the_visible_spans)
{
    add(DIALOG_TABBED_BUTTON_TAG, 1, {10, 20, 40, 300}, "");
    auto *tabs = static_cast<tabbed_button_control_data *>(get_dialog_item_extra_data(dialog, 1));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->cookie, TABBED_BUTTON_CONTROL_COOKIE);
    EXPECT_EQ(tabs->tab_overlap, DEFAULT_TAB_OVERLAP);
    EXPECT_EQ(tabs->collection_index, elements);
    // The shape is replaced by the test art because the spans below are worked out from its tab
    // width of 60.
    set_tabbed_button_control_shape(dialog, 1, art, DIALOG_ELEMENTS_TAB_SEQUENCE);
    ASSERT_EQ(tabs->bitmap_bounds.right - tabs->bitmap_bounds.left, 60) << "the fixture's tabs are 60 wide";
    set_number_of_tabs(dialog, 1, 3);
    for (int16_t i = 0; i < 3; ++i) EXPECT_FALSE(tabs->tab_info[i].enabled) << "a new count leaves tabs disabled";
    const char *names[] = {"One", "Two", "Three"};
    // Naming a tab also enables it: nothing else here does, yet the clicks below can select tabs 0
    // and 2.
    for (int16_t i = 0; i < 3; ++i) set_tab_name(dialog, 1, i, names[i]);
    set_selected_tab(dialog, 1, 1);

    // Tabs start 52 apart, so neighbours share 60 - 52 = 8 pixels, and the selected one lies in
    // front. With tab 1 selected it shows its full 52..112, tab 0 is cut at 52, and tab 2, which
    // starts at 104, shows from 112.
    const int16_t spans[3][2] = {{0, 52}, {52, 112}, {112, 164}};
    for (int16_t i = 0; i < 3; ++i) {
        int16_t left, right;
        get_visible_tab_span(tabs, i, &left, &right);
        EXPECT_EQ(left, spans[i][0]) << i;
        EXPECT_EQ(right, spans[i][1]) << i;
    }
    // The 20 is the item's left edge. Offset 108 lies in both tabs 1 and 2, and the selected tab 1
    // keeps it. Offset 50 selects tab 0, whose span then reaches 60, so 57 stays with it although
    // tab 1 held that pixel before. 163 is the last pixel of tab 2, as right edges are exclusive;
    // 200 is past the tabs and changes nothing.
    const struct {
        int16_t x, selected;
    } clicks[] = {{20 + 108, 1}, {20 + 50, 0}, {20 + 57, 0} /* in front now */, {20 + 163, 2}, {20 + 200, 2}};
    for (const auto &c : clicks) {
        EXPECT_TRUE(click(1, false, c.x));
        EXPECT_EQ(get_selected_tab(dialog, 1), c.selected) << c.x - 20;
    }
    set_tab_enabled(dialog, 1, 0, false);
    EXPECT_TRUE(click(1, false, 20 + 10)) << "a disabled tab still reports the hit";
    EXPECT_EQ(get_selected_tab(dialog, 1), 2);

    dirty_then_clean(1);
    set_tab_name(dialog, 1, 1, "Two");
    EXPECT_FALSE(dirty_then_clean(1));
    test::log_capture log;
    // With three tabs the valid indexes are 0 to 2, so 3 is refused and the selection stays.
    set_selected_tab(dialog, 1, 3);
    EXPECT_EQ(get_selected_tab(dialog, 1), 2);
    set_number_of_tabs(dialog, 1, -2);
    EXPECT_EQ(tabs->number_of_tabs, 0);
}

TEST_F(generic_controls, tabs_draw_without_names_when_they_have_no_records)
{
    add(DIALOG_TABBED_BUTTON_TAG, 1, {10, 20, 40, 300}, "");
    auto *tabs = static_cast<tabbed_button_control_data *>(get_dialog_item_extra_data(dialog, 1));
    // Writing the count straight into the record skips set_number_of_tabs, which is what makes the
    // tab records. Drawing must cope with a count that has no records behind it.
    tabs->number_of_tabs = 3; // counted, but no records: art only
    test::bitmap_pointer bare = draw(1);
    EXPECT_GT(inked(bare.get()), 0);
    // The count returns to 0 so that it agrees with the missing records before set_number_of_tabs
    // makes three real ones.
    tabs->number_of_tabs = 0;
    set_number_of_tabs(dialog, 1, 3);
    for (int16_t i = 0; i < 3; ++i) set_tab_name(dialog, 1, i, "Tab");
    EXPECT_FALSE(test::same_pixels(draw(1).get(), bare.get())) << "names over the art";
    // Without art the names are not drawn either, although the records still hold them.
    set_tabbed_button_control_shape(dialog, 1, elements, NONE);
    EXPECT_EQ(inked(draw(1).get()), 0);
}

// ---------- bitmap items

TEST_F(generic_controls, a_bitmap_item_draws_its_art_its_colour_or_nothing)
{
    add(DIALOG_BITMAP_TAG, 1, {10, 10, 60, 110}, "");
    EXPECT_EQ(inked(draw(1).get()), 0) << "a new item";
    set_dialog_bitmap_art(dialog, 1, art, test::PICTURE_SEQUENCE, 0);
    EXPECT_GT(inked(draw(1).get()), 0);
    set_bitmap_item_color(dialog, 1, nullptr);
    EXPECT_EQ(inked(draw(1).get()), 0) << "a null colour after art leaves it empty";
    const rgb_color fill = {0xFFFF, 0x8080, 0, 0};
    set_bitmap_item_color(dialog, 1, &fill);
    // The fill covers the item's bounds exactly: 50 rows from 10 to 60 and 100 columns from 10 to
    // 110.
    EXPECT_EQ(inked(draw(1).get()), 50 * 100);
}

TEST_F(generic_controls, a_cross_fade_blends_the_new_frame_over_the_old_for_thirty_ticks)
{
    // The result is the new frame's transparency, falling from invisible to opaque over the fade:
    // half-way at 15 ticks, 0 at 30.
    EXPECT_EQ(crossfade_transparency(15), 32768);
    EXPECT_EQ(crossfade_transparency(30), 0);
    control_data *item = add(DIALOG_BITMAP_TAG, 1, {10, 10, 60, 110}, "");
    // Game time is set by hand, and the fade measures its age against it, so the later steps are
    // ages 0, 15 and 31.
    game_.local_time = 1000;
    set_dialog_bitmap_art(dialog, 1, art, test::PICTURE_SEQUENCE, 0);
    set_dialog_bitmap_drawing_flags(dialog, 1,
        _draw_bitmap_respect_registration_point_flag | _draw_bitmap_crossfade_flag);
    EXPECT_FALSE(item->flags & _control_requires_idle_time_flag) << "no fade from frame 0";

    set_dialog_bitmap_art(dialog, 1, art, test::PICTURE_SEQUENCE, 0);
    // Both frames are drawn before the fade starts, as references for its two ends; once the flag
    // is set, a draw depends on the clock.
    test::bitmap_pointer old_frame = draw(1);
    set_dialog_bitmap_art(dialog, 1, art, test::PICTURE_SEQUENCE, 1);
    test::bitmap_pointer new_frame = draw(1);
    ASSERT_FALSE(test::same_pixels(old_frame.get(), new_frame.get()));
    set_dialog_bitmap_drawing_flags(dialog, 1,
        _draw_bitmap_respect_registration_point_flag | _draw_bitmap_crossfade_flag);
    EXPECT_TRUE(item->flags & _control_requires_idle_time_flag);
    EXPECT_TRUE(test::same_pixels(draw(1).get(), old_frame.get())) << "at e = 0 the old frame alone";

    // Half-way: what the old frame opaque with the new one at 32768 over it gives.
    game_.local_time = 1015;
    test::bitmap_pointer expected(new_bitmap(320, 240, 0, _32bit_encoding, 0));
    // The background must be zero, like that of the bitmap draw returns, or the pixels around the
    // picture would differ.
    zero_bitmap_pixels(expected.get());
    rectangle2d frame = {10, 10, 60, 110};
    draw_bitmap_from_sequence(expected.get(), art, test::PICTURE_SEQUENCE, NONE, 0, &frame, nullptr, nullptr, 0, 0,
        _draw_bitmap_respect_registration_point_flag, 0);
    // The rectangle is filled in again so that the second draw starts from the item's full bounds,
    // whatever the first did with the one passed by address.
    frame = {10, 10, 60, 110};
    draw_bitmap_from_sequence(expected.get(), art, test::PICTURE_SEQUENCE, NONE, 1, &frame, nullptr, nullptr, 32768, 0,
        _draw_bitmap_respect_registration_point_flag, 0);
    test::bitmap_pointer half = draw(1);
    EXPECT_TRUE(test::same_pixels(half.get(), expected.get()));
    EXPECT_FALSE(test::same_pixels(half.get(), new_frame.get()));

    game_.local_time = 1031;
    EXPECT_TRUE(test::same_pixels(draw(1).get(), new_frame.get())) << "past 30 ticks the new frame as it is";
    // The draw past the end also finishes the fade: it takes off the idle request and zeroes the
    // start time, so later draws show the new frame whatever the clock says.
    EXPECT_FALSE(item->flags & _control_requires_idle_time_flag);
    auto *data = static_cast<bitmap_extra_data *>(get_dialog_item_extra_data(dialog, 1));
    EXPECT_EQ(data->crossfade_time, 0u);
}

TEST_F(generic_controls, a_caption_sits_under_the_drawn_picture)
{
    add(DIALOG_BITMAP_TAG, 1, {10, 10, 80, 110}, "");
    set_dialog_bitmap_art(dialog, 1, art, test::PICTURE_SEQUENCE, 0);
    test::bitmap_pointer bare = draw(1);
    const rgb_color white_text = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    static const char caption[] = "Map";
    set_dialog_bitmap_caption(dialog, 1, font_tag_to_font_index(demo_font_tag(0)), &white_text, caption,
        _draw_string_center_horizontal_flag);
    test::bitmap_pointer captioned = draw(1);
    // The picture is centred: its bottom lies at the middle plus half its height; the caption is below it.
    const int16_t picture_bottom = int16_t(45 + DIALOG_BUTTON_HEIGHT / 2);
    int below = 0, above = 0;
    for (int16_t y = 0; y < 240; ++y) {
        for (int16_t x = 0; x < 320; ++x) {
            // Pixels equal in both pictures are skipped. The rest were changed by the caption, and
            // the conditional picks which of the two counters is raised.
            if (pixel(captioned.get(), x, y) == pixel(bare.get(), x, y)) continue;
            (y >= picture_bottom ? below : above)++;
        }
    }
    EXPECT_GT(below, 0);
    EXPECT_EQ(above, 0);
}

TEST_F(generic_controls, a_bitmap_item_takes_keys_only_when_it_accepts_focus)
{
    control_data *item = add(DIALOG_BITMAP_TAG, 1, {10, 10, 60, 110}, "");
    param_control_focus_verb focus = {true};
    // The verb goes straight to the control's handler, so its answer is seen without the dialog's
    // own focus handling in between. 0 refuses the focus.
    EXPECT_EQ(item->handler(_control_focus_verb, dialog, 1, &focus), 0);
    bitmap_item_accepts_focus(dialog, 1, true);
    EXPECT_NE(item->handler(_control_focus_verb, dialog, 1, &focus), 0);
}

} // namespace
} // namespace vesk
