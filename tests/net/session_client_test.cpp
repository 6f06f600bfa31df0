// session_client_test.cpp: the library joining a raw loopback host: the progress display over a silent host's 15
// seconds, cancelling, a refusal that leaves the session usable, and a join whose answer arrives with more behind it.

#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include <functional>

#include "net/session_fixture.h"

using namespace vesk;
using namespace vesk::test;

namespace {

struct progress_call {
    int16_t verb;
    int32_t value;
};

// State the two plain callbacks below share with the running test. Neither takes a user-data
// parameter, so they reach it through the global pointer that follows.
struct client_world {
    std::vector<progress_call> calls;
    bool cancel_on_idle = false;
    std::function<void()> on_open; // what the raw host does once the display opens
    // Milliseconds added by each read of the clock: a wait of 15000 passes in about 1500 reads,
    // with no need to wait in real time.
    uint32_t clock_step = 10;
};
// Set in SetUp and null again after TearDown. The clock copes with null, but record_progress
// dereferences it unchecked, so it has to be set before a join.
client_world *world = nullptr;

uint32_t stepping_test_clock()
{
    // Adds the step first and returns the moved time. Without a world the clock stands still.
    return test_clock_now() += world ? world->clock_step : 0;
}

// Runs while join_game is still at work, so the raw host's part hangs on it: the test body cannot
// act until the join returns. Returning true, here just for the idle verb, cancels the join.
bool record_progress(int16_t verb, const char *, int32_t value)
{
    world->calls.push_back({verb, value});
    if (verb == _progress_open && world->on_open) world->on_open();
    return verb == _progress_idle && world->cancel_on_idle;
}

class session_client : public net_fixture {
protected:
    void SetUp() override
    {
        net_fixture::SetUp();
        world = &world_;
        set_net_clock(stepping_test_clock);
        heard_messages().clear();
        ASSERT_TRUE(listener_.bind_loopback());
        ASSERT_EQ(listen(listener_.descriptor, 4), 0);
        game_ = net_enter(0, SESSION_QUEUE_SIZE, SESSION_QUEUE_SIZE, record_heard, convert_test_message,
            TEST_PLAYER_DATA_SIZE, record_progress, test_library_text, nullptr);
        ASSERT_NE(game_, nullptr);
    }
    void TearDown() override
    {
        if (host_ >= 0) close(host_);
        // The session ends while world is still set, so a clock read during the exit still steps.
        net_exit(game_);
        world = nullptr;
        net_fixture::TearDown();
    }

    // The failure text can fill 255 characters and a NUL, so callers pass a buffer of 256 bytes.
    bool join(char *failure)
    {
        const uint8_t data[TEST_PLAYER_DATA_SIZE] = {1, 2, 3, 4};
        return join_game(game_, make_config(2, "127.0.0.1", listener_.port()), "me", "pw", data, TEST_PLAYER_DATA_SIZE,
            failure, false);
    }
    // The host's end of the connection, once the join has opened it.
    void accept_host()
    {
        // The listen backlog lets the kernel complete the connection before it is accepted, so one
        // thread can play both ends. host_ is overwritten, so a test that joins again closes the
        // old descriptor first.
        host_ = accept(listener_.descriptor, nullptr, nullptr);
        int on = 1;
        setsockopt(host_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    void host_sends(const std::vector<uint8_t> &bytes)
    {
        ASSERT_EQ(send(host_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    // Polls for at least half a second before giving up and throws away what the client sent
    // earlier. A reset counts as a close too, because TCP may send one when a socket is closed
    // with unread data.
    bool host_sees_close()
    {
        char buffer[256];
        for (int i = 0; i < 1000; i++) {
            ssize_t got = recv(host_, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
            usleep(500);
        }
        return false;
    }

    client_world world_;
    raw_socket listener_;
    int host_ = -1;
    net_game_data *game_ = nullptr;
};

// The body is the id and the flags, two bytes each with the high byte first, then the name with
// its NUL and the data bytes 0x30 to 0x33. For "me" that is 2 + 2 + 3 + 4 = 11 bytes, 19 with the
// header. A sender other than 254 makes it look relayed from a player.
std::vector<uint8_t> new_player_bytes(uint8_t to, int16_t id, bool owner, const std::string &name, uint8_t from = 254)
{
    std::vector<uint8_t> body = {uint8_t(id >> 8), uint8_t(id), 0, uint8_t(owner)};
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    for (int i = 0; i < TEST_PLAYER_DATA_SIZE; i++) body.push_back(uint8_t(0x30 + i));
    return wire_bytes(0x8003, to, from, body);
}

} // namespace

TEST_F(session_client, a_silent_host_times_out_with_the_progress_shown)
{
    world_.on_open = [&] { accept_host(); };
    char failure[256] = "";
    EXPECT_FALSE(join(failure));
    EXPECT_STREQ(failure, "Timed out");
    ASSERT_FALSE(world_.calls.empty());
    EXPECT_EQ(world_.calls.front().verb, _progress_open);
    EXPECT_EQ(world_.calls.back().verb, _progress_close);
    int32_t last_bar = -1;
    for (const progress_call &c : world_.calls) {
        if (c.verb != _progress_set_bar) continue;
        EXPECT_GE(c.value, last_bar) << "the bar only grows";
        // 256 * 1000 / 15000 is 17 in integers, where one second lands on a bar of 256 for 15000
        // ms; no smaller value may be shown.
        EXPECT_GE(c.value, 256 * 1000 / 15000);
        last_bar = c.value;
    }
    // On the same scale 250 is reached after about 14649 ms, so the bar ran nearly to the end
    // without showing a full 256. With no bar call at all last_bar would still be -1 and fail
    // here.
    EXPECT_GE(last_bar, 250);
    EXPECT_LT(last_bar, 256);
    EXPECT_EQ(game_->client.state, _client_idle);
    EXPECT_EQ(game_->client.endpoint, nullptr);
    EXPECT_TRUE(host_sees_close());
}

TEST_F(session_client, cancelling_the_progress_ends_the_join)
{
    world_.cancel_on_idle = true;
    world_.on_open = [&] { accept_host(); };
    char failure[256] = "";
    EXPECT_FALSE(join(failure));
    EXPECT_STREQ(failure, "Cancelled");
    // Less than the timeout on the stepped clock, so the cancel ended the join and not the wait.
    EXPECT_LT(test_clock_now(), 15000u);
    EXPECT_TRUE(host_sees_close());
}

TEST_F(session_client, a_refusal_gives_the_hosts_text_and_leaves_the_session_usable)
{
    std::string long_text(300, 'r');
    world_.on_open = [&] {
        accept_host();
        std::vector<uint8_t> body(long_text.begin(), long_text.end());
        body.push_back(0);
        host_sends(wire_bytes(0x8004, 0, 254, body));
    };
    char failure[256] = "";
    EXPECT_FALSE(join(failure));
    EXPECT_EQ(std::string(failure), std::string(255, 'r')) << "cut at 255 and terminated";
    EXPECT_EQ(game_->client.state, _client_idle);
    EXPECT_TRUE(host_sees_close());
    close(host_);
    // With -1 here TearDown does not close the old descriptor again if the next accept is never
    // reached.
    host_ = -1;

    // The same session joins again, and this time is told its id.
    world_.on_open = [&] {
        accept_host();
        // One send carries all three messages, 19 + 9 + 9 bytes, so that the application's two can
        // arrive in the same read as the new-player message.
        std::vector<uint8_t> both = new_player_bytes(3, 3, true, "me");
        std::vector<uint8_t> application = wire_bytes(4, 255, 2, {'a'});
        both.insert(both.end(), application.begin(), application.end());
        both.insert(both.end(), application.begin(), application.end());
        host_sends(both);
    };
    ASSERT_TRUE(join(failure));
    EXPECT_EQ(game_->client.local_player_id, 3);
    EXPECT_EQ(net_get_player_count(game_), 1);
    // The new-player message ended the pass it came in; the application messages behind it wait for the next.
    int application_heard = 0;
    for (const heard_message &m : heard_messages()) application_heard += m.what == 4;
    EXPECT_EQ(application_heard, 0);
    net_process(game_);
    for (const heard_message &m : heard_messages()) application_heard += m.what == 4;
    EXPECT_EQ(application_heard, 2);
    ASSERT_FALSE(heard_messages().empty());
    EXPECT_EQ(heard_messages()[0].what, 0x8000) << "the player added, as a status message";
}

TEST_F(session_client, a_host_that_sends_what_no_host_sends_ends_the_game)
{
    struct row {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<row> rows = {
        {"a new player relayed from another player", new_player_bytes(3, 5, false, "x", 2)},
        {"library kind 9", wire_bytes(0x8009, 3, 254, {})},
        {"length 7", {0, 4, 0, 7, 3, 0, 0, 0}},
    };
    for (const row &r : rows) {
        world_.on_open = [&] {
            accept_host();
            host_sends(new_player_bytes(3, 3, true, "me"));
        };
        char failure[256] = "";
        ASSERT_TRUE(join(failure)) << r.name;
        // Sent after the join has returned, so net_process meets it and not the join's own wait.
        host_sends(r.bytes);
        for (int i = 0; i < 2000 && game_->client.endpoint; i++) {
            net_process(game_);
            usleep(200);
        }
        EXPECT_EQ(game_->client.endpoint, nullptr) << r.name;
        close(host_);
        host_ = -1;
        world_.calls.clear();
    }
}

// The connection failure's text comes from the application's data: only a format of exactly the error code is
// given it, anything else is shown as it stands.
static const char *unreachable_text = "";
static const char *text_with_unreachable(int16_t index)
{
    return index == _firewall_or_net_connection_index ? unreachable_text : test_library_text(index);
}

TEST_F(session_client, a_connection_failure_text_that_is_not_a_format_of_the_error_is_shown_as_it_stands)
{
    // Bound but not listening: the port stays taken, so no other program can answer on it, and a
    // connection to it is refused.
    raw_socket closed;
    ASSERT_TRUE(closed.bind_loopback());
    const uint8_t data[TEST_PLAYER_DATA_SIZE] = {};
    game_->message_function = text_with_unreachable;
    // A wrong type, a write through a pointer, two numbers, a wrong length, a huge width and no
    // number at all: each has to come out character for character.
    for (const char *text : {"%s unreachable", "%n%n", "error %d of %d", "%ld", "%99999d", "unreachable"}) {
        unreachable_text = text;
        char failure[256] = "";
        EXPECT_FALSE(join_game(game_, make_config(2, "127.0.0.1", closed.port()), "me", "", data, TEST_PLAYER_DATA_SIZE,
            failure, false));
        EXPECT_STREQ(failure, text);
    }
    unreachable_text = "unreachable (%03d)";
    char failure[256] = "";
    EXPECT_FALSE(join_game(game_, make_config(2, "127.0.0.1", closed.port()), "me", "", data, TEST_PLAYER_DATA_SIZE,
        failure, false));
    // rfind with position 0 is a starts-with test. The minus sign shows that the negative error
    // code was formatted in.
    EXPECT_EQ(std::string(failure).rfind("unreachable (-", 0), 0u) << failure;
}

TEST_F(session_client, a_host_that_cannot_be_reached_fails_the_join_with_the_error)
{
    raw_socket closed;
    ASSERT_TRUE(closed.bind_loopback());
    const uint8_t data[TEST_PLAYER_DATA_SIZE] = {};
    char failure[256] = "";
    EXPECT_FALSE(join_game(game_, make_config(2, "127.0.0.1", closed.port()), "me", "", data, TEST_PLAYER_DATA_SIZE,
        failure, false));
    EXPECT_EQ(std::string(failure).rfind("No connection -", 0), 0u) << failure;
    EXPECT_TRUE(world_.calls.empty()) << "no progress for a join that never started";
    EXPECT_TRUE(is_circular_queue_empty(&game_->outgoing_buffer)) << "no join request";
}
