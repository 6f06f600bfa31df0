// lobby_packets_fuzz.cpp: bytes from a lobby server, as the client takes them: queued in chunks, framed, converted
// by kind and walked by the list readers; each framed packet sits in a buffer of exactly its length, so that any
// read past it is caught. The same bytes converted as a client's packet exercise the test server's side.

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "metaserver/metaserver_packets.h"
#include "net/message_queues.h"

using namespace vesk;

static void walk_packet(const byte *packet)
{
    const packet_header *header = reinterpret_cast<const packet_header *>(packet);
    const int32_t most = MAXIMUM_LINEAR_BUFFER_SIZE; // no list holds more entries than bytes
    metaserver_player_aux_data player;
    metaserver_game_aux_data game;
    int32_t length, room_id;
    int16_t players, id, games, type;
    uint32_t host;
    uint16_t port;
    word flags;
    auto touch = [](const byte *data, int32_t count) {
        volatile byte sum = 0;
        for (int32_t i = 0; i < count; ++i) sum = byte(sum + data[i]);
    };
    switch (header->type) {
    case _room_list_packet:
        for (int32_t i = 0; i < most
             && get_indexed_room_data_from_packet(packet, i, &players, &host, &port, &id, &games, &type, &flags);
             ++i) {}
        break;
    case _player_list_packet:
        for (int32_t i = 0; i < most; ++i) {
            const byte *data = get_indexed_player_data_from_packet(packet, i, &player, &length);
            if (!data) break;
            touch(data, length);
        }
        break;
    case _game_list_packet:
    case _game_list_pref_packet:
        for (int32_t i = 0; i < most; ++i) {
            const byte *data = get_indexed_game_data_from_packet(packet, i, &game, &length);
            if (!data) break;
            touch(data, length);
        }
        break;
    case _player_search_list_packet:
    case _buddy_list_packet:
    case _order_list_packet:
        for (int32_t i = 0; i < most; ++i) {
            const byte *data = get_indexed_player_data_from_search_packet(packet, i, &room_id, &player, &length);
            if (!data) break;
            touch(data, length);
        }
        break;
    case _set_player_data_from_metaserver_packet:
        if (const byte *data = get_player_data_from_metaserver(packet, &length, &player)) touch(data, length);
        break;
    case _url_packet:
        if (const char *url = get_url_from_packet(packet)) touch(reinterpret_cast<const byte *>(url), 1);
        break;
    case _player_info_packet: {
        static metaserver_player_stats stats;
        build_metaserver_player_stats_from_player_info_packet(&stats, packet + sizeof(packet_header),
            header->length - int32_t(sizeof(packet_header)));
        break;
    }
    default: break;
    }
}

// The input: one byte of the receive chunk's size, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    static circular_queue queue;
    static const bool allocated = fuzz::require(allocate_circular_queue("ms incoming", &queue,
                                                    MAXIMUM_METASERVER_BUFFER_SIZE),
        "the queue");
    (void)allocated;
    if (size < 1) return 0;
    reset_circular_queue(&queue);
    const size_t chunk = size_t(data[0]) * 64 + 1;
    static byte framed[MAXIMUM_LINEAR_BUFFER_SIZE];
    size_t offset = 1;
    bool broken = false;
    while (offset < size && !broken) {
        // Only what the queue can take is received; the rest waits, as it would in the socket.
        int32_t take = int32_t(std::min({chunk, size - offset, size_t(circular_buffer_free_size(&queue))}));
        if (take <= 0) break;
        copy_data_into_circular_queue(data + offset, take, &queue);
        offset += size_t(take);
        while (parse_network_stream(&queue, framed, &broken)) {
            int32_t length;
            memcpy(&length, framed + 4, sizeof(length));
            length = int32_t(__builtin_bswap32(uint32_t(length)));
            std::vector<byte> incoming(framed, framed + length), outgoing(incoming);
            if (byteswap_packet(incoming.data(), false)) walk_packet(incoming.data());
            // As the test server takes a client's packet: the same bytes read in host order.
            memcpy(outgoing.data() + 4, &length, sizeof(length));
            byteswap_packet(outgoing.data(), true);
        }
    }
    fuzz::reset_errors();
    return 0;
}
