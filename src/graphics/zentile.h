// zentile.h: the lossless codec of 24-bit detail textures: neighbour prediction, then Rice codes chosen per block.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/cseries.h"

namespace vesk {

struct file_reference;

inline constexpr int32_t ZENTILE_MAXIMUM_SIZE = 4095; // width and height each have 12 bits
inline constexpr int32_t ZENTILE_BLOCK_SIZE = 8;
inline constexpr byte ZENTILE_ALL_ZERO_K = 7;         // every residual of the slot in the block is 0; none is stored
inline constexpr int32_t ZENTILE_TRANSFORM_COUNT = 3; // the base channel of rows after the first

// The stream's bits, numbered from the most significant bit of word 0; the words are little-endian in the stream.
// A field that crosses a word boundary is split low part first: its low bits end the word, its high bits begin the
// next one.
struct BitBuffer {
    // writing
    std::vector<uint32_t> words;
    uint32_t current = 0;
    int32_t free_bits = 32;
    void put(uint32_t value, int32_t count); // count 0..32
    void put_unary(uint32_t ones);           // that many one-bits and a zero-bit
    // Pads the partial word with zeros and adds one zero word.
    void finish();

    // reading, over whole words only; reading past them sets overrun and yields zeros
    const byte *data = nullptr;
    int64_t word_count = 0;
    int64_t word_index = 0;
    int32_t bits_left = 0; // in the word at word_index
    uint32_t word = 0;     // the word at word_index, or 0 past the end
    bool overrun = false;
    void start_reading(const byte *stream, int64_t length);
    uint32_t get(int32_t count);
    // Counts one-bits up to the first zero-bit, across words.
    uint32_t get_unary();

private:
    void next_word();
};

// The Rice parameter of every 8 x 8 block and residual slot, with the code length they give.
struct k_Map {
    struct histogram {
        int32_t block_area;
        int32_t levels[3][256];
    };
    int32_t width, height;
    int32_t map_width, map_height; // blocks
    int64_t total_bits;            // of the residual codes
    std::vector<byte> map;         // 3 entries per block, row by row

    void initialize(int32_t image_width, int32_t image_height);
    // Chooses the three k of the block whose columns are x..x_end and rows y..y_end (exclusive ends).
    void calc_block_k(int32_t x, int32_t y, int32_t x_end, int32_t y_end, int32_t image_width, const byte *residuals,
        byte *k);
    void build(const byte *residuals);
};

int32_t map_pred(int32_t n, int32_t w, int32_t nw);
// The forward transform: the residual image (3 bytes a pixel) of an image; rows after the first take channel base
// as their base channel.
template <int base> void _zentile_transform2(const byte *source, byte *destination, int32_t width, int32_t height);

// The stream of an image with a chosen transform; false for a size beyond 12 bits or a transform above 2.
bool zentile_encode_with_transform(const byte *pixels24, int32_t width, int32_t height, int32_t transform,
    std::vector<byte> *stream);

// Allocates the pixels (malloc; the caller frees them). False, with no pixels, for a stream that is too short for
// what it states or names transform 3.
bool zentile_decode(byte **pixels24, int32_t *width, int32_t *height, const byte *compressed_data,
    int32_t compressed_len);
// Chooses the cheapest transform, lower on a tie. Allocates the stream (malloc; the caller frees it).
bool zentile_encode(const byte *pixels24, int32_t width, int32_t height, byte **compressed_data,
    int32_t *compressed_length);

// A 4-byte little-endian length, then the stream. Bytes written, or 0 when a write fails.
int32_t zentile_encode_buffer_to_stream(const byte *pixels24, int32_t width, int32_t height, file_reference *file);
// Bytes read (4 + length), or 0 when a read fails, the stated length runs past the file or the stream is refused.
int32_t zentile_decode_stream_to_buffer(byte **pixels24, int32_t *width, int32_t *height, file_reference *file);

} // namespace vesk
