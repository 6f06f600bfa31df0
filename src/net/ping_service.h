// ping_service.h: latency to other machines: pings sent by host and sequence number, replies handed to one callback
// on the service's own thread, and the table of pinged hosts the game lists measure into.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr int MAXIMUM_PINGED_ENTITIES = 64;

struct ping_data {
    boolean used;
    uint32_t host;
    int16_t ping_packets_sent;
    int16_t ping_packets_received;
    int32_t ticks_at_last_ping;
    int32_t running_rtt; // the round trips measured, summed, in milliseconds
    int32_t last_rtt;    // running_rtt at the last update of the row
};

// Runs on the service's thread, once for each sequence number answered.
using ping_reply_proc = void (*)(void *user_data, uint32_t host, int16_t sequence, int32_t round_trip_ms);

bool open_ping_service(ping_reply_proc reply_proc, void *user_data);
void ping_machine(uint32_t host, int16_t sequence);
// Replies that still arrive are dropped.
void close_ping_service();

// The table is shared by the reply thread and the main thread: every access of either goes under this lock, held
// for the access only. A reply callback runs with the service's own lock held, so the main thread never calls into
// the service while it holds the table's.
std::mutex &ping_table_lock();
ping_data *get_global_ping_data();

// Test seams. A reply to a ping of that host and sequence number sent while open and not yet answered reaches the
// callback; false otherwise.
bool deliver_ping_reply(uint32_t host, int16_t sequence, int32_t round_trip_ms);
int32_t get_ping_service_sent_count();
void set_ping_service_fails_to_open(bool fails);
// A thread that answers every ping sent, round_trip_ms later in name only, until stopped; false when one runs.
bool start_ping_reply_thread(int32_t round_trip_ms);
void stop_ping_reply_thread();

} // namespace vesk
