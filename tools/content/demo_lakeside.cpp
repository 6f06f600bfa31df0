// demo_lakeside.cpp: a pool in the main menu's first view with a tower, a torch and trees reflected in it.

#include "content/demo_lakeside.h"

#include <algorithm>
#include <cmath>

#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/demo_scenery.h"
#include "content/model_writer.h"
#include "content/object_writer.h"
#include "content/scenery_writer.h"
#include "world/mesh.h"

namespace vesk {

namespace {

// The water line of the demo's media, as the pond in the south has it.
constexpr int16_t POOL_MEDIA_HEIGHT = 200;
// The third and tallest of the demo collection's trees.
constexpr int16_t TALLEST_TREE_SEQUENCE = 2;
// The tree on the shallow ring stands with its foot under the water line, its crown above it.
constexpr int16_t SHALLOW_BED = POOL_MEDIA_HEIGHT - 50, DEEP_BED = POOL_MEDIA_HEIGHT - 150;

double pool_distance(int32_t x, int32_t y)
{
    return std::hypot(double(x - DEMO_POOL_X), double(y - DEMO_POOL_Y));
}

// The ground's height on the map's east slope, which rises evenly from column 44.
world_distance on_slope(world_distance x)
{
    return world_distance(256 + std::max(0, x - 44 * WORLD_ONE) * 48 / WORLD_ONE);
}

int16_t palette_count(const content_map &map, int16_t type)
{
    int16_t count = 0;
    for (const marker_palette_entry &entry : map.palette) count = int16_t(count + (entry.type == type));
    return count;
}

} // namespace

void add_demo_lakeside(content_map *map)
{
    const int32_t width = content_map_width(*map), height = content_map_height(*map);
    const size_t area = size_t(width) * size_t(height);
    map->cell_flags.resize(area, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            size_t i = size_t(y) * size_t(width) + size_t(x);
            double d = pool_distance(x, y);
            if (d < DEMO_POOL_RADIUS) {
                map->heights[i] = d < 1.0 ? DEEP_BED : SHALLOW_BED;
                map->media_heights[i] = POOL_MEDIA_HEIGHT;
            }
            if (d < DEMO_POOL_REFLECTION_RADIUS) map->cell_flags[i] |= _mesh_cell_has_reflection_flag;
        }
    }
    // A cell is water where all its corners are under the water line.
    for (int32_t y = DEMO_POOL_Y - 4; y < DEMO_POOL_Y + 4; ++y) {
        for (int32_t x = DEMO_POOL_X - 4; x < DEMO_POOL_X + 4; ++x) {
            size_t i = size_t(y) * size_t(width) + size_t(x);
            bool wet = pool_distance(x, y) < DEMO_POOL_RADIUS && pool_distance(x + 1, y) < DEMO_POOL_RADIUS
                && pool_distance(x, y + 1) < DEMO_POOL_RADIUS && pool_distance(x + 1, y + 1) < DEMO_POOL_RADIUS;
            if (!wet) continue;
            map->media_triangles[i] = _content_first_triangle_media | _content_second_triangle_media;
            map->terrain[i] = 0x11;
        }
    }

    int16_t model_entry = palette_count(*map, _marker_model);
    map->palette.push_back(content_palette_entry(_marker_model, DEMO_LAKESIDE_TOWER_TAG));
    marker_data tower = content_marker(_marker_model, model_entry,
        {DEMO_LAKESIDE_TOWER_X * WORLD_ONE, DEMO_LAKESIDE_TOWER_Y * WORLD_ONE,
            on_slope(DEMO_LAKESIDE_TOWER_X * WORLD_ONE)},
        16384);
    tower.location.pitch = 49152;
    map->markers.push_back(tower);

    int16_t scenery_entry = palette_count(*map, _marker_scenery);
    for (tag t :
        {DEMO_TORCH_SCENERY_TAG, DEMO_TORCH_GLOW_SCENERY_TAG, DEMO_LAKESIDE_TREE_SCENERY_TAG, DEMO_CART_SCENERY_TAG})
        map->palette.push_back(content_palette_entry(_marker_scenery, t));
    enum { TORCH, GLOW, TREE, CART };
    // Markers give the objects' heights: each stands where its cell's corners are level, or on the even east slope.
    auto place = [&](int kind, world_point3d at) {
        map->markers.push_back(content_marker(_marker_scenery, int16_t(scenery_entry + kind), at));
    };
    // The torch and its glow and a cart on the west shore, trees by the tower and on the north shore, and one in the shallows.
    const world_point3d torch = {39 * WORLD_ONE + 256, DEMO_POOL_Y * WORLD_ONE + 256, 256};
    place(TORCH, torch);
    place(GLOW, torch);
    place(CART, {39 * WORLD_ONE + 600, (DEMO_POOL_Y + 1) * WORLD_ONE + 700, 256});
    const world_point3d trees[] = {{46 * WORLD_ONE + 150, 30 * WORLD_ONE + 300, on_slope(46 * WORLD_ONE + 150)},
        {46 * WORLD_ONE + 150, 26 * WORLD_ONE, on_slope(46 * WORLD_ONE + 150)},
        {43 * WORLD_ONE + 256, 31 * WORLD_ONE + 300, 256}, {41 * WORLD_ONE + 400, 31 * WORLD_ONE + 150, 256},
        {(DEMO_POOL_X - 2) * WORLD_ONE + 256, DEMO_POOL_Y * WORLD_ONE + 256, SHALLOW_BED}};
    for (const world_point3d &tree : trees) place(TREE, tree);
}

std::vector<content_tag> demo_lakeside_tags()
{
    std::vector<content_tag> tags = make_box_model_tags(DEMO_LAKESIDE_TOWER_TAG, "demo lakeside tower", 2, 2,
        DEMO_LAKESIDE_TOWER_HEIGHT, DEMO_BUILDINGS_COLLECTION_REFERENCE_TAG, {"stone", DEMO_STONE_SEQUENCE},
        _model_mesh_cell_replaces_mesh_flag | _mesh_cell_is_impassable_walking_flag);
    object_definition scenery = demo_scenery_object_definition();
    scenery.scale_lower_bound = DEMO_LAKESIDE_SCALE;
    scenery.scale_delta = 0;
    tags.push_back(make_object_definition_tag(DEMO_LAKESIDE_OBJECT_TAG, "demo lakeside scenery", scenery));
    auto add = [&](tag subgroup, const char *name, int16_t sequence, uint32_t flags) {
        tags.push_back(make_scenery_definition_tag(subgroup, name,
            content_scenery_definition(DEMO_TREES_REFERENCE_TAG, DEMO_LAKESIDE_OBJECT_TAG, sequence, flags)));
    };
    const uint32_t standing = _scenery_is_solid_flag | _scenery_has_random_facing_flag;
    add(DEMO_LAKESIDE_TREE_SCENERY_TAG, "demo lakeside tree", TALLEST_TREE_SEQUENCE, standing);
    add(DEMO_TORCH_SCENERY_TAG, "demo torch", DEMO_TORCH_SEQUENCE, standing | _scenery_animates_flag);
    add(DEMO_TORCH_GLOW_SCENERY_TAG, "demo torch glow", DEMO_TORCH_GLOW_SEQUENCE, _scenery_animates_flag);
    add(DEMO_CART_SCENERY_TAG, "demo cart", DEMO_CART_SEQUENCE, standing);
    return tags;
}

} // namespace vesk
