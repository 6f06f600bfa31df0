// selection_bench.cpp: select all over a frame of 400 units, against the rectangle pick over the same frame alone, and
// the control and status bars' per-frame update with 126 units selected against draw_string of the unit's name, the
// double click's scan for 126 like units at radius 4 against a plain walk over the same cells' object lists, and the
// spacing check of 126 selected units against their 126 x 126 squared distances, and a band dragged over the whole
// frame against projecting the same 400 units' positions to the screen.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "foundation/definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "interface/control_bar.h"
#include "interface/interface.h"
#include "interface/selection.h"
#include "interface/selection_modes.h"
#include "interface/selection_private.h"
#include "interface/status_bar.h"
#include "render/render.h"
#include "shell/screen.h"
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
    std::vector<int16_t> slots;
    bool fonts_started = false; // by the bars' benchmarks, for the interface's fonts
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
        // One local player, the captain of team 0, owns the units: the bars show his selection.
        initialize_players();
        initialize_data_for_new_map(&player_data_globals);
        initialize_data_for_new_map(&team_data_globals);
        team_data *team = get_team_data(new_datum(&team_data_globals));
        team->number_of_players = team->original_number_of_players = 1;
        team->captain_player_index = 0;
        player_data *player = get_player_data(new_datum(&player_data_globals));
        player->team_index = player->original_team_index = 0;
        player->type = _player_is_human;
        player_globals.actual_number_of_teams = 1;
        player_globals.local_player_index = 0;
        player_globals.local_player_team_index = 0;
        view.screen_width = 640;
        view.screen_height = 480;
        rectangles.resize(UNITS);
        for (int32_t i = 0; i < UNITS; ++i) {
            world_location3d location = {};
            location.position = {WORLD_ONE * (2 + i % 20), WORLD_ONE * (2 + i / 20), 0};
            const int16_t slot = bench::place_bare_unit(type, record.collection_index, location);
            slots.push_back(slot);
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
            dispose_status_bar_from_old_map();
            dispose_control_bar_from_old_map();
            if (fonts_started) dispose_font_definitions_from_old_map();
            set_selection_pick_frame_for_tests(nullptr, nullptr);
            dispose_selection_from_old_map();
        }
        dispose_players_from_old_map();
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

// Both bars made over the map, for a 640 x 480 screen, with 126 units selected; false when either has no dialog.
bool bars_with_126_selected(selection_world &w)
{
    if (!w.loaded) return false;
    active_screen.screen_initialized = true;
    active_screen.width = 640;
    active_screen.height = 480;
    if (!get_status_bar_dialog()) initialize_status_bar_for_new_map();
    if (!font_definitions.subgroup_tags) initialize_font_definitions();
    if (get_interface_font_index(0) == NONE) {
        initialize_font_definitions_for_new_map();
        w.fonts_started = true;
    }
    if (!get_control_bar_dialog()) initialize_control_bar_for_new_map();
    set_control_bar_visibility(1);
    if (get_current_selection_count() == 0) select_all();
    return get_status_bar_dialog() && get_control_bar_dialog() && control_bar_visible(nullptr) == 1
        && get_interface_font_index(0) != NONE && get_current_selection_count() == 126;
}

void BM_update_control_bar_with_126_selected(benchmark::State &state)
{
    if (!bars_with_126_selected(world())) return state.SkipWithError("the bars or the selection are missing");
    for (auto _ : state) update_control_bar();
}
BENCHMARK(BM_update_control_bar_with_126_selected);

void BM_update_status_bar_with_126_selected(benchmark::State &state)
{
    if (!bars_with_126_selected(world())) return state.SkipWithError("the bars or the selection are missing");
    for (auto _ : state) update_status_bar();
}
BENCHMARK(BM_update_status_bar_with_126_selected);

// The reference: the selected unit's name drawn once in the interface's first font.
void BM_draw_string_of_the_unit_name(benchmark::State &state)
{
    if (!bars_with_126_selected(world())) return state.SkipWithError("the bars or the selection are missing");
    bitmap_data *screen = new_bitmap(640, 480, 0, _32bit_encoding, 0);
    zero_bitmap_pixels(screen);
    const rectangle2d bounds = {10, 10, 26, 610};
    const int16_t font = get_interface_font_index(0);
    for (auto _ : state) {
        draw_string(screen, nullptr, &bounds, nullptr, font, 1, &white, "Soldier", _draw_string_shadow_flag, 0);
    }
    std::free(screen);
}
BENCHMARK(BM_draw_string_of_the_unit_name);
BENCHMARK_RATIO("BM_update_control_bar_with_126_selected", "BM_draw_string_of_the_unit_name");
BENCHMARK_RATIO("BM_update_status_bar_with_126_selected", "BM_draw_string_of_the_unit_name");

constexpr int16_t SCANNED = MAXIMUM_NUMBER_OF_SELECTED_MONSTERS;
constexpr int16_t SCAN_RADIUS = 4;

int16_t scan_like_units(selection_world &w, int16_t *found)
{
    const monster_data *first = get_monster_data(w.slots.front());
    return scan_and_get_monsters(w.slots.front(), found, SCANNED, SCAN_RADIUS, first->owner_player_index, _must_match,
        0, _can_be_anything, get_monster_definition(first->type)->collection_index, _must_match, false,
        _can_be_anything);
}

void BM_scan_and_get_monsters_126_at_radius_4(benchmark::State &state)
{
    selection_world &w = world();
    if (!w.loaded) return state.SkipWithError("the demo map did not load");
    int16_t found[SCANNED];
    int16_t count = 0;
    for (auto _ : state) {
        count = scan_like_units(w, found);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = count;
}
BENCHMARK(BM_scan_and_get_monsters_126_at_radius_4);

// The cells the scan visits, around each unit it found, their object lists walked without any comparison.
void BM_walk_of_the_scanned_cells(benchmark::State &state)
{
    selection_world &w = world();
    if (!w.loaded) return state.SkipWithError("the demo map did not load");
    int16_t found[SCANNED];
    const int16_t count = scan_like_units(w, found);
    const int32_t width = mesh_globals.mesh_width, height = mesh_globals.mesh_height, size = 2 * SCAN_RADIUS + 1;
    for (auto _ : state) {
        int32_t monsters = 0;
        for (int16_t i = 0; i < count; ++i) {
            const object_data *center = get_object_data(get_monster_data(found[i])->object_index);
            int32_t x0 = std::clamp<int32_t>(center->location.position.x / WORLD_ONE - SCAN_RADIUS, 0, width - size);
            int32_t y0 = std::clamp<int32_t>(center->location.position.y / WORLD_ONE - SCAN_RADIUS, 0, height - size);
            for (int32_t y = y0; y < y0 + size; ++y) {
                for (int32_t x = x0; x < x0 + size; ++x) {
                    for (int16_t object = get_mesh_cell(x, y)->first_object_index; object != NONE;) {
                        const object_data *data = get_object_data(object);
                        monsters += data->owner == _object_is_monster;
                        object = data->next_object_index;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(monsters);
    }
}
BENCHMARK(BM_walk_of_the_scanned_cells);
BENCHMARK_RATIO("BM_scan_and_get_monsters_126_at_radius_4", "BM_walk_of_the_scanned_cells");

void BM_check_monster_spacing_of_126(benchmark::State &state)
{
    if (!bars_with_126_selected(world())) return state.SkipWithError("the selection is missing");
    for (auto _ : state) benchmark::DoNotOptimize(check_monster_spacing(126));
}
BENCHMARK(BM_check_monster_spacing_of_126);

// Every pair of the same 126 units' squared distance, compared with the same reach.
void BM_squared_distances_of_126(benchmark::State &state)
{
    if (!bars_with_126_selected(world())) return state.SkipWithError("the selection is missing");
    std::vector<world_point3d> positions;
    for (int16_t i = 0; i < get_current_selection_count(); ++i) {
        const monster_data *monster = get_monster_data(get_current_selection_index(i));
        positions.push_back(get_object_data(monster->object_index)->location.position);
    }
    for (auto _ : state) {
        int32_t near = 0;
        for (const world_point3d &a : positions) {
            for (const world_point3d &b : positions) {
                int64_t dx = a.x - b.x, dy = a.y - b.y;
                near += dx * dx + dy * dy <= 26214399;
            }
        }
        benchmark::DoNotOptimize(near);
    }
}
BENCHMARK(BM_squared_distances_of_126);
BENCHMARK_RATIO("BM_check_monster_spacing_of_126", "BM_squared_distances_of_126");

} // namespace

namespace {

// One sample of the left button held at the pointer, at the time given.
action_data held_left_button(point2d pointer, int32_t time, bool pressed_now)
{
    action_data action = {};
    action.time = time;
    action.time_delta = 1;
    action.pointer = pointer;
    action.ascii_code = NONE;
    action.key_code = NONE;
    action.flags[_left_mouse_down_bit / 32] |= 1u << (_left_mouse_down_bit % 32);
    if (pressed_now) action.flags[_left_mouse_click_bit / 32] |= 1u << (_left_mouse_click_bit % 32);
    return action;
}

// Each sample of a band held over the whole frame selects afresh from every unit under it (126 of the 400).
void BM_update_selection_band_over_400_units(benchmark::State &state)
{
    selection_world &w = world();
    if (!w.loaded) return state.SkipWithError("the demo map did not load");
    // Ground under the whole frame, after the units as a frame lists it, for the press to land on.
    render_vertex corners[3] = {};
    render_model_triangle ground = {};
    set_surface_kind(&ground.header, _surface_type_triangle, _surface_subtype_mesh_triangle);
    const point2d screen[3] = {{0, 0}, {1280, 0}, {0, 1280}}, mesh[3] = {{0, 0}, {40, 0}, {0, 40}};
    for (int i = 0; i < 3; ++i) {
        corners[i].screen = screen[i];
        corners[i].mesh_vertex = mesh[i];
        corners[i].p = {screen[i].x, screen[i].y, -1000};
        ground.corners[i].vertex = &corners[i];
    }
    render_surface *last = w.list.last_surface;
    append_surface_to_list(&w.list, &ground.header);
    int32_t time = 1000;
    // From the frame's corner past the last unit's reach, to the other corner.
    action_data press = held_left_button({639, 479}, time++, true);
    update_selection(&press);
    action_data open = held_left_button({0, 0}, time++, false);
    update_selection(&open);
    // The frame as the other benchmarks have it.
    auto take_the_ground_away = [&] {
        w.list.last_surface = last;
        last->next_surface = nullptr;
        --w.list.surface_count;
    };
    if (!get_band_selection_bounds(nullptr)) {
        take_the_ground_away();
        return state.SkipWithError("the drag did not become a band");
    }
    for (auto _ : state) {
        // The pointer wavers by a pixel, as a held hand's does; the band still covers every unit.
        action_data held = held_left_button({int16_t(time & 1), 0}, time, false);
        ++time;
        benchmark::DoNotOptimize(update_selection(&held));
    }
    state.counters["selected"] = get_current_selection_count();
    action_data release = {};
    release.time = time;
    release.time_delta = 1;
    release.ascii_code = release.key_code = NONE;
    release.pointer = {0, 0};
    update_selection(&release);
    select_nothing();
    take_the_ground_away();
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_update_selection_band_over_400_units);

// The same units' positions projected to the screen, one world_point_to_screen_point each, straight down from above.
void BM_project_400_unit_positions(benchmark::State &state)
{
    selection_world &w = world();
    if (!w.loaded) return state.SkipWithError("the demo map did not load");
    view_data view = w.view;
    view.xk = 320;
    view.yk = 240;
    view.fworld_to_screen = 320.0f;
    view.location.position = {WORLD_ONE * 12, WORLD_ONE * 12, 5 * WORLD_ONE};
    view.world_to_viewer_rotation.n[0][0] = 16384;
    view.world_to_viewer_rotation.n[1][1] = -16384;
    view.world_to_viewer_rotation.n[2][2] = 16384;
    std::vector<world_point3d> positions;
    for (int16_t slot : w.slots)
        positions.push_back(get_object_data(get_monster_data(slot)->object_index)->location.position);
    for (auto _ : state) {
        int32_t inside = 0;
        for (const world_point3d &p : positions) {
            point2d screen;
            world_point_to_screen_point(&view, &p, &screen);
            inside += screen.x >= 0 && screen.x < 640 && screen.y >= 0 && screen.y < 480;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_project_400_unit_positions);
BENCHMARK_RATIO("BM_update_selection_band_over_400_units", "BM_project_400_unit_positions");

} // namespace
