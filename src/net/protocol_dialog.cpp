// protocol_dialog.cpp: the protocol selection dialog: the player's appearance, the lobby's login, or a network
// module, and the switch of the lobby server plugin.

#include "net/protocol_dialog.h"

#include <cstring>

#include "dialogs/button_control.h"
#include "dialogs/color_picker_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/icon_popup_control.h"
#include "dialogs/list_control.h"
#include "dialogs/private_lists.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/inifile.h"
#include "foundation/plugins.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/plugin_components.h"
#include "net/connection_manager.h"
#include "net/net_module_manager.h"
#include "net/vesk_networking.h"

namespace vesk {

namespace {

// Runs the modal dialog where a player edits name, team, icon and colours and picks the online
// lobby or a network module. net_select_protocol builds the dialog, fills the protocol list,
// derives the starting mode from the flags and the list, then loops on item hits. Cancel, Server
// and OK are settled in that loop, while other hits go to handle_item, which changes the mode or
// flags in protocol_dialog_state and usually calls sync_dialog to bring the controls in line. The
// flags live in a working copy until the dialog closes, whereas appearance, login and password go
// to the caller when OK is hit, just before the protocol is set up.
constexpr uint32_t PROTOCOL_DIALOG_FLAGS = _dialog_has_bevel_flag | _dialog_is_centered_flag;
// Used only as text in the protocol description; it sets no limit on a game here.
constexpr int16_t MAXIMUM_PROTOCOL_PLAYERS = 16;
// net_get_indexed_protocol_name is not told the buffer size, so a protocol name must fit in this
// many bytes with its terminator.
constexpr int32_t PROTOCOL_NAME_LENGTH = 64;

// The networking strings the dialog shows.
enum : int16_t {
    // These are indexes for get_networking_string and must stay in step with the order of that
    // string list.
    _no_protocols_string = 9,
    _protocol_description_string = 10,
    _no_protocol_information_string = 11,
    _guest_login_string = 12,
    _login_string = 13,
    _choose_protocol_string = 14,
    _metaserver_description_string = 17,
};

// Dropped each time the dialog opens, so that the next lookup takes the texts from the plugins
// loaded at that moment.
constexpr tag RELOADED_STRING_LISTS[] = {VESK_NETWORKING_STRINGS_TAG, make_tag("inms"),
    SELECT_PROTOCOL_STRING_LIST_TAG};
constexpr tag RELOADED_COLLECTIONS[] = {make_tag("inrg"), make_tag("megr"), PROTOCOL_BACKGROUND_COLLECTION_TAG,
    NETWORK_DIALOG_GRAPHICS_TAG};

// Both members are pointers to text held elsewhere. The ini table below reaches them by offsetof,
// so a new setting needs a member here and a row there.
struct metaserver_login_settings {
    const char *AnonymousLogin;
    const char *AnonymousPassword;
};

// The five-letter defaults are spelled out at run time so that no login stands whole in the binary's text.
char default_login[6], default_password[6];
// The first holds what the settings file gave, the second the fallbacks; read_login_settings
// refreshes both.
metaserver_login_settings login_settings_current = {}, login_settings_default = {};

// Serves as the section's default callback and is also called directly. The pointers it stores
// lead to static buffers, so they stay valid after the call.
void default_login_settings(void *value)
{
    // The array has no terminator. Five bytes are copied into six-byte static buffers that start
    // zeroed, and since the sixth byte is never written it ends the string.
    const char letters[] = {'g', 'u', 'e', 's', 't'};
    memcpy(default_login, letters, 5);
    memcpy(default_password, letters, 5);
    auto *settings = static_cast<metaserver_login_settings *>(value);
    settings->AnonymousLogin = default_login;
    settings->AnonymousPassword = default_password;
}

// The row with the null name ends the table.
const ini_entry login_settings_definition[] = {
    {"AnonymousLogin", ini_string, offsetof(metaserver_login_settings, AnonymousLogin)},
    {"AnonymousPassword", ini_string, offsetof(metaserver_login_settings, AnonymousPassword)},
    {nullptr, ini_bool, 0},
};
ini_section login_settings_section = {"Net.Metaserver", default_login_settings, nullptr, login_settings_definition,
    &login_settings_current, &login_settings_default};

// Defaults are filled in before the section is read, and a pointer that is still null afterwards
// gets the default too. Only null is replaced: an empty string would be kept. The result points to
// shared settings that the next call rewrites.
const metaserver_login_settings *read_login_settings()
{
    default_login_settings(&login_settings_default);
    inifile_readsec(&login_settings_section);
    if (!login_settings_current.AnonymousLogin) login_settings_current.AnonymousLogin = default_login;
    if (!login_settings_current.AnonymousPassword) login_settings_current.AnonymousPassword = default_password;
    return &login_settings_current;
}

// While null, run_step uses modal_dialog.
int16_t (*protocol_modal_step)(dialog_data *dialog) = nullptr;

// Tags are compared as whole values, so each accepted spelling has to be listed; one with another
// mix of cases, such as "iNet", does not count as TCP/IP.
bool is_tcpip_type(NMType type)
{
    return type == make_tag("Inet") || type == make_tag("inet") || type == make_tag("INET");
}

// Lives on the stack of net_select_protocol for one run of the dialog and is passed to the
// handlers by pointer.
struct protocol_dialog_state {
    dialog_data *dialog;
    int16_t mode;
    // Working copy of the caller's flags, written back when the dialog closes.
    uint32_t flags;
    // Points to the caller's own structure, not to a copy, and is the reference that edits are
    // compared with.
    const player_appearance_data *caller_appearance;
    player_appearance_data working_appearance;
    // Turns true at the first real difference and is not reset, so the automatic tick of the match
    // box happens once per dialog.
    bool appearance_changed;
};

// Overwrites just the five parts the dialog can edit; anything else in the structure keeps its
// value.
void read_appearance(dialog_data *dialog, player_appearance_data *appearance)
{
    get_bitmap_dialog_edit_item_text(dialog, iPLAYER_NAME, appearance->name, int16_t(sizeof(appearance->name)));
    get_bitmap_dialog_edit_item_text(dialog, iTEAM_NAME, appearance->team_name, int16_t(sizeof(appearance->team_name)));
    appearance->coat_of_arms_bitmap_index = get_icon_popup_value(dialog, iICON_POPUP);
    get_color_picker_color(dialog, iPRIMARY_COLOR, &appearance->primary_color);
    get_color_picker_color(dialog, iSECONDARY_COLOR, &appearance->secondary_color);
}

// Compares only what read_appearance fills in. Names are case-sensitive, and colours are compared
// by component, so other bytes of the structures cannot make equal appearances look different.
bool same_appearance(const player_appearance_data &a, const player_appearance_data &b)
{
    auto same_color = [](const rgb_color &x, const rgb_color &y) {
        return x.red == y.red && x.green == y.green && x.blue == y.blue;
    };
    return !strcmp(a.name, b.name) && !strcmp(a.team_name, b.team_name)
        && a.coat_of_arms_bitmap_index == b.coat_of_arms_bitmap_index && same_color(a.primary_color, b.primary_color)
        && same_color(a.secondary_color, b.secondary_color);
}

// The order matters: the first replacement colour is the primary one, the second the secondary.
void color_icon_popup(dialog_data *dialog, const player_appearance_data *appearance)
{
    const rgb_color colors[2] = {appearance->primary_color, appearance->secondary_color};
    set_icon_popup_replacement_colors(dialog, iICON_POPUP, colors, 2);
}

void set_labels(dialog_data *dialog)
{
    for (int16_t item :
        {iPLAYER_ICON_STATIC_TEXT, iPLAYER_NAME_STATIC_TEXT, iTEAM_NAME_STATIC_TEXT, iLOGIN_TEXT, iPASSWORD_TEXT}) {
        set_dialog_static_item_text_appearance(dialog, item, NONE, NONE, nullptr,
            _draw_string_right_justified_flag | _draw_string_shadow_flag);
    }
    for (int16_t item : {iPRIMARY_TEXT, iSECONDARY_TEXT}) {
        set_dialog_static_item_text_appearance(dialog, item, NONE, NONE, nullptr,
            _draw_string_center_horizontal_flag | _draw_string_shadow_flag);
    }
}

// Must run before the dialog looks up its texts or art, or the copies from earlier plugins would
// still be used.
void reload_plugin_texts_and_art()
{
    for (tag list : RELOADED_STRING_LISTS) {
        // A list is dropped only when the tag files hold one to load in its place; otherwise the
        // copy in memory stays.
        if (tag_file_exists(STRING_LIST_DEFINITION_GROUP_TAG, list)) delete_string_list_definition_tag(list);
    }
    for (tag collection : RELOADED_COLLECTIONS) delete_collection_tag(collection);
}

// A count of NONE means there is no definition table to search, so the lookup is skipped. Callers
// treat NONE as missing art and carry on without it.
int16_t loaded_collection(tag collection)
{
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection, false, false);
}

// The radios' art, the background, and the "Server" button left of Cancel.
void set_up_art_and_server_button(dialog_data *dialog)
{
    const int16_t graphics = loaded_collection(NETWORK_DIALOG_GRAPHICS_TAG);
    int16_t background = loaded_collection(PROTOCOL_BACKGROUND_COLLECTION_TAG);
    // The fallback also serves the radios below: without a background collection, the network
    // options radio takes sequence 2 of the general graphics. With neither collection loaded, the
    // dialog keeps its plain look.
    if (background == NONE) background = graphics;
    if (background != NONE) set_dialog_background(dialog, background, 0);
    const struct {
        int16_t item, collection, sequence;
    } radios[] = {{iUSE_METASERVER_RADIO, graphics, 1}, {iUSE_NETWORK_OPTIONS_RADIO, background, 2},
        {iUSE_TEN_RADIO, background, 3}};
    for (const auto &radio : radios) {
        // Sequences count from zero, so sequence 3 needs a collection with at least four. A
        // smaller or missing collection leaves the radio's shape as it was.
        if (radio.collection != NONE && get_collection_sequence_count(radio.collection) > radio.sequence)
            set_button_control_shape(dialog, radio.item, radio.collection, radio.sequence);
        set_button_control_flags(dialog, radio.item, _button_control_locks_flag);
        set_button_control_name(dialog, radio.item, "");
    }
    set_labels(dialog);
    set_default_dialog_item(dialog, iPROTOCOL_OK);
    set_dialog_cancel_item(dialog, iPROTOCOL_CANCEL);

    rectangle2d bounds;
    get_button_control_original_bounds(dialog, iPROTOCOL_CANCEL, &bounds);
    // The shift is Cancel's width plus the gap. If Cancel spans 200 to 270, the shift is 70 + 12 =
    // 82 and Server spans 118 to 188, which leaves 12 between them. Top and bottom stay the same,
    // so the buttons line up.
    const int16_t shift = int16_t(bounds.right - bounds.left + SERVER_BUTTON_GAP);
    bounds.left = int16_t(bounds.left - shift);
    bounds.right = int16_t(bounds.right - shift);
    // This button is created here rather than read from the layout, so its item number must not
    // clash with one the layout uses.
    new_unpressed_control(dialog, DIALOG_BUTTON_TAG, iSERVER, &bounds, "Server");
    // Starts disabled because it only makes sense for the lobby; choosing the lobby mode enables
    // it.
    bitmap_set_item_enabled(dialog, iSERVER, false);
}

// The length limits are set before the texts, and the icon popup is set up before it is coloured.
// Without the icon collection the popup is left alone, but names and colours are still filled in.
void fill_appearance(dialog_data *dialog, const player_appearance_data *appearance)
{
    set_bitmap_dialog_edit_item_maximum_length(dialog, iPLAYER_NAME, MAXIMUM_PLAYER_NAME_LENGTH);
    set_bitmap_dialog_edit_item_maximum_length(dialog, iTEAM_NAME, MAXIMUM_PLAYER_NAME_LENGTH);
    set_bitmap_dialog_edit_item_text(dialog, iPLAYER_NAME, appearance->name);
    set_bitmap_dialog_edit_item_text(dialog, iTEAM_NAME, appearance->team_name);
    set_color_picker_color(dialog, iPRIMARY_COLOR, &appearance->primary_color);
    set_color_picker_color(dialog, iSECONDARY_COLOR, &appearance->secondary_color);
    const int16_t icons = loaded_collection(PROTOCOL_ICON_COLLECTION_TAG);
    if (icons != NONE) {
        set_icon_popup_control_information(dialog, iICON_POPUP, icons, 0, 3, NONE,
            appearance->coat_of_arms_bitmap_index, 0);
        set_icon_popup_column_count(dialog, iICON_POPUP, PROTOCOL_ICON_COLUMNS);
        set_icon_popup_row_count(dialog, iICON_POPUP, PROTOCOL_ICON_ROWS);
        color_icon_popup(dialog, appearance);
    }
}

// Lists every configured protocol; true when a TCP/IP one is among them.
bool fill_protocol_list(dialog_data *dialog, uint32_t protocol)
{
    bool found_tcpip = false;
    char name[PROTOCOL_NAME_LENGTH];
    NMType type = 0;
    // Indexes run from 0 until the lookup fails. Each row carries its type as identifier, which
    // lets init_chosen_protocol read the protocol straight from the selected row.
    for (int16_t index = 0; net_get_indexed_protocol_name(index, name, &type); ++index) {
        add_string_to_list(dialog, iPROTOCOL_LIST, name, int32_t(type), true);
        found_tcpip |= is_tcpip_type(type);
    }
    bitmap_set_list_flag(dialog, iPROTOCOL_LIST, _list_cant_lose_selection_flag, true);
    // The protocol passed in may no longer be configured; then the first enabled row is chosen
    // instead.
    if (!select_string_list_by_identifier(dialog, iPROTOCOL_LIST, int32_t(protocol)))
        select_string_list_first_enabled_item(dialog, iPROTOCOL_LIST);
    return found_tcpip;
}

void name_ok_button(dialog_data *dialog, int16_t string_index)
{
    set_button_control_name(dialog, iPROTOCOL_OK, get_networking_string(string_index));
}

void set_description(dialog_data *dialog, int16_t string_index)
{
    set_bitmap_dialog_static_item_text(dialog, iPROTOCOL_DESCRIPTION, get_networking_string(string_index));
}

// Fills the description from a format that comes from the string list data, so its placeholders
// are checked before it is used.
void describe_selected_protocol(dialog_data *dialog)
{
    char name[MAXIMUM_STRING_LIST_STRING_LENGTH + 1] = "";
    int16_t row = NONE;
    if (!get_list_selected_string(dialog, iPROTOCOL_LIST, name, &row)) {
        set_description(dialog, _no_protocol_information_string);
        return;
    }
    const char *format = get_networking_string(_protocol_description_string);
    char players[8], text[256];
    // The number is turned into text first because the format is expected to hold string
    // placeholders only.
    slprintf(players, sizeof(players), "%d", int(MAXIMUM_PROTOCOL_PLAYERS));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // "%s players, %s" would give "16 players, " and the protocol's name, while a format with one
    // placeholder gets only the 16. Any other format, for instance one with %d, is copied as plain
    // text, since formatting it would read arguments of the wrong type or number.
    if (format_takes_exactly_strings(format, 2)) {
        slprintf(text, sizeof(text), format, players, name);
    } else if (format_takes_exactly_strings(format, 1)) {
        slprintf(text, sizeof(text), format, players);
    } else {
        strlcpy(text, format, sizeof(text));
    }
#pragma GCC diagnostic pop
    set_bitmap_dialog_static_item_text(dialog, iPROTOCOL_DESCRIPTION, text);
}

int16_t run_step(dialog_data *dialog)
{
    return protocol_modal_step ? protocol_modal_step(dialog) : modal_dialog(dialog);
}

// The "Server" button: true when another lobby plugin was chosen and the tag files now hold it.
bool switch_metaserver_plugin()
{
    // When no other plugin was chosen, nothing has been touched yet and the dialog can simply go
    // on.
    if (!select_plugin_component(_metaserver_plugin_component)) return false;
    const char *chosen = plugin_components[_metaserver_plugin_component].chosen_plugin;
    save_plugin_component_prefs(_metaserver_plugin_component);
    // An empty chosen name stands for the default component, so that name is logged instead.
    log_message(__FILE__, __LINE__, "Switching to %s...",
        chosen[0] ? chosen : plugin_components[_metaserver_plugin_component].default_component);
    // The plugin indices are brought up to date before the tag files are opened again, so that the
    // reopening works from the new choice.
    update_component_plugin_indices();
    tag_files_open(_local_folder_enabled, nullptr, 0, NONE, 0);
    log_message(__FILE__, __LINE__, "Server switch complete.");
    return true;
}

// Sets up the protocol from the dialog's mode; false when none can be.
bool init_chosen_protocol(dialog_data *dialog, int16_t mode, uint32_t *protocol)
{
    // The selected row's identifier is the module type stored by fill_protocol_list.
    if (mode == _protocol_mode_network_module) {
        *protocol = uint32_t(get_string_list_selected_identifier(dialog, iPROTOCOL_LIST));
        ProtocolInit(*protocol);
        return VESK_CHECK(_assertion_plain, *protocol != uint32_t(NONE), "(*protocol) != NONE", nullptr);
    }
    // The lobby runs over TCP/IP, so the list selection is ignored and the first TCP/IP protocol
    // in index order is used. If there is none, the caller's protocol keeps its value.
    if (mode == _protocol_mode_metaserver) {
        char name[PROTOCOL_NAME_LENGTH];
        NMType type = 0;
        for (int16_t index = 0; net_get_indexed_protocol_name(index, name, &type); ++index) {
            if (is_tcpip_type(type)) {
                *protocol = type;
                ProtocolInit(type);
                return true;
            }
        }
        return VESK_CHECK(_assertion_plain, false, "protocol_set", nullptr);
    }
    // Mode none should not get here: it is set when the list is empty, and OK is disabled then.
    halt();
    return false;
}

// Runs on OK while the dialog still exists, and before init_chosen_protocol. The caller's values
// are therefore already updated if setting up the protocol fails and the dialog stays open.
void store_results(protocol_dialog_state *state, player_appearance_data *appearance, char *login, char *password)
{
    dialog_data *dialog = state->dialog;
    read_appearance(dialog, &state->working_appearance);
    strlcpy(appearance->name, state->working_appearance.name, sizeof(appearance->name));
    strlcpy(appearance->team_name, state->working_appearance.team_name, sizeof(appearance->team_name));
    appearance->coat_of_arms_bitmap_index = state->working_appearance.coat_of_arms_bitmap_index;
    appearance->primary_color = state->working_appearance.primary_color;
    appearance->secondary_color = state->working_appearance.secondary_color;
    // The lengths count the terminator, which matches the limits of 31 and 15 characters put on
    // the two fields.
    get_bitmap_dialog_edit_item_text(dialog, iLOGIN_EDITTEXT, login, PROTOCOL_LOGIN_LENGTH);
    get_bitmap_dialog_edit_item_text(dialog, iPASSWORD_EDITTEXT, password, PROTOCOL_PASSWORD_LENGTH);
    // An empty login replaces both values, so a password typed without a login is dropped. This
    // happens in the network module mode too.
    if (!login[0]) {
        const metaserver_login_settings *settings = read_login_settings();
        strlcpy(login, settings->AnonymousLogin, PROTOCOL_LOGIN_LENGTH);
        strlcpy(password, settings->AnonymousPassword, PROTOCOL_PASSWORD_LENGTH);
    }
    if (get_checkbox_state(dialog, iMATCH_METASERVER_TO_DATA)) {
        state->flags |= _reset_client_data_flag;
    } else {
        state->flags &= ~_reset_client_data_flag;
    }
}

// Flags and mode are updated before sync_dialog is called, because it draws the controls from
// them. Items without a case are ignored.
void handle_item(protocol_dialog_state *state, int16_t item)
{
    dialog_data *dialog = state->dialog;
    switch (item) {
    case iPLAYER_NAME:
    case iTEAM_NAME:
    case iICON_POPUP:
    case iPRIMARY_COLOR:
    case iSECONDARY_COLOR:
        read_appearance(dialog, &state->working_appearance);
        // Only the first difference ticks the box. A player who unticks it can go on editing
        // without it being ticked again.
        if (!state->appearance_changed && !same_appearance(state->working_appearance, *state->caller_appearance)) {
            state->appearance_changed = true;
            set_checkbox_state(dialog, iMATCH_METASERVER_TO_DATA, true);
            state->flags |= _reset_client_data_flag;
        }
        // Repaints the icons even when nothing differs from the caller's appearance, for example
        // after a colour was changed back.
        color_icon_popup(dialog, &state->working_appearance);
        break;
    case iUSE_METASERVER_RADIO:
        bitmap_set_item_enabled(dialog, iSERVER, true);
        state->mode = _protocol_mode_metaserver;
        if (get_radio_button_state(dialog, iUSE_METASERVER_RADIO)) {
            state->flags |= _use_metaserver_flag;
        } else {
            state->flags &= ~_use_metaserver_flag;
        }
        sync_dialog(dialog, &state->flags, state->mode);
        break;
    // Both radios lead to the same mode; the second is hidden by net_select_protocol.
    case iUSE_NETWORK_OPTIONS_RADIO:
    case iUSE_TEN_RADIO:
        bitmap_set_item_enabled(dialog, iSERVER, false);
        state->flags &= ~_use_metaserver_flag;
        state->mode = _protocol_mode_network_module;
        sync_dialog(dialog, &state->flags, state->mode);
        break;
    case iSAVE_PASSWORD_CHECKBOX:
        if (get_checkbox_state(dialog, iSAVE_PASSWORD_CHECKBOX)) {
            state->flags |= _save_password_flag;
        } else {
            state->flags &= ~_save_password_flag;
        }
        sync_dialog(dialog, &state->flags, state->mode);
        break;
    case iLOGIN_EDITTEXT:
        // A saved password belongs to the login it was saved with.
        if (state->flags & _save_password_flag) {
            // Clearing the flag here means the next change to the login skips this branch, so a
            // new password typed in between survives unless the save box is ticked again.
            state->flags &= ~_save_password_flag;
            set_bitmap_dialog_edit_item_text(dialog, iPASSWORD_EDITTEXT, "");
        }
        sync_dialog(dialog, &state->flags, state->mode);
        break;
    // These hold no flag of their own, but the description depends on the selected row and the
    // save box on whether a password is present.
    case iPROTOCOL_LIST:
    case iPASSWORD_EDITTEXT: sync_dialog(dialog, &state->flags, state->mode); break;
    case iMATCH_METASERVER_TO_DATA:
        if (get_checkbox_state(dialog, iMATCH_METASERVER_TO_DATA)) {
            state->flags |= _reset_client_data_flag;
        } else {
            state->flags &= ~_reset_client_data_flag;
        }
        sync_dialog(dialog, &state->flags, state->mode);
        break;
    default: break;
    }
}

} // namespace

// The text belongs to the shared settings, so a caller that needs it past the next read should
// copy it.
const char *anonymous_metaserver_login()
{
    return read_login_settings()->AnonymousLogin;
}

const char *anonymous_metaserver_password()
{
    return read_login_settings()->AnonymousPassword;
}

// Draws the dialog from the mode and flags passed in. The only flag it changes is the anonymous
// one, and only in the lobby mode; the others must be right before the call.
void sync_dialog(dialog_data *dialog, uint32_t *flags, int16_t mode)
{
    switch (mode) {
    case _protocol_mode_metaserver: {
        (void)VESK_CHECK(_assertion_plain, *flags & _use_metaserver_flag, "local_flags & _use_metaserver_flag",
            nullptr);
        set_checkbox_state(dialog, iSAVE_PASSWORD_CHECKBOX, (*flags & _save_password_flag) != 0);
        set_checkbox_state(dialog, iMATCH_METASERVER_TO_DATA, (*flags & _reset_client_data_flag) != 0);
        set_description(dialog, _metaserver_description_string);
        // One buffer serves the password first and then the login; it is sized for the login, the
        // longer of the two.
        char text[PROTOCOL_LOGIN_LENGTH + 1] = "";
        get_bitmap_dialog_edit_item_text(dialog, iPASSWORD_EDITTEXT, text, int16_t(sizeof(text)));
        // With an empty password there is nothing to save, so the box is disabled.
        bitmap_set_item_enabled(dialog, iSAVE_PASSWORD_CHECKBOX, text[0] != 0);
        get_bitmap_dialog_edit_item_text(dialog, iLOGIN_EDITTEXT, text, int16_t(sizeof(text)));
        // The login field alone decides: any text names the button for a login and clears the
        // anonymous flag, an empty field names it for a guest and sets the flag.
        if (text[0]) {
            name_ok_button(dialog, _login_string);
            *flags &= ~_login_anonymous_flag;
        } else {
            name_ok_button(dialog, _guest_login_string);
            *flags |= _login_anonymous_flag;
        }
        set_radio_button_family(dialog, iUSE_METASERVER_RADIO, iUSE_METASERVER_RADIO, iUSE_TEN_RADIO);
        break;
    }
    case _protocol_mode_network_module: {
        // With an empty list the description is left alone, which keeps the "no protocols" text
        // set when the dialog opened, and OK is disabled.
        const bool has_rows = bitmap_get_listbox_row_count(dialog, iPROTOCOL_LIST) > 0;
        if (has_rows) describe_selected_protocol(dialog);
        name_ok_button(dialog, _choose_protocol_string);
        bitmap_set_item_enabled(dialog, iPROTOCOL_OK, has_rows);
        set_radio_button_family(dialog, iUSE_METASERVER_RADIO, iUSE_NETWORK_OPTIONS_RADIO, iUSE_TEN_RADIO);
        break;
    }
    case _protocol_mode_none:
        set_radio_button_family(dialog, iUSE_METASERVER_RADIO, iUSE_METASERVER_RADIO, iUSE_TEN_RADIO);
        break;
    // An unknown mode has no radio to select, so all three are switched off one by one.
    default:
        for (int16_t radio : {iUSE_METASERVER_RADIO, iUSE_NETWORK_OPTIONS_RADIO, iUSE_TEN_RADIO})
            set_radio_button_state(dialog, radio, false);
        break;
    }
    // Login fields and protocol list are never shown together, and in mode none both groups are
    // hidden.
    const bool lobby = mode == _protocol_mode_metaserver;
    for (int16_t item : {iLOGIN_TEXT, iLOGIN_EDITTEXT, iPASSWORD_TEXT, iPASSWORD_EDITTEXT, iMATCH_METASERVER_TO_DATA,
             iSAVE_PASSWORD_CHECKBOX}) {
        bitmap_set_item_visible(dialog, item, lobby);
    }
    for (int16_t item : {iPROTOCOL_LIST, iPROTOCOLS_LIST_HEADER})
        bitmap_set_item_visible(dialog, item, mode == _protocol_mode_network_module);
}

// Returns early, with the caller's values untouched, when the layout or the dialog cannot be had.
// The incoming password is shown only if the save flag is set.
int16_t net_select_protocol(player_appearance_data *appearance, uint32_t *protocol, uint32_t *flags, char *login,
    char *password)
{
    // A game folder without the layout leaves the dialog cancelled rather than ending the program.
    rectangle2d layout_bounds;
    if (!get_dialog_bounds_from_file(SELECT_PROTOCOL_ITEM_TAG, &layout_bounds)) return _select_protocol_cancelled;
    dialog_data *dialog = new_dialog(SELECT_PROTOCOL_ITEM_TAG, nullptr, nullptr, NONE, PROTOCOL_DIALOG_FLAGS);
    if (!dialog) return _select_protocol_cancelled;

    // Before any art is looked up: the plugins now loaded may bring their own.
    reload_plugin_texts_and_art();
    set_up_art_and_server_button(dialog);
    fill_appearance(dialog, appearance);
    // Starts from copies of the caller's flags and appearance, so parts the player never edits
    // keep their values.
    protocol_dialog_state state = {dialog, _protocol_mode_network_module, *flags, appearance, *appearance, false};
    // The list has to be filled before the radios are set up, since the lobby is offered only when
    // a TCP/IP protocol was found.
    const bool found_tcpip = fill_protocol_list(dialog, *protocol);

    const word global_flags = get_main_global_flags();
    if (global_flags & _metaserver_only_flag) {
        bitmap_set_item_enabled(dialog, iUSE_NETWORK_OPTIONS_RADIO, false);
        bitmap_set_item_enabled(dialog, iUSE_TEN_RADIO, false);
    }
    // This test comes second and wins over the lobby-only flag: with both set, all three radios
    // are disabled and the dialog starts without the lobby.
    if (global_flags & _local_network_only_flag) {
        bitmap_set_item_enabled(dialog, iUSE_TEN_RADIO, false);
        bitmap_set_item_enabled(dialog, iUSE_METASERVER_RADIO, false);
        state.flags &= ~_use_metaserver_flag;
    } else {
        bitmap_set_item_enabled(dialog, iUSE_METASERVER_RADIO, found_tcpip);
        // Clearing the flag as well as disabling the radio keeps the choice of mode below from
        // starting in a lobby that cannot be reached.
        if (!found_tcpip) state.flags &= ~_use_metaserver_flag;
    }
    bitmap_set_item_visible(dialog, iUSE_TEN_RADIO, false);

    // One character less than the buffers, which leaves room for the terminator.
    set_bitmap_dialog_edit_item_maximum_length(dialog, iLOGIN_EDITTEXT, PROTOCOL_LOGIN_LENGTH - 1);
    set_bitmap_dialog_edit_item_maximum_length(dialog, iPASSWORD_EDITTEXT, PROTOCOL_PASSWORD_LENGTH - 1);
    set_bitmap_dialog_edit_item_text(dialog, iLOGIN_EDITTEXT, login);
    set_bitmap_dialog_edit_item_text(dialog, iPASSWORD_EDITTEXT, (state.flags & _save_password_flag) ? password : "");

    // An empty list is tested first, so it overrides the lobby flag.
    if (bitmap_get_listbox_row_count(dialog, iPROTOCOL_LIST) == 0) {
        set_description(dialog, _no_protocols_string);
        bitmap_set_item_enabled(dialog, iPROTOCOL_OK, false);
        state.mode = _protocol_mode_none;
    } else if (state.flags & _use_metaserver_flag) {
        state.mode = _protocol_mode_metaserver;
        set_dialog_focus(dialog, iPASSWORD_EDITTEXT);
        bitmap_set_item_enabled(dialog, iSERVER, true);
    } else {
        state.mode = _protocol_mode_network_module;
    }
    // Comes after the login and password are filled in, because the OK button's name and the save
    // box are derived from them.
    sync_dialog(dialog, &state.flags, state.mode);

    // Cancel relies on this starting value and only has to leave the loop.
    int16_t result = _select_protocol_cancelled;
    for (;;) {
        const int16_t hit = run_step(dialog);
        if (hit == iPROTOCOL_CANCEL) break;
        if (hit == iSERVER) {
            // The tag files were reopened beneath this dialog, whose texts and art were loaded
            // before the switch, so it closes and asks the caller to retry.
            if (switch_metaserver_plugin()) {
                result = _select_protocol_retry;
                break;
            }
            continue;
        }
        if (hit == iPROTOCOL_OK) {
            store_results(&state, appearance, login, password);
            // On failure the loop goes on, so the player can pick another protocol or cancel.
            if (init_chosen_protocol(dialog, state.mode, protocol)) {
                result = _select_protocol_succeeded;
                break;
            }
            continue;
        }
        handle_item(&state, hit);
    }
    // Every way out of the loop passes here, so flag changes reach the caller even after Cancel.
    dispose_dialog(dialog);
    *flags = state.flags;
    return result;
}

// The step must return item numbers as modal_dialog does. The dialog runs until one of them is
// Cancel, a successful OK or a completed Server switch.
void set_protocol_dialog_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    protocol_modal_step = step;
}

} // namespace vesk
