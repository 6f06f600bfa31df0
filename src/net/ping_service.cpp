// ping_service.cpp: latency to other machines: ICMP echo requests sent by host and sequence number, replies handed
// to one callback on the service's own thread, and the table of pinged hosts the game lists measure into.
//
// The socket is an unprivileged ICMP datagram socket, made at the first opening and kept, with its receive thread,
// for the life of the process. The system rewrites the identifier of what such a socket sends and delivers to it
// only replies carrying its own identifier, so a reply is known as ours by the marker word alone. The service's lock
// is held around every callback and by the opening and closing, so no callback runs once closing has returned.

#include "net/ping_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "foundation/errors.h"
#include "foundation/linux_utilities.h"

namespace vesk {

namespace {

// Measures round trips by putting the send time into each echo request and reading it back from
// the reply. open_ping_service sets the callback and picks the socket, ping_machine sends, and a
// receive thread passes what it reads to handle_ping_datagram, which filters it and runs the
// callback. ping_machine also notes each request in ping_wire, from which the test functions make
// replies that take the same path. Those hold the wire's lock while taking the service's, so code
// holding the service's lock must not take the wire's.
struct {
    std::mutex lock; // held around each callback, and by the opening and closing
    boolean initialized;
    ping_reply_proc callback;
    void *user_data;
    int socket = PING_INVALID_SOCKET;
} ping_globals;

// The socket of the first opening; never made twice, even when making it failed.
struct {
    int socket = PING_INVALID_SOCKET;
    bool made;
    int32_t sockets_made;
    int32_t threads_started;
    bool fails_to_open;
} ping_process;

struct {
    std::mutex lock;
    ping_data table[MAXIMUM_PINGED_ENTITIES];
} ping_table;

constexpr int MAXIMUM_OUTSTANDING_PINGS = 256;

struct sent_ping {
    uint32_t host;
    int16_t sequence;
    uint32_t time_sent;
    bool answered;
};

// The tests' network: the requests built since the last opening, a ring of the latest.
struct {
    std::mutex lock;
    sent_ping pings[MAXIMUM_OUTSTANDING_PINGS];
    int32_t count;
    int32_t sent_count;
    std::thread reply_thread;
    std::atomic<bool> reply_thread_running{false};
    int32_t reply_round_trip;
} ping_wire;

struct {
    bool installed;
    int descriptor = -1;
    uint16_t request_port;
    std::thread receive_thread;
    std::atomic<bool> stopping{false};
} ping_test_socket;

void write_le16(uint8_t *at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void write_le32(uint8_t *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint16_t read_le16(const uint8_t *at)
{
    return uint16_t(at[0] | at[1] << 8);
}

uint32_t read_le32(const uint8_t *at)
{
    // Widened before the shift, since a last byte of 0x80 or more would not fit a signed int once
    // moved up 24 bits.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void threaded_ping_receive(int descriptor, const std::atomic<bool> *stopping)
{
    while (!(stopping && stopping->load())) {
        // A thread that can be stopped looks at its flag every 20 ms; the process's own blocks.
        if (stopping) {
            pollfd ready = {descriptor, POLLIN, 0};
            if (poll(&ready, 1, 20) != 1) continue;
        }
        uint8_t datagram[PING_RECEIVE_SIZE];
        sockaddr_in from = {};
        socklen_t from_length = sizeof(from);
        ssize_t count = recvfrom(descriptor, datagram, sizeof(datagram), stopping ? MSG_DONTWAIT : 0,
            reinterpret_cast<sockaddr *>(&from), &from_length);
        if (count == 0) {
            debug_printf("recvfrom returned %d", int(count));
            continue;
        }
        if (count < 0) {
            // A closed descriptor ends the thread; after other errors, such as an interrupted
            // call, it tries again.
            if (errno == EBADF) return;
            continue;
        }
        uint32_t host = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
        // The time is taken before the service's lock, so waiting for that lock does not lengthen
        // the round trip.
        handle_ping_datagram(datagram, int32_t(count), host, machine_tick_count());
    }
}

} // namespace

std::mutex &ping_table_lock()
{
    return ping_table.lock;
}

ping_data *get_global_ping_data()
{
    return ping_table.table;
}

uint16_t internet_checksum(const uint8_t *bytes, int32_t size)
{
    // Adds the bytes as big-endian pairs, an odd last byte counting as a high byte, then folds the
    // carries back in and inverts. A request with sequence 1 and time 0 sums to 0x131DE, folds to
    // 0x31DF and gives 0xCE20.
    uint32_t sum = 0;
    for (int32_t i = 0; i + 1 < size; i += 2) sum += uint32_t(bytes[i] << 8 | bytes[i + 1]);
    if (size & 1) sum += uint32_t(bytes[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

void build_ping_packet(uint8_t *packet, int16_t sequence, uint32_t time_sent)
{
    packet[0] = ICMP_ECHOREQUEST;
    packet[1] = 0;
    // The checksum is summed with its own field at zero, then stored high byte first, unlike the
    // little-endian fields around it.
    write_le16(packet + 2, 0);
    write_le16(packet + 4, PROCESS_ID);
    write_le16(packet + 6, uint16_t(sequence));
    write_le32(packet + 8, MAGIC_NUMBER);
    write_le32(packet + 12, time_sent);
    write_le32(packet + 16, 0);
    uint16_t checksum = internet_checksum(packet, PING_PACKET_SIZE);
    packet[2] = uint8_t(checksum >> 8);
    packet[3] = uint8_t(checksum);
}

bool handle_ping_datagram(const uint8_t *datagram, int32_t size, uint32_t host, uint32_t now)
{
    std::lock_guard<std::mutex> guard(ping_globals.lock);
    if (!ping_globals.initialized) return false;
    // Some sockets hand over the IPv4 header in front of the message.
    int32_t offset = size > 0 && datagram[0] == 0x45 ? 20 : 0;
    // A bare reply needs 20 bytes, one behind an IPv4 header 40. A first byte of 0x45 cannot be a
    // bare echo reply, whose type is 0.
    if (size < offset + PING_PACKET_SIZE) return false;
    const uint8_t *message = datagram + offset;
    if (message[0] != ICMP_ECHOREPLY || read_le32(message + 8) != MAGIC_NUMBER) return false;
    // The unsigned difference holds when the tick counter wraps: sent at 0xFFFFFFF0 and received
    // at 0x14 gives 36.
    int32_t round_trip = int32_t(now - read_le32(message + 12));
    // A reply within the same tick reports 1, so the callback never gets 0.
    if (round_trip == 0) round_trip = 1;
    if (!VESK_CHECK(_assertion_plain, ping_globals.callback, "ping_globals.callback", nullptr)) return false;
    // The lock held here is not recursive: a callback that calls ping_machine, open_ping_service
    // or close_ping_service would deadlock.
    ping_globals.callback(ping_globals.user_data, host, int16_t(read_le16(message + 6)), round_trip);
    return true;
}

bool open_ping_service(ping_reply_proc reply_proc, void *user_data)
{
    vesk_assert(reply_proc);
    if (ping_process.fails_to_open) return false;
    if (!ping_process.made) {
        // Set before the attempt, so a refused socket is not asked for again until
        // forget_ping_process_socket has run.
        ping_process.made = true;
        int descriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
        if (descriptor > 0) {
            ++ping_process.sockets_made;
            ++ping_process.threads_started;
            std::thread(threaded_ping_receive, descriptor, nullptr).detach();
        }
        ping_process.socket = descriptor > 0 ? descriptor : PING_INVALID_SOCKET;
    }
    {
        std::lock_guard<std::mutex> wire(ping_wire.lock);
        // Emptied before the new callback is in place, so the test functions cannot answer an
        // earlier opening's ping to it.
        ping_wire.count = 0;
    }
    std::lock_guard<std::mutex> guard(ping_globals.lock);
    ping_globals.socket = ping_test_socket.installed ? ping_test_socket.descriptor : ping_process.socket;
    ping_globals.callback = reply_proc;
    ping_globals.user_data = user_data;
    ping_globals.initialized = true;
    return true;
}

void close_ping_service()
{
    std::lock_guard<std::mutex> guard(ping_globals.lock);
    vesk_assert(ping_globals.initialized);
    ping_globals.socket = PING_INVALID_SOCKET;
    // The process's socket and its thread live on; this flag is what makes handle_ping_datagram
    // drop late replies.
    ping_globals.initialized = false;
}

void ping_machine(uint32_t host, int16_t sequence)
{
    int descriptor;
    {
        std::lock_guard<std::mutex> guard(ping_globals.lock);
        if (!VESK_CHECK(_assertion_plain, ping_globals.initialized, "ping_globals.initialized", nullptr)) return;
        // Copied out so that the service's lock is released before the wire's is taken. The
        // answering functions nest the two the other way round, and holding both here could
        // deadlock.
        descriptor = ping_globals.socket;
    }
    const uint32_t now = machine_tick_count();
    uint8_t packet[PING_PACKET_SIZE];
    build_ping_packet(packet, sequence, now);
    {
        std::lock_guard<std::mutex> wire(ping_wire.lock);
        // Once the ring is full the oldest entry is overwritten: with count at 300 the request
        // goes to slot 44.
        ping_wire.pings[ping_wire.count % MAXIMUM_OUTSTANDING_PINGS] = {host, sequence, now, false};
        ++ping_wire.count;
        ++ping_wire.sent_count;
    }
    if (descriptor > 0) {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(host);
        to.sin_port = htons(ping_test_socket.installed ? ping_test_socket.request_port : 0);
        sendto(descriptor, packet, sizeof(packet), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
    }
}

// ---------- test seams

// The caller holds the wire's lock.
static bool answer_sent_ping(sent_ping &ping, int32_t round_trip_ms)
{
    if (ping.answered) return false;
    // Marked before delivery, so a ping is used up even if the service is closed and drops the
    // reply.
    ping.answered = true;
    uint8_t reply[PING_PACKET_SIZE];
    // Rebuilt with the recorded send time, then turned into a reply. The checksum stays that of
    // the request, which handle_ping_datagram does not look at.
    build_ping_packet(reply, ping.sequence, ping.time_sent);
    reply[0] = ICMP_ECHOREPLY;
    // Gives the reply an arrival time round_trip_ms after the sending, with no real wait; 0
    // reaches the callback as 1.
    return handle_ping_datagram(reply, sizeof(reply), ping.host, ping.time_sent + uint32_t(round_trip_ms));
}

bool deliver_ping_reply(uint32_t host, int16_t sequence, int32_t round_trip_ms)
{
    std::lock_guard<std::mutex> wire(ping_wire.lock);
    int32_t kept = ping_wire.count < MAXIMUM_OUTSTANDING_PINGS ? ping_wire.count : MAXIMUM_OUTSTANDING_PINGS;
    for (int32_t i = 0; i < kept; ++i) {
        sent_ping &ping = ping_wire.pings[i];
        if (!ping.answered && ping.host == host && ping.sequence == sequence)
            return answer_sent_ping(ping, round_trip_ms);
    }
    return false;
}

int32_t get_ping_service_sent_count()
{
    std::lock_guard<std::mutex> wire(ping_wire.lock);
    return ping_wire.sent_count;
}

void set_ping_service_fails_to_open(bool fails)
{
    ping_process.fails_to_open = fails;
}

bool start_ping_reply_thread(int32_t round_trip_ms)
{
    if (ping_wire.reply_thread_running.exchange(true)) return false;
    ping_wire.reply_round_trip = round_trip_ms;
    ping_wire.reply_thread = std::thread([] {
        while (ping_wire.reply_thread_running.load()) {
            {
                // Held for one sweep and released before the sleep, so that ping_machine can
                // record new requests in between.
                std::lock_guard<std::mutex> wire(ping_wire.lock);
                int32_t kept = ping_wire.count < MAXIMUM_OUTSTANDING_PINGS ? ping_wire.count
                                                                           : MAXIMUM_OUTSTANDING_PINGS;
                for (int32_t i = 0; i < kept; ++i) answer_sent_ping(ping_wire.pings[i], ping_wire.reply_round_trip);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    return true;
}

void stop_ping_reply_thread()
{
    if (!ping_wire.reply_thread_running.exchange(false)) return;
    // Joined before another start, as assigning over a joinable std::thread ends the program. The
    // caller must not hold the wire's lock, which the thread takes.
    if (ping_wire.reply_thread.joinable()) ping_wire.reply_thread.join();
}

void install_ping_test_socket(int descriptor, uint16_t request_port)
{
    remove_ping_test_socket();
    ping_test_socket.installed = true;
    ping_test_socket.descriptor = descriptor;
    ping_test_socket.request_port = request_port;
    ping_test_socket.stopping = false;
    ping_test_socket.receive_thread = std::thread(threaded_ping_receive, descriptor, &ping_test_socket.stopping);
    std::lock_guard<std::mutex> guard(ping_globals.lock);
    // While the service is closed there is nothing to switch; the next opening picks up the test
    // socket.
    if (ping_globals.initialized) ping_globals.socket = descriptor;
}

void remove_ping_test_socket()
{
    if (!ping_test_socket.installed) return;
    ping_test_socket.stopping = true;
    // Joined before the service's lock is taken, because the thread may need that lock to finish a
    // datagram.
    if (ping_test_socket.receive_thread.joinable()) ping_test_socket.receive_thread.join();
    ping_test_socket.installed = false;
    ping_test_socket.descriptor = -1;
    std::lock_guard<std::mutex> guard(ping_globals.lock);
    if (ping_globals.initialized) ping_globals.socket = ping_process.socket;
}

int32_t get_ping_sockets_made()
{
    return ping_process.sockets_made;
}

int32_t get_ping_threads_started()
{
    return ping_process.threads_started;
}

void forget_ping_process_socket()
{
    // Just the record goes; the descriptor is not closed. In a process whose receive thread still
    // runs, the next opening would add a second socket and thread.
    ping_process.made = false;
    ping_process.socket = PING_INVALID_SOCKET;
    ping_process.sockets_made = 0;
    ping_process.threads_started = 0;
}

} // namespace vesk
