// opengl_texture_cache.h: the texture cache's OpenGL textures: made, uploaded and deleted through its callbacks.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct bitmap_data;
struct cached_texture_data;

void initialize_texture_cache_for_new_map_opengl();
void dispose_texture_cache_from_old_map_opengl();

uintptr_t new_cached_texture_opengl(void *context, bitmap_data *bitmap, cached_texture_data *texture);
uintptr_t update_cached_texture_opengl(void *context, bitmap_data *bitmap, cached_texture_data *texture);
void delete_cached_texture_opengl(void *context, uintptr_t texture_name);
// Uploads the texels into the texture bound on unit 0.
void update_cached_texture_pixels(const cached_texture_data *texture);

} // namespace vesk
