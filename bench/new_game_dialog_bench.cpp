// new_game_dialog_bench.cpp: a mapset change in the new game dialog with 100 plugins of maps installed against
// rebuilding the entry point cache alone, and the replace check and the film manager's opening over 2,048 films
// against enumerating them.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/chooser_maps_writer.h"
#include "content/demo_content.h"
#include "content/local_tag_writer.h"
#include "content/main_menu_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "foundation/entry_points.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "interface/interface.h"
#include "interface/new_game_dialog.h"
#include "interface/tag_pickers.h"
#include "interface/vesk_controls.h"
#include "shell/recording.h"
#include "shell/replay_manager.h"

namespace vesk {
namespace {

// Measures dialog work against the cheaper operation at its heart, with all of it running on one
// prepared folder of plugins, demo map and film headers. Each benchmark calls folder() before its
// timed loop, so writing those files does not enter the measurement. The mapset benchmark drives a
// real dialog through its item handler, and the film benchmarks query the same set of recordings
// in three ways. BENCHMARK_RATIO then pairs a measured benchmark with its reference by registered
// name, so renaming a function means changing those strings as well.
constexpr int32_t INSTALLED_PLUGINS = 100;
// Also the capacity of the result array in BM_enumerate_2048_films, so the enumeration has room
// for every film the fixture writes.
constexpr int32_t FILMS = 2048;

struct new_game_folder : bench::exclusive_fixture {
    std::string path;

    new_game_folder()
    {
        char pattern[] = "/tmp/vesk_bench_new_game_XXXXXX";
        path = bench::enter_bench_folder(pattern);
        write_demo_foundation_files();
        std::filesystem::create_directories("plugins");
        for (int32_t plugin = 0; plugin < INSTALLED_PLUGINS; ++plugin) {
            std::vector<chooser_map> maps;
            for (int32_t i = 0; i < 4; ++i) {
                // Four subgroups per plugin with no overlap: plugin 0 takes offsets 0 to 3, plugin
                // 1 takes 4 to 7, and plugin 99 ends at 399. A smaller multiplier would give two
                // plugins the same subgroup.
                tag subgroup = make_tag("n000") + tag(plugin * 4 + i);
                maps.push_back({subgroup, std::to_string(i + 1) + " map", "Map " + std::to_string(i), SOLO_MAP_FLAGS});
            }
            std::string name = "bench mapset " + std::to_string(plugin);
            file_reference file = content_file_reference("plugins", name.c_str());
            write_content_monolithic_file(&file, chooser_maps_file(_tag_file_type_plugin, maps));
        }
        // The plugin files must already be on disk here, since they are to be found as installed
        // when the tag files are opened.
        bench::open_tag_files_and_start_map_loader();
        bench::load_demo_map_definitions();
        // Registration happens once per process: if the button handler is already known, the
        // controls are left as they are.
        if (!find_control_handler(DIALOG_BUTTON_TAG)) register_vesk_controls();
        for (const content_tag &content : main_menu_tags()) write_content_local_tag(content);
        // Films of one player on the demo map: a header each, which the film manager reads to list them.
        new_game_data game = {};
        // One game description serves all films; only the file name differs from one to the next.
        game.player_count = 1;
        game.players[0].type = _player_is_human;
        game.parameters.type = _game_type_local;
        game.parameters.version = CURRENT_GAMEPLAY_VERSION;
        game.parameters.scenario_tag = DEMO_MAP_TAG;
        for (int32_t i = 0; i < FILMS; ++i) {
            std::string name = "film " + std::to_string(i);
            int32_t film = tag_file_new(RECORDING_GROUP_TAG, name.c_str(), 1);
            // A film whose file could not be made is skipped, so the folder may hold fewer than
            // FILMS. The "films" counters of the benchmarks show how many were really found.
            if (film != NONE) write_recording_header(&film, _normal_recording_type, &game, 30, 0, 0, 0);
        }
    }
    // Open dialogs go first, while the map and files they were built on still exist. The mapset
    // benchmark makes no dispose_dialog call of its own, so this loop takes the first dialog until
    // none is left. The folder is removed last.
    ~new_game_folder()
    {
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

new_game_folder &folder()
{
    return bench::exclusive<new_game_folder>();
}

// Times one click on a mapset: the row is selected, then the dialog's own handler reacts to it.
// Creating the dialog and ngd_init stay outside the loop.
void BM_new_game_dialog_mapset_change(benchmark::State &state)
{
    folder();
    dialog_data *dialog = new_dialog(NEW_GAME_DIALOG_TAG, nullptr, nullptr, NONE, 24);
    new_game_parameter_data working = {};
    working.option_flags = _game_option_cooperative_flag;
    ngd_data ngd;
    ngd_init(&ngd, dialog, &working, false, 0, NONE, NONE, iNEW_GAME_MAP_LIST, iMAPSETS_STATIC_TEXT, iMAPSETS_LIST,
        iMAPSET_FILTER, iACTIVE_TAGSETS_LIST, iTAGSETS, iPLUGIN_SOLO_ICON, iPLUGIN_BANNER_ICON, iDIFFICULTY_LEVEL_LIST,
        iDIFFICULTY_LEVEL_SELECTOR, iDIFFICULTY_LEVEL_EXPLANATION, iANTICLUMP_CHECKBOX, iKRV_CHECKBOX, NONE);
    // Read once, because the list of mapsets stays the same while the loop walks through it; the
    // modulo below needs at least one row.
    int16_t rows = bitmap_get_listbox_row_count(dialog, iMAPSETS_LIST);
    int16_t row = 0;
    for (auto _ : state) {
        // The selection has to come before the hit: the handler is given only the item's number,
        // not the row.
        bitmap_select_list_item(dialog, iMAPSETS_LIST, row);
        ngd_handle_item_hit(&ngd, iMAPSETS_LIST, _called_from_local_dialog);
        // Moves to another row each time, so that an iteration is a change of mapset and not a
        // second click on the same one. After the last row it starts again at 0.
        row = int16_t((row + 1) % rows);
        benchmark::DoNotOptimize(bitmap_get_listbox_row_count(dialog, iNEW_GAME_MAP_LIST));
    }
    state.counters["mapsets"] = rows;
    ngd_dispose(&ngd);
}
BENCHMARK(BM_new_game_dialog_mapset_change)->Unit(benchmark::kMillisecond);

// The reference: the entry point cache rebuilt for one plugin, the heart of a mapset change.
void BM_entry_points_open_for_one_plugin(benchmark::State &state)
{
    folder();
    int16_t plugin = 0;
    for (auto _ : state) {
        int16_t active[1] = {plugin};
        entry_points_open(NONE, active, 1);
        // Steps through the plugins as the dialog benchmark steps through its rows, going from 99
        // back to 0.
        plugin = int16_t((plugin + 1) % INSTALLED_PLUGINS);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_entry_points_open_for_one_plugin)->Unit(benchmark::kMillisecond);
BENCHMARK_RATIO("BM_new_game_dialog_mapset_change", "BM_entry_points_open_for_one_plugin");

// No film is called "Fresh" (they are "film 0", "film 1" and so on), so no match can end the
// comparison early.
void BM_unique_name_over_2048_films(benchmark::State &state)
{
    folder();
    for (auto _ : state) benchmark::DoNotOptimize(unique_name_or_desires_replacement(RECORDING_GROUP_TAG, "Fresh"));
}
BENCHMARK(BM_unique_name_over_2048_films);

// The reference: the films enumerated, which the check must do before comparing their names.
void BM_enumerate_2048_films(benchmark::State &state)
{
    folder();
    // Static, which keeps 8 KiB of indices off the stack.
    static int32_t found[FILMS];
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = RECORDING_GROUP_TAG;
    int32_t count = 0;
    for (auto _ : state) {
        count = tag_file_enumerate(&filter, found, FILMS);
        benchmark::DoNotOptimize(count);
    }
    state.counters["films"] = count;
}
BENCHMARK(BM_enumerate_2048_films);
BENCHMARK_RATIO("BM_unique_name_over_2048_films", "BM_enumerate_2048_films");

// Opening the film manager and leaving it at once: its layout, the list of every playable film read and sorted, the
// first film's card.
void BM_film_manager_opened_on_2048_films(benchmark::State &state)
{
    folder();
    static int16_t listed = 0;
    // Stands in for the user: it notes the row count, then answers with the cancel button, so the
    // manager closes without waiting for input. The count goes through a static because a lambda
    // that captures nothing can still name it.
    set_replay_manager_modal_step_for_tests([](dialog_data *dialog) {
        listed = bitmap_get_listbox_row_count(dialog, iRECORDINGS_TO_GET_LIST);
        return int16_t(iCANCEL_REPLAY);
    });
    new_game_data data = {};
    for (auto _ : state) benchmark::DoNotOptimize(replay_manager(&data));
    // The step is removed after the loop, otherwise a later opening in the same process would
    // cancel itself too.
    set_replay_manager_modal_step_for_tests(nullptr);
    reset_replay_manager_for_tests();
    state.counters["films"] = listed;
}
BENCHMARK(BM_film_manager_opened_on_2048_films);
BENCHMARK_RATIO("BM_film_manager_opened_on_2048_films", "BM_enumerate_2048_films");

} // namespace
} // namespace vesk
