// lan_namespace_test.cpp: the real broadcast path end to end: two network namespaces of the test's own joined by a
// veth pair with addresses of its own, a mode-3 host on port 3453 in one and an enumerating configuration in the
// other, each in a process of its own. Nothing leaves the pair.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/lan_enumeration.h"
#include "net/net_fixture.h"
#include "support/net_namespace_pair.h"

namespace vesk {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The parent waits at most 2, 3 and 5 seconds for its three lines, 10 in all, so a lister that
// works is still running for the last of them.
constexpr int CHILD_SECONDS = 12; // each process ends by itself after this, whatever the parent does

// setns moves the calling thread, here the only one of a forked child. Sockets belong to the
// namespace they are made in, so this has to come before InitUber and before any endpoint or
// enumeration.
bool enter_namespace(const std::string &name)
{
    int descriptor = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    return descriptor >= 0 && setns(descriptor, CLONE_NEWNET) == 0;
}

// Host and lister share the port and the game id: requests go to the port the host listens on, and
// an answer with another game id would not be listed. Returns null when the configuration cannot
// be made.
PConfigRef config_on_port_3453()
{
    std::string string = test::net_config_string(3, "0.0.0.0", 3453);
    PConfigRef config = nullptr;
    if (ProtocolCreateConfig(kTCPIPProtocol, test::NET_TEST_GAME_ID, "loopback game", nullptr, 0, string.c_str(),
            &config)
        != 0) {
        return nullptr;
    }
    config->configuration_data->host = 0; // any address: the broadcast reaches only such a socket
    return config;
}

// Leaves through _exit on every path, so the forked child neither returns into the test nor runs
// the exit handlers and buffered output it inherited from the parent.
[[noreturn]] void run_host(const std::string &name)
{
    if (!enter_namespace(name) || !InitUber()) _exit(2);
    PConfigRef config = config_on_port_3453();
    PEndpointRef host = nullptr;
    test::endpoint_events events;
    if (!config || ProtocolOpenEndpoint(config, test::record_endpoint_callback, &events, &host, kOpenNone) != 0) {
        _exit(3);
    }
    const auto end = steady_clock::now() + std::chrono::seconds(CHILD_SECONDS);
    while (steady_clock::now() < end) {
        ProtocolIdle(host);
        usleep(2000);
    }
    _exit(0);
}

// Set in the lister's process alone; write_event reads it from here, as its context is null.
int lister_pipe = -1;

// One event becomes one line: a letter, the address as eight hex digits and the name, or "-"
// without one. It is written directly to the pipe, so no line waits in a buffer when the process
// is killed.
void write_event(void *, NMEnumerationCommand command, NMEnumerationItem *item)
{
    char line[64];
    int length = snprintf(line, sizeof(line), "%c %08x %s\n",
        command == kNMEnumAdd          ? 'A'
            : command == kNMEnumDelete ? 'D'
                                       : 'C',
        item ? unsigned(item->id) : 0u, item && item->name ? item->name : "-");
    if (write(lister_pipe, line, size_t(length)) != length) _exit(5);
}

[[noreturn]] void run_lister(const std::string &name, int pipe)
{
    lister_pipe = pipe;
    if (!enter_namespace(name) || !InitUber()) _exit(2);
    PConfigRef config = config_on_port_3453();
    if (!config || ProtocolStartEnumeration(config, write_event, nullptr, false) != 0) _exit(3);
    const auto end = steady_clock::now() + std::chrono::seconds(CHILD_SECONDS);
    while (steady_clock::now() < end) {
        ProtocolIdleEnumeration(config);
        usleep(5000);
    }
    _exit(0);
}

void end_child(pid_t child)
{
    // A failed fork gives -1, and kill with -1 or 0 would reach other processes than the child.
    if (child <= 0) return;
    // SIGKILL gives the host no chance to say goodbye, so the lister can notice its end by its
    // silence alone. The waitpid then makes sure it is gone before the time is taken.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// The next event line within the time, or "".
std::string next_line(int pipe, std::string &pending, steady_clock::time_point until)
{
    for (;;) {
        // A read may bring several lines or part of one. Whole lines already in pending are
        // returned first, even past the deadline, and the rest stays for the next call.
        size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        int left = int(std::chrono::duration_cast<milliseconds>(until - steady_clock::now()).count());
        if (left <= 0) return "";
        pollfd ready = {pipe, POLLIN, 0};
        if (poll(&ready, 1, left) != 1) return "";
        char bytes[256];
        ssize_t count = read(pipe, bytes, sizeof(bytes));
        // poll also reports a closed pipe, where read gives 0; a lister that died thus ends the
        // wait at once.
        if (count <= 0) return "";
        pending.append(bytes, size_t(count));
    }
}

TEST(lan_namespace, a_host_is_listed_across_the_pair_and_dropped_about_two_seconds_after_it_closes)
{
    test::net_namespace_pair pair("lan");
    if (!pair.made) GTEST_SKIP() << "network namespaces and a veth pair cannot be made here (needs root and ip)";
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t lister = fork();
    if (lister == 0) {
        close(pipe_ends[0]);
        run_lister(pair.other_side, pipe_ends[1]);
    }
    // With the parent's writing end closed, the lister holds the last one, and its death shows as
    // the end of the pipe.
    close(pipe_ends[1]);
    std::string pending;
    const auto start = steady_clock::now();
    // The clear event shows that the lister is running before the host is forked, so its own start
    // does not count in the time to the listing.
    EXPECT_EQ(next_line(pipe_ends[0], pending, start + milliseconds(2000)), "C 00000000 -");
    pid_t host = fork();
    if (host == 0) run_host(pair.host_side);
    const auto hosted = steady_clock::now();

    const std::string added = next_line(pipe_ends[0], pending, hosted + milliseconds(3000));
    const auto listed = steady_clock::now();
    EXPECT_EQ(added, "A 0ae72f01 loopback game") << "the host's address on the pair, 10.231.47.1";
    EXPECT_LT(listed - hosted, milliseconds(1500)) << "a request goes out every half second";

    end_child(host);
    const auto closed = steady_clock::now();
    const std::string deleted = next_line(pipe_ends[0], pending, closed + milliseconds(5000));
    const auto dropped = steady_clock::now();
    EXPECT_EQ(deleted, "D 0ae72f01 loopback game");
    // Requests go out every half second, so the last answer may be about 0.5 s old at the kill and
    // the drop comes roughly 1.5 to 2 s after it. The limits of 1 and 3.5 s leave room on both
    // sides.
    EXPECT_GT(dropped - closed, milliseconds(1000)) << "kept while its last answer is younger than 2 s";
    EXPECT_LT(dropped - closed, milliseconds(3500));
    end_child(lister);
    close(pipe_ends[0]);
}

} // namespace
} // namespace vesk
