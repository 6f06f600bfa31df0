// openal_backend_test.cpp: the OpenAL back end on OpenAL's null output: gains, placement, buffer states, and the
// log without a library.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sound/openal_backend.h"
#include "sound/sound_preferences.h"
#include "support/log_capture.h"
#include "support/mesh_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Each test runs on OpenAL's null output, so it needs no sound device. A test calls start()
// itself, because some have to change the library names first, and TearDown disposes the back end
// only when start() succeeded.
class openal_backend_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string because setenv may invalidate the pointer getenv
        // returned. had_drivers tells a variable that was unset from one that was set but empty.
        const char *drivers = getenv("ALSOFT_DRIVERS");
        had_drivers = drivers != nullptr;
        if (drivers) saved_drivers = drivers;
        // OpenAL Soft reads this variable when it picks its output, so it has to be set before
        // start().
        setenv("ALSOFT_DRIVERS", "null", 1);
    }
    void TearDown() override
    {
        if (started) {
            // Channels go before the library, the reverse of the order in start().
            openal_impl.dispose_channels();
            openal_impl.dispose();
        }
        // Brings back the default library names, so a test that replaced them does not leave the
        // next one without OpenAL.
        set_openal_library_names_for_tests(nullptr, 0);
        if (had_drivers) {
            setenv("ALSOFT_DRIVERS", saved_drivers.c_str(), 1);
        } else {
            unsetenv("ALSOFT_DRIVERS");
        }
    }
    bool start()
    {
        // Channels are set up only if the library came up. The 0 passes no preference flags, so
        // the 3D preference is off in these tests.
        started = openal_impl.initialize() && openal_impl.initialize_channels(0);
        return started;
    }

    bool had_drivers = false;
    std::string saved_drivers;
    bool started = false;
};

// A header followed by its samples, as a decoded block holds them.
struct sample_block {
    // Allocates the header plus two bytes a sample, all zero, so the block plays as silence: 441
    // samples take 882 bytes after the header. The channel count goes into the header and does not
    // enlarge the block.
    explicit sample_block(int32_t samples, int16_t channels = 1)
        : bytes(sizeof(sampled_sound_header) + size_t(samples) * 2)
    {
        header()->flags = _sound_is_ima_compressed_flag;
        header()->logical_bits_per_sample = 16;
        header()->channels = channels;
        header()->sample_rate = _sample_rate_22k;
        header()->number_of_samples = samples;
        // Offset in bytes from the header to its samples, which lie directly behind it here.
        header()->samples = sizeof(sampled_sound_header);
    }
    sampled_sound_header *header() { return reinterpret_cast<sampled_sound_header *>(bytes.data()); }
    std::vector<byte> bytes;
};

TEST_F(openal_backend_test, GainFollowsTheVolumeCurve)
{
    ASSERT_TRUE(start());
    struct row {
        short_fixed volume;
        float gain;
    };
    // The curve is not linear: half volume, 128 of 256, gives 0.6676 and not 0.5. 400 lies above
    // full volume and is held to a gain of 1. The gains are rounded to a few digits, hence the
    // tolerance below.
    const row rows[] = {{256, 1.0f}, {128, 0.6676f}, {64, 0.401f}, {32, 0.2197f}, {0, 0.0f}, {400, 1.0f}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.volume);
        sound_variables variables{};
        variables.volume = r.volume;
        variables.pitch = 256;
        openal_impl.channel_update(0, &variables, true);
        openal_channel_readback readback;
        ASSERT_TRUE(read_openal_channel_for_tests(0, &readback));
        EXPECT_NEAR(readback.gain, r.gain, 0.0005f);
        EXPECT_FLOAT_EQ(readback.pitch, 1.0f);
    }
}

TEST_F(openal_backend_test, PlacedAndUnplacedSounds)
{
    ASSERT_TRUE(start());
    sound_variables placed{};
    placed.volume = 256;
    placed.pitch = 512;
    placed.bHasSource = true;
    // 512 world units make one OpenAL unit and the axes change places: x 1024 becomes -2, y 2048
    // becomes 4 on OpenAL's z, and height 512 becomes 1 on OpenAL's y.
    placed.location.position = {1024, 2048, 512};
    openal_impl.channel_update(1, &placed, true);
    openal_channel_readback readback;
    ASSERT_TRUE(read_openal_channel_for_tests(1, &readback));
    EXPECT_EQ(readback.relative, 0);
    EXPECT_FLOAT_EQ(readback.position[0], -2.0f); // x mirrored
    EXPECT_FLOAT_EQ(readback.position[1], 1.0f);  // height up
    EXPECT_FLOAT_EQ(readback.position[2], 4.0f);
    EXPECT_FLOAT_EQ(readback.pitch, 2.0f); // above normal pitch reaches OpenAL

    // The copy keeps the position, so the zeros read back below come from bHasSource alone.
    sound_variables unplaced = placed;
    unplaced.bHasSource = false;
    openal_impl.channel_update(1, &unplaced, false);
    ASSERT_TRUE(read_openal_channel_for_tests(1, &readback));
    // A relative source at the origin sits on the listener itself, wherever the listener stands.
    EXPECT_EQ(readback.relative, 1);
    EXPECT_FLOAT_EQ(readback.position[0], 0.0f);
    EXPECT_FLOAT_EQ(readback.position[1], 0.0f);
    EXPECT_FLOAT_EQ(readback.position[2], 0.0f);
    EXPECT_FALSE(readback.sends_to_reverb);
}

// A channel is idle with nothing queued, busy with one buffer and full with two.
TEST_F(openal_backend_test, StatesFollowTheFreeBuffers)
{
    ASSERT_TRUE(start());
    sample_block shortest(441); // 20 ms each
    sound_variables variables{};
    variables.volume = 256;
    variables.pitch = 256;
    openal_impl.channel_update(2, &variables, true);
    EXPECT_EQ(openal_impl.channel_state(2), _sound_channel_idle);
    openal_impl.channel_buffer(2, shortest.header(), 0);
    openal_impl.channel_buffer(2, shortest.header(), 0);
    EXPECT_EQ(openal_impl.channel_state(2), _sound_channel_busy_and_full);
    openal_channel_readback readback;
    ASSERT_TRUE(read_openal_channel_for_tests(2, &readback));
    EXPECT_EQ(readback.queued_buffers, 2);

    // The null output plays in real time: both end within a bounded wait, passing through busy.
    bool seen_busy = false;
    int32_t state = _sound_channel_busy_and_full;
    // 400 waits of 5 ms allow at least two seconds for 40 ms of sound. The busy state lasts about
    // 20 ms, the length of the second buffer, so polling every 5 ms can catch it.
    for (int i = 0; i < 400 && state != _sound_channel_idle; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state = refresh_openal_channel_for_tests(2);
        seen_busy = seen_busy || state == _sound_channel_busy;
    }
    EXPECT_EQ(state, _sound_channel_idle);
    EXPECT_TRUE(seen_busy);

    // Another rate is skipped; freeing drops what is queued.
    sample_block other_rate(441);
    // 0xAC44 is 44100, held in the upper 16 bits of the rate.
    other_rate.header()->sample_rate = 0xAC440000;
    openal_impl.channel_buffer(2, other_rate.header(), 0);
    EXPECT_EQ(openal_impl.channel_state(2), _sound_channel_idle);
    // One second of sound, too long to run out before the checks, so the idle state at the end has
    // to come from channel_free.
    sample_block longer(22050);
    openal_impl.channel_buffer(2, longer.header(), 0);
    EXPECT_EQ(openal_impl.channel_state(2), _sound_channel_busy);
    openal_impl.channel_free(2);
    EXPECT_EQ(openal_impl.channel_state(2), _sound_channel_idle);
}

// Channels are 0 to 7: channel 8 is refused with an assertion and touches no source.
TEST_F(openal_backend_test, ChannelEightIsRefused)
{
    ASSERT_TRUE(start());
    sample_block block(441);
    sound_variables variables{};
    variables.volume = 256;
    variables.pitch = 256;
    // One past the last channel and one below the first, to try both ends of the range check.
    for (int16_t channel : {int16_t(8), int16_t(-1)}) {
        SCOPED_TRACE(channel);
        test::log_capture log;
        openal_impl.channel_update(channel, &variables, true);
        openal_impl.channel_buffer(channel, block.header(), 0);
        EXPECT_EQ(openal_impl.channel_state(channel), _sound_channel_idle);
        EXPECT_TRUE(log.contains("channel_index >= 0 && channel_index < TOTAL_NUMBER_OF_SOUND_CHANNELS"));
    }
    // The last valid channel is still idle, so the refused buffer did not land on it.
    EXPECT_EQ(openal_impl.channel_state(7), _sound_channel_idle);
}

TEST_F(openal_backend_test, WithoutTheLibraryOneLineAndNoSound)
{
    static const char *const none[] = {"libno-such-openal.so"};
    struct row {
        const char *what;
        const char *const *names;
        int count;
    };
    // An empty list is a pointer with count 0. It differs from the null pointer with count 0,
    // which selects the default names.
    const row rows[] = {{"an empty list", none, 0}, {"a missing library", none, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        set_openal_library_names_for_tests(r.names, r.count);
        test::log_capture log;
        // Called directly and not through start(), so started stays false and TearDown has nothing
        // to dispose.
        EXPECT_FALSE(openal_impl.initialize());
        EXPECT_TRUE(log.contains("OpenAL: OpenAL library not found. Sound will be disabled."));
        EXPECT_FALSE(log.contains("Loaded OpenAL library"));
        EXPECT_TRUE(log.contains("OpenAL initialization failed."));
    }
    // The same back end object has to come up with the default names after two failed attempts.
    set_openal_library_names_for_tests(nullptr, 0);
    test::log_capture log;
    ASSERT_TRUE(start());
    EXPECT_TRUE(log.contains("OpenAL: Loaded OpenAL library 'libopenal.so'."));
    EXPECT_TRUE(log.contains("OpenAL initialized successfully."));
}

// The map's reverb, on a map of its own: the preset with three values of the map, each held to its range.
class openal_reverb_test : public test::mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        setenv("ALSOFT_DRIVERS", "null", 1);
    }
    void TearDown() override
    {
        // Still set only when an assertion left the test in the middle of a row, since the loop
        // clears it at the end of each row.
        if (started) {
            openal_impl.dispose_channels();
            openal_impl.dispose();
        }
        mesh_fixture::TearDown();
    }
    bool started = false;
};

TEST_F(openal_reverb_test, ReverbFromTheMapOnlyWithThe3DPreference)
{
    struct row {
        const char *what;
        uint16_t preference_flags;
        uint32_t environment;
        float volume, decay, damping;
        bool exists;
        float gain, decay_time, decay_hf_ratio;
    };
    // The rows show the ranges: volume 0 to 0.5, decay time 0.1 to 20 and damping 0.1 to 2. The
    // last three rows use values that are within range, so the missing reverb must come from the
    // preference or the environment. 26 is the first number past the presets.
    const row rows[] = {
        {"within range", _sound_preferences_3D_positional_audio_flag, 15, 0.3f, 1.5f, 0.5f, true, 0.3f, 1.5f, 0.5f},
        {"held to range", _sound_preferences_3D_positional_audio_flag, 8, 0.8f, 30.0f, 0.05f, true, 0.5f, 20.0f, 0.1f},
        {"held from below", _sound_preferences_3D_positional_audio_flag, 8, -1.0f, 0.0f, 3.0f, true, 0.0f, 0.1f, 2.0f},
        {"the 3D preference off", _sound_preferences_ambient_flag, 15, 0.3f, 1.5f, 0.5f, false, 0, 0, 0},
        {"no environment", _sound_preferences_3D_positional_audio_flag, uint32_t(NONE), 0.3f, 1.5f, 0.5f, false, 0, 0,
            0},
        {"an environment past the presets", _sound_preferences_3D_positional_audio_flag, 26, 0.3f, 1.5f, 0.5f, false, 0,
            0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        content_map map = test::flat_map(1, 1);
        map.header.reverb_environment = r.environment;
        map.header.reverb_volume = r.volume;
        map.header.reverb_decay_time = r.decay;
        map.header.reverb_damping = r.damping;
        // The map has to be loaded before initialize_mesh_parameters, which takes the reverb
        // values from it.
        ASSERT_TRUE(write_map(map));
        ASSERT_TRUE(load());
        started = openal_impl.initialize() && openal_impl.initialize_channels(r.preference_flags);
        ASSERT_TRUE(started);
        // Succeeds in every row: having no reverb is not a failure.
        EXPECT_TRUE(openal_impl.initialize_mesh_parameters());
        openal_reverb_readback reverb;
        read_openal_reverb_for_tests(&reverb);
        EXPECT_EQ(reverb.exists, r.exists);
        if (r.exists) {
            EXPECT_NEAR(reverb.gain, r.gain, 1e-6f);
            EXPECT_NEAR(reverb.decay_time, r.decay_time, 1e-6f);
            EXPECT_NEAR(reverb.decay_hf_ratio, r.decay_hf_ratio, 1e-6f);
        }
        // A placed sound sends to the reverb, an unplaced one never does.
        sound_variables variables{};
        variables.volume = 256;
        variables.pitch = 256;
        variables.bHasSource = true;
        openal_impl.channel_update(0, &variables, true);
        openal_channel_readback readback;
        ASSERT_TRUE(read_openal_channel_for_tests(0, &readback));
        EXPECT_EQ(readback.sends_to_reverb, r.exists);
        variables.bHasSource = false;
        openal_impl.channel_update(0, &variables, false);
        ASSERT_TRUE(read_openal_channel_for_tests(0, &readback));
        EXPECT_FALSE(readback.sends_to_reverb);
        // The back end is taken down while the map is still loaded, and started is cleared so that
        // TearDown does not dispose it a second time. The next row then starts from a fresh back
        // end, map and set of tag files.
        openal_impl.dispose_channels();
        openal_impl.dispose();
        started = false;
        unload();
        tag_files_close();
    }
}

} // namespace
} // namespace vesk
