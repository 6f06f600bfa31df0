// opengl_rasterizer.h: the OpenGL rasteriser's life per map and the state it keeps between draw calls: a cache of
// OpenGL state that turns redundant changes into no-ops, the two projections, the shared vertex buffer and the
// terrain's colour-map texture.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "render/opengl/opengl_shaders.h"

namespace vesk {

struct mesh_region;
struct preallocated_texture;
struct view_data;

enum projection_mode : int16_t {
    _projection_mode_none = -1,
    _projection_mode_ortho,
    _projection_mode_perspective,
    NUMBER_OF_PROJECTION_MODES,
};

// Bit 0: depth test; bit 1: depth writes.
enum depth_mode : int16_t {
    _depth_mode_none,
    _depth_mode_test,
    _depth_mode_write,
    _depth_mode_full,
};

enum blend_mode : int16_t {
    _blend_mode_unset = -1,
    _blend_mode_replace,
    _blend_mode_alpha,
    _blend_mode_premultiplied_alpha,
};

// Sixteen floats in OpenGL's column order; element (row r, column c), both from 1, is m[(c - 1) * 4 + r - 1].
struct GLfloat4x4 {
    float m[16];
    float &at(int row, int column) { return m[(column - 1) * 4 + row - 1]; }
    float at(int row, int column) const { return m[(column - 1) * 4 + row - 1]; }
};

struct projection_mode_data {
    GLfloat4x4 proj_mat;
    GLfloat4x4 view_mat;
    int32_t viewport[4]; // x, y, width, height
    float unproject_y_bias, unproject_y_scale;
};

inline constexpr int32_t NUMBER_OF_RENDER_VERTS = 24576;

bool initialize_opengl_rasterizer_for_new_map();
// Called by the map loader once the mesh is ready.
void initialize_opengl_mesh_parameters_for_new_map();
void dispose_opengl_rasterizer_from_old_map();
void resize_opengl_screen(int16_t width, int16_t height);

// Enables the unit and binds the texture, or with texture -1 disables the unit.
void bind_texture_unit_opengl(int texture_unit, int texture);
// Makes the unit active and binds as above, for uploads.
void bind_texture_unit_for_update_opengl(int texture_unit, int texture);
void set_shader_mode_opengl(shader_mode mode);
// The one call every drawing routine makes before drawing.
void set_render_mode_opengl(shader_mode shader, projection_mode projection, depth_mode depth, blend_mode blend);
void reset_texture_matrix_opengl();
// Loads unit 0's texture matrix.
void load_texture_matrix_opengl(const GLfloat4x4 *matrix);
// What the cache takes the depth state to be, after a change made behind it.
void set_cached_depth_mode_opengl(depth_mode depth);

// The scene's perspective for a view: a frustum from 0.5 to 360 cells.
void set_perspective_projection_opengl(const view_data *view, int16_t window_height);
projection_mode_data *get_projection_opengl(projection_mode mode);

void initialize_volatile_cmap_texture_opengl();
void update_tile_texture_opengl(mesh_region *region);
void update_volatile_cmap_texture_opengl(mesh_region *region);
preallocated_texture *get_volatile_cmap_texture_opengl();
int16_t get_volatile_cmap_texture_mode_opengl();
float get_mesh_texcoord_scale_opengl();
preallocated_texture *get_font_texture_opengl();
rendervert_t *get_render_verts_opengl();

// The current program, changed only when it differs.
void set_current_program_opengl(uint32_t program);
uint32_t get_current_program_opengl();
// Whether the map has fog: the world programs compile their fog term from it.
bool get_fog_can_be_enabled_opengl();
void set_fog_can_be_enabled_opengl(bool enabled);
bool opengl_use_fixed_function_fog();
// What the map's fog settles: whether it has fog and whether that fog is fixed-function state.
void set_opengl_fog_state(bool can_be_enabled, bool fixed_function);
bool opengl_rasterizer_initialized();

// The cache's view of the state, for tests.
struct opengl_state_cache {
    int current_texture_unit, current_client_texture_unit;
    int current_texture[4];
    uint32_t shader_state_flags;
    shader_mode current_shader_mode;
    int32_t current_matrix_mode;
    projection_mode current_projection_mode;
    depth_mode current_depth_mode;
    blend_mode current_blend_mode, current_blend_func;
};
const opengl_state_cache *get_opengl_state_cache();
// The state a map start leaves: no unit, fog, program, projection, depth or blending; the first step of a map.
void reset_opengl_state_cache();
// A deleted texture is no longer bound anywhere.
void forget_texture_opengl(uint32_t name);

} // namespace vesk
