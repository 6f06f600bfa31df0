// main.h: the program: the process environment, start-up, the outer loop and shutdown, and the thin SDL shell.
#pragma once

#include "foundation/cseries.h"
#include "game/upcalls.h"

namespace vesk {

int main(int argc, char **argv);
void initialize_environment(int argc, char **argv);
void release_environment();
void save_preferences();
// The film check's step loop: the replay started runs at that many ticks a step until it ends, its game time
// stops, or it is over or out of sync.
void play_replay_to_its_end(int32_t ticks_per_step);

void platform_wait_quantum();

bool vesk_is_paused();
bool vesk_is_active();
bool vesk_is_visible();
bool prevent_cutscenes_from_playing();
const char *get_command_line();
void toggle_always_on_top();

} // namespace vesk
