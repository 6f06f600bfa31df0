// game.h: the game record: the state of the game in progress that every module beneath the shell reads, its flags,
// and the game's clock.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/new_game_data.h"

namespace vesk {

// The game's clock: the simulation runs at 30 ticks a second.
inline constexpr int32_t MILLISECONDS_PER_SECOND = 1000;
inline constexpr int32_t SECONDS_PER_MINUTE = 60;
inline constexpr int32_t MINUTES_PER_HOUR = 60;
inline constexpr int32_t HOURS_PER_DAY = 24;
inline constexpr int32_t TICKS_PER_SECOND = 30;
inline constexpr int32_t TICKS_PER_MINUTE = TICKS_PER_SECOND * SECONDS_PER_MINUTE;
inline constexpr int32_t TICKS_PER_HOUR = TICKS_PER_MINUTE * MINUTES_PER_HOUR;
inline constexpr int32_t TICKS_PER_DAY = TICKS_PER_HOUR * HOURS_PER_DAY;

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

// A machine with no player of its own sees everything, unless the game is cooperative.
void clear_limited_visibility_if_applicable();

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

} // namespace vesk
