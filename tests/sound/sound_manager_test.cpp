// sound_manager_test.cpp: the sound manager on a recording back end: channel choice, attenuation, permutation
// rounds, following and orphaning, subtitles, updates once a tick, and the local clock while decoding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/sound_writer.h"
#include "content/string_list_writer.h"
#include "foundation/definitions.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "shell/vesk.h"
#include "sound/sound_manager.h"
#include "sound/sound_preferences.h"
#include "support/definition_fixtures.h"
#include "support/recording_sound_back_end.h"

namespace vesk {
namespace {

using test::count_calls;
using test::recorded_call;
using test::recording;
using test::recording_back_end;


// What a test wants of a sound it loads, given in this order in braces. The defaults make a normal
// sound at full volume, 256, with one permutation and no subtitles.
struct sound_options {
    int16_t loudness = _sound_is_normal;
    uint32_t flags = 0;
    short_fixed volume = 256;
    int permutations = 1;
    tag subtitles = tag(NONE);
};

// Runs the real sound manager on a back end that only records the calls it gets and reports the
// channel states a test puts into recording.states. Tests play sounds, then look at the manager's
// channels through get_sound_channel_for_tests and at the recorded calls. Time moves only through
// tick(), so nothing here depends on real playback.
class sound_manager_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tags.opened());
        // The recording is shared by all tests, so calls and channel states left by the last one
        // are cleared first.
        recording = {};
        saved_game_flags = game_preferences.flags;
        // Subtitles are off by default; the test that checks them turns them on.
        game_preferences.flags &= ~_game_pref_show_subtitles_flag;
        // Has to come before the manager is initialized, so that it starts on the recording back
        // end and not on a real one.
        set_sound_back_end_for_tests(&recording_back_end);
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        ASSERT_TRUE(sound_manager_is_open());
        saved_time = get_local_time();
        // A fixed starting time. The old one is put back in TearDown, as the local clock is
        // global.
        set_local_time(1000);
        listener = *sound_listener_proc();
    }
    void TearDown() override
    {
        // The map's sounds go first, then the manager, and the back end is detached last so that
        // both still have one to call.
        dispose_sound_manager_from_old_map();
        dispose_sound_manager();
        set_sound_back_end_for_tests(nullptr);
        game_preferences.flags = saved_game_flags;
        set_local_time(saved_time);
        set_ignore_errors(false);
        reset_error_state();
    }

    // Builds a sound, writes it as a local tag and loads it. With both deltas at 0 there is no
    // random part in volume or pitch, so the tests can expect exact numbers.
    int16_t load(const char *name, const sound_options &options)
    {
        content_sound sound;
        sound.definition.loudness = options.loudness;
        sound.definition.flags = options.flags;
        sound.definition.play_fraction = 0xFFFF;
        sound.definition.volume_lower_bound = options.volume;
        sound.definition.volume_delta = 0;
        sound.definition.pitch_lower_bound = 256;
        sound.definition.pitch_delta = 0;
        sound.definition.subtitle_string_list_tag = options.subtitles;
        sound.definition.first_subtitle_within_string_list_index = 0;
        for (int p = 0; p < options.permutations; p++) {
            content_sound_permutation permutation;
            permutation.packets = 4;
            // Permutations are 50 Hz apart: 440, 490, 540 and so on.
            permutation.frequency = 440.0 + 50 * p;
            sound.permutations.push_back(permutation);
        }
        const std::vector<byte> data = build_sound_definition_data(sound);
        const tag subgroup = test::write_local_tag(SOUND_GROUP_TAG, name, 1, std::string(data.begin(), data.end()));
        return try_definition_tag_to_index(&sound_definitions, subgroup, true, false);
    }
    // A source d world units east of the listener.
    world_location3d at(int32_t d) const
    {
        // Copies the listener's whole location and changes x alone, so the distance between the
        // two is exactly d.
        world_location3d source = listener;
        source.position.x += d;
        return source;
    }
    // Finds the first channel after the given one that holds the sound, or NONE. Passing 0 asks
    // whether a sound already on channel 0 has a second one.
    static int16_t channel_of(int16_t sound_index, int16_t after = -1)
    {
        for (int16_t c = int16_t(after + 1); c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) {
            sound_channel_view view;
            get_sound_channel_for_tests(c, &view);
            if (view.sound_index == sound_index) return c;
        }
        return int16_t(NONE);
    }
    // The manager updates at most once for each value of the local time, so a test has to call
    // this before an update that should do something.
    static void tick() { set_local_time(get_local_time() + 1); }
    // Gives a table row empty channels without a new fixture. The recording is cleared last, so
    // the calls made while closing and opening are not counted.
    static void reopen()
    {
        dispose_sound_manager_from_old_map();
        initialize_sound_manager_for_new_map();
        recording = {};
    }

    test::open_tag_system tags;
    world_location3d listener{};
    uint32_t saved_game_flags = 0;
    int32_t saved_time = 0;
};

// Five normal sounds of volume 100 fill the foreground channels, channel 0 of them full; then a new sound arrives.
TEST_F(sound_manager_test, ChannelChoiceByLoudnessAndVolume)
{
    struct row {
        const char *what;
        int16_t loudness;
        short_fixed volume;
        int16_t expected_channel; // NONE: not started
    };
    // At equal loudness the newcomer must be at least 43 louder than a sound of volume 100: 142 is
    // refused and 143 gets in. Loudness comes before volume: a quiet sound at 256 does not
    // displace a normal one at 100, while a loud one at 20 does. The expected channel is 1 because
    // channel 0 is full.
    const row rows[] = {
        {"equal loudness, 42 louder", _sound_is_normal, 142, int16_t(NONE)},
        {"equal loudness, 43 louder", _sound_is_normal, 143, 1},
        {"lower loudness, much louder", _sound_is_quiet, 256, int16_t(NONE)},
        {"higher loudness, quieter", _sound_is_loud, 20, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        reopen();
        std::vector<int16_t> playing;
        // The row number goes into the names, so each row writes tags of its own.
        const std::string row_name = std::to_string(&r - rows);
        for (int i = 0; i < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; i++) {
            const std::string name = row_name + " filler " + std::to_string(i);
            playing.push_back(load(name.c_str(), {_sound_is_normal, 0, 100}));
            ASSERT_NE(playing.back(), NONE);
            play_sound_with_flags(playing.back(), int16_t(NONE), nullptr, 256, 0);
            // Channels fill in order, which the expectations for channels 0 and 1 rely on.
            ASSERT_EQ(channel_of(playing.back()), i);
        }
        // A full channel is never aborted, however loud the newcomer.
        recording.states[0] = _sound_channel_busy_and_full;
        const std::string name = row_name + " newcomer";
        // The newcomer is unplaced and played at 256, so its volume reaches the comparison
        // unchanged.
        const int16_t newcomer = load(name.c_str(), {r.loudness, 0, r.volume});
        play_sound_with_flags(newcomer, int16_t(NONE), nullptr, 256, 0);
        EXPECT_EQ(channel_of(newcomer), r.expected_channel);
        // Exactly the sound on the expected channel is gone. When the newcomer was refused, all of
        // them still play.
        for (int i = 0; i < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; i++)
            EXPECT_EQ(channel_of(playing[i]) == NONE, i == r.expected_channel) << i;
    }
}

TEST_F(sound_manager_test, RestartAndMultipleChannels)
{
    struct row {
        const char *what;
        uint32_t flags;
        short_fixed second_volume;
        int16_t second_channel; // the sound's second channel after the second play
        int32_t buffers_queued; // by the second play
    };
    // The first play has volume 100. A second at 256 is loud enough to abort it and restarts on
    // the same channel, while 120 is only 20 louder and changes nothing. With the multiple
    // channels flag the second play takes a free channel and needs no louder volume.
    const row rows[] = {
        {"cannot be restarted: left alone", _sound_cannot_be_restarted_flag, 256, int16_t(NONE), 0},
        {"restarts in place when it can be aborted", 0, 256, int16_t(NONE), 1},
        {"not restarted where it cannot be aborted", 0, 120, int16_t(NONE), 0},
        {"multiple channels: a second channel", _sound_can_occupy_multiple_channels_flag, 100, 1, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        reopen();
        const int16_t sound = load(std::to_string(&r - rows).c_str(), {_sound_is_normal, r.flags, 100});
        ASSERT_NE(sound, NONE);
        play_sound_with_flags(sound, int16_t(NONE), nullptr, 256, 0);
        ASSERT_EQ(channel_of(sound), 0);
        // Call slot 9 queues a buffer. The count is taken after the first play so that only the
        // second one's buffers are compared.
        const int32_t buffers = count_calls(9);
        auto *definition = static_cast<sound_definition *>(try_and_get_definition(&sound_definitions, sound));
        // Changed in the loaded definition, so both plays use the same sound. The delta is 0, so
        // the second play gets exactly this volume.
        definition->volume_lower_bound = r.second_volume;
        play_sound_with_flags(sound, int16_t(NONE), nullptr, 256, 0);
        EXPECT_EQ(channel_of(sound), 0);
        EXPECT_EQ(channel_of(sound, 0), r.second_channel);
        EXPECT_EQ(count_calls(9) - buffers, r.buffers_queued);
        // One reference for each channel the sound occupies: a refused play must not add one, and
        // a restart must not leave the old one behind.
        EXPECT_EQ(definition->reference_count, r.second_channel == NONE ? 1 : 2);
    }
}

// Every definition kind given back (as a tool or a test does between games) and the manager started again: the sound
// kind is set up again, so a map's sounds still load, and what refers to them resolves.
TEST_F(sound_manager_test, SoundsLoadAgainAfterTheDefinitionKindsWereGivenBack)
{
    dispose_sound_manager_from_old_map();
    dispose_sound_manager();
    test::forget_definition_kinds();
    // Makes sure the kinds are really gone; otherwise the checks after the restart would prove
    // nothing.
    ASSERT_EQ(find_definition_globals(SOUND_GROUP_TAG), nullptr);
    // Left running, because TearDown disposes the manager as it does after the other tests.
    initialize_sound_manager();
    initialize_sound_manager_for_new_map();
    EXPECT_EQ(find_definition_globals(SOUND_GROUP_TAG), &sound_definitions);
    EXPECT_NE(find_definition_globals(AMBIENT_SOUND_GROUP_TAG), nullptr);
    EXPECT_NE(load("again", {}), NONE);
}

TEST_F(sound_manager_test, DistanceCurves)
{
    struct row {
        int16_t loudness;
        int32_t distance;
        short_fixed expected_volume;
    };
    // Normal sounds are at full volume up to 6144 and fade evenly to 0 at 18432, a span of 12288.
    // Quiet sounds are silent by 13000. Loud ones do not fade to 0 but stay at 28.
    const row rows[] = {
        {_sound_is_normal, 6144, 256},  // at the maximum-volume distance
        {_sound_is_normal, 12288, 128}, // half way
        {_sound_is_normal, 18432, 0},   // at the minimum-volume distance
        {_sound_is_loud, 8192, 256}, {_sound_is_loud, 24576, 28},
        {_sound_is_loud, 30000, 28}, // beyond: the loud curve's minimum
        {_sound_is_quiet, 8192, 128}, {_sound_is_quiet, 13000, 0},
        {_sound_is_normal, 7000, 238}, // 256 x 11432 / 12288 rounded toward zero
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "loudness " << r.loudness << " at " << r.distance);
        const std::string name = "curve " + std::to_string(r.loudness) + " " + std::to_string(r.distance);
        const int16_t sound = load(name.c_str(), {r.loudness, 0, 256});
        const world_location3d source = at(r.distance);
        sound_variables variables;
        // Works out the variables without starting the sound, so channels and earlier rows play no
        // part.
        new_sound_variables_for_tests(sound, &source, 256, 0, &variables);
        EXPECT_EQ(variables.volume, r.expected_volume);
        // Holds at volume 0 as well: a sound out of hearing still has its place.
        EXPECT_TRUE(variables.bHasSource);
    }
}

TEST_F(sound_manager_test, SourceOutOfRangeIsReleasedAtTheNextUpdate)
{
    const int16_t sound = load("walker", {_sound_is_normal, 0, 256});
    // Not const, because the test moves it. The manager keeps following this object through the
    // pointer, so it has to live as long as the channel follows it.
    world_location3d source = at(1000);
    play_sound_with_flags(sound, 7, &source, 256, 0);
    const int16_t c = channel_of(sound);
    ASSERT_EQ(c, 0);
    sound_channel_view view;
    get_sound_channel_for_tests(c, &view);
    EXPECT_TRUE(view.follows_source);
    EXPECT_EQ(view.source_identifier, 7);

    source.position.x += 10000; // 11000: still heard, quieter
    tick();
    update_sound_manager(1);
    get_sound_channel_for_tests(c, &view);
    ASSERT_EQ(view.sound_index, sound);
    // 18432 - 11000 = 7432 units are left before silence, so the volume is 256 x 7432 / 12288 =
    // 154, rounded toward zero.
    EXPECT_EQ(view.variables.volume, 256 * (18432 - 11000) / 12288);

    // Now at 21000, beyond the 18432 where a normal sound reaches 0.
    source.position.x += 10000;
    tick();
    update_sound_manager(1);
    EXPECT_EQ(channel_of(sound), NONE);
    // Call slot 7 frees a channel, and the back end has to hear it once for this one.
    EXPECT_EQ(count_calls(7, c), 1);
}

TEST_F(sound_manager_test, StaticSourceAndOrphaning)
{
    struct row {
        const char *what;
        uint32_t sound_flags;
        uint16_t play_flags;
        bool released;
    };
    // Without the flag an orphaned sound stays where its source last was; with it, the sound ends.
    // A sound with a static source does not follow it from the start, so that row needs no
    // orphaning.
    const row rows[] = {
        {"orphaned: plays on where it was", 0, 0, false},
        {"orphaned, stopped with its source", _sound_stopped_when_source_disappears_flag, 0, true},
        {"static source", 0, _play_sound_static_source_flag, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const int16_t sound = load(std::to_string(&r - rows).c_str(), {_sound_is_normal, r.sound_flags, 256});
        ASSERT_NE(sound, NONE);
        world_location3d source = at(1000);
        play_sound_with_flags(sound, 3, &source, 256, r.play_flags);
        const int16_t c = channel_of(sound);
        ASSERT_NE(c, NONE);
        if (!(r.play_flags & _play_sound_static_source_flag)) orphan_sounds(3);
        // Moving the source out of range no longer moves the sound.
        source.position.x += 30000;
        tick();
        update_sound_manager(1);
        sound_channel_view view;
        get_sound_channel_for_tests(c, &view);
        if (r.released) {
            EXPECT_EQ(view.sound_index, NONE);
        } else {
            EXPECT_EQ(view.sound_index, sound);
            EXPECT_FALSE(view.follows_source);
            // Full volume belongs to the old distance of 1000, inside the 6144 where a normal
            // sound is loudest.
            EXPECT_EQ(view.variables.volume, 256);
        }
        // Stops everything, so the next row finds its channels free.
        stop_sound(int16_t(NONE), int16_t(NONE));
    }
}

TEST_F(sound_manager_test, PermutationsPlayInRounds)
{
    // With the multiple channels flag the three plays take three channels; otherwise the later
    // ones would be treated as restarts of the first.
    const int16_t sound = load("three takes", {_sound_is_normal, _sound_can_occupy_multiple_channels_flag, 256, 3});
    auto *definition = static_cast<sound_definition *>(try_and_get_definition(&sound_definitions, sound));
    for (int round = 0; round < 3; round++) {
        // Expected flags of this round, one bit for each permutation already picked.
        uint16_t seen = 0;
        for (int k = 0; k < 3; k++) {
            play_sound_with_flags(sound, int16_t(NONE), nullptr, 256, 0);
            ASSERT_NE(definition->last_permutation_picked, NONE);
            seen |= uint16_t(1u << definition->last_permutation_picked);
            // Checked after each play. On the first play of a later round the flags must hold the
            // new pick alone, which shows that a full round is cleared before the next pick.
            EXPECT_EQ(definition->permutations_played_flags, seen);
        }
        // Bits 0, 1 and 2 together are 7: three plays picked three different permutations.
        EXPECT_EQ(seen, 7) << "round " << round;
        // Frees the channels for the next round. The definition and its played flags stay loaded.
        stop_sound(int16_t(NONE), int16_t(NONE));
    }
}

TEST_F(sound_manager_test, MutedRequestPrintsItsSubtitleOnce)
{
    const content_tag list = make_string_list_tag(make_tag("sub0"), "subtitles", {"Over the ridge!", "Second"});
    const tag subtitles = test::write_local_tag(list.group_tag, "subtitles", list.version,
        std::string(list.data.begin(), list.data.end()));
    // The string definitions have to be ready before the sound is loaded, since loading it
    // resolves its subtitle list.
    initialize_string_definitions();
    initialize_string_definitions_for_new_map();
    ASSERT_NE(subtitles, tag(NONE));
    // Subtitle tags up to this value mean no subtitles, so a lower one would make the test fail
    // for the wrong reason.
    ASSERT_GT(subtitles, tag(0x00FF0000));
    test::log_capture log;
    const int16_t sound = load("speech", {_sound_is_narration, 0, 256, 1, subtitles});
    ASSERT_NE(sound, NONE) << log.text();
    initialize_console_for_new_map();
    // Set after SetUp turned it off; TearDown restores the saved flags.
    game_preferences.flags |= _game_pref_show_subtitles_flag;
    sound_mute(true);
    // Compared as a difference, so lines already in the console do not matter.
    const int16_t before = get_console_line_count_for_tests();
    play_sound_with_flags(sound, int16_t(NONE), nullptr, 256, 0);
    EXPECT_EQ(channel_of(sound), NONE);
    ASSERT_EQ(get_console_line_count_for_tests(), before + 1);
    const char *text = nullptr;
    int16_t owner = 0;
    ASSERT_TRUE(get_console_line_for_tests(0, &text, &owner));
    // The first string of the list, as load() sets the first subtitle index to 0.
    EXPECT_STREQ(text, "Over the ridge!\r"); // the console ends its lines so
    dispose_console_from_old_map();
    dispose_string_definitions_from_old_map();
}

TEST_F(sound_manager_test, UpdatesOnceATickAndDecodingHoldsTheClock)
{
    const int16_t sound = load("once", {_sound_is_normal, 0, 256});
    const int32_t before = get_local_time();
    play_sound_with_flags(sound, int16_t(NONE), nullptr, 256, 0);
    // Decoding on the first play pauses the local clock. The unchanged time and the cleared flag
    // show that it neither advanced nor stayed paused.
    EXPECT_EQ(get_local_time(), before);
    EXPECT_FALSE(game_.flags & _game_is_local_time_paused_flag);
    // Headers are there only after decoding, so the two checks above did cover it.
    ASSERT_NE(get_sampled_sound_headers(sound), nullptr);

    tick();
    update_sound_manager(1);
    // The local time has not moved since the last call, so this one must not reach the back end.
    update_sound_manager(0);
    EXPECT_EQ(count_calls(5), 2); // one update: before and after
    tick();
    update_sound_manager(1);
    EXPECT_EQ(count_calls(5), 4);
}

TEST_F(sound_manager_test, MasterVolumeScalesWhatTheBackEndHears)
{
    const int16_t plain = load("plain", {_sound_is_normal, 0, 200});
    const int16_t full = load("full", {_sound_is_normal, 0, 200});
    ASSERT_NE(get_sound_preferences(), nullptr);
    get_sound_preferences()->master_volume = 128;
    play_sound_with_flags(plain, int16_t(NONE), nullptr, 256, 0);
    // The full volume flag exempts this sound from the master volume.
    play_sound_with_flags(full, int16_t(NONE), nullptr, 256, _play_sound_full_volume_flag);
    short_fixed heard[2] = {0, 0};
    // Later calls overwrite earlier ones, so heard ends with the last volume sent to each of the
    // first two channels. Call slot 8 is the one that carries the sound variables.
    auto listen = [&] {
        for (const recorded_call &call : recording.calls) {
            if (call.slot == 8 && call.channel < 2) heard[call.channel] = call.variables.volume;
        }
    };
    listen();
    // 200 x 128 / 256 = 100.
    EXPECT_EQ(heard[0], 100);
    EXPECT_EQ(heard[1], 200);
    sound_channel_view view;
    get_sound_channel_for_tests(0, &view);
    EXPECT_EQ(view.variables.volume, 200); // kept before scaling

    get_sound_preferences()->master_volume = 64;
    update_sound_volume();
    listen();
    // 200 x 64 / 256 = 50. Scaling the volume sent before, 100, would have given 25, which is why
    // the manager keeps the unscaled 200.
    EXPECT_EQ(heard[0], 50);
    EXPECT_EQ(heard[1], 200);
}

TEST_F(sound_manager_test, FadeOutReleasesEveryChannelAndPlayingAnswers)
{
    const int16_t a = load("a", {_sound_is_normal, 0, 256});
    const int16_t b = load("b", {_sound_is_normal, 0, 256});
    // NONE asks whether any sound at all is playing.
    EXPECT_FALSE(sound_is_playing(int16_t(NONE)));
    play_sound_with_flags(a, int16_t(NONE), nullptr, 256, 0);
    play_stereo_sound(b);
    // Stereo sounds have a channel of their own, so this one does not compete with the sound on
    // the foreground channels.
    EXPECT_EQ(channel_of(b), STEREO_BACKGROUND_SOUND_CHANNEL);
    EXPECT_TRUE(sound_is_playing(a));
    EXPECT_TRUE(sound_is_playing(int16_t(NONE)));
    // No tick or update follows: both channels have to be free when this returns.
    fade_out_sound();
    EXPECT_FALSE(sound_is_playing(int16_t(NONE)));
    EXPECT_EQ(channel_of(a), NONE);
    EXPECT_EQ(channel_of(b), NONE);
}

} // namespace
} // namespace vesk
