// game_parameters_bench.cpp: a step of the network game parameters dialog that changes an option (the description
// rebuilt and its final parameters built for the description item) against building the description alone.

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/chooser_maps_writer.h"
#include "content/content_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/plugins.h"
#include "game/new_game_data.h"
#include "interface/new_game_dialog.h"
#include "interface/vesk_controls.h"
#include "net/game_parameters_dialog.h"
#include "net/network_preferences.h"

namespace vesk {
namespace {

constexpr char NETWORK_MAPS_PLUGIN[] = "Bench Network Maps";

struct game_parameters_folder : bench::exclusive_fixture {
    std::string path;

    game_parameters_folder()
    {
        char pattern[] = "/tmp/vesk_bench_game_parameters_XXXXXX";
        path = bench::enter_bench_folder(pattern);
        write_demo_foundation_files();
        std::filesystem::create_directories("plugins");
        file_reference file = content_file_reference("plugins", NETWORK_MAPS_PLUGIN);
        write_content_monolithic_file(&file,
            chooser_maps_file(_tag_file_type_plugin,
                {{make_tag("bn1m"), "crossing", "Crossing",
                     MULTIPLAYER_MAP_FLAGS | _mesh_supports_unit_trading_flag | 0x1 | 0x4 | 0x20},
                    {make_tag("bn2m"), "marsh", "Marsh", MULTIPLAYER_MAP_FLAGS | 0x1}}));
        bench::open_tag_files_and_start_map_loader();
        bench::load_demo_map_definitions();
        if (!find_control_handler(DIALOG_BUTTON_TAG)) register_vesk_controls();
    }
    ~game_parameters_folder()
    {
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

net_game_description demo_game()
{
    new_game_parameter_data parameters = {};
    parameters.type = _game_type_networked;
    parameters.scenario_tag = make_tag("bn1m");
    parameters.time_limit = 18000;
    parameters.maximum_players = 8;
    parameters.maximum_teams = -1;
    parameters.difficulty_level = 2;
    net_game_description game;
    build_net_game_description(&game, "Bench game", "", &parameters, WELLKNOWN_VESK_PORT, 0, 1);
    // The stored form names the mapset the dialog opens on.
    for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
        if (!strcmp(get_plugin_data(i)->name, NETWORK_MAPS_PLUGIN)) game.host = get_plugin_data(i)->checksum;
    }
    game.ping_time = NONE;
    return game;
}

benchmark::State *running = nullptr;

// Each timed step hits the alliances box, which the dialog answers by rebuilding the description and building its
// final parameters for the map chosen; the last cancels.
int16_t option_step(dialog_data *, tag)
{
    return running->KeepRunning() ? int16_t(ngp::iALLOW_ALLIANCES) : int16_t(ngp::iNETGAME_PARAMS_CANCEL);
}

void BM_game_parameters_option_step(benchmark::State &state)
{
    bench::exclusive<game_parameters_folder>();
    net_game_description game = demo_game();
    running = &state;
    set_new_game_dialog_modal_step_for_tests(option_step);
    netgame_parameters_dialog(&game, _called_from_local_dialog, false, false);
    set_new_game_dialog_modal_step_for_tests(nullptr);
    running = nullptr;
}
BENCHMARK(BM_game_parameters_option_step)->Unit(benchmark::kMicrosecond);

// The reference: the description built from its name, password and parameters, the step's own record work.
void BM_build_net_game_description(benchmark::State &state)
{
    bench::exclusive<game_parameters_folder>();
    const net_game_description source = demo_game();
    net_game_description game;
    for (auto _ : state) {
        build_net_game_description(&game, source.name, source.password, &source.parameters, source.port, source.flags,
            source.player_count);
        benchmark::DoNotOptimize(game);
    }
}
BENCHMARK(BM_build_net_game_description)->Unit(benchmark::kMicrosecond);
BENCHMARK_RATIO("BM_game_parameters_option_step", "BM_build_net_game_description");

} // namespace
} // namespace vesk
