// ping_service.h: latency to other machines: ICMP echo requests sent by host and sequence number, replies handed to
// one callback on the service's own thread, and the table of pinged hosts the game lists measure into.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr uint16_t PROCESS_ID = 123;
inline constexpr uint32_t MAGIC_NUMBER = 0xDEAD;
inline constexpr uint8_t ICMP_ECHOREQUEST = 8;
inline constexpr uint8_t ICMP_ECHOREPLY = 0;
inline constexpr int PING_INVALID_SOCKET = -2;
inline constexpr int MAXIMUM_PINGED_ENTITIES = 64;
inline constexpr int32_t PING_PACKET_SIZE = 20;
inline constexpr int32_t PING_RECEIVE_SIZE = 255;

struct ping_data {
    boolean used;
    uint32_t host;
    int16_t ping_packets_sent;
    int16_t ping_packets_received;
    int32_t ticks_at_last_ping;
    int32_t running_rtt; // the round trips measured, summed, in milliseconds
    int32_t last_rtt;    // running_rtt at the last update of the row
};

// Runs on the service's thread, once for each reply, with the service's lock held.
using ping_reply_proc = void (*)(void *user_data, uint32_t host, int16_t sequence, int32_t round_trip_ms);
using ping_callback_func_ptr = ping_reply_proc;

// True but where a test makes it fail: without an ICMP socket the service is open and sends nothing.
bool open_ping_service(ping_reply_proc reply_proc, void *user_data);
void ping_machine(uint32_t host, int16_t sequence);
// Replies that still arrive are dropped; once it has returned no callback runs until the next opening.
void close_ping_service();

// The 20 bytes of a request sent at the time, checksum included.
void build_ping_packet(uint8_t *packet, int16_t sequence, uint32_t time_sent);
// The Internet checksum of the bytes, to be stored most significant byte first.
uint16_t internet_checksum(const uint8_t *bytes, int32_t size);
// What the receive thread does with one datagram from the host, at the time: true when it reached the callback.
bool handle_ping_datagram(const uint8_t *datagram, int32_t size, uint32_t host, uint32_t now);

// The table is shared by the reply thread and the main thread: every access of either goes under this lock, held
// for the access only. A reply callback runs with the service's own lock held and takes this one inside it, so the
// main thread never calls into the service while it holds the table's.
std::mutex &ping_table_lock();
ping_data *get_global_ping_data();

// Test seams.
// The requests built since the last opening stand for the network: a far host answers each one once. A reply to a
// ping of that host and sequence number not yet answered goes through handle_ping_datagram, arriving round_trip_ms
// after it was sent; true when it reached the callback.
bool deliver_ping_reply(uint32_t host, int16_t sequence, int32_t round_trip_ms);
int32_t get_ping_service_sent_count();
void set_ping_service_fails_to_open(bool fails);
// A thread that answers every ping sent so, round_trip_ms after it was sent, until stopped; false when one runs.
bool start_ping_reply_thread(int32_t round_trip_ms);
void stop_ping_reply_thread();
// The service uses this datagram socket, with a receive thread of its own, in place of the process's ICMP socket,
// and sends its requests to the hosts at request_port; removing it stops that thread (the caller closes the socket).
void install_ping_test_socket(int descriptor, uint16_t request_port);
void remove_ping_test_socket();
// ICMP sockets made and receive threads started in this process.
int32_t get_ping_sockets_made();
int32_t get_ping_threads_started();
// In a forked child: the parent's socket has no thread here, so the next opening makes the child's own.
void forget_ping_process_socket();

} // namespace vesk
