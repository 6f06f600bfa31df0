// console.cpp: the console: errors, chat, menus and mission text.

#include "interface/console.h"

#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "render/render_rasterize.h"
#include "world/mesh.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vesk {

struct console_globals_data {
    cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
    int16_t line_count;
    int16_t mission_objective_index;
};

static console_globals_data console_globals;

// Least version: the console is not built yet, so there is nothing to set up.
void initialize_console()
{
    register_postrasterization_effect(1, rasterize_console);
}

// Least version: the console is not built yet, so there is no line to show the error on.
void set_console_error(int16_t)
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_console_for_new_map()
{
    console_globals.line_count = 0;
    console_globals.mission_objective_index = 0;
}

// Least version: the objective text is not drawn yet, so only its index moves, by the description list's rule.
void advance_mission(boolean forward)
{
    int16_t strings = 0;
    // The list the map's set-up loaded: the generic definition loader would copy its text over a list record.
    if (const mesh_header *header = get_mesh_header())
        strings = count_strings_in_list(header->map_description_string_index);
    int16_t &index = console_globals.mission_objective_index;
    if (forward && index < strings - 2) {
        index += 1;
    } else if (!forward && index > 0) {
        index -= 1;
    }
}

int16_t get_mission_objective_index()
{
    return console_globals.mission_objective_index;
}

void dispose_console_from_old_map()
{
}

void console_popup(const char * /*text*/, int16_t /*visible_ticks*/)
{
}

// Least version: the console is not set up yet, and a popup before it is shown nowhere.
void set_console_popup(const char *, const char *, int16_t)
{
}

// Least version: no mission text exists yet to show or hide.
void set_console_mission_text_visibility(boolean)
{
}

// Least version: without a chat line its state is always inactive.
int16_t get_console_input_state()
{
    return 0;
}

static void keep_console_line(boolean replace, int16_t owner_player_index, const char *text)
{
    if (replace && console_globals.line_count > 0) console_globals.line_count--;
    if (console_globals.line_count == MAXIMUM_CACHED_CONSOLE_LINES) {
        memmove(&console_globals.lines[0], &console_globals.lines[1],
            sizeof(cached_line) * size_t(MAXIMUM_CACHED_CONSOLE_LINES - 1));
        console_globals.line_count--;
    }
    cached_line *line = &console_globals.lines[console_globals.line_count++];
    line->owner_player_index = owner_player_index;
    strlcpy(line->text, text, sizeof(line->text));
}

// Least version: no console draws lines yet, so a line is only kept among the last ones, as a saved game needs.
void cprintf(boolean replace, const char *format, ...)
{
    char text[CACHED_CONSOLE_LINE_LENGTH];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    keep_console_line(replace, int16_t(NONE), text);
}

// Least version: no console draws lines to wrap yet, so a message is kept whole as one line of its sender.
void append_chat(int16_t owner_player_index, const char *text, boolean)
{
    keep_console_line(false, owner_player_index, text ? text : "");
}

void save_cached_console_text(cached_line *lines, int16_t *count)
{
    memset(lines, 0, sizeof(cached_line) * MAXIMUM_CACHED_CONSOLE_LINES);
    memcpy(lines, console_globals.lines, sizeof(cached_line) * size_t(console_globals.line_count));
    *count = console_globals.line_count;
}

// Least version: the lines come back as the kept ones; with no console they are drawn nowhere.
void restore_cached_console_text(const cached_line *lines, int16_t count)
{
    if (count < 0) count = 0;
    if (count > MAXIMUM_CACHED_CONSOLE_LINES) count = MAXIMUM_CACHED_CONSOLE_LINES;
    for (int16_t i = 0; i < count; i++) {
        console_globals.lines[i].owner_player_index = lines[i].owner_player_index;
        strlcpy(console_globals.lines[i].text, lines[i].text, sizeof(console_globals.lines[i].text));
    }
    console_globals.line_count = count;
}

} // namespace vesk

namespace vesk {

// Least version: the console is not drawn yet, so a frame shows no console lines.
void rasterize_console(view_data *)
{
}

} // namespace vesk
