// choosers_bench.cpp: a map list filled from 8,192 cached entry points against a plain loop over the cache, the
// unit status panel drawn against draw_string of its name alone, and the post-game graph of 16 teams over 20 samples
// against the fill of its area.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/chooser_maps_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/list_control.h"
#include "dialogs/monster_status_control.h"
#include "foundation/entry_points.h"
#include "foundation/tag_file_records.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "interface/interface.h"
#include "interface/vesk_controls.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "world/random.h"

namespace vesk {
namespace {

// Taken from the cache's own limit, so the plugins written below fill it exactly. It has to stay a
// multiple of 256, or the division in the plugin loop drops the remainder.
constexpr int32_t CACHED_MAPS = MAXIMUM_SIMULTANEOUS_ENTRY_POINTS;
const char STATUS_NAME[] = "Ilse Marrow of the Northern Ford";

// Sets up everything the benchmarks here share: a folder with demo files and map plugins, opened
// tag files, a loaded map, fonts, control handlers and a screen to draw on. The order matters:
// files are written before they are opened, and the destructor disposes the map before removing
// the folder.
struct choosers_folder : bench::exclusive_fixture {
    std::string path;
    // The 640 x 480 target of the panel, text, graph and fill benchmarks. Owned by the fixture and
    // freed in its destructor.
    bitmap_data *screen = nullptr;

    choosers_folder()
    {
        char pattern[] = "/tmp/vesk_bench_choosers_XXXXXX";
        path = bench::enter_bench_folder(pattern);
        write_demo_foundation_files();
        // Plugins of multiplayer maps fill the cache, 256 maps a plugin.
        std::filesystem::create_directories("plugins");
        for (int32_t plugin = 0; plugin < CACHED_MAPS / 256; ++plugin) {
            std::vector<chooser_map> maps;
            for (int32_t i = plugin * 256; i < (plugin + 1) * 256; ++i) {
                // The running number goes on across plugins, so no two maps share a subgroup tag.
                tag subgroup = make_tag("b000") + tag(i);
                // The first string repeats every 700 maps, so 5 and 705 are both "5 map", while
                // the second is different for each one. The list thus has to deal with equal
                // names.
                maps.push_back(
                    {subgroup, std::to_string(i % 700) + " map", "Map " + std::to_string(i), MULTIPLAYER_MAP_FLAGS});
            }
            std::string name = "bench maps " + std::to_string(plugin);
            file_reference file = content_file_reference("plugins", name.c_str());
            write_content_monolithic_file(&file, chooser_maps_file(_tag_file_type_plugin, maps));
        }
        // Comes after the loop because the plugins must be on disk when the tag files are opened.
        bench::open_tag_files_and_start_map_loader();
        bench::load_demo_map_definitions();
        // This step and the two after it run only if their result is not there yet, so the fixture
        // also works in a process where fonts or controls are already set up.
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        if (get_interface_font_index(0) == NONE) initialize_font_definitions_for_new_map();
        if (!find_control_handler(DIALOG_BUTTON_TAG)) register_vesk_controls();
        screen = new_bitmap(640, 480, 0, _32bit_encoding, 0);
        // Clears the pixels, so that drawing starts from known contents.
        zero_bitmap_pixels(screen);
    }
    ~choosers_folder()
    {
        std::free(screen);
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

// Each benchmark calls this before anything else, even where the result is ignored, because the
// tag files, fonts and controls must be ready before a dialog is made or the cache is read.
choosers_folder &folder()
{
    return bench::exclusive<choosers_folder>();
}

void BM_map_list_filled_from_8192_entry_points(benchmark::State &state)
{
    folder();
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    const rectangle2d bounds = {10, 10, 400, 300};
    // The 1 is the control's identifier, by which the later calls find it in the dialog.
    new_unpressed_control(dialog, DIALOG_MAP_LIST_TAG, 1, &bounds, "");
    for (auto _ : state) {
        append_entry_points_to_list(dialog, 1, MULTIPLAYER_MAP_FLAGS, tag(NONE), false);
        benchmark::DoNotOptimize(bitmap_get_listbox_row_count(dialog, 1));
    }
    // Read before dispose_dialog, as the control goes away with its dialog.
    state.counters["rows"] = bitmap_get_listbox_row_count(dialog, 1);
    dispose_dialog(dialog);
}
BENCHMARK(BM_map_list_filled_from_8192_entry_points)->Unit(benchmark::kMillisecond);

// The reference: each cached record read and copied once, as a row takes it.
void BM_loop_over_8192_cached_entry_points(benchmark::State &state)
{
    folder();
    // Receives the cache's own array of pointers, so the loop reads the records in place and
    // copies only the ones it keeps.
    full_entry_point *const *list = nullptr;
    int32_t total = 0;
    get_cached_entry_points(&list, nullptr, &total);
    ep_list_data row = {};
    for (auto _ : state) {
        int32_t kept = 0;
        for (int32_t i = total - 1; i >= 0; --i) {
            // One shared bit is enough to keep a record; those with no multiplayer flag at all are
            // passed over.
            if (!(list[i]->mesh_flags & MULTIPLAYER_MAP_FLAGS)) continue;
            row.ep = *list[i];
            benchmark::DoNotOptimize(row);
            ++kept;
        }
        benchmark::DoNotOptimize(kept);
    }
    // Reports the size of the cache, not the number kept by the flag test.
    state.counters["rows"] = total;
}
BENCHMARK(BM_loop_over_8192_cached_entry_points)->Unit(benchmark::kMillisecond);
BENCHMARK_RATIO("BM_map_list_filled_from_8192_entry_points", "BM_loop_over_8192_cached_entry_points");

void BM_unit_status_panel_drawn(benchmark::State &state)
{
    choosers_folder &f = folder();
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    // Sixteen pixels high and 600 wide, in the order top, left, bottom, right. The text benchmark
    // uses the same rectangle, so both draw the name into equal space.
    const rectangle2d bounds = {10, 10, 26, 610};
    new_unpressed_control(dialog, MONSTER_STATUS_CONTROL_TAG, 1, &bounds, "");
    // Name, type and experience are set before the loop, so the timing covers drawing alone.
    set_status_data_name(dialog, 1, STATUS_NAME);
    set_status_data_type(dialog, 1, "Archer");
    set_status_data_experience(dialog, 1, 4, 2, 1);
    param_control_draw_verb parameters = {f.screen, 0, 0};
    control_data *control = find_control(dialog, 1);
    // Calls the control's handler directly with the draw verb, which leaves the rest of the
    // dialog's drawing out of the measurement.
    for (auto _ : state) control->handler(_control_draw_verb, dialog, 1, &parameters);
    dispose_dialog(dialog);
}
BENCHMARK(BM_unit_status_panel_drawn);

void BM_draw_string_of_the_status_name(benchmark::State &state)
{
    choosers_folder &f = folder();
    const rectangle2d bounds = {10, 10, 26, 610};
    int16_t font = get_interface_font_index(0);
    for (auto _ : state) {
        draw_string(f.screen, nullptr, &bounds, nullptr, font, 1, &white, STATUS_NAME, _draw_string_shadow_flag, 0);
    }
}
BENCHMARK(BM_draw_string_of_the_status_name);
BENCHMARK_RATIO("BM_unit_status_panel_drawn", "BM_draw_string_of_the_status_name");

// One player per team, so this one number sizes both tables and both dimensions of the kill and
// damage arrays.
constexpr int16_t GRAPH_TEAMS = MAXIMUM_PLAYERS_PER_MAP;
constexpr int16_t GRAPH_SAMPLES = 20;
// Covers 560 x 400 pixels, inside the 640 x 480 screen. The graph and its baseline share it, so
// both fill the same area.
constexpr rectangle2d GRAPH_BOUNDS = {40, 40, 440, 600};

// Sixteen human players, each the captain of a team of his own, with drawn kills and damage in 20 samples; the
// players' and statistics' tables restored after.
struct carnage_teams {
    // Member initializers run before the constructor's body, so this and the next copy hold the
    // state from before the changes below.
    game_data saved_game = game_;
    // Owned by this struct: the destructor copies it back and only then deletes it.
    statistics_globals_data *saved_statistics = new statistics_globals_data(statistics_globals);

    carnage_teams()
    {
        game_.scoring = _game_scoring_attrition;
        initialize_players();
        initialize_data_for_new_map(&player_data_globals);
        initialize_data_for_new_map(&team_data_globals);
        // t serves as team index and player index at once, which relies on the freshly initialized
        // tables handing out slots 0, 1, 2 and so on in order.
        for (int16_t t = 0; t < GRAPH_TEAMS; ++t) {
            team_data *team = get_team_data(new_datum(&team_data_globals));
            team->number_of_players = team->original_number_of_players = 1;
            team->captain_player_index = t;
            player_data *player = get_player_data(new_datum(&player_data_globals));
            player->team_index = player->original_team_index = t;
            player->type = _player_is_human;
            player->unique_identifier = uint32_t(t);
            // Red rises and green falls with t, from (0x0000, 0xFFFF) for team 0 to (0xF000,
            // 0x0FFF) for team 15, so each team has its own colour.
            player->appearance.primary_color = {uint16_t(0x1000 * t), uint16_t(0xFFFF - 0x1000 * t), 0x8000, 0};
        }
        player_globals.actual_number_of_teams = GRAPH_TEAMS;
        statistics_globals.number_of_samples = GRAPH_SAMPLES;
        // Twenty samples of 300 ticks stand for a game of 6,000 ticks.
        statistics_globals.ticks_per_sample = 300;
        statistics_globals.ticks_this_sample = 0;
        // A fixed seed gives the same statistics, and so the same curves, on every run.
        set_random_seed(62);
        for (int16_t s = 0; s < GRAPH_SAMPLES; ++s) {
            statistics_sample &sample = statistics_globals.samples[s];
            // Only kills and damage are written below; clearing first keeps old values out of the
            // other fields.
            zero_sample(&sample);
            for (int16_t p = 0; p < GRAPH_TEAMS; ++p) {
                for (int16_t other = 0; other < GRAPH_TEAMS; ++other) {
                    // At most 3 kills and 299 damage per pair of players in each sample.
                    sample.players[p].kills_against[other] = vesk_random() % 4;
                    sample.players[p].damage_against[other] = vesk_random() % 300;
                }
            }
        }
    }
    ~carnage_teams()
    {
        // The made-up players are disposed first, while the state they were set up under is still
        // in place; the saved globals follow.
        dispose_players_from_old_map();
        statistics_globals = *saved_statistics;
        delete saved_statistics;
        game_ = saved_game;
    }
};

void BM_carnage_graph_of_16_teams_over_20_samples(benchmark::State &state)
{
    choosers_folder &f = folder();
    // Has to outlive the loop, since the graph is drawn from the global tables it fills. Being a
    // local, it restores them on return, after the dialog is disposed.
    carnage_teams teams;
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    new_unpressed_control(dialog, DIALOG_CARNAGE_GRAPH_TAG, 1, &GRAPH_BOUNDS, "");
    set_carnage_graph_type(dialog, 1, _total_kills_vs_time);
    param_control_draw_verb parameters = {f.screen, 0, 0};
    control_data *control = find_control(dialog, 1);
    for (auto _ : state) control->handler(_control_draw_verb, dialog, 1, &parameters);
    dispose_dialog(dialog);
}
BENCHMARK(BM_carnage_graph_of_16_teams_over_20_samples);

// The graph's first step alone: its area filled a third see-through black, as the graph fills it.
void BM_fill_of_the_graph_area(benchmark::State &state)
{
    choosers_folder &f = folder();
    for (auto _ : state) {
        // 21845 is a third of 65535, the full range of the transparency value.
        fill_rectangle_clipped(f.screen, &black, &GRAPH_BOUNDS, nullptr, 21845, get_transparency_table(0));
        benchmark::DoNotOptimize(f.screen->row_addresses[0]);
    }
}
BENCHMARK(BM_fill_of_the_graph_area);
// The graph includes this fill, so what the ratio shows above 1 is the cost of everything drawn on
// top of it.
BENCHMARK_RATIO("BM_carnage_graph_of_16_teams_over_20_samples", "BM_fill_of_the_graph_area");

} // namespace
} // namespace vesk
