// lobby_chat.cpp: the lobby's chat entry and lines.
//
// Every message goes to the host flagged for relaying; the host alone decides who receives it and sends each
// receiver a plain copy, which is the only kind any machine shows. What a packet claims about its speaker is never
// believed: the host's relay writes in the name and colour of the listed player the session says sent it, so that no
// client can speak under another's name.
#include "net/lobby_chat.h"

#include <cstdarg>
#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/player_list_control.h"
#include "foundation/build_version.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "game/vesk_versions.h"
#include "metaserver/metaserver_game_hooks.h"
#include "net/chat_back_log.h"
#include "net/game_messages.h"
#include "net/net_session.h"
#include "net/vesk_networking.h"
#include "units/monster_initializers.h"

namespace vesk {

// Carries lobby chat in both directions. handle_send_chat_button reads the entry and either
// answers a dot command on this machine or sends the text to the host, addressed by the player
// list's selection. Every outgoing message passes through send_chat_text, and incoming ones arrive
// at handle_chat_packet, which parts them by _sending_to_originator_flag: flagged ones go to
// relay_chat on the host, plain ones to show_chat. Session, player list, game description and
// dialog all come from the shared networking globals, so most functions here depend on what those
// hold at the moment of the call.
inline constexpr int32_t CHAT_COMMAND_VERSION_ID = 2180;
inline constexpr uint8_t CHAT_SEND_TO_ALL = 255;
inline constexpr char MAPLESS_PLUGIN_PREFIX[] = "\xC6 ";

// Without a session the result is NONE. Callers widen it to uint32_t before matching it against
// the ids in the player list.
static int16_t local_network_id()
{
    const vesk_networking_globals *globals = get_vesk_networking_globals();
    return globals->game ? net_get_local_player_id(globals->game) : int16_t(NONE);
}

static const net_game_description &game_description()
{
    return get_vesk_networking_globals()->current_game_description;
}

/* ---------- local information lines */

static void information_line(dialog_data *dialog, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Formats into a buffer of CHAT_STRING_LENGTH bytes, whose size bounds the line. The line is added
// to this dialog's chat list and is not sent to anyone.
static void information_line(dialog_data *dialog, const char *format, ...)
{
    char text[CHAT_STRING_LENGTH];
    va_list arguments;
    va_start(arguments, format);
    vslprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // The null name and colour give a line without a speaker. Unlike the lines of show_chat, it is
    // not added to the back log.
    add_chat_text_full(dialog, CHAT_LIST_ITEM, _motd_chat_message_type, nullptr, nullptr, text, false);
}

static void show_version(dialog_data *dialog)
{
    information_line(dialog, "You are using |i%s|p (%s).", get_version_string(CHAT_COMMAND_VERSION_ID, true),
        BUILD_TEXT);
}

static void show_count(dialog_data *dialog)
{
    information_line(dialog, "Players in game: %d / %d", int(get_vesk_networking_globals()->player_count),
        int(game_description().parameters.maximum_players));
}

static void show_host(dialog_data *dialog)
{
    // The host is found as the player with network id 0. While no such player is listed, the
    // command adds no line.
    int16_t host = vesk_player_index_of_id(0);
    if (host == NONE) return;
    information_line(dialog, "Game host: %.31s", get_vesk_networking_globals()->players[host].appearance.name);
}

// Strings the other answers together, so a change to one of them shows here as well. show_host may
// add nothing, while display_game_plugins adds at least one line.
static void show_info(dialog_data *dialog)
{
    const net_game_description &description = game_description();
    // The precision stops the read one byte short of the array's size, so a name that fills the
    // array without a NUL is not read past its end.
    information_line(dialog, "Game name: %.*s", int(sizeof(description.name) - 1), description.name);
    show_host(dialog);
    if (description.flags & _net_game_has_password_flag) information_line(dialog, "Game password has been set.");
    show_count(dialog);
    display_game_plugins(dialog);
    show_version(dialog);
}

static void show_userid(dialog_data *dialog)
{
    if (!metaserver_connected()) {
        information_line(dialog, "The .userid command can only be used in metaserver hosted games.");
        return;
    }
    int16_t row = bitmap_get_listbox_value(dialog, CHAT_PLAYER_LIST_ITEM);
    new_player_data player;
    // The tests run in this order because each needs the one before: a row must be selected, it
    // must not be a team heading, and its id must still find a player. The player is used below
    // only when the lookup succeeded.
    if (row == NONE || player_list_item_is_team(dialog, CHAT_PLAYER_LIST_ITEM, row, nullptr)
        || !get_player_from_list_by_id(dialog, CHAT_PLAYER_LIST_ITEM,
            get_player_list_item_id(dialog, CHAT_PLAYER_LIST_ITEM, row), &player)) {
        information_line(dialog, "The .userid command can only be used on a selected player.");
        return;
    }
    // The id is given in decimal and in hex, so 255 reads "255 (0xff)".
    information_line(dialog, "%.31s|p is user ID %d (0x%x)", player.appearance.name, int(player.metaserver_player_id),
        unsigned(player.metaserver_player_id));
}

static void show_veterans(dialog_data *dialog)
{
    uint32_t options = game_description().parameters.option_flags;
    if (!(options & _game_option_allow_veterans_flag)) {
        information_line(dialog, "Veterans disabled.");
        return;
    }
    int16_t count = 0;
    // Called for the count alone; the returned initializers are not used. The count starts at 0
    // for the test below.
    get_monster_initializers(&count);
    // Both conditions are needed: with initializers present but no continuation flag, the answer
    // is still that no veterans are present.
    if (count != 0 && (options & _game_option_continuation_flag)) {
        information_line(dialog, "Veterans enabled and present.");
    } else {
        information_line(dialog, "Veterans enabled; no veterans present.");
    }
}

static void show_seeds(dialog_data *dialog)
{
    const new_game_parameter_data &parameters = game_description().parameters;
    information_line(dialog, "Random: %d, Team: %d", int(parameters.random_seed),
        int(parameters.initial_team_random_seed));
}

static void show_help(dialog_data *dialog)
{
    information_line(dialog, "Available commands: .count, .help, .host, .info, .plugins, .userid, .version, .vets");
}

// ".seeds" is left out of ".help" on purpose: it is for finding out why two machines' games differ.
static const struct {
    // Compared with the whole entry, case included: ".Help" or ".help me" matches nothing here and
    // is sent as ordinary chat.
    const char *command;
    // Gets the dialog the command was typed in, so that the answer appears in that dialog's chat
    // list.
    void (*answer)(dialog_data *dialog);
} chat_commands[] = {
    {".version", show_version},
    {".count", show_count},
    {".host", show_host},
    {".plugins", display_game_plugins},
    {".info", show_info},
    {".userid", show_userid},
    {".vets", show_veterans},
    {".seeds", show_seeds},
    {".help", show_help},
};

// True when the text is a command, which was answered here and is not sent.
static bool answer_chat_command(dialog_data *dialog, const char *text)
{
    for (const auto &command : chat_commands) {
        if (strcmp(text, command.command) == 0) {
            command.answer(dialog);
            return true;
        }
    }
    return false;
}

// Works from the encoded plugin data in the game description, not from a local selection: the data
// is decoded to plugin indexes, and each index is then looked up among this machine's plugins.
void display_game_plugins(dialog_data *dialog)
{
    const new_game_parameter_data &parameters = game_description().parameters;
    int16_t indexes[MAXIMUM_ENCODED_PLUGINS];
    int16_t count = 0;
    bool listed = false;
    // A failed decode is treated like an empty list and ends in the "No plugins" line. The loop
    // runs to the decoded count, not to plugin_count.
    if (parameters.plugin_count != 0 && tag_file_plugins_decode(indexes, &count, parameters.plugin_data, nullptr)) {
        for (int16_t i = 0; i < count; ++i) {
            plugin_datum plugin;
            // An index that finds no plugin, or a file of another type, is passed over without a
            // line.
            if (!tag_file_indexed_plugin_get(indexes[i], &plugin) || plugin.type != _tag_file_type_plugin) continue;
            // The heading waits for the first entry that passes the tests above. If every entry is
            // passed over, the list shows the "No plugins" line and no empty heading.
            if (!listed) information_line(dialog, "Active Plugins:");
            listed = true;
            // A plugin without entry points adds no maps of its own.
            bool mapless = plugin.solo_entrypoints == 0 && plugin.multi_entrypoints == 0;
            information_line(dialog, "  %s%.31s\r", mapless ? MAPLESS_PLUGIN_PREFIX : "", plugin.name);
        }
    }
    if (!listed) information_line(dialog, "No plugins are currently active.");
}

/* ---------- the entry */

static void appearance_of(const player_appearance_data &player, chat_appearance *appearance)
{
    *appearance = {};
    // strlcpy cuts a longer name and always terminates it. The structure was zeroed first, so the
    // bytes after the NUL are zero and not leftovers of the stack.
    strlcpy(appearance->player_name, player.name, sizeof(appearance->player_name));
    appearance->red = player.primary_color.red;
    appearance->green = player.primary_color.green;
    appearance->blue = player.primary_color.blue;
}

// Addresses the message by the player list's selection and sends it to the host for relaying.
static void send_addressed_chat(dialog_data *dialog, const chat_appearance *appearance, const char *text)
{
    // These defaults stand when no row is selected: a broadcast, which needs no identifier.
    int16_t type = _broadcast_chat_message;
    int16_t identifier = NONE;
    int16_t row = bitmap_get_listbox_value(dialog, CHAT_PLAYER_LIST_ITEM);
    uint16_t captain = 0;
    if (row == NONE) {
        // to everyone
    } else if (player_list_item_is_team(dialog, CHAT_PLAYER_LIST_ITEM, row, &captain)) {
        type = _team_chat_message;
        // A captain id above 32767 turns negative here, and relay_chat turns it back through
        // uint16_t: 40000 becomes -25536 and then 40000 again.
        identifier = int16_t(captain);
    } else {
        type = _directed_chat_message;
        identifier = int16_t(get_player_list_item_id(dialog, CHAT_PLAYER_LIST_ITEM, row));
        // A whisper is one-off unless the player locked the selection; the boot items follow the selection.
        if (!player_list_selection_is_locked(dialog, CHAT_PLAYER_LIST_ITEM)) {
            // With the selection gone, the next message is addressed to everyone again. The
            // recipient's id was already taken above.
            bitmap_clear_selections(dialog, CHAT_PLAYER_LIST_ITEM);
            // The endgame dialog keeps its items as they are; elsewhere the two boot items lose
            // their target along with the selection.
            if (get_vesk_networking_globals()->dialog_tag != ENDGAME_TAG) {
                bitmap_set_item_enabled(dialog, CHAT_BOOT_PLAYER_ITEM, false);
                bitmap_set_item_enabled(dialog, CHAT_BOOT_FROM_TEAM_ITEM, false);
            }
        }
    }
    // The message itself goes to network id 0, the host. The intended audience travels in type and
    // identifier, from which relay_chat works out the receivers.
    send_chat_text(appearance, text, 0, _sending_to_originator_flag, type, identifier);
}

boolean handle_send_chat_button(dialog_data *dialog)
{
    char text[MAXIMUM_CHAT_LENGTH + 1];
    get_bitmap_dialog_edit_item_text(dialog, CHAT_ENTRY_ITEM, text, int16_t(sizeof(text)));
    // An empty entry is left untouched, and false tells the caller that nothing was done.
    if (!text[0]) return false;
    // Zeroed because the lookup's result is not checked: if the local player is not found, the
    // message carries an empty name and a black colour. The relay replaces both with the listed
    // player's in any case.
    player_appearance_data player = {};
    get_player_appearance_by_id(dialog, CHAT_PLAYER_LIST_ITEM, uint32_t(local_network_id()), &player);
    chat_appearance appearance;
    appearance_of(player, &appearance);
    // A command is answered before any addressing, so it neither sends anything nor clears a
    // whisper's selection. Both paths then empty the entry.
    if (!answer_chat_command(dialog, text)) send_addressed_chat(dialog, &appearance, text);
    set_bitmap_dialog_edit_item_text(dialog, CHAT_ENTRY_ITEM, "");
    return true;
}

void send_chat_text(const chat_appearance *appearance, const char *chat_text, int16_t to, uint16_t flags, int16_t type,
    int16_t identifier)
{
    if (!get_vesk_networking_globals()->game) return;
    // Checked before the cast to uint8_t, which would turn 256 into 0, the host, and -1 into 255,
    // everyone. relay_chat passes on an identifier taken from a client's packet, so this check
    // bounds that value too.
    if (!vassert_true(to >= 0 && to <= CHAT_SEND_TO_ALL, "to>=0 && to<=UNSIGNED_CHAR_MAX")) return;
    // Aligned because the bytes are used as a message header, and as large as the largest single
    // message.
    alignas(net_message_header) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    build_chat_packet(buffer, uint8_t(to), appearance, flags, type, identifier, chat_text);
    vesk_send(buffer);
}

/* ---------- receiving */

static void relay_chat(const chat_packet *packet, const char *text)
{
    const vesk_networking_globals *globals = get_vesk_networking_globals();
    // The sender is the one in the message header. The name and colour inside the packet are not
    // read on this path.
    int16_t sender = int16_t(packet->header.from);
    int16_t sender_index = vesk_player_index_of_id(sender);
    if (sender_index == NONE) {
        log_message(__FILE__, __LINE__, "chat from network player %d, who is not listed (dropped)", int(sender));
        return;
    }
    chat_appearance appearance;
    // Built from the host's own player list, so each copy sent below carries the listed name and
    // colour.
    appearance_of(globals->players[sender_index].appearance, &appearance);
    int16_t identifier = packet->identifier;
    switch (packet->type) {
    case _directed_chat_message:
        // The flags are 0 in every copy sent from here. A copy that kept the relay flag would be
        // relayed again or dropped, and never shown.
        send_chat_text(&appearance, text, identifier, 0, _directed_chat_message, identifier);
        // The sender's machine did not show the line when it was sent, so the sender needs a copy
        // too. A whisper to oneself already has one and must not appear twice.
        if (identifier != sender) send_chat_text(&appearance, text, sender, 0, _directed_chat_message, identifier);
        break;
    case _broadcast_chat_message:
        send_chat_text(&appearance, text, CHAT_SEND_TO_ALL, 0, _broadcast_chat_message, NONE);
        break;
    case _team_chat_message: {
        // Captains are network ids, which fit the packet's identifier whole.
        bool sender_is_member = false;
        for (int16_t i = 0; i < globals->player_count; ++i) {
            const new_player_data &player = globals->players[i];
            // The identifier goes through uint16_t first, since widening a negative int16_t
            // directly would fill the upper bits and match no captain.
            if (player.team_captain_identifier != uint32_t(uint16_t(identifier))) continue;
            send_chat_text(&appearance, text, int16_t(player.unique_identifier), 0, _team_chat_message, identifier);
            // Remembers that the loop has already served the sender.
            if (player.unique_identifier == uint32_t(sender)) sender_is_member = true;
        }
        // A player who writes to another team is not among its members but still sees the line,
        // exactly once.
        if (!sender_is_member) send_chat_text(&appearance, text, sender, 0, _team_chat_message, identifier);
        break;
    }
    default:
        halt();
        // This copy goes to the sender alone, so an unknown type reaches no other player.
        // show_chat displays it as normal chat.
        send_chat_text(&appearance, text, sender, 0, packet->type, identifier);
        break;
    }
}

static void show_chat(const chat_packet *packet, const char *text)
{
    dialog_data *dialog = static_cast<dialog_data *>(get_vesk_networking_globals()->configure_dialog);
    // Without a dialog there is nowhere to show the line, and the message is dropped before it
    // reaches the back log.
    if (!vassert_true(dialog, "vesk_net_globals.configure_dialog")) return;
    char name[sizeof(packet->appearance.player_name)];
    memcpy(name, packet->appearance.player_name, sizeof(name));
    // The name comes from a packet and may fill its field without a NUL. Ending the local copy
    // here costs such a name its last character.
    name[sizeof(name) - 1] = 0;
    const rgb_color color = {packet->appearance.red, packet->appearance.green, packet->appearance.blue, 0};
    player_list_data row;
    // The plain copy names no speaker by id, so the row is searched by name and colour, which the
    // host took from its player list. Without a match, speaker is null and the line does not count
    // as the local player's.
    const player_list_data *speaker = get_player_list_data_by_chat_appearance(dialog, CHAT_PLAYER_LIST_ITEM, name,
        &color, &row);
    bool from_local_player = speaker && speaker->uid == uint32_t(local_network_id());
    // Any type other than team or directed falls through to the normal kind.
    int16_t kind = packet->type == _team_chat_message ? _team_chat_message_type
        : packet->type == _directed_chat_message      ? _directed_chat_message_type
                                                      : _normal_chat_message_type;
    add_chat_text_full(dialog, CHAT_LIST_ITEM, kind, name, &color, text, from_local_player);
    add_chat_to_back_log(kind, name, &color, text);
}

void handle_chat_packet(net_message_header *header)
{
    const chat_packet *packet = reinterpret_cast<const chat_packet *>(header);
    // A packet in which no text is found is dropped before anything is copied from it.
    if (!extract_text_from_chat_packet(header)) return;
    char text[MAXIMUM_CHAT_LENGTH + 1]; // a longer text is cut here
    read_chat_text(header, text, int32_t(sizeof(text)));
    const vesk_networking_globals *globals = get_vesk_networking_globals();
    // Chat is relayed and shown only while the game is being configured; a message arriving in
    // another state is dropped.
    if (globals->state != _net_configuring_game) return;
    // The flag decides between relaying and showing, never both. The host therefore sees a
    // player's line through the relayed copy, just as the clients do.
    if (packet->flags & _sending_to_originator_flag) {
        // Only the host relays; a flagged message that reached a client was routed past the host.
        if (globals->game && net_i_am_the_server(globals->game)) relay_chat(packet, text);
        return;
    }
    show_chat(packet, text);
}

} // namespace vesk
