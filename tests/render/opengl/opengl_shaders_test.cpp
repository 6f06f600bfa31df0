// opengl_shaders_test.cpp: the shader modes' flags, the GLSL lines written per mode, linking and its logs, and every
// program compiled and linked by Mesa under Xvfb.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/opengl/opengl_shaders.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "support/log_capture.h"
#include "support/opengl_display.h"
#include "support/opengl_fake.h"
#include "support/opengl_screen.h"

namespace vesk {
namespace {

using lines = std::vector<std::string>;

// A fake with the OpenGL 2.0 entry points in the table and shaders on.
class shader_building : public ::testing::Test {
protected:
    // The entry points must be in the table before anything is built, and the state flags before
    // build_shader uses them. Preferences and the fog switch are global, so they start from fixed
    // values here and are reset in TearDown.
    void SetUp() override
    {
        for (int index = 0; index < NUMBER_OF_OPENGL2_ENTRY_POINTS; ++index)
            look_up_opengl2_entry_point(index, opengl2_entry_point_name(index));
        saved_prefs_ = gl_prefs;
        gl_prefs.UseShaders = true;
        gl_prefs.TextureLodBias = -0.5f;
        set_fog_can_be_enabled_opengl(false);
        initialize_shader_state_flags();
        // Each sampler's location equals its number, so a uniform call recorded as {3, 3} means
        // texture3 on unit 3.
        fake_.uniform_locations = {{"texture0", 0}, {"texture1", 1}, {"texture2", 2}, {"texture3", 3}};
    }
    void TearDown() override
    {
        // The programs are deleted while fake_ still exists to take the calls; it is destroyed
        // only after TearDown.
        dispose_shaders_opengl();
        set_fog_can_be_enabled_opengl(false);
        gl_prefs = saved_prefs_;
    }
    // The vertex and fragment source of the last build.
    lines source(GLenum type)
    {
        // Walks the calls backwards and takes the newest source whose shader was created with the
        // wanted type, so after several builds it is the latest one that is checked. The result is
        // empty when there is no such shader.
        for (auto it = fake_.calls.rbegin(); it != fake_.calls.rend(); ++it)
            if (it->name == "glShaderSource" && fake_.shader_types[GLuint(it->arguments[0])] == type)
                return fake_.shader_sources[GLuint(it->arguments[0])];
        return {};
    }
    // Compares a whole piece of source, including its newline if it has one; mentions looks for a
    // part of the text instead.
    bool has_line(const lines &source, const std::string &line)
    {
        for (const std::string &text : source)
            if (text == line) return true;
        return false;
    }
    bool mentions(const lines &source, const std::string &part)
    {
        for (const std::string &text : source)
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

    test::opengl_fake fake_;
    opengl_preferences saved_prefs_;
};

TEST_F(shader_building, state_flags_follow_units_world_scale_and_tinting)
{
    // Indexed by mode. A new mode needs its value at the same position: with too few values the
    // array is silently filled up with zeros.
    const uint32_t expected[NUMBER_OF_SHADER_MODES] = {0x00, 0x13, 0x00, 0x01, 0x31, 0x31, 0x10, 0x11, 0x13, 0x17,
        0x1F};
    for (int mode = 0; mode < NUMBER_OF_SHADER_MODES; ++mode)
        EXPECT_EQ(shaders[mode].state_flags, expected[mode]) << "mode " << mode;
}

TEST_F(shader_building, the_depth_mode_writes_transparent_black_and_passes_no_colour)
{
    build_shader(&shaders[_shader_depth]);
    EXPECT_EQ(source(GL_FRAGMENT_SHADER), (lines{"void main() {\n", "gl_FragColor = vec4(0, 0, 0, 0);\n", "}"}));
    lines vertex = source(GL_VERTEX_SHADER);
    // Vertex positions arrive as integers and are scaled by 1/512, so 1024 becomes 2.0. The depth
    // is not taken from the projected position: the projected z at pos.w is scaled by pos.z/pos.w.
    EXPECT_EQ(vertex,
        (lines{"void main() {\n", "vec4 pos = gl_Vertex*0.001953125;\n",
            "gl_Position = gl_ProjectionMatrix * vec4(pos.xyz, 1.0);\n",
            "gl_Position.z = (gl_ProjectionMatrix * vec4(0, 0, pos.w, 1.0)).z*pos.z/pos.w;", "}"}));
    // A program is made current to set its samplers, and this mode has none.
    EXPECT_EQ(fake_.count("glUseProgram"), 0u) << "no texture: the program is not made current";
}

TEST_F(shader_building, mesh_detail_layers_are_weighted_by_the_vertex_colour)
{
    build_shader(&shaders[_shader_mesh_1]);
    lines fragment = source(GL_FRAGMENT_SHADER);
    // The detail texel is spread from 0..1 to -1..1 and weighted by red around 1.0. A texel of
    // 0.75 gives 0.5, and with red at 0.5 the colour is multiplied by 1.25; with red at 0 it is
    // unchanged.
    EXPECT_EQ(fragment,
        (lines{"uniform sampler2D texture0;\n", "uniform sampler2D texture1;\n", "void main() {\n",
            "vec4 color = texture2D(texture0, gl_TexCoord[0].st);\n",
            "vec4 d1 = 2.0*texture2D(texture1, gl_TexCoord[1].pq) - 1.0;\n", "vec4 detail = 1.0 + ",
            "d1 * gl_Color.r;\n", "color *= detail;\n", "gl_FragColor = color;\n", "}"}));
    EXPECT_TRUE(has_line(source(GL_VERTEX_SHADER), "gl_TexCoord[1] = gl_TextureMatrix[0][1] * gl_MultiTexCoord0;\n"));
    EXPECT_TRUE(has_line(source(GL_VERTEX_SHADER), "gl_FrontColor = gl_Color;\n"));

    // With three layers the weighted terms form one sum, so the first two pieces end in a plus
    // sign and only the last closes the statement.
    build_shader(&shaders[_shader_mesh_3]);
    fragment = source(GL_FRAGMENT_SHADER);
    EXPECT_TRUE(has_line(fragment, "d1 * gl_Color.r + "));
    EXPECT_TRUE(has_line(fragment, "d2 * gl_Color.g + "));
    EXPECT_TRUE(has_line(fragment, "d3 * gl_Color.b;\n"));
    // Each sampler is bound to its own unit.
    std::vector<std::vector<int64_t>> uniforms;
    for (const test::gl_call *call : fake_.calls_named("glUniform1i")) uniforms.push_back(call->arguments);
    // Counts both builds: two samplers for the first mode and four for the second.
    EXPECT_EQ(uniforms.size(), 6u);
    EXPECT_EQ(uniforms.back(), (std::vector<int64_t>{3, 3}));
}

TEST_F(shader_building, the_sprite_mode_samples_with_the_configured_bias_and_binds_the_tint_attribute)
{
    // The bias is written into the shader text with two decimals, so it has to be set before the
    // build, and a later change needs a new build. This is why -0.5 appears as -0.50 further down.
    gl_prefs.TextureLodBias = 0.25f;
    build_shader(&shaders[_shader_sprite]);
    lines fragment = source(GL_FRAGMENT_SHADER);
    EXPECT_TRUE(has_line(fragment, "vec4 color = texture2D(texture0, gl_TexCoord[0].st, 0.25);\n"));
    EXPECT_TRUE(has_line(fragment, "color *= tint_xyza.a;\n"));
    lines vertex = source(GL_VERTEX_SHADER);
    EXPECT_EQ(vertex.front(), "attribute vec4 in_tint_kpqr;\n");
    EXPECT_TRUE(has_line(vertex, "tint_kpqr = in_tint_kpqr;\n"));
    ASSERT_EQ(fake_.count("glBindAttribLocation"), 1u);
    const test::gl_call *bind = fake_.calls_named("glBindAttribLocation")[0];
    // The same index 6 is used for the tint bytes in bind_rendervert_arrays_opengl; the two have
    // to agree or the shader reads no tint.
    EXPECT_EQ(bind->arguments[1], 6);
    EXPECT_EQ(bind->text, "in_tint_kpqr");
    // The attribute is bound before the link.
    std::vector<std::string> names = fake_.names();
    // OpenGL applies an attribute binding only at the next link, so a later call would leave the
    // tint at an index chosen by the driver.
    EXPECT_LT(std::find(names.begin(), names.end(), "glBindAttribLocation") - names.begin(),
        std::find(names.begin(), names.end(), "glLinkProgram") - names.begin());

    gl_prefs.TextureLodBias = -0.5f;
    build_shader(&shaders[_shader_sprite]);
    EXPECT_TRUE(has_line(source(GL_FRAGMENT_SHADER), "vec4 color = texture2D(texture0, gl_TexCoord[0].st, -0.50);\n"));
}

TEST_F(shader_building, fog_lines_only_when_the_map_has_fog)
{
    build_shader(&shaders[_shader_world_texture]);
    EXPECT_FALSE(mentions(source(GL_FRAGMENT_SHADER), "fog"));
    // The fog lines are chosen while the source is written, so the switch only affects programs
    // built afterwards.
    set_fog_can_be_enabled_opengl(true);
    build_shader(&shaders[_shader_world_texture]);
    lines fragment = source(GL_FRAGMENT_SHADER);
    // At depth 0 the factor is exp(0) = 1 and mix returns the colour unchanged; with distance it
    // falls towards 0 and the fog colour takes over. The world texture mode multiplies the fog
    // colour by the fragment's alpha, while the mesh mode below uses it as it is.
    EXPECT_TRUE(has_line(fragment, "float fogFactor = exp(-gl_Fog.density * (gl_FragCoord.z / gl_FragCoord.w));\n"));
    EXPECT_TRUE(has_line(fragment, "color.rgb = mix(color.a*gl_Fog.color.rgb, color.rgb, fogFactor);\n"));
    build_shader(&shaders[_shader_mesh_0]);
    EXPECT_TRUE(has_line(source(GL_FRAGMENT_SHADER), "color.rgb = mix(gl_Fog.color.rgb, color.rgb, fogFactor);\n"));
    EXPECT_EQ(source(GL_FRAGMENT_SHADER).back(), "}");
}

TEST_F(shader_building, screen_and_world_modes_build_apart_and_the_caller_keeps_its_program)
{
    // False builds the two screen programs and true adds seven world programs to them, so the
    // count goes from 2 to 9. Building makes programs current to set their samplers, and the
    // program current before is restored with the last call.
    build_shaders_opengl(false);
    EXPECT_EQ(shader_program_count(), 2);
    EXPECT_NE(shaders[_shader_basic_color].program, 0u);
    EXPECT_NE(shaders[_shader_basic_texture].program, 0u);
    EXPECT_EQ(shaders[_shader_mesh_0].program, 0u);
    EXPECT_EQ(get_current_program_opengl(), 0u);
    build_shaders_opengl(true);
    EXPECT_EQ(shader_program_count(), 9);
    EXPECT_EQ(get_current_program_opengl(), 0u);
    EXPECT_EQ(fake_.calls.back().name, "glUseProgram");
    EXPECT_EQ(fake_.calls.back().arguments, (std::vector<int64_t>{0}));

    const shader_program *first = get_shader_program(0);
    // The names are copied first because disposing empties the records that first points to. They
    // then show that deletion starts with the program built first; each program takes its two
    // shaders with it, hence 9 and 18.
    uint32_t program = first->program, vertex = first->vertex_shader;
    dispose_shaders_opengl();
    EXPECT_EQ(shader_program_count(), 0);
    EXPECT_EQ(shaders[_shader_basic_color].program, 0u);
    EXPECT_EQ(fake_.count("glDeleteProgram"), 9u);
    EXPECT_EQ(fake_.count("glDeleteShader"), 18u);
    EXPECT_EQ(fake_.calls_named("glDeleteProgram")[0]->arguments[0], program);
    EXPECT_EQ(fake_.calls_named("glDeleteShader")[0]->arguments[0], vertex);
}

TEST_F(shader_building, a_failed_link_logs_the_three_logs_and_keeps_the_program)
{
    // The fake gives the same shader log for both shaders, so the vertex and fragment messages
    // carry equal text. A failed link is not fatal: the mode keeps its program name.
    fake_.link_status = GL_FALSE;
    fake_.program_log = "error: link";
    fake_.shader_log = "0:1: syntax";
    test::log_capture log;
    build_shader(&shaders[_shader_basic_color]);
    EXPECT_TRUE(log.contains("program log:\nerror: link\n"));
    EXPECT_TRUE(log.contains("vertex shader log:\n0:1: syntax\n"));
    EXPECT_TRUE(log.contains("fragment shader log:\n0:1: syntax\n"));
    EXPECT_NE(shaders[_shader_basic_color].program, 0u);

    // The link still fails in this second build, but an empty log is left out together with its
    // heading.
    fake_.program_log = "";
    fake_.shader_log = "";
    test::log_capture quiet;
    build_shader(&shaders[_shader_basic_color]);
    EXPECT_FALSE(quiet.contains("log:"));
}

TEST_F(shader_building, more_builds_than_modes_are_refused)
{
    test::log_capture log;
    // The limit counts builds, not different modes, so building one mode over and over fills it.
    // The next build is refused with an assertion message that does not end the program, and the
    // count stays at the limit.
    for (int i = 0; i < NUMBER_OF_SHADER_MODES; ++i) build_shader(&shaders[_shader_basic_color]);
    EXPECT_FALSE(log.contains("program_count <= NUMBER_OF_SHADER_MODES"));
    build_shader(&shaders[_shader_basic_color]);
    EXPECT_TRUE(log.contains("assert: program_count <= NUMBER_OF_SHADER_MODES\n"));
    EXPECT_EQ(shader_program_count(), NUMBER_OF_SHADER_MODES);
}

TEST_F(shader_building, vertex_arrays_share_the_40_byte_stride)
{
    std::vector<rendervert_t> vertices(4);
    // With the base set, the fake records pointers as offsets from the first vertex: position at
    // 0, texture coordinates at 16, tint at 32 and colour at 36, all within 40 bytes.
    fake_.pointer_base = vertices.data();
    bind_rendervert_arrays_opengl(vertices.data(), true, false);
    EXPECT_EQ(fake_.calls_named("glVertexPointer")[0]->arguments, (std::vector<int64_t>{4, GL_INT, 40, 0}));
    EXPECT_EQ(fake_.calls_named("glColorPointer")[0]->arguments, (std::vector<int64_t>{4, GL_UNSIGNED_BYTE, 40, 36}));
    EXPECT_EQ(fake_.calls_named("glTexCoordPointer")[0]->arguments, (std::vector<int64_t>{4, GL_FLOAT, 40, 16}));
    EXPECT_EQ(fake_.calls_named("glVertexAttribPointer")[0]->arguments,
        (std::vector<int64_t>{6, 4, GL_UNSIGNED_BYTE, GL_TRUE, 40, 32}));

    fake_.calls.clear();
    // Here the 16 bytes of texture coordinates are read as two pairs, at 16 and 24, instead of one
    // group of four floats. The position drops to three components and the tint attribute is not
    // bound.
    bind_rendervert_arrays_opengl(vertices.data(), false, true);
    EXPECT_EQ(fake_.calls_named("glVertexPointer")[0]->arguments, (std::vector<int64_t>{3, GL_INT, 40, 0}));
    std::vector<std::vector<int64_t>> coordinates;
    for (const test::gl_call *call : fake_.calls_named("glTexCoordPointer")) coordinates.push_back(call->arguments);
    EXPECT_EQ(coordinates, (std::vector<std::vector<int64_t>>{{2, GL_FLOAT, 40, 16}, {2, GL_FLOAT, 40, 24}}));
    EXPECT_EQ(fake_.count("glVertexAttribPointer"), 0u);
}

TEST(opengl_display, every_program_compiles_and_links_on_mesa)
{
    // Runs the disabled test below through its suite name; an ordinary run skips it because of the
    // DISABLED_ prefix.
    EXPECT_OPENGL_DISPLAY_TESTS_PASS("opengl_display_child.DISABLED_*");
}

TEST(opengl_display_child, DISABLED_nine_programs_link_with_empty_logs)
{
    // The order matters: the device query needs the window's context, the screen needs the device
    // record, and the set-up must have filled the entry points before anything is built.
    ASSERT_TRUE(test::open_opengl_test_window(64, 64));
    device_info_opengl opengl;
    ASSERT_TRUE(get_opengl_device_info(&opengl));
    ASSERT_TRUE(opengl.opengl2_device) << opengl.name;
    test::opengl_test_screen screen(opengl, 64);
    ASSERT_TRUE(SetupOpenGLContext());
    ASSERT_TRUE(gl_prefs.UseShaders);
    initialize_shader_state_flags();
    build_shaders_opengl(false);
    // Fog is switched on before the world programs are built so that their fog lines are compiled
    // by the real driver too.
    set_fog_can_be_enabled_opengl(true);
    build_shaders_opengl(true);
    ASSERT_EQ(shader_program_count(), 9);
    for (int index = 0; index < shader_program_count(); ++index) {
        const shader_program *program = get_shader_program(index);
        // Starts as a failure, so a query that writes nothing cannot pass for a successful link.
        GLint status = GL_FALSE;
        gl.glGetProgramiv(program->program, GL_LINK_STATUS, &status);
        EXPECT_EQ(status, GL_TRUE) << "program " << index;
        char log[2048] = "";
        gl.glGetProgramInfoLog(program->program, sizeof(log), nullptr, log);
        EXPECT_STREQ(log, "") << "program " << index;
        for (uint32_t shader : {program->vertex_shader, program->fragment_shader}) {
            // The buffer is shared by the program and its two shaders; emptying it keeps an
            // earlier log from being taken for this shader's.
            log[0] = 0;
            gl.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            EXPECT_STREQ(log, "") << "program " << index << " shader " << shader;
        }
    }
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    // The programs have to be deleted while the window's context is still open.
    dispose_shaders_opengl();
    test::close_opengl_test_window();
}

} // namespace
} // namespace vesk
