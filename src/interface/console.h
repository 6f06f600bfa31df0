// console.h: the console: message lines, chat and its input line, the error box, menus and mission text.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "interface/console_menu.h"

namespace vesk {

struct action_data;
struct view_data;

enum : int16_t {
    _console_error_out_of_sync = 0,
    _console_error_disconnected = 1,
    _console_error_assert_encountered = 2,
    NUMBER_OF_CONSOLE_ERRORS,
};

enum : int16_t { _dense_console, _normal_console };
enum : int16_t { _console_drawing_cached_messages, _console_drawing_incoming_messages };
enum : int16_t { _console_input_inactive, _console_input_active, _console_input_done, _console_input_aborted };

inline constexpr int16_t MAXIMUM_NUMBER_OF_CONSOLE_LINES = 50;
inline constexpr int16_t DENSE_MAXIMUM_NUMBER_OF_CONSOLE_LINES = 50;
inline constexpr int16_t NORMAL_MAXIMUM_NUMBER_OF_CONSOLE_LINES = 6;
inline constexpr int32_t MAXIMUM_CONSOLE_STRING_POOL_SIZE = 4096;
inline constexpr int32_t CONSOLE_LINE_BUFFER_SIZE = 1024;
inline constexpr int32_t CONSOLE_SOLID_LINE_TIME = 90;
inline constexpr int32_t DENSE_CONSOLE_SOLID_LINE_TIME = 180;
inline constexpr int32_t CONSOLE_FADE_LINE_TIME = 15;
inline constexpr int16_t MAXIMUM_PROMPT_LENGTH = 128;

void initialize_console();
void initialize_console_for_new_map();
void dispose_console_from_old_map();
// The first error of a map stays until the next.
void set_console_error(int16_t error);
int16_t get_console_error();
// Dense or normal from the next map on; the current map takes its line count and times at once.
void set_console_mode(int16_t mode);
void toggle_console_state();


// The chat input line.
void start_console_input(const char *default_string, int16_t maximum_length);
void stop_console_input();
// Null prompts are empty; each is cut to MAXIMUM_PROMPT_LENGTH characters.
void set_console_prompts(const char *left_prompt, const char *right_prompt);
// 0 while inactive; else the input's state, its text copied into buffer.
int16_t get_console_input(char *buffer, int16_t maximum_length);
int16_t get_console_input_state();
// True when the input line used the action; a click aborts the input and goes on to its other handlers.
boolean console_handled_action(const action_data *action);

// The last lines shown, kept for a saved game.
inline constexpr int16_t MAXIMUM_CACHED_CONSOLE_LINES = 10;
inline constexpr int32_t CACHED_CONSOLE_LINE_LENGTH = 256;
struct cached_line {
    int16_t owner_player_index; // NONE for the system's own lines
    char text[CACHED_CONSOLE_LINE_LENGTH];
};
static_assert(sizeof(cached_line) == 258);
// lines holds MAXIMUM_CACHED_CONSOLE_LINES; the oldest line first.
void save_cached_console_text(cached_line *lines, int16_t *count);
// A saved game's lines: the count is clamped into 0..10 and each text terminated within its slot.
void restore_cached_console_text(const cached_line *lines, int16_t count);

// Nothing between maps or for a null format.
void cprintf(boolean replace, const char *format, ...) __attribute__((format(printf, 2, 3)));
// One line; texts are cut to 1023 bytes on a character boundary.
void cputs(boolean replace, int16_t owner_player_index, const char *text, int16_t chat_mode);
// A player's chat message onto the console, wrapped (private: whispered to the team).
void append_chat(int16_t owner_player_index, const char *text, boolean is_private);

void rasterize_console(view_data *view);

// Test seams: compiled in for the tests, not used by the game.
// Line index of the shown lines (0 the newest), its text and owner; false past the last.
boolean get_console_line_for_tests(int16_t index, const char **text, int16_t *owner_player_index);
int16_t get_console_line_count_for_tests();
int32_t get_console_string_pool_size_for_tests();

} // namespace vesk
