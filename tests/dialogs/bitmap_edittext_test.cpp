// bitmap_edittext_test.cpp: the edit text engine: its limits, the key table, typing's checks and the drawing of the
// selection, on a fixed-width interface font written by the content writer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "content/font_writer.h"
#include "dialogs/bitmap_edittext.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/keyboard.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "support/bitmap_fixtures.h"
#include "support/field_font_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using test::ADVANCE;

// Owns the edit fields a test creates. field() makes and registers one, the test drives it with
// synthetic key actions or draws it into a cleared bitmap, and the helpers below read back its
// text and selection. TearDown then disposes of the fields, so a test must not dispose of one
// itself.
class edit_fixture : public test::field_font_fixture {
protected:
    void TearDown() override
    {
        // The fields go first, while whatever the base fixture set up is still in place; its own
        // TearDown runs last.
        for (edittext_data *edit : edits_) dispose_edittext(edit);
        field_font_fixture::TearDown();
    }

    // A field 100 wide, holding text with the selection given.
    edittext_data *field(const char *text, int16_t first = 0, int16_t last = 0, word flags = 0, int16_t width = 100)
    {
        // The rectangle is top, left, bottom, right, so width becomes the right edge and the field
        // is 16 rows high.
        edittext_data *edit = new_edittext({0, 0, 16, width}, flags);
        edits_.push_back(edit);
        // Text goes in before the selection because a selection is clamped to the text's length.
        // Set the other way round, a range such as 1..2 on a still empty field would collapse to
        // 0..0.
        set_edittext_string(edit, text);
        select_edit_text_range(edit, first, last);
        return edit;
    }

    std::vector<edittext_data *> edits_;
};

// Builds a key press with every other field zero. A key that types nothing keeps NONE as its
// character. The key code and the character are independent, which lets one test send the X key
// with the character 'i'.
action_data key(int16_t key_code, int16_t character = int16_t(NONE), bool shift = false, bool control = false)
{
    action_data action = {};
    action.key_code = key_code;
    action.ascii_code = character;
    if (shift) set_action_flag(&action, _shift_down_bit);
    if (control) set_action_flag(&action, _control_down_bit);
    return action;
}

std::string text_of(edittext_data *edit)
{
    // One byte more than the longest text, so a full field is read back whole with its terminator.
    char buffer[MAXIMUM_EDITTEXT_LENGTH + 1];
    get_edittext_string(edit, buffer, sizeof(buffer));
    return buffer;
}

std::pair<int, int> selection_of(edittext_data *edit)
{
    // Both start at -1, which no valid selection holds, so a call that writes nothing fails the
    // comparison instead of passing as 0..0.
    int first = -1, last = -1;
    get_edit_text_selection_range(edit, &first, &last);
    return {first, last};
}

// Checks the ordering an edit must preserve: 0 <= first <= last <= text length <= maximum length.
void expect_invariant(edittext_data *edit)
{
    auto [first, last] = selection_of(edit);
    int length = int(strlen(edit->string));
    EXPECT_LE(0, first);
    EXPECT_LE(first, last);
    EXPECT_LE(last, length);
    EXPECT_LE(length, edit->maximum_length);
}

TEST_F(edit_fixture, a_new_field_has_the_defaults)
{
    edittext_data *edit = field("");
    EXPECT_EQ(edit->magic_cookie, int32_t(EDITTEXT_MAGIC_COOKIE));
    EXPECT_EQ(edit->maximum_length, 255);
    EXPECT_EQ(edit->text_flags, 34);
    EXPECT_EQ(edit->font, 0);
    EXPECT_EQ(edit->last_click_meant, _meant_nothing);
    EXPECT_EQ(selection_of(edit), std::make_pair(0, 0));
}

// One row per key: the text and selection before, the key, then the result and what the field holds.
TEST_F(edit_fixture, the_key_table)
{
    struct row {
        const char *what;
        const char *text;
        int16_t first, last;
        word flags;
        action_data action;
        bool handled;
        const char *after;
        int first_after, last_after;
    };
    // A refused key must leave both text and selection as they were, but a handled key may also
    // change nothing, as with left at 0. "|b" counts as one unit: backspace at 3 in "a|bc" removes
    // bytes 1 and 2, giving "ac" with the cursor at 1. After typing, the selection collapses
    // behind the new character, so replacing 1..2 of "abc" with d leaves the cursor at 2.
    const row rows[] = {
        {"full field refuses a fourth", "abc", 3, 3, 0, key(_key_d, 'd'), false, "abc", 3, 3},
        {"the selected middle is replaced", "abc", 1, 2, 0, key(_key_d, 'd'), true, "adc", 2, 2},
        {"minus in a number field", "1", 1, 1, _edittext_is_number_only_flag, key(_key_minus, '-'), true, "1-", 2, 2},
        {"digit in a number field", "1", 1, 1, _edittext_is_number_only_flag, key(_key_7, '7'), true, "17", 2, 2},
        {"plus refused by a number field", "1", 1, 1, _edittext_is_number_only_flag, key(_key_plus, '+'), false, "1", 1,
            1},
        {"full stop refused by a number field", "1", 1, 1, _edittext_is_number_only_flag, key(_key_greater_than, '.'),
            false, "1", 1, 1},
        {"backspace at 0 types nothing", "ab", 0, 0, 0, key(_key_delete), false, "ab", 0, 0},
        {"backspace deletes before the cursor", "abc", 2, 2, 0, key(_key_delete), true, "ac", 1, 1},
        {"backspace deletes a selection", "abcd", 1, 3, 0, key(_key_delete), true, "ad", 1, 1},
        {"backspace deletes a whole escape", "a|bc", 3, 3, 0, key(_key_delete), true, "ac", 1, 1},
        {"forward delete at the cursor", "abc", 1, 1, 0, key(_key_forward_delete), true, "ac", 1, 1},
        {"forward delete at the end types nothing", "abc", 3, 3, 0, key(_key_forward_delete), false, "abc", 3, 3},
        {"left collapses to start - 1", "abcd", 1, 3, 0, key(_key_left_arrow), true, "abcd", 0, 0},
        {"left at 0 stays", "abcd", 0, 0, 0, key(_key_left_arrow), true, "abcd", 0, 0},
        {"shift-left extends the start", "abcd", 2, 3, 0, key(_key_left_arrow, NONE, true), true, "abcd", 1, 3},
        {"right over an escape", "a|bc", 1, 1, 0, key(_key_right_arrow), true, "a|bc", 3, 3},
        {"left over an escape", "a|bc", 3, 3, 0, key(_key_left_arrow), true, "a|bc", 1, 1},
        {"control-A goes home", "abc", 2, 2, 0, key(_key_a, 'a', false, true), true, "abc", 0, 0},
        {"A types a", "abc", 2, 2, 0, key(_key_a, 'a'), true, "abac", 3, 3},
        {"control-E goes to the end", "abc", 1, 1, 0, key(_key_e, 'e', false, true), true, "abc", 3, 3},
        {"shift-home selects to the start", "abc", 2, 2, 0, key(_key_home, NONE, true), true, "abc", 0, 2},
        {"down goes to the end", "abc", 0, 0, 0, key(_key_down_arrow), true, "abc", 3, 3},
        {"no cursor movement: arrows type nothing", "abc", 1, 1, _no_cursor_movement_flag, key(_key_left_arrow), false,
            "abc", 1, 1},
        {"no cursor movement: control-A types a", "abc", 1, 1, _no_cursor_movement_flag, key(_key_a, 'a', false, true),
            true, "aabc", 2, 2},
        {"a password field keeps the real characters", "ab", 2, 2, _edittext_is_password_flag, key(_key_c, 'c'), true,
            "abc", 3, 3},
    };
    for (const row &r : rows) {
        edittext_data *edit = field(r.text, r.first, r.last, r.flags);
        // Only the two D rows get a limit of 3; other rows keep the default 255. With "abc" full,
        // typing at 3 would make four characters and is refused, while replacing the selected b
        // keeps the length at 3 and is accepted.
        if (strcmp(r.text, "abc") == 0 && r.action.key_code == _key_d) set_edittext_maximum_length(edit, 3);
        EXPECT_EQ(bool(handle_edittext_action(edit, &r.action)), r.handled) << r.what;
        EXPECT_EQ(text_of(edit), r.after) << r.what;
        EXPECT_EQ(selection_of(edit), std::make_pair(r.first_after, r.last_after)) << r.what;
        expect_invariant(edit);
    }
}

// Each shift-right moves the end and keeps the start, so 1..1 becomes 1..2 and then 1..3. A plain
// left then collapses to one before the start, which is 0, not to one before the moving end.
TEST_F(edit_fixture, shift_right_twice_then_left)
{
    edittext_data *edit = field("abcde", 1, 1);
    action_data shift_right = key(_key_right_arrow, NONE, true);
    EXPECT_TRUE(handle_edittext_action(edit, &shift_right));
    EXPECT_TRUE(handle_edittext_action(edit, &shift_right));
    EXPECT_EQ(selection_of(edit), std::make_pair(1, 3));
    action_data left = key(_key_left_arrow);
    EXPECT_TRUE(handle_edittext_action(edit, &left));
    EXPECT_EQ(selection_of(edit), std::make_pair(0, 0));
}

// The field is 100 wide: 16 glyphs of 6 make 96, below 100 - 2, and a 17th makes 102; 48 narrow i's make 96.
// A password field measures its real characters, not the bullets it shows.
TEST_F(edit_fixture, typing_past_the_width_is_refused_unless_wrapping)
{
    struct row {
        word flags;
        char character;
        int typed;
    };
    // The limit is strict: a 49th i would make 98, which is not below 98. The wrapping row expects
    // the loop's cap of 100, meaning no key was refused; that stays under the default maximum of
    // 255, so length cannot be what stops it.
    const row rows[] = {
        {0, 'x', 16},
        {0, 'i', 48},
        {_edittext_is_password_flag, 'x', 16},
        {_edittext_is_password_flag, 'i', 48},
        {_allow_text_to_wrap_flag, 'x', 100},
    };
    for (const row &r : rows) {
        edittext_data *edit = field("", 0, 0, r.flags);
        // The key code stays X for each row; the character is what gets inserted and measured.
        action_data typing = key(_key_x, r.character);
        int typed = 0;
        while (typed < 100 && handle_edittext_action(edit, &typing)) ++typed;
        EXPECT_EQ(typed, r.typed) << "flags " << r.flags << " typing " << r.character;
        EXPECT_EQ(int(strlen(edit->string)), typed);
    }
    // Replacing a selection measures the text without it.
    edittext_data *edit = field("xxxxxxxxxxxxxxxx", 0, 1);
    // The first x replaces the selected one: 15 remaining glyphs make 90, and 6 more give 96,
    // which fits. The selection is then collapsed, so the second x would be a 17th glyph at 102
    // and is refused.
    action_data x = key(_key_x, 'x');
    EXPECT_TRUE(handle_edittext_action(edit, &x));
    EXPECT_FALSE(handle_edittext_action(edit, &x));
}

TEST_F(edit_fixture, limits_hold_at_the_buffer_edges)
{
    // The capture has to exist before the out-of-range limits are set, because their report is
    // searched for further down.
    test::log_capture log;
    edittext_data *edit = field("abcdef", 2, 6);
    // Shortening the limit cuts the text and pulls the selection's end back with it, from 6 to 4;
    // the start at 2 still fits and stays.
    set_edittext_maximum_length(edit, 4);
    EXPECT_EQ(text_of(edit), "abcd");
    EXPECT_EQ(selection_of(edit), std::make_pair(2, 4));
    // An out-of-range limit is reported and clamped to the nearest bound: 300 becomes 255 and -4
    // becomes 0, which also empties the text.
    set_edittext_maximum_length(edit, 300);
    EXPECT_EQ(edit->maximum_length, 255);
    set_edittext_maximum_length(edit, -4);
    EXPECT_EQ(edit->maximum_length, 0);
    EXPECT_EQ(text_of(edit), "");
    expect_invariant(edit);
    EXPECT_NE(log.text().find("max_length>=0 && max_length<=MAXIMUM_EDITTEXT_LENGTH"), std::string::npos);

    // A cut never splits the escape "|b".
    edittext_data *escape = field("a|b");
    // A plain cut at 2 would leave "a|", half an escape, so the bar goes too. With a limit of 3
    // the whole escape fits and only the c is dropped.
    set_edittext_maximum_length(escape, 2);
    EXPECT_EQ(text_of(escape), "a");
    set_edittext_maximum_length(escape, 3);
    set_edittext_string(escape, "a|bc");
    EXPECT_EQ(text_of(escape), "a|b");
    char small[3] = {'x', 'x', 'x'};
    // The size counts the terminator, so 3 leaves room for two characters. "a|" would split the
    // escape, so only "a" is copied.
    get_edittext_string(escape, small, 3);
    EXPECT_STREQ(small, "a");
    char none[1] = {'x'};
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched.
    get_edittext_string(escape, none, 0);
    EXPECT_EQ(none[0], 'x');

    std::string long_text(400, 'q');
    edittext_data *full = field("");
    set_edittext_string(full, long_text.c_str());
    EXPECT_EQ(strlen(full->string), 255u);
    // Both ends are past the text and are clamped to its length, 255.
    select_edit_text_range(full, 300, 900);
    EXPECT_EQ(selection_of(full), std::make_pair(255, 255));
    // A reversed range is not swapped into 3..9; the start is brought down to the end, giving
    // 3..3.
    select_edit_text_range(full, 9, 3);
    EXPECT_EQ(selection_of(full), std::make_pair(3, 3));
    set_edit_text_select_click(full, 999);
    EXPECT_EQ(get_edit_text_select_click(full), 255);
}

TEST_F(edit_fixture, a_bad_record_is_reported)
{
    test::log_capture log;
    EXPECT_FALSE(handle_edittext_action(nullptr, nullptr));
    // The outputs are null as well, so the call must return before writing through them.
    get_edit_text_selection_range(nullptr, nullptr, nullptr);
    EXPECT_NE(log.text().find("is bad!"), std::string::npos);
}

// A 32-bit destination, zero where nothing was drawn.
class drawn_field {
public:
    // The bitmap is 4 pixels wider than the field's right edge. It is cleared before the one draw
    // made here, so any nonzero pixel came from draw_edittext; later changes to the field do not
    // show.
    drawn_field(edittext_data *edit, boolean focused, int16_t height = 16)
        : bitmap_(new_bitmap(int16_t(edit->bounds.right + 4), height, 0, _32bit_encoding, 0))
    {
        zero_bitmap_pixels(bitmap_.get());
        draw_edittext(edit, bitmap_.get(), focused);
    }
    // Packs the three low bytes into 0xRRGGBB and leaves out the fourth, so its value cannot
    // affect a comparison. Coordinates are not checked and must lie inside the bitmap.
    uint32_t at(int x, int y) const
    {
        const byte *p = bitmap_->row_addresses[y] + 4 * x;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    // The largest pixel value of the column between rows y0 and y1.
    uint32_t brightest(int x, int y0, int y1) const
    {
        uint32_t best = 0;
        for (int y = y0; y < y1; ++y) best = std::max(best, at(x, y));
        return best;
    }

private:
    test::bitmap_pointer bitmap_;
};

// Without shading the text starts at the leading width (10 / 5 = 2); the white highlight at 16384 is the only
// light under selected glyphs, and the cursor is a line in the text colour one pixel right of the pen.
TEST_F(edit_fixture, the_cursor_shows_only_when_focused_visible_and_collapsed)
{
    const rgb_color red = {0xFFFF, 0, 0, 0};
    struct row {
        const char *what;
        int16_t first, last;
        word flags;
        boolean focused;
        bool cursor;
    };
    const row rows[] = {
        {"focused, visible phase", 2, 2, _cursor_is_visible_flag, true, true},
        {"hidden phase", 2, 2, 0, true, false},
        {"not focused", 2, 2, _cursor_is_visible_flag, false, false},
        {"no cursor flag", 2, 2, _cursor_is_visible_flag | _no_cursor_flag, true, false},
        {"with a selection", 1, 2, _cursor_is_visible_flag, true, false},
    };
    for (const row &r : rows) {
        // The shaded background is turned off in every row so that it cannot light the pixels
        // being sampled.
        edittext_data *edit = field("abc", r.first, r.last, word(r.flags | _no_shaded_background_flag));
        set_edittext_text_format(edit, 0, 0, &red);
        drawn_field drawn(edit, r.focused);
        // With an advance of 6 the pen after two glyphs is at 2 + 12 = 14, so the cursor column is
        // 15.
        int cursor_x = 2 + 2 * ADVANCE + 1;
        // Below the glyphs' ink (rows 0..7) only the cursor is drawn.
        bool red_line = true;
        // Exact red is required, not just a lit pixel: in the row with a selection the highlight
        // ends near this column, and it must not count as a cursor.
        for (int y = 8; y <= 10; ++y) red_line = red_line && drawn.at(cursor_x, y) == 0xFF0000;
        EXPECT_EQ(red_line, r.cursor) << r.what;
    }
}

TEST_F(edit_fixture, a_password_shows_one_bullet_per_character)
{
    // Drawn as text "a|bc" shows two glyphs ("|b" is a style escape) and byte by byte four bullets.
    const rgb_color red = {0xFFFF, 0, 0, 0};
    // Three bullets are expected because "|b" counts as one character: a, |b and c. That differs
    // from both the two glyphs of formatted text and the four of a byte count.
    edittext_data *edit = field("a|bc", 0, 0, _edittext_is_password_flag | _no_shaded_background_flag);
    set_edittext_text_format(edit, 0, 0, &red);
    drawn_field drawn(edit, false);
    int inked_glyphs = 0;
    // Samples one column per glyph cell, one pixel in from its left edge: 3, 9, 15 and so on. Six
    // cells are probed so that extra bullets would be counted too. The field is drawn unfocused,
    // which keeps the cursor out of the count.
    for (int glyph = 0; glyph < 6; ++glyph) inked_glyphs += drawn.brightest(2 + glyph * ADVANCE + 1, 0, 10) ? 1 : 0;
    EXPECT_EQ(inked_glyphs, 3);
}

// Two lines of 6 glyphs in a 40-wide wrapping field: a selection from 4 on line 1 to 9 on line 2 is lit to the
// field's right edge on the first line and up to its end on the second.
TEST_F(edit_fixture, a_two_line_selection_is_highlighted_to_the_edge_then_to_its_end)
{
    // Six glyphs take 36 of the 40 pixels, so the second word wraps. The first line holds "aaaaaa
    // " with its space, 7 bytes, so the selection covers bytes 4 to 6 there and bytes 7 and 8 on
    // the next line.
    edittext_data *edit = field("aaaaaa bbbbbb", 4, 9, _allow_text_to_wrap_flag | _no_shaded_background_flag, 44);
    // field() makes a field 16 rows high, too short for a second line that reaches row 20.
    set_edittext_bounds(edit, {0, 0, 30, 44});
    set_edittext_text_format(edit, 0, _draw_string_wrap_flag, nullptr);
    drawn_field drawn(edit, true, 30);
    // Line 1 (rows 0..10 with leading): lit from x = 2 + 4 * 6 + 1 to the right edge 44.
    EXPECT_EQ(drawn.at(2 + 4 * ADVANCE, 9), 0u) << "before the selection";
    // Row 9 lies below the first line's ink, so light here comes from the highlight and not from a
    // glyph. Column 26 above is the last dark one and this is column 28.
    EXPECT_GT(drawn.at(2 + 4 * ADVANCE + 2, 9), 0u);
    EXPECT_GT(drawn.at(42, 9), 0u) << "to the right edge";
    // Line 2 (rows 11..20, ink to 18) starts at byte 7: selected 7..9, two glyphs, lit to 2 + 2 * 6 + 1.
    EXPECT_GT(drawn.at(2 + 1, 19), 0u);
    EXPECT_GT(drawn.at(2 + 2 * ADVANCE, 19), 0u);
    // The lit part of the second line ends around column 15, so column 14 is lit and column 16 is
    // dark. Row 19 is again below the ink.
    EXPECT_EQ(drawn.at(2 + 2 * ADVANCE + 2, 19), 0u) << "after the selection's end";
}

} // namespace
} // namespace vesk
