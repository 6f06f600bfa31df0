// game_list_control.h: the game list item of the online lobby: network games of the room with their latency and
// time left, kept in order; and the drawing, ordering, pinging and countdown it shares with the preferred list.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "net/network_preferences.h"

namespace vesk {

struct dialog_data;
struct bitmap_data;

inline constexpr tag GAME_ICON_COLLECTION_TAG = make_tag("negi");
inline constexpr tag INTERNAL_GAME_OPTIONS_STRING_LIST_TAG = make_tag("ingo");
inline constexpr tag NET_GAME_SCORING_LIST = make_tag("innn");

enum : int16_t {
    _sequence_game_type = 0, // bitmap index = scoring
    _sequence_game_highlight,
    _sequence_in_progress,
};


enum : int16_t {
    _open_available_game = 0,
    _closed_available_game,
    _in_progress_game,
    _invalid_available_game,
    _invalid_in_progress_game,
};

// The entries of the game options string list.
enum : int16_t {
    _game_options_string_latency_milliseconds = 0,
    _game_options_string_latency_seconds,
    _game_options_string_game,
    _game_options_string_type,
    _game_options_string_type_end,
    _game_options_string_unused_5,
    _game_options_string_untimed,
    _game_options_string_time_limit_one_minute,
    _game_options_string_time_limit_minutes,
    _game_options_string_teams,
    _game_options_string_unused_10,
    _game_options_string_deathmatch,
    _game_options_string_separator,
    _game_options_string_password,
    _game_options_string_players_of_maximum,
    _game_options_string_players_in_progress,
    _game_options_string_one_player_in_progress,
    _game_options_string_time_remaining,
    _game_options_string_one_minute_remaining,
    _game_options_string_unused_19,
    _game_options_string_unit_trading,
    _game_options_string_veterans,
    _game_options_string_teams_allowed,
    _game_options_string_no_alliances,
    _game_options_string_server_is_observer,
    _game_options_string_no_overhead_map,
    _game_options_string_deathmatch_game,
    _game_options_string_maximum_teams,
    _game_options_string_time_limit,
    _game_options_string_planning_minutes,
    _game_options_string_planning_seconds,
    _game_options_string_difficulty,
    _game_options_string_starting_locations,
    _game_options_string_ranked_warning,
    _game_options_string_ranked,
    _game_options_string_unranked,
    NUMBER_OF_GAME_OPTIONS_STRINGS,
};

inline constexpr int16_t MAXIMUM_PINGS_PER_GAME = 10;
inline constexpr uint32_t TICKS_BETWEEN_PINGS = 1500;
inline constexpr uint32_t TICKS_BETWEEN_REDRAWS = 2000;
inline constexpr uint32_t TICKS_BETWEEN_COUNTDOWNS = 1000;
inline constexpr uint32_t TIME_TO_RESEND_PREFERRED_QUERY = 10000;
inline constexpr int16_t ICON_AND_TEXT_SEPARATION = 4;
// The slots of the ping table the game lists allocate among.
inline constexpr int16_t GAME_LIST_PING_SLOTS = 32;
inline constexpr int16_t FIRST_PREF_PING_INDEX = 32;

intptr_t game_list_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void add_game_to_list(dialog_data *dialog, int16_t item_id, const net_game_description *game);
void change_game_in_list(dialog_data *dialog, int16_t item_id, net_game_description *game);
void delete_game_by_host(dialog_data *dialog, int16_t item_id, uint32_t host);
void select_game_by_host(dialog_data *dialog, int16_t item_id, uint32_t host);
boolean get_game_list_selection(dialog_data *dialog, int16_t item_id, net_game_description *game);
void clear_game_list(dialog_data *dialog, int16_t item_id);
// The preferred list's accessors are these under its own names.
// Opens pinging for both kinds of list; false when the ping service did not open.
boolean send_game_list_pinging();

// An entry of the game options list formatted with arguments of the kinds given ('d', 's', 'f'); an entry whose
// conversions are not exactly those is copied as plain text.
void format_game_option(char *text, size_t size, int16_t entry, const char *kinds, ...);
const char *get_game_option_string(int16_t entry);
const char *get_game_scoring_name(int16_t scoring);

// Shared with the preferred list.
enum game_list_variant : int16_t { _game_list_variant, _preferred_game_list_variant };
void complete_game_list(dialog_data *dialog, int16_t item_id, game_list_variant variant);
// Each returns whether a row changed.
bool game_list_ping_step(dialog_data *dialog, int16_t item_id, uint32_t now);
bool game_list_countdown_step(dialog_data *dialog, int16_t item_id, uint32_t now, uint32_t *ticks_at_last_countdown);
uint32_t game_list_tick_count();

int16_t game_row_state(const net_game_description *game);
int game_list_sort_proc(const void *a, int16_t length_a, const void *b, int16_t length_b);
int pref_game_list_sort_proc(const void *a, int16_t length_a, const void *b, int16_t length_b);
void draw_game_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags);
void draw_pref_game_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags);
// The latency or time text a row shows at its top right (without the preferred list's ranked mark).
void game_row_status_text(const net_game_description *game, char *text, size_t size);

// Test seams: the clock the lists read (null puts machine_tick_count back); the slots walked by the reply callback.
void set_game_list_tick_source(uint32_t (*tick_source)());
int16_t get_ping_data_count();

} // namespace vesk
