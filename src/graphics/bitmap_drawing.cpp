// bitmap_drawing.cpp: rectangles and points, lines, outlines, filled polygons and rectangles, and the one blitter.

#include "graphics/bitmap_drawing.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/errors.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/render_tables.h"

namespace vesk {

// Components run from 0 to 65535, so full intensity is 65535 and not 255. Anything drawn with
// these still passes through make_pixel_writer, which packs the color for the destination's own
// format.
const rgb_color white = {65535, 65535, 65535, 0};
const rgb_color red = {65535, 0, 0, 0};
const rgb_color green = {0, 65535, 0, 0};
const rgb_color blue = {0, 0, 65535, 0};
const rgb_color black = {0, 0, 0, 0};

namespace {

// Rectangles are half-open: right and bottom lie one past the last pixel, so the size is a plain
// difference with no + 1. Left 10 and right 20 give a width of 10. The result is narrowed to 16
// bits, so a rectangle wider than 32767 does not give a usable width.
int16_t rectangle_width(const rectangle2d *r)
{
    return int16_t(r->right - r->left);
}

int16_t rectangle_height(const rectangle2d *r)
{
    return int16_t(r->bottom - r->top);
}

// Each half truncated on its own, as the placement has always been.
int16_t centered(int16_t bounds_origin, int16_t bounds_size, int16_t size)
{
    // Halving separately matters for odd sizes. A size of 5 in bounds of 10 at origin 0 gives 5 -
    // 2 = 3, where (10 - 5) / 2 would give 2. Folding the two divisions into one would move such
    // art by a pixel.
    return int16_t(bounds_origin + bounds_size / 2 - size / 2);
}

} // namespace

// Each side moves inward by the amount given, so the width shrinks by 2 * dx and negative amounts
// grow the rectangle. Nothing stops the edges from crossing when the inset exceeds half the size.
// The rectangle is changed in place and returned so that calls can be nested.
rectangle2d *inset_rectangle2d(rectangle2d *rectangle, int16_t dx, int16_t dy)
{
    rectangle->left = int16_t(rectangle->left + dx);
    rectangle->right = int16_t(rectangle->right - dx);
    rectangle->top = int16_t(rectangle->top + dy);
    rectangle->bottom = int16_t(rectangle->bottom - dy);
    return rectangle;
}

// Both edges of an axis take the same amount, so the size is kept. copy_bitmap uses this with a
// negated origin to turn destination coordinates into source coordinates.
rectangle2d *offset_rectangle2d(rectangle2d *rectangle, int16_t dx, int16_t dy)
{
    rectangle->left = int16_t(rectangle->left + dx);
    rectangle->right = int16_t(rectangle->right + dx);
    rectangle->top = int16_t(rectangle->top + dy);
    rectangle->bottom = int16_t(rectangle->bottom + dy);
    return rectangle;
}

bool intersect_rectangles2d(const rectangle2d *r1, const rectangle2d *r2, rectangle2d *intersection)
{
    // The members are listed top, left, bottom, right, which is the order every braced rectangle
    // in this code has to follow. The result is built in a local first, so intersection may point
    // at r1 or r2; fill_rectangle_clipped depends on that when it clips a rectangle into itself.
    rectangle2d result = {r1->top > r2->top ? r1->top : r2->top, r1->left > r2->left ? r1->left : r2->left,
        r1->bottom < r2->bottom ? r1->bottom : r2->bottom, r1->right < r2->right ? r1->right : r2->right};
    // Rectangles that only share an edge do not overlap: 0..10 and 10..20 meet at left == right.
    // In that case the output becomes all zeros instead of an inverted rectangle.
    bool overlap = result.left < result.right && result.top < result.bottom;
    *intersection = overlap ? result : rectangle2d{0, 0, 0, 0};
    return overlap;
}

// The smallest top and left and the largest bottom and right are taken without looking for empty
// inputs, so a zero rectangle still pulls the union out to the origin. Both inputs are read before
// the store, so the output may be one of them.
void union_rectangles2d(const rectangle2d *r1, const rectangle2d *r2, rectangle2d *union_rect)
{
    *union_rect = {r1->top < r2->top ? r1->top : r2->top, r1->left < r2->left ? r1->left : r2->left,
        r1->bottom > r2->bottom ? r1->bottom : r2->bottom, r1->right > r2->right ? r1->right : r2->right};
}

bool point2d_in_rectangle2d(const rectangle2d *rectangle, const point2d *point)
{
    // Left and top belong to the rectangle, right and bottom do not, so a point on the border
    // between two adjoining rectangles falls in just one of them.
    return point->x >= rectangle->left && point->x < rectangle->right && point->y >= rectangle->top
        && point->y < rectangle->bottom;
}

bool interior_rectangle2d(const rectangle2d *outer, const rectangle2d *inner)
{
    // Edges may coincide, so a rectangle counts as inside itself. The comparison of right and
    // bottom is inclusive because both are exclusive limits of the same kind.
    return inner->left >= outer->left && inner->right <= outer->right && inner->top >= outer->top
        && inner->bottom <= outer->bottom;
}

bool equal_rectangle2d(const rectangle2d *r1, const rectangle2d *r2)
{
    return r1->top == r2->top && r1->left == r2->left && r1->bottom == r2->bottom && r1->right == r2->right;
}

bool equal_point2d(const point2d *p1, const point2d *p2)
{
    return p1->x == p2->x && p1->y == p2->y;
}

// Fits the source into the bounds with its proportions kept, multiplies that size by scale, then
// centers the result. With bounds of 200 by 100, a square source of 50 by 50 becomes 100 by 100 at
// left offset 50; at a scale of 128 it becomes 50 by 50 at offsets 75 and 25.
rectangle2d *scale_rectangle2d(const rectangle2d *bounds, const rectangle2d *source, rectangle2d *destination,
    short_fixed scale)
{
    int32_t bw = rectangle_width(bounds), bh = rectangle_height(bounds);
    int32_t sw = rectangle_width(source), sh = rectangle_height(source);
    vassert(sw > 0 && sh > 0, "source rectangle is empty");
    // Repeats the asserted condition for the case where execution goes on after the report. Both
    // sizes are used as divisors below, so an empty source is handed back unchanged instead of
    // being scaled.
    if (sw <= 0 || sh <= 0) {
        *destination = *source;
        return destination;
    }
    int16_t width, height;
    // Compares the proportions bw / sw and bh / sh by cross multiplication, which avoids the
    // rounding of a division. When the width ratio is the smaller one the width fills the bounds
    // and the height follows, otherwise the reverse; choosing the other way would overflow the
    // bounds.
    if (bh * sw > sh * bw) {
        width = int16_t(bw);
        height = int16_t(sh * bw / sw);
    } else {
        height = int16_t(bh);
        width = int16_t(bh * sw / sh);
    }
    // scale has eight fraction bits, so 256 leaves the fitted size alone and 384 makes it half as
    // large again. The product is formed in 32 bits before the shift because it would not fit in
    // 16.
    width = int16_t((int32_t(width) * scale) >> 8);
    height = int16_t((int32_t(height) * scale) >> 8);
    destination->top = int16_t(bounds->top + int16_t(bh - height) / 2);
    destination->left = int16_t(bounds->left + int16_t(bw - width) / 2);
    destination->bottom = int16_t(destination->top + height);
    destination->right = int16_t(destination->left + width);
    return destination;
}

// Moves the source rectangle within the bounds without changing its size. The work is done on a
// copy, so an axis that the mode does not mention keeps the source's own position, and destination
// may be the same rectangle as source or bounds.
rectangle2d *adjust_rectangle2d(const rectangle2d *bounds, const rectangle2d *source, rectangle2d *destination,
    int16_t mode)
{
    int16_t bw = rectangle_width(bounds), bh = rectangle_height(bounds);
    int16_t sw = rectangle_width(source), sh = rectangle_height(source);
    rectangle2d result = *source;
    bool horizontal = mode == _adjust_rectangle_center || mode == _adjust_rectangle_hcenter;
    bool vertical = mode == _adjust_rectangle_center || mode == _adjust_rectangle_vcenter;
    if (horizontal) {
        result.left = centered(bounds->left, bw, sw);
        // A source larger than its bounds can center to a negative position: 200 wide in 0..100
        // gives 50 - 100 = -50. It is held at coordinate 0, not at the edge of the bounds, so its
        // left part stays visible. The right edge must be computed after this to keep the width.
        if (result.left < 0) result.left = 0;
        result.right = int16_t(result.left + sw);
    }
    if (vertical) {
        result.top = centered(bounds->top, bh, sh);
        if (result.top < 0) result.top = 0;
        result.bottom = int16_t(result.top + sh);
    }
    if (mode == _adjust_rectangle_alert) {
        // The alert position centers horizontally but leaves one third of the spare height above:
        // 120 high in 480 leaves 360, so the top is at 120 with 240 below. This branch does not
        // hold the position at zero as the centering modes do.
        result.left = int16_t(bounds->left + int16_t(bw - sw) / 2);
        result.top = int16_t(bounds->top + int16_t(bh - sh) / 3);
        result.right = int16_t(result.left + sw);
        result.bottom = int16_t(result.top + sh);
    } else if (!horizontal && !vertical) {
        // An unknown mode is reported, and the unchanged source rectangle is still written to
        // destination.
        vpause("adjust_rectangle2d() can't handle mode #%d", mode);
    }
    *destination = result;
    return destination;
}

// Gives the address of one pixel, and is the one place where the two row layouts are told apart.
// Coordinates must already be clipped to the bitmap, which is why the line, fill and copy code
// clips before calling.
byte *bitmap_address(const bitmap_data *bitmap, int16_t x, int16_t y)
{
    vassert(x >= 0 && y >= 0 && x < bitmap->width && y < bitmap->height, "(#%d,#%d) not in bitmap %p", x, y,
        (const void *)bitmap);
    byte *row;
    if (bitmap->flags & _no_row_address_table_flag) {
        vassert(!(bitmap->flags & _1bit_transparency_encoded_flag) && bitmap->bytes_per_row >= bitmap->width,
            "!(bitmap->flags&_1bit_transparency_encoded_flag) && bitmap->bytes_per_row>=bitmap->width");
        // Without a row table only the first entry of row_addresses is used, and later rows follow
        // at a fixed stride. The product is taken in 32 bits because row 300 at 2048 bytes is
        // already 614400 bytes in.
        row = bitmap->row_addresses[0] + int32_t(y) * bitmap->bytes_per_row;
    } else {
        row = bitmap->row_addresses[y];
    }
    // Column 0 is returned before the encoding check because it is the only column with a known
    // address in a span-encoded row. copy_bitmap asks for it to reach the span header.
    if (x == 0) return row;
    vassert(!(bitmap->flags & _1bit_transparency_encoded_flag), "!(bitmap->flags&_1bit_transparency_encoded_flag)");
    // pixel_upshift is the base-2 logarithm of the pixel size in bytes, so x = 10 is 20 bytes in
    // for a shift of 1 and 40 bytes for a shift of 2.
    return row + (int32_t(x) << bitmap->pixel_upshift);
}

// ---------- lines and fills

namespace {

// The pixel value and the blend level, worked out once per call.
struct pixel_writer {
    // The color already packed in the destination's format. Writers for 8 and 16 bits use only its
    // low bits.
    uint32_t pel;
    // Stays null when the drawing is opaque or no table was given. The drawing functions treat
    // null together with a nonzero transparency as a reason to draw nothing, because the blending
    // writers read through this pointer.
    const byte *level;
};

using write_pixel_proc = void (*)(byte *address, const pixel_writer &writer);
using fill_span_proc = void (*)(byte *address, int32_t count, const pixel_writer &writer);

void write_8bit(byte *p, const pixel_writer &w)
{
    *p = byte(w.pel);
}
// Serves the opaque 565 mode as well. The pixel was packed for the destination beforehand, so at
// this point only its width of two bytes matters.
void write_555(byte *p, const pixel_writer &w)
{
    store16(p, uint16_t(w.pel));
}
void write_transparent_555(byte *p, const pixel_writer &w)
{
    // The blend needs the pixel already on the destination, so each transparent write is a read
    // followed by a store. Drawing the same pixel twice therefore blends twice and gives a
    // different result from drawing it once.
    store16(p, blend_555_pixel(w.level, uint16_t(w.pel), load16(p)));
}
void write_transparent_565(byte *p, const pixel_writer &w)
{
    store16(p, blend_565_pixel(w.level, uint16_t(w.pel), load16(p)));
}
void write_32bit(byte *p, const pixel_writer &w)
{
    store32(p, w.pel);
}
void write_transparent_32bit(byte *p, const pixel_writer &w)
{
    store32(p, blend_32bit_pixel(w.level, w.pel, load32(p)));
}

// Single pixels up to a 4-byte boundary, then two pixels per store.
void fill_16bit(byte *p, int32_t count, const pixel_writer &w)
{
    // One pixel is enough to reach the boundary because a 16-bit pixel address is expected to be
    // even, leaving a remainder of 0 or 2. Starting at remainder 2 with 6 pixels, this stores one,
    // the pairs below cover four, and one is left for the end.
    if (count > 0 && (reinterpret_cast<uintptr_t>(p) & 3)) {
        store16(p, uint16_t(w.pel));
        p += 2, --count;
    }
    // The mask keeps stray high bits of pel out of the second pixel when the value is doubled. A
    // pel of 0x1234 becomes 0x12341234, which is the same in either byte order of the two halves.
    uint32_t pair = w.pel & 0xFFFF;
    pair |= pair << 16;
    std::fill_n(reinterpret_cast<uint32_t *>(p), count / 2, pair); // p is 4-aligned here
    // p still points at the start of the pairs here, so an odd count leaves its last pixel at
    // index count - 1.
    if (count & 1) store16(p + 2 * (count - 1), uint16_t(w.pel));
}
// The writer is a template argument, not a run-time pointer, so the compiler can expand it inside
// the loop. size is the pixel width in bytes and must match what the writer stores.
template <write_pixel_proc write, int32_t size> void fill_by_pixel(byte *p, int32_t count, const pixel_writer &w)
{
    for (int32_t i = 0; i < count; ++i, p += size) write(p, w);
}

// Indexed by line mode; fills use mode - 1 (no 8-bit fill).
constexpr write_pixel_proc line_writers[_draw_line_hardware] = {write_8bit, write_555, write_transparent_555, write_555,
    write_transparent_565, write_32bit, write_transparent_32bit};
// Both opaque 16-bit formats share fill_16bit, since a packed pixel is only repeated. The blending
// entries go pixel by pixel because each result depends on what is already there. The hardware
// mode has no entry, so callers must return for it before indexing.
constexpr fill_span_proc span_fillers[_fill_rectangle_hardware] = {fill_16bit, fill_by_pixel<write_transparent_555, 2>,
    fill_16bit, fill_by_pixel<write_transparent_565, 2>, fill_by_pixel<write_32bit, 4>,
    fill_by_pixel<write_transparent_32bit, 4>};

// Destinations with these flags are refused by the drawing functions before they look for a mode.
// The blitter tests the same set and adds the color key flag to it.
constexpr int16_t unsupported_destination_flags = _1bit_transparency_encoded_flag | _4bit_light_mask_encoded_flag
    | _4bit_transparency_encoded_flag | _grayscale_bitmap_flag;

// The line mode for the destination, or NONE after the halt for an encoding no primitive draws into.
int16_t choose_line_mode(const bitmap_data *destination, fixed_fraction transparency, bool lines)
{
    // The depth is tested before the encoding, and only for lines. Fills pass false, so an
    // ordinary 8-bit destination reaches the default case below, halts and yields NONE.
    if (lines && destination->logical_bit_depth == _8bit) return _draw_line_8bit;
    if (is_hardware_encoding(destination->encoding)) return _draw_line_hardware;
    switch (destination->encoding) {
    // Any nonzero transparency selects the blending variant, even one too small to be visible.
    // Each format's opaque and transparent modes have to stay in step with the order of
    // line_writers and span_fillers.
    case _16bit_555_encoding: return transparency ? _draw_line_transparent_16bit_555 : _draw_line_16bit_555;
    case _16bit_565_encoding: return transparency ? _draw_line_transparent_16bit_565 : _draw_line_16bit_565;
    case _32bit_encoding: return transparency ? _draw_line_transparent_32bit : _draw_line_32bit;
    default:
        vhalt("bitmap @%p has bad encoding #%d", static_cast<const void *>(destination), destination->encoding);
        // Reached only if the halt returns. Callers test for NONE before using the mode as an
        // index.
        return NONE;
    }
}

pixel_writer make_pixel_writer(const bitmap_data *destination, const rgb_color *color, fixed_fraction transparency,
    const byte *transparency_table)
{
    // The level starts out null and is looked up only when there is something to blend and a table
    // to blend with, so an opaque call may pass a null table.
    pixel_writer writer = {rgb_color_to_pixel(destination, color, transparency), nullptr};
    if (transparency && transparency_table) writer.level = transparency_table_level(transparency_table, transparency);
    return writer;
}

// The clip box: the clipping rectangle inside the bitmap, or the whole bitmap.
rectangle2d clip_box(const bitmap_data *destination, const rectangle2d *clipping_rectangle)
{
    rectangle2d box = {0, 0, destination->height, destination->width};
    if (clipping_rectangle) {
        // The box is cut to the bitmap but not checked for emptiness. A clip of 700..800 on a
        // bitmap 640 wide gives left 700 and right 640; the per-pixel and per-span comparisons
        // then accept nothing, so an inverted box is harmless to callers that compare against both
        // sides.
        box.left = std::max<int16_t>(clipping_rectangle->left, 0);
        box.top = std::max<int16_t>(clipping_rectangle->top, 0);
        box.right = std::min(clipping_rectangle->right, destination->width);
        box.bottom = std::min(clipping_rectangle->bottom, destination->height);
    }
    return box;
}

int16_t sign(int32_t value)
{
    return int16_t(value > 0 ? 1 : value < 0 ? -1 : 0);
}

} // namespace

// Draws a line with integer error stepping, including both end points. It walks the longer axis
// one pixel at a time and moves along the other whenever the accumulated error reaches zero.
// frame_rectangle_clipped and frame_polygon build their outlines from it.
void draw_line(bitmap_data *destination, const rgb_color *color, fixed_fraction transparency,
    const byte *transparency_table, const rectangle2d *clipping_rectangle, const point2d *p0, const point2d *p1)
{
    if (!vassert_true(destination && color, "destination && color")) return;
    if (destination->flags & unsupported_destination_flags) {
        vpause("draw_line() can't handle destination @%p bit depth: %d flags: 0x%x", static_cast<void *>(destination),
            destination->logical_bit_depth, destination->flags & 0xFFFF);
        return;
    }
    int16_t mode = choose_line_mode(destination, transparency, true);
    if (mode == NONE) return;
    rectangle2d box = clip_box(destination, clipping_rectangle);
    // Only the local pointers are exchanged, so the caller's points are untouched. Drawing from
    // the upper end down makes a line cover the same pixels whichever end is given first, and
    // means that sy is 0 or 1.
    if (p1->y < p0->y) std::swap(p0, p1);
    pixel_writer writer = make_pixel_writer(destination, color, transparency, transparency_table);
    // Has to return before line_writers is indexed, because that table ends just short of the
    // hardware mode. It also precedes the check for a missing blend level, since this path uses
    // only the packed pixel.
    if (mode == _draw_line_hardware) {
        draw_line_hardware(destination, writer.pel, p0, p1);
        return;
    }
    // Callers pass a table with every transparency; 8-bit lines ignore both.
    if (transparency && !writer.level && mode != _draw_line_8bit) return;
    write_pixel_proc write = line_writers[mode];

    // 32-bit steps: a line longer than 16383 pixels keeps its shape.
    int32_t x = p0->x, y = p0->y, x1 = p1->x, y1 = p1->y;
    // The distances are doubled so that the half-pixel starting error below is a whole number.
    int32_t ax = 2 * std::abs(x1 - x), ay = 2 * std::abs(y1 - y);
    int16_t sx = sign(x1 - x), sy = sign(y1 - y);
    // Clipping is done per pixel while the stepping runs over the full line, so the visible part
    // has exactly the pixels it would have without a clip. The test must come before
    // bitmap_address, which accepts only coordinates inside the bitmap.
    auto plot = [&] {
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom)
            write(bitmap_address(destination, int16_t(x), int16_t(y)), writer);
    };
    if (ax > ay) {
        // From (0,0) to (4,2), ax is 8 and ay is 4, so e starts at 4 - 4 = 0. The first step
        // therefore moves in y as well, and the pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
        int32_t e = ay - ax / 2;
        for (;;) {
            plot();
            // Testing between the plot and the step is what includes the end point and keeps x
            // from running past it.
            if (x == x1) break;
            if (e >= 0) y += sy, e -= ax;
            x += sx, e += ay;
        }
    } else {
        // Steep lines, exact diagonals and single points come here. When both points are equal all
        // distances are zero, one pixel is plotted and the loop ends at once.
        int32_t e = ax - ay / 2;
        for (;;) {
            plot();
            if (y == y1) break;
            if (e >= 0) x += sx, e -= ay;
            y += sy, e += ax;
        }
    }
}

void frame_rectangle_clipped(bitmap_data *destination, const rgb_color *color, const rectangle2d *rectangle,
    const rectangle2d *clip, fixed_fraction transparency, const byte *transparency_table)
{
    // The last column and row inside a half-open rectangle are one less than right and bottom. A
    // rectangle from 10 to 20 is outlined on columns 10 and 19, within the area that a fill of the
    // same rectangle covers.
    int16_t right = int16_t(rectangle->right - 1), bottom = int16_t(rectangle->bottom - 1);
    // The first corner is repeated at the end, so each of the four sides is simply corner i to
    // corner i + 1.
    const point2d corners[5] = {{rectangle->left, rectangle->top}, {right, rectangle->top}, {right, bottom},
        {rectangle->left, bottom}, {rectangle->left, rectangle->top}};
    for (int i = 0; i < 4; ++i)
        draw_line(destination, color, transparency, transparency_table, clip, &corners[i], &corners[i + 1]);
}

void frame_polygon(bitmap_data *destination, const rgb_color *color, const rectangle2d *clipping_rectangle,
    fixed_fraction transparency, const byte *transparency_table, const point2d *vertices, int16_t vertex_count)
{
    for (int16_t i = 0; i < vertex_count; ++i) {
        // The last vertex connects back to the first, so callers pass each vertex once. A single
        // vertex is joined to itself and gives one pixel; a count of zero draws nothing.
        const point2d *next = &vertices[i + 1 < vertex_count ? i + 1 : 0];
        draw_line(destination, color, transparency, transparency_table, clipping_rectangle, &vertices[i], next);
    }
}

// Fills a polygon row by row. Edges are first collected in a list ordered by their top row; for
// each row the edges crossing it are linked again in order of x, and the spans between successive
// pairs are filled. Pairing means overlapping parts of a self-crossing outline follow the even-odd
// rule.
void fill_polygon(bitmap_data *destination, const rgb_color *color, const rectangle2d *clipping_rectangle,
    fixed_fraction transparency, const byte *transparency_table, const point2d *vertices, int16_t vertex_count)
{
    if (!vassert_true(destination && color, "destination && color")) return;
    if (destination->flags & unsupported_destination_flags) return;
    int16_t mode = choose_line_mode(destination, transparency, false);
    if (mode == NONE) return;
    rectangle2d box = clip_box(destination, clipping_rectangle);
    pixel_writer writer = make_pixel_writer(destination, color, transparency, transparency_table);
    if (mode == _draw_line_hardware) {
        fill_polygon_hardware(destination, writer.pel, vertices, vertex_count);
        return;
    }
    // Each vertex contributes at most one edge, so bounding the vertex count also bounds the fixed
    // array of edges below.
    if (!vassert_true(vertex_count <= MAXIMUM_EDGES_PER_POLYGON, "vertex_count<=MAXIMUM_EDGES_PER_POLYGON")) return;
    if (vertex_count < 1) return;
    if (transparency && !writer.level) return;
    fill_span_proc fill = span_fillers[mode - 1];

    // The nodes live on the stack and both lists are threaded through them, so nothing needs to be
    // freed, and the links are meaningless once the function returns.
    polygon_edge edges[MAXIMUM_EDGES_PER_POLYGON];
    polygon_edge *vertical = nullptr;
    int16_t edge_count = 0;
    for (int16_t i = 0; i < vertex_count; ++i) {
        // Takes the edge arriving at vertex i from the one before it, and for vertex 0 from the
        // last one, which closes the outline.
        const point2d *a = &vertices[i == 0 ? vertex_count - 1 : i - 1], *b = &vertices[i];
        // A horizontal edge crosses no row, and its height would be a zero divisor in the slope
        // below. The edges on either side of it already bound the rows it touches.
        if (a->y == b->y) continue;
        // Ordering the ends by y makes the height positive and lets every edge be stepped
        // downward, whichever way the outline runs.
        const point2d *top = a->y < b->y ? a : b, *bottom = a->y < b->y ? b : a;
        polygon_edge *edge = &edges[edge_count++];
        edge->y0 = top->y;
        edge->y1 = bottom->y;
        // x is kept in 16.16 fixed point, so its upper half is the pixel column and its lower half
        // the fraction gathered from dx.
        edge->x = fixed(top->x) << 16;
        // An x-change of 32768 or more leaves 16.16 before the division. A step that still does not fit (one row,
        // 32768 or more wide) wraps, and the wrapped sums land exactly: every x an edge takes lies between its ends.
        edge->dx = fixed((int64_t(bottom->x - top->x) << 16) / (edge->y1 - edge->y0));
        edge->next_horizontal_edge = nullptr;
        // link points at the pointer to be changed, so inserting at the head needs no special
        // case. The list stays ordered by y0, which makes its first node the top of the polygon.
        polygon_edge **link = &vertical;
        while (*link && (*link)->y0 < edge->y0) link = &(*link)->next_vertical_edge;
        edge->next_vertical_edge = *link;
        *link = edge;
    }
    if (!vertical) return;

    // Starts at the first row that is both in the polygon and in the box, so rows above the clip
    // cost nothing.
    int32_t y = std::max<int32_t>(vertical->y0, box.top);
    // Edges that begin above the first drawn row are moved down to it in one step. An edge
    // starting at (0,0) with a slope of one pixel per row has x = 4 << 16 when drawing starts at
    // row 4. Edges that begin on or below that row keep the x of their top end.
    for (polygon_edge *edge = vertical; edge; edge = edge->next_vertical_edge)
        if (edge->y0 < y) edge->x = fixed(edge->x + int64_t(y - edge->y0) * edge->dx);
    for (; y < box.bottom; ++y) {
        polygon_edge *active = nullptr;
        for (polygon_edge *edge = vertical; edge; edge = edge->next_vertical_edge) {
            // An edge covers its top row but not its bottom row. Where one edge ends and the next
            // continues downward, only one of them counts on the shared row, which keeps the
            // number of crossings even for the pairing below.
            if (edge->y0 > y || y >= edge->y1) continue;
            // The row's list is rebuilt from scratch each time, because edges begin, end and may
            // cross between rows. Sorting by x puts the left and right side of each span next to
            // each other.
            polygon_edge **link = &active;
            while (*link && (*link)->x < edge->x) link = &(*link)->next_horizontal_edge;
            edge->next_horizontal_edge = *link;
            *link = edge;
        }
        // A closed outline crosses every row between its top and its bottom, so a row without
        // edges means that the polygon has ended.
        if (!active) break;
        for (polygon_edge *first = active; first && first->next_horizontal_edge;
             first = first->next_horizontal_edge->next_horizontal_edge) {
            // The left side is rounded down and the right side is rounded up, so partly covered
            // pixels are filled too. Crossings at 2.5 and 5.25 give left 2 and right 6, which
            // fills columns 2 to 5. Each side is then held to the box.
            int32_t left = std::max<int32_t>(box.left, first->x >> 16);
            int32_t right = std::min<int32_t>(box.right, (first->next_horizontal_edge->x + 0xFFFF) >> 16);
            if (left < right) fill(bitmap_address(destination, int16_t(left), int16_t(y)), right - left, writer);
        }
        // Only edges used on this row advance. An edge that starts further down has to keep its
        // top x until its first row is drawn.
        for (polygon_edge *edge = active; edge; edge = edge->next_horizontal_edge)
            edge->x = fixed(int64_t(edge->x) + edge->dx);
    }
}

void fill_rectangle_clipped(bitmap_data *destination, const rgb_color *color, const rectangle2d *rectangle,
    const rectangle2d *clip, fixed_fraction transparency, const byte *transparency_table)
{
    if (!vassert_true(destination && color, "destination && color")) return;
    if (destination->flags & unsupported_destination_flags) {
        vpause("can't fill_rectangle(%p, ...)", static_cast<void *>(destination));
        return;
    }
    int16_t mode = choose_line_mode(destination, transparency, false);
    if (mode == NONE) return;
    // Unlike lines and polygons, a rectangle fill without a table falls back to the normal one, so
    // a transparent fill works with a null table as long as that lookup gives one.
    if (!transparency_table) transparency_table = get_transparency_table(_transparency_normal);

    rectangle2d r = *rectangle;
    // r is passed as input and output at once, which intersect_rectangles2d allows because it
    // builds its result separately.
    if (clip && !intersect_rectangles2d(&r, clip, &r)) return;
    // Inverted and empty rectangles are turned away here, before clamping. The clamp treats each
    // edge by itself and relies on left being below right.
    if (r.left >= r.right || r.top >= r.bottom) return;
    // Both edges are pulled into the bitmap, so a rectangle wholly outside collapses: 700..800 on
    // a width of 640 becomes 640..640. The test after it catches that for columns; collapsed rows
    // simply make the fill loop run zero times.
    auto clamp = [](int16_t edge, int16_t limit) { return edge < 0 ? int16_t(0) : edge > limit ? limit : edge; };
    r.left = clamp(r.left, destination->width), r.right = clamp(r.right, destination->width);
    r.top = clamp(r.top, destination->height), r.bottom = clamp(r.bottom, destination->height);
    if (r.left == r.right) return;
    pixel_writer writer = make_pixel_writer(destination, color, transparency, transparency_table);
    if (mode == _draw_line_hardware) {
        fill_rectangle_hardware(destination, writer.pel, r.left, r.right, r.top, r.bottom);
        return;
    }
    if (transparency && !writer.level) return;
    fill_span_proc fill = span_fillers[mode - 1];
    for (int16_t row = r.top; row < r.bottom; ++row)
        fill(bitmap_address(destination, r.left, row), r.right - r.left, writer);
}

// ---------- the blitter

namespace {

// Passed to every run function so that they can all share one signature. A mode reads only the
// members it needs, so the others may be null for it.
struct copy_context {
    const void *table; // 256 ready destination pixels
    const byte *transparency_table;
    const byte *constant_level; // the constant transparency's level
    int32_t level_number;       // its number, 0..15
};

using copy_run_proc = void (*)(byte *destination, const byte *source, int32_t count, const copy_context &context);

// The table is untyped because its entry width follows the destination: two bytes for 16-bit modes
// and four for 32-bit ones. Using the wrong accessor would read the wrong entries without any
// report.
inline uint16_t table16(const copy_context &c, int32_t index)
{
    return static_cast<const uint16_t *>(c.table)[index];
}
inline uint32_t table32(const copy_context &c, int32_t index)
{
    return static_cast<const uint32_t *>(c.table)[index];
}
inline const byte *level_at(const copy_context &c, int32_t level)
{
    // The levels of a transparency table lie 1024 bytes apart, so level 3 begins at byte 3072.
    return c.transparency_table + (level << 10);
}

uint32_t pixel_555_to_32bit(uint16_t p)
{
    // Each 5-bit channel is placed in the top of its 8-bit channel and the low three bits stay
    // zero, so 31 becomes 248 and 0x7FFF becomes 0xFFF8F8F8. The top byte is set to 0xFF.
    return 0xFF000000u | uint32_t(p >> 10 & 0x1F) << 19 | uint32_t(p >> 5 & 0x1F) << 11 | uint32_t(p & 0x1F) << 3;
}
uint32_t pixel_565_to_32bit(uint16_t p)
{
    // Green has six bits here and its lowest one is dropped, so all three channels widen from five
    // bits in the same way as for 555.
    return 0xFF000000u | uint32_t(p >> 11) << 19 | uint32_t(p >> 6 & 0x1F) << 11 | uint32_t(p & 0x1F) << 3;
}
uint16_t pixel_32bit_to_555(uint32_t p)
{
    // Keeps the top five bits of each channel and discards the top byte. A 555 pixel widened by
    // pixel_555_to_32bit comes back unchanged.
    return uint16_t((p >> 19 & 0x1F) << 10 | (p >> 11 & 0x1F) << 5 | (p >> 3 & 0x1F));
}
uint16_t pixel_32bit_to_565(uint32_t p)
{
    // Green is written as five bits starting at bit 6, which leaves bit 5 zero. White, 0xFFFFFFFF,
    // therefore becomes 0xFFDF.
    return uint16_t((p >> 19 & 0x1F) << 11 | (p >> 11 & 0x1F) << 6 | (p >> 3 & 0x1F));
}
uint16_t pixel_555_to_565(uint16_t p)
{
    // Red and green move up by one bit, and the lowest green bit is also kept in place to fill the
    // new sixth bit. That maps full green 31 to 63, so 0x7FFF becomes 0xFFFF.
    return uint16_t((p & 0x7FE0) << 1 | (p & 0x20) | (p & 0x1F));
}
uint16_t pixel_565_to_555(uint16_t p)
{
    // Moving red and green down by one drops the lowest green bit, and the mask clears what the
    // shift pushes in between green and blue. This undoes pixel_555_to_565 exactly.
    return uint16_t((p >> 1 & 0x7FE0) | (p & 0x1F));
}

// A 16-bit pixel with its own 4-bit transparency: at the larger of that and floor_level, level 0 writes.
template <uint16_t (*blend)(const byte *, uint16_t, uint16_t)>
inline void encoded_16bit_pixel(byte *d, const byte *s, const copy_context &c, int32_t floor_level)
{
    // The low byte is a table index and four higher bits are the pixel's transparency. floor_level
    // is 0 for the purely encoded modes and the constant level for the combined ones. The two are
    // not added: a pixel at level 3 under a constant level of 9 is blended at 9.
    uint16_t source = load16(s);
    int32_t level = std::max<int32_t>(source >> ENCODED_TRANSPARENCY_BIT_OFFSET & 0xF, floor_level);
    uint16_t pel = table16(c, source & 0xFF);
    store16(d, level ? blend(level_at(c, level), pel, load16(d)) : pel);
}

// One pixel of each mode; S and D are the source and destination pixel sizes.
template <int16_t mode> struct copy_pixel;

// Each use defines the specialization for one mode, with d, s and c available to the body. Commas
// in a body have to stand inside parentheses, because the preprocessor would otherwise split the
// body into extra macro arguments.
#define COPY_PIXEL(mode_name, source_size, destination_size, body)              \
    template <> struct copy_pixel<mode_name> {                                  \
        static constexpr int32_t S = source_size, D = destination_size;         \
        static inline void apply(byte *d, const byte *s, const copy_context &c) \
        {                                                                       \
            (void)c;                                                            \
            body;                                                               \
        }                                                                       \
    };

// The 4-bit transparency of a 16-bit index pixel, and its index.
#define LEVEL (load16(s) >> ENCODED_TRANSPARENCY_BIT_OFFSET & 0xF)
// Both helper macros read the parameter named s, so they work only within a body, and all three
// macros are removed again after the list.
#define INDEX16 (load16(s) & 0xFF)

// In the color key modes index 0 means that the destination pixel is left alone, so the test is on
// the index and not on the color it looks up. The transparency modes without an encoded level all
// blend at constant_level, which copy_bitmap has to set beforehand.
COPY_PIXEL(_copy_8bit_to_8bit, 1, 1, *d = *s)
COPY_PIXEL(_copy_8bit_to_16bit, 1, 2, store16(d, table16(c, *s)))
COPY_PIXEL(_copy_16bit_to_16bit, 2, 2, store16(d, load16(s)))
COPY_PIXEL(_copy_16bit_555_to_32bit, 2, 4, store32(d, pixel_555_to_32bit(load16(s))))
COPY_PIXEL(_copy_16bit_565_to_32bit, 2, 4, store32(d, pixel_565_to_32bit(load16(s))))
COPY_PIXEL(_copy_32bit_to_16bit_555, 4, 2, store16(d, pixel_32bit_to_555(load32(s))))
COPY_PIXEL(_copy_32bit_to_16bit_565, 4, 2, store16(d, pixel_32bit_to_565(load32(s))))
COPY_PIXEL(_copy_16bit_555_to_16bit_565, 2, 2, store16(d, pixel_555_to_565(load16(s))))
COPY_PIXEL(_copy_16bit_565_to_16bit_555, 2, 2, store16(d, pixel_565_to_555(load16(s))))
COPY_PIXEL(_copy_16bit_transparency_to_16bit_565, 2, 2,
    store16(d, blend_565_pixel(c.constant_level, load16(s), load16(d))))
COPY_PIXEL(_copy_16bit_transparency_to_16bit_555, 2, 2,
    store16(d, blend_555_pixel(c.constant_level, load16(s), load16(d))))
COPY_PIXEL(_copy_8bit_transparency_to_16bit_555, 1, 2,
    store16(d, blend_555_pixel(c.constant_level, table16(c, *s), load16(d))))
COPY_PIXEL(_copy_8bit_encoded_transparency_to_16bit_555, 2, 2, encoded_16bit_pixel<blend_555_pixel>(d, s, c, 0))
COPY_PIXEL(_copy_8bit_to_16bit_color_key, 1, 2, if (*s) store16(d, table16(c, *s)))
COPY_PIXEL(_copy_8bit_transparency_to_16bit_555_color_key, 1, 2,
    if (*s) store16(d, blend_555_pixel(c.constant_level, table16(c, *s), load16(d))))
COPY_PIXEL(_copy_8bit_constant_and_encoded_transparency_to_16bit_555, 2, 2,
    encoded_16bit_pixel<blend_555_pixel>(d, s, c, c.level_number))
COPY_PIXEL(_copy_8bit_transparency_to_16bit_565, 1, 2,
    store16(d, blend_565_pixel(c.constant_level, table16(c, *s), load16(d))))
COPY_PIXEL(_copy_8bit_transparency_to_16bit_565_color_key, 1, 2,
    if (*s) store16(d, blend_565_pixel(c.constant_level, table16(c, *s), load16(d))))
COPY_PIXEL(_copy_8bit_encoded_transparency_to_16bit_565, 2, 2, encoded_16bit_pixel<blend_565_pixel>(d, s, c, 0))
COPY_PIXEL(_copy_8bit_constant_and_encoded_transparency_to_16bit_565, 2, 2,
    encoded_16bit_pixel<blend_565_pixel>(d, s, c, c.level_number))
COPY_PIXEL(_copy_8bit_to_32bit, 1, 4, store32(d, table32(c, *s)))
COPY_PIXEL(_copy_8bit_to_32bit_color_key, 1, 4, if (*s) store32(d, table32(c, *s)))
COPY_PIXEL(_copy_32bit_to_32bit, 4, 4, store32(d, load32(s)))
COPY_PIXEL(_copy_32bit_transparency_to_32bit, 4, 4,
    store32(d, blend_32bit_pixel(c.constant_level, load32(s), load32(d))))
COPY_PIXEL(_copy_8bit_transparency_to_32bit, 1, 4,
    store32(d, blend_32bit_pixel(c.constant_level, table32(c, *s), load32(d))))
COPY_PIXEL(_copy_8bit_transparency_to_32bit_color_key, 1, 4,
    if (*s) store32(d, blend_32bit_pixel(c.constant_level, table32(c, *s), load32(d))))
// On 32 bits the most transparent level leaves the destination.
COPY_PIXEL(_copy_8bit_encoded_transparency_to_32bit, 2, 4, {
    int32_t level = LEVEL;
    uint32_t pel = table32(c, INDEX16);
    if (level == 0) store32(d, pel);
    else if (level != uTRANSPARENT) store32(d, blend_32bit_pixel(level_at(c, level), pel, load32(d)));
})
COPY_PIXEL(_copy_8bit_constant_and_encoded_transparency_to_32bit, 2, 4, {
    int32_t level = std::max<int32_t>(LEVEL, c.level_number);
    uint32_t pel = table32(c, INDEX16);
    store32(d, level ? blend_32bit_pixel(level_at(c, level), pel, load32(d)) : pel);
})

#undef COPY_PIXEL
#undef LEVEL
#undef INDEX16

template <int16_t mode> void copy_run(byte *destination, const byte *source, int32_t count, const copy_context &context)
{
    using pixel = copy_pixel<mode>;
    // Source and destination advance by their own pixel sizes, so a copy may widen or narrow
    // pixels. The mode is fixed at compile time, leaving no mode test inside the loop.
    for (int32_t i = 0; i < count; ++i, destination += pixel::D, source += pixel::S)
        pixel::apply(destination, source, context);
}

void copy_bytes_run(byte *destination, const byte *source, int32_t count, const copy_context &)
{
    // One pixel is one byte here, so the count serves as the size. memmove gives the right result
    // even when the two runs overlap within one bitmap.
    memmove(destination, source, size_t(count));
}

void copy_16bit_run(byte *destination, const byte *source, int32_t count, const copy_context &)
{
    copy_16bit_pixels(destination, source, count);
}

void copy_32bit_run(byte *destination, const byte *source, int32_t count, const copy_context &)
{
    memmove(destination, source, size_t(count) * 4);
}

template <size_t... modes>
constexpr std::array<copy_run_proc, sizeof...(modes) + 1> make_copy_runs(std::index_sequence<modes...>)
{
    // Shifts the sequence 0, 1, 2 and so on up by one, so that each function lands at the index of
    // its mode. Entry 0 is the hardware mode, which has no copy_pixel specialization; copy_bitmap
    // returns before it could call that null. Adding a mode without a specialization fails to
    // compile here.
    return {nullptr, &copy_run<int16_t(modes + 1)>...};
}

// Indexed by mode; the plain copies move whole runs.
constexpr std::array<copy_run_proc, NUMBER_OF_COPY_BITMAP_MODES> copy_runs = [] {
    // The table is built at compile time with a per-pixel loop for every software mode, and the
    // three same-format copies are then replaced by whole-run versions.
    auto runs = make_copy_runs(std::make_index_sequence<NUMBER_OF_COPY_BITMAP_MODES - 1>());
    runs[_copy_8bit_to_8bit] = copy_bytes_run;
    runs[_copy_16bit_to_16bit] = copy_16bit_run;
    runs[_copy_32bit_to_32bit] = copy_32bit_run;
    return runs;
}();

// Repeats the source size S of each copy_pixel specialization in mode order, so both must change
// together. copy_bitmap uses it to step through the packed pixels of span-encoded rows, where a
// wrong size would shift everything after the first span.
constexpr int32_t source_pixel_sizes[NUMBER_OF_COPY_BITMAP_MODES] = {0, 1, 1, 2, 2, 2, 4, 4, 2, 2, 2, 2, 1, 2, 1, 1, 2,
    1, 1, 2, 2, 1, 1, 4, 4, 1, 1, 2, 2};

// Modes that read their pixels through the lookup table, and those that blend at the constant level.
bool copy_mode_uses_table(int16_t mode)
{
    // The modes listed take their colors straight from the source. Any other mode counts as
    // needing a table, so a newly added one is refused without a table until it is listed here.
    switch (mode) {
    case _copy_to_hardware:
    case _copy_8bit_to_8bit:
    case _copy_16bit_to_16bit:
    case _copy_16bit_555_to_32bit:
    case _copy_16bit_565_to_32bit:
    case _copy_32bit_to_16bit_555:
    case _copy_32bit_to_16bit_565:
    case _copy_16bit_555_to_16bit_565:
    case _copy_16bit_565_to_16bit_555:
    case _copy_16bit_transparency_to_16bit_565:
    case _copy_16bit_transparency_to_16bit_555:
    case _copy_32bit_to_32bit:
    case _copy_32bit_transparency_to_32bit: return false;
    default: return true;
    }
}

bool is_16bit_encoding(int16_t encoding)
{
    return encoding == _16bit_555_encoding || encoding == _16bit_565_encoding;
}

// The rules in order; NONE when none gives a mode.
int16_t copy_mode_by_rules(const bitmap_data *destination, const bitmap_data *source, const void *table,
    fixed_fraction transparency)
{
    // A hardware destination is decided before the source is examined, so none of the source rules
    // below apply to it.
    if (is_hardware_encoding(destination->encoding)) return _copy_to_hardware;
    if (source->flags & _grayscale_bitmap_flag) return NONE;
    bool color_key = source->flags & _bitmap_color_key_transparency_flag;
    bool encoded_transparency = source->flags & _4bit_transparency_encoded_flag;
    // The two ways of marking transparent pixels exclude each other; no mode handles an index key
    // and a per-pixel level together.
    if (encoded_transparency && color_key) return NONE;
    int16_t source_depth = source->logical_bit_depth;
    // An encoded-transparency source also has two bytes per pixel, but they hold an index and a
    // level instead of a color. Leaving it out here keeps it away from the direct 16-bit copies.
    bool source_16bit = source_depth == _16bit && is_16bit_encoding(source->encoding) && !encoded_transparency;
    bool source_8bit = source_depth == _8bit && source->pixel_upshift == 0 && !encoded_transparency;
    bool source_32bit = source_depth == _32bit && source->pixel_upshift == 2;
    // A shift of 1 means two bytes per pixel, which is what the encoded modes read.
    bool encoded_ok = encoded_transparency && source->pixel_upshift == 1;
    int16_t mode = NONE;

    switch (destination->logical_bit_depth) {
    case _16bit: {
        bool is_555 = destination->encoding == _16bit_555_encoding;
        if (!is_16bit_encoding(destination->encoding)) break;
        if (source_32bit) mode = is_555 ? _copy_32bit_to_16bit_555 : _copy_32bit_to_16bit_565;
        else if (encoded_ok) {
            if (is_555)
                mode = transparency ? _copy_8bit_constant_and_encoded_transparency_to_16bit_555
                                    : _copy_8bit_encoded_transparency_to_16bit_555;
            else
                mode = transparency ? _copy_8bit_constant_and_encoded_transparency_to_16bit_565
                                    : _copy_8bit_encoded_transparency_to_16bit_565;
        } else if (transparency) {
            // The presence of a table decides how the source is read: indexed pixels need one to
            // become colors, while direct 16-bit pixels are blended only when none is given. Other
            // combinations leave the mode at NONE.
            if (table && source_8bit)
                mode = is_555 ? _copy_8bit_transparency_to_16bit_555 : _copy_8bit_transparency_to_16bit_565;
            else if (!table && source_16bit)
                mode = is_555 ? _copy_16bit_transparency_to_16bit_555 : _copy_16bit_transparency_to_16bit_565;
        } else if (source_16bit) {
            // Equal formats can be moved without conversion. Otherwise the two formats are known
            // to be 555 and 565, so the destination alone tells which way to convert.
            if (source->encoding == destination->encoding) mode = _copy_16bit_to_16bit;
            else mode = is_555 ? _copy_16bit_565_to_16bit_555 : _copy_16bit_555_to_16bit_565;
        } else if (source_8bit) {
            mode = _copy_8bit_to_16bit;
        }
        break;
    }
    case _32bit:
        if (encoded_ok) {
            mode = transparency ? _copy_8bit_constant_and_encoded_transparency_to_32bit
                                : _copy_8bit_encoded_transparency_to_32bit;
        } else if (transparency) {
            // The 32-bit blend is used only for this encoding. The opaque copies below need just
            // the depth to match.
            if (destination->encoding != _32bit_encoding) break;
            if (source_8bit) mode = _copy_8bit_transparency_to_32bit;
            else if (source_32bit) mode = _copy_32bit_transparency_to_32bit;
        } else if (source_16bit) {
            // source_16bit admits only the two 16-bit encodings, so anything other than 555 is 565
            // here.
            mode = source->encoding == _16bit_555_encoding ? _copy_16bit_555_to_32bit : _copy_16bit_565_to_32bit;
        } else if (source_32bit) {
            mode = _copy_32bit_to_32bit;
        } else if (source_8bit) {
            mode = _copy_8bit_to_32bit;
        } else {
            // If the halt returns, mode is still NONE and the caller reports the copy as
            // unsupported.
            vhalt("Tried to copy %d bit source to 32 bit dest.  Why did we try to do this?", source_depth);
        }
        break;
    case _8bit:
        if (destination->encoding == _8bit_encoding && source_8bit) mode = _copy_8bit_to_8bit;
        break;
    }
    // The key is applied last, by exchanging an indexed mode for its keyed twin. Modes without
    // such a twin keep the choice made above.
    if (color_key) {
        switch (mode) {
        case _copy_8bit_to_16bit: mode = _copy_8bit_to_16bit_color_key; break;
        case _copy_8bit_transparency_to_16bit_555: mode = _copy_8bit_transparency_to_16bit_555_color_key; break;
        case _copy_8bit_transparency_to_16bit_565: mode = _copy_8bit_transparency_to_16bit_565_color_key; break;
        case _copy_8bit_to_32bit: mode = _copy_8bit_to_32bit_color_key; break;
        case _copy_8bit_transparency_to_32bit: mode = _copy_8bit_transparency_to_32bit_color_key; break;
        }
    }
    // A table of ready pixels is what these modes draw through; without one they would read nothing sound.
    if (mode != NONE && copy_mode_uses_table(mode) && !table) mode = NONE;
    return mode;
}

// Indexed sprites of collections keep no encoding; a destination needs one.
bool encoding_known(int16_t encoding, bool destination)
{
    // Relies on the order of the encoding values: the no-encoding value is acceptable for a
    // source, while a destination must start at the 16-bit 555 encoding or later.
    return encoding >= (destination ? _16bit_555_encoding : _bitmap_no_encoding)
        && encoding < NUMBER_OF_BITMAP_ENCODINGS;
}

} // namespace

void copy_16bit_pixels_one_at_a_time(byte *destination, const byte *source, int32_t count)
{
    // Runs from front to back, which shows when the runs overlap: with the destination one pixel
    // after the source, every pixel becomes a copy of the first.
    for (int32_t i = 0; i < count; ++i, destination += 2, source += 2) store16(destination, load16(source));
}

void copy_16bit_pixels(byte *destination, const byte *source, int32_t count)
{
    // Combining the addresses with OR tests both at once, since the low two bits are zero only if
    // they are zero in each.
    bool aligned = !((reinterpret_cast<uintptr_t>(destination) | reinterpret_cast<uintptr_t>(source)) & 3);
    // True when one run ends at or before the start of the other. memcpy is defined only for runs
    // that do not overlap, so overlapping ones must take the loop, whose front-to-back result is
    // then kept.
    bool apart = destination + 2 * count <= source || source + 2 * count <= destination;
    if (!aligned || count <= 12 || !apart) {
        copy_16bit_pixels_one_at_a_time(destination, source, count);
        return;
    }
    memcpy(destination, source, size_t(count) * 2); // wider stores still, with the same result when apart
}

// Checks both encodings, then lets the rules choose. Every failure ends in the same report and
// returns NONE, so a caller needs to test only for that.
int16_t choose_copy_bitmap_mode(const bitmap_data *destination, const bitmap_data *source,
    const void *source_color_table, fixed_fraction transparency)
{
    bool destination_known = encoding_known(destination->encoding, true);
    if (!destination_known || !encoding_known(source->encoding, false)) {
        // When both encodings are bad the destination is the one named in the message.
        const bitmap_data *bad = destination_known ? source : destination;
        vhalt("bitmap @%p has bad encoding #%d", static_cast<const void *>(bad), bad->encoding);
    } else {
        int16_t mode = copy_mode_by_rules(destination, source, source_color_table, transparency);
        if (mode != NONE) return mode;
    }
    vpause("copy_bitmap(%p depth=%d, %p depth=%d) not supported", static_cast<const void *>(destination),
        destination->logical_bit_depth, static_cast<const void *>(source), source->logical_bit_depth);
    return NONE;
}

// Copies a bitmap to a point of another. The placed source is clipped against the destination, the
// visible part is translated back to source coordinates, one mode is chosen for the whole call,
// and each row is then handed to that mode's run function, either at once or span by span.
void copy_bitmap(bitmap_data *destination, const point2d *destination_point, const bitmap_data *source,
    const rectangle2d *clip, const void *source_color_table, fixed_fraction transparency,
    const byte *transparency_table)
{
    if (!vassert_true(destination && source, "destination && source")) return;
    rectangle2d box = clip_box(destination, clip);
    // A null point places the source at the top left corner of the destination.
    point2d origin = destination_point ? *destination_point : point2d{0, 0};
    rectangle2d placed = {origin.y, origin.x, int16_t(origin.y + source->height), int16_t(origin.x + source->width)};
    rectangle2d visible;
    if (box.left >= box.right || box.top >= box.bottom || !intersect_rectangles2d(&placed, &box, &visible)) return;
    // What was cut from the destination side has to be skipped in the source as well. A source 64
    // wide placed at x = -10 covers -10..54; the visible part is 0..54, and taking away the origin
    // gives source columns 10..64.
    rectangle2d source_rectangle = visible;
    offset_rectangle2d(&source_rectangle, int16_t(-origin.x), int16_t(-origin.y));
    point2d adjusted = {visible.left, visible.top};
    int16_t width = int16_t(source_rectangle.right - source_rectangle.left);
    int16_t height = int16_t(source_rectangle.bottom - source_rectangle.top);

    vassert(adjusted.x >= 0, "adjusted_destination_point.x>=0");
    vassert(adjusted.y >= 0, "adjusted_destination_point.y>=0");
    vassert(adjusted.x + width <= destination->width, "#%d+#%d(#%d,#%d)<=#%d", adjusted.x, width,
        source_rectangle.left, source_rectangle.right, destination->width);
    vassert(adjusted.y + height <= destination->height, "#%d+#%d(#%d,#%d)<=#%d", adjusted.y, height,
        source_rectangle.top, source_rectangle.bottom, destination->height);
    // The four conditions are reported here but acted on only after the hardware path, which goes
    // ahead regardless of them. Keeping each result in a variable also means that all of them are
    // checked on every call.
    bool source_rows = vassert_true(!(source->flags & _no_row_address_table_flag) || source->bytes_per_row != NONE,
        "!(source->flags&_no_row_address_table_flag) || source->bytes_per_row!=NONE");
    bool destination_rows = vassert_true(!(destination->flags & _no_row_address_table_flag) || destination->bytes_per_row != NONE,
            "!(destination->flags&_no_row_address_table_flag) || destination->bytes_per_row!=NONE");
    bool plain_destination = vassert_true(!(destination->flags & (unsupported_destination_flags | _bitmap_color_key_transparency_flag)),
            "!(destination->flags&(_1bit_transparency_encoded_flag|_4bit_light_mask_encoded_flag|"
            "_4bit_transparency_encoded_flag|_grayscale_bitmap_flag|_bitmap_color_key_transparency_flag))");
    // A table is needed for a constant transparency and also for a source with its own levels,
    // even when the constant is zero.
    bool table_present = vassert_true((!transparency && !(source->flags & _4bit_transparency_encoded_flag)) || transparency_table,
            "(!transparency && !(source->flags&_4bit_transparency_encoded_flag)) || transparency_table");

    int16_t mode = choose_copy_bitmap_mode(destination, source, source_color_table, transparency);
    if (mode == NONE) return;
    if (mode == _copy_to_hardware) {
        copy_bitmap_hardware(destination, source, source_color_table, &source_rectangle, &adjusted, transparency);
        return;
    }
    // Drawing on after these would write through rows that are not there or blend through no table.
    if (!source_rows || !destination_rows || !plain_destination || !table_present) return;

    // The top four bits of the transparency are its level number, so 0x8000 gives 8. The combined
    // encoded modes compare this number with each pixel's own level.
    copy_context context = {source_color_table, transparency_table, nullptr, transparency >> 12};
    if (transparency_table) context.constant_level = transparency_table_level(transparency_table, transparency);
    copy_run_proc run = copy_runs[mode];
    int32_t source_size = source_pixel_sizes[mode];
    int32_t destination_size = 1 << destination->pixel_upshift;
    bool run_length = source->flags & _1bit_transparency_encoded_flag;

    // Rows are counted in the source and mapped to the destination by the difference of the two
    // tops. The source rectangle was clipped on both sides, so each row exists in both bitmaps.
    for (int16_t row = source_rectangle.top; row < source_rectangle.bottom; ++row) {
        int16_t destination_row = int16_t(adjusted.y + row - source_rectangle.top);
        byte *out = bitmap_address(destination, adjusted.x, destination_row);
        if (!run_length) {
            run(out, bitmap_address(source, source_rectangle.left, row), width, context);
            continue;
        }
        // A span-encoded row starts with a header, then one record per span, then the pixels of
        // all spans packed without gaps. Column 0 is the only address bitmap_address gives for
        // such a row; the clipped left edge is applied to each span instead.
        const byte *line = bitmap_address(source, 0, row);
        span_header header;
        // The header and the span records are copied out because a row may begin at an address
        // that does not suit their alignment.
        memcpy(&header, line, sizeof(header));
        const byte *pixels = line + sizeof(span_header) + sizeof(encoded_span) * size_t(header.span_count);
        for (int16_t k = 0; k < header.span_count; ++k) {
            encoded_span span;
            memcpy(&span, line + sizeof(span_header) + sizeof(encoded_span) * size_t(k), sizeof(span));
            // Cuts the span to the wanted columns. With a span of 10..30 and source columns
            // 15..25, ten pixels are copied, starting five pixels into the span's data and at
            // offset 0 of the destination row. Columns between spans are not touched, which is
            // what makes them transparent.
            int16_t start = std::max(span.start, source_rectangle.left);
            int16_t end = std::min(span.end, source_rectangle.right);
            if (start < end)
                run(out + int32_t(start - source_rectangle.left) * destination_size,
                    pixels + int32_t(start - span.start) * source_size, end - start, context);
            // Advances by the whole span even if it was clipped or skipped, since the next span's
            // pixels follow directly after the full run of this one.
            pixels += int32_t(span.end - span.start) * source_size;
            if (span.end >= source_rectangle.right) break; // the spans after this one start beyond the rectangle
        }
    }
}

// ---------- sequence art

constexpr uint16_t respect_set = _tile_rectangle_respect_bevel_inset_flag | _tile_rectangle_set_bevel_inset_flag;
// Indexed by part: the first entry has no flags and covers the whole bounds, then come four
// corners, then four sides. Corners both record their extent and respect what is recorded; sides
// only respect it, so they fit between the corners.
const uint16_t tile_rectangle_flags[NUMBER_OF_TILE_RECTANGLE_STATES] = {0,
    respect_set | _tile_rectangle_top_justified_flag | _tile_rectangle_left_justified_flag,
    respect_set | _tile_rectangle_top_justified_flag | _tile_rectangle_right_justified_flag,
    respect_set | _tile_rectangle_bottom_justified_flag | _tile_rectangle_left_justified_flag,
    respect_set | _tile_rectangle_bottom_justified_flag | _tile_rectangle_right_justified_flag,
    _tile_rectangle_respect_bevel_inset_flag | _tile_rectangle_top_justified_flag,
    _tile_rectangle_respect_bevel_inset_flag | _tile_rectangle_left_justified_flag,
    _tile_rectangle_respect_bevel_inset_flag | _tile_rectangle_bottom_justified_flag,
    _tile_rectangle_respect_bevel_inset_flag | _tile_rectangle_right_justified_flag};
// Holds the two inset flags to a combined value of 48, so a change to either bit elsewhere stops
// the build here.
static_assert(respect_set + 5 == 53);

void draw_bitmap_from_sequence(bitmap_data *destination, int16_t collection_index, int16_t sequence_index,
    int16_t view_index, int16_t bitmap_index, rectangle2d *frame, const rectangle2d *clip,
    const void *replacement_colors_or_shading_table, fixed_fraction transparency, int16_t transparency_mode,
    uint16_t flags, int16_t inset)
{
    point2d registration = {0, 0};
    const bitmap_data *bitmap = get_sequence_bitmap(collection_index, sequence_index, view_index, bitmap_index,
        &registration);
    if (!bitmap) return;
    // The flag decides what the untyped pointer is: a finished table used as it is, or replacement
    // colors from which a table is made for this collection.
    const void *table = (flags & _draw_bitmap_explicit_shading_table_provided_flag)
        ? replacement_colors_or_shading_table
        : temporary_shading_table(collection_index, static_cast<const rgb_color *>(replacement_colors_or_shading_table),
            true);
    if (!table) return;
    const byte *transparency_table = get_transparency_table(transparency_mode);

    int16_t width = bitmap->width, height = bitmap->height;
    // Centering in the frame is the default, and each justification flag below replaces one axis
    // of it. The tests run in order, so left wins over right and bottom wins over top if both are
    // set. The inset applies only to justified edges.
    int16_t x = centered(frame->left, rectangle_width(frame), width);
    int16_t y = centered(frame->top, rectangle_height(frame), height);
    if (flags & _draw_bitmap_right_justified_flag) x = int16_t(frame->right - width - inset);
    if (flags & _draw_bitmap_left_justified_flag) x = int16_t(frame->left + inset);
    if (flags & _draw_bitmap_top_justified_flag) y = int16_t(frame->top + inset);
    if (flags & _draw_bitmap_bottom_justified_flag) y = int16_t(frame->bottom - height - inset);
    // Puts the registration point where the middle of the bitmap would have been. For a width of
    // 40 at x = 100 and a registration x of 5, x becomes 115, and the point lands at 120, the
    // former middle.
    if (flags & _draw_bitmap_respect_registration_point_flag) {
        x = int16_t(x + width / 2 - registration.x);
        y = int16_t(y + height / 2 - registration.y);
    }
    // Reports the full placed rectangle, before clipping. The caller's frame is overwritten only
    // here, after its old values have been used, and stays as it was if the bitmap or table was
    // missing.
    if (flags & _draw_bitmap_return_adjusted_bounds_flag) *frame = {y, x, int16_t(y + height), int16_t(x + width)};
    point2d at = {x, y};
    copy_bitmap(destination, &at, bitmap, clip, table, transparency, transparency_table);
}

// Draws a panel from the bitmaps of one sequence view: a repeated background, corners, and sides
// repeated between the corners. The parts share the running limits declared below, so corners have
// to be drawn before the sides that they shorten.
void tile_and_bevel_rectangle(bitmap_data *destination, int16_t collection_index, int16_t sequence_index,
    int16_t view_index, const rectangle2d *bounds, const rectangle2d *clip, const rgb_color *replacement_colors,
    fixed_fraction transparency, int16_t transparency_mode, const int16_t *tile_state_map)
{
    const byte *table = temporary_shading_table(collection_index, replacement_colors, true);
    const byte *transparency_table = get_transparency_table(transparency_mode);
    rectangle2d drawing_clip = *bounds;
    if (clip && !intersect_rectangles2d(bounds, clip, &drawing_clip)) return;
    if (drawing_clip.left >= drawing_clip.right || drawing_clip.top >= drawing_clip.bottom) return;

    // Where the corners drawn so far leave room for the bevels between them.
    int16_t top_row_left = bounds->left, top_row_right = bounds->right;
    // Each limit starts at the full bounds, so a panel without corner art gets sides that run its
    // whole length.
    int16_t bottom_row_left = bounds->left, bottom_row_right = bounds->right;
    int16_t left_column_top = bounds->top, left_column_bottom = bounds->bottom;
    int16_t right_column_top = bounds->top, right_column_bottom = bounds->bottom;

    int32_t parts = std::min<int32_t>(count_sequence_bitmaps(collection_index, sequence_index, _count_sequence_frames),
        NUMBER_OF_TILE_RECTANGLE_STATES);
    for (int16_t i = 0; i < parts; ++i) {
        // The optional map says which part is drawn at each step and must hold at least as many
        // entries as there are steps. An entry outside the valid range, such as a negative one,
        // skips that step.
        int16_t part = tile_state_map ? tile_state_map[i] : i;
        if (part < 0 || part >= NUMBER_OF_TILE_RECTANGLE_STATES) continue;
        const bitmap_data *bitmap = get_sequence_bitmap(collection_index, sequence_index, view_index, part);
        if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) continue;
        uint16_t flags = tile_rectangle_flags[part];
        int16_t width = bitmap->width, height = bitmap->height;

        // l to g is the horizontal range of the part and o to f the vertical one. A justified part
        // is one bitmap deep from its edge, and an axis without justification spans the bounds.
        // With bounds of 0..100 and a width of 16, a left part covers 0..16 and a right part
        // 84..100.
        int16_t l = flags & _tile_rectangle_right_justified_flag ? int16_t(bounds->right - width) : bounds->left;
        int16_t g = flags & _tile_rectangle_left_justified_flag ? int16_t(bounds->left + width) : bounds->right;
        int16_t o = flags & _tile_rectangle_bottom_justified_flag ? int16_t(bounds->bottom - height) : bounds->top;
        int16_t f = flags & _tile_rectangle_top_justified_flag ? int16_t(bounds->top + height) : bounds->bottom;
        if (flags & _tile_rectangle_respect_bevel_inset_flag) {
            // Narrows a range to the room left by the corners and cannot widen it. A top side over
            // 0..100 between two corners 16 wide becomes 16..84.
            auto narrow = [](int16_t *low, int16_t *high, int16_t low_limit, int16_t high_limit) {
                *low = std::max(*low, low_limit);
                *high = std::min(*high, high_limit);
            };
            if (flags & _tile_rectangle_top_justified_flag) narrow(&l, &g, top_row_left, top_row_right);
            if (flags & _tile_rectangle_bottom_justified_flag) narrow(&l, &g, bottom_row_left, bottom_row_right);
            if (flags & _tile_rectangle_left_justified_flag) narrow(&o, &f, left_column_top, left_column_bottom);
            if (flags & _tile_rectangle_right_justified_flag) narrow(&o, &f, right_column_top, right_column_bottom);
        }
        if (flags & _tile_rectangle_set_bevel_inset_flag) {
            // Each corner shortens the two sides that meet it. A top left corner of 16 by 12 at
            // the origin makes the top side start at column 16 and the left side at row 12.
            switch (part) {
            case _tile_rectangle_top_left_corner: top_row_left = g, left_column_top = f; break;
            case _tile_rectangle_top_right_corner: top_row_right = l, right_column_top = f; break;
            case _tile_rectangle_bottom_left_corner: bottom_row_left = g, left_column_bottom = o; break;
            case _tile_rectangle_bottom_right_corner: bottom_row_right = l, right_column_bottom = o; break;
            }
        }
        // Corners that meet or overlap leave no room between them, and the range then comes out
        // empty or inverted.
        if (g <= l || f <= o) continue;
        // Rounds up so that a partial tile still covers the rest: a range of 100 with a width of
        // 32 takes 131 / 32 = 4 columns. The overhang of the last tile is cut where it leaves
        // drawing_clip.
        int32_t rows = (f - o + height - 1) / height, columns = (g - l + width - 1) / width;
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t column = 0; column < columns; ++column) {
                point2d at = {int16_t(l + column * width), int16_t(o + row * height)};
                copy_bitmap(destination, &at, bitmap, &drawing_clip, table, transparency, transparency_table);
            }
        }
    }
}

// Reverses the pixels of every row in place. Doing it twice restores the bitmap.
void mirror_bitmap_horizontally(bitmap_data *bitmap)
{
    int16_t depth = bitmap->logical_bit_depth;
    // Only plain rows of one-byte or two-byte pixels can be reversed by swapping. A span-encoded
    // row starts with headers, and exchanging its bytes would destroy them.
    if (bitmap->bytes_per_row == NONE || (depth != _8bit && depth != _16bit)
        || (bitmap->flags & _1bit_transparency_encoded_flag)) {
        vpause("couldn't mirror bitmap @%p", static_cast<void *>(bitmap));
        return;
    }
    int32_t size = depth / 8;
    for (int16_t row = 0; row < bitmap->height && bitmap->width > 1; ++row) {
        byte *left = bitmap_address(bitmap, 0, row);
        // Points at the first byte of the last pixel, so left and right move toward each other in
        // whole pixels. Each byte is exchanged with the byte at the same place in the other pixel,
        // which keeps the byte order within a 16-bit pixel. With an odd width the middle pixel
        // stays where it is.
        byte *right = left + (bitmap->width - 1) * size;
        for (; left < right; left += size, right -= size)
            for (int32_t b = 0; b < size; ++b) std::swap(left[b], right[b]);
    }
}

} // namespace vesk
