// game_states.cpp: the shell's record, the game state machine and the frame.

#include "shell/game_states.h"

#include "foundation/linux_utilities.h"
#include "shell/main.h"
#include "shell/vesk.h"

namespace vesk {

main_global_data main_globals;

word get_main_global_flags()
{
    return main_globals.flags;
}

void set_game_state(int state)
{
    main_globals.desired_state = state;
}

// The states have no work of their own yet: entering one is taking its number; quitting passes through 0 to over.
void update_game_state()
{
    while (main_globals.desired_state != NONE) {
        int state = main_globals.desired_state;
        main_globals.desired_state = NONE;
        game_.state = int16_t(state == _game_state_displaying_trailer ? _game_state_over : state);
    }
}

void idle_vesk(int, boolean)
{
}

bool limit_framerate()
{
    static uint32_t window_start;
    static int window_cap;
    static int frames_in_window;

    const int cap = 60;
    bool waited = false;
    for (;;) {
        uint32_t now = machine_tick_count();
        uint32_t elapsed = now - window_start;
        if (elapsed > 1000 || cap != window_cap) {
            window_start = now;
            window_cap = cap;
            frames_in_window = 1;
            return waited;
        }
        if (frames_in_window <= int(elapsed * uint32_t(cap) / 1000)) {
            frames_in_window++;
            return waited;
        }
        platform_wait_quantum();
        waited = true;
    }
}

void change_single_player_map(file_tag, boolean)
{
    set_game_state(_game_state_running);
}

} // namespace vesk
