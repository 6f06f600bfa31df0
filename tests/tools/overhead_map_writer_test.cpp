// overhead_map_writer_test.cpp: the overhead picture drawn from a map's cells: mirrored along x, water blue, higher
// ground brighter, and a palette that leaves room for the overhead map's own colours.

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "content/demo_content.h"
#include "content/demo_training.h"
#include "content/mesh_writer.h"
#include "content/overhead_map_writer.h"
#include "foundation/byte_swapping.h"
#include "foundation/tag_groups.h"
#include "world/mesh.h"

namespace vesk {
namespace {

TEST(overhead_map_writer, the_picture_follows_the_cells_mirrored_along_x)
{
    content_map map;
    map.submesh_width = map.submesh_height = 2;
    int32_t width = content_map_width(map), height = content_map_height(map);
    size_t area = size_t(width * height);
    map.heights.assign(area, 100);
    map.terrain.assign(area, 0x00);
    map.media_triangles.assign(area, 0);
    // A pond in the cell at (2, 40), high ground in the cell at (60, 10).
    map.media_triangles[size_t(40 * width + 2)] = _content_first_triangle_media | _content_second_triangle_media;
    map.heights[size_t(10 * width + 60)] = 2000;
    content_collection collection = build_overhead_map_collection(map);
    ASSERT_EQ(collection.bitmaps.size(), 1u);
    const content_bitmap &picture = collection.bitmaps[0].bitmap;
    ASSERT_EQ(picture.width, CONTENT_OVERHEAD_MAP_SIZE);
    ASSERT_EQ(picture.height, CONTENT_OVERHEAD_MAP_SIZE);
    ASSERT_EQ(collection.sequences.size(), 1u);

    int32_t scale = CONTENT_OVERHEAD_MAP_SIZE / width;
    // The pixel of a cell: column 0 of the picture is the far x edge.
    auto pixel_of = [&](int32_t x, int32_t y) {
        int32_t u = CONTENT_OVERHEAD_MAP_SIZE - 1 - x * scale, v = y * scale;
        return picture.pixels[size_t(v * picture.width + u)];
    };
    const rgb_color &water = collection.colors[pixel_of(2, 40)];
    const rgb_color &ground = collection.colors[pixel_of(30, 30)];
    const rgb_color &high = collection.colors[pixel_of(60, 10)];
    EXPECT_GT(water.blue, water.green);
    EXPECT_GT(water.blue, water.red);
    EXPECT_GT(ground.green, ground.blue);
    EXPECT_GT(high.green, ground.green);
    // No pixel is the transparent entry, and most entries stay free for the overlay colours.
    std::set<byte> used(picture.pixels.begin(), picture.pixels.end());
    EXPECT_EQ(used.count(0), 0u);
    EXPECT_LT(used.size(), 200u);
}

// The training map is the demo valley's ground: it names the valley's picture, and leaves the map closed for the
// step that has the player bring it up.
TEST(overhead_map_writer, the_training_map_shows_the_valleys_picture_closed_at_the_start)
{
    bool picture = false;
    for (const content_tag &content : demo_map_tags())
        picture = picture
            || (content.group_tag == COLLECTION_GROUP_TAG && content.subgroup_tag == DEMO_OVERHEAD_MAP_TAG);
    EXPECT_TRUE(picture);
    bool found = false;
    for (const content_tag &content : demo_training_tags()) {
        if (content.group_tag != MESH_GROUP_TAG || content.subgroup_tag != DEMO_TRAINING_TAG) continue;
        ASSERT_GE(content.data.size(), size_t(MESH_HEADER_SIZE));
        mesh_header header;
        memcpy(&header, content.data.data(), size_t(MESH_HEADER_SIZE));
        byte_swap_data("mesh header", &header, MESH_HEADER_SIZE, 1, mesh_header_bs_data);
        EXPECT_EQ(header.overhead_map_collection_tag, DEMO_OVERHEAD_MAP_TAG);
        EXPECT_TRUE(header.flags & _mesh_leaves_overhead_map_closed_flag);
        found = true;
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace vesk
