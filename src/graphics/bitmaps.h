// bitmaps.h: the image record shared by sprites, screen buffers and textures; colours, palettes and the BMP writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct file_reference;

// ---------- points and rectangles (their operations are in bitmap_drawing)

// point2d and rectangle2d are in foundation/upcalls.h: map headers store a rectangle, input actions hold a point.

// ---------- pixel access

// Pixels may sit unaligned (run-length rows need not keep 16-bit pixels on even addresses), so they are moved as bytes.
template <typename pixel> inline pixel load_pixel(const byte *p)
{
    pixel value;
    memcpy(&value, p, sizeof(value));
    return value;
}
template <typename pixel> inline void store_pixel(byte *p, pixel value)
{
    memcpy(p, &value, sizeof(value));
}
inline uint16_t load16(const byte *p)
{
    return load_pixel<uint16_t>(p);
}
inline uint32_t load32(const byte *p)
{
    return load_pixel<uint32_t>(p);
}
inline void store16(byte *p, uint16_t value)
{
    store_pixel(p, value);
}
inline void store32(byte *p, uint32_t value)
{
    store_pixel(p, value);
}

// ---------- colours

// The colour record and its flags are in foundation/upcalls.h: collection references store them.

// hue: 65536 is a full turn.
struct hsv_color {
    uint16_t hue;
    uint16_t saturation;
    uint16_t value;
    uint16_t flags;
};
static_assert(sizeof(hsv_color) == 8);

inline constexpr int16_t MAXIMUM_COLORS_PER_TABLE = 256;

// Stored big-endian, all 256 colours; collections store 32 + 8 * color_count bytes of it.
// Changing it changes collections and color_table_byte_swapping_data.
struct color_table {
    int32_t color_count; // 0..256; only the first color_count colours mean anything
    int32_t seed;
    uint32_t acceleration_cookie;
    int32_t unused[5];
    rgb_color colors[MAXIMUM_COLORS_PER_TABLE];
};
static_assert(sizeof(color_table) == 2080);
extern const byte_swap_code color_table_byte_swapping_data[];

// Transparency tables: 16 levels of 32 x 32 five-bit blends, entry [level][destination][source].
inline constexpr int32_t TRANSPARENCY_BITS = 4;
inline constexpr int32_t NUMBER_OF_TRANSPARENCY_LEVELS = 1 << TRANSPARENCY_BITS;
inline constexpr int32_t TRANSPARENCY_TABLE_SIZE = NUMBER_OF_TRANSPARENCY_LEVELS * 32 * 32;
inline constexpr int16_t uOPAQUE = 0;
inline constexpr int16_t uTRANSPARENT = 15;

// ---------- the bitmap record

enum : int16_t {
    _bitmap_no_encoding = 0,
    _16bit_555_encoding,
    _16bit_565_encoding,
    _32bit_encoding,
    _16bit_88_encoding,
    _8bit_encoding,
    _16bit_xrgb_1555_texture_encoding,
    _16bit_argb_1555_texture_encoding,
    _16bit_argb_4444_texture_encoding,
    _32bit_xrgb_8888_texture_encoding,
    _32bit_argb_8888_texture_encoding,
    _24bit_rgb_888_texture_encoding,
    _r8g8b8a5h3_sprite_rle_bitmap_encoding,
    _3dfx_frame_buffer_encoding,
    _direct3d_frame_buffer_encoding,
    _rave_frame_buffer_encoding,
    _opengl_frame_buffer_encoding,
    _dx11_frame_buffer_encoding,
    NUMBER_OF_BITMAP_ENCODINGS
};

enum : int16_t {
    _8bit = 8,
    _16bit = 16,
    _32bit = 32,
};

// Bytes per pixel of each encoding: -1 for none, 0 where rows hold no plain pixels.
extern const int8_t encoding_byte_depths[NUMBER_OF_BITMAP_ENCODINGS];

enum : int16_t {
    _power_of_two_bit,
    _bitmap_color_key_transparency_bit,
    _1bit_transparency_encoded_bit,
    _4bit_light_mask_encoded_bit,
    _4bit_transparency_encoded_bit,
    _no_row_address_table_bit,
    _word_aligned_encoding_bit,
    _grayscale_bitmap_bit,
    _pixel_free_bit,
    _postprocessed_bitmap_bit,
    _protected_bitmap_bit,
    _bitmap_is_overlay_bit,
    _bitmap_changed_bit,
    _bitmap_in_collection_bit,
    _bitmap_extended_encoding_bit,
    NUMBER_OF_BITMAP_FLAGS
};

enum : int16_t {
    _power_of_two_flag = 1 << _power_of_two_bit,
    _bitmap_color_key_transparency_flag = 1 << _bitmap_color_key_transparency_bit,
    _1bit_transparency_encoded_flag = 1 << _1bit_transparency_encoded_bit,
    _4bit_light_mask_encoded_flag = 1 << _4bit_light_mask_encoded_bit,
    _4bit_transparency_encoded_flag = 1 << _4bit_transparency_encoded_bit,
    _no_row_address_table_flag = 1 << _no_row_address_table_bit,
    _word_aligned_encoding_flag = 1 << _word_aligned_encoding_bit,
    _grayscale_bitmap_flag = 1 << _grayscale_bitmap_bit,
    _pixel_free_flag = 1 << _pixel_free_bit,
    _postprocessed_bitmap_flag = 1 << _postprocessed_bitmap_bit,
    _protected_bitmap_flag = 1 << _protected_bitmap_bit,
    _bitmap_is_overlay_flag = 1 << _bitmap_is_overlay_bit,
    _bitmap_changed_flag = 1 << _bitmap_changed_bit,
    _bitmap_in_collection_flag = 1 << _bitmap_in_collection_bit,
    _bitmap_extended_encoding_flag = 1 << _bitmap_extended_encoding_bit,

    _bitmap_mask_flags = _4bit_transparency_encoded_flag,
    _bitmap_obsolete_flags = _4bit_light_mask_encoded_flag | _pixel_free_flag | _protected_bitmap_flag,
    _bitmap_postprocessed_flags = _power_of_two_flag | _postprocessed_bitmap_flag | _bitmap_changed_flag
        | _bitmap_in_collection_flag,
};
static_assert(_bitmap_obsolete_flags == 1288 && _bitmap_postprocessed_flags == 12801);

// A 4-bit transparency sits above the colour index of a 16-bit pixel.
inline constexpr int16_t ENCODED_TRANSPARENCY_BIT_OFFSET = 8;
inline constexpr int16_t MAXIMUM_NUMBER_OF_SHADED_BITMAPS = 2;

// The header and its row table are one block; the table is the last field and has height entries, or exactly one
// with _no_row_address_table_flag (row y is then row_addresses[0] + y * bytes_per_row).
struct bitmap_data {
    int16_t width;
    int16_t height;
    int16_t bytes_per_row;
    int16_t flags;
    int16_t logical_bit_depth; // 8, 16 or 32 as drawn; 24 for the 24-bit texture encoding, 0 for frame buffers
    int16_t width_bits;        // log2 sizes of a power-of-two bitmap, else 0
    int16_t height_bits;
    int16_t pixel_upshift; // pixel count << upshift = bytes
    int16_t encoding;
    int16_t hardware_texture_cache_index;
    uint32_t hardware_address;
    void *hardware_format;
    int16_t hardware_width_bits;
    int16_t hardware_height_bits;
    int16_t hardware_height;
    int16_t hardware_width;
    int16_t x0, y0;
    int16_t collection_index;
    int16_t bitmap_index;
    int16_t shaded_hardware_addresses[MAXIMUM_NUMBER_OF_SHADED_BITMAPS];
    byte *row_addresses[1];
};

// The in-memory header with its row table, for the callers that place one themselves.
constexpr size_t bitmap_header_size(int16_t height, int16_t flags)
{
    size_t rows = (flags & _no_row_address_table_flag) || height < 1 ? 1 : size_t(height);
    return offsetof(bitmap_data, row_addresses) + rows * sizeof(byte *);
}

// Run-length rows: this header, span_count spans, the pixels of all spans, padded to even with
// _word_aligned_encoding_flag. Both records are stored big-endian.
struct span_header {
    int16_t span_count;
    int16_t pixel_count;
};
static_assert(sizeof(span_header) == 4);
struct encoded_span {
    int16_t start; // first column
    int16_t end;   // one past the last
};
static_assert(sizeof(encoded_span) == 4);
extern const byte_swap_code span_header_byte_swapping_data[];
extern const byte_swap_code encoded_span_byte_swapping_data[];

// The stored header as collections hold it: nine big-endian fields, run-time fields that are not converted, then
// room for one row address (4 bytes per row, or one with _no_row_address_table_flag); pixels follow.
// Changing it changes sizeof_bitmap, bitmap_data_byte_swapping_data and every collection.
struct stored_bitmap_data {
    int16_t width;
    int16_t height;
    int16_t bytes_per_row;
    int16_t flags;
    int16_t logical_bit_depth;
    int16_t width_bits;
    int16_t height_bits;
    int16_t pixel_upshift;
    int16_t encoding;
    byte run_time_fields[30];
    byte first_row_address[4];
};
static_assert(sizeof(stored_bitmap_data) == 52);
extern const byte_swap_code bitmap_data_byte_swapping_data[];

enum : int16_t {
    _decompress_bitmap_8,  // one byte per pixel: the colour index
    _decompress_bitmap_88, // opacity << 8 | index
    NUMBER_OF_DECOMPRESS_BITMAP_MODES
};

// -1 for an encoding outside 0..17.
int16_t get_encoding_byte_depth(int16_t encoding);

// bytes_per_row <= 0 packs the rows. Null when a positive bytes_per_row is too small, the encoding has no plain
// pixels to size rows by (none, an unknown one or run-length sprite rows), the layout check refuses the result or
// memory runs out. One block, released with free().
bitmap_data *new_bitmap(int16_t width, int16_t height, int16_t bytes_per_row, int16_t encoding, int16_t flags);
// A record the caller owns over pixels the caller owns; one row address only.
void initialize_bitmap_data_lite(bitmap_data *bitmap, byte *pixels, int16_t width, int16_t height,
    int16_t bytes_per_row, int16_t encoding);
void set_bitmap_encoding(bitmap_data *bitmap, int16_t encoding);

// Whether the bitmap's own fields agree: encoding 0..17, sizes >= 0, depth and upshift matching the encoding, fixed
// rows wide enough and inside pixel_bytes. Run-length rows are checked by the row walk.
bool bitmap_layout_valid(const bitmap_data *bitmap, int64_t pixel_bytes);
// Fills the row table from row_addresses[0]. pixel_bytes is how many bytes the rows may occupy from there; a bitmap
// whose rows would leave them is refused (false) and its table is left as far as it was sound.
bool precalculate_bitmap_row_addresses(bitmap_data *bitmap, int64_t pixel_bytes);
void postprocess_extracted_bitmap(bitmap_data *bitmap);
// Fixed-stride rows only.
void zero_bitmap_pixels(bitmap_data *bitmap);

// The stored header's size.
int32_t sizeof_bitmap(int16_t height, int16_t flags);
int32_t sizeof_color_table(int32_t color_count);

// Expands into height rows of bytes_per_row bytes at buffer; false (nothing trusted in buffer) when the bitmap is
// unsound within bitmap_pixel_bytes or the rows do not fit.
bool decompress_bitmap(const color_table *colors, const bitmap_data *bitmap, int64_t bitmap_pixel_bytes, void *buffer,
    int16_t width, int16_t height, int16_t bytes_per_row, int16_t mode, bool postprocess);

// The stored header's nine fields, in place; the conversion is its own inverse.
void byte_swap_bitmap(stored_bitmap_data *bitmap);
enum byte_swap_direction : int16_t {
    _byte_swap_to_native, // the rows are stored: counts are read after their swap
    _byte_swap_to_stored, // the rows are native: counts are read before their swap
};
// Span headers, spans and 16-bit pixels of the rows from row_addresses[0], within pixel_bytes; false when a row is
// unsound (rows before it are converted).
bool byte_swap_bitmap_pixels(bitmap_data *bitmap, int64_t pixel_bytes,
    byte_swap_direction direction = _byte_swap_to_native);
void byte_swap_color_table(color_table *colors);

// Converts a stored bitmap of size bytes (header, then pixels) in place and returns a new record over its pixels,
// released with free(); null when it is refused, which its loader reports as corrupted data.
bitmap_data *unpack_stored_bitmap(byte *stored, int32_t size);

void remap_bitmap(bitmap_data *bitmap, const color_table *original_colors, const color_table *new_colors);

int32_t next_highest_power_of_two(int32_t x);
int16_t find_first_one(int32_t k);

// ---------- colour math

// NONE for an empty table; the lowest index wins a tie.
int16_t closest_color_in_color_table(const color_table *colors, const rgb_color *color);
hsv_color *rgb_color_to_hsv_color(const rgb_color *rgb, hsv_color *hsv);
rgb_color *hsv_color_to_rgb_color(const hsv_color *hsv, rgb_color *rgb);

// The value a pixel of the destination takes for a colour; transparency only shapes a hardware encoding's alpha.
uint32_t rgb_color_to_pixel(const bitmap_data *destination, const rgb_color *color, fixed_fraction transparency);
// The 1024-byte level of a transparency table that blends at this transparency.
inline const byte *transparency_table_level(const byte *table, fixed_fraction transparency)
{
    return table + (int32_t(transparency >> (16 - TRANSPARENCY_BITS)) << 10);
}
// A source pixel over a destination pixel through one level.
uint16_t blend_555_pixel(const byte *level, uint16_t source, uint16_t destination);
uint16_t blend_565_pixel(const byte *level, uint16_t source, uint16_t destination);
uint32_t blend_32bit_pixel(const byte *level, uint32_t source, uint32_t destination);

// ---------- BMP files

// Only the 555, 565, 32-bit and 8-bit encodings are written; colors serves 8-bit bitmaps only and may be null.
bool write_bitmap_to_file(const bitmap_data *bitmap, const color_table *colors, file_reference *file);
// In a folder below the working folder, made when missing; a file that could not be written whole is deleted.
bool write_bitmap_to_file_highlevel(const bitmap_data *bitmap, const color_table *colors, const char *directory,
    const char *filename);

} // namespace vesk
