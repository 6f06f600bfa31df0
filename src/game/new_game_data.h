// new_game_data.h: the description of a game to start: its parameters, map, plugins and joining players, as stored
// in films, saved games and preferences and sent between machines.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

inline constexpr int MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS = 16;
inline constexpr int MAXIMUM_PLAYER_NAME_LENGTH = 31;

enum : int16_t {
    _game_scoring_attrition = 0,
    _game_scoring_steal_the_bacon,
    _game_scoring_last_man_on_the_hill,
    _game_scoring_scavenger_hunt,
    _game_scoring_flag_rally,
    _game_scoring_capture_the_flag,
    _game_scoring_balls_on_parade,
    _game_scoring_territories,
    _game_scoring_captures,
    _game_scoring_king_of_the_hill,
    _game_scoring_cattle_drive,
    _game_scoring_assassination,
    _game_scoring_hunting,
    _game_scoring_custom,
    _game_scoring_king_of_the_hill_krv,
    _game_scoring_king_of_the_map,
    NUMBER_OF_GAME_SCORING_TYPES,
};
static_assert(_game_scoring_king_of_the_hill_krv == 14 && NUMBER_OF_GAME_SCORING_TYPES == 16);

enum : uint32_t {
    _game_option_random_endgame_countdown_flag = 1u << 0,
    _game_option_allow_multiplayer_teams_flag = 1u << 1,
    _game_option_limited_visibility_flag = 1u << 2,
    _game_option_no_ingame_rankings_flag = 1u << 3,
    _game_option_allow_unit_trading_flag = 1u << 4,
    _game_option_allow_veterans_flag = 1u << 5,
    _game_option_continuation_flag = 1u << 6,
    _game_option_cooperative_flag = 1u << 7,
    _game_option_random_teams_flag = 1u << 8,
    _game_option_limited_terrain_visibility_flag = 1u << 9,
    _game_option_camera_tracking_initially_on_flag = 1u << 10,
    _game_option_netgame_cutscenes_flag = 1u << 11,
    _game_option_allow_alliances_flag = 1u << 13,
    _game_option_allow_overhead_map_flag = 1u << 14,
    _game_option_order_game_flag = 1u << 15,
    _game_option_server_is_observer_flag = 1u << 16,
    _game_option_restore_veterans_flag = 1u << 17,
    _game_option_patch_version_bit0_flag = 1u << 18,
    _game_option_patch_version_bit1_flag = 1u << 19,
    _game_option_deathmatch_flag = 1u << 20,
    _game_option_uses_krv_flag = 1u << 21, // the first game's rules
    _game_option_uses_anticlump_flag = 1u << 22,
    _game_option_team_captain_chosen_flag = 1u << 23,
    _game_option_version_151_flag = 1u << 24,
    _game_option_version_modifier_flag = 1u << 29,
    _game_option_has_captains_flag = 1u << 30,
};
inline constexpr uint32_t GAME_OPTION_PATCH_VERSION_MASK = 0xC0000;
inline constexpr int GAME_OPTION_PATCH_VERSION_SHIFT = 18;

enum : int16_t {
    _player_is_human = 0,
    _player_is_computer = 1,
};

// Player flags, of joining records and of the players made from them.
enum : int16_t {
    _player_uses_appearance_colors_bit = 0,
    _player_is_from_zorvex_bit = 1, // came through the online service
    _player_has_been_dropped_bit = 2,
    _player_has_been_sorted_bit = 3,
    _player_has_invalid_captain_bit = 5,
    _player_is_observer_bit = 6,
};
enum : uint16_t {
    _player_uses_appearance_colors_flag = 1u << _player_uses_appearance_colors_bit,
    _player_is_from_zorvex_flag = 1u << _player_is_from_zorvex_bit,
    _player_has_been_dropped_flag = 1u << _player_has_been_dropped_bit,
    _player_has_been_sorted_flag = 1u << _player_has_been_sorted_bit,
    _player_has_invalid_captain_flag = 1u << _player_has_invalid_captain_bit,
    _player_is_observer_flag = 1u << _player_is_observer_bit,
};
inline constexpr uint32_t NO_TEAM_CAPTAIN_IDENTIFIER = 0xFFFFFFFFu;

struct player_appearance_data {
    int16_t coat_of_arms_bitmap_index;
    int16_t caste_bitmap_index;
    char name[MAXIMUM_PLAYER_NAME_LENGTH + 1];
    char team_name[MAXIMUM_PLAYER_NAME_LENGTH + 1];
    rgb_color primary_color;
    rgb_color secondary_color;
};
static_assert(sizeof(player_appearance_data) == 84);
inline constexpr byte_swap_code player_appearance_data_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 64,
    _begin_bs_array, 8, _2byte, _end_bs_array, _end_bs_array};
static_assert(byte_swap_codes_measure(player_appearance_data_codes, sizeof(player_appearance_data)));

// A joining player, as stored and sent.
struct new_player_data {
    int16_t team_index; // the team asked for, NONE for none
    int16_t type;
    uint16_t flags;
    int16_t order;
    uint32_t team_captain_identifier; // a captain's is its own unique identifier; 0xFFFFFFFF none
    uint32_t unique_identifier;
    int32_t agreed_to_play;
    int32_t team_is_locked;
    uint32_t metaserver_player_id;
    byte metaserver_player;
    byte persistent_ready;
    int16_t version;
    int16_t build_number;
    int16_t unused2[3]; // copied as bytes
    player_appearance_data appearance;
};
static_assert(sizeof(new_player_data) == 124);
inline constexpr byte_swap_code new_player_data_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte, _4byte,
    _4byte, _4byte, _4byte, _4byte, 2, _2byte, _2byte, 6, _2byte, _2byte, 64, _begin_bs_array, 8, _2byte, _end_bs_array,
    _end_bs_array};
static_assert(byte_swap_codes_measure(new_player_data_codes, sizeof(new_player_data)));

struct new_game_data {
    new_game_parameter_data parameters;
    int16_t player_count;       // at most 16
    int16_t local_player_index; // NONE in films of other players' games
    new_player_data players[MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS];
    uint32_t unused[3]; // never swapped
};
static_assert(sizeof(new_game_data) == 2556);
inline constexpr byte_swap_code new_game_data_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte, _4byte,
    _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _2byte, _2byte, _4byte, _2byte, _2byte, NEW_GAME_PLUGIN_DATA_SIZE,
    _2byte, _2byte, _begin_bs_array, MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte,
    _4byte, _4byte, _4byte, 2, _2byte, _2byte, 6, _2byte, _2byte, 64, _begin_bs_array, 8, _2byte, _end_bs_array,
    _end_bs_array, 12, _end_bs_array};
static_assert(byte_swap_codes_measure(new_game_data_codes, sizeof(new_game_data)));

void get_default_new_game_parameters(new_game_parameter_data *parameters, int16_t game_type, tag scenario_tag);
void get_default_new_game_data(new_game_data *data, int16_t game_type, tag scenario_tag);
void reset_game_seeds(new_game_parameter_data *parameters);

// Each is its own inverse: the same call converts after reading and before writing.
void byte_swap_new_game_parameter_data(new_game_parameter_data *parameters);
void byte_swap_new_game_data(new_game_data *data);
void byte_swap_new_player_data(new_player_data *player);
void byte_swap_player_appearance(player_appearance_data *appearance);

// A record read from a film, a saved game or the network: the player count is brought within the 16 records, the
// plugin count checked against the encoder's limit and the names terminated; false when the counts were damaged.
bool sanitize_new_game_data(new_game_data *data);

} // namespace vesk
