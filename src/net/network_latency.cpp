// network_latency.cpp: the host pings every player once a second and keeps a smoothed round trip for each, sent with
// every ping so that every machine holds the same table. Late or repeated answers do not count.

#include "net/network_latency.h"

#include "foundation/errors.h"
#include "net/game_messages.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/vesk_networking.h"

namespace vesk {

// Milliseconds. A round starts only when more than this has passed, so 1000 is still too soon and
// 1001 is enough.
inline constexpr uint32_t PING_INTERVAL = 1000;
// Milliseconds without an accepted answer before a latency counts as unknown: 3999 is still in
// time, 4000 is not.
inline constexpr uint32_t PONG_TIMEOUT = 3999;

// The arrays are indexed by position in the player list, not by player id. On the host this is the
// measured state; elsewhere only latency is filled, from the host's pings.
struct latency_ping_data {
    uint32_t last_ping_time;
    uint32_t last_pong_time[VESK_NETWORK_PLAYERS];
    uint16_t latency[VESK_NETWORK_PLAYERS];
};
static latency_ping_data ping_data;

void reset_network_latency()
{
    ping_data = {};
}

static bool i_am_host()
{
    const vesk_networking_globals *globals = get_vesk_networking_globals();
    return globals->game && net_i_am_the_server(globals->game);
}

void idle_ping()
{
    vesk_networking_globals *globals = get_vesk_networking_globals();
    if (!vassert_true(i_am_host(), "net_i_am_the_server(vesk_net_globals.game)")) return;
    uint32_t now = net_tick_count();
    if (now - ping_data.last_ping_time <= PING_INTERVAL) return;
    for (int16_t i = 0; i < globals->player_count; ++i) {
        // Entry 0 is exempt from the timeout, since answers from id 0 are ignored and would never
        // refresh it.
        if (i != 0 && now - ping_data.last_pong_time[i] > PONG_TIMEOUT) ping_data.latency[i] = LATENCY_UNKNOWN;
        if (globals->players[i].version >= MINIMUM_PINGED_PLAYER_VERSION) {
            // Room for the fixed packet plus one 16-bit latency for each possible player.
            alignas(net_message_header) byte buffer[sizeof(vesk_ping_packet) + 2 * VESK_NETWORK_PLAYERS];
            build_ping_packet(buffer, uint8_t(globals->players[i].unique_identifier), ping_data.latency,
                globals->player_count);
            reinterpret_cast<vesk_ping_packet *>(buffer)->ping_time = now;
            vesk_send(buffer);
        }
    }
    // Set after the loop to the same time stamped into the round's packets, so answers can be
    // compared with it.
    ping_data.last_ping_time = now;
}

void handle_ping_packet(net_message_header *header)
{
    vesk_networking_globals *globals = get_vesk_networking_globals();
    // A player who is not the host answers first, then replaces its own table with the one in the
    // ping.
    if (!i_am_host()) {
        alignas(net_message_header) byte buffer[sizeof(vesk_ping_packet)];
        build_pong_packet(buffer, header);
        vesk_send(buffer);
        extract_ping_packet_latencies(ping_data.latency, globals->player_count, header);
        return;
    }
    int16_t index = vesk_player_index_of_id(header->from);
    if (header->from == 0 || index == NONE) return;
    uint32_t now = net_tick_count();
    // An answer counts only if its ping time is not in the future, not after the last round and
    // not before the last accepted answer. If the ping of 5000 was answered at 5040, a second copy
    // gives 5000 - 5040, which is negative, and is dropped.
    uint32_t t = reinterpret_cast<const vesk_ping_packet *>(header)->ping_time;
    // Unsigned differences: the clock may wrap between two rounds.
    if (int32_t(now - t) < 0 || int32_t(ping_data.last_ping_time - t) < 0
        || int32_t(t - ping_data.last_pong_time[index]) < 0) {
        return;
    }
    uint32_t sample = now - t;
    // A new sample weighs one quarter: with 100 stored, a sample of 200 gives (200 + 300) >> 2 =
    // 125. An unknown entry takes the sample as it is.
    if (ping_data.latency[index] != LATENCY_UNKNOWN) sample = (sample + 3u * ping_data.latency[index]) >> 2;
    ping_data.latency[index] = sample >= 65536 ? LATENCY_UNKNOWN : uint16_t(sample);
    ping_data.last_pong_time[index] = now;
}

bool networked_game_supports_ping()
{
    int16_t index = vesk_player_index_of_id(0);
    return index != NONE && get_vesk_networking_globals()->players[index].version > 2179;
}

uint16_t get_local_player_latency()
{
    const vesk_networking_globals *globals = get_vesk_networking_globals();
    if (!globals->game) return LATENCY_UNKNOWN;
    int16_t index = vesk_player_index_of_id(net_get_local_player_id(globals->game));
    return index == NONE ? LATENCY_UNKNOWN : ping_data.latency[index];
}

// Two values mean no figure: 0xFFFFFFFF when no player has this id, and 0xFFFF when the player's
// latency is unknown.
uint32_t get_player_latency(int16_t player_id)
{
    int16_t index = vesk_player_index_of_id(player_id);
    return index == NONE ? 0xFFFFFFFFu : ping_data.latency[index];
}

uint16_t get_latency_of_index(int16_t index)
{
    return index >= 0 && index < VESK_NETWORK_PLAYERS ? ping_data.latency[index] : LATENCY_UNKNOWN;
}

} // namespace vesk
