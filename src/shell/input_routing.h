// input_routing.h: who consumes each input action: screenshot keys, modal loops, global keys, dialogs, the tutorial
// watch, the overhead map, unit selection and the camera; the landscape filtering toggle and screenshots.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;

enum screenshot_type : int16_t {
    _screenshot_type_none,
    _screenshot_type_capture,
    _screenshot_type_mega,
};

inline constexpr int DEBUG_HUD_MODE_COUNT = 2;
inline constexpr tag INTERNAL_CAMERA_TRACKING_POPUP_STRING_LIST_TAG = make_tag("inct");
inline constexpr tag INTERNAL_GAMMA_AND_FILTERING_POPUP_STRING_LIST_TAG = make_tag("ingp");
inline constexpr tag TRAINING_MAP_TAG = make_tag("00tm");

// Set by a key, written and reset by the next frame.
extern screenshot_type screenshot_requested;
// Display switches read by the interface.
extern boolean display_in_game_stats;
extern boolean display_chat;
extern boolean clear_display_chat;
extern int debug_hud_mode;

// True when a shell stage consumed the action; in a running game, the camera's answer.
bool process_action(action_data *action);
void adjust_landscape_filtering();
void handle_screenshot(screenshot_type type);

// The stages owned by other subsystems, as a table so that the order can be checked with stages that answer at will.
struct action_stage_procedures {
    bool (*dialogs)(action_data *action);
    bool (*overhead_map)(action_data *action);
    bool (*selection)(action_data *action);
    bool (*camera)(action_data *action);
};
// Null puts back the subsystems' own.
void set_action_stage_procedures(const action_stage_procedures *procedures);

// Test seams: compiled in for the tests, not used by the game.
// Where screenshots take their time string from (tests name two in the same second).
using screenshot_time_proc = const char *(*)();
void set_screenshot_time_source(screenshot_time_proc procedure);

} // namespace vesk
