// bitmap_dialogs_test.cpp: the z-order, the dirty model (growth through items, upward invalidation, enabling and
// showing), drawing of items and backgrounds, dialogs partly off the screen, and the hardware walk.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialogs.h"
#include "foundation/inifile.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "shell/screen.h"
#include "support/bitmap_fixtures.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Tag of the kind that most items here are made of. Its handler paints and records, so a test can
// check both the pixels and the order of drawing.
constexpr tag FILLING_KIND = make_tag("tfil");
// An inside-out rectangle, the starting value for a union. Joined with {10, 10, 50, 50} it gives
// min(0x7FFF, 10) = 10 and max(-32768, 50) = 50, so the result is that rectangle itself. An
// all-zero rectangle would drag the corner (0, 0) into every union.
constexpr rectangle2d EMPTY = {0x7FFF, 0x7FFF, -32768, -32768};
constexpr rgb_color DIALOG_GREY = {0x6000, 0x6000, 0x6000, 0};

// One draw verb received; the place in the list gives the order of drawing.
struct draw_record {
    const dialog_data *dialog;
    int16_t item_id;
    word draw_flags;
};
// One change of state as the item was told of it. A value of -1 marks the half that did not
// change.
struct state_record {
    int16_t item_id;
    boolean enabled, visible;
};
// Filled by the def proc, which has no way to reach the fixture, and emptied between tests by
// TearDown.
std::vector<draw_record> draws;
std::vector<state_record> new_states;

// The red part follows the low four bits of the id, so item 1 gets 0x1000 and item 21 gets 0x5000.
// Ids that are 16 apart share a colour and cannot be told apart by a pixel.
rgb_color item_color(int16_t item_id)
{
    return {uint16_t(0x1000 * (item_id & 15)), 0xC000, 0x2000, 0};
}

// A kind that fills its bounds with a colour of its id and records what it was asked to draw.
intptr_t filling_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    if (verb == _control_draw_verb) {
        auto *draw = static_cast<param_control_draw_verb *>(parameters);
        const control_data *control = find_control(dialog, item_id);
        rgb_color color = item_color(item_id);
        // The item's bounds are used without an offset because the bitmap handed over has the
        // dialog's top left corner at its own (0, 0).
        fill_rectangle_clipped(draw->dialog_bitmap, &color, &control->bounds, nullptr, 0, nullptr);
        draws.push_back({dialog, item_id, draw->draw_flags});
        return 0;
    }
    if (verb == _control_accept_new_state_verb) {
        auto *state = static_cast<param_control_accept_new_state_verb *>(parameters);
        // Recorded and not passed on to the default handler.
        new_states.push_back({item_id, state->enabled, state->visible});
        return 0;
    }
    return default_control_handler(verb, dialog, item_id, parameters);
}

constexpr tag IDLING_KIND = make_tag("tidl");
std::vector<int16_t> idled;

// A kind that asks for idle time and, at idle, reports a change for odd ids.
intptr_t idling_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    // The answer is taken when the item is made and becomes its idle flag; without it the idle
    // verb would not arrive.
    if (verb == _control_requires_idle_time_verb) return 1;
    if (verb == _control_idle_verb) {
        idled.push_back(item_id);
        // Odd ids report a change, so ids 1 and 3 are marked dirty and id 2 is not marked by its
        // own answer.
        return item_id & 1;
    }
    return default_control_handler(verb, dialog, item_id, parameters);
}

bool same_rectangle(const rectangle2d &a, const rectangle2d &b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

::testing::AssertionResult dirty_is(const dialog_data *dialog, rectangle2d expected)
{
    const rectangle2d &r = dialog->dirty_bounds;
    if (same_rectangle(r, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "dirty (" << r.top << ", " << r.left << ", " << r.bottom << ", " << r.right
                                         << "), expected (" << expected.top << ", " << expected.left << ", "
                                         << expected.bottom << ", " << expected.right << ")";
}

// Needs an item that exists, since the lookup is not checked.
bool item_dirty(dialog_data *dialog, int16_t item_id)
{
    return find_control(dialog, item_id)->flags & _control_dirty_flag;
}

uint32_t pixel32(const bitmap_data *bitmap, int x, int y)
{
    // Copied as bytes because a row address is a byte pointer, and reading a wider type through it
    // would depend on alignment. The bitmap must be a 32-bit one, as x is scaled by 4.
    uint32_t value;
    memcpy(&value, bitmap->row_addresses[y] + 4 * x, 4);
    return value;
}

// The 32-bit pixel the primitives write for a colour.
uint32_t pixel_of(const rgb_color &color)
{
    // A bitmap of one pixel painted by the same fill the tests compare against, so no expectation
    // depends on how colour channels are packed.
    test::bitmap_pointer one(new_bitmap(1, 1, 0, _32bit_encoding, 0));
    rectangle2d whole = {0, 0, 1, 1};
    fill_rectangle_clipped(one.get(), &color, &whole, nullptr, 0, nullptr);
    return pixel32(one.get(), 0, 0);
}

struct item_layout {
    int16_t id;
    rectangle2d bounds; // dialog-relative
};

// Fixture with both test kinds registered and a 640 x 480 bitmap to draw into. Tests build dialogs
// with open, the first one lowest, and usually call draw_clean so that the dirty marks they read
// afterwards come from the step under test. TearDown disposes whatever is still open, so a test
// that stops early leaves no dialog to the next.
class bitmap_dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        ASSERT_TRUE(register_control_handler(FILLING_KIND, filling_def_proc));
        ASSERT_TRUE(register_control_handler(IDLING_KIND, idling_def_proc));
        // Reset before and after each test, so that the test which turns on DebugControlBounds
        // does not put frames into the others.
        reset_dialog_debug_preference();
        scratch.reset(new_bitmap(640, 480, 0, _32bit_encoding, 0));
        ASSERT_NE(scratch, nullptr);
    }
    void TearDown() override
    {
        while (dialog_data *dialog = get_first_dialog()) dispose_dialog(dialog);
        draws.clear();
        new_states.clear();
        idled.clear();
        reset_dialog_debug_preference();
    }

    // A dialog of plain grey, holding the items in the order given (the first drawn first).
    dialog_data *open(rectangle2d bounds, std::vector<item_layout> items, uint32_t flags = 0)
    {
        // Made without a definition and so with empty bounds; move_dialog gives it its place
        // before the items are added.
        dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE,
            flags | _dialog_has_no_background_flag);
        if (!dialog) return nullptr;
        move_dialog(dialog, &bounds);
        // Added in reverse because a new item goes to the head of the list and the head is drawn
        // first. For {1, 2, 3} the calls add 3, 2, 1 and the list ends as 1, 2, 3.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            new_unpressed_control(dialog, FILLING_KIND, it->id, &it->bounds, "");
        }
        set_dialog_background_color(dialog, &DIALOG_GREY);
        return dialog;
    }
    // Drawn and so clean, into a bitmap of nobody's.
    void draw_clean()
    {
        // Draws every open dialog, hidden or not, which clears its dirty area and its items' dirty
        // flags. The draw records are then dropped, but new_states is kept, so a test that counts
        // state changes must clear that itself.
        for (dialog_data *dialog = get_first_dialog(); dialog; dialog = dialog->next) {
            draw_dialog_into_bitmap(scratch.get(), dialog);
        }
        draws.clear();
    }

    test::registered_control_kinds kinds;
    test::bitmap_pointer scratch;
};

// The area grows in two ways. Within a dialog, an item that is touched adds its whole bounds,
// which may touch further items, until none is left to add. Between dialogs, the grown area is
// handed to the next one up and clipped to its bounds.
TEST_F(bitmap_dialogs, an_area_under_three_dialogs_grows_through_their_items_to_a_fixpoint)
{
    // A: item 1 is hit by the rectangle; item 2 touches only item 1, item 3 touches neither.
    dialog_data *a = open({0, 0, 200, 200}, {{1, {110, 110, 150, 150}}, {2, {140, 20, 160, 115}}, {3, {0, 0, 10, 10}}});
    // B at (50, 50): item 11 lies over the rectangle; item 12 overlaps item 2 of A only in screen terms (no effect).
    dialog_data *b = open({50, 50, 250, 250}, {{11, {65, 65, 90, 90}}, {12, {100, 0, 110, 10}}});
    // C at (100, 100): item 21 is reached only through the rectangle grown in A and B.
    dialog_data *c = open({100, 100, 300, 300}, {{21, {50, 0, 60, 30}}, {22, {150, 150, 190, 190}}});
    draw_clean();

    // In screen terms. Dialog A sits at the screen's origin, so for its items the two systems
    // agree.
    rectangle2d hit = {120, 120, 130, 130};
    invalidate_dialog_rectangle(&hit);

    // A: the rectangle catches 1 (110..150), which catches 2 (rows 140..160, columns 20..115).
    EXPECT_TRUE(dirty_is(a, {110, 20, 160, 150}));
    EXPECT_TRUE(item_dirty(a, 1) && item_dirty(a, 2));
    EXPECT_FALSE(item_dirty(a, 3));
    // B is given A's grown area; it catches 11 (screen 115..140) and 12 (screen rows 150..160, columns 50..60).
    EXPECT_TRUE(dirty_is(b, {110, 50, 160, 150}));
    EXPECT_TRUE(item_dirty(b, 11) && item_dirty(b, 12));
    // C: the area clipped to C, catching 21 (screen rows 150..160, columns 100..130); 22 stays clean.
    EXPECT_TRUE(dirty_is(c, {110, 100, 160, 150}));
    EXPECT_TRUE(item_dirty(c, 21));
    EXPECT_FALSE(item_dirty(c, 22));

    // Drawing consumes it: each dirty item once, bottom dialog first.
    render_dialogs(scratch.get());
    std::vector<int16_t> drawn;
    for (const draw_record &d : draws) drawn.push_back(d.item_id);
    // Items 3 and 22 were never reached and do not appear. The three dialogs are then clean again,
    // so another render would draw nothing.
    EXPECT_EQ(drawn, (std::vector<int16_t>{1, 2, 11, 12, 21}));
    EXPECT_TRUE(dirty_is(a, EMPTY) && dirty_is(b, EMPTY) && dirty_is(c, EMPTY));
}

TEST_F(bitmap_dialogs, a_dirty_item_redraws_its_dialog_and_those_above_it_not_those_below)
{
    dialog_data *a = open({0, 0, 200, 200}, {{1, {0, 0, 200, 200}}});
    dialog_data *b = open({50, 50, 150, 150}, {{11, {10, 10, 20, 20}}, {12, {80, 80, 90, 90}}});
    dialog_data *c = open({140, 140, 300, 300}, {{21, {0, 0, 5, 5}}, {22, {100, 100, 110, 110}}});
    draw_clean();

    // One dirty item marks the whole of its dialog, because the background is drawn again under
    // everything. That is why item 12 is dirty too, though it lies far from item 11.
    set_dialog_item_dirty(b, 11);
    EXPECT_TRUE(dirty_is(a, EMPTY));
    EXPECT_FALSE(item_dirty(a, 1));
    EXPECT_TRUE(dirty_is(b, {50, 50, 150, 150}));
    EXPECT_TRUE(item_dirty(b, 11) && item_dirty(b, 12));
    EXPECT_TRUE(b->private_flags & _dialog_has_dirty_background_controls_flag);
    // C holds B's corner (140..150) and item 21 within it, grown to 21's bounds.
    EXPECT_TRUE(dirty_is(c, {140, 140, 150, 150}));
    EXPECT_TRUE(item_dirty(c, 21));
    // Item 22 starts at 140 + 100 = 240 on the screen, well past the corner shared with B.
    EXPECT_FALSE(item_dirty(c, 22));
}

TEST_F(bitmap_dialogs, a_hidden_dialog_only_flags_its_item_and_is_drawn_whole_when_shown)
{
    dialog_data *b = open({50, 50, 150, 150}, {{11, {10, 10, 20, 20}}, {12, {80, 80, 90, 90}}});
    // Placed over B on purpose, so that a change carried upward would show here.
    dialog_data *c = open({60, 60, 300, 300}, {{21, {0, 0, 40, 40}}});
    draw_clean();
    set_dialog_visible(b, false);

    set_dialog_item_dirty(b, 11);
    EXPECT_TRUE(item_dirty(b, 11));
    EXPECT_TRUE(dirty_is(b, EMPTY));
    EXPECT_TRUE(dirty_is(c, EMPTY)) << "nothing is carried up from a hidden dialog";
    rectangle2d dirty;
    boolean erase;
    EXPECT_FALSE(dialogs_are_dirty(&dirty, &erase));

    // Showing marks the full bounds, so the change made while hidden needs no memory of its own
    // beyond the item's flag.
    set_dialog_visible(b, true);
    EXPECT_TRUE(dirty_is(b, {50, 50, 150, 150}));
    render_dialogs(scratch.get());
    std::vector<int16_t> drawn;
    for (const draw_record &d : draws) drawn.push_back(d.item_id);
    // Item 21 is drawn as well, since it covers 60 to 100 on the screen and lies in the area B now
    // redraws.
    EXPECT_EQ(drawn, (std::vector<int16_t>{11, 12, 21}));
}

TEST_F(bitmap_dialogs, hiding_a_dialog_leaves_the_area_it_covered_as_it_was)
{
    dialog_data *a = open({0, 0, 200, 200}, {{1, {0, 0, 200, 200}}});
    dialog_data *b = open({50, 50, 150, 150}, {});
    draw_clean();
    // Unlike disposing, hiding does not mark the dialogs below. A caller that needs the uncovered
    // area redrawn must invalidate it.
    set_dialog_visible(b, false);
    EXPECT_TRUE(dirty_is(a, EMPTY));
    rectangle2d moved = {60, 60, 160, 160};
    set_dialog_visible(b, true);
    // Showing has just made dialogs dirty, and this clears them so that the marks read next come
    // from the move alone.
    draw_clean();
    move_dialog(b, &moved);
    EXPECT_TRUE(dirty_is(a, EMPTY)) << "the area B left is not redrawn";
    EXPECT_TRUE(dirty_is(b, moved));
}

TEST_F(bitmap_dialogs, dialogs_are_dirty_counts_visible_changes_transparent_dialogs_and_the_black_backdrop)
{
    const struct {
        const char *name;
        uint32_t flags;
        bool hidden;
        boolean dirty;
        boolean erase;
    } cases[] = {
        {"a plain clean dialog", 0, false, false, false},
        {"a transparent dialog, every frame", _dialog_is_transparent_flag, false, true, false},
        {"a hidden transparent dialog", _dialog_is_transparent_flag, true, false, false},
        {"a black backdrop", _dialog_draws_black_backdrop_flag, false, false, true},
        {"a hidden black backdrop", _dialog_draws_black_backdrop_flag, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialog_data *dialog = open({10, 10, 50, 50}, {{1, {0, 0, 5, 5}}}, c.flags);
        if (c.hidden) set_dialog_visible(dialog, false);
        // Rendered and asked several times because one frame would not tell a transparent dialog,
        // dirty again straight after drawing, from a plain one that was merely new.
        for (int frame = 0; frame < 3; ++frame) {
            render_dialogs(scratch.get());
            rectangle2d dirty;
            boolean erase;
            EXPECT_EQ(dialogs_are_dirty(&dirty, &erase), c.dirty) << "frame " << frame;
            // The answer about erasing is separate from the one about being dirty: a visible black
            // backdrop asks for the erase even when nothing changed.
            EXPECT_EQ(erase, c.erase);
        }
        dispose_dialog(dialog);
    }
    // The rectangle is the union of the changed ones.
    open({10, 10, 50, 50}, {});
    open({100, 200, 120, 260}, {});
    rectangle2d dirty;
    boolean erase;
    EXPECT_TRUE(dialogs_are_dirty(&dirty, &erase));
    // Both dialogs are dirty from being made. The union takes the smallest top and left, 10 and
    // 10, and the largest bottom and right, 120 and 260, so it also covers ground that belongs to
    // neither.
    EXPECT_TRUE(same_rectangle(dirty, {10, 10, 120, 260}));
    render_dialogs(scratch.get());
    EXPECT_FALSE(dialogs_are_dirty(&dirty, &erase));
    // With nothing dirty the rectangle is still written, as the inside-out one. A caller must look
    // at the answer before using it.
    EXPECT_TRUE(same_rectangle(dirty, EMPTY));
}

TEST_F(bitmap_dialogs, a_background_transparency_of_ffff_draws_the_items_over_what_lies_below)
{
    const struct {
        fixed_fraction background_transparency;
        bool background_drawn;
    } cases[] = {{0, true}, {DIALOG_BACKGROUND_NOT_DRAWN, false}};
    const rgb_color below = {0x0000, 0x0000, 0xFFFF, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.background_transparency);
        rectangle2d whole = {0, 0, scratch->height, scratch->width};
        // The bitmap is painted blue first, so a background that is left out shows as blue and not
        // as remains of the previous case.
        fill_rectangle_clipped(scratch.get(), &below, &whole, nullptr, 0, nullptr);
        dialog_data *dialog = open({100, 100, 200, 200}, {{1, {10, 10, 20, 20}}});
        set_dialog_background_transparency(dialog, c.background_transparency);
        set_dialog_item_dirty(dialog, 1);
        render_dialogs(scratch.get());
        // The point (150, 150) is inside the dialog but outside its item, so it shows the
        // background alone. The item covers 110 to 120 on the screen and is drawn in both cases.
        EXPECT_EQ(pixel32(scratch.get(), 150, 150), pixel_of(c.background_drawn ? DIALOG_GREY : below));
        EXPECT_EQ(pixel32(scratch.get(), 115, 115), pixel_of(item_color(1)));
        EXPECT_EQ(pixel32(scratch.get(), 99, 99), pixel_of(below)) << "outside the dialog";
        dispose_dialog(dialog);
    }
}

TEST_F(bitmap_dialogs, the_bottom_flag_puts_a_new_dialog_first_and_it_is_drawn_first)
{
    dialog_data *a = open({0, 0, 50, 50}, {{1, {0, 0, 5, 5}}});
    dialog_data *b = open({0, 0, 50, 50}, {{2, {0, 0, 5, 5}}});
    // Without the flag a new dialog goes to the end of the list, above the others; with it, to the
    // head, so both neighbours' links must be set right.
    dialog_data *bottom = open({0, 0, 50, 50}, {{3, {0, 0, 5, 5}}}, _dialog_bottom_zorder_flag);
    EXPECT_EQ(get_first_dialog(), bottom);
    EXPECT_EQ(bottom->next, a);
    EXPECT_EQ(a->prev, bottom);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(bottom->prev, nullptr);
    render_dialogs(scratch.get());
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].dialog, bottom);
    EXPECT_EQ(draws[1].dialog, a);
    EXPECT_EQ(draws[2].dialog, b);
}

TEST_F(bitmap_dialogs, disposing_redraws_the_area_in_the_remaining_dialogs)
{
    dialog_data *a = open({0, 0, 200, 200}, {{1, {0, 0, 20, 20}}, {2, {60, 60, 70, 70}}});
    dialog_data *b = open({50, 50, 100, 100}, {});
    draw_clean();
    // The bounds of the disposed dialog become dirty in what remains. Item 2 at 60 to 70 lies in
    // them, while item 1 ends at 20 and stays clean.
    dispose_dialog(b);
    EXPECT_TRUE(dirty_is(a, {50, 50, 100, 100}));
    EXPECT_TRUE(item_dirty(a, 2));
    EXPECT_FALSE(item_dirty(a, 1));
    EXPECT_EQ(get_first_dialog(), a);
    EXPECT_EQ(a->next, nullptr);
}

TEST_F(bitmap_dialogs, the_focused_item_is_drawn_after_all_others_with_the_focused_flag)
{
    dialog_data *dialog = open({0, 0, 100, 100}, {{1, {0, 0, 10, 10}}, {2, {20, 0, 30, 10}}, {3, {40, 0, 50, 10}}});
    // Written straight into the record, so no focus verb is sent and the records show drawing
    // alone.
    dialog->text_target_item = 2;
    render_dialogs(scratch.get());
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].item_id, 1);
    EXPECT_EQ(draws[1].item_id, 3);
    // Item 2 moves from its place in the list to the very end, so what it draws for the focus
    // cannot be covered by a later item.
    EXPECT_EQ(draws[2].item_id, 2);
    EXPECT_EQ(draws[2].draw_flags, _control_focused_draw_flag);
    EXPECT_EQ(draws[0].draw_flags, 0);
}

TEST_F(bitmap_dialogs, enabling_and_showing_change_the_flag_once_and_end_a_press_on_the_item)
{
    dialog_data *dialog = open({0, 0, 100, 100}, {{1, {0, 0, 10, 10}}, {2, {20, 20, 30, 30}}});
    draw_clean();
    // Setting the state an item already has sends no verb and marks nothing, so it can be called
    // on every frame without causing a redraw.
    bitmap_set_item_enabled(dialog, 1, true);
    EXPECT_TRUE(new_states.empty()) << "already enabled";
    EXPECT_TRUE(dirty_is(dialog, EMPTY));

    control_data *one = find_control(dialog, 1);
    // Builds by hand the state of a press in progress: pointer over the item, item clicked, a
    // delay running and the item shown as pressed. All four must be cleared together, or a later
    // release could still act on a disabled item.
    dialog->item_inside = 1;
    dialog->item_clicked = 1;
    dialog->delay = 3;
    one->state = _control_pressed;
    bitmap_set_item_enabled(dialog, 1, false);
    EXPECT_FALSE(bitmap_get_item_enabled(dialog, 1));
    EXPECT_EQ(dialog->item_inside, NONE);
    EXPECT_EQ(dialog->item_clicked, NONE);
    EXPECT_EQ(dialog->delay, 0);
    EXPECT_EQ(one->state, _control_unpressed);
    ASSERT_EQ(new_states.size(), 1u);
    EXPECT_EQ(new_states[0].enabled, 0);
    EXPECT_EQ(new_states[0].visible, -1);
    // A change of enabling redraws the whole dialog, where hiding an item without the focus marks
    // its rectangle alone.
    EXPECT_TRUE(dirty_is(dialog, {0, 0, 100, 100}));

    // Hiding an item without the focus redraws only its rectangle.
    draw_clean();
    // draw_clean does not empty this list, and the next checks count from zero.
    new_states.clear();
    bitmap_set_item_visible(dialog, 2, false);
    EXPECT_FALSE(bitmap_get_item_visible(dialog, 2));
    ASSERT_EQ(new_states.size(), 1u);
    EXPECT_EQ(new_states[0].enabled, -1);
    EXPECT_EQ(new_states[0].visible, 0);
    EXPECT_TRUE(dirty_is(dialog, {20, 20, 30, 30}));
    // With the focus, the whole dialog.
    draw_clean();
    dialog->text_target_item = 2;
    bitmap_set_item_visible(dialog, 2, true);
    EXPECT_TRUE(dirty_is(dialog, {0, 0, 100, 100}));
    EXPECT_EQ(dialog->text_target_item, 2) << "the focus is not moved";

    test::log_capture log;
    // An item that does not exist gives a warning in the log, and the call returns.
    bitmap_set_item_enabled(dialog, 9, true);
    EXPECT_TRUE(log.contains("vwarn: Item 9 doesn't exist - 0"));
}

TEST_F(bitmap_dialogs, item_bounds_redraw_the_old_and_new_places)
{
    dialog_data *dialog = open({100, 100, 300, 300}, {{1, {0, 0, 10, 10}}, {2, {50, 50, 60, 60}}});
    draw_clean();
    // The first number moves the item across and the second down: {0, 0, 10, 10} becomes top 40,
    // left 30, bottom 50, right 40, relative to the dialog.
    offset_dialog_item(dialog, 1, 30, 40);
    rectangle2d bounds;
    get_dialog_item_bounds(dialog, 1, &bounds);
    EXPECT_TRUE(same_rectangle(bounds, {40, 30, 50, 40}));
    EXPECT_TRUE(find_control(dialog, 1)->flags & _control_has_hardcoded_modifications_flag);
    // Old (100..110) and new (140..150, 130..140) in screen terms.
    EXPECT_TRUE(dirty_is(dialog, {100, 100, 150, 140}));
    // Item 2 starts at 150 on the screen, exactly where the dirty area ends. Bottom and right
    // edges lie outside a rectangle, so the two do not overlap.
    EXPECT_FALSE(item_dirty(dialog, 2));

    test::log_capture log;
    set_dialog_item_bounds(dialog, 7, &bounds);
    EXPECT_TRUE(log.contains("assert: control"));
}

TEST_F(bitmap_dialogs, items_are_removed_moved_to_the_front_and_shortened_by_id)
{
    // Item 0 stands last although its id is the lowest, so that order in the list and order of ids
    // can be told apart.
    dialog_data *dialog = open({0, 0, 100, 100},
        {{1, {0, 0, 1, 1}}, {2, {0, 0, 1, 1}}, {3, {0, 0, 1, 1}}, {0, {0, 0, 1, 1}}});
    auto ids = [&] {
        std::vector<int16_t> list;
        for (control_data *c = get_first_dialog_control(dialog); c; c = c->next) list.push_back(c->item_id);
        return list;
    };
    // Front means the end of the list, since that item is drawn last and so on top. An unknown id,
    // tried next, leaves the order alone.
    make_control_frontmost(dialog, 1);
    EXPECT_EQ(ids(), (std::vector<int16_t>{2, 3, 0, 1}));
    make_control_frontmost(dialog, 9);
    EXPECT_EQ(ids(), (std::vector<int16_t>{2, 3, 0, 1}));
    delete_control(dialog, 3);
    EXPECT_EQ(ids(), (std::vector<int16_t>{2, 0, 1}));
    draw_clean();
    // Removes the items whose id is above 1, whatever their place. From 2, 0, 1 that drops the
    // first in the list; keeping a number of items by position would give another result.
    shorten_ditl(dialog, 1);
    EXPECT_EQ(ids(), (std::vector<int16_t>{0, 1}));
    EXPECT_TRUE(dirty_is(dialog, {0, 0, 100, 100}));
    EXPECT_EQ(get_dialog_item_count(dialog), 2);
    EXPECT_EQ(get_bitmap_item_tag(dialog, 0), int32_t(FILLING_KIND));
    EXPECT_EQ(get_bitmap_item_tag(dialog, 3), -1);
}

// The screen inside a larger block: canary rows above and below, and canary bytes past each row's end.
struct canary_screen {
    // Four bytes a pixel for 320 pixels plus 16 spare bytes make 1296 bytes a row.
    static constexpr int16_t WIDTH = 320, HEIGHT = 200, PADDING = 16, CANARY_ROWS = 4;
    static constexpr byte CANARY = 0xA5;
    static constexpr int16_t BYTES_PER_ROW = 4 * WIDTH + PADDING;
    // 200 rows of screen and 4 canary rows on either side, 208 in all, filled with the canary
    // before the screen is laid out inside.
    std::vector<byte> block = std::vector<byte>(size_t(BYTES_PER_ROW) * (HEIGHT + 2 * CANARY_ROWS), CANARY);
    test::test_bitmap screen{size_t(HEIGHT)};

    canary_screen()
    {
        bitmap_data *bitmap = &screen.bitmap;
        // The screen begins after four canary rows, at byte 4 * 1296 = 5184. The stride includes
        // the spare bytes, so the end of each row can be watched as well.
        initialize_bitmap_data_lite(bitmap, block.data() + size_t(BYTES_PER_ROW) * CANARY_ROWS, WIDTH, HEIGHT,
            BYTES_PER_ROW, _32bit_encoding);
        bitmap->flags = 0;
        precalculate_bitmap_row_addresses(bitmap, int64_t(BYTES_PER_ROW) * HEIGHT);
        // Clears the 1280 bytes of pixels in each row and leaves the 16 after them, which must go
        // on holding the canary.
        for (int16_t y = 0; y < HEIGHT; ++y) memset(bitmap->row_addresses[y], 0, size_t(4 * WIDTH));
    }
    // Every byte outside the screen's pixels still holds the canary.
    bool canaries_intact() const
    {
        for (size_t i = 0; i < block.size(); ++i) {
            // Splits an offset into row and column of the block. Byte 6464 is row 4, column 1280:
            // a screen row, but just past its last pixel, so it must be the canary.
            size_t row = i / size_t(BYTES_PER_ROW), column = i % size_t(BYTES_PER_ROW);
            bool inside = row >= size_t(CANARY_ROWS) && row < size_t(CANARY_ROWS + HEIGHT) && column < 4u * WIDTH;
            if (!inside && block[i] != CANARY) return false;
        }
        return true;
    }
};

TEST_F(bitmap_dialogs, dialogs_partly_off_the_screen_are_drawn_clipped_to_it)
{
    const struct {
        const char *name;
        rectangle2d bounds;
        point2d inside; // a screen pixel the dialog covers
    } cases[] = {
        {"at (-50, -30)", {-30, -50, 70, 150}, {10, 10}},
        {"larger than the screen", {-10, -10, 210, 330}, {319, 199}},
        {"past the bottom right", {150, 250, 260, 400}, {300, 190}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen for each case, so a damaged byte is charged to the right bounds and
        // untouched pixels are zero.
        canary_screen canary;
        // The item straddles the screen's edge.
        dialog_data *dialog = open(c.bounds, {{1, {0, 0, 60, 90}}, {2, {90, 100, 230, 400}}});
        render_dialogs(&canary.screen.bitmap);
        EXPECT_TRUE(canary.canaries_intact());
        EXPECT_NE(pixel32(&canary.screen.bitmap, c.inside.x, c.inside.y), 0u) << "drawn where it lies on the screen";
        // A later change is copied over the dirty part alone.
        set_dialog_item_dirty(dialog, 1);
        // The second pass redraws after a change to one item, so clipping is tested on this path
        // as well as on the first full drawing.
        render_dialogs(&canary.screen.bitmap);
        EXPECT_TRUE(canary.canaries_intact());
        dispose_dialog(dialog);
    }
}

TEST_F(bitmap_dialogs, a_dialog_on_the_screen_is_drawn_in_place)
{
    canary_screen canary;
    open({20, 30, 120, 130}, {{1, {10, 10, 20, 20}}});
    render_dialogs(&canary.screen.bitmap);
    EXPECT_TRUE(canary.canaries_intact());
    // The item's screen place is the dialog's corner plus its own bounds: columns 30 + 10 to 30 +
    // 20 and rows 20 + 10 to 20 + 20, so (45, 35) is its middle.
    EXPECT_EQ(pixel32(&canary.screen.bitmap, 45, 35), pixel_of(item_color(1)));
    EXPECT_EQ(pixel32(&canary.screen.bitmap, 100, 100), pixel_of(DIALOG_GREY));
    // Column 130 is the dialog's right edge and the first column outside it; row 120 below is the
    // same for the bottom.
    EXPECT_EQ(pixel32(&canary.screen.bitmap, 130, 100), 0u) << "right of the dialog";
    EXPECT_EQ(pixel32(&canary.screen.bitmap, 100, 120), 0u) << "below the dialog";
}

TEST_F(bitmap_dialogs, the_rasterize_walk_gives_the_dialogs_holding_their_own_bitmap_bottom_up)
{
    dialog_data *a = open({0, 0, 40, 40}, {});
    dialog_data *b = open({10, 20, 50, 60}, {});
    dialog_data *c = open({30, 40, 70, 80}, {});
    // Only these two dialogs are given a bitmap of their own. B is left without one, to be passed
    // over by the walk.
    ASSERT_TRUE(draw_dialog_into_internal_bitmap(a, _32bit_encoding));
    ASSERT_TRUE(draw_dialog_into_internal_bitmap(c, _32bit_encoding));
    set_dialog_visible(c, false);

    // A zeroed record starts the walk at the bottom dialog. The same record must be passed to
    // every call, as it holds the place reached.
    dialog_rasterization_data walk = {};
    std::vector<dialog_data *> given;
    while (get_dialog_to_rasterize(&walk)) {
        given.push_back(walk.dialog);
        EXPECT_EQ(walk.bitmap, walk.dialog->internal_bitmap);
        EXPECT_EQ(walk.origin.x, walk.dialog->bounds.left);
        EXPECT_EQ(walk.origin.y, walk.dialog->bounds.top);
        EXPECT_EQ(walk.transparency, 0);
        // Leaves the test if the walk fails to end, where the loop would otherwise run on forever.
        ASSERT_LE(given.size(), 3u);
    }
    EXPECT_EQ(given, (std::vector<dialog_data *>{a, c})) << "hidden ones too; B has no bitmap";
    EXPECT_EQ(b->internal_bitmap, nullptr);

    // A new size drops the bitmap.
    rectangle2d wider = {0, 0, 40, 50};
    // From 40 x 40 to 40 x 50, so the old bitmap no longer fits the dialog.
    move_dialog(a, &wider);
    EXPECT_EQ(a->internal_bitmap, nullptr);
}

TEST_F(bitmap_dialogs, an_empty_dialog_and_one_left_open_at_the_end)
{
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, 5, _dialog_is_initially_invisible_flag);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(same_rectangle(dialog->bounds, {0, 0, 0, 0}));
    EXPECT_EQ(dialog->cookie, DIALOG_COOKIE);
    EXPECT_EQ(dialog->slept_ticks, 5);
    EXPECT_FALSE(dialog->private_flags & _dialog_is_visible_flag);
    EXPECT_EQ(dialog->background_transparency, 0);
    dialog_data *second = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, 0);
    EXPECT_NE(second->serial, dialog->serial);
    EXPECT_TRUE(dialog_is_open(dialog, dialog->serial));
    // Both the pointer and the serial must match. A caller that keeps the two can thus tell its
    // dialog from another one that later gets the same address.
    EXPECT_FALSE(dialog_is_open(dialog, second->serial));

    test::log_capture log;
    rectangle2d bounds = {1, 2, 3, 4};
    // The four different numbers show the order in the message: top 1, left 2, bottom 3, right 4
    // are logged as left, top, right, bottom.
    move_dialog(second, &bounds);
    close_all_dialogs();
    char expected[160];
    snprintf(expected, sizeof expected, "vpause: dialog @%p is still open so i'm closing it!!!!!!! (#2,#1,#4,#3)",
        static_cast<void *>(second));
    EXPECT_TRUE(log.contains(expected)) << log.text();
    EXPECT_EQ(get_first_dialog(), dialog) << "left open";
}

TEST_F(bitmap_dialogs, debug_control_bounds_frames_items_red_when_made_in_code_green_otherwise_halved_when_hidden)
{
    // The preferences file is read from a relative path, so the test works in a folder of its own
    // and touches no real settings.
    test::temporary_working_folder folder;
    ASSERT_EQ(mkdir("preferences", 0755), 0);
    test::write_file("preferences/poweruser.txt", "[UI]\nDebugControlBounds=1\n");
    inifile_load();
    dialog_data *dialog = open({0, 0, 100, 100}, {{1, {10, 10, 20, 20}}, {2, {30, 30, 40, 40}}, {3, {50, 50, 60, 60}}});
    // Every item made by open carries the mark of being made in code. Taking it off item 2 makes
    // that one look as if it came from a definition.
    find_control(dialog, 2)->flags &= word(~_control_has_hardcoded_modifications_flag);
    bitmap_set_item_visible(dialog, 3, false);
    // Must come between loading the preferences and freeing them, since the frames depend on the
    // setting.
    render_dialogs(scratch.get());
    inifile_free();

    // The points lie on the frames' outermost pixels: the first corner of item 1, the last pixel
    // of item 2 at 40 - 1 = 39, and the lower left of item 3. Its hidden state halves 0xFFFF to
    // 0x7FFF.
    const struct {
        int16_t x, y;
        rgb_color frame;
    } cases[] = {
        {10, 10, {0xFFFF, 0, 0, 0}},
        {39, 39, {0, 0xFFFF, 0, 0}},
        {50, 59, {0x7FFF, 0, 0, 0}},
    };
    for (const auto &c : cases) EXPECT_EQ(pixel32(scratch.get(), c.x, c.y), pixel_of(c.frame)) << c.x;
    EXPECT_EQ(pixel32(scratch.get(), 15, 15), pixel_of(item_color(1))) << "inside the frame";
    EXPECT_EQ(pixel32(scratch.get(), 55, 55), pixel_of(DIALOG_GREY)) << "a hidden item is not drawn";
}

TEST_F(bitmap_dialogs, centred_dialogs_follow_the_screen_every_frame_by_their_flags)
{
    // The screen's record is global, so it is saved whole and put back after the loop.
    active_color_environment saved_screen = active_screen;
    active_screen.screen_initialized = true;
    active_screen.width = 640;
    active_screen.height = 480;
    // For both directions, left is (640 - 200) / 2 = 220 and top is (480 - 100) / 2 = 190. With
    // one flag the other coordinate stays where the dialog was placed, at top 10 or left 20.
    const struct {
        const char *name;
        uint32_t flags;
        rectangle2d centred; // a 200 x 100 dialog placed at (10, 20)
    } cases[] = {
        {"both", _dialog_is_centered_flag, {190, 220, 290, 420}},
        {"horizontally", _dialog_is_hcentered_flag, {10, 220, 110, 420}},
        {"vertically", _dialog_is_vcentered_flag, {190, 20, 290, 220}},
        {"both by the two flags", _dialog_is_hcentered_flag | _dialog_is_vcentered_flag, {190, 220, 290, 420}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fills the screen to catch what the move invalidates below, while its one item sits in
        // the far corner and cannot make that area grow.
        dialog_data *below = open({0, 0, 480, 640}, {{1, {400, 600, 410, 610}}});
        dialog_data *dialog = open({10, 20, 110, 220}, {}, c.flags);
        draw_clean();
        idle_dialogs();
        EXPECT_TRUE(same_rectangle(dialog->bounds, c.centred));
        EXPECT_TRUE(dirty_is(dialog, c.centred));
        EXPECT_TRUE(dirty_is(below, {10, 20, 110, 220})) << "the old place is redrawn below";
        draw_clean();
        idle_dialogs();
        EXPECT_TRUE(dirty_is(dialog, EMPTY)) << "in place, nothing to redraw";
        active_screen.width = 800;
        idle_dialogs();
        // A wider screen moves the dialog to (800 - 200) / 2 = 300, unless it is centred only
        // vertically, when its left edge stays at 20.
        EXPECT_EQ(dialog->bounds.left, c.flags == _dialog_is_vcentered_flag ? 20 : 300);
        dispose_dialog(dialog);
        dispose_dialog(below);
        active_screen.width = 640;
    }
    active_screen = saved_screen;
}

TEST_F(bitmap_dialogs, idle_time_goes_to_every_item_that_asks_and_a_change_marks_it_dirty)
{
    dialog_data *a = open({0, 0, 100, 100}, {});
    dialog_data *b = open({0, 200, 100, 300}, {});
    const rectangle2d item = {0, 0, 10, 10};
    // Item 2 is added before item 1 because a new item goes to the head of the list. The walk then
    // meets 1 first.
    new_unpressed_control(a, IDLING_KIND, 2, &item, "");
    new_unpressed_control(a, IDLING_KIND, 1, &item, "");
    new_unpressed_control(b, IDLING_KIND, 3, &item, "");
    new_unpressed_control(b, FILLING_KIND, 4, &item, "");
    bitmap_set_item_enabled(a, 1, false);
    // Disabling item 1 has just marked its dialog dirty. Cleaning here makes the later marks the
    // work of idling alone.
    draw_clean();
    set_dialog_visible(b, false);

    idle_dialogs();
    EXPECT_EQ(idled, (std::vector<int16_t>{1, 2, 3})) << "bottom dialog first, disabled items and hidden dialogs too";
    EXPECT_TRUE(item_dirty(a, 1));
    EXPECT_TRUE(dirty_is(a, {0, 0, 100, 100}));
    EXPECT_TRUE(item_dirty(b, 3));
    EXPECT_FALSE(item_dirty(b, 4));
    EXPECT_TRUE(dirty_is(b, EMPTY)) << "hidden: the flags alone";
}

TEST_F(bitmap_dialogs, a_wrong_cookie_is_logged_and_the_record_left_alone)
{
    dialog_data *dialog = open({0, 0, 10, 10}, {});
    dialog->cookie = 0;
    test::log_capture log;
    rectangle2d bounds;
    get_dialog_bounds(dialog, &bounds);
    EXPECT_TRUE(log.contains("assert: dialog->cookie== DIALOG_COOKIE"));
    EXPECT_EQ(dialog->cookie, 0);
    // Put back so that TearDown can dispose the dialog as a valid one.
    dialog->cookie = DIALOG_COOKIE;
}

} // namespace
} // namespace vesk
