// autohost.h: the autohost's playlist of games (its "autohost" preference record, its dialog, the next entry) and
// the network error box.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "net/network_preferences.h"

namespace vesk {

struct dialog_data;
struct preferences_globals;

inline constexpr int16_t MAXIMUM_AUTOHOST_PLAYLIST_GAMES = 32;
inline constexpr int32_t AUTOHOST_PREFERENCES_VERSION_NUMBER = 2;
inline constexpr const char AUTOHOST_PREFERENCES_NAME[] = "autohost";
inline constexpr const char AUTOHOSTED_GAME_NAME[] = "Autohosted Game";

// The "autohost" record, version 2: the playlist in play order, filled slots (scenario not NONE) first. In a slot
// the eight bytes of host and ping time hold the mapset checksum and the gameplay selector value instead, and the
// password is always empty: a slot's password lives for the run only, its has-password flag is kept. A change here
// changes autohost_preferences_codes and the version.
struct autohost_preferences {
    net_game_description playlist[MAXIMUM_AUTOHOST_PLAYLIST_GAMES];
};
static_assert(sizeof(autohost_preferences) == 22784);
// Per slot as a net game description is stored: the parameters' unused and buildnum words swapped as one 32-bit
// value (buildnum first in the file), the selector's 16 bits swapped with the two bytes after them as one 32-bit
// value (the selector is the second pair in the file), the last four bytes as they are.
inline constexpr byte_swap_code autohost_preferences_codes[] = {_begin_bs_array, MAXIMUM_AUTOHOST_PLAYLIST_GAMES,
    NETGAME_NAME_LENGTH + NETGAME_MAP_NAME_LENGTH + NETGAME_PASSWORD_LENGTH, _2byte, _2byte, _4byte, _4byte, _4byte,
    _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, _2byte, _2byte, NEW_GAME_PLUGIN_DATA_SIZE, _4byte,
    _4byte, _2byte, _2byte, _4byte, _4byte, _4byte, 4, _end_bs_array};
static_assert(byte_swap_codes_measure(autohost_preferences_codes, sizeof(autohost_preferences)));
inline constexpr int32_t PLAYLIST_SLOT_MAPSET_CHECKSUM_OFFSET = offsetof(net_game_description, host);
inline constexpr int32_t PLAYLIST_SLOT_GAMEPLAY_SELECTOR_OFFSET = offsetof(net_game_description, ping_time);

// The playlist dialog on the component chooser's layout, with four controls added to it.
inline constexpr tag AUTOHOST_DIALOG_BACKGROUND = make_tag("insh");
inline constexpr uint32_t AUTOHOST_DIALOG_FLAGS = 24;
enum : int16_t {
    iAUTOHOST_START = 1,
    iAUTOHOST_CANCEL,
    iAUTOHOST_LIST,
    iAUTOHOST_TEXT,
    iAUTOHOST_EDIT = 10,
    iAUTOHOST_ADD,
    iAUTOHOST_DELETE,
    iAUTOHOST_MOVE_ITEM,
};

// The network error box on the progress layout without a bar.
inline constexpr tag NETWORK_ERROR_DIALOG_BACKGROUND = make_tag("innb");
inline constexpr uint32_t NETWORK_ERROR_DIALOG_FLAGS = 24;
enum : int16_t {
    iNETWORK_ERROR_TEXT = 1,
    iNETWORK_ERROR_BUTTON,
};

// Runs the playlist dialog; game gets the chosen entry. True when Start was hit. Called from the pre-game lobby
// (_called_from_joined_game), Start is labelled OK.
boolean open_autohost_dialog(net_game_description *game, int16_t called_from);
// The game being hosted now.
const net_game_description *get_current_autohosted_game_description();
// Moves to the next filled playlist slot (wrapping to the first) and answers it.
const net_game_description *get_next_autohosted_game_description();

// The record kind, and its hooks.
preferences_globals *get_autohost_preferences_globals();
void default_autohost_preferences(preferences_globals *preferences);
bool verify_autohost_preferences(preferences_globals *preferences);
void default_autohost_preferences_record(autohost_preferences *record);
void verify_autohost_preferences_record(autohost_preferences *record);

// A playlist slot's choices, kept where a listed game keeps its host and ping time.
uint32_t playlist_slot_mapset_checksum(const net_game_description *slot);
int16_t playlist_slot_gameplay_selector(const net_game_description *slot);
void set_playlist_slot_choices(net_game_description *slot, uint32_t mapset_checksum, int16_t gameplay_selector);

// Test seam: the run's state as start-up leaves it (no slot started, no passwords, no current game).
void reset_autohost_for_tests();

} // namespace vesk
