// opengl_setup_test.cpp: the OpenGL settings forced against devices and screen preferences, the context steps through
// the recording fake, the device query, the whole-word extension test and the small utilities.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/inifile.h"
#include "graphics/bitmaps.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_setup.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "shell/vesk.h"
#include "support/log_capture.h"
#include "support/opengl_display.h"
#include "support/opengl_fake.h"
#include "support/opengl_screen.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using test::opengl_fake;

// Packs the version with the major number in the high 16 bits and the minor in the low 16, so
// 0x20001 is 2.1, and the plain comparison with 0x20000 decides opengl2_device. Fields not set
// here stay zero through the empty initializer, and strlcpy cuts a renderer name that does not
// fit.
device_info_opengl make_opengl_device(int32_t version, int32_t max_texture_size, const char *renderer = "llvmpipe")
{
    device_info_opengl device = {};
    device.opengl_version = version;
    device.max_texture_size = max_texture_size;
    device.msaa_samples = 1;
    device.opengl2_device = version >= 0x20000;
    strlcpy(device.renderer, renderer, sizeof(device.renderer));
    return device;
}

// The path is relative, so a temporary working folder must be in place before the call. The keys
// go straight under the section header: each needs its own line, and an empty text leaves a
// section without keys. Tests that call this release the loaded file with inifile_free.
void load_poweruser(const std::string &text)
{
    mkdir("preferences", 0777);
    test::write_file("preferences/poweruser.txt", "[Renderer.OpenGL]\n" + text);
    inifile_load();
}

// The section as the set-up reads it for this device.
const opengl_preferences *read_section_for(const device_info_opengl *device)
{
    // The defaults depend on the device and have to be computed before the section is read, since
    // a key missing from the file takes its default. With an empty file the 2.0 device therefore
    // ends with UseShaders 0 and the 4.5 device with 1.
    compute_opengl_default_preferences(device, opengl_preferences_defaults());
    return read_opengl_preferences();
}

// The initializer is positional: cache size, 32-bit, anisotropic filtering, vertical sync, fog.
// Changing the order of fields in the structure would silently give flags to the wrong settings,
// because four of them are plain booleans.
active_screen_preferences make_screen(uint16_t cache_megabytes, uint16_t flags)
{
    return {cache_megabytes, (flags & _screen_pref_32bit_flag) != 0,
        (flags & _screen_pref_anisotropic_filtering_flag) != 0, (flags & _screen_pref_vsync_enabled_flag) != 0,
        (flags & _screen_pref_fog_enabled_flag) != 0};
}

TEST(opengl_settings, forcing_rules_give_their_values_and_lines_in_order)
{
    // The devices sit on both sides of the conditions: 2.0 against 2.1 for the defaults, 1024
    // against 8192 texels for tiles, 1.4 for missing shader support, and one renderer name that is
    // refused tiles despite its 4096 texels.
    const device_info_opengl exactly_2_0 = make_opengl_device(0x20000, 4096);
    const device_info_opengl small_2_1 = make_opengl_device(0x20001, 1024);
    const device_info_opengl modern = make_opengl_device(0x40005, 8192);
    const device_info_opengl old_1_4 = make_opengl_device(0x10004, 2048);
    const device_info_opengl intel = make_opengl_device(0x20001, 4096, "Mesa DRI Intel 965/963 Graphics");
    const char *const shaders_device = "OpenGL: Forcing UseShaders=0 because the device does not support OpenGL 2.0";
    const char *const shaders_depth = "OpenGL: Forcing UseShaders=0 because UseDepthTest=0";
    const char *const mipmaps = "OpenGL: Forcing UseMipMaps=0 because UseShaders=0";
    const char *const chunked = "OpenGL: Forcing UseCMapTiles=0 because UpdateCMapChunked=0";
    const char *const too_small = "OpenGL: Forcing UseCMapTiles=0 because the texture cache size is too small";
    const char *const zoom = "OpenGL: Extended zoom will be unavailable because UseCmapTiles=0";
    // One case: the inputs come first, then the five settings expected after forcing, then the
    // complete log in order.
    struct row {
        const char *what;
        const device_info_opengl *device;
        const char *file;
        uint16_t cache, screen_flags;
        bool zoom_allowed;
        int shaders, mipmaps, npo2, tiles, erase;
        std::vector<std::string> lines;
    };
    // A forcing line is expected only where a setting that was on gets turned off. The 1024-texel
    // device starts with tiles at 0 and so logs just the zoom line, while UseDepthTest=0 takes
    // shaders down first and mipmaps after them, giving two lines. In the chunking row, 16 MB with
    // 32-bit would also be too small for tiles, yet only the chunking line appears, so that
    // condition is decided first.
    const row rows[] = {
        {"2.0 exactly: the four defaults are 0", &exactly_2_0, "", 64, 0, false, 0, 0, 0, 0, 0, {}},
        {"2.0 with UseShaders=1 keeps shaders", &exactly_2_0, "UseShaders=1\n", 64, 0, false, 1, 0, 0, 0, 0, {}},
        {"2.1 at 1024 texels: no tiles, zoom line", &small_2_1, "", 64, 0, true, 1, 1, 1, 0, 0, {zoom}},
        {"no zoom line when zoom was not allowed", &small_2_1, "", 64, 0, false, 1, 1, 1, 0, 0, {}},
        {"the renderer named 965/963 gets no tiles", &intel, "", 64, 0, false, 1, 1, 1, 0, 0, {}},
        {"ReuseContext=0 has no effect", &modern, "ReuseContext=0\n", 64, 0, false, 1, 1, 1, 1, 0, {}},
        {"UseDepthTest=0: shaders, then mipmaps", &modern, "UseDepthTest=0\n", 64, 0, false, 0, 0, 1, 1, 0,
            {shaders_depth, mipmaps}},
        {"an old device loses shaders, then mipmaps", &old_1_4, "UseShaders=1\nUseMipMaps=1\n", 64, 0, false, 0, 0, 0,
            0, 0, {shaders_device, mipmaps}},
        {"24 MB without 32-bit keeps tiles", &modern, "", 24, 0, false, 1, 1, 1, 1, 0, {}},
        {"24 MB with 32-bit loses tiles", &modern, "", 24, _screen_pref_32bit_flag, false, 1, 1, 1, 0, 0, {too_small}},
        {"32 MB with 32-bit keeps tiles", &modern, "", 32, _screen_pref_32bit_flag, false, 1, 1, 1, 1, 0, {}},
        {"chunking off logs its own line", &modern, "UpdateCMapChunked=0\n", 16, _screen_pref_32bit_flag, true, 1, 1, 1,
            0, 0, {chunked, zoom}},
        {"extended zoom with tiles forces erasing", &modern, "", 64, 0, true, 1, 1, 1, 1, 1, {}},
    };
    for (const row &r : rows) {
        // A new folder for each row keeps one row's preferences file from being read by the next.
        // It must be created before load_poweruser, which writes into the current folder.
        test::temporary_working_folder folder;
        load_poweruser(r.file);
        active_screen_preferences screen = make_screen(r.cache, r.screen_flags);
        opengl_forced_settings forced;
        force_opengl_preferences(r.device, read_section_for(r.device), &screen, r.zoom_allowed, &forced);
        EXPECT_EQ(forced.prefs.UseShaders, r.shaders) << r.what;
        EXPECT_EQ(forced.prefs.UseMipMaps, r.mipmaps) << r.what;
        EXPECT_EQ(forced.prefs.UseNPO2Textures, r.npo2) << r.what;
        EXPECT_EQ(forced.prefs.UseCMapTiles, r.tiles) << r.what;
        EXPECT_EQ(forced.prefs.ErasePreviousFrame, r.erase) << r.what;
        // Holds for every row, including the one whose file says ReuseContext=0.
        EXPECT_EQ(forced.prefs.ReuseContext, 1) << r.what;
        // Extended zoom is disabled exactly when tiles end up off, even in rows where zoom was not
        // allowed in the first place. Only the log line depends on zoom_allowed.
        EXPECT_EQ(forced.disable_extended_zoom, !r.tiles) << r.what;
        // Only the first log_count entries are taken. Comparing whole vectors checks the order of
        // the lines and also catches a line too many.
        std::vector<std::string> lines(forced.log, forced.log + forced.log_count);
        EXPECT_EQ(lines, r.lines) << r.what;
    }
    inifile_free();
}

// Checks the section before any forcing, which is why MSAASamples is still 4 here although the
// context set-up later lowers it to 1. MaxAnisotropy and UseDepthTest are not in the file, so
// their expected 8 and 1 are defaults.
TEST(opengl_settings, the_section_keys_are_read_in_their_own_order)
{
    test::temporary_working_folder folder;
    load_poweruser("ClearColor=0x102030\nTextureLodBias=0.25\nUseNPO2Textures=0\nUseMipMaps=1\nMSAASamples=4\n");
    const device_info_opengl device = make_opengl_device(0x40005, 8192);
    const opengl_preferences *section = read_section_for(&device);
    EXPECT_EQ(section->ClearColor, 0x102030u);
    EXPECT_FLOAT_EQ(section->TextureLodBias, 0.25f);
    EXPECT_EQ(section->UseNPO2Textures, 0);
    EXPECT_EQ(section->UseMipMaps, 1);
    EXPECT_EQ(section->MSAASamples, 4);
    EXPECT_EQ(section->MaxAnisotropy, 8);
    EXPECT_EQ(section->UseDepthTest, 1);
    inifile_free();
}

// A set-up on a 4.5 device with a 64 MB cache and anisotropic filtering.
class opengl_context_setup : public ::testing::Test {
protected:
    // screen_flags_ refers to a field inside screen_, so screen_ must be declared first: members
    // are initialized in the order of their declaration, not in the order of this list.
    opengl_context_setup()
        : screen_(make_opengl_device(0x40005, 8192), 64, _screen_pref_anisotropic_filtering_flag),
          screen_flags_(screen_.screen.flags)
    {
        fake_.strings[GL_EXTENSIONS] = "GL_ARB_multitexture GL_APPLE_client_storage GL_EXT_bgra";
        // The anisotropy test asks for 16 in the preferences and expects this 8.0 in
        // max_anisotropy, so the device's answer has to stay below the request for the limit to
        // show.
        fake_.floats[0x84FF] = 8.0f;
    }
    // Each test of this fixture loads a preferences file through load_poweruser, and it is
    // released here, even when an ASSERT ends the test early.
    void TearDown() override { inifile_free(); }
    // The set-up's log line that begins with "OpenGL: Initialized".
    std::string initialized_line(const std::string &log)
    {
        // Gives the line without its newline, or an empty string when there is none. If the line
        // is the last text and has no newline, the length becomes huge and substr stops at the end
        // of the log.
        size_t start = log.find("OpenGL: Initialized");
        return start == std::string::npos ? "" : log.substr(start, log.find('\n', start) - start);
    }

    test::opengl_test_screen screen_;
    // A reference, so that a test can change the flags of the screen already set up in screen_.
    // The change has to come before SetupOpenGLContext to have an effect on it.
    uint16_t &screen_flags_;
    opengl_fake fake_;
    test::temporary_working_folder folder_;
};

TEST_F(opengl_context_setup, anisotropy_msaa_client_storage_and_the_initialized_line)
{
    load_poweruser("MaxAnisotropy=16\nMSAASamples=4\n");
    test::log_capture log;
    ASSERT_TRUE(SetupOpenGLContext());
    // The limit in use drops to the device's 8, while the preference keeps the 16 that was asked
    // for, and the log line prints that 16. MSAASamples differs: the preference itself goes from 4
    // to 1, with a message.
    EXPECT_FLOAT_EQ(max_anisotropy, 8.0f);
    EXPECT_EQ(gl_prefs.MaxAnisotropy, 16);
    EXPECT_EQ(gl_prefs.MSAASamples, 1);
    EXPECT_EQ(fake_.count("glEnable"), 0u) << "no multisampling";
    EXPECT_TRUE(log.contains("OpenGL: The MSAASamples option is not supported on your platform.\n"));
    EXPECT_EQ(initialized_line(log.text()),
        "OpenGL: Initialized with TexCacheSize=64, ErasePreviousFrame=0, MaxAnisotropy=16, MSAASamples=1, "
        "UseDepthTest=1, UseMipMaps=1, UseNPO2Textures=1, UseShaders=1, UpdateCMapChunked=1, UseCMapTiles=1, "
        "UseAppleClientStorage=1");
    // Both alignments are 1.
    std::vector<std::vector<int64_t>> stores;
    // The calls are collected in the order they were made, so the comparison also fixes unpack
    // before pack and allows no further glPixelStorei call.
    for (const test::gl_call *call : fake_.calls_named("glPixelStorei")) stores.push_back(call->arguments);
    EXPECT_EQ(stores, (std::vector<std::vector<int64_t>>{{GL_UNPACK_ALIGNMENT, 1}, {GL_PACK_ALIGNMENT, 1}}));
}

TEST_F(opengl_context_setup, without_the_anisotropy_preference_and_with_a_prefix_only_extension)
{
    // Without the anisotropic filtering flag the MaxAnisotropy=16 in the file counts for nothing:
    // the device is not asked for its limit, max_anisotropy is 0 and the log line prints 0.
    screen_flags_ = 0;
    // The client storage name appears only as the beginning of a longer one, which must not switch
    // UseAppleClientStorage on.
    fake_.strings[GL_EXTENSIONS] = "GL_APPLE_client_storage_extra GL_EXT_bgra";
    load_poweruser("MaxAnisotropy=16\nMSAASamples=0\n");
    test::log_capture log;
    ASSERT_TRUE(SetupOpenGLContext());
    EXPECT_EQ(max_anisotropy, 0.0f);
    EXPECT_EQ(fake_.count("glGetFloatv"), 0u);
    EXPECT_EQ(gl_prefs.MSAASamples, 0);
    EXPECT_FALSE(log.contains("MSAASamples option"));
    EXPECT_EQ(gl_prefs.UseAppleClientStorage, 0);
    std::string line = initialized_line(log.text());
    EXPECT_NE(line.find("MaxAnisotropy=0, MSAASamples=0,"), std::string::npos) << line;
    EXPECT_NE(line.find(", UseAppleClientStorage=0"), std::string::npos) << line;
}

TEST_F(opengl_context_setup, the_mipmap_generator_falls_back_to_the_extension_and_then_to_none)
{
    load_poweruser("");
    // The fake has no entry point for the names listed here. The first set-up lacks only the core
    // name and uses the extension's function with mipmaps still on; the second lacks both, leaves
    // the pointer null and turns mipmaps off.
    fake_.missing_procs = {"glGenerateMipmap"};
    {
        // The capture lives in its own block so that the second set-up's checks do not see the
        // messages of the first.
        test::log_capture log;
        ASSERT_TRUE(SetupOpenGLContext());
        EXPECT_TRUE(log.contains("OpenGL: glGenerateMipmap not found; using glGenerateMipmapEXT.\n"));
        EXPECT_NE(gl.glGenerateMipmap, nullptr);
        EXPECT_EQ(gl_prefs.UseMipMaps, 1);
    }
    fake_.missing_procs = {"glGenerateMipmap", "glGenerateMipmapEXT"};
    {
        test::log_capture log;
        ASSERT_TRUE(SetupOpenGLContext());
        EXPECT_FALSE(log.contains("using glGenerateMipmapEXT"));
        EXPECT_TRUE(log.contains("OpenGL: Forcing UseMipMaps=0 because glGenerateMipmap[EXT] was not found.\n"));
        EXPECT_EQ(gl.glGenerateMipmap, nullptr);
        EXPECT_EQ(gl_prefs.UseMipMaps, 0);
    }
    // The look-ups ask for the names in their order.
    std::vector<std::string> asked;
    // The fake's calls are not cleared between the two set-ups, so indices 0 to 18 belong to the
    // first: eighteen required names at 0 to 17, then the mipmap generator.
    for (const test::gl_call *call : fake_.calls_named("glXGetProcAddress")) asked.push_back(call->text);
    ASSERT_GE(asked.size(), 19u);
    EXPECT_EQ(asked[0], "glAttachShader");
    EXPECT_EQ(asked[17], "glVertexAttribPointer");
    EXPECT_EQ(asked[18], "glGenerateMipmap");
}

TEST_F(opengl_context_setup, a_missing_required_entry_point_ends_the_program_with_minus_one)
{
    load_poweruser("");
    fake_.missing_procs = {"glLinkProgram"};
    test::log_capture log;
    // The set-up ends the process, so it runs in a child to keep the test program alive. An exit
    // with -1 reaches the parent as 255, because only the low eight bits of the status are kept.
    test::child_result child = test::run_in_child([] { SetupOpenGLContext(); }, 20);
    ASSERT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_TRUE(log.contains("glGetProcAddress(glLinkProgram) failed!\n")) << log.text();
}

TEST_F(opengl_context_setup, shaders_off_looks_nothing_up)
{
    load_poweruser("UseShaders=0\n");
    ASSERT_TRUE(SetupOpenGLContext());
    // Not even the mipmap generator is looked up, because it is only asked for along with the
    // shader entry points.
    EXPECT_EQ(fake_.count("glXGetProcAddress"), 0u);
}

TEST(opengl_device, device_records_by_version_string)
{
    struct row {
        const char *version;
        const char *extensions;
        bool answer;
        int32_t packed;
        bool opengl2;
        const char *name;
    };
    // Version 1.1 is accepted only with GL_EXT_bgra as a whole word in the extension list; from
    // 1.2 on a missing list does not matter. The text after the number is ignored: "4.5
    // (Compatibility Profile) ..." packs to 0x40005 and gives the name "OpenGL 4.5".
    const row rows[] = {
        {"1.0", "GL_EXT_bgra", false, 0, false, ""},
        {"1.1", "GL_EXT_bgra GL_ARB_imaging", true, 0x10001, false, "OpenGL 1.1"},
        {"1.1", "GL_EXT_bgra_extended", false, 0, false, ""},
        {"1.1", nullptr, false, 0, false, ""},
        {"1.2", nullptr, true, 0x10002, false, "OpenGL 1.2"},
        {"2.0", nullptr, true, 0x20000, true, "OpenGL 2.0"},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "", true, 0x40005, true, "OpenGL 4.5"},
        {"garbage", "", false, 0, false, ""},
        {nullptr, "", false, 0, false, ""},
    };
    for (const row &r : rows) {
        opengl_fake fake;
        // A null in the row leaves the fake without an entry for that string, which is a different
        // case from an empty string.
        if (r.version) fake.strings[GL_VERSION] = r.version;
        if (r.extensions) fake.strings[GL_EXTENSIONS] = r.extensions;
        // Eighty characters are more than the record can hold, so the length of 63 checked below
        // shows that the copy is cut and still terminated.
        fake.strings[GL_RENDERER] = std::string(80, 'r');
        fake.strings[GL_VENDOR] = "Mesa";
        fake.integers[GL_MAX_TEXTURE_SIZE] = 8192;
        device_info_opengl device;
        // The fill pattern reveals writes: when the query answers false, the version must still
        // read 0x5A5A5A5A.
        memset(&device, 0x5A, sizeof(device));
        std::string label = r.version ? r.version : "(none)";
        ASSERT_EQ(get_opengl_device_info(&device), r.answer) << label;
        if (!r.answer) {
            EXPECT_EQ(device.opengl_version, 0x5A5A5A5A) << "untouched: " << label;
            continue;
        }
        EXPECT_EQ(device.opengl_version, r.packed) << label;
        EXPECT_EQ(device.opengl2_device, r.opengl2) << label;
        EXPECT_EQ(device.msaa_samples, 1) << label;
        EXPECT_EQ(device.max_texture_size, 8192) << label;
        EXPECT_STREQ(device.name, r.name) << label;
        EXPECT_EQ(strlen(device.renderer), 63u) << label;
        EXPECT_STREQ(device.vendor, "Mesa") << label;
    }
}

TEST(opengl_device, extensions_match_only_as_whole_words)
{
    struct row {
        const char *list;
        const char *name;
        bool found;
    };
    // The third row needs the search to go on after a false hit at the start of "GL_AB". The sixth
    // combines a longer name, a prefixed one and a trailing underscore, none of which may count. A
    // null list answers false like an empty one.
    const row rows[] = {
        {"GL_A GL_B", "GL_A", true},
        {"GL_A GL_B", "GL_B", true},
        {"GL_AB GL_A", "GL_A", true},
        {"GL_AB", "GL_A", false},
        {"XGL_A", "GL_A", false},
        {"GL_AB XGL_A GL_A_", "GL_A", false},
        {"", "GL_A", false},
        {nullptr, "GL_A", false},
    };
    for (const row &r : rows)
        EXPECT_EQ(extension_list_contains(r.list, r.name), r.found) << (r.list ? r.list : "(null)") << " " << r.name;
}

TEST(opengl_utilities, the_clear_colour_is_cached_and_the_clear_resets_it)
{
    opengl_fake fake;
    // The cached clear colour outlives a single test, so this brings it to a known black, and the
    // recorded calls are then dropped to leave only those made below.
    clear_opengl_backbuffer(); // starts from black
    fake.calls.clear();
    set_clear_color_opengl(0xFF8000);
    set_clear_color_opengl(0xFF8000);
    ASSERT_EQ(fake.count("glClearColor"), 1u);
    // The fake records the colour components in thousandths: 0xFF gives 1000, 0x80 is 128/255 or
    // 502, and blue and alpha are 0.
    EXPECT_EQ(fake.calls_named("glClearColor")[0]->arguments, (std::vector<int64_t>{1000, 502, 0, 0}));
    clear_opengl_backbuffer();
    clear_opengl_backbuffer();
    // The first glClearColor comes from setting the orange. The first clear sets black again
    // before its glClear, and the second finds black already cached and only clears.
    EXPECT_EQ(fake.names(), (std::vector<std::string>{"glClearColor", "glClearColor", "glClear", "glClear"}));
    EXPECT_EQ(fake.calls.back().arguments, (std::vector<int64_t>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}));
}

TEST(opengl_utilities, diagnostics)
{
    opengl_fake fake;
    EXPECT_EQ(getOpenGLVersion(), 0);
    EXPECT_FALSE(poorManCheckExtension("GL_EXT_bgra"));
    char text[8] = "keep";
    // With no string to copy the result is 0 and the buffer keeps its old text, so callers must
    // not expect it to be emptied.
    EXPECT_EQ(copy_gl_string(text, sizeof(text), GL_RENDERER), 0u);
    EXPECT_STREQ(text, "keep");
    fake.strings[GL_VERSION] = "3.3 Mesa";
    fake.strings[GL_EXTENSIONS] = "GL_EXT_bgra";
    fake.strings[GL_RENDERER] = "a long renderer name";
    EXPECT_EQ(getOpenGLVersion(), 0x30003);
    EXPECT_TRUE(poorManCheckExtension("GL_EXT_bgra"));
    // The result is the full length of the source, 20, not the number of characters copied. The
    // 8-byte buffer holds the first seven and the terminator.
    EXPECT_EQ(copy_gl_string(text, sizeof(text), GL_RENDERER), 20u);
    EXPECT_STREQ(text, "a long ");

    test::log_capture log;
    // Each gl_debug call takes one error from the queue. The second has no name in the log and is
    // reported as unknown; the third call finds the queue empty and logs nothing.
    fake.errors = {GL_INVALID_OPERATION, 0x0506};
    gl_debug("glBindTexture", "here.cpp", 12);
    gl_debug("glClear", "there.cpp", 3);
    gl_debug("glClear", "there.cpp", 4);
    EXPECT_TRUE(log.contains("OpenGL error: glBindTexture generated GL_INVALID_OPERATION at here.cpp:12\n"));
    EXPECT_TRUE(log.contains("OpenGL error: glClear generated (unknown error) at there.cpp:3\n"));
    EXPECT_FALSE(log.contains("there.cpp:4"));
}

TEST(opengl_read_back, rows_come_back_top_first_from_the_lower_left_corner)
{
    opengl_fake fake;
    // The screen record is global and its height is needed to turn top-down rows into OpenGL's
    // bottom-up ones, so it is saved here and put back at the end.
    active_color_environment saved = active_screen;
    active_screen.height = 10;
    // The frame buffer holds row r (counted from the bottom) as the value r in every pixel.
    fake.framebuffer_width = 4;
    for (uint32_t r = 0; r < 10; ++r)
        for (int x = 0; x < 4; ++x) fake.framebuffer.push_back(r);
    struct row {
        rectangle2d bounds;
        std::vector<uint32_t> column; // the first pixel of each row, top row first
    };
    // Bounds are top, left, bottom, right. For {2, 1, 7, 3} on a screen of height 10 the read
    // starts at row 10 - 7 = 3 and covers rows 3 to 7 from the bottom, which come back reversed as
    // 7 to 3. The other rows cover a single line and an even height with no middle row.
    const row rows[] = {
        {{2, 1, 7, 3}, {7, 6, 5, 4, 3}}, // height 5: rows 0-4 and 1-3 swap, row 2 stays
        {{0, 0, 1, 4}, {9}},
        {{4, 0, 8, 2}, {5, 4, 3, 2}},
    };
    for (const row &r : rows) {
        // Without this, index 0 of the glReadPixels calls would still be the first case's read.
        fake.calls.clear();
        bitmap_data *bitmap = copy_bits_from_opengl_render_buffer(&r.bounds);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->encoding, _32bit_encoding);
        EXPECT_EQ(bitmap->width, r.bounds.right - r.bounds.left);
        const test::gl_call *read = fake.calls_named("glReadPixels")[0];
        EXPECT_EQ(read->arguments,
            (std::vector<int64_t>{r.bounds.left, 10 - r.bounds.bottom, bitmap->width, bitmap->height, GL_BGRA,
                GL_UNSIGNED_INT_8_8_8_8_REV}));
        std::vector<uint32_t> column;
        for (int y = 0; y < bitmap->height; ++y) {
            uint32_t value;
            memcpy(&value, bitmap->row_addresses[y], 4);
            column.push_back(value);
        }
        EXPECT_EQ(column, r.column);
        // The caller owns the bitmap and releases it with a single free.
        free(bitmap);
    }
    active_screen = saved;
}

TEST(opengl_display, a_rectangle_reads_back_top_row_first_on_mesa)
{
    // The filter names the suite of the test that follows. Its DISABLED_ prefix keeps it out of an
    // ordinary run, so a new child test needs both the suite name and the prefix to be picked up
    // here.
    EXPECT_OPENGL_DISPLAY_TESTS_PASS("opengl_read_back_child.DISABLED_*");
}

TEST(opengl_read_back_child, DISABLED_a_red_band_over_blue_comes_back_in_screen_order)
{
    ASSERT_TRUE(test::open_opengl_test_window(32, 16));
    active_screen.width = 32;
    active_screen.height = 16;
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    set_clear_color_opengl(0x0000FF);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    // The top four rows of the window in red: scissor boxes count from the bottom.
    glEnable(GL_SCISSOR_TEST);
    // In a window 16 high, y from 12 to 15 counted from the bottom is screen rows 0 to 3. The
    // scissor box also limits glClear, so the second clear leaves the blue below it.
    glScissor(0, 12, 32, 4);
    set_clear_color_opengl(0xFF0000);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    rectangle2d bounds = {2, 4, 8, 12}; // rows 2-7 of the screen: two red, then blue
    bitmap_data *bitmap = copy_bits_from_opengl_render_buffer(&bounds);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->height, 6);
    for (int y = 0; y < 6; ++y) {
        uint32_t pixel;
        // Skips the first pixel of the row and reads the second, screen column 5. The mask below
        // drops the alpha byte, and bitmap rows 0 and 1 are screen rows 2 and 3, the last two of
        // the red band.
        memcpy(&pixel, bitmap->row_addresses[y] + 4, 4);
        EXPECT_EQ(pixel & 0xFFFFFF, y < 2 ? 0xFF0000u : 0x0000FFu) << "row " << y;
    }
    free(bitmap);
    test::close_opengl_test_window();
}

} // namespace
} // namespace vesk
