// vesk.h: the game record and the map lifecycle, and the one-time start-up of every subsystem.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/cseries.h"
#include "shell/new_game_data.h"

namespace vesk {

enum : int16_t {
    _game_state_displaying_trailer = 0,
    _game_state_displaying_prologue = 1,
    _game_state_displaying_main_menu = 2,
    _game_state_running = 3,
    _game_state_over = 4,
    _game_state_configuring_netgame = 5,
    _game_state_next_sequential_replay = 6,
    _game_state_configuring_preferences = 7,
    _game_state_displaying_network_endgame = 8,
    _game_state_displaying_intro_sequence = 9,
    _game_state_displaying_mesh_prologue = 10,
    _game_state_displaying_mesh_epilogue = 11,
    _game_state_displaying_cutscene = 12,
    _game_state_modal_dialog = 14,
    _game_state_modal_loop = 15,
    _game_state_modal_draw_loop = 16,
    NUMBER_OF_GAME_STATES = 17,
    _game_state_modal_first = _game_state_modal_dialog,
    _game_state_modal_last = _game_state_modal_draw_loop,
};

enum : uint32_t {
    _game_is_ending_flag = 1,
    _game_is_over_flag = 2,
    _game_is_suspended_flag = 4,
    _game_is_out_of_sync_flag = 8,
    _game_is_disabled_flag = 16,
    _game_is_paused_flag = 32,
    _game_is_local_time_paused_flag = 64,
};

// What belongs to one map: cleared whole at every map start, then given its few other defaults.
struct game_map_data {
    int16_t difficulty_level;
    int16_t type;
    int16_t scoring;
    uint16_t initial_team_random_seed;
    int16_t maximum_teams;
    int16_t speed;
    uint32_t flags;
    uint32_t option_flags;
    int16_t maximum_ticks_per_frame;
    short_fixed fractional_local_time;
    int32_t game_ticks_since_last_frame;
    int32_t game_time;
    int32_t game_time_at_end;
    int32_t original_time_limit;
    int32_t time_remaining;
    int16_t time_state;
    int32_t target_time;
    int16_t update_state;
    int16_t reserve_time;
    int32_t sample_period_start_tick;
    int16_t stall_count;
    int16_t winning_team_index;
    int16_t endgame_state;
    int16_t forced_endgame_type;
    uint32_t last_synchronization_verification_seed;
    int32_t last_synchronization_verification_time;
    int32_t synchronization_verification_generation_ticks;
};

// The game record: the map's part, and what lasts the whole process.
struct game_data : game_map_data {
    int16_t state;
    int16_t state_when_in_modal_loop;
    int32_t local_time; // written by the input thread, so reset through set_local_time rather than cleared
};

extern game_data game_;

// The input thread reads game_.flags while the main thread changes them, so every change is one atomic operation.
inline void store_game_flags(uint32_t flags)
{
    __atomic_store_n(&game_.flags, flags, __ATOMIC_RELAXED);
}

inline void raise_game_flags(uint32_t flags)
{
    __atomic_fetch_or(&game_.flags, flags, __ATOMIC_RELAXED);
}

inline void clear_game_flags(uint32_t flags)
{
    __atomic_fetch_and(&game_.flags, ~flags, __ATOMIC_RELAXED);
}

enum : int16_t {
    _difficulty_kindergarten,
    _difficulty_easy,
    _difficulty_normal,
    _difficulty_major_damage,
    _difficulty_total_carnage,
    DEFAULT_DIFFICULTY_LEVEL = _difficulty_normal,
};

enum : int16_t {
    _game_time_pregame,
    _game_time_no_countdown,
    _game_time_countdown,
    _game_time_random_endgame_countdown,
    _game_time_suspended_ending,
    _game_time_ending,
};

enum : int16_t { _game_update_state_normal, _game_update_state_stall };
enum : int16_t { _endgame_unresolved, _endgame_successful_victory, _endgame_failed_victory, _endgame_resolved };
enum : int16_t { _forced_endgame_none, _forced_endgame_quit, _forced_endgame_rehost, _forced_endgame_restart };

enum : int16_t {
    _game_speed_stopped,
    _game_speed_one_sixteenth,
    _game_speed_one_eigth,
    _game_speed_one_quarter,
    _game_speed_one_half,
    _game_speed_normal,
    _game_speed_two_times,
    _game_speed_four_times,
    _game_speed_eight_times,
    _game_speed_sixteen_times,
    _game_speed_thirty_two_times,
    _game_speed_sixty_four_times,
    NUMBER_OF_GAME_SPEEDS,
    _game_speed_maximum = _game_speed_sixty_four_times,
};

inline constexpr int16_t INITIAL_RESERVE_TIME = 5;
inline constexpr int16_t DELTA_RESERVE_TIME = 2;
inline constexpr int32_t STALL_SAMPLE_PERIOD = 600;
inline constexpr int16_t MAXIMUM_NUMBER_OF_STALLS_PER_SAMPLE_PERIOD = 12;
inline constexpr int32_t SYNCHRONIZATION_VERIFICATION_INTERVAL = 512;
inline constexpr int32_t SYNCHRONIZATION_VERIFICATION_MASK = SYNCHRONIZATION_VERIFICATION_INTERVAL - 1;
inline constexpr int32_t SYNCHRONIZATION_COMMAND_INTERVAL = 170;
inline constexpr int32_t GAME_ENDING_COUNTDOWN = 300;

extern const short_fixed game_speed_fractions[NUMBER_OF_GAME_SPEEDS];
extern const int16_t maximum_ticks_per_frame_table[NUMBER_OF_GAME_TYPES];
extern boolean first_time_through_after_new_game;

struct new_game_data;

bool initialize_vesk();
bool initialize_vesk_for_new_map(new_game_data *data, boolean disable_local_folder);
bool dispose_vesk_from_old_map();
void game_triggered_assert();
void game_is_out_of_sync(const char *file, int32_t line);
void clear_limited_visibility_if_applicable();
// Writes at most size bytes, always terminated.
void time_to_string(int32_t time, char *string, size_t size, boolean append_cr);

// Game time and the tick.
void update_vesk(int32_t local_ticks_elapsed);
void advance_local_time();
int32_t get_local_time();
void set_local_time(int32_t time);
void pause_local_time(boolean pause);
void pause_game(boolean pause);
int32_t wait_local_time(int32_t ticks);
short_fixed get_game_speed();
void adjust_game_speed(boolean increment, boolean send_to_extrema);
void set_maximum_ticks_per_frame(int16_t maximum);
void suspend_end_game(boolean suspend);
void end_game(boolean immediate);

// Call tracing: when set, the procedure hears the text of every traced call (start-up, map start and dispose,
// the tick and the frame) before it is made. Calls made inside a traced call are not heard, so each trace reads
// at the level of the procedure it follows.
using startup_trace_proc = void (*)(const char *call);
void set_startup_trace(startup_trace_proc procedure);
void trace_call(const char *call);

struct trace_nesting {
    static inline int depth = 0;
    trace_nesting() { depth++; }
    ~trace_nesting() { depth--; }
};

// A traced call, reported before it runs; calls made inside it are not reported. The value form yields the call's
// result, so that a traced call can stand in a condition: if (!VESK_TRACED_VALUE(read_mesh_header(...))) ...
template <typename Call> decltype(auto) traced_call(const char *text, Call &&call)
{
    trace_call(text);
    trace_nesting nesting;
    return call();
}

#define VESK_TRACED_VALUE(call) ::vesk::traced_call(#call, [&]() -> decltype(auto) { return call; })
#define VESK_TRACED(call)                          \
    do {                                           \
        ::vesk::traced_call(#call, [&] { call; }); \
    } while (0)

} // namespace vesk
