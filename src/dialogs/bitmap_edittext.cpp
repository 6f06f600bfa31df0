// bitmap_edittext.cpp: the edit text engine: one field's text, selection, key editing and drawing. Positions count
// bytes; the cursor steps over whole characters as bitmap_text reads them (mark-up escapes and the language's
// double-byte characters are two bytes), and every cut of the text stops before a split character.

#include "dialogs/bitmap_edittext.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "game/keyboard.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk {

// The gate at the head of the public calls: on a null record or a wrong cookie they return early
// with nothing done, or with 0 or false. The null test stands first, so the cookie is not read
// through a null pointer.
static bool valid_edit(const edittext_data *edit)
{
    return vassert_true(edit && edit->magic_cookie == int32_t(EDITTEXT_MAGIC_COOKIE), "Edit at %p is bad!",
        static_cast<const void *>(edit));
}

static int16_t text_length(const edittext_data *edit)
{
    return int16_t(strlen(edit->string));
}

// The longest prefix of at most limit bytes that ends on a character boundary.
static int16_t whole_character_length(const char *string, int16_t limit)
{
    // The index moves on only when the whole next character fits. With a limit of 5 and a two-byte
    // character at bytes 4 and 5, next becomes 6, the loop stops and 4 is returned. A shorter
    // string ends the loop at its terminator.
    int16_t index = 0;
    while (index < limit && string[index]) {
        int16_t next = index;
        get_next_character(string, &next);
        if (next > limit) break;
        index = next;
    }
    return index;
}

// Restores 0 <= start <= end <= length after the text has been cut. The end is settled first
// because the start is then held against it: with 4 bytes left, a selection of 6 to 9 becomes 4 to
// 4.
static void clamp_selection(edittext_data *edit)
{
    int16_t length = text_length(edit);
    if (edit->selection_end > length) edit->selection_end = length;
    if (edit->selection_end < 0) edit->selection_end = 0;
    if (edit->selection_start > edit->selection_end) edit->selection_start = edit->selection_end;
    if (edit->selection_start < 0) edit->selection_start = 0;
    if (edit->selection_click > length) edit->selection_click = length;
}

// The record keeps an interface font number, which is turned into a font index at each use, for
// measuring as well as drawing.
int16_t get_edittext_font_index(const edittext_data *edit)
{
    return get_interface_font_index(int16_t(edit->font));
}

// Returns null when memory runs out; otherwise the caller owns the record and gives it back
// through dispose_edittext. The zeroed allocation supplies the empty string, the selection at 0
// and the user value, so only fields with other defaults are set here.
edittext_data *new_edittext(rectangle2d bounds, word flags)
{
    auto *edit = static_cast<edittext_data *>(calloc(1, sizeof(edittext_data)));
    if (!edit) return nullptr;
    edit->magic_cookie = int32_t(EDITTEXT_MAGIC_COOKIE);
    get_dialog_color(&edit->color, _dialog_color_edit_text);
    edit->font = 0;
    edit->text_flags = _draw_string_center_vertical_flag | _draw_string_shadow_flag;
    edit->flags = flags;
    edit->maximum_length = MAXIMUM_EDITTEXT_LENGTH;
    edit->bounds = bounds;
    edit->last_click_meant = _meant_nothing;
    return edit;
}

void dispose_edittext(edittext_data *edit)
{
    if (!valid_edit(edit)) return;
    edit->magic_cookie = int32_t(EDITTEXT_DISPOSED_COOKIE);
    free(edit);
}

// Replaces the text and puts the selection and the click position at 0, since old positions mean
// nothing in the new text. Null counts as empty. Only the maximum length is applied: the
// number-only and width tests belong to typed characters.
void set_edittext_string(edittext_data *edit, const char *string)
{
    if (!valid_edit(edit)) return;
    if (!string) string = "";
    int16_t length = whole_character_length(string, int16_t(edit->maximum_length));
    memcpy(edit->string, string, size_t(length));
    edit->string[length] = 0;
    edit->selection_start = edit->selection_end = edit->selection_click = 0;
}

void get_edittext_string(edittext_data *edit, char *buffer, int16_t buffer_length)
{
    if (!valid_edit(edit) || !buffer || buffer_length <= 0) return;
    // One byte is held back for the terminator, so a buffer of 1 receives just the empty string.
    int16_t length = whole_character_length(edit->string, int16_t(buffer_length - 1));
    memcpy(buffer, edit->string, size_t(length));
    buffer[length] = 0;
}

void set_edittext_maximum_length(edittext_data *edit, int16_t max_length)
{
    if (!valid_edit(edit)) return;
    if (!vassert_true(max_length >= 0 && max_length <= MAXIMUM_EDITTEXT_LENGTH,
            "max_length>=0 && max_length<=MAXIMUM_EDITTEXT_LENGTH")) {
        // A value out of range is pulled to the nearer end, because the string array and the local
        // buffers of typing and drawing are sized by MAXIMUM_EDITTEXT_LENGTH.
        max_length = max_length < 0 ? int16_t(0) : MAXIMUM_EDITTEXT_LENGTH;
    }
    edit->maximum_length = max_length;
    // Text already over the new limit is cut at once, at a character boundary. The cut comes
    // before clamp_selection, which measures the string as it now stands.
    edit->string[whole_character_length(edit->string, max_length)] = 0;
    clamp_selection(edit);
}

int16_t get_edittext_maximum_length(edittext_data *edit)
{
    return valid_edit(edit) ? int16_t(edit->maximum_length) : int16_t(0);
}

// Sets the selection and leaves the click position alone, so the range can change around a fixed
// click. The values are byte positions, and the caller must give character boundaries, as they are
// not moved to one.
void select_edit_text_range(edittext_data *edit, int16_t first, int16_t last)
{
    if (!valid_edit(edit)) return;
    int16_t length = text_length(edit);
    edit->selection_start = first < 0 ? int16_t(0) : first;
    edit->selection_end = last < 0 ? int16_t(0) : last > length ? length : last;
    // Reversed or overlong ranges collapse onto the end. In a text of 4 bytes, 6 to 9 first has
    // its end cut to 4, then its start pulled back to 4.
    if (edit->selection_end < edit->selection_start) edit->selection_start = edit->selection_end;
}

void get_edit_text_selection_range(edittext_data *edit, int *first, int *last)
{
    if (!valid_edit(edit)) return;
    if (first) *first = edit->selection_start;
    if (last) *last = edit->selection_end;
}

// Stores the position, held within the text, and collapses the selection onto it, so a range
// wanted as well must be set after this call.
void set_edit_text_select_click(edittext_data *edit, int16_t position)
{
    if (!valid_edit(edit)) return;
    int16_t length = text_length(edit);
    edit->selection_click = position < 0 ? int16_t(0) : position > length ? length : position;
    edit->selection_start = edit->selection_end = edit->selection_click;
}

int16_t get_edit_text_select_click(edittext_data *edit)
{
    return valid_edit(edit) ? edit->selection_click : int16_t(0);
}

void set_edittext_bounds(edittext_data *edit, rectangle2d bounds)
{
    if (valid_edit(edit)) edit->bounds = bounds;
}

// The text flags are replaced as a whole, so the vertical centring and shadow set by new_edittext
// last only if the caller passes them again. A null colour keeps the present one.
void set_edittext_text_format(edittext_data *edit, int16_t font, uint32_t text_flags, const rgb_color *color)
{
    if (!valid_edit(edit)) return;
    edit->font = font;
    edit->text_flags = int32_t(text_flags);
    if (color) edit->color = *color;
}

void set_edittext_user_refcon(edittext_data *edit, int32_t refcon)
{
    if (valid_edit(edit)) edit->user_refcon = refcon;
}

int32_t get_edittext_user_refcon(edittext_data *edit)
{
    return valid_edit(edit) ? edit->user_refcon : 0;
}

void set_edittext_flag(edittext_data *edit, word flag_mask, boolean set)
{
    if (!valid_edit(edit)) return;
    // The mask is widened before it is inverted, so clearing a flag leaves the bits above the
    // mask's width as they were.
    edit->flags = set ? (edit->flags | flag_mask) : (edit->flags & ~int32_t(flag_mask));
}

boolean get_edittext_flag(edittext_data *edit, word flag_mask)
{
    return valid_edit(edit) && (edit->flags & flag_mask) != 0;
}

void set_edittext_last_click_meaning(edittext_data *edit, int16_t meaning)
{
    if (valid_edit(edit)) edit->last_click_meant = meaning;
}

int16_t get_edittext_last_click_meaning(edittext_data *edit)
{
    return valid_edit(edit) ? edit->last_click_meant : int16_t(_meant_nothing);
}

// ---------- editing

static void delete_range(edittext_data *edit, int16_t first, int16_t last)
{
    // The extra byte carries the terminator down with the tail. The ranges may overlap, hence
    // memmove. Needs 0 <= first <= last <= length, with both ends on character boundaries.
    memmove(edit->string + first, edit->string + last, size_t(text_length(edit) - last + 1));
    edit->selection_start = edit->selection_end = first;
}

// Judges a single character without regard to its place, so a minus sign is accepted anywhere in
// the text.
static bool character_allowed_in_number(int character)
{
    return character == '-' || (character >= '0' && character <= '9');
}

// A code above 255 is a double-byte character: its lead byte, then its trail byte.
static boolean type_character(edittext_data *edit, const action_data *action)
{
    int character = action->ascii_code;
    // 1. keys that type nothing
    if (action->ascii_code == int16_t(NONE) || character == 0) return false;
    // A double-byte code with its top bit set is negative as an int16_t. The mask brings it back:
    // -32448 becomes 0x8140, giving lead byte 0x81 and trail byte 0x40. NONE has to be tested
    // before this, while the code is still signed.
    character &= 0xFFFF;
    if ((edit->flags & _edittext_is_number_only_flag) && !character_allowed_in_number(character)) return false;
    char bytes[2];
    int16_t byte_count = 0;
    if (character > 0xFF) bytes[byte_count++] = char(character >> 8);
    bytes[byte_count++] = char(character & 0xFF);

    int16_t length = text_length(edit);
    int16_t start = edit->selection_start, end = edit->selection_end;
    // The selected bytes are replaced, so they are taken off the count: 10 bytes with 3 to 5
    // selected and a two-byte character typed stay at 10. The limit check also keeps the candidate
    // within its buffer.
    int32_t new_length = length + byte_count - (end - start);
    if (new_length > edit->maximum_length) return false;

    // The result is built aside, so a character refused for its width leaves both the text and the
    // selection untouched.
    char candidate[MAXIMUM_EDITTEXT_LENGTH + 1];
    memcpy(candidate, edit->string, size_t(start));
    memcpy(candidate + start, bytes, size_t(byte_count));
    memcpy(candidate + start + byte_count, edit->string + end, size_t(length - end + 1));
    // 4. measured on the real characters even in a password field
    if (!(edit->flags & _allow_text_to_wrap_flag)) {
        int32_t width = string_width(get_edittext_font_index(edit), int16_t(NONE), candidate);
        // Without wrapping the whole text has to fit on one line. In a field 100 wide, a width of
        // 97 is accepted and 98 is refused.
        if (width >= edit->bounds.right - edit->bounds.left - 2) return false;
    }
    memcpy(edit->string, candidate, size_t(new_length + 1));
    edit->selection_start = edit->selection_end = int16_t(start + byte_count);
    return true;
}

enum movement : int16_t { _move_none, _move_left, _move_right, _move_home, _move_end };

// Maps a key to a cursor movement. Up and down go to the start and end of the whole text, even
// when it is drawn on several lines. A and E move only with control held; otherwise they are left
// to be typed.
static movement key_movement(const action_data *action)
{
    bool control = test_action_flag(action, _control_down_bit);
    switch (action->key_code) {
    case _key_left_arrow: return _move_left;
    case _key_right_arrow: return _move_right;
    case _key_up_arrow:
    case _key_home: return _move_home;
    case _key_down_arrow:
    case _key_end: return _move_end;
    case _key_a: return control ? _move_home : _move_none;
    case _key_e: return control ? _move_end : _move_none;
    default: return _move_none;
    }
}

// Returns true when the key was used. A movement key counts as used even at the end of the text
// where nothing moves, while a character refused by type_character gives false.
boolean handle_edittext_action(edittext_data *edit, const action_data *action)
{
    if (!valid_edit(edit) || !action) return false;
    bool shift = test_action_flag(action, _shift_down_bit);
    int16_t length = text_length(edit);
    // These are references into the record, so moving start or end below changes the stored
    // selection directly.
    int16_t &start = edit->selection_start, &end = edit->selection_end;

    if (action->key_code == _key_delete) {
        if (start != end) {
            delete_range(edit, start, end);
            return true;
        }
        if (start > 0) {
            // The step back is made on a copy, because start must still mark the end of the range
            // to delete. A two-byte character goes as a whole.
            int16_t previous = start;
            get_previous_character(edit->string, &previous);
            delete_range(edit, previous, start);
            return true;
        }
        return type_character(edit, action);
    }
    if (action->key_code == _key_forward_delete) {
        if (start != end) {
            delete_range(edit, start, end);
            return true;
        }
        if (start < length) {
            int16_t next = start;
            get_next_character(edit->string, &next);
            delete_range(edit, start, next);
            return true;
        }
        return type_character(edit, action);
    }

    // With cursor movement switched off, the movement keys go on to type_character like any other
    // key; the two delete keys are handled above and still work.
    movement move = (edit->flags & _no_cursor_movement_flag) ? _move_none : key_movement(action);
    switch (move) {
    case _move_left:
        // Left and home move the start, right and end move the end, so with shift held the
        // selection only grows. From 3 to 7 in single-byte text, left with shift gives 2 to 7;
        // without shift, both ends land on 2.
        if (start > 0) get_previous_character(edit->string, &start);
        if (!shift) end = start;
        return true;
    case _move_right:
        if (end < length) get_next_character(edit->string, &end);
        if (!shift) start = end;
        return true;
    case _move_home:
        start = 0;
        if (!shift) end = start;
        return true;
    case _move_end:
        end = length;
        if (!shift) start = end;
        return true;
    case _move_none: break;
    }
    return type_character(edit, action);
}

// ---------- drawing

// The line's top as draw_string places it: centred in what is left of the rectangle when the flags ask for it.
static int16_t line_top(const font_definition *font, const rectangle2d *line_bounds, uint32_t flags)
{
    if (!(flags & _draw_string_center_vertical_flag)) return line_bounds->top;
    int32_t room = line_bounds->bottom - line_bounds->top - font->ascending_height - font->descending_height;
    // Half the room is rounded down for either sign, where plain division would round a negative
    // value towards zero: 3 gives 1 and -3 gives -2. A line taller than its rectangle thus starts
    // above the top.
    return int16_t(line_bounds->top + (room >= 0 ? room / 2 : -((-room + 1) / 2)));
}

// Draws copy[first, last) from the pen on, moving the pen's x past it.
static void draw_piece(bitmap_data *destination, const rectangle2d *line_bounds, const rectangle2d *clip,
    int16_t font_index, const rgb_color *color, const char *copy, int16_t first, int16_t last, uint32_t flags,
    int16_t *pen_x)
{
    // An empty range leaves the pen where it is, so the caller can pass the parts of a line
    // before, in and after the selection without testing them.
    if (last <= first) return;
    char piece[MAXIMUM_EDITTEXT_LENGTH + 1];
    memcpy(piece, copy + first, size_t(last - first));
    piece[last - first] = 0;
    point2d origin = {*pen_x, 0};
    draw_string(destination, &origin, line_bounds, clip, font_index, int16_t(NONE), color, piece, flags, 0);
    *pen_x = origin.x;
}

// Draws the shading, then each line in up to three pieces: before, inside and after the selection.
// The pen's x runs through the pieces, which is how the cursor and the highlight find their
// places.
void draw_edittext(edittext_data *edit, bitmap_data *destination, boolean focused)
{
    if (!valid_edit(edit) || !destination) return;
    int16_t font_index = get_edittext_font_index(edit);
    const font_definition *font = get_font_definition(font_index);
    if (!font) return;

    // 1. the copy drawn, with where each position of the text lands in it
    char copy[MAXIMUM_EDITTEXT_LENGTH + 1];
    int16_t position_in_copy[MAXIMUM_EDITTEXT_LENGTH + 1];
    int16_t length = text_length(edit);
    if (edit->flags & _edittext_is_password_flag) {
        int16_t index = 0, copied = 0;
        while (index < length) {
            int16_t next = index;
            get_next_character(edit->string, &next);
            // Both bytes of a two-byte character map to the same password character. For a
            // one-byte, a two-byte and a one-byte character, positions 0 to 4 map to 0, 1, 1, 2, 3
            // and the copy is 3 long.
            for (int16_t k = index; k < next && k <= length; ++k) position_in_copy[k] = copied;
            copy[copied++] = EDITTEXT_PASSWORD_CHARACTER;
            index = next;
        }
        copy[copied] = 0;
        position_in_copy[length] = copied;
    } else {
        memcpy(copy, edit->string, size_t(length + 1));
        for (int16_t k = 0; k <= length; ++k) position_in_copy[k] = k;
    }
    // From here on the positions count bytes of the copy, not of the text. The stored selection
    // must lie within 0 to length, as only those entries of the table are filled.
    int16_t selection_start = position_in_copy[edit->selection_start];
    int16_t selection_end = position_in_copy[edit->selection_end];
    int16_t copy_length = int16_t(strlen(copy));

    // 2.
    rectangle2d text_bounds = edit->bounds;
    const byte *table = get_transparency_table(0);
    const rgb_color black = {0, 0, 0, 0};
    if (!(edit->flags & _no_shaded_background_flag)) {
        frame_rectangle_clipped(destination, &black, &edit->bounds, nullptr, 32768, table);
        // The text area shrinks inside the frame only when the frame is drawn, so the wrap width
        // depends on this flag: a field 100 wide wraps at 96 with the shading and at 98 without
        // it.
        inset_rectangle2d(&text_bounds, 1, 1);
        fill_rectangle_clipped(destination, &black, &text_bounds, nullptr, 21845, table);
    }

    // 3. and 4.
    uint32_t flags = uint32_t(edit->text_flags) & ~uint32_t(_draw_string_wrap_flag);
    uint32_t wrap_flags = uint32_t(edit->text_flags);
    int16_t line_height = int16_t(font->ascending_height + font->descending_height);
    int16_t line_spacing = int16_t(line_height + font->leading_height);
    int16_t wrap_width = int16_t(text_bounds.right - text_bounds.left - 2);
    bool show_cursor = focused && !(edit->flags & _no_cursor_flag) && selection_start == selection_end
        && (edit->flags & _cursor_is_visible_flag);
    const rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    int16_t pen_y = text_bounds.top;
    int16_t offset = 0;
    for (int guard = 0; guard <= MAXIMUM_EDITTEXT_LENGTH + 1; ++guard) {
        wrap_string_result line;
        wrap_string(copy + offset, int16_t(NONE), font_index, wrap_width, wrap_flags, &line);
        int16_t line_end = int16_t(offset + line.line_length);
        if (line_end > copy_length) line_end = copy_length;
        // A line of no length also counts as the last. Every other pass moves the offset forward
        // by at least one byte, so the loop ends.
        bool last_line = line.state == _wrap_string_end_of_string || line.line_length <= 0 || line_end >= copy_length;
        // The bytes drawn on this line; a carriage return that ended it is not one of them.
        int16_t drawn_end = line_end;
        if (!last_line && drawn_end > offset && copy[drawn_end - 1] == '\r') --drawn_end;

        rectangle2d line_bounds = {pen_y, text_bounds.left, text_bounds.bottom, text_bounds.right};
        int16_t top = line_top(font, &line_bounds, flags);
        int16_t start_x = int16_t(text_bounds.left + font->leading_width);
        int16_t pen_x = 0;

        bool start_here = (selection_start >= offset && selection_start < line_end)
            || (last_line && selection_start >= offset);
        bool selected_here = selection_start != selection_end && selection_start < drawn_end && selection_end > offset;

        // The selection's start, held within this line. With no selection it still splits the text
        // at the cursor, so that the pen stops at the cursor's x after the first piece.
        int16_t before_end = selection_start < offset ? offset
            : selection_start > drawn_end             ? drawn_end
                                                      : selection_start;
        draw_piece(destination, &line_bounds, &text_bounds, font_index, &edit->color, copy, offset, before_end, flags,
            &pen_x);
        if (start_here && show_cursor) {
            int16_t x = int16_t(start_x + pen_x + 1);
            point2d p0 = {x, top}, p1 = {x, int16_t(top + line_height)};
            draw_line(destination, &edit->color, 0, nullptr, &text_bounds, &p0, &p1);
        }
        if (selected_here) {
            int16_t selected_end = selection_end < drawn_end ? selection_end : drawn_end;
            // A selection going on to the next line is highlighted to the right edge. With 3 to 8
            // selected and lines breaking at 5, the first line highlights from 3 to the edge and
            // the second from 5 to 8.
            bool continues = selection_end > drawn_end && !last_line;
            char piece[MAXIMUM_EDITTEXT_LENGTH + 1];
            memcpy(piece, copy + before_end, size_t(selected_end - before_end));
            piece[selected_end - before_end] = 0;
            int16_t width = string_width(font_index, int16_t(NONE), piece);
            rectangle2d highlight = {top, int16_t(start_x + pen_x + 1),
                int16_t(top + line_height + (last_line ? 0 : font->leading_height)),
                continues ? text_bounds.right : int16_t(start_x + pen_x + 1 + width)};
            // The highlight is filled before its text, which would otherwise be covered, and the
            // text over it is drawn in black without the shadow.
            fill_rectangle_clipped(destination, &white, &highlight, &text_bounds, 16384, table);
            draw_piece(destination, &line_bounds, &text_bounds, font_index, &black, copy, before_end, selected_end,
                flags & ~uint32_t(_draw_string_shadow_flag), &pen_x);
            // Moves the split past the selected part, so the final piece draws only what follows
            // it. On a line without selection, that piece begins at the cursor or at the line's
            // start.
            before_end = selected_end;
        }
        draw_piece(destination, &line_bounds, &text_bounds, font_index, &edit->color, copy, before_end, drawn_end,
            flags, &pen_x);

        if (last_line) break;
        offset = line_end;
        pen_y = int16_t(pen_y + line_spacing);
    }
}

} // namespace vesk
