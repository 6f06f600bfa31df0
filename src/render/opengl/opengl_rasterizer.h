// opengl_rasterizer.h: the OpenGL rasteriser's life per map and the state it keeps between draw calls.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

bool initialize_opengl_rasterizer_for_new_map();
void dispose_opengl_rasterizer_from_old_map();

// Makes the unit active and binds the texture on it, for uploads.
void bind_texture_unit_for_update_opengl(int texture_unit, int texture);
// The current program, changed only when it differs.
void set_current_program_opengl(uint32_t program);
uint32_t get_current_program_opengl();
// Whether the map has fog: the world programs compile their fog term from it.
bool get_fog_can_be_enabled_opengl();
void set_fog_can_be_enabled_opengl(bool enabled);
bool opengl_rasterizer_initialized();
// Called by the map loader once the mesh is ready.
void initialize_opengl_mesh_parameters_for_new_map();
void resize_opengl_screen(int16_t width, int16_t height);

} // namespace vesk
