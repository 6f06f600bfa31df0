// console.cpp: the console: message lines, chat and its input line, the error box, menus and mission text.
//
// The lines live newest first in a fixed table over one 4096-byte pool whose texts lie back to back in the same
// order, so a new line is a shift of both and dropping the oldest lines is a cut at the end. Every text is cut to
// 1023 bytes on entry, so the pool always has room for a line once the older ones are gone. The last ten lines
// added are kept apart, oldest first, for the back log and for saved games.

#include "interface/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dialogs/bitmap_edittext.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "net/chat_back_log.h"
#include "render/render.h"
#include "render/render_rasterize.h"
#include "units/players.h"
#include "world/mesh.h"

namespace vesk {

namespace {

// Keeps a map's message lines, takes typed input and draws both over the rendered view. Text
// enters through cprintf, cputs or append_chat; cputs puts it at the front of the pool, evicts old
// lines for room and copies it to the back log cache. Drawing also does housekeeping:
// rasterize_console picks live lines or back log, and drops live lines whose fade has run out.
// Typed input is a small state machine: start_console_input activates it, console_handled_action
// marks it done or aborted, and the caller reads the result and stops it. All of this shares
// console_globals, which initialize_console_for_new_map must set up first.
constexpr tag CONSOLE_ERRORS_STRING_LIST_TAG = make_tag("ince");
constexpr int32_t MAXIMUM_CONSOLE_LINE_LENGTH = 192;
constexpr int16_t WIDTH_AFTER_PROMPT = 3;
// The cursor's 30-tick cycle: solid for ticks 0 to 18, fading over 19 to 21, hidden for 22 to 29.
// CURSOR_VISIBLE_TIME is the sum of the solid and fade times, so the three must change together.
constexpr int32_t CURSOR_SOLID_TIME = 19;
constexpr int32_t CURSOR_FADEOUT_TIME = 3;
constexpr int32_t CURSOR_VISIBLE_TIME = 22;
constexpr int32_t CURSOR_PERIOD = 30;
constexpr int16_t CONSOLE_INPUT_INSET = 4;
constexpr int16_t CONSOLE_INPUT_HEIGHT = 22;
constexpr int16_t CONSOLE_LINE_HEIGHT = 20;
constexpr int16_t CONSOLE_LINE_SEPARATION = 2;
constexpr int16_t CONSOLE_LINE_OWNER_WIDTH = 100;
constexpr int16_t ERROR_POPUP_WIDTH = 300;
constexpr int16_t ERROR_POPUP_HEIGHT = 22;
// The box is hidden while local_time & 24 equals 8, that is for ticks 8 to 15 of each 32, and
// shown for the other 24.
constexpr int32_t ERROR_FLASH_MASK = 24;
constexpr int32_t ERROR_FLASH_MATCH = 8;
constexpr int16_t PROMPT_AREA_HEIGHT = 30;
// Transparencies count up to 65536, where 0 is opaque: 53248 is 13/16 transparent, 16384 a quarter
// and 32768 a half.
constexpr fixed_fraction LINE_BACKGROUND_TRANSPARENCY = 53248;
constexpr fixed_fraction OWNER_BOX_TRANSPARENCY = 16384;
constexpr fixed_fraction BOX_TRANSPARENCY = 32768;
constexpr int16_t CURSOR_CHARACTER = 255;

// No pool offset is stored: a line's text starts at the sum of the sizes of the lines before it,
// so sizes and pool must change together.
struct console_line {
    int16_t owner_player_index; // NONE for a message without a player
    int32_t local_time_of_creation;
    int32_t size; // of the text in the pool, its zero byte included
};

// The sizes of the first line_count lines add up to string_pool_size, and a change to one must be
// matched in the other. Starting a map clears the whole struct, cached lines included.
struct console_globals_data {
    boolean initialized;
    int16_t mode;
    int16_t state;
    int16_t error;
    int16_t line_count;
    console_line lines[MAXIMUM_NUMBER_OF_CONSOLE_LINES];
    int32_t solid_line_time;
    int32_t string_pool_size;
    char string_pool[MAXIMUM_CONSOLE_STRING_POOL_SIZE];
    char left_prompt[MAXIMUM_PROMPT_LENGTH + 1], right_prompt[MAXIMUM_PROMPT_LENGTH + 1];
    int16_t errors_string_list_index;
    int16_t maximum_line_count;
    int16_t input_state;
    int32_t input_ticks;
    edittext_data *input_edittext; // null when memory ran out
    cached_line cached_lines[MAXIMUM_CACHED_CONSOLE_LINES];
    int16_t cached_line_count;
};

console_globals_data console_globals;
// Held outside console_globals so that the chosen mode survives the clearing done for a new map.
int16_t initial_console_mode = _normal_console;

// The mode's line count and solid time; false for a mode that is neither.
bool apply_console_mode(int16_t mode)
{
    switch (mode) {
    case _dense_console:
        console_globals.maximum_line_count = DENSE_MAXIMUM_NUMBER_OF_CONSOLE_LINES;
        console_globals.solid_line_time = DENSE_CONSOLE_SOLID_LINE_TIME;
        break;
    case _normal_console:
        console_globals.maximum_line_count = NORMAL_MAXIMUM_NUMBER_OF_CONSOLE_LINES;
        console_globals.solid_line_time = CONSOLE_SOLID_LINE_TIME;
        break;
    default: halt(); return false;
    }
    // Reached with a known mode alone, so a rejected one leaves mode, line count and solid time as
    // they were.
    console_globals.mode = mode;
    return true;
}

int16_t console_font()
{
    return get_interface_font_index(console_globals.mode == _dense_console ? 2 : 1);
}

// The bytes of text that fit in limit - 1, ending on a whole character.
int32_t cut_on_character_boundary(const char *text, int32_t limit)
{
    // Advances a character at a time and stops before the one that would overrun. With a limit of
    // 6 and four single-byte characters followed by a two-byte one, next becomes 6, which is more
    // than 5, so the result is 4 and the last character is dropped whole.
    int16_t index = 0;
    while (text[index]) {
        int16_t next = index;
        get_next_character(text, &next);
        if (next > limit - 1) break;
        index = next;
    }
    return index;
}

void drop_oldest_line()
{
    // The oldest line is last in both the table and the pool, so lowering the two counts is enough
    // and nothing moves. There must be at least one line.
    console_globals.line_count--;
    console_globals.string_pool_size -= console_globals.lines[console_globals.line_count].size;
}

// Lines from index on go, with their texts.
void cut_lines_from(int16_t index)
{
    // Summing the lines that stay gives the new pool end; their texts already lie at the front.
    int32_t size = 0;
    for (int16_t i = 0; i < index; ++i) size += console_globals.lines[i].size;
    console_globals.line_count = index;
    console_globals.string_pool_size = size;
}

void cache_line(int16_t owner_player_index, const char *text)
{
    // When the table is full, the oldest entry at slot 0 is shifted out and the new line takes the
    // last slot, which keeps the order oldest first.
    if (console_globals.cached_line_count >= MAXIMUM_CACHED_CONSOLE_LINES) {
        std::memmove(&console_globals.cached_lines[0], &console_globals.cached_lines[1],
            sizeof(cached_line) * size_t(MAXIMUM_CACHED_CONSOLE_LINES - 1));
        console_globals.cached_line_count = MAXIMUM_CACHED_CONSOLE_LINES - 1;
    }
    cached_line *line = &console_globals.cached_lines[console_globals.cached_line_count++];
    line->owner_player_index = owner_player_index;
    strlcpy(line->text, text, sizeof(line->text));
}

// Null means either a message without a player or an index that no longer yields one, so callers
// must test the result.
const player_data *owner_player(int16_t owner_player_index)
{
    if (owner_player_index == NONE) return nullptr;
    return try_and_get_player_data(owner_player_index);
}

} // namespace

void initialize_console()
{
    // Drawing is driven by this registration; rasterize_console returns at once until a map has
    // initialised the console.
    register_postrasterization_effect(1, rasterize_console);
    console_globals.initialized = false;
    initialize_console_menu();
    initialize_console_popup();
    initialize_console_mission_text();
}

void initialize_console_for_new_map()
{
    vassert(!console_globals.initialized, "!console_globals.initialized");
    // A map started without the last one's disposal still frees its field.
    if (console_globals.input_edittext) dispose_edittext(console_globals.input_edittext);
    // Must come after the old field is disposed, since clearing the struct loses the pointer to
    // it.
    console_globals = {};
    console_globals.initialized = true;
    console_globals.state = _console_drawing_incoming_messages;
    // Clearing left 0 here, which is not the value for no error; without this line the error box
    // would be drawn and set_console_error would ignore new errors.
    console_globals.error = NONE;
    if (!apply_console_mode(initial_console_mode)) apply_console_mode(_normal_console);
    // The console draws the text and its own cursor; the field only edits it.
    console_globals.input_edittext = new_edittext({0, 0, 0, 0}, word(_no_cursor_movement_flag | _no_cursor_flag));
    // The font depends on the mode, so the mode has to be applied before this.
    if (console_globals.input_edittext)
        set_edittext_text_format(console_globals.input_edittext, console_font(), 0, &white);
    // Each part is disposed before it is set up again, which covers a map started without
    // dispose_console_from_old_map.
    dispose_console_menu_from_old_map();
    initialize_console_menu_for_new_map();
    dispose_console_popup_from_old_map();
    initialize_console_popup_for_new_map();
    dispose_console_mission_text_from_old_map();
    initialize_console_mission_text_for_new_map();
    // A folder without the list still starts its maps: the error box then falls back to its built-in text.
    console_globals.errors_string_list_index = tag_file_exists(STRING_LIST_GROUP_TAG, CONSOLE_ERRORS_STRING_LIST_TAG)
        ? string_list_tag_to_string_index(CONSOLE_ERRORS_STRING_LIST_TAG)
        : int16_t(NONE);
}

void dispose_console_from_old_map()
{
    if (console_globals.initialized) {
        console_globals.initialized = false;
        if (console_globals.input_edittext) dispose_edittext(console_globals.input_edittext);
        // The null keeps the next map's start from disposing the same field again.
        console_globals.input_edittext = nullptr;
    }
    // These run even when the console itself was not initialised.
    dispose_console_menu_from_old_map();
    dispose_console_popup_from_old_map();
    dispose_console_mission_text_from_old_map();
}

void set_console_mode(int16_t mode)
{
    // Tested before anything is stored, so a bad mode cannot reach initial_console_mode and come
    // back with the next map.
    if (mode != _dense_console && mode != _normal_console) {
        halt();
        return;
    }
    initial_console_mode = mode;
    // Lines beyond a lower limit are not removed here; the next cputs evicts them.
    apply_console_mode(mode);
}

void toggle_console_state()
{
    if (!console_globals.initialized) return;
    console_globals.state = console_globals.state == _console_drawing_cached_messages
        ? _console_drawing_incoming_messages
        : _console_drawing_cached_messages;
}

void set_console_error(int16_t error)
{
    // The first error wins: later ones are ignored until a new map resets it, so the box shows
    // what went wrong first.
    if (console_globals.error == NONE) console_globals.error = error;
}

int16_t get_console_error()
{
    return console_globals.error;
}

void cprintf(boolean replace, const char *format, ...)
{
    if (!format || !console_globals.initialized) return;
    char buffer[CONSOLE_LINE_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    // Room is kept for the carriage return and the zero byte.
    int written = vsnprintf(buffer, sizeof(buffer) - 1, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length it wanted, which may exceed the buffer, or a negative number on
    // failure. With 1024 bytes the text is held to 1022, the carriage return goes at 1022 at the
    // latest and the zero byte at 1023; a failure gives a line of just the carriage return.
    size_t length = written < 0 ? 0 : std::min(size_t(written), sizeof(buffer) - 2);
    buffer[length] = '\r';
    buffer[length + 1] = 0;
    cputs(replace, int16_t(NONE), buffer, NONE);
}

void cputs(boolean replace, int16_t owner_player_index, const char *text, int16_t chat_mode)
{
    if (!console_globals.initialized || !text) return;
    int32_t length = cut_on_character_boundary(text, CONSOLE_LINE_BUFFER_SIZE);
    int32_t size = length + 1;
    // A replaced line gives its slot and bytes back first, so that replacing never costs an older line.
    if (replace && console_globals.line_count > 0) {
        // The newest text sits at the front of the pool, so the remaining texts move down by its
        // size and the remaining lines by one slot.
        int32_t newest = console_globals.lines[0].size;
        std::memmove(console_globals.string_pool, console_globals.string_pool + newest,
            size_t(console_globals.string_pool_size - newest));
        std::memmove(&console_globals.lines[0], &console_globals.lines[1],
            sizeof(console_line) * size_t(console_globals.line_count - 1));
        console_globals.line_count--;
        console_globals.string_pool_size -= newest;
    }
    // Evicts from the old end until both the bytes and the slot are free. It ends at an empty
    // table at the latest, because a cut text of at most 1024 bytes with its zero fits the
    // 4096-byte pool.
    while (console_globals.line_count > 0
        && (size > MAXIMUM_CONSOLE_STRING_POOL_SIZE - console_globals.string_pool_size
            || console_globals.line_count >= console_globals.maximum_line_count)) {
        drop_oldest_line();
    }
    // Opens a gap at the front; the ranges overlap, hence memmove. With "ab" and "cde" stored in 7
    // bytes, adding "x" of size 2 moves them to offset 2 and the pool grows to 9.
    std::memmove(console_globals.string_pool + size, console_globals.string_pool,
        size_t(console_globals.string_pool_size));
    std::memmove(&console_globals.lines[1], &console_globals.lines[0],
        sizeof(console_line) * size_t(console_globals.line_count));
    console_globals.line_count++;
    // This time is what rasterize_console measures the line's age from, so a replacement starts
    // its solid time afresh.
    console_globals.lines[0] = {owner_player_index, game_.local_time, size};
    // The text must not point into string_pool, whose contents have already been shifted by now.
    std::memcpy(console_globals.string_pool, text, size_t(length));
    console_globals.string_pool[length] = 0;
    console_globals.string_pool_size += size;
    // A player's line carries on into the chat of the next screen.
    if (owner_player_index != NONE) {
        // The player may be gone; the chat is then still logged, with a null name and colour.
        const player_data *owner = owner_player(owner_player_index);
        add_chat_to_back_log(chat_mode, owner ? owner->appearance.name : nullptr,
            owner ? &owner->appearance.primary_color : nullptr, console_globals.string_pool);
    }
    // The pool's copy is cached, so the text is already cut on a character boundary before the
    // slot's own size limits it.
    cache_line(owner_player_index, console_globals.string_pool);
}

void append_chat(int16_t owner_player_index, const char *text, boolean is_private)
{
    if (!console_globals.initialized || !text) return;
    char buffer[CONSOLE_LINE_BUFFER_SIZE];
    int32_t length = cut_on_character_boundary(text, CONSOLE_LINE_BUFFER_SIZE);
    std::memcpy(buffer, text, size_t(length));
    buffer[length] = 0;
    rectangle2d screen = {0, 0, 0, 0};
    get_screen_bounds(&screen);
    int16_t maximum_width = int16_t(screen.right - screen.left);
    // Leaves room for the 100-pixel name box that draw_line puts before a player's text.
    if (owner_player_index != NONE) maximum_width = int16_t(maximum_width - CONSOLE_LINE_OWNER_WIDTH);
    const int16_t font = console_globals.input_edittext ? get_edittext_font_index(console_globals.input_edittext)
                                                        : console_font();
    int16_t start = 0;
    while (start < length) {
        int16_t end = int16_t(length);
        // A wrap point counts when it lies strictly between start and the end of the text. That
        // guarantees progress, so the loop ends; otherwise the rest goes out as one line, as it
        // does without a font or screen.
        bool wrapped = font != NONE && maximum_width > 0
            && find_string_wrap_point(font, NONE, buffer, maximum_width, start, &end) && end > start && end < length;
        char piece[CONSOLE_LINE_BUFFER_SIZE];
        // The limit includes the zero byte: start 10 and end 14 give a limit of 5 and copy four
        // bytes.
        strlcpy(piece, buffer + start, size_t(std::min<int32_t>(end - start + 1, CONSOLE_LINE_BUFFER_SIZE)));
        // Pieces are separate lines, so each takes its own slot in the table, the cache and the
        // chat back log.
        cputs(false, owner_player_index, piece, int16_t(is_private ? 1 : 0));
        if (!wrapped) break;
        // The next piece begins at the wrap point, past the spaces there, so a continued line does
        // not start with blanks.
        start = end;
        while (start < length && buffer[start] == ' ') start++;
    }
}

void save_cached_console_text(cached_line *lines, int16_t *count)
{
    // Copies the whole table whatever the count, so lines must have room for
    // MAXIMUM_CACHED_CONSOLE_LINES entries.
    std::memcpy(lines, console_globals.cached_lines, sizeof(cached_line) * MAXIMUM_CACHED_CONSOLE_LINES);
    *count = console_globals.cached_line_count;
}

void restore_cached_console_text(const cached_line *lines, int16_t count)
{
    // A saved game is outside input: its count is clamped and each text terminated inside its slot.
    count = std::clamp<int16_t>(count, 0, MAXIMUM_CACHED_CONSOLE_LINES);
    std::memset(console_globals.cached_lines, 0, sizeof(console_globals.cached_lines));
    for (int16_t i = 0; i < count && lines; ++i) {
        // The owner index is taken as it is; owner_player looks it up at drawing time and may find
        // nobody.
        console_globals.cached_lines[i].owner_player_index = lines[i].owner_player_index;
        std::memcpy(console_globals.cached_lines[i].text, lines[i].text, CACHED_CONSOLE_LINE_LENGTH - 1);
        console_globals.cached_lines[i].text[CACHED_CONSOLE_LINE_LENGTH - 1] = 0;
    }
    // A null table empties the cache whatever count says.
    console_globals.cached_line_count = lines ? count : 0;
}

void start_console_input(const char *default_string, int16_t maximum_length)
{
    // Without a field, input does not start and the state stays as it was.
    if (!console_globals.initialized || !console_globals.input_edittext) return;
    console_globals.input_state = _console_input_active;
    // Restarting the cycle here makes the cursor begin in its solid part.
    console_globals.input_ticks = game_.local_time;
    set_edittext_maximum_length(console_globals.input_edittext,
        std::clamp<int16_t>(maximum_length, 0, MAXIMUM_EDITTEXT_LENGTH));
    set_edittext_string(console_globals.input_edittext, default_string ? default_string : "");
    // Typing goes on after the default text. Until the line is drawn the field is as wide as the screen's input
    // line can be, and without a screen its length alone limits it.
    const int16_t length = int16_t(strlen(console_globals.input_edittext->string));
    select_edit_text_range(console_globals.input_edittext, length, length);
    rectangle2d screen = {0, 0, 0, 0};
    get_screen_bounds(&screen);
    // Matches the field's right edge in draw_input_line: a screen ending at 640 gives 622, after
    // the 4-pixel inset and another 14.
    const int16_t right = screen.right > screen.left ? int16_t(screen.right - CONSOLE_INPUT_INSET - 14) : INT16_MAX;
    set_edittext_bounds(console_globals.input_edittext,
        {0, int16_t(screen.left + CONSOLE_INPUT_INSET), CONSOLE_INPUT_HEIGHT, right});
}

void stop_console_input()
{
    console_globals.input_state = _console_input_inactive;
}

void set_console_prompts(const char *left_prompt, const char *right_prompt)
{
    // A null prompt becomes an empty one. Having either prompt set is what makes rasterize_console
    // draw the input line and move the messages up.
    strlcpy(console_globals.left_prompt, left_prompt ? left_prompt : "", sizeof(console_globals.left_prompt));
    strlcpy(console_globals.right_prompt, right_prompt ? right_prompt : "", sizeof(console_globals.right_prompt));
}

int16_t get_console_input(char *buffer, int16_t maximum_length)
{
    // The buffer is left untouched when input is inactive, so callers must look at the result
    // before using it.
    if (console_globals.input_state == _console_input_inactive) return 0;
    if (buffer && maximum_length > 0) {
        if (console_globals.input_edittext) {
            get_edittext_string(console_globals.input_edittext, buffer, maximum_length);
        } else {
            buffer[0] = 0;
        }
    }
    // Done and aborted persist across reads until input is stopped or started again or a new map
    // begins, so a caller that has taken the text must call stop_console_input.
    return console_globals.input_state;
}

int16_t get_console_input_state()
{
    return console_globals.input_state;
}

boolean console_handled_action(const action_data *action)
{
    if (console_globals.input_state != _console_input_active) return false;
    vassert(console_globals.initialized, "console_globals.initialized");
    // Handled ahead of the field, so the finishing key is consumed and does not become part of the
    // text.
    if (action->key_code == _keypad_enter || action->key_code == _key_return) {
        console_globals.input_state = _console_input_done;
        return true;
    }
    if (test_action_flag(action, _left_mouse_down_bit) || test_action_flag(action, _right_mouse_down_bit)) {
        // A click ends the input but returns false, so the caller can still act on it.
        console_globals.input_state = _console_input_aborted;
        return false;
    }
    const bool used = console_globals.input_edittext && handle_edittext_action(console_globals.input_edittext, action);
    // Typing resets the cycle, which keeps the cursor solid while keys arrive.
    if (used) console_globals.input_ticks = game_.local_time;
    // Actions the field did not use are claimed too, so keys pressed while typing do not act as
    // commands elsewhere.
    return true;
}

namespace {

// Borrows the screen and the clip rectangle from the view, so it must not outlive the
// rasterize_console call that builds it.
struct console_pen {
    bitmap_data *screen;
    const rectangle2d *clip;
    int16_t font;
    rgb_color color;
};

void fill(const console_pen &pen, rectangle2d bounds, const rgb_color &color, fixed_fraction transparency)
{
    fill_rectangle_clipped(pen.screen, &color, &bounds, pen.clip, transparency, nullptr);
}

void text(const console_pen &pen, rectangle2d bounds, const char *string, uint32_t flags, const rgb_color &color,
    fixed_fraction transparency)
{
    if (pen.font == NONE) return;
    draw_string(pen.screen, nullptr, &bounds, pen.clip, pen.font, NONE, &color, string,
        flags | _draw_string_center_vertical_flag, transparency);
}

// Row 0 is 20 pixels high, the rows above it 22, stacked up from bottom without gaps.
rectangle2d line_row(int16_t bottom, int16_t row, int16_t left, int16_t right)
{
    if (row == 0) return {int16_t(bottom - CONSOLE_LINE_HEIGHT), left, bottom, right};
    // With bottom at 480, row 0 covers 460 to 480, row 1 covers 438 to 460 and row 2 covers 416 to
    // 438.
    int16_t pitch = CONSOLE_LINE_HEIGHT + CONSOLE_LINE_SEPARATION;
    return {int16_t(bottom - CONSOLE_LINE_HEIGHT - pitch * row), left,
        int16_t(bottom - pitch * row + CONSOLE_LINE_SEPARATION), right};
}

void draw_line(const console_pen &pen, rectangle2d bounds, int16_t owner_player_index, const char *string,
    fixed_fraction fade)
{
    fill(pen, bounds, black, LINE_BACKGROUND_TRANSPARENCY);
    if (const player_data *owner = owner_player(owner_player_index)) {
        rectangle2d box = bounds;
        box.right = int16_t(box.left + CONSOLE_LINE_OWNER_WIDTH);
        // The box starts a quarter transparent and the fade supplies the other three quarters:
        // fade 0 gives 16384 and 65535 gives 65535, so the sum stays below 65536.
        fill(pen, box, owner->appearance.primary_color, fixed_fraction(OWNER_BOX_TRANSPARENCY + fade * 3 / 4));
        char name[sizeof(owner->appearance.name) + 1];
        strlcpy(name, owner->appearance.name, sizeof(name));
        text(pen, box, name, _draw_string_right_justified_flag | _draw_string_shadow_flag, pen.color, fade);
        // The message begins where the name box ends; without an owner it keeps the full row.
        bounds.left = box.right;
    }
    text(pen, bounds, string, _draw_string_shadow_flag, pen.color, 0);
}

void draw_error(const console_pen &pen, const rectangle2d &hole)
{
    if ((game_.local_time & ERROR_FLASH_MASK) == ERROR_FLASH_MATCH) return;
    // Centred across and a third of the way down: a 640 by 480 hole gives left 170 and top 160.
    int16_t left = int16_t(hole.left + (hole.right - hole.left - ERROR_POPUP_WIDTH) / 2);
    int16_t top = int16_t(hole.top + (hole.bottom - hole.top) / 3);
    rectangle2d box = {top, left, int16_t(top + ERROR_POPUP_HEIGHT), int16_t(left + ERROR_POPUP_WIDTH)};
    fill(pen, box, rgb_color{32768, 0, 0, 0}, BOX_TRANSPARENCY);
    const char *message = nullptr;
    int16_t list = console_globals.errors_string_list_index;
    // A missing list counts as empty, which selects the built-in assert text below. A list shorter
    // than NUMBER_OF_CONSOLE_ERRORS does the same.
    int16_t strings = list == NONE ? int16_t(0) : count_strings_in_list(list);
    if (console_globals.error == _console_error_assert_encountered && strings < NUMBER_OF_CONSOLE_ERRORS) {
        message = "ASSERT ENCOUNTERED";
    } else {
        message = get_string_from_list(list, console_globals.error);
    }
    text(pen, box, message ? message : "", _draw_string_center_horizontal_flag, white, 0);
}

void draw_input_line(const console_pen &pen, const rectangle2d &hole)
{
    rectangle2d bounds = {int16_t(hole.bottom - CONSOLE_INPUT_INSET - CONSOLE_INPUT_HEIGHT),
        int16_t(hole.left + CONSOLE_INPUT_INSET), int16_t(hole.bottom - CONSOLE_INPUT_INSET),
        int16_t(hole.right - CONSOLE_INPUT_INSET)};
    fill(pen, bounds, black, BOX_TRANSPARENCY);
    if (pen.font == NONE) return;
    text(pen, bounds, console_globals.left_prompt, 0, pen.color, 0);
    // The typed text follows the left prompt by its width and three pixels.
    int16_t x = int16_t(bounds.left + string_width(pen.font, NONE, console_globals.left_prompt) + WIDTH_AFTER_PROMPT);
    if (console_globals.input_state == _console_input_active) {
        char shown[MAXIMUM_CONSOLE_LINE_LENGTH + 1];
        const char *string = console_globals.input_edittext ? console_globals.input_edittext->string : "";
        // Shows at most 192 bytes, cut on a whole character, even if the field holds more.
        int32_t length = cut_on_character_boundary(string, int32_t(sizeof(shown)));
        std::memcpy(shown, string, size_t(length));
        shown[length] = 0;
        rectangle2d field = bounds;
        field.left = x;
        field.right = int16_t(bounds.right - 14);
        // Keeps the field's bounds in step with where its text is drawn, since both the prompt
        // width and the view can change.
        if (console_globals.input_edittext) set_edittext_bounds(console_globals.input_edittext, field);
        text(pen, field, shown, 0, pen.color, 0);
        int32_t phase = (game_.local_time - console_globals.input_ticks) % CURSOR_PERIOD;
        // The remainder is negative if local_time is behind input_ticks; adding a period brings it
        // back into 0 to 29.
        if (phase < 0) phase += CURSOR_PERIOD;
        if (phase < CURSOR_VISIBLE_TIME) {
            // Phase 19 still gives 0, phase 20 gives 21845 and phase 21 gives 43690; from 22 on
            // the cursor is not drawn.
            fixed_fraction fade = phase < CURSOR_SOLID_TIME
                ? fixed_fraction(0)
                : fixed_fraction((phase - CURSOR_SOLID_TIME) * 65536 / CURSOR_FADEOUT_TIME);
            const char cursor[2] = {char(CURSOR_CHARACTER), 0};
            rectangle2d at = field;
            at.left = int16_t(field.left + string_width(pen.font, NONE, shown));
            text(pen, at, cursor, 0, pen.color, fade);
        }
    }
    text(pen, bounds, console_globals.right_prompt, _draw_string_right_justified_flag, pen.color, 0);
}

bool showing_back_log()
{
    if (display_chat) return true;
    // Caps lock shows the back log only when the bindings assign it that action; display_chat
    // needs no key.
    const input_definition *bindings = get_input_definition();
    return key_down(_key_caps_lock) && bindings && bindings->caps_lock_action == _caps_lock_chat_backlog;
}

} // namespace

void rasterize_console(view_data *view)
{
    if (!console_globals.initialized || !view || !view->screen) return;
    const rectangle2d &hole = view->hole;
    console_pen pen = {view->screen, &hole, console_font(), {}};
    get_interface_color(_interface_color_font, &pen.color);
    const bool prompts = console_globals.left_prompt[0] || console_globals.right_prompt[0];
    // The 30 pixels hold the input box of 22 with its inset of 4 and a gap of 4: at a hole bottom
    // of 480, messages end at 450 and the box starts at 454.
    const int16_t bottom = int16_t(hole.bottom - (prompts ? PROMPT_AREA_HEIGHT : 0));
    const int16_t left = control_bar_visible(nullptr) ? hole.left : int16_t(0);

    // Decided afresh on each draw, so letting go of the key returns to the live lines.
    console_globals.state = showing_back_log() ? _console_drawing_cached_messages : _console_drawing_incoming_messages;
    if (console_globals.state == _console_drawing_incoming_messages) {
        int32_t offset = 0;
        for (int16_t i = 0; i < console_globals.line_count; ++i) {
            const console_line &line = console_globals.lines[i];
            // Zero or less while the line is still in its solid time; above that, the ticks spent
            // fading.
            int32_t age = game_.local_time - line.local_time_of_creation - console_globals.solid_line_time;
            if (age >= CONSOLE_FADE_LINE_TIME) {
                // Lines run newest first, so those after an expired one are at least as old and go
                // with it. This happens on the live path alone: lines do not expire while the back
                // log is shown.
                cut_lines_from(i);
                break;
            }
            // Halfway through the fade time gives 32768; the expiry test above keeps the result
            // below 65536.
            fixed_fraction fade = age <= 0 ? fixed_fraction(0) : fixed_fraction(65536 * age / CONSOLE_FADE_LINE_TIME);
            draw_line(pen, line_row(bottom, i, left, hole.right), line.owner_player_index,
                console_globals.string_pool + offset, fade);
            offset += line.size;
        }
    } else {
        for (int16_t i = 0; i < console_globals.cached_line_count; ++i) {
            // The cache is oldest first, so it is read backwards to put the newest in the bottom
            // row: with three entries, row 0 takes index 2.
            const cached_line &line = console_globals.cached_lines[console_globals.cached_line_count - 1 - i];
            draw_line(pen, line_row(bottom, i, left, hole.right), line.owner_player_index, line.text, 0);
        }
    }

    if (console_globals.error != NONE) {
        // An error takes the place of the popup until a new map clears it.
        draw_error(pen, hole);
    } else {
        rasterize_console_popup(view);
    }
    if (prompts) draw_input_line(pen, hole);
    // Drawn last, so the menu lies over the lines, the box and the input line.
    rasterize_console_menu(view);
}

boolean get_console_line_for_tests(int16_t index, const char **text, int16_t *owner_player_index)
{
    if (index < 0 || index >= console_globals.line_count) return false;
    int32_t offset = 0;
    for (int16_t i = 0; i < index; ++i) offset += console_globals.lines[i].size;
    // Points into the pool, so the text holds until the next change to the lines.
    if (text) *text = console_globals.string_pool + offset;
    if (owner_player_index) *owner_player_index = console_globals.lines[index].owner_player_index;
    return true;
}

int16_t get_console_line_count_for_tests()
{
    return console_globals.line_count;
}

int32_t get_console_string_pool_size_for_tests()
{
    return console_globals.string_pool_size;
}

} // namespace vesk
