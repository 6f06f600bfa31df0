// render_mesh_test.cpp: the terrain triangles of hand-made regions: the ways a block is drawn, their media bits,
// texture coordinates, depths and the detail flattening.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_mesh.h"
#include "render/render_scene.h"
#include "world/detail_maps.h"
#include "world/mesh.h"

namespace vesk {
namespace {

// A 10 x 10-cell mesh with every vertex of the region made, each at viewer depth -5000 - 10 * (x + 8 y).
class mesh_surfaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_mesh = mesh_globals;
        mesh_globals.mesh_cells = cells.data();
        mesh_globals.mesh_width = mesh_globals.mesh_height = SIZE;
        mesh_globals.mesh_LOD_data = lod.data();
        new_render_scene(SIZE * SIZE);
        new_surface_list(&surfaces);
        view = {};
        view.rasterizer_code = _rasterizer_opengl; // terrain unclipped: every triangle made reaches the list
        view.main_surface_list = &surfaces;
        region = {};
        region.original_width = region.original_height = SIZE;
        region.max_span_x = region.max_span_y = SIZE - 2;
        region.y0 = 0;
        region.y1 = 1;
        region.x0 = 0;
        region.x1 = 2;
        spans.assign(SIZE, mesh_span{0, 2});
        region.spans = spans.data();
        vertex_table.resize(SIZE * SIZE);
        for (int32_t y = 0; y < SIZE; ++y) {
            for (int32_t x = 0; x < SIZE; ++x) {
                render_vertex &vertex = vertices[size_t(y * SIZE + x)];
                vertex = {word(_vertex_clipped_flag | _vertex_screen_transformed_flag), {int16_t(x), int16_t(y)},
                    {x * 512, y * 512, -5000 - 10 * (x + SIZE * y)}, {int16_t(10 * x), int16_t(100 - 10 * y)}};
                vertex_table[size_t(y * SIZE + x)] = &vertex;
            }
        }
        region.vertices = vertex_table.data();
    }
    void TearDown() override { mesh_globals = saved_mesh; }

    // The triangles of the one block at (x, y) with its level-of-detail word.
    std::vector<render_triangle *> build_block(uint16_t word, int32_t x = 0, int32_t y = 0,
        const mesh_cell_detail_info *layer = nullptr)
    {
        lod.assign(lod.size(), 0);
        lod[size_t((SIZE / 2) * (y / 2) + x / 2)] = word;
        region.y0 = int16_t(y);
        region.y1 = int16_t(y + 1);
        spans.assign(SIZE, mesh_span{int16_t(x), int16_t(x + 2)});
        region.spans = spans.data();
        new_surface_list(&surfaces);
        build_mesh_surface_list_with_detail(&view, &region, layer, layer ? SIZE : 0);
        std::vector<render_triangle *> triangles;
        for (render_surface *s = surfaces.first_surface; s; s = s->next_surface)
            triangles.push_back(reinterpret_cast<render_triangle *>(s));
        return triangles;
    }
    // A triangle's corners as block-local (i, j), relative to (x, y).
    static std::vector<std::pair<int, int>> corners(const render_triangle *t, int32_t x = 0, int32_t y = 0)
    {
        std::vector<std::pair<int, int>> out;
        for (const render_corner &c : t->corners)
            out.push_back({c.vertex->mesh_vertex.x - x, c.vertex->mesh_vertex.y - y});
        return out;
    }
    render_vertex *vertex_at(int32_t x, int32_t y) { return &vertices[size_t(y * SIZE + x)]; }

    static constexpr int16_t SIZE = 10;
    mesh_globals_data saved_mesh;
    std::vector<mesh_cell> cells = std::vector<mesh_cell>(SIZE * SIZE);
    std::vector<uint16_t> lod = std::vector<uint16_t>((SIZE / 2) * (SIZE / 2));
    std::vector<render_vertex> vertices = std::vector<render_vertex>(SIZE * SIZE);
    std::vector<render_vertex *> vertex_table;
    std::vector<mesh_span> spans;
    render_surface_list surfaces;
    view_data view;
    mesh_region region;
};

using corner_list = std::vector<std::pair<int, int>>;

TEST_F(mesh_surfaces, word_0_gives_two_large_triangles_split_along_the_checkerboard_diagonal)
{
    struct row {
        int32_t x, y;
        corner_list first, second;
    };
    const row rows[] = {
        {0, 0, {{2, 2}, {2, 0}, {0, 0}}, {{0, 0}, {0, 2}, {2, 2}}}, // ((x ^ y) >> 1) even: (2,2)-(0,0)
        {2, 0, {{2, 0}, {0, 0}, {0, 2}}, {{0, 2}, {2, 2}, {2, 0}}}, // odd: (2,0)-(0,2)
        {2, 2, {{2, 2}, {2, 0}, {0, 0}}, {{0, 0}, {0, 2}, {2, 2}}},
        {0, 2, {{2, 0}, {0, 0}, {0, 2}}, {{0, 2}, {2, 2}, {2, 0}}},
    };
    for (const row &r : rows) {
        std::vector<render_triangle *> triangles = build_block(0, r.x, r.y);
        ASSERT_EQ(triangles.size(), 2u) << r.x << "," << r.y;
        EXPECT_EQ(corners(triangles[0], r.x, r.y), r.first) << r.x << "," << r.y;
        EXPECT_EQ(corners(triangles[1], r.x, r.y), r.second) << r.x << "," << r.y;
        // Dry and unfiltered: nothing but the kind in the word.
        EXPECT_EQ(surface_word(&triangles[0]->header),
            uint16_t(_surface_type_triangle << 11 | _surface_subtype_mesh_triangle << 13));
    }
    // Bit 8 alone puts both under media.
    for (render_triangle *t : build_block(0x100)) EXPECT_EQ(t->header.flags, _surface_media_flag);
}

TEST_F(mesh_surfaces, split_edges_give_fans_by_the_rendered_cells)
{
    struct row {
        const char *what;
        uint16_t word;
        std::vector<corner_list> triangles;
    };
    const row rows[] = {
        {"edge 0 split, all cells drawn", 0x00F1,
            {{{1, 1}, {2, 0}, {1, 0}}, {{1, 1}, {1, 0}, {0, 0}}, {{1, 1}, {2, 2}, {2, 0}}, {{1, 1}, {0, 2}, {2, 2}},
                {{1, 1}, {0, 0}, {0, 2}}}},
        {"edges split, no cell drawn: only the unsplit edges", 0x0005,
            {{{1, 1}, {2, 2}, {2, 0}}, {{1, 1}, {0, 0}, {0, 2}}}},
        {"edge 1 split, only the top-right cell drawn", 0x0022,
            {{{1, 1}, {2, 0}, {0, 0}}, {{1, 1}, {2, 1}, {2, 0}}, {{1, 1}, {0, 2}, {2, 2}}, {{1, 1}, {0, 0}, {0, 2}}}},
    };
    for (const row &r : rows) {
        std::vector<render_triangle *> triangles = build_block(r.word);
        std::vector<corner_list> got;
        for (render_triangle *t : triangles) got.push_back(corners(t));
        EXPECT_EQ(got, r.triangles) << r.what;
    }
}

TEST_F(mesh_surfaces, each_small_triangle_takes_its_own_media_bit)
{
    // Edge 0 split: its first triangle is bit 9, its second bit 8; the unsplit edges 1, 2, 3 take bits 10, 12, 14.
    const std::pair<uint16_t, std::vector<bool>> rows[] = {
        {uint16_t(0x00F1 | 1 << 9), {true, false, false, false, false}},
        {uint16_t(0x00F1 | 1 << 8), {false, true, false, false, false}},
        {uint16_t(0x00F1 | 1 << 11), {false, false, false, false, false}},
        {uint16_t(0x00F1 | 1 << 12), {false, false, false, true, false}},
        {uint16_t(0x00F1 | 1 << 14), {false, false, false, false, true}},
    };
    for (const auto &[word, media] : rows) {
        std::vector<bool> got;
        for (render_triangle *t : build_block(word)) got.push_back(t->header.flags & _surface_media_flag);
        EXPECT_EQ(got, media) << std::hex << word;
    }
}

TEST_F(mesh_surfaces, a_triangle_lies_128_behind_its_farthest_corner_and_none_has_a_missing_or_discarded_vertex)
{
    vertex_at(2, 2)->p.z = -5000;
    vertex_at(2, 0)->p.z = -5200;
    vertex_at(0, 0)->p.z = -5100;
    std::vector<render_triangle *> triangles = build_block(0);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[0]->header.z, -5328);
    EXPECT_EQ(triangles[0]->header.precise_z, int32_t(uint32_t(-5328) << 14));
    EXPECT_EQ(triangles[0]->header.transparency, 0);

    vertex_at(0, 2)->flags |= _vertex_discarded_flag;
    EXPECT_EQ(build_block(0).size(), 1u);
    vertex_table[size_t(2 * SIZE + 0)] = nullptr;
    vertex_at(0, 2)->flags &= word(~_vertex_discarded_flag);
    EXPECT_EQ(build_block(0).size(), 1u);
}

TEST_F(mesh_surfaces, texture_coordinates_follow_the_map_mode_and_the_rasterizer)
{
    // Cells from the region's visible corner for codes 0, 4, 5; 6 x 6-cell subtextures with a border otherwise.
    region.x0 = 2;
    std::vector<render_triangle *> triangles = build_block(0, 2, 2);
    ASSERT_EQ(triangles.size(), 2u);
    // (2, 2), (2, 0), (0, 0) of block (2, 2), the visible corner (2, 2).
    const render_corner *c = triangles[0]->corners;
    EXPECT_EQ(std::make_tuple(c[0].interpolants[0], c[0].interpolants[1], c[1].interpolants[0], c[1].interpolants[1],
                  c[2].interpolants[0], c[2].interpolants[1]),
        std::make_tuple(2, 2, 2, 0, 0, 0));
    EXPECT_EQ(triangles[0]->bitmap_identifier, 0);

    view.rasterizer_code = _rasterizer_direct3d;
    region.x0 = 0;
    triangles = build_block(0, 6, 2);
    ASSERT_FALSE(triangles.empty());
    c = triangles[0]->corners; // (2, 2), (2, 0), (0, 0) of block (6, 2)
    EXPECT_EQ(triangles[0]->bitmap_index, 1u + (0u << 8));
    EXPECT_EQ(std::make_tuple(c[0].interpolants[0], c[0].interpolants[1], c[2].interpolants[0], c[2].interpolants[1]),
        std::make_tuple(3 * 8192, 5 * 8192, 1 * 8192, 3 * 8192));
}

TEST_F(mesh_surfaces, the_filtering_view_flags_every_triangle)
{
    view.flags = _render_view_filtering_flag;
    for (render_triangle *t : build_block(0x00F1)) EXPECT_EQ(t->header.flags, _surface_filtered_flag);
}

TEST_F(mesh_surfaces, detail_fans_copy_the_layer_words_and_flatten_the_unsplit_edges)
{
    std::vector<mesh_cell_detail_info> layer(SIZE * SIZE);
    for (size_t i = 0; i < layer.size(); ++i) layer[i] = {{uint32_t(1000 + i), uint32_t(2000 + i)}};
    // Edge 0 split, every cell drawn: the eight fan triangles.
    vertex_at(0, 1)->p = {1, 2, 3}; // the midpoint of the unsplit left edge
    std::vector<render_triangle *> triangles = build_block(0x00F1, 0, 0, layer.data());
    ASSERT_EQ(triangles.size(), 8u);
    // Edge 0's first triangle lies in the top-right cell (entry 1), its second in the top-left (entry 0).
    EXPECT_EQ(triangles[0]->detail, 1001u);
    EXPECT_EQ(triangles[1]->detail, 2000u);
    // Edge 1's: bottom-right (entry w + 1) and top-right.
    EXPECT_EQ(triangles[2]->detail, 1000u + SIZE + 1);
    EXPECT_EQ(triangles[3]->detail, 2001u);
    // The left edge's midpoint moved onto the mean of its ends, (0, 0) and (0, 2).
    const world_point3d &a = vertex_at(0, 0)->p, &b = vertex_at(0, 2)->p;
    EXPECT_EQ(vertex_at(0, 1)->p.x, (a.x + b.x) / 2);
    EXPECT_EQ(vertex_at(0, 1)->p.z, (a.z + b.z) / 2);
    // The split edge's midpoint stays.
    EXPECT_EQ(vertex_at(1, 0)->p.z, -5000 - 10);
    // An unsplit edge's two triangles share the smaller z; precise_z keeps the value each was added with.
    EXPECT_EQ(triangles[6]->header.z, triangles[7]->header.z);
    EXPECT_EQ(triangles[6]->header.z, std::min(triangles[6]->header.precise_z, triangles[7]->header.precise_z) >> 14);
}

TEST_F(mesh_surfaces, a_detail_block_without_split_edges_is_flattened_into_its_two_large_triangles)
{
    std::vector<mesh_cell_detail_info> layer(SIZE * SIZE);
    vertex_at(1, 1)->p = {7, 7, 7};
    std::vector<render_triangle *> triangles = build_block(0x00F0, 0, 0, layer.data());
    ASSERT_EQ(triangles.size(), 8u);
    // Direction 0: the centre moves onto the mean of (2, 2) and (0, 0).
    const world_point3d &a = vertex_at(2, 2)->p, &b = vertex_at(0, 0)->p;
    EXPECT_EQ(vertex_at(1, 1)->p.z, (a.z + b.z) / 2);
    // Triangles 0-3 share the smallest z among them, as do 4-7.
    world_distance first = 32767, second = 32767;
    for (int k = 0; k < 4; ++k) first = std::min(first, triangles[size_t(k)]->header.precise_z >> 14);
    for (int k = 4; k < 8; ++k) second = std::min(second, triangles[size_t(k)]->header.precise_z >> 14);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(triangles[size_t(k)]->header.z, first);
    for (int k = 4; k < 8; ++k) EXPECT_EQ(triangles[size_t(k)]->header.z, second);
}

} // namespace
} // namespace vesk
