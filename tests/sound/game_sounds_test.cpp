// game_sounds_test.cpp: the announcer on a recording back end: the queue of four, merged casualties, the pause
// between announcements, co-operative games, sound off, and the console line of a missing voice.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "content/demo_ambience.h"
#include "content/sound_writer.h"
#include "content/string_list_writer.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "sound/game_sounds.h"
#include "sound/sound_lists.h"
#include "sound/sound_manager.h"
#include "support/log_capture.h"
#include "support/recording_sound_back_end.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using test::recording;
using test::recording_back_end;

// Game sound n speaks sound 'gs<n>', except where the list leaves the entry NONE.
tag voice_tag(int n)
{
    // The tens become a letter so that the tag stays four bytes long and differs for each number:
    // 7 gives 'gsa7' and 12 gives 'gsb2'.
    return tag((uint32_t('g') << 24) | (uint32_t('s') << 16) | (uint32_t('a' + n / 10) << 8) | uint32_t('0' + n % 10));
}

// Builds a small announcer from written content and runs it on a back end that only records. SetUp
// writes the voices, the list that names them and their lines, opens the tag files, and then
// starts the sound manager, the definitions, the console and the announcer. A test queues sounds,
// steps time with update_game_sounds, and reads the result through playing(), queue() and
// console_lines(). The recorder and the game options are globals shared between tests, so they are
// set here and cleaned up in TearDown.
class game_sounds_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        mkdir("tags", 0755);
        std::vector<content_tag> tags;
        std::vector<tag> voices;
        std::vector<std::string> lines;
        for (int n = 0; n < NUMBER_OF_GAME_SOUNDS; n++) {
            // One entry has no voice: its place in the list is NONE and no sound tag is written
            // for it, yet it still gets a line below. The list keeps its full length, so the other
            // numbers stay aligned with their voices.
            const bool silent = n == _game_sound_game_on;
            voices.push_back(silent ? tag(NONE) : voice_tag(n));
            lines.push_back(n == _game_sound_narrator_off ? " " : "line " + std::to_string(n));
            if (silent) continue;
            content_sound sound;
            sound.definition.play_fraction = 0xFFFF;
            sound.definition.volume_lower_bound = 256;
            // With both deltas at zero, volume and pitch have no spread above their lower bounds.
            sound.definition.volume_delta = 0;
            sound.definition.pitch_lower_bound = 256;
            sound.definition.pitch_delta = 0;
            sound.permutations.push_back({});
            tags.push_back(make_sound_definition_tag(voice_tag(n), ("voice " + std::to_string(n)).c_str(), sound));
        }
        tags.push_back(make_sound_list_tag(make_tag("inns"), "announcer", voices));
        tags.push_back(make_string_list_tag(make_tag("ings"), "announcer lines", lines));
        ASSERT_TRUE(write_foundation_files({tags}));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));

        // Clears the channel states left in the shared recorder by an earlier test.
        recording = {};
        saved_options = game_.option_flags;
        game_.option_flags = 0;
        // The recorder has to be in place before the sound manager is initialized, since that is
        // when the manager opens on a back end.
        set_sound_back_end_for_tests(&recording_back_end);
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        ASSERT_TRUE(sound_manager_is_open());
        initialize_string_definitions();
        initialize_string_definitions_for_new_map();
        initialize_definitions(&sound_list_definitions);
        initialize_definitions_for_new_map(&sound_list_definitions);
        initialize_console_for_new_map();
        // The announcer comes last, once the voices, the lines and the console it prints to have
        // been set up for the map.
        initialize_game_sounds();
        initialize_game_sounds_for_new_map();
    }
    void TearDown() override
    {
        // The announcer goes first, while the console, lists and strings it uses still exist.
        dispose_game_sounds_from_old_map();
        dispose_console_from_old_map();
        dispose_definitions_from_old_map(&sound_list_definitions);
        dispose_string_definitions_from_old_map();
        // Busy channels are all released when the map is left; idle ones would keep their sounds past it.
        for (int16_t c = 0; c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) recording.states[c] = _sound_channel_busy;
        dispose_sound_manager_from_old_map();
        dispose_sound_manager();
        // The recorder is detached only after the manager that was using it is gone.
        set_sound_back_end_for_tests(nullptr);
        game_.option_flags = saved_options;
        tag_files_close();
        set_ignore_errors(false);
        reset_error_state();
    }

    static int16_t voice(int n) { return try_definition_tag_to_index(&sound_definitions, voice_tag(n), false, false); }
    // The sound now on a channel, or NONE.
    static int16_t playing()
    {
        // A channel can keep its sound after it has gone idle, so the recorder's state is checked
        // as well as the sound index. If several channels are busy, the lowest-numbered one is
        // reported.
        for (int16_t c = 0; c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) {
            sound_channel_view view;
            get_sound_channel_for_tests(c, &view);
            if (view.sound_index != NONE && recording.states[c] != _sound_channel_idle) return view.sound_index;
        }
        return int16_t(NONE);
    }
    // Ends whatever plays, as the back end does when the samples run out.
    static void end_playing()
    {
        for (int32_t &state : recording.states) state = _sound_channel_idle;
    }
    std::vector<int16_t> queue() const
    {
        // There is room for eight although the announcer holds four, so a queue that grew too long
        // would show up in the comparison.
        int16_t sounds[8];
        const int32_t n = get_game_sound_queue_for_tests(sounds, 8);
        return std::vector<int16_t>(sounds, sounds + n);
    }
    static std::vector<std::string> console_lines()
    {
        std::vector<std::string> lines;
        for (int16_t i = 0; i < get_console_line_count_for_tests(); i++) {
            const char *text = nullptr;
            int16_t owner = 0;
            if (get_console_line_for_tests(i, &text, &owner)) lines.push_back(text);
        }
        return lines;
    }

    // As a member it exists before SetUp writes into it, and it is destroyed only after TearDown
    // has closed the tag files.
    test::temporary_working_folder folder;
    uint32_t saved_options = 0;
};

// Each announcement starts 22 ticks after the previous one ended; the fifth of a burst is dropped.
TEST_F(game_sounds_test, FourOfFiveAnnouncementsPlayInOrderWithTheirPauses)
{
    const int16_t burst[] = {_game_sound_one_minute_remaining, _game_sound_flag_captured, _game_sound_team_eliminated,
        _game_sound_alliance_formed, _game_sound_point_won};
    for (int16_t n : burst) queue_game_sound(n);
    // Queueing alone starts nothing: the first four are all still waiting, in order, until the
    // first update.
    ASSERT_EQ(queue(), (std::vector<int16_t>(burst, burst + 4)));

    std::vector<std::pair<int16_t, int32_t>> started; // the sound, the ticks since the previous one ended
    int32_t ticks_since_end = 0;
    // The bound of five leaves room for a wrongly kept fifth announcement to be seen, and 400
    // ticks are ample for four, the last of which starts at tick 93.
    for (int32_t tick = 0; tick < 400 && started.size() < 5; tick++) {
        const int16_t before = playing();
        update_game_sounds(1);
        const int16_t now = playing();
        if (now != NONE && now != before) started.push_back({now, ticks_since_end});
        // Voices are cut off on ticks ending in nine. The first starts at tick 0 and ends at 9;
        // ticks 10 to 32 are 23 silent updates, and the second starts at 33. It ends at 39, the
        // third starts at 63 and the fourth at 93.
        if (now != NONE && tick % 10 == 9) {
            end_playing(); // each voice lasts ten updates
            ticks_since_end = 0;
        } else if (now == NONE) {
            ticks_since_end++;
        }
    }
    ASSERT_EQ(started.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(started[i].first, voice(burst[i])) << i;
        // The first plays at once; each later one after the update that noticed the end and 22 counted ticks.
        if (i > 0) {
            EXPECT_EQ(started[i].second, 23) << i;
        }
    }
    // Reading from the end gives the burst's order: 1, 11, 10, 26. The dropped fifth announcement
    // must leave no line either.
    const std::vector<std::string> lines = console_lines();
    // The console lists the newest line first.
    EXPECT_EQ(lines, (std::vector<std::string>{"line 26\r", "line 10\r", "line 11\r", "line 1\r"}));
}

TEST_F(game_sounds_test, CasualtiesMergeAndALoneCasualtyWaitsThePause)
{
    struct row {
        const char *what;
        std::vector<int16_t> queued;
        std::vector<int16_t> expected;
    };
    // A second casualty turns the waiting one into the plural where it stands, even behind a
    // warning, and a third is absorbed by that plural. Sounds of different kinds stay separate,
    // and a repeated warning is queued once.
    const row rows[] = {
        {"two casualties", {_game_sound_casualty, _game_sound_casualty}, {_game_sound_casualties}},
        {"a casualty behind a warning", {_game_sound_one_minute_remaining, _game_sound_casualty},
            {_game_sound_one_minute_remaining, _game_sound_casualty}},
        {"a second casualty behind a warning",
            {_game_sound_one_minute_remaining, _game_sound_casualty, _game_sound_casualty},
            {_game_sound_one_minute_remaining, _game_sound_casualties}},
        {"a casualty after casualties", {_game_sound_casualty, _game_sound_casualty, _game_sound_casualty},
            {_game_sound_casualties}},
        {"a repeated warning", {_game_sound_sudden_death, _game_sound_sudden_death}, {_game_sound_sudden_death}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Disposing and starting the announcer again empties the queue, so no row merges with what
        // the row before it left.
        dispose_game_sounds_from_old_map();
        initialize_game_sounds_for_new_map();
        for (int16_t n : r.queued) queue_game_sound(n);
        EXPECT_EQ(queue(), r.expected);
    }

    // A casualty into an empty queue waits the whole pause; behind another it leaves the pause as it was.
    dispose_game_sounds_from_old_map();
    initialize_game_sounds_for_new_map();
    queue_game_sound(_game_sound_casualty);
    // These 21 updates leave one tick of the 22-tick pause. The second casualty then merges, one
    // update counts the last tick and the next plays the plural. Had the merge restarted the
    // pause, the channel would still be silent there.
    for (int i = 0; i < 21; i++) update_game_sounds(1);
    EXPECT_EQ(playing(), NONE);
    queue_game_sound(_game_sound_casualty);
    update_game_sounds(1);
    update_game_sounds(1);
    EXPECT_EQ(playing(), voice(_game_sound_casualties));

    // Silences the plural from the previous part, so that playing() can only report what is
    // started next.
    end_playing();
    dispose_game_sounds_from_old_map();
    initialize_game_sounds_for_new_map();
    queue_game_sound(_game_sound_one_minute_remaining);
    queue_game_sound(_game_sound_casualty);
    // The warning entered the empty queue first, so it plays on the very first update; the
    // casualty behind it does not impose its own pause.
    update_game_sounds(1);
    EXPECT_EQ(playing(), voice(_game_sound_one_minute_remaining));
}

TEST_F(game_sounds_test, WhatIsQueuedDependsOnTheGameAndTheSound)
{
    struct row {
        const char *what;
        uint32_t options;
        bool muted;
        int16_t sound;
        bool queued;
    };
    // In a co-operative game the flag announcement is refused, while whispers, casualties and new
    // units still get through. Muting refuses at the moment of queueing. NUMBER_OF_GAME_SOUNDS is
    // itself one past the last valid number, so the last two rows test both ends of the range.
    const row rows[] = {
        {"a flag in a battle", 0, false, _game_sound_flag_captured, true},
        {"a flag in a co-operative game", _game_option_cooperative_flag, false, _game_sound_flag_captured, false},
        {"a whisper in a co-operative game", _game_option_cooperative_flag, false, _game_sound_incoming_whisper, true},
        {"a casualty in a co-operative game", _game_option_cooperative_flag, false, _game_sound_casualty, true},
        {"units received in a co-operative game", _game_option_cooperative_flag, false, _game_sound_new_units_received,
            true},
        {"a warning with sound muted", 0, true, _game_sound_one_minute_remaining, false},
        {"a number past the list", 0, false, NUMBER_OF_GAME_SOUNDS, false},
        {"a negative number", 0, false, -1, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        dispose_game_sounds_from_old_map();
        initialize_game_sounds_for_new_map();
        game_.option_flags = r.options;
        sound_mute(r.muted);
        // Errors are ignored around this one call, and the state is reset afterwards, so whatever
        // an out-of-range number reports does not carry over to the next row.
        set_ignore_errors(true);
        queue_game_sound(r.sound);
        set_ignore_errors(false);
        reset_error_state();
        EXPECT_EQ(queue().size(), r.queued ? 1u : 0u);
        // Sound comes back on only after the queue has been checked, and every row starts unmuted.
        sound_mute(false);
    }
    game_.option_flags = 0;
}

// Sound off: nothing is queued, so no line either. A NONE voice still prints its line; a single space prints none.
TEST_F(game_sounds_test, LinesFollowTheQueueNotTheVoice)
{
    sound_mute(true);
    queue_game_sound(_game_sound_flag_lost);
    // Sound is on again before the updates, so the silence must come from the refused queueing and
    // not from muted playback. Thirty updates outlast the pause, which gives a wrongly kept entry
    // time to print.
    sound_mute(false);
    for (int i = 0; i < 30; i++) update_game_sounds(1);
    EXPECT_TRUE(console_lines().empty());

    queue_game_sound(_game_sound_game_on);      // no voice in the list
    queue_game_sound(_game_sound_narrator_off); // a voice, and a line of one space
    // This update takes the entry without a voice: it prints its line, starts no channel and
    // leaves the queue.
    update_game_sounds(1);
    EXPECT_EQ(playing(), NONE);
    EXPECT_EQ(console_lines(), std::vector<std::string>{"line 25\r"});
    update_game_sounds(1); // no pause after a voice that never played
    EXPECT_EQ(playing(), voice(_game_sound_narrator_off));
    // Still one line: the voice of the second entry plays, but its single space adds nothing to
    // the console.
    EXPECT_EQ(console_lines().size(), 1u);
}

// The demo's announcer beside the networking library's texts, a string list of the same subgroup: each lookup
// finds its own group's tag.
TEST(game_sounds_demo, TheAnnouncersListsStandApartFromTheNetworkingTexts)
{
    test::temporary_working_folder folder;
    test::started_log_path();
    mkdir("tags", 0755);
    std::vector<content_tag> tags = demo_ambience_tags();
    for (content_tag &t : networking_string_lists()) tags.push_back(std::move(t));
    ASSERT_TRUE(write_foundation_files({tags}));
    tag_files_initialize();
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
    // The sound definitions are global and may already have been initialized by an earlier test,
    // so they are set up here only if their table does not exist yet.
    const bool sounds_started = sound_definitions.definitions != nullptr;
    if (!sounds_started) initialize_definitions(&sound_definitions);
    initialize_definitions_for_new_map(&sound_definitions);
    initialize_string_definitions();
    initialize_string_definitions_for_new_map();
    initialize_definitions(&sound_list_definitions);
    initialize_definitions_for_new_map(&sound_list_definitions);

    // The same tag is looked up here among the sound lists and further down among the string
    // lists. The first must give the announcer's voices and the second the networking texts.
    const int16_t voices = try_definition_tag_to_index(&sound_list_definitions, GAME_SOUND_LIST_TAG, false, false);
    ASSERT_NE(voices, NONE);
    EXPECT_NE(get_sound_list_sound_index(voices, _game_sound_casualty), NONE);
    EXPECT_EQ(get_sound_list_sound_index(voices, _game_sound_game_on), NONE);
    const int16_t lines = string_list_tag_to_string_index(GAME_SOUND_STRING_LIST_TAG);
    // The voices and the lines are both indexed by game sound number, so the list needs exactly
    // one string for each; a shorter one would put the lookup below out of step.
    ASSERT_EQ(count_strings_in_list(lines), NUMBER_OF_GAME_SOUNDS);
    EXPECT_STREQ(get_string_from_list(lines, _game_sound_casualties), "Casualties.");
    const int16_t network = string_list_tag_to_string_index(GAME_SOUND_LIST_TAG);
    ASSERT_NE(network, NONE);
    EXPECT_EQ(get_string_from_list(network, 0), internal_network_strings()[0]);

    // There is no fixture here to clean up, so the test releases its definitions itself, before
    // the tag files close.
    dispose_definitions_from_old_map(&sound_list_definitions);
    dispose_string_definitions_from_old_map();
    dispose_sound_definitions_from_old_map();
    tag_files_close();
    reset_error_state();
}

} // namespace
} // namespace vesk
