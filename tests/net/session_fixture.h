// session_fixture.h: a session played in-process against raw loopback sockets that send any bytes: the host's side
// with its own player joined, raw clients that frame what they read, and a networking clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/connection_manager.h"
#include "net/library_messages.h"
#include "net/net_fixture.h"
#include "net/net_session.h"
#include "net/session_routing.h"
#include "net/session_sides.h"

namespace vesk::test {

inline constexpr int16_t TEST_PLAYER_DATA_SIZE = 4;

// A message as the wire carries it, fields in host order beside its raw bytes.
struct wire_message {
    uint16_t what = 0, length = 0;
    uint8_t to = 0, from = 0;
    std::vector<uint8_t> bytes;
    // The offset counts from the start of the header, so 8 is the first body field. In a
    // new-player message 8 is the id, 10 the flags and 12 the name. There is no bounds check: both
    // bytes must exist.
    int16_t field(size_t offset) const { return int16_t((bytes[offset] << 8) | bytes[offset + 1]); }
    std::string text(size_t offset) const { return std::string(reinterpret_cast<const char *>(bytes.data() + offset)); }
};

// The length counts the 8-byte header as well: wire_bytes(5, 255, 2, {'h', 'i'}) gives 00 05 00 0A
// FF 02 00 00 68 69. Nothing is checked, so tests can build messages the host must turn down; a
// body over 65527 bytes would wrap the length.
inline std::vector<uint8_t> wire_bytes(uint16_t what, uint8_t to, uint8_t from, const std::vector<uint8_t> &body)
{
    size_t length = 8 + body.size();
    std::vector<uint8_t> bytes = {uint8_t(what >> 8), uint8_t(what), uint8_t(length >> 8), uint8_t(length), to, from, 0,
        0};
    for (uint8_t b : body) bytes.push_back(b);
    return bytes;
}

// Name and password each end in a NUL, and the data follows without a length. For "one" with an
// empty password that is 4 + 1 + 4 = 9 bytes, 17 with the header. The default 0x42 passes
// refuse_data_of_0x99.
inline std::vector<uint8_t> join_request_bytes(const std::string &name, const std::string &password,
    std::vector<uint8_t> data = std::vector<uint8_t>(TEST_PLAYER_DATA_SIZE, 0x42))
{
    std::vector<uint8_t> body(name.begin(), name.end());
    body.push_back(0);
    body.insert(body.end(), password.begin(), password.end());
    body.push_back(0);
    body.insert(body.end(), data.begin(), data.end());
    return wire_bytes(0x8000, 254, 0, body);
}

// One raw connection to the host that reads whatever arrives and frames it.
struct raw_client {
    raw_socket socket;
    // Small writes go at once, as the library's own do.
    raw_client()
    {
        int on = 1;
        setsockopt(socket.descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    std::vector<uint8_t> pending;
    std::vector<wire_message> received;
    bool closed = false;

    // MSG_NOSIGNAL turns a write to a closed connection into a false here instead of a signal that
    // would end the test program.
    bool send_bytes(const std::vector<uint8_t> &bytes)
    {
        return ::send(socket.descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    void read_all()
    {
        for (;;) {
            uint8_t buffer[8192];
            ssize_t got = recv(socket.descriptor, buffer, sizeof(buffer), MSG_DONTWAIT);
            // An end of stream or a real error marks the connection closed, but bytes read before
            // it are still framed below.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            if (got <= 0) break;
            pending.insert(pending.end(), buffer, buffer + got);
        }
        while (pending.size() >= 8) {
            uint16_t length = uint16_t((pending[2] << 8) | pending[3]);
            // A length under 8 cannot be stepped over (0 would loop for ever), so framing stops
            // there; otherwise an incomplete message waits in pending for its remaining bytes.
            if (length < 8 || pending.size() < length) break;
            wire_message m;
            m.what = uint16_t((pending[0] << 8) | pending[1]);
            m.length = length;
            m.to = pending[4];
            m.from = pending[5];
            m.bytes.assign(pending.begin(), pending.begin() + length);
            received.push_back(m);
            pending.erase(pending.begin(), pending.begin() + length);
        }
    }
    std::vector<wire_message> of_kind(uint16_t what) const
    {
        std::vector<wire_message> out;
        for (const wire_message &m : received) {
            if (m.what == what) out.push_back(m);
        }
        return out;
    }
};

// What the host's application heard, in host order.
struct heard_message {
    uint16_t what;
    uint8_t to, from;
    std::vector<uint8_t> bytes;
};
// The heard callback has no user-data parameter, so its record is a static inside an inline
// function, one for the whole program. It lasts from test to test, so SetUp has to clear it.
inline std::vector<heard_message> &heard_messages()
{
    static std::vector<heard_message> heard;
    return heard;
}
inline void record_heard(net_message_header *packet)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(packet);
    heard_messages().push_back(
        {packet->what, packet->to, packet->from, std::vector<uint8_t>(bytes, bytes + packet->messageLen)});
}
// The application's converter: its messages are a header and bytes.
inline void convert_test_message(net_message_header *packet, bool)
{
    byte_swap_data("test message", packet, SIZEOF_NET_MESSAGE_HEADER, 1, net_message_header_byte_swapping_codes);
}
inline const char *test_library_text(int16_t index)
{
    static const char *const texts[] = {"Joining", "Cancelled", "Timed out", "No connection %d", "No listener %d",
        "No buffers", "No structures", "Client close failed", "Server close failed", "Password needed",
        "Wrong password"};
    // 11 is the length of the table above and has to change with it; an index outside it gives an
    // empty text.
    return index >= 0 && index < 11 ? texts[index] : "";
}
inline bool refuse_data_of_0x99(const void *data, int16_t length, char *refusal)
{
    // The length comes first, as empty data has no first byte to look at. The refusal buffer must
    // have room for 256 bytes.
    if (length > 0 && static_cast<const uint8_t *>(data)[0] == 0x99) {
        strlcpy(refusal, "Teams are full", 256);
        return false;
    }
    return true;
}

// start_host comes first in a test, since the other helpers work on game_->server. After that the
// host moves on when the test pumps or calls net_process.
class session_fixture : public net_fixture {
protected:
    void SetUp() override
    {
        net_fixture::SetUp();
        set_net_clock(test_clock);
        heard_messages().clear();
    }
    void TearDown() override
    {
        // The clients go first, so the exit does not face peers that are still connected. A test
        // that ended the session itself leaves game_ null.
        clients_.clear();
        if (game_) net_exit(game_);
        game_ = nullptr;
        net_fixture::TearDown();
    }

    // A host whose own player has joined: the game's password, and a join policy when wanted.
    bool start_host(const char *password, bool with_policy = false)
    {
        game_ = net_enter(0, SESSION_QUEUE_SIZE, SESSION_QUEUE_SIZE, record_heard, convert_test_message,
            TEST_PLAYER_DATA_SIZE, nullptr, test_library_text, with_policy ? refuse_data_of_0x99 : nullptr);
        if (!game_) return false;
        char failure[256] = "";
        // Port 0 lets the system choose a free port, which is then read back from the listening
        // endpoint.
        if (!create_game(game_, make_config(2, "127.0.0.1", 0), password, false, failure)) return false;
        port_ = endpoint_port(game_->server->listening_endpoint);
        const uint8_t data[TEST_PLAYER_DATA_SIZE] = {0xAA, 0, 0, 0};
        return join_game(game_, nullptr, "", password, data, TEST_PLAYER_DATA_SIZE, failure, true);
    }

    raw_client &connect_client()
    {
        clients_.push_back(std::make_unique<raw_client>());
        raw_client &client = *clients_.back();
        EXPECT_TRUE(client.socket.connect_loopback(port_));
        // Read before any pass since the connect, so the host cannot have counted this connection
        // yet. It is listed once accepted, before it sends a join request.
        int16_t before = game_->server->game_desc.player_count;
        EXPECT_TRUE(pump_until([&] { return game_->server->game_desc.player_count > before; }));
        return client;
    }

    // A raw client that has joined with the password and data; its new-player messages read.
    raw_client &join_client(const std::string &name, const std::string &password)
    {
        raw_client &client = connect_client();
        EXPECT_TRUE(client.send_bytes(join_request_bytes(name, password)));
        // A refusal ends the wait too, so the caller must look at which one came. Just the first
        // message is waited for; others about the remaining players may follow later.
        EXPECT_TRUE(pump_until([&] {
            client.read_all();
            return client.of_kind(0x8003).size() >= 1 || client.of_kind(0x8004).size() >= 1;
        }));
        return client;
    }

    // Processes the host and reads every client until the condition holds; bounded.
    template <typename Condition> bool pump_until(Condition condition, int32_t passes = 3000)
    {
        for (int32_t i = 0; i < passes; i++) {
            // Tested before each pass and once more after the last. The default 3000 passes sleep
            // for at least 0.6 seconds.
            if (condition()) return true;
            net_process(game_);
            for (auto &client : clients_) {
                // A test may reset a client to close it, which leaves a null entry.
                if (client) client->read_all();
            }
            usleep(200);
        }
        return condition();
    }
    void pump(int32_t passes)
    {
        // The condition is never met, so exactly this number of passes runs.
        pump_until([] { return false; }, passes);
    }

    int16_t listed_id(int16_t index) const { return game_->server->game_desc.players[index].player_id; }
    // True as well for a connection that has not joined yet; logged_in_player tells the two apart.
    bool listed(int16_t id) const { return net_player_id_to_player_index(&game_->server->game_desc, id) != NONE; }

    bool logged_in_player(int16_t id) const
    {
        int16_t slot = server_player_id_to_server_players_index(game_, id);
        return slot != NONE && (game_->server->server_players[slot].flags & _server_player_logged_in_flag);
    }

    net_game_data *game_ = nullptr;
    uint16_t port_ = 0;
    // Held by pointer, so references from connect_client stay valid while the vector grows.
    std::vector<std::unique_ptr<raw_client>> clients_;
};

} // namespace vesk::test
