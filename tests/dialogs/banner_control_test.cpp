// banner_control_test.cpp: the banner's art loaded at creation, its frames advancing at the frame time of the
// sequence shown before each step and wrapping over the collection, pausing, drawing and its address.

#include <gtest/gtest.h>

#include <cstring>

#include "content/picture_controls_writer.h"
#include "dialogs/banner_control.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// Fixture for one banner item whose handler the tests call directly. A test calls start_with
// first, which sets the clock and makes the item, then idle_at for single steps. The pointer in
// data is borrowed from the item, so it may be read only while the dialog is open.
class banner : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void TearDown() override { stop(); }
    // The banner item 1 over 'inmb' art (none when empty), made at local time 1000.
    void start_with(const std::vector<content_tag> &art)
    {
        start(_32bit_encoding, 32, false, art);
        // The clock is set before the item is made because the first countdown runs from the
        // creation time: a banner that has not yet stepped still holds last_ticks 1000.
        game_.local_time = 1000;
        add(DIALOG_BANNER_TAG, 1, BOUNDS);
        data = static_cast<banner_extra_data *>(get_dialog_item_extra_data(dialog, 1));
        ASSERT_NE(data, nullptr);
    }
    // Moves the clock, then sends one idle verb. The parameter block is the same at every call, so
    // only the clock varies the answer, which is true when the picture changed.
    bool idle_at(int32_t time)
    {
        game_.local_time = time;
        param_control_idle_verb idle = {0};
        return find_control(dialog, 1)->handler(_control_idle_verb, dialog, 1, &idle);
    }
    static content_tag art(const std::vector<int16_t> &ticks, int16_t frames)
    {
        return make_collection_tag(BANNER_COLLECTION_TAG, "banner", banner_collection(ticks, frames));
    }

    // Order is top, left, bottom, right.
    static constexpr rectangle2d BOUNDS = {10, 10, 10 + BANNER_HEIGHT, 10 + BANNER_WIDTH};
    banner_extra_data *data = nullptr;
};

TEST_F(banner, frames_follow_the_frame_time_of_the_sequence_shown_before_and_wrap)
{
    start_with({art({4, 9}, 2)});
    ASSERT_NE(data->collection_index, NONE);
    EXPECT_EQ(data->ticks, 4);
    EXPECT_TRUE(find_control(dialog, 1)->flags & _control_requires_idle_time_flag);
    struct step {
        int32_t time;
        bool changed;
        int16_t sequence, frame, ticks;
    };
    // The rows run in order on one banner. The field ticks counts down by the time elapsed, and a
    // step comes when it falls below zero: at 1004 it is 4 - 4 = 0, at 1005 it is -1, so the frame
    // advances and ticks is loaded again.
    const step steps[] = {
        {1004, false, 0, 0, 0},
        {1005, true, 0, 1, 4},
        {1010, true, 1, 0, 4}, // the new sequence's first frame waits for sequence 0's time
        {1014, false, 1, 0, 0},
        {1015, true, 1, 1, 9},
        {1025, true, 0, 0, 9}, // past the last sequence: back to sequence 0, at sequence 1's time
        {1034, false, 0, 0, 0},
        {1035, true, 0, 1, 4},
    };
    for (const step &s : steps) {
        EXPECT_EQ(idle_at(s.time), s.changed) << s.time;
        EXPECT_EQ(data->sequence_index, s.sequence) << s.time;
        EXPECT_EQ(data->bitmap_index, s.frame) << s.time;
        EXPECT_EQ(data->ticks, s.ticks) << s.time;
    }
}

TEST_F(banner, time_spent_paused_counts_at_once_when_it_plays_again)
{
    start_with({art({4, 9}, 2)});
    set_banner_animated(dialog, 1, false);
    EXPECT_FALSE(idle_at(1500));
    EXPECT_EQ(data->last_ticks, 1000) << "a paused step leaves the time of the last step";
    EXPECT_EQ(data->bitmap_index, 0);
    set_banner_animated(dialog, 1, true);
    // The 500 ticks since 1000 are charged to a countdown of 4, yet buy one frame. The countdown
    // restarts at 4, not at the deficit, so 1501 leaves 3 and nothing changes.
    EXPECT_TRUE(idle_at(1500));
    EXPECT_EQ(data->bitmap_index, 1);
    EXPECT_FALSE(idle_at(1501));
}

TEST_F(banner, without_art_nothing_is_drawn_or_advanced)
{
    start_with({});
    EXPECT_EQ(data->collection_index, NONE);
    for (int32_t time : {1001, 2000, 60000}) EXPECT_FALSE(idle_at(time));
    EXPECT_EQ(inked(draw(1).get()), 0);
}

TEST_F(banner, one_sequence_of_one_frame_never_changes)
{
    start_with({art({1}, 1)});
    ASSERT_NE(data->collection_index, NONE);
    // Steps of 7 outrun the frame time of 1, so the banner keeps wrapping onto the same picture
    // and must answer that nothing changed.
    for (int32_t time = 1001; time < 1100; time += 7) EXPECT_FALSE(idle_at(time)) << time;
    EXPECT_GT(inked(draw(1).get()), 0);
}

TEST_F(banner, the_frame_drawn_is_the_one_shown)
{
    start_with({art({4, 9}, 2)});
    // Frame f carries a white bar 8 wide at x = 8 + 16 f.
    auto white_at = [&](const bitmap_data *bitmap, int16_t x) {
        // The 10 added to x is the item's left edge, and row 20 lies inside its bounds.
        return pixel(bitmap, int16_t(10 + x), 20) == 0xFFFFFF;
    };
    test::bitmap_pointer first = draw(1);
    EXPECT_TRUE(white_at(first.get(), 10));
    EXPECT_FALSE(white_at(first.get(), 26));
    idle_at(1005);
    test::bitmap_pointer second = draw(1);
    EXPECT_FALSE(white_at(second.get(), 10));
    EXPECT_TRUE(white_at(second.get(), 26));
    set_banner_shape_ext(dialog, 1, 0, 0);
    EXPECT_TRUE(white_at(draw(1).get(), 10));
    set_banner_shape(dialog, 1, NONE, 1);
    EXPECT_EQ(data->sequence_index, 0) << "collection NONE is ignored";
    // The clock moves first so that the restart of last_ticks can be seen.
    game_.local_time = 1200;
    set_banner_shape(dialog, 1, data->collection_index, 1);
    EXPECT_EQ(data->sequence_index, 1);
    EXPECT_EQ(data->ticks, 9);
    EXPECT_EQ(data->last_ticks, 1200);
}

TEST_F(banner, the_address_is_the_sequence_name_cut_to_the_buffer)
{
    start_with({art({4, 9}, 2)});
    set_banner_shape(dialog, 1, data->collection_index, 1);
    struct row {
        int16_t length;
        const char *text;
        bool answer;
    };
    // The length counts the terminating zero: 5 holds four letters. Length 1 gives an empty text
    // and a false answer, and 0 writes nothing.
    const row rows[] = {{64, "http://b/", true}, {5, "http", true}, {1, "", false}, {0, "untouched", false}};
    for (const row &r : rows) {
        char url[64] = "untouched";
        EXPECT_EQ(bool(get_banner_url(dialog, 1, url, r.length)), r.answer) << r.length;
        EXPECT_STREQ(url, r.text) << r.length;
    }
}

TEST_F(banner, accessors_report_an_item_that_is_not_a_banner)
{
    start_with({});
    add(DIALOG_BUTTON_TAG, 2, {40, 10, 60, 70}, "Button");
    test::log_capture log;
    char url[8] = "x";
    EXPECT_FALSE(get_banner_url(dialog, 2, url, 8));
    // This setter returns nothing, so the log is what shows the refusal.
    set_banner_animated(dialog, 2, false);
    EXPECT_TRUE(log.contains("data->cookie==BANNER_CONTROL_COOKIE"));
    EXPECT_TRUE(log.contains("cookie != 0x62616e6e"));
}

} // namespace
} // namespace vesk
