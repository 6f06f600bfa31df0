// unit_creation_bench.cpp: placing 400 units from their markers (new_monster) against making the same 400 world
// objects alone (new_object), on a flat map of its own with a soldier kind.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/mesh_writer.h"
#include "content/object_writer.h"
#include "content/unit_writer.h"
#include "foundation/collection_references.h"
#include "game/game.h"
#include "game/vesk_versions.h"
#include "units/monster_creation.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "world/markers.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Builds a small flat map in a temporary folder, loads it, and times the creation of a unit for
// each marker against the creation of the bare objects. The constructor writes the content, starts
// the game state, places the units once to record what their objects are made from, and removes
// them again. Both benchmarks then create everything from the same seed and delete it with the
// clock stopped, so each pass starts from an empty table.
constexpr tag BENCH_MAP_TAG = make_tag("bumt");
constexpr tag BENCH_KIND_TAG = make_tag("bumo");
constexpr tag BENCH_UNIT_TAG = make_tag("buun");
constexpr tag BENCH_COLOURS_TAG = make_tag("bucr");
constexpr int32_t MARKERS = MAXIMUM_MONSTERS_PER_MAP;

// A flat map with 400 markers of one team's soldiers, two players, and the palette resolved.
struct unit_world : bench::exclusive_fixture {
    std::string path;
    bool ready = false;
    // Filled once by the constructor and read by the baseline on each pass.
    std::vector<new_object_data> objects; // what the units' objects are made from

    unit_world()
    {
        char pattern[] = "/tmp/vesk_bench_units_XXXXXX";
        path = bench::enter_bench_folder(pattern);
        content_map map;
        map.submesh_width = map.submesh_height = 2;
        // One height for each point of the map, all zero, which makes it flat.
        map.heights.assign(size_t(content_map_width(map) * content_map_height(map)), 0);
        map.header = default_content_mesh_header();
        map.header.landscape_collection_tag = DEMO_LANDSCAPE_TAG;
        map.header.media_tag = DEMO_MEDIA_TAG;
        // Two entries for the same unit that differ in the last value. The markers below use entry
        // 0.
        map.palette.push_back(content_palette_entry(_marker_monster, BENCH_UNIT_TAG, 0));
        map.palette.push_back(content_palette_entry(_marker_monster, BENCH_UNIT_TAG, 1));
        for (int32_t i = 0; i < MARKERS; ++i) {
            // Lays the markers out twenty to a row, 1500 apart and starting at 1024: marker 25 is
            // in column 5 of row 1, at (8524, 2524).
            marker_data marker = content_marker(_marker_monster, 0,
                {world_distance(1024 + (i % 20) * 1500), world_distance(1024 + (i / 20) * 1500), 0});
            // Each marker gets its own identifier, counting up from the first assignable one.
            marker.identifier = int16_t(FIRST_ASSIGNED_MARKER_IDENTIFIER + i);
            map.markers.push_back(marker);
        }
        media_definition media = default_content_media_definition();
        media.collection_reference_tag = DEMO_MEDIA_COLLECTION_REFERENCE_TAG;
        // A copy is changed here, so the default definition itself stays as it was.
        object_definition body = *get_default_object_definition();
        body.maximum_vitality = 256;
        body.scale_lower_bound = SHORT_FIXED_ONE;
        monster_definition kind = make_monster_definition(DEMO_UNIT_COLLECTION_TAG, DEMO_UNIT_OBJECT_TAG);
        kind.base_movement_speed = 100;
        // The tags refer to one another, so the set has to be complete: the map names the
        // landscape, the media and the unit; the unit names its kind and colours; the kind names
        // its collection and object. The media reaches the landscape through its collection
        // reference.
        std::vector<content_tag> tags = {make_mesh_tag(BENCH_MAP_TAG, "unit map", map),
            make_collection_tag(DEMO_LANDSCAPE_TAG, "landscape", build_landscape_collection(map)),
            make_media_tag(DEMO_MEDIA_TAG, "water", media),
            make_collection_reference_tag(DEMO_MEDIA_COLLECTION_REFERENCE_TAG, "water", DEMO_LANDSCAPE_TAG),
            make_collection_tag(DEMO_UNIT_COLLECTION_TAG, "soldier", demo_unit_collection()),
            make_collection_reference_tag(BENCH_COLOURS_TAG, "soldier colours", DEMO_UNIT_COLLECTION_TAG),
            make_object_definition_tag(DEMO_UNIT_OBJECT_TAG, "body", body),
            make_monster_tag(BENCH_KIND_TAG, "soldier", kind),
            make_unit_tag(BENCH_UNIT_TAG, "soldier unit", make_unit_definition(BENCH_KIND_TAG, BENCH_COLOURS_TAG))};
        // The files have to exist before the tag files are opened on the next line.
        write_foundation_files({tags});
        bench::open_tag_files_and_start_map_loader();
        bench::initialize_monsters_once();
        initialize_players();
        current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
        game_.type = _game_type_local;
        game_.difficulty_level = _difficulty_normal;
        load_map_definitions(DEMO_MEDIA_TAG);
        // Leaves ready false, so the benchmarks report an error instead of running.
        if (!initialize_mesh_for_new_map(BENCH_MAP_TAG)) return;
        initialize_markers_for_new_map();
        initialize_monsters_for_new_map();
        // The array has its full size and starts zeroed, but the call below is told to use two
        // players.
        new_player_data joining[MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS] = {};
        for (int16_t i = 0; i < 2; ++i) {
            joining[i].team_index = i;
            // Identifiers are 1 and 2, and each player is named as their own captain, which gives
            // two separate teams of one.
            joining[i].unique_identifier = uint32_t(i + 1);
            joining[i].team_captain_identifier = uint32_t(i + 1);
        }
        initialize_players_for_new_map(2, joining, 0);
        initialize_player_statistics_for_new_map();
        // Turns each monster entry of the map's palette into a usable kind. It has to come before
        // place_all, whose markers refer to these entries.
        for (int32_t i = 0; i < count_marker_palette_entries(_marker_monster); ++i)
            new_monster_palette_entry(get_marker_palette_entry(_marker_monster, i));
        // The baseline's objects: what the units' own are made from, colour and scale included.
        set_random_seed(2026);
        // The units are made here to be read, not timed. The seed is the one the timed loops use,
        // so the scales and colours recorded match those of the measured units.
        place_all();
        for (int32_t i = 0; i < MARKERS; ++i) {
            // Goes from marker to unit to object, which relies on place_all having given each
            // marker a unit.
            const object_data *object = get_object_data(
                get_monster_data(get_marker_by_index(i)->data_index)->object_index);
            new_object_data data = {};
            data.flags = _new_object_on_ground_flag;
            data.type = object->type;
            data.owner = _object_is_monster;
            // No unit exists while the baseline runs, so the marker's number fills the owner
            // field.
            data.owner_index = int16_t(i);
            data.tracking_priority = 25;
            data.scale = object->scale;
            data.location = get_marker_by_index(i)->location;
            data.collection_index = object->shape_collection_index;
            data.color_table_index = object->color_table_index;
            objects.push_back(data);
        }
        // Empties the table again, so the first timed pass starts like the later ones.
        remove_all();
        ready = objects.size() == size_t(MARKERS);
    }
    ~unit_world()
    {
        // Players and units are disposed of while the map is still loaded; the folder goes last.
        dispose_players_from_old_map();
        dispose_monsters_from_old_map();
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }

    static void place_all()
    {
        for (int32_t i = 0; i < MARKERS; ++i) new_monster(get_marker_by_index(i));
    }
    // Every unit and its object gone, the markers empty again, without the died procedures.
    static void remove_all()
    {
        for (int16_t i = 0; i < monster_data_globals.count; ++i) {
            // Free slots give null and are passed over.
            if (const monster_data *monster = try_and_get_monster_data(i)) {
                // The object goes first, because its index is read from the unit's record, which
                // the next line frees.
                delete_object(monster->object_index);
                delete_datum(&monster_data_globals, i);
            }
        }
        // Cuts each marker's link to its deleted unit, so that it can be used for a new one.
        for (int32_t i = 0; i < MARKERS; ++i) get_marker_by_index(i)->data_index = NONE;
    }
};

unit_world &world()
{
    return bench::exclusive<unit_world>();
}

void BM_new_monster_400_markers(benchmark::State &state)
{
    unit_world &w = world();
    if (!w.ready) {
        state.SkipWithError("the unit map did not load");
        return;
    }
    for (auto _ : state) {
        // Reseeding on each pass repeats the same random draws, so the passes do equal work.
        set_random_seed(2026);
        unit_world::place_all();
        benchmark::DoNotOptimize(monster_data_globals.total_count);
        // Deleting the units is left out of the measurement; otherwise the result would be
        // creation and removal together.
        state.PauseTiming();
        unit_world::remove_all();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_new_monster_400_markers);

void BM_new_object_400_baseline(benchmark::State &state)
{
    unit_world &w = world();
    if (!w.ready) {
        state.SkipWithError("the unit map did not load");
        return;
    }
    // Allocated before the loop, so the baseline does not pay for it.
    std::vector<int16_t> made(size_t(MARKERS), NONE);
    for (auto _ : state) {
        set_random_seed(2026);
        for (int32_t i = 0; i < MARKERS; ++i) {
            // new_object takes a pointer it could write through, so it gets a copy and the stored
            // record stays the same for the next pass.
            new_object_data data = w.objects[size_t(i)];
            made[size_t(i)] = new_object(&data);
        }
        benchmark::DoNotOptimize(made.data());
        state.PauseTiming();
        for (int16_t index : made) {
            // A slot that holds NONE has no object to delete.
            if (index != NONE) delete_object(index);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_new_object_400_baseline);

BENCHMARK_RATIO("BM_new_monster_400_markers", "BM_new_object_400_baseline");

} // namespace
