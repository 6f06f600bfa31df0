// carnage_header_control_test.cpp: the post-game header: the graph's title from its string list, centred in white
// over the see-through box, and a statistics header's box.

#include <gtest/gtest.h>

#include "content/postgame_writer.h"
#include "dialogs/carnage_header_control.h"
#include "foundation/string_definitions.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

constexpr int16_t HEADER = 1;

class carnage_header : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        start(_32bit_encoding, 32, false, {graph_titles_tag()});
        initialize_string_definitions();
        initialize_string_definitions_for_new_map();
        add(DIALOG_CARNAGE_HEADER_TAG, HEADER, {20, 20, 40, 220});
    }
    void TearDown() override
    {
        dispose_string_definitions_from_old_map();
        stop();
    }

    // The white pixels of the drawing, and how far left and right they reach.
    int white_pixels(const bitmap_data *drawn, int16_t *left, int16_t *right)
    {
        int count = 0;
        *left = 320;
        *right = -1;
        for (int16_t y = 0; y < drawn->height; ++y) {
            for (int16_t x = 0; x < drawn->width; ++x) {
                if (pixel(drawn, x, y) != 0xFFFFFF) continue;
                ++count;
                *left = std::min(*left, x);
                *right = std::max(*right, x);
            }
        }
        return count;
    }
};

TEST_F(carnage_header, a_graph_header_shows_its_title_centred_and_a_stats_header_its_box)
{
    ASSERT_NE(string_list_tag_to_string_index(GRAPH_STRING_LIST_TAG), NONE);
    int16_t left = 0, right = 0;
    set_carnage_header_type(dialog, HEADER, 4, true);
    test::bitmap_pointer long_title = draw(HEADER);
    int long_ink = white_pixels(long_title.get(), &left, &right);
    ASSERT_GT(long_ink, 0);
    // Centred: as much room on either side, within a pixel or two of rounding and the glyphs' own margins.
    EXPECT_NEAR((left - 20) - (219 - right), 0, 3);

    set_carnage_header_type(dialog, HEADER, 1, true);
    int short_ink = white_pixels(draw(HEADER).get(), &left, &right);
    EXPECT_GT(short_ink, 0);
    EXPECT_LT(short_ink, long_ink);

    set_carnage_header_type(dialog, HEADER, 0, false);
    test::bitmap_pointer box = draw(HEADER);
    EXPECT_EQ(white_pixels(box.get(), &left, &right), 0);
    EXPECT_EQ(pixel(box.get(), 30, 30), pixel(box.get(), 200, 25)); // one see-through box, no text
}

} // namespace
} // namespace vesk
