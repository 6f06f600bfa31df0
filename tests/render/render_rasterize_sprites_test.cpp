// render_rasterize_sprites_test.cpp: the filled rectangle, sprite, object and model triangle rasterisers at each
// screen depth, against pixels worked out from the shading and transparency tables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "render/render_rasterize.h"
#include "shell/screen.h"
#include "support/collection_fixture.h"

namespace vesk {
namespace {

// One screen depth to test. SetUp copies bit_depth and encoding into active_screen; bit_depth also
// picks the pixel size the fixture reads and writes, while encoding picks the blend function.
// procs is the table of rasterisers that every test calls through.
struct depth_case {
    const char *name;
    int16_t bit_depth;
    int16_t encoding;
    const rasterization_procs *procs;
};
// Both 16-bit rows share a bit_depth, so anything that must tell 555 from 565 has to look at
// encoding, as blend() does.
const depth_case DEPTHS[] = {
    {"555", 16, _16bit_555_encoding, &procs_16bit_555},
    {"565", 16, _16bit_565_encoding, &procs_16bit_565},
    {"32bit", 32, _32bit_encoding, &procs_32bit},
};

// Depth 8 selects the 8-bit encoding and any other depth the no-encoding value. The size of pixels
// is not checked here: the caller must supply width * height * depth / 8 bytes.
content_bitmap bitmap_of(int16_t width, int16_t height, std::vector<byte> pixels, int16_t depth = 8, int16_t flags = 0)
{
    return {width, height, flags, depth, depth == 8 ? int16_t(_8bit_encoding) : int16_t(_bitmap_no_encoding),
        std::move(pixels)};
}

// Copies the words in host byte order, so a rasteriser that reads the texels as uint16_t gets the
// same values back.
std::vector<byte> sixteen_bit_pixels(const std::vector<uint16_t> &values)
{
    std::vector<byte> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Builds a small screen and a four-bitmap collection for one depth. The tests draw through the
// depth's procs, then compare single pixels with shade(), blend() or background(). Those expected
// values come from the loaded tables, so the tests check which texel and level were chosen rather
// than fixed colours.
class sprite_rasterizers : public test::collection_fixture, public ::testing::WithParamInterface<depth_case> {
protected:
    void SetUp() override
    {
        // Saved before any change, because TearDown restores it even when one of the ASSERTs below
        // ends SetUp early.
        saved_screen = active_screen;
        active_screen.rasterizer_code = _rasterizer_software;
        // Depth and encoding are set before the collection loads and its shading table is fetched,
        // since shade() reads that table at this pixel size.
        active_screen.bit_depth = GetParam().bit_depth;
        active_screen.encoding = GetParam().encoding;
        test::collection_fixture::SetUp();
        screen = new_bitmap(16, 8, 0, GetParam().encoding, 0);
        ASSERT_NE(screen, nullptr);
        fill(background());
        new_render_scene(0);

        content_collection collection;
        // Red rises by 0x1111 per index, which differs even in its top five bits, so a wrong texel
        // shows as a wrong colour at every depth. Green falls from 0xFFFF to 0x0FFF without
        // wrapping.
        for (int i = 0; i < 16; ++i)
            collection.colors.push_back({uint16_t(i * 0x1111), uint16_t(0xFFFF - i * 0x1000), uint16_t(i * 0x0800), 0});
        // 0: a 4 x 2 run-length sprite with a gap at column 2 of row 0; 1: its 4-bit transparency twin;
        // 2: a 4 x 4 texture with index 0 at its first texel; 3: a 3 x 4 texture (not a power of two).
        collection.bitmaps.push_back({"sprite", bitmap_of(4, 2, {1, 2, 0, 4, 5, 6, 7, 8}), true});
        // Each texel holds a colour index in its low byte and a transparency level of 3 above it:
        // 0x301 is index 1 at level 3.
        collection.bitmaps.push_back({"sprite16",
            bitmap_of(4, 2, sixteen_bit_pixels({0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308}), 16,
                _4bit_transparency_encoded_flag),
            true});
        collection.bitmaps.push_back(
            {"texture", bitmap_of(4, 4, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1})});
        collection.bitmaps.push_back({"odd", bitmap_of(3, 4, std::vector<byte>(12, 5))});
        collection_index = load(collection);
        ASSERT_NE(collection_index, NONE);
        shading_table = get_shading_table(collection_index, 0, 0);
        ASSERT_NE(shading_table, nullptr);
    }
    // The base class tears down while active_screen still holds the test's depth, and the saved
    // screen comes back last. If SetUp stopped before the bitmap existed, screen is null and free
    // does nothing.
    void TearDown() override
    {
        std::free(screen);
        test::collection_fixture::TearDown();
        active_screen = saved_screen;
    }

    bool wide() const { return GetParam().bit_depth == 32; }
    // No bits below the top five of each channel, so that a blend at level 15 keeps it.
    uint32_t background() const { return wide() ? 0xFF102030u : 0x1214u; }
    void fill(uint32_t value)
    {
        for (int16_t y = 0; y < screen->height; ++y)
            for (int16_t x = 0; x < screen->width; ++x) set(x, y, value);
    }
    // Works from the first row and the stride, with no bounds check: x must stay within 0 to 15
    // and y within 0 to 7.
    byte *address(int16_t x, int16_t y) const
    {
        return screen->row_addresses[0] + y * screen->bytes_per_row + x * (wide() ? 4 : 2);
    }
    // Starting from zero clears the upper half at 16 bits, so the result compares directly with
    // values such as 0x7E23. The two-byte copies here and in set() rely on a little-endian host.
    uint32_t at(int16_t x, int16_t y) const
    {
        uint32_t value = 0;
        std::memcpy(&value, address(x, y), wide() ? 4 : 2);
        return value;
    }
    void set(int16_t x, int16_t y, uint32_t value) { std::memcpy(address(x, y), &value, wide() ? 4 : 2); }
    // The pixel an opaque texel of this colour index should produce: the entry at that index in
    // the shading table, two or four bytes wide.
    uint32_t shade(int index) const
    {
        uint32_t value = 0;
        std::memcpy(&value, shading_table + index * (wide() ? 4 : 2), wide() ? 4 : 2);
        return value;
    }
    // The expected result of drawing source over destination at a level from 0 to 15. Each level
    // takes 1024 bytes of the table, so level 8 starts at byte 8192.
    uint32_t blend(int level, uint32_t source, uint32_t destination) const
    {
        const byte *table = get_transparency_table(0) + level * 1024;
        if (GetParam().encoding == _16bit_555_encoding)
            return blend_555_pixel(table, uint16_t(source), uint16_t(destination));
        if (GetParam().encoding == _16bit_565_encoding)
            return blend_565_pixel(table, uint16_t(source), uint16_t(destination));
        return blend_32bit_pixel(table, source, destination);
    }

    // x1 and y1 are exclusive: a box from 2 to 6 covers columns 2 to 5. Flags and transparency
    // start at zero, so a test sets only what it needs.
    render_rectangle sprite(int16_t bitmap, int16_t x0, int16_t y0, int16_t x1, int16_t y1) const
    {
        render_rectangle rectangle = {};
        set_surface_kind(&rectangle.header, _surface_type_rectangle, _surface_subtype_object_rectangle);
        rectangle.x0 = x0;
        rectangle.y0 = y0;
        rectangle.x1 = x1;
        rectangle.y1 = y1;
        rectangle.clip_top = RECTANGLE_UNCLIPPED_TOP;
        rectangle.clip_bottom = RECTANGLE_UNCLIPPED_BOTTOM;
        rectangle.bitmap_identifier = make_bitmap_identifier(collection_index, bitmap, 0, 0);
        return rectangle;
    }

    // A triangle over the screen's left 8 x 8 pixels: (0, 0), (8, 0), (0, 8), the texture once across.
    template <typename record> record triangle(int16_t bitmap, uint16_t span = 0x8000)
    {
        record surface = {};
        // The record type decides the subtype, so the header always matches the rasteriser that
        // takes that record.
        set_surface_kind(&surface.header, _surface_type_triangle,
            std::is_same_v<record, render_model_triangle> ? _surface_subtype_model_triangle
                                                          : _surface_subtype_object_triangle);
        vertices[0].screen = {0, 0};
        vertices[1].screen = {8, 0};
        vertices[2].screen = {0, 8};
        const uint16_t uv[3][2] = {{0, 0}, {span, 0}, {0, span}};
        for (int k = 0; k < 3; ++k) {
            // The corners point into the fixture's vertices. A test can move a vertex after
            // building the surface, but another call to triangle() resets the positions for
            // earlier surfaces too.
            surface.corners[k].vertex = &vertices[k];
            surface.corners[k].interpolants[_texture_u] = uv[k][0];
            surface.corners[k].interpolants[_texture_v] = uv[k][1];
        }
        surface.bitmap_identifier = make_bitmap_identifier(collection_index, bitmap, 0, 0);
        return surface;
    }

    active_color_environment saved_screen = {};
    bitmap_data *screen = nullptr;
    int16_t collection_index = NONE;
    // Points to the table for the loaded collection; the fixture reads it and does not free it.
    const byte *shading_table = nullptr;
    render_vertex vertices[3] = {};
};

TEST_P(sprite_rasterizers, filled_rectangles_always_blend_through_the_table)
{
    render_filled_rectangle rectangle = {};
    set_surface_kind(&rectangle.header, _surface_type_rectangle, _surface_subtype_filled_rectangle);
    // The box overhangs the screen at the left and bottom, and clip_top cuts off its first row,
    // leaving columns 0 to 3 of rows 2 to 7.
    rectangle.x0 = -3;
    rectangle.x1 = 4;
    rectangle.y0 = 1;
    rectangle.y1 = 20;
    rectangle.clip_top = 2;
    rectangle.clip_bottom = 32767;
    rectangle.color = {0xFFFF, 0x8C00, 0x1800, 0};
    // Channels 31, 17 and 3: green keeps only five bits, and 32-bit pixels only the top five of each channel.
    const uint32_t expected = GetParam().encoding == _16bit_555_encoding ? 0x7E23u
        : GetParam().encoding == _16bit_565_encoding                     ? 0xFC43u
                                                                         : 0xFFF88818u;
    GetParam().procs->rasterize_filled_rectangle(screen, &rectangle);
    EXPECT_EQ(at(0, 2), expected);
    EXPECT_EQ(at(3, 7), expected);
    EXPECT_EQ(at(4, 2), background());
    EXPECT_EQ(at(0, 1), background()); // above the clip

    fill(background());
    // The top four bits are the level: 0xF000 is level 15, which leaves the destination as it was,
    // and 0x8000 is level 8.
    rectangle.header.transparency = 0xF000;
    GetParam().procs->rasterize_filled_rectangle(screen, &rectangle);
    EXPECT_EQ(at(0, 2), background());
    rectangle.header.transparency = 0x8000;
    GetParam().procs->rasterize_filled_rectangle(screen, &rectangle);
    EXPECT_EQ(at(0, 2), blend(8, expected, background()));
}

TEST_P(sprite_rasterizers, sprites_draw_their_spans_mirrored_and_scaled)
{
    // The box is as large as the bitmap, so each pixel takes exactly one texel.
    render_rectangle plain = sprite(0, 2, 1, 6, 3);
    GetParam().procs->rasterize_rectangle(screen, &plain);
    EXPECT_EQ(at(2, 1), shade(1));
    EXPECT_EQ(at(3, 1), shade(2));
    EXPECT_EQ(at(4, 1), background()); // the gap between spans
    EXPECT_EQ(at(5, 1), shade(4));
    EXPECT_EQ(at(2, 2), shade(5));
    EXPECT_EQ(at(6, 1), background());

    fill(background());
    render_rectangle mirrored = sprite(0, 2, 1, 6, 3);
    // With both flags the top row reads 8 7 6 5 and the bottom row 4, gap, 2, 1, so the gap moves
    // from x 4 to x 3.
    mirrored.header.flags = _surface_mirror_horizontal_flag | _surface_mirror_vertical_flag;
    GetParam().procs->rasterize_rectangle(screen, &mirrored);
    // The first column at the right edge, the last row at the top.
    EXPECT_EQ(at(5, 1), shade(5));
    EXPECT_EQ(at(4, 1), shade(6));
    EXPECT_EQ(at(2, 1), shade(8));
    EXPECT_EQ(at(5, 2), shade(1));
    EXPECT_EQ(at(3, 2), background());

    // Wider than the screen on both sides: column 0 takes the texture x it has in the unclipped box.
    fill(background());
    render_rectangle wide_box = sprite(0, -16, 0, 32, 2);
    GetParam().procs->rasterize_rectangle(screen, &wide_box);
    // The 16.16 texture step per pixel, 262144 / 48 = 5461 after truncation. Screen column 0 lies
    // 16 pixels into the box: 16 * 5461 = 87376, which is texture column 1 and so colour index 2.
    int32_t tdx = (4 << 16) / 48;
    EXPECT_EQ(at(0, 0), shade(((16 * tdx) >> 16) + 1));
    EXPECT_EQ((16 * tdx) >> 16, 1);
    EXPECT_EQ(at(7, 0), shade(2)); // column 1 up to texture x 131071
    // The truncated step matters here: 24 * 5461 = 131064 is still just below 131072, where column
    // 2 begins. An exact step would already have reached the gap.
    EXPECT_EQ(at(8, 0), shade(2));
    EXPECT_EQ(at(9, 0), background()); // column 2 is the gap

    // A clip shortens the rows; a box without height draws nothing.
    fill(background());
    render_rectangle clipped = sprite(0, 2, 1, 6, 3);
    // The clip bottom is exclusive as well, so row 1 is drawn and row 2 is not.
    clipped.clip_bottom = 2;
    GetParam().procs->rasterize_rectangle(screen, &clipped);
    EXPECT_EQ(at(2, 1), shade(1));
    EXPECT_EQ(at(2, 2), background());
    render_rectangle flat = sprite(0, 2, 4, 6, 4);
    GetParam().procs->rasterize_rectangle(screen, &flat);
    EXPECT_EQ(at(2, 4), background());
}

TEST_P(sprite_rasterizers, sixteen_bit_texels_blend_at_the_larger_level)
{
    render_rectangle opaque = sprite(1, 0, 0, 4, 2);
    GetParam().procs->rasterize_rectangle(screen, &opaque);
    EXPECT_EQ(at(0, 0), background()); // no table: nothing at all

    struct row {
        fixed_fraction transparency;
        int level;
    };
    // The larger of the surface's level and the texel's 3 wins, and they are not added: 0x9000
    // gives 9 over 3, while 0x1000 gives only 1 and the texel's 3 stands.
    for (row r : {row{0x9000, 9}, row{0x1000, 3}}) {
        SCOPED_TRACE(r.level);
        fill(background());
        render_rectangle faded = sprite(1, 0, 0, 4, 2);
        faded.header.transparency = r.transparency;
        GetParam().procs->rasterize_rectangle(screen, &faded);
        EXPECT_EQ(at(0, 0), blend(r.level, shade(1), background()));
        EXPECT_EQ(at(3, 1), blend(r.level, shade(8), background()));
    }

    // 8-bit texels through a table take the surface's level.
    fill(background());
    render_rectangle faded = sprite(0, 0, 0, 4, 2);
    faded.header.flags = _surface_transparent_flag;
    faded.header.transparency = 0x5000;
    GetParam().procs->rasterize_rectangle(screen, &faded);
    EXPECT_EQ(at(0, 0), blend(5, shade(1), background()));
}

TEST_P(sprite_rasterizers, triangles_sample_affine_texels_and_skip_index_0)
{
    // Half the interpolant range over 8 pixels: 2 texels of the 4 x 4 texture per 4 pixels.
    render_triangle object = triangle<render_triangle>(2);
    GetParam().procs->rasterize_triangle(screen, &object);
    EXPECT_EQ(at(0, 0), background()); // colour index 0
    EXPECT_EQ(at(4, 0), shade(2));
    EXPECT_EQ(at(0, 4), shade(5));
    EXPECT_EQ(at(2, 4), shade(5));
    EXPECT_EQ(at(9, 0), background());

    // Interpolants are fractions of the bitmap: 0xC000 is its last column, 0x4000 to 0x8000 its second row.
    fill(background());
    render_triangle wrapped = triangle<render_triangle>(2);
    // A constant u keeps every pixel in column 3. v runs from 0x4000 at the top towards 0x8000 and
    // is about 0x7000 at y 6, still in row 1, so both samples give index 8.
    for (int k = 0; k < 3; ++k) wrapped.corners[k].interpolants[_texture_u] = 0xC000;
    wrapped.corners[2].interpolants[_texture_v] = 0x8000;
    wrapped.corners[0].interpolants[_texture_v] = 0x4000;
    wrapped.corners[1].interpolants[_texture_v] = 0x4000;
    GetParam().procs->rasterize_triangle(screen, &wrapped);
    EXPECT_EQ(at(1, 0), shade(8));
    EXPECT_EQ(at(1, 6), shade(8));

    fill(background());
    render_model_triangle model = triangle<render_model_triangle>(2);
    // Level 4, on the same texel that the opaque triangle drew at (4, 0).
    model.header.transparency = 0x4000;
    GetParam().procs->rasterize_model_triangle(screen, &model);
    EXPECT_EQ(at(4, 0), blend(4, shade(2), background()));
}

TEST_P(sprite_rasterizers, only_model_triangles_draw_textures_not_a_power_of_two)
{
    // Every texel of this bitmap is 5, so a pixel left at the background cannot be put down to the
    // skipping of index 0.
    render_triangle object = triangle<render_triangle>(3);
    GetParam().procs->rasterize_triangle(screen, &object);
    EXPECT_EQ(at(1, 1), background());
    render_model_triangle model = triangle<render_model_triangle>(3);
    // Needs no fill first, as the check above has shown that the pixel is untouched.
    GetParam().procs->rasterize_model_triangle(screen, &model);
    EXPECT_EQ(at(1, 1), shade(5));

    // A triangle without area draws nothing.
    fill(background());
    render_model_triangle flat = triangle<render_model_triangle>(2);
    // Moved after triangle(), which would otherwise put it back. All three corners now lie on y =
    // 0, and (4, 0) is a pixel that this texture colours when the triangle has area.
    vertices[2].screen = {4, 0};
    GetParam().procs->rasterize_model_triangle(screen, &flat);
    EXPECT_EQ(at(4, 0), background());
}

// Each depth's name becomes the suffix of its tests, so names in DEPTHS must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(depths, sprite_rasterizers, ::testing::ValuesIn(DEPTHS),
    [](const ::testing::TestParamInfo<depth_case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
