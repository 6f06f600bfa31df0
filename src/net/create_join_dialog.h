// create_join_dialog.h: the local network's create-or-join dialog 'Inet': the games found, join by address, host.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "net/net_module_manager.h"

namespace vesk {

struct dialog_data;
struct net_game_data;
struct net_game_description;

inline constexpr tag INTERNET_DIALOG_TAG = make_tag("Inet");
inline constexpr tag SELECT_GAME_ITEM_TAG = make_tag("necg");
inline constexpr tag INTERNET_DIALOG_BACKGROUND_TAG = make_tag("intc");
inline constexpr tag INTERNAL_NETWORK_INTERFACE_STRINGS = make_tag("inni");
inline constexpr int16_t CREATE_JOIN_SLEEP_TIME = 2;
inline constexpr int32_t CREATE_JOIN_CONFIG_LENGTH = 1024;
inline constexpr int32_t JOIN_ADDRESS_LENGTH = 256;

enum : int16_t { _create_game_string = 0, _join_game_string = 1 };

enum : int16_t {
    iCREATE_JOIN_GAME_TCP_BUTTON = 1,
    iCANCEL_TCP_BUTTON = 2,
    iGAME_NAME_TCP_EDIT_TEXT = 3,
    iGAMES_TCP_LIST_BOX = 4,
    iGAME_NAME_TCP_STATIC_TEXT = 5,
    iPASSWORD_TCP_STATIC_TEXT = 6,
    iPASSWORD_TCP_EDIT_TEXT = 7,
    iJOIN_BY_ADDRESS_TCP_EDIT_TEXT = 8,
    iJOIN_BY_ADDRESS_TCP_STATIC_TEXT = 9,
    iPORT_TCP_EDIT_TEXT = 11,
    iCREATE_GAME_TCP_STATIC_TEXT = 12,
    iPORT_TCP_STATIC_TEXT = 13,
    iLOCAL_GAMES_TCP_STATIC_TEXT = 14,
    iJOIN_BY_ADDRESS_TCP_CHECKBOX = 16,
    iJOIN_GAME_TCP_RADIO_BUTTON = 17,
    iHOST_GAME_TCP_RADIO_BUTTON = 18,
};

// The generic layout 'necg' for a protocol without one of its own.
enum : int16_t {
    iCREATE_JOIN_GAME = 1,
    iCANCEL_CREATE_JOIN = 2,
    iCREATED_GAME_NAME = 3,
    iGAME_LIST = 4,
    iNAME_PROMPT_STATIC = 5,
    iPASSWORD_PROMPT_STATIC = 6,
    iPASSWORD_EDIT = 7,
};

// What the enumeration callback is given.
struct lookup_data_for_callback {
    dialog_data *dialog;
    int16_t list_item;
    int16_t join_item;
    NMType protocol;
};

// True when the machine has joined a game (its own or another's). game_name and password hold 32 characters each,
// in (defaults) and out.
boolean create_or_join_game(uint32_t protocol, net_game_data *session, const char *player_name, char *game_name,
    char *password, void *player_data, int16_t player_data_size);

// Whether item 1 may be hit.
boolean should_enable_create_join_button(dialog_data *dialog, NMType protocol);
// Keeps the game list up to date; context is a lookup_data_for_callback. The selected row stays selected.
void game_callback(void *context, NMEnumerationCommand command, NMEnumerationItem *item);
// Sets the value of every token named label (label "=" value) in a configuration string of at most 1023
// characters, rebuilt with single tabs; a label that is not there is not added. False, leaving the string as it
// was, when the value holds a tab or a line break, or the result would not fit CREATE_JOIN_CONFIG_LENGTH.
bool replace_keyword(char *configuration_string, const char *label, const char *value);
// A typed address: at most 255 characters, a dotted address or a name, optionally ":" and a port of 1 to 65535.
bool valid_join_address(const char *address);

// Test seams: the modal step (NONE stands for the sleep time running out), and the session calls, the Shift key,
// the session processing, the playlist and the error box; null puts the game's back.
struct create_join_calls {
    bool (*create_game)(net_game_data *game, PConfigRef config, const char *password, bool advertise,
        char *failure_reason);
    bool (*join_game)(net_game_data *game, PConfigRef config, const char *name, const char *password,
        const void *player_data, int16_t player_data_length, char *failure_reason, bool join_local_game);
    void (*net_process)(net_game_data *game);
    boolean (*shift_down)();
    boolean (*open_autohost_dialog)(net_game_description *game, int16_t called_from);
    void (*show_network_error)(const char *text, const char *button_name);
};
void set_create_join_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));
void set_create_join_calls_for_tests(const create_join_calls *calls);

} // namespace vesk
