// chat_list_control_test.cpp: the chat list: messages wrapped into rows that each keep the sender's tag, the style
// carried across a wrap, following new lines (or not, when scrolled up), the 31-character name, the 1024-row cap,
// and the rows it draws.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/chat_list_control.h"
#include "dialogs/list_control.h"
#include "graphics/bitmap_text.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// Feeds messages to a real chat list control and checks the rows it stores, where it is scrolled
// to and the pixels it draws. Text goes in through add_chat_text_full, whose last argument marks a
// line as the user's own, and comes back row by row through the list box calls. Scrolling is
// checked on the private list underneath the control. Each test starts with an empty list, and
// those that run several cases reset it between them.
constexpr int16_t CHAT = 1;
constexpr rectangle2d CHAT_BOUNDS = {0, 0, 120, 300};
// Channels are 16 bits wide; drawn at 8 bits a channel this becomes 0xFF8000, the value the
// drawing test looks for.
const rgb_color ORANGE = {0xFFFF, 0x8000, 0, 0};

class chat_list_control : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        start(_32bit_encoding, 32, false, {}, true);
        add(DIALOG_CHAT_LIST_TAG, CHAT, CHAT_BOUNDS);
    }
    void TearDown() override { stop(); }

    // Copies the rows out, oldest first, so the result stays valid when the list later changes or
    // is reset.
    std::vector<chat_list_data> rows()
    {
        std::vector<chat_list_data> out;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, CHAT); ++row) {
            chat_list_data data = {};
            // Goes in as the room available and comes back as the size of the row's data, hence
            // the check after the call.
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, CHAT, row, &data, &length);
            EXPECT_EQ(length, int16_t(sizeof(data)));
            out.push_back(data);
        }
        return out;
    }
    private_list_data *list() { return static_cast<list_extra_data *>(get_dialog_item_extra_data(dialog, CHAT))->list; }
    // True when the window's lower edge reaches the end of the strip: with a strip of 400 and a
    // window of 100, from position 300 on. The >= also covers a list too short to fill its window.
    bool at_bottom()
    {
        private_list_geometry geometry = get_private_list_geometry(list());
        return geometry.scroll_position + geometry.window_height >= geometry.strip_length;
    }
    int16_t font() { return int16_t(bitmap_get_list_font_id(dialog, CHAT)); }
};

// Words are parted by single spaces, which lets the wrapping test rebuild the text exactly by
// joining the rows with one space.
const char LONG_TEXT[] = "a message long enough that it has to be wrapped over several rows of the chat list";

TEST_F(chat_list_control, long_messages_wrap_into_rows_of_their_type_and_width)
{
    // The room is the width each type gives up out of the 300 pixels of the list, so it sets the
    // widest row allowed.
    const struct {
        int16_t type;
        int16_t room;
    } cases[] = {{_normal_chat_message_type, CHAT_NAME_TAG_ROOM}, {_directed_chat_message_type, CHAT_NAME_TAG_ROOM},
        {_team_chat_message_type, CHAT_NAME_TAG_ROOM}, {_motd_chat_message_type, CHAT_MOTD_ROOM}};
    for (const auto &c : cases) {
        reset_chat_text(dialog, CHAT);
        add_chat_text_full(dialog, CHAT, c.type, "Sender", &ORANGE, LONG_TEXT, false);
        std::vector<chat_list_data> list = rows();
        ASSERT_GE(list.size(), 2u) << c.type;
        std::string joined;
        for (const chat_list_data &row : list) {
            // Wrapped rows keep the message's own type, name and colour, not just the first one,
            // so each can be drawn without looking at its neighbours.
            EXPECT_EQ(row.type, c.type);
            EXPECT_STREQ(row.player_name, "Sender");
            EXPECT_EQ(row.player_color.red, ORANGE.red);
            EXPECT_LT(string_width(font(), -1, row.message), CHAT_BOUNDS.right - c.room) << row.message;
            joined += (joined.empty() ? "" : " ") + std::string(row.message);
        }
        EXPECT_EQ(joined, LONG_TEXT) << c.type;
    }
    // The motd is wider: fewer rows than a player's message.
    reset_chat_text(dialog, CHAT);
    // Doubled so that the difference in width has enough text to show up as a difference in whole
    // rows.
    const std::string twice = std::string(LONG_TEXT) + " " + LONG_TEXT;
    add_chat_text_full(dialog, CHAT, _motd_chat_message_type, nullptr, nullptr, twice.c_str(), false);
    size_t motd_rows = rows().size();
    reset_chat_text(dialog, CHAT);
    add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Sender", &ORANGE, twice.c_str(), false);
    EXPECT_LT(motd_rows, rows().size());
}

TEST_F(chat_list_control, a_style_spanning_a_wrap_carries_to_the_next_row)
{
    // A style still open at the wrap must be written again at the start of the next row. In the
    // last case |p ends the bold before the wrap, so the next row must start plain.
    const struct {
        const char *text;
        const char *second_row_start;
    } cases[] = {
        {"|bbold words that keep going well past the end of the first row of the list", "|b"},
        {"|iitalic words that keep going well past the end of the first row of the list", "|i"},
        {"|bbold|p then plain words that go well past the end of the first row here", ""},
    };
    for (const auto &c : cases) {
        reset_chat_text(dialog, CHAT);
        add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Sender", &ORANGE, c.text, false);
        std::vector<chat_list_data> list = rows();
        ASSERT_GE(list.size(), 2u) << c.text;
        const char *second = list[1].message;
        EXPECT_EQ(strncmp(second, c.second_row_start, strlen(c.second_row_start)), 0) << second;
        // Comparing against an empty prefix always succeeds, so the plain case needs this check of
        // its own.
        if (!c.second_row_start[0]) {
            EXPECT_NE(second[0], '|') << second;
        }
    }
}

TEST_F(chat_list_control, remote_lines_leave_a_list_scrolled_up_where_it_is)
{
    // Thirty lines are more than the window holds, which gives the list something to scroll.
    for (int i = 0; i < 30; ++i) {
        add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Other", &ORANGE,
            ("line " + std::to_string(i)).c_str(), false);
    }
    EXPECT_TRUE(at_bottom());
    move_private_list_by_delta(list(), -200);
    // If the list had not really moved away from the end, the checks below would prove nothing
    // about staying in place.
    ASSERT_FALSE(at_bottom());
    const int32_t scrolled = get_private_list_geometry(list()).scroll_position;
    add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Other", &ORANGE, "remote", false);
    EXPECT_EQ(get_private_list_geometry(list()).scroll_position, scrolled);
    EXPECT_FALSE(at_bottom());
    // The user's own line brings the list back to the end even from a scrolled position.
    add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Me", &ORANGE, "mine", true);
    EXPECT_TRUE(at_bottom());
    move_private_list_by_delta(list(), -200);
    // A directed message does the same although it is not the user's own; only its type differs
    // from the remote line above.
    add_chat_text_full(dialog, CHAT, _directed_chat_message_type, "Other", &ORANGE, "to you", false);
    EXPECT_TRUE(at_bottom());
}

TEST_F(chat_list_control, names_keep_31_characters_and_the_list_keeps_1024_rows)
{
    const std::string name(32, 'n');
    add_chat_text_full(dialog, CHAT, _normal_chat_message_type, name.c_str(), &ORANGE, "first", false);
    EXPECT_EQ(std::string(rows()[0].player_name), std::string(31, 'n'));
    // Adds 1024 lines on top of "first", 1025 in all, so exactly one row has to go. It is the
    // oldest, which leaves "1" at the front and "1024" at the back.
    for (int i = 1; i <= MAXIMUM_LINES_OF_CHAT_TEXT; ++i) {
        add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "x", &ORANGE, std::to_string(i).c_str(), false);
    }
    std::vector<chat_list_data> list = rows();
    ASSERT_EQ(list.size(), size_t(MAXIMUM_LINES_OF_CHAT_TEXT));
    EXPECT_STREQ(list.front().message, "1");
    EXPECT_STREQ(list.back().message, "1024");
    // Unknown types add nothing.
    test::log_capture log;
    // The continuation type is not accepted for a new message, just like the number 7; the last
    // row stays "1024" after both.
    add_chat_text_full(dialog, CHAT, _chat_message_continuation_type, "x", &ORANGE, "dropped", false);
    add_chat_text_full(dialog, CHAT, 7, "x", &ORANGE, "dropped", false);
    EXPECT_STREQ(rows().back().message, "1024");
    EXPECT_TRUE(log.contains("halt"));
}

TEST_F(chat_list_control, rows_draw_bands_tags_and_text)
{
    add_chat_text_full(dialog, CHAT, _normal_chat_message_type, "Tagged", &ORANGE, "hello", false);
    add_chat_text_full(dialog, CHAT, _team_chat_message_type, "Team", &ORANGE, "team", false);
    add_chat_text_full(dialog, CHAT, _motd_chat_message_type, nullptr, nullptr, "motd", false);
    test::bitmap_pointer bitmap = draw(CHAT);
    // The first row down column x whose pixel passes the test, NONE for none.
    auto first_row = [&](int16_t x, auto test) {
        for (int16_t y = 0; y < CHAT_BOUNDS.bottom; ++y) {
            if (test(pixel(bitmap.get(), x, y))) return y;
        }
        // The cast is needed because both returns of the lambda must deduce the same type, and y
        // is an int16_t.
        return int16_t(NONE);
    };
    auto orange = [](uint32_t p) { return p == 0xFF8000u; };
    // Red and blue must be zero and green at least 0x40: 0x008000 passes, while black, white and
    // the orange tag do not. The blue test works the same way.
    auto green_band = [](uint32_t p) { return (p & 0xFF00FFu) == 0 && (p & 0x00FF00u) >= 0x004000u; };
    auto blue_band = [](uint32_t p) { return (p & 0xFFFF00u) == 0 && (p & 0x0000FFu) >= 0x000040u; };
    // The name tags lie left of the text column; the bands reach past it. The list fills from the bottom, oldest
    // line first.
    const int16_t tag = first_row(int16_t(CHAT_TEXT_HORIZONTAL_INSET + NAME_RECT_SIZE - 10), orange);
    const int16_t team = first_row(200, green_band);
    const int16_t motd = first_row(200, blue_band);
    // NONE would otherwise enter the subtractions below and give a misleading distance.
    ASSERT_NE(tag, NONE);
    ASSERT_NE(team, NONE);
    ASSERT_NE(motd, NONE);
    const int16_t height = bitmap_get_list_line_height(dialog, CHAT);
    // The tops of neighbouring rows lie one line height apart, in the order the messages were
    // added.
    EXPECT_EQ(team - tag, height);
    EXPECT_EQ(motd - team, height);
    // The newest row must start near the lower edge; three rows laid out from the top would leave
    // it much higher.
    EXPECT_GT(motd, CHAT_BOUNDS.bottom - 2 * height - CHAT_LIST_VERTICAL_GUTTER);
    // The normal line has no band, and nothing is drawn past the tag's point on the message of the day's row.
    EXPECT_EQ(pixel(bitmap.get(), 280, int16_t(tag + 2)), 0u);
    // Samples the column where the first row showed orange, two pixels below the top of the band;
    // this message was added without a name or colour.
    EXPECT_FALSE(
        orange(pixel(bitmap.get(), int16_t(CHAT_TEXT_HORIZONTAL_INSET + NAME_RECT_SIZE - 10), int16_t(motd + 2))));
}

} // namespace
} // namespace vesk
