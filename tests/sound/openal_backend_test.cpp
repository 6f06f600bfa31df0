// openal_backend_test.cpp: the OpenAL back end on OpenAL's null output: gains, placement, buffer states, and the
// log without a library.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sound/openal_backend.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

class openal_backend_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *drivers = getenv("ALSOFT_DRIVERS");
        had_drivers = drivers != nullptr;
        if (drivers) saved_drivers = drivers;
        setenv("ALSOFT_DRIVERS", "null", 1);
    }
    void TearDown() override
    {
        if (started) {
            openal_impl.dispose_channels();
            openal_impl.dispose();
        }
        set_openal_library_names_for_tests(nullptr, 0);
        if (had_drivers) {
            setenv("ALSOFT_DRIVERS", saved_drivers.c_str(), 1);
        } else {
            unsetenv("ALSOFT_DRIVERS");
        }
    }
    bool start()
    {
        started = openal_impl.initialize() && openal_impl.initialize_channels(0);
        return started;
    }

    bool had_drivers = false;
    std::string saved_drivers;
    bool started = false;
};

// A header followed by its samples, as a decoded block holds them.
struct sample_block {
    explicit sample_block(int32_t samples, int16_t channels = 1)
        : bytes(sizeof(sampled_sound_header) + size_t(samples) * 2)
    {
        header()->flags = _sound_is_ima_compressed_flag;
        header()->logical_bits_per_sample = 16;
        header()->channels = channels;
        header()->sample_rate = _sample_rate_22k;
        header()->number_of_samples = samples;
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
    placed.location.position = {1024, 2048, 512};
    openal_impl.channel_update(1, &placed, true);
    openal_channel_readback readback;
    ASSERT_TRUE(read_openal_channel_for_tests(1, &readback));
    EXPECT_EQ(readback.relative, 0);
    EXPECT_FLOAT_EQ(readback.position[0], -2.0f); // x mirrored
    EXPECT_FLOAT_EQ(readback.position[1], 1.0f);  // height up
    EXPECT_FLOAT_EQ(readback.position[2], 4.0f);
    EXPECT_FLOAT_EQ(readback.pitch, 2.0f); // above normal pitch reaches OpenAL

    sound_variables unplaced = placed;
    unplaced.bHasSource = false;
    openal_impl.channel_update(1, &unplaced, false);
    ASSERT_TRUE(read_openal_channel_for_tests(1, &readback));
    EXPECT_EQ(readback.relative, 1);
    EXPECT_FLOAT_EQ(readback.position[0], 0.0f);
    EXPECT_FLOAT_EQ(readback.position[1], 0.0f);
    EXPECT_FLOAT_EQ(readback.position[2], 0.0f);
    EXPECT_FALSE(readback.sends_to_reverb);
}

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
    for (int i = 0; i < 400 && state != _sound_channel_idle; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state = refresh_openal_channel_for_tests(2);
        seen_busy = seen_busy || state == _sound_channel_busy;
    }
    EXPECT_EQ(state, _sound_channel_idle);
    EXPECT_TRUE(seen_busy);

    // Another rate is skipped; freeing drops what is queued.
    sample_block other_rate(441);
    other_rate.header()->sample_rate = 0xAC440000;
    openal_impl.channel_buffer(2, other_rate.header(), 0);
    EXPECT_EQ(openal_impl.channel_state(2), _sound_channel_idle);
    sample_block longer(22050);
    openal_impl.channel_buffer(2, longer.header(), 0);
    EXPECT_EQ(openal_impl.channel_state(2), _sound_channel_busy);
    openal_impl.channel_free(2);
    EXPECT_EQ(openal_impl.channel_state(2), _sound_channel_idle);
}

TEST_F(openal_backend_test, WithoutTheLibraryOneLineAndNoSound)
{
    static const char *const none[] = {"libno-such-openal.so"};
    struct row {
        const char *what;
        const char *const *names;
        int count;
    };
    const row rows[] = {{"an empty list", none, 0}, {"a missing library", none, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        set_openal_library_names_for_tests(r.names, r.count);
        test::log_capture log;
        EXPECT_FALSE(openal_impl.initialize());
        EXPECT_TRUE(log.contains("OpenAL: OpenAL library not found. Sound will be disabled."));
        EXPECT_FALSE(log.contains("Loaded OpenAL library"));
        EXPECT_TRUE(log.contains("OpenAL initialization failed."));
    }
    set_openal_library_names_for_tests(nullptr, 0);
    test::log_capture log;
    ASSERT_TRUE(start());
    EXPECT_TRUE(log.contains("OpenAL: Loaded OpenAL library 'libopenal.so'."));
    EXPECT_TRUE(log.contains("OpenAL initialized successfully."));
}

} // namespace
} // namespace vesk
