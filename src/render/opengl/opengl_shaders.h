// opengl_shaders.h: the GLSL programs of the shader modes, written at run time from each mode's description.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

enum shader_mode : int16_t {
    _shader_none,
    _shader_fixed_multitexture,
    _shader_basic_color,
    _shader_basic_texture,
    _shader_world_texture,
    _shader_sprite,
    _shader_depth,
    _shader_mesh_0,
    _shader_mesh_1,
    _shader_mesh_2,
    _shader_mesh_3,
    NUMBER_OF_SHADER_MODES,

    _shader_first_opengl2 = _shader_basic_color,
};

// Bits of state_flags, compared with the enabled vertex arrays.
enum : uint32_t {
    _shader_state_texture_units_mask = 0x0F,
    _shader_state_world_scale_flag = 0x10,
    _shader_state_tinting_flag = 0x20,
};

struct shader_data {
    uint32_t texture_count : 3; // units 0 .. texture_count - 1
    uint32_t world_scale : 1;   // positions in world units, scaled by 1/512
    uint32_t color : 1;         // the vertex colour modulates the first texture
    uint32_t vesk_depth : 1;    // the depth comes from the fourth position component
    uint32_t tinting : 1;
    uint32_t lod_bias : 1;
    uint32_t state_flags : 8;
    uint32_t unused : 16;
    uint32_t program;
};
static_assert(sizeof(shader_data) == 8);

struct shader_program {
    uint32_t program;
    uint32_t vertex_shader;
    uint32_t fragment_shader;
};

inline constexpr int MAXIMUM_SHADER_LINES = 64;
inline constexpr int SHADER_LINE_SIZE = 128;

struct shader_builder {
    int count;
    const char *pointers[MAXIMUM_SHADER_LINES];
    char strings[MAXIMUM_SHADER_LINES][SHADER_LINE_SIZE];
};

// One vertex of every vertex array: stride 40.
struct rendervert_t {
    int32_t position[4]; // x, y, z, w
    float texcoord[4];   // s, t, p, q
    byte tint_kpqr[4];
    byte tint_xyza[4]; // also the vertex colour
};
static_assert(sizeof(rendervert_t) == 40);

inline constexpr uint32_t TINT_KPQR_ATTRIBUTE_LOCATION = 6;

// Points the vertex, colour, texture-coordinate and tint arrays into the vertices; the vertex and colour arrays are
// enabled, the others follow the shader mode.
void bind_rendervert_arrays_opengl(const rendervert_t *vertices, bool use_shaders, bool detail_maps);

extern shader_data shaders[NUMBER_OF_SHADER_MODES];

// Computes every mode's state_flags.
void initialize_shader_state_flags();
// Builds, links and records the program of one mode; leaves it current when it samples textures.
void build_shader(shader_data *data);
// The modes 2-10 whose world_scale matches, in mode order; the caller's current program is kept.
void build_shaders_opengl(bool world_modes);
// Deletes every recorded program with its shaders; program 0 becomes current.
void dispose_shaders_opengl();
int shader_program_count();
const shader_program *get_shader_program(int index);

// Appends one formatted line to the shader being built; the formatter's result.
int shader_append(const char *format, ...) __attribute__((format(printf, 1, 2)));
// vertex and fragment may be -1 (none).
void link_program_opengl(uint32_t program, int64_t vertex_shader, int64_t fragment_shader);

} // namespace vesk
