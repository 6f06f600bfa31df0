// texture_decompression.cpp: indexed sprite bitmaps into texels. One routine serves every combination of texel
// layout (straight or premultiplied), source pixel size and alpha source; the combination is chosen once per bitmap,
// so the per-pixel loops test nothing.

#include "render/texture_decompression.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "graphics/bitmaps.h"

namespace vesk {

/* ---------- encoders: one texel from a shading table colour c and an 8-bit alpha */

struct encode_32bit_argb_8888 {
    using pixel = uint32_t;
    // Straight encoders set this to false, and then the conversion also gives colour to texels
    // with no alpha; a premultiplied texel without alpha has to be zero, so that work is skipped
    // for it.
    static constexpr bool premultiplied = false;
    static constexpr uint32_t alpha_mask = 0xFF000000;
    // The alpha is ORed in, so the table colour must have its top byte clear; stray bits there
    // would raise the alpha.
    static pixel encode(uint32_t c, uint32_t a8) { return (a8 << 24) | c; }
    static pixel bare(uint32_t c) { return c; }
};

struct encode_32bit_argb_8888_premultiply_alpha {
    using pixel = uint32_t;
    static constexpr bool premultiplied = true;
    static constexpr uint32_t alpha_mask = 0xFF000000;
    // Multiplying by a8 + 1 makes the shift by 8 exact at both ends: 255 leaves the colour
    // unchanged and 0 clears it. Red and blue share one multiplication because blue's product
    // stays below bit 16. For c = 0x00FF8040 and a8 = 127, k is 128 and the texel is 0x7F7F4020.
    static pixel encode(uint32_t c, uint32_t a8)
    {
        uint32_t k = a8 + 1;
        return (((c & 0xFF00) * k >> 8) & 0xFF00) | (((c & 0xFF00FF) * k >> 8) & 0xFF00FF) | (a8 << 24);
    }
    static pixel bare(uint32_t) { return 0; }
};

struct encode_16bit_argb_1555 {
    using pixel = uint16_t;
    static constexpr bool premultiplied = false;
    static constexpr uint32_t alpha_mask = 0x8000;
    // One bit of alpha survives: a8 of 128 or more sets bit 15, anything lower leaves it clear but
    // keeps the colour.
    static pixel encode(uint32_t c, uint32_t a8) { return pixel(((a8 & 0x80) << 8) | c); }
    static pixel bare(uint32_t c) { return pixel(c); }
};

struct encode_16bit_argb_1555_premultiply_alpha {
    using pixel = uint16_t;
    static constexpr bool premultiplied = true;
    static constexpr uint32_t alpha_mask = 0x8000;
    // With one alpha bit, scaling comes down to keeping the colour whole from 128 upwards and
    // writing a zero texel below that.
    static pixel encode(uint32_t c, uint32_t a8) { return (a8 & 0x80) ? pixel(0x8000 | c) : pixel(0); }
    static pixel bare(uint32_t) { return 0; }
};

// Drops the lowest bit of each five-bit component and closes the gaps, so 0x4210 (16, 16, 16)
// becomes 0x0888. The alpha nibble is left clear for the caller to fill.
static constexpr uint32_t reduce_555_to_444(uint32_t c)
{
    return ((c >> 3) & 0x0F00) | ((c >> 2) & 0x00F0) | ((c >> 1) & 0x000F);
}

struct encode_16bit_argb_4444 {
    using pixel = uint16_t;
    static constexpr bool premultiplied = false;
    static constexpr uint32_t alpha_mask = 0xF000;
    static pixel encode(uint32_t c, uint32_t a8) { return pixel(((a8 & 0xF0) << 8) | reduce_555_to_444(c)); }
    static pixel bare(uint32_t c) { return pixel(reduce_555_to_444(c)); }
};

struct encode_16bit_argb_4444_premultiply_alpha {
    using pixel = uint16_t;
    static constexpr bool premultiplied = true;
    static constexpr uint32_t alpha_mask = 0xF000;
    // Scales and reduces to four bits in one step. k runs from 1 to 16, so a five-bit component
    // times k needs at most nine bits, and the shifts pick the top four of them. For c = 0x7C1F
    // and a8 = 128, a4 is 8 and k is 9; 31 * 9 = 279 gives 8 for red and blue, and the texel is
    // 0x8808.
    static pixel encode(uint32_t c, uint32_t a8)
    {
        uint32_t a4 = a8 >> 4, k = a4 + 1, rb = (c & 0x7C1F) * k;
        return pixel(((rb >> 7) & 0x0F00) | (((c & 0x03E0) * k >> 6) & 0x00F0) | ((rb >> 5) & 0x000F) | (a4 << 12));
    }
    static pixel bare(uint32_t) { return 0; }
};

/* ---------- decoders: the source pixel's size, index and alpha */

struct decompress_masked {
    using source = uint16_t;
    static uint32_t index(source p) { return p & 0xFF; }
    // The four-bit field stores transparency, not opacity, hence the subtraction. The factor 17
    // spreads 0-15 over 0-255: a field of 0 gives 255, 5 gives 170 and 15 gives 0.
    static uint32_t alpha(source p) { return (15 - ((uint32_t(p) >> ENCODED_TRANSPARENCY_BIT_OFFSET) & 15)) * 17; }
};

struct decompress_opaque {
    using source = uint8_t;
    static uint32_t index(source p) { return p; }
    // Index 0 is the transparent one; every other index is fully opaque.
    static uint32_t alpha(source p) { return p ? 255 : 0; }
};

/* ---------- overlay policies: where the alpha comes from */

struct overlay_none {
    template <class decoder> static uint32_t alpha(const color_table *, typename decoder::source p)
    {
        return decoder::alpha(p);
    }
};

// The brightest component of the palette colour is the alpha.
struct overlay_maxrgb {
    // The decoder supplies only the index here and the pixel's own alpha is ignored, so even index
    // 0 takes its alpha from its palette entry. The shift brings a component down to the 8 bits
    // the encoders expect: 0x8000 gives 128.
    template <class decoder> static uint32_t alpha(const color_table *colors, typename decoder::source p)
    {
        const rgb_color &color = colors->colors[decoder::index(p)];
        return uint32_t(std::max({color.red, color.green, color.blue})) >> 8;
    }
};

/* ---------- the conversion */

template <class pixel> static void store(byte *row, int texel, pixel value)
{
    // Copying bytes lets rows start at any address; a cast pointer would need them aligned to the
    // texel size.
    memcpy(row + size_t(texel) * sizeof(pixel), &value, sizeof(pixel));
}

template <class pixel> static pixel load(const byte *row, int texel)
{
    pixel value;
    memcpy(&value, row + size_t(texel) * sizeof(pixel), sizeof(pixel));
    return value;
}

template <class pixel> static void fill(byte *row, int first, int end, pixel value)
{
    if (value == 0) {
        // An empty or reversed range must not reach memset, where a negative length would turn
        // into a huge unsigned one.
        if (end > first) memset(row + size_t(first) * sizeof(pixel), 0, size_t(end - first) * sizeof(pixel));
        return;
    }
    for (int texel = first; texel < end; ++texel) store(row, texel, value);
}

// Without a row table only entry 0 is valid, and later rows are found by their distance from it.
static const byte *bitmap_row(const bitmap_data *bitmap, int y)
{
    if (bitmap->flags & _no_row_address_table_flag)
        return bitmap->row_addresses[0] + int32_t(y) * bitmap->bytes_per_row;
    return bitmap->row_addresses[y];
}

template <class encoder, class decoder, class overlay>
static typename encoder::pixel texel_of(const uint32_t *table, const color_table *colors, typename decoder::source p)
{
    return encoder::encode(table[decoder::index(p)], overlay::template alpha<decoder>(colors, p));
}

// Unpacks one row stored as a span_header, its encoded_span entries, and then the pixels of all
// spans packed together. Texels outside the spans have alpha 0. In straight layouts a gap takes
// the colour of the next span's first pixel, and the rest of the row that of the last pixel drawn.
// With width 8, a border and one span from 2 to 5, texels 0-2 take the first pixel's colour, 3-5
// hold the pixels and 6-9 take the last colour.
template <class encoder, class decoder, class overlay> static void decompress_span_row(const bitmap_data *bitmap,
    const byte *source_row, byte *dest, int offset, const uint32_t *table, const color_table *colors)
{
    using pixel = typename encoder::pixel;
    using source = typename decoder::source;
    span_header header_copy;
    memcpy(&header_copy, source_row, sizeof(header_copy));
    const span_header *header = &header_copy;
    const int16_t span_count = header->span_count;
    vesk_assert(span_count >= 0);
    vesk_assert(header->pixel_count >= 0 && header->pixel_count <= bitmap->width);
    const byte *spans = source_row + sizeof(span_header);
    // A negative count is treated as zero, so the pixel pointer cannot land before the span list.
    const byte *pixels = spans + size_t(std::max<int16_t>(span_count, 0)) * sizeof(encoded_span);
    // Positions are counted in pixels; with a border position -1 is texel 0.
    const int first_position = -offset, end_position = bitmap->width + offset;
    auto texel = [offset](int position) { return position + offset; };

    int position = first_position, consumed = 0;
    uint32_t last_color = 0;
    bool any = false;
    // Clears the border texels too. Premultiplied gaps, and rows where no span is drawn, keep
    // these zeros.
    fill<pixel>(dest, 0, texel(end_position), 0);
    for (int16_t s = 0; s < span_count; ++s) {
        encoded_span span;
        memcpy(&span, spans + size_t(s) * sizeof(encoded_span), sizeof(span));
        // Spans go left to right within the row and pixels come from the row's own store: anything else in the data
        // is left out rather than written past the row.
        int start = std::max<int>(span.start, std::max(position, 0));
        // Clips to the bitmap's width and to the pixels still unread. With width 10, a span from 6
        // to 14 yields 4 pixels if that many remain. A positive count also guarantees that the
        // first pixel read below exists.
        int count = std::min<int>(std::min<int>(span.end, bitmap->width) - start, header->pixel_count - consumed);
        if (count <= 0) continue;
        int end = start + count;
        source first_pixel;
        memcpy(&first_pixel, pixels + size_t(consumed) * sizeof(source), sizeof(source));
        if (!encoder::premultiplied)
            fill<pixel>(dest, texel(position), texel(start), encoder::bare(table[decoder::index(first_pixel)]));
        for (int x = start; x < end; ++x) {
            source p;
            memcpy(&p, pixels + size_t(consumed++) * sizeof(source), sizeof(source));
            store<pixel>(dest, texel(x), texel_of<encoder, decoder, overlay>(table, colors, p));
            last_color = table[decoder::index(p)];
        }
        any = true;
        position = end;
        if (!encoder::premultiplied && position < end_position)
            store<pixel>(dest, texel(position), encoder::bare(last_color));
    }
    // Without a drawn span there is no colour to extend, and the row stays zero.
    if (any && !encoder::premultiplied)
        fill<pixel>(dest, texel(position), texel(end_position), encoder::bare(last_color));
}

// Converts the whole bitmap with one fixed combination of encoder, decoder and alpha source.
// dest_row is the top-left texel including any border, so the destination must hold height + 2
// rows when border is set.
template <class encoder, class decoder, class overlay>
static void decompress_and_copy_pixels_template(const bitmap_data *bitmap, const color_table *colors, byte *dest_row,
    int dest_stride, const uint32_t *table, bool border)
{
    using pixel = typename encoder::pixel;
    using source = typename decoder::source;
    const int width = bitmap->width, height = bitmap->height, offset = border ? 1 : 0;
    // An empty bitmap returns before anything is written, so not even the border is cleared.
    if (width < 1 || height < 1) return;
    if (border) {
        memset(dest_row, 0, size_t(dest_stride));
        memset(dest_row + size_t(height + 1) * size_t(dest_stride), 0, size_t(dest_stride));
    }
    byte *content = dest_row + size_t(offset) * size_t(dest_stride);
    const bool spans = bitmap->flags & _1bit_transparency_encoded_flag;
    for (int y = 0; y < height; ++y) {
        byte *dest = content + size_t(y) * size_t(dest_stride);
        const byte *source_row = bitmap_row(bitmap, y);
        // Span rows write their own left and right border texels, so they bypass the border stores
        // below.
        if (spans) {
            decompress_span_row<encoder, decoder, overlay>(bitmap, source_row, dest, offset, table, colors);
            continue;
        }
        if (border) store<pixel>(dest, 0, 0);
        for (int x = 0; x < width; ++x) {
            source p;
            memcpy(&p, source_row + size_t(x) * sizeof(source), sizeof(source));
            store<pixel>(dest, x + offset, texel_of<encoder, decoder, overlay>(table, colors, p));
        }
        if (border) store<pixel>(dest, width + 1, 0);
    }
    // Runs after all rows are written because it looks at the rows above and below. The size
    // includes the border, so border texels get colour from the content beside them. Span bitmaps
    // were already given gap colours row by row.
    if (!spans && !encoder::premultiplied)
        dilate_nonpremultiplied_colors(width + 2 * offset, height + 2 * offset, dest_row, dest_stride,
            encoder::alpha_mask);
}

using conversion_proc = void (*)(const bitmap_data *, const color_table *, byte *, int, const uint32_t *, bool);

// Last step of the selection: with six encoders, two decoders and two alpha sources, 24
// conversions can be chosen.
template <class encoder, class decoder> static conversion_proc choose_overlay(bool overlay)
{
    return overlay ? decompress_and_copy_pixels_template<encoder, decoder, overlay_maxrgb>
                   : decompress_and_copy_pixels_template<encoder, decoder, overlay_none>;
}

template <class encoder> static conversion_proc choose_decoder(bool masked, bool overlay)
{
    return masked ? choose_overlay<encoder, decompress_masked>(overlay)
                  : choose_overlay<encoder, decompress_opaque>(overlay);
}

void decompress_and_copy_pixels(const bitmap_data *bitmap, const color_table *color_table, byte *dest_row,
    int dest_encoding, int dest_stride, const void *shading_table, bool premultiply_alpha, bool border)
{
    // This flag also sets the source pixel size: two bytes with the alpha field when set, one byte
    // of plain index otherwise.
    bool masked = bitmap->flags & _4bit_transparency_encoded_flag;
    // Without a palette there is no brightness to take the alpha from.
    bool overlay = (bitmap->flags & _bitmap_is_overlay_flag) && color_table;
    conversion_proc convert;
    bool wide;
    switch (dest_encoding) {
    // The xrgb encodings share the argb conversions, so their unused top bits are written with
    // alpha as well.
    case _16bit_xrgb_1555_texture_encoding:
    case _16bit_argb_1555_texture_encoding:
        convert = premultiply_alpha ? choose_decoder<encode_16bit_argb_1555_premultiply_alpha>(masked, overlay)
                                    : choose_decoder<encode_16bit_argb_1555>(masked, overlay);
        wide = false;
        break;
    case _16bit_argb_4444_texture_encoding:
        convert = premultiply_alpha ? choose_decoder<encode_16bit_argb_4444_premultiply_alpha>(masked, overlay)
                                    : choose_decoder<encode_16bit_argb_4444>(masked, overlay);
        wide = false;
        break;
    case _32bit_xrgb_8888_texture_encoding:
    case _32bit_argb_8888_texture_encoding:
        convert = premultiply_alpha ? choose_decoder<encode_32bit_argb_8888_premultiply_alpha>(masked, overlay)
                                    : choose_decoder<encode_32bit_argb_8888>(masked, overlay);
        wide = true;
        break;
    default: halt(); return;
    }
    // The loops read colours as words; a 16-bit table is widened once. No table gives black.
    uint32_t table[256] = {};
    // The table must have all 256 entries, 1024 bytes when wide and 512 otherwise, since every
    // index is copied whether or not the bitmap uses it.
    if (shading_table) {
        for (int index = 0; index < 256; ++index) {
            if (wide) {
                memcpy(&table[index], static_cast<const byte *>(shading_table) + index * 4, 4);
            } else {
                uint16_t color;
                memcpy(&color, static_cast<const byte *>(shading_table) + index * 2, 2);
                table[index] = color;
            }
        }
    }
    convert(bitmap, color_table, dest_row, dest_stride, table, border);
}

// Works in place, yet colour spreads by one texel only: a filled texel keeps alpha 0 and so never
// serves as a source for later ones. Neighbours are tried from the top row down and left to right,
// and the first with alpha wins. With mask 0x8000 a neighbour of 0xFC00 gives 0x7C00. A texel with
// no such neighbour is left as it is.
template <class pixel> static void dilate(int width, int height, byte *dest_row, int dest_stride, pixel mask)
{
    for (int y = 0; y < height; ++y) {
        byte *row = dest_row + size_t(y) * size_t(dest_stride);
        for (int x = 0; x < width; ++x) {
            if (load<pixel>(row, x) & mask) continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                // Neighbours beyond the edges are skipped, so nothing outside the given rectangle
                // is read.
                if (y + dy < 0 || y + dy >= height) continue;
                const byte *neighbours = dest_row + size_t(y + dy) * size_t(dest_stride);
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    if (x + dx < 0 || x + dx >= width) continue;
                    pixel neighbour = load<pixel>(neighbours, x + dx);
                    if (neighbour & mask) {
                        store<pixel>(row, x, pixel(neighbour & ~mask));
                        found = true;
                    }
                }
            }
        }
    }
}

void dilate_nonpremultiplied_colors(int width, int height, byte *dest_row, int dest_stride, uint32_t alpha_mask)
{
    // The mask alone tells the texel size: the 16-bit masks fit in 0xFFFF, the 32-bit one does
    // not.
    if (alpha_mask > 0xFFFF) {
        vesk_assert(dest_stride % sizeof(uint32_t) == 0);
        dilate<uint32_t>(width, height, dest_row, dest_stride, alpha_mask);
    } else {
        vesk_assert(dest_stride % sizeof(uint16_t) == 0);
        dilate<uint16_t>(width, height, dest_row, dest_stride, uint16_t(alpha_mask));
    }
}

} // namespace vesk
