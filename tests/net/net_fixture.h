// net_fixture.h: the module layer started for a test, endpoints on 127.0.0.1 with their callbacks recorded, and a
// networking clock the test moves on itself.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "net/config_strings.h"
#include "net/net_clock.h"
#include "net/net_module_manager.h"
#include "net/tcpip_module.h"

namespace vesk::test {

// Goes both into the configuration string and into ProtocolCreateConfig, so the two agree.
inline constexpr NMType NET_TEST_GAME_ID = make_tag("vesk");

// What the cookie holds depends on the code: for kNMConnectRequest it is the request to hand to
// accept or reject, for kNMHandoffComplete the new endpoint. The endpoint pointer is only noted,
// so it may outlive the record it points to.
struct recorded_callback {
    int32_t sequence; // across every owner, so that orders between owners can be checked
    PEndpointRef endpoint;
    NMCallbackCode code;
    NMErr error;
    void *cookie;
};

// What one owner heard; a listener's owner accepts (or rejects) each connect request with accepted_events as the
// new endpoint's context.
struct endpoint_events {
    std::vector<recorded_callback> heard;
    bool reject_requests = false;
    // Has to be set before a request is accepted: it becomes the context of the new endpoint, and
    // record_endpoint_callback dereferences its context without a check.
    endpoint_events *accepted_events = nullptr;
    std::vector<PEndpointRef> accepted; // from kNMHandoffComplete
    NMErr accept_result = 0;
    // Lets time pass while an open is still waiting inside ProtocolOpenEndpoint, when the test's
    // own code has no turn to move the clock.
    uint32_t clock_step_per_open_idle = 0; // moves the test clock on at every kNMOpenConnectionIdle
    bool close_on_death = false;
    bool empty_cache_before_accept = false;

    int32_t count(NMCallbackCode code) const
    {
        int32_t n = 0;
        for (const recorded_callback &c : heard) n += c.code == code;
        return n;
    }
};

// A static inside an inline function is one object for the whole program, so all test files share
// this clock. It returns a reference so that callers can set or advance it.
inline uint32_t &test_clock_now()
{
    static uint32_t now = 0;
    return now;
}

// Takes effect only once a test passes it to set_net_clock, as SetUp installs a null clock.
inline uint32_t test_clock()
{
    return test_clock_now();
}

// Not reset between tests, so only the order of two numbers means something, not their values.
inline int32_t &callback_sequence()
{
    static int32_t sequence = 0;
    return sequence;
}

inline void record_endpoint_callback(PEndpointRef endpoint, void *context, NMCallbackCode code, NMErr error,
    void *cookie)
{
    // The callback is recorded before it is acted on. Accepting or closing below can call back
    // into this function, and those nested callbacks must get later numbers than the one that
    // caused them.
    endpoint_events *events = static_cast<endpoint_events *>(context);
    events->heard.push_back({callback_sequence()++, endpoint, code, error, cookie});
    switch (code) {
    case kNMConnectRequest:
        // The cache is emptied inside the request callback, directly before the accept, so no idle
        // can refill it in between.
        if (events->empty_cache_before_accept) empty_endpoint_cache();
        // Rejecting takes precedence over accepting and leaves accept_result as it was.
        if (events->reject_requests) {
            ProtocolRejectConnection(endpoint, cookie);
        } else {
            events->accept_result = ProtocolAcceptConnection(endpoint, cookie, record_endpoint_callback,
                events->accepted_events);
        }
        break;
    case kNMHandoffComplete: events->accepted.push_back(static_cast<PEndpointRef>(cookie)); break;
    case kNMOpenConnectionIdle: test_clock_now() += events->clock_step_per_open_idle; break;
    case kNMEndpointDied:
        if (events->close_on_death) ProtocolCloseEndpoint(endpoint, false);
        break;
    default: break;
    }
}

inline std::string net_config_string(int32_t mode, const char *address, int32_t port)
{
    // The order of the tokens matters: a test compares this string as a whole with the one the
    // manager produces from the configuration. Integers are passed by address with their size,
    // text with size 0.
    char string[MAXIMUM_CONFIG_LENGTH] = "";
    int32_t type = int32_t(kModuleID), version = int32_t(kVersion), game_id = int32_t(NET_TEST_GAME_ID);
    put_token(string, sizeof(string) - 1, "type", _token_integer, &type, sizeof(type));
    put_token(string, sizeof(string) - 1, "version", _token_integer, &version, sizeof(version));
    put_token(string, sizeof(string) - 1, "gameID", _token_integer, &game_id, sizeof(game_id));
    put_token(string, sizeof(string) - 1, "gameName", _token_text, "loopback game", 0);
    put_token(string, sizeof(string) - 1, "mode", _token_integer, &mode, sizeof(mode));
    put_token(string, sizeof(string) - 1, "IPaddr", _token_text, address, 0);
    put_token(string, sizeof(string) - 1, "IPport", _token_integer, &port, sizeof(port));
    return string;
}

// Reads the port back from the module, which is how a listener opened on port 0 learns the one the
// system picked.
inline uint16_t endpoint_port(PEndpointRef endpoint)
{
    tcp_endpoint_test_state state;
    get_tcp_endpoint_test_state(endpoint->module, &state);
    return state.port;
}

inline tcp_endpoint_test_state endpoint_state(PEndpointRef endpoint)
{
    tcp_endpoint_test_state state;
    get_tcp_endpoint_test_state(endpoint->module, &state);
    return state;
}

class net_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an earlier test may have installed before the layer starts.
        set_net_clock(nullptr);
        set_net_fault_seam(nullptr);
        test_clock_now() = 0;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a layer that
        // did not start.
        ASSERT_TRUE(InitUber());
    }

    void TearDown() override
    {
        for (PConfigRef config : configs_) ProtocolDisposeConfig(config);
        // Ends the layer while the test's clock and fault seam are still installed; they are
        // removed last. Endpoints a test left open have to be gone by the count that follows.
        EndUber();
        EXPECT_EQ(count_tcp_endpoints(), 0) << "every module endpoint closed";
        set_net_clock(nullptr);
        set_net_fault_seam(nullptr);
    }

    // A configuration the fixture disposes of; a passive one binds to 127.0.0.1.
    PConfigRef make_config(int32_t mode, const char *address, int32_t port)
    {
        PConfigRef config = nullptr;
        std::string string = net_config_string(mode, address, port);
        EXPECT_EQ(ProtocolCreateConfig(kTCPIPProtocol, NET_TEST_GAME_ID, "loopback game", nullptr, 0, string.c_str(),
                      &config),
            0);
        if (config) {
            // Set in host byte order, unlike the socket addresses below, and whatever address was
            // passed in. Only a configuration that was really created is kept for disposal.
            config->configuration_data->host = INADDR_LOOPBACK;
            configs_.push_back(config);
        }
        return config;
    }

    // A listener on a port of 127.0.0.1 the system picks.
    PEndpointRef open_listener(int32_t mode, endpoint_events *events, uint16_t *port)
    {
        PEndpointRef listener = nullptr;
        EXPECT_EQ(ProtocolOpenEndpoint(make_config(mode, "127.0.0.1", 0), record_endpoint_callback, events, &listener,
                      kOpenNone),
            0);
        // On failure the port is left unchanged, so a test has to check the listener before using
        // it.
        if (listener) *port = endpoint_port(listener);
        return listener;
    }

    NMErr open_client(int32_t mode, const std::string &address, int32_t port, endpoint_events *events,
        PEndpointRef *client)
    {
        return ProtocolOpenEndpoint(make_config(mode, address.c_str(), port), record_endpoint_callback, events, client,
            kOpenActive);
    }

    // Idles until the condition holds, at most the given number of idle calls.
    template <typename Condition> bool idle_until(PEndpointRef endpoint, Condition condition, int32_t idles = 5000)
    {
        // The condition is tested before each idle, so one that already holds costs no idle, and
        // the loop stops right after the idle that fulfilled it. Tests that look at the cache size
        // afterwards depend on this. The default of 5000 rounds sleeps for at least one second in
        // all.
        for (int32_t i = 0; i < idles; i++) {
            if (condition()) return true;
            ProtocolIdle(endpoint);
            usleep(200);
        }
        return condition();
    }

    // Owners' records live as long as the fixture: closing what a test left open still calls them back.
    endpoint_events &new_events() { return events_.emplace_back(); }

    std::vector<PConfigRef> configs_;
    // A deque, because adding at its end leaves references to earlier elements valid; a vector
    // could move them while endpoints still hold their addresses as context.
    std::deque<endpoint_events> events_;
};

// Plain sockets for the far side of a test, closed when they go.
struct raw_socket {
    // Copying is deleted because the destructor closes the descriptor, and two owners would close
    // it twice. If socket() fails the value stays negative and nothing is closed.
    int descriptor = -1;
    explicit raw_socket(int type = SOCK_STREAM) : descriptor(socket(AF_INET, type, 0)) {}
    ~raw_socket()
    {
        if (descriptor >= 0) close(descriptor);
    }
    raw_socket(const raw_socket &) = delete;
    raw_socket &operator=(const raw_socket &) = delete;

    bool bind_loopback(uint16_t port = 0)
    {
        sockaddr_in address = loopback_address(port);
        return bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    bool connect_loopback(uint16_t port)
    {
        sockaddr_in address = loopback_address(port);
        return connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    uint16_t port() const
    {
        // Zeroed first, so a failed getsockname gives port 0 and not a leftover value.
        sockaddr_in address = {};
        socklen_t length = sizeof(address);
        getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin_port);
    }
    static sockaddr_in loopback_address(uint16_t port)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        // Address and port both go into the structure in network byte order; port() reverses this
        // with ntohs.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
};

} // namespace vesk::test
