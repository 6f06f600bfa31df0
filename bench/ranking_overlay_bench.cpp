// ranking_overlay_bench.cpp: the rankings overlay over 16 one-player teams, with the demo's fonts, against filling
// the same boxes with the same colours and transparency through fill_rectangle_clipped.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/content_writer.h"
#include "content/font_writer.h"
#include "foundation/datum_arrays.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/ranking_overlay.h"

namespace {

using namespace vesk;

// Draws the rankings overlay with the software rasterizer into a 1024 by 768 bitmap and compares
// that with filling its boxes alone. The world writes and opens a set of tag files for the fonts,
// then fills the game record, players, teams and ranking rows by hand, so no reranking is needed
// before drawing. The baseline draws the overlay once outside the timing to get the recorded
// boxes, copies them and then times only the fills.
constexpr int16_t SCREEN_WIDTH = 1024;
constexpr int16_t SCREEN_HEIGHT = 768;
constexpr int16_t TEAMS = 16;

// The demo's fonts, 16 teams of one human player each with their rankings, the team boxes asked for; the game
// record, the statistics and the switch given back at the end.
struct overlay_world : bench::exclusive_fixture {
    std::string path;
    bitmap_data *screen = nullptr;
    // This and the two members below are copied by their initializers, which run before the
    // constructor's body overwrites the globals.
    game_data saved_game = game_;
    statistics_globals_data *saved_statistics = new statistics_globals_data(statistics_globals);
    boolean saved_switch = display_in_game_stats;

    overlay_world()
    {
        char pattern[] = "/tmp/vesk_bench_overlay_XXXXXX";
        path = bench::enter_bench_folder(pattern);
        std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
        std::vector<content_tag> contents = demo_font_tags();
        contents.push_back(demo_text_conventions_tag());
        // Sorts each tag into the bucket of the file it belongs to. The index must be below
        // NUMBER_OF_FOUNDATION_TAG_FILES, as the subscript is not checked.
        for (const content_tag &content : contents) tags[size_t(content.foundation_tag_file_index)].push_back(content);
        bool opened = write_foundation_files(tags);
        tag_files_initialize();
        // The files must be written before they are opened; if writing failed, the open is skipped
        // and so is the font setup below.
        opened = opened && tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
        if (opened) {
            initialize_shapes();
            initialize_string_definitions();
            initialize_font_definitions();
            initialize_string_definitions_for_new_map();
            initialize_font_definitions_for_new_map();
        }

        current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
        game_.scoring = _game_scoring_attrition;
        game_.time_state = _game_time_no_countdown;
        game_.game_time = 5000;
        game_.flags = 0;
        game_.option_flags = 0;
        display_in_game_stats = true;
        initialize_players();
        // The loop below treats the team and player made in pass t as index t, which rests on both
        // tables being emptied here and handing out their slots in order.
        initialize_data_for_new_map(&player_data_globals);
        initialize_data_for_new_map(&team_data_globals);
        // Clears the statistics first, so that any ranking field not set below is zero.
        statistics_globals = {};
        statistics_globals.initialized = true;
        statistics_globals.ticks_until_reranking = 3;
        // Zero could be taken for a real string list, so both indices are set to NONE.
        statistics_globals.netgame_names_string_list_index = NONE;
        statistics_globals.netgame_endings_string_list_index = NONE;
        for (int16_t t = 0; t < TEAMS; ++t) {
            team_data *team = get_team_data(new_datum(&team_data_globals));
            team->number_of_players = team->original_number_of_players = 1;
            team->captain_player_index = t;
            player_data *player = get_player_data(new_datum(&player_data_globals));
            player->team_index = player->original_team_index = t;
            player->type = _player_is_human;
            player->unique_identifier = uint32_t(t);
            slprintf(player->appearance.name, sizeof(player->appearance.name), "Player %d", int(t));
            // Red climbs and blue falls by 0x1000 per team: team 0 gets 0 and 0xF000, team 15 gets
            // 0xF000 and 0. That makes 16 different colours without leaving 16 bits.
            player->appearance.primary_color = {uint16_t(0x1000 * t), 0x8000, uint16_t(0xF000 - 0x1000 * t), 0};
            team_ranking_data &row = statistics_globals.team_rankings[t];
            row.team_index = t;
            row.place = t;
            // Scores fall from 16,000 for team 0 to 1,000 for team 15, in step with the places.
            row.score = 1000 * (TEAMS - t);
            row.extant_unit_count = 5;
            row.extant_cost = 100 + t;
            row.casualty_cost = 20 * t;
            statistics_globals.player_rankings[t].player_index = t;
        }
        screen = new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, _32bit_encoding, 0);
    }
    ~overlay_world() override
    {
        free(screen);
        dispose_players_from_old_map();
        // Put back by value from the heap copy, which this object owns and then deletes.
        statistics_globals = *saved_statistics;
        delete saved_statistics;
        display_in_game_stats = saved_switch;
        game_ = saved_game;
        // Fonts, strings and shapes go in the reverse of the order in which they were initialized.
        dispose_font_definitions_from_old_map();
        dispose_string_definitions_from_old_map();
        dispose_shapes_from_old_map();
        bench::remove_demo_folder(path);
    }
    view_data view()
    {
        view_data v = {};
        // The view only borrows the bitmap, so it must not outlive the world.
        v.screen = screen;
        v.screen_height = SCREEN_HEIGHT;
        v.rasterizer_code = _rasterizer_software;
        return v;
    }
};

overlay_world &world()
{
    return bench::exclusive<overlay_world>();
}

void BM_rasterize_rankings_16_teams(benchmark::State &state)
{
    overlay_world &w = world();
    view_data view = w.view();
    for (auto _ : state) {
        // Empties the record of boxes, so it holds one overlay at a time however many iterations
        // run.
        reset_recorded_ranking_boxes();
        rasterize_rankings(&view);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * TEAMS);
}
BENCHMARK(BM_rasterize_rankings_16_teams);

// The boxes the overlay drew, filled alone with their colours at their transparency.
void BM_fill_ranking_boxes_baseline(benchmark::State &state)
{
    overlay_world &w = world();
    view_data view = w.view();
    reset_recorded_ranking_boxes();
    rasterize_rankings(&view);
    const ranking_box_record *recorded = nullptr;
    const int16_t count = get_recorded_ranking_boxes(&recorded);
    // Copied out of the engine's own storage, so the timed loop does not depend on the record
    // staying as it is.
    std::vector<ranking_box_record> boxes(recorded, recorded + count);
    // Fetched once, so that the lookup is not part of the timing.
    const byte *table = get_transparency_table(0);
    for (auto _ : state) {
        for (const ranking_box_record &box : boxes) {
            // A box without a background has nothing to fill.
            if (!box.has_background) continue;
            fill_rectangle_clipped(w.screen, &box.background, &box.bounds, nullptr, box.background_transparency, table);
        }
        benchmark::ClobberMemory();
    }
    // Counts 16 teams per pass like the overlay benchmark, so their rates can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * TEAMS);
}
BENCHMARK(BM_fill_ranking_boxes_baseline);

BENCHMARK_RATIO("BM_rasterize_rankings_16_teams", "BM_fill_ranking_boxes_baseline");

} // namespace
