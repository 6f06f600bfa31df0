// render_objects_text_test.cpp: a unit's overhead text as a text rectangle: its size from the font, its place over
// the unit, its pool bytes and clip, which objects get one, and the text pass drawing it at each pixel depth.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/font_writer.h"
#include "content/string_list_writer.h"
#include "foundation/string_definitions.h"
#include "graphics/bitmap_text.h"
#include "interface/overhead_text.h"
#include "render/render_rasterize.h"
#include "support/soldier.h"
#include "support/sprite_scene_fixture.h"
#include "units/monsters.h"
#include "world/mesh.h"

namespace vesk {
namespace {

// Labels soldiers on a demo map, builds the scene and checks the text rectangles in its surface
// list, down to the pixels that the text pass writes. The fixture supplies a font and a string
// list as extra map tags, so the base set-up must load the map before the two can be looked up. A
// test then makes a unit, ties a label to its monster, builds the level and reads the rectangles.
// Pool positions kept around the build show how much memory it used.
constexpr tag LABELS_TAG = make_tag("otx1");

class overhead_text_rectangles : public test::sprite_scene_fixture {
protected:
    std::vector<content_tag> more_map_tags() const override
    {
        std::vector<content_tag> tags = demo_font_tags();
        // The tests name these strings by position: 0 has nine glyphs, 1 has two, and 2 is empty
        // for the case without a line.
        tags.push_back(make_string_list_tag(LABELS_TAG, "labels", {"Hold here", "Go", ""}));
        return tags;
    }
    void SetUp() override
    {
        // A new fixture object is made for every test, so a static flag keeps the one-time
        // initialisation from running again. The calls for a new map further down run for each
        // test.
        static bool initialized = false;
        if (!initialized) {
            initialized = true;
            initialize_monsters();
            initialize_overhead_text();
            // Other tests in the same program may have set up the font definitions already, which
            // the non-null pointer shows.
            if (!font_definitions.subgroup_tags) initialize_font_definitions();
        }
        test::sprite_scene_fixture::SetUp();
        // A failed ASSERT in the base returns from the base function alone, so this one has to
        // stop by itself before it touches a map that did not load.
        if (HasFatalFailure()) return;
        initialize_monsters_for_new_map();
        initialize_overhead_text_for_new_map();
        initialize_font_definitions_for_new_map();
        // Set before the lookups, because a failed lookup ends the set-up early and the three
        // initialisations above must still be undone.
        started = true;
        labels = string_list_tag_to_string_index(LABELS_TAG);
        ASSERT_NE(labels, NONE);
        font = font_tag_to_font_index(demo_font_tag(1));
        ASSERT_NE(font, NONE);
    }
    void TearDown() override
    {
        if (started) {
            // The reverse of the order of initialisation, and before the base takes the map down.
            dispose_font_definitions_from_old_map();
            dispose_overhead_text_from_old_map();
            dispose_monsters_from_old_map();
        }
        test::sprite_scene_fixture::TearDown();
    }
    // Level with the ground, looking east along y = 16 cells from x = 4 cells; the pool's use is kept.
    void build_level(uint32_t flags = 0)
    {
        new_render_scene(0);
        // Read after the new scene has begun, so that the difference between the two positions is
        // what this build took from the pool.
        pool_before = top_of_render_memory_pool;
        build(flags, {4 * 512, 16 * 512, 0});
        pool_after = top_of_render_memory_pool;
    }
    // A unit's object (a demo tree's sprite will do) with a radius of 100 and a height of 300.
    int16_t unit(world_distance x, world_distance y)
    {
        world_location3d location = {};
        location.position = {x, y, 0};
        int16_t object_index = test::new_soldier(location, collection, NONE, 0, 0);
        object_data *object = get_object_data(object_index);
        // The expected screen box in the tests is worked out from these two values, so they must
        // change together.
        object->radius = 100;
        object->height1 = 300;
        return object_index;
    }
    // The unit indicators' label on the unit of an object: interface font 1, plain, centred.
    int16_t label(int16_t object_index, int32_t string_index, rgb_color color = {0xFFFF, 0xFFFF, 0xFFFF, 0})
    {
        overhead_text_data data = {};
        data.monster_index = get_object_data(object_index)->owner_index;
        data.string_list_index = labels;
        data.string_index = string_index;
        data.font_index = font;
        data.style = NONE;
        data.color = color;
        data.text_flags = _draw_string_center_horizontal_flag;
        data.timer = 300;
        int16_t index = new_overhead_text(&data);
        // The link runs both ways: the text names its monster, and the monster must name the text.
        // Creating the text gives the index that is stored here.
        get_monster_data(data.monster_index)->current_overhead_text_index = index;
        return index;
    }
    std::vector<render_text_rectangle *> texts() const
    {
        return surfaces<render_text_rectangle>(_surface_subtype_text_rectangle);
    }

    int16_t labels = NONE, font = NONE;
    bool started = false;
    byte *pool_before = nullptr, *pool_after = nullptr;
};

TEST_F(overhead_text_rectangles, the_rectangle_fits_the_text_in_the_font_and_stands_4_pixels_over_the_unit)
{
    int16_t object_index = unit(12 * 512, 16 * 512);
    // The demo's small face: 4 pixels a glyph, lines of 6 + 2.
    struct row {
        int32_t string_index;
        int16_t width, height;
    } rows[] = {{0, 9 * 4, 8}, {1, 2 * 4, 8}, {2, 0, 0}}; // an empty text has no line
    for (const row &r : rows) {
        SCOPED_TRACE(r.string_index);
        // Clears the label of the row before, which would otherwise still be there when exactly
        // one rectangle is expected.
        initialize_overhead_text_for_new_map();
        label(object_index, r.string_index, {0x1000, 0x2000, 0x3000, 0});
        build_level();
        auto found = texts();
        ASSERT_EQ(found.size(), 1u);
        const render_text_rectangle *text = found[0];

        // The unit's radius box, from its viewer-space position.
        const object_data *object = get_object_data(object_index);
        world_point3d viewer;
        transform_world_point_to_viewer_space(&view, &object->location.position, &viewer, false);
        // Pixels per world unit at the unit's depth. Depth is negative in front of the viewer, so
        // q is negative, and subtracting q times x - 100 gives the left edge of the box while
        // adding q times the height moves up the screen.
        float q = view.fworld_to_screen / float(viewer.z);
        int32_t box_x0 = int32_t(view.xk - q * (viewer.x - 100)), box_x1 = int32_t(view.xk - q * (viewer.x + 100));
        int32_t box_top = int32_t(view.yk + q * (viewer.y + 300));
        ASSERT_LT(box_x0, box_x1);
        ASSERT_LT(box_top, view.yk);

        // The text is centred by its own width, without the 10 spare pixels that the rectangle has
        // on the right. "Hold here" is 36 wide in a rectangle of 46, and the empty string still
        // gets a rectangle 10 wide and 0 high.
        EXPECT_EQ(text->x0, box_x0 + (box_x1 - box_x0 - r.width) / 2);
        EXPECT_EQ(text->x1 - text->x0, r.width + 10);
        EXPECT_EQ(text->y1, box_top - 4);
        EXPECT_EQ(text->y1 - text->y0, r.height);
        EXPECT_STREQ(text->string, get_string_from_list(labels, int16_t(r.string_index)));
        EXPECT_EQ(text->font_index, font);
        EXPECT_EQ(text->style, NONE);
        EXPECT_EQ(text->color.red, 0x1000);
        EXPECT_EQ(text->color.green, 0x2000);
        EXPECT_EQ(text->color.blue, 0x3000);
        EXPECT_EQ(text->text_flags, uint32_t(_draw_string_center_horizontal_flag));
        EXPECT_EQ(text->header.transparency, 0);
        EXPECT_EQ(text->header.flags, 0);
        EXPECT_EQ(text->header.type, _surface_type_rectangle);
        EXPECT_EQ(text->header.z, viewer.z);
        // On dry ground nothing cuts the text, so all four clip values keep their unclipped
        // settings.
        EXPECT_EQ(text->clip_top, RECTANGLE_UNCLIPPED_TOP);
        EXPECT_EQ(text->clip_bottom, RECTANGLE_UNCLIPPED_BOTTOM);
        EXPECT_EQ(text->viewer_clip_top, RECTANGLE_UNCLIPPED_VIEWER_TOP);
        EXPECT_EQ(text->viewer_clip_bottom, RECTANGLE_UNCLIPPED_VIEWER_BOTTOM);
    }
}

TEST_F(overhead_text_rectangles, the_rectangle_takes_72_bytes_and_the_string_with_its_terminator)
{
    int16_t object_index = unit(12 * 512, 16 * 512);
    build_level();
    ASSERT_TRUE(texts().empty());
    // What the scene costs without a label. Taking it from the second build leaves the cost of the
    // label alone.
    ptrdiff_t without = pool_after - pool_before;
    label(object_index, 0);
    build_level();
    ASSERT_EQ(texts().size(), 1u);
    // 72 bytes with 32-bit list links; the pool rounds each block to 8.
    ptrdiff_t fixed = 72 + 2 * (ptrdiff_t(sizeof(void *)) - 4);
    // With 8-byte pointers the fixed part is 80 bytes. Nine characters and the terminator make 90,
    // which rounds up to 96.
    ptrdiff_t expected = (fixed + ptrdiff_t(std::strlen("Hold here")) + 1 + 7) & ~ptrdiff_t(7);
    EXPECT_EQ(pool_after - pool_before - without, expected);
    EXPECT_EQ(std::strlen(texts()[0]->string), std::strlen("Hold here"));
}

TEST_F(overhead_text_rectangles, only_units_with_a_label_get_one_and_never_their_reflections)
{
    int16_t labelled = unit(12 * 512, 16 * 512);
    int16_t bare = unit(12 * 512, 14 * 512);
    label(labelled, 0);
    // Scenery whose owner index happens to name the labelled unit is not a unit.
    int16_t tree = make_object(12 * 512, 18 * 512, 0);
    object_data *scenery = get_object_data(tree);
    scenery->shape_collection_index = uint8_t(collection);
    scenery->geometry_index = NONE;
    // The index leads to a monster that does have a label, so the kind of the object is all that
    // can keep the scenery from getting one.
    scenery->owner_index = get_object_data(labelled)->owner_index;

    build_level();
    EXPECT_EQ(surfaces<render_rectangle>(_surface_subtype_object_rectangle).size(), 3u);
    // Drawn with no selection box: none of the three is selected or highlighted.
    EXPECT_TRUE(surfaces<render_filled_rectangle>(_surface_subtype_filled_rectangle).empty());
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_STREQ(texts()[0]->string, "Hold here");
    (void)bare;
    // A view without selections still shows labels.
    build_level(_render_view_omit_selections_flag);
    EXPECT_EQ(texts().size(), 1u);

    // Reflected, the unit is drawn twice and labelled once.
    for (int16_t x = 11; x <= 13; ++x)
        for (int16_t y = 13; y <= 19; ++y) get_mesh_cell(x, y)->flags |= _mesh_cell_has_reflection_flag;
    build_level();
    // The cells flagged above cover the three objects with a margin of one cell, so each of the
    // three sprites appears a second time as a reflection.
    EXPECT_EQ(surfaces<render_rectangle>(_surface_subtype_object_rectangle).size(), 6u);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_FALSE(texts()[0]->header.flags & _surface_reflection_flag);

    // A label that has timed out leaves the unit unlabelled.
    for (int tick = 0; tick < 300; ++tick) update_overhead_text();
    // The 300 updates have used up the timer of 300 that the label was given.
    build_level();
    EXPECT_TRUE(texts().empty());
}

TEST_F(overhead_text_rectangles, a_unit_standing_in_media_clips_its_text_as_its_sprite)
{
    int16_t object_index = unit(12 * 512, 16 * 512);
    label(object_index, 0);
    // Media over every texel, 120 deep at the unit's cell: the unit of height 300 stands half out.
    std::vector<uint16_t> everywhere;
    // One span from 0 to 256 for each of the 256 rows.
    for (int32_t row = 0; row < 256; ++row) everywhere.insert(everywhere.end(), {0, 256});
    dispose_media_coverage_region();
    // The size is passed in bytes, hence two for each 16-bit value: 512 values make 1024 bytes.
    initialize_media_coverage_region(everywhere.data(), int32_t(everywhere.size() * 2));
    mesh_cell *cell = get_mesh_cell(12, 16);
    cell->flags |= _mesh_cell_triangle0_is_media_flag;
    cell->media_height = 120;
    build_level();
    // Released before the assertions, since a failed ASSERT would leave the test with the region
    // still in place.
    dispose_media_coverage_region();

    auto sprites = surfaces<render_rectangle>(_surface_subtype_object_rectangle);
    const render_rectangle *sprite = nullptr;
    // The list may also hold the unit's reflection, which has its own clipping. The text must be
    // compared with the upright sprite.
    for (const render_rectangle *s : sprites) {
        if (!(s->header.flags & _surface_reflection_flag)) sprite = s;
    }
    ASSERT_NE(sprite, nullptr);
    // Without a real clip on the sprite the comparisons below would pass on unclipped defaults and
    // prove nothing.
    ASSERT_NE(sprite->clip_bottom, RECTANGLE_UNCLIPPED_BOTTOM);
    ASSERT_EQ(texts().size(), 1u);
    const render_text_rectangle *text = texts()[0];
    EXPECT_EQ(text->clip_top, sprite->clip_top);
    EXPECT_EQ(text->clip_bottom, sprite->clip_bottom);
    EXPECT_EQ(text->viewer_clip_top, sprite->viewer_clip_top);
    EXPECT_EQ(text->viewer_clip_bottom, sprite->viewer_clip_bottom);
    EXPECT_GT(text->clip_bottom, text->y1); // the media line lies below the text
}

TEST_F(overhead_text_rectangles, the_text_pass_draws_the_label_inside_its_rectangle_at_each_depth)
{
    int16_t object_index = unit(12 * 512, 16 * 512);
    const rgb_color colour = {0xFFFF, 0x8000, 0, 0};
    label(object_index, 0, colour);
    build_level();
    ASSERT_EQ(texts().size(), 1u);
    // A copy of the bounds to test pixels against, while the pass itself gets the surface from the
    // list through its header.
    const render_text_rectangle text = *texts()[0];
    render_surface *rectangles[] = {&texts()[0]->header};

    for (int16_t encoding : {_16bit_555_encoding, _16bit_565_encoding, _32bit_encoding}) {
        SCOPED_TRACE(encoding);
        bitmap_data *frame = new_bitmap(640, 480, 0, encoding, 0);
        ASSERT_NE(frame, nullptr);
        int bytes = encoding == _32bit_encoding ? 4 : 2;
        // The frame starts out all zero, so any pixel that is not zero afterwards was written by
        // the text pass.
        for (int16_t y = 0; y < frame->height; ++y) std::memset(frame->row_addresses[y], 0, size_t(640 * bytes));
        view.screen = frame;
        rasterize_text_rectangles(&view, rectangles, 1);

        // The top byte of a 32-bit pixel is left out of the comparison, here and when the frame is
        // read back.
        uint32_t ink = rgb_color_to_pixel(frame, &colour, 0) & (bytes == 4 ? 0x00FFFFFFu : 0xFFFFu);
        int inked = 0, outside = 0;
        for (int16_t y = 0; y < frame->height; ++y) {
            for (int16_t x = 0; x < frame->width; ++x) {
                uint32_t pixel = 0;
                std::memcpy(&pixel, frame->row_addresses[y] + x * bytes, size_t(bytes));
                if (bytes == 4) pixel &= 0x00FFFFFF;
                if (pixel == 0) continue;
                // The right and bottom edges are exclusive.
                bool inside = x >= text.x0 && x < text.x1 && y >= text.y0 && y < text.y1;
                if (!inside) ++outside;
                if (inside && pixel == ink) ++inked;
            }
        }
        // Enough pixels in the exact colour to show that glyphs were drawn. Inside pixels of
        // another colour are not counted, but a single pixel outside the rectangle fails the test.
        EXPECT_GT(inked, 20);
        EXPECT_EQ(outside, 0);
        std::free(frame);
    }
    // The frames are freed by now, so the view must point at the scene's own screen again.
    view.screen = scene.screen;
}

} // namespace
} // namespace vesk
