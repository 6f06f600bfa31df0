// opengl_texture_cache_test.cpp: the texture cache's OpenGL textures through the recording fake: parameters, upload
// formats, row lengths, sub-images at power-of-two sizes and the two mipmap paths; the map start of the rasteriser.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "graphics/bitmaps.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/opengl/opengl_shaders.h"
#include "render/opengl/opengl_texture_cache.h"
#include "render/texture_cache.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "shell/vesk.h"
#include "support/bitmap_fixtures.h"
#include "support/log_capture.h"
#include "support/opengl_fake.h"
#include "support/opengl_screen.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using test::gl_call;
using test::make_plain_bitmap;

// Looks bitmaps up in the texture cache and checks the OpenGL calls that result, as a recording
// fake saw them. A lookup goes from look_up into texture_cache_lookup, the cache makes or
// refreshes a texture, and the calls end up in fake_, from which arguments_of copies the
// arguments. The fixture replaces global screen and OpenGL settings, so its tests start from the
// same cache size and filter limit, and it puts things back afterwards. The recording is cleared
// before a step whose calls are to be counted or compared. The last test stands outside the
// fixture and starts and ends the whole rasteriser itself.
class opengl_textures : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_screen_ = active_screen;
        saved_prefs_ = gl_prefs;
        screen_ = {};
        screen_.texture_cache_size = 32;
        screen_.flags = _screen_pref_anisotropic_filtering_flag;
        // The cache takes its size from these preferences, so the pointer has to be in place
        // before the cache is made at the end of SetUp.
        active_screen.prefs = &screen_;
        // Without this, textures are rounded up to powers of two, which is what turns the 3 x 2
        // sprite below into a 4 x 2 texture.
        gl_prefs.UseNPO2Textures = false;
        gl_prefs.UseAppleClientStorage = false;
        max_anisotropy = 4.0f;
        // Bindings are remembered outside the fixture. A binding left over from an earlier test
        // could hold back the glBindTexture that the first test expects.
        reset_opengl_state_cache();
        fake_.calls.clear();
        initialize_texture_cache_for_new_map_opengl();
    }
    void TearDown() override
    {
        // The cache goes first, while the settings it was made with still stand. Restoring
        // active_screen afterwards also keeps its prefs pointer from outliving screen_, which dies
        // with the fixture.
        dispose_texture_cache_from_old_map_opengl();
        active_screen = saved_screen_;
        gl_prefs = saved_prefs_;
        max_anisotropy = 0;
    }
    // Returns the cache's own entry, so a test can compare pointers to see whether two lookups met
    // the same texture. The table is null for bitmaps that need no colour conversion.
    const cached_texture_data *look_up(bitmap_data *bitmap, const void *table, int flags)
    {
        cached_texture_descriptor descriptor = {};
        descriptor.bitmap = bitmap;
        descriptor.shading_table = table;
        descriptor.usage_flags = flags;
        return texture_cache_lookup(&descriptor);
    }
    // Gives one row per recorded call, in the order of the calls. The rows are copies and stay
    // valid after fake_.calls is cleared.
    std::vector<std::vector<int64_t>> arguments_of(const char *name)
    {
        std::vector<std::vector<int64_t>> result;
        for (const gl_call *call : fake_.calls_named(name)) result.push_back(call->arguments);
        return result;
    }

    test::opengl_fake fake_;
    active_color_environment saved_screen_;
    opengl_preferences saved_prefs_;
    screen_parameters screen_;
    // One colour for each of the 256 values an 8-bit pixel can take. They are all alike because
    // the tests check sizes and formats of converted sprites, not their colours.
    std::vector<uint32_t> table_ = std::vector<uint32_t>(256, 0x00102030);
};

TEST_F(opengl_textures, a_new_texture_gets_its_parameters_and_its_texels)
{
    auto sprite = make_plain_bitmap(3, 2, _8bit_encoding, 0, 1, {1, 1, 1, 1, 1, 1});
    ASSERT_NE(look_up(&sprite->bitmap, table_.data(), _texture_repeat_flag | _texture_anisotropic_flag), nullptr);
    EXPECT_EQ(fake_.names(),
        (std::vector<std::string>{"glGenTextures", "glEnableClientState", "glIsEnabled", "glEnable", "glBindTexture",
            "glTexParameteri", "glTexParameteri", "glTexParameteri", "glTexParameteri", "glTexParameterf",
            "glTexImage2D", "glTexSubImage2D"}));
    // The order is wrap S, wrap T, magnification, minification. Later tests rely on it when they
    // read rows 0 and 3.
    EXPECT_EQ(arguments_of("glTexParameteri"),
        (std::vector<std::vector<int64_t>>{{GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT},
            {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}, {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR},
            {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}}));
    // The limit of 4.0 from SetUp is recorded as 4000: the fake keeps this float argument in
    // thousandths, as its rows hold integers.
    EXPECT_EQ(arguments_of("glTexParameterf"), (std::vector<std::vector<int64_t>>{{GL_TEXTURE_2D, 0x84FE, 4000}}));
    // 3 x 2 in a 4 x 2 texture: an empty level, then the content.
    EXPECT_EQ(arguments_of("glTexImage2D"),
        (std::vector<std::vector<int64_t>>{
            {GL_TEXTURE_2D, 0, GL_RGB5, 4, 2, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0}}));
    const gl_call *content = fake_.calls_named("glTexSubImage2D")[0];
    EXPECT_EQ(content->arguments,
        (std::vector<int64_t>{GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}));
    // 3 x 2 texels at 2 bytes each make 12: only the sprite's own texels are sent, not the fourth
    // column of the texture.
    EXPECT_EQ(content->bytes.size(), 12u);

    fake_.calls.clear();
    delete_cached_texture_opengl(nullptr, 7);
    // The recorded row holds the count, 1, and then the texture name itself, not the address that
    // glDeleteTextures is given.
    EXPECT_EQ(arguments_of("glDeleteTextures"), (std::vector<std::vector<int64_t>>{{1, 7}}));
}

TEST_F(opengl_textures, wrap_and_filter_modes)
{
    struct row {
        int flags;
        GLint wrap, minification;
    };
    // With no flag the edge is clamped. When repeat and clamp to border are both set, repeat wins.
    const row rows[] = {
        {0, GL_CLAMP_TO_EDGE, GL_LINEAR},
        {_texture_clamp_to_border_flag, GL_CLAMP_TO_BORDER, GL_LINEAR},
        {_texture_repeat_flag | _texture_clamp_to_border_flag, GL_REPEAT, GL_LINEAR},
    };
    // Every bitmap stays alive: the cache knows them by address.
    std::vector<std::unique_ptr<test::test_bitmap>> sprites;
    for (const row &r : rows) {
        fake_.calls.clear();
        // A sprite freed in one round could leave its address to the next one, and the lookup
        // might then find the old texture instead of making a new one.
        sprites.push_back(make_plain_bitmap(4, 4, _8bit_encoding, 0, 1, {}));
        ASSERT_NE(look_up(&sprites.back()->bitmap, table_.data(), r.flags), nullptr);
        auto parameters = arguments_of("glTexParameteri");
        ASSERT_EQ(parameters.size(), 4u);
        EXPECT_EQ(parameters[0][2], r.wrap) << r.flags;
        EXPECT_EQ(parameters[3][2], r.minification) << r.flags;
        // The screen allows anisotropic filtering and the limit is 4.0, yet nothing is set,
        // because the lookup did not ask for it with _texture_anisotropic_flag.
        EXPECT_EQ(fake_.count("glTexParameterf"), 0u) << r.flags;
    }
}

// These encodings upload as they are, so the lookups pass no table. At 4 x 4 the size is already a
// power of two, and one glTexImage2D both allocates the level and fills it.
TEST_F(opengl_textures, upload_formats_by_texture_encoding)
{
    struct row {
        int16_t encoding;
        int bytes;
        GLint internal_format;
        GLenum format, type;
    };
    const row rows[] = {
        {_16bit_xrgb_1555_texture_encoding, 2, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
        {_16bit_argb_1555_texture_encoding, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
        {_16bit_argb_4444_texture_encoding, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
        {_32bit_xrgb_8888_texture_encoding, 4, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV},
        {_32bit_argb_8888_texture_encoding, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV},
        {_24bit_rgb_888_texture_encoding, 3, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    };
    std::vector<std::unique_ptr<test::test_bitmap>> bitmaps;
    for (const row &r : rows) {
        fake_.calls.clear();
        bitmaps.push_back(make_plain_bitmap(4, 4, r.encoding, 0, r.bytes, {}));
        ASSERT_NE(look_up(&bitmaps.back()->bitmap, nullptr, 0), nullptr);
        auto uploads = arguments_of("glTexImage2D");
        ASSERT_EQ(uploads.size(), 1u) << r.encoding;
        // The last number tells whether texels came with the call: 1 here, 0 for the empty level
        // in the first test.
        EXPECT_EQ(uploads[0], (std::vector<int64_t>{GL_TEXTURE_2D, 0, r.internal_format, 4, 4, 0, r.format, r.type, 1}))
            << r.encoding;
    }
}

TEST_F(opengl_textures, padded_rows_upload_in_place_with_a_row_length)
{
    auto padded = make_plain_bitmap(4, 2, _32bit_encoding, 0, 4, {1, 2, 3, 4, 5, 6, 7, 8}, 24);
    ASSERT_NE(look_up(&padded->bitmap, nullptr, 0), nullptr);
    // Rows are 24 bytes apart at 4 bytes a pixel, which gives a row length of 6 although the
    // bitmap is 4 wide. It must go back to 0 afterwards, since OpenGL keeps the setting and would
    // apply it to later uploads.
    EXPECT_EQ(arguments_of("glPixelStorei"),
        (std::vector<std::vector<int64_t>>{{GL_UNPACK_ROW_LENGTH, 6}, {GL_UNPACK_ROW_LENGTH, 0}}));
    const gl_call *upload = fake_.calls_named("glTexImage2D")[0];
    std::vector<uint8_t> expected;
    // Each pixel value is stored low byte first, so 1 becomes 1, 0, 0, 0. The 8 bytes of padding
    // after each row must not show up among the 32 expected.
    for (uint8_t value = 1; value <= 8; ++value) expected.insert(expected.end(), {value, 0, 0, 0});
    EXPECT_EQ(upload->bytes, expected);
}

TEST_F(opengl_textures, mipmaps_come_from_the_generator_or_else_from_glu)
{
    auto detail = make_plain_bitmap(4, 4, _24bit_rgb_888_texture_encoding, 0, 3, {});
    // The first half needs this entry point to be absent, as that is what sends the cache to GLU.
    ASSERT_EQ(gl.glGenerateMipmap, nullptr);
    ASSERT_NE(look_up(&detail->bitmap, nullptr, _texture_mipmaps_flag), nullptr);
    EXPECT_EQ(arguments_of("gluBuild2DMipmaps"),
        (std::vector<std::vector<int64_t>>{{GL_TEXTURE_2D, GL_RGB, 4, 4, GL_RGB, GL_UNSIGNED_BYTE}}));
    EXPECT_EQ(fake_.count("glTexImage2D"), 0u);
    auto parameters = arguments_of("glTexParameteri");
    EXPECT_EQ(parameters[3][2], GL_LINEAR_MIPMAP_LINEAR);

    // Loads the generator into the last slot of the entry point table. The index holds only as
    // long as glGenerateMipmap is the last entry.
    look_up_opengl2_entry_point(NUMBER_OF_OPENGL2_ENTRY_POINTS - 1, "glGenerateMipmap");
    fake_.calls.clear();
    // A second bitmap is needed because the cache already holds a texture for the first.
    auto other = make_plain_bitmap(4, 4, _24bit_rgb_888_texture_encoding, 0, 3, {});
    ASSERT_NE(look_up(&other->bitmap, nullptr, _texture_mipmaps_flag), nullptr);
    EXPECT_EQ(fake_.count("gluBuild2DMipmaps"), 0u);
    EXPECT_EQ(fake_.count("glTexImage2D"), 1u);
    EXPECT_EQ(arguments_of("glGenerateMipmap"), (std::vector<std::vector<int64_t>>{{GL_TEXTURE_2D}}));
}

TEST_F(opengl_textures, a_refresh_uploads_again_into_the_same_name)
{
    auto sprite = make_plain_bitmap(4, 4, _32bit_encoding, 0, 4, {});
    const cached_texture_data *texture = look_up(&sprite->bitmap, nullptr, 0);
    ASSERT_NE(texture, nullptr);
    // Kept as a value: texture points at the live entry, so a changed name could not be noticed by
    // comparing the entry with itself.
    uintptr_t name = texture->user_data;
    fake_.calls.clear();
    sprite->bitmap.flags |= _bitmap_changed_flag;
    ASSERT_EQ(look_up(&sprite->bitmap, nullptr, 0), texture);
    EXPECT_EQ(texture->user_data, name);
    // Still bound on unit 0: the state cache issues no binding.
    EXPECT_EQ(fake_.names(), (std::vector<std::string>{"glTexImage2D"}));
    // Bound elsewhere meanwhile, it is bound again.
    bind_texture_unit_opengl(0, int(name) + 100);
    // Drops the binding call made just above, so that only the calls of the lookup remain.
    fake_.calls.clear();
    sprite->bitmap.flags |= _bitmap_changed_flag;
    ASSERT_EQ(look_up(&sprite->bitmap, nullptr, 0), texture);
    EXPECT_EQ(fake_.names(), (std::vector<std::string>{"glBindTexture", "glTexImage2D"}));
    EXPECT_EQ(arguments_of("glBindTexture")[0], (std::vector<int64_t>{GL_TEXTURE_2D, int64_t(name)}));
}

TEST_F(opengl_textures, the_cache_takes_its_settings_from_the_screen_and_the_opengl_settings)
{
    texture_cache_statistics statistics;
    ASSERT_TRUE(get_texture_cache_statistics(&statistics));
    // The preference counts megabytes and the statistics bytes: 32 becomes 33,554,432.
    EXPECT_EQ(statistics.max_memory_size, 32 << 20);
    // Without the 32-bit preference, converted sprites are 16-bit.
    auto sprite = make_plain_bitmap(4, 4, _8bit_encoding, 0, 1, {});
    EXPECT_EQ(look_up(&sprite->bitmap, table_.data(), 0)->encoding, _16bit_xrgb_1555_texture_encoding);
}

TEST(opengl_rasterizer, a_map_start_sets_up_builds_the_screen_programs_and_makes_the_cache)
{
    // The working folder is changed before the settings are loaded, so that the load runs in the
    // temporary one.
    test::temporary_working_folder folder;
    inifile_load();
    test::opengl_fake fake;
    device_info_opengl opengl = {};
    opengl.opengl_version = 0x30003;
    opengl.opengl2_device = true;
    opengl.max_texture_size = 4096;
    opengl.msaa_samples = 1;
    test::opengl_test_screen screen(opengl, 48);

    test::log_capture log;
    ASSERT_TRUE(initialize_opengl_rasterizer_for_new_map());
    EXPECT_TRUE(opengl_rasterizer_initialized());
    EXPECT_TRUE(log.contains("OpenGL: Initialized with TexCacheSize=48,"));
    EXPECT_EQ(shader_program_count(), 2);
    // The one texture made: the glyph atlas, 256 x 256 at 16 bits.
    EXPECT_EQ(texture_cache_memory_use(), 256 * 256 * 2);
    texture_cache_statistics statistics;
    ASSERT_TRUE(get_texture_cache_statistics(&statistics));
    EXPECT_EQ(statistics.max_memory_size, 48 << 20);

    // From here on the recording covers the shutdown alone, so the two glDeleteProgram calls match
    // the two programs counted above.
    fake.calls.clear();
    dispose_opengl_rasterizer_from_old_map();
    EXPECT_FALSE(opengl_rasterizer_initialized());
    EXPECT_FALSE(get_texture_cache_statistics(&statistics));
    EXPECT_EQ(shader_program_count(), 0);
    EXPECT_EQ(fake.count("glDeleteProgram"), 2u);
    EXPECT_EQ(fake.count("glClear"), 2u);
    inifile_free();
}

} // namespace
} // namespace vesk
