// opengl_drawing.cpp: 2D drawing into the OpenGL frame buffer: lines, rectangles, polygons, bitmaps and glyphs, as
// coloured or textured quads in the screen projection. Each operation also keeps what it was handed, for diagnostics.

#include "render/opengl/opengl_drawing.h"

#include "foundation/errors.h"
#include "graphics/bitmap_text.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/texture_cache.h"

namespace vesk {

namespace {

// Each drawing call first writes its arguments into the file-wide record, so they are kept even
// when nothing gets drawn. It then asks the rasteriser's state cache for the screen projection and
// a shader, fills the shared vertex buffer and issues glDrawArrays at once, because the next call
// overwrites that buffer. Textured calls also find a cached texture and bind it to unit 0, and
// return or skip the quad when there is none. Glyphs have a record of their own; the other
// operations share one.
struct opengl_drawing_globals_data {
    hardware_drawing_record drawing;
    hardware_character_drawing character;
    bitmap_data tile; // the header-only record a dialog tile is looked up through
};

opengl_drawing_globals_data opengl_drawing_globals;

// Wipes the whole record and carries only call_count over, so fields the new operation does not
// set read as zero instead of holding values from the one before.
hardware_drawing_record *begin_hardware_drawing(int16_t operation, bitmap_data *destination, uint32_t pel)
{
    hardware_drawing_record &record = opengl_drawing_globals.drawing;
    int32_t calls = record.call_count + 1;
    record = {};
    record.call_count = calls;
    record.operation = operation;
    record.destination = destination;
    record.pel = pel;
    return &record;
}

// A 600 by 300 bitmap becomes columns of 256, 256 and 88 and rows of 256 and 44, six quads in all.
constexpr int32_t DIALOG_TILE_SIZE = 256;

// pel is 0xAARRGGBB; the colour array reads red, green, blue, alpha bytes.
void set_vertex(rendervert_t *vertex, int32_t x, int32_t y, float s, float t, uint32_t pel)
{
    *vertex = {};
    vertex->position[0] = x;
    vertex->position[1] = y;
    // This is w; at 1 it lets the translation column of the projection take effect. z stays 0 from
    // the wipe above.
    vertex->position[3] = 1;
    vertex->texcoord[0] = s;
    vertex->texcoord[1] = t;
    // For example 0x80FF4020 is stored as FF, 40, 20, 80.
    vertex->tint_xyza[0] = byte(pel >> 16);
    vertex->tint_xyza[1] = byte(pel >> 8);
    vertex->tint_xyza[2] = byte(pel);
    vertex->tint_xyza[3] = byte(pel >> 24);
}

// A null destination counts as origin (0, 0), so coordinates are then plain screen positions.
void origin_of(const bitmap_data *destination, int32_t *x0, int32_t *y0)
{
    *x0 = destination ? destination->x0 : 0;
    *y0 = destination ? destination->y0 : 0;
}

// A quad from (left, top) to (right, bottom), corners top-left, bottom-left, bottom-right, top-right.
void draw_textured_quad(int32_t left, int32_t top, int32_t right, int32_t bottom, float u0, float v0, float u1,
    float v1, uint32_t pel)
{
    rendervert_t *vertices = get_render_verts_opengl();
    set_vertex(&vertices[0], left, top, u0, v0, pel);
    set_vertex(&vertices[1], left, bottom, u0, v1, pel);
    set_vertex(&vertices[2], right, bottom, u1, v1, pel);
    set_vertex(&vertices[3], right, top, u1, v0, pel);
    // The fan makes triangles 0-1-2 and 0-2-3, which is why the corners must go round the quad in
    // order.
    gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// Common start of the line, rectangle and polygon calls. Alpha blending is on, so the top byte of
// pel counts.
void begin_coloured_primitive()
{
    soft_check_rasterizer_initialized();
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none, _blend_mode_alpha);
}

} // namespace

// Reads the flag that is set at the end of the rasteriser's start for a map and cleared when the
// map is disposed of.
void soft_check_rasterizer_initialized()
{
    if (!opengl_rasterizer_initialized())
        assertion_failed(_assertion_plain, __FILE__, __LINE__, "rasterizer_initialized", nullptr);
}

void draw_line_opengl(bitmap_data *destination, uint32_t pel, const point2d *p0, const point2d *p1)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_line, destination, pel);
    record->vertex_count = 2;
    // The points are recorded as given, before the destination's origin is added.
    record->vertices[0] = *p0;
    record->vertices[1] = *p1;

    begin_coloured_primitive();
    int32_t x0, y0;
    origin_of(destination, &x0, &y0);
    rendervert_t *vertices = get_render_verts_opengl();
    set_vertex(&vertices[0], p0->x + x0, p0->y + y0, 0, 0, pel);
    set_vertex(&vertices[1], p1->x + x0, p1->y + y0, 0, 0, pel);
    gl.glDrawArrays(GL_LINE_STRIP, 0, 2);
}

void fill_rectangle_opengl(bitmap_data *destination, uint32_t pel, int16_t left, int16_t right, int16_t top,
    int16_t bottom)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_rectangle, destination, pel);
    record->left = left, record->right = right, record->top = top, record->bottom = bottom;

    begin_coloured_primitive();
    int32_t x0, y0;
    origin_of(destination, &x0, &y0);
    // The quad takes left, top, right, bottom, while this function receives left, right, top,
    // bottom. Right and bottom are exclusive edges: 10 to 20 fills ten columns.
    draw_textured_quad(left + x0, top + y0, right + x0, bottom + y0, 0, 0, 0, 0, pel);
}

void fill_polygon_opengl(bitmap_data *destination, uint32_t pel, const point2d *vertices, int16_t vertex_count)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_polygon, destination, pel);
    record->vertex_count = vertex_count;
    // A polygon of 100 vertices records a vertex_count of 100 but only 64 points, so a reader of
    // the record must clamp the count.
    for (int16_t i = 0; i < vertex_count && i < MAXIMUM_RECORDED_HARDWARE_VERTICES; ++i)
        record->vertices[i] = vertices[i];

    begin_coloured_primitive();
    // The shared buffer is all there is to draw from.
    if (!vassert_true(vertex_count <= NUMBER_OF_RENDER_VERTS, "polygon of #%d vertices", int(vertex_count))) return;
    // The record and the render mode have already changed by now; an empty polygon only skips the
    // draw.
    if (vertex_count <= 0) return;
    int32_t x0, y0;
    origin_of(destination, &x0, &y0);
    rendervert_t *buffer = get_render_verts_opengl();
    for (int16_t i = 0; i < vertex_count; ++i)
        set_vertex(&buffer[i], vertices[i].x + x0, vertices[i].y + y0, 0, 0, pel);
    // The fan starts from vertex 0, so the outline has to be one that vertex 0 can fan over, as
    // any convex polygon is.
    gl.glDrawArrays(vertex_count == 3 ? GL_TRIANGLES : GL_TRIANGLE_FAN, 0, vertex_count);
}

void stretch_copy_bitmap_opengl(bitmap_data *destination, const bitmap_data *source, const void *source_color_table,
    const rectangle2d *source_rectangle, const rectangle2d *destination_rectangle, fixed_fraction transparency)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_copy, destination, 0);
    record->source = source;
    record->source_color_table = source_color_table;
    // Both rectangles are read before anything is tested and must not be null. The source may be
    // null: the call is then recorded and nothing is drawn.
    record->source_rectangle = *source_rectangle;
    record->destination_rectangle = *destination_rectangle;
    record->transparency = transparency;

    cached_texture_descriptor descriptor = {};
    descriptor.bitmap = const_cast<bitmap_data *>(source);
    descriptor.shading_table = source_color_table;
    const cached_texture_data *texture = source ? texture_cache_lookup(&descriptor) : nullptr;
    if (!texture) return;
    bind_texture_unit_opengl(0, int(texture->user_data));
    int32_t x0, y0;
    origin_of(destination, &x0, &y0);
    const rectangle2d &from = *source_rectangle, &to = *destination_rectangle;
    // Past the source's edge the last texels stretch: the quad keeps its size.
    int32_t right = from.right < source->width ? from.right : source->width;
    // With a height of 64 and from.bottom at 80, sampling stops at 64 while the destination
    // rectangle stays as it was.
    int32_t bottom = from.bottom < source->height ? from.bottom : source->height;
    // Source pixels become texture coordinates as bias plus texel size times pixel: with a bias of
    // 0 and a texel of 1/256, pixel 64 gives 0.25.
    float u0 = texture->u_bias + texture->u_texel * float(from.left);
    float u1 = texture->u_bias + texture->u_texel * float(right);
    float v0 = texture->v_bias + texture->v_texel * float(from.top);
    float v1 = texture->v_bias + texture->v_texel * float(bottom);
    // White keeps the texels' own colours, and only alpha varies: transparency 0 gives 0xFF,
    // 0x8000 gives 0x7F, 0xFFFF gives 0.
    uint32_t pel = 0x00FFFFFFu | uint32_t((0xFFFF - transparency) >> 8) << 24;
    set_render_mode_opengl(_shader_basic_texture, _projection_mode_ortho, _depth_mode_none, _blend_mode_alpha);
    draw_textured_quad(to.left + x0, to.top + y0, to.right + x0, to.bottom + y0, u0, v0, u1, v1, pel);
}

// Takes bounds in screen coordinates, with no destination origin added, and draws at one pixel per
// pixel, in tiles.
void draw_bitmap_opengl(const bitmap_data *bitmap, const rectangle2d *bounds, fixed_fraction transparency)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_bitmap, nullptr, 0);
    record->source = bitmap;
    record->destination_rectangle = *bounds;
    record->transparency = transparency;
    if (!bitmap) return;

    bitmap_data *pixels = const_cast<bitmap_data *>(bitmap);
    // The changed mark moves from the bitmap to each tile header below, since the cache is handed
    // the tiles and not the whole bitmap.
    int16_t changed = int16_t(pixels->flags & _bitmap_changed_flag);
    pixels->flags = int16_t(pixels->flags & ~_bitmap_changed_flag);
    // Zero is handled apart because the formula would give 254 for it. 0x8000 gives 127.
    uint32_t alpha = transparency == 0 ? 255u : (255u * (65535u - transparency)) / 65536u;
    // An opaque bitmap turns blending off, so alpha in its pixels does not let the background
    // through.
    set_render_mode_opengl(_shader_basic_texture, _projection_mode_ortho, _depth_mode_none,
        transparency == 0 ? _blend_mode_replace : _blend_mode_alpha);
    uint32_t pel = 0x00FFFFFFu | alpha << 24;

    // Never read past the bitmap: the bounds are clipped to its size.
    int32_t width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
    if (width > bitmap->width) width = bitmap->width;
    if (height > bitmap->height) height = bitmap->height;
    // A pixel_upshift of 2 means 4 bytes; a negative one is taken as 1 byte.
    int32_t bytes_per_pixel = bitmap->pixel_upshift >= 0 ? 1 << bitmap->pixel_upshift : 1;
    // One header is refilled for each tile, so its address cannot tell tiles apart; the lookup
    // flags ask for the pixels instead.
    bitmap_data &tile = opengl_drawing_globals.tile;
    for (int32_t y = 0; y < height; y += DIALOG_TILE_SIZE) {
        int32_t tile_height = height - y < DIALOG_TILE_SIZE ? height - y : DIALOG_TILE_SIZE;
        for (int32_t x = 0; x < width; x += DIALOG_TILE_SIZE) {
            int32_t tile_width = width - x < DIALOG_TILE_SIZE ? width - x : DIALOG_TILE_SIZE;
            // Counts from row 0 and so relies on evenly spaced rows. With 2400 bytes per row and 4
            // per pixel, the tile at (256, 256) starts 615424 bytes in.
            byte *first = bitmap->row_addresses[0] + y * bitmap->bytes_per_row + x * bytes_per_pixel;
            // The tile keeps the full bitmap's bytes_per_row, so stepping down a row skips the
            // pixels of its neighbours.
            initialize_bitmap_data_lite(&tile, first, int16_t(tile_width), int16_t(tile_height), bitmap->bytes_per_row,
                bitmap->encoding);
            tile.flags = int16_t(tile.flags | changed);
            cached_texture_descriptor descriptor = {};
            descriptor.bitmap = &tile;
            descriptor.usage_flags = _texture_lookup_by_pixels_flag | _texture_pixels_persistent_flag;
            const cached_texture_data *texture = texture_cache_lookup(&descriptor);
            // A failed lookup leaves a gap for this tile only.
            if (!texture) continue;
            bind_texture_unit_opengl(0, int(texture->user_data));
            draw_textured_quad(bounds->left + x, bounds->top + y, bounds->left + x + tile_width,
                bounds->top + y + tile_height, 0, 0, texture->u_scale, texture->v_scale, pel);
        }
    }
}

// x0 and y0 place the glyph on screen; x and y locate it in the font texture. Width and height
// serve both, so glyphs are not scaled.
void draw_character_to_opengl_frame_buffer(bitmap_data *destination, const font_character *character, uint32_t color,
    int16_t x0, int16_t y0, int16_t x, int16_t y, int16_t width, int16_t height)
{
    hardware_character_drawing &drawn = opengl_drawing_globals.character;
    // The values follow the field order of hardware_character_drawing; a field added there must be
    // added here too.
    drawn = {drawn.call_count + 1, destination, character, color, x0, y0, x, y, width, height};

    preallocated_texture *font = get_font_texture_opengl();
    if (!font) return;
    // The update comes before the texture is read and bound, so the quad samples the font as it
    // now stands.
    update_preallocated_texture(font, false);
    const cached_texture_data *texture = font->texture;
    if (!texture) return;
    bind_texture_unit_opengl(0, int(texture->user_data));
    int32_t ox, oy;
    origin_of(destination, &ox, &oy);
    float u0 = texture->u_bias + texture->u_texel * float(x);
    float u1 = texture->u_bias + texture->u_texel * float(x + width);
    float v0 = texture->v_bias + texture->v_texel * float(y);
    float v1 = texture->v_bias + texture->v_texel * float(y + height);
    set_render_mode_opengl(_shader_basic_texture, _projection_mode_ortho, _depth_mode_none, _blend_mode_alpha);
    draw_textured_quad(x0 + ox, y0 + oy, x0 + ox + width, y0 + oy + height, u0, v0, u1, v1, color);
}

// Points at the live record, which the next operation overwrites; copy it to keep it.
const hardware_drawing_record *get_hardware_drawing_record()
{
    return &opengl_drawing_globals.drawing;
}

// Also restarts call_count, so the next operation counts as 1.
void reset_hardware_drawing_record()
{
    opengl_drawing_globals.drawing = {};
}

const hardware_character_drawing *get_hardware_character_drawing()
{
    return &opengl_drawing_globals.character;
}

// Leaves the record of the other operations alone.
void reset_hardware_character_drawing()
{
    opengl_drawing_globals.character = {};
}

} // namespace vesk
