// metaserver_session_test.cpp: the lobby client's session against the tests' own lobby server on loopback: the key
// exchange and login, the rooms, chat, lists, keepalives, deafness, a server that goes and a hostile server.

#include "metaserver/metaserver_lib.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "metaserver/metaserver_login_answers.h"
#include "metaserver/metaserver_packets.h"
#include "net/net_clock.h"
#include "net/net_module_manager.h"
#include "support/log_capture.h"
#include "support/test_lobby_server.h"

namespace vesk {
namespace {

using test::lobby_script;
using test::test_lobby_server;

// One event with its own copy of the data, so that a test can still read it after the handler has
// returned.
struct received_event {
    int16_t event;
    std::vector<uint8_t> data;
};

// Keeps the events in the order they came in, which the flood test relies on. Most tests only ask
// how often a kind came or what its latest data was.
struct event_recorder {
    std::vector<received_event> events;
    size_t count(int16_t event) const
    {
        size_t n = 0;
        for (const auto &e : events) n += e.event == event;
        return n;
    }
    // The pointer leads into the vector, so it is good only until the next event is recorded or
    // the recorder is cleared. Fetch it again after idling the session.
    const received_event *last(int16_t event) const
    {
        // The index is tested before it is lowered, so the loop visits entry 0 and stops without
        // wrapping below zero; with no events it is not entered at all.
        for (size_t i = events.size(); i-- > 0;) {
            if (events[i].event == event) return &events[i];
        }
        return nullptr;
    }
};

// The handler given to every session. The context is the fixture's recorder, and a null pointer or
// a length of 0 or less records an event with empty data.
void record_event(int16_t event, const void *data, int16_t length, void *context)
{
    auto *recorder = static_cast<event_recorder *>(context);
    const auto *bytes = static_cast<const uint8_t *>(data);
    std::vector<uint8_t> copy;
    if (bytes && length > 0) copy.assign(bytes, bytes + length);
    // The message of the day is handed as a text without its length.
    if (bytes && event == _message_of_the_day_message)
        copy.assign(bytes, bytes + strlen(static_cast<const char *>(data)) + 1);
    recorder->events.push_back({event, copy});
}

// Both test clocks share this value, and the fixture does not reset it. A test that depends on the
// time sets it before installing a clock; with read_test_clock it then stands still until the test
// moves it.
uint32_t test_clock_ms;
uint32_t read_test_clock()
{
    return test_clock_ms;
}

constexpr uint32_t LOOPBACK = 0x7F000001;

// Tests name a room by its index in this list and not by its id: index 0 is room 0 and index 1 is
// room 5. The account's 4242 and 9 are the user id and order id the client must report after
// login.
lobby_script two_room_script()
{
    lobby_script script;
    script.accounts.push_back({"ann", "secret", _md5_encryption, 4242, 9});
    script.rooms.push_back({0, 0, 0, -1, false});
    script.rooms.push_back({5, 1, 0, -1, false});
    return script;
}

// The session, the network layer, the clock and the room table are shared by the whole process, so
// each test opens and closes them here. The servers are locals of the tests and are gone before
// TearDown runs.
class metaserver_session : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_net_clock(nullptr);
        ASSERT_TRUE(InitUber());
    }
    void TearDown() override
    {
        // The session is closed while the network layer is still up. The clock is put back because
        // several tests install one that stands still or runs by being read, and later tests would
        // inherit it.
        disconnect_from_metaserver();
        EndUber();
        set_net_clock(nullptr);
        reset_metaserver_lobby_queries();
    }

    metaserver_login_data login_for(const char *user, const char *password)
    {
        metaserver_login_data login = {};
        strlcpy(login.application, METASERVER_APPLICATION_NAME, sizeof(login.application));
        strlcpy(login.user, user, sizeof(login.user));
        strlcpy(login.password, password, sizeof(login.password));
        login.platform_type = _platform_is_linux;
        // The login names no user id of its own; the session must take the real one, 4242 for ann,
        // from the server.
        login.user_id = -1;
        const char player_data[] = "player ann";
        memcpy(login.player_data, player_data, sizeof(player_data));
        // The size counts the terminator, 11 bytes for \"player ann\", so the room server's copy
        // can be checked as a C string.
        login.player_data_size = int16_t(sizeof(player_data));
        return login;
    }

    // Idles the session until the condition holds; the pass count bounds it, the short pause lets the server's
    // thread answer.
    template <typename Condition> bool idle_until(Condition condition, int32_t passes = 20000)
    {
        // The condition is tested before each pass, so one that already holds costs nothing. At
        // 200 microseconds a pass, 20000 passes allow at least four seconds before the wait is
        // given up.
        for (int32_t pass = 0; pass < passes; ++pass) {
            if (condition()) return true;
            idle_metaserver();
            usleep(200);
        }
        // The last pass may have been the one that brought the answer, so the condition is tested
        // once more after it.
        return condition();
    }

    // The same loop for conditions on the server's side: the client must go on idling meanwhile,
    // as what the server is to see may still depend on the client's next pass.
    template <typename Condition> bool server_until(Condition condition) { return idle_until(condition); }

    // Logged in to the login server, its room list received.
    bool log_in(test_lobby_server &server, const char *user = "ann", const char *password = "secret")
    {
        metaserver_login_data login = login_for(user, password);
        if (!start_metaserver_connection(server.login_host().c_str(), record_event, &login, &recorder_)) return false;
        // A refusal ends the wait as well as the room list does, so true means only that the
        // server answered. A test with a wrong password relies on this and checks the events
        // itself.
        return idle_until([&] {
            return recorder_.count(_room_list_message) > 0 || recorder_.count(_connection_refused_bad_user_or_password);
        });
    }

    bool enter_room(test_lobby_server &server, size_t room) { return change_to_room(LOOPBACK, server.room_port(room)); }

    // The session holds a pointer to this recorder from the start of the connection. Clearing it
    // by assignment keeps its address, so a session may go on recording into it.
    event_recorder recorder_;
};

TEST_F(metaserver_session, logs_in_with_a_digest_answer_and_enters_a_room)
{
    test_lobby_server server(two_room_script());
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(log_in(server));
    EXPECT_EQ(recorder_.count(_connection_refused_bad_user_or_password), 0u);
    EXPECT_EQ(get_metaserver_user_id(), 4242);
    EXPECT_EQ(get_metaserver_order_id(), 9);

    // The room list reached the handler whole and in host order.
    const received_event *list = recorder_.last(_room_list_message);
    ASSERT_NE(list, nullptr);
    int16_t players, room_id, games, type;
    uint32_t host;
    uint16_t port;
    word flags;
    // Index 1 is the second entry of the list, which carries room id 5 and the port of the server
    // at that same index.
    ASSERT_TRUE(get_indexed_room_data_from_packet(list->data.data(), 1, &players, &host, &port, &room_id, &games, &type,
        &flags));
    EXPECT_EQ(room_id, 5);
    EXPECT_EQ(host, LOOPBACK);
    EXPECT_EQ(port, server.room_port(1));

    ASSERT_TRUE(enter_room(server, 1));
    EXPECT_EQ(recorder_.count(_connection_established), 1u);
    // The room may welcome the player before the player data that followed the token reaches it.
    ASSERT_TRUE(server_until([&] { return server.count_packets(_set_player_data_packet) == 1; }));

    // The login server saw a clear key, then only wrapped packets: the login and the digest answer.
    std::vector<test::lobby_packet_record> login_packets, room_packets;
    // Server 0 is the login server; packets of any other server go to the room's list. Each list
    // keeps the order of arrival, which the checks by index need.
    for (const auto &record : server.packets()) (record.server == 0 ? login_packets : room_packets).push_back(record);
    ASSERT_GE(login_packets.size(), 3u);
    EXPECT_EQ(login_packets[0].type, _session_key_packet);
    EXPECT_FALSE(login_packets[0].wrapped);
    EXPECT_EQ(login_packets[1].type, _login_packet);
    EXPECT_EQ(login_packets[2].type, _password_response_packet);
    // The first packet is skipped because it carries the key and so cannot be wrapped with it;
    // every one after it must be.
    for (size_t i = 1; i < login_packets.size(); ++i) EXPECT_TRUE(login_packets[i].wrapped) << i;
    // The room server: a clear key again, then the token with the name and the player data, wrapped.
    ASSERT_GE(room_packets.size(), 3u);
    EXPECT_EQ(room_packets[0].type, _session_key_packet);
    EXPECT_FALSE(room_packets[0].wrapped);
    EXPECT_EQ(room_packets[1].type, _room_login_packet);
    EXPECT_TRUE(room_packets[1].wrapped);
    const std::vector<uint8_t> token = server.token();
    // The body is the token followed by \"ann\" and its terminator, hence the 4 bytes more. The
    // size is asserted first, as the next two checks read that far.
    ASSERT_GE(room_packets[1].body.size(), token.size() + 4);
    EXPECT_TRUE(std::equal(token.begin(), token.end(), room_packets[1].body.begin()));
    EXPECT_STREQ(reinterpret_cast<const char *>(room_packets[1].body.data() + token.size()), "ann");
    EXPECT_EQ(room_packets[2].type, _set_player_data_packet);
    EXPECT_STREQ(reinterpret_cast<const char *>(room_packets[2].body.data()), "player ann");
    // The login connection was closed on the way.
    EXPECT_TRUE(server_until([&] { return server.open_connections(0) == 0; }));
}

TEST_F(metaserver_session, a_wrong_password_or_a_weak_form_is_refused_and_the_password_never_logged)
{
    lobby_script script = two_room_script();
    script.accounts.push_back({"bob", "hunter2", _plaintext_encryption, 7, 0});
    test_lobby_server server(script);
    // The capture covers both logins, so the searches at the end see whatever either of them
    // logged.
    test::log_capture log;

    // The login helper returns true here because the refusal ended its wait; the two counts below
    // tell that it failed.
    ASSERT_TRUE(log_in(server, "ann", "wrong"));
    EXPECT_EQ(recorder_.count(_connection_refused_bad_user_or_password), 1u);
    EXPECT_EQ(recorder_.count(_room_list_message), 0u);
    disconnect_from_metaserver();

    // Form 0 would send the password as it is: the client refuses and the session ends as not supported.
    recorder_ = {};
    metaserver_login_data login = login_for("bob", "hunter2");
    ASSERT_TRUE(start_metaserver_connection(server.login_host().c_str(), record_event, &login, &recorder_));
    EXPECT_TRUE(idle_until([&] { return recorder_.count(_connection_refused_metaserver_not_supported) > 0; }));
    EXPECT_TRUE(idle_until([&] { return recorder_.count(_connection_closed_by_metaserver) > 0; }));
    // The count runs over both sessions. Ann's digest went out and was found wrong, while for bob
    // no answer was sent at all.
    EXPECT_EQ(server.count_packets(_password_response_packet), 1u) << "only ann's wrong answer";
    EXPECT_NE(log.text().find("Refusing to send the lobby password in form 0."), std::string::npos);
    EXPECT_EQ(log.text().find("hunter2"), std::string::npos);
    // The word is ann's password in this test, so any log line that happens to contain \"wrong\"
    // during these logins would fail it too.
    EXPECT_EQ(log.text().find("wrong"), std::string::npos);
}

TEST_F(metaserver_session, refusing_rooms_end_the_wait_and_no_token_keeps_the_connection)
{
    lobby_script script = two_room_script();
    script.rooms[0].refusal_code = _room_full_msg;
    script.rooms[1].refusal_code = _metaserver_account_locked_msg;
    test_lobby_server server(script);

    // Before any token the room change is refused and the login connection stays.
    metaserver_login_data login = login_for("ann", "secret");
    ASSERT_TRUE(start_metaserver_connection(server.login_host().c_str(), record_event, &login, &recorder_));
    // The login has only been started and no idle pass has run, so the client can hold no token
    // yet. The refusal must leave the connection open, or the room list awaited next would never
    // come.
    EXPECT_FALSE(change_to_room(LOOPBACK, server.room_port(0)));
    EXPECT_TRUE(metaserver_session_connected());
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_room_list_message) > 0; }));

    // A full room answers at once: the wait ends on the refusal, far within its limit of the clock.
    set_net_clock(read_test_clock);
    // This clock stands still, so a wait that overlooked the refusal could not end by its time
    // limit either.
    EXPECT_FALSE(enter_room(server, 0));
    EXPECT_EQ(recorder_.count(_connection_refused_room_full), 1u);
    // There is no new login between the two attempts: a room's refusal leaves the client able to
    // ask another room.
    EXPECT_FALSE(enter_room(server, 1));
    EXPECT_EQ(recorder_.count(_connection_refused_account_locked), 1u);
    EXPECT_EQ(recorder_.count(_connection_established), 0u);
}

// A clock that moves on by a millisecond each time it is read: a wait that reads it ends by its limit.
uint32_t read_running_clock()
{
    return ++test_clock_ms;
}

TEST_F(metaserver_session, a_room_on_the_login_servers_host_is_entered_and_a_silent_one_times_out)
{
    lobby_script script = two_room_script();
    script.rooms[0].name_login_host = true;
    script.rooms[1].silent = true;
    test_lobby_server server(script);
    ASSERT_TRUE(log_in(server));
    int16_t players, room_id, games, type;
    // The host starts as loopback, so finding 0 afterwards shows that the list entry really wrote
    // it.
    uint32_t host = LOOPBACK;
    uint16_t port = 0;
    word flags;
    ASSERT_TRUE(get_indexed_room_data_from_packet(recorder_.last(_room_list_message)->data.data(), 0, &players, &host,
        &port, &room_id, &games, &type, &flags));
    EXPECT_EQ(host, 0u);
    // Host 0 is the login server's host on the room's own port.
    EXPECT_TRUE(change_to_room(host, port));
    EXPECT_EQ(server.count_packets(_room_login_packet), 1u);

    // A room server that never answers: the wait ends once 4999 ms of the clock have passed.
    test_clock_ms = 0;
    set_net_clock(read_running_clock);
    EXPECT_FALSE(change_to_room(LOOPBACK, server.room_port(1)));
    EXPECT_GT(test_clock_ms, ROOM_CHANGE_WAIT_TICKS);
    // The change may wait twice, for the key and for the room's answer, each up to the limit.
    // Three limits therefore leave slack for the reads in between and still catch a third wait.
    EXPECT_LT(test_clock_ms, 3 * ROOM_CHANGE_WAIT_TICKS) << "one wait for the key, one for the room";
    EXPECT_TRUE(server_until([&] { return server.count_packets(_room_login_packet) == 2; }))
        << "the key came and the room's own wait ran out";
    // The one welcome is from the first room; the silent room must not add another.
    EXPECT_EQ(recorder_.count(_connection_established), 1u);
}

TEST_F(metaserver_session, changing_rooms_tries_the_next_and_drops_each_refusing_room)
{
    lobby_script script = two_room_script();
    script.rooms[0].refusal_code = _room_full_msg;
    test_lobby_server server(script);
    ASSERT_TRUE(log_in(server));
    const received_event *list = recorder_.last(_room_list_message);
    ASSERT_NE(list, nullptr);
    reset_metaserver_rooms_for_tests();
    // The handler here only records events and does not fill the room table, so the test copies
    // both entries from the received list into it.
    for (int32_t index = 0; index < 2; ++index) {
        int16_t players, room_id, games, type;
        uint32_t host;
        uint16_t port;
        word flags;
        ASSERT_TRUE(get_indexed_room_data_from_packet(list->data.data(), index, &players, &host, &port, &room_id,
            &games, &type, &flags));
        metaserver_room_entry entry = {};
        entry.host = host;
        entry.port = port;
        entry.room_type = type;
        set_metaserver_room_entry(room_id, &entry);
    }
    // Room 0 is asked for, refuses as full and is deleted; the search then goes forward to room 5,
    // which takes the player.
    EXPECT_EQ(change_metaserver_room(nullptr, 0, 0, true), 5);
    EXPECT_EQ(metaserver_room_count(), 1) << "the full room was dropped";
    EXPECT_EQ(recorder_.count(_connection_established), 1u);
}

TEST_F(metaserver_session, every_room_refusing_leaves_no_room)
{
    lobby_script script = two_room_script();
    script.rooms[0].refusal_code = _room_full_msg;
    script.rooms[1].refusal_code = _account_already_logged_in;
    test_lobby_server server(script);
    ASSERT_TRUE(log_in(server));
    reset_metaserver_rooms_for_tests();
    for (size_t room = 0; room < 2; ++room) {
        metaserver_room_entry entry = {};
        entry.host = LOOPBACK;
        // These entries are made from the script and the server's ports instead of the received
        // list, since only the refusals matter here.
        entry.port = server.room_port(room);
        set_metaserver_room_entry(script.rooms[room].room_id, &entry);
    }
    // The change starts at 5, drops it, wraps round to 0 and drops that too. Each refusal is
    // counted exactly once below, so no room was asked twice.
    EXPECT_EQ(change_metaserver_room(nullptr, 0, 5, true), NONE);
    EXPECT_EQ(metaserver_room_count(), 0);
    EXPECT_EQ(recorder_.count(_connection_refused_room_full), 1u);
    EXPECT_EQ(recorder_.count(_connection_refused_already_logged_in), 1u);
}

TEST_F(metaserver_session, chat_lists_keepalives_and_deafness_in_a_room)
{
    test_lobby_server server(two_room_script());
    ASSERT_TRUE(log_in(server));
    ASSERT_TRUE(enter_room(server, 0));
    ASSERT_TRUE(server_until([&] { return server.open_connections(1) == 1; }));

    // A chat line out is relayed back by the room; one in from the room reaches the handler as sent.
    const char line[] = "hello room";
    // The length includes the terminator, which is relayed with the line and lets the echo be
    // compared as a C string.
    room_broadcast_data(line, int16_t(sizeof(line)));
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_broadcast_message) == 1; }));
    EXPECT_STREQ(reinterpret_cast<const char *>(recorder_.last(_broadcast_message)->data.data()), line);
    const std::string other = "from another player";
    server.send_packet(1, _room_broadcast_packet, std::vector<uint8_t>(other.begin(), other.end() + 1));
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_broadcast_message) == 2; }));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(recorder_.last(_broadcast_message)->data.data())), other);

    // A player list update with one entry and its data.
    metaserver_player_aux_data aux = {};
    aux.verb = _add_player_verb;
    aux.player_id = 77;
    aux.room_id = 0;
    // Six bytes are \"carla\" and its terminator. The data follows its fixed record directly, so
    // this length is what tells a reader where the entry ends.
    aux.player_data_length = 6;
    std::vector<uint8_t> entry(sizeof(aux) + 6);
    memcpy(entry.data(), &aux, sizeof(aux));
    memcpy(entry.data() + sizeof(aux), "carla", 6);
    server.send_packet(1, _player_list_packet, entry);
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_player_list_message) == 1; }));
    metaserver_player_aux_data read_aux;
    int32_t data_length = 0;
    // The returned pointer leads into the recorder's copy of the packet, so it is used before
    // anything more is recorded.
    const byte *data = get_indexed_player_data_from_packet(recorder_.last(_player_list_message)->data.data(), 0,
        &read_aux, &data_length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(read_aux.player_id, 77u);
    EXPECT_EQ(data_length, 6);
    EXPECT_STREQ(reinterpret_cast<const char *>(data), "carla");

    // The server's keepalive is answered at once.
    const size_t keepalives = server.count_packets(_keepalive_packet);
    server.send_packet(1, _keepalive_packet, {});
    ASSERT_TRUE(idle_until([&] { return server.count_packets(_keepalive_packet) == keepalives + 1; }));

    // Silence: nothing before 180 s of the clock, one keepalive after, and none again until the next 180 s.
    test_clock_ms = 1000;
    set_net_clock(read_test_clock);
    // Any packet sent restarts the silence, so this line sets its beginning at 1000 on the test
    // clock.
    room_broadcast_data(line, int16_t(sizeof(line)));
    // At exactly the limit nothing is due yet; one millisecond later the first call sends. That
    // keepalive restarts the silence itself, so the second call at the same time sends nothing.
    test_clock_ms += TICKS_BEFORE_SENDING_KEEPALIVE;
    send_keepalive_to_metaserver();
    test_clock_ms += 1;
    send_keepalive_to_metaserver();
    send_keepalive_to_metaserver();
    ASSERT_TRUE(idle_until([&] { return server.count_packets(_keepalive_packet) == keepalives + 2; }));
    EXPECT_EQ(server.count_packets(_keepalive_packet), keepalives + 2);

    // Listening again drops what is still queued: the room's welcome ends its pass, so the chat line that came in
    // the same chunk is left in the queue.
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_broadcast_message) == 3; })) << "the relayed line";
    set_player_deafness(true);
    // Entering the room has already raised this event, so the wait below looks for one more than
    // there were.
    const size_t established = recorder_.count(_connection_established);
    const std::vector<test_lobby_server::lobby_packet> welcome_and_line =
        {{_server_message_packet, test::server_message_body(_login_successful_msg, "again")},
            {_room_broadcast_packet, std::vector<uint8_t>(other.begin(), other.end() + 1)}};
    server.send_packets(1, welcome_and_line);
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_connection_established) == established + 1; }));
    EXPECT_EQ(recorder_.count(_broadcast_message), 3u);
    set_player_deafness(false);
    // Fifty more passes give a line still in the queue the chance to appear; without them the
    // unchanged count would say nothing.
    for (int i = 0; i < 50; ++i) idle_metaserver();
    EXPECT_EQ(recorder_.count(_broadcast_message), 3u) << "the stale chat line was dropped";
    // One mode packet was sent for going deaf and one for listening again.
    ASSERT_TRUE(server_until([&] { return server.count_packets(_set_player_mode_packet) == 2; }));
    // While listening, the same pair reaches the handler whole.
    server.send_packets(1, welcome_and_line);
    EXPECT_TRUE(idle_until([&] { return recorder_.count(_broadcast_message) == 4; }));
}

TEST_F(metaserver_session, server_messages_become_their_events)
{
    test_lobby_server server(two_room_script());
    ASSERT_TRUE(log_in(server));
    ASSERT_TRUE(enter_room(server, 0));
    struct row {
        int32_t code;
        int16_t event;
    };
    // Codes 6 and 12 give the same event, and code 4 stands for those without an event of their
    // own, whose text is handed on.
    const row rows[] = {{1, _connection_refused_game_not_allowed}, {2, _connection_refused_bad_version},
        {3, _connection_refused_bad_user_or_password}, {6, _connection_refused_already_logged_in},
        {12, _connection_refused_already_logged_in}, {13, _connection_refused_room_full},
        {14, _connection_refused_account_locked}, {15, _connection_refused_metaserver_not_supported},
        {4, _unknown_text_message}};
    for (const row &r : rows) {
        // The count is taken for each row, because two rows raise the same event and a fixed
        // number would fit only one of them.
        const size_t before = recorder_.count(r.event);
        server.send_packet(1, _server_message_packet, test::server_message_body(r.code, "the text"));
        EXPECT_TRUE(idle_until([&] { return recorder_.count(r.event) == before + 1; })) << r.code;
    }
    // The recorded bytes are compared whole, so the event's length covers the eight characters
    // alone and no terminator.
    EXPECT_EQ(std::string(recorder_.last(_unknown_text_message)->data.begin(),
                  recorder_.last(_unknown_text_message)->data.end()),
        "the text");
}

TEST_F(metaserver_session, a_room_that_dies_is_reported_once_and_a_closed_login_server_as_closed)
{
    test_lobby_server server(two_room_script());
    ASSERT_TRUE(log_in(server));
    ASSERT_TRUE(enter_room(server, 0));
    ASSERT_TRUE(server_until([&] { return server.open_connections(1) == 1; }));
    server.close_connections(1);
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_metaserver_room_went_down) > 0; }));
    // Further passes on a dead connection must not report it again. Losing a room raises two
    // events, one for the room and one for the closed connection.
    for (int i = 0; i < 20; ++i) idle_metaserver();
    EXPECT_EQ(recorder_.count(_metaserver_room_went_down), 1u);
    EXPECT_GT(recorder_.count(_connection_closed_by_metaserver), 0u);
    EXPECT_FALSE(metaserver_session_connected());

    disconnect_from_metaserver();
    recorder_ = {};
    metaserver_login_data login = login_for("ann", "secret");
    ASSERT_TRUE(start_metaserver_connection(server.login_host().c_str(), record_event, &login, &recorder_));
    // The connection must be open at the server before it can be closed from there. The client has
    // idled only as long as that took.
    ASSERT_TRUE(server_until([&] { return server.open_connections(0) == 1; }));
    server.close_connections(0);
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_connection_closed_by_metaserver) > 0; }));
    // The recorder was cleared after the first session, so this count belongs to the login
    // server's end alone, which must not be reported as a room's.
    EXPECT_EQ(recorder_.count(_metaserver_room_went_down), 0u);
}

// Eight bytes with the type and the length high byte first. A length of 16384 is written 00 00 40
// 00 and -1 as four FF bytes; 7 is one less than the header itself takes.
std::vector<uint8_t> raw_header(int16_t type, int32_t length)
{
    return {0xDE, 0xAD, uint8_t(uint16_t(type) >> 8), uint8_t(type), uint8_t(length >> 24), uint8_t(length >> 16),
        uint8_t(length >> 8), uint8_t(length)};
}

std::vector<uint8_t> big_endian_long(int32_t value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// A hostile server once the session is keyed: lengths that cannot frame a packet close the connection; bodies that
// lie about themselves are dropped whole (or, for the member count, converted only inside the packet); every idle
// pass ends, and a packet after a dropped one is still read.
TEST_F(metaserver_session, a_hostile_server_is_dropped_or_closed_never_read_past)
{
    // The entry is zero but for its data length. Read high byte first as a signed 16-bit number,
    // FF F0 is -16, which would put the end of the data before its start.
    std::vector<uint8_t> negative_entry(sizeof(metaserver_player_aux_data), 0);
    negative_entry[offsetof(metaserver_player_aux_data, player_data_length)] = 0xFF;
    negative_entry[offsetof(metaserver_player_aux_data, player_data_length) + 1] = 0xF0;
    std::vector<uint8_t> huge_count = big_endian_long(0x7FFFFFFF);
    // The count claims 2147483647 members, while the body has room for two after its four count
    // bytes.
    huge_count.resize(4 + 2 * sizeof(order_member));
    const std::vector<uint8_t> no_end = {0, 0, 0, 99, 'a', 'b', 'c'};
    struct row {
        const char *what;
        std::vector<uint8_t> raw; // sent as it is, header included
        int16_t type;             // otherwise: this kind with this body, wrapped
        std::vector<uint8_t> body;
        int16_t event; // the event the body would raise
        size_t raised; // how often it may be raised: 0 when dropped
        bool closes;
    };
    const row rows[] = {
        {"length 0", raw_header(_keepalive_packet, 0), 0, {}, NONE, 0, true},
        {"length 7", raw_header(_keepalive_packet, 7), 0, {}, NONE, 0, true},
        {"length 16384", raw_header(_keepalive_packet, 16384), 0, {}, NONE, 0, true},
        {"length -1", raw_header(_keepalive_packet, -1), 0, {}, NONE, 0, true},
        {"member count 2^31 - 1", {}, _update_order_member_list_packet, huge_count, _update_order_member_list_message,
            1, false},
        {"negative data length", {}, _player_list_packet, negative_entry, _player_list_message, 0, false},
        {"100-byte player info", {}, _player_info_packet, std::vector<uint8_t>(100, 0x33), _player_info_message, 0,
            false},
        {"text without end", {}, _server_message_packet, no_end, _unknown_text_message, 0, false},
        {"kind 300", {}, 300, {1, 2, 3, 4}, NONE, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row has a new server and a new session, as some rows end theirs and a count from
        // one row must not pass for the next.
        test_lobby_server server(two_room_script());
        recorder_ = {};
        metaserver_login_data login = login_for("ann", "secret");
        ASSERT_TRUE(start_metaserver_connection(server.login_host().c_str(), record_event, &login, &recorder_));
        // The login record goes out once the client holds the key.
        ASSERT_TRUE(idle_until([&] { return server.count_packets(_login_packet) == 1; }));
        if (!r.raw.empty()) {
            server.send_raw(0, r.raw);
        } else {
            server.send_wire_body(0, r.type, r.body);
        }
        // A good packet follows each bad one as a marker. Packets are read in order, so once it
        // arrives the bad one has been dealt with and its event count is final; where the
        // connection closes, it must never arrive.
        server.send_packet(0, _message_of_the_day_packet, {'h', 'i', 0});
        if (r.closes) {
            EXPECT_TRUE(idle_until([&] { return recorder_.count(_connection_closed_by_metaserver) > 0; }));
            EXPECT_EQ(recorder_.count(_message_of_the_day_message), 0u);
            // The client must also have closed its own side, which the server sees as no open
            // connection.
            EXPECT_TRUE(server_until([&] { return server.open_connections(0) == 0; }));
        } else {
            EXPECT_TRUE(idle_until([&] { return recorder_.count(_message_of_the_day_message) == 1; }));
            // Kind 300 has no event to count; for it the marker's arrival is the whole check.
            if (r.event != NONE) {
                EXPECT_EQ(recorder_.count(r.event), r.raised);
            }
            EXPECT_EQ(recorder_.count(_connection_closed_by_metaserver), 0u);
        }
        // The session is closed before the row's server goes out of scope, so that the server's
        // end is not taken for an event of this session.
        disconnect_from_metaserver();
    }
}

TEST_F(metaserver_session, a_packet_failing_its_check_is_dropped_and_the_next_read)
{
    test_lobby_server server(two_room_script());
    ASSERT_TRUE(log_in(server));
    ASSERT_TRUE(enter_room(server, 0));
    const size_t before = recorder_.count(_message_of_the_day_message);
    server.send_bad_wrap(1, _message_of_the_day_packet);
    server.send_packet(1, _message_of_the_day_packet, {'o', 'k', 0});
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_message_of_the_day_message) == before + 1; }));
    // The good packet has already come, so these passes are for the bad one: the count must not
    // rise late.
    for (int i = 0; i < 20; ++i) idle_metaserver();
    EXPECT_EQ(recorder_.count(_message_of_the_day_message), before + 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(recorder_.last(_message_of_the_day_message)->data.data()), "ok");
}

// More than the queue holds arrives at once: nothing is lost, the rest waits in the socket for later passes.
TEST_F(metaserver_session, a_flood_larger_than_the_queue_arrives_whole)
{
    test_lobby_server server(two_room_script());
    ASSERT_TRUE(log_in(server));
    ASSERT_TRUE(enter_room(server, 0));
    std::vector<uint8_t> body(3000, 'x');
    body.back() = 0;
    constexpr int count = 20; // about 60 KB against a queue of 16 KB
    for (int i = 0; i < count; ++i) {
        // The first byte numbers the packets from 'a' to 't', so a lost, repeated or reordered one
        // shows in the check below.
        body[0] = uint8_t('a' + i);
        server.send_packet(1, _room_broadcast_packet, body);
    }
    ASSERT_TRUE(idle_until([&] { return recorder_.count(_broadcast_message) == count; }));
    // Here i runs over all the events and k only over the broadcasts, so other events in between
    // do not shift the expected letters.
    for (int i = 0, k = 0; i < int(recorder_.events.size()); ++i) {
        if (recorder_.events[size_t(i)].event != _broadcast_message) continue;
        EXPECT_EQ(recorder_.events[size_t(i)].data.size(), body.size());
        EXPECT_EQ(recorder_.events[size_t(i)].data[0], uint8_t('a' + k++));
    }
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// Each sender checks its guard: a game's packets go only once a game is listed, the film stream only while the
// started game streams, and each step below is what the room server counts.
TEST_F(metaserver_session, the_senders_send_only_when_their_guard_holds)
{
    test_lobby_server server(two_room_script());
    ASSERT_TRUE(log_in(server));
    ASSERT_TRUE(enter_room(server, 0));
    const byte game_data[] = {1, 2, 3, 4};
    const byte command[] = {9, 9};
    struct step {
        const char *what;
        std::function<void()> act;
        int16_t type;
        size_t expected; // the room server's count of that kind after the step
    };
    // The steps build on each other and the counts add up, so their order matters. Listing and
    // changing a game use the same packet kind, hence 1 and then 2; a step whose guard fails
    // leaves the count as it was, as removing the game a second time does.
    const step steps[] = {
        {"change before any game", [&] { change_game_data(7000, 0, game_data, 4); }, _create_game_packet, 0},
        {"remove before any game", [] { remove_game_from_room_list(); }, _remove_game_packet, 0},
        {"start before any game", [] { send_start_game_to_metaserver(600, true); }, _start_game_packet, 0},
        {"stream before any game", [&] { send_recording_stream_command_to_metaserver(command, 2); },
            _recording_stream_command_packet, 0},
        {"list a game", [&] { add_game_to_room_list(7000, 0, game_data, 4); }, _create_game_packet, 1},
        {"change it", [&] { change_game_data(7000, 0, game_data, 4); }, _create_game_packet, 2},
        {"start without the stream", [] { send_start_game_to_metaserver(600, false); }, _start_game_packet, 1},
        {"no stream when not streaming", [&] { send_recording_stream_command_to_metaserver(command, 2); },
            _recording_stream_command_packet, 0},
        {"start streaming", [] { send_start_game_to_metaserver(600, true); }, _start_game_packet, 2},
        {"a streamed command", [&] { send_recording_stream_command_to_metaserver(command, 2); },
            _recording_stream_command_packet, 1},
        {"the stream's end", [] { send_recording_stream_end_to_metaserver(1234); }, _recording_stream_end_packet, 1},
        {"reset the scoring", [] { reset_metaserver_game_scoring(); }, _reset_game_packet, 1},
        {"remove the game", [] { remove_game_from_room_list(); }, _remove_game_packet, 1},
        {"remove it again", [] { remove_game_from_room_list(); }, _remove_game_packet, 1},
        {"versions", [] { send_version_data_to_metaserver(3); }, _version_control_packet, 1},
        {"a full update", [] { request_full_update_from_metaserver(); }, _request_full_update_packet, 1},
    };
    for (const step &s : steps) {
        s.act();
        // The keepalive's answer marks that everything sent before it has arrived.
        const size_t keepalives = server.count_packets(_keepalive_packet);
        // A step that should send nothing has no packet to wait for. The client's keepalive answer
        // follows the step's packets on the same connection, so once it is counted a missing
        // packet is known to be missing.
        server.send_packet(1, _keepalive_packet, {});
        ASSERT_TRUE(idle_until([&] { return server.count_packets(_keepalive_packet) == keepalives + 1; })) << s.what;
        EXPECT_EQ(server.count_packets(s.type), s.expected) << s.what;
    }
    // The version record names this platform, version and build.
    for (const auto &record : server.packets()) {
        if (record.type != _version_control_packet) continue;
        int32_t fields[4];
        // The size is asserted before the copy, which would otherwise read past a shorter body.
        // The third field is the number given to the sender, 3.
        ASSERT_EQ(record.body.size(), sizeof(fields));
        memcpy(fields, record.body.data(), sizeof(fields));
        EXPECT_EQ(fields[0], _platform_is_linux);
        EXPECT_EQ(fields[1], METASERVER_APPLICATION_VERSION);
        EXPECT_EQ(fields[2], 3);
        EXPECT_EQ(fields[3], METASERVER_BUILD_NUMBER);
    }
}

TEST(metaserver_accessors, the_order_list_is_clamped_and_the_buddy_status_found_in_entry_order)
{
    order_member members[60];
    for (int i = 0; i < 60; ++i) members[i] = {uint32_t(100 + i), true};
    struct row {
        int16_t count;
        int16_t kept;
    };
    // A count below 0 is kept as 0 and one above 50 as 50, so of the sixty members offered the
    // last ten are left out.
    for (const row &r : {row{-3, 0}, row{0, 0}, row{7, 7}, row{50, 50}, row{60, 50}}) {
        // The list is filled to its limit first, so entries a shorter list failed to clear would
        // show. After a count of 7 the ids are 100 to 106 and the other 43 are 0.
        set_player_order_list(50, members); // what was there before
        set_player_order_list(r.count, members);
        int16_t count = -1;
        const order_member *list = get_order_member_list(&count);
        EXPECT_EQ(count, r.kept) << r.count;
        for (int i = 0; i < 50; ++i) EXPECT_EQ(list[i].player_id, i < r.kept ? uint32_t(100 + i) : 0u) << r.count;
    }

    buddy_entry buddies[MAXIMUM_BUDDIES] = {};
    // Id 55 is entered twice with different states, so the answer shows which entry wins. Id 57 is
    // in no entry and must come back as INACTIVE.
    buddies[2] = {55, ACTIVE, {}};
    buddies[5] = {55, OFFLINE, {}};
    buddies[6] = {56, UNACKNOWLEDGED, {}};
    set_player_buddy_list(buddies);
    EXPECT_EQ(get_player_buddy_status(55), ACTIVE) << "the first entry with the id";
    EXPECT_EQ(get_player_buddy_status(56), UNACKNOWLEDGED);
    EXPECT_EQ(get_player_buddy_status(57), INACTIVE);
    buddy_entry read_back[MAXIMUM_BUDDIES];
    get_player_buddy_list(read_back);
    EXPECT_EQ(memcmp(read_back, buddies, sizeof(buddies)), 0);
    // This test has no fixture to clean up after it, and the buddy list is shared by the process,
    // so it is emptied here.
    memset(buddies, 0, sizeof(buddies));
    set_player_buddy_list(buddies);

    char text[16];
    // The address is written from its high byte down: 7F, 0A, 14 and 1E are 127, 10, 20 and 30.
    // Sixteen characters hold the longest such text, 15 and a terminator.
    InetNToA(0x7F0A141E, text);
    EXPECT_STREQ(text, "127.10.20.30");
}

} // namespace
} // namespace vesk
