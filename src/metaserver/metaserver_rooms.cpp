// metaserver_rooms.cpp: the lobby's room table, changing room, and the room chat record.

#include "metaserver/metaserver_rooms.h"

#include <cstring>
#include <new>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/game_list_control.h"
#include "dialogs/player_list_control.h"
#include "foundation/byte_swapping.h"
#include "foundation/errors.h"
#include "metaserver/metaserver_lib.h"
#include "metaserver/metaserver_login.h"

namespace vesk {

// The lobby dialog's lists that a room change empties.
enum : int16_t {
    LOBBY_PLAYER_LIST_ITEM = 3,
    LOBBY_GAME_LIST_ITEM = 4,
    LOBBY_CHAT_LIST_ITEM = 5,
};
// The limit until a room server reports its own at room login.
static constexpr int16_t DEFAULT_MAXIMUM_PLAYERS_PER_ROOM = 64;

// The array and maximum_room_count change together: initialize sets both and dispose clears both.
// While the count is 0, each id is out of range and no loop here touches the null array.
static struct {
    // Raised when an entry is added or changed and by the test setters, and lowered by
    // metaserver_rooms_dirty when it is read.
    boolean dirty;
    room_data **room_array;
    int16_t maximum_room_count;
    int16_t maximum_players_per_room;
} metaserver_room_globals = {false, nullptr, 0, DEFAULT_MAXIMUM_PLAYERS_PER_ROOM};

// A copy of the entered room's ranked state, so it stays readable after that room's entry has left
// the table.
static boolean current_room_is_ranked;
static metaserver_room_change_request last_room_change_request = {0, NONE, 0, NONE};

// The quiet form of the range check. change_metaserver_room uses it because an id outside the
// table is an ordinary case there, passed over without a logged assertion.
static bool room_id_in_range(int16_t room_id)
{
    return room_id >= 0 && room_id < metaserver_room_globals.maximum_room_count;
}

// The logged condition is the lobby's own wording, so it is given as text rather than stringified.
static bool valid_room_id(int16_t room_id)
{
    if (room_id_in_range(room_id)) return true;
    assertion_failed(_assertion_vassert, __FILE__, __LINE__,
        "room_id>=0 && room_id<metaserver_room_globals.maximum_room_count",
        assertion_text("room id out of range: %d not in [0, %d)", room_id, metaserver_room_globals.maximum_room_count));
    return false;
}

void initialize_metaserver_room_list()
{
    // A second call without a dispose in between keeps the array and only empties its slots, so
    // the old array does not leak.
    if (!vesk_assert_true(!metaserver_room_globals.room_array)) {
        for (int16_t room_id = 0; room_id < metaserver_room_globals.maximum_room_count; ++room_id)
            delete_metaserver_room(room_id);
        return;
    }
    // The trailing parentheses zero the new pointers, and a null pointer is what marks a room as
    // absent. If the allocation fails the count becomes 0, so later calls refuse each id instead
    // of indexing a null array.
    metaserver_room_globals.room_array = new (std::nothrow) room_data *[INITIAL_MAXIMUM_ROOMS]();
    metaserver_room_globals.maximum_room_count = metaserver_room_globals.room_array ? INITIAL_MAXIMUM_ROOMS : 0;
}

// Entries go before the array, while the count still covers them, because delete_metaserver_room
// checks its id against that count. A second call finds a count of 0 and deletes a null array,
// which does nothing.
void dispose_metaserver_room_list()
{
    for (int16_t room_id = 0; room_id < metaserver_room_globals.maximum_room_count; ++room_id)
        delete_metaserver_room(room_id);
    delete[] metaserver_room_globals.room_array;
    metaserver_room_globals.room_array = nullptr;
    metaserver_room_globals.maximum_room_count = 0;
}

void add_or_change_metaserver_room(int16_t room_id, int16_t player_count, int16_t game_count, uint32_t host,
    uint16_t port, int16_t room_type, word room_flags)
{
    if (!valid_room_id(room_id)) return;
    // A reference to the slot itself, so a room allocated below lands directly in the table.
    room_data *&room = metaserver_room_globals.room_array[room_id];
    if (room) {
        room->host = host;
        room->port = port;
        room->player_count = player_count;
        room->game_count = game_count;
        room->room_flags = room_flags;
    } else {
        // The values follow the field order of room_data, host and port first, which differs from
        // the order of this function's parameters.
        room = new (std::nothrow) room_data{host, port, player_count, game_count, room_type, room_flags};
        if (!room) log_message(__FILE__, __LINE__, "Failure adding room>");
    }
    metaserver_room_globals.dirty = true;
}

void delete_metaserver_room(int16_t room_id)
{
    if (!valid_room_id(room_id)) return;
    delete metaserver_room_globals.room_array[room_id];
    // Nulling the slot marks the room as absent and keeps a later delete or dispose from freeing
    // it twice.
    metaserver_room_globals.room_array[room_id] = nullptr;
}

// False for an id out of range, which is logged, and for an empty slot, which is not; the outputs
// are then left untouched. A caller passes null for each value it does not need.
boolean get_metaserver_room_data(int16_t room_id, int16_t *player_count, int16_t *game_count, uint32_t *host,
    uint16_t *port, int16_t *room_type, word *room_flags)
{
    if (!valid_room_id(room_id)) return false;
    const room_data *room = metaserver_room_globals.room_array[room_id];
    if (!room) return false;
    if (player_count) *player_count = room->player_count;
    if (game_count) *game_count = room->game_count;
    if (host) *host = room->host;
    if (port) *port = room->port;
    if (room_type) *room_type = room->room_type;
    if (room_flags) *room_flags = room->room_flags;
    return true;
}

boolean metaserver_room_available(int16_t room_id)
{
    return valid_room_id(room_id) && metaserver_room_globals.room_array[room_id] != nullptr;
}

int16_t next_metaserver_room(int16_t current_room_id, boolean forward)
{
    const int16_t count = metaserver_room_globals.maximum_room_count;
    const int16_t step = forward ? 1 : -1;
    // From NONE the search starts at slot 0, so going forward slot 1 is tried first and slot 0
    // last. With rooms 0 and 5 listed, NONE forward gives 5.
    int16_t candidate = int16_t(current_room_id == NONE ? 0 : current_room_id);
    // As many steps as there are slots bring the search back to its start, so a lone room is its
    // own next room.
    for (int16_t tried = 0; tried < count; ++tried) {
        // The remainder of a negative number is negative in C++, hence the added count and second
        // remainder. With 128 slots, going back from 0 gives -1, then 127; going forward from 127
        // gives 0. A starting id beyond the table is folded into range as well.
        candidate = int16_t(((candidate + step) % count + count) % count);
        if (metaserver_room_globals.room_array[candidate]) return candidate;
    }
    return NONE;
}

int metaserver_room_count()
{
    int count = 0;
    for (int16_t room_id = 0; room_id < metaserver_room_globals.maximum_room_count; ++room_id)
        count += metaserver_room_globals.room_array[room_id] ? 1 : 0;
    return count;
}

int16_t maximum_metaserver_room_index()
{
    return metaserver_room_globals.maximum_room_count;
}

void set_maximum_players_per_metaserver_room(int16_t limit)
{
    metaserver_room_globals.maximum_players_per_room = limit;
}

int16_t maximum_players_per_metaserver_room()
{
    return metaserver_room_globals.maximum_players_per_room;
}

// Reading uses up the mark, so with two pollers the second would miss a change the first had
// already seen.
boolean metaserver_rooms_dirty()
{
    const boolean dirty = metaserver_room_globals.dirty;
    metaserver_room_globals.dirty = false;
    return dirty;
}

// ---------- changing room

int16_t change_metaserver_room(dialog_data *dialog, int16_t item_id, int16_t room_id, boolean forward)
{
    metaserver_room_change_request &request = last_room_change_request;
    ++request.count;
    request.room_id = room_id;
    request.direction = forward ? 1 : -1;

    // Cleared before the first attempt, so a change that enters no room leaves the flag false.
    current_room_is_ranked = false;
    int16_t result = NONE;
    // Each refusal deletes a room, so this ends after at most as many attempts as there are rooms.
    for (int16_t candidate = room_id;; candidate = next_metaserver_room(candidate, forward)) {
        // This test is what ends the loop once the last room has refused: next_metaserver_room
        // then gives NONE, which finds no room, and the loop would go round forever.
        if (metaserver_room_count() == 0) break;
        const room_data *room = room_id_in_range(candidate) ? metaserver_room_globals.room_array[candidate] : nullptr;
        // Continuing runs the loop's step, so an empty or out-of-range request moves on to the
        // next listed room. With rooms 3, 5 and 9, asking for 5 forward tries 5, then 9, then
        // wraps to 3.
        if (!room) continue;
        if (change_to_room(room->host, room->port)) {
            // The lists are emptied only after the new server has accepted, so refused attempts
            // leave the old room's contents on display.
            if (dialog) {
                reset_chat_text(dialog, LOBBY_CHAT_LIST_ITEM);
                clear_game_list(dialog, LOBBY_GAME_LIST_ITEM);
                clear_player_list(dialog, LOBBY_PLAYER_LIST_ITEM);
            }
            current_room_is_ranked = room->room_type == _ranked_room;
            result = candidate;
            break;
        }
        // The candidate's number still serves as a position after its entry is gone, because the
        // search for the next room starts from the slot after it.
        delete_metaserver_room(candidate);
    }
    // Reached on success and failure alike; when no room could be entered, the desired room
    // becomes NONE.
    set_metaserver_desired_room(result);
    if (dialog) set_dialog_item_dirty(dialog, item_id);
    request.room_entered = result;
    return result;
}

boolean current_metaserver_room_is_ranked()
{
    return current_room_is_ranked;
}

// Overrides the flag without looking at the table. The value holds until the next room change or
// reset.
void reset_current_metaserver_room_ranked_guess(boolean guess)
{
    current_room_is_ranked = guess;
}

// ---------- room chat

// Each text is cut to its share of the record and always ends in a terminator.
static int16_t append_chat_text(vesk_metaserver_chat_packet *record, const char *text, int32_t share)
{
    // The header length counts the head and the texts so far, so taking off the 24-byte head gives
    // the first free byte. The name goes to offset 0; after the name Alice the length is 30 and
    // the message goes to offset 6.
    const int32_t offset = record->data.header.length - int32_t(sizeof(record->data));
    // strlcpy returns the full length of the source, even when it had to cut the copy, so the next
    // line limits it. A 40-letter name with a share of 32 counts as 31 letters and a terminator.
    const int32_t length = int32_t(strlcpy(record->strings + offset, text ? text : "", size_t(share)));
    return int16_t(record->data.header.length + (length < share ? length : share - 1) + 1);
}

int16_t build_vesk_metaserver_chat_packet(vesk_metaserver_chat_packet *record, const rgb_color *color, word flags,
    uint32_t player_id, uint32_t selected_player_id, const char *player_name, const char *message)
{
    record->data = {};
    // The length has to start at the size of the head, since append_chat_text works out its offset
    // from it.
    record->data.header = {_vesk_metaserver_chat_packet, int16_t(sizeof(record->data))};
    record->data.color = *color;
    record->data.flags = flags;
    record->data.pad = 0;
    record->data.player_id = player_id;
    record->data.selected_player_id = selected_player_id;
    // The name must go in before the message: the extractors take the first text as the name and
    // the one behind its terminator as the message. Both shares together fill the strings array
    // exactly, so two cut texts still fit.
    record->data.header.length = append_chat_text(record, player_name, MAXIMUM_METASERVER_CHAT_NAME_SIZE);
    record->data.header.length = append_chat_text(record, message, MAXIMUM_METASERVER_CHAT_TEXT_SIZE);
    return record->data.header.length;
}

// Every field but the colour's flags word, which travels in the sender's order.
static constexpr byte_swap_code chat_head_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte,
    _2byte, 2, _2byte, _2byte, _4byte, _4byte, _end_bs_array};
// The codes must cover the head exactly: 4 bytes of header, 6 of colour, 2 skipped, 4 for flags
// and pad and 8 for the two ids make 24.
static_assert(byte_swap_codes_measure(chat_head_byte_swapping_codes, sizeof(vesk_metaserver_chat_data)));

void byteswap_metaserver_packet(void *record, boolean outgoing)
{
    auto *head = static_cast<vesk_metaserver_chat_data *>(record);
    // The type decides whether to convert at all, so it is needed in host order first: an outgoing
    // record already has it that way, an incoming one is swapped for the test alone.
    const int16_t type = outgoing ? head->header.type : int16_t(__builtin_bswap16(uint16_t(head->header.type)));
    if (type != _vesk_metaserver_chat_packet) return;
    byte_swap_data("vesk metaserver chat", record, int32_t(sizeof(vesk_metaserver_chat_data)), 1,
        chat_head_byte_swapping_codes);
}

boolean read_vesk_metaserver_chat_packet(vesk_metaserver_chat_packet *record, const void *data, int32_t length)
{
    // The lower bound ensures a whole head to read; the upper one keeps the copy below inside its
    // buffer.
    if (length < int32_t(sizeof(vesk_metaserver_chat_data)) || length > int32_t(sizeof(*record))) return false;
    vesk_metaserver_chat_packet copy;
    memcpy(&copy, data, size_t(length));
    byteswap_metaserver_packet(&copy, false);
    // A record of another type was left unswapped, so its type still differs from the chat type
    // and is refused here.
    if (copy.data.header.type != _vesk_metaserver_chat_packet || copy.data.header.length != length) return false;
    const int32_t text_bytes = length - int32_t(sizeof(copy.data));
    const char *name_end = static_cast<const char *>(memchr(copy.strings, 0, size_t(text_bytes)));
    // The search for the second terminator starts behind the first. With 6 text bytes holding Al
    // and Hi, the name ends at index 2 and 3 bytes remain to search. If the name's terminator is
    // the last byte, nothing remains and the record is refused.
    if (!name_end || !memchr(name_end + 1, 0, size_t(copy.strings + text_bytes - (name_end + 1)))) return false;
    // Just the received bytes are copied; anything further on in the caller's strings stays as it
    // was.
    memcpy(record, &copy, size_t(length));
    return true;
}

static bool is_chat_record(const vesk_metaserver_chat_packet *record)
{
    if (record->data.header.type == _vesk_metaserver_chat_packet) return true;
    assertion_failed(_assertion_plain, __FILE__, __LINE__, "packet->header.type==_vesk_metaserver_chat_packet",
        nullptr);
    return false;
}

const char *extract_player_name_from_vesk_metaserver_chat_packet(const vesk_metaserver_chat_packet *record)
{
    return is_chat_record(record) ? record->strings : "";
}

const char *extract_message_from_vesk_metaserver_chat_packet(const vesk_metaserver_chat_packet *record)
{
    // Skipping the name relies on both texts being terminated, which building and reading a record
    // each ensure.
    return is_chat_record(record) ? record->strings + strlen(record->strings) + 1 : "";
}

// ---------- test seams

void set_metaserver_room_entry(int16_t room_id, const metaserver_room_entry *entry)
{
    if (!metaserver_room_globals.room_array) initialize_metaserver_room_list();
    // The old entry has to go first, because changing an occupied slot would keep its former room
    // type.
    delete_metaserver_room(room_id);
    if (entry) {
        add_or_change_metaserver_room(room_id, entry->player_count, entry->game_count, entry->host, entry->port,
            entry->room_type, entry->room_flags);
    }
    // Needed for a null entry, since deleting a room does not raise the mark.
    metaserver_room_globals.dirty = true;
}

void set_metaserver_rooms_for_tests(int room_count)
{
    reset_metaserver_rooms_for_tests();
    const metaserver_room_entry entry = {};
    for (int16_t room_id = 0; room_id < room_count && room_id < INITIAL_MAXIMUM_ROOMS; ++room_id)
        set_metaserver_room_entry(room_id, &entry);
}

void set_metaserver_room_reachable(int16_t room_id, boolean reachable)
{
    uint32_t host = 0;
    uint16_t port = 0;
    // Refusal is registered by host and port rather than by room id, so the entry must be in the
    // table before this call.
    if (get_metaserver_room_data(room_id, nullptr, nullptr, &host, &port, nullptr, nullptr))
        set_room_server_refuses_for_tests(host, port, !reachable);
}

metaserver_room_change_request get_metaserver_room_change_request()
{
    return last_room_change_request;
}

void reset_metaserver_rooms_for_tests()
{
    // Disposing first matters: initializing over an existing array would trip the assertion there.
    dispose_metaserver_room_list();
    initialize_metaserver_room_list();
    metaserver_room_globals.dirty = true;
    metaserver_room_globals.maximum_players_per_room = DEFAULT_MAXIMUM_PLAYERS_PER_ROOM;
    current_room_is_ranked = false;
    last_room_change_request = {0, NONE, 0, NONE};
    set_metaserver_desired_room(NONE);
    reset_room_server_refusals_for_tests();
}

} // namespace vesk
