// opengl_scene.cpp: the OpenGL scene rasteriser. With a depth buffer the categories are drawn in a fixed order of
// passes, the depth buffer rebuilt after the terrain from the sorting depths so that sprites are tested against
// what the software renderer would have hidden them behind; without one the list is walked back to front.

#include "render/opengl/opengl_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/radix_sorting.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/mesh_tiles.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_setup.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "render/render_sort.h"
#include "render/texture_cache.h"
#include "world/detail_maps.h"

namespace vesk {

// The top three bits hold the permutation, as source_tinted_texture_opengl reads it. Masking them
// out of the sort key lets triangles of one bitmap fall into one run and share a texture bind.
inline constexpr uint32_t MODEL_RUN_MASK = 0x1FFFFFFF;    // the identifier without its permutation
// Turns a 16-bit interpolant into a texture coordinate: 0 gives 0.0, 32768 about 0.5 and 65535
// about 1.0.
inline constexpr float INTERPOLANT_SCALE = 1.525902e-05f; // 1 / 65535

// State passed between routines without parameters. source_tinted_texture_opengl writes the tint
// that set_tint copies into vertices, so a texture must be sourced before its vertices are filled.
// The passes set depth_modes before the routines that read them run.
struct opengl_scene_globals_data {
    opengl_scene_depth_modes depth_modes;
    byte current_tint_shader[TINT_SHADER_DATA_SIZE];
    // Three floats for each of 24576 vertices, enough for 8192 triangles. It is used by the
    // fixed-function branch of rasterize_depth_chunk, whose count must stay within that.
    float packed_positions[NUMBER_OF_RENDER_VERTS * 3];
};

static opengl_scene_globals_data opengl_scene_globals;

// What the chunk routines are handed: the view, and for depth chunks which positions they write.
struct opengl_chunk_context {
    view_data *view;
    // 0 writes the sorting depth, either by flattening the positions or in the fourth component. 1
    // writes the corner positions and leaves the fourth component as it was.
    int depth_context;
};

opengl_scene_depth_modes *get_opengl_scene_depth_modes()
{
    return &opengl_scene_globals.depth_modes;
}

// The eight bytes belong to the texture sourced last and change with the next successful call to
// source_tinted_texture_opengl.
const byte *get_current_tint_shader_opengl()
{
    return opengl_scene_globals.current_tint_shader;
}

static void set_tint(rendervert_t *vertex)
{
    // Bytes 0 to 3 go to tint_kpqr and bytes 4 to 7 to tint_xyza, so byte 7, the alpha, ends up in
    // tint_xyza[3].
    std::memcpy(vertex->tint_kpqr, opengl_scene_globals.current_tint_shader, 4);
    std::memcpy(vertex->tint_xyza, opengl_scene_globals.current_tint_shader + 4, 4);
}

static void set_position(rendervert_t *vertex, const render_vertex *source, int32_t w)
{
    vertex->position[0] = source->p.x;
    vertex->position[1] = source->p.y;
    vertex->position[2] = source->p.z;
    vertex->position[3] = w;
}

static void set_white(rendervert_t *vertex)
{
    // Sets the alpha too, so under alpha blending a vertex is opaque unless a later step lowers
    // it. tint_kpqr is not touched.
    std::memset(vertex->tint_xyza, 255, 4);
}

static void bind_color_map()
{
    preallocated_texture *texture = get_volatile_cmap_texture_opengl();
    // Without a colour map this binds texture 0, which keeps the unit enabled; -1 would disable
    // it.
    bind_texture_unit_opengl(0, texture ? int(texture->user_data) : 0);
}

static void draw_triangles(uint32_t triangles)
{
    // Drawing starts at vertex 0, so callers refill the start of the shared buffer for each batch.
    // That is allowed because glDrawArrays has read client arrays by the time it returns.
    if (triangles) gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles * 3));
}

static void reset_texture_units()
{
    reset_texture_matrix_opengl();
    // Counts down so that unit 0, which the sprite and model textures use, is the last one
    // touched.
    for (int unit = 3; unit >= 0; --unit) bind_texture_unit_opengl(unit, -1);
}

// ---- textures

const cached_texture_data *source_tinted_texture_opengl(int32_t bitmap_identifier, int usage_flags,
    fixed_fraction transparency)
{
    if (!gl_prefs.UseMipMaps) usage_flags &= ~_texture_mipmaps_flag;
    // With non-power-of-two textures the border request becomes clamping to a border colour and
    // mipmaps may stay. Otherwise the border flag stays and mipmaps are dropped.
    if (usage_flags & _texture_border_flag) {
        if (gl_prefs.UseNPO2Textures)
            usage_flags = (usage_flags & ~_texture_border_flag) | _texture_clamp_to_border_flag;
        else usage_flags &= ~_texture_mipmaps_flag;
    }
    // Fixed-function fog mixes the fog colour into the texel without weighting it by alpha, which
    // premultiplied colour would need, so the texture is asked for with straight colour.
    if (opengl_use_fixed_function_fog()) usage_flags &= ~_texture_premultiply_flag;
    cached_texture_descriptor descriptor = {};
    descriptor.identifier = uint32_t(bitmap_identifier);
    if (gl_prefs.UseShaders) {
        usage_flags |= _texture_untinted_flag;
        // Sets the three permutation bits, so every permutation of a bitmap shares one cache
        // entry: 0x40000012 and 0x20000012 both become 0xE0000012. The tint below still uses the
        // caller's identifier.
        descriptor.identifier |= uint32_t(7) << 29;
    }
    descriptor.usage_flags = usage_flags;
    const cached_texture_data *texture = texture_cache_lookup(&descriptor);
    // On failure neither the tint nor the bound texture has changed, so a caller must skip its
    // drawing or it would reuse the previous surface's.
    if (!texture) return nullptr;

    // Transparency 0 gives alpha 255, 0x8000 gives 127 and 0xFFFF gives 0.
    byte alpha = byte((0xFFFF - transparency) >> 8);
    byte *tint = opengl_scene_globals.current_tint_shader;
    if (gl_prefs.UseShaders) {
        int permutation = int((uint32_t(bitmap_identifier) >> 29) & 7);
        if (texture->shading_header) {
            std::memcpy(tint, texture->shading_header->tint_shader_data[permutation], TINT_SHADER_DATA_SIZE);
        } else {
            // Without tint records the bitmap draws as it is.
            const byte untinted[TINT_SHADER_DATA_SIZE] = {255, 0, 0, 0, 0, 0, 0, 0};
            std::memcpy(tint, untinted, TINT_SHADER_DATA_SIZE);
        }
        // The record's last byte gives way to the surface's own alpha, so this must follow the
        // copy.
        tint[7] = alpha;
    } else if (usage_flags & _texture_premultiply_flag) {
        // Premultiplied colour has to fade together with its alpha, so all four bytes take the
        // same value. At transparency 0x8000 each is 127.
        std::memset(tint + 4, alpha, 4);
    } else {
        // Straight colour is left at full strength and alpha alone carries the fade, since the
        // blend does the multiplying.
        tint[4] = tint[5] = tint[6] = 255;
        tint[7] = alpha;
    }
    // user_data holds the OpenGL texture name. The bind comes after the tint, so on return both
    // describe the same texture.
    bind_texture_unit_opengl(0, int(texture->user_data));
    return texture;
}

// ---- terrain

static void fill_mesh_vertices(rendervert_t *vertices, const render_triangle *triangle)
{
    // The colour map's coordinates use this scale where models use INTERPOLANT_SCALE. texcoord[2]
    // and [3] are left alone, so routines that draw detail must fill them after this call.
    float scale = get_mesh_texcoord_scale_opengl();
    for (int k = 0; k < 3; ++k) {
        rendervert_t &vertex = vertices[k];
        set_position(&vertex, triangle->corners[k].vertex, 1);
        set_white(&vertex);
        vertex.texcoord[0] = float(triangle->corners[k].interpolants[_texture_u]) * scale;
        vertex.texcoord[1] = float(triangle->corners[k].interpolants[_texture_v]) * scale;
    }
}

void rasterize_mesh_chunk(void *, render_surface **surfaces, uint32_t count)
{
    // The colour map and shader are bound once for the chunk. Projection, depth and blending come
    // from rasterize_mesh_category, which has to run first.
    bind_color_map();
    set_shader_mode_opengl(_shader_mesh_0);
    rendervert_t *vertices = get_render_verts_opengl();
    for (uint32_t i = 0; i < count; ++i)
        fill_mesh_vertices(vertices + 3 * i, reinterpret_cast<const render_triangle *>(surfaces[i]));
    draw_triangles(count);
}

// ---- detail layers

inline constexpr uint32_t DETAIL_BLENDS_FLAG = 1u << 30; // the triangle's plain colour-map pass is drawn
// Covers bits 9 to 29, three indexes of seven bits. The corner weights in bits 0 to 8 stay out of
// the key, so triangles that blend the same textures differently can still share a chunk.
inline constexpr uint32_t DETAIL_KEY_MASK = 0x3FFFFE00;  // the three layers' texture indexes

static uint32_t layer_weights(uint32_t detail, int layer)
{
    // Layer 1 has bits 0 to 2, layer 2 bits 3 to 5 and layer 3 bits 6 to 8, with bit k for corner
    // k. A detail of 0x2B gives layer 1 the value 3, corners 0 and 1, and layer 2 the value 5,
    // corners 0 and 2.
    return (detail >> (3 * (layer - 1))) & 7;
}

static int32_t layer_texture(uint32_t detail, int layer)
{
    // Layer 1 has bits 9 to 15, layer 2 bits 16 to 22 and layer 3 bits 23 to 29. Index 0 means no
    // texture to the multipass code, which stops there.
    return int32_t((detail >> (9 + 7 * (layer - 1))) & 0x7F);
}

static void layer_scales(int32_t texture, float *su, float *sv)
{
    // A texture without scales gets zero for both, which collapses its coordinates to a single
    // point of the texture.
    const float *scales = get_detail_texture_scales(texture);
    *su = scales ? scales[0] : 0.0f;
    *sv = scales ? scales[1] : 0.0f;
}

static void bind_detail_texture(int unit, int32_t texture)
{
    bind_texture_unit_opengl(unit, int(get_detail_texture_handle(texture)));
}

void rasterize_detail_chunk(void *, render_surface **surfaces, uint32_t count)
{
    if (!count) return;
    // The first triangle decides the textures, scales and shader for the whole chunk. This holds
    // because the caller sorts by DETAIL_KEY_MASK, so the triangles handed over together name the
    // same three textures.
    uint32_t first = reinterpret_cast<const render_triangle *>(surfaces[0])->detail;
    int layers = 0;
    // The result serves as a count and also as the number of the last layer, so layers must be
    // filled from 1 upwards without gaps.
    for (int layer = 1; layer <= 3; ++layer) layers += layer_weights(first, layer) != 0;
    // Column 0 passes s and t; column i scales p and q into layer i's coordinates.
    GLfloat4x4 matrix = {};
    matrix.at(1, 1) = matrix.at(2, 1) = 1.0f;
    for (int layer = 1; layer <= layers; ++layer) {
        // Rows 3 and 4 of the next column receive the scales: layer 1 fills m[6] and m[7], layer 3
        // fills m[14] and m[15].
        layer_scales(layer_texture(first, layer), &matrix.at(3, layer + 1), &matrix.at(4, layer + 1));
    }
    load_texture_matrix_opengl(&matrix);
    bind_color_map();
    // Layer n goes on unit n, leaving unit 0 to the colour map.
    for (int layer = 1; layer <= layers; ++layer) bind_detail_texture(layer, layer_texture(first, layer));
    // Relies on the shader modes for zero to three layers following one another in the enum.
    set_shader_mode_opengl(shader_mode(_shader_mesh_0 + layers));

    rendervert_t *vertices = get_render_verts_opengl();
    for (uint32_t i = 0; i < count; ++i) {
        const render_triangle *triangle = reinterpret_cast<const render_triangle *>(surfaces[i]);
        fill_mesh_vertices(vertices + 3 * i, triangle);
        for (int k = 0; k < 3; ++k) {
            rendervert_t &vertex = vertices[3 * i + k];
            // x is negated here and in fill_layer_vertices, so the shader and multipass paths lay
            // the detail textures out alike.
            vertex.texcoord[2] = -float(triangle->corners[k].vertex->mesh_vertex.x);
            vertex.texcoord[3] = float(triangle->corners[k].vertex->mesh_vertex.y);
            for (int layer = 1; layer <= layers; ++layer)
                vertex.tint_xyza[layer - 1] = (layer_weights(triangle->detail, layer) >> k) & 1 ? 255 : 0;
        }
    }
    draw_triangles(count);
}

// A terrain triangle's vertices for one detail layer: the layer's coordinates and its weights as alpha.
static void fill_layer_vertices(rendervert_t *vertices, const render_triangle *triangle, int layer)
{
    // Must come first: it whitens the whole tint, and the loop below then replaces the alpha
    // alone.
    fill_mesh_vertices(vertices, triangle);
    float su, sv;
    layer_scales(layer_texture(triangle->detail, layer), &su, &sv);
    for (int k = 0; k < 3; ++k) {
        const point2d &mesh = triangle->corners[k].vertex->mesh_vertex;
        vertices[k].texcoord[2] = -su * float(mesh.x);
        vertices[k].texcoord[3] = sv * float(mesh.y);
        // Interpolating alpha from 255 to 0 fades the layer out across the triangle. Weights of 5
        // give corners 0 and 2 full alpha and corner 1 none.
        vertices[k].tint_xyza[3] = (layer_weights(triangle->detail, layer) >> k) & 1 ? 255 : 0;
    }
}

static void draw_multipass_batch(uint32_t texture, uint32_t triangles)
{
    if (!triangles) return;
    // Texture 0 marks the plain pass, which replaces what is there. Detail batches blend over it,
    // with the colour map on unit 0 and the detail texture on unit 1.
    if (texture == 0) {
        set_render_mode_opengl(_shader_mesh_0, _projection_mode_perspective, _depth_mode_full, _blend_mode_replace);
        bind_color_map();
    } else {
        set_render_mode_opengl(_shader_fixed_multitexture, _projection_mode_perspective, _depth_mode_full,
            _blend_mode_alpha);
        bind_color_map();
        bind_detail_texture(1, int32_t(texture));
    }
    draw_triangles(triangles);
}

void rasterize_mesh_multipass_2tmu(void *, render_surface **surfaces, uint32_t count)
{
    if (!count) return;
    // Up to four keys a triangle, and the sort's two buffers.
    uint32_t *keys = static_cast<uint32_t *>(render_temporary(int32_t(48 * count)));
    // The 48 bytes a triangle are three arrays of four 32-bit keys: the keys themselves and the
    // two sort buffers.
    uint32_t *temp0 = keys + 4 * count, *temp1 = temp0 + 4 * count;
    uint32_t key_count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t detail = reinterpret_cast<const render_triangle *>(surfaces[i])->detail;
        // A key holds the texture from bit 24, the triangle's index in bits 8 to 23 and the layer
        // in the low byte. A plain key has texture and layer 0, so it sorts ahead of the detail
        // keys. The index has 16 bits, so count must not exceed 65536.
        if (detail & DETAIL_BLENDS_FLAG) keys[key_count++] = i << 8;
        for (int layer = 1; layer <= 3; ++layer) {
            uint32_t texture = uint32_t(layer_texture(detail, layer));
            if (!texture) break;
            // Triangle 5 with texture 3 on layer 2 gives 0x03000502.
            keys[key_count++] = texture << 24 | i << 8 | uint32_t(layer);
        }
    }
    // Plain passes first, then by detail texture, then in triangle order.
    fastradix(keys, temp0, temp1, key_count, MAXIMUM_RADIX_PASSES, radix_mode_keys_in_place);

    rendervert_t *vertices = get_render_verts_opengl();
    uint32_t batch = 0;
    for (uint32_t n = 0; n < key_count; ++n) {
        uint32_t key = keys[n], texture = key >> 24, layer = key & 0xFF;
        const render_triangle *triangle = reinterpret_cast<const render_triangle *>(surfaces[(key >> 8) & 0xFFFF]);
        if (layer == 0) {
            vassert(texture == 0, "tex == 0");
            fill_mesh_vertices(vertices + 3 * batch, triangle);
        } else {
            // Checks that the key still agrees with the triangle it points to, which would fail if
            // an index had spilled into the texture bits.
            vassert(texture == uint32_t(layer_texture(triangle->detail, int(layer))), "tex == detail_index");
            fill_layer_vertices(vertices + 3 * batch, triangle, int(layer));
        }
        ++batch;
        // The end test comes first so that keys[n + 1] is not read past the last key.
        bool last = n + 1 == key_count || keys[n + 1] >> 24 != texture;
        // A full batch is drawn even when the next key has the same texture; that texture then
        // carries on in a new batch from vertex 0.
        if (last || batch == uint32_t(OPENGL_CHUNK_TRIANGLES)) {
            draw_multipass_batch(texture, batch);
            batch = 0;
        }
    }
}

void rasterize_mesh_category(view_data *view, int16_t category_index)
{
    // Sets the projection, depth and blending that the shader chunk routines rely on, since those
    // change the shader mode alone.
    set_render_mode_opengl(_shader_mesh_0, _projection_mode_perspective, _depth_mode_full, _blend_mode_replace);
    opengl_chunk_context context = {view, 0};
    if (detail_maps_active() && gl_prefs.UseShaders) {
        rasterize_surface_category(&context, category_index, OPENGL_CHUNK_TRIANGLES, true, DETAIL_KEY_MASK,
            rasterize_detail_chunk);
        // The detail chunks leave their scales in unit 0's texture matrix, which would distort the
        // texture coordinates of whatever is drawn next.
        reset_texture_matrix_opengl();
    } else if (detail_maps_active()) {
        // No chunk size is passed because the multipass routine sorts the triangles and splits
        // them into batches itself.
        rasterize_surface_category(&context, category_index, 0, false, 0, rasterize_mesh_multipass_2tmu);
    } else {
        rasterize_surface_category(&context, category_index, OPENGL_CHUNK_TRIANGLES, false, 0, rasterize_mesh_chunk);
    }
}

// ---- models and objects

static void fill_model_vertices(rendervert_t *vertices, const render_triangle *triangle)
{
    for (int k = 0; k < 3; ++k) {
        rendervert_t &vertex = vertices[k];
        set_position(&vertex, triangle->corners[k].vertex, 1);
        vertex.texcoord[0] = float(triangle->corners[k].interpolants[_texture_u]) * INTERPOLANT_SCALE;
        vertex.texcoord[1] = float(triangle->corners[k].interpolants[_texture_v]) * INTERPOLANT_SCALE;
        // The shared buffer may still hold a terrain triangle's detail coordinates here.
        vertex.texcoord[2] = vertex.texcoord[3] = 0;
        set_tint(&vertex);
    }
}

void rasterize_model_texture_chunk(void *, render_surface **surfaces, uint32_t count)
{
    if (!count) return;
    const render_triangle *first = reinterpret_cast<const render_triangle *>(surfaces[0]);
    // One lookup serves the run, with transparency 0 and so full alpha. It must precede the vertex
    // fill, which copies the tint it leaves. If the texture can't be had, the whole chunk is
    // skipped.
    if (!source_tinted_texture_opengl(first->bitmap_identifier,
            _texture_premultiply_flag | _texture_mipmaps_flag | _texture_anisotropic_flag, 0))
        return;
    rendervert_t *vertices = get_render_verts_opengl();
    for (uint32_t i = 0; i < count; ++i)
        fill_model_vertices(vertices + 3 * i, reinterpret_cast<const render_triangle *>(surfaces[i]));
    draw_triangles(count);
}

void rasterize_opengl_model_triangle(view_data *, render_surface *surface)
{
    const render_triangle *triangle = reinterpret_cast<const render_triangle *>(surface);
    if (!source_tinted_texture_opengl(triangle->bitmap_identifier,
            _texture_premultiply_flag | _texture_mipmaps_flag | _texture_anisotropic_flag, surface->transparency))
        return;
    fill_model_vertices(get_render_verts_opengl(), triangle);
    depth_mode depth = opengl_scene_globals.depth_modes.model_triangle;
    // A see-through triangle must not hide what is drawn after it, so the write bit is cleared:
    // full (3) becomes test (1), and none stays none.
    if (surface->flags & _surface_transparent_flag) depth = depth_mode(depth & ~_depth_mode_write);
    set_render_mode_opengl(_shader_world_texture, _projection_mode_perspective, depth, _blend_mode_premultiplied_alpha);
    draw_triangles(1);
}

void rasterize_depth_chunk(void *context, render_surface **surfaces, uint32_t count)
{
    int depth_context = static_cast<const opengl_chunk_context *>(context)->depth_context;
    rendervert_t *vertices = get_render_verts_opengl();
    if (depth_context == 0 && !gl_prefs.UseShaders) {
        // Flattened to the sorting depth: the same screen point at z.
        float *packed = opengl_scene_globals.packed_positions;
        for (uint32_t i = 0; i < count; ++i) {
            const render_triangle *triangle = reinterpret_cast<const render_triangle *>(surfaces[i]);
            float zs = float(surfaces[i]->z);
            for (int k = 0; k < 3; ++k) {
                const world_point3d &p = triangle->corners[k].vertex->p;
                // Scaling x and y by the same factor as z keeps the point on its line through the
                // eye, and so at its place on screen. A corner (100, 50, -2048) with sorting depth
                // -1024 becomes (50, 25, -1024). A corner at z 0 keeps its x and y, which avoids
                // the division.
                float f = p.z ? zs / float(p.z) : 1.0f;
                float *out = packed + (3 * i + k) * 3;
                out[0] = float(p.x) * f, out[1] = float(p.y) * f, out[2] = zs;
            }
        }
        // The scaled positions are tightly packed floats, so the position array alone is pointed
        // at them for this draw.
        gl.glVertexPointer(3, GL_FLOAT, 0, packed);
        draw_triangles(count);
        // Puts back the integer layout of the shared buffer, which the other drawing routines
        // assume.
        gl.glVertexPointer(3, GL_INT, sizeof(rendervert_t), vertices->position);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const render_triangle *triangle = reinterpret_cast<const render_triangle *>(surfaces[i]);
        for (int k = 0; k < 3; ++k) {
            rendervert_t &vertex = vertices[3 * i + k];
            const world_point3d &p = triangle->corners[k].vertex->p;
            vertex.position[0] = p.x, vertex.position[1] = p.y, vertex.position[2] = p.z;
            // The shader path keeps the true position and passes the sorting depth as the fourth
            // component, so nothing is rescaled on the CPU.
            if (depth_context == 0) vertex.position[3] = surfaces[i]->z;
        }
    }
    draw_triangles(count);
}

// ---- rectangles

void rasterize_opengl_rectangle(view_data *view, render_surface *surface)
{
    const render_rectangle *rectangle = reinterpret_cast<const render_rectangle *>(surface);
    const rectangle2d_32 &r = rectangle->viewer_rect;
    // y grows upwards here, so clipping takes the smaller top and the larger bottom. With edges
    // 400 and -100 and clips 300 and 0, the rows from 300 down to 0 remain.
    int32_t top = std::min<int32_t>(r.top, rectangle->viewer_clip_top);
    int32_t bottom = std::max<int32_t>(r.bottom, rectangle->viewer_clip_bottom);
    if (bottom >= top || r.left >= r.right) return;
    const cached_texture_data *texture = source_tinted_texture_opengl(rectangle->bitmap_identifier,
        _texture_premultiply_flag | _texture_border_flag | _texture_mipmaps_flag, surface->transparency);
    if (!texture || !texture->bitmap) return;

    int32_t bw = std::max<int32_t>(texture->bitmap->width, 1), bh = std::max<int32_t>(texture->bitmap->height, 1);
    // Half a texel in view units, by which the quad is widened. hy is negative because bottom lies
    // below top, so subtracting it raises the top edge: a height of 800 over 100 texels gives -4.
    int32_t hx = (r.right - r.left) / bw / 2, hy = (r.bottom - r.top) / bh / 2;
    int32_t left = r.left - hx, right = r.right + hx;
    int32_t y_top = std::min<int32_t>(rectangle->viewer_clip_top, top - hy);
    int32_t y_bottom = std::max<int32_t>(rectangle->viewer_clip_bottom, bottom + hy);

    float u0 = texture->u_bias, u1 = texture->u_bias + texture->u_scale;
    if (surface->flags & _surface_mirror_horizontal_flag) std::swap(u0, u1);
    // Negative, like the two distances below, so their quotients fall between 0 and 1. It can't be
    // zero, because the clipped bottom was found to lie below the clipped top.
    float height = float(r.bottom - r.top);
    float d_top = float(top - r.top), d_bottom = float(bottom - r.top);
    if (surface->flags & _surface_mirror_vertical_flag)
        d_top = float(r.bottom - top), d_bottom = float(r.bottom - bottom);
    // For edges 400 and -100 clipped to 300 and 0, the fractions are 0.2 and 0.8; mirrored
    // vertically they become 0.8 and 0.2.
    float v0 = texture->v_bias + texture->v_scale * d_top / height;
    float v1 = texture->v_bias + texture->v_scale * d_bottom / height;

    int32_t z = surface->z;
    int32_t w_top = z, w_bottom = z;
    depth_mode depth = opengl_scene_globals.depth_modes.rectangle;
    if (gl_prefs.UseShaders && depth != _depth_mode_none) {
        double r7 = view->world_to_viewer_rotation.n[2][1], r8 = view->world_to_viewer_rotation.n[2][2];
        // Finds the depth at which the line from the eye through row y meets the plane where z *
        // r7 - y * r8 keeps its value at obj_view_y. With r7 0, r8 1, z -1000 and obj_view_y -200,
        // row -200 gives -1000 and row -400 gives -500. Row 100 gives a negative ratio, clamped to
        // 0, as does a zero denominator.
        auto w_of = [&](int32_t y) {
            double denominator = double(z) * r7 - double(y) * r8;
            double ratio = denominator != 0 ? (double(z) * r7 - double(surface->obj_view_y) * r8) / denominator : 0;
            return int32_t(double(z) * std::max(0.0, ratio));
        };
        w_top = w_of(y_top), w_bottom = w_of(y_bottom);
    }
    rendervert_t *vertices = get_render_verts_opengl();
    const int32_t xs[4] = {left, left, right, right}, ys[4] = {y_top, y_bottom, y_bottom, y_top};
    const float us[4] = {u0, u0, u1, u1}, vs[4] = {v0, v1, v1, v0};
    for (int k = 0; k < 4; ++k) {
        rendervert_t &vertex = vertices[k];
        vertex.position[0] = xs[k], vertex.position[1] = ys[k], vertex.position[2] = z;
        // Corners run top left, bottom left, bottom right, top right, so 1 and 2 are the bottom
        // pair. The fan needs this order around the edge.
        vertex.position[3] = (k == 1 || k == 2) ? w_bottom : w_top;
        vertex.texcoord[0] = us[k], vertex.texcoord[1] = vs[k];
        set_tint(&vertex);
    }
    set_render_mode_opengl(_shader_sprite, _projection_mode_perspective, depth, _blend_mode_premultiplied_alpha);
    gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

int32_t filled_rectangle_depth_opengl(const view_data *view, const render_surface *surface, int32_t row)
{
    int32_t z = surface->z;
    // Surfaces in view have negative z. For others, and with depth off, the result is a flat 0.
    if (z >= 0 || opengl_scene_globals.depth_modes.filled_rectangle == _depth_mode_none) return 0;
    // Perspective depth has the form a / z + b, which an orthographic quad has to work out for
    // itself. A z of -256 gives 0 and -512 gives -16406, so farther surfaces get lower values.
    if (!gl_prefs.UseShaders) return int32_t(-8400019.0 / double(z) - 32812.574);
    const projection_mode_data *projection = get_projection_opengl(_projection_mode_perspective);
    // Turns a screen row into y per unit of z; multiplied by z below, it takes the place of y in
    // the plane calculation of rasterize_opengl_rectangle.
    double y = double(projection->unproject_y_bias) + double(projection->unproject_y_scale) * double(row);
    double r7 = view->world_to_viewer_rotation.n[2][1], r8 = view->world_to_viewer_rotation.n[2][2];
    double denominator = double(z) * r7 - y * double(z) * r8;
    double ratio = denominator != 0 ? (double(z) * r7 - double(surface->obj_view_y) * r8) / denominator : 0;
    ratio = std::max(0.0, ratio);
    // Returns before the division below, which a zero ratio would turn into a division by zero.
    if (ratio == 0) return 0;
    return int32_t(-8400019.0 / (ratio * double(z)) - 32812.574);
}

void rasterize_opengl_filled_rectangle(view_data *view, render_surface *surface)
{
    const render_filled_rectangle *rectangle = reinterpret_cast<const render_filled_rectangle *>(surface);
    // Screen rows grow downwards here, unlike the viewer coordinates of a sprite, so y0 is the
    // top. Clipping is vertical only.
    int32_t y0 = std::max(rectangle->y0, rectangle->clip_top), y1 = std::min(rectangle->y1, rectangle->clip_bottom);
    int32_t x0 = rectangle->x0, x1 = rectangle->x1;
    if (y0 >= y1 || x0 >= x1) return;
    int32_t ox = view->screen ? view->screen->x0 : 0, oy = view->screen ? view->screen->y0 : 0;
    // Matches the early return of filled_rectangle_depth_opengl: where that gives a placeholder 0,
    // depth must be off, or the quad would be tested at a depth that means nothing.
    bool has_depth = surface->z < 0 && opengl_scene_globals.depth_modes.filled_rectangle != _depth_mode_none;
    int32_t d_top = filled_rectangle_depth_opengl(view, surface, y0);
    int32_t d_bottom = filled_rectangle_depth_opengl(view, surface, y1);
    rendervert_t *vertices = get_render_verts_opengl();
    const int32_t xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y1, y0};
    for (int k = 0; k < 4; ++k) {
        rendervert_t &vertex = vertices[k];
        // Clears texture coordinates and tint bytes left by earlier users of the shared buffer.
        vertex = {};
        vertex.position[0] = xs[k] + ox;
        vertex.position[1] = ys[k] + oy;
        vertex.position[2] = (k == 1 || k == 2) ? d_bottom : d_top;
        vertex.position[3] = 1;
        vertex.tint_xyza[0] = byte(rectangle->color.red >> 8);
        vertex.tint_xyza[1] = byte(rectangle->color.green >> 8);
        vertex.tint_xyza[2] = byte(rectangle->color.blue >> 8);
        vertex.tint_xyza[3] = byte((0xFFFF - surface->transparency) >> 8);
    }
    // The colour is not premultiplied, so ordinary alpha blending applies. Later routines name
    // their own projection, which ends the orthographic one.
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho,
        has_depth ? opengl_scene_globals.depth_modes.filled_rectangle : _depth_mode_none, _blend_mode_alpha);
    gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void rasterize_translucent(void *context, render_surface **surfaces, uint32_t count)
{
    view_data *view = static_cast<const opengl_chunk_context *>(context)->view;
    // Surfaces are drawn one by one in the order given, since blending depends on it and
    // neighbours may differ in texture, tint and kind.
    for (uint32_t i = 0; i < count; ++i) {
        render_surface *surface = surfaces[i];
        switch (surface->subtype) {
        case _surface_subtype_model_triangle:
        case _surface_subtype_object_triangle: rasterize_opengl_model_triangle(view, surface); break;
        case _surface_subtype_object_rectangle: rasterize_opengl_rectangle(view, surface); break;
        case _surface_subtype_filled_rectangle: rasterize_opengl_filled_rectangle(view, surface); break;
        default: break;
        }
    }
}

// ---- the frame

static bool category_empty(int16_t index)
{
    const surface_category *category = get_surface_category(index);
    return !category || category->count == 0;
}

// Models in runs of one bitmap, whatever the permutation.
static void rasterize_model_category(opengl_chunk_context *context, int16_t category_index, depth_mode depth)
{
    if (category_empty(category_index)) return;
    set_render_mode_opengl(_shader_world_texture, _projection_mode_perspective, depth, _blend_mode_replace);
    rasterize_surface_category(context, category_index, OPENGL_CHUNK_TRIANGLES, true, MODEL_RUN_MASK,
        rasterize_model_texture_chunk);
}

static void rasterize_depth_passes(view_data *view)
{
    opengl_scene_depth_modes &modes = opengl_scene_globals.depth_modes;
    opengl_chunk_context context = {view, 0};
    // Tested but not written, so these objects leave no depth behind that could hide the media
    // drawn next.
    rasterize_model_category(&context, _surface_category_reflective_objects, _depth_mode_test);
    if (!category_empty(_surface_category_media)) rasterize_mesh_category(view, _surface_category_media);
    if (!category_empty(_surface_category_reflections)) {
        // With depth off, reflections cover one another purely by their order in the category.
        modes = {_depth_mode_none, _depth_mode_none, _depth_mode_none};
        rasterize_surface_category(&context, _surface_category_reflections, 0, false, 0, rasterize_translucent);
    }
    rasterize_model_category(&context, _surface_category_opaque_objects, _depth_mode_full);
    if (!category_empty(_surface_category_mesh)) rasterize_mesh_category(view, _surface_category_mesh);

    // The depth buffer again, from the sorting depths, with colour writes off.
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (!category_empty(_surface_category_opaque_objects)) {
        // With shaders the objects are redrawn at their true positions under the shader that
        // coloured them. Without, they are flattened to their sorting depths.
        set_render_mode_opengl(gl_prefs.UseShaders ? _shader_world_texture : _shader_depth,
            _projection_mode_perspective, _depth_mode_full, _blend_mode_replace);
        opengl_chunk_context depth = {view, gl_prefs.UseShaders ? 1 : 0};
        rasterize_surface_category(&depth, _surface_category_opaque_objects, OPENGL_CHUNK_TRIANGLES, false, 0,
            rasterize_depth_chunk);
    }
    if (!category_empty(_surface_category_mesh)) {
        set_render_mode_opengl(_shader_depth, _projection_mode_perspective, _depth_mode_full, _blend_mode_replace);
        // Uses context 0 on both paths, so the terrain's depth comes from its sorting depths with
        // or without shaders.
        rasterize_surface_category(&context, _surface_category_mesh, OPENGL_CHUNK_TRIANGLES, false, 0,
            rasterize_depth_chunk);
    }
    // Colour must be back on before the translucent pass. Alpha writes stay off.
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    if (!category_empty(_surface_category_translucent_objects)) {
        // Translucent surfaces are hidden by the rebuilt depth but don't write to it, so they
        // can't hide one another.
        modes = {_depth_mode_test, _depth_mode_test, _depth_mode_test};
        rasterize_surface_category(&context, _surface_category_translucent_objects, 0, false, 0, rasterize_translucent);
    }
}

void rasterize_opengl_mesh_triangle(const render_triangle *triangle, bool detail_active)
{
    rendervert_t *vertices = get_render_verts_opengl();
    fill_mesh_vertices(vertices, triangle);
    set_render_mode_opengl(_shader_fixed_multitexture, _projection_mode_perspective, _depth_mode_full,
        _blend_mode_alpha);
    bind_color_map();
    if (!detail_active) {
        draw_triangles(1);
        return;
    }
    if (triangle->detail & DETAIL_BLENDS_FLAG) {
        // The previous triangle may have left a detail texture on unit 1, which would alter the
        // plain pass.
        bind_texture_unit_opengl(1, -1);
        draw_triangles(1);
    }
    for (int layer = 1; layer <= 3; ++layer) {
        if (!layer_weights(triangle->detail, layer)) break;
        // The vertices are refilled for each layer because both the detail coordinates and the
        // alpha weights change.
        fill_layer_vertices(vertices, triangle, layer);
        bind_detail_texture(1, layer_texture(triangle->detail, layer));
        draw_triangles(1);
    }
}

static void rasterize_walks(view_data *view, render_surface_list *list)
{
    if (!list) return;
    opengl_scene_depth_modes &modes = opengl_scene_globals.depth_modes;
    for (int pass = 0; pass < 3; ++pass) {
        modes = {pass == 2 ? _depth_mode_full : _depth_mode_none, _depth_mode_none, _depth_mode_none};
        // The list runs front to back, so following it from its last surface lets nearer surfaces
        // paint over farther ones.
        for (render_surface *surface = list->last_surface; surface; surface = surface->previous_surface) {
            uint16_t flags = surface->flags;
            bool mesh = surface->subtype == _surface_subtype_mesh_triangle;
            bool take;
            // A discarded terrain triangle is still drawn in the media and reflection passes,
            // while other discarded kinds are left out. A surface with both flags is drawn in both
            // passes. The last pass takes what has none of the three flags.
            if (pass == 0) take = (flags & _surface_media_flag) && (mesh || !(flags & _surface_discarded_flag));
            else if (pass == 1)
                take = (flags & _surface_reflection_flag) && (mesh || !(flags & _surface_discarded_flag));
            else take = !(flags & (_surface_discarded_flag | _surface_media_flag | _surface_reflection_flag));
            if (!take) continue;
            switch (surface->subtype) {
            case _surface_subtype_mesh_triangle:
                rasterize_opengl_mesh_triangle(reinterpret_cast<const render_triangle *>(surface),
                    detail_maps_active());
                break;
            case _surface_subtype_model_triangle:
            case _surface_subtype_object_triangle: rasterize_opengl_model_triangle(view, surface); break;
            case _surface_subtype_object_rectangle: rasterize_opengl_rectangle(view, surface); break;
            case _surface_subtype_filled_rectangle: rasterize_opengl_filled_rectangle(view, surface); break;
            default: break;
            }
        }
    }
}

void rasterize_scene_opengl(view_data *view, render_surface_list *surfaces)
{
    if (!view) return;
    // 1-2. Depth writes on, so the clear reaches the depth buffer.
    set_cached_depth_mode_opengl(gl_prefs.UseDepthTest ? _depth_mode_write : _depth_mode_none);
    // Called directly and not through the render mode, so the cache is told of it just before;
    // otherwise a later depth change could be wrongly skipped.
    if (gl_prefs.UseDepthTest) gl.glDepthMask(GL_TRUE);
    if (gl_prefs.ErasePreviousFrame) {
        set_clear_color_opengl(gl_prefs.ClearColor);
        gl.glClear(GL_COLOR_BUFFER_BIT | (gl_prefs.UseDepthTest ? GL_DEPTH_BUFFER_BIT : 0));
    } else if (gl_prefs.UseDepthTest) {
        // Even when the old picture is kept, last frame's depths must go, or they would hide this
        // frame's surfaces.
        gl.glClear(GL_DEPTH_BUFFER_BIT);
    }
    // 3.
    int16_t window_height = get_active_screen_format().height;
    set_perspective_projection_opengl(view, window_height);
    // 4. The colour map.
    mesh_region *region = view->region;
    if (global_maps_mode == _maps_mode_volatile) {
        volatile_maps_data *maps = get_volatile_maps();
        if (maps->changed && region) {
            update_volatile_cmap_texture_opengl(region);
            // Cleared only after an upload. If there is no region this frame, the change stays
            // pending for a later one.
            maps->changed = false;
        }
    } else if (region && region->dirty_tile_list_size) {
        update_tile_texture_opengl(region);
    }
    // 5. Detail modulates the colour map twice over.
    if (!gl_prefs.UseShaders && detail_maps_enabled()) {
        // Makes unit 1 the active one, since glTexEnvi acts on the active unit.
        bind_texture_unit_for_update_opengl(1, 0);
        gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        // The scale takes effect only in combine mode, set just before. Doubling makes a mid-grey
        // detail texel neutral: 0.8 * 0.5 * 2 is 0.8 again, while brighter texels lighten the
        // terrain.
        gl.glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
    }
    // 6.
    reset_texture_units();

    // The depth passes draw from the surface categories and don't use the list; the walks need the
    // list and draw nothing when it is null.
    if (gl_prefs.UseDepthTest) rasterize_depth_passes(view);
    else rasterize_walks(view, surfaces);
}

} // namespace vesk
