// ping_service.cpp: latency to other machines: pings sent by host and sequence number, replies handed to one
// callback on the service's own thread, and the table of pinged hosts the game lists measure into.

#include "net/ping_service.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vesk {

namespace {

constexpr int MAXIMUM_OUTSTANDING_PINGS = 256;

struct outstanding_ping {
    uint32_t host;
    int16_t sequence;
    bool answered;
};

// Least version: no network packets yet. Each ping is remembered as outstanding, and a reply (from a test or the
// reply thread) is taken once for each sequence number sent, which is what the real service guarantees its caller.
struct ping_service_state {
    std::mutex lock; // the service's own: the callback and the outstanding pings
    ping_reply_proc reply_proc = nullptr;
    void *user_data = nullptr;
    bool open = false;
    bool fails_to_open = false;
    outstanding_ping outstanding[MAXIMUM_OUTSTANDING_PINGS] = {};
    int32_t outstanding_count = 0; // ring of the latest pings; an older one beyond it is never answered
    int32_t sent_count = 0;
    std::thread reply_thread;
    std::atomic<bool> reply_thread_running{false};
    int32_t reply_round_trip = 0;
};

ping_service_state &service()
{
    static ping_service_state state;
    return state;
}

struct {
    std::mutex lock;
    ping_data table[MAXIMUM_PINGED_ENTITIES];
} ping_table;

} // namespace

std::mutex &ping_table_lock()
{
    return ping_table.lock;
}

ping_data *get_global_ping_data()
{
    return ping_table.table;
}

bool open_ping_service(ping_reply_proc reply_proc, void *user_data)
{
    ping_service_state &state = service();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.fails_to_open) return false;
    state.reply_proc = reply_proc;
    state.user_data = user_data;
    state.open = true;
    state.outstanding_count = 0;
    return true;
}

void ping_machine(uint32_t host, int16_t sequence)
{
    ping_service_state &state = service();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.open) return;
    state.outstanding[state.outstanding_count % MAXIMUM_OUTSTANDING_PINGS] = {host, sequence, false};
    ++state.outstanding_count;
    ++state.sent_count;
}

void close_ping_service()
{
    ping_service_state &state = service();
    std::lock_guard<std::mutex> guard(state.lock);
    state.open = false;
    state.reply_proc = nullptr;
    state.user_data = nullptr;
    state.outstanding_count = 0;
}

static bool deliver_locked(ping_service_state &state, uint32_t host, int16_t sequence, int32_t round_trip_ms)
{
    if (!state.open || !state.reply_proc) return false;
    int32_t kept = state.outstanding_count < MAXIMUM_OUTSTANDING_PINGS ? state.outstanding_count
                                                                       : MAXIMUM_OUTSTANDING_PINGS;
    for (int32_t i = 0; i < kept; ++i) {
        outstanding_ping &ping = state.outstanding[i];
        if (ping.answered || ping.host != host || ping.sequence != sequence) continue;
        ping.answered = true;
        state.reply_proc(state.user_data, host, sequence, round_trip_ms);
        return true;
    }
    return false;
}

bool deliver_ping_reply(uint32_t host, int16_t sequence, int32_t round_trip_ms)
{
    ping_service_state &state = service();
    std::lock_guard<std::mutex> guard(state.lock);
    return deliver_locked(state, host, sequence, round_trip_ms);
}

int32_t get_ping_service_sent_count()
{
    ping_service_state &state = service();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.sent_count;
}

void set_ping_service_fails_to_open(bool fails)
{
    ping_service_state &state = service();
    std::lock_guard<std::mutex> guard(state.lock);
    state.fails_to_open = fails;
}

bool start_ping_reply_thread(int32_t round_trip_ms)
{
    ping_service_state &state = service();
    if (state.reply_thread_running.exchange(true)) return false;
    state.reply_round_trip = round_trip_ms;
    state.reply_thread = std::thread([&state] {
        while (state.reply_thread_running.load()) {
            {
                std::lock_guard<std::mutex> guard(state.lock);
                int32_t kept = state.outstanding_count < MAXIMUM_OUTSTANDING_PINGS ? state.outstanding_count
                                                                                   : MAXIMUM_OUTSTANDING_PINGS;
                for (int32_t i = 0; i < kept; ++i) {
                    const outstanding_ping ping = state.outstanding[i];
                    if (!ping.answered) deliver_locked(state, ping.host, ping.sequence, state.reply_round_trip);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    return true;
}

void stop_ping_reply_thread()
{
    ping_service_state &state = service();
    if (!state.reply_thread_running.exchange(false)) return;
    if (state.reply_thread.joinable()) state.reply_thread.join();
}

} // namespace vesk
