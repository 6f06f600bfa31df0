// opengl_rasterizer.cpp: the OpenGL rasteriser's life per map and the state it keeps between draw calls. Every
// change of OpenGL state in the back end goes through the cache here, so a drawing routine may ask for its state on
// every batch and pay only for what differs.

#include "render/opengl/opengl_rasterizer.h"

#include <cstring>

#include "foundation/errors.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "render/hardware_rasterizers.h"
#include "render/mesh_tiles.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_setup.h"
#include "render/opengl/opengl_texture_cache.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_models.h"
#include "render/render_scene.h"
#include "render/texture_cache.h"
#include "world/detail_maps.h"
#include "world/mesh.h"

namespace vesk {

// Keeps a mirror of the OpenGL state in one file-wide block, together with the projections, the
// shared vertex buffer and the font and colour-map textures. A draw goes through
// set_render_mode_opengl, which settles shader, projection, depth and blending in turn and calls
// OpenGL only where the mirror differs. The mirror must therefore match the context: it is reset
// right after the context is made, and OpenGL calls made around it have to be reported back.
// Changing a projection only stores it and marks the loaded one as stale, so the next render mode
// request loads it. The mesh parameters are set up after the context, and disposal frees the
// resources before the context goes.
inline constexpr int32_t VOLATILE_CHUNK_TEXELS = 64;
inline constexpr int32_t TILES_CMAP_TEXTURE_WIDTH = 2048;

struct opengl_rasterizer_globals_data {
    bool rasterizer_initialized;
    bool fog_can_be_enabled;
    // When true, OpenGL's own GL_FOG is switched on and off as shader modes change.
    bool use_fixed_function_fog;
    uint32_t current_program;
    // What OpenGL was last told. A wrong value here makes a later request skip a call it needs.
    opengl_state_cache state;
    projection_mode_data projections[NUMBER_OF_PROJECTION_MODES];
    // Bound as the source of the vertex arrays once per map, so its address must not change while
    // the map runs.
    rendervert_t render_verts[NUMBER_OF_RENDER_VERTS];

    preallocated_texture volatile_cmap_texture;
    // The texture beside it may be used only while this is true; the getters and updates test it.
    bool volatile_cmap_texture_made;
    bitmap_data volatile_cmap_header; // the header-only bitmap of an empty, chunk-updated texture
    int16_t volatile_cmap_texture_mode;
    GLenum volatile_cmap_texture_gl_type;
    float mesh_texcoord_scale;
    preallocated_texture font_texture;
    bool font_texture_made;
};

static opengl_rasterizer_globals_data opengl_rasterizer_globals;

static opengl_state_cache &state()
{
    return opengl_rasterizer_globals.state;
}

// A soft assertion under the name the condition has in OpenGL's own terms.
static void soft_check(bool condition, const char *text)
{
    if (!condition) assertion_failed(_assertion_plain, __FILE__, __LINE__, text, nullptr);
}

// The mode is kept as a signed integer so that -1 can stand for unknown and match no real mode.
static void set_matrix_mode(GLenum mode)
{
    if (state().current_matrix_mode == int32_t(mode)) return;
    gl.glMatrixMode(mode);
    state().current_matrix_mode = int32_t(mode);
}

// Selects the unit that glBindTexture, glEnable(GL_TEXTURE_2D) and the texture matrix act on.
static void set_active_texture_unit(int unit)
{
    if (state().current_texture_unit == unit) return;
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    state().current_texture_unit = unit;
}

// OpenGL keeps this selector apart from the active unit: it decides which unit's coordinate array
// is enabled or disabled, so it has its own cache entry.
static void set_client_active_texture_unit(int unit)
{
    if (state().current_client_texture_unit == unit) return;
    gl.glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
    state().current_client_texture_unit = unit;
}

// Rows and columns of at() count from 1.
static GLfloat4x4 identity_matrix()
{
    GLfloat4x4 matrix = {};
    for (int i = 1; i <= 4; ++i) matrix.at(i, i) = 1.0f;
    return matrix;
}

static void set_ortho_projection(int16_t width, int16_t height)
{
    projection_mode_data &ortho = opengl_rasterizer_globals.projections[_projection_mode_ortho];
    ortho = {};
    // A zero or negative size becomes 1, which avoids a division by zero.
    float w = width > 0 ? float(width) : 1.0f, h = height > 0 ? float(height) : 1.0f;
    // With a width of 640, x of 0, 320 and 640 land at -1, 0 and 1.
    ortho.proj_mat.at(1, 1) = 2.0f / w;
    // The negative scale with the +1 offset puts y = 0 at the top of the screen, so y grows
    // downwards.
    ortho.proj_mat.at(2, 2) = -2.0f / h;
    // Together with the -1 offset, z from 0 down to -32767 spans the depth range from -1 to 1.
    ortho.proj_mat.at(3, 3) = -2.0f / 32767.0f;
    ortho.proj_mat.at(1, 4) = -1.0f;
    ortho.proj_mat.at(2, 4) = 1.0f;
    ortho.proj_mat.at(3, 4) = -1.0f;
    ortho.proj_mat.at(4, 4) = 1.0f;
    ortho.view_mat = identity_matrix();
    ortho.viewport[2] = width;
    ortho.viewport[3] = height;
}

// ---- lifecycle

void reset_opengl_state_cache()
{
    opengl_rasterizer_globals.fog_can_be_enabled = false;
    opengl_rasterizer_globals.use_fixed_function_fog = false;
    gl.glDepthFunc(GL_LEQUAL);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // -1 matches no real value, so the next setter is certain to call OpenGL. This has to come
    // before the texture matrix reset, which uses these setters.
    state().current_matrix_mode = -1;
    state().current_texture_unit = -1;
    state().current_client_texture_unit = -1;
    reset_texture_matrix_opengl();

    // Counting down leaves unit 0 selected in both the active and the client selector.
    for (int unit = 3; unit >= 0; --unit) {
        set_active_texture_unit(unit);
        gl.glDisable(GL_TEXTURE_2D);
        set_client_active_texture_unit(unit);
        gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        state().shader_state_flags &= ~(1u << unit);
        state().current_texture[unit] = 0;
    }

    gl.glDisable(GL_FOG);
    state().current_shader_mode = _shader_none;
    opengl_rasterizer_globals.current_program = 0;
    state().shader_state_flags = 0;
    // No request may ask for this mode, so the first render mode always loads its matrices and
    // viewport.
    state().current_projection_mode = _projection_mode_none;
    // Agrees with the two calls below: no depth writes and no depth test.
    state().current_depth_mode = _depth_mode_none;
    gl.glDepthMask(GL_FALSE);
    gl.glDisable(GL_DEPTH_TEST);
    // Unset differs from the real blend modes, so the first request settles GL_BLEND, and the
    // first blending one also issues glBlendFunc.
    state().current_blend_mode = _blend_mode_unset;
    state().current_blend_func = _blend_mode_unset;
}

bool initialize_opengl_rasterizer_for_new_map()
{
    opengl_rasterizer_globals_data &g = opengl_rasterizer_globals;
    // Cleared first and set again only at the end, so a failed context leaves the rasteriser
    // marked as not ready.
    g.rasterizer_initialized = false;
    if (!SetupOpenGLContext()) return false;

    // Makes OpenGL calls and so needs the context created just above.
    reset_opengl_state_cache();

    const active_screen_format format = get_active_screen_format();
    set_ortho_projection(format.width, format.height);

    bind_rendervert_arrays_opengl(g.render_verts, gl_prefs.UseShaders, detail_maps_enabled());
    // The cache is told that client unit 0 is selected, so the array setup above must leave it
    // that way.
    state().current_client_texture_unit = 0;
    initialize_shader_state_flags();
    if (gl_prefs.UseShaders) build_shaders_opengl(false);
    initialize_texture_cache_for_new_map_opengl();

    // A font texture that cannot be made does not stop the start: the flag stays false,
    // get_font_texture_opengl returns null and glyphs are not drawn.
    g.font_texture_made = initialize_preallocated_texture(&g.font_texture, initialize_hardware_font(1),
                              _bitmap_ownership_by_user, nullptr, 0)
        != nullptr;

    g.rasterizer_initialized = true;
    whole_model_transparent_hack_required = !gl_prefs.UseShaders;
    return true;
}

void initialize_opengl_mesh_parameters_for_new_map()
{
    const mesh_header *header = mesh_globals.header;
    // Fog needs the player's preference, a loaded mesh header and a density other than zero;
    // otherwise both fog flags are cleared.
    if (get_active_screen_preferences().fog_enabled && header && header->fog_density != 0.0f) {
        gl.glFogi(GL_FOG_MODE, GL_EXP);
        // Colour channels are 16-bit, so 65535 becomes 1.0.
        const GLfloat color[4] = {header->fog_color.red / 65535.0f, header->fog_color.green / 65535.0f,
            header->fog_color.blue / 65535.0f, 1.0f};
        gl.glFogfv(GL_FOG_COLOR, color);
        // The perspective view matrix shrinks distances by 512, and this factor undoes that: at
        // density 0.001, 1024 world units become 2, and 0.512 * 2 equals 0.001 * 1024.
        gl.glFogf(GL_FOG_DENSITY, header->fog_density * 512.0f);
        // GL_FOG is not enabled here. Without shaders, set_shader_mode_opengl turns it on for the
        // modes drawn in world space.
        set_opengl_fog_state(true, !gl_prefs.UseShaders);
    } else {
        gl.glDisable(GL_FOG);
        set_opengl_fog_state(false, false);
    }
    if (gl_prefs.UseShaders) build_shaders_opengl(true);
    if (gl_prefs.UseCMapTiles) initialize_tile_cache_for_new_map(false);
    initialize_cmap_shading_tables_for_new_map();
    initialize_volatile_cmap_texture_opengl();
}

void dispose_opengl_rasterizer_from_old_map()
{
    opengl_rasterizer_globals_data &g = opengl_rasterizer_globals;
    // After a failed start there is nothing of the map to free, but the context below is still
    // disposed of.
    if (g.rasterizer_initialized) {
        dispose_hardware_font();
        // The cache frees its preallocated textures with it.
        dispose_texture_cache_from_old_map_opengl();
        // The cache has just freed these textures, so the flags must drop for the getters to
        // return null.
        g.font_texture_made = false;
        g.volatile_cmap_texture_made = false;
        if (shader_program_count() > 0) dispose_shaders_opengl();
        dispose_cmap_shading_tables_from_old_map();
        dispose_tile_cache_from_old_map();
        clear_opengl_backbuffer();
        clear_opengl_backbuffer();
        g.rasterizer_initialized = false;
    }
    // Comes last because the steps above still release objects that belong to the context.
    dispose_opengl_context();
    whole_model_transparent_hack_required = false;
}

// Only stores the new matrix. Marking the loaded projection as none makes the next render mode
// request load it, even if the screen projection was already current.
void resize_opengl_screen(int16_t width, int16_t height)
{
    set_ortho_projection(width, height);
    state().current_projection_mode = _projection_mode_none;
}

// ---- the state cache

void bind_texture_unit_opengl(int texture_unit, int texture)
{
    // The cache tracks units 0 to 3; others are ignored.
    if (texture_unit < 0 || texture_unit > 3) return;
    uint32_t bit = 1u << texture_unit;
    // -1 asks for the unit to be switched off. 0 is still a name to bind and leaves the unit on.
    bool want_enabled = texture != -1;
    // Switching a unit off keeps its remembered texture, so turning it on again with the same name
    // needs no glBindTexture.
    bool switch_texture = want_enabled && texture != state().current_texture[texture_unit];
    bool same = bool(state().shader_state_flags & bit) == want_enabled;
    if (same && !switch_texture) return;

    // The enable and bind calls below act on the active unit, so it has to be chosen first.
    set_active_texture_unit(texture_unit);
    if (!same) {
        if (texture_unit == 0 || !gl_prefs.UseShaders) {
            // With shaders units 1-3 read unit 0's coordinates.
            set_client_active_texture_unit(texture_unit);
            if (want_enabled) gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            else gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (want_enabled) {
            // Compares the mirror with OpenGL itself; a report here means something changed the
            // unit without going through the cache.
            soft_check(!gl.glIsEnabled(GL_TEXTURE_2D), "!glIsEnabled(GL_TEXTURE_2D)");
            gl.glEnable(GL_TEXTURE_2D);
        } else {
            soft_check(gl.glIsEnabled(GL_TEXTURE_2D), "glIsEnabled(GL_TEXTURE_2D)");
            gl.glDisable(GL_TEXTURE_2D);
        }
        // Flipping is right only because the bit is known to differ from what was asked.
        state().shader_state_flags ^= bit;
    }
    if (switch_texture) {
        gl.glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        state().current_texture[texture_unit] = texture;
    }
}

// For uploads, which write to whatever texture the active unit holds. The plain bind returns early
// when the texture is already bound and may leave another unit active, so the unit is selected
// here beforehand.
void bind_texture_unit_for_update_opengl(int texture_unit, int texture)
{
    if (texture_unit < 0 || texture_unit > 3) return;
    set_active_texture_unit(texture_unit);
    bind_texture_unit_opengl(texture_unit, texture);
}

// Tells whether a mode draws in world space, and so whether fixed-function fog applies to it.
static bool world_mode(shader_mode mode)
{
    return mode == _shader_fixed_multitexture || shaders[mode].world_scale;
}

void set_shader_mode_opengl(shader_mode mode)
{
    if (mode < 0 || mode >= NUMBER_OF_SHADER_MODES) return;
    const shader_data &data = shaders[mode];
    // Set bits are the features that differ between the current state and the mode asked for.
    uint32_t changed = state().shader_state_flags ^ data.state_flags;
    if (!changed && mode == state().current_shader_mode) return;

    for (int unit = 0; unit < 4; ++unit) {
        uint32_t bit = 1u << unit;
        // Only units the mode does not use are switched off. From 0111 to 0001 units 1 and 2 go.
        // Units it needs are turned on by bind_texture_unit_opengl, as only the caller knows the
        // texture.
        if ((changed & bit) && !(data.state_flags & bit)) bind_texture_unit_opengl(unit, -1);
    }
    if (opengl_rasterizer_globals.use_fixed_function_fog && (changed & _shader_state_world_scale_flag)) {
        state().shader_state_flags ^= _shader_state_world_scale_flag;
        if (world_mode(mode)) gl.glEnable(GL_FOG);
        else gl.glDisable(GL_FOG);
    }
    if (gl_prefs.UseShaders) {
        // The tint attribute array is on only for modes that read it.
        if (changed & _shader_state_tinting_flag) {
            state().shader_state_flags ^= _shader_state_tinting_flag;
            if (data.state_flags & _shader_state_tinting_flag)
                gl.glEnableVertexAttribArray(TINT_KPQR_ATTRIBUTE_LOCATION);
            else gl.glDisableVertexAttribArray(TINT_KPQR_ATTRIBUTE_LOCATION);
        }
        if (data.program != opengl_rasterizer_globals.current_program) set_current_program_opengl(data.program);
    }
    state().current_shader_mode = mode;
}

void set_render_mode_opengl(shader_mode shader, projection_mode projection, depth_mode depth, blend_mode blend)
{
    set_shader_mode_opengl(shader);

    // None is the cache's mark for a stale projection, so it is not a valid request; the test
    // below also keeps it from indexing the table.
    vesk_assert(projection != _projection_mode_none);
    if (projection != _projection_mode_none && projection != state().current_projection_mode
        && projection < NUMBER_OF_PROJECTION_MODES) {
        // The viewport belongs to the projection and is switched with its matrices.
        const projection_mode_data &data = opengl_rasterizer_globals.projections[projection];
        gl.glViewport(data.viewport[0], data.viewport[1], data.viewport[2], data.viewport[3]);
        set_matrix_mode(GL_PROJECTION);
        gl.glLoadMatrixf(data.proj_mat.m);
        set_matrix_mode(GL_MODELVIEW);
        gl.glLoadMatrixf(data.view_mat.m);
        state().current_projection_mode = projection;
    }

    if (gl_prefs.UseDepthTest && depth != state().current_depth_mode) {
        // The depth mode is a set of bits. Going from test and write to test alone changes only
        // the write bit, so just glDepthMask is called.
        int differs = depth ^ state().current_depth_mode;
        if (differs & _depth_mode_test) {
            if (depth & _depth_mode_test) gl.glEnable(GL_DEPTH_TEST);
            else gl.glDisable(GL_DEPTH_TEST);
        }
        if (differs & _depth_mode_write) gl.glDepthMask((depth & _depth_mode_write) ? GL_TRUE : GL_FALSE);
        state().current_depth_mode = depth;
    }

    if (blend != state().current_blend_mode) {
        if (blend == _blend_mode_replace) {
            gl.glDisable(GL_BLEND);
        } else {
            // Blending is off only after replace, or unknown after a reset; between two blending
            // modes it is already on.
            if (state().current_blend_mode == _blend_mode_replace || state().current_blend_mode == _blend_mode_unset)
                gl.glEnable(GL_BLEND);
            // Replace leaves the blend function alone, so it is remembered apart from the mode:
            // alpha, replace, alpha enables blending again without a second glBlendFunc.
            if (blend != state().current_blend_func) {
                // With fixed-function fog a premultiplied request falls back to the source alpha
                // function.
                if (blend == _blend_mode_premultiplied_alpha && !opengl_rasterizer_globals.use_fixed_function_fog)
                    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                else gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                state().current_blend_func = blend;
            }
        }
        state().current_blend_mode = blend;
    }
}

// Changes the mirror only. It is for code that has set the depth state in OpenGL itself.
void set_cached_depth_mode_opengl(depth_mode depth)
{
    state().current_depth_mode = depth;
}

// Acts on unit 0 and stays in force until it is replaced or reset_texture_matrix_opengl is called.
void load_texture_matrix_opengl(const GLfloat4x4 *matrix)
{
    set_active_texture_unit(0);
    set_matrix_mode(GL_TEXTURE);
    gl.glLoadMatrixf(matrix->m);
}

void reset_texture_matrix_opengl()
{
    set_active_texture_unit(0);
    set_matrix_mode(GL_TEXTURE);
    gl.glLoadIdentity();
}

void set_perspective_projection_opengl(const view_data *view, int16_t window_height)
{
    projection_mode_data &p = opengl_rasterizer_globals.projections[_projection_mode_perspective];
    p = {};
    float t = view->perspective_top, l = view->perspective_left;
    float b = view->perspective_bottom, r = view->perspective_right;
    // The four extents are slopes at distance 1, so a view that is not centred works: at z = -1, x
    // = r comes out as 1 and x = l as -1.
    p.proj_mat.at(1, 1) = 2.0f / (r - l);
    p.proj_mat.at(1, 3) = (r + l) / (r - l);
    p.proj_mat.at(2, 2) = 2.0f / (t - b);
    p.proj_mat.at(2, 3) = (t + b) / (t - b);
    p.proj_mat.at(3, 3) = -1.002781629562378f;
    p.proj_mat.at(3, 4) = -1.001390814781189f;
    // Makes w equal to -z, which gives the division by distance.
    p.proj_mat.at(4, 3) = -1.0f;
    // World units are scaled by 1/512 before projection; the fog density is multiplied by 512 to
    // match.
    for (int i = 1; i <= 3; ++i) p.view_mat.at(i, i) = 1.0f / 512.0f;
    p.view_mat.at(4, 4) = 1.0f;
    const rectangle2d &viewport = view->viewport;
    p.viewport[0] = viewport.left;
    // OpenGL counts the viewport from the bottom of the window: with a height of 480 and a bottom
    // edge at 400 it starts at 80.
    p.viewport[1] = window_height - viewport.bottom;
    p.viewport[2] = viewport.right - viewport.left;
    p.viewport[3] = viewport.bottom - viewport.top;
    // Used as y * scale + bias, these turn a screen row into a slope. With extents 1 and -1, a
    // height of 480 and a half height of 240, row 0 gives -1 and row 480 gives 1.
    p.unproject_y_scale = (t - b) / (2.0f * float(view->half_resolution_height));
    p.unproject_y_bias = -b - p.unproject_y_scale * float(view->resolution_height);
    // Without this a new view would keep drawing with the matrices already loaded.
    if (state().current_projection_mode == _projection_mode_perspective)
        state().current_projection_mode = _projection_mode_none;
}

// Returns the live entry, or null for a mode out of range. A change made through it reaches OpenGL
// only when that projection is next loaded.
projection_mode_data *get_projection_opengl(projection_mode mode)
{
    return mode >= 0 && mode < NUMBER_OF_PROJECTION_MODES ? &opengl_rasterizer_globals.projections[mode] : nullptr;
}

// ---- the colour-map texture

void initialize_volatile_cmap_texture_opengl()
{
    opengl_rasterizer_globals_data &g = opengl_rasterizer_globals;
    bool texels_32bit = get_active_screen_preferences().textures_32bit;
    // The texel mode, the OpenGL type and the bitmap encoding must describe the same layout, since
    // texels built in this mode are uploaded with this type.
    g.volatile_cmap_texture_mode = texels_32bit ? _cmap_texture_mode_32bit : _cmap_texture_mode_16bit;
    g.volatile_cmap_texture_gl_type = texels_32bit ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_SHORT_1_5_5_5_REV;
    int16_t encoding = texels_32bit ? _32bit_xrgb_8888_texture_encoding : _16bit_xrgb_1555_texture_encoding;
    bool tiles = global_maps_mode == _maps_mode_tiles;
    int16_t size = int16_t(tiles ? TILES_CMAP_TEXTURE_WIDTH : VOLATILE_MAP_WIDTH);

    bitmap_data *bitmap;
    bitmap_ownership_type ownership;
    // Whole-texture updates need pixels in memory to build into. Chunked updates without client
    // storage go through a small scratch buffer, so a header with the size and encoding is enough.
    if (gl_prefs.UseAppleClientStorage || !gl_prefs.UpdateCMapChunked) {
        bitmap = new_bitmap(size, size, 0, encoding, 0);
        ownership = _bitmap_ownership_by_api;
    } else {
        g.volatile_cmap_header = {};
        g.volatile_cmap_header.width = size;
        g.volatile_cmap_header.height = size;
        g.volatile_cmap_header.encoding = encoding;
        bitmap = &g.volatile_cmap_header;
        ownership = _bitmap_ownership_ephemeral;
    }
    // If the bitmap or the texture cannot be made, the flag stays false and both update functions
    // return without doing anything.
    g.volatile_cmap_texture_made = bitmap
        && initialize_preallocated_texture(&g.volatile_cmap_texture, bitmap, ownership, nullptr,
            _texture_anisotropic_flag);
    g.mesh_texcoord_scale = tiles ? 1.0f / 256.0f : 1.0f / 64.0f;
}

static GLuint volatile_cmap_texture_name()
{
    const preallocated_texture &texture = opengl_rasterizer_globals.volatile_cmap_texture;
    return opengl_rasterizer_globals.volatile_cmap_texture_made ? GLuint(texture.user_data) : 0;
}

void update_tile_texture_opengl(mesh_region *region)
{
    opengl_rasterizer_globals_data &g = opengl_rasterizer_globals;
    if (!region || !g.volatile_cmap_texture_made) return;
    bind_texture_unit_for_update_opengl(0, int(volatile_cmap_texture_name()));
    // Holds one tile at a time. glTexSubImage2D has read the texels by the time it returns, so the
    // buffer can be filled again for the next tile.
    static uint32_t texels[MESH_TILE_TEXTURE_WIDTH * MESH_TILE_TEXTURE_WIDTH];
    for (uint32_t i = 0; i < region->dirty_tile_list_size; ++i) {
        const mesh_tile *tile = region->dirty_tile_list[i];
        build_mesh_tile_texture(tile, texels, MESH_TILE_TEXTURE_WIDTH, g.volatile_cmap_texture_mode);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, tile->page_x, tile->page_y, MESH_TILE_TEXTURE_WIDTH,
            MESH_TILE_TEXTURE_WIDTH, GL_BGRA, g.volatile_cmap_texture_gl_type, texels);
    }
}

void update_volatile_cmap_texture_opengl(mesh_region *region)
{
    opengl_rasterizer_globals_data &g = opengl_rasterizer_globals;
    if (!region || !g.volatile_cmap_texture_made) return;
    bind_texture_unit_for_update_opengl(0, int(volatile_cmap_texture_name()));
    if (gl_prefs.UpdateCMapChunked) {
        static uint32_t texels[VOLATILE_CHUNK_TEXELS * VOLATILE_CHUNK_TEXELS];
        for (uint32_t i = 0; i < region->volatile_chunk_coverage_list_size; ++i) {
            int32_t chunk = region->volatile_chunk_coverage_list[i];
            // Chunks are numbered along rows of eight: chunk 19 is column 3, row 2, so its corner
            // is at texel (192, 128).
            int32_t x = (chunk & 7) * VOLATILE_CHUNK_TEXELS, y = (chunk >> 3) * VOLATILE_CHUNK_TEXELS;
            // Built at the corner of the scratch buffer with a row length of one chunk, then
            // uploaded to the chunk's place in the texture.
            build_volatile_chunk_texture(texels, 0, 0, VOLATILE_CHUNK_TEXELS, x, y, g.volatile_cmap_texture_mode);
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, VOLATILE_CHUNK_TEXELS, VOLATILE_CHUNK_TEXELS, GL_BGRA,
                g.volatile_cmap_texture_gl_type, texels);
        }
        return;
    }
    bitmap_data *bitmap = g.volatile_cmap_texture.bitmap;
    if (!bitmap) return;
    for (uint32_t i = 0; i < region->volatile_chunk_coverage_list_size; ++i) {
        int32_t chunk = region->volatile_chunk_coverage_list[i];
        int32_t x = (chunk & 7) * VOLATILE_CHUNK_TEXELS, y = (chunk >> 3) * VOLATILE_CHUNK_TEXELS;
        // Here the chunk goes straight to its own place in the full bitmap, so the row length is
        // the bitmap's width.
        build_volatile_chunk_texture(bitmap->row_addresses[0], x, y, bitmap->width, x, y, g.volatile_cmap_texture_mode);
    }
    // One update after the loop covers all the chunks built above.
    update_preallocated_texture(&g.volatile_cmap_texture, true);
}

preallocated_texture *get_volatile_cmap_texture_opengl()
{
    return opengl_rasterizer_globals.volatile_cmap_texture_made ? &opengl_rasterizer_globals.volatile_cmap_texture
                                                                : nullptr;
}

int16_t get_volatile_cmap_texture_mode_opengl()
{
    return opengl_rasterizer_globals.volatile_cmap_texture_mode;
}

float get_mesh_texcoord_scale_opengl()
{
    return opengl_rasterizer_globals.mesh_texcoord_scale;
}

preallocated_texture *get_font_texture_opengl()
{
    return opengl_rasterizer_globals.font_texture_made ? &opengl_rasterizer_globals.font_texture : nullptr;
}

// One buffer of NUMBER_OF_RENDER_VERTS entries shared by its callers, with no check on how many
// are written. Draw what was put in before anyone else fills it.
rendervert_t *get_render_verts_opengl()
{
    return opengl_rasterizer_globals.render_verts;
}

// ---- program and fog

void set_current_program_opengl(uint32_t program)
{
    // Only reports; the program is still switched when it differs.
    soft_check(gl_prefs.UseShaders, "gl_prefs.UseShaders");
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

bool opengl_use_fixed_function_fog()
{
    return opengl_rasterizer_globals.use_fixed_function_fog;
}

// Sets both fog flags together, as the map's fog settings decide them.
void set_opengl_fog_state(bool can_be_enabled, bool fixed_function)
{
    opengl_rasterizer_globals.fog_can_be_enabled = can_be_enabled;
    opengl_rasterizer_globals.use_fixed_function_fog = fixed_function;
}

bool opengl_rasterizer_initialized()
{
    return opengl_rasterizer_globals.rasterizer_initialized;
}

// Must accompany the deletion of a texture. Units that are switched off are checked too, since
// they keep their remembered name: if 7 is deleted and given out again, a stale 7 would make the
// next bind skip glBindTexture.
void forget_texture_opengl(uint32_t name)
{
    // OpenGL unbinds a deleted texture; a new one may get the same name.
    for (int &bound : state().current_texture)
        if (bound == int(name)) bound = 0;
}

// A read-only view of the live mirror; its values change with later state requests.
const opengl_state_cache *get_opengl_state_cache()
{
    return &opengl_rasterizer_globals.state;
}

} // namespace vesk
