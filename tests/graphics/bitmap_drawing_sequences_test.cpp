// bitmap_drawing_sequences_test.cpp: sequence art drawn from loaded collections: bitmaps placed in a frame, nine-part
// tiled frames, and the dialog elements collection of the demo folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "content/dialog_art_writer.h"
#include "foundation/errors.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "render/render_tables.h"
#include "shell/screen.h"
#include "support/bitmap_fixtures.h"
#include "support/collection_fixture.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using test::bitmap_pointer;

// A bitmap of one colour index, one byte per pixel, so any pixel found on the destination tells
// which bitmap it came from.
content_bitmap solid(int16_t width, int16_t height, byte index)
{
    return {width, height, 0, 8, _8bit_encoding, std::vector<byte>(size_t(width) * size_t(height), index)};
}

// Sequence 0: nine 8 x 8 parts, part p drawn in colour p + 1. Sequence 1: a 6 x 4 bitmap in colour 12 with its
// registration point at (1, 1).
content_collection parts_collection()
{
    content_collection collection;
    // Red rises and green falls with the index, so the 16 colours all differ; index 12 is red
    // 0xC000 and green 0x3FFF. drawn_indexes needs this to turn a pixel back into an index.
    for (int i = 0; i < 16; ++i)
        collection.colors.push_back({uint16_t(i * 0x1000), uint16_t(0xFFFF - i * 0x1000), 0x8000, 0});
    content_sequence parts;
    parts.name = "parts";
    for (int16_t p = 0; p < 9; ++p) {
        // Index p + 1 keeps clear of 0, which drawn_indexes does not search for.
        collection.bitmaps.push_back({"part " + std::to_string(p), solid(8, 8, byte(p + 1))});
        // Instance p shows bitmap p, and the frame pushed next refers to the instance. The three
        // lists therefore have to be filled in step.
        collection.instances.push_back({0, p, {4, 4}, {0, 0}});
        parts.frames.push_back({NONE, {p}});
    }
    collection.sequences.push_back(parts);
    collection.bitmaps.push_back({"small", solid(6, 4, 12)});
    // The nine parts took places 0 to 8 in both lists, so the small bitmap and its instance are
    // each number 9. Adding a part before it would shift both numbers.
    collection.instances.push_back({0, 9, {1, 1}, {0, 0}});
    content_sequence small;
    small.name = "small";
    small.frames.push_back({NONE, {9}});
    collection.sequences.push_back(small);
    return collection;
}

// Sets a 32-bit screen around the collection fixture, so shading tables hold 32-bit pixels that
// can be compared with the destination directly.
class sequence_drawing : public test::collection_fixture {
protected:
    // The temporary shading table follows the screen, read when the shapes start for the map.
    void SetUp() override
    {
        // The screen is global state, so it is saved here and put back in TearDown, after the base
        // fixture has shut down under the same screen it started with.
        saved_screen = active_screen;
        active_screen.encoding = _32bit_encoding;
        active_screen.bit_depth = 32;
        collection_fixture::SetUp();
    }
    void TearDown() override
    {
        collection_fixture::TearDown();
        active_screen = saved_screen;
    }
    // Which colour index each pixel of the destination was drawn from, through the collection's table; -1 untouched.
    std::vector<int> drawn_indexes(const bitmap_data *destination, int16_t collection_index)
    {
        const uint32_t *table = reinterpret_cast<const uint32_t *>(
            temporary_shading_table(collection_index, nullptr, true));
        std::vector<int> result;
        for (int16_t y = 0; y < destination->height; ++y) {
            for (int16_t x = 0; x < destination->width; ++x) {
                uint32_t pixel;
                // Four bytes per pixel, copied out because the row address is a byte pointer.
                memcpy(&pixel, destination->row_addresses[y] + 4 * x, 4);
                int found = -1;
                // Searches indexes 1 to 15. A pixel that matches none of them also ends as -1,
                // like an untouched one.
                for (int i = 1; i < 16 && found < 0; ++i)
                    if (pixel == table[i]) found = i;
                result.push_back(pixel == 0 ? -1 : found);
            }
        }
        return result;
    }

    active_color_environment saved_screen;
};

// The part expected at each pixel of bounds 0..width x 0..24 with 8 x 8 parts.
int expected_part(int x, int y, int width, bool top_bevel)
{
    bool top = y < 8, bottom = y >= 16, left = x < 8, right = x >= width - 8;
    // The top and bottom bevels' last tile reaches to the next multiple of 8 past the left corner, over the right one.
    int bevel_end = 8 + (width - 16 + 7) / 8 * 8;
    // Without the top bevel the centre shows up to the top edge, and the right corner is no longer
    // covered. The bottom bevel is drawn in either case.
    if ((top || bottom) && !left && x < bevel_end) return top ? (top_bevel ? 5 : (right ? 2 : 0)) : 7;
    if (top && left) return 1;
    if (top && right) return 2;
    if (bottom && left) return 3;
    if (bottom && right) return 4;
    if (left) return 6;
    if (right) return 8;
    return 0;
}

TEST_F(sequence_drawing, tile_and_bevel_places_corners_bevels_and_the_centre)
{
    int16_t collection = load(parts_collection());
    ASSERT_NE(collection, NONE);
    // Width 40 divides evenly into tiles and 44 does not, which brings out the overlap at the
    // right corners.
    const struct {
        int16_t width;
        bool skip_top_bevel;
    } cases[] = {{40, false}, {44, false}, {40, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.skip_top_bevel ? " without the top bevel" : ""));
        bitmap_pointer destination(new_bitmap(c.width, 24, 0, _32bit_encoding, 0));
        zero_bitmap_pixels(destination.get());
        rectangle2d bounds = {0, 0, 24, c.width};
        // Each part maps to itself except part 5, the top bevel, whose -1 leaves it out.
        const int16_t map[9] = {0, 1, 2, 3, 4, -1, 6, 7, 8};
        tile_and_bevel_rectangle(destination.get(), collection, 0, 0, &bounds, nullptr, nullptr, 0,
            _transparency_normal, c.skip_top_bevel ? map : nullptr);
        std::vector<int> drawn = drawn_indexes(destination.get(), collection);
        // The expected part is raised by 1 because part p is drawn in colour p + 1. The assertion
        // stops at the first wrong pixel.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(drawn[size_t(y * c.width + x)], expected_part(x, y, c.width, !c.skip_top_bevel) + 1)
                    << x << "," << y;
    }
    // Tiles stay inside the clip.
    bitmap_pointer destination(new_bitmap(40, 24, 0, _32bit_encoding, 0));
    zero_bitmap_pixels(destination.get());
    // Rectangles are top, left, bottom, right, and the far edges are not drawn: this clip keeps x
    // 4 to 35 and y 4 to 11. It cuts through the 8 x 8 tiles, so whole tiles cannot simply be
    // dropped.
    rectangle2d bounds = {0, 0, 24, 40}, clip = {4, 4, 12, 36};
    tile_and_bevel_rectangle(destination.get(), collection, 0, 0, &bounds, &clip, nullptr, 0, _transparency_normal,
        nullptr);
    std::vector<int> drawn = drawn_indexes(destination.get(), collection);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            bool inside = x >= 4 && x < 36 && y >= 4 && y < 12;
            ASSERT_EQ(drawn[size_t(y * 40 + x)], inside ? expected_part(x, y, 40, true) + 1 : -1) << x << "," << y;
        }
}

TEST_F(sequence_drawing, draw_bitmap_from_sequence_places_the_bitmap_in_its_frame)
{
    int16_t collection = load(parts_collection());
    ASSERT_NE(collection, NONE);
    const struct {
        uint16_t flags;
        int16_t inset;
        rectangle2d placed;
    } cases[] = {
        {0, 0, {8, 12, 12, 18}}, // centred in 30 x 20: 15 - 3, 10 - 2
        {_draw_bitmap_respect_registration_point_flag, 0, {9, 14, 13, 20}},
        {_draw_bitmap_right_justified_flag | _draw_bitmap_bottom_justified_flag, 2, {14, 22, 18, 28}},
        {_draw_bitmap_left_justified_flag | _draw_bitmap_top_justified_flag, 3, {3, 3, 7, 9}},
        {_draw_bitmap_left_justified_flag | _draw_bitmap_right_justified_flag, 1, {8, 1, 12, 7}}, // left wins
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        bitmap_pointer destination(new_bitmap(30, 20, 0, _32bit_encoding, 0));
        zero_bitmap_pixels(destination.get());
        rectangle2d frame = {0, 0, 20, 30};
        // The return flag makes the call write the placed rectangle into frame, which is therefore
        // set up again for each case.
        draw_bitmap_from_sequence(destination.get(), collection, 1, 0, 0, &frame, nullptr, nullptr, 0,
            _transparency_normal, uint16_t(c.flags | _draw_bitmap_return_adjusted_bounds_flag), c.inset);
        EXPECT_TRUE(equal_rectangle2d(&frame, &c.placed))
            << frame.top << " " << frame.left << " " << frame.bottom << " " << frame.right;
        std::vector<int> drawn = drawn_indexes(destination.get(), collection);
        for (int16_t y = 0; y < 20; ++y)
            for (int16_t x = 0; x < 30; ++x) {
                point2d p = {x, y};
                // Checks the pixels as well as the returned rectangle: colour 12 inside it,
                // nothing outside.
                ASSERT_EQ(drawn[size_t(y * 30 + x)], point2d_in_rectangle2d(&c.placed, &p) ? 12 : -1) << x << "," << y;
            }
    }
    // Without the return flag the frame is left; an explicit table is the pixel table itself.
    uint32_t table[256];
    // Each entry carries its own index in the low byte, so the pixel drawn for colour 12 must be
    // 0xFF00000C.
    for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | uint32_t(i);
    bitmap_pointer destination(new_bitmap(30, 20, 0, _32bit_encoding, 0));
    zero_bitmap_pixels(destination.get());
    rectangle2d frame = {0, 0, 20, 30};
    draw_bitmap_from_sequence(destination.get(), collection, 1, 0, 0, &frame, nullptr, table, 0, _transparency_normal,
        _draw_bitmap_explicit_shading_table_provided_flag, 0);
    // The bitmap ends at x 18, so a frame adjusted to it would not have 30 here.
    EXPECT_EQ(frame.right, 30);
    uint32_t pixel;
    // x 12, y 8 is the top-left pixel of the bitmap when centred.
    memcpy(&pixel, destination->row_addresses[8] + 4 * 12, 4);
    EXPECT_EQ(pixel, 0xFF00000Cu);
}

TEST_F(sequence_drawing, the_dialog_elements_collection_holds_the_bevel_and_the_twelve_colours)
{
    int16_t collection = load(dialog_elements_collection());
    ASSERT_NE(collection, NONE);
    // Nine frames, one for each part that tile_and_bevel_rectangle places.
    EXPECT_EQ(count_sequence_bitmaps(collection, DIALOG_ELEMENTS_BACKGROUND_SEQUENCE, _count_sequence_frames), 9);
    for (int16_t i = 0; i < NUMBER_OF_DIALOG_ART_COLORS; ++i) {
        rgb_color color;
        get_rgb_color_from_sequence(collection, DIALOG_ELEMENTS_COLORS_SEQUENCE, i, &color);
        // The expected colours come from the same art writer that built the collection, so this
        // checks the way through writing and loading, not the choice of colours.
        const rgb_color &expected = dialog_art_colors()[i];
        EXPECT_EQ(color.red, expected.red) << i;
        EXPECT_EQ(color.green, expected.green) << i;
        EXPECT_EQ(color.blue, expected.blue) << i;
    }
    // The bevel tiles a dialog's background with every pixel drawn.
    bitmap_pointer destination(new_bitmap(40, 24, 0, _32bit_encoding, 0));
    zero_bitmap_pixels(destination.get());
    rectangle2d bounds = {0, 0, 24, 40};
    tile_and_bevel_rectangle(destination.get(), collection, DIALOG_ELEMENTS_BACKGROUND_SEQUENCE, 0, &bounds, nullptr,
        nullptr, 0, _transparency_normal, nullptr);
    const uint32_t *table = reinterpret_cast<const uint32_t *>(temporary_shading_table(collection, nullptr, true));
    // The points are x, y in part order: centre, the four corners, then the top, left, bottom and
    // right edges. In 40 x 24 the right column begins at 32 and the bottom row at 16.
    for (int16_t p = 0; p < 9; ++p) {
        // Each part's top-left pixel where the part lands, against its art.
        static const point2d corners[9] = {{8, 8}, {0, 0}, {32, 0}, {0, 16}, {32, 16}, {8, 0}, {0, 8}, {8, 16},
            {32, 8}};
        content_bitmap art = dialog_bevel_part(p);
        uint32_t pixel;
        memcpy(&pixel, destination->row_addresses[corners[p].y] + 4 * corners[p].x, 4);
        // The art holds colour indexes and the destination 32-bit pixels, so the first index goes
        // through the shading table before they are compared.
        EXPECT_EQ(pixel, table[art.pixels[0]]) << p;
    }
}

} // namespace
} // namespace vesk
