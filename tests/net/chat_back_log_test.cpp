// chat_back_log_test.cpp: the chat back log: replay into a chat list, oldest first and at most 63 lines, the kept
// name and text cut to their slots, emptying, the entry text carried over with the caret at its end, and the
// console's player lines kept with their sender.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/chat_list_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "net/chat_back_log.h"
#include "support/console_map_fixture.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// Chat lines go into the log through add_chat_to_back_log, are replayed into a list item of a
// dialog and are read back row by row, while the half-typed text of an entry item is stored and
// loaded beside them. A second group feeds the log through the console's append_chat instead and
// reads it by age, where 0 is the newest line. The log outlives a single test, so both fixtures
// empty it before and after each one. A test that skipped this would see lines left by its
// predecessor.
constexpr int16_t CHAT = 8;
constexpr int16_t ENTRY = 9;

class chat_back_log : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        empty_chat_text_log();
        start(_32bit_encoding, 32, false, {}, true);
        add(DIALOG_CHAT_LIST_TAG, CHAT, {0, 0, 400, 600});
        add(DIALOG_EDITTEXT_TAG, ENTRY, {0, 0, 20, 600});
        // With the terminator, 255 characters fill the 256-byte buffers that the tests read the
        // entry text into.
        set_bitmap_dialog_edit_item_maximum_length(dialog, ENTRY, 255);
    }
    void TearDown() override
    {
        stop();
        empty_chat_text_log();
    }

    // The list is reset first, so a test may call this again after changing the log without rows
    // of the earlier replay mixing in. Rows are copied out by value and stay valid when the list
    // is next reset.
    std::vector<chat_list_data> replayed()
    {
        reset_chat_text(dialog, CHAT);
        add_chat_text_from_back_log(dialog, CHAT);
        std::vector<chat_list_data> rows;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, CHAT); ++row) {
            chat_list_data data = {};
            // The row call takes the length by pointer and may change it, so it is set afresh for
            // each row.
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, CHAT, row, &data, &length);
            rows.push_back(data);
        }
        return rows;
    }
    std::string replayed_texts()
    {
        std::string texts;
        for (const chat_list_data &row : replayed()) texts += std::string(texts.empty() ? "" : " ") + row.message;
        return texts;
    }
};

TEST_F(chat_back_log, the_replay_shows_the_newest_63_lines_oldest_first)
{
    const struct {
        int lines;
        // This is the larger of 0 and lines - 63. At 64 lines the first one drops out, and 70
        // lines show 7 to 69.
        int first_shown;
    } cases[] = {{3, 0}, {63, 0}, {64, 1}, {70, 7}, {128, 65}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        // Without this, the lines of the previous case would still count towards the 63.
        empty_chat_text_log();
        for (int i = 0; i < c.lines; ++i) {
            add_chat_to_back_log(_normal_chat_message_type, "p", nullptr, std::to_string(i).c_str());
        }
        std::string expected;
        for (int i = c.first_shown; i < c.lines; ++i) expected += (expected.empty() ? "" : " ") + std::to_string(i);
        EXPECT_EQ(replayed_texts(), expected);
    }
}

TEST_F(chat_back_log, a_line_keeps_its_kind_sender_and_colour_and_a_system_line_has_none)
{
    // The flags word is given a value other than zero, so that dropping it can be told from
    // copying it.
    const rgb_color orange = {0xFFFF, 0x8000, 0x1234, 0x5555};
    add_chat_to_back_log(_team_chat_message_type, "Captain", &orange, "hold the ford");
    add_chat_to_back_log(_motd_chat_message_type, nullptr, nullptr, "Game Started");
    std::vector<chat_list_data> rows = replayed();
    // Stops the test here on a wrong count, since both rows are indexed below.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].type, _team_chat_message_type);
    EXPECT_STREQ(rows[0].player_name, "Captain");
    EXPECT_EQ(rows[0].player_color.red, 0xFFFF);
    EXPECT_EQ(rows[0].player_color.green, 0x8000);
    EXPECT_EQ(rows[0].player_color.blue, 0x1234);
    EXPECT_EQ(rows[0].player_color.flags, 0) << "the flags word is not kept";
    EXPECT_EQ(rows[1].type, _motd_chat_message_type);
    EXPECT_STREQ(rows[1].player_name, "");
    EXPECT_STREQ(rows[1].message, "Game Started");
}

TEST_F(chat_back_log, a_long_name_keeps_31_characters_and_a_long_text_254)
{
    std::string name(40, 'n');
    std::string text(300, 't');
    add_chat_to_back_log(_normal_chat_message_type, name.c_str(), nullptr, text.c_str());
    chat_back_log_line line;
    // Reads the newest line from the log itself, so the list's own row format plays no part in the
    // cut lengths.
    ASSERT_TRUE(get_chat_back_log_line_for_tests(0, &line));
    EXPECT_EQ(std::string(line.name), name.substr(0, 31));
    EXPECT_EQ(std::string(line.text), text.substr(0, 254));
}

TEST_F(chat_back_log, emptying_forgets_the_lines_and_the_entry_text)
{
    add_chat_to_back_log(_normal_chat_message_type, "p", nullptr, "before");
    set_bitmap_dialog_edit_item_text(dialog, ENTRY, "half typed");
    store_text_field_string(dialog, ENTRY);
    empty_chat_text_log();
    EXPECT_TRUE(replayed().empty());
    // The field holds something else before the load, so the empty result shows that the load
    // overwrote it rather than did nothing.
    set_bitmap_dialog_edit_item_text(dialog, ENTRY, "other");
    load_text_field_string(dialog, ENTRY, true);
    char text[256];
    get_bitmap_dialog_edit_item_text(dialog, ENTRY, text, sizeof(text));
    EXPECT_STREQ(text, "");
    // The ring starts again at its first slot.
    add_chat_to_back_log(_normal_chat_message_type, "p", nullptr, "after");
    EXPECT_EQ(replayed_texts(), "after");
}

TEST_F(chat_back_log, the_entry_text_comes_back_with_the_caret_after_its_last_character_when_asked)
{
    set_bitmap_dialog_edit_item_text(dialog, ENTRY, "see you at the");
    store_text_field_string(dialog, ENTRY);
    const struct {
        boolean select;
        // "see you at the" has 14 characters, so 14 is the position after the last one.
        int caret;
    } cases[] = {{true, 14}, {false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.select);
        // Clearing the field proves that the text comes from the store. The second case also shows
        // that a load does not use the stored text up.
        set_bitmap_dialog_edit_item_text(dialog, ENTRY, "");
        load_text_field_string(dialog, ENTRY, c.select);
        char text[256];
        get_bitmap_dialog_edit_item_text(dialog, ENTRY, text, sizeof(text));
        EXPECT_STREQ(text, "see you at the");
        auto *edit = static_cast<edittext_data *>(get_dialog_item_extra_data(dialog, ENTRY));
        // Starting at -1 makes an output that was never written fail. Equal ends mean a caret
        // without a selection.
        int first = -1, last = -1;
        get_edit_text_selection_range(edit, &first, &last);
        EXPECT_EQ(first, c.caret);
        EXPECT_EQ(last, c.caret) << "nothing is selected";
    }
}

// The log is emptied before the console fixture starts and after it has stopped, so whatever is
// logged during its tear-down does not reach the next test.
class console_chat_back_log : public test::console_map_fixture {
protected:
    void SetUp() override
    {
        empty_chat_text_log();
        console_map_fixture::SetUp();
    }
    void TearDown() override
    {
        console_map_fixture::TearDown();
        empty_chat_text_log();
    }
};

TEST_F(console_chat_back_log, a_players_console_line_is_kept_with_its_sender_and_a_system_line_is_not)
{
    start({test::joining_player(4, 1), test::joining_player(5, 1)}, 2);
    // Written first, so if system lines were kept this one would be the oldest, at age 2, which
    // the last check asks for.
    cprintf(false, "Player 9 has left the game");
    append_chat(player_of(5), "the bridge is ours", false);
    append_chat(player_of(4), "to you alone", true);
    const struct {
        int age;
        // The type follows the last argument of append_chat: true gives 1 and false gives 0.
        int16_t type;
        const char *name;
        const char *text;
    } cases[] = {{0, 1, "P4", "to you alone"}, {1, 0, "P5", "the bridge is ours"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        chat_back_log_line line;
        ASSERT_TRUE(get_chat_back_log_line_for_tests(c.age, &line));
        EXPECT_EQ(line.type, c.type);
        EXPECT_STREQ(line.name, c.name);
        EXPECT_STREQ(line.text, c.text);
        // The digit in the expected name picks the player, whose primary colour the log must have
        // copied.
        const rgb_color &color = try_and_get_player_data(player_of(c.name[1] == '4' ? 4 : 5))->appearance.primary_color;
        EXPECT_EQ(line.color.red, color.red);
        EXPECT_EQ(line.color.green, color.green);
    }
    chat_back_log_line line;
    EXPECT_FALSE(get_chat_back_log_line_for_tests(2, &line)) << "the system line stays on the console";
}

} // namespace
} // namespace vesk
