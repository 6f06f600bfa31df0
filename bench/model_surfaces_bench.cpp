// model_surfaces_bench.cpp: the model triangle builder on a geometry at the format's limits, 512 surfaces over 2048
// vertices, against the plain transform of those vertices into viewer space that it starts with.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/model_writer.h"
#include "render/render.h"
#include "render/render_models.h"
#include "render/render_scene.h"
#include "world/geometry.h"
#include "world/models.h"

namespace {

using namespace vesk;

// Times building the triangles of one synthetic tower and, on the same loaded tower, the move of
// its vertices into viewer space alone. The fixture turns the tower into tags, writes them to a
// folder of its own, loads them back through the tag files and sets up a fixed view of the result.
// Both benchmarks take geometry, placement and view from that one fixture, and both check the
// loaded counts before timing. The first also gives the view a surface list, which the second has
// no need of.
constexpr tag RING_GEOMETRY_TAG = make_tag("bgeo");
constexpr tag RING_TEXTURES_REFERENCE_TAG = make_tag("bgtx");
constexpr int16_t AROUND = 64, RINGS = 32;

// A tower of 32 rings of 64 vertices, 1024 in radius and 64 apart; its 512 triangles close four bands of it, every
// eighth ring to the next, facing out, so that the far half is culled as on any closed model.
content_geometry ring_geometry()
{
    content_geometry geometry;
    // Vertices are stored ring by ring, so the index of a vertex is ring * 64 + k, and 32 * 64
    // gives the 2048 that the benchmarks check for.
    for (int16_t ring = 0; ring < RINGS; ++ring) {
        for (int16_t k = 0; k < AROUND; ++k) {
            double a = 2 * M_PI * k / AROUND;
            geometry.vertices.push_back({int16_t(std::lround(1024 * std::cos(a))),
                int16_t(std::lround(1024 * std::sin(a))), int16_t(ring * 64)});
        }
    }
    // The modulo closes the ring: k + 1 reaches 64 at the last step and must come back to vertex 0
    // of the same ring, not run on into the next one.
    auto vertex = [](int16_t ring, int16_t k) { return int16_t(ring * AROUND + (k % AROUND)); };
    // Rings 0, 8, 16 and 24 start a band, each of 64 quads cut in two: 4 * 64 * 2 = 512 triangles.
    // They touch only 8 of the 32 rings, while the plain transform runs over all 2048 vertices.
    for (int16_t ring = 0; ring < RINGS; ring += 8) {
        for (int16_t k = 0; k < AROUND; ++k) {
            int16_t a = vertex(ring, k), b = vertex(ring, int16_t(k + 1)), c = vertex(int16_t(ring + 1), k),
                    d = vertex(int16_t(ring + 1), int16_t(k + 1));
            // The halves share the edge b to c and run the same way round, which keeps both facing
            // out. For ring 8 and k = 63 the corners are a = 575, b = 512, c = 639, d = 576,
            // giving 575, 639, 512 and 512, 639, 576.
            content_triangle first = {{a, c, b}}, second = {{b, c, d}};
            geometry.triangles.push_back(first);
            geometry.triangles.push_back(second);
        }
    }
    geometry.materials = {{"stone", DEMO_STONE_SEQUENCE}};
    geometry.collection_reference_tag = RING_TEXTURES_REFERENCE_TAG;
    return geometry;
}

struct model_surfaces_bench : bench::exclusive_fixture {
    std::string path;
    geometry_definition *geometry = nullptr;
    bitmap_data *screen = nullptr;
    // One span for each row from y0 = 0 to y1 = 32. The region keeps a bare pointer into this
    // vector, so it must not be resized once the constructor has set that pointer.
    std::vector<mesh_span> spans = std::vector<mesh_span>(32, mesh_span{0, 32});
    mesh_region region = {};
    view_data view = {};
    world_point3d origin = {10 * WORLD_ONE, 10 * WORLD_ONE, 0};
    world_vector3d up = {0, 0, 16384}, forward = {16384, 0, 0}, scale = {512, 512, 512};

    model_surfaces_bench()
    {
        char pattern[] = "/tmp/vesk_bench_model_surfaces_XXXXXX";
        path = bench::enter_bench_folder(pattern);
        // One list per foundation tag file, empty ones included, because a tag's own file index
        // picks the list it goes into.
        std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
        for (const content_tag &t : {make_geometry_tag(RING_GEOMETRY_TAG, "rings", ring_geometry()),
                 make_collection_tag(DEMO_MODEL_TEXTURE_COLLECTION_TAG, "model textures",
                     demo_model_texture_collection()),
                 make_collection_reference_tag(RING_TEXTURES_REFERENCE_TAG, "model textures",
                     DEMO_MODEL_TEXTURE_COLLECTION_TAG)}) {
            tags[size_t(t.foundation_tag_file_index)].push_back(t);
        }
        // The files have to be on disk before they are opened, and opened before the lookups below
        // can find the collection and the geometry by tag.
        write_foundation_files(tags);
        tag_files_initialize();
        tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
        initialize_world();
        initialize_shapes();
        initialize_models();
        initialize_shapes_for_new_map(false);
        initialize_models_for_new_map();
        int16_t collection = try_definition_tag_to_index(&collection_definitions, DEMO_MODEL_TEXTURE_COLLECTION_TAG,
            true, false);
        geometry = get_geometry_definition(
            try_definition_tag_to_index(&geometry_definitions, RING_GEOMETRY_TAG, true, false));
        if (geometry) {
            // The accessor gives read-only materials, so the cast is what lets the loaded
            // collection's index be written into each; the other fields become zero.
            auto *materials = const_cast<geometry_material *>(get_geometry_materials(geometry));
            for (int16_t m = 0; m < geometry->material_count; ++m) materials[m] = {{}, 0, {}, collection, 0, 0};
        }
        screen = new_bitmap(1024, 768, 0, _16bit_555_encoding, 0);
        region.y0 = 0;
        region.y1 = 32;
        region.spans = spans.data();
        // From 6000 units west, level with the tower's middle: all four bands in the frame.
        view.screen = screen;
        view.resolution_width = 1024;
        view.resolution_height = 768;
        view.half_resolution_width = 512;
        view.half_resolution_height = 384;
        // At 6000 units a half-angle tangent of 0.5 takes in 3000 units to either side of the
        // view's axis.
        view.tan_half_fov = 0.5f;
        view.location.position = {origin.x - 6000, origin.y, 1024};
        // Comes after the size, angle and position are set, since it works on the view as filled
        // in so far; the zeroed bars take nothing off the screen.
        view_bars none = {};
        update_view_data_with_bars(&view, &none);
    }
    ~model_surfaces_bench()
    {
        free(screen);
        dispose_models_from_old_map();
        dispose_shapes_from_old_map();
        bench::remove_demo_folder(path);
    }
};

model_surfaces_bench &bench_model()
{
    return bench::exclusive<model_surfaces_bench>();
}

void BM_render_geometry_512_surfaces(benchmark::State &state)
{
    model_surfaces_bench &b = bench_model();
    // Checks for null first, then for the counts in the benchmark's name, so that a geometry
    // loaded only in part is reported instead of timed.
    if (!b.geometry || b.geometry->surface_count != 512 || b.geometry->vertex_count != 2048) {
        state.SkipWithError("the geometry did not load");
        return;
    }
    render_surface_list list;
    for (auto _ : state) {
        new_render_scene(0);
        // The list is declared outside the loop and started anew on each pass, so the count after
        // the loop covers the last pass alone.
        new_surface_list(&list);
        b.view.main_surface_list = &list;
        render_geometry(&b.view, &b.region, 0, b.geometry, &b.origin, &b.up, &b.forward, &b.scale, false, 0);
        benchmark::DoNotOptimize(list.first_surface);
    }
    // Counted after the timing ends. Culled triangles never reach the list, so the figure shows
    // how many of the 512 were really built.
    int32_t triangles = 0;
    for (render_surface *s = list.first_surface; s; s = s->next_surface) ++triangles;
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_render_geometry_512_surfaces);

void BM_transform_2048_vertices(benchmark::State &state)
{
    model_surfaces_bench &b = bench_model();
    if (!b.geometry || b.geometry->vertex_count != 2048) {
        state.SkipWithError("the geometry did not load");
        return;
    }
    const geometry_vertex *vertices = get_geometry_vertices(b.geometry);
    matrix3x3 to_world, to_geometry;
    // Worked out once before the loop, so the timing holds only the work done per vertex.
    get_geometry_matrices(&b.forward, &b.up, &b.scale, &to_world, &to_geometry);
    std::vector<world_point3d> out(2048);
    for (auto _ : state) {
        for (int32_t v = 0; v < 2048; ++v) {
            world_point3d world;
            transform_geometry_point_to_world(&b.origin, &b.geometry->center, &vertices[v].p, &to_world, &world);
            transform_world_point_to_viewer_space(&b.view, &world, &out[size_t(v)], false);
        }
        // Together these make the compiler treat the output as read, so the stores of each pass
        // can't be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_transform_2048_vertices);
BENCHMARK_RATIO("BM_render_geometry_512_surfaces", "BM_transform_2048_vertices");

} // namespace
