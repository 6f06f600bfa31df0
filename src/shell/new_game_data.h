// new_game_data.h: the description of a game to start: its parameters, map and plugins.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr int MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS = 16;
inline constexpr int NEW_GAME_PLUGIN_DATA_SIZE = 512; // an encoded plugin list

enum : int16_t {
    _game_scoring_attrition = 0,
    _game_scoring_king_of_the_hill_krv = 14,
    _game_scoring_king_of_the_map = 15,
    NUMBER_OF_GAME_SCORING_TYPES = 16,
};

enum : uint32_t {
    _game_option_camera_tracking_initially_on_flag = 0x400,
    _game_option_patch_version_bit0_flag = 1u << 18,
    _game_option_patch_version_bit1_flag = 1u << 19,
    _game_option_version_151_flag = 1u << 24,
    _game_option_version_modifier_flag = 1u << 29,
};
inline constexpr uint32_t GAME_OPTION_PATCH_VERSION_MASK = 0xC0000;
inline constexpr int GAME_OPTION_PATCH_VERSION_SHIFT = 18;

enum : int16_t {
    _player_is_human = 0,
    _player_is_computer = 1,
};

// Only the fields read so far, in their stored order; the full stored layout comes with the records' byte swapping.
struct new_player_data {
    int16_t type;
    int16_t build_number;
};

struct new_game_parameter_data {
    int16_t scoring;
    uint32_t option_flags;
    int16_t buildnum;
    int32_t version;      // version id
    int16_t plugin_count; // at most 16
    byte plugin_data[NEW_GAME_PLUGIN_DATA_SIZE];
};

struct new_game_data {
    new_game_parameter_data parameters;
    int16_t player_count;
    new_player_data players[MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS];
};

} // namespace vesk
