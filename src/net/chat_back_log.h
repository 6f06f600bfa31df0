// chat_back_log.h: the last 64 chat and system lines of a network game and the half-typed chat entry, carried from
// one screen's chat list to the next (pre-game lobby, console, game over).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

// Keeps one line; name and colour may be absent (system lines such as "Game Started").
void add_chat_to_back_log(int16_t type, const char *name, const rgb_color *color, const char *text);
// Replays the kept lines, oldest first, into the chat list control item of dialog.
void add_chat_text_from_back_log(dialog_data *dialog, int16_t item);
// Forgets every line and the carried-over entry text.
void empty_chat_text_log();
// Keeps the text of the edit field item.
void store_text_field_string(dialog_data *dialog, int16_t item);
// Puts the kept text into the edit field item; with select the caret goes after its last character.
void load_text_field_string(dialog_data *dialog, int16_t item, boolean select);

// Test seam: the kept line age places before the newest (0 the newest); false when that slot holds no line.
struct chat_back_log_line {
    int16_t type;
    const char *name;
    rgb_color color;
    const char *text;
};
bool get_chat_back_log_line_for_tests(int32_t age, chat_back_log_line *line);

} // namespace vesk
