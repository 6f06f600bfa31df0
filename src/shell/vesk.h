// vesk.h: the game record and the map lifecycle, and the one-time start-up of every subsystem.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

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

enum : int16_t {
    _game_type_replay,
    _game_type_networked,
    _game_type_local,
    _game_type_demo,
    NUMBER_OF_GAME_TYPES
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

struct game_data {
    int16_t state;
    int16_t state_when_in_modal_loop;
    int16_t difficulty_level;
    int16_t type;
    int16_t scoring;
    uint16_t initial_team_random_seed;
    int16_t maximum_teams;
    int16_t speed;
    uint32_t flags;
    uint32_t option_flags;
    int32_t local_time; // written by the input thread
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

extern game_data game_;

struct new_game_data;

bool initialize_vesk();
bool initialize_vesk_for_new_map(new_game_data *data, boolean disable_local_folder);
bool dispose_vesk_from_old_map();
void update_vesk(int32_t local_ticks_elapsed);
void set_maximum_ticks_per_frame(int16_t maximum);
void game_triggered_assert();

// Start-up tracing: when set, the procedure hears the name of every start-up call before it is made.
using startup_trace_proc = void (*)(const char *call);
void set_startup_trace(startup_trace_proc procedure);

} // namespace vesk
