// selection_modes.h: the keyboard's side of unit selection: the modes that wait for a number, click or typed line,
// the number keys and the wheel, the keyboard commands, the sixteen presets and the upkeep when a unit goes.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;

inline constexpr int16_t MAXIMUM_RENAME_LENGTH = 17;
inline constexpr int16_t PRE_17_MAXIMUM_CHAT_MESSAGE_LENGTH = 49;
// Ticks a preset number is held before the selection is stored in it rather than recalled.
inline constexpr int32_t PRESET_STORE_TICKS = 16;
// The held preset key's number rides in the four action bits after its valid bit.
inline constexpr int16_t PRESET_NUMBER_BITS = 4;

// change_selection_mode (selection.h) enters a mode when the game and the selection allow it; a refused mode
// changes nothing but the markers and pending waypoints, which go in any case.
// Leaves the mode, unless the selection is not started for a map.
void reset_selection_mode();
// The keyboard commands of an action that carries no number.
void handle_selection_action(const action_data *action);
// Number keys, the wheel and the sticky modifiers: run on every action while no mouse button is held.
void handle_selection_keys(const action_data *action);

void rename_current_selection();
// Whisper to the team, yell with shift or when alone in a team; nothing while an in-game dialog is open.
void enable_chatting();
void point_observer_at_current_selection(boolean only_if_not_currently_visible);
// The local player's units on screen, or nothing when they were all selected already.
void select_all();
void recall_preset_selection(int16_t index, const action_data *action);
void set_preset_selection(int16_t index);
// The preset holding exactly the selection's units, or with sloppy at least them; NONE for none.
int16_t match_current_selection_preset(boolean sloppy);

// Test seams: compiled in for the tests, not used by the game.
// The console prompts and menu the last mode change set.
void get_selection_mode_console_for_tests(const char **left_prompt, const char **right_prompt, int16_t *menu);

} // namespace vesk
