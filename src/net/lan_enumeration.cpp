// lan_enumeration.cpp: finding games on the local network by broadcast, and answering the requests of others.
//
// An enumerating configuration sends the fixed request to its port every half second and keeps the games that
// answer; a game not heard from for two seconds is dropped. Whoever answers is known by the address and port its
// answer came from, never by what the answer says of itself: the sender cannot lie about where it is reachable.

#include "net/lan_enumeration.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_swapping.h"
#include "foundation/errors.h"
#include "net/config_strings.h"
#include "net/net_clock.h"
#include "net/tcpip_module.h"

namespace vesk {

// Runs both sides of the broadcast search. On the asking side, starting opens a socket, and each
// idle call then drains the answers into a short pending list, merges that into the config's known
// games, reports additions and losses through the callback and sends a new request when one is
// due; ending frees the list and closes the socket. On the answering side,
// internally_handled_datagram peeks at an endpoint's socket, takes requests off it and replies
// while advertising is on. Answers are built in host order and swapped once on each side of the
// wire.
static constexpr byte_swap_code ip_enumeration_response_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _4byte,
    _2byte, _2byte, kMaxGameNameLen + 1, _4byte, _end_bs_array};

// One set of settings for the whole process: the advertising calls ignore their endpoint, and the
// broadcast address applies to every config.
static struct {
    NMBoolean advertising = true; // the module-wide switch; initially on
    uint32_t broadcast_address = INADDR_BROADCAST;
} enumeration_globals;

static sockaddr_in ipv4_address(uint32_t host, uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}

// A null config fails as well: the pointer is tested before the cookie is read, and the message
// then shows 0.
static bool check_config_cookie(NMConfigRef config)
{
    return VESK_CHECK(_assertion_vassert, config && config->cookie == config_cookie, "inConfig->cookie==config_cookie",
        assertion_text("cookie 0x%x != 0x%x", config ? unsigned(config->cookie) : 0u, unsigned(config_cookie)));
}

// ---------- packets

int32_t build_ip_enumeration_request_packet(void *buffer)
{
    byte *bytes = static_cast<byte *>(buffer);
    // The flag is laid down byte by byte, 128 times in 512 bytes, so the request needs no swap on
    // a machine of either byte order.
    for (int32_t offset = 0; offset < kQuerySize; offset += 4) {
        const byte flag[4] = {0xFA, 0xFB, 0xFC, 0xFD};
        memcpy(bytes + offset, flag, sizeof(flag));
    }
    return kQuerySize;
}

bool is_ip_request_packet(const void *buffer, int32_t length)
{
    if (length < kQuerySize) return false;
    const byte *bytes = static_cast<const byte *>(buffer);
    for (int32_t offset = 0; offset < kQuerySize; offset += 4) {
        if (bytes[offset] != 0xFA || bytes[offset + 1] != 0xFB || bytes[offset + 2] != 0xFC
            || bytes[offset + 3] != 0xFD) {
            return false;
        }
    }
    return true;
}

int32_t build_ip_enumeration_response_packet(void *buffer, NMUInt32 game_id, NMUInt32 version, uint32_t host,
    uint16_t port, const char *name, NMUInt32 custom_data_length, const void *custom_data)
{
    // Zeroed first, so the padding and the bytes after a short or absent name do not carry
    // whatever the stack held.
    IPEnumerationResponsePacket packet = {};
    packet.responseCode = kReplyFlag;
    packet.gameID = game_id;
    packet.version = version;
    packet.host = host;
    packet.port = port;
    if (name) strlcpy(packet.name, name, sizeof(packet.name));
    // With 512 - 56 = 456 bytes of room, 500 bytes of custom data are cut to 456; 100 bytes pass
    // whole and give an answer of 156.
    const NMUInt32 room = NMUInt32(kQuerySize - SIZEOF_IP_ENUMERATION_RESPONSE);
    packet.customEnumDataLen = custom_data ? std::min(custom_data_length, room) : 0;
    memcpy(buffer, &packet, sizeof(packet));
    if (packet.customEnumDataLen) {
        memcpy(static_cast<byte *>(buffer) + SIZEOF_IP_ENUMERATION_RESPONSE, custom_data, packet.customEnumDataLen);
    }
    return SIZEOF_IP_ENUMERATION_RESPONSE + int32_t(packet.customEnumDataLen);
}

// The codes cover the fixed part exactly: four 4-byte fields, two 2-byte fields, 32 name bytes
// left as they are and the 4-byte length, 56 in all. Custom data behind it is not converted.
void byteswap_ip_enumeration_packet(void *buffer)
{
    byte_swap_data("ip enumeration response", buffer, SIZEOF_IP_ENUMERATION_RESPONSE, 1, ip_enumeration_response_codes);
}

// The code is compared in host order, so a received answer must go through
// byteswap_ip_enumeration_packet first. The pointer returned lies inside the caller's buffer.
void *extract_enumeration_data_from_ip_response(void *buffer)
{
    uint32_t code;
    memcpy(&code, buffer, sizeof(code));
    vesk_assert(code == kReplyFlag);
    return static_cast<byte *>(buffer) + SIZEOF_IP_ENUMERATION_RESPONSE;
}

// ---------- enumerating

NMErr tcp_NMStartEnumeration(NMConfigRef config, NMEnumerationCallbackPtr callback, void *context, NMBoolean /*active*/)
{
    if (!check_config_cookie(config)) return kNMInvalidConfigErr;
    if (config->enumerating) return kNMAlreadyEnumeratingErr;
    // A config that is not enumerating holds no callback and no list: tcp_NMEndEnumeration resets
    // all three.
    vesk_assert(!config->callback);
    vesk_assert(!config->games);
    vesk_assert(!config->game_count);
    (void)VESK_CHECK(_assertion_plain, config->enumeration_socket == -1, "inConfig->enumeration_socket==INVALID_SOCKET",
        nullptr);
    (void)VESK_CHECK(_assertion_plain, callback, "inCallback", nullptr);

    int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0) return kNMEnumerationFailedErr;
    // Port 0 lets the system choose a free port. Requests leave from this socket, so answers come
    // back to that port.
    sockaddr_in any = ipv4_address(INADDR_ANY, 0);
    if (bind(descriptor, reinterpret_cast<const sockaddr *>(&any), sizeof(any)) != 0) {
        close(descriptor);
        return kNMEnumerationFailedErr;
    }
    int on = 1;
    // Without this option the system refuses to send to the broadcast address.
    setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    // receive_enumeration_answers reads until the call fails, so a blocking socket would hang the
    // idle call once no answer was waiting.
    SetNonBlockingMode(descriptor);

    // The config is changed only from here on, so a failed socket or bind leaves it as it was.
    config->enumeration_socket = descriptor;
    config->callback = callback;
    config->user_context = context;
    config->enumerating = true;
    config->new_game_count = 0;
    config->ticks_at_last_enumeration_request = 0;
    if (callback) callback(context, kNMEnumClear, nullptr);
    return 0;
}

// Turns one datagram into a pending entry. Answers for another gameID are ignored, and so are
// those beyond the tenth until merge_new_games empties the pending list.
void take_enumeration_answer(NMConfigRef config, const void *datagram, int32_t size, uint32_t host, uint16_t port)
{
    // A shorter answer would leave the name and the length unread; it is nobody's answer.
    if (size < SIZEOF_IP_ENUMERATION_RESPONSE) return;
    IPEnumerationResponsePacket packet;
    memcpy(&packet, datagram, sizeof(packet));
    // Compared as raw bytes because the packet is still in big-endian order.
    const byte *code = reinterpret_cast<const byte *>(&packet.responseCode);
    if (code[0] != 0xAF || code[1] != 0xBF || code[2] != 0xCF || code[3] != 0xDF) return;
    // Put in network order to match the rest of the packet, since the swap below turns every field
    // at once. Stored in host order, these two would come out reversed on a little-endian machine.
    packet.host = htonl(host);
    packet.port = htons(port);
    byteswap_ip_enumeration_packet(&packet);
    if (packet.gameID != config->gameID || config->new_game_count >= MAXIMUM_NEW_GAMES_PER_IDLE) return;

    available_game_data &game = config->new_games[config->new_game_count++];
    game = {};
    game.host = int32_t(packet.host);
    game.port = packet.port;
    // Stays set through the merge, so that the idle call's pass over the list announces the game
    // with kNMEnumAdd.
    game.flags = _new_game_flag;
    game.ticks_at_last_response = int32_t(net_tick_count());
    // 31 bytes are copied and the 32nd is set to 0, so a name sent without its NUL still ends
    // inside the field.
    memcpy(game.name, packet.name, kMaxGameNameLen);
    game.name[kMaxGameNameLen] = 0;
}

static void receive_enumeration_answers(NMConfigRef config)
{
    for (;;) {
        sockaddr_in from = {};
        socklen_t from_length = sizeof(from);
        ssize_t count = recvfrom(config->enumeration_socket, config->buffer, ENUMERATION_RECEIVE_SIZE, 0,
            reinterpret_cast<sockaddr *>(&from), &from_length);
        // Any failure ends the loop, the usual one being that nothing is waiting. An empty
        // datagram gives 0 and is turned away by the size test instead.
        if (count < 0) break;
        take_enumeration_answer(config, config->buffer, int32_t(count), ntohl(from.sin_addr.s_addr),
            ntohs(from.sin_port));
    }
}

// Pending answers are compared with the known games only: two answers from one game within one idle are two games.
static void merge_new_games(NMConfigRef config)
{
    int32_t added = 0;
    for (int32_t i = 0; i < config->new_game_count; ++i) {
        available_game_data &pending = config->new_games[i];
        for (int32_t k = 0; k < config->game_count; ++k) {
            available_game_data &known = config->games[k];
            if (known.host == pending.host && known.port == pending.port) {
                pending.flags |= _duplicate_game_flag;
                known.ticks_at_last_response = pending.ticks_at_last_response;
                break;
            }
        }
        if (!(pending.flags & _duplicate_game_flag)) ++added;
    }
    if (added) {
        // With 3 known games and 2 pending, one of them a duplicate, added is 1: the new array has
        // 4 places, the 3 old games are copied first, and next goes from 3 to 4.
        size_t count = size_t(config->game_count + added);
        auto *games = static_cast<available_game_data *>(malloc(count * sizeof(available_game_data)));
        // Without memory the old list stays valid and the new games are forgotten; a later answer
        // can bring them back.
        if (games) {
            if (config->game_count) memcpy(games, config->games, size_t(config->game_count) * sizeof(*games));
            int32_t next = config->game_count;
            for (int32_t i = 0; i < config->new_game_count; ++i) {
                if (!(config->new_games[i].flags & _duplicate_game_flag)) games[next++] = config->new_games[i];
            }
            free(config->games);
            config->games = games;
            config->game_count = next;
        }
    }
    config->new_game_count = 0;
}

static void send_game_request_packet(NMConfigRef config)
{
    byte request[kQuerySize];
    build_ip_enumeration_request_packet(request);
    sockaddr_in to = ipv4_address(enumeration_globals.broadcast_address, config->port);
    sendto(config->enumeration_socket, request, sizeof(request), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to),
        sizeof(to));
}

NMErr tcp_NMIdleEnumeration(NMConfigRef config)
{
    if (!config->enumerating) return kNMNotEnumeratingErr;
    // Answers are merged before ages are checked, so a game whose answer was already waiting is
    // not dropped after a long gap between idle calls.
    receive_enumeration_answers(config);
    merge_new_games(config);

    // Read after the answers were stamped, so that the unsigned age of one that has just arrived
    // does not wrap.
    const uint32_t now = net_tick_count();
    for (int32_t index = 0; index < config->game_count;) {
        available_game_data &game = config->games[index];
        // The item's name points into the list itself, so it holds only until that entry is moved
        // or freed.
        NMEnumerationItem item = {NMHostID(game.host), game.name, 0, nullptr};
        if (game.flags & _new_game_flag) {
            // Cleared before the callback, because game may refer to freed memory afterwards.
            game.flags &= uint16_t(~_new_game_flag);
            config->callback(config->user_context, kNMEnumAdd, &item);
            // A callback that ended the enumeration took the list with it.
            if (!config->enumerating) return 0;
        }
        // A game last heard at 5000 is still listed at 7000 and dropped at 7001.
        if (now - uint32_t(config->games[index].ticks_at_last_response) > TICKS_BEFORE_GAME_DROPPED) {
            config->callback(config->user_context, kNMEnumDelete, &item);
            if (!config->enumerating) return 0;
            // Done after the callback, which is given the entry's name. The next game slides into
            // this index, so index is not advanced.
            memmove(&config->games[index], &config->games[index + 1],
                size_t(config->game_count - index - 1) * sizeof(available_game_data));
            --config->game_count;
        } else {
            ++index;
        }
    }

    if (now - config->ticks_at_last_enumeration_request > TICKS_BETWEEN_ENUMERATION_REQUESTS) {
        send_game_request_packet(config);
        config->ticks_at_last_enumeration_request = now;
    }
    return 0;
}

NMErr tcp_NMEndEnumeration(NMConfigRef config)
{
    if (!check_config_cookie(config)) return kNMInvalidConfigErr;
    if (!config->enumerating) return kNMNotEnumeratingErr;
    free(config->games);
    config->games = nullptr;
    config->game_count = 0;
    config->new_game_count = 0;
    config->callback = nullptr;
    config->user_context = nullptr;
    // tcp_NMIdleEnumeration tests this flag after each callback, so it has to be cleared whenever
    // the list is freed.
    config->enumerating = false;
    (void)VESK_CHECK(_assertion_plain, config->enumeration_socket != -1, "inConfig->enumeration_socket!=INVALID_SOCKET",
        nullptr);
    if (config->enumeration_socket != -1) close(config->enumeration_socket);
    config->enumeration_socket = -1;
    return 0;
}

// The id is the IPv4 address that the callback's item carried. It is found only while the game is
// still listed; otherwise the config keeps its old host and port.
NMErr tcp_NMBindEnumerationItemToConfig(NMConfigRef config, NMHostID id)
{
    if (!config->enumerating) return kNMNotEnumeratingErr;
    for (int32_t index = 0; index < config->game_count; ++index) {
        const available_game_data &game = config->games[index];
        if (NMHostID(game.host) != id) continue;
        config->host = game.host;
        config->port = game.port;
        // An active open then connects to the address as it stands, without a name look-up.
        config->host_name[0] = 0;
        return 0;
    }
    return kNMInvalidConfigErr;
}

// ---------- answering

void tcp_NMStartAdvertising(NMEndpointRef /*endpoint*/)
{
    enumeration_globals.advertising = true;
}

void tcp_NMStopAdvertising(NMEndpointRef /*endpoint*/)
{
    // Requests are still taken off the sockets while this is off; they just get no answer.
    enumeration_globals.advertising = false;
}

bool internally_handled_datagram(NMEndpointRef endpoint)
{
    tcp_endpoint_identity identity;
    if (!get_tcp_endpoint_identity(endpoint, &identity) || identity.datagram_socket < 0) return false;
    byte request[kQuerySize];
    // Peeking leaves the datagram queued, so one that is not a request is still there for the
    // endpoint's owner.
    ssize_t count = recv(identity.datagram_socket, request, sizeof(request), MSG_PEEK);
    if (count != kQuerySize || !is_ip_request_packet(request, int32_t(count))) return false;

    sockaddr_in from = {};
    socklen_t from_length = sizeof(from);
    count = recvfrom(identity.datagram_socket, request, sizeof(request), 0, reinterpret_cast<sockaddr *>(&from),
        &from_length);
    // Without a usable sender there is nobody to answer, but it was still a request and not the
    // owner's data, hence true.
    if (count < 0 || from_length < socklen_t(sizeof(from)) || from.sin_family != AF_INET) return true;
    if (enumeration_globals.advertising) {
        byte response[SIZEOF_IP_ENUMERATION_RESPONSE];
        build_ip_enumeration_response_packet(response, identity.game_id, identity.version, identity.host, identity.port,
            identity.name, 0, nullptr);
        byteswap_ip_enumeration_packet(response);
        // Sent from the endpoint's own datagram socket, because the asking side records the port
        // an answer came from as the game's port.
        sendto(identity.datagram_socket, response, sizeof(response), MSG_NOSIGNAL,
            reinterpret_cast<const sockaddr *>(&from), sizeof(from));
    }
    return true;
}

// ---------- test seams

void set_enumeration_broadcast_address(uint32_t host)
{
    enumeration_globals.broadcast_address = host;
}

uint32_t get_enumeration_broadcast_address()
{
    return enumeration_globals.broadcast_address;
}

bool advertising_games()
{
    return enumeration_globals.advertising;
}

} // namespace vesk
