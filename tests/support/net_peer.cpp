// net_peer.cpp: one machine of a loopback network game, run in a process of its own by the tests.

#include "support/net_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "content/film_builder.h"
#include "dialogs/player_list_control.h"
#include "foundation/build_version.h"
#include "foundation/linux_utilities.h"
#include "foundation/tag_files.h"
#include "game/game.h"
#include "interface/vesk_controls.h"
#include "net/config_strings.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/network_sync.h"
#include "net/pregame_lobby.h"
#include "net/tcpip_module.h"
#include "net/vesk_networking.h"
#include "shell/game_states.h"
#include "shell/main.h"
#include "shell/recording.h"
#include "shell/vesk.h"
#include "units/commands.h"
#include "units/players.h"
#include "world/random.h"

namespace vesk::test {

inline constexpr int32_t HOST_EXTRA_TICKS = 90;

static uint32_t peer_clock_speed = 1;
static uint32_t fast_clock()
{
    return machine_tick_count() * peer_clock_speed;
}

static std::vector<std::string> executed;
static void hear(const command_header *command)
{
    char line[64];
    snprintf(line, sizeof(line), "%d %d %d %d", int(command->time), int(command->verb), int(command->player_index),
        int(command->size));
    std::string text = line;
    const byte *bytes = reinterpret_cast<const byte *>(command);
    for (int32_t i = int32_t(sizeof(command_header)); i < command->size; ++i) {
        snprintf(line, sizeof(line), " %02x", unsigned(bytes[i]));
        text += line;
    }
    executed.push_back(text);
}

static PConfigRef loopback_config(uint16_t port, int32_t mode)
{
    char string[MAXIMUM_CONFIG_LENGTH];
    slprintf(string, sizeof(string),
        "type=%d\tversion=256\tgameID=%d\tgameName=peer\tmode=%d\tIPaddr=127.0.0.1\tIPport=%d\t", int(kTCPIPProtocol),
        int(make_tag("vesk")), int(mode), int(port));
    PConfigRef config = nullptr;
    ProtocolCreateConfig(kTCPIPProtocol, make_tag("vesk"), "", nullptr, 0, string, &config);
    return config;
}

static new_player_data peer_player_record(int16_t which)
{
    new_player_data player = {};
    player.team_index = NONE;
    player.flags = 1;
    player.team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
    player.version = NETWORK_PLAYER_VERSION;
    player.build_number = NETWORK_PLAYER_BUILD_NUMBER;
    slprintf(player.appearance.name, sizeof(player.appearance.name), "Peer %d", int(which));
    player.appearance.primary_color = {uint16_t(0x2000 * (which % 8)), 0x4000, 0x8000, 0};
    player.appearance.secondary_color = {0x8000, uint16_t(0x2000 * (which % 8)), 0x4000, 0};
    return player;
}

// The host's description: the demo map with the seed given; the lobby draws fresh seeds before the start.
static net_game_description peer_description(const net_peer_options &options)
{
    net_game_description game = {};
    strlcpy(game.name, "peer", sizeof(game.name));
    new_game_parameter_data *settings = &game.parameters;
    settings->type = _game_type_networked;
    settings->scenario_tag = demo_film_scenario_tag();
    settings->difficulty_level = 2;
    settings->random_seed = options.seed;
    settings->initial_team_random_seed = uint16_t(options.seed);
    settings->version = 2180;
    settings->buildnum = BUILD_NUMBER; // as every host's own description says: build 0 of 2180 is refused on joining
    settings->option_flags = _game_option_version_modifier_flag;
    settings->maximum_players = options.players_expected;
    return game;
}

// The lobby's script: a client readies once it is listed; the host starts once everyone expected is there and
// ready; whoever runs out of time leaves.
struct peer_lobby_script {
    int16_t players_expected = 0;
    bool waits_for_a_leaver = false;
    bool closes_when_full = false;
    bool closed = false;
    bool started = false;
    bool readied = false;
    std::vector<int16_t> listed; // a host waiting for a leaver: the ids of the players once everyone was ready
    bool left = false;
    std::chrono::steady_clock::time_point deadline;
};
static peer_lobby_script lobby_script;

static long steady_milliseconds()
{
    using namespace std::chrono;
    return long(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The host waiting for a leaver: it notes the players once all are there and ready, then waits for one to be gone
// from both the networking's players and the dialog's list, and leaves.
static int16_t wait_for_a_leaver(dialog_data *dialog, bool everyone_ready)
{
    vesk_networking_globals *globals = get_vesk_networking_globals();
    if (lobby_script.listed.empty()) {
        if (!everyone_ready) return NONE;
        for (int16_t i = 0; i < globals->player_count; ++i) {
            lobby_script.listed.push_back(int16_t(globals->players[i].unique_identifier));
        }
        int listed_rows = 0;
        for (int16_t id : lobby_script.listed) listed_rows += player_id_in_list(dialog, iPLAYER_LIST, uint32_t(id));
        std::ofstream("lobby_full") << steady_milliseconds() << ' ' << globals->player_count << ' ' << listed_rows
                                    << '\n';
        return NONE;
    }
    if (lobby_script.left) return iLEAVE_GAME;
    for (int16_t id : lobby_script.listed) {
        if (vesk_player_index_of_id(id) != NONE) continue;
        bool still_listed = player_id_in_list(dialog, iPLAYER_LIST, uint32_t(id));
        int listed_rows = 0;
        for (int16_t other : lobby_script.listed) {
            listed_rows += player_id_in_list(dialog, iPLAYER_LIST, uint32_t(other));
        }
        std::ofstream("lobby_left") << steady_milliseconds() << ' ' << globals->player_count << ' ' << listed_rows
                                    << ' ' << int(still_listed) << '\n';
        lobby_script.left = true;
        return iLEAVE_GAME;
    }
    return NONE;
}

static int16_t peer_lobby_step(dialog_data *dialog)
{
    usleep(1000);
    if (std::chrono::steady_clock::now() >= lobby_script.deadline) return iLEAVE_GAME;
    vesk_networking_globals *globals = get_vesk_networking_globals();
    int16_t local = vesk_player_index_of_id(net_get_local_player_id(globals->game));
    if (local == NONE) return NONE;
    if (!net_i_am_the_server(globals->game)) {
        if (lobby_script.readied) return NONE;
        lobby_script.readied = true;
        return iREADY_TO_PLAY;
    }
    bool everyone_ready = globals->player_count >= lobby_script.players_expected;
    for (int16_t i = 0; i < globals->player_count && everyone_ready; ++i) {
        everyone_ready = globals->players[i].agreed_to_play;
    }
    if (lobby_script.waits_for_a_leaver) return wait_for_a_leaver(dialog, everyone_ready);
    if (lobby_script.started || !everyone_ready) return NONE;
    if (lobby_script.closes_when_full) {
        if (!lobby_script.closed) {
            lobby_script.closed = true;
            return iCLOSE_NETGAME;
        }
        if (access("lobby_closed", F_OK) != 0) {
            std::ofstream("lobby_closed") << globals->player_count << '\n';
        }
        if (access("lobby_go", F_OK) != 0) return NONE;
    }
    lobby_script.started = true;
    return iSTART_GAME;
}

int run_net_peer(const net_peer_options &options)
{
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::seconds(options.timeout_seconds);
    auto in_time = [&] { return clock::now() < deadline; };

    peer_clock_speed = options.clock_speed;
    set_net_clock(fast_clock);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The lobby's items are the program's own controls, its player list among them.
    register_vesk_controls();
    initialize_vesk();
    if (!InitUber()) return 10;
    static net_fault_seam fault = {};
    fault.maximum_send_size = options.fault_single_bytes ? 1 : 0;
    fault.one_byte_receives = options.fault_single_bytes;
    fault.receive_delay = options.fault_receive_delay;
    if (options.fault_single_bytes || options.fault_receive_delay) set_net_fault_seam(&fault);
    initialize_main_globals();

    if (!allocate_network_structures_for_game_session(kTCPIPProtocol)) return 11;
    vesk_networking_globals *globals = get_vesk_networking_globals();
    globals->state = _net_configuring_game; // players are listed as they join, as the lobby lists them
    net_game_data *game = globals->game;
    char failure[NETWORK_MESSAGE_LENGTH + 1] = "";
    new_player_data own = peer_player_record(options.host ? 0 : int16_t(getpid() % 1000));
    byte_swap_new_player_data(&own);
    PConfigRef config = loopback_config(options.host ? 0 : options.port, options.connection_mode);
    if (options.host) {
        if (!create_game(game, config, "", false, failure)) return 12;
        if (!join_game(game, nullptr, own.appearance.name, "", &own, VESK_PLAYER_DATA_SIZE, failure, true)) return 13;
        tcp_endpoint_test_state state;
        get_tcp_endpoint_test_state(game->server->listening_endpoint->module, &state);
        byte port[2] = {byte(state.port >> 8), byte(state.port)};
        if (options.port_fd >= 0 && write(options.port_fd, port, 2) != 2) return 14;
    } else if (!join_game(game, config, own.appearance.name, "", &own, VESK_PLAYER_DATA_SIZE, failure, false)) {
        fprintf(stderr, "join failed: %s\n", failure);
        return NET_PEER_JOIN_FAILED;
    }
    // Every machine meets in the lobby; the host starts, and each builds the new game from its description.
    new_game_data *data = &main_globals.new_game_data;
    net_game_description description = peer_description(options);
    lobby_script = {};
    lobby_script.players_expected = options.players_expected;
    lobby_script.waits_for_a_leaver = options.host && options.host_waits_for_a_leaver;
    lobby_script.closes_when_full = options.host && options.host_closes_when_full;
    lobby_script.deadline = deadline;
    set_pregame_lobby_modal_step_for_tests(peer_lobby_step);
    bool begun = configure_netgame(data, &description, false, false);
    set_pregame_lobby_modal_step_for_tests(nullptr);
    if (!begun && lobby_script.left) {
        setdown_network_game_from_old_netgame_session(false, true);
        ProtocolDisposeConfig(config);
        return NET_PEER_SAW_A_LEAVER;
    }
    if (!begun) return 16;
    {
        // What every machine must agree on, to be compared by the tests: the new game but for its own player.
        new_game_data shared = *data;
        shared.local_player_index = 0;
        std::ofstream out("new_game.bin", std::ios::binary);
        out.write(reinterpret_cast<const char *>(&shared), sizeof(shared));
    }
    dispose_vesk_from_old_map();
    if (!initialize_vesk_for_new_map(data, false)) return 17;
    set_executed_command_proc(hear);
    if (!vesk_netsync()) return 18;

    // The map decides the teams and who captains them: a machine orders the team it captains, and a machine that
    // captains none gives no orders (another player's units are not its own to order).
    int16_t local_team = NONE;
    for (int16_t team = 0; team < MAXIMUM_PLAYERS_PER_MAP && local_team == NONE; ++team) {
        const team_data *side = try_and_get_team_data(team);
        if (side && side->captain_player_index == local_player_index()) local_team = team;
    }
    int32_t next_order = 1;
    bool drawn = false;
    auto playing = [] { return !(game_.flags & (_game_is_over_flag | _game_is_out_of_sync_flag)); };
    // The host's clock is the game's: it plays on a little longer, so that a client that fell behind still sees time
    // move on to its last tick.
    const int32_t last_tick = options.host ? options.game_ticks + HOST_EXTRA_TICKS : options.game_ticks;
    while (game_.game_time < last_tick && in_time() && playing()) {
        if (local_team != NONE && game_.game_time >= next_order) {
            give_film_march(local_team);
            next_order += options.order_interval;
        }
        if (!drawn && game_.game_time > 0 && options.extra_random_draws) {
            for (int32_t i = 0; i < options.extra_random_draws; ++i) vesk_random();
            drawn = true;
        }
        bool may_die = !options.kill_only_if_no_captain || local_team == NONE;
        if (options.kill_at_tick && may_die && game_.game_time >= options.kill_at_tick) raise(SIGKILL);
        update_vesk(2); // two local ticks a frame: a machine that fell behind catches up
        usleep(500);
    }
    bool played = game_.game_time >= last_tick;
    fprintf(stderr, "stopped at game time %d, target %d, flags 0x%x, players %d\n", int(game_.game_time),
        int(game_.target_time), unsigned(game_.flags), int(globals->player_count));
    bool in_sync = !(game_.flags & _game_is_out_of_sync_flag);
    vesk_netunsync();
    set_executed_command_proc(nullptr);
    dispose_vesk_from_old_map();
    bool filmed = duplicate_last_replay_as(options.film_name.c_str());
    tag_files_flush();
    setdown_network_game_from_old_netgame_session(false, true);
    ProtocolDisposeConfig(config);

    std::ofstream out("commands.txt");
    for (const std::string &line : executed) out << line << '\n';
    out.close();
    if (!in_sync) return NET_PEER_OUT_OF_SYNC;
    if (!played) return 19;
    return filmed ? 0 : 20;
}

uint16_t read_net_peer_port(int fd, int timeout_seconds)
{
    unsigned char port[2] = {};
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    ssize_t read_bytes = 0;
    while (read_bytes < 2 && std::chrono::steady_clock::now() < deadline) {
        ssize_t n = read(fd, port + read_bytes, size_t(2 - read_bytes));
        if (n > 0) read_bytes += n;
        if (n == 0) break;
        usleep(10000);
    }
    return read_bytes == 2 ? uint16_t(port[0] << 8 | port[1]) : 0;
}

} // namespace vesk::test
