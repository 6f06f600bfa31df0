// opengl_rasterizer.cpp: the OpenGL rasteriser's life per map and the state it keeps between draw calls.

#include "render/opengl/opengl_rasterizer.h"

#include "foundation/errors.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_setup.h"
#include "render/opengl/opengl_shaders.h"
#include "render/opengl/opengl_texture_cache.h"

namespace vesk {

struct opengl_rasterizer_globals_data {
    bool rasterizer_initialized;
    uint32_t current_program;
    bool fog_can_be_enabled;
};

static opengl_rasterizer_globals_data opengl_rasterizer_globals;

// Least version: the state cache, the projections, the vertex arrays and the colour-map texture come with the scene
// rasteriser; a map start needs only the settings, the screen-space programs and the texture cache.
bool initialize_opengl_rasterizer_for_new_map()
{
    opengl_rasterizer_globals.rasterizer_initialized = false;
    if (!SetupOpenGLContext()) return false;
    opengl_rasterizer_globals.current_program = 0;
    opengl_rasterizer_globals.fog_can_be_enabled = false;
    initialize_shader_state_flags();
    if (gl_prefs.UseShaders) build_shaders_opengl(false);
    initialize_texture_cache_for_new_map_opengl();
    opengl_rasterizer_globals.rasterizer_initialized = true;
    return true;
}

// Least version: of what a map start makes here, only the texture cache and the programs exist to be freed.
void dispose_opengl_rasterizer_from_old_map()
{
    if (opengl_rasterizer_globals.rasterizer_initialized) {
        dispose_texture_cache_from_old_map_opengl();
        if (shader_program_count() > 0) dispose_shaders_opengl();
        clear_opengl_backbuffer();
        clear_opengl_backbuffer();
        opengl_rasterizer_globals.rasterizer_initialized = false;
    }
    dispose_opengl_context();
}

// Least version: always binding is right whatever was bound before, which a cache of bindings must first track.
void bind_texture_unit_for_update_opengl(int texture_unit, int texture)
{
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + texture_unit));
    gl.glBindTexture(GL_TEXTURE_2D, GLuint(texture));
}

void set_current_program_opengl(uint32_t program)
{
    vesk_assert(gl_prefs.UseShaders);
    if (program == opengl_rasterizer_globals.current_program) return;
    gl.glUseProgram(program);
    opengl_rasterizer_globals.current_program = program;
}

uint32_t get_current_program_opengl()
{
    return opengl_rasterizer_globals.current_program;
}

bool get_fog_can_be_enabled_opengl()
{
    return opengl_rasterizer_globals.fog_can_be_enabled;
}

void set_fog_can_be_enabled_opengl(bool enabled)
{
    opengl_rasterizer_globals.fog_can_be_enabled = enabled;
}

bool opengl_rasterizer_initialized()
{
    return opengl_rasterizer_globals.rasterizer_initialized;
}

} // namespace vesk

namespace vesk {

// Least version: the OpenGL terrain is not built yet, so the mesh leaves nothing to prepare.
void initialize_opengl_mesh_parameters_for_new_map()
{
}

// Least version: the OpenGL rasteriser's projection state is not built yet; the window's viewport follows SDL.
void resize_opengl_screen(int16_t, int16_t)
{
}

} // namespace vesk
