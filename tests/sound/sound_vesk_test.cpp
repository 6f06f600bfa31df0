// sound_vesk_test.cpp: sound sources placed by markers on a small map, their reports and fades, the two ambient
// channels, random sounds around a source, the stereo background, and the menu's music, on a recording back end.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "content/sound_writer.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "sound/sound_manager.h"
#include "sound/sound_preferences.h"
#include "sound/sound_vesk.h"
#include "support/mesh_fixture.h"
#include "support/recording_sound_back_end.h"
#include "world/fire.h"
#include "world/markers.h"
#include "world/random.h"

namespace vesk::test {
namespace {

// Makes a sound with nothing random in it: both deltas are 0 and both lower bounds are 256, so a
// volume read from a channel reflects the ambient source and not a draw.
content_tag sound_tag(tag subgroup, const char *name, int16_t loudness = _sound_is_normal, uint32_t flags = 0)
{
    content_sound sound;
    sound.definition.loudness = loudness;
    sound.definition.flags = flags;
    sound.definition.play_fraction = 0xFFFF;
    sound.definition.volume_lower_bound = 256;
    sound.definition.volume_delta = 0;
    sound.definition.pitch_lower_bound = 256;
    sound.definition.pitch_delta = 0;
    sound.permutations.push_back({});
    return make_sound_definition_tag(subgroup, name, sound);
}

// An ambient loop of inner radius 1000 and outer 3000 on the background sound, with an optional random sound.
content_tag ambient_tag(tag subgroup, const char *name, tag background, uint32_t flags = 0, tag random = tag(NONE))
{
    // Starts from the default definition so that the fields not set here keep usable values.
    ambient_sound_definition definition = *get_default_ambient_sound_definition();
    definition.flags = flags;
    definition.inner_radius = 1000;
    definition.outer_radius = 3000;
    definition.sound_tags[_ambient_sound_background_sound] = background;
    definition.sound_tags[_ambient_sound_random_sound] = random;
    // With a lower bound of 5 and a delta of 0, the drawn period can only be 5, which makes the
    // number of random sounds predictable.
    definition.period_lower_bound = 5;
    definition.period_delta = 0;
    definition.random_sound_radius = 2000;
    return make_ambient_sound_tag(subgroup, name, definition);
}

// One call of the report callback. The flag tells a source without a position from one at the
// origin, since both store a zero point.
struct report_seen {
    bool has_location;
    world_point3d position;
    int16_t ambient_index;
    short_fixed volume;
};

// The user data is the vector handed over by reports(). A null location stands for a source heard
// without a position and must not be read through.
void remember_report(void *user_data, const world_location3d *location, int16_t ambient_index, short_fixed volume)
{
    static_cast<std::vector<report_seen> *>(user_data)->push_back(
        {location != nullptr, location ? location->position : world_point3d{}, ambient_index, volume});
}

// Builds a small map around the listener for each test. SetUp only saves state and finds the
// listener; the test calls open_map with its sources, then reads reports directly or runs updates
// and looks at the channels.
class sound_vesk_test : public mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        recording = {};
        saved_state = game_.state;
        saved_time = get_local_time();
        // A fixed starting time gives fades and periods the same ticks in each run.
        set_local_time(1000);
        // Markers are placed relative to this point, so the distances in the tests hold wherever
        // the listener stands.
        const world_location3d *here = sound_listener_proc();
        ASSERT_NE(here, nullptr);
        listener = *here;
    }
    void TearDown() override
    {
        // A test that failed before the manager was started has nothing of this to take down.
        if (opened) {
            // The flags go back while the preferences are still in memory, before the manager is
            // disposed.
            if (sound_preferences *preferences = get_sound_preferences()) preferences->flags = saved_flags;
            dispose_sound_vesk_from_old_map();
            // Busy channels are all released when the map is left; idle ones would keep their sounds past it.
            for (int16_t c = 0; c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) recording.states[c] = _sound_channel_busy;
            dispose_sound_manager_from_old_map();
            dispose_sound_manager();
        }
        set_sound_back_end_for_tests(nullptr);
        game_.state = saved_state;
        set_local_time(saved_time);
        mesh_fixture::TearDown();
    }

    // A map whose sound-source markers stand dx east of the listener, one per row, with its tags; the manager open.
    struct placed {
        tag ambient;
        // Offset from the listener in world units, along x; dy is the same along y.
        int32_t dx;
        uint32_t marker_flags = 0;
        int32_t dy = 0;
    };
    ::testing::AssertionResult open_map(const std::vector<placed> &sources, std::vector<content_tag> tags,
        world_point3d fixed_place = {-1, -1, 0}, uint32_t map_flags = 0)
    {
        content_map map = flat_map(1, 1);
        map.header.flags |= map_flags;
        std::vector<tag> palette;
        for (const placed &p : sources) {
            int16_t index = NONE;
            // Sources naming the same ambient tag share one palette entry, so NEAR, NEAR, OTHER
            // get the indices 0, 0 and 1.
            for (size_t i = 0; i < palette.size(); i++) {
                if (palette[i] == p.ambient) index = int16_t(i);
            }
            if (index == NONE) {
                index = int16_t(palette.size());
                palette.push_back(p.ambient);
                map.palette.push_back(content_palette_entry(_marker_sound_source, p.ambient));
            }
            world_point3d at = listener.position;
            at.x += p.dx;
            at.y += p.dy;
            // A place with a non-negative x replaces the offset from the listener for all the
            // sources. The default of -1 keeps the offsets.
            if (fixed_place.x >= 0) at = fixed_place;
            marker_data marker = content_marker(_marker_sound_source, index, at);
            marker.flags = p.marker_flags;
            map.markers.push_back(marker);
        }
        // The map and its tags have to be written before the manager starts and load() looks for
        // them.
        if (auto written = write_map(map, std::move(tags)); !written) return written;
        set_sound_back_end_for_tests(&recording_back_end);
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        // Set before the checks that can fail, so that TearDown also disposes a manager that did
        // not open fully.
        opened = true;
        if (!sound_manager_is_open()) return ::testing::AssertionFailure() << "the manager did not open";
        sound_preferences *preferences = get_sound_preferences();
        if (!preferences) return ::testing::AssertionFailure() << "no sound preferences";
        saved_flags = preferences->flags;
        // Turned on whatever the stored preference says, since the tests expect ambient sources to
        // be heard. The old flags were saved just before.
        preferences->flags |= _sound_preferences_ambient_flag;
        if (!load()) return ::testing::AssertionFailure() << "the map did not load";
        // The sources are set up before the markers are added, because each sound marker refers to
        // its source through data_index.
        initialize_sound_vesk_for_new_map();
        add_markers_to_new_map();
        // Forgets the calls made while opening, so a test counts only its own.
        recording = {};
        return ::testing::AssertionSuccess();
    }
    // Definitions get their index when loaded, so tests look it up by tag instead of relying on a
    // number.
    static int16_t sound(tag subgroup)
    {
        return try_definition_tag_to_index(&sound_definitions, subgroup, false, false);
    }
    static int16_t ambient(tag subgroup)
    {
        return try_definition_tag_to_index(&ambient_sound_definitions, subgroup, false, false);
    }
    static sound_channel_view channel(int16_t c)
    {
        sound_channel_view view;
        get_sound_channel_for_tests(c, &view);
        return view;
    }
    // Runs the report pass on its own at the current local time, without an update. The count
    // starts at 0 and must end equal to the number of callbacks.
    static std::vector<report_seen> reports()
    {
        std::vector<report_seen> seen;
        int16_t count = 0;
        report_ambient_sound_sources_proc(&seen, &count, remember_report);
        EXPECT_EQ(count, int16_t(seen.size()));
        return seen;
    }
    static void update(int32_t ticks = 1)
    {
        // The clock moves first, so the update sees the new time, and both advance by the same
        // number of ticks.
        set_local_time(get_local_time() + ticks);
        update_sound_manager(ticks);
    }

    world_location3d listener{};
    int16_t saved_state = 0;
    int32_t saved_time = 0;
    uint16_t saved_flags = 0;
    bool opened = false;
};

constexpr tag LOOP_A = make_tag("lpa_"), LOOP_B = make_tag("lpb_"), LOOP_C = make_tag("lpc_");
constexpr tag CHIRP = make_tag("chrp");
constexpr tag NEAR = make_tag("amna"), OTHER = make_tag("amnb"), THIRD = make_tag("amnc");
constexpr tag EVERYWHERE = make_tag("amev"), UNPLACED = make_tag("amup"), BIRDS = make_tag("ambd");

// The chirp is loud, so that it is heard however far the listener stands from the map's corner.
std::vector<content_tag> loops()
{
    // NEAR, OTHER and THIRD each have a loop of their own, so the sound on a channel shows which
    // of them won it.
    return {sound_tag(LOOP_A, "loop a"), sound_tag(LOOP_B, "loop b"), sound_tag(LOOP_C, "loop c"),
        sound_tag(CHIRP, "chirp", _sound_is_loud), ambient_tag(NEAR, "near", LOOP_A),
        ambient_tag(OTHER, "other", LOOP_B), ambient_tag(THIRD, "third", LOOP_C),
        ambient_tag(EVERYWHERE, "everywhere", LOOP_B, _ambient_sound_has_infinite_radius_flag),
        ambient_tag(UNPLACED, "unplaced", LOOP_C, _ambient_sound_has_no_position_flag),
        ambient_tag(BIRDS, "birds", LOOP_A, _ambient_sound_has_infinite_radius_flag, CHIRP)};
}

// Between the radii the volume falls in a straight line: at 2000 it is 256 * (3000 - 2000) / (3000
// - 1000) = 128, and at 3000 it reaches 0 and the source is left out. The source at 30000 is still
// reported because an infinite radius ignores distance.
TEST_F(sound_vesk_test, SourcesAreReportedByDistanceRadiusAndPosition)
{
    ASSERT_TRUE(open_map({{NEAR, 1000}, {NEAR, 3000}, {NEAR, 2000}, {NEAR, 1500, 1}, {EVERYWHERE, 30000},
                             {UNPLACED, 500}, {NEAR, 100, 0, 24577}},
        loops()));
    struct row {
        const char *what;
        tag ambient;
        int32_t dx;
        bool has_location;
        short_fixed volume;
    };
    const row expected[] = {
        {"at the inner radius: full", NEAR, 1000, true, 256},
        {"midway: half", NEAR, 2000, true, 128},
        {"infinite radius, far away: its own volume", EVERYWHERE, 30000, true, 256},
        {"no position", UNPLACED, 500, false, 256},
    };
    // Not reported: the one at the outer radius, the invisible one, and the one beyond the box along y.
    const std::vector<report_seen> seen = reports();
    // Stops here on a wrong count, as the loop below indexes both lists by the same number.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); i++) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_EQ(seen[i].ambient_index, ambient(expected[i].ambient));
        EXPECT_EQ(seen[i].volume, expected[i].volume);
        EXPECT_EQ(seen[i].has_location, expected[i].has_location);
        // Without a location the stored position is only a zero point, so there is nothing to
        // compare.
        if (seen[i].has_location) {
            EXPECT_EQ(seen[i].position.x, listener.position.x + expected[i].dx);
        }
    }
}

TEST(sound_vesk_weather, TheLoopIsLoudLongBeforeTheStormIsFull)
{
    const struct {
        int16_t level;
        short_fixed volume;
    } cases[] = {{0, 0}, {1, 2}, {64, 112}, {128, 192}, {255, 256}, {256, 256}};
    // The expected values fit 256 - (256 - level) * (256 - level) / 256 in whole numbers: level 64
    // gives 256 - 144 = 112, and level 1 gives 256 - 254 = 2. Half a storm is thus already at
    // three quarters of the volume.
    for (const auto &c : cases) EXPECT_EQ(weather_ambient_volume(c.level), c.volume) << c.level;
}

// Two loops of one definition merge at the louder volume, placed at the first; of two equal others the earlier wins.
TEST_F(sound_vesk_test, TheTwoLoudestLoopsHoldTheAmbientChannels)
{
    // In order of report the volumes are 128 for OTHER, 128 and 256 for NEAR, and 128 for THIRD.
    // NEAR merges to 256, and OTHER beats THIRD by coming first. The channels follow the order of
    // report and not loudness, so the quieter OTHER sits on channel 5.
    ASSERT_TRUE(open_map({{OTHER, 2000}, {NEAR, 2000}, {NEAR, 1000}, {THIRD, 2000}}, loops()));
    update();
    const sound_channel_view five = channel(5), six = channel(6);
    EXPECT_EQ(five.sound_index, sound(LOOP_B));
    EXPECT_EQ(five.variables.volume, 128);
    EXPECT_EQ(six.sound_index, sound(LOOP_A));
    EXPECT_EQ(six.variables.volume, 256);
    // The merged loop takes its volume from the source at 1000 but its place from the one at 2000,
    // which was reported first.
    EXPECT_EQ(six.variables.location.position.x, listener.position.x + 2000);
    EXPECT_GT(test::count_calls(9, 5), 0);
    EXPECT_GT(test::count_calls(9, 6), 0);

    // The next update keeps them where they are rather than starting them again.
    const int32_t starts = test::count_calls(9);
    // Only the list of calls is cleared. Resetting the whole recording would also wipe the channel
    // states that the next update depends on.
    recording.calls.clear();
    update();
    EXPECT_EQ(channel(5).sound_index, sound(LOOP_B));
    EXPECT_EQ(channel(6).sound_index, sound(LOOP_A));
    EXPECT_EQ(test::count_calls(7, 5) + test::count_calls(7, 6), 0);
    EXPECT_GT(starts, 0);
}

TEST_F(sound_vesk_test, FadesRunFromTheStartingVolume)
{
    // At distance 0 the source is inside the inner radius, so the volumes below show the fade
    // alone.
    ASSERT_TRUE(open_map({{NEAR, 0}}, loops()));
    marker_data *marker = get_marker_by_index(0);
    ASSERT_NE(marker, nullptr);
    const int16_t id = marker->identifier;
    sound_source_view view;
    ASSERT_TRUE(get_sound_source_for_tests(marker->data_index, &view));
    EXPECT_EQ(view.identifier, id);

    const int32_t t0 = get_local_time();
    adjust_ambient_sound_source_volume(id, 0, 30);
    EXPECT_EQ(reports()[0].volume, 256); // begun this very tick
    // Half of the 30 ticks have passed: 256 + (0 - 256) * 15 / 30 = 128.
    set_local_time(t0 + 15);
    EXPECT_EQ(reports()[0].volume, 128);
    // Asking again for the same target must not restart the fade, or a caller repeating the
    // request each tick would never see it finish. The start time therefore stays at t0.
    adjust_ambient_sound_source_volume(id, 0, 30); // the same target again
    ASSERT_TRUE(get_sound_source_for_tests(marker->data_index, &view));
    EXPECT_EQ(view.fade_start_time, t0);
    // Called at t0 + 15, when 128 is being heard, yet the new fade begins from the stored 256. At
    // t0 + 30 it is half done: 256 + (64 - 256) * 15 / 30 = 160.
    adjust_ambient_sound_source_volume(id, 64, 30); // a new target starts again from the old volume
    set_local_time(t0 + 30);
    EXPECT_EQ(reports()[0].volume, 256 + (64 - 256) * 15 / 30);
    // The second fade has now run its 30 ticks. The target becomes the source's stored volume, and
    // a start time of NONE marks that no fade is running.
    set_local_time(t0 + 45);
    EXPECT_EQ(reports()[0].volume, 64);
    ASSERT_TRUE(get_sound_source_for_tests(marker->data_index, &view));
    EXPECT_EQ(view.volume, 64);
    EXPECT_EQ(view.fade_start_time, NONE);

    adjust_ambient_sound_source_volume(id, 0, 0); // a period of 0 ends at once
    // A source at volume 0 is not reported at all, so the list is empty instead of holding a
    // silent entry.
    EXPECT_TRUE(reports().empty());
    world_point3d where;
    get_ambient_sound_source_location(id, &where);
    EXPECT_EQ(where.x, marker->location.position.x);
    // No marker has this identifier, and the answer is then a zero point instead of the previous
    // value of where.
    get_ambient_sound_source_location(int16_t(id + 77), &where);
    EXPECT_EQ(where.x, 0);
}

// A marker whose palette names no ambient definition makes no source.
TEST_F(sound_vesk_test, AMarkerOfAnUnknownDefinitionMakesNoSource)
{
    // The missing definition raises an error while the map opens. It is expected here, so it is
    // ignored, and the error state is cleared afterwards.
    set_ignore_errors(true);
    ASSERT_TRUE(open_map({{make_tag("nope"), 0}, {NEAR, 0}}, loops()));
    set_ignore_errors(false);
    reset_error_state();
    // NONE in data_index is how a marker says that it has no source; the valid marker after it
    // still gets one.
    EXPECT_EQ(get_marker_by_index(0)->data_index, NONE);
    EXPECT_NE(get_marker_by_index(1)->data_index, NONE);
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(sound_vesk_test, RandomSoundsStartAroundTheirSourceInsideTheMap)
{
    // The source stands on the corner of the map, where most directions around it lead outside. A
    // place chosen without regard to the edge would soon give a negative coordinate.
    ASSERT_TRUE(open_map({{BIRDS, 0}}, loops(), {0, 0, 0}));
    // Points at the loaded definition itself, so the period drawn during an update can be read
    // through it.
    const ambient_sound_definition *birds = static_cast<const ambient_sound_definition *>(
        try_and_get_definition(&ambient_sound_definitions, ambient(BIRDS)));
    update();
    EXPECT_EQ(birds->period, 5); // the first pass only draws the period
    for (int16_t c = 0; c < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; c++) EXPECT_EQ(channel(c).sound_index, NONE);

    int chirps = 0;
    for (int i = 0; i < 60; i++) {
        update();
        for (int16_t c = 0; c < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; c++) {
            const sound_channel_view view = channel(c);
            if (view.sound_index != sound(CHIRP)) continue;
            chirps++;
            // A random sound stays where it was started and is not tied to the source, so it has
            // no identifier to follow.
            EXPECT_FALSE(view.follows_source);
            EXPECT_EQ(view.source_identifier, NONE);
            const world_point3d &p = view.variables.location.position;
            EXPECT_GE(p.x, 0);
            EXPECT_GE(p.y, 0);
            // The sound's radius is 2000, and one unit more is allowed for rounding. The products
            // are taken in 64 bits so that they cannot overflow.
            EXPECT_LE(int64_t(p.x) * p.x + int64_t(p.y) * p.y, int64_t(2001) * 2001);
            // Frees the channel, so the next update does not find the same chirp and count it
            // twice.
            recording.states[c] = _sound_channel_idle; // ended
        }
    }
    // One every six updates: the phase must pass the period of 5.
    EXPECT_EQ(chirps, 10);
}

// The burning ground's crackle, under the name the fire looks for, heard over the whole small map.
content_tag fire_crackle_tag()
{
    // Uses the third loop, so the fire can be told from NEAR on the first and from the map's
    // background on the second.
    ambient_sound_definition definition = *get_default_ambient_sound_definition();
    definition.inner_radius = 20000;
    definition.outer_radius = 30000;
    definition.sound_tags[_ambient_sound_background_sound] = LOOP_C;
    return make_ambient_sound_tag(make_tag("amfi"), "burning ground", definition);
}

TEST_F(sound_vesk_test, TheAmbientPreferenceAndTheGameStateDecideChannelSeven)
{
    std::vector<content_tag> tags = loops();
    tags.push_back(fire_crackle_tag());
    ASSERT_TRUE(open_map({{NEAR, 0}}, tags, {-1, -1, 0}, _mesh_can_catch_fire_flag));
    // The fire is initialised once per process, as the test can be repeated within one run, while
    // the setup for a new map is done each time.
    static bool fire_started = false;
    if (!fire_started) initialize_fire();
    fire_started = true;
    initialize_fire_for_new_map();
    try_to_start_fire(NONE, NONE, NONE, 16, 16);
    // If the cell did not catch fire, the channel checks below would fail for the wrong reason.
    ASSERT_TRUE(cell_is_on_fire(16, 16));
    // OTHER becomes the map's own background, which is played on the stereo channel and does not
    // compete for channels 5 and 6.
    set_global_ambient_sound_index(ambient(OTHER));
    game_.state = _game_state_running;
    update();
    EXPECT_EQ(channel(5).sound_index, sound(LOOP_C)); // the fire reports first
    EXPECT_EQ(channel(6).sound_index, sound(LOOP_A));
    EXPECT_EQ(channel(STEREO_BACKGROUND_SOUND_CHANNEL).sound_index, sound(LOOP_B));

    // Ambient sound off in a running game: only the fire is heard, and the stereo channel is let go.
    get_sound_preferences()->flags &= uint16_t(~_sound_preferences_ambient_flag);
    update();
    EXPECT_EQ(channel(5).sound_index, sound(LOOP_C));
    EXPECT_EQ(channel(6).sound_index, NONE);
    EXPECT_EQ(channel(STEREO_BACKGROUND_SOUND_CHANNEL).sound_index, NONE);
    // With the fire gone nothing is reported any more, so the next update has to let channel 5 go.
    dispose_fire_from_old_map();
    update();
    EXPECT_EQ(channel(5).sound_index, NONE);

    // Outside a game a stereo sound with nothing reported stays, as the menu's music does.
    game_.state = _game_state_displaying_main_menu;
    set_global_ambient_sound_index(int16_t(NONE));
    // Marks the channel as finished so that the stereo sound started next can take it.
    recording.states[STEREO_BACKGROUND_SOUND_CHANNEL] = _sound_channel_idle;
    play_stereo_sound(sound(LOOP_C));
    ASSERT_EQ(channel(STEREO_BACKGROUND_SOUND_CHANNEL).sound_index, sound(LOOP_C));
    game_.flags |= _game_is_disabled_flag; // no listener: the map's background is not reported either
    update();
    // Cleared before the check, so the global flag is already back whatever the check finds.
    game_.flags &= ~_game_is_disabled_flag;
    EXPECT_EQ(channel(STEREO_BACKGROUND_SOUND_CHANNEL).sound_index, sound(LOOP_C));
}

TEST_F(sound_vesk_test, MenuMusicNeverRepeatsARowAndWaitsForSilence)
{
    const tag pieces[] = {make_tag("mamm"), make_tag("mamn"), make_tag("mamo"), make_tag("mamp")};
    std::vector<content_tag> tags = loops();
    for (tag piece : pieces) tags.push_back(sound_tag(piece, "piece"));
    ASSERT_TRUE(open_map({}, tags));
    // Drops the memory of the last piece, so what ran earlier in the process does not limit the
    // first choice.
    forget_last_menu_music_for_tests();
    // A fixed seed makes the thousand draws the same in each run, so the comparison of counts
    // cannot fail by chance.
    set_local_random_seed(1234);
    const int16_t c7 = STEREO_BACKGROUND_SOUND_CHANNEL;

    // Matches no row, so the first piece can be any of the four.
    int previous = -1;
    int counts[4] = {};
    for (int i = 0; i < 1000; i++) {
        start_main_menu_music();
        int row = -1;
        for (int r = 0; r < 4; r++) {
            // The row is recognised by the sound on the channel, as the start call does not return
            // it. If no piece is playing, row stays -1 and the check below fails.
            if (channel(c7).sound_index == sound(pieces[r])) row = r;
        }
        ASSERT_NE(row, -1) << i;
        ASSERT_NE(row, previous) << i;
        counts[row]++;
        previous = row;
        // A second start while the piece plays must leave it alone; only an idle channel lets the
        // next one begin.
        start_main_menu_music(); // still playing: nothing new starts
        ASSERT_EQ(channel(c7).sound_index, sound(pieces[row]));
        // Ends the piece by hand, without which the next pass would find the same row and fail the
        // check against repeats.
        recording.states[c7] = _sound_channel_idle; // the piece ends
    }
    for (int r = 0; r < 4; r++) EXPECT_GT(counts[r], 0) << r;
    EXPECT_LT(counts[2], counts[0]); // the row of half the weight plays less often

    stop_main_menu_music();
    // Stopping empties the channel at once, without an update in between.
    EXPECT_EQ(channel(c7).sound_index, NONE);
}

} // namespace
} // namespace vesk::test
