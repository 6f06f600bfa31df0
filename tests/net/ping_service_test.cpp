// ping_service_test.cpp: echo requests and replies: the bytes sent, which replies reach the callback, the service's
// socket on loopback through the test seam, the table shared with the reply thread, and a real ping of 127.0.0.1
// in a network namespace of the test's own.

#include "net/ping_service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/linux_utilities.h"

namespace vesk {
namespace {

struct heard_reply {
    uint32_t host;
    int16_t sequence;
    int32_t round_trip;
};

// The atomics are touched without the lock: the main thread sets service_closed while the
// service's receive thread may be inside record_reply. The vector is guarded by lock, and size()
// takes that lock itself, so a caller that already holds it must read replies.size() directly or
// it deadlocks on the non-recursive mutex.
struct reply_log {
    std::mutex lock;
    std::vector<heard_reply> replies;
    std::atomic<bool> service_closed{false};
    std::atomic<int32_t> after_close{0};
    size_t size()
    {
        std::lock_guard<std::mutex> guard(lock);
        return replies.size();
    }
};

void record_reply(void *user_data, uint32_t host, int16_t sequence, int32_t round_trip_ms)
{
    reply_log *log = static_cast<reply_log *>(user_data);
    // Counted before the lock is taken, so a callback that starts while the flag is up is noted
    // even if it then has to wait for the log.
    if (log->service_closed) ++log->after_close;
    std::lock_guard<std::mutex> guard(log->lock);
    log->replies.push_back({host, sequence, round_trip_ms});
}

// A reply as the far host sends it back: the request with its type changed, optionally behind an IPv4 header.
std::vector<uint8_t> reply_bytes(int16_t sequence, uint32_t time_sent, bool ip_header = false, uint8_t type = 0,
    uint32_t marker = MAGIC_NUMBER)
{
    std::vector<uint8_t> bytes(PING_PACKET_SIZE);
    build_ping_packet(bytes.data(), sequence, time_sent);
    bytes[0] = type;
    // The marker goes into bytes 8 to 11 lowest byte first, so 0xBEEF becomes EF BE 00 00. The
    // checksum in bytes 2 and 3 is left as the request had it, although type and marker may have
    // changed; the tests expect such replies to be heard all the same.
    for (int i = 0; i < 4; ++i) bytes[size_t(8 + i)] = uint8_t(marker >> (8 * i));
    if (ip_header) {
        std::vector<uint8_t> header(20, 0);
        // 0x45 is IP version 4 with a header length of five 32-bit words, which is the 20 bytes
        // put in front. The other header fields stay zero, so a receiver can find the ICMP part
        // only from this byte.
        header[0] = 0x45;
        bytes.insert(bytes.begin(), header.begin(), header.end());
    }
    return bytes;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes)
{
    bytes.pop_back();
    return bytes;
}

class ping_table_service : public ::testing::Test {
protected:
    // The service gets a pointer to log, which is a fixture member and so is still alive when
    // TearDown closes the service after the test body.
    void SetUp() override { ASSERT_TRUE(open_ping_service(record_reply, &log)); }
    void TearDown() override
    {
        remove_ping_test_socket();
        close_ping_service();
    }
    reply_log log;
};

TEST(ping_packets, a_request_has_its_fixed_bytes_and_a_checksum_that_sums_to_zero)
{
    const uint8_t rfc_example[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    // The 16-bit words 0001, F203, F4F5 and F6F7 add up to 2DDF0; folding the carry back in gives
    // DDF2, whose complement is 220D.
    EXPECT_EQ(internet_checksum(rfc_example, sizeof(rfc_example)), 0x220D);
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    // A last byte without a partner counts as the high half of a word, so 03 is added as 0300: the
    // sum is 0402 and the result FBFD.
    EXPECT_EQ(internet_checksum(odd, sizeof(odd)), uint16_t(~(0x0102 + 0x0300)));

    uint8_t packet[PING_PACKET_SIZE];
    build_ping_packet(packet, 0x0102, 0x11223344);
    // The two checksum bytes are copied from the packet itself, so the comparison covers only the
    // other 18; the checksum is proved separately below. The copy also keeps the stored value
    // after packet[2] and packet[3] are zeroed. Sequence 0x0102 and time 0x11223344 are expected
    // lowest byte first.
    const uint8_t expected[PING_PACKET_SIZE] = {8, 0, packet[2], packet[3], 123, 0, 0x02, 0x01, 0xAD, 0xDE, 0, 0, 0x44,
        0x33, 0x22, 0x11, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(packet, expected, sizeof(packet)));
    EXPECT_EQ(internet_checksum(packet, sizeof(packet)), 0) << "a message with its checksum sums to all ones";
    packet[2] = packet[3] = 0;
    const uint16_t stored = uint16_t(expected[2] << 8 | expected[3]);
    EXPECT_EQ(internet_checksum(packet, sizeof(packet)), stored);
}

TEST_F(ping_table_service, which_replies_reach_the_callback)
{
    const uint32_t sent = 5000;
    // Each row feeds one datagram and a chosen clock value, so no real time is involved. The
    // wrapped clock relies on unsigned subtraction: 0x10 minus 0xFFFFFFF0 is 0x20 modulo 2^32, a
    // round trip of 32 ms. The short rows are one byte under a full message, with and without the
    // 20-byte header.
    const struct {
        const char *what;
        std::vector<uint8_t> datagram;
        uint32_t now;
        bool heard;
        int32_t round_trip;
    } cases[] = {
        {"a reply", reply_bytes(7, sent), sent + 42, true, 42},
        {"a reply behind an IPv4 header", reply_bytes(7, sent, true), sent + 42, true, 42},
        {"the same millisecond counts one", reply_bytes(7, sent), sent, true, 1},
        {"a clock that wrapped", reply_bytes(7, 0xFFFFFFF0u), 0x10, true, 0x20},
        {"another marker", reply_bytes(7, sent, false, 0, 0xBEEF), sent + 42, false, 0},
        {"an echo request", reply_bytes(7, sent, false, 8), sent + 42, false, 0},
        {"19 bytes", cut(reply_bytes(7, sent)), sent + 1, false, 0},
        {"a header and 19 bytes", cut(reply_bytes(7, sent, true)), sent + 1, false, 0},
        {"nothing", {}, sent, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        log.replies.clear();
        // The handler runs on this thread, so its return value and the log can be compared at
        // once. The host is passed in host byte order and must come out of the callback unchanged.
        EXPECT_EQ(handle_ping_datagram(c.datagram.data(), int32_t(c.datagram.size()), 0x7F000002, c.now), c.heard);
        ASSERT_EQ(log.replies.size(), c.heard ? 1u : 0u);
        if (c.heard) {
            EXPECT_EQ(log.replies[0].host, 0x7F000002u);
            EXPECT_EQ(log.replies[0].sequence, 7);
            EXPECT_EQ(log.replies[0].round_trip, c.round_trip);
        }
    }
}

// Waits at most two seconds for the log to hold the count.
bool heard_within(reply_log &log, size_t count)
{
    for (int i = 0; i < 400 && log.size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return log.size() >= count;
}

// The service's receive thread reads an installed socket until it is removed: a test removes it before its own
// sockets close, so that no thread reads a descriptor being closed.
struct installed_ping_test_socket {
    // Only the installation is owned here; the descriptor still belongs to whoever opened it. The
    // port is the far host's, where the service's requests are to arrive.
    installed_ping_test_socket(int descriptor, uint16_t request_port)
    {
        install_ping_test_socket(descriptor, request_port);
    }
    ~installed_ping_test_socket() { remove_ping_test_socket(); }
    installed_ping_test_socket(const installed_ping_test_socket &) = delete;
    installed_ping_test_socket &operator=(const installed_ping_test_socket &) = delete;
};

struct loopback_udp {
    int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    explicit loopback_udp(uint32_t host)
    {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(host);
        socklen_t length = sizeof(address);
        // The port is still zero, so the kernel picks a free one; getsockname then writes it back
        // into address, which port() and send_to rely on.
        bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length);
    }
    ~loopback_udp() { close(descriptor); }
    uint16_t port() const { return ntohs(address.sin_port); }
    void send_to(const loopback_udp &to, const std::vector<uint8_t> &bytes) const
    {
        sendto(descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to.address),
            sizeof(to.address));
    }
};

TEST_F(ping_table_service, requests_and_replies_over_the_seam_socket_and_none_heard_while_closed)
{
    loopback_udp service(INADDR_LOOPBACK), far_host(INADDR_LOOPBACK + 1);
    // Declared after both sockets, so it is destroyed before them and the receive thread has let
    // go of the descriptor by the time they close. Keep this order.
    const installed_ping_test_socket installed(service.descriptor, far_host.port());
    ping_machine(INADDR_LOOPBACK + 1, 5);
    pollfd ready = {far_host.descriptor, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 2000), 1);
    // Larger than a request, so a message that is too long shows up as a wrong length instead of
    // being cut to the expected one.
    uint8_t request[64];
    ASSERT_EQ(recv(far_host.descriptor, request, sizeof(request), 0), PING_PACKET_SIZE);
    EXPECT_EQ(request[0], ICMP_ECHOREQUEST);
    EXPECT_EQ(request[6] | request[7] << 8, 5);
    EXPECT_EQ(internet_checksum(request, PING_PACKET_SIZE), 0);
    const uint32_t time_sent = uint32_t(
        request[12] | request[13] << 8 | request[14] << 16 | uint32_t(request[15]) << 24);

    // Moving the send time back 30 ms gives the round trip a known lower bound; the upper bound
    // checked below leaves five seconds for a slow machine.
    far_host.send_to(service, reply_bytes(5, time_sent - 30));
    far_host.send_to(service, reply_bytes(6, time_sent - 30, true));
    far_host.send_to(service, reply_bytes(9, time_sent, false, 8)); // ignored
    ASSERT_TRUE(heard_within(log, 2));
    {
        // The scope ends before the next log.size() call, which takes the same lock.
        std::lock_guard<std::mutex> guard(log.lock);
        EXPECT_EQ(log.replies[0].host, INADDR_LOOPBACK + 1);
        EXPECT_EQ(log.replies[0].sequence, 5);
        EXPECT_GE(log.replies[0].round_trip, 30);
        EXPECT_LT(log.replies[0].round_trip, 30 + 5000);
        EXPECT_EQ(log.replies[1].sequence, 6);
    }

    close_ping_service();
    far_host.send_to(service, reply_bytes(7, time_sent));
    // Gives a reply that is wrongly let through time to arrive. Sequence 8 being the third entry
    // after reopening also shows that 7 was dropped and not merely held back.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.size(), 2u) << "dropped while closed";
    ASSERT_TRUE(open_ping_service(record_reply, &log));
    far_host.send_to(service, reply_bytes(8, time_sent));
    ASSERT_TRUE(heard_within(log, 3));
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_EQ(log.replies.size(), 3u);
    EXPECT_EQ(log.replies[2].sequence, 8);
}

TEST_F(ping_table_service, opening_again_replaces_the_callback_and_makes_no_second_socket)
{
    // Taken after SetUp has opened the service, so any difference later comes from the second open
    // alone.
    const int32_t sockets = get_ping_sockets_made(), threads = get_ping_threads_started();
    reply_log second;
    ASSERT_TRUE(open_ping_service(record_reply, &second));
    EXPECT_EQ(get_ping_sockets_made(), sockets);
    EXPECT_EQ(get_ping_threads_started(), threads);
    EXPECT_LE(sockets, 1);
    const std::vector<uint8_t> reply = reply_bytes(1, 100);
    EXPECT_TRUE(handle_ping_datagram(reply.data(), int32_t(reply.size()), 1, 150));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(second.size(), 1u);
}

// A far host floods the seam socket with replies whose callback writes the shared table, while the main thread
// reads and clears it and closes and reopens the service; ThreadSanitizer watches, and no callback may run once
// closing has returned.
void add_to_table(void *user_data, uint32_t host, int16_t sequence, int32_t round_trip_ms)
{
    // The log's lock is released before the table's lock is taken, so the two are never held
    // together here.
    record_reply(user_data, host, sequence, round_trip_ms);
    std::lock_guard<std::mutex> guard(ping_table_lock());
    ping_data *table = get_global_ping_data();
    for (int slot = 0; slot < MAXIMUM_PINGED_ENTITIES; ++slot) {
        // There is no break after a match: the flood test gives every slot the same host, so one
        // reply writes the whole table.
        if (!table[slot].used || table[slot].host != host) continue;
        ++table[slot].ping_packets_received;
        table[slot].running_rtt += round_trip_ms;
    }
}

TEST_F(ping_table_service, a_flood_of_replies_and_the_main_thread_share_the_table)
{
    loopback_udp service(INADDR_LOOPBACK), far_host(INADDR_LOOPBACK + 1);
    const installed_ping_test_socket installed(service.descriptor, far_host.port());
    ASSERT_TRUE(open_ping_service(add_to_table, &log));
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        const std::vector<uint8_t> reply = reply_bytes(1, machine_tick_count());
        for (int i = 0; i < 20000 && flooding; ++i) {
            far_host.send_to(service, reply);
            // A short pause after every 64 datagrams spreads the flood over the main thread's
            // rounds.
            if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    int32_t largest_count = 0;
    for (int round = 0; round < 300; ++round) {
        {
            std::lock_guard<std::mutex> guard(ping_table_lock());
            ping_data *table = get_global_ping_data();
            for (int slot = 0; slot < MAXIMUM_PINGED_ENTITIES; ++slot) {
                // The slot is cleared right afterwards, so the largest count seen in any round is
                // kept as proof that replies arrived.
                largest_count = std::max<int32_t>(largest_count, table[slot].ping_packets_received);
                table[slot] = {};
                table[slot].used = true;
                table[slot].host = INADDR_LOOPBACK + 1;
            }
        }
        // Closes and reopens in rounds 25, 75, 125 and so on up to 275, six times in all.
        if (round % 50 == 25) {
            close_ping_service();
            // The flag goes up only after closing has returned and comes down before reopening, so
            // callbacks in the legitimate stretches are not counted.
            log.service_closed = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            log.service_closed = false;
            ASSERT_TRUE(open_ping_service(add_to_table, &log));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    flooding = false;
    flood.join();
    EXPECT_GT(largest_count, 0) << "replies reached the table";
    EXPECT_EQ(log.after_close.load(), 0);
    std::lock_guard<std::mutex> guard(ping_table_lock());
    // The table is global to the process, so it is emptied for the tests that run after this one.
    for (int slot = 0; slot < MAXIMUM_PINGED_ENTITIES; ++slot) get_global_ping_data()[slot] = {};
}

// ---------- a real ping, in a network namespace of the test's own

constexpr int CHILD_CANNOT_MAKE_NAMESPACE = 77;

int ping_loopback_in_own_namespace()
{
    // Only the calling process moves to the new namespace, which is why this runs in a forked
    // child. The loopback interface starts out down there and has to be brought up before a ping
    // can work.
    if (unshare(CLONE_NEWNET) != 0) return CHILD_CANNOT_MAKE_NAMESPACE;
    int control = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request = {};
    strlcpy(request.ifr_name, "lo", sizeof(request.ifr_name));
    if (ioctl(control, SIOCGIFFLAGS, &request) != 0) return 2;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    if (ioctl(control, SIOCSIFFLAGS, &request) != 0) return 3;
    close(control);
    // The namespace's own range: every group may open an ICMP datagram socket here, and only here.
    FILE *range = fopen("/proc/sys/net/ipv4/ping_group_range", "w");
    if (!range) return 4;
    fputs("0 2147483647", range);
    // The text is buffered, so a write the kernel refuses is reported only when fclose flushes it.
    if (fclose(range) != 0) return 5;

    // Must come after unshare, since a socket stays in the namespace it was made in. The check for
    // exactly one socket and one thread below holds only if nothing is carried over from the
    // parent process.
    forget_ping_process_socket();
    reply_log log;
    if (!open_ping_service(record_reply, &log) || !open_ping_service(record_reply, &log)) return 6;
    if (get_ping_sockets_made() != 1 || get_ping_threads_started() != 1) return 7;
    // Up to 20 pings, each given 20 waits of 5 ms, so the loop gives up after about two seconds.
    for (int16_t sequence = 0; sequence < 20 && log.size() == 0; ++sequence) {
        ping_machine(INADDR_LOOPBACK, sequence);
        for (int i = 0; i < 20 && log.size() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (log.size() == 0) return 8;
    std::lock_guard<std::mutex> guard(log.lock);
    const heard_reply &reply = log.replies[0];
    return reply.host == INADDR_LOOPBACK && reply.round_trip >= 1 && reply.round_trip < 1000 ? 0 : 9;
}

TEST(ping_namespace, a_real_ping_of_127_0_0_1_comes_back)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // inherited from the test program.
    if (child == 0) _exit(ping_loopback_in_own_namespace());
    int status = 0;
    pid_t done = 0;
    // waitpid returns 0 while the child is still running, so done stays 0 only if all 1000 waits
    // of 10 ms pass.
    for (int i = 0; i < 1000 && (done = waitpid(child, &status, WNOHANG)) == 0; ++i) usleep(10000);
    if (done == 0) {
        kill(child, SIGKILL);
        // Collects the killed child so that it does not remain as a zombie.
        waitpid(child, &status, 0);
        FAIL() << "the child did not finish within 10 s";
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == CHILD_CANNOT_MAKE_NAMESPACE) {
        GTEST_SKIP() << "no network namespace can be made here (needs root)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step of the child that failed";
}

} // namespace
} // namespace vesk
