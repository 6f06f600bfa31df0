// opengl_texture_cache.cpp: the texture cache's OpenGL textures: made, uploaded and deleted through its callbacks.

#include "render/opengl/opengl_texture_cache.h"

#include <GL/gl.h>

#include "foundation/errors.h"
#include "graphics/bitmaps.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/texture_cache.h"

namespace vesk {

// Turns texture cache entries into OpenGL texture objects. Map start-up hands the cache three
// callbacks, which create, refresh and delete a texture. Creation sets the sampling state once and
// returns the GL name; a refresh finds that name in user_data and replaces only the texels. Both
// bind the texture on unit 0 before calling the shared upload routine, which writes to whatever is
// bound there.
static constexpr GLenum GL_TEXTURE_MAX_ANISOTROPY_EXT_NAME = 0x84FE;

void initialize_texture_cache_for_new_map_opengl()
{
    // Shapes are drawn at 32 bits under a hardware rasteriser only with the 32-bit preference.
    active_screen_preferences screen = get_active_screen_preferences();
    // The size preference is shifted left by 20 bits, so 64 is passed on as 67108864.
    initialize_texture_cache_for_new_map(nullptr, new_cached_texture_opengl, update_cached_texture_opengl,
        delete_cached_texture_opengl, screen.textures_32bit, gl_prefs.UseNPO2Textures, gl_prefs.UseAppleClientStorage,
        int(int64_t(screen.texture_cache_size) << 20));
}

void dispose_texture_cache_from_old_map_opengl()
{
    dispose_texture_cache_from_old_map();
}

uintptr_t new_cached_texture_opengl(void *, bitmap_data *, cached_texture_data *texture)
{
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    bind_texture_unit_for_update_opengl(0, int(name));
    // Repeat wins when both wrap flags are set; with neither, coordinates clamp to the edge
    // texels.
    GLint wrap = (texture->flags & _texture_repeat_flag)   ? GL_REPEAT
        : (texture->flags & _texture_clamp_to_border_flag) ? GL_CLAMP_TO_BORDER
                                                           : GL_CLAMP_TO_EDGE;
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A mipmap filter needs a complete set of levels or the texture cannot be sampled, so the flag
    // tested here also makes the upload build them.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
        (texture->flags & _texture_mipmaps_flag) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    if ((texture->flags & _texture_anisotropic_flag) && get_active_screen_preferences().anisotropic_filtering)
        gl.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT_NAME, max_anisotropy);
    update_cached_texture_pixels(texture);
    return name;
}

// The wrap and filter settings belong to the texture object and survive a new upload, so they are
// not set again.
uintptr_t update_cached_texture_opengl(void *, bitmap_data *, cached_texture_data *texture)
{
    bind_texture_unit_for_update_opengl(0, int(texture->user_data));
    update_cached_texture_pixels(texture);
    return texture->user_data;
}

void delete_cached_texture_opengl(void *, uintptr_t texture_name)
{
    GLuint name = GLuint(texture_name);
    gl.glDeleteTextures(1, &name);
    // OpenGL may hand out a deleted name again, so the name has to be forgotten here as well as
    // deleted.
    forget_texture_opengl(name);
}

struct texture_upload_format {
    GLint internal_format;
    GLenum format;
    GLenum type;
};

// Returns false and leaves format untouched for an encoding without a case.
static bool upload_format(int encoding, texture_upload_format *format)
{
    // BGRA with a _REV type reads each texel as one packed integer with alpha in the top bits,
    // matching the argb layouts. The xrgb cases choose an internal format without alpha, so their
    // top bits are ignored.
    switch (encoding) {
    case _16bit_xrgb_1555_texture_encoding: *format = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case _16bit_argb_1555_texture_encoding: *format = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case _16bit_argb_4444_texture_encoding: *format = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    case _32bit_xrgb_8888_texture_encoding: *format = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; return true;
    case _32bit_argb_8888_texture_encoding: *format = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; return true;
    case _24bit_rgb_888_texture_encoding: *format = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE}; return true;
    default: return false;
    }
}

void update_cached_texture_pixels(const cached_texture_data *texture)
{
    texture_upload_format format;
    if (!upload_format(texture->encoding, &format)) {
        halt();
        return;
    }
    // The row length counts pixels, not bytes; zero means that rows are as long as the upload is
    // wide.
    if (texture->row_pixels) gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, texture->row_pixels);
    bool mipmaps = texture->flags & _texture_mipmaps_flag;
    if (mipmaps && !gl.glGenerateMipmap) {
        vesk_assert(texture->encoding == _24bit_rgb_888_texture_encoding);
        gl.gluBuild2DMipmaps(GL_TEXTURE_2D, format.internal_format, texture->adjusted_width, texture->adjusted_height,
            format.format, format.type, texture->pixels);
    } else {
        // When the sizes differ, storage is made at the hardware size and the texels fill its
        // first corner: a 100 by 60 image in a 128 by 64 texture leaves 28 columns and 4 rows
        // undefined.
        if (texture->hardware_width == texture->adjusted_width
            && texture->hardware_height == texture->adjusted_height) {
            gl.glTexImage2D(GL_TEXTURE_2D, 0, format.internal_format, texture->hardware_width, texture->hardware_height,
                0, format.format, format.type, texture->pixels);
        } else {
            gl.glTexImage2D(GL_TEXTURE_2D, 0, format.internal_format, texture->hardware_width, texture->hardware_height,
                0, format.format, format.type, nullptr);
            if (texture->pixels) {
                gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->adjusted_width, texture->adjusted_height,
                    format.format, format.type, texture->pixels);
            }
        }
        // The smaller levels are derived from level 0, so this has to follow the upload.
        if (mipmaps) gl.glGenerateMipmap(GL_TEXTURE_2D);
    }
    // Unpack state belongs to the context, so a row length left set would skew later uploads.
    if (texture->row_pixels) gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

} // namespace vesk
