// selection_chat_test.cpp: the selection's chat and rename modes over a started console: the typed line's limits,
// and the text kept when whisper turns to yell.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/vesk_versions.h"
#include "interface/selection_modes.h"
#include "interface/selection_private.h"
#include "support/console_map_fixture.h"

namespace vesk {
namespace {

using namespace test;

class selection_chat_fixture : public console_map_fixture {
protected:
    void SetUp() override
    {
        console_map_fixture::SetUp();
        // The version is a global that one of the tests below changes, so it is remembered here
        // and put back in TearDown for the tests that follow.
        saved_version = current_gameplay_version;
        // Two of us on team 0, one on team 1.
        start({joining_player(1, 0), joining_player(2, 0, 1), joining_player(3, 1)}, 2);
        game_.type = _game_type_networked;
    }
    void TearDown() override
    {
        get_selection_globals()->mode = NONE;
        current_gameplay_version = saved_version;
        console_map_fixture::TearDown();
    }
    // Feeds the text as one key action per character. Only ascii_code is set; key_code stays NONE,
    // so no action counts as a special key.
    static void type(const std::string &text)
    {
        for (char c : text) {
            action_data key = {};
            key.key_code = NONE;
            key.ascii_code = int16_t(c);
            console_handled_action(&key);
        }
    }
    // Returns a marker when no line is being typed, which keeps an ended line apart from an open
    // but empty one.
    static std::string typed()
    {
        char text[256];
        if (get_console_input(text, int16_t(sizeof(text))) != _console_input_active) return "(inactive)";
        return text;
    }
    int32_t saved_version = 0;
};

TEST_F(selection_chat_fixture, whisper_turned_to_yell_keeps_the_text_and_leaving_the_mode_ends_the_line)
{
    change_selection_mode(_selection_mode_whisper);
    type("hold the ford");
    change_selection_mode(_selection_mode_yell);
    EXPECT_EQ(get_selection_mode(), _selection_mode_yell);
    EXPECT_EQ(typed(), "hold the ford");
    change_selection_mode(_selection_mode_whisper);
    EXPECT_EQ(typed(), "hold the ford");
    change_selection_mode(NONE);
    EXPECT_EQ(typed(), "(inactive)");
}

TEST_F(selection_chat_fixture, the_typed_line_holds_192_characters_from_1700_on_and_49_before)
{
    struct row {
        int32_t version;
        int16_t mode;
        size_t length;
    };
    // The row one version below 1.7.0's constant pins the exact change from 49 to 192.
    const row rows[] = {
        {GAMEPLAY_VERSION_170, _selection_mode_whisper, 192},
        {GAMEPLAY_VERSION_170 - 1, _selection_mode_whisper, 49},
        {GAMEPLAY_VERSION_180, _selection_mode_yell, 192},
        {GAMEPLAY_VERSION_160, _selection_mode_yell, 49},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.version);
        current_gameplay_version = r.version;
        change_selection_mode(r.mode);
        // 250 characters exceed both limits, yet would still fit the 256 byte buffer in typed() if
        // no limit applied.
        type(std::string(250, 'a'));
        EXPECT_EQ(typed().size(), r.length);
        // Whisper and yell share the text, so without leaving the mode it would carry over into
        // the next row.
        change_selection_mode(NONE);
    }
}

TEST_F(selection_chat_fixture, chatting_whispers_to_a_team_of_two_and_needs_a_team)
{
    enable_chatting();
    EXPECT_EQ(get_selection_mode(), _selection_mode_whisper);
    change_selection_mode(NONE);
    // Only the game type changes, so the refusal that follows comes from the game no longer being
    // networked.
    game_.type = _game_type_local;
    enable_chatting();
    EXPECT_EQ(get_selection_mode(), NONE);
}

} // namespace
} // namespace vesk
