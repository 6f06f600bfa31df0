// message_queues.h: the header every session message starts with, and the byte rings that hold whole messages
// back to back between a connection and the session.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"

namespace vesk {

inline constexpr uint16_t kNetLibPacketBit = 0x8000; // a message of the networking library itself
inline constexpr uint16_t kNetLibPacketMask = 0x7FFF;
inline constexpr int32_t MAXIMUM_SINGLE_PACKET_SIZE = 4096;
inline constexpr uint8_t kSendToServer = 254;
inline constexpr uint8_t kSendToAllPlayers = 255;

// Big-endian on the wire; in host order while a sender fills it and once a receiver has converted it. Every message
// kind's code table begins with this one's codes; a change here changes every kind's table and the wire format.
struct net_message_header {
    uint16_t what;
    uint16_t messageLen; // the whole message, header included: 8 to 4096
    uint8_t to;
    uint8_t from;
    uint16_t id; // always 0
};
static_assert(sizeof(net_message_header) == 8);
inline constexpr int32_t SIZEOF_NET_MESSAGE_HEADER = 8;
inline constexpr byte_swap_code net_message_header_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 1, 1,
    _2byte, _end_bs_array};

// A byte ring of size bytes holding at most size - 1; read_index == write_index is empty.
struct circular_queue {
    char name[32];
    int32_t size;
    volatile int32_t read_index;
    volatile int32_t write_index;
    uint8_t *buffer;
};

inline constexpr int32_t SESSION_QUEUE_SIZE = 16384;

bool allocate_circular_queue(const char *name, circular_queue *queue, int32_t size);
void free_circular_queue(circular_queue *queue);
bool is_circular_queue_empty(const circular_queue *queue);
void reset_circular_queue(circular_queue *queue);
// An invalid queue is dumped as well.
bool valid_queue(const circular_queue *queue);
int32_t circular_buffer_size(const circular_queue *queue);
int32_t circular_buffer_free_size(const circular_queue *queue);
int32_t circular_buffer_linear_write_size(const circular_queue *queue);
// All or nothing.
bool copy_data_into_circular_queue(const void *data, int32_t length, circular_queue *queue);
// The next count queued bytes, across the ring's end, without consuming them; false when fewer are queued.
bool peek_circular_queue(const circular_queue *queue, void *bytes, int32_t count);
// Moves everything queued in source to the end of destination, all or nothing.
bool copy_queue_into_queue(circular_queue *source, circular_queue *destination);
// Takes the next whole message, its bytes unconverted, into packet; byteswap says whether the queued length field is
// big-endian. False, consuming nothing, while the message is incomplete or its length cannot frame one; a length
// above maximum_length is reported as well. Nothing beyond maximum_length bytes is written to packet.
bool get_next_packet_from_queue(circular_queue *queue, void *packet, int32_t maximum_length, bool byteswap);
// The queue's state to the log: its indexes, never its bytes.
void dump_queue(const circular_queue *queue);

// The length field of the next queued header, as get_next_packet_from_queue reads it; -1 with fewer than 8 bytes
// queued. The session uses it to tell a stream that cannot be framed from one still arriving.
int32_t peek_next_packet_length(const circular_queue *queue, bool byteswap);

} // namespace vesk
