// bitmap_writer.cpp: stored bitmaps and colour tables in the form collections hold them, and generated 24-bit images
// with their zentile streams for detail textures.

#include "content/bitmap_writer.h"

#include <cstdlib>
#include <cstring>

#include "graphics/zentile.h"

namespace vesk {

namespace {

// Turns native pixels into stored bytes, a big-endian header followed by rows, and makes 24-bit
// images for detail textures. Both bitmap writers build their rows in native order, either copied
// at a fixed stride or run-length encoded, have the engine swap them in place, and put the header
// in front last. Header and swap must get the same flags, stride and upshift, or the header would
// describe rows other than those that follow it. The colour table and the generated images stand
// apart from that path.
bool transparent_pixel(const byte *pixel, int16_t pixel_upshift)
{
    if (pixel_upshift == 0) return *pixel == 0;
    uint16_t value;
    memcpy(&value, pixel, 2);
    return ((value >> ENCODED_TRANSPARENCY_BIT_OFFSET) & 0xF) == uTRANSPARENT;
}

// The stored header of a bitmap with its row room, big-endian.
std::vector<byte> stored_header(const content_bitmap &bitmap, int16_t bytes_per_row, int16_t flags, int16_t upshift)
{
    // The size follows from the height and the flags, so the flags passed in must already be the
    // final ones. Bytes the record does not fill stay zero.
    std::vector<byte> header(size_t(sizeof_bitmap(bitmap.height, flags)), 0);
    stored_bitmap_data record = {};
    record.width = bitmap.width;
    record.height = bitmap.height;
    record.bytes_per_row = bytes_per_row;
    record.flags = flags;
    record.logical_bit_depth = bitmap.logical_bit_depth;
    record.pixel_upshift = upshift;
    record.encoding = bitmap.encoding;
    byte_swap_bitmap(&record);
    // The row address is a pointer that means nothing once stored, so the copy stops before it.
    // This relies on first_row_address being the last member of the record.
    memcpy(header.data(), &record, sizeof(record) - sizeof(record.first_row_address));
    return header;
}

// The upshift is the power of two of a pixel's size in bytes: 1 for 16-bit pixels, and 0 for every
// other depth, which is thus taken as one byte a pixel.
int16_t upshift_of(const content_bitmap &bitmap)
{
    return bitmap.logical_bit_depth == 16 ? 1 : 0;
}

// Swaps native rows to their stored order through the engine's own walk.
void swap_rows_to_stored(const content_bitmap &source, int16_t bytes_per_row, int16_t flags, int16_t upshift,
    std::vector<byte> *rows)
{
    bitmap_data bitmap = {};
    bitmap.width = source.width;
    bitmap.height = source.height;
    bitmap.bytes_per_row = bytes_per_row;
    // Fixed rows are walked at their stride from the first row.
    bitmap.flags = flags & _1bit_transparency_encoded_flag ? flags : int16_t(flags | _no_row_address_table_flag);
    bitmap.logical_bit_depth = source.logical_bit_depth;
    bitmap.pixel_upshift = upshift;
    bitmap.encoding = source.encoding;
    // The bitmap borrows the vector's memory, so the vector must not be resized before the swap is
    // done.
    bitmap.row_addresses[0] = rows->data();
    byte_swap_bitmap_pixels(&bitmap, int64_t(rows->size()), _byte_swap_to_stored);
}

} // namespace

// The row is a header, the spans, then the opaque pixels of all spans run together. The 8-bit row
// 0 7 7 0 5 gives the spans 1 to 3 and 4 to 5, a header of 2 spans and 3 pixels, and the pixels 7
// 7 5.
std::vector<byte> encode_run_length_row(const byte *pixels, int16_t width, int16_t pixel_upshift)
{
    std::vector<encoded_span> spans;
    std::vector<byte> opaque;
    size_t pixel_size = size_t(1) << pixel_upshift;
    for (int16_t x = 0; x < width;) {
        if (transparent_pixel(pixels + x * pixel_size, pixel_upshift)) {
            ++x;
            continue;
        }
        int16_t start = x;
        while (x < width && !transparent_pixel(pixels + x * pixel_size, pixel_upshift)) ++x;
        // The end is exclusive: x already stands on the first transparent pixel or on the width.
        spans.push_back({start, x});
        opaque.insert(opaque.end(), pixels + start * pixel_size, pixels + x * pixel_size);
    }
    // The second count is in pixels, not bytes. A wholly transparent row has both counts at zero
    // and consists of the header alone.
    span_header header = {int16_t(spans.size()), int16_t(opaque.size() / pixel_size)};
    std::vector<byte> row(sizeof(header));
    memcpy(row.data(), &header, sizeof(header));
    for (const encoded_span &span : spans) {
        const byte *bytes = reinterpret_cast<const byte *>(&span);
        row.insert(row.end(), bytes, bytes + sizeof(span));
    }
    row.insert(row.end(), opaque.begin(), opaque.end());
    // Rows are appended back to back, so an odd one would put the next row's 16-bit fields at an
    // odd offset.
    if (row.size() & 1) row.push_back(0);
    return row;
}

std::vector<byte> stored_fixed_bitmap(const content_bitmap &bitmap, int16_t bytes_per_row)
{
    int16_t upshift = upshift_of(bitmap);
    size_t row_bytes = size_t(bitmap.width) << upshift;
    // A stride given by the caller must be at least row_bytes, since each row copies that many
    // bytes. Packed, a 16-bit bitmap 5 pixels wide gets 10.
    if (bytes_per_row <= 0) bytes_per_row = int16_t(row_bytes);
    // These rows are never run-length encoded, so the flag goes even if the source bitmap carries
    // it.
    int16_t flags = int16_t(bitmap.flags & ~_1bit_transparency_encoded_flag);
    std::vector<byte> rows(size_t(bytes_per_row) * size_t(bitmap.height), 0);
    // A bitmap 0 pixels wide (written to be refused) has no row to copy.
    for (int16_t y = 0; row_bytes > 0 && y < bitmap.height; ++y)
        memcpy(&rows[size_t(y) * size_t(bytes_per_row)], &bitmap.pixels[size_t(y) * row_bytes], row_bytes);
    swap_rows_to_stored(bitmap, bytes_per_row, flags, upshift, &rows);
    std::vector<byte> stored = stored_header(bitmap, bytes_per_row, flags, upshift);
    stored.insert(stored.end(), rows.begin(), rows.end());
    return stored;
}

std::vector<byte> stored_run_length_bitmap(const content_bitmap &bitmap)
{
    int16_t upshift = upshift_of(bitmap);
    size_t row_bytes = size_t(bitmap.width) << upshift;
    // Run-length rows differ in length and cannot be found by a stride, so the flag that drops the
    // row address table is cleared.
    int16_t flags = int16_t(
        (bitmap.flags | _1bit_transparency_encoded_flag | _word_aligned_encoding_flag) & ~_no_row_address_table_flag);
    std::vector<byte> rows;
    for (int16_t y = 0; y < bitmap.height; ++y) {
        std::vector<byte> row = encode_run_length_row(&bitmap.pixels[size_t(y) * row_bytes], bitmap.width, upshift);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    // The stride is 0 here and in the header because no single row length holds for the bitmap.
    swap_rows_to_stored(bitmap, 0, flags, upshift, &rows);
    std::vector<byte> stored = stored_header(bitmap, 0, flags, upshift);
    stored.insert(stored.end(), rows.begin(), rows.end());
    return stored;
}

std::vector<byte> stored_color_table(const color_table &colors)
{
    // The swap works in place, so it is done on a copy and the caller's table keeps its native
    // order.
    color_table stored = colors;
    byte_swap_color_table(&stored);
    const byte *bytes = reinterpret_cast<const byte *>(&stored);
    return std::vector<byte>(bytes, bytes + sizeof(stored));
}

std::vector<byte> gradient_image(int32_t width, int32_t height)
{
    std::vector<byte> pixels(3 * size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            byte *pixel = &pixels[3 * (size_t(y) * size_t(width) + size_t(x))];
            // The last column reaches exactly 255: at width 128, x = 127 gives 255 and x = 64
            // gives 128. A width of 1 divides by 1 instead of 0.
            pixel[0] = byte(x * 255 / (width > 1 ? width - 1 : 1));
            pixel[1] = byte(y * 255 / (height > 1 ? height - 1 : 1));
            // This channel keeps the low byte and so wraps in wide images: x = 512, y = 0 gives
            // 256, stored as 0.
            pixel[2] = byte((x + y) / 2);
        }
    }
    return pixels;
}

std::vector<byte> seeded_noise_image(int32_t width, int32_t height, uint32_t seed)
{
    std::vector<byte> pixels(3 * size_t(width) * size_t(height));
    // Shifts and exclusive-ors can never leave a state of zero, so a zero seed is replaced. The
    // same seed always gives the same bytes.
    uint32_t state = seed ? seed : 0x9E3779B9u;
    for (byte &b : pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = byte(state >> 24);
    }
    return pixels;
}

std::vector<byte> uniform_image(int32_t width, int32_t height, byte c0, byte c1, byte c2)
{
    std::vector<byte> pixels(3 * size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = c0;
        pixels[i + 1] = c1;
        pixels[i + 2] = c2;
    }
    return pixels;
}

std::vector<content_detail_image> detail_texture_images()
{
    std::vector<content_detail_image> images = {
        {"gradient", 128, 128, gradient_image(128, 128), {}},
        {"noise", 64, 48, seeded_noise_image(64, 48, 16), {}},
        {"uniform", 64, 64, uniform_image(64, 64, 90, 120, 60), {}},
        {"column", 1, 100, gradient_image(1, 100), {}},
        {"nine by eight", 9, 8, seeded_noise_image(9, 8, 98), {}},
        {"widest", ZENTILE_MAXIMUM_SIZE, 2, gradient_image(ZENTILE_MAXIMUM_SIZE, 2), {}},
    };
    for (content_detail_image &image : images) {
        byte *stream;
        int32_t length;
        // The stream and its length are read only on success, then the encoder's buffer is copied
        // and freed here. If encoding fails, the image stays in the list with an empty stream.
        if (zentile_encode(image.pixels.data(), image.width, image.height, &stream, &length)) {
            image.stream.assign(stream, stream + length);
            free(stream);
        }
    }
    return images;
}

} // namespace vesk
