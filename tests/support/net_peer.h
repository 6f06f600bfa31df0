// net_peer.h: one machine of a network game on loopback, for the tests: it hosts on 127.0.0.1 (port 0, told to the
// caller) or joins host:port, meets the others in the pre-game lobby (a client readies, the host starts once the
// players expected are there and ready), builds the new game from the host's description, passes the start barrier, plays the demo map with scripted orders for a
// number of ticks, passes the end barrier and leaves its film and the commands it executed.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::test {

struct net_peer_options {
    bool host = true;
    uint16_t port = 0; // the host's, for a client
    int port_fd = -1;  // the host writes its port here, as two bytes
    int16_t players_expected = 2;
    uint32_t seed = 1; // the host's first description; the lobby draws fresh seeds before the start
    int32_t game_ticks = 300;
    uint32_t clock_speed = 8;             // the networking clock runs this many times faster than the machine's
    int32_t order_interval = 90;          // game ticks between the scripted orders of this machine's team
    int32_t extra_random_draws = 0;       // drawn from the game's generator after the first tick: a machine out of step
    int32_t kill_at_tick = 0;             // the machine kills itself (SIGKILL) once the game reaches this tick...
    bool kill_only_if_no_captain = false; // ...only when it captains no team (its team plays on without it)
    uint32_t fault_receive_delay = 0;     // this machine's stream bytes are held this long (networking clock)...
    bool fault_single_bytes = false;      // ...or sent and received one byte at a time
    int32_t connection_mode = 2;          // 2: stream only; 3 adds the datagram socket, as the game's own dialogs ask
    bool host_waits_for_a_leaver = false; // the host never starts: it waits for a listed player to leave (see below)
    bool host_closes_when_full = false;   // the host closes the game once everyone is ready, then starts on a mark
    std::string film_name = "net peer";
    int timeout_seconds = 60;
};

// The exit status of a machine that found itself out of sync with the host.
inline constexpr int NET_PEER_OUT_OF_SYNC = 21;
// The exit status of a host waiting for a leaver that saw one go from its lobby and then left it. Once everyone
// expected is listed and ready it writes "lobby_full" ("<steady clock ms> <player count> <of them, rows in the list>");
// once one of them has gone from the players, "lobby_left" ("<steady clock ms> <player count> <of them, rows in the
// list> <the leaver's row still there: 0 or 1>").
inline constexpr int NET_PEER_SAW_A_LEAVER = 22;
// The exit status of a client whose join failed; its output says why.
inline constexpr int NET_PEER_JOIN_FAILED = 15;
// A host that closes when full writes "lobby_closed" once it has closed the game to new players, and starts once the
// caller has made "lobby_go" beside it.

// In the calling process, working in a game folder (write_film_game_folder); the exit status the process should
// give: 0 when the game was played to its end. "commands.txt" holds what was executed, one line per command.
int run_net_peer(const net_peer_options &options);

// The port a host writes to its port_fd, read from the pipe's other end (fd) within timeout_seconds; 0 when the
// host told none.
uint16_t read_net_peer_port(int fd, int timeout_seconds);

} // namespace vesk::test
