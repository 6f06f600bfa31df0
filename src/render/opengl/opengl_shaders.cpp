// opengl_shaders.cpp: the GLSL programs of the shader modes. No shader source is stored anywhere: each mode's bit
// fields say what its vertex and fragment shaders do, and the lines are written out when the map's rasteriser starts
// (screen-space modes) or once its fog is known (world modes, whose fragment shaders compile the fog in).

#include "render/opengl/opengl_shaders.h"

#include <cstdarg>
#include <cstring>

#include "foundation/errors.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"

namespace vesk {

// Writes GLSL source from a table of mode descriptions, compiles and links it, and keeps the
// programs for use and disposal. build_shaders_opengl picks the rows of one kind and hands each to
// build_shader, which fills a single shared line buffer through shader_append, compiles it, then
// refills it for the second shader. The linked name goes into a build-order list, which disposal
// walks, and into the mode's own row. bind_rendervert_arrays_opengl supplies the vertex layout the
// shaders read, so the two must change together.
static constexpr shader_data make_shader(uint32_t texture_count, uint32_t world_scale, uint32_t color,
    uint32_t vesk_depth, uint32_t tinting, uint32_t lod_bias)
{
    shader_data data = {};
    data.texture_count = texture_count;
    data.world_scale = world_scale;
    data.color = color;
    data.vesk_depth = vesk_depth;
    data.tinting = tinting;
    data.lod_bias = lod_bias;
    return data;
}

// Indexed by shader mode, so the rows must keep the order of the mode constants. The columns are
// texture count, world scale, colour, depth, tinting and LOD bias. A row that gets built may not
// join colour with tinting or with more than one texture, as build_shader asserts.
shader_data shaders[NUMBER_OF_SHADER_MODES] = {
    make_shader(0, 0, 0, 0, 0, 0), // _shader_none
    make_shader(2, 1, 1, 0, 0, 0), // _shader_fixed_multitexture
    make_shader(0, 0, 1, 0, 0, 0), // _shader_basic_color
    make_shader(1, 0, 1, 0, 0, 0), // _shader_basic_texture
    make_shader(1, 1, 0, 0, 1, 0), // _shader_world_texture
    make_shader(1, 1, 0, 1, 1, 1), // _shader_sprite
    make_shader(0, 1, 0, 1, 0, 0), // _shader_depth
    make_shader(1, 1, 0, 0, 0, 0), // _shader_mesh_0
    make_shader(2, 1, 0, 0, 0, 0), // _shader_mesh_1
    make_shader(3, 1, 0, 0, 0, 0), // _shader_mesh_2
    make_shader(4, 1, 0, 0, 0, 0), // _shader_mesh_3
};

// Must match the sampler names build_shader writes into the source. Four is the ceiling elsewhere
// too: the three detail layers use up the red, green and blue weights.
static const char *const texture_uniform_names[] = {"texture0", "texture1", "texture2", "texture3"};

static constexpr int INFO_LOG_SIZE = 2048;

// Programs stand in the order they were built, not by mode. The builder is scratch space shared by
// all shader sources, so only one can be under construction at a time.
struct opengl_shaders_globals_data {
    shader_program programs[NUMBER_OF_SHADER_MODES];
    int program_count;
    shader_builder builder;
};

static opengl_shaders_globals_data opengl_shaders_globals;

void initialize_shader_state_flags()
{
    for (shader_data &data : shaders) {
        // Sets one low bit for each texture the mode uses: three textures give (1 << 3) - 1 = 7,
        // and none gives 0.
        uint32_t flags = (1u << data.texture_count) - 1;
        if (data.world_scale) flags |= _shader_state_world_scale_flag;
        if (data.tinting) flags |= _shader_state_tinting_flag;
        data.state_flags = flags;
    }
}

// Each call takes one slot of the buffer, and a full buffer makes it return 0 without adding
// anything. OpenGL joins the slots with nothing between them, so a line break has to be part of
// the text. Text beyond SHADER_LINE_SIZE is cut.
int shader_append(const char *format, ...)
{
    shader_builder *builder = &opengl_shaders_globals.builder;
    if (!vesk_assert_true(builder->count < MAXIMUM_SHADER_LINES)) return 0;
    char *line = builder->strings[builder->count];
    builder->pointers[builder->count] = line;
    ++builder->count;
    va_list arguments;
    va_start(arguments, format);
    int result = vslprintf(line, SHADER_LINE_SIZE, format, arguments);
    va_end(arguments);
    return result;
}

static void begin_shader_source()
{
    // Only the count is reset; old text stays until overwritten. The previous source must
    // therefore have been compiled already, which is enough because glShaderSource copies the
    // strings.
    opengl_shaders_globals.builder.count = 0;
}

static GLuint compile_shader_source(GLenum type)
{
    shader_builder *builder = &opengl_shaders_globals.builder;
    GLuint shader = gl.glCreateShader(type);
    // A null length array tells OpenGL that each string ends at its terminator. Compile status is
    // not read here: a shader that failed to compile makes the link fail, and link_program_opengl
    // then prints its log.
    gl.glShaderSource(shader, builder->count, builder->pointers, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

static void log_info_log(const char *title, const char *log)
{
    if (*log) log_message(nullptr, 0, "%s:\n%s", title, log);
}

// The shader names are 64-bit so that -1 can mean "none" beside the whole range of 32-bit names. A
// failed link is reported through the log alone; nothing is returned to the caller.
void link_program_opengl(uint32_t program, int64_t vertex_shader, int64_t fragment_shader)
{
    gl.glLinkProgram(program);
    GLint status = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) return;

    char log[INFO_LOG_SIZE];
    // Emptied before each query so that a call which writes nothing leaves an empty string, which
    // log_info_log skips.
    log[0] = 0;
    gl.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    log_info_log("program log", log);
    if (vertex_shader != -1) {
        log[0] = 0;
        gl.glGetShaderInfoLog(GLuint(vertex_shader), sizeof(log), nullptr, log);
        log_info_log("vertex shader log", log);
    }
    if (fragment_shader != -1) {
        log[0] = 0;
        gl.glGetShaderInfoLog(GLuint(fragment_shader), sizeof(log), nullptr, log);
        log_info_log("fragment shader log", log);
    }
}

void build_shader(shader_data *data)
{
    int &program_count = opengl_shaders_globals.program_count;
    // The table has a row a mode; a build beyond it is reported and leaves the table as it is.
    ++program_count;
    if (!vesk_assert_true(program_count <= NUMBER_OF_SHADER_MODES)) {
        program_count = NUMBER_OF_SHADER_MODES;
        return;
    }
    shader_program *program = &opengl_shaders_globals.programs[opengl_shaders_globals.program_count - 1];
    int texture_count = int(data->texture_count);
    // The fragment shader reads gl_Color as a plain multiplier, as the xyza tint or as detail
    // weights; a mode with none of these uses does not pass it on.
    bool pass_color = data->color || data->tinting || texture_count > 1;

    begin_shader_source();
    if (data->tinting) {
        shader_append("attribute vec4 in_tint_kpqr;\n");
        shader_append("varying vec4 tint_kpqr;\n");
    }
    shader_append("void main() {\n");
    if (data->tinting) shader_append("tint_kpqr = in_tint_kpqr;\n");
    if (texture_count > 0) {
        shader_append("gl_TexCoord[0] = gl_MultiTexCoord0;\n");
        // gl_TextureMatrix[0][i] is column i of unit 0's texture matrix, and the product of two
        // vectors is taken component by component. Columns 1 to 3 thus act as scales for the
        // detail layers, all derived from one set of coordinates. The fragment shader samples with
        // p and q, so elements 2 and 3 of a column are the ones that count.
        for (int i = 1; i < texture_count; ++i)
            shader_append("gl_TexCoord[%d] = gl_TextureMatrix[0][%d] * gl_MultiTexCoord0;\n", i, i);
    }
    if (pass_color) shader_append("gl_FrontColor = gl_Color;\n");
    if (data->world_scale) {
        // World positions are integers in 1/512 units, so 1024 becomes 2.0. Nine decimals write
        // 0.001953125 exactly. The w component is scaled as well, which keeps it comparable with z
        // below.
        shader_append("vec4 pos = gl_Vertex*%.9lf;\n", 1.0 / 512.0);
    } else {
        shader_append("vec4 pos = gl_Vertex;\n");
    }
    // The vertex's own w is replaced by 1 because it carries a depth, not a homogeneous divisor.
    shader_append("gl_Position = gl_ProjectionMatrix * vec4(pos.xyz, 1.0);\n");
    // Under a perspective projection this places the vertex on screen by pos.z but gives it the
    // depth value of pos.w: with z at 10 and w at 8 it is drawn as from 10 and depth-tested as at
    // 8. The factor pos.z/pos.w cancels the later divide by clip w. Equal values change nothing,
    // and w must not be 0.
    if (data->vesk_depth)
        shader_append("gl_Position.z = (gl_ProjectionMatrix * vec4(0, 0, pos.w, 1.0)).z*pos.z/pos.w;");
    shader_append("}");
    program->vertex_shader = compile_shader_source(GL_VERTEX_SHADER);

    vesk_assert(!(data->color && data->texture_count > 1));
    vesk_assert(!(data->color && data->tinting));

    begin_shader_source();
    for (int i = 0; i < texture_count; ++i) shader_append("uniform sampler2D texture%d;\n", i);
    if (data->tinting) shader_append("varying vec4 tint_kpqr;\n");
    shader_append("void main() {\n");
    // With neither texture nor colour the output is a constant, and the fog step is left out too.
    if (texture_count == 0 && !data->color) {
        shader_append("gl_FragColor = vec4(0, 0, 0, 0);\n");
    } else {
        char bias[32] = "";
        // The bias is written into the source as a literal, so -0.5 becomes ", -0.50" and a later
        // change of the setting needs a rebuild. It applies to texture 0 only.
        if (data->lod_bias) slprintf(bias, sizeof(bias), ", %.2f", double(gl_prefs.TextureLodBias));
        if (texture_count > 0) {
            if (data->color) {
                shader_append("vec4 color = gl_Color * texture2D(texture0, gl_TexCoord[0].st%s);\n", bias);
            } else {
                shader_append("vec4 color = texture2D(texture0, gl_TexCoord[0].st%s);\n", bias);
            }
        } else {
            shader_append("vec4 color = gl_Color;\n");
        }
        if (texture_count > 1) {
            // Detail texels are remapped from 0..1 to -1..1, so mid-grey leaves the colour as it
            // is. A texel of 0.75 gives 0.5, and with a weight of 0.5 the factor is 1.25.
            for (int g = 1; g < texture_count; ++g)
                shader_append("vec4 d%d = 2.0*texture2D(texture%d, gl_TexCoord[%d].pq) - 1.0;\n", g, g, g);
            shader_append("vec4 detail = 1.0 + ");
            // The vertex colour's red, green and blue weigh detail layers 1 to 3.
            for (int layer = 1; layer < texture_count - 1; ++layer)
                shader_append("d%d * gl_Color.%c + ", layer, "rgb"[layer - 1]);
            // The last layer stands outside the loop because it closes the statement. Three
            // textures yield "1.0 + d1 * gl_Color.r + d2 * gl_Color.g;".
            shader_append("d%d * gl_Color.%c;\n", texture_count - 1, "rgb"[texture_count - 2]);
            shader_append("color *= detail;\n");
        }
        if (data->tinting) {
            shader_append("const vec3 L = vec3(0.4, 0.6, 0.2);\n");
            shader_append("vec4 tint_xyza = gl_Color;\n");
            // Scaling all four components first makes every term of the next line fade with the
            // tint's alpha, the added pqr included, since that is multiplied by the already scaled
            // color.a.
            shader_append("color *= tint_xyza.a;\n");
            shader_append(
                "color.rgb = color.rgb*tint_kpqr.x + color.a*tint_kpqr.yzw + dot(L,color.rgb)*tint_xyza.xyz;\n");
        }
        if (get_fog_can_be_enabled_opengl()) {
            // gl_FragCoord.w holds the reciprocal of clip w, so the division multiplies depth by
            // distance. A factor of 1 keeps the colour and 0 gives pure fog; a density of 0 yields
            // 1. Density and colour come from OpenGL's fog state at draw time, while the presence
            // of this code is fixed at build time.
            shader_append("float fogFactor = exp(-gl_Fog.density * (gl_FragCoord.z / gl_FragCoord.w));\n");
            shader_append("fogFactor = clamp(fogFactor, 0.0, 1.0);\n");
            if (data->tinting && data->world_scale) {
                // Tinted world colours are premultiplied, so the fog colour is too.
                shader_append("color.rgb = mix(color.a*gl_Fog.color.rgb, color.rgb, fogFactor);\n");
            } else {
                shader_append("color.rgb = mix(gl_Fog.color.rgb, color.rgb, fogFactor);\n");
            }
        }
        shader_append("gl_FragColor = color;\n");
    }
    shader_append("}");
    program->fragment_shader = compile_shader_source(GL_FRAGMENT_SHADER);

    program->program = gl.glCreateProgram();
    gl.glAttachShader(program->program, program->vertex_shader);
    gl.glAttachShader(program->program, program->fragment_shader);
    // An attribute location takes effect at the next link, so this has to precede
    // link_program_opengl. The same constant is used when the vertex arrays are bound.
    if (data->tinting) gl.glBindAttribLocation(program->program, TINT_KPQR_ATTRIBUTE_LOCATION, "in_tint_kpqr");
    link_program_opengl(program->program, program->vertex_shader, program->fragment_shader);

    if (texture_count > 0) {
        // glUniform1i acts on the current program, hence the switch; build_shaders_opengl puts the
        // earlier program back. Sampler i reads unit i, and a location of -1 means the linked
        // program has no such active uniform.
        set_current_program_opengl(program->program);
        for (int i = 0; i < texture_count; ++i) {
            GLint location = gl.glGetUniformLocation(program->program, texture_uniform_names[i]);
            if (location != -1) gl.glUniform1i(location, i);
        }
    }
    data->program = program->program;
}

void bind_rendervert_arrays_opengl(const rendervert_t *vertices, bool use_shaders, bool detail_maps)
{
    const GLsizei stride = sizeof(rendervert_t);
    // Shaders need the fourth component for their depth calculation. The fixed pipeline would
    // divide by it, so it is given three.
    gl.glVertexPointer(use_shaders ? 4 : 3, GL_INT, stride, vertices->position);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glColorPointer(4, GL_UNSIGNED_BYTE, stride, vertices->tint_xyza);
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glClientActiveTexture(GL_TEXTURE0);
    if (use_shaders) {
        gl.glTexCoordPointer(4, GL_FLOAT, stride, vertices->texcoord);
        // Normalised, so bytes 0 to 255 arrive as 0.0 to 1.0, just as the colour array's do. The
        // tint and texture coordinate arrays are pointed at here but not enabled.
        gl.glVertexAttribPointer(TINT_KPQR_ATTRIBUTE_LOCATION, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
            vertices->tint_kpqr);
    } else {
        gl.glTexCoordPointer(2, GL_FLOAT, stride, vertices->texcoord);
        if (detail_maps) {
            // The fixed-function detail layer reads p and q as its own s and t.
            gl.glClientActiveTexture(GL_TEXTURE1);
            gl.glTexCoordPointer(2, GL_FLOAT, stride, vertices->texcoord + 2);
            gl.glClientActiveTexture(GL_TEXTURE0);
        }
    }
}

// Each call builds one of the two kinds, and both are needed for the full set. Repeating a call
// without dispose_shaders_opengl in between takes further rows of the program list.
void build_shaders_opengl(bool world_modes)
{
    uint32_t saved_program = get_current_program_opengl();
    for (int mode = _shader_first_opengl2; mode < NUMBER_OF_SHADER_MODES; ++mode)
        if (bool(shaders[mode].world_scale) == world_modes) build_shader(&shaders[mode]);
    set_current_program_opengl(saved_program);
}

void dispose_shaders_opengl()
{
    // Unbound first because OpenGL puts off deleting a program while it is current.
    set_current_program_opengl(0);
    for (int index = 0; index < opengl_shaders_globals.program_count; ++index) {
        const shader_program *program = &opengl_shaders_globals.programs[index];
        gl.glDeleteProgram(program->program);
        gl.glDeleteShader(program->vertex_shader);
        gl.glDeleteShader(program->fragment_shader);
    }
    // Resetting the count lets the next build start from the first row, and clearing the mode rows
    // keeps deleted names from being used again.
    opengl_shaders_globals.program_count = 0;
    memset(opengl_shaders_globals.programs, 0, sizeof(opengl_shaders_globals.programs));
    for (shader_data &data : shaders) data.program = 0;
}

int shader_program_count()
{
    return opengl_shaders_globals.program_count;
}

const shader_program *get_shader_program(int index)
{
    // The index is the build position, not the shader mode. The entry behind the pointer is zeroed
    // by dispose_shaders_opengl.
    return index >= 0 && index < opengl_shaders_globals.program_count ? &opengl_shaders_globals.programs[index]
                                                                      : nullptr;
}

} // namespace vesk
