// bitmaps.cpp: the image record shared by sprites, screen buffers and textures; colours, palettes and the BMP writer.
//
// Stored bitmaps come from collection tags, which come from anywhere: every walk over their rows (the row table,
// the pixel swap, the expansion) is handed the bytes the rows may occupy and checks each count in 64-bit arithmetic
// before it reads what the count covers. A bitmap that fails is refused whole; the soft assertions still log.

#include "graphics/bitmaps.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "render/hardware_rasterizers.h"

namespace vesk {

// Builds, checks, expands, converts, recolours and saves images whose rows are either plain, at a
// fixed stride, or run-length, where a row's size is known only from its own counts. Stored data
// enters through unpack_stored_bitmap, which turns header and pixels to native order, fills the
// row table and then derives the hardware fields; that order matters because the row walk reads
// native counts. bitmap_layout_valid is the shared gate before pixel walks that take a byte count,
// and checked_run_length_row_size vets a run-length row as it is reached. The colour functions
// stand apart and keep no state, and the BMP writer takes a finished bitmap. In the table below,
// -1 leaves the pixel size to pixel_upshift and 0 marks encodings without pixels in memory.
const int8_t encoding_byte_depths[NUMBER_OF_BITMAP_ENCODINGS] = {-1, 2, 2, 4, 2, 1, 2, 2, 2, 4, 4, 3, 0, 0, 0, 0, 0, 0};

// Nine two-byte fields are turned around and the last 34 bytes (30 + 4) are skipped, which makes
// the 52 bytes of the stored record. The final 4 are its first row-address slot, filled at run
// time.
constexpr byte_swap_code bitmap_data_byte_swapping_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte, _2byte,
    _2byte, _2byte, _2byte, _2byte, 30, 4, _end_bs_array};
static_assert(byte_swap_codes_measure(bitmap_data_byte_swapping_data, sizeof(stored_bitmap_data)));

constexpr byte_swap_code span_header_byte_swapping_data[] = {_begin_bs_array, 1, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(span_header_byte_swapping_data, sizeof(span_header)));
constexpr byte_swap_code encoded_span_byte_swapping_data[] = {_begin_bs_array, 1, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(encoded_span_byte_swapping_data, sizeof(encoded_span)));

// A 32-byte head, of which the last 20 bytes are skipped, then four two-byte values per colour.
// These are the 32 and 8 that sizeof_color_table counts with.
constexpr byte_swap_code color_table_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, 20,
    _begin_bs_array, MAXIMUM_COLORS_PER_TABLE, _2byte, _2byte, _2byte, _2byte, _end_bs_array, _end_bs_array};
static_assert(byte_swap_codes_measure(color_table_byte_swapping_data, sizeof(color_table)));

namespace {

// Bytes of one plain pixel, or 0 where the encoding gives no fixed size.
int32_t bytes_per_pixel(const bitmap_data *bitmap)
{
    int16_t depth = get_encoding_byte_depth(bitmap->encoding);
    if (depth > 0) return depth;
    if (bitmap->encoding >= _3dfx_frame_buffer_encoding) return 0; // the pixels live in the hardware
    // Encoding 0 reaches this line with depth -1, so its size comes from the shift: 0, 1 or 2 give
    // 1, 2 or 4 bytes.
    return int32_t(1) << bitmap->pixel_upshift;
}

bool word_aligned(const bitmap_data *bitmap)
{
    return bitmap->flags & _word_aligned_encoding_flag;
}

// A row is a 4-byte header, 4 bytes per span, then the pixels of its spans packed together. Two
// spans holding 5 one-byte pixels take 4 + 8 + 5 = 17 bytes, or 18 when rows are word aligned. The
// counts must already be in native order and non-negative.
int64_t run_length_row_size(const span_header *header, const bitmap_data *bitmap)
{
    int64_t size = 4 + 4 * int64_t(header->span_count) + (int64_t(header->pixel_count) << bitmap->pixel_upshift);
    if (word_aligned(bitmap)) size = (size + 1) & ~int64_t(1);
    return size;
}

// The bytes a native run-length row takes, or -1 when it is unsound: its counts in range, its spans ordered inside
// the width and holding exactly pixel_count pixels, all of it (padding too) inside available.
int64_t checked_run_length_row_size(const byte *row, int64_t available, const bitmap_data *bitmap)
{
    if (available < int64_t(sizeof(span_header))) return -1;
    span_header header;
    memcpy(&header, row, sizeof(header));
    vassert(header.span_count >= 0, "header->span_count>=0");
    vassert(header.pixel_count >= 0 && header.pixel_count <= bitmap->width,
        "header->pixel_count>=0 && header->pixel_count<=bitmap->width");
    if (header.span_count < 0 || header.pixel_count < 0 || header.pixel_count > bitmap->width) return -1;
    int64_t size = run_length_row_size(&header, bitmap);
    // This must come before the span loop: it proves that the span table and the pixels lie inside
    // available, so the loop can read the spans without checking again.
    if (size > available) return -1;
    int32_t previous_end = 0, pixels = 0;
    for (int32_t i = 0; i < header.span_count; ++i) {
        encoded_span span;
        memcpy(&span, row + sizeof(span_header) + 4 * size_t(i), sizeof(span));
        // Spans are half open and may touch but not overlap or be empty. In a row 8 wide, [1,3)
        // and [5,8) pass and need pixel_count 5; [1,3) followed by [2,4) is refused because 2 is
        // below the previous end.
        if (span.start < previous_end || span.start >= span.end || span.end > bitmap->width) return -1;
        pixels += span.end - span.start;
        previous_end = span.end;
    }
    return pixels == header.pixel_count ? size : -1;
}

// The last row needs its pixels but not its padding: 2 rows of 3 one-byte pixels at stride 4 fit
// in 4 + 3 = 7 bytes. An image of height 0 fits in anything once its stride covers a row.
bool fixed_rows_fit(const bitmap_data *bitmap, int64_t pixel_bytes)
{
    int64_t row_bytes = int64_t(bitmap->width) * bytes_per_pixel(bitmap);
    if (bitmap->bytes_per_row < row_bytes) return false;
    if (bitmap->height == 0) return true;
    return int64_t(bitmap->height - 1) * bitmap->bytes_per_row + row_bytes <= pixel_bytes;
}

// Without a row table only row_addresses[0] exists, so indexing by y would read past the header;
// the address is worked out from the stride instead.
byte *row_start(const bitmap_data *bitmap, int32_t y)
{
    if (bitmap->flags & _no_row_address_table_flag)
        return bitmap->row_addresses[0] + int64_t(y) * bitmap->bytes_per_row;
    return bitmap->row_addresses[y];
}

// Rounds down, so 5 gives 2. Zero, one and negative values give 0, which keeps countl_zero away
// from a zero argument.
int16_t floor_log2(int32_t x)
{
    return x > 1 ? int16_t(31 - std::countl_zero(uint32_t(x))) : int16_t(0);
}

} // namespace

int16_t get_encoding_byte_depth(int16_t encoding)
{
    vassert(encoding >= 0 && encoding < NUMBER_OF_BITMAP_ENCODINGS, "encoding>=0 && encoding<NUMBER_OF_BITMAP_ENCODINGS");
    if (encoding < 0 || encoding >= NUMBER_OF_BITMAP_ENCODINGS) return -1;
    return encoding_byte_depths[encoding];
}

// Header, row table and pixels share one malloc block, so a single free of the returned pointer
// releases everything. The pixels are left uninitialised; zero_bitmap_pixels can clear them. A
// bytes_per_row of 0 or less asks for packed rows, and a positive one must hold a full row.
bitmap_data *new_bitmap(int16_t width, int16_t height, int16_t bytes_per_row, int16_t encoding, int16_t flags)
{
    int16_t depth = get_encoding_byte_depth(encoding);
    // Encoding 0 has no size to pack rows by, and an unknown one none at all.
    if (depth < 0 || width < 0 || height < 0) return nullptr;
    int32_t packed = int32_t(width) * depth;
    if (bytes_per_row > 0 && bytes_per_row < packed) return nullptr;
    if (bytes_per_row <= 0) {
        // The stride is stored in 16 bits, so a packed row over 32767 bytes is refused rather than
        // wrapped: 8192 pixels of 4 bytes make 32768 and fail.
        if (packed > INT16_MAX) return nullptr;
        bytes_per_row = int16_t(packed);
    }

    size_t header_size = bitmap_header_size(height, flags);
    size_t pixel_bytes = size_t(bytes_per_row) * size_t(height);
    byte *block = static_cast<byte *>(malloc(header_size + pixel_bytes));
    if (!block) return nullptr;

    memset(block, 0, header_size);
    bitmap_data *bitmap = reinterpret_cast<bitmap_data *>(block);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bytes_per_row = bytes_per_row;
    // The extended flag has to be set here, because postprocess_extracted_bitmap resets the
    // encoding of a bitmap that lacks it.
    bitmap->flags = int16_t(flags | _bitmap_extended_encoding_flag);
    bitmap->encoding = encoding;
    bitmap->logical_bit_depth = int16_t(8 * depth);
    // Halving turns depths 1, 2 and 4 into shifts 0, 1 and 2. Depth 3 gives 1, which
    // bitmap_layout_valid tolerates but bytes_per_pixel ignores.
    bitmap->pixel_upshift = int16_t(depth / 2);
    // The first address must be in place before the row table is computed, since the other rows
    // are offsets from it.
    bitmap->row_addresses[0] = block + header_size;

    if (!precalculate_bitmap_row_addresses(bitmap, int64_t(pixel_bytes))) {
        free(block);
        return nullptr;
    }
    postprocess_extracted_bitmap(bitmap);
    return bitmap;
}

// Fills a header the caller supplies around pixels the caller keeps; nothing is allocated and
// nothing is validated. An encoding without a byte size gets depth 0, so such a caller has to pass
// its own bytes_per_row.
void initialize_bitmap_data_lite(bitmap_data *bitmap, byte *pixels, int16_t width, int16_t height,
    int16_t bytes_per_row, int16_t encoding)
{
    memset(bitmap, 0, sizeof(bitmap_data));
    int16_t depth = get_encoding_byte_depth(encoding);
    if (depth < 0) depth = 0;
    bitmap->bytes_per_row = bytes_per_row > 0 ? bytes_per_row : int16_t(width * depth);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->encoding = encoding;
    bitmap->logical_bit_depth = int16_t(8 * depth);
    // A 24-bit bitmap has no shift that counts its bytes.
    if (std::has_single_bit(uint32_t(8 * depth))) bitmap->pixel_upshift = int16_t(depth / 2);
    // The header has room for one address, so the flag tells the other functions to step by the
    // stride instead of reading or filling a table.
    bitmap->flags = _no_row_address_table_flag;
    bitmap->row_addresses[0] = pixels;
}

// Relabels the pixels without converting them, and leaves width, stride and flags alone, so the
// new encoding has to suit the bytes already there. A null bitmap, encoding 0 or an unknown
// encoding changes nothing.
void set_bitmap_encoding(bitmap_data *bitmap, int16_t encoding)
{
    if (!bitmap) return;
    int16_t depth = get_encoding_byte_depth(encoding);
    if (depth < 0) return;
    bitmap->encoding = encoding;
    bitmap->logical_bit_depth = int16_t(8 * depth);
    bitmap->pixel_upshift = int16_t(depth / 2);
}

// Reads header fields alone, which must be in native order, and touches no pixels. The fields that
// describe pixel size have to agree with one another, because later code sizes rows from some of
// them and chooses conversions from others.
bool bitmap_layout_valid(const bitmap_data *bitmap, int64_t pixel_bytes)
{
    if (bitmap->encoding < 0 || bitmap->encoding >= NUMBER_OF_BITMAP_ENCODINGS) return false;
    if (bitmap->width < 0 || bitmap->height < 0 || pixel_bytes < 0) return false;
    // The shift is bounded before it is used as a shift count below.
    if (bitmap->pixel_upshift < 0 || bitmap->pixel_upshift > 2) return false;
    int16_t depth = encoding_byte_depths[bitmap->encoding];
    if (depth == 3) {
        // Three bytes have no shift: a made bitmap carries 3 / 2, a lite one 0; neither sizes its rows.
        if (bitmap->logical_bit_depth != 24 || bitmap->pixel_upshift > 1) return false;
    } else if (depth > 0) {
        if (bitmap->logical_bit_depth != 8 * depth || (1 << bitmap->pixel_upshift) != depth) return false;
    } else if (bitmap->encoding >= _3dfx_frame_buffer_encoding) {
        // A frame buffer has no pixels of its own: every row is its first address.
        if (bitmap->logical_bit_depth != 0 || bitmap->pixel_upshift != 0) return false;
    } else if (bitmap->logical_bit_depth != 8 << bitmap->pixel_upshift) {
        return false;
    }
    // Run-length rows differ in length, so they need the row table and no stride test could cover
    // them. True here says nothing yet about the rows themselves: whoever walks them must check
    // each one with checked_run_length_row_size.
    if (bitmap->flags & _1bit_transparency_encoded_flag) return !(bitmap->flags & _no_row_address_table_flag);
    return fixed_rows_fit(bitmap, pixel_bytes);
}

// Expects row_addresses[0] to be set and run-length counts to be in native order. On false the
// table may be partly filled, so the bitmap must not be used.
bool precalculate_bitmap_row_addresses(bitmap_data *bitmap, int64_t pixel_bytes)
{
    vassert(bitmap->width >= 0 && bitmap->height >= 0, "bitmap->width>=0 && bitmap->height>=0");
    if (!bitmap_layout_valid(bitmap, pixel_bytes)) return false;

    if (bitmap->flags & _no_row_address_table_flag) {
        vassert(!(bitmap->flags & _1bit_transparency_encoded_flag), "!(bitmap->flags&_1bit_transparency_encoded_flag)");
        vassert(bitmap->bytes_per_row >= 0, "bitmap->bytes_per_row>=0");
        return true;
    }
    byte *first = bitmap->row_addresses[0];
    if (!(bitmap->flags & _1bit_transparency_encoded_flag)) {
        for (int32_t y = 0; y < bitmap->height; ++y)
            bitmap->row_addresses[y] = first + int64_t(y) * bitmap->bytes_per_row;
        return true;
    }

    vassert(word_aligned(bitmap), "bitmap->flags&_word_aligned_encoding_flag");
    int64_t offset = 0;
    for (int32_t y = 0; y < bitmap->height; ++y) {
        // A row's start is known only after the row before it has been measured, so the walk runs
        // from the top and hands each check just the bytes that remain.
        int64_t size = checked_run_length_row_size(first + offset, pixel_bytes - offset, bitmap);
        if (size < 0) return false;
        bitmap->row_addresses[y] = first + offset;
        offset += size;
    }
    return true;
}

void postprocess_extracted_bitmap(bitmap_data *bitmap)
{
    bitmap->width_bits = floor_log2(bitmap->width);
    bitmap->height_bits = floor_log2(bitmap->height);
    bitmap->flags &= int16_t(~(_bitmap_obsolete_flags | _bitmap_postprocessed_flags));
    // Width and height bits are kept only when both sides are exact powers of two. 64 x 32 gives 6
    // and 5 and sets the flag; 60 x 32 rounds 60 down to 5 bits, 32 differs from 60, and both are
    // zeroed. Run-length bitmaps are excluded whatever their size, as their pixels can't be
    // addressed by shifting.
    if ((bitmap->flags & _1bit_transparency_encoded_flag) || bitmap->width != (1 << bitmap->width_bits)
        || bitmap->height != (1 << bitmap->height_bits)) {
        bitmap->width_bits = 0;
        bitmap->height_bits = 0;
    } else {
        bitmap->flags |= _power_of_two_flag;
    }
    if (!(bitmap->flags & _bitmap_extended_encoding_flag)) bitmap->encoding = _bitmap_no_encoding;

    int32_t hardware_width = next_highest_power_of_two(bitmap->width);
    int32_t hardware_height = next_highest_power_of_two(bitmap->height);
    // Sides are rounded up, then the smaller is raised to the larger if the rasterizer wants
    // squares: 60 x 20 becomes 64 x 32 and then 64 x 64. The bitmap's own width and height stay as
    // they were.
    if (rasterizer_requires_square_textures()) {
        if (hardware_width < hardware_height) hardware_width = hardware_height;
        hardware_height = hardware_width;
    }
    bitmap->hardware_width = int16_t(hardware_width);
    bitmap->hardware_height = int16_t(hardware_height);
    bitmap->hardware_width_bits = find_first_one(hardware_width);
    bitmap->hardware_height_bits = find_first_one(hardware_height);
    // The bitmap starts with no hardware format or addresses, so running this again on one that
    // holds them would lose the references.
    bitmap->hardware_format = nullptr;
    bitmap->shaded_hardware_addresses[0] = 0;
    bitmap->shaded_hardware_addresses[1] = 0;
    vassert(hardware_width == (1 << bitmap->hardware_width_bits), "bitmap->hardware_width==(1<<bitmap->hardware_width_bits)");
    vassert(hardware_height == (1 << bitmap->hardware_height_bits),
        "bitmap->hardware_height==(1<<bitmap->hardware_height_bits)");
}

// Steps by the stride from the first address, so it needs plain rows and works with or without a
// row table. Bytes beyond the cleared width keep their contents.
void zero_bitmap_pixels(bitmap_data *bitmap)
{
    size_t row_bytes = size_t(bitmap->width) << bitmap->pixel_upshift;
    for (int32_t y = 0; y < bitmap->height; ++y)
        memset(bitmap->row_addresses[0] + int64_t(y) * bitmap->bytes_per_row, 0, row_bytes);
}

// Measures the stored form, whose address slots are 4 bytes each, not the header in memory, which
// bitmap_header_size sizes. Ten rows take 48 + 40 = 88 bytes; a bitmap without a table keeps one
// slot, hence 52.
int32_t sizeof_bitmap(int16_t height, int16_t flags)
{
    if (flags & _no_row_address_table_flag) return 52;
    return 48 + 4 * int32_t(height);
}

int32_t sizeof_color_table(int32_t color_count)
{
    return 32 + 8 * color_count;
}

// ---------- expansion

bool decompress_bitmap(const color_table *colors, const bitmap_data *bitmap, int64_t bitmap_pixel_bytes, void *buffer,
    int16_t width, int16_t height, int16_t bytes_per_row, int16_t mode, bool postprocess)
{
    // Writes one index byte per pixel, or two bytes with opacity above the index. The buffer must
    // hold height * bytes_per_row bytes. Height may differ from the bitmap's: surplus rows are
    // zeroed and missing ones cut off. If a run-length row proves unsound, false comes back with
    // the earlier rows already written.
    if (mode != _decompress_bitmap_8 && mode != _decompress_bitmap_88) return false;
    if (!bitmap_layout_valid(bitmap, bitmap_pixel_bytes) || width < 0 || height < 0) return false;
    bool four_bit = bitmap->flags & _4bit_transparency_encoded_flag;
    // The source pixel is an index byte, or an index under a 4-bit transparency.
    if (bitmap->pixel_upshift != (four_bit ? 1 : 0)) return false;
    // Frame buffers hold no pixels here and 24-bit pixels are no indexes: neither expands.
    if (bytes_per_pixel(bitmap) != 1 << bitmap->pixel_upshift) return false;
    bool run_length = bitmap->flags & _1bit_transparency_encoded_flag;
    bool overlay = colors && (bitmap->flags & _bitmap_is_overlay_flag);

    int32_t out_size = mode == _decompress_bitmap_8 ? 1 : 2;
    // Fitting is judged by the bitmap's width, since whole source rows are written; the width
    // argument matters only to the bleed pass. A 5-pixel row in two-byte mode at stride 16 leaves
    // 6 bytes of slop to zero.
    int32_t slop = int32_t(bytes_per_row) - int32_t(bitmap->width) * out_size;
    vassert(slop >= 0, "(#%d,#%d) won't fit in #%d bytes per row", bitmap->width, bitmap->height, bytes_per_row);
    if (slop < 0) return false;

    byte *pixels = static_cast<byte *>(buffer);
    auto put = [&](byte *&write, const byte *source) {
        int32_t index, opacity;
        if (four_bit) {
            uint16_t value = load16(source);
            index = value & 0xFF;
            // The four bits hold transparency, so they are inverted, and 17 stretches 0..15 over
            // 0..255: 0 gives 255, 4 gives 11 * 17 = 187 and 15 gives 0.
            opacity = (15 - ((value >> ENCODED_TRANSPARENCY_BIT_OFFSET) & 0xF)) * 17;
        } else {
            index = *source;
            // Without stored transparency, index 0 is the clear one and the other indexes are
            // fully opaque.
            opacity = index ? 255 : 0;
        }
        // An overlay's opacity is its colour's brightest channel, replacing whatever was worked
        // out above. A colour of red 0x8000, green 0x4000, blue 0 gets opacity 0x80.
        if (overlay) {
            const rgb_color &c = colors->colors[index];
            uint16_t brightest = c.red > c.green ? c.red : c.green;
            if (c.blue > brightest) brightest = c.blue;
            opacity = brightest >> 8;
        }
        if (out_size == 1) {
            *write++ = byte(index);
        } else {
            store16(write, uint16_t(opacity << 8 | index));
            write += 2;
        }
    };

    int64_t offset = 0;
    byte *write = pixels;
    int32_t source_size = bytes_per_pixel(bitmap);
    for (int32_t y = 0; y < height; ++y) {
        if (y < bitmap->height) {
            if (run_length) {
                // Rows are found by adding up checked sizes from the first address, so the row
                // table need not have been filled, but its first entry must be set.
                const byte *row = bitmap->row_addresses[0] + offset;
                int64_t size = checked_run_length_row_size(row, bitmap_pixel_bytes - offset, bitmap);
                if (size < 0) return false;
                offset += size;
                span_header header;
                memcpy(&header, row, sizeof(header));
                const byte *source = row + sizeof(span_header) + 4 * size_t(header.span_count);
                int32_t previous_end = 0;
                for (int32_t i = 0; i < header.span_count; ++i) {
                    encoded_span span;
                    memcpy(&span, row + sizeof(span_header) + 4 * size_t(i), sizeof(span));
                    memset(write, 0, size_t(span.start - previous_end) * out_size);
                    write += (span.start - previous_end) * out_size;
                    // source carries on from one span to the next because the row stores its
                    // pixels without gaps. For width 8 with spans [2,4) and [5,7), the output is
                    // two zeros, two pixels, one zero, two pixels and one zero.
                    for (int32_t x = span.start; x < span.end; ++x, source += source_size) put(write, source);
                    previous_end = span.end;
                }
                memset(write, 0, size_t(bitmap->width - previous_end) * out_size);
                write += (bitmap->width - previous_end) * out_size;
            } else {
                const byte *source = bitmap->row_addresses[0] + int64_t(y) * bitmap->bytes_per_row;
                for (int32_t x = 0; x < bitmap->width; ++x, source += source_size) put(write, source);
            }
            memset(write, 0, size_t(slop));
            write += slop;
        } else {
            memset(write, 0, size_t(bytes_per_row));
            write += bytes_per_row;
        }
        vassert(write >= pixels && write <= pixels + int64_t(height) * bytes_per_row,
            "y==#%d of bitmap @%p decompressed outside bounds (bpr==0x%x,mode==#%d)", y, (const void *)bitmap,
            bytes_per_row, mode);
    }

    // Gives fully zero pixels the index of a neighbour while leaving their opacity 0, so they stay
    // invisible but carry a nearby colour when a sampler mixes adjacent texels.
    if (postprocess && mode == _decompress_bitmap_88) {
        int32_t bleed_slop = int32_t(bytes_per_row) - 2 * int32_t(width);
        vassert(bleed_slop >= 0, "slop>=0");
        if (bleed_slop < 0 || width == 0 || height == 0) return bleed_slop >= 0;
        // Every neighbour is found at the buffer's own stride, so padded rows bleed as packed ones do.
        auto at = [&](int32_t x, int32_t y) { return pixels + int64_t(y) * bytes_per_row + 2 * int64_t(x); };
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                byte *read = at(x, y);
                if (load16(read)) continue;
                // Looks right, below, left, then above, wrapping at the edges as a tiled texture
                // does. Changes are made in place, so a filled pixel can feed later ones: a single
                // row 0xFF05, 0, 0, 0 becomes 0xFF05, 5, 5, 5.
                const byte *neighbours[4] = {at((x + 1) % width, y), at(x, (y + 1) % height),
                    at((x + width - 1) % width, y), at(x, (y + height - 1) % height)};
                for (const byte *neighbour : neighbours) {
                    uint16_t value = load16(neighbour);
                    if (value) {
                        store16(read, value & 0xFF);
                        break;
                    }
                }
            }
        }
    }
    return true;
}

// ---------- byte order

void byte_swap_bitmap(stored_bitmap_data *bitmap)
{
    byte_swap_data("bitmap data", bitmap, sizeof(stored_bitmap_data), 1, bitmap_data_byte_swapping_data);
}

// The header must already be native, whichever way the pixels go. Of the pixels, only 16-bit ones
// are turned. A run-length failure leaves the rows before it converted, so after false the block
// is in mixed order and should be discarded.
bool byte_swap_bitmap_pixels(bitmap_data *bitmap, int64_t pixel_bytes, byte_swap_direction direction)
{
    if (!bitmap_layout_valid(bitmap, pixel_bytes)) return false;
    bool sixteen = bitmap->logical_bit_depth == _16bit;
    byte *first = bitmap->row_addresses[0];

    if (!(bitmap->flags & _1bit_transparency_encoded_flag)) {
        if (!sixteen) return true;
        vassert(bitmap->bytes_per_row > 0, "bitmap->bytes_per_row>0");
        for (int32_t y = 0; y < bitmap->height; ++y)
            byte_swap_memory("bitmap pixels", first + int64_t(y) * bitmap->bytes_per_row, bitmap->width, _2byte);
        return true;
    }

    int64_t offset = 0;
    for (int32_t y = 0; y < bitmap->height; ++y) {
        byte *row = first + offset;
        int64_t available = pixel_bytes - offset;
        span_header header;
        if (direction == _byte_swap_to_native) {
            if (available < int64_t(sizeof(span_header))) return false;
            byte_swap_data("span header", row, sizeof(span_header), 1, span_header_byte_swapping_data);
            memcpy(&header, row, sizeof(header));
            // The span count is readable only once the header is swapped, and it must be proved to
            // fit before the span table is swapped, or the swap would write past the block.
            if (header.span_count < 0 || 4 + 4 * int64_t(header.span_count) > available) {
                vassert(header.span_count >= 0, "bitmap @%p span @%p #%d not in [#0,#%d]", (void *)bitmap,
                    (void *)row, header.pixel_count, bitmap->width);
                return false;
            }
            byte_swap_data("encoded span", row + 4, sizeof(encoded_span), header.span_count,
                encoded_span_byte_swapping_data);
        }
        // In both directions the row's header and spans are native at this point: just converted
        // on the way in, not yet converted on the way out. One check therefore serves both.
        int64_t size = checked_run_length_row_size(row, available, bitmap);
        memcpy(&header, row, sizeof(header));
        vassert(size >= 0, "bitmap @%p span @%p #%d not in [#0,#%d]", (void *)bitmap, (void *)row, header.pixel_count,
            bitmap->width);
        if (size < 0) return false;
        byte *pixels = row + 4 + 4 * int64_t(header.span_count);
        if (sixteen) byte_swap_memory("bitmap pixels", pixels, header.pixel_count, _2byte);
        // Counts go back to stored order last, because the check and the pixel swap above read
        // them natively. size was taken beforehand, so the step to the next row is unaffected.
        if (direction == _byte_swap_to_stored) {
            byte_swap_data("encoded span", row + 4, sizeof(encoded_span), header.span_count,
                encoded_span_byte_swapping_data);
            byte_swap_data("span header", row, sizeof(span_header), 1, span_header_byte_swapping_data);
        }
        offset += size;
    }
    return true;
}

// Swaps the full MAXIMUM_COLORS_PER_TABLE entries whatever color_count says, so the block must be
// a whole color_table and not one cut to its count.
void byte_swap_color_table(color_table *colors)
{
    byte_swap_data("color table", colors, sizeof(color_table), 1, color_table_byte_swapping_data);
}

// Returns a separately allocated header whose rows point into stored, so stored must outlive it,
// and freeing the result releases the header alone. The block is converted in place, even when a
// later step fails, so a second call on the same block would swap it back.
bitmap_data *unpack_stored_bitmap(byte *stored, int32_t size)
{
    // The minimum is 48 bytes, not 52: a stored bitmap of height 0 with a row table has no address
    // slot at all.
    if (!stored || size < int32_t(sizeof(stored_bitmap_data)) - 4) return nullptr;
    stored_bitmap_data header;
    memcpy(&header, stored, sizeof(header) - 4);
    byte_swap_data("bitmap data", &header, sizeof(stored_bitmap_data), 1, bitmap_data_byte_swapping_data);
    int64_t header_size = sizeof_bitmap(header.height, header.flags);
    if (header.height < 0 || header_size > size) return nullptr;
    memcpy(stored, &header, sizeof(header) - 4); // the stored header is converted in place as well

    bitmap_data *bitmap = static_cast<bitmap_data *>(calloc(1, bitmap_header_size(header.height, header.flags)));
    if (!bitmap) return nullptr;
    bitmap->width = header.width;
    bitmap->height = header.height;
    bitmap->bytes_per_row = header.bytes_per_row;
    bitmap->flags = header.flags;
    bitmap->logical_bit_depth = header.logical_bit_depth;
    bitmap->width_bits = header.width_bits;
    bitmap->height_bits = header.height_bits;
    bitmap->pixel_upshift = header.pixel_upshift;
    bitmap->encoding = header.encoding;
    // The pixels begin after the stored row table, whose old addresses are skipped without being
    // read.
    bitmap->row_addresses[0] = stored + header_size;
    int64_t pixel_bytes = size - header_size;
    if (!byte_swap_bitmap_pixels(bitmap, pixel_bytes, _byte_swap_to_native)
        || !precalculate_bitmap_row_addresses(bitmap, pixel_bytes)) {
        free(bitmap);
        return nullptr;
    }
    postprocess_extracted_bitmap(bitmap);
    return bitmap;
}

void remap_bitmap(bitmap_data *bitmap, const color_table *original_colors, const color_table *new_colors)
{
    // Index 0 maps to itself and is not looked up, so clear pixels stay clear. The remaining old
    // colours take their nearest new one, or 255 if the new table is empty.
    byte map[256] = {};
    int32_t old_count = original_colors->color_count < 256 ? original_colors->color_count : 256;
    for (int32_t i = 1; i < old_count; ++i) {
        int16_t nearest = closest_color_in_color_table(new_colors, &original_colors->colors[i]);
        map[i] = nearest == NONE ? byte(255) : byte(nearest);
    }
    // Indexes at or above the old count stand for no colour of it: they map to 0, the neutral index.

    constexpr int16_t unmappable = _1bit_transparency_encoded_flag | _4bit_light_mask_encoded_flag
        | _4bit_transparency_encoded_flag | _grayscale_bitmap_flag;
    // Run-length rows mix counts with pixels, and the other refused kinds hold more than a plain
    // palette index, so a byte-for-byte remap would corrupt them. They are logged and left
    // unchanged.
    if ((bitmap->flags & unmappable) || bitmap->logical_bit_depth != _8bit) {
        debug_printf("remap_bitmap(%p, ...) failed", (void *)bitmap);
        return;
    }
    for (int32_t y = 0; y < bitmap->height; ++y) {
        byte *row = bitmap->row_addresses[0] + int64_t(y) * bitmap->bytes_per_row;
        for (int32_t x = 0; x < bitmap->width; ++x) row[x] = map[row[x]];
    }
}

// Exact powers stay as they are: 64 gives 64 and 65 gives 128. Zero and negative values give 1.
int32_t next_highest_power_of_two(int32_t x)
{
    if (x <= 1) return 1;
    return int32_t(std::bit_ceil(uint32_t(x)));
}

// Gives the highest set bit, so 12 yields 3. For the powers of two passed by
// postprocess_extracted_bitmap that is also the lowest one.
int16_t find_first_one(int32_t k)
{
    return floor_log2(k);
}

// ---------- colour math

int16_t closest_color_in_color_table(const color_table *colors, const rgb_color *color)
{
    int32_t count = colors->color_count < MAXIMUM_COLORS_PER_TABLE ? colors->color_count : MAXIMUM_COLORS_PER_TABLE;
    int16_t best = NONE;
    int64_t best_distance = 0;
    for (int32_t i = 0; i < count; ++i) {
        const rgb_color &c = colors->colors[i];
        int32_t dr = (int32_t(color->red) - int32_t(c.red)) >> 4;
        int32_t dg = (int32_t(color->green) - int32_t(c.green)) >> 4;
        int32_t db = (int32_t(color->blue) - int32_t(c.blue)) >> 4;
        // A weighted squared distance in which green counts most and blue least: a difference of
        // 0x100 becomes 16 after the shift and costs 512 in red, 1280 in green and 256 in blue.
        // Ties keep the lower index, and an empty table gives NONE.
        int64_t distance = 2 * int64_t(dr) * dr + 5 * int64_t(dg) * dg + int64_t(db) * db;
        if (best == NONE || distance < best_distance) {
            best = int16_t(i);
            best_distance = distance;
        }
    }
    return best;
}

hsv_color *rgb_color_to_hsv_color(const rgb_color *rgb, hsv_color *hsv)
{
    long double r = rgb->red / 65535.0L, g = rgb->green / 65535.0L, b = rgb->blue / 65535.0L;
    long double max = r > g ? r : g, min = r < g ? r : g;
    if (b > max) max = b;
    if (b < min) min = b;
    long double delta = max - min;
    long double h = 0, s = 0;
    if (max != 0) {
        s = delta / max;
        if (s != 0) {
            if (r == max) h = (g - b) / delta;
            else if (g == max) h = (b - r) / delta + 2;
            else h = (r - g) / delta + 4;
            // The sector value runs from -1 to 5 and is scaled to a turn. Reds leaning to blue
            // come out negative and are moved up by one turn. Pure green gives 2 / 6, stored as
            // 21845.
            h /= 6;
            if (h < 0) h += 1;
        }
    }
    uint16_t flags = rgb->flags;
    // Hue is scaled by 65536 because it is circular and a full turn equals 0, while saturation and
    // value use 65535 so that 1.0 is representable. hsv_color_to_rgb_color relies on the same two
    // scales.
    hsv->hue = uint16_t(int64_t(h * 65536));
    hsv->saturation = uint16_t(int64_t(s * 65535));
    hsv->value = uint16_t(int64_t(max * 65535));
    hsv->flags = flags;
    return hsv;
}

rgb_color *hsv_color_to_rgb_color(const hsv_color *hsv, rgb_color *rgb)
{
    long double s = hsv->saturation / 65535.0L, v = hsv->value / 65535.0L;
    uint16_t flags = hsv->flags;
    // Grey has no meaningful hue, so the value goes to all three channels and the hue is ignored.
    if (s == 0) {
        uint16_t grey = uint16_t(int64_t(v * 65535));
        *rgb = {grey, grey, grey, flags};
        return rgb;
    }
    long double h = hsv->hue / 65536.0L * 6;
    int32_t sector = int32_t(h);
    if (sector > h) sector -= 1;
    long double f = h - sector;
    long double p = float(v * (1 - s));
    long double q = float(v * (1 - s * f));
    long double t = float(v * (1 - s * (1 - f)));
    // One row per sixth of the hue circle, in red, green, blue order. Hue 32768 at full saturation
    // and value gives h = 3 and f = 0, so row 3 {p, q, v} yields 0, 65535, 65535, which is cyan.
    long double components[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    const long double *chosen = components[sector % 6];
    rgb->red = uint16_t(int64_t(chosen[0] * 65535));
    rgb->green = uint16_t(int64_t(chosen[1] * 65535));
    rgb->blue = uint16_t(int64_t(chosen[2] * 65535));
    rgb->flags = flags;
    return rgb;
}

uint32_t rgb_color_to_pixel(const bitmap_data *destination, const rgb_color *color, fixed_fraction transparency)
{
    if (is_hardware_encoding(destination->encoding)) {
        // Transparency is inverted into alpha: 0 becomes 255 and 0x8000 becomes 127. The software
        // encodings below ignore transparency, so blending there is up to the caller.
        uint32_t alpha = uint16_t(~transparency) >> 8;
        return alpha << 24 | uint32_t(color->red >> 8) << 16 | uint32_t(color->green >> 8) << 8 | (color->blue >> 8);
    }
    switch (destination->encoding) {
    case _16bit_555_encoding:
        return uint32_t((color->red >> 1 & 0x7C00) | (color->green >> 6 & 0x3E0) | (color->blue >> 11));
    case _16bit_565_encoding:
        return uint32_t((color->red & 0xF800) | (color->green >> 5 & 0x7E0) | (color->blue >> 11));
    case _32bit_encoding:
        return uint32_t(color->red >> 8) << 16 | uint32_t(color->green >> 8) << 8 | (color->blue >> 8);
    default: return color->red & 0xFF; // an 8-bit destination takes the index in red's low byte
    }
}

// level is a table of 32 x 32 entries indexed by destination * 32 + source, so destination 10 and
// source 20 read entry 340. Entries must stay within 0..31, or a channel would spill into its
// neighbour.
uint16_t blend_555_pixel(const byte *level, uint16_t source, uint16_t destination)
{
    auto blend = [&](int shift) {
        return uint16_t(level[((destination >> shift) & 0x1F) << 5 | ((source >> shift) & 0x1F)] << shift);
    };
    return uint16_t(blend(10) | blend(5) | blend(0));
}

uint16_t blend_565_pixel(const byte *level, uint16_t source, uint16_t destination)
{
    uint16_t red = level[(destination >> 11) << 5 | (source >> 11)];
    // Green has six bits but the table takes five, so its lowest bit is dropped and comes back as
    // 0: a level of 31 is stored as 62.
    uint16_t green = level[((destination >> 6) & 0x1F) << 5 | ((source >> 6) & 0x1F)];
    uint16_t blue = level[(destination & 0x1F) << 5 | (source & 0x1F)];
    return uint16_t(red << 11 | green << 6 | blue);
}

// Uses the top five bits of each 8-bit channel with the same table, so the low three bits of a
// result are 0 and a level of 31 becomes 248. The top byte is set to 0xFF whatever the inputs
// held.
uint32_t blend_32bit_pixel(const byte *level, uint32_t source, uint32_t destination)
{
    auto blend = [&](int shift) {
        return uint32_t(level[((destination >> (shift + 3)) & 0x1F) << 5 | ((source >> (shift + 3)) & 0x1F)])
            << (shift + 3);
    };
    return 0xFF000000u | blend(16) | blend(8) | blend(0);
}

// ---------- BMP files

namespace {

// Little-endian in the file; the tables turn them around on a big-endian host.
struct bitmap_file_header {
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
// The two letters that open a BMP file are written separately, because a two-byte field in front
// would make the compiler pad the struct and shift the fields after it.
static_assert(sizeof(bitmap_file_header) == 12);
constexpr byte_swap_code bitmap_file_header_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _4byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(bitmap_file_header_byte_swapping_data, sizeof(bitmap_file_header)));

struct bitmap_info_header {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(bitmap_info_header) == 40);
constexpr byte_swap_code bitmap_info_header_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _2byte,
    _2byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(bitmap_info_header_byte_swapping_data, sizeof(bitmap_info_header)));

struct rgb_quad {
    byte blue, green, red, reserved;
};
static_assert(sizeof(rgb_quad) == 4);

constexpr bool big_endian_host = std::endian::native == std::endian::big;

} // namespace

bool write_bitmap_to_file(const bitmap_data *bitmap, const color_table *colors, file_reference *file)
{
    int32_t color_count = 0, extra_bytes = 0;
    uint32_t masks[3] = {};
    switch (bitmap->encoding) {
    case _8bit_encoding:
        // The count is clamped to the 256 entries of the local palette below; without a colour
        // table no palette is written.
        if (colors) color_count = colors->color_count < 0 ? 0 : colors->color_count > 256 ? 256 : colors->color_count;
        extra_bytes = 4 * color_count;
        break;
    case _16bit_555_encoding:
        // Red, green and blue masks follow the info header for 16-bit images and tell the reader
        // which layout the pixels use. They go with the compression value 3 set further down.
        masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
        extra_bytes = sizeof(masks);
        break;
    case _16bit_565_encoding:
        masks[0] = 0xF800, masks[1] = 0x7E0, masks[2] = 0x1F;
        extra_bytes = sizeof(masks);
        break;
    case _32bit_encoding: break;
    default: return false;
    }
    if (bitmap->width < 0 || bitmap->height < 0) return false;

    int64_t row_bytes = int64_t(bitmap->width) << bitmap->pixel_upshift;
    // BMP rows end on a four-byte boundary: 5 pixels of 2 bytes are 10 bytes and are padded to 12.
    int64_t padded_row_bytes = (row_bytes + 3) & ~int64_t(3);
    // The 14 is the two opening letters plus the 12-byte file header. With a full palette the
    // pixels start at 14 + 40 + 1024 = 1078, and with masks at 66.
    int64_t offset = 14 + int64_t(sizeof(bitmap_info_header)) + extra_bytes;
    int64_t file_size = offset + padded_row_bytes * bitmap->height;
    if (file_size > INT32_MAX) return false;

    bitmap_file_header file_header = {uint32_t(file_size), 0, 0, uint32_t(offset)};
    bitmap_info_header info = {};
    info.biSize = sizeof(bitmap_info_header);
    info.biWidth = bitmap->width;
    info.biHeight = -int32_t(bitmap->height); // rows stored top row first
    info.biPlanes = 1;
    info.biBitCount = uint16_t(bitmap->logical_bit_depth);
    info.biCompression = bitmap->logical_bit_depth == _16bit ? 3 : 0;
    info.biClrUsed = uint32_t(color_count);
    rgb_quad palette[256];
    for (int32_t i = 0; i < color_count; ++i) {
        const rgb_color &c = colors->colors[i];
        palette[i] = {byte(c.blue >> 8), byte(c.green >> 8), byte(c.red >> 8), 0};
    }
    // The swap comes after the last field is filled in, and the code below uses the local sizes
    // rather than the swapped headers.
    if constexpr (big_endian_host) {
        byte_swap_data("bitmap file header", &file_header, sizeof(file_header), 1,
            bitmap_file_header_byte_swapping_data);
        byte_swap_data("bitmap info header", &info, sizeof(info), 1, bitmap_info_header_byte_swapping_data);
        byte_swap_memory("bitmap masks", masks, 3, _4byte);
    }

    if (!file_write(file, 2, "BM") || !file_write(file, sizeof(file_header), &file_header)
        || !file_write(file, sizeof(info), &info))
        return false;
    // Extra bytes with no colours can only be the masks, so color_count alone picks the source.
    if (extra_bytes && !file_write(file, extra_bytes, color_count ? static_cast<const void *>(palette) : masks))
        return false;
    if (bitmap->height == 0 || row_bytes == 0) return true;

    // One write is enough only when the rows touch in memory and need no padding in the file;
    // otherwise stride bytes would land in the image.
    if (row_bytes == padded_row_bytes && bitmap->bytes_per_row == row_bytes)
        return file_write(file, int32_t(row_bytes * bitmap->height), bitmap->row_addresses[0]);
    static const byte padding[3] = {};
    bool written = true;
    for (int32_t y = 0; y < bitmap->height && written; ++y) {
        written = file_write(file, int32_t(row_bytes), row_start(bitmap, y));
        if (written && padded_row_bytes > row_bytes)
            written = file_write(file, int32_t(padded_row_bytes - row_bytes), padding);
    }
    return written;
}

bool write_bitmap_to_file_highlevel(const bitmap_data *bitmap, const color_table *colors, const char *directory,
    const char *filename)
{
    file_reference file;
    file_reference_create(&file, _file_reference_application_relative);
    file_reference_add_directory(&file, directory);
    // Until a name is set the reference stands for the directory, so this creates the directory
    // and has to precede file_reference_set_name. Its result is not tested; the creation of the
    // file below decides.
    if (!file_exists(&file)) file_create(&file);
    file_reference_set_name(&file, filename);
    if (!file_create(&file)) return false;
    bool written = false;
    if (file_open(&file, _permission_write_flag)) {
        written = write_bitmap_to_file(bitmap, colors, &file);
        // A failed close counts as a failed write, and a file that could not be completed is
        // deleted, so no partial image stays behind under that name.
        if (!file_close(&file)) written = false;
    }
    if (!written) file_delete(&file);
    return written;
}

} // namespace vesk
