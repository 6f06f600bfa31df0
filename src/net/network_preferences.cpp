// network_preferences.cpp: the net game description's helpers, the "networking" preference record's defaults and
// repairs, and the hosting port read once from the INI file.

#include "net/network_preferences.h"

#include <cctype>
#include <cstring>

#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/inifile.h"
#include "foundation/linux_utilities.h"
#include "foundation/plugins.h"
#include "foundation/preferences.h"
#include "foundation/tag_files.h"
#include "game/vesk_versions.h"
#include "net/vesk_networking.h"

namespace vesk {

inline constexpr tag DEFAULT_NETWORK_MAP_TAG = make_tag("85gi");
inline constexpr tag DEFAULT_COOPERATIVE_MAP_TAG = make_tag("l1  ");
inline constexpr uint32_t DEFAULT_NETWORK_OPTION_FLAGS = _game_option_limited_visibility_flag
    | _game_option_allow_unit_trading_flag | _game_option_allow_veterans_flag | _game_option_allow_overhead_map_flag;
// Pins the combined value, so a change to any of the option bits stops the build instead of
// silently changing the default game.
static_assert(DEFAULT_NETWORK_OPTION_FLAGS == 0x4034);

// Ties the record to its defaults, repairs and byte-swapping codes. Both procedures cast data to
// the record, so it must point at one before either is called.
static preferences_globals networking_preferences_globals = {
    .name = NETWORKING_PREFERENCES_NAME,
    .size = int32_t(sizeof(networking_preferences)),
    .version_number = NETWORKING_PREFERENCES_VERSION_NUMBER,
    .default_preferences = default_networking_preferences,
    .verify_preferences = verify_networking_preferences,
    .byte_swapping_data = networking_preferences_codes,
    .code = PREFERENCES_GLOBALS_VERSION_CODE,
    .storage = nullptr,
    .data = nullptr,
};

struct net_hosting_globals_data {
    bool read;
    net_hosting_preferences preferences;
};
// Static storage starts zeroed, so read is false until the first request.
static net_hosting_globals_data net_hosting_globals;

preferences_globals *get_networking_preferences_globals()
{
    return &networking_preferences_globals;
}

// Cuts a text field to length - 1 characters, whatever it held.
template <size_t N> static void terminate_field(char (&field)[N], size_t length = N)
{
    field[length - 1] = '\0';
}

// Leaves an empty name when the tag files are closed, and ends the text whatever the lookup wrote.
// The length must be at least 1.
static void map_display_name(const new_game_parameter_data *parameters, char *name, int32_t length)
{
    name[0] = '\0';
    if (tag_files_are_open()) {
        get_mesh_display_name_in_plugin_list(parameters->scenario_tag, name, length, parameters->plugin_data);
    }
    name[length - 1] = '\0';
}

void default_networking_preferences_record(networking_preferences *record)
{
    // Fields not set below, such as last_host and the plugin data, stay zero, which reads as
    // empty.
    memset(record, 0, sizeof(*record));

    net_game_description *game = &record->game;
    strlcpy(game->name, get_networking_string(_default_game_name_index), sizeof(game->name));
    get_default_new_game_parameters(&game->parameters, _game_type_networked, DEFAULT_NETWORK_MAP_TAG);
    game->host = 0;
    game->ping_time = NET_GAME_PING_TIME_UNKNOWN;
    game->flags = 0;
    // This may be the first request for the hosting port, in which case it reads the INI file.
    game->port = uint16_t(get_net_hosting_prefs()->PortNumber);
    map_display_name(&game->parameters, game->map_name, NETGAME_MAP_NAME_LENGTH);
    game->player_count = 1;

    new_player_data *player = &record->player;
    player->team_index = NONE;
    player->type = _player_is_human;
    player->flags = 1;
    player->team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
    player_appearance_data *appearance = &player->appearance;
    // The player's name must be fetched first, because the default team name is formatted from it.
    get_name_from_system(appearance->name, MAXIMUM_PLAYER_NAME_LENGTH + 1, false);
    format_networking_string(appearance->team_name, sizeof(appearance->team_name), _default_team_name_formatting_index,
        appearance->name);
    appearance->primary_color = {22936, 2291, 12107, 0};
    appearance->secondary_color = {50212, 36018, 6695, 0};
    player->version = NETWORK_PLAYER_VERSION;
    player->build_number = NETWORK_PLAYER_BUILD_NUMBER;
}

// Keeps what the player chose, such as names and colours, but overwrites type, version and build
// number, so a record stored by another build states this one's identity.
void verify_networking_preferences_record(networking_preferences *record)
{
    terminate_field(record->last_host);
    verify_net_game_description(&record->game, false);
    // A password is never kept between runs.
    memset(record->game.password, 0, sizeof(record->game.password));
    new_player_data *player = &record->player;
    player->team_index = NONE;
    player->type = _player_is_human;
    player->flags = 1;
    player->version = NETWORK_PLAYER_VERSION;
    player->build_number = NETWORK_PLAYER_BUILD_NUMBER;
    terminate_field(player->appearance.name);
    terminate_field(player->appearance.team_name);
}

void default_networking_preferences(preferences_globals *preferences)
{
    default_networking_preferences_record(static_cast<networking_preferences *>(preferences->data));
}

// Always true: a damaged record is repaired, not rejected.
bool verify_networking_preferences(preferences_globals *preferences)
{
    verify_networking_preferences_record(static_cast<networking_preferences *>(preferences->data));
    return true;
}

// Keeps a copy, so later edits to the INI file go unseen until the cache is reset. The pointer
// returned is to static storage and the caller must not free it.
const net_hosting_preferences *get_net_hosting_prefs()
{
    if (!net_hosting_globals.read) {
        net_hosting_globals.preferences = *read_net_hosting_preferences();
        net_hosting_globals.read = true;
        if (net_hosting_globals.preferences.PortNumber != WELLKNOWN_VESK_PORT) {
            log_message(__FILE__, __LINE__, "Using Game Hosting Port Number = %d",
                (int)net_hosting_globals.preferences.PortNumber);
        }
    }
    return &net_hosting_globals.preferences;
}

void reset_net_hosting_prefs()
{
    // Only the mark is dropped. The old values stay in place until the next request overwrites
    // them, and pointers handed out earlier then show the new ones.
    net_hosting_globals.read = false;
}

void build_net_game_description(net_game_description *game_data, const char *game_name, const char *password,
    const new_game_parameter_data *parameters, uint16_t port, uint16_t flags, uint8_t player_count)
{
    // The target is wiped before the arguments are read, so game_name, password and parameters
    // must not point into game_data. The lobby id and both checksums are left at 0.
    memset(game_data, 0, sizeof(*game_data));
    strlcpy(game_data->name, game_name ? game_name : "", sizeof(game_data->name));
    strlcpy(game_data->password, password ? password : "", sizeof(game_data->password));
    game_data->parameters = *parameters;
    game_data->port = port;
    game_data->flags = flags;
    game_data->player_count = player_count;
    game_data->host = 0;
    game_data->ping_time = NET_GAME_PING_TIME_UNKNOWN;
    map_display_name(&game_data->parameters, game_data->map_name, NETGAME_MAP_NAME_LENGTH);
    // The password flag follows the password, whatever the caller passed: flags of 2 with an empty
    // password become 0, and flags of 0 with a password become 2.
    if (game_data->password[0]) {
        game_data->flags |= _net_game_has_password_flag;
    } else {
        game_data->flags &= uint16_t(~_net_game_has_password_flag);
    }
}

// The text fields are ended and the numbers put in range before the map is looked at, because the
// choice of a replacement map reads the option flags.
bool verify_net_game_description(net_game_description *game, bool scenario_can_be_none)
{
    terminate_field(game->name);
    terminate_field(game->password);
    terminate_field(game->map_name);

    new_game_parameter_data *parameters = &game->parameters;
    parameters->type = _game_type_networked;
    if (parameters->scoring < 0 || parameters->scoring >= NUMBER_OF_GAME_SCORING_TYPES) {
        parameters->scoring = _game_scoring_last_man_on_the_hill;
    }
    // A set top bit discards the whole word of options, not just that bit.
    if (parameters->option_flags & 0x80000000u) parameters->option_flags = DEFAULT_NETWORK_OPTION_FLAGS;
    // Levels run from 0 to 4, so -1 or 5 becomes 2.
    if (parameters->difficulty_level < 0 || parameters->difficulty_level > 4) parameters->difficulty_level = 2;
    update_game_parameters_for_gameplay_version(GAMEPLAY_VERSION_180, parameters);

    // With the tag files closed, neither the map nor the plugins can be looked up, so both are
    // kept as they stand.
    if (tag_files_are_open()) {
        // TAG_NONE passes only when the caller allows it. Any other tag must name a map found with
        // the game's own plugin list, or it is replaced by the cooperative or the ordinary
        // default.
        if (!(scenario_can_be_none && parameters->scenario_tag == TAG_NONE)
            && !get_mesh_display_name_in_plugin_list(parameters->scenario_tag, nullptr, 0, parameters->plugin_data)) {
            parameters->scenario_tag = (parameters->option_flags & _game_option_cooperative_flag)
                ? DEFAULT_COOPERATIVE_MAP_TAG
                : DEFAULT_NETWORK_MAP_TAG;
        }
        int16_t plugin_indexes[MAXIMUM_ENCODED_PLUGINS];
        int16_t plugin_count = 0;
        // A plugin list that does not decode here is dropped whole. List and count are cleared
        // together so that they keep agreeing.
        if (!tag_file_plugins_decode(plugin_indexes, &plugin_count, parameters->plugin_data, nullptr)) {
            memset(parameters->plugin_data, 0, sizeof(parameters->plugin_data));
            parameters->plugin_count = 0;
        }
    }
    return true;
}

bool valid_netgame_name(const char *name)
{
    if (!name) return false;
    // One visible character is enough: "  a" passes at its third character, while a null, empty or
    // all-space name fails. The cast matters because isprint is undefined for negative char
    // values.
    for (const char *c = name; *c; ++c) {
        if (isprint((unsigned char)*c) && *c != ' ') return true;
    }
    return false;
}

} // namespace vesk
