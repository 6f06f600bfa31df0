// screen_preferences_test.cpp: the "screen preferences" record: its stored layout, defaults, repair and conversion.

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include "content/content_writer.h"
#include "foundation/byte_swapping.h"
#include "foundation/linux_utilities.h"
#include "foundation/tag_files.h"
#include "render/hardware_rasterizers.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Reports two devices for the tests to work on: an OpenGL one at index 0 with three modes and a
// software one at index 1 with two. The tests rely on this order, since the defaults take index 0
// and the repairs look the software device up at index 1.
class screen_preferences_record : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device list belongs to the program and not to the fixture, so devices left by
        // another test would shift the indexes.
        forget_screen_devices();
        opengl = {};
        opengl.opengl2_device = true;
        device = {};
        device.rasterizer_code = _rasterizer_opengl;
        strlcpy(device.name, "OpenGL 3.3", sizeof(device.name));
        // The reported device keeps this pointer, so a test can change opengl afterwards and see
        // the effect without reporting the device again.
        device.extra_data = &opengl;
        add_mode(640, 480);
        add_mode(1024, 768);
        add_mode(1920, 1080);
        report_device(&device);
        // Clears the mode count as well. Without this the software device would keep the three
        // OpenGL modes, and its 800 x 600 would be mode 4 instead of mode 1.
        device = {};
        device.rasterizer_code = _rasterizer_software;
        strlcpy(device.name, "Software", sizeof(device.name));
        add_mode(640, 480);
        add_mode(800, 600);
        report_device(&device);
    }
    // The list holds a pointer to the opengl member, which goes away with the fixture, so the
    // devices are forgotten first.
    void TearDown() override { forget_screen_devices(); }

    void add_mode(int16_t width, int16_t height) { device.modes[device.mode_count++] = {0, width, height, 32, 0}; }

    // A record as the defaults and one verification leave it for the given device.
    screen_parameters verified_defaults()
    {
        // The defaults leave the device's id and name empty and verification fills them in. Tests
        // that spoil or change a record start from this complete one.
        screen_parameters parameters;
        default_screen_parameters(&parameters);
        EXPECT_TRUE(verify_screen_parameters(&parameters));
        return parameters;
    }

    static inline device_info device;
    device_info_opengl opengl;
};

TEST_F(screen_preferences_record, is_stored_big_endian_at_its_documented_offsets)
{
    // Nearly every byte of the numbers gets a value of its own, so a field that is swapped wrongly
    // or sits at the wrong offset shows up. The rest is zeroed for the comparison of whole records
    // at the end.
    screen_parameters parameters = {};
    parameters.texture_cache_size = 0x0102;
    parameters.flags = 0x0304;
    parameters.device_index = 0x0506;
    parameters.mode_index = 0x0708;
    parameters.gamma = 0x090A;
    parameters.max_fps = -90;
    parameters.width = 0x0D0E;
    parameters.height = 0x0F10;
    parameters.rasterizer_id = make_tag("soft");
    strlcpy(parameters.device_name, "Software", sizeof(parameters.device_name));
    screen_parameters stored = parameters;
    byte_swap_data("screen preferences", &stored, sizeof(stored), 1, screen_parameters_byte_swapping_data);
    const byte *bytes = reinterpret_cast<const byte *>(&stored);
    // -90 is 0xFFA6 as a 16-bit number, hence the bytes 0xFF, 0xA6 at offsets 10 and 11. The tag
    // takes offsets 16 to 19, so the name starts at 20.
    const byte expected_head[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xA6, 13, 14, 15, 16, 's', 'o', 'f', 't'};
    EXPECT_EQ(memcmp(bytes, expected_head, sizeof(expected_head)), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(bytes + 20), "Software");
    // A second swap undoes the first, so the same table serves for writing and for reading.
    byte_swap_data("screen preferences", &stored, sizeof(stored), 1, screen_parameters_byte_swapping_data);
    EXPECT_EQ(memcmp(&stored, &parameters, sizeof(stored)), 0);
}

// The record as a 'pref' tag in the local folder of a game folder of its own.
class stored_screen_preferences : public screen_preferences_record {
protected:
    void SetUp() override
    {
        screen_preferences_record::SetUp();
        test::started_log_path();
        // The folder member is constructed before SetUp runs, so the relative path lands in the
        // test's own folder.
        ASSERT_EQ(mkdir("tags", 0755), 0);
        // Written before the tag files are opened, because opening scans what is there.
        ASSERT_TRUE(write_foundation_files());
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
    }
    void TearDown() override
    {
        // Closed here because TearDown runs before the members are destroyed, and the folder is
        // one of them.
        tag_files_close();
        screen_preferences_record::TearDown();
    }

    test::temporary_working_folder folder;
};

TEST_F(stored_screen_preferences, survive_a_save_and_a_load)
{
    screen_parameters saved = verified_defaults();
    // Both values differ from the defaults of -90 and 256, so a load that fell back to the
    // defaults would be noticed. Both are also within what verification accepts.
    saved.max_fps = 120;
    saved.gamma = 300;
    save_screen_parameters(&saved);
    screen_parameters loaded;
    // A field that the load leaves untouched would keep this pattern and fail the comparison.
    memset(&loaded, 0x55, sizeof(loaded));
    load_screen_parameters(&loaded);
    EXPECT_EQ(memcmp(&loaded, &saved, sizeof(saved)), 0);
}

TEST_F(screen_preferences_record, defaults_take_the_first_device_by_priority_and_its_flags)
{
    screen_parameters parameters;
    memset(&parameters, 0x55, sizeof(parameters));
    default_screen_parameters(&parameters);
    EXPECT_EQ(parameters.device_index, 0);
    EXPECT_EQ(parameters.mode_index, 0);
    EXPECT_EQ(parameters.width, 640);
    EXPECT_EQ(parameters.height, 480);
    EXPECT_EQ(parameters.flags, 507 | _screen_pref_texture_cache_size_updated_flag);
    EXPECT_EQ(parameters.gamma, 256);
    // Negative means that the cap is off; 90 is the value it takes when it is switched on.
    EXPECT_EQ(parameters.max_fps, -90);
    EXPECT_EQ(parameters.texture_cache_size, default_texture_cache_size(get_physical_memory_size()));
    // The defaults choose a device by index alone. Id and name stay empty until verification fills
    // them in from that device.
    EXPECT_EQ(parameters.rasterizer_id, 0);
    EXPECT_EQ(parameters.device_name[0], 0);

    // Takes effect through the pointer in the reported device. Without this capability the same
    // device gets a much smaller set of default flags.
    opengl.opengl2_device = false;
    default_screen_parameters(&parameters);
    EXPECT_EQ(parameters.flags, 19 | _screen_pref_texture_cache_size_updated_flag);
}

TEST_F(screen_preferences_record, default_texture_cache_follows_the_memory_size)
{
    struct {
        int64_t megabytes;
        // The values between the limits fit three eighths of the megabytes above 640, rounded
        // down: 1024 gives 384 * 3 / 8 = 144, and 700 gives 22.5, so 22. Results are held between
        // 16 and 512, which covers 0 and the 1 TiB case.
        uint16_t expected;
    } const cases[] = {{512, 16}, {1024, 144}, {2048, 512}, {700, 22}, {800, 60}, {0, 16}, {1 << 20, 512}};
    for (const auto &c : cases)
        EXPECT_EQ(default_texture_cache_size(c.megabytes << 20), c.expected) << c.megabytes << " MiB";
}

TEST_F(screen_preferences_record, verification_repairs_the_frame_cap_and_the_texture_cache_in_place)
{
    struct {
        int16_t max_fps;
        // A cap is accepted when its magnitude is from 15 to 300, whether it is on or off.
        // Anything else is not clamped but becomes -90, the default: 301 does not turn into 300.
        int16_t expected;
    } const frame_caps[] = {{10, -90}, {-14, -90}, {14, -90}, {-200, -200}, {15, 15}, {300, 300}, {301, -90},
        {-301, -90}};
    for (const auto &c : frame_caps) {
        screen_parameters parameters = verified_defaults();
        parameters.max_fps = c.max_fps;
        EXPECT_TRUE(verify_screen_parameters(&parameters));
        EXPECT_EQ(parameters.max_fps, c.expected) << c.max_fps;
    }
    struct {
        uint16_t size;
        bool updated;
        // A size out of range is clamped, unlike the frame cap: 600 becomes 512 and 8 becomes 16.
        // Zero, or a record without the updated flag, takes the default for the machine's memory
        // even where the size itself would do, as with 100.
        uint16_t expected;
    } const caches[] = {{600, true, 512}, {8, true, 16}, {100, true, 100},
        {100, false, default_texture_cache_size(get_physical_memory_size())},
        {0, true, default_texture_cache_size(get_physical_memory_size())}};
    for (const auto &c : caches) {
        screen_parameters parameters = verified_defaults();
        parameters.texture_cache_size = c.size;
        parameters.flags = uint16_t(c.updated ? parameters.flags | _screen_pref_texture_cache_size_updated_flag
                                              : parameters.flags & ~_screen_pref_texture_cache_size_updated_flag);
        EXPECT_TRUE(verify_screen_parameters(&parameters));
        EXPECT_EQ(parameters.texture_cache_size, c.expected) << c.size;
        // Set in all cases, so a size that has been replaced once is kept the next time.
        EXPECT_TRUE(parameters.flags & _screen_pref_texture_cache_size_updated_flag);
    }
}

TEST_F(screen_preferences_record, verification_finds_the_device_by_id_and_name_and_the_mode_by_size)
{
    screen_parameters parameters = verified_defaults();
    EXPECT_STREQ(parameters.device_name, "OpenGL 3.3");
    EXPECT_EQ(parameters.rasterizer_id, make_tag("ogl\0"));

    // The software device, with indexes from an earlier run that no longer fit.
    parameters.rasterizer_id = make_tag("soft");
    strlcpy(parameters.device_name, "Software", sizeof(parameters.device_name));
    // Index 0 is the OpenGL device and mode 7 does not exist. Id and name lead to device 1, and
    // 800 x 600 leads to its mode 1.
    parameters.device_index = 0;
    parameters.mode_index = 7;
    parameters.width = 800;
    parameters.height = 600;
    EXPECT_TRUE(verify_screen_parameters(&parameters));
    EXPECT_EQ(parameters.device_index, 1);
    EXPECT_EQ(parameters.mode_index, 1);

    // Without a size the index is trusted only when it names a usable mode.
    parameters.width = parameters.height = 0;
    // Differs from the mode 1 found by size above, so the result shows that the index itself was
    // used.
    parameters.mode_index = 0;
    EXPECT_TRUE(verify_screen_parameters(&parameters));
    EXPECT_EQ(parameters.mode_index, 0);
}

TEST_F(screen_preferences_record, verification_replaces_a_record_it_cannot_trust_by_the_defaults)
{
    screen_parameters defaults;
    default_screen_parameters(&defaults);
    struct {
        const char *why;
        // A plain function pointer is enough, since the lambdas capture nothing. The indexes used
        // are the first ones out of range: 2 for two devices, 3 for the three modes of the OpenGL
        // device.
        void (*spoil)(screen_parameters *);
    } const cases[] = {
        {"a device that is gone", [](screen_parameters *p) { p->rasterizer_id = make_tag("dx11"); }},
        {"a name that is gone", [](screen_parameters *p) { strlcpy(p->device_name, "Gone", 64); }},
        {"no id and an index out of range", [](screen_parameters *p) { p->rasterizer_id = 0, p->device_index = 2; }},
        {"an invalid mode index", [](screen_parameters *p) { p->width = p->height = 0, p->mode_index = 3; }},
        {"a gamma too low", [](screen_parameters *p) { p->gamma = 127; }},
        {"a gamma too high", [](screen_parameters *p) { p->gamma = 342; }},
    };
    for (const auto &c : cases) {
        screen_parameters parameters = verified_defaults();
        // A valid cap that differs from the default of -90. It must be gone afterwards, which
        // shows that the whole record is replaced and not just the spoilt field.
        parameters.max_fps = 60;
        c.spoil(&parameters);
        EXPECT_FALSE(verify_screen_parameters(&parameters)) << c.why;
        // The result equals the unverified defaults, so its id and name are empty again.
        EXPECT_EQ(memcmp(&parameters, &defaults, sizeof(defaults)), 0) << c.why;
    }
}

TEST_F(screen_preferences_record, only_version_3_converts)
{
    // The two records start out equal, so the comparison checks that converting from version 3
    // leaves them the same.
    screen_parameters old_parameters = verified_defaults(), parameters = old_parameters;
    EXPECT_TRUE(convert_screen_parameters(&old_parameters, &parameters, 3));
    EXPECT_EQ(memcmp(&parameters, &old_parameters, sizeof(parameters)), 0);
    EXPECT_FALSE(convert_screen_parameters(&old_parameters, &parameters, 2));
    EXPECT_FALSE(convert_screen_parameters(&old_parameters, &parameters, 1));
}

} // namespace
} // namespace vesk
