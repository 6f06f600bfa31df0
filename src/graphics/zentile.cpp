// zentile.cpp: the lossless codec of 24-bit detail textures: neighbour prediction, then Rice codes chosen per block.
//
// Each pixel is predicted from its left, upper and upper-left neighbours: a base channel by value, the two partner
// channels by their difference from the base. The prediction errors, mapped to small unsigned numbers, are written
// as Rice codes whose parameter is chosen per 8 x 8 block and slot. Streams come with tags, so the decoder checks
// every bit it needs against the stream's length and refuses a stream that falls short.

#include "graphics/zentile.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "foundation/files.h"

namespace vesk {

// ---------- bits

namespace {

// The test for 32 is needed because shifting a 32-bit value by 32 is undefined; a count of 0 gives
// an empty mask and so 0.
inline uint32_t low_bits(uint32_t value, int32_t count)
{
    return count >= 32 ? value : value & ((uint32_t(1) << count) - 1);
}

// Assembling the word byte by byte gives the same value on any host and needs no alignment of p;
// it mirrors the byte order in which write_stream stores its words.
inline uint32_t load_little_endian(const byte *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// Words fill from the top bit down, and between calls free_bits stays in 1..32, so a full word is
// pushed at once. The count may be at most 32.
void BitBuffer::put(uint32_t value, int32_t count)
{
    if (count <= 0) return;
    if (count <= free_bits) {
        free_bits -= count;
        current |= low_bits(value, count) << free_bits;
    } else {
        // A field that straddles two words puts its low bits at the bottom of the current word and
        // its high bits at the top of the next. With 3 bits free, the 5-bit value 10110 leaves 110
        // here and 10 in the next word. BitBuffer::get must join the halves the same way round.
        int32_t low_count = free_bits;
        current |= low_bits(value, low_count);
        free_bits = 0;
        words.push_back(current);
        current = 0;
        free_bits = 32;
        int32_t high_count = count - low_count;
        free_bits -= high_count;
        current |= low_bits(value >> low_count, high_count) << free_bits;
    }
    if (free_bits == 0) {
        words.push_back(current);
        current = 0;
        free_bits = 32;
    }
}

void BitBuffer::put_unary(uint32_t ones)
{
    // A field of ones reads the same however it is split; the zero must come after all of them, so it is a field
    // of its own.
    while (ones >= 32) {
        put(0xFFFFFFFFu, 32);
        ones -= 32;
    }
    // Between 0 and 31 ones remain here; for 0 the call writes nothing and only the closing zero
    // follows.
    put(0xFFFFFFFFu, int32_t(ones));
    put(0, 1);
}

// Pushes the partly filled word, if there is one, then one more word of zeros, so a finished
// stream holds a word beyond its last field even when that field ends on a word boundary.
// write_stream counts this word in its reservation.
void BitBuffer::finish()
{
    if (free_bits < 32) words.push_back(current);
    current = 0;
    free_bits = 32;
    words.push_back(0);
}

void BitBuffer::start_reading(const byte *stream, int64_t length)
{
    data = stream;
    // Only whole words are read; one to three odd bytes at the end are ignored. A stream without a
    // whole word is marked as overrun before the first read.
    word_count = length / 4;
    word_index = -1;
    overrun = word_count == 0;
    next_word();
}

// Past the end the word reads as 0 and the data is not touched, but word_index still advances.
// Arriving there is no error in itself: the readers set overrun only when another bit is wanted.
void BitBuffer::next_word()
{
    ++word_index;
    bits_left = 32;
    word = word_index < word_count ? load_little_endian(data + 4 * word_index) : 0;
}

// Inverse of put. Once the words run out it returns 0 and leaves overrun set, so a caller may make
// several reads and test the flag afterwards. A count of 0 needs no bits and succeeds even at the
// end of the stream, as a Rice parameter of 0 requires.
uint32_t BitBuffer::get(int32_t count)
{
    if (count <= 0) return 0;
    if (word_index >= word_count) {
        overrun = true;
        return 0;
    }
    if (count <= bits_left) {
        bits_left -= count;
        uint32_t value = low_bits(word >> bits_left, count);
        // Stepping on as soon as the word is used up keeps bits_left in 1..32, which the shift by
        // 32 - bits_left in get_unary relies on.
        if (bits_left == 0) next_word();
        return value;
    }
    int32_t low_count = bits_left;
    uint32_t low = low_bits(word, low_count);
    next_word();
    if (word_index >= word_count) {
        overrun = true;
        return 0;
    }
    int32_t high_count = count - low_count;
    bits_left -= high_count;
    return low_bits(word >> bits_left, high_count) << low_count | low;
}

// Counts ones up to the next zero and consumes that zero too, a word at a time rather than bit by
// bit. If the stream ends before a zero, overrun is set and the count so far is returned.
uint32_t BitBuffer::get_unary()
{
    uint32_t ones = 0;
    for (;;) {
        if (word_index >= word_count) {
            overrun = true;
            return ones;
        }
        // The unread bits of the word, at the top.
        uint32_t unread = bits_left == 32 ? word : word << (32 - bits_left);
        int32_t run = std::countl_one(unread);
        // With 5 bits left reading 11011, the run is 2, three bits are consumed and 2 remain. A
        // run as long as bits_left means the zero lies in a later word, so the count carries on
        // there.
        if (run < bits_left) {
            ones += uint32_t(run);
            bits_left -= run + 1;
            if (bits_left == 0) next_word();
            return ones;
        }
        ones += uint32_t(bits_left);
        next_word();
    }
}

// ---------- prediction

namespace {

// Outside the range of n and w, nw signals an edge and the result leans 7 to 1 towards the
// neighbour farther from nw; inside it, the plane through the three is used. With n = 10 and w =
// 18, nw = 20 gives 88 >> 3 = 11, nw = 5 gives 136 >> 3 = 17, and nw = 12 gives 16. Inputs can be
// negative channel differences, for which the shift rounds down; encoder and decoder must share
// this rounding exactly.
[[gnu::always_inline]] inline int32_t predict(int32_t n, int32_t w, int32_t nw)
{
    int32_t lo = w < n ? w : n, hi = w < n ? n : w;
    if (nw >= hi) return (7 * lo + hi) >> 3;
    if (nw <= lo) return (lo + 7 * hi) >> 3;
    return w + n - nw;
}

} // namespace

int32_t map_pred(int32_t n, int32_t w, int32_t nw)
{
    return predict(n, w, nw);
}

namespace {

// Residual slot s of a pixel with base channel b is channel slot_channel(b, s).
inline int32_t slot_channel(int32_t base, int32_t slot)
{
    // Base 0 gives channels 0, 2, 1; base 1 gives 1, 0, 2; base 2 gives 2, 1, 0. The order is part
    // of the stream format, since each slot has its own Rice parameter.
    return slot == 0 ? base : (base + 3 - slot) % 3;
}

// Wraps the error to a signed byte, then interleaves the signs so that small errors of either sign
// become small codes: 0, -1, 1, -2 become 0, 1, 2, 3, and -128 becomes 255. Wrapping loses nothing
// because the decoder also works modulo 256: an error of 200 becomes -56 and is stored as 111.
inline byte map_residual(int32_t v)
{
    int32_t s = int8_t(byte(v));
    return byte(s >= 0 ? 2 * s : -2 * s - 1);
}

// Odd codes are negative and even ones are not: 111 gives -56 and 6 gives 3.
inline int32_t unmap_residual(byte z)
{
    return z & 1 ? -((int32_t(z) + 1) / 2) : z / 2;
}

// The channel of each residual slot for a base channel.
struct slot_channels {
    int32_t c[3];
    explicit slot_channels(int32_t base) : c{base, slot_channel(base, 1), slot_channel(base, 2)} {}
};

// The predicted base value and the predicted partner differences (slots 1 and 2) of pixel (x, y), which is not
// (0, 0), from the image's pixels before it in raster order.
[[gnu::always_inline]] inline void _zentile_predictor(const byte *image, int32_t x, int32_t y, int32_t width,
    const slot_channels &channels, int32_t *p, int32_t d[3])
{
    const byte *pixel = image + 3 * (int64_t(y) * width + x);
    int32_t b = channels.c[0];
    // The first row has only a left neighbour. Channel 0 serves as the base here, so callers must
    // pass channels built for base 0 when y is 0, as both the transform and the decoder do. Entry
    // d[0] is not written on any path.
    if (y == 0) {
        const byte *left = pixel - 3;
        *p = left[0];
        for (int32_t slot = 1; slot < 3; ++slot) d[slot] = left[0] - left[channels.c[slot]];
        return;
    }
    const byte *above = pixel - 3 * int64_t(width);
    // The first column has no left or corner neighbour, so the pixel above is taken as the
    // prediction unchanged.
    if (x == 0) {
        *p = above[b];
        for (int32_t slot = 1; slot < 3; ++slot) d[slot] = above[b] - above[channels.c[slot]];
        return;
    }
    const byte *left = pixel - 3, *corner = above - 3;
    *p = predict(above[b], left[b], corner[b]);
    for (int32_t slot = 1; slot < 3; ++slot) {
        int32_t c = channels.c[slot];
        d[slot] = predict(above[b] - above[c], left[b] - left[c], corner[b] - corner[c]);
    }
}

} // namespace

// Turns pixels into residuals stored by slot, not by channel. Predictions read the source pixels,
// which equal what the decoder has rebuilt by then because the coding is lossless. Source and
// destination must be separate buffers, or later predictions would read residuals.
template <int base> void _zentile_transform2(const byte *source, byte *destination, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        // Row 0 uses base 0 whatever the transform; zentile_decode repeats this choice.
        int32_t b = y == 0 ? 0 : base;
        slot_channels channels(b);
        for (int32_t x = 0; x < width; ++x) {
            int64_t i = 3 * (int64_t(y) * width + x);
            const byte *pixel = source + i;
            byte *residual = destination + i;
            // The first pixel has no neighbour, so its three bytes are stored in channel order
            // without prediction or sign mapping. They still go through the Rice codes of the
            // first block.
            if (x == 0 && y == 0) {
                memcpy(residual, pixel, 3);
                continue;
            }
            int32_t p, d[3];
            _zentile_predictor(source, x, y, width, channels, &p, d);
            // The error is prediction minus actual, so the decoder subtracts it for the base but
            // adds it for the partners. With p = 100 and a base of 97 the error is 3, stored as 6;
            // with a predicted difference of 5 and a partner of 90, the error is 5 - 7 = -2,
            // stored as 3.
            residual[0] = map_residual(p - pixel[b]);
            for (int32_t slot = 1; slot < 3; ++slot)
                residual[slot] = map_residual(d[slot] - (pixel[b] - pixel[channels.c[slot]]));
        }
    }
}
// The template body is in this source file, so these instantiations are what callers in other
// translation units link against.
template void _zentile_transform2<0>(const byte *, byte *, int32_t, int32_t);
template void _zentile_transform2<1>(const byte *, byte *, int32_t, int32_t);
template void _zentile_transform2<2>(const byte *, byte *, int32_t, int32_t);

namespace {

// Picks the compile-time base from the run-time number. Values other than 0 and 1 all take base 2,
// so range checks belong to the callers.
void zentile_transform(int32_t transform, const byte *source, byte *destination, int32_t width, int32_t height)
{
    switch (transform) {
    case 0: _zentile_transform2<0>(source, destination, width, height); break;
    case 1: _zentile_transform2<1>(source, destination, width, height); break;
    default: _zentile_transform2<2>(source, destination, width, height); break;
    }
}

// Rounds up, so a partial block at the right or bottom edge gets its own entry; a size of 0 gives
// no blocks.
int32_t blocks_across(int32_t size)
{
    return (size + ZENTILE_BLOCK_SIZE - 1) / ZENTILE_BLOCK_SIZE;
}

} // namespace

// ---------- the k map

void k_Map::initialize(int32_t image_width, int32_t image_height)
{
    width = image_width;
    height = image_height;
    map_width = blocks_across(width);
    map_height = blocks_across(height);
    total_bits = 0;
    map.assign(size_t(map_width) * size_t(map_height) * 3, 0);
}

// Chooses one Rice parameter per slot from a histogram of the block's residuals and adds the
// resulting code length to total_bits. The end coordinates are exclusive.
void k_Map::calc_block_k(int32_t x, int32_t y, int32_t x_end, int32_t y_end, int32_t image_width, const byte *residuals,
    byte *k)
{
    histogram counts;
    counts.block_area = (x_end - x) * (y_end - y);
    memset(counts.levels, 0, sizeof(counts.levels));
    for (int32_t row = y; row < y_end; ++row) {
        const byte *residual = residuals + 3 * (int64_t(row) * image_width + x);
        for (int32_t column = x; column < x_end; ++column, residual += 3)
            for (int32_t slot = 0; slot < 3; ++slot) ++counts.levels[slot][residual[slot]];
    }
    for (int32_t slot = 0; slot < 3; ++slot) {
        const int32_t *levels = counts.levels[slot];
        // A slot whose residuals are all zero gets a marker instead of a parameter and costs
        // nothing beyond its map entry; both write_stream and the decoder skip its codes.
        if (levels[0] == counts.block_area) {
            k[slot] = ZENTILE_ALL_ZERO_K;
            continue;
        }
        // A residual z takes z >> k ones, a closing zero and k low bits. For z = 13 and k = 2 that
        // is 3 + 1 + 2 = 6 bits.
        auto cost = [levels](int32_t parameter) {
            int64_t bits = 0;
            for (int32_t z = 0; z < 256; ++z) bits += int64_t(levels[z]) * (parameter + 1 + (z >> parameter));
            return bits;
        };
        int32_t chosen = 0;
        int64_t chosen_cost = cost(0);
        // Parameters run from 0 to 6, which leaves one code of the 3-bit map field unused by them.
        // Stopping at the first rise still finds the minimum: the step from k to k + 1 changes the
        // cost of each residual by 1 minus half of z >> k rounded up, and that change never falls
        // as k grows. Equal costs move on to the larger parameter.
        while (chosen < 6) {
            int64_t next_cost = cost(chosen + 1);
            if (next_cost > chosen_cost) break;
            ++chosen;
            chosen_cost = next_cost;
        }
        k[slot] = byte(chosen);
        total_bits += chosen_cost;
    }
}

// Starts the total again, so one map can be rebuilt for several sets of residuals of the same
// size, as zentile_encode does.
void k_Map::build(const byte *residuals)
{
    total_bits = 0;
    for (int32_t by = 0; by < map_height; ++by) {
        for (int32_t bx = 0; bx < map_width; ++bx) {
            int32_t x = bx * ZENTILE_BLOCK_SIZE, y = by * ZENTILE_BLOCK_SIZE;
            // Blocks are cropped at the image's edge: for a width of 20, the third block covers
            // columns 16 to 19.
            int32_t x_end = x + ZENTILE_BLOCK_SIZE < width ? x + ZENTILE_BLOCK_SIZE : width;
            int32_t y_end = y + ZENTILE_BLOCK_SIZE < height ? y + ZENTILE_BLOCK_SIZE : height;
            calc_block_k(x, y, x_end, y_end, width, residuals, map.data() + 3 * (size_t(by) * map_width + bx));
        }
    }
}

// ---------- encoding

namespace {

// Each dimension is written as a 12-bit field, so the limit must not exceed 4095. Zero is allowed
// and yields a stream without pixels.
bool size_encodable(int32_t width, int32_t height)
{
    return width >= 0 && height >= 0 && width <= ZENTILE_MAXIMUM_SIZE && height <= ZENTILE_MAXIMUM_SIZE;
}

// Writes width, height and transform, then the whole k map, then the codes pixel by pixel in
// raster order with slots 0 to 2 together. The decoder reads in exactly this order. The k map must
// have been built from these same residuals.
void write_stream(const std::vector<byte> &residuals, const k_Map &k_map, int32_t transform, std::vector<byte> *stream)
{
    BitBuffer bits;
    // The 89 is 26 header bits, 31 to round up to a whole word and 32 for the zero word added by
    // finish; the 9 is three 3-bit parameters per block.
    bits.words.reserve(size_t((k_map.total_bits + 9 * int64_t(k_map.map.size() / 3) + 89) / 32));
    bits.put(uint32_t(k_map.width), 12);
    bits.put(uint32_t(k_map.height), 12);
    bits.put(uint32_t(transform), 2);
    for (byte k : k_map.map) bits.put(k, 3);
    for (int32_t y = 0; y < k_map.height; ++y) {
        const byte *block_row = k_map.map.data() + 3 * size_t(y / ZENTILE_BLOCK_SIZE) * size_t(k_map.map_width);
        for (int32_t x = 0; x < k_map.width; ++x) {
            const byte *k = block_row + 3 * (x / ZENTILE_BLOCK_SIZE);
            const byte *residual = residuals.data() + 3 * (size_t(y) * size_t(k_map.width) + size_t(x));
            for (int32_t slot = 0; slot < 3; ++slot) {
                if (k[slot] == ZENTILE_ALL_ZERO_K) continue;
                // Quotient in unary, then the low k bits; put masks off the rest of the residual.
                // For 13 with k = 2 this writes 1110 and then 01.
                bits.put_unary(uint32_t(residual[slot] >> k[slot]));
                bits.put(residual[slot], k[slot]);
            }
        }
    }
    bits.finish();
    stream->resize(4 * bits.words.size());
    for (size_t i = 0; i < bits.words.size(); ++i) {
        uint32_t word = bits.words[i];
        for (int32_t b = 0; b < 4; ++b) (*stream)[4 * i + size_t(b)] = byte(word >> (8 * b));
    }
}

} // namespace

bool zentile_encode_with_transform(const byte *pixels24, int32_t width, int32_t height, int32_t transform,
    std::vector<byte> *stream)
{
    // A refused size or transform leaves the caller's stream as it was.
    if (!size_encodable(width, height) || transform < 0 || transform >= ZENTILE_TRANSFORM_COUNT) return false;
    std::vector<byte> residuals(3 * size_t(width) * size_t(height));
    zentile_transform(transform, pixels24, residuals.data(), width, height);
    k_Map k_map;
    k_map.initialize(width, height);
    k_map.build(residuals.data());
    write_stream(residuals, k_map, transform, stream);
    return true;
}

// Tries every transform and keeps the one with the shortest stream. On success the caller owns a
// malloc block and must release it with free; on failure the outputs stay null and 0.
bool zentile_encode(const byte *pixels24, int32_t width, int32_t height, byte **compressed_data,
    int32_t *compressed_length)
{
    *compressed_data = nullptr;
    *compressed_length = 0;
    if (!size_encodable(width, height)) return false;
    std::vector<byte> residuals(3 * size_t(width) * size_t(height));
    k_Map k_map;
    k_map.initialize(width, height);
    int32_t best_transform = 0;
    int64_t best_total = 0;
    for (int32_t transform = 0; transform < ZENTILE_TRANSFORM_COUNT; ++transform) {
        zentile_transform(transform, pixels24, residuals.data(), width, height);
        k_map.build(residuals.data());
        // The 9 bits per block are the same for every transform, so the choice rests on the code
        // bits alone; on a tie the lower transform number wins.
        int64_t total = k_map.total_bits + 9 * int64_t(k_map.map_width) * k_map.map_height;
        if (transform == 0 || total < best_total) {
            best_transform = transform;
            best_total = total;
        }
    }
    std::vector<byte> stream;
    // Residuals and k map still hold the last transform tried, so both are computed again for the
    // winner before writing.
    zentile_transform(best_transform, pixels24, residuals.data(), width, height);
    k_map.build(residuals.data());
    write_stream(residuals, k_map, best_transform, &stream);

    *compressed_data = static_cast<byte *>(malloc(stream.size()));
    if (!*compressed_data) return false;
    memcpy(*compressed_data, stream.data(), stream.size());
    *compressed_length = int32_t(stream.size());
    return true;
}

// ---------- decoding

bool zentile_decode(byte **pixels24, int32_t *width, int32_t *height, const byte *compressed_data,
    int32_t compressed_len)
{
    *pixels24 = nullptr;
    *width = 0;
    *height = 0;
    if (!compressed_data || compressed_len < 4) return false;
    BitBuffer bits;
    bits.start_reading(compressed_data, compressed_len);
    int32_t image_width = int32_t(bits.get(12));
    int32_t image_height = int32_t(bits.get(12));
    int32_t transform = int32_t(bits.get(2));
    // The 2-bit field can hold a value that names no transform.
    if (transform >= ZENTILE_TRANSFORM_COUNT) return false;

    int32_t map_width = blocks_across(image_width), map_height = blocks_across(image_height);
    // The three 3-bit entries per block follow 26 bits of header. The count is kept in 64 bits so
    // that it can be compared with the stream's length in bits.
    int64_t map_entries = 3 * int64_t(map_width) * map_height;
    // The k map alone must fit before anything is allocated for it.
    if (26 + 3 * map_entries > 32 * bits.word_count) return false;
    std::vector<byte> k_map(static_cast<size_t>(map_entries));
    for (byte &k : k_map) k = byte(bits.get(3));

    size_t pixel_bytes = 3 * size_t(image_width) * size_t(image_height);
    // An empty image still gets one byte, so that null can only mean a failed allocation.
    byte *pixels = static_cast<byte *>(malloc(pixel_bytes ? pixel_bytes : 1));
    if (!pixels) return false;
    // Overrun is tested once per row. After it is set, reads return 0 without touching the data,
    // so finishing the row does no harm and the pixels are discarded below.
    for (int32_t y = 0; y < image_height && !bits.overrun; ++y) {
        int32_t base = y == 0 ? 0 : transform;
        slot_channels channels(base);
        const byte *block_row = k_map.data() + 3 * size_t(y / ZENTILE_BLOCK_SIZE) * size_t(map_width);
        for (int32_t x = 0; x < image_width; ++x) {
            const byte *k = block_row + 3 * (x / ZENTILE_BLOCK_SIZE);
            byte residual[3];
            for (int32_t slot = 0; slot < 3; ++slot) {
                if (k[slot] == ZENTILE_ALL_ZERO_K) {
                    residual[slot] = 0;
                } else {
                    uint32_t ones = bits.get_unary();
                    // The quotient must be read before the low bits, hence the separate statement
                    // above. Only the low 8 bits are kept.
                    residual[slot] = byte(ones << k[slot] | bits.get(k[slot]));
                }
            }
            byte *pixel = pixels + 3 * (int64_t(y) * image_width + x);
            if (x == 0 && y == 0) {
                memcpy(pixel, residual, 3);
                continue;
            }
            int32_t p, d[3];
            // Predicts from pixels already rebuilt in this buffer, which is why they must be
            // decoded in raster order.
            _zentile_predictor(pixels, x, y, image_width, channels, &p, d);
            // The mask undoes the wrapping in map_residual. The partners need this value, so the
            // base comes first: with a base of 97, a predicted difference of 5 and an error of -2,
            // the partner is 97 - 5 - 2 = 90.
            int32_t value = (p - unmap_residual(residual[0])) & 0xFF;
            pixel[base] = byte(value);
            for (int32_t slot = 1; slot < 3; ++slot)
                pixel[channels.c[slot]] = byte(value - d[slot] + unmap_residual(residual[slot]));
        }
    }
    if (bits.overrun) {
        free(pixels);
        return false;
    }
    *pixels24 = pixels;
    *width = image_width;
    *height = image_height;
    return true;
}

// ---------- file helpers

int32_t zentile_encode_buffer_to_stream(const byte *pixels24, int32_t width, int32_t height, file_reference *file)
{
    // The file holds a 4-byte little-endian length and then the stream. The return value is the
    // number of bytes written including the length, or 0 on failure; a failed write may leave the
    // length or part of the stream in the file.
    byte *stream;
    int32_t length;
    if (!zentile_encode(pixels24, width, height, &stream, &length)) return 0;
    byte stated[4] = {byte(length), byte(length >> 8), byte(length >> 16), byte(length >> 24)};
    bool written = file_write(file, 4, stated) && file_write(file, length, stream);
    free(stream);
    return written ? 4 + length : 0;
}

// Returns the bytes consumed including the length, or 0. On success the caller frees the pixels.
// Width and height are only set once zentile_decode is reached, so they mean nothing after an
// earlier failure.
int32_t zentile_decode_stream_to_buffer(byte **pixels24, int32_t *width, int32_t *height, file_reference *file)
{
    *pixels24 = nullptr;
    byte stated[4];
    if (!file_read(file, 4, stated)) return 0;
    int64_t length = int32_t(load_little_endian(stated));
    int32_t position = file_get_position(file), end = file_get_eof(file);
    // The stated length is compared with what remains of the file before memory is allocated for
    // it. A length with its top bit set has become negative and is refused here.
    if (length < 0 || position < 0 || end < 0 || length > int64_t(end) - position) return 0;
    byte *stream = static_cast<byte *>(malloc(size_t(length ? length : 1)));
    if (!stream) return 0;
    bool decoded = file_read(file, int32_t(length), stream)
        && zentile_decode(pixels24, width, height, stream, int32_t(length));
    free(stream);
    return decoded ? int32_t(4 + length) : 0;
}

} // namespace vesk
