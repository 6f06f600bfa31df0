// opengl_state.h: the OpenGL back end as a drawing test wants it on the recording table: the OpenGL 2.0 calls looked
// up, a screen with a texture cache (32-bit unless asked otherwise), shaders and depth test on, the state cache as a
// map start leaves it; the screen and the settings come back afterwards.
#pragma once

#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/opengl/opengl_shaders.h"
#include "render/opengl/opengl_texture_cache.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"

namespace vesk::test {

// Create after the fake, so that the fake's table is the one looked up into.
class scoped_opengl_drawing_state {
public:
    // Textures at 16 bits suit collections loaded for the software screen: their shading tables are 16-bit.
    explicit scoped_opengl_drawing_state(bool textures_32bit = true)
        : saved_screen_(active_screen), saved_prefs_(gl_prefs)
    {
        for (int i = 0; i < NUMBER_OF_OPENGL2_ENTRY_POINTS; ++i)
            look_up_opengl2_entry_point(i, opengl2_entry_point_name(i));
        screen_.texture_cache_size = 32;
        screen_.flags = textures_32bit ? _screen_pref_32bit_flag : 0;
        active_screen.prefs = &screen_;
        gl_prefs.UseShaders = true;
        gl_prefs.UseDepthTest = true;
        gl_prefs.UseMipMaps = true;
        gl_prefs.UseNPO2Textures = false;
        gl_prefs.UseAppleClientStorage = false;
        gl_prefs.ErasePreviousFrame = false;
        initialize_shader_state_flags();
        reset_opengl_state_cache();
        initialize_texture_cache_for_new_map_opengl();
    }
    ~scoped_opengl_drawing_state()
    {
        dispose_texture_cache_from_old_map_opengl();
        active_screen = saved_screen_;
        gl_prefs = saved_prefs_;
    }
    scoped_opengl_drawing_state(const scoped_opengl_drawing_state &) = delete;
    scoped_opengl_drawing_state &operator=(const scoped_opengl_drawing_state &) = delete;

private:
    active_color_environment saved_screen_;
    opengl_preferences saved_prefs_;
    screen_parameters screen_ = {};
};

} // namespace vesk::test
