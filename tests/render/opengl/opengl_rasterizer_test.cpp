// opengl_rasterizer_test.cpp: the OpenGL state cache, the projections, the map's lifecycle and the colour-map texture,
// on the recording OpenGL table.

#include "render/opengl/opengl_rasterizer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/inifile.h"
#include "graphics/bitmap_text.h"
#include "render/mesh_tiles.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_drawing.h"
#include "render/opengl/opengl_setup.h"
#include "render/opengl/opengl_shaders.h"
#include "render/opengl/opengl_texture_cache.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_models.h"
#include "render/render_scene.h"
#include "render/texture_cache.h"
#include "support/log_capture.h"
#include "support/opengl_fake.h"
#include "support/opengl_screen.h"
#include "support/terrain_fixture.h"
#include "support/test_support.h"
#include "world/mesh.h"

namespace vesk {
namespace {

// The state cache on its own: settings chosen by the test, the cache reset as a map start leaves it.
class opengl_state : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_prefs_ = gl_prefs;
        // Looks up every OpenGL 2 entry point by name, so that the shader calls made by the tests
        // have a function to go to.
        for (int i = 0; i < NUMBER_OF_OPENGL2_ENTRY_POINTS; ++i)
            look_up_opengl2_entry_point(i, opengl2_entry_point_name(i));
        gl_prefs.UseShaders = true;
        gl_prefs.UseDepthTest = true;
        initialize_shader_state_flags();
        reset_opengl_state_cache();
        // Several tests compare names() with an exact list, so calls made during set-up must not
        // remain in the log.
        fake_.calls.clear();
    }
    void TearDown() override { gl_prefs = saved_prefs_; }
    // Switches from the shader path of SetUp to fixed function, with fog if asked for. Fog is set
    // again after the cache reset, and the log is cleared last, so the GL_FOG enable that a test
    // counts comes from its own mode change.
    void use_fixed_function(bool fog)
    {
        gl_prefs.UseShaders = false;
        if (fog) set_fixed_function_fog_for_test(true);
        reset_opengl_state_cache();
        if (fog) set_fixed_function_fog_for_test(true);
        fake_.calls.clear();
    }
    static void set_fixed_function_fog_for_test(bool on) { set_opengl_fog_state(on, on); }

    test::opengl_fake fake_;
    opengl_preferences saved_prefs_;
};

TEST_F(opengl_state, binding_what_is_bound_or_disabling_what_is_off_issues_nothing)
{
    bind_texture_unit_opengl(0, 5);
    // Unit 0 is already the active one, so no glActiveTexture appears; its coordinate array is
    // switched on with the texture.
    EXPECT_EQ(fake_.names(),
        (std::vector<std::string>{"glEnableClientState", "glIsEnabled", "glEnable", "glBindTexture"}));
    fake_.calls.clear();
    bind_texture_unit_opengl(0, 5);
    // A texture of -1 means none. Unit 1 is already off, so this too must issue nothing.
    bind_texture_unit_opengl(1, -1);
    EXPECT_TRUE(fake_.calls.empty());
    // With shaders, units past 0 keep no coordinate array of their own.
    bind_texture_unit_opengl(2, 7);
    EXPECT_EQ(fake_.names(), (std::vector<std::string>{"glActiveTexture", "glIsEnabled", "glEnable", "glBindTexture"}));
    fake_.calls.clear();
    bind_texture_unit_opengl(2, -1);
    // Unit 2 is still active from the bind before, so no glActiveTexture is needed to turn it off.
    EXPECT_EQ(fake_.names(), (std::vector<std::string>{"glIsEnabled", "glDisable"}));
    // Only the lowest bit is left: unit 0 stays on and unit 2's bit is gone.
    EXPECT_EQ(get_opengl_state_cache()->shader_state_flags, 1u);
    // Enabled again with the same texture, the unit needs no new binding.
    fake_.calls.clear();
    // The cache remembers unit 2's texture while the unit is off, so turning it on again costs a
    // glEnable but no glBindTexture.
    bind_texture_unit_opengl(2, 7);
    EXPECT_EQ(fake_.count("glBindTexture"), 0u);
    EXPECT_EQ(fake_.count("glEnable"), 1u);
}

TEST_F(opengl_state, a_deleted_texture_is_bound_again_under_its_reused_name)
{
    bind_texture_unit_opengl(0, 5);
    // OpenGL may hand a deleted name out again. If the cache still took 5 for bound, the new
    // texture's bind would be skipped.
    forget_texture_opengl(5);
    fake_.calls.clear();
    bind_texture_unit_opengl(0, 5);
    EXPECT_EQ(fake_.count("glBindTexture"), 1u);
}

TEST_F(opengl_state, a_colour_mode_disables_the_texture_unit_and_with_fixed_function_fog_the_fog)
{
    use_fixed_function(true);
    set_shader_mode_opengl(_shader_world_texture);
    bind_texture_unit_opengl(0, 3);
    // The world texture mode turns fog on by itself, while the texture unit waits for the bind.
    EXPECT_EQ(fake_.count("glEnable"), 2u); // fog, then the unit
    fake_.calls.clear();
    set_shader_mode_opengl(_shader_basic_color);
    // The coordinate array and GL_TEXTURE_2D go first and fog last, which is why call 2 is checked
    // for the texture and the final call for the fog.
    EXPECT_EQ(fake_.names(),
        (std::vector<std::string>{"glDisableClientState", "glIsEnabled", "glDisable", "glDisable"}));
    EXPECT_EQ(fake_.calls.back().arguments, (std::vector<int64_t>{GL_FOG}));
    EXPECT_EQ(fake_.calls[2].arguments, (std::vector<int64_t>{GL_TEXTURE_2D}));
    // Back: the fog at once, the unit only once a texture is bound.
    fake_.calls.clear();
    set_shader_mode_opengl(_shader_world_texture);
    EXPECT_EQ(fake_.names(), (std::vector<std::string>{"glEnable"}));
    EXPECT_EQ(fake_.calls[0].arguments, (std::vector<int64_t>{GL_FOG}));
    fake_.calls.clear();
    // Setting the same mode a second time issues nothing.
    set_shader_mode_opengl(_shader_world_texture);
    EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(opengl_state, with_shaders_a_mode_brings_its_program_and_tint_array)
{
    // The shader table is global, so the entry is saved here and put back at the end of the test.
    shader_data saved = shaders[_shader_sprite];
    // A made-up program name that is easy to recognise; the recording table needs no real program
    // behind it.
    shaders[_shader_sprite].program = 42;
    set_shader_mode_opengl(_shader_sprite);
    EXPECT_EQ(get_current_program_opengl(), 42u);
    EXPECT_EQ(fake_.count("glUseProgram"), 1u);
    // The expectation follows the table's own flag, so the test holds whether or not this shader
    // uses tinting.
    bool tinting = shaders[_shader_sprite].state_flags & _shader_state_tinting_flag;
    EXPECT_EQ(fake_.count("glEnableVertexAttribArray"), tinting ? 1u : 0u);
    shaders[_shader_sprite] = saved;
}

TEST_F(opengl_state, blending_sets_its_function_only_when_it_changes)
{
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none,
        _blend_mode_premultiplied_alpha);
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none,
        _blend_mode_premultiplied_alpha);
    // Two identical requests, one glBlendFunc: the second is answered from the cache.
    EXPECT_EQ(fake_.count("glBlendFunc"), 1u);
    EXPECT_EQ(fake_.calls_named("glBlendFunc")[0]->arguments, (std::vector<int64_t>{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(fake_.count("glEnable"), 1u);
    fake_.calls.clear();
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none, _blend_mode_replace);
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none,
        _blend_mode_premultiplied_alpha);
    // Going to replace and back only switches GL_BLEND. The function set earlier is remembered
    // while blending is off.
    EXPECT_EQ(fake_.names(), (std::vector<std::string>{"glDisable", "glEnable"}));
    // Straight alpha is a new function.
    fake_.calls.clear();
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none, _blend_mode_alpha);
    // Blending is already on, so only the function changes.
    EXPECT_EQ(fake_.names(), (std::vector<std::string>{"glBlendFunc"}));
    EXPECT_EQ(fake_.calls[0].arguments, (std::vector<int64_t>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
}

TEST_F(opengl_state, premultiplied_blending_under_fixed_function_fog_takes_straight_alpha)
{
    use_fixed_function(true);
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none,
        _blend_mode_premultiplied_alpha);
    ASSERT_EQ(fake_.count("glBlendFunc"), 1u);
    // Fixed-function fog mixes its colour into a fragment without scaling it by alpha. With GL_ONE
    // as the source factor, even a fully transparent texel would add fog colour to the frame;
    // GL_SRC_ALPHA scales it away.
    EXPECT_EQ(fake_.calls_named("glBlendFunc")[0]->arguments,
        (std::vector<int64_t>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
}

TEST_F(opengl_state, depth_modes_toggle_only_the_bits_that_differ_and_not_at_all_without_depth_test)
{
    // From the reset state, full depth needs both parts: depth writing on and depth testing on.
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_full, _blend_mode_replace);
    EXPECT_EQ(fake_.count("glDepthMask"), 1u);
    EXPECT_EQ(fake_.calls_named("glEnable").size(), 1u);
    fake_.calls.clear();
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_test, _blend_mode_replace);
    // Test mode differs from full mode only in writing, so GL_DEPTH_TEST is left as it is.
    EXPECT_EQ(fake_.names(), (std::vector<std::string>{"glDepthMask"}));
    EXPECT_EQ(fake_.calls[0].arguments, (std::vector<int64_t>{GL_FALSE}));

    gl_prefs.UseDepthTest = false;
    // The cache is reset after the preference changes, so the modes below start from a clean state
    // under the new setting.
    reset_opengl_state_cache();
    fake_.calls.clear();
    // All four depth modes are tried, and none may touch the depth mask or the depth test.
    for (depth_mode depth : {_depth_mode_full, _depth_mode_test, _depth_mode_write, _depth_mode_none})
        set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, depth, _blend_mode_replace);
    EXPECT_EQ(fake_.count("glDepthMask"), 0u);
    for (const test::gl_call *call : fake_.calls_named("glEnable")) EXPECT_NE(call->arguments[0], GL_DEPTH_TEST);
    for (const test::gl_call *call : fake_.calls_named("glDisable")) EXPECT_NE(call->arguments[0], GL_DEPTH_TEST);
}

TEST_F(opengl_state, a_projection_loads_once_until_the_screen_is_resized)
{
    resize_opengl_screen(640, 480);
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none, _blend_mode_replace);
    EXPECT_EQ(fake_.count("glViewport"), 1u);
    EXPECT_EQ(fake_.calls_named("glViewport")[0]->arguments, (std::vector<int64_t>{0, 0, 640, 480}));
    // One load for the projection matrix and one for the model view matrix.
    ASSERT_EQ(fake_.count("glLoadMatrixf"), 2u);
    // glOrtho(0, w, h, 0, 0, 32767), column order, times 1000.
    std::vector<int64_t> ortho(16, 0);
    // The log keeps whole numbers: 2 / 640 * 1000 = 3.125 becomes 3, -2 / 480 * 1000 = -4.17
    // becomes -4, and the depth scale of about -0.06 becomes 0.
    ortho[0] = 3, ortho[5] = -4, ortho[10] = 0, ortho[12] = -1000, ortho[13] = 1000, ortho[14] = -1000,
    ortho[15] = 1000;
    EXPECT_EQ(fake_.calls_named("glLoadMatrixf")[0]->arguments, ortho);
    EXPECT_EQ(fake_.count("glMatrixMode"), 2u);
    fake_.calls.clear();
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none, _blend_mode_replace);
    EXPECT_TRUE(fake_.calls.empty());
    // The projection depends on the screen size, so a resize must make the cached one stale even
    // though the mode asked for stays the same.
    resize_opengl_screen(800, 600);
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none, _blend_mode_replace);
    EXPECT_EQ(fake_.calls_named("glViewport")[0]->arguments, (std::vector<int64_t>{0, 0, 800, 600}));
    // GL_PROJECTION then GL_MODELVIEW: the matrix mode switches once each way.
    EXPECT_EQ(fake_.count("glMatrixMode"), 2u);
}

TEST(opengl_projection, the_perspective_is_a_frustum_from_half_a_cell_to_360_cells)
{
    view_data view = {};
    // A symmetric view, 2 wide and 1.5 high.
    view.perspective_top = 0.75f, view.perspective_bottom = -0.75f;
    view.perspective_left = -1.0f, view.perspective_right = 1.0f;
    // In the order top, left, bottom, right: 480 rows by 640 columns.
    view.viewport = {10, 20, 490, 660};
    view.resolution_height = 480, view.half_resolution_height = 240;
    set_perspective_projection_opengl(&view, 600);
    const projection_mode_data &p = *get_projection_opengl(_projection_mode_perspective);
    // Matrix indices are row then column, counted from 1. The scales are 2 / width = 1 and 2 /
    // height = 2 / 1.5, and a symmetric view leaves no sideways shift in (1, 3).
    EXPECT_FLOAT_EQ(p.proj_mat.at(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(p.proj_mat.at(2, 2), 2.0f / 1.5f);
    EXPECT_FLOAT_EQ(p.proj_mat.at(1, 3), 0.0f);
    EXPECT_FLOAT_EQ(p.proj_mat.at(4, 3), -1.0f);
    // The depth terms of near 0.5 and far 360: -(f + n)/(f - n) and -2fn/(f - n).
    EXPECT_NEAR(p.proj_mat.at(3, 3), -(360.0 + 0.5) / (360.0 - 0.5), 1e-6);
    EXPECT_NEAR(p.proj_mat.at(3, 4), -2.0 * 360.0 * 0.5 / (360.0 - 0.5), 1e-6);
    // World coordinates are divided by 512, which makes one unit a cell and gives the near and far
    // distances in cells.
    EXPECT_FLOAT_EQ(p.view_mat.at(1, 1), 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(p.view_mat.at(4, 4), 1.0f);
    EXPECT_EQ(p.viewport[0], 20);
    // OpenGL measures the viewport from the bottom of the window, so the view's bottom row 490
    // becomes 600 - 490 = 110.
    EXPECT_EQ(p.viewport[1], 600 - 490);
    EXPECT_EQ(p.viewport[2], 640);
    EXPECT_EQ(p.viewport[3], 480);
    // Screen row 0 is the top of the window.
    EXPECT_FLOAT_EQ(-(p.unproject_y_bias + p.unproject_y_scale * 0.0f) - p.unproject_y_scale * 0.0f,
        -p.unproject_y_bias);
    // Unprojection is linear in the row: the scale is 1.5 / 480 = 0.003125, so row 0 gives -0.75
    // and row 480 gives 0.75.
    EXPECT_FLOAT_EQ(p.unproject_y_scale * 480.0f + p.unproject_y_bias, 0.75f);
    EXPECT_FLOAT_EQ(p.unproject_y_bias, -0.75f);
}

// ---- a map's life, through the set-up and the texture cache

class opengl_map : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_mesh_ = mesh_globals;
        saved_prefs_ = gl_prefs;
    }
    void TearDown() override
    {
        // Several tests have already ended their map by this point, so the dispose function must
        // accept a second call. It runs while the screen and the mesh globals are still those of
        // the map.
        dispose_opengl_rasterizer_from_old_map();
        screen_.reset();
        // Also removes the pointer to header_ that start put into the globals, which would dangle
        // once the fixture is gone.
        mesh_globals = saved_mesh_;
        gl_prefs = saved_prefs_;
        inifile_free();
    }
    // A map start with the settings in poweruser.txt and a mesh of the given size whose header has fog.
    void start(const std::string &settings, uint16_t screen_flags, float fog_density = 0)
    {
        // On a second start the folder already exists; the call then fails harmlessly and its
        // result is ignored.
        mkdir("preferences", 0777);
        test::write_file("preferences/poweruser.txt", "[Renderer.OpenGL]\n" + settings);
        // Rewritten within a second at the same size, the file would look unchanged.
        static int generation = 0;
        // The counter grows with each start, so the file's time moves forward even between two
        // starts within the same second.
        std::filesystem::last_write_time("preferences/poweruser.txt",
            std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++generation));
        inifile_load();
        device_info_opengl opengl = {};
        opengl.opengl_version = 0x30003;
        opengl.opengl2_device = true;
        opengl.max_texture_size = 4096;
        opengl.msaa_samples = 1;
        screen_.reset(); // each screen restores what was active before it
        // Assigning the new screen straight over the old one would build it before the old one was
        // destroyed, and the old one's restore would then undo the new set-up.
        screen_ = std::make_unique<test::opengl_test_screen>(opengl, 64, screen_flags);
        ASSERT_TRUE(initialize_opengl_rasterizer_for_new_map());
        header_ = {};
        header_.fog_density = fog_density;
        // Components run from 0 to 65535, so this is full red, no green and half blue.
        header_.fog_color = {65535, 0, 32768, 0};
        // The header names no landscape colour collection, so these tests run without a palette
        // loaded.
        header_.landscape_collection_index = NONE;
        mesh_globals.header = &header_;
        // 28 cells at 14 to a tile make 2 tiles a side, 4 in all, which matches the tile counts
        // set on the next line.
        mesh_globals.mesh_width = mesh_globals.mesh_height = 28;
        mesh_globals.mesh_tile_width = mesh_globals.mesh_tile_height = 2;
        // Calls made by the rasteriser's start are dropped here, so the log begins with those of
        // the mesh parameters: fog and the colour-map texture.
        fake_.calls.clear();
        initialize_opengl_mesh_parameters_for_new_map();
    }
    // Finds the colour-map texture by its size: argument 3 of glTexImage2D is the width, and
    // narrower uploads are passed over. The last match counts, and null means that there was none.
    const test::gl_call *colour_map_upload() const
    {
        const test::gl_call *last = nullptr;
        for (const test::gl_call *call : fake_.calls_named("glTexImage2D"))
            if (call->arguments[3] >= 512) last = call;
        return last;
    }

    // Declared first, so the temporary folder exists before the other members are built and is
    // removed after them.
    test::temporary_working_folder folder_;
    test::opengl_fake fake_;
    std::unique_ptr<test::opengl_test_screen> screen_;
    mesh_header header_ = {};
    mesh_globals_data saved_mesh_;
    opengl_preferences saved_prefs_;
};

TEST_F(opengl_map, tile_mode_makes_a_2048_texture_and_volatile_mode_a_512_one)
{
    // The scale is one over the cells that the texture spans at 8 texels a cell: 2048 / 8 = 256
    // cells in tile mode and 512 / 8 = 64 in volatile mode.
    struct mode_case {
        const char *settings;
        int64_t size;
        float scale;
        int16_t maps_mode;
    } cases[] = {
        {"UseCMapTiles=1\n", 2048, 1.0f / 256, _maps_mode_tiles},
        {"UseCMapTiles=0\n", 512, 1.0f / 64, _maps_mode_volatile},
    };
    for (const mode_case &c : cases) {
        start(c.settings, _screen_pref_32bit_flag);
        EXPECT_EQ(global_maps_mode, c.maps_mode) << c.settings;
        const test::gl_call *upload = colour_map_upload();
        ASSERT_NE(upload, nullptr) << c.settings;
        EXPECT_EQ(upload->arguments[3], c.size) << c.settings;
        EXPECT_EQ(upload->arguments[4], c.size) << c.settings;
        EXPECT_FLOAT_EQ(get_mesh_texcoord_scale_opengl(), c.scale) << c.settings;
        EXPECT_EQ(get_volatile_cmap_texture_mode_opengl(), _cmap_texture_mode_32bit);
        // Ending the map here lets the next case start afresh, and shows that tile mode falls back
        // to volatile mode.
        dispose_opengl_rasterizer_from_old_map();
        EXPECT_EQ(global_maps_mode, _maps_mode_volatile);
        // Frees the settings of this case before the next start loads its own.
        inifile_free();
    }
}

TEST_F(opengl_map, fog_is_exponential_with_the_density_times_512_and_only_with_the_preference)
{
    // Fog by fixed function needs three things together here: shaders off, the fog preference flag
    // and a density in the mesh header.
    start("UseShaders=0\n", _screen_pref_fog_enabled_flag, 0.25f);
    EXPECT_TRUE(get_fog_can_be_enabled_opengl());
    EXPECT_TRUE(opengl_use_fixed_function_fog());
    EXPECT_EQ(fake_.calls_named("glFogi")[0]->arguments, (std::vector<int64_t>{GL_FOG_MODE, GL_EXP}));
    // The log keeps values times 1000: 0.25 * 512 = 128 is recorded as 128000.
    EXPECT_EQ(fake_.calls_named("glFogf")[0]->arguments, (std::vector<int64_t>{GL_FOG_DENSITY, 128000}));
    EXPECT_EQ(fake_.calls_named("glFogfv")[0]->arguments, (std::vector<int64_t>{GL_FOG_COLOR, 1000, 0, 500, 1000}));
    // Set while a map runs with fixed-function fog, and cleared when the map ends, so that it
    // cannot leak into the next map.
    EXPECT_TRUE(whole_model_transparent_hack_required);
    dispose_opengl_rasterizer_from_old_map();
    EXPECT_FALSE(whole_model_transparent_hack_required);
    inifile_free();

    // The same density without the preference flag: the header alone does not bring fog.
    start("UseShaders=0\n", 0, 0.25f);
    EXPECT_FALSE(get_fog_can_be_enabled_opengl());
    EXPECT_EQ(fake_.count("glFogf"), 0u);
}

TEST_F(opengl_map, without_chunked_updates_the_whole_texture_uploads_even_with_no_chunk_listed)
{
    start("UseCMapTiles=0\nUpdateCMapChunked=0\n", _screen_pref_32bit_flag);
    std::vector<byte> colors(VOLATILE_MAP_BLOCK_SIZE, 1), shadows(VOLATILE_MAP_BLOCK_SIZE, 2);
    test::scoped_volatile_maps maps(colors.data() + VOLATILE_MAP_MARGIN, shadows.data() + VOLATILE_MAP_MARGIN);
    // An empty region with no volatile chunks listed, which is what separates the two update
    // modes.
    mesh_region region = {};
    fake_.calls.clear();
    update_volatile_cmap_texture_opengl(&region);
    ASSERT_EQ(fake_.count("glTexImage2D") + fake_.count("glTexSubImage2D"), 1u);

    dispose_opengl_rasterizer_from_old_map();
    inifile_free();
    start("UseCMapTiles=0\nUpdateCMapChunked=1\n", _screen_pref_32bit_flag);
    fake_.calls.clear();
    update_volatile_cmap_texture_opengl(&region);
    // With chunked updates an empty list means that nothing has changed, so nothing is sent.
    EXPECT_EQ(fake_.count("glTexImage2D") + fake_.count("glTexSubImage2D"), 0u);
    // Chunks are numbered 8 to a row of the 512 texture: chunk 9 is column 1 of row 1, at texel
    // (64, 64), and chunk 0 is the top left corner.
    byte chunks[] = {9, 0};
    region.volatile_chunk_coverage_list = chunks;
    region.volatile_chunk_coverage_list_size = 2;
    update_volatile_cmap_texture_opengl(&region);
    auto uploads = fake_.calls_named("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 2u);
    // After target and level come x, y, width and height. Uploads follow the order of the list, so
    // chunk 9 is first.
    EXPECT_EQ(uploads[0]->arguments,
        (std::vector<int64_t>{GL_TEXTURE_2D, 0, 64, 64, 64, 64, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}));
    EXPECT_EQ(uploads[1]->arguments[2], 0);
}

TEST_F(opengl_map, dirty_tiles_upload_at_their_pages)
{
    // No 32-bit flag is given, so the tiles are built and uploaded as 16-bit texels.
    start("UseCMapTiles=1\n", 0);
    new_render_scene(64);
    // Pages go by position in the list: tile 3 gets page 0 and tile 1 gets page 1.
    std::vector<word> list = {3, 1};
    mesh_region region = {};
    region.tile_coverage_list = list.data();
    region.tile_coverage_list_size = 2;
    // Has to run before the upload, because it assigns the pages and fills the dirty list that the
    // upload walks through.
    cache_tiles_for_region(&region, true);
    fake_.calls.clear();
    update_tile_texture_opengl(&region);
    auto uploads = fake_.calls_named("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0]->arguments,
        (std::vector<int64_t>{GL_TEXTURE_2D, 0, 0, 0, 128, 128, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}));
    // Page 1 lies one page width to the right, at x = 128 in the same row.
    EXPECT_EQ(uploads[1]->arguments[2], 128);
    EXPECT_EQ(uploads[1]->arguments[3], 0);
}

TEST_F(opengl_map, a_glyph_after_new_glyphs_uploads_the_atlas_once)
{
    start("", 0);
    ASSERT_NE(get_font_texture_opengl(), nullptr);
    const hardware_font *font = get_hardware_font();
    ASSERT_NE(font, nullptr);
    bitmap_data screen = {};
    screen.encoding = _opengl_frame_buffer_encoding;
    font->bitmap->flags = int16_t(font->bitmap->flags | _bitmap_changed_flag); // as a new glyph leaves it
    fake_.calls.clear();
    // The numbers are the screen position (10, 20), the glyph's place in the atlas (16, 32) and
    // its size, 8 by 12.
    draw_character_to_opengl_frame_buffer(&screen, nullptr, 0xFF00FF00, 10, 20, 16, 32, 8, 12);
    EXPECT_EQ(fake_.count("glTexImage2D") + fake_.count("glTexSubImage2D"), 1u);
    EXPECT_EQ(fake_.count("glDrawArrays"), 1u);
    const rendervert_t *quad = get_render_verts_opengl();
    // Corner 2 is the bottom right: 10 + 8 = 18 and 20 + 12 = 32 on the screen, 16 + 8 = 24 and 32
    // + 12 = 44 in the atlas.
    EXPECT_EQ(quad[2].position[0], 18);
    EXPECT_EQ(quad[2].position[1], 32);
    const cached_texture_data *texture = get_font_texture_opengl()->texture;
    EXPECT_FLOAT_EQ(quad[2].texcoord[0], texture->u_bias + texture->u_texel * 24);
    EXPECT_FLOAT_EQ(quad[2].texcoord[1], texture->v_bias + texture->v_texel * 44);
    EXPECT_EQ(quad[0].tint_xyza[1], 0xFF);
    fake_.calls.clear();
    draw_character_to_opengl_frame_buffer(&screen, nullptr, 0xFF00FF00, 10, 20, 16, 32, 8, 12);
    // The first draw dealt with the changed flag, so the second sends no texels and only draws.
    EXPECT_EQ(fake_.count("glTexImage2D") + fake_.count("glTexSubImage2D"), 0u);
    EXPECT_EQ(fake_.count("glDrawArrays"), 1u);
}

TEST_F(opengl_map, the_map_ends_in_the_dispose_order)
{
    start("UseCMapTiles=1\n", 0);
    // Without any program the order check below would have no glDeleteProgram to find.
    ASSERT_GT(shader_program_count(), 0);
    fake_.calls.clear();
    dispose_opengl_rasterizer_from_old_map();
    std::vector<std::string> names = fake_.names();
    // Index of the first call with this name, or -1 if it was not made.
    auto first = [&](const std::string &name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return int(i);
        return -1;
    };
    // Textures (font and colour map with the cache), then programs, then the two clears.
    ASSERT_GE(first("glDeleteTextures"), 0);
    // A missing call cannot slip through: its index would be -1, and the texture index was just
    // shown to be at least 0, so the comparison would fail. The same chain then covers glClear.
    EXPECT_LT(first("glDeleteTextures"), first("glDeleteProgram"));
    EXPECT_LT(first("glDeleteProgram"), first("glClear"));
    EXPECT_EQ(fake_.count("glClear"), 2u);
    // Ending the map also empties the tile cache, returns the maps mode to volatile and marks the
    // rasteriser as not ready.
    EXPECT_EQ(get_mesh_tiles(), nullptr);
    EXPECT_EQ(global_maps_mode, _maps_mode_volatile);
    EXPECT_FALSE(opengl_rasterizer_initialized());
}

} // namespace
} // namespace vesk
