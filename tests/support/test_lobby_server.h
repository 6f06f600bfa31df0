// test_lobby_server.h: a lobby of the tests' own on 127.0.0.1: a login server and room servers on ports the system
// picks, run on a thread of the test process. It speaks the client's packets through the client's own packet code,
// wrap and key, checks digest answers itself, relays room chat, logs every packet it receives, and sends whatever a
// test asks for, byte for byte when the test wants a hostile server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk::test {

struct lobby_account {
    std::string user;
    std::string password;
    int16_t challenge_form = 2; // -1: no challenge, the login is accepted at once
    int32_t user_id = 1000;
    int16_t order = 7;
};

struct lobby_room {
    int16_t room_id = 0;
    int16_t room_type = 0;
    uint16_t flags = 0;
    int32_t refusal_code = -1;    // a server message code sent instead of the room login's success, -1: none
    bool name_login_host = false; // the room list names host 0 (the login server's) instead of 127.0.0.1
    bool silent = false;          // never answers the room login
};

struct lobby_script {
    std::vector<lobby_account> accounts;
    std::vector<lobby_room> rooms;
};

// One packet the server received, after the unwrap, in host order.
struct lobby_packet_record {
    int32_t server;     // 0: the login server, 1 + n: room n of the script
    int32_t connection; // counts every connection the server accepted, from 0
    int16_t type;
    bool wrapped; // arrived wrapped in the session key
    std::vector<uint8_t> body;
};

class test_lobby_server {
public:
    explicit test_lobby_server(lobby_script script);
    ~test_lobby_server();
    test_lobby_server(const test_lobby_server &) = delete;
    test_lobby_server &operator=(const test_lobby_server &) = delete;

    bool started() const;
    uint16_t login_port() const;
    uint16_t room_port(size_t room) const;
    // "127.0.0.1:<login port>", what the client is given as the login server's host.
    std::string login_host() const;
    // The token the login server hands out.
    std::vector<uint8_t> token() const;

    std::vector<lobby_packet_record> packets() const;
    size_t count_packets(int16_t type) const;

    // A packet of the given kind and host-order body to every open connection of the server (0 login, 1 + n room
    // n), converted and wrapped as the connection needs. False when the server has no such connection.
    bool send_packet(int32_t server, int16_t type, const std::vector<uint8_t> &body);
    // Several packets in one write, so that they reach the client in one chunk.
    struct lobby_packet {
        int16_t type;
        std::vector<uint8_t> body;
    };
    bool send_packets(int32_t server, const std::vector<lobby_packet> &packets);
    // These bytes exactly, to every open connection of the server.
    bool send_raw(int32_t server, const std::vector<uint8_t> &bytes);
    // A header of this kind and this body, byte for byte as given (wire order), wrapped where the connection is keyed.
    bool send_wire_body(int32_t server, int16_t type, const std::vector<uint8_t> &body);
    // The wrapped body with these bytes in place of a valid frame: the client's check must fail.
    bool send_bad_wrap(int32_t server, int16_t type);
    // Closes every connection of the server (a room that dies).
    void close_connections(int32_t server);
    // Connections of the server that are open now.
    int32_t open_connections(int32_t server) const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

// A server message body: the code, then the text.
std::vector<uint8_t> server_message_body(int32_t code, const std::string &text);

} // namespace vesk::test
