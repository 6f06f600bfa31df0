// chat_back_log.cpp: the carried-over chat lines and entry text.
//
// The log is a ring of 64 slots that lives for the whole run. A screen that opens replays it from the slot after the
// next one to be written, so the newest line comes last; that slot itself is skipped, which keeps the replay the same
// length (63 lines at most) whether or not the ring has wrapped.
#include "net/chat_back_log.h"

#include <cstring>

#include "dialogs/chat_list_control.h"
#include "dialogs/edittext_control.h"
#include "foundation/upcalls.h"

namespace vesk {

inline constexpr int32_t LOG_MAXIMUM_LINES_OF_CHAT_TEXT = 64;
inline constexpr int32_t LOG_MAXIMUM_CHAT_LENGTH = 255;

struct chat_entry_record {
    char name[32]; // empty for system lines
    char text[LOG_MAXIMUM_CHAT_LENGTH];
    uint8_t type; // the chat list's kind of line
    bool used;
    rgb_color player_color;
};

struct chat_back_log {
    int32_t index; // the slot the next line goes into
    chat_entry_record chat_list[LOG_MAXIMUM_LINES_OF_CHAT_TEXT];
    char text_field[LOG_MAXIMUM_CHAT_LENGTH];
};

static chat_back_log ingame_chat_log;

void add_chat_to_back_log(int16_t type, const char *name, const rgb_color *color, const char *text)
{
    chat_entry_record *entry = &ingame_chat_log.chat_list[ingame_chat_log.index];
    entry->type = uint8_t(type);
    if (color) {
        entry->player_color.red = color->red;
        entry->player_color.green = color->green;
        entry->player_color.blue = color->blue;
    }
    entry->player_color.flags = 0;
    entry->used = true;
    strlcpy(entry->name, name ? name : "", sizeof(entry->name));
    strlcpy(entry->text, text ? text : "", sizeof(entry->text));
    ingame_chat_log.index = ingame_chat_log.index == LOG_MAXIMUM_LINES_OF_CHAT_TEXT - 1 ? 0 : ingame_chat_log.index + 1;
}

void add_chat_text_from_back_log(dialog_data *dialog, int16_t item)
{
    for (int32_t i = 1; i < LOG_MAXIMUM_LINES_OF_CHAT_TEXT; ++i) {
        const chat_entry_record &entry =
            ingame_chat_log.chat_list[(ingame_chat_log.index + i) % LOG_MAXIMUM_LINES_OF_CHAT_TEXT];
        if (!entry.used) continue;
        add_chat_text_full(dialog, item, entry.type, entry.name, &entry.player_color, entry.text, true);
    }
}

void empty_chat_text_log()
{
    memset(&ingame_chat_log, 0, sizeof(ingame_chat_log));
}

void store_text_field_string(dialog_data *dialog, int16_t item)
{
    get_bitmap_dialog_edit_item_text(dialog, item, ingame_chat_log.text_field,
        int16_t(sizeof(ingame_chat_log.text_field)));
}

void load_text_field_string(dialog_data *dialog, int16_t item, boolean select)
{
    set_bitmap_dialog_edit_item_text(dialog, item, ingame_chat_log.text_field);
    if (select) {
        int16_t end = int16_t(strlen(ingame_chat_log.text_field));
        select_bitmap_dialog_edit_item_text(dialog, item, end, end);
    }
}

bool get_chat_back_log_line_for_tests(int32_t age, chat_back_log_line *line)
{
    if (age < 0 || age >= LOG_MAXIMUM_LINES_OF_CHAT_TEXT) return false;
    const chat_entry_record &entry =
        ingame_chat_log.chat_list[(ingame_chat_log.index - 1 - age + 2 * LOG_MAXIMUM_LINES_OF_CHAT_TEXT)
            % LOG_MAXIMUM_LINES_OF_CHAT_TEXT];
    if (!entry.used) return false;
    *line = {entry.type, entry.name, entry.player_color, entry.text};
    return true;
}

} // namespace vesk
