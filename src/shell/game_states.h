// game_states.h: the shell's record, the game state machine, the frame and modal loops.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "net/network_setup.h"
#include "shell/observer.h"

namespace vesk {

struct dialog_data;

inline constexpr int32_t INFINITE_TIME = -1;
inline constexpr int32_t RESTORE_TICKS_PER_STEP = 1800;

struct main_global_data {
    int main_collection_index;
    int sequence_count;
    int current_sequence;
    int next_state;
    int32_t ticks;
    int32_t maximum_ticks;
    int32_t fade_in_ticks;
    int desired_state;
    ::vesk::new_game_data new_game_data;
    boolean restoring_from_save_game;
    int32_t save_game_ticks;
    fixed save_game_zoom_factor;
    observer_location save_game_observer;
    cached_line cached_console_text[MAXIMUM_CACHED_CONSOLE_LINES];
    int16_t cached_console_line_count;
    service_provider_data network_service_provider;
    word flags;
    file_tag enter_game_immediately_mesh;
    dialog_data *dialog;
};

extern main_global_data main_globals;

// The record as the program sets it up once the shell has started: cleared, with nothing chosen.
void initialize_main_globals();

struct action_data;


boolean restoring_from_saved_game();
void get_level_range(int16_t *first, int16_t *last);

int set_game_state(int state);
void update_game_state();
void update_everything();
void idle_vesk(int ticks_elapsed, boolean dialogs_only);
bool limit_framerate();
bool modal_loop_handled_action(action_data *action);
void draw_dialogs_immediately();
void end_game_and_change_state();
void vesk_game_is_over();
void set_screen_parameters_for_new_state(int state);
void reset_screen_parameters();

} // namespace vesk
