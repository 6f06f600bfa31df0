// lobby_chat_record_fuzz.cpp: room chat records as other clients send them through the room server: a record is
// read only within the bytes that arrived, and one that is accepted holds two terminated texts within its length,
// which build it again when nothing follows them.

#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "metaserver/metaserver_rooms.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size > 4096) return 0;
    // A copy of exactly the record's size, so that any read past it is caught.
    std::vector<byte> arrived(data, data + size);
    vesk_metaserver_chat_packet record;
    if (!read_vesk_metaserver_chat_packet(&record, arrived.data(), int32_t(arrived.size()))) return 0;
    const char *name = extract_player_name_from_vesk_metaserver_chat_packet(&record);
    const char *message = extract_message_from_vesk_metaserver_chat_packet(&record);
    const size_t texts = strlen(name) + 1 + strlen(message) + 1;
    // Bytes after the message's terminator are allowed and carried along, never read as text.
    if (texts + sizeof(record.data) > size_t(record.data.header.length)) __builtin_trap();
    vesk_metaserver_chat_packet again;
    const int16_t length = build_vesk_metaserver_chat_packet(&again, &record.data.color, record.data.flags,
        record.data.player_id, record.data.selected_player_id, name, message);
    record.data.pad = 0; // the builder writes it as 0, whatever arrived
    const bool fits = texts + sizeof(record.data) == size_t(record.data.header.length)
        && strlen(name) < size_t(MAXIMUM_METASERVER_CHAT_NAME_SIZE)
        && strlen(message) < size_t(MAXIMUM_METASERVER_CHAT_TEXT_SIZE);
    if (fits && (length != record.data.header.length || memcmp(&again, &record, size_t(length)) != 0)) {
        __builtin_trap();
    }
    fuzz::reset_errors();
    return 0;
}
