// bitmap_drawing.h: rectangles and points, lines, outlines, filled polygons and rectangles, and the one blitter.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "graphics/bitmaps.h"

namespace vesk {

enum : int16_t {
    _adjust_rectangle_center,
    _adjust_rectangle_hcenter,
    _adjust_rectangle_vcenter,
    _adjust_rectangle_alert, // one third of the free height down, as alerts sit
    NUMBER_OF_ADJUST_RECTANGLE_MODES
};

extern const rgb_color white, red, green, blue, black;

// All arithmetic is on 16-bit values; the operations that return a rectangle return the one they were given.
rectangle2d *inset_rectangle2d(rectangle2d *rectangle, int16_t dx, int16_t dy);
rectangle2d *offset_rectangle2d(rectangle2d *rectangle, int16_t dx, int16_t dy);
// Without an overlap the result is all zero and the answer false; the result may be either input.
bool intersect_rectangles2d(const rectangle2d *r1, const rectangle2d *r2, rectangle2d *intersection);
void union_rectangles2d(const rectangle2d *r1, const rectangle2d *r2, rectangle2d *union_rect);
bool point2d_in_rectangle2d(const rectangle2d *rectangle, const point2d *point);
bool interior_rectangle2d(const rectangle2d *outer, const rectangle2d *inner);
bool equal_rectangle2d(const rectangle2d *r1, const rectangle2d *r2);
bool equal_point2d(const point2d *p1, const point2d *p2);
// Fits the source's proportions into bounds, scales by an 8.8 factor and centres; the source must not be empty.
rectangle2d *scale_rectangle2d(const rectangle2d *bounds, const rectangle2d *source, rectangle2d *destination,
    short_fixed scale);
// A rectangle of the source's size placed in bounds by mode; an unknown mode copies the source.
rectangle2d *adjust_rectangle2d(const rectangle2d *bounds, const rectangle2d *source, rectangle2d *destination,
    int16_t mode);

// For the drawing primitives, which clip first: the pixel's address, or a run-length row's span header at x 0.
byte *bitmap_address(const bitmap_data *bitmap, int16_t x, int16_t y);

// ---------- lines and fills

// Chosen once per call from the destination.
enum : int16_t {
    _draw_line_8bit,
    _draw_line_16bit_555,
    _draw_line_transparent_16bit_555,
    _draw_line_16bit_565,
    _draw_line_transparent_16bit_565,
    _draw_line_32bit,
    _draw_line_transparent_32bit,
    _draw_line_hardware,
    NUMBER_OF_DRAW_LINE_MODES
};
enum : int16_t {
    _fill_rectangle_16bit_555,
    _fill_rectangle_transparent_16bit_555,
    _fill_rectangle_16bit_565,
    _fill_rectangle_transparent_16bit_565,
    _fill_rectangle_32bit,
    _fill_rectangle_transparent_32bit,
    _fill_rectangle_hardware,
    NUMBER_OF_FILL_RECTANGLE_MODES
};

inline constexpr int16_t MAXIMUM_EDGES_PER_POLYGON = 32;

struct polygon_edge {
    int16_t y0, y1;                     // first row, one past the last
    fixed x;                            // at the current row
    fixed dx;                           // per row
    polygon_edge *next_vertical_edge;   // all edges by y0
    polygon_edge *next_horizontal_edge; // the row's active edges by x
};

// Transparency 0 is opaque; any other needs a transparency table (fill_rectangle_clipped takes the normal one for
// null). A null clipping rectangle is the whole bitmap. Hardware destinations are handed to the hardware layer.
// Both end points are drawn; every pixel is tested against the clip, none is clipped analytically.
void draw_line(bitmap_data *destination, const rgb_color *color, fixed_fraction transparency,
    const byte *transparency_table, const rectangle2d *clipping_rectangle, const point2d *p0, const point2d *p1);
// Four lines, so a transparent outline blends its corners twice.
void frame_rectangle_clipped(bitmap_data *destination, const rgb_color *color, const rectangle2d *rectangle,
    const rectangle2d *clip, fixed_fraction transparency, const byte *transparency_table);
void frame_polygon(bitmap_data *destination, const rgb_color *color, const rectangle2d *clipping_rectangle,
    fixed_fraction transparency, const byte *transparency_table, const point2d *vertices, int16_t vertex_count);
// Even-odd rule, at most MAXIMUM_EDGES_PER_POLYGON vertices on a software destination.
void fill_polygon(bitmap_data *destination, const rgb_color *color, const rectangle2d *clipping_rectangle,
    fixed_fraction transparency, const byte *transparency_table, const point2d *vertices, int16_t vertex_count);
void fill_rectangle_clipped(bitmap_data *destination, const rgb_color *color, const rectangle2d *rectangle,
    const rectangle2d *clip, fixed_fraction transparency, const byte *transparency_table);

// ---------- the blitter

enum : int16_t {
    _copy_to_hardware,
    _copy_8bit_to_8bit,
    _copy_8bit_to_16bit,
    _copy_16bit_to_16bit,
    _copy_16bit_555_to_32bit,
    _copy_16bit_565_to_32bit,
    _copy_32bit_to_16bit_555,
    _copy_32bit_to_16bit_565,
    _copy_16bit_555_to_16bit_565,
    _copy_16bit_565_to_16bit_555,
    _copy_16bit_transparency_to_16bit_565,
    _copy_16bit_transparency_to_16bit_555,
    _copy_8bit_transparency_to_16bit_555,
    _copy_8bit_encoded_transparency_to_16bit_555,
    _copy_8bit_to_16bit_color_key,
    _copy_8bit_transparency_to_16bit_555_color_key,
    _copy_8bit_constant_and_encoded_transparency_to_16bit_555,
    _copy_8bit_transparency_to_16bit_565,
    _copy_8bit_transparency_to_16bit_565_color_key,
    _copy_8bit_encoded_transparency_to_16bit_565,
    _copy_8bit_constant_and_encoded_transparency_to_16bit_565,
    _copy_8bit_to_32bit,
    _copy_8bit_to_32bit_color_key,
    _copy_32bit_to_32bit,
    _copy_32bit_transparency_to_32bit,
    _copy_8bit_transparency_to_32bit,
    _copy_8bit_transparency_to_32bit_color_key,
    _copy_8bit_encoded_transparency_to_32bit,
    _copy_8bit_constant_and_encoded_transparency_to_32bit,
    NUMBER_OF_COPY_BITMAP_MODES
};

// The mode copy_bitmap uses for this pair, or NONE (logged) when it refuses it. source_color_table is the 256 ready
// destination pixels that 8-bit indexes are drawn through.
int16_t choose_copy_bitmap_mode(const bitmap_data *destination, const bitmap_data *source,
    const void *source_color_table, fixed_fraction transparency);
// All of source with its top-left corner at destination_point (null: the origin), clipped to clip (null: the whole
// destination). Run-length rows are read as far as their loading checked them; nothing outside the clip is written.
void copy_bitmap(bitmap_data *destination, const point2d *destination_point, const bitmap_data *source,
    const rectangle2d *clip, const void *source_color_table, fixed_fraction transparency,
    const byte *transparency_table);
// The opaque 16-bit pixel copy, several pixels a store when both rows are 4-aligned, longer than 12 pixels and apart,
// and the single-pixel form it must equal (overlapping rows are copied forward, pixel by pixel).
void copy_16bit_pixels(byte *destination, const byte *source, int32_t count);
void copy_16bit_pixels_one_at_a_time(byte *destination, const byte *source, int32_t count);

// ---------- sequence art

enum : uint16_t {
    _draw_bitmap_left_justified_flag = 1,
    _draw_bitmap_right_justified_flag = 2,
    _draw_bitmap_top_justified_flag = 4,
    _draw_bitmap_bottom_justified_flag = 8,
    _draw_bitmap_respect_registration_point_flag = 16,
    _draw_bitmap_explicit_shading_table_provided_flag = 32,
    _draw_bitmap_return_adjusted_bounds_flag = 64,
    _draw_bitmap_crossfade_flag = 128, // no effect here
    NUMBER_OF_DRAW_BITMAP_FLAGS = 8
};

enum : uint16_t {
    _tile_rectangle_left_justified_flag = 1,
    _tile_rectangle_right_justified_flag = 2,
    _tile_rectangle_top_justified_flag = 4,
    _tile_rectangle_bottom_justified_flag = 8,
    _tile_rectangle_set_bevel_inset_flag = 16,
    _tile_rectangle_respect_bevel_inset_flag = 32,
    NUMBER_OF_TILE_RECTANGLE_FLAGS = 6
};

enum : int16_t {
    _tile_rectangle_center,
    _tile_rectangle_top_left_corner,
    _tile_rectangle_top_right_corner,
    _tile_rectangle_bottom_left_corner,
    _tile_rectangle_bottom_right_corner,
    _tile_rectangle_top_bevel,
    _tile_rectangle_left_bevel,
    _tile_rectangle_bottom_bevel,
    _tile_rectangle_right_bevel,
    NUMBER_OF_TILE_RECTANGLE_STATES
};
// Where each part of a tiled frame goes: 0, 53, 54, 57, 58, 36, 33, 40, 34.
extern const uint16_t tile_rectangle_flags[NUMBER_OF_TILE_RECTANGLE_STATES];

// One bitmap of a sequence placed in frame: centred unless justified (with inset), moved so that its registration
// point lands where its centre would be when asked. The pixel table is the collection's temporary shading table
// with replacement_colors_or_shading_table as replacement colours, or, with the explicit flag, that table itself.
// With the return flag frame becomes the placed rectangle.
void draw_bitmap_from_sequence(bitmap_data *destination, int16_t collection_index, int16_t sequence_index,
    int16_t view_index, int16_t bitmap_index, rectangle2d *frame, const rectangle2d *clip,
    const void *replacement_colors_or_shading_table, fixed_fraction transparency, int16_t transparency_mode,
    uint16_t flags, int16_t inset);
// Fills bounds with the nine-part frame of a sequence (frames 0..8 of the view, or those tile_state_map names, -1
// skipping an entry): the centre tiles everything, corners narrow the bevels between them.
void tile_and_bevel_rectangle(bitmap_data *destination, int16_t collection_index, int16_t sequence_index,
    int16_t view_index, const rectangle2d *bounds, const rectangle2d *clip, const rgb_color *replacement_colors,
    fixed_fraction transparency, int16_t transparency_mode, const int16_t *tile_state_map);

// Reverses every row of an 8- or 16-bit fixed-stride bitmap in place.
void mirror_bitmap_horizontally(bitmap_data *bitmap);

} // namespace vesk
