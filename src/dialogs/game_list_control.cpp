// game_list_control.cpp: the game list item of the online lobby: network games of the room with their latency and
// time left, kept in order; and the drawing, ordering, pinging and countdown it shares with the preferred list.

#include "dialogs/game_list_control.h"

#include <cstdarg>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "foundation/definitions.h"
#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "foundation/string_definitions.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "metaserver/metaserver_lib.h"
#include "net/network_preferences.h"
#include "net/ping_service.h"

namespace vesk {

// Keeps network games as fixed-size rows in a list control, measures their latency through a
// shared ping table and counts down their remaining time in the idle steps. Rows are found by
// host, and adding or deleting a game also claims or clears its host's ping slot. Replies arrive
// on the ping service's thread and are summed under the table's lock; the idle step turns the sums
// into row data, and sorting and redrawing follow at a limited rate. send_game_list_pinging clears
// the table, so it must run before games are added, or they lose their slots. The full and the
// preferred list share one comparison and one row drawing.
static constexpr int16_t GAME_ROW_SIZE = int16_t(sizeof(net_game_description));
// Rows are stored and read back as the raw bytes of the struct and checked by length, so a change
// of its size should be noticed at compile time.
static_assert(sizeof(net_game_description) == 712);

// Starts zeroed: with a count of 0 the reply callback walks no slots until pinging has been
// started, and the dispose verb sets it back to 0.
static struct {
    uint32_t ticks_at_last_game_update_idle; // the countdown
    uint32_t ticks_at_last_redraw;
    bool needs_redraw;
    int16_t ping_data_count; // under the ping table's lock: the reply callback walks this many slots
    uint32_t (*tick_source)();
} game_list_globals;

// The clock of the idle verb: the machine's own unless another source has been set. Setting null
// goes back to the machine's.
uint32_t game_list_tick_count()
{
    return game_list_globals.tick_source ? game_list_globals.tick_source() : machine_tick_count();
}

void set_game_list_tick_source(uint32_t (*tick_source)())
{
    game_list_globals.tick_source = tick_source;
}

// The count changes under the lock when pinging starts and stops, so it is read under it too. A
// caller that already holds the lock must not call this, as the mutex is not recursive.
int16_t get_ping_data_count()
{
    std::lock_guard<std::mutex> guard(ping_table_lock());
    return game_list_globals.ping_data_count;
}

// ---------- texts

const char *get_game_option_string(int16_t entry)
{
    return get_string_from_list(string_list_tag_to_string_index(INTERNAL_GAME_OPTIONS_STRING_LIST_TAG), entry);
}

const char *get_game_scoring_name(int16_t scoring)
{
    return get_string_from_list(string_list_tag_to_string_index(NET_GAME_SCORING_LIST), scoring);
}

// The entries are tag data: one whose conversions are not those its use passes is shown as it reads.
void format_game_option(char *text, size_t size, int16_t entry, const char *kinds, ...)
{
    const char *format = get_game_option_string(entry);
    // The kinds name the arguments in order: "d" an int, "s" a string, "f" a double, "dd" two
    // ints. Callers cast their numbers to suit, since variadic arguments are not converted to what
    // the format expects. The check stands before the arguments are touched, because reading them
    // by a format that asks for others is undefined.
    if (!format_takes_exactly(format, kinds)) {
        strlcpy(text, format, size);
        return;
    }
    va_list arguments;
    va_start(arguments, kinds);
    vslprintf(text, size, format, arguments);
    va_end(arguments);
}

static void append_text(char *text, size_t size, const char *more)
{
    size_t length = strlen(text);
    // strlcpy gets the room that is left, terminator included, so a long addition is cut and the
    // text stays terminated.
    if (length < size) strlcpy(text + length, more, size - length);
}

// ---------- rows

static bool read_game_row(dialog_data *dialog, int16_t item_id, int16_t row, net_game_description *game)
{
    // Set to the buffer's size before the call and compared after it: a row of another length
    // makes the read fail, and the callers then skip it.
    int16_t length = GAME_ROW_SIZE;
    bitmap_get_listbox_row_data(dialog, item_id, row, game, &length);
    return vassert_true(length == GAME_ROW_SIZE, "length==sizeof(struct net_game_description)");
}

// Answers the first row with the host and leaves that row's contents in game, which
// change_game_in_list needs for the old ping time. On NONE the contents of game mean nothing. The
// row number holds good until the list is next sorted or a row is deleted.
static int16_t find_game_row(dialog_data *dialog, int16_t item_id, uint32_t host, net_game_description *game)
{
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        if (read_game_row(dialog, item_id, row, game) && game->host == host) return row;
    }
    return int16_t(NONE);
}

static bool game_row_enabled(const net_game_description *game)
{
    // One bit of the mask is enough to disable the row.
    return !(game->flags & _net_game_disabled_flags);
}

// The used slot among the lists' 32 that holds the host, NONE for none; the caller holds the table's lock.
static int16_t find_ping_slot(uint32_t host)
{
    ping_data *table = get_global_ping_data();
    for (int16_t slot = 0; slot < GAME_LIST_PING_SLOTS; ++slot) {
        // The used mark is tested as well, because a cleared slot has a host of 0 and would
        // otherwise match that value.
        if (table[slot].used && table[slot].host == host) return slot;
    }
    return int16_t(NONE);
}

// Adds the row, then gives its host a ping slot. When the 32 slots are taken the game is still
// listed, but game_list_ping_step finds no slot for it and leaves its ping time as it came.
void add_game_to_list(dialog_data *dialog, int16_t item_id, const net_game_description *game)
{
    bitmap_add_data_to_list(dialog, item_id, game, GAME_ROW_SIZE, 0, game_row_enabled(game));
    std::lock_guard<std::mutex> guard(ping_table_lock());
    // A host already in the table keeps its slot and its sums, so adding it again does not start
    // its pinging over.
    if (find_ping_slot(game->host) != NONE) return;
    ping_data *table = get_global_ping_data();
    for (int16_t slot = 0; slot < GAME_LIST_PING_SLOTS; ++slot) {
        if (table[slot].used) continue;
        // Zeroed so that nothing of an earlier host stays in the sums. The last ping time of 0
        // makes the first ping due as soon as the clock is past one interval.
        table[slot] = {};
        table[slot].used = true;
        table[slot].host = game->host;
        return;
    }
}

// Replaces the row of the same host; an unknown host is ignored.
void change_game_in_list(dialog_data *dialog, int16_t item_id, net_game_description *game)
{
    net_game_description old;
    int16_t row = find_game_row(dialog, item_id, game->host, &old);
    if (row == NONE) return;
    // The latency is measured here and kept in the row, so it is carried over into the new
    // description, the caller's copy included. Without this an update would throw the measurement
    // away until the next reply.
    game->ping_time = old.ping_time;
    bitmap_set_listbox_row_data(dialog, item_id, row, game, GAME_ROW_SIZE);
    bitmap_set_row_enabled(dialog, item_id, row, game_row_enabled(game));
    // Last, because sorting may move the row and make the row number wrong for the calls above.
    bitmap_sort_list(dialog, item_id);
}

// Removes the row and frees the host's slot for a later game. A reply still under way then finds
// no used slot here to be added to. An unlisted host changes nothing.
void delete_game_by_host(dialog_data *dialog, int16_t item_id, uint32_t host)
{
    net_game_description game;
    int16_t row = find_game_row(dialog, item_id, host, &game);
    if (row == NONE) return;
    bitmap_delete_listbox_row(dialog, item_id, row);
    std::lock_guard<std::mutex> guard(ping_table_lock());
    int16_t slot = find_ping_slot(host);
    if (slot != NONE) get_global_ping_data()[slot] = {};
}

void select_game_by_host(dialog_data *dialog, int16_t item_id, uint32_t host)
{
    net_game_description game;
    int16_t row = find_game_row(dialog, item_id, host, &game);
    if (row != NONE) bitmap_select_list_item(dialog, item_id, row);
}

// False when no row is selected or the row cannot be read.
boolean get_game_list_selection(dialog_data *dialog, int16_t item_id, net_game_description *game)
{
    int16_t row = bitmap_get_listbox_value(dialog, item_id);
    return row != NONE && read_game_row(dialog, item_id, row, game);
}

// Empties the rows and the lists' slots together. The service and the slot count stay as they are,
// so games added afterwards are pinged without a new start.
void clear_game_list(dialog_data *dialog, int16_t item_id)
{
    bitmap_empty_list(dialog, item_id);
    std::lock_guard<std::mutex> guard(ping_table_lock());
    ping_data *table = get_global_ping_data();
    for (int16_t slot = 0; slot < GAME_LIST_PING_SLOTS; ++slot) table[slot] = {};
}

// ---------- ordering

int16_t game_row_state(const net_game_description *game)
{
    // The invalid flag is looked at first and then split by progress. Closed counts just for a
    // valid game that has not begun: with closed and in progress both set, the state is
    // _in_progress_game.
    bool invalid = game->flags & _net_game_invalid_flag;
    bool in_progress = game->flags & _net_game_in_progress_flag;
    if (invalid) return in_progress ? _invalid_in_progress_game : _invalid_available_game;
    if (in_progress) return _in_progress_game;
    if (game->flags & _net_game_is_closed_flag) return _closed_available_game;
    return _open_available_game;
}

static bool ping_measured(int32_t ping)
{
    // Both values mean that there is no measurement. Taken as a number, a 0 would sort as the
    // fastest game.
    return ping != 0 && ping != NET_GAME_PING_TIME_UNKNOWN;
}

// Compares by state, then by time left for games in progress or by latency for the others, then,
// in the full list, by game id. A result of -1 puts the first game ahead. Rows of a wrong length
// compare equal, so their bytes are not read as a game.
static int compare_games(const void *a, int16_t length_a, const void *b, int16_t length_b, bool game_list)
{
    bool lengths = vassert_true(length_a == GAME_ROW_SIZE, "length==sizeof(struct net_game_description)")
        && vassert_true(length_b == GAME_ROW_SIZE, "new_element_length==sizeof(struct net_game_description)");
    if (!lengths) return 0;
    const auto *first = static_cast<const net_game_description *>(a);
    const auto *second = static_cast<const net_game_description *>(b);
    // 1.
    int16_t state_a = game_row_state(first), state_b = game_row_state(second);
    // The state's number is itself the order of the groups, so renumbering those constants would
    // reorder the list.
    if (state_a != state_b) return state_a < state_b ? -1 : 1;
    // An untimed game has -1 seconds left and so comes ahead of the timed ones: -1, 45, 300.
    if (state_a == _in_progress_game || state_a == _invalid_in_progress_game) {
        // 2.
        if (first->game_seconds_remaining != second->game_seconds_remaining)
            return first->game_seconds_remaining < second->game_seconds_remaining ? -1 : 1;
    } else if (game_list) {
        // 3. Unmeasured rows (0 or the unknown mark) follow measured ones.
        bool measured_a = ping_measured(first->ping_time), measured_b = ping_measured(second->ping_time);
        // Pings of 40 and 90 go in that order, and an unmeasured game goes after the 90. Two
        // unmeasured games skip both tests and are ordered by id.
        if (measured_a != measured_b) return measured_a ? -1 : 1;
        if (measured_a && first->ping_time != second->ping_time) return first->ping_time < second->ping_time ? -1 : 1;
    } else {
        if (second->ping_time == 0) return -1;
        if (first->ping_time == 0) return 1;
        if (first->ping_time != second->ping_time) return first->ping_time < second->ping_time ? -1 : 1;
        return 0;
    }
    // 4.
    if (!game_list) return 0;
    // The last tie-break gives games that are equal so far a fixed order, so they do not change
    // places from one sort to the next.
    if (first->game_id != second->game_id) return first->game_id < second->game_id ? -1 : 1;
    return 0;
}

int game_list_sort_proc(const void *a, int16_t length_a, const void *b, int16_t length_b)
{
    return compare_games(a, length_a, b, length_b, true);
}

// Leaves out the id, so two games in progress with the same time left compare equal.
int pref_game_list_sort_proc(const void *a, int16_t length_a, const void *b, int16_t length_b)
{
    return compare_games(a, length_a, b, length_b, false);
}

// ---------- drawing

void game_row_status_text(const net_game_description *game, char *text, size_t size)
{
    text[0] = 0;
    if (game->flags & _net_game_in_progress_flag) {
        // Tested before the division, since -1 marks a game without a limit and is not a time.
        if (game->game_seconds_remaining == -1) {
            strlcpy(text, get_game_option_string(_game_options_string_untimed), size);
        } else {
            // With 150 seconds left the entry for several minutes gets 150 / 60 = 2; from 60
            // seconds down the one-minute entry is used.
            int16_t entry = game->game_seconds_remaining > 60 ? _game_options_string_time_remaining
                                                              : _game_options_string_one_minute_remaining;
            format_game_option(text, size, entry, "d", int(game->game_seconds_remaining / 60));
        }
    } else if (!ping_measured(game->ping_time)) {
        strlcpy(text, "--", size);
    } else if (game->ping_time > 999) {
        // 999 is the last value shown in milliseconds; 1500 is passed on as 1.5 seconds.
        format_game_option(text, size, _game_options_string_latency_seconds, "f", double(game->ping_time) / 1000.0);
    } else {
        format_game_option(text, size, _game_options_string_latency_milliseconds, "d", int(game->ping_time));
    }
}

// The room number comes with the game's description, so it is checked against the room table's
// range before the lookup. A room out of range or without data counts as unranked.
static bool game_is_ranked(const net_game_description *game)
{
    int16_t room_type = _unranked_room;
    int16_t room_id = game->parameters.room_id;
    if (room_id < 0 || room_id >= maximum_metaserver_room_index()) return false;
    return get_metaserver_room_data(room_id, nullptr, nullptr, nullptr, nullptr, &room_type, nullptr)
        && room_type == _ranked_room;
}

// Paints a row in layers: highlight, scoring icon, status at the right, then the text lines and,
// in the full list, the version. The row is copied first, so that the names can be terminated
// without writing into the list's storage. The text lines share one origin and follow each other;
// the status is drawn without it and does not move them.
static void draw_game_row(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t row_flags, bool game_list)
{
    vassert(length == GAME_ROW_SIZE, "length==sizeof(struct net_game_description)");
    if (length < GAME_ROW_SIZE) return;
    net_game_description game;
    memcpy(&game, data, sizeof(game));
    // Peers' texts end inside their fields.
    game.name[sizeof(game.name) - 1] = 0;
    game.map_name[sizeof(game.map_name) - 1] = 0;
    const bool selected = row_flags & _row_selected_flag;
    const bool enabled = row_flags & _row_enabled_flag;
    const bool invalid = game.flags & _net_game_invalid_flag;
    const fixed_fraction t = enabled ? 0 : DISABLED_CONTROL_TRANSPARENCY;
    const int16_t font = get_interface_font_index(0);
    rgb_color color;
    // Invalid comes before selected, so a bad game keeps its warning colour even under the
    // highlight.
    get_dialog_color(&color,
        invalid        ? _dialog_color_list_warning_text
            : selected ? _dialog_color_list_highlighted_text
                       : _dialog_color_list_enabled_text);
    const uint32_t shadow = selected ? 0u : uint32_t(_draw_string_shadow_flag);
    const uint32_t line_flags = shadow | _draw_string_prevent_partial_vertical_clipping_flag;
    // NONE leaves out the highlight and the icon, but the rest of the row is still drawn, with the
    // icon's space kept free.
    const int16_t icons = try_definition_tag_to_index(&collection_definitions, GAME_ICON_COLLECTION_TAG, false, false);
    const int16_t height = int16_t(row_bounds->bottom - row_bounds->top);
    // 1.
    if (selected && icons != NONE) {
        rectangle2d frame = *row_bounds;
        draw_bitmap_from_sequence(destination, icons, _sequence_game_highlight, 0, 0, &frame, clip, nullptr, t, 0,
            _draw_bitmap_respect_registration_point_flag, 0);
    }
    // 2.
    if (icons != NONE) {
        rectangle2d square = {row_bounds->top, row_bounds->left, row_bounds->bottom,
            int16_t(row_bounds->left + height)};
        draw_bitmap_from_sequence(destination, icons, _sequence_game_type, 0, game.parameters.scoring, &square, clip,
            nullptr, t, 0, 0, 0);
    }
    // 3.
    rectangle2d area = *row_bounds;
    // The icon's square is as wide as the row is high: in a row 40 high the text starts 40 plus
    // the separation from the left edge.
    area.left = int16_t(area.left + height + ICON_AND_TEXT_SEPARATION);
    char text[512];
    char line[256];
    // 4.
    if (game.parameters.type != 0) {
        game_row_status_text(&game, line, sizeof(line));
        if (game_list) {
            strlcpy(text, line, sizeof(text));
        } else {
            slprintf(text, sizeof(text), "%s %s",
                get_game_option_string(
                    game_is_ranked(&game) ? _game_options_string_ranked : _game_options_string_unranked),
                line);
        }
        draw_string(destination, nullptr, &area, clip, font, -1, &color, text,
            shadow | _draw_string_right_justified_flag, t);
    }
    // 5.
    point2d origin = {2, 2};
    format_game_option(text, sizeof(text), _game_options_string_game, "s", game.name);
    append_text(text, sizeof(text), "\r");
    draw_string(destination, &origin, &area, clip, font, 1, &color, text, line_flags, t);
    if (game.parameters.scoring != _game_scoring_custom) {
        format_game_option(text, sizeof(text), _game_options_string_type, "s",
            get_game_scoring_name(game.parameters.scoring));
        draw_string(destination, &origin, &area, clip, font, -1, &color, text, line_flags, t);
        strlcpy(text, get_game_option_string(_game_options_string_type_end), sizeof(text));
        draw_string(destination, &origin, &area, clip, font, -1, &color, text, line_flags, t);
    }
    // 6.
    char map[256];
    // The name found through the game's plugin list is preferred; the name sent with the game is
    // used when the map is not found there.
    if (!get_mesh_display_name_in_plugin_list(game.parameters.scenario_tag, map, sizeof(map),
            game.parameters.plugin_data)) {
        strlcpy(map, game.map_name, sizeof(map));
    }
    const uint32_t options = game.parameters.option_flags;
    // KRV is tested first and wins if both flags are set. The preferred list shows neither mark
    // and uses the plain form.
    if (game_list && (options & _game_option_uses_krv_flag)) {
        slprintf(text, sizeof(text), "|iKRV:|p|b %s|p\r", map);
    } else if (game_list && (options & _game_option_uses_anticlump_flag)) {
        slprintf(text, sizeof(text), "|b%s|p (anti-clumping)\r", map);
    } else {
        format_game_option(text, sizeof(text), _game_options_string_game, "s", map);
        append_text(text, sizeof(text), "\r");
    }
    draw_string(destination, &origin, &area, clip, font, 0, &color, text, line_flags, t);
    // 7.
    text[0] = 0;
    if (game.flags & _net_game_has_password_flag)
        append_text(text, sizeof(text), get_game_option_string(_game_options_string_password));
    const int players = game.player_count;
    if (game.flags & _net_game_in_progress_flag) {
        if (players <= 1) {
            append_text(text, sizeof(text), get_game_option_string(_game_options_string_one_player_in_progress));
        } else {
            format_game_option(line, sizeof(line), _game_options_string_players_in_progress, "d", players);
            append_text(text, sizeof(text), line);
        }
    } else {
        // A closed game shows its own player count as the limit. The larger number is printed, so
        // 9 players with a maximum of 8 read as 9 of 9 and not 9 of 8.
        int limit = (game.flags & _net_game_is_closed_flag) ? players : game.parameters.maximum_players;
        format_game_option(line, sizeof(line), _game_options_string_players_of_maximum, "dd", players,
            players > limit ? players : limit);
        append_text(text, sizeof(text), line);
    }
    // A cooperative game ends its line with the players; time limit, teams and deathmatch are left
    // out.
    if (!(options & _game_option_cooperative_flag)) {
        const char *separator = get_game_option_string(_game_options_string_separator);
        append_text(text, sizeof(text), separator);
        // 1800 ticks make a minute: 18000 gives 10 with the entry for several minutes, and 1800 or
        // less uses the one-minute entry.
        int minutes = int(game.parameters.time_limit / 1800);
        format_game_option(line, sizeof(line),
            game.parameters.time_limit <= 1800 ? _game_options_string_time_limit_one_minute
                                               : _game_options_string_time_limit_minutes,
            "d", minutes);
        append_text(text, sizeof(text), line);
        if (options & _game_option_allow_multiplayer_teams_flag) {
            append_text(text, sizeof(text), separator);
            if (game_list && game.parameters.maximum_teams > 0) {
                slprintf(line, sizeof(line), "%hd ", game.parameters.maximum_teams);
                append_text(text, sizeof(text), line);
            }
            append_text(text, sizeof(text), get_game_option_string(_game_options_string_teams));
        }
        if (game_list && (options & _game_option_deathmatch_flag)) {
            append_text(text, sizeof(text), separator);
            const char *deathmatch = get_game_option_string(_game_options_string_deathmatch);
            // The stock wording is shortened to save room on the line. An entry that reads
            // otherwise is shown as it stands.
            append_text(text, sizeof(text), strcmp(deathmatch, "Deathmatch") == 0 ? "-DM-" : deathmatch);
        }
    }
    draw_string(destination, &origin, &area, clip, font, -1, &color, text, line_flags, t);
    // 8.
    if (!game_list) return;
    char version[24];
    int32_t number = game.parameters.version;
    strlcpy(version, number == 0 ? "Vesk II v1.3" : get_version_string(number, true), sizeof(version));
    rgb_color version_color = color;
    // For an invalid game with a version outside 2130 to 2199 the version is drawn in green;
    // inside that range it keeps the row's warning colour.
    if (invalid && !(number >= 2130 && number <= 2199)) version_color = {0, 65535, 0, 0};
    int32_t widths = string_width(font, -1, text) + string_width(font, 0, version);
    // The version sits in the bottom corner beside the last text line, so it is left out unless
    // both fit. In an area 300 wide, a line of 220 and a version of 60 fit, while 250 and 60 do
    // not.
    if (widths < area.right - area.left) {
        point2d corner = {3, -3};
        draw_string(destination, &corner, row_bounds, clip, font, 0, &version_color, version,
            shadow | _draw_string_right_justified_flag | _draw_string_bottom_justified_flag, t);
    }
}

void draw_game_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t, int16_t row_flags)
{
    draw_game_row(destination, row_bounds, clip, data, length, row_flags, true);
}

void draw_pref_game_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t, int16_t row_flags)
{
    draw_game_row(destination, row_bounds, clip, data, length, row_flags, false);
}

// ---------- pinging and the idle steps

// On the ping service's thread.
static void game_list_ping_callback(void *, uint32_t host, int16_t, int32_t round_trip_ms)
{
    std::lock_guard<std::mutex> guard(ping_table_lock());
    ping_data *table = get_global_ping_data();
    for (int16_t slot = 0; slot < game_list_globals.ping_data_count; ++slot) {
        // Goes on after a match, so that a host held in more than one slot has the reply counted
        // in each of them.
        if (!table[slot].used || table[slot].host != host) continue;
        ++table[slot].ping_packets_received;
        // Adds to a sum; game_list_ping_step divides it by the number of replies.
        table[slot].running_rtt += round_trip_ms;
    }
}

// Opens the service first, so a failure leaves the table untouched. Clearing the slots and setting
// the count happen under one lock, which keeps the reply callback from walking a half-cleared
// table.
boolean send_game_list_pinging()
{
    if (!open_ping_service(game_list_ping_callback, nullptr)) return false;
    std::lock_guard<std::mutex> guard(ping_table_lock());
    ping_data *table = get_global_ping_data();
    for (int slot = 0; slot < MAXIMUM_PINGED_ENTITIES; ++slot) table[slot] = {};
    game_list_globals.ping_data_count = MAXIMUM_PINGED_ENTITIES;
    return true;
}

// Goes through the rows once, sends the pings that are due and turns new replies into ping times.
// The table is read and changed in a short locked block; the rows are written and the pings sent
// after it. It answers whether a row changed and leaves sorting and redrawing to the caller.
bool game_list_ping_step(dialog_data *dialog, int16_t item_id, uint32_t now)
{
    bool changed = false;
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        net_game_description game;
        if (!read_game_row(dialog, item_id, row, &game)) continue;
        int16_t sequence = int16_t(NONE);
        int32_t running = 0, received = 0;
        bool update = false;
        {
            std::lock_guard<std::mutex> guard(ping_table_lock());
            int16_t slot = find_ping_slot(game.host);
            if (slot == NONE) continue;
            ping_data &ping = get_global_ping_data()[slot];
            // A game gets at most MAXIMUM_PINGS_PER_GAME pings, spaced by the interval. Unsigned
            // subtraction keeps the interval right when the tick counter wraps: a last ping at
            // 0xFFFFFFF0 and a clock at 0x10 are 32 ticks apart.
            if (ping.ping_packets_sent < MAXIMUM_PINGS_PER_GAME
                && now - uint32_t(ping.ticks_at_last_ping) > TICKS_BETWEEN_PINGS) {
                ping.ticks_at_last_ping = int32_t(now);
                // Taken before the count goes up, so the first ping carries 0. NONE is thus left
                // free to mean that no ping is due.
                sequence = ping.ping_packets_sent;
                ++ping.ping_packets_sent;
            }
            // A sum that differs from the last one seen means new replies, so an unchanged row is
            // not rewritten. The test for received replies also keeps the division below from
            // dividing by zero.
            if (ping.ping_packets_received > 0 && ping.running_rtt != ping.last_rtt) {
                ping.last_rtt = ping.running_rtt;
                running = ping.running_rtt;
                received = ping.ping_packets_received;
                update = true;
            }
        }
        // Outside the table's lock: the service calls back into the table with its own held.
        if (sequence != NONE) ping_machine(game.host, sequence);
        if (update) {
            // The mean of the replies so far: 40, 60 and 50 add up to 150, and 150 / 3 = 50. It
            // uses the copies made under the lock, since another reply may be changing the slot by
            // now.
            game.ping_time = running / received;
            bitmap_set_listbox_row_data(dialog, item_id, row, &game, GAME_ROW_SIZE);
            changed = true;
        }
    }
    return changed;
}

// Takes one second off the running games when the interval has passed, else does nothing. The
// caller owns the time stamp, so different lists can be counted down independently.
bool game_list_countdown_step(dialog_data *dialog, int16_t item_id, uint32_t now, uint32_t *ticks_at_last_countdown)
{
    if (now - *ticks_at_last_countdown <= TICKS_BETWEEN_COUNTDOWNS) return false;
    bool changed = false;
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        net_game_description game;
        if (!read_game_row(dialog, item_id, row, &game)) continue;
        // Untimed games and games at 0 are passed over. The count therefore stops at 0 and cannot
        // slide on to -1, which would show the game as untimed.
        if (!(game.flags & _net_game_in_progress_flag) || game.game_seconds_remaining == -1
            || game.game_seconds_remaining <= 0) {
            continue;
        }
        --game.game_seconds_remaining;
        bitmap_set_listbox_row_data(dialog, item_id, row, &game, GAME_ROW_SIZE);
        changed = true;
    }
    *ticks_at_last_countdown = now;
    return changed;
}

// ---------- the kind

void complete_game_list(dialog_data *dialog, int16_t item_id, game_list_variant variant)
{
    const bool game_list = variant == _game_list_variant;
    bitmap_set_list_draw_proc(dialog, item_id, game_list ? draw_game_list_proc : draw_pref_game_list_proc);
    // Stands in when the icons or the highlight picture cannot be had; otherwise a row is as high
    // as the highlight drawn behind it.
    int16_t height = 40;
    int16_t icons = try_definition_tag_to_index(&collection_definitions, GAME_ICON_COLLECTION_TAG, false, false);
    if (icons != NONE) {
        if (bitmap_data *highlight = get_sequence_bitmap(icons, _sequence_game_highlight, 0, 0))
            height = highlight->height;
    }
    bitmap_set_list_line_height(dialog, item_id, height);
    bitmap_set_list_sort_proc(dialog, item_id, game_list ? game_list_sort_proc : pref_game_list_sort_proc);
    bitmap_set_list_gutters(dialog, item_id, 2, 2);
    bitmap_set_list_flag(dialog, item_id, word(_list_can_be_focused_flag | _list_has_shaded_background_flag), false);
    // Rows of disabled games can still be clicked.
    word on = word(_list_scrollbars_have_background_flag | _list_disabled_row_allow_click_flag);
    // Pings and countdowns keep changing the full list's rows, so the list does not redraw at each
    // change; the idle verb redraws them together.
    if (game_list) on = word(on | _list_does_not_redraw_when_data_changes_flag);
    bitmap_set_list_flag(dialog, item_id, on, true);
}

// Lets the list control handle the verbs and adds what games need: settings after completion, the
// ping service's end on dispose, and pinging, countdown and redraw on idle.
intptr_t game_list_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_completion_verb: {
        // The list's own completion runs first, and the game list's settings are then applied on
        // top of it.
        intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
        complete_game_list(dialog, item_id, _game_list_variant);
        game_list_globals.ticks_at_last_game_update_idle = 0;
        return result;
    }
    case _control_dispose_verb: {
        // Called without the table's lock, because the service calls back into the table with its
        // own lock held, and taking the two in opposite orders could deadlock.
        close_ping_service();
        {
            std::lock_guard<std::mutex> guard(ping_table_lock());
            game_list_globals.ping_data_count = 0;
        }
        return list_control_def_proc(verb, dialog, item_id, parameters);
    }
    case _control_requires_idle_time_verb: {
        intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
        // Asks for idle time even when the plain list would not, since pinging and the countdown
        // run there.
        return result ? result : 1;
    }
    case _control_idle_verb: {
        intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
        uint32_t now = game_list_tick_count();
        if (game_list_ping_step(dialog, item_id, now)) game_list_globals.needs_redraw = true;
        // Changes gather in needs_redraw until the interval has passed, so many replies cost one
        // sort and one redraw.
        if (now - game_list_globals.ticks_at_last_redraw >= TICKS_BETWEEN_REDRAWS) {
            game_list_globals.ticks_at_last_redraw = now;
            if (game_list_globals.needs_redraw) {
                // New ping times and seconds can change the order, so the rows are sorted before
                // they are drawn.
                bitmap_sort_list(dialog, item_id);
                set_dialog_item_dirty(dialog, item_id);
                game_list_globals.needs_redraw = false;
            }
        }
        // Comes after the redraw test, so a new countdown value is drawn by a later idle call; the
        // flag stays set until then.
        if (game_list_countdown_step(dialog, item_id, now, &game_list_globals.ticks_at_last_game_update_idle))
            game_list_globals.needs_redraw = true;
        return result;
    }
    default: return list_control_def_proc(verb, dialog, item_id, parameters);
    }
}

} // namespace vesk
