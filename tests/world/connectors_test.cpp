// connectors_test.cpp: chains of posts: the cells under their links, links cut when a post goes, and the pieces
// drawn along them.

#include <gtest/gtest.h>

#include <cstring>

#include "render/render.h"
#include "render/render_bitmaps.h"
#include "render/render_scene.h"
#include "support/log_capture.h"
#include "support/scenery_fixture.h"
#include "units/monsters.h"
#include "world/objects.h"

namespace vesk {
namespace {

using test::cell_set;

// Adding half a cell keeps the point off the cell borders. WORLD_ONE is 512 here, so cell (2, 6)
// gives {1280, 3328}.
world_point2d cell_center(int32_t x, int32_t y)
{
    return {x * WORLD_ONE + WORLD_ONE_HALF, y * WORLD_ONE + WORLD_ONE_HALF};
}

// The helpers are static and touch no fixture state, so a test can build its map, and change it,
// before handing it to start.
class connectors_test : public test::scenery_fixture {
protected:
    // Posts on row y at the given columns, chained in that order under identifiers 3000 on; a column of NONE leaves
    // its identifier without a marker.
    static content_map fence_map(const std::vector<int32_t> &columns, int32_t y, content_map map = test::flat_map(1, 1))
    {
        // The map came in by value, so the palette entry, markers and chain added here leave the
        // caller's own map as it was.
        map.palette.push_back(content_palette_entry(_marker_scenery, DEMO_POST_SCENERY_TAG));
        std::vector<int16_t> identifiers;
        for (size_t i = 0; i < columns.size(); ++i) {
            // The identifier follows the place in the chain, not the number of posts made: {4,
            // NONE, 8} saves 3000, 3001 and 3002 but makes markers for 3000 and 3002 alone.
            auto identifier = int16_t(3000 + i);
            // Recorded before the NONE test, so that a gap still takes up a place in the saved
            // chain.
            identifiers.push_back(identifier);
            if (columns[i] == NONE) continue;
            world_point2d p = cell_center(columns[i], y);
            marker_data marker = content_marker(_marker_scenery, 0, {p.x, p.y, 0});
            marker.identifier = identifier;
            map.markers.push_back(marker);
        }
        map.connectors.push_back(content_saved_connector(identifiers));
        map.header.connector_tag = DEMO_FENCE_CONNECTOR_TAG;
        return map;
    }
    // The loop runs to connector_count, so comparing the result with an expected list checks the
    // chain's length as well as its flags.
    static std::vector<int32_t> link_flags(const connector_data *connector)
    {
        std::vector<int32_t> flags;
        for (int16_t i = 0; i < connector->connector_count; ++i) flags.push_back(connector->objects[i].flags);
        return flags;
    }
};

// The walk as the units see it: unmarking reports every cell it writes, in order.
std::vector<std::pair<int32_t, int32_t>> cells_walked(world_point2d p0, world_point2d p1)
{
    // The record is emptied first, so that what is read back below belongs to this walk alone.
    reset_recorded_impassability_cells();
    // Passing false unmarks, which changes the map: a caller that wants to see the marked cells
    // has to look before calling this function.
    set_cells_between_points(&p0, &p1, false);
    int32_t cells[64];
    int32_t count = get_recorded_impassability_cells(cells, 64);
    std::vector<std::pair<int32_t, int32_t>> walked;
    // A recorded cell packs x into the low 16 bits and y above them: 0x10003 unpacks to {3, 1}.
    for (int32_t i = 0; i < count; ++i) walked.push_back({cells[i] & 0xFFFF, cells[i] >> 16});
    return walked;
}

// Marking is compared as a set and unmarking as a sequence, since the terrain shows which cells
// were written but not in what order. Both have to cover the same cells, or a removed link would
// leave impassable ground behind.
TEST_F(connectors_test, a_link_marks_the_cells_its_walk_crosses_in_order_and_each_direction_its_own)
{
    using walk = std::vector<std::pair<int32_t, int32_t>>;
    struct row {
        world_point2d p0, p1;
        walk cells;
    };
    // The first four lines pass exactly through a corner where four cells meet, (1024, 512) or
    // (512, 1024), and there the walk steps along the longer axis first. From {256, 256} to {1792,
    // 768} that step enters (2, 0); coming back it enters (1, 1). This is why the order of the two
    // points matters. The last three rows stay within one cell, one row and one column.
    const row rows[] = {
        {{256, 256}, {1792, 768}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 1}}},
        {{1792, 768}, {256, 256}, {{3, 1}, {2, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {{256, 256}, {768, 1792}, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 3}}},
        {{768, 1792}, {256, 256}, {{1, 3}, {1, 2}, {1, 1}, {0, 1}, {0, 0}}},
        {{300, 300}, {400, 450}, {{0, 0}}},
        {{256, 1280}, {2304, 1300}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {{2304, 256}, {2304, 1800}, {{4, 0}, {4, 1}, {4, 2}, {4, 3}}},
    };
    ASSERT_TRUE(start(test::flat_map(1, 1)));
    for (const row &r : rows) {
        set_cells_between_points(&r.p0, &r.p1, true);
        cell_set marked = cells_with_terrain(0xEE);
        // Both nibbles of a linked cell become 0xE, one for each of its triangles, so 0xEE finds
        // the cells blocked as a whole.
        EXPECT_EQ(marked, cell_set(r.cells.begin(), r.cells.end())) << r.p0.x << ", " << r.p0.y;
        EXPECT_EQ(cells_walked(r.p0, r.p1), r.cells) << r.p0.x << ", " << r.p0.y;
        // The unmarking inside cells_walked has to clear everything, which also leaves the map
        // unmarked for the next row.
        EXPECT_TRUE(cells_with_terrain(0xEE).empty());
    }
}

// The chain is not closed over a gap: the posts at columns 4 and 8 both exist, yet no link joins
// them.
TEST_F(connectors_test, a_missing_middle_post_links_nothing_and_marks_no_cell)
{
    ASSERT_TRUE(start(fence_map({4, NONE, 8}, 6)));
    ASSERT_EQ(connector_data_globals.total_count, 1);
    const connector_data *connector = get_connector(0);
    // The unresolved post keeps its place with object_index NONE, so the count is that of the
    // saved identifiers and not of the objects found.
    ASSERT_EQ(connector->connector_count, 3);
    EXPECT_EQ(connector->objects[1].object_index, NONE);
    EXPECT_EQ(link_flags(connector), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(cells_with_terrain(0xEE).empty());
}

// The cases share one data block and change it step by step, so their order matters: each refusal
// has a single cause, with the other fields valid at that moment.
TEST_F(connectors_test, a_chain_is_refused_without_any_object_without_a_type_or_without_a_count)
{
    // The loaded fence supplies a valid connector type and a live post for the hand-made data.
    ASSERT_TRUE(start(fence_map({4, 6}, 6)));
    new_connector_data data = {};
    data.type = get_connector(0)->type;
    data.connector_count = 2;
    data.object_id[0] = data.object_id[1] = {NONE, NONE};
    EXPECT_EQ(new_connector(&data), NONE);
    // One object that exists is enough: the second entry is still {NONE, NONE} and the chain is
    // accepted.
    data.object_id[0] = {get_connector(0)->objects[0].object_index, get_connector(0)->objects[0].object_identifier};
    EXPECT_NE(new_connector(&data), NONE);
    data.connector_count = 0;
    EXPECT_EQ(new_connector(&data), NONE);
    // The count is put back first, so that the missing type alone causes the last refusal.
    data.connector_count = 2;
    data.type = NONE;
    EXPECT_EQ(new_connector(&data), NONE);
}

// Losing a post costs the links on both its sides, and the neighbours are not joined to each
// other. The chain closes up in place, so the same connector pointer serves before and after.
TEST_F(connectors_test, destroying_the_middle_of_five_posts_leaves_four_with_two_links_and_frees_its_cells)
{
    ASSERT_TRUE(start(fence_map({2, 4, 6, 8, 10}, 6)));
    const connector_data *connector = get_connector(0);
    ASSERT_EQ(connector->connector_count, 5);
    const int32_t L = _connector_object_linked_to_next_object_flag;
    EXPECT_EQ(link_flags(connector), (std::vector<int32_t>{L, L, L, L, 0}));
    EXPECT_EQ(cells_with_terrain(0xEE).size(), 9u); // columns 2..10 of row 6
    tick();
    // Copied out before the deletion, because after the next tick place 2 belongs to the post from
    // column 8.
    int16_t middle = connector->objects[2].object_index;
    delete_object(middle);
    // The chain is looked at again after this tick, once the connectors have had their update.
    tick();
    ASSERT_EQ(connector->connector_count, 4);
    // The survivors stand at columns 2, 4, 8 and 10: 2 to 4 and 8 to 10 keep their links, while 4
    // has lost the flag that led to the deleted post.
    EXPECT_EQ(link_flags(connector), (std::vector<int32_t>{L, 0, L, 0}));
    // The two links of the middle post are unmarked whole, the neighbouring posts' own cells with them.
    for (int32_t x = 4; x <= 8; ++x) EXPECT_EQ(terrain(x, 6), 0x66) << x;
    EXPECT_EQ(cells_with_terrain(0xEE), (cell_set{{2, 6}, {3, 6}, {9, 6}, {10, 6}}));
    // Marking again from the links that remain brings back cells 4 and 8, which those links share
    // with the removed ones. Cells 5 to 7 stay free, as no link crosses them now.
    kill_cells_for_connector(0, true);
    EXPECT_EQ(cells_with_terrain(0xEE), (cell_set{{2, 6}, {3, 6}, {4, 6}, {8, 6}, {9, 6}, {10, 6}}));
}

TEST_F(connectors_test, a_chain_whose_posts_are_all_gone_stays_with_no_objects)
{
    ASSERT_TRUE(start(fence_map({2, 4}, 6)));
    tick();
    // The second pass reads place 1 after the first post is deleted, so the loop counts on the
    // chain not closing up before the tick.
    for (int16_t i = 0; i < 2; ++i) delete_object(get_connector(0)->objects[i].object_index);
    tick();
    ASSERT_NE(get_connector(0), nullptr);
    EXPECT_EQ(get_connector(0)->connector_count, 0);
    EXPECT_TRUE(cells_with_terrain(0xEE).empty());
    // An update of the empty chain must leave it as it is.
    tick();
    EXPECT_EQ(get_connector(0)->connector_count, 0);
}

TEST_F(connectors_test, water_under_a_link_becomes_impassable_and_then_default_ground)
{
    content_map map = test::flat_map(1, 1);
    map.terrain.assign(size_t(32 * 32), 0x66);
    // Cells are stored row by row, 32 to a row, so these are columns 3 to 5 of row 6, the ones
    // between the two posts.
    for (int32_t x = 3; x <= 5; ++x) map.terrain[size_t(6 * 32 + x)] = 0x11;
    ASSERT_TRUE(start(fence_map({2, 6}, 6, map)));
    for (int32_t x = 3; x <= 5; ++x) EXPECT_EQ(terrain(x, 6), 0xEE) << x;
    tick();
    delete_object(get_connector(0)->objects[1].object_index);
    tick();
    // The water does not come back: unmarking writes 0x66 whatever the cell held before the link.
    for (int32_t x = 2; x <= 6; ++x) EXPECT_EQ(terrain(x, 6), 0x66) << x;
}

TEST_F(connectors_test, deleting_a_connector_frees_its_cells)
{
    ASSERT_TRUE(start(fence_map({2, 5}, 6)));
    ASSERT_FALSE(cells_with_terrain(0xEE).empty());
    // No tick comes between the deletion and the checks, so the cells have to be freed within the
    // call itself.
    delete_connector(0);
    EXPECT_TRUE(cells_with_terrain(0xEE).empty());
    EXPECT_EQ(get_connector(0), nullptr);
}

// A camera straight above at height camera_z, looking down: viewer space is world space less the camera.
view_data overhead_view(world_distance camera_z, mesh_region *region)
{
    view_data view = {};
    view.location.position = {0, 0, camera_z};
    // 16384 stands for one in the rotation's fixed point, so the matrix is the identity and the
    // axes keep their directions.
    for (int i = 0; i < 3; ++i) view.world_to_viewer_rotation.n[i][i] = 16384;
    view.fworld_to_screen = 1.0f;
    view.xk = 320;
    // The region keeps a pointer to the spans after this function returns, so they need static
    // storage. Every view made here shares them.
    static mesh_span spans[32];
    // Spans 0 to 31 on rows 0 to 31 take in the whole 32 x 32 map, so no connector is left out for
    // lying outside the region.
    for (mesh_span &span : spans) span = {0, 31};
    region->y0 = 0;
    region->y1 = 31;
    region->spans = spans;
    view.region = region;
    return view;
}

// The pieces one build of the connectors hands on, in order.
std::vector<scene_surface> recorded_quads()
{
    // The surfaces are copied, so the result stays valid when the next build clears the list.
    std::vector<scene_surface> quads;
    for (int32_t i = 0; i < get_scene_surface_count(); ++i)
        if (get_scene_surface(i)->kind == _scene_surface_quad) quads.push_back(*get_scene_surface(i));
    return quads;
}

// The list is cleared before the build, so quads from an earlier call are not counted again.
std::vector<scene_surface> drawn_quads(view_data *view)
{
    new_render_scene(0);
    clear_scene_surfaces();
    build_connector_surface_list(view, view->region);
    return recorded_quads();
}

TEST_F(connectors_test, a_link_is_drawn_in_pieces_of_the_definitions_length_ending_where_the_pieces_end)
{
    struct row {
        world_distance length;
        std::vector<world_distance> starts; // along the link, from the first post
    };
    // The factors are in 256ths of the link: 85 is a third rounded down and 170 is twice that. For
    // 1536 the pieces start at 0, 510 and 1020.
    const row rows[] = {
        {1000, {0}},
        {300, {0}},
        {1536, {0, (1536 * 85) >> 8, (1536 * 170) >> 8}},
    };
    static mesh_region region;
    for (const row &r : rows) {
        content_map map = test::flat_map(1, 1);
        map.palette.push_back(content_palette_entry(_marker_scenery, DEMO_POST_SCENERY_TAG));
        // The posts are placed by hand because fence_map puts them on cell centres, a whole number
        // of cells apart, which cannot give lengths of 1000 or 300.
        for (int16_t i = 0; i < 2; ++i) {
            marker_data marker = content_marker(_marker_scenery, 0, {2048 + i * r.length, 3000, 0});
            marker.identifier = int16_t(3000 + i);
            map.markers.push_back(marker);
        }
        map.connectors.push_back(content_saved_connector({3000, 3001}));
        map.header.connector_tag = DEMO_FENCE_CONNECTOR_TAG;
        ASSERT_TRUE(start(map));
        view_data view = overhead_view(5000, &region);
        std::vector<scene_surface> quads = drawn_quads(&view);
        // A fatal check, since the loop below indexes r.starts by the number of quads.
        ASSERT_EQ(quads.size(), r.starts.size()) << r.length;
        for (size_t k = 0; k < quads.size(); ++k) {
            // Left to right on the screen the first corner is the piece's start at its lower edge.
            EXPECT_EQ(quads[k].x, 2048 + r.starts[k]) << r.length << " piece " << k;
            EXPECT_EQ(quads[k].y, 3000);
            EXPECT_EQ(quads[k].flags, 0); // not a reflection
        }
    }
}

// The drawing call is made directly with chosen end points, so that the camera can be set to the
// exact unit around the limit.
TEST_F(connectors_test, a_piece_whose_corner_reaches_the_near_limit_is_dropped_whole)
{
    ASSERT_TRUE(start(fence_map({2, 3}, 6)));
    // The chain from definition to sequence, frame and first view leads to the bitmap instance,
    // whose extents tell how far the piece reaches above and below its line.
    const connector_definition *definition = get_connector_definition(get_connector(0)->type);
    sequence_data *sequence = get_sequence(definition->collection_index, definition->normal_sequence_index);
    sequence_frame_data *frame = get_sequence_frame(sequence, definition->collection_index,
        definition->normal_sequence_index, 0);
    const bitmap_instance_data *instance = get_bitmap_instance(definition->collection_index,
        sequence_frame_view_indexes(frame)[0]);
    const world_point3d p0 = {1000, 1000, 100}, p1 = {1400, 1000, 100};
    // The corner nearest the camera lies at z + the larger of -world_top and world_bottom.
    const world_distance nearest = 100 + std::max<world_distance>(-instance->world_top, instance->world_bottom);
    struct row {
        world_distance viewer_z;
        bool drawn;
    };
    // One unit decides: at -34 the piece is dropped and at -35 it is drawn. At -20 the corner is
    // nearer still.
    const row rows[] = {{-34, false}, {-20, false}, {-35, true}};
    static mesh_region region;
    for (const row &r : rows) {
        // Subtracting a negative viewer_z raises the camera: -35 puts it 35 units above the
        // nearest corner.
        view_data view = overhead_view(nearest - r.viewer_z, &region);
        new_render_scene(0);
        clear_scene_surfaces();
        render_connector(&view, &p0, &p1, definition->collection_index, definition->normal_sequence_index, 0, nullptr);
        EXPECT_EQ(recorded_quads().size(), r.drawn ? 1u : 0u) << r.viewer_z;
    }
}

TEST_F(connectors_test, a_piece_over_a_reflecting_cell_is_drawn_again_as_a_reflection)
{
    ASSERT_TRUE(start(fence_map({2, 3}, 6)));
    // Set after loading, on the cell of the first post, where the link's one piece begins.
    get_mesh_cell(2, 6)->flags |= _mesh_cell_has_reflection_flag;
    static mesh_region region;
    view_data view = overhead_view(5000, &region);
    std::vector<scene_surface> quads = drawn_quads(&view);
    // One piece gives two surfaces, the plain one first and its mirrored copy after it.
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].flags, 0);
    EXPECT_EQ(quads[1].flags, int32_t(_surface_reflection_flag | _surface_mirror_vertical_flag));
}

} // namespace
} // namespace vesk
