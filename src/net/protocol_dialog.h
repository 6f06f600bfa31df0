// protocol_dialog.h: the dialog 'nesp' that opens every network game: the player's appearance and the choice
// between the online lobby and the local network.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;
struct player_appearance_data;

inline constexpr tag SELECT_PROTOCOL_ITEM_TAG = make_tag("nesp");
inline constexpr tag SELECT_PROTOCOL_STRING_LIST_TAG = make_tag("nesp");
inline constexpr tag PROTOCOL_ICON_COLLECTION_TAG = make_tag("nepi");
inline constexpr tag NETWORK_DIALOG_GRAPHICS_TAG = make_tag("inmg");
inline constexpr tag PROTOCOL_BACKGROUND_COLLECTION_TAG = make_tag("}:-)");
inline constexpr int16_t PROTOCOL_ICON_COLUMNS = 9, PROTOCOL_ICON_ROWS = 7;
inline constexpr int16_t SERVER_BUTTON_GAP = 12;

enum : int16_t {
    _select_protocol_cancelled = 0,
    _select_protocol_succeeded = 1,
    _select_protocol_retry = 2,
};

// The lobby options of the flags word.
enum : uint32_t {
    _use_metaserver_flag = 1,
    _login_anonymous_flag = 2,
    _save_password_flag = 4,
    _reset_client_data_flag = 8,
};

// The dialog's modes.
enum : int16_t {
    _protocol_mode_none = -1,
    _protocol_mode_metaserver = 0,
    _protocol_mode_network_module = 1,
};

enum : int16_t {
    iPROTOCOL_OK = 1,
    iPROTOCOL_CANCEL = 2,
    iPLAYER_NAME = 3,
    iTEAM_NAME = 4,
    iICON_POPUP = 5,
    iPRIMARY_COLOR = 6,
    iSECONDARY_COLOR = 7,
    iUSE_METASERVER_RADIO = 8,
    iUSE_NETWORK_OPTIONS_RADIO = 9,
    iUSE_TEN_RADIO = 10,
    iSAVE_PASSWORD_CHECKBOX = 11,
    iPROTOCOL_LIST = 12,
    iLOGIN_EDITTEXT = 13,
    iPASSWORD_EDITTEXT = 14,
    iPROTOCOL_DESCRIPTION = 15,
    iMATCH_METASERVER_TO_DATA = 16,
    iPROTOCOLS_LIST_HEADER = 17,
    iLOGIN_TEXT = 18,
    iPASSWORD_TEXT = 19,
    iSECONDARY_TEXT = 20,
    iPRIMARY_TEXT = 21,
    iTEAM_NAME_STATIC_TEXT = 23,
    iPLAYER_NAME_STATIC_TEXT = 24,
    iPLAYER_ICON_STATIC_TEXT = 25,
    iSERVER = 50,
};

inline constexpr int32_t PROTOCOL_LOGIN_LENGTH = 32, PROTOCOL_PASSWORD_LENGTH = 16;

// appearance, protocol and flags in and out; login holds 32 characters, password 16. One of the results above.
int16_t net_select_protocol(player_appearance_data *appearance, uint32_t *protocol, uint32_t *flags, char *login,
    char *password);

// Brings the open protocol dialog in line with a mode; the anonymous flag follows the login in the lobby mode.
void sync_dialog(dialog_data *dialog, uint32_t *flags, int16_t mode);

// The login and password an empty login stands for: "AnonymousLogin" and "AnonymousPassword" of "Net.Metaserver"
// in the settings file. Read at each call.
const char *anonymous_metaserver_login();
const char *anonymous_metaserver_password();

// Test seam: the modal step of the dialog; null puts modal_dialog back.
void set_protocol_dialog_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));

} // namespace vesk
