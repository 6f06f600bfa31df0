// vesk_versions.h: the gameplay versions: which release's rules are in force, how a game's version is derived, and
// the version texts.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct new_game_data;
struct new_game_parameter_data;

extern int32_t current_gameplay_version;

inline constexpr int NUMBER_OF_GAMEPLAY_VERSION_PLUGINS = 11;
inline constexpr uint32_t NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM = 0xFFFFFFFFu;
// The option bits the gameplay version owns: the patch version, the 1.5.1 flag and the modifier.
inline constexpr uint32_t GAMEPLAY_VERSION_OPTION_FLAGS_MASK = 0x210C0000u;

struct gameplay_version_plugin_info {
    uint32_t checksum; // identifies the pseudo plugin in plugin lists; NO_GAMEPLAY_VERSION_PLUGIN_CHECKSUM for none
    int32_t gameplay_version;
    int32_t version_id;
    int16_t build_number; // the highest player build this row serves, NONE for any
    uint32_t option_flags;
    int16_t plugin_index; // the registered pseudo plugin, NONE for none
    char name[32];
};

// One row per gameplay version a game can be made for, oldest first.
extern gameplay_version_plugin_info gamelpay_version_plugin_data[NUMBER_OF_GAMEPLAY_VERSION_PLUGINS];
// Names the rows and forgets the pseudo plugins; the version selector (shell/gameplay_version_selector) shows the
// names in place.
void initialize_gameplay_versions();

// The text lives in a static buffer for the versions without a fixed text.
const char *gameplay_version_to_string(int32_t gameplay_version);

// The lowest build of the human players, 0x7FFF when there are none and NONE when it is 0.
int16_t compute_minimum_build_number(const new_game_data *data);
int32_t compute_gameplay_version(const new_game_parameter_data *parameters, int16_t minimum_build_number);
// NONE when the settings allow any version.
int32_t get_minimum_gameplay_version_for_game_settings(const new_game_parameter_data *parameters);
// NONE, with a warning, for a version id no row knows.
int32_t gameplay_version_from_version_id(int32_t version_id, int16_t build_number);
// Ends the program for a gameplay version no row has.
void update_game_parameters_for_gameplay_version(int32_t gameplay_version, new_game_parameter_data *parameters);
// The registered pseudo plugin of that version, NONE when it has none.
int16_t get_gameplay_version_plugin(int32_t gameplay_version);

// Built with the plugin registry: registering the pseudo plugins, and adding and removing them in a game's
// encoded plugin list.
void build_gameplay_version_plugins();
void add_encoded_gameplay_plugins(new_game_parameter_data *parameters, int32_t selector_value);
void remove_encoded_gameplay_plugins(new_game_parameter_data *parameters);

// The long text lives in a static buffer.
const char *get_version_string(int32_t version, boolean long_string);

} // namespace vesk
