// control_bar_writer.h: the control bar's dialog layout and art ('!cba') and the chat button's names ('incb').
#pragma once

#include <cstdint>
#include <vector>

#include "content/content_writer.h"

namespace vesk {

// The art's sizes: the command buttons are CONTROL_BAR_COMMAND_BUTTON_WIDTH wide, the formation buttons
// CONTROL_BAR_FORMATION_BUTTON_WIDTH, all CONTROL_BAR_BUTTON_HEIGHT high, on a bar CONTROL_BAR_HEIGHT high.
inline constexpr int16_t CONTROL_BAR_COMMAND_BUTTON_WIDTH = 64;
inline constexpr int16_t CONTROL_BAR_FORMATION_BUTTON_WIDTH = 40;
inline constexpr int16_t CONTROL_BAR_BUTTON_HEIGHT = 20; // the dialog art's button height
inline constexpr int16_t CONTROL_BAR_HEIGHT = 32;

std::vector<content_tag> control_bar_tags();

} // namespace vesk
