// new_game_data.h: the description of a game to start: its parameters, map and plugins.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

enum : uint32_t {
    _game_option_camera_tracking_initially_on_flag = 0x400,
};

struct new_game_parameter_data {
    uint32_t option_flags;
};

struct new_game_data {
    new_game_parameter_data parameters;
};

} // namespace vesk
