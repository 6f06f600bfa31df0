// pregame_lobby_bench.cpp: a pass of the pre-game lobby with 16 players (the network pumped, the player list brought
// up to date, the Join team item set and the dialog drawn) against drawing the dialog alone; and the host's
// description sent to 15 players against copying its 588 bytes 15 times.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "graphics/bitmaps.h"
#include "interface/vesk_controls.h"
#include "net/game_messages.h"
#include "net/net_session.h"
#include "net/pregame_lobby.h"
#include "net/vesk_networking.h"

namespace vesk {
namespace {

constexpr int16_t LOBBY_PLAYERS = 16;
constexpr int DESCRIPTION_RECEIVERS = 15;
constexpr size_t DESCRIPTION_PACKET_BYTES = 588;

byte sink[DESCRIPTION_RECEIVERS][MAXIMUM_SINGLE_PACKET_SIZE];
int64_t sent_count = 0;

// What the session would do with the description: a copy of it for each of the 15 other players.
void copy_to_every_player(void *buffer)
{
    const net_message_header *header = static_cast<const net_message_header *>(buffer);
    for (auto &copy : sink) memcpy(copy, buffer, header->messageLen);
    ++sent_count;
}

void ignore_record(int16_t, const new_player_data *)
{
}

struct lobby_bench_folder : bench::exclusive_fixture {
    std::string path;
    bitmap_data *screen = nullptr;
    net_game_data game = {};
    server_data server = {};

    lobby_bench_folder()
    {
        char pattern[] = "/tmp/vesk_bench_pregame_XXXXXX";
        path = bench::start_demo_folder(pattern);
        bench::load_demo_map_definitions();
        if (!find_control_handler(DIALOG_CHAT_LIST_TAG)) register_vesk_controls();
        screen = new_bitmap(640, 480, 0, _32bit_encoding, 0);
        zero_bitmap_pixels(screen);
        // The host of a stand-in session with 16 players, the lobby open; the game's name makes its description 588
        // bytes on the wire.
        game.server = &server;
        game.client.game_desc.player_count = LOBBY_PLAYERS;
        set_vesk_networking_session_for_test(&game, _net_configuring_game);
        set_vesk_send_proc_for_test(copy_to_every_player);
        set_pregame_lobby_record_proc_for_tests(ignore_record);
        vesk_networking_globals *globals = get_vesk_networking_globals();
        for (int16_t id = 0; id < LOBBY_PLAYERS; ++id) {
            new_player_data *player = &globals->players[globals->player_count++];
            player->unique_identifier = uint32_t(id);
            player->team_captain_identifier = uint32_t(id - id % 4); // teams of four
            player->agreed_to_play = id % 2;
            player->version = NETWORK_PLAYER_VERSION;
            snprintf(player->appearance.name, sizeof(player->appearance.name), "player %d", int(id));
        }
        globals->originator_game_description_mem.parameters.option_flags = _game_option_allow_multiplayer_teams_flag;
        strlcpy(globals->originator_game_description_mem.name, "a game", NETGAME_NAME_LENGTH);
        globals->originator_game_description = &globals->originator_game_description_mem;
        globals->current_game_description = globals->originator_game_description_mem;
    }
    ~lobby_bench_folder()
    {
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        set_vesk_send_proc_for_test(nullptr);
        set_pregame_lobby_record_proc_for_tests(nullptr);
        std::free(screen);
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

lobby_bench_folder &folder()
{
    return bench::exclusive<lobby_bench_folder>();
}

dialog_data *open_lobby_layout()
{
    dialog_data *dialog = new_dialog(CONFIGURE_NETGAME_TAG, nullptr, nullptr, NONE, CONFIGURE_NETGAME_DIALOG_FLAGS);
    get_vesk_networking_globals()->configure_dialog = dialog;
    return dialog;
}

void close_lobby_layout(dialog_data *dialog)
{
    get_vesk_networking_globals()->configure_dialog = nullptr;
    if (dialog) dispose_dialog(dialog);
}

void BM_lobby_pass_16_players(benchmark::State &state)
{
    lobby_bench_folder &f = folder();
    dialog_data *dialog = open_lobby_layout();
    if (!dialog) {
        state.SkipWithError("no lobby layout");
        return;
    }
    for (auto _ : state) {
        vesk_net_pump();
        update_player_list(dialog, get_vesk_networking_globals()->player_count);
        enable_teams_button_if_appropriate(dialog);
        set_dialog_dirty(dialog);
        render_dialogs(f.screen);
        benchmark::ClobberMemory();
    }
    close_lobby_layout(dialog);
}
BENCHMARK(BM_lobby_pass_16_players);

// The reference: the dialog's step alone, the same layout drawn with its player list filled once.
void BM_lobby_dialog_step_alone(benchmark::State &state)
{
    lobby_bench_folder &f = folder();
    dialog_data *dialog = open_lobby_layout();
    if (!dialog) {
        state.SkipWithError("no lobby layout");
        return;
    }
    update_player_list(dialog, get_vesk_networking_globals()->player_count);
    for (auto _ : state) {
        set_dialog_dirty(dialog);
        render_dialogs(f.screen);
        benchmark::ClobberMemory();
    }
    close_lobby_layout(dialog);
}
BENCHMARK(BM_lobby_dialog_step_alone);
BENCHMARK_RATIO("BM_lobby_pass_16_players", "BM_lobby_dialog_step_alone");

void BM_synchronize_game_description_15_players(benchmark::State &state)
{
    folder();
    sent_count = 0;
    for (auto _ : state) {
        synchronize_game_description();
        benchmark::ClobberMemory();
    }
    const net_message_header *sent = reinterpret_cast<const net_message_header *>(sink[0]);
    if (sent->messageLen != DESCRIPTION_PACKET_BYTES) state.SkipWithError("the description is not 588 bytes");
    if (sent_count != int64_t(state.iterations())) state.SkipWithError("not every pass sent the description");
}
BENCHMARK(BM_synchronize_game_description_15_players);

void BM_memcpy_588_bytes_15_times(benchmark::State &state)
{
    alignas(8) static byte description[DESCRIPTION_PACKET_BYTES] = {1};
    // The length is not known to the compiler, as the message's is not: both copies take the library's memcpy.
    size_t length = sizeof(description);
    benchmark::DoNotOptimize(length);
    for (auto _ : state) {
        for (auto &copy : sink) memcpy(copy, description, length);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_588_bytes_15_times);
BENCHMARK_RATIO("BM_synchronize_game_description_15_players", "BM_memcpy_588_bytes_15_times");

} // namespace
} // namespace vesk
