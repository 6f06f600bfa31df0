// render_mesh.cpp: the terrain's surfaces: the triangles of the visible mesh region.
//
// The terrain is drawn in blocks of 2 x 2 cells. The map's level-of-detail word of a block says which of its four
// edges are split at their midpoints, which of its cells are drawn and which of its triangles lie under media. A
// block becomes two large triangles, or a fan of up to eight small ones around its centre; with detail textures it
// is always the eight-triangle fan, flattened to the shape the level of detail asks for. Every triangle points at
// the region's shared vertices, so nothing is transformed here; the flattening moves those shared vertices, which
// the blocks built after it in the same frame use as moved.

#include "render/render_mesh.h"

#include <algorithm>

#include "foundation/errors.h"
#include "render/hardware_rasterizers.h"
#include "render/mesh_tiles.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "world/detail_maps.h"
#include "world/mesh.h"
#include "world/mesh_walks.h"

namespace vesk {

namespace {

struct local_vertex {
    int8_t i, j;
};

// Per edge: centre, first end, midpoint, second end.
constexpr local_vertex edge_vertices[4][4] = {
    {{1, 1}, {2, 0}, {1, 0}, {0, 0}},
    {{1, 1}, {2, 2}, {2, 1}, {2, 0}},
    {{1, 1}, {0, 2}, {1, 2}, {2, 2}},
    {{1, 1}, {0, 0}, {0, 1}, {0, 2}},
};
enum { CENTRE, END1, MIDPOINT, END2 };

// The large triangles' corners by block direction: (L0, L1, L2) and (L2, L3, L0).
constexpr local_vertex large_corners[2][4] = {
    {{2, 2}, {2, 0}, {0, 0}, {0, 2}},
    {{2, 0}, {0, 0}, {0, 2}, {2, 2}},
};

// Flattening the fan into the large triangles: the pairs whose halfway vertex is moved onto their mean, and which
// of the fan's triangles make up each large triangle.
constexpr local_vertex flattening_pairs[2][6] = {
    {{2, 2}, {2, 0}, {0, 0}, {0, 2}, {2, 2}, {0, 0}},
    {{2, 0}, {0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 2}},
};
constexpr int8_t large_triangle_fans[2][2][4] = {
    {{0, 1, 2, 3}, {4, 5, 6, 7}},
    {{6, 7, 0, 1}, {2, 3, 4, 5}},
};

inline constexpr int32_t FARTHER_THAN_CORNERS = 128;

inline uint16_t rendered_bit(int32_t n)
{
    return uint16_t(1u << (_cell_rendered_first_bit + n));
}
inline uint16_t media_bit(int32_t n)
{
    return uint16_t(1u << (_cell_triangle_media_first_bit + n));
}

// One block of the frame's terrain: its vertices, texture coordinates and flags.
struct mesh_block {
    view_data *view;
    const mesh_region *region;
    int32_t x, y;
    uint16_t lod;
    int32_t direction;
    render_vertex *vertices[3][3]; // [j][i]
    uint16_t u[3], v[3];
    int32_t bitmap_index;
    uint16_t flags; // the filtered flag, when the view filters
    // With detail textures: the layer entry of the block's top-left cell and the layer's width.
    const mesh_cell_detail_info *detail;
    int32_t detail_width;

    render_vertex *vertex(local_vertex local) const { return vertices[local.j][local.i]; }
};

bool extant(const render_vertex *vertex)
{
    return vertex && VERTEX_IS_EXTANT(vertex);
}

// A triangle is made only from three vertices that exist and are not discarded.
render_triangle *add_mesh_triangle(const mesh_block &block, local_vertex a, local_vertex b, local_vertex c, bool media,
    uint32_t detail)
{
    const local_vertex corners[3] = {a, b, c};
    for (const local_vertex &corner : corners) {
        if (!extant(block.vertex(corner))) return nullptr;
    }
    render_triangle *triangle = render_new<render_triangle>();
    *triangle = {};
    render_surface *header = &triangle->header;
    header->flags = block.flags | (media ? _surface_media_flag : 0);
    set_surface_kind(header, _surface_type_triangle, _surface_subtype_mesh_triangle);
    header->transparency = 0;
    world_distance farthest = 0;
    for (int32_t k = 0; k < VERTICES_PER_TRIANGLE; ++k) {
        render_vertex *vertex = block.vertex(corners[k]);
        triangle->corners[k].vertex = vertex;
        triangle->corners[k].interpolants[_texture_u] = block.u[corners[k].i];
        triangle->corners[k].interpolants[_texture_v] = block.v[corners[k].j];
        if (k == 0 || vertex->p.z < farthest) farthest = vertex->p.z;
    }
    header->z = farthest - FARTHER_THAN_CORNERS;
    triangle->bitmap_identifier = 0;
    triangle->bitmap_index = uint32_t(block.bitmap_index) & 0x3FFF;
    triangle->detail = detail;
    add_surface_to_surface_list(block.view, header);
    return triangle;
}

// The mean of two vertices in viewer space, each coordinate truncated toward zero.
void move_to_mean(render_vertex *moved, const render_vertex *a, const render_vertex *b)
{
    if (!moved || !a || !b) return;
    moved->p = {(a->p.x + b->p.x) / 2, (a->p.y + b->p.y) / 2, (a->p.z + b->p.z) / 2};
}

// The detail layer entry of the cell a rendered bit names: top-left, top-right, bottom-right, bottom-left.
uint32_t cell_triangle_info(const mesh_block &block, int32_t rendered, int32_t which)
{
    const int32_t w = block.detail_width;
    const int32_t entries[4] = {0, 1, w + 1, w};
    return block.detail[entries[rendered]].triangle_info[which];
}

void build_detailed_block(const mesh_block &block)
{
    render_triangle *fan[8] = {};
    for (int32_t e = 0; e < 4; ++e) {
        const local_vertex *edge = edge_vertices[e];
        int32_t first_cell = (e + 1) % 4, second_cell = e;
        if (block.lod & rendered_bit(first_cell)) {
            fan[2 * e] = add_mesh_triangle(block, edge[CENTRE], edge[END1], edge[MIDPOINT],
                block.lod & media_bit(2 * e + 1), cell_triangle_info(block, first_cell, 0));
        }
        if (block.lod & rendered_bit(second_cell)) {
            fan[2 * e + 1] = add_mesh_triangle(block, edge[CENTRE], edge[MIDPOINT], edge[END2],
                block.lod & media_bit(2 * e), cell_triangle_info(block, second_cell, 1));
        }
    }
    // Only z changes from here: precise_z keeps the value each triangle was added with.
    if (block.lod & _cell_edge_detail_flags) {
        for (int32_t e = 0; e < 4; ++e) {
            if (block.lod & (1u << (_cell_edge_detail_first_bit + e))) continue;
            const local_vertex *edge = edge_vertices[e];
            render_vertex *middle = block.vertex(edge[MIDPOINT]);
            move_to_mean(middle, block.vertex(edge[END1]), block.vertex(edge[END2]));
            render_triangle *first = fan[2 * e], *second = fan[2 * e + 1];
            if (first && second) first->header.z = second->header.z = std::min(first->header.z, second->header.z);
        }
        return;
    }
    const local_vertex *pairs = flattening_pairs[block.direction];
    for (int32_t k = 0; k < 5; ++k) {
        local_vertex a = pairs[k], b = pairs[k + 1];
        local_vertex halfway = {int8_t((a.i + b.i) / 2), int8_t((a.j + b.j) / 2)};
        move_to_mean(block.vertex(halfway), block.vertex(a), block.vertex(b));
    }
    for (const int8_t *large : large_triangle_fans[block.direction]) {
        world_distance z = INT16_MAX;
        for (int32_t k = 0; k < 4; ++k) {
            if (fan[large[k]]) z = std::min(z, fan[large[k]]->header.z);
        }
        for (int32_t k = 0; k < 4; ++k) {
            if (fan[large[k]]) fan[large[k]]->header.z = z;
        }
    }
}

void build_split_block(const mesh_block &block)
{
    for (int32_t e = 0; e < 4; ++e) {
        const local_vertex *edge = edge_vertices[e];
        if (!(block.lod & (1u << (_cell_edge_detail_first_bit + e)))) {
            add_mesh_triangle(block, edge[CENTRE], edge[END1], edge[END2], block.lod & media_bit(2 * e), 0);
            continue;
        }
        if (block.lod & rendered_bit((e + 1) % 4))
            add_mesh_triangle(block, edge[CENTRE], edge[END1], edge[MIDPOINT], block.lod & media_bit(2 * e + 1), 0);
        if (block.lod & rendered_bit(e))
            add_mesh_triangle(block, edge[CENTRE], edge[MIDPOINT], edge[END2], block.lod & media_bit(2 * e), 0);
    }
}

void build_large_block(const mesh_block &block)
{
    const local_vertex *l = large_corners[block.direction];
    bool media = block.lod & media_bit(0);
    add_mesh_triangle(block, l[0], l[1], l[2], media, 0);
    add_mesh_triangle(block, l[2], l[3], l[0], media, 0);
}

// Where the block's texels lie: the volatile maps, their 6 x 6-cell subtextures or the tile's page. False when the
// tile has none to give.
bool set_block_texture(mesh_block *block)
{
    const view_data *view = block->view;
    int32_t x = block->x, y = block->y;
    if (global_maps_mode == _maps_mode_tiles) {
        mesh_tile *tiles = get_mesh_tiles();
        if (!tiles) return false;
        const mesh_tile &tile = tiles[mesh_globals.mesh_tile_width * (y / CACHE_TILE_CELLS) + x / CACHE_TILE_CELLS];
        block->bitmap_index = tile.page;
        for (int32_t k = 0; k < 3; ++k) {
            block->u[k] = uint16_t(x + tile.u_off + k);
            block->v[k] = uint16_t(y + tile.v_off + k);
        }
        return true;
    }
    int16_t code = view->rasterizer_code;
    if (code == _rasterizer_software || code == _rasterizer_opengl || code == _rasterizer_dx11) {
        block->bitmap_index = 0;
        for (int32_t k = 0; k < 3; ++k) {
            block->u[k] = uint16_t(x - block->region->x0 + k);
            block->v[k] = uint16_t(y - block->region->y0 + k);
        }
        return true;
    }
    block->bitmap_index = x / VOLATILE_SUBTEXTURE_CELLS + ((y / VOLATILE_SUBTEXTURE_CELLS) << 8);
    for (int32_t k = 0; k < 3; ++k) {
        block->u[k] = uint16_t(((x % VOLATILE_SUBTEXTURE_CELLS) + 1 + k) * ONE_OVER_WIDTH);
        block->v[k] = uint16_t(((y % VOLATILE_SUBTEXTURE_CELLS) + 1 + k) * ONE_OVER_WIDTH);
    }
    return true;
}

mesh_span span_of_row(const mesh_region *region, int32_t y)
{
    return region->spans[y - region->y0];
}

} // namespace

void build_mesh_surface_list(view_data *view, mesh_region *region)
{
    // The detail layer has the mesh's size in cells.
    const mesh_cell_detail_info *layer = detail_maps_active() ? get_detail_map_layer_info() : nullptr;
    build_mesh_surface_list_with_detail(view, region, layer, mesh_globals.mesh_width);
}

void build_mesh_surface_list_with_detail(view_data *view, mesh_region *region, const mesh_cell_detail_info *layer,
    int32_t layer_width)
{
    if (!region || !mesh_globals.mesh_cells || region->y0 > region->y1) return;
    // 1. Block rows.
    int32_t y_start = region->y0 & ~1;
    int32_t y_end = std::min<int32_t>((region->y1 + 1) & ~1, region->max_span_y);
    const uint16_t *lod_data = mesh_globals.mesh_LOD_data;
    int32_t blocks_across = mesh_globals.mesh_width >> 1;
    int32_t block_count = blocks_across * (mesh_globals.mesh_height >> 1);
    for (int32_t y = y_start; y < y_end; y += 2) {
        mesh_span span;
        if (y < region->y0) {
            span = span_of_row(region, region->y0);
        } else if (y + 1 >= region->y1) {
            span = span_of_row(region, y);
        } else {
            mesh_span a = span_of_row(region, y), b = span_of_row(region, y + 1);
            span = {std::min(a.x0, b.x0), std::max(a.x1, b.x1)};
        }
        vesk_assert(mesh_globals.mesh_LOD_data);
        int32_t x_start = span.x0 & ~1, x_end = (int32_t(span.x1) + 1) & ~1;
        for (int32_t x = x_start; x < x_end; x += 2) {
            // 2. The block's word and where its texels lie.
            mesh_block block = {};
            block.view = view;
            block.region = region;
            block.x = x;
            block.y = y;
            int32_t index = blocks_across * (y >> 1) + (x >> 1);
            // Without level-of-detail data a block is drawn as its two large triangles.
            block.lod = lod_data && index >= 0 && index < block_count ? lod_data[index] : 0;
            block.direction = ((x ^ y) >> 1) & 1;
            block.flags = (view->flags & _render_view_filtering_flag) ? _surface_filtered_flag : 0;
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t i = 0; i < 3; ++i) block.vertices[j][i] = get_region_vertex(region, x + i, y + j);
            }
            if (!set_block_texture(&block)) continue;
            // 3 to 5: one of the three ways.
            if (layer && layer_width > 0 && x + 1 < layer_width) {
                block.detail = layer + int64_t(y) * layer_width + x;
                block.detail_width = layer_width;
                build_detailed_block(block);
            } else if (block.lod & _cell_edge_detail_flags) {
                build_split_block(block);
            } else {
                build_large_block(block);
            }
        }
    }
}

} // namespace vesk
