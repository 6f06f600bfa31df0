// net_module_manager_test.cpp: the manager's protocol list, configurations, endpoint checks, accept cache, doomed
// records and the order of its callbacks, over the TCP/IP module on 127.0.0.1.

#include "net/net_module_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "net/net_fixture.h"

using namespace vesk;
using vesk::test::endpoint_events;
using vesk::test::raw_socket;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own, with the layer
// started and ended around each one.
class net_module_manager : public test::net_fixture {};

} // namespace

TEST_F(net_module_manager, indexed_protocols)
{
    // Only index 0 with version 1 succeeds. Index 1 is past the end of the list, versions 0 and 2
    // are both refused, and a negative index is a parameter error and not the end of the list.
    struct row {
        int16_t index;
        int32_t version;
        NMErr expected;
    };
    const row rows[] = {{0, 1, 0}, {1, 1, errNoMoreNetModules}, {0, 2, errBadVersion}, {-1, 1, errParamErr},
        {0, 0, errBadVersion}};
    for (const row &r : rows) {
        // The version is input that the caller fills in; name and type are output, checked only
        // when the call succeeds.
        protocol_identifier protocol = {};
        protocol.version = r.version;
        EXPECT_EQ(GetIndexedProtocol(r.index, &protocol), r.expected) << r.index << " version " << r.version;
        if (r.expected == 0) {
            EXPECT_STREQ(protocol.name, "TCP/IP (Internet)");
            EXPECT_EQ(protocol.type, kTCPIPProtocol);
        }
    }
}

TEST_F(net_module_manager, a_configuration_that_fails_leaves_nothing)
{
    PConfigRef config = nullptr;
    EXPECT_EQ(ProtocolCreateConfig(make_tag("Xnet"), test::NET_TEST_GAME_ID, "g", nullptr, 0, nullptr, &config),
        errModuleNotFound);
    // The caller's pointer must still be null after a failure, so it can't be mistaken for a
    // configuration to dispose of.
    EXPECT_EQ(config, nullptr);
    EXPECT_EQ(get_module_bind_count(make_tag("Xnet")), 0);
    EXPECT_EQ(get_module_bind_count(kTCPIPProtocol), 0);

    // The string has a type token and none of the others, so it is refused. Here the module does
    // exist, and the bind count of 0 below shows that a failed creation holds no bind on it.
    EXPECT_EQ(ProtocolCreateConfig(kTCPIPProtocol, test::NET_TEST_GAME_ID, "g", nullptr, 0, "type=1231971700", &config),
        kNMInvalidConfigErr);
    EXPECT_EQ(config, nullptr);
    EXPECT_EQ(get_module_bind_count(kTCPIPProtocol), 0);

    // A null string is accepted, unlike an incomplete one. The configuration is created directly
    // and not through make_config, because TearDown disposes of those and this test disposes of it
    // itself.
    ASSERT_EQ(ProtocolCreateConfig(kTCPIPProtocol, test::NET_TEST_GAME_ID, "g", nullptr, 0, nullptr, &config), 0);
    EXPECT_EQ(get_module_bind_count(kTCPIPProtocol), 1);
    EXPECT_EQ(ProtocolDisposeConfig(config), 0);
    EXPECT_EQ(get_module_bind_count(kTCPIPProtocol), 0);
    // Disposing of null succeeds, while the string calls in the next test answer null with
    // errBadConfig.
    EXPECT_EQ(ProtocolDisposeConfig(nullptr), 0);
}

TEST_F(net_module_manager, configuration_strings_through_the_manager)
{
    PConfigRef config = make_config(2, "127.0.0.1", 4000);
    ASSERT_NE(config, nullptr);
    int16_t length = 0;
    ASSERT_EQ(ProtocolGetConfigStringLen(config, &length), 0);
    const std::string expected = test::net_config_string(2, "127.0.0.1", 4000);
    // The length leaves out the terminating zero.
    EXPECT_EQ(length, int16_t(expected.size()));

    char string[MAXIMUM_CONFIG_LENGTH];
    EXPECT_EQ(ProtocolGetConfigString(config, string, int16_t(sizeof(string))), 0);
    EXPECT_EQ(std::string(string), expected);
    // A buffer of exactly the reported length has no room for the terminator, so a caller has to
    // allocate length + 1.
    EXPECT_EQ(ProtocolGetConfigString(config, string, length), kNMConfigStringTooSmallErr);
    EXPECT_EQ(ProtocolGetConfigString(nullptr, string, int16_t(sizeof(string))), errBadConfig);
    EXPECT_EQ(ProtocolGetConfigStringLen(nullptr, &length), errBadConfig);
    // The module's pass-through needs an endpoint; a configuration alone never reaches it.
    EXPECT_EQ(ProtocolConfigPassThrough(config, _pass_through_set_debug_proc, nullptr), errParamErr);
    EXPECT_EQ(ProtocolConfigPassThrough(nullptr, _pass_through_set_debug_proc, nullptr), errParamErr);
}

TEST_F(net_module_manager, closed_endpoints_are_refused_without_reaching_the_module)
{
    endpoint_events &listener_events = new_events();
    endpoint_events &closed_events = new_events();
    uint16_t port = 0;
    PEndpointRef listener = open_listener(2, &listener_events, &port);
    // The second open overwrites port, which is why the connection below asks endpoint_port for
    // the first listener's port.
    PEndpointRef closed = open_listener(2, &closed_events, &port);
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(count_endpoints_of_type(kTCPIPProtocol), 2);
    EXPECT_EQ(ProtocolCloseEndpoint(closed, true), 0);
    // The close callback has already arrived when ProtocolCloseEndpoint returns; no idle is needed
    // for it.
    EXPECT_EQ(closed_events.count(kNMCloseComplete), 1);
    EXPECT_EQ(closed->cookie, BAD_COOKIE) << "the record stays readable until it is reused or freed";
    EXPECT_EQ(count_endpoints_of_type(kTCPIPProtocol), 1);

    // A connection waits on the listener: a module idle would report it.
    raw_socket peer;
    // The system completes a TCP connection to a listening socket before it is accepted, so this
    // succeeds without an idle and leaves a request pending.
    ASSERT_TRUE(peer.connect_loopback(test::endpoint_port(listener)));
    EXPECT_EQ(ProtocolIdle(closed), errParamErr);
    EXPECT_EQ(ProtocolCloseEndpoint(closed, true), errParamErr);
    EXPECT_EQ(ProtocolSend(closed, "x", 1, 0), errParamErr);
    EXPECT_EQ(ProtocolIdle(nullptr), errParamErr);
    EXPECT_EQ(ProtocolCloseEndpoint(nullptr, true), errParamErr);
    EXPECT_EQ(ProtocolSend(nullptr, "x", 1, 0), errParamErr);
    // The request is still unreported, so none of the refused calls above ran the module's idle.
    EXPECT_EQ(listener_events.count(kNMConnectRequest), 0);

    // The final step proves the connection really was waiting, without which the count of 0 above
    // would mean nothing. It is rejected because this listener has no accepted_events to give a
    // new endpoint as context.
    listener_events.reject_requests = true;
    EXPECT_TRUE(idle_until(listener, [&] { return listener_events.count(kNMConnectRequest) > 0; }));
    EXPECT_EQ(ProtocolCloseEndpoint(listener, false), 0);
}

TEST_F(net_module_manager, accepting_with_the_cache_emptied_fails_until_the_next_clean_up)
{
    endpoint_events &listener_events = new_events();
    endpoint_events &accepted_events = new_events();
    listener_events.accepted_events = &accepted_events;
    listener_events.empty_cache_before_accept = true;
    uint16_t port = 0;
    PEndpointRef listener = open_listener(2, &listener_events, &port);
    ASSERT_NE(listener, nullptr);
    // Opening the listener leaves the cache full, so the failure below comes from emptying it and
    // not from a cache that was never filled.
    EXPECT_EQ(get_endpoint_cache_size(), MAXIMUM_CACHED_ENDPOINTS);

    raw_socket peer;
    ASSERT_TRUE(peer.connect_loopback(port));
    ASSERT_TRUE(idle_until(listener, [&] { return listener_events.count(kNMConnectRequest) > 0; }));
    EXPECT_EQ(listener_events.accept_result, errNoMem);
    EXPECT_TRUE(listener_events.accepted.empty());
    // Still 0 because idle_until stops before another idle: the refill happens at the start of an
    // idle, and the request arrived later in the same one.
    EXPECT_EQ(get_endpoint_cache_size(), 0);

    // The next idle refills the cache first; the request still waiting is then accepted.
    listener_events.empty_cache_before_accept = false;
    ASSERT_TRUE(idle_until(listener, [&] { return !listener_events.accepted.empty(); }));
    EXPECT_EQ(listener_events.accept_result, 0);
    // The idle filled the cache to its maximum and then the accept took one record. The loop ended
    // before a further idle could replace it.
    EXPECT_EQ(get_endpoint_cache_size(), MAXIMUM_CACHED_ENDPOINTS - 1);
}

TEST_F(net_module_manager, a_failed_accept_leaves_no_endpoint)
{
    endpoint_events &listener_events = new_events();
    endpoint_events &accepted_events = new_events();
    uint16_t port = 0;
    PEndpointRef listener = open_listener(3, &listener_events, &port);
    ASSERT_NE(listener, nullptr);
    int32_t endpoints = count_tcp_endpoints();
    // A null cookie stands for no pending request, so the module refuses the accept after the
    // manager has set out to make an endpoint. Both layers must undo their part: the first count
    // below is the module's, the second the manager's.
    EXPECT_EQ(ProtocolAcceptConnection(listener, nullptr, test::record_endpoint_callback, &accepted_events),
        kNMAcceptFailedErr);
    EXPECT_EQ(count_tcp_endpoints(), endpoints);
    EXPECT_EQ(count_endpoints_of_type(kTCPIPProtocol), 1);
    EXPECT_EQ(get_endpoint_cache_size(), MAXIMUM_CACHED_ENDPOINTS) << "the record went back to the cache";
    // A failed accept is reported by its return value alone; neither the would-be endpoint nor the
    // listener gets a callback.
    EXPECT_TRUE(accepted_events.heard.empty());
    EXPECT_TRUE(listener_events.accepted.empty());
}

TEST_F(net_module_manager, the_listener_hears_of_the_handoff_before_the_new_endpoint_hears_it_was_accepted)
{
    endpoint_events &listener_events = new_events();
    endpoint_events &accepted_events = new_events();
    endpoint_events &client_events = new_events();
    listener_events.accepted_events = &accepted_events;
    uint16_t port = 0;
    PEndpointRef listener = open_listener(3, &listener_events, &port);
    ASSERT_NE(listener, nullptr);
    PEndpointRef client = nullptr;
    // The open returns only when the connection is made, and the listener's callback runs during
    // that wait. The accepted endpoint therefore exists on the next line without any idle in this
    // test.
    ASSERT_EQ(open_client(3, "127.0.0.1", port, &client_events, &client), 0);
    ASSERT_EQ(listener_events.accepted.size(), 1u) << "accepted while the client's open waited";

    PEndpointRef accepted = listener_events.accepted[0];
    const test::recorded_callback *handoff = nullptr;
    for (const test::recorded_callback &c : listener_events.heard) {
        // The pointer refers into the heard vector, so it stays valid only while no further
        // callback is recorded. Nothing between here and its last use calls the protocol layer.
        if (c.code == kNMHandoffComplete) handoff = &c;
    }
    ASSERT_NE(handoff, nullptr);
    EXPECT_EQ(handoff->endpoint, listener);
    EXPECT_EQ(handoff->cookie, accepted);
    ASSERT_FALSE(accepted_events.heard.empty());
    const test::recorded_callback &first = accepted_events.heard[0];
    EXPECT_EQ(first.code, kNMAcceptComplete);
    EXPECT_EQ(first.endpoint, accepted);
    // The two cookies mirror each other: the listener is handed the new endpoint, and the new
    // endpoint is handed its listener.
    EXPECT_EQ(first.cookie, listener);
    // The two callbacks sit in different owners' records, so only the shared sequence number can
    // order them. A listener can thus set up its own state for the endpoint before that endpoint
    // hears anything.
    EXPECT_LT(handoff->sequence, first.sequence);
    EXPECT_EQ(accepted->parent, listener);
    EXPECT_EQ(accepted->cookie, PENDPOINT_COOKIE);
    // The listener, the client and the accepted endpoint.
    EXPECT_EQ(count_endpoints_of_type(kTCPIPProtocol), 3);
}

TEST_F(net_module_manager, endpoints_closed_between_clean_ups_wait_readable_until_the_next_one)
{
    endpoint_events &listener_events = new_events();
    endpoint_events &accepted_events = new_events();
    listener_events.accepted_events = &accepted_events;
    uint16_t port = 0;
    PEndpointRef listener = open_listener(2, &listener_events, &port);
    ASSERT_NE(listener, nullptr);
    // Three more than MAXIMUM_DOOMED_ENDPOINTS, so the closes go past that number with no idle in
    // between; all of them must still be counted and stay readable.
    constexpr int32_t connections = MAXIMUM_DOOMED_ENDPOINTS + 3;
    raw_socket peers[connections];
    for (int32_t i = 0; i < connections; i++) {
        ASSERT_TRUE(peers[i].connect_loopback(port));
        // Connections are accepted one at a time, and the peers stay open until the test ends so
        // that the closes below come from this side.
        ASSERT_TRUE(idle_until(listener, [&] { return int32_t(listener_events.accepted.size()) == i + 1; }));
    }
    // The cache is full again after the last idle, so every record closed now is doomed.
    ProtocolIdle(listener);
    // The last accept took one record, and idle_until returned before it was replaced. Without the
    // extra idle the first record closed would have a place in the cache and the doomed count
    // would be one short.
    ASSERT_EQ(get_endpoint_cache_size(), MAXIMUM_CACHED_ENDPOINTS);
    // Looping over this vector while closing works because close callbacks only add to
    // accepted_events.heard and leave the accepted list alone.
    for (PEndpointRef accepted : listener_events.accepted) EXPECT_EQ(ProtocolCloseEndpoint(accepted, true), 0);
    EXPECT_EQ(get_doomed_endpoint_count(), connections);
    // The closed records may be read only up to the next idle, which cleans them up; after it
    // these pointers must not be used.
    for (PEndpointRef accepted : listener_events.accepted) EXPECT_EQ(accepted->cookie, BAD_COOKIE);
    EXPECT_EQ(accepted_events.count(kNMCloseComplete), connections);

    EXPECT_EQ(ProtocolIdle(listener), 0);
    EXPECT_EQ(get_doomed_endpoint_count(), 0);
    EXPECT_EQ(count_endpoints_of_type(kTCPIPProtocol), 1);
}

TEST_F(net_module_manager, module_information)
{
    endpoint_events &events = new_events();
    uint16_t port = 0;
    PEndpointRef listener = open_listener(2, &events, &port);
    ASSERT_NE(listener, nullptr);
    NMModuleInfo info = {};
    // The caller states the size of its structure, and one byte too few is refused.
    info.size = sizeof(info) - 1;
    EXPECT_EQ(ProtocolGetEndpointInfo(listener, &info), kNMModuleInfoTooSmall);
    info.size = sizeof(info);
    ASSERT_EQ(ProtocolGetEndpointInfo(listener, &info), 0);
    EXPECT_STREQ(info.name, "TCP/IP");
    EXPECT_EQ(info.type, kTCPIPProtocol);
    EXPECT_EQ(info.maxPacketSize, 1500u);
    EXPECT_EQ(info.maxEndpoints, kNMNoEndpointLimit);
    EXPECT_EQ(info.flags, NMUInt32(kNMModuleHasStream | kNMModuleHasDatagram | kNMModuleHasExpedited));
    EXPECT_LT(strlen(info.copyright), size_t(kNMCopyrightLen));
    // An unknown request is answered with an error of its own, while the known one accepts a null
    // argument.
    EXPECT_EQ(ProtocolFunctionPassThrough(listener, make_tag("what"), nullptr), kNMUnknownPassThrough);
    EXPECT_EQ(ProtocolFunctionPassThrough(listener, _pass_through_set_debug_proc, nullptr), 0);
    EXPECT_TRUE(ProtocolIsAlive(listener));
    // This call answers yes or no, so a null endpoint counts as not alive instead of giving an
    // error code.
    EXPECT_FALSE(ProtocolIsAlive(nullptr));
}

// Ignores what happened and only counts calls; the context has to point to an int32_t.
static void count_enumeration_events(void *context, NMEnumerationCommand, NMEnumerationItem *)
{
    ++*static_cast<int32_t *>(context);
}

TEST_F(net_module_manager, enumeration_goes_through_to_the_module)
{
    PConfigRef config = make_config(3, "127.0.0.1", 0);
    ASSERT_NE(config, nullptr);
    int32_t events = 0;
    // The manager returns 0 once the module was called; the module's own answers are its state.
    EXPECT_EQ(ProtocolStartEnumeration(config, count_enumeration_events, &events, true), 0);
    // Enumeration works on the configuration alone; no endpoint is opened in this test.
    EXPECT_TRUE(config->configuration_data->enumerating);
    EXPECT_EQ(events, 1) << "the list is cleared at the start";
    // Calls the module directly, because a second start through the manager would return 0 and
    // hide this answer. The same holds for the second end below.
    EXPECT_EQ(tcp_NMStartEnumeration(config->configuration_data, count_enumeration_events, &events, true),
        kNMAlreadyEnumeratingErr);
    EXPECT_EQ(ProtocolEndEnumeration(config), 0);
    EXPECT_FALSE(config->configuration_data->enumerating);
    EXPECT_EQ(tcp_NMEndEnumeration(config->configuration_data), kNMNotEnumeratingErr);
    // A null configuration is caught by the manager itself, so here its return value does report
    // the error.
    EXPECT_EQ(ProtocolStartEnumeration(nullptr, nullptr, nullptr, true), errParamErr);
    EXPECT_EQ(ProtocolIdleEnumeration(nullptr), errParamErr);
}
