// test_lobby_server.cpp: the tests' lobby: one thread polls the listeners and the connections; every call of the
// test takes the same lock, so a send never meets a half-handled packet.

#include "support/test_lobby_server.h"

#include <arpa/inet.h>
#include <md5.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "metaserver/metaserver_login_answers.h"
#include "metaserver/metaserver_packets.h"
#include "metaserver/session_key.h"

namespace vesk::test {

namespace {

// Plays one login server and one room server for each scripted room, all on loopback. The
// constructor opens the listeners, fills the token and starts the thread last. From there bytes
// gather per connection, are cut into packets by the length in the header, unwrapped, logged and
// passed to the login or the room handler. A connection has to exchange keys before its other
// packets get an answer. The token given out at login is what a room server later asks for.
constexpr int32_t HEADER_SIZE = int32_t(sizeof(packet_header));

// Reads the most significant byte first whatever the host's order: 00 00 01 02 gives 258. The
// shifts are done unsigned, so a high first byte doesn't overflow a signed value.
int32_t big_long(const uint8_t *at)
{
    return int32_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]));
}

void put_big_long(uint8_t *at, int32_t value)
{
    // The shifts run 24, 16, 8, 0, so 258 is stored as 00 00 01 02.
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(uint32_t(value) >> (24 - 8 * i));
}

// The port stays 0 in the zeroed address, which makes the system pick a free one; getsockname then
// reads it back. The caller's port is set on success alone.
int listen_on_loopback(uint16_t *port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(fd, 8) != 0
        || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

void send_all(int fd, const uint8_t *bytes, size_t size)
{
    // Loopback takes these small packets whole; a failed send means the peer went, which the poll reports.
    for (int attempt = 0; size > 0 && attempt < 1000; ++attempt) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and end the
        // whole test program.
        ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes += sent;
        size -= size_t(sent);
    }
}

} // namespace

// The code is copied in host order, for encode_packet to convert. The text's final zero comes from
// the vector's fill: "refused" makes 4 + 7 + 1 = 12 bytes.
std::vector<uint8_t> server_message_body(int32_t code, const std::string &text)
{
    std::vector<uint8_t> body(4 + text.size() + 1, 0);
    memcpy(body.data(), &code, 4);
    memcpy(body.data() + 4, text.c_str(), text.size());
    return body;
}

struct test_lobby_server::state {
    struct connection {
        int fd;
        int32_t server;
        int32_t id;
        // Bytes received but not yet cut into packets; may end in the middle of one.
        std::vector<uint8_t> incoming;
        // Turned on once the key reply has gone out; from then on bodies are wrapped in both
        // directions.
        bool keyed = false;
        uint8_t key[SESSION_KEY_SIZE] = {};
        // The login in progress: the account and the salt of its challenge.
        const lobby_account *account = nullptr;
        uint8_t salt[MAXIMUM_SALT_SIZE] = {};
    };

    // Set before the thread starts and left alone afterwards, so a connection may keep a pointer
    // into its accounts.
    lobby_script script;
    std::vector<int> listeners; // 0 login, 1 + n room n
    std::vector<uint16_t> ports;
    std::vector<connection> connections;
    std::vector<lobby_packet_record> log;
    std::vector<uint8_t> token;
    int32_t next_connection_id = 0;
    // The fixed seed gives the same run of salts each time the logins come in the same order.
    std::mt19937 random{12345};
    mutable std::mutex lock;
    std::atomic<bool> stopping{false};
    std::thread thread;

    // Every open connection of the server, under the lock; false when it has none.
    template <typename Action> bool each_connection(int32_t server, Action action)
    {
        // The action runs with the lock held, and the mutex isn't recursive, so it must use the
        // state's own helpers and not the public calls that lock.
        std::lock_guard<std::mutex> guard(lock);
        bool any = false;
        for (connection &c : connections) {
            if (c.server != server) continue;
            action(c);
            any = true;
        }
        return any;
    }

    void send_packet_to(connection &c, int16_t type, const std::vector<uint8_t> &body)
    {
        std::vector<uint8_t> packet = encode_packet(c, type, body);
        send_all(c.fd, packet.data(), packet.size());
    }

    // Builds the packet in host order, converts it to wire order, then wraps the body if the
    // connection is keyed. The conversion has to come first, since it needs to see the plain body.
    // A packet that can't be converted comes back empty, and then nothing is sent.
    std::vector<uint8_t> encode_packet(connection &c, int16_t type, const std::vector<uint8_t> &body)
    {
        std::vector<uint8_t> packet(size_t(HEADER_SIZE) + body.size() + WRAP_OVERHEAD, 0);
        packet_header header = {PACKET_IDENTIFIER, type, int32_t(HEADER_SIZE + body.size())};
        memcpy(packet.data(), &header, sizeof(header));
        if (!body.empty()) memcpy(packet.data() + HEADER_SIZE, body.data(), body.size());
        if (!byteswap_packet(packet.data(), true)) return {};
        int32_t length = header.length;
        if (c.keyed) {
            // Wrapping happens in place, in the spare room at the end of the buffer, and changes
            // the body's length. The header is already in wire order, so the new total is written
            // big-endian by hand.
            length = HEADER_SIZE + encodeData(packet.data() + HEADER_SIZE, int32_t(body.size()), c.key);
            put_big_long(packet.data() + offsetof(packet_header, length), length);
        }
        packet.resize(size_t(length));
        return packet;
    }

    // Leaves out byteswap_packet, so a body that conversion would refuse or alter still reaches
    // the client as the test wrote it.
    void send_wire_body_to(connection &c, int16_t type, const std::vector<uint8_t> &body)
    {
        std::vector<uint8_t> packet(size_t(HEADER_SIZE) + body.size() + WRAP_OVERHEAD, 0);
        packet[0] = 0xDE;
        packet[1] = 0xAD;
        // High byte first: type 0x0102 goes out as 01 02.
        packet[2] = uint8_t(uint16_t(type) >> 8);
        packet[3] = uint8_t(type);
        if (!body.empty()) memcpy(packet.data() + HEADER_SIZE, body.data(), body.size());
        int32_t length = HEADER_SIZE + int32_t(body.size());
        if (c.keyed) length = HEADER_SIZE + encodeData(packet.data() + HEADER_SIZE, int32_t(body.size()), c.key);
        put_big_long(packet.data() + offsetof(packet_header, length), length);
        send_all(c.fd, packet.data(), size_t(length));
    }

    void send_room_list(connection &c)
    {
        std::vector<uint8_t> body;
        for (size_t n = 0; n < script.rooms.size(); ++n) {
            const lobby_room &room = script.rooms[n];
            room_info info = {};
            info.room_id = room.room_id;
            info.host = room.name_login_host ? 0 : INADDR_LOOPBACK;
            // Entry 0 is the login server's port, so room 0 of the script is found at entry 1.
            info.port = ports[1 + n];
            info.room_type = room.room_type;
            info.flags = room.flags;
            const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&info);
            body.insert(body.end(), bytes, bytes + sizeof(info));
        }
        send_packet_to(c, _room_list_packet, body);
    }

    // Sends two packets in a fixed order: the success answer with the token, then the room list.
    void accept_login(connection &c)
    {
        user_successful_login_data answer = {};
        answer.user_id = c.account->user_id;
        answer.order = c.account->order;
        memcpy(answer.token, token.data(), sizeof(answer.token));
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&answer);
        send_packet_to(c, _user_successful_login_packet, std::vector<uint8_t>(bytes, bytes + sizeof(answer)));
        send_room_list(c);
    }

    // The digest form checked here on its own, not by the client's answer code.
    bool answer_is_right(const connection &c, const std::vector<uint8_t> &body) const
    {
        const std::string &password = c.account->password;
        char working[256] = {};
        // Copies at most 255 characters, so the zeroed buffer keeps a final zero.
        strncpy(working, password.c_str(), sizeof(working) - 1);
        // The salt is XORed over the start of the password, stopping at the shorter of the two:
        // 'a' (0x61) with salt byte 0x03 becomes 0x62. A salt byte equal to its character gives
        // zero, and the digest then covers just the bytes before it.
        for (size_t i = 0; i < MAXIMUM_SALT_SIZE && i < password.size(); ++i) working[i] = char(working[i] ^ c.salt[i]);
        char digest[MD5_DIGEST_STRING_LENGTH];
        MD5Data(reinterpret_cast<const uint8_t *>(working), strnlen(working, sizeof(working)), digest);
        // Compares the 32 hex digits without the final zero; a shorter body counts as a wrong
        // answer.
        return body.size() >= 32 && memcmp(body.data(), digest, 32) == 0;
    }

    void handle_login_server_packet(connection &c, int16_t type, const std::vector<uint8_t> &body)
    {
        if (type == _login_packet && body.size() >= sizeof(login_data)) {
            login_data login;
            memcpy(&login, body.data(), sizeof(login));
            // Cleared first, so that a login with an unknown name can't leave an earlier account
            // in place for a later password response.
            c.account = nullptr;
            for (const lobby_account &account : script.accounts) {
                // The bounded length copes with a name that fills its field without a final zero.
                // The loop runs on after a match, so the last of several accounts with one name
                // wins.
                if (account.user == std::string(login.username, strnlen(login.username, sizeof(login.username))))
                    c.account = &account;
            }
            if (!c.account) {
                send_packet_to(c, _server_message_packet, server_message_body(_login_failed_bad_user_or_password, ""));
                return;
            }
            if (c.account->challenge_form < 0) {
                accept_login(c);
                return;
            }
            password_challenge_data challenge = {};
            challenge.authentication_type = c.account->challenge_form;
            // The result lies between 1 and 255: a remainder of 0 gives 1, and 254 gives 255. A
            // zero byte would leave its password character unchanged.
            for (uint8_t &byte : c.salt) byte = uint8_t(1 + random() % 255);
            memcpy(challenge.salt, c.salt, sizeof(c.salt));
            const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&challenge);
            send_packet_to(c, _password_challenge_packet,
                std::vector<uint8_t>(bytes, bytes + SIZEOF_PASSWORD_CHALLENGE_DATA));
        } else if (type == _password_response_packet && c.account) {
            // Only the MD5 form can succeed; an account scripted with another form is challenged
            // and then refused whatever the client answers.
            if (c.account->challenge_form == _md5_encryption && answer_is_right(c, body)) {
                accept_login(c);
            } else {
                send_packet_to(c, _server_message_packet, server_message_body(_login_failed_bad_user_or_password, ""));
            }
        }
    }

    void handle_room_server_packet(connection &c, int16_t type, const std::vector<uint8_t> &body)
    {
        // Rooms count from 1 on the wire side of the server, so server 3 is entry 2 of the script.
        const lobby_room &room = script.rooms[size_t(c.server - 1)];
        if (type == _room_login_packet) {
            // The order matters: a silent room says nothing even to a bad token, and a scripted
            // refusal is reached only with the right one. The token is compared with the start of
            // the body, and further bytes are ignored.
            if (room.silent) {
            } else if (body.size() < token.size() || memcmp(body.data(), token.data(), token.size()) != 0) {
                send_packet_to(c, _server_message_packet, server_message_body(_user_not_logged_in_msg, "no token"));
            } else if (room.refusal_code >= 0) {
                send_packet_to(c, _server_message_packet, server_message_body(room.refusal_code, "refused"));
            } else {
                send_packet_to(c, _server_message_packet, server_message_body(_login_successful_msg, "welcome"));
            }
        } else if (type == _room_broadcast_packet) {
            // The sender gets its own message back as well. Each copy is encoded anew because
            // every connection has its own key.
            for (connection &other : connections) {
                if (other.server == c.server && other.keyed) send_packet_to(other, _room_broadcast_packet, body);
            }
        }
    }

    void handle_packet(connection &c, std::vector<uint8_t> &packet)
    {
        const int16_t type = int16_t(packet[2] << 8 | packet[3]);
        bool wrapped = false;
        if (c.keyed) {
            // A negative result means the body didn't unwrap; the packet then keeps its received
            // bytes and is logged as not wrapped.
            const int32_t plain = decodeData(packet.data() + HEADER_SIZE, int32_t(packet.size()) - HEADER_SIZE, c.key);
            if (plain >= 0) {
                wrapped = true;
                packet.resize(size_t(HEADER_SIZE + plain));
                put_big_long(packet.data() + offsetof(packet_header, length), HEADER_SIZE + plain);
            }
        }
        // A body that failed to unwrap is skipped here, as its bytes have no known layout to
        // convert.
        if (!c.keyed || wrapped) byteswap_packet(packet.data(), false);
        lobby_packet_record record = {c.server, c.id, type, wrapped,
            std::vector<uint8_t>(packet.begin() + HEADER_SIZE, packet.end())};
        // Logged before any decision, so packets that are refused or ignored below also show up in
        // the test's counts.
        log.push_back(record);
        if (!c.keyed) {
            if (type != _session_key_packet || record.body.size() < size_t(SESSION_KEY_SIZE)) return;
            uint8_t private_key[SESSION_KEY_SIZE];
            uint8_t public_key[SESSION_KEY_SIZE];
            getPublicKey(public_key, private_key);
            // The session key is made from the server's fresh private key and the public key in
            // the client's packet.
            getSessionKey(c.key, private_key, record.body.data());
            send_packet_to(c, _session_key_packet, std::vector<uint8_t>(public_key, public_key + SESSION_KEY_SIZE));
            // Must follow the send: encode_packet looks at this flag, and a wrapped reply would
            // hide the public key the client needs to work out the session key.
            c.keyed = true;
            return;
        }
        if (!wrapped) return;
        if (type == _keepalive_packet) return;
        if (c.server == 0) {
            handle_login_server_packet(c, type, record.body);
        } else {
            handle_room_server_packet(c, type, record.body);
        }
    }

    // False when the connection must go: it ended, or its stream cannot be framed.
    bool read_connection(connection &c)
    {
        uint8_t chunk[4096];
        ssize_t count = recv(c.fd, chunk, sizeof(chunk), 0);
        // Zero means the peer closed its end, a negative count an error.
        if (count <= 0) return false;
        c.incoming.insert(c.incoming.end(), chunk, chunk + count);
        // Each round takes a whole packet off the front.
        while (c.incoming.size() >= size_t(HEADER_SIZE)) {
            const int32_t length = big_long(c.incoming.data() + offsetof(packet_header, length));
            // The length includes the header. Without the lower bound, a length of 0 would take
            // nothing off the front and the loop would never end.
            if (length < HEADER_SIZE || length > MAXIMUM_FRAMED_PACKET_LENGTH) return false;
            // The rest of this packet is still on its way; what has come so far waits for the next
            // read.
            if (c.incoming.size() < size_t(length)) break;
            std::vector<uint8_t> packet(c.incoming.begin(), c.incoming.begin() + length);
            c.incoming.erase(c.incoming.begin(), c.incoming.begin() + length);
            handle_packet(c, packet);
        }
        return true;
    }

    void run()
    {
        while (!stopping) {
            std::vector<pollfd> fds;
            {
                // The lock covers only the copying of descriptors, so the test's calls aren't held
                // up while poll waits.
                std::lock_guard<std::mutex> guard(lock);
                for (int fd : listeners) fds.push_back({fd, POLLIN, 0});
                for (const connection &c : connections) fds.push_back({c.fd, POLLIN, 0});
            }
            // The 10 millisecond limit is also how long the thread may take to notice that it
            // should stop.
            if (poll(fds.data(), nfds_t(fds.size()), 10) <= 0) continue;
            std::lock_guard<std::mutex> guard(lock);
            for (size_t i = 0; i < listeners.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                int fd = accept(listeners[i], nullptr, nullptr);
                // The listener's index becomes the connection's server number.
                if (fd >= 0) connections.push_back({fd, int32_t(i), next_connection_id++, {}});
            }
            for (size_t i = listeners.size(); i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                // Looked up by descriptor, not by position: the test may have closed connections
                // during the poll, and each erase shifts those behind it.
                for (size_t k = 0; k < connections.size(); ++k) {
                    if (connections[k].fd != fds[i].fd) continue;
                    if (!read_connection(connections[k])) {
                        close(connections[k].fd);
                        connections.erase(connections.begin() + ptrdiff_t(k));
                    }
                    break;
                }
            }
        }
    }
};

test_lobby_server::test_lobby_server(lobby_script script) : state_(std::make_unique<state>())
{
    state_->script = std::move(script);
    // One listener more than there are rooms: two rooms make three, with the login server first.
    for (size_t i = 0; i <= state_->script.rooms.size(); ++i) {
        uint16_t port = 0;
        int fd = listen_on_loopback(&port);
        // Leaves the thread unstarted, which is how started() reports the failure; the destructor
        // still closes the listeners opened so far.
        if (fd < 0) return;
        state_->listeners.push_back(fd);
        state_->ports.push_back(port);
    }
    // A fixed pattern, beginning 0x40, 0x47, 0x4E, so a room can check it byte by byte.
    for (int i = 0; i < MAXIMUM_HANDOFF_TOKEN_SIZE; ++i) state_->token.push_back(uint8_t(0x40 + i * 7));
    state_->thread = std::thread([this] { state_->run(); });
}

test_lobby_server::~test_lobby_server()
{
    // The thread has to be joined before the descriptors are closed, as it may still be polling
    // them. After the join no lock is needed.
    state_->stopping = true;
    if (state_->thread.joinable()) state_->thread.join();
    for (int fd : state_->listeners) close(fd);
    for (const auto &c : state_->connections) close(c.fd);
}

bool test_lobby_server::started() const
{
    return state_->thread.joinable();
}

uint16_t test_lobby_server::login_port() const
{
    return state_->ports.empty() ? 0 : state_->ports[0];
}

uint16_t test_lobby_server::room_port(size_t room) const
{
    return room + 1 < state_->ports.size() ? state_->ports[room + 1] : 0;
}

std::string test_lobby_server::login_host() const
{
    return "127.0.0.1:" + std::to_string(login_port());
}

std::vector<uint8_t> test_lobby_server::token() const
{
    return state_->token;
}

// Returns a copy, so the test can go through it while the thread keeps adding to the log.
std::vector<lobby_packet_record> test_lobby_server::packets() const
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->log;
}

size_t test_lobby_server::count_packets(int16_t type) const
{
    std::lock_guard<std::mutex> guard(state_->lock);
    size_t count = 0;
    for (const auto &record : state_->log) count += record.type == type;
    return count;
}

bool test_lobby_server::send_packet(int32_t server, int16_t type, const std::vector<uint8_t> &body)
{
    return send_packets(server, {{type, body}});
}

bool test_lobby_server::send_packets(int32_t server, const std::vector<lobby_packet> &packets)
{
    return state_->each_connection(server, [&](state::connection &c) {
        // Encoded per connection because the keys differ, then joined into one buffer for a single
        // send.
        std::vector<uint8_t> bytes;
        for (const lobby_packet &packet : packets) {
            std::vector<uint8_t> one = state_->encode_packet(c, packet.type, packet.body);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        send_all(c.fd, bytes.data(), bytes.size());
    });
}

bool test_lobby_server::send_raw(int32_t server, const std::vector<uint8_t> &bytes)
{
    return state_->each_connection(server, [&](state::connection &c) { send_all(c.fd, bytes.data(), bytes.size()); });
}

bool test_lobby_server::send_wire_body(int32_t server, int16_t type, const std::vector<uint8_t> &body)
{
    return state_->each_connection(server, [&](state::connection &c) { state_->send_wire_body_to(c, type, body); });
}

bool test_lobby_server::send_bad_wrap(int32_t server, int16_t type)
{
    std::vector<uint8_t> packet(HEADER_SIZE + WRAP_OVERHEAD + 4, 0x5A);
    packet[0] = 0xDE;
    packet[1] = 0xAD;
    packet[2] = uint8_t(uint16_t(type) >> 8);
    packet[3] = uint8_t(type);
    // The length is true, so the client's framing accepts the packet and the failure falls on the
    // unwrapping of the filler bytes.
    put_big_long(packet.data() + 4, int32_t(packet.size()));
    return send_raw(server, packet);
}

void test_lobby_server::close_connections(int32_t server)
{
    std::lock_guard<std::mutex> guard(state_->lock);
    auto &connections = state_->connections;
    // Runs from the last entry to the first, so an erase moves only entries already visited.
    for (size_t k = connections.size(); k-- > 0;) {
        if (connections[k].server != server) continue;
        close(connections[k].fd);
        connections.erase(connections.begin() + ptrdiff_t(k));
    }
}

// A client that has hung up is still counted until the thread reads the end of its stream.
int32_t test_lobby_server::open_connections(int32_t server) const
{
    std::lock_guard<std::mutex> guard(state_->lock);
    int32_t count = 0;
    for (const auto &c : state_->connections) count += c.server == server;
    return count;
}

} // namespace vesk::test
