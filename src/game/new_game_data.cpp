// new_game_data.cpp: the defaults and byte swapping of the records that describe a game to start.

#include "game/new_game_data.h"

#include <cstring>

#include "foundation/linux_utilities.h"
#include "foundation/plugins.h"
#include "game/game.h"
#include "game/vesk_versions.h"

namespace vesk {

// Fills in, converts and repairs the records that describe a game to start. Defaults begin as a
// copy of one constant template, which is adjusted to a gameplay version and then given the
// caller's type and scenario. The swap functions convert a record in place, driven by the code
// tables beside the structs. A record from outside is swapped first and sanitized second, since
// the range checks need counts in native order.
static constexpr new_game_parameter_data default_new_game_parameter_data = {
    .type = _game_type_demo,
    .scoring = _game_scoring_last_man_on_the_hill,
    .option_flags = _game_option_allow_overhead_map_flag | _game_option_allow_veterans_flag
        | _game_option_allow_unit_trading_flag | _game_option_limited_visibility_flag,
    .time_limit = 10 * TICKS_PER_MINUTE,
    .scenario_tag = make_tag("l1  "),
    .difficulty_level = 2,
    .maximum_players = MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS,
    .initial_team_random_seed = 0xDEAD,
    .maximum_teams = NONE,
    .random_seed = 0xDEADBEEF,
    .pregame_time_limit = 0,
    .unused = 0,
    .buildnum = 2180,
    .version = 0,
    .room_id = 0,
    .plugin_count = 0,
    .plugin_data = {},
};
// 0x4000 overhead map + 0x20 veterans + 0x10 unit trading + 0x4 limited visibility.
static_assert(default_new_game_parameter_data.option_flags == 0x4034);

static constexpr int32_t GAMEPLAY_VERSION_OF_NEW_GAMES = 1805;

void get_default_new_game_parameters(new_game_parameter_data *parameters, int16_t game_type, tag scenario_tag)
{
    *parameters = default_new_game_parameter_data;
    // Runs while the type is still the template's; the assignments below then override whatever it
    // does to type, scenario or limited visibility.
    update_game_parameters_for_gameplay_version(GAMEPLAY_VERSION_OF_NEW_GAMES, parameters);
    parameters->type = game_type;
    parameters->scenario_tag = scenario_tag;
    if (game_type == _game_type_replay || game_type == _game_type_demo) {
        parameters->option_flags &= ~uint32_t(_game_option_limited_visibility_flag);
    }
}

// Sets the parameters only: the player count, local index and player records stay as the caller
// left them.
void get_default_new_game_data(new_game_data *data, int16_t game_type, tag scenario_tag)
{
    get_default_new_game_parameters(&data->parameters, game_type, scenario_tag);
}

void reset_game_seeds(new_game_parameter_data *parameters)
{
    parameters->random_seed = machine_tick_count();
    // The low half of the same reading: 0x00012345 gives 0x2345.
    parameters->initial_team_random_seed = uint16_t(parameters->random_seed & 0xFFFF);
}

void byte_swap_new_game_parameter_data(new_game_parameter_data *parameters)
{
    byte_swap_data("new game parameter data", parameters, int32_t(sizeof(*parameters)), 1,
        new_game_parameter_data_codes);
}

void byte_swap_new_game_data(new_game_data *data)
{
    // Converts all 16 player records whatever the player count, so the count's byte order doesn't
    // matter here.
    byte_swap_data("new game data", data, int32_t(sizeof(*data)), 1, new_game_data_codes);
}

void byte_swap_new_player_data(new_player_data *player)
{
    byte_swap_data("new player data", player, int32_t(sizeof(*player)), 1, new_player_data_codes);
}

void byte_swap_player_appearance(player_appearance_data *appearance)
{
    byte_swap_data("player appearance", appearance, int32_t(sizeof(*appearance)), 1, player_appearance_data_codes);
}

// On unswapped data a count of 2 would read as 512 and be clamped to 16.
bool sanitize_new_game_data(new_game_data *data)
{
    bool sound = true;
    if (data->player_count < 0 || data->player_count > MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS) {
        data->player_count = data->player_count < 0 ? 0 : MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS;
        sound = false;
    }
    // The bound is the size of the player array, not the player count.
    if (data->local_player_index < NONE || data->local_player_index >= MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS) {
        data->local_player_index = NONE;
        sound = false;
    }
    // A bad count drops the whole plugin list instead of being clamped.
    if (data->parameters.plugin_count < 0 || data->parameters.plugin_count > MAXIMUM_ENCODED_PLUGINS) {
        data->parameters.plugin_count = 0;
        sound = false;
    }
    // Covers unused slots too; a missing terminator doesn't affect the result.
    for (new_player_data &player : data->players) {
        player.appearance.name[MAXIMUM_PLAYER_NAME_LENGTH] = 0;
        player.appearance.team_name[MAXIMUM_PLAYER_NAME_LENGTH] = 0;
    }
    return sound;
}

} // namespace vesk
