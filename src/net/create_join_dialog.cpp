// create_join_dialog.cpp: the create-or-join dialog: rounds of enumerating the local network's games until the
// player joins one (by the list or by address), hosts one, or cancels. Each round has its own enumeration
// configuration; the configuration string, with the player's address and port edits, carries over between rounds.

#include "net/create_join_dialog.h"

#include <cstring>

#include "dialogs/bitmap_edittext.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/preferences.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "graphics/shapes.h"
#include "metaserver/metaserver_dialogs.h"
#include "net/autohost.h"
#include "net/config_strings.h"
#include "net/connection_manager.h"
#include "net/net_session.h"
#include "net/network_preferences.h"
#include "net/session_routing.h"
#include "net/tcpip_module.h"
#include "net/vesk_networking.h"

namespace vesk {

namespace {

// Runs the dialog as a loop of rounds over one create_join_state. A round makes an enumeration
// from the configuration string, lets game_callback fill the list while run_dialog keeps the
// session and the enumeration alive, and passes the final hit to host_game, join_by_address or
// join_selected_game. A failed attempt starts another round. Edits are written into the
// configuration string through replace_keyword, so later rounds and the final configuration see
// them. Session work goes through the session_calls table, which tests can replace.
constexpr uint32_t CREATE_JOIN_DIALOG_FLAGS = _dialog_has_bevel_flag | _dialog_is_centered_flag;
constexpr char TOKEN_SEPARATOR = '\t';
constexpr int32_t GAME_NAME_LENGTH = 32, GAME_PASSWORD_LENGTH = 32;

// While null, run_dialog uses modal_dialog. A replacement must return an item number, or NONE when
// nothing was hit.
int16_t (*create_join_modal_step)(dialog_data *dialog) = nullptr;

boolean shift_key_down()
{
    return key_down(_key_shift);
}

// The entries are matched to the fields of create_join_calls by position, so the two orders must
// change together.
const create_join_calls game_calls = {create_game, join_game, net_process, shift_key_down, open_autohost_dialog,
    show_network_error};
// A working copy: the code calls through this one, and game_calls stays untouched so that the test
// hook can restore it.
create_join_calls session_calls = game_calls;

// The protocol alone is not enough, because the dialog may have been opened with the generic
// layout. Both radio buttons must exist before code reads them.
bool is_tcpip_dialog(dialog_data *dialog, NMType protocol)
{
    return protocol == kTCPIPProtocol && find_control(dialog, iJOIN_GAME_TCP_RADIO_BUTTON)
        && find_control(dialog, iHOST_GAME_TCP_RADIO_BUTTON);
}

// Refuses control characters, above all the tab, which separates tokens: a tab inside a value
// would start a new token in the configuration string. The unsigned cast lets bytes from 128 up
// pass, since as signed characters they would be negative and fall below the space.
bool text_value_allowed(const char *value)
{
    for (const char *at = value; *at; ++at) {
        if (static_cast<unsigned char>(*at) < ' ') return false;
    }
    return true;
}

// Gives an empty string and not null when the list or its entry is absent, so the result can go
// straight into a button name.
const char *interface_string(int16_t index)
{
    if (!tag_file_exists(STRING_LIST_DEFINITION_GROUP_TAG, INTERNAL_NETWORK_INTERFACE_STRINGS)) return "";
    int16_t list = string_list_tag_to_string_index(INTERNAL_NETWORK_INTERFACE_STRINGS);
    if (list == NONE) return "";
    const char *text = get_string_from_list(list, index);
    return text ? text : "";
}

void show_error_text(const char *text)
{
    session_calls.show_network_error(text, get_networking_string(_ok_button_index));
}

void enable_create_join_button(dialog_data *dialog, NMType protocol)
{
    bitmap_set_item_enabled(dialog, iCREATE_JOIN_GAME_TCP_BUTTON, should_enable_create_join_button(dialog, protocol));
}

// The port after a colon of a typed address, else the well-known one; for a valid address only.
int32_t port_of_address(const char *address)
{
    uint32_t host = 0;
    uint16_t port = 0;
    bool is_name = false;
    if (!parse_machine_address(address, uint16_t(WELLKNOWN_VESK_PORT), &host, &port, &is_name)) {
        return WELLKNOWN_VESK_PORT;
    }
    return port;
}

void set_port_keyword(char *config_string, int32_t port)
{
    char text[16];
    slprintf(text, sizeof(text), "%d", int(port));
    // Only an existing IPport token changes. A string without one, such as another module's, stays
    // as it is.
    replace_keyword(config_string, "IPport", text);
}

// What the steps of one dialog share. The name and password pointers are the caller's buffers, and
// host_game writes up to 32 bytes, terminator included, into each. The configuration string
// outlives the rounds, while an enumeration belongs to a single round and is therefore passed
// separately.
struct create_join_state {
    dialog_data *dialog;
    NMType protocol;
    bool tcpip;
    net_game_data *session;
    const char *player_name;
    char *game_name;
    char *password;
    void *player_data;
    int16_t player_data_size;
    char config_string[CREATE_JOIN_CONFIG_LENGTH];
};

// Switches between the fields for joining and those for hosting. Hosting also unticks the address
// checkbox, so a later return to joining starts from the list. When joining, the address field is
// left alone, because its visibility follows the checkbox and this runs after every hit.
void show_join_items(dialog_data *dialog, bool joining)
{
    for (int16_t item : {iGAME_NAME_TCP_STATIC_TEXT, iGAME_NAME_TCP_EDIT_TEXT, iPASSWORD_TCP_STATIC_TEXT,
             iPASSWORD_TCP_EDIT_TEXT, iCREATE_GAME_TCP_STATIC_TEXT, iPORT_TCP_STATIC_TEXT, iPORT_TCP_EDIT_TEXT}) {
        bitmap_set_item_visible(dialog, item, !joining);
    }
    bitmap_set_item_visible(dialog, iJOIN_BY_ADDRESS_TCP_CHECKBOX, joining);
    bitmap_set_item_visible(dialog, iJOIN_BY_ADDRESS_TCP_STATIC_TEXT, joining);
    if (!joining) {
        bitmap_set_item_visible(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, false);
        set_checkbox_state(dialog, iJOIN_BY_ADDRESS_TCP_CHECKBOX, false);
    }
    bitmap_set_item_enabled(dialog, iGAMES_TCP_LIST_BOX, joining);
}

// Prepares the dialog in its joining state: the join radio is selected and the hosting fields are
// hidden although already filled, so choosing to host only has to show them.
void set_up_tcpip_dialog(create_join_state *state)
{
    dialog_data *dialog = state->dialog;
    set_radio_button_family(dialog, iJOIN_GAME_TCP_RADIO_BUTTON, iJOIN_GAME_TCP_RADIO_BUTTON,
        iHOST_GAME_TCP_RADIO_BUTTON);
    // One less than the buffer leaves room for the terminator: 31 typed characters fill the 32
    // bytes that host_game reads.
    set_bitmap_dialog_edit_item_maximum_length(dialog, iGAME_NAME_TCP_EDIT_TEXT, GAME_NAME_LENGTH - 1);
    set_bitmap_dialog_edit_item_text(dialog, iGAME_NAME_TCP_EDIT_TEXT, state->game_name);
    select_bitmap_dialog_edit_item_text(dialog, iGAME_NAME_TCP_EDIT_TEXT, 0, int16_t(strlen(state->game_name)));
    set_dialog_focus(dialog, iGAME_NAME_TCP_EDIT_TEXT);
    set_bitmap_dialog_edit_item_maximum_length(dialog, iPASSWORD_TCP_EDIT_TEXT, GAME_PASSWORD_LENGTH - 1);
    set_bitmap_dialog_edit_item_text(dialog, iPASSWORD_TCP_EDIT_TEXT, state->password);
    bitmap_set_listbox_doubleclick_itemhit(dialog, iGAMES_TCP_LIST_BOX, iCREATE_JOIN_GAME_TCP_BUTTON);
    set_default_dialog_item(dialog, iCREATE_JOIN_GAME_TCP_BUTTON);
    set_dialog_cancel_item(dialog, iCANCEL_TCP_BUTTON);
    set_bitmap_dialog_edit_item_maximum_length(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, MAXIMUM_HOST_ADDRESS_LENGTH);
    set_bitmap_dialog_edit_item_text(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, "");
    enable_create_join_button(dialog, state->protocol);
    for (int16_t item : {iGAME_NAME_TCP_EDIT_TEXT, iPASSWORD_TCP_EDIT_TEXT, iGAME_NAME_TCP_STATIC_TEXT,
             iPASSWORD_TCP_STATIC_TEXT, iPORT_TCP_STATIC_TEXT, iPORT_TCP_EDIT_TEXT, iCREATE_GAME_TCP_STATIC_TEXT}) {
        bitmap_set_item_visible(dialog, item, false);
    }
    bitmap_set_item_visible(dialog, iJOIN_BY_ADDRESS_TCP_STATIC_TEXT, true);
    // The background is optional. With no collection definitions loaded, or without this tag, the
    // dialog simply keeps its plain look.
    if (collection_definitions.count != NONE) {
        int16_t background = try_definition_tag_to_index(&collection_definitions, INTERNET_DIALOG_BACKGROUND_TAG, false,
            false);
        if (background != NONE) set_dialog_background(dialog, background, 0);
    }
}

// run_dialog tests for the TCP/IP layout's create and cancel items whichever layout is shown, so
// the generic buttons must have the same item numbers or the loop would not end.
void set_up_generic_dialog(create_join_state *state)
{
    dialog_data *dialog = state->dialog;
    set_bitmap_dialog_edit_item_text(dialog, iCREATED_GAME_NAME, state->game_name);
    set_bitmap_dialog_edit_item_text(dialog, iPASSWORD_EDIT, state->password);
    bitmap_set_listbox_doubleclick_itemhit(dialog, iGAME_LIST, iCREATE_JOIN_GAME);
    set_default_dialog_item(dialog, iCREATE_JOIN_GAME);
    set_dialog_cancel_item(dialog, iCANCEL_CREATE_JOIN);
    enable_create_join_button(dialog, state->protocol);
}

// The starting configuration: the module's default, with the well-known port on the local network.
void make_starting_config_string(create_join_state *state)
{
    state->config_string[0] = 0;
    PConfigRef config = nullptr;
    if (NMErr error = ProtocolCreateConfig(state->protocol, VESK_GAME_ID, state->game_name, nullptr, 0, nullptr,
            &config)) {
        debug_printf("Err %d on ProtocolCreateConfig", int(error));
        return;
    }
    if (NMErr error = ProtocolGetConfigString(config, state->config_string, int16_t(CREATE_JOIN_CONFIG_LENGTH))) {
        debug_printf("Err %d on ProtocolGetConfigString", int(error));
        state->config_string[0] = 0;
    }
    if (state->protocol == kTCPIPProtocol) set_port_keyword(state->config_string, WELLKNOWN_VESK_PORT);
    ProtocolDisposeConfig(config);
}

// Copies the configuration's address and port into the edit fields. It belongs to the first round
// only, because later rounds would overwrite what the player has typed since. The port and address
// fields end up hidden, as the dialog opens on joining from the list.
void first_round_tcpip_items(create_join_state *state)
{
    dialog_data *dialog = state->dialog;
    char address[MAXIMUM_TOKEN_VALUE_LENGTH + 1] = "";
    int32_t length = int32_t(sizeof(address));
    if (get_token(state->config_string, "IPaddr", _token_text, address, &length))
        set_bitmap_dialog_edit_item_text(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, address);
    int32_t port = 0;
    // get_token changes the length to the size it wrote, so it must be set again before the number
    // is read.
    length = int32_t(sizeof(port));
    if (get_token(state->config_string, "IPport", _token_integer, &port, &length)) {
        char text[16];
        slprintf(text, sizeof(text), "%d", int(port));
        set_bitmap_dialog_edit_item_text(dialog, iPORT_TCP_EDIT_TEXT, text);
    }
    bitmap_set_item_visible(dialog, iPORT_TCP_EDIT_TEXT, false);
    set_edit_text_flag(dialog, iPORT_TCP_EDIT_TEXT, _edittext_is_number_only_flag, true);
    set_checkbox_state(dialog, iJOIN_BY_ADDRESS_TCP_CHECKBOX, false);
    bitmap_set_item_visible(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, false);
}

// Runs after every hit and not just those on the radio buttons. A radio hit changes the selection
// first, and the items are then shown by the radio state, so both happen in one pass. Since the
// button's name is refreshed each time, it follows the Shift key as of the latest hit.
void select_radio(create_join_state *state, int16_t hit)
{
    dialog_data *dialog = state->dialog;
    if (hit == iJOIN_GAME_TCP_RADIO_BUTTON || hit == iHOST_GAME_TCP_RADIO_BUTTON) {
        set_radio_button_family(dialog, iJOIN_GAME_TCP_RADIO_BUTTON, hit, iHOST_GAME_TCP_RADIO_BUTTON);
        set_button_control_name(dialog, iCREATE_JOIN_GAME_TCP_BUTTON,
            interface_string(hit == iJOIN_GAME_TCP_RADIO_BUTTON ? _join_game_string : _create_game_string));
    }
    if (get_radio_button_state(dialog, iJOIN_GAME_TCP_RADIO_BUTTON)) {
        show_join_items(dialog, true);
    } else if (get_radio_button_state(dialog, iHOST_GAME_TCP_RADIO_BUTTON)) {
        show_join_items(dialog, false);
        // Replaces the name set above when hosting was just chosen. Shift decides only the label
        // here, and host_game reads the key again when the button is pressed.
        set_button_control_name(dialog, iCREATE_JOIN_GAME_TCP_BUTTON,
            session_calls.shift_down() ? "Autohost" : "Create");
    } else {
        vassert(false, "not joining or creating game?");
    }
    // The other radio's rule decides now: a host's default game name may be created at once.
    enable_create_join_button(dialog, state->protocol);
}

// Carries edits into the configuration string as they happen, and keeps the list and the address
// field from being in use together. It relies on select_radio having run first for the same hit.
void handle_tcpip_item(create_join_state *state, int16_t hit)
{
    dialog_data *dialog = state->dialog;
    switch (hit) {
    case iPORT_TCP_EDIT_TEXT: {
        char text[16] = "";
        get_bitmap_dialog_edit_item_text(dialog, iPORT_TCP_EDIT_TEXT, text, int16_t(sizeof(text)));
        replace_keyword(state->config_string, "IPport", text);
        set_default_dialog_item(dialog, iCREATE_JOIN_GAME_TCP_BUTTON);
        break;
    }
    case iJOIN_BY_ADDRESS_TCP_CHECKBOX: {
        const bool by_address = get_checkbox_state(dialog, iJOIN_BY_ADDRESS_TCP_CHECKBOX);
        // The rows are switched before a selection is made, because leaving address mode selects
        // the first enabled row, and there would be none while they are still disabled.
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iGAMES_TCP_LIST_BOX); ++row)
            bitmap_set_row_enabled(dialog, iGAMES_TCP_LIST_BOX, row, !by_address);
        if (by_address) {
            bitmap_clear_selections(dialog, iGAMES_TCP_LIST_BOX);
        } else {
            select_string_list_first_enabled_item(dialog, iGAMES_TCP_LIST_BOX);
        }
        preferences_globals *preferences = get_networking_preferences_globals();
        // The preferences are read on first need and used from memory afterwards. The remembered
        // host replaces the field's text on ticking as well as unticking, so an address typed
        // earlier does not survive a change of the checkbox.
        auto *record = static_cast<networking_preferences *>(
            preferences->data ? preferences->data : read_preferences_convert(preferences, nullptr));
        if (record) set_bitmap_dialog_edit_item_text(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, record->last_host);
        bitmap_set_item_visible(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, by_address);
        // Must follow the changes to the selection and the checkbox, as both decide whether the
        // button is enabled.
        enable_create_join_button(dialog, state->protocol);
        if (bitmap_get_item_enabled(dialog, iCREATE_JOIN_GAME_TCP_BUTTON))
            set_default_dialog_item(dialog, iCREATE_JOIN_GAME_TCP_BUTTON);
        break;
    }
    case iJOIN_BY_ADDRESS_TCP_EDIT_TEXT: {
        char address[JOIN_ADDRESS_LENGTH + 1] = "";
        get_bitmap_dialog_edit_item_text(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, address, int16_t(sizeof(address)));
        // Half-typed or malformed addresses stay out of the configuration; the join checks the text again.
        if (valid_join_address(address)) {
            // The port changes only when the address names one: with 3000 after the colon IPport
            // becomes 3000, while without a colon the port already in the string stays.
            if (strchr(address, ':')) set_port_keyword(state->config_string, port_of_address(address));
            replace_keyword(state->config_string, "IPaddr", address);
        }
        break;
    }
    case iGAMES_TCP_LIST_BOX:
    case iGAME_NAME_TCP_EDIT_TEXT: enable_create_join_button(dialog, state->protocol); break;
    case iPASSWORD_TCP_EDIT_TEXT: set_default_dialog_item(dialog, iCREATE_JOIN_GAME_TCP_BUTTON); break;
    default: break;
    }
}

// Runs the dialog until item 1 or 2 is hit, keeping the session and the enumeration going.
int16_t run_dialog(create_join_state *state, PConfigRef enumeration)
{
    dialog_data *dialog = state->dialog;
    for (;;) {
        const int16_t hit = create_join_modal_step ? create_join_modal_step(dialog) : modal_dialog(dialog);
        // NONE is a pass without a hit. The items are skipped then, but the session and the
        // enumeration below still get their time, so the list keeps filling while the player does
        // nothing.
        if (hit != NONE) {
            if (state->tcpip) select_radio(state, hit);
            if (hit == iCREATE_JOIN_GAME_TCP_BUTTON) enable_create_join_button(dialog, state->protocol);
            if (state->tcpip) {
                handle_tcpip_item(state, hit);
            } else if (hit == iGAME_LIST) {
                enable_create_join_button(dialog, state->protocol);
            }
        }
        // Also runs on the pass that ends the loop, before the hit is returned.
        if (state->session) session_calls.net_process(state->session);
        if (enumeration) {
            if (NMErr error = ProtocolIdleEnumeration(enumeration))
                debug_printf("Err %d on ProtocolIdleEnumeration", int(error));
        }
        if (hit == iCREATE_JOIN_GAME_TCP_BUTTON || hit == iCANCEL_TCP_BUTTON) return hit;
    }
}

// Creates the game and then joins it as the host's own player. It returns true only when both
// worked, and any false sends the player into another round with the dialog still open.
bool host_game(create_join_state *state)
{
    dialog_data *dialog = state->dialog;
    if (!should_enable_create_join_button(dialog, state->protocol)) {
        log_message(__FILE__, __LINE__, "Created game when shouldn't be able to do so.");
        return false;
    }
    // The fields go into the caller's buffers, so the caller sees the final name and password
    // after the dialog has closed.
    get_bitmap_dialog_edit_item_text(dialog, iPASSWORD_TCP_EDIT_TEXT, state->password, GAME_PASSWORD_LENGTH);
    get_bitmap_dialog_edit_item_text(dialog, iGAME_NAME_TCP_EDIT_TEXT, state->game_name, GAME_NAME_LENGTH);
    // The name is passed to ProtocolCreateConfig as an argument and also stands in the string, so
    // the token is updated first to keep the two in agreement.
    replace_keyword(state->config_string, "gameName", state->game_name);
    PConfigRef config = nullptr;
    if (NMErr error = ProtocolCreateConfig(kTCPIPProtocol, VESK_GAME_ID, state->game_name, nullptr, 0,
            state->config_string, &config)) {
        debug_printf("Err %d on ProtocolCreateConfig", int(error));
        show_error_text(get_networking_string(_unable_to_get_config_index));
        return false;
    }
    vesk_networking_globals *globals = get_vesk_networking_globals();
    char failure[NETWORK_MESSAGE_LENGTH + 1] = "";
    bool created = false;
    if (session_calls.shift_down()) {
        // Set before the autohost dialog opens. If that dialog is declined no game is created, and
        // the flag is cleared again further down.
        globals->autohost_on = true;
        if (session_calls.open_autohost_dialog(&globals->current_game_description, _called_from_local_dialog))
            created = session_calls.create_game(state->session, config, state->password, true, failure);
    } else {
        globals->autohost_on = false;
        created = session_calls.create_game(state->session, config, state->password, true, failure);
    }
    bool joined = false;
    if (created) {
        // The last argument is true here and false in join_with_config, which separates the host's
        // own join from that of a remote player.
        joined = session_calls.join_game(state->session, config, state->player_name, state->password,
            state->player_data, state->player_data_size, failure, true);
        if (!joined) show_error_text(failure);
    } else if (globals->autohost_on) {
        globals->autohost_on = false;
    } else {
        char text[NETWORK_MESSAGE_LENGTH + 64];
        format_networking_string(text, sizeof(text), _create_game_failed_with_formatting_index, failure);
        show_error_text(text);
    }
    ProtocolDisposeConfig(config);
    return joined;
}

// Without a password first; a game that asks for one gets it once.
bool join_with_config(create_join_state *state, PConfigRef config)
{
    char failure[NETWORK_MESSAGE_LENGTH + 1] = "";
    if (session_calls.join_game(state->session, config, state->player_name, "", state->player_data,
            state->player_data_size, failure, false)) {
        return true;
    }
    const char *needs_password = get_internal_network_message(state->session, _game_requires_password_index);
    if (needs_password && !strcmp(failure, needs_password)) {
        char password[GAME_PASSWORD_LENGTH] = "";
        if (!metaserver_query_for_game_password(password)) return false;
        // Cleared so that the message shown after the second attempt comes from that attempt and
        // not from the first refusal.
        failure[0] = 0;
        if (session_calls.join_game(state->session, config, state->player_name, password, state->player_data,
                state->player_data_size, failure, false)) {
            return true;
        }
    }
    show_error_text(failure);
    return false;
}

// Checks the address, stores it in the configuration and the preferences, and joins. The address
// is remembered before the attempt, so it is offered again even if the host does not answer.
bool join_by_address(create_join_state *state)
{
    char address[JOIN_ADDRESS_LENGTH + 1] = "";
    get_bitmap_dialog_edit_item_text(state->dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, address, int16_t(sizeof(address)));
    // The edit handler skips invalid text without a word, so the string may still hold an older
    // address. Checking here keeps the dialog from joining that one by mistake.
    if (!valid_join_address(address)) {
        char text[NETWORK_MESSAGE_LENGTH + 64];
        format_networking_string(text, sizeof(text), _join_game_failed_with_formatting_index, address);
        show_error_text(text);
        return false;
    }
    replace_keyword(state->config_string, "IPaddr", address);
    preferences_globals *preferences = get_networking_preferences_globals();
    if (auto *record = static_cast<networking_preferences *>(
            preferences->data ? preferences->data : read_preferences_convert(preferences, nullptr))) {
        strlcpy(record->last_host, address, sizeof(record->last_host));
        write_preferences(preferences);
    }
    // Unlike the edit handler, this sets the port even without a colon: a plain address goes to
    // the well-known port, whatever the port field put into the string earlier.
    set_port_keyword(state->config_string, port_of_address(address));
    PConfigRef config = nullptr;
    if (NMErr error = ProtocolCreateConfig(kTCPIPProtocol, VESK_GAME_ID, "", nullptr, 0, state->config_string,
            &config)) {
        debug_printf("Err %d on ProtocolCreateConfig", int(error));
        show_error_text(get_networking_string(_unable_to_get_config_index));
        return false;
    }
    const bool joined = join_with_config(state, config);
    ProtocolDisposeConfig(config);
    return joined;
}

// Binds the enumeration to the chosen host and then joins with that same configuration, so it must
// stay alive until the join returns. A round without an enumeration or a selection returns false
// with no message, and the dialog carries on.
bool join_selected_game(create_join_state *state, PConfigRef enumeration)
{
    const int16_t list = state->tcpip ? int16_t(iGAMES_TCP_LIST_BOX) : int16_t(iGAME_LIST);
    if (!enumeration || bitmap_get_listbox_value(state->dialog, list) == NONE) return false;
    const NMHostID host = NMHostID(get_string_list_selected_identifier(state->dialog, list));
    if (NMErr error = ProtocolBindEnumerationToConfig(enumeration, host)) {
        debug_printf("Err %d on ProtocolBindEnumerationToConfig", int(error));
        return false;
    }
    return join_with_config(state, enumeration);
}

} // namespace

// Only the verdict of the parser matters here, so the host and port it finds are dropped. Null,
// empty and overlong text is refused before parsing, and so are control characters, because the
// text later becomes a token value.
bool valid_join_address(const char *address)
{
    if (!address || !address[0] || strlen(address) > size_t(MAXIMUM_HOST_ADDRESS_LENGTH)) return false;
    if (!text_value_allowed(address)) return false;
    uint32_t host = 0;
    uint16_t port = 0;
    bool is_name = false;
    return parse_machine_address(address, uint16_t(WELLKNOWN_VESK_PORT), &host, &port, &is_name);
}

// Rebuilds the string token by token in a second buffer, so a value that is refused or does not
// fit leaves the original untouched. For "mode=2", "IPport=5" and the value 80, the second token
// becomes "IPport=80" and the order stays. Every token with the label is replaced. Unlike
// put_token it adds nothing: an absent label still returns true. The string's buffer must hold
// CREATE_JOIN_CONFIG_LENGTH bytes.
bool replace_keyword(char *configuration_string, const char *label, const char *value)
{
    if (!text_value_allowed(value)) return false;
    char copy[CREATE_JOIN_CONFIG_LENGTH];
    strlcpy(copy, configuration_string, sizeof(copy));
    char rebuilt[CREATE_JOIN_CONFIG_LENGTH];
    size_t used = 0;
    const size_t label_length = strlen(label);
    char *token = copy;
    while (token) {
        char *tab = strchr(token, TOKEN_SEPARATOR);
        if (tab) *tab = 0;
        // Empty tokens are dropped, so doubled tabs and a trailing tab disappear from the result.
        if (*token) {
            // The equals sign must follow the label directly, otherwise the label "IP" would also
            // match a token such as "IPport=5".
            const bool named = !strncmp(token, label, label_length) && token[label_length] == '=';
            const int written = named
                ? snprintf(rebuilt + used, sizeof(rebuilt) - used, "%s%s=%s", used ? "\t" : "", label, value)
                : snprintf(rebuilt + used, sizeof(rebuilt) - used, "%s%s", used ? "\t" : "", token);
            // snprintf returns the length it wanted, without the terminator. With 10 bytes left, 9
            // characters fit, while a result of 10 means that the text was cut.
            if (written < 0 || size_t(written) >= sizeof(rebuilt) - used) return false;
            used += size_t(written);
        }
        token = tab ? tab + 1 : nullptr;
    }
    // Needed when no token was written at all, as the buffer has not been set to anything by then.
    rebuilt[used] = 0;
    memcpy(configuration_string, rebuilt, used + 1);
    return true;
}

// The rule depends on the mode. Joining needs a selected game or the ticked address box, and the
// address itself is checked only at the join. Hosting ignores the list and needs a valid game name
// on a machine that is not restricted to being a client. The generic layout looks at the list
// alone.
boolean should_enable_create_join_button(dialog_data *dialog, NMType protocol)
{
    const bool tcpip = is_tcpip_dialog(dialog, protocol);
    bool enable = bitmap_get_listbox_value(dialog, tcpip ? int16_t(iGAMES_TCP_LIST_BOX) : int16_t(iGAME_LIST)) != NONE;
    if (!tcpip) return enable;
    if (get_radio_button_state(dialog, iJOIN_GAME_TCP_RADIO_BUTTON)) {
        return enable || get_checkbox_state(dialog, iJOIN_BY_ADDRESS_TCP_CHECKBOX);
    }
    if (get_radio_button_state(dialog, iHOST_GAME_TCP_RADIO_BUTTON)) {
        char name[GAME_NAME_LENGTH] = "";
        get_bitmap_dialog_edit_item_text(dialog, iGAME_NAME_TCP_EDIT_TEXT, name, int16_t(sizeof(name)));
        return valid_netgame_name(name) && !(get_main_global_flags() & _network_client_only_flag);
    }
    return enable;
}

// Applies one enumeration event to the list. Adding or deleting may move the rows, so the
// selection is remembered by the game's identifier and restored afterwards. The context must stay
// valid for as long as the enumeration runs.
void game_callback(void *context, NMEnumerationCommand command, NMEnumerationItem *item)
{
    auto *data = static_cast<lookup_data_for_callback *>(context);
    dialog_data *dialog = data->dialog;
    const bool had_selection = bitmap_get_listbox_value(dialog, data->list_item) != NONE;
    const int32_t selected = had_selection ? get_string_list_selected_identifier(dialog, data->list_item) : NONE;
    switch (command) {
    case kNMEnumDelete:
        if (item) delete_string_by_id(dialog, data->list_item, int32_t(item->id));
        break;
    case kNMEnumClear: bitmap_empty_list(dialog, data->list_item); break;
    case kNMEnumAdd:
        if (item) add_string_to_list(dialog, data->list_item, item->name ? item->name : "", int32_t(item->id), true);
        break;
    default: break;
    }
    if (had_selection) {
        select_string_list_by_identifier(dialog, data->list_item, selected);
        // A deleted or cleared game may have been the selected one, so the button is decided again
        // once the selection has been restored.
        bitmap_set_item_enabled(dialog, data->join_item, should_enable_create_join_button(dialog, data->protocol));
    }
}

// Returns true once the player is in a game, and false after a cancel or when no layout could be
// opened. The protocol's value doubles as the tag of its own dialog, and the generic one is used
// when that does not exist.
boolean create_or_join_game(uint32_t protocol, net_game_data *session, const char *player_name, char *game_name,
    char *password, void *player_data, int16_t player_data_size)
{
    rectangle2d bounds;
    file_tag layout = get_dialog_bounds_from_file(protocol, &bounds) ? file_tag(protocol) : SELECT_GAME_ITEM_TAG;
    if (layout == SELECT_GAME_ITEM_TAG && !get_dialog_bounds_from_file(SELECT_GAME_ITEM_TAG, &bounds)) return false;
    dialog_data *dialog = new_dialog(layout, nullptr, nullptr, CREATE_JOIN_SLEEP_TIME, CREATE_JOIN_DIALOG_FLAGS);
    if (!dialog) return false;

    create_join_state state = {};
    state.dialog = dialog;
    state.protocol = protocol;
    state.session = session;
    state.player_name = player_name;
    state.game_name = game_name;
    state.password = password;
    state.player_data = player_data;
    state.player_data_size = player_data_size;
    state.tcpip = layout == INTERNET_DIALOG_TAG && is_tcpip_dialog(dialog, protocol);
    if (state.tcpip) {
        set_up_tcpip_dialog(&state);
    } else {
        set_up_generic_dialog(&state);
    }
    make_starting_config_string(&state);
    set_button_control_name(dialog, iCREATE_JOIN_GAME_TCP_BUTTON, interface_string(_join_game_string));

    bool joined = false, cancelled = false, first_round = true;
    while (!joined && !cancelled) {
        PConfigRef enumeration = nullptr;
        if (NMErr error = ProtocolCreateConfig(protocol, VESK_GAME_ID, game_name, nullptr, 0, state.config_string,
                &enumeration)) {
            debug_printf("Err %d on ProtocolCreateConfig", int(error));
            // The round goes on without an enumeration. The list stays empty, but hosting and
            // joining by address still work, as they make their own configurations.
            enumeration = nullptr;
        }
        // The identifiers in the list belong to the previous round's enumeration and would mean
        // nothing to the new one.
        bitmap_empty_list(dialog, state.tcpip ? int16_t(iGAMES_TCP_LIST_BOX) : int16_t(iGAME_LIST));
        // The enumeration keeps a pointer to this local record, so it has to be ended before the
        // round's scope closes.
        lookup_data_for_callback lookup = {dialog,
            int16_t(state.tcpip ? int16_t(iGAMES_TCP_LIST_BOX) : int16_t(iGAME_LIST)), iCREATE_JOIN_GAME_TCP_BUTTON,
            protocol};
        if (enumeration) {
            if (NMErr error = ProtocolStartEnumeration(enumeration, game_callback, &lookup, true))
                debug_printf("Err %d on ProtocolStartEnumeration", int(error));
        }
        if (first_round && state.tcpip) first_round_tcpip_items(&state);
        first_round = false;

        const int16_t hit = run_dialog(&state, enumeration);
        if (hit == iCANCEL_TCP_BUTTON) {
            // Hosting is tested before the address box, and the list is what remains. The generic
            // layout has neither control, so it goes straight to the list.
            cancelled = true;
        } else if (state.tcpip && get_radio_button_state(dialog, iHOST_GAME_TCP_RADIO_BUTTON)) {
            joined = host_game(&state);
        } else if (state.tcpip && get_checkbox_state(dialog, iJOIN_BY_ADDRESS_TCP_CHECKBOX)) {
            joined = join_by_address(&state);
        } else {
            joined = join_selected_game(&state, enumeration);
        }
        // Comes after the attempt because joining from the list uses this configuration. The
        // enumeration is ended before its configuration is disposed of, and this happens on
        // success, failure and cancel alike.
        if (enumeration) {
            if (NMErr error = ProtocolEndEnumeration(enumeration))
                debug_printf("Err %d on ProtocolEndEnumeration", int(error));
            ProtocolDisposeConfig(enumeration);
        }
    }
    dispose_dialog(dialog);
    return joined;
}

void set_create_join_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    create_join_modal_step = step;
}

void set_create_join_calls_for_tests(const create_join_calls *calls)
{
    // The table is copied, so the caller's own may go away afterwards. Null brings back the game's
    // functions.
    session_calls = calls ? *calls : game_calls;
}

} // namespace vesk
