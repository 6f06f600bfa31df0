// console.h: the console: errors, chat, menus and mission text.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

enum : int16_t {
    _console_error_out_of_sync = 0,
    _console_error_assert_encountered = 2,
};

void initialize_console();
void set_console_error(int16_t error);

void initialize_console_for_new_map();
void dispose_console_from_old_map();
void console_popup(const char *text, int16_t visible_ticks);
void set_console_popup(const char *left_text, const char *right_text, int16_t visible_time);
void set_console_mission_text_visibility(boolean visible);
// Steps the shown objective within the map's description list, never past its last entry nor before the first.
void advance_mission(boolean forward);
// The objective's index in that list.
int16_t get_mission_objective_index();
// The chat input line: 0 inactive, 1 editing, 2 accepted, 3 aborted.
int16_t get_console_input_state();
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
void restore_cached_console_text(const cached_line *lines, int16_t count);
void cprintf(boolean replace, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A player's chat message onto the console (private: whispered to the team).
void append_chat(int16_t owner_player_index, const char *text, boolean is_private);

struct view_data;
void rasterize_console(view_data *view);

} // namespace vesk
