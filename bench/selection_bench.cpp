// selection_bench.cpp: select all over a frame of 400 units, against the rectangle pick over the same frame alone.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "foundation/definitions.h"
#include "game/game.h"
#include "interface/selection.h"
#include "interface/selection_modes.h"
#include "render/render.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/pick.h"

namespace {

using namespace vesk;

constexpr int32_t UNITS = 400;

// The demo map with 400 units of the local player, each drawn as a 12-pixel square on a 640 x 480 frame.
struct selection_world : bench::exclusive_fixture {
    std::string path;
    bool loaded = false;
    view_data view = {};
    render_surface_list list = {};
    std::vector<render_rectangle> rectangles;
    int16_t saved_game_type = game_.type;

    selection_world()
    {
        // Select all does nothing in a replay, the type a fresh game record holds.
        game_.type = _game_type_local;
        char pattern[] = "/tmp/vesk_bench_selection_XXXXXX";
        path = bench::start_demo_unit_map(pattern, &loaded);
        if (!loaded) return;
        monster_definition record = bench::demo_scenery_unit_kind();
        const int16_t type = new_definition(&monster_definitions, make_tag("bs00"), &record);
        loaded = type != NONE;
        if (!loaded) return;
        view.screen_width = 640;
        view.screen_height = 480;
        rectangles.resize(UNITS);
        for (int32_t i = 0; i < UNITS; ++i) {
            world_location3d location = {};
            location.position = {WORLD_ONE * (2 + i % 20), WORLD_ONE * (2 + i / 20), 0};
            const int16_t slot = bench::place_bare_unit(type, record.collection_index, location);
            monster_data *monster = get_monster_data(slot);
            monster->owner_player_index = local_player_index();
            render_rectangle &r = rectangles[size_t(i)];
            r = {};
            set_surface_kind(&r.header, _surface_type_rectangle, _surface_subtype_object_rectangle);
            r.x0 = int16_t(10 + (i % 20) * 30);
            r.y0 = int16_t(10 + (i / 20) * 22);
            r.x1 = int16_t(r.x0 + 12);
            r.y1 = int16_t(r.y0 + 12);
            r.object_index = monster->object_index;
            r.header.previous_surface = i ? &rectangles[size_t(i - 1)].header : nullptr;
            if (i) rectangles[size_t(i - 1)].header.next_surface = &r.header;
        }
        list.first_surface = &rectangles.front().header;
        list.last_surface = &rectangles.back().header;
        list.surface_count = UNITS;
        initialize_selection();
        initialize_selection_for_new_map();
        set_selection_pick_frame_for_tests(&view, &list);
    }
    ~selection_world() override
    {
        if (loaded) {
            set_selection_pick_frame_for_tests(nullptr, nullptr);
            dispose_selection_from_old_map();
        }
        bench::end_demo_unit_map(path, loaded);
        game_.type = saved_game_type;
    }
};

selection_world &world()
{
    return bench::exclusive<selection_world>();
}

// Each run toggles: one selects the first 126 units found, the next finds them all selected and clears.
void BM_select_all_400_units(benchmark::State &state)
{
    selection_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        select_all();
        benchmark::DoNotOptimize(get_current_selection_count());
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_select_all_400_units);

// The pick over the whole view alone, through every object it finds.
void BM_select_all_rectangle_pick_baseline(benchmark::State &state)
{
    selection_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    const rectangle2d everywhere = {-32768, -32768, 32767, 32767};
    for (auto _ : state) {
        pick_state pick;
        new_pick_by_rectangle_state_in_view(&pick, &everywhere, _pick_objects_flag, &w.view, &w.list);
        int32_t found = 0;
        while (pick_in_view(&pick, &w.view) == _pick_objects_flag) ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_select_all_rectangle_pick_baseline);

BENCHMARK_RATIO("BM_select_all_400_units", "BM_select_all_rectangle_pick_baseline");

} // namespace
