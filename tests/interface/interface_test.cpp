// interface_test.cpp: the interface colours, read through the interface collection's colour-index image.

#include <gtest/gtest.h>

#include "content/collection_writer.h"
#include "content/demo_interface.h"
#include "foundation/definitions.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "support/object_fixture.h"

namespace vesk {
namespace {

// Checks how an interface colour number becomes a palette entry by way of the first bitmap of the
// interface collection, whose pixel at that number gives the palette index. The fixture loads a
// map with two collections, the full demo one and a copy cut short, and keeps their definition
// indexes. The test makes one of them current, or none, through set_interface_collection and then
// reads back both the index and the colour. The current collection is state outside the fixture,
// so it is unset again when the test ends.
constexpr tag SHORT_INTERFACE_TAG = make_tag("85cj");

// The demo interface, and one whose image has only ten pixels.
class interface_colors : public test::object_fixture {
protected:
    void SetUp() override
    {
        test::object_fixture::SetUp();
        content_collection short_image = demo_interface_collection();
        // Width and pixel store are cut together so that the image agrees with itself; colour 9 is
        // then the last with a pixel.
        short_image.bitmaps[0].bitmap.width = 10;
        short_image.bitmaps[0].bitmap.pixels.resize(10);
        ASSERT_TRUE(start_map(current_gameplay_version, test::flat_map(1, 1),
            {make_collection_tag(DEMO_INTERFACE_COLLECTION_TAG, "interface", demo_interface_collection()),
                make_collection_tag(SHORT_INTERFACE_TAG, "short interface", short_image)}));
        full = try_definition_tag_to_index(&collection_definitions, DEMO_INTERFACE_COLLECTION_TAG, true, false);
        partial = try_definition_tag_to_index(&collection_definitions, SHORT_INTERFACE_TAG, true, false);
        ASSERT_NE(full, NONE);
        ASSERT_NE(partial, NONE);
    }
    void TearDown() override
    {
        // Unset before the base fixture tears down, so that no index into this map's tags stays
        // current.
        set_interface_collection(NONE, NONE);
        test::object_fixture::TearDown();
    }
    int16_t full = NONE, partial = NONE;
};

TEST_F(interface_colors, each_colour_is_the_palette_entry_its_pixel_names_and_entry_0_where_none_is_named)
{
    std::vector<rgb_color> colors = demo_interface_colors();
    set_interface_collection(full, 0);
    // 56 is the last colour with a pixel of its own; 57, in the loop below, is the first without
    // one.
    for (int16_t index : {0, 2, 3, 5, 12, 33, 34, 55, 56}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(get_interface_color_index(index), DEMO_INTERFACE_FIRST_COLOR + index);
        rgb_color color = {1, 1, 1, 1};
        EXPECT_EQ(get_interface_color(index, &color), &color);
        EXPECT_EQ(color.red, colors[size_t(index)].red);
        EXPECT_EQ(color.green, colors[size_t(index)].green);
        EXPECT_EQ(color.blue, colors[size_t(index)].blue);
    }
    const rgb_color &entry_0 = get_color_table(full)->colors[0];
    for (int16_t index : {-1, 57, 100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(get_interface_color_index(index), 0);
        rgb_color color = {1, 1, 1, 1};
        get_interface_color(index, &color);
        EXPECT_EQ(color.red, entry_0.red);
        EXPECT_EQ(color.blue, entry_0.blue);
    }

    // Ten pixels name the first ten colours only.
    set_interface_collection(partial, 0);
    EXPECT_EQ(get_interface_color_index(9), DEMO_INTERFACE_FIRST_COLOR + 9);
    EXPECT_EQ(get_interface_color_index(10), 0);

    // Without an interface collection every colour is black.
    set_interface_collection(NONE, NONE);
    rgb_color color = {1, 1, 1, 1};
    get_interface_color(_interface_color_friendly_unit, &color);
    // The bitwise or is zero only if all three parts are.
    EXPECT_EQ(color.red | color.green | color.blue, 0);
    EXPECT_EQ(get_interface_color_index(_interface_color_friendly_unit), 0);
}

} // namespace
} // namespace vesk
