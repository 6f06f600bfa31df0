// net_discovery_bench.cpp: the services beside a session on 127.0.0.1: an enumeration idle taking ten answers
// against a plain receive loop over the same datagrams, a plugin lookup against a raw HTTP request to the same
// responder, and a ping reply through the parse, callback and table against a bare receive.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "bench_ratio.h"
#include "foundation/inifile.h"
#include "net/config_strings.h"
#include "net/lan_enumeration.h"
#include "net/net_clock.h"
#include "net/ping_service.h"
#include "net/plugin_lookup.h"
#include "support/http_responder.h"

namespace {

using namespace vesk;

// Times three network services on the loopback address, each beside a bare socket loop that moves
// comparable traffic. Datagram tests send from one local socket to another on the same thread, so
// every iteration first queues its input and then reads it. The lookup and its baseline talk to a
// small HTTP responder instead. The service benchmarks change state shared by the process, such as
// the clock, the broadcast address, the loaded settings and the ping table, and each puts its
// changes back before it returns.
constexpr int ANSWERS_PER_IDLE = 10;

// Time stands at 1 on every call, so nothing that waits for time to pass can happen during a
// measurement.
uint32_t still_clock()
{
    return 1;
}

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

uint16_t port_of(int descriptor)
{
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    // Asks the system for the port, since the sockets here are bound to port 0 and only the system
    // knows which one it chose.
    getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// Owns its descriptor, which is opened before the constructor's body binds it. Pass it by
// reference: a copy would close the same descriptor a second time.
struct udp_socket {
    int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    udp_socket()
    {
        sockaddr_in address = loopback(0);
        bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    }
    ~udp_socket() { close(descriptor); }
};

void send_answers(int from, uint16_t to_port, const uint8_t *answer)
{
    sockaddr_in to = loopback(to_port);
    for (int i = 0; i < ANSWERS_PER_IDLE; ++i) {
        sendto(from, answer, SIZEOF_IP_ENUMERATION_RESPONSE, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    }
}

// Does nothing, so the enumeration's own work is timed and not that of a caller.
void ignore_games(void *, NMEnumerationCommand, NMEnumerationItem *)
{
}

void BM_enumeration_idle_10_answers(benchmark::State &state)
{
    set_net_clock(still_clock); // no request falls due and no game goes silent
    // Set before the enumeration starts, so that its requests stay on this machine.
    set_enumeration_broadcast_address(INADDR_LOOPBACK);
    NMConfigRef config = nullptr;
    tcp_NMCreateConfig(nullptr, make_tag("vesk"), "bench", nullptr, 0, &config);
    tcp_NMStartEnumeration(config, ignore_games, nullptr, false);
    // The answers go straight to the enumeration's own socket, where its idle looks for them.
    const uint16_t port = port_of(config->enumeration_socket);
    udp_socket sender;
    uint8_t answer[SIZEOF_IP_ENUMERATION_RESPONSE];
    build_ip_enumeration_response_packet(answer, make_tag("vesk"), kVersion, 0, 1, "bench", 0, nullptr);
    // Swapped in place once, after building; the loop then sends the same finished bytes every
    // time.
    byteswap_ip_enumeration_packet(answer);
    for (auto _ : state) {
        send_answers(sender.descriptor, port, answer);
        tcp_NMIdleEnumeration(config);
    }
    benchmark::DoNotOptimize(config->game_count);
    tcp_NMEndEnumeration(config);
    tcp_NMDeleteConfig(config);
    // Later benchmarks run in the same process and would otherwise inherit the loopback address
    // and the stopped clock.
    set_enumeration_broadcast_address(INADDR_BROADCAST);
    set_net_clock(nullptr);
}
BENCHMARK(BM_enumeration_idle_10_answers);

void BM_recvfrom_loop_baseline(benchmark::State &state)
{
    udp_socket receiver, sender;
    const uint16_t port = port_of(receiver.descriptor);
    uint8_t answer[SIZEOF_IP_ENUMERATION_RESPONSE] = {};
    uint8_t buffer[ENUMERATION_RECEIVE_SIZE];
    for (auto _ : state) {
        send_answers(sender.descriptor, port, answer);
        sockaddr_in from;
        socklen_t from_length = sizeof(from);
        // Reads without waiting until nothing is left: ten datagrams take eleven calls, the last
        // of which fails and ends the loop.
        while (recvfrom(receiver.descriptor, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from),
                   &from_length)
            >= 0) {
            // The call overwrites the length with the size of the address it stored, so it is
            // reset before the next one.
            from_length = sizeof(from);
        }
    }
}
BENCHMARK(BM_recvfrom_loop_baseline);
BENCHMARK_RATIO("BM_enumeration_idle_10_answers", "BM_recvfrom_loop_baseline");

void BM_plugin_lookup(benchmark::State &state)
{
    vesk::test::http_responder responder;
    responder.answer_with("http://host/plugin.zip");
    // The service's address comes from the configuration file of a folder of the benchmark's own.
    const std::filesystem::path previous = std::filesystem::current_path();
    char pattern[] = "/tmp/vesk_bench_lookup_XXXXXX";
    // Fills in the X's of the pattern in place, hence the writable array. On failure nothing has
    // been changed yet, so returning here needs no clean-up.
    if (!mkdtemp(pattern)) return;
    std::filesystem::current_path(pattern);
    std::filesystem::create_directory("preferences");
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // settings are loaded next.
    std::ofstream("preferences/poweruser.txt") << "[Net.PluginLookup]\nWebUrl = " << responder.url() << "\n";
    inifile_load();
    reset_plugin_lookup();
    char address[256];
    for (auto _ : state) {
        bool found = lookup_plugin("bench", "www.bench.example", 1, address, sizeof(address));
        benchmark::DoNotOptimize(found);
    }
    reset_plugin_lookup();
    // The file goes before the second load, so the responder's address drops out of the settings.
    // The old folder is entered again before this one is deleted, or the process would be left in
    // a directory that no longer exists.
    std::filesystem::remove("preferences/poweruser.txt");
    inifile_load();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_plugin_lookup)->Unit(benchmark::kMicrosecond);

void BM_raw_http_request_baseline(benchmark::State &state)
{
    vesk::test::http_responder responder;
    responder.answer_with("http://host/plugin.zip");
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"plugin_name\"\r\n\r\nbench\r\n--b--\r\n";
    const std::string request = "POST /plugins/find HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                                "boundary=b\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (auto _ : state) {
        int connection = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = loopback(responder.port());
        connect(connection, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        send(connection, request.data(), request.size(), MSG_NOSIGNAL);
        char answer[512];
        // Reads until the responder closes the connection, which marks the end of the answer; a
        // responder that kept it open would hold the loop here.
        while (recv(connection, answer, sizeof(answer), 0) > 0) {}
        close(connection);
    }
}
BENCHMARK(BM_raw_http_request_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_RATIO("BM_plugin_lookup", "BM_raw_http_request_baseline");

void add_reply(void *, uint32_t, int16_t, int32_t round_trip_ms)
{
    // The table is shared, so the count and the sum change together under its lock. Slot 0 is used
    // whatever address the reply came from.
    std::lock_guard<std::mutex> guard(ping_table_lock());
    ping_data &entry = get_global_ping_data()[0];
    ++entry.ping_packets_received;
    entry.running_rtt += round_trip_ms;
}

void send_reply(const udp_socket &from, uint16_t to_port, const uint8_t *reply)
{
    sockaddr_in to = loopback(to_port);
    sendto(from.descriptor, reply, PING_PACKET_SIZE, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
}

void BM_ping_reply_through_table(benchmark::State &state)
{
    udp_socket receiver, sender;
    const uint16_t port = port_of(receiver.descriptor);
    open_ping_service(add_reply, nullptr);
    uint8_t reply[PING_PACKET_SIZE];
    build_ping_packet(reply, 1, 100);
    // The first byte of an ICMP packet is its type; it must say echo reply for the packet to count
    // as an answer.
    reply[0] = ICMP_ECHOREPLY;
    for (auto _ : state) {
        send_reply(sender, port, reply);
        uint8_t datagram[PING_RECEIVE_SIZE];
        sockaddr_in from;
        socklen_t from_length = sizeof(from);
        // Waits for the datagram just sent, one read for each send, so the socket's queue never
        // builds up.
        ssize_t count = recvfrom(receiver.descriptor, datagram, sizeof(datagram), 0,
            reinterpret_cast<sockaddr *>(&from), &from_length);
        handle_ping_datagram(datagram, int32_t(count), ntohl(from.sin_addr.s_addr), 140);
    }
    close_ping_service();
    std::lock_guard<std::mutex> guard(ping_table_lock());
    benchmark::DoNotOptimize(get_global_ping_data()[0].running_rtt);
    // The benchmark function may be called several times with different iteration counts, so the
    // slot is cleared for the next call.
    get_global_ping_data()[0] = {};
}
BENCHMARK(BM_ping_reply_through_table);

void BM_bare_recvfrom_baseline(benchmark::State &state)
{
    udp_socket receiver, sender;
    const uint16_t port = port_of(receiver.descriptor);
    uint8_t reply[PING_PACKET_SIZE] = {};
    for (auto _ : state) {
        send_reply(sender, port, reply);
        uint8_t datagram[PING_RECEIVE_SIZE];
        sockaddr_in from;
        socklen_t from_length = sizeof(from);
        benchmark::DoNotOptimize(recvfrom(receiver.descriptor, datagram, sizeof(datagram), 0,
            reinterpret_cast<sockaddr *>(&from), &from_length));
    }
}
BENCHMARK(BM_bare_recvfrom_baseline);
BENCHMARK_RATIO("BM_ping_reply_through_table", "BM_bare_recvfrom_baseline");

} // namespace
