// zentile_test.cpp: the detail-texture codec: bit fields and their split rule, prediction, the encoder's choices,
// round trips and refused streams.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/bitmap_writer.h"
#include "foundation/files.h"
#include "graphics/zentile.h"
#include "support/test_support.h"

namespace vesk {
namespace {

struct decoded {
    bool ok;
    int32_t width, height;
    std::vector<byte> pixels;
};

decoded decode(const std::vector<byte> &stream, size_t length)
{
    byte *pixels;
    decoded result = {};
    result.ok = zentile_decode(&pixels, &result.width, &result.height, stream.data(), int32_t(length));
    if (result.ok) {
        result.pixels.assign(pixels, pixels + 3 * size_t(result.width) * size_t(result.height));
        free(pixels);
    } else {
        EXPECT_EQ(pixels, nullptr);
    }
    return result;
}

std::vector<byte> encode(const std::vector<byte> &pixels, int32_t width, int32_t height)
{
    byte *stream;
    int32_t length;
    EXPECT_TRUE(zentile_encode(pixels.data(), width, height, &stream, &length));
    std::vector<byte> result(stream, stream + length);
    free(stream);
    return result;
}

uint32_t word_of(const std::vector<byte> &stream, size_t index)
{
    const byte *p = &stream[4 * index];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(zentile_bits, fields_split_low_part_first_across_words)
{
    // The k-map field at bit 62 (slot 0 of the fifth block) with k = 5: word 1 ends 01, word 2 begins 1.
    BitBuffer bits;
    bits.put(0, 26);
    bits.put(0, 32);
    bits.put(0, 4);
    bits.put(5, 3);
    bits.finish();
    ASSERT_EQ(bits.words.size(), 4u); // three words of bits and the zero word
    EXPECT_EQ(bits.words[1] & 3, 1u);
    EXPECT_EQ(bits.words[2] >> 31, 1u);

    // A remainder of 8 with k = 6 and 4 bits left: the word ends 1000, the next begins 00.
    BitBuffer remainder;
    remainder.put(0xFFFFFFF, 28);
    remainder.put(8, 6);
    remainder.put(3, 2);
    remainder.finish();
    EXPECT_EQ(remainder.words[0] & 0xF, 8u);
    EXPECT_EQ(remainder.words[1] >> 28, 3u); // 00 then the next field's 11

    // A field ending exactly at a word's end is written whole; the next begins the next word.
    BitBuffer exact;
    exact.put(0x3FFFFFF, 26);
    exact.put(0x2A, 6);
    exact.put(1, 1);
    exact.finish();
    EXPECT_EQ(exact.words[0], 0xFFFFFFEAu);
    EXPECT_EQ(exact.words[1], 0x80000000u);

    // The reader joins what the writer split, and runs of ones cross words.
    BitBuffer mixed;
    mixed.put(0, 30);
    mixed.put(0x1D, 5);
    mixed.put_unary(40);
    mixed.put(0x2B, 6);
    mixed.finish();
    std::vector<byte> stream(4 * mixed.words.size());
    for (size_t i = 0; i < mixed.words.size(); ++i)
        for (int b = 0; b < 4; ++b) stream[4 * i + size_t(b)] = byte(mixed.words[i] >> (8 * b));
    BitBuffer reader;
    reader.start_reading(stream.data(), int64_t(stream.size()));
    EXPECT_EQ(reader.get(30), 0u);
    EXPECT_EQ(reader.get(5), 0x1Du);
    EXPECT_EQ(reader.get_unary(), 40u);
    EXPECT_EQ(reader.get(6), 0x2Bu);
    EXPECT_FALSE(reader.overrun);
}

TEST(zentile_prediction, map_pred_and_block_parameters)
{
    const struct {
        int32_t n, w, nw, expected;
    } cases[] = {
        {10, 20, 30, (7 * 10 + 20) >> 3},                                     // corner above both: toward the lower
        {10, 20, 5, (10 + 7 * 20) >> 3},                                      // corner below both: toward the higher
        {10, 20, 15, 15},                                                     // between: the plane
        {-10, 4, -20, (-10 + 7 * 4) >> 3}, {-10, -4, 0, (7 * -10 + -4) >> 3}, // differences shift arithmetically
    };
    for (const auto &c : cases) EXPECT_EQ(map_pred(c.n, c.w, c.nw), c.expected) << c.n << " " << c.w << " " << c.nw;

    // One slot all zero, one holding ones, one holding a wide spread.
    std::vector<byte> residuals(3 * 64, 0);
    for (int i = 0; i < 64; ++i) {
        residuals[3 * size_t(i) + 1] = 1;
        residuals[3 * size_t(i) + 2] = byte(i * 4);
    }
    k_Map k_map;
    k_map.initialize(8, 8);
    byte k[3];
    k_map.calc_block_k(0, 0, 8, 8, 8, residuals.data(), k);
    EXPECT_EQ(k[0], ZENTILE_ALL_ZERO_K);
    // Residual 1 everywhere: k 0 costs 2 a pixel and k 1 costs 2 as well; a tie moves on to the larger k.
    EXPECT_EQ(k[1], 1);
    EXPECT_EQ(k[2], 6);
    int64_t expected_bits = 64 * 2;
    for (int i = 0; i < 64; ++i) expected_bits += 7 + ((i * 4) >> 6);
    EXPECT_EQ(k_map.total_bits, expected_bits);
}

TEST(zentile_encoder, uniform_images_header_and_length)
{
    // Uniform: residuals are 0 but for pixel (0, 0), whose raw bytes are its residuals.
    std::vector<byte> flat = uniform_image(16, 16, 90, 0, 60);
    std::vector<byte> stream = encode(flat, 16, 16);
    uint32_t word0 = word_of(stream, 0);
    EXPECT_EQ(word0 >> 20, 16u);
    EXPECT_EQ((word0 >> 8) & 0xFFF, 16u);
    EXPECT_EQ((word0 >> 6) & 3, 0u); // every transform costs the same: the lowest
    BitBuffer reader;
    reader.start_reading(stream.data(), int64_t(stream.size()));
    reader.get(26);
    std::vector<uint32_t> k_map;
    for (int i = 0; i < 4 * 3; ++i) k_map.push_back(reader.get(3));
    // 90 and 60 need codes (63 zeros and one large value: k 0 is cheapest); the 0 of slot 1 needs none.
    const uint32_t expected_k[] = {0, 7, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(k_map[size_t(i)], expected_k[i]) << i;
    // B = 36 map bits + 63 one-bit zeros and 91 bits for 90 + 63 one-bit zeros and 61 bits for 60.
    int32_t b = 36 + (63 + 91) + (63 + 61);
    EXPECT_EQ(stream.size(), size_t(4 * ((b + 89) / 32)));
    EXPECT_EQ(word_of(stream, stream.size() / 4 - 1), 0u);
    EXPECT_EQ(decode(stream, stream.size()).pixels, flat);

    // The header of a 256 x 128 image with transform 1.
    std::vector<byte> with_t1;
    ASSERT_TRUE(zentile_encode_with_transform(gradient_image(256, 128).data(), 256, 128, 1, &with_t1));
    uint32_t header = word_of(with_t1, 0) >> 6;
    EXPECT_EQ(header >> 14, 0x100u);
    EXPECT_EQ((header >> 2) & 0xFFF, 0x080u);
    EXPECT_EQ(header & 3, 1u);
}

TEST(zentile_encoder, chooses_the_cheapest_transform)
{
    // Channel 2 is smooth and the others noise: as base, channel 2 is the one that predicts well.
    std::vector<byte> pixels = seeded_noise_image(32, 32, 5), smooth = gradient_image(32, 32);
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i + 2] = smooth[i + 2];
    std::vector<byte> chosen = encode(pixels, 32, 32);
    EXPECT_EQ((word_of(chosen, 0) >> 6) & 3, 2u);
    for (int32_t t = 0; t < 3; ++t) {
        std::vector<byte> forced;
        ASSERT_TRUE(zentile_encode_with_transform(pixels.data(), 32, 32, t, &forced));
        EXPECT_LE(chosen.size(), forced.size()) << t;
        EXPECT_EQ(decode(forced, forced.size()).pixels, pixels) << t;
    }
}

TEST(zentile_round_trip, every_generated_image_and_seeded_sizes)
{
    for (const content_detail_image &image : detail_texture_images()) {
        SCOPED_TRACE(image.name);
        ASSERT_FALSE(image.stream.empty());
        decoded result = decode(image.stream, image.stream.size());
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.width, image.width);
        EXPECT_EQ(result.height, image.height);
        EXPECT_EQ(result.pixels, image.pixels);
    }
    const struct {
        int32_t width, height;
    } sizes[] = {{1, 1}, {1, 37}, {37, 1}, {9, 8}, {8, 9}, {17, 23}, {64, 64}, {4095, 3}, {2, 4095}, {0, 5}};
    uint32_t seed = 1;
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        std::vector<byte> pixels = seeded_noise_image(size.width, size.height, seed++);
        std::vector<byte> stream = encode(pixels, size.width, size.height);
        decoded result = decode(stream, stream.size());
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.width, size.width);
        EXPECT_EQ(result.pixels, pixels);
    }
    // A residual of 255 with k = 0 takes 255 one-bits and a zero.
    std::vector<byte> spike = uniform_image(2, 1, 0, 0, 0);
    spike[3] = 0x80;
    std::vector<byte> stream = encode(spike, 2, 1);
    EXPECT_EQ(decode(stream, stream.size()).pixels, spike);
    byte *pixels;
    int32_t length;
    EXPECT_FALSE(zentile_encode(spike.data(), 4096, 1, &pixels, &length));
}

TEST(zentile_decoder, refuses_truncated_streams_and_transform_3)
{
    std::vector<byte> pixels = seeded_noise_image(20, 12, 77);
    std::vector<byte> stream = encode(pixels, 20, 12);
    // The stream needs every word but the final zero word.
    EXPECT_TRUE(decode(stream, stream.size() - 4).ok);
    for (size_t length = 0; length + 4 < stream.size(); length += 1) {
        // A copy of exactly the bytes allowed, so that ASan sees any read beyond them.
        std::vector<byte> cut(stream.begin(), stream.begin() + long(length));
        EXPECT_FALSE(decode(cut, length).ok) << length;
    }
    std::vector<byte> transform_3 = stream;
    uint32_t word0 = word_of(stream, 0) | 3u << 6;
    for (int b = 0; b < 4; ++b) transform_3[size_t(b)] = byte(word0 >> (8 * b));
    EXPECT_FALSE(decode(transform_3, transform_3.size()).ok);
    // A header that states a huge image in a short stream is refused before anything is allocated for it.
    std::vector<byte> huge = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t huge_header = 4095u << 20 | 4095u << 8;
    for (int b = 0; b < 4; ++b) huge[size_t(b)] = byte(huge_header >> (8 * b));
    EXPECT_FALSE(decode(huge, huge.size()).ok);
}

TEST(zentile_files, length_prefixed_streams)
{
    test::temporary_working_folder folder;
    std::vector<byte> pixels = gradient_image(40, 30);
    file_reference file;
    file_reference_create(&file, _file_reference_application_relative);
    file_reference_set_name(&file, "detail.zen");
    ASSERT_TRUE(file_create(&file));
    ASSERT_TRUE(file_open(&file, _permission_write_flag));
    int32_t written = zentile_encode_buffer_to_stream(pixels.data(), 40, 30, &file);
    file_close(&file);
    std::string bytes = test::read_file("detail.zen");
    ASSERT_GT(written, 4);
    EXPECT_EQ(size_t(written), bytes.size());
    uint32_t stated = uint32_t(byte(bytes[0])) | uint32_t(byte(bytes[1])) << 8 | uint32_t(byte(bytes[2])) << 16
        | uint32_t(byte(bytes[3])) << 24;
    EXPECT_EQ(stated + 4, bytes.size());

    ASSERT_TRUE(file_open(&file, _permission_read_flag));
    byte *decoded_pixels;
    int32_t width, height;
    EXPECT_EQ(zentile_decode_stream_to_buffer(&decoded_pixels, &width, &height, &file), written);
    file_close(&file);
    ASSERT_NE(decoded_pixels, nullptr);
    EXPECT_EQ(std::vector<byte>(decoded_pixels, decoded_pixels + 3 * 40 * 30), pixels);
    free(decoded_pixels);

    // A stated length beyond the file is refused.
    test::write_file("detail.zen", bytes.substr(0, bytes.size() - 1));
    ASSERT_TRUE(file_open(&file, _permission_read_flag));
    EXPECT_EQ(zentile_decode_stream_to_buffer(&decoded_pixels, &width, &height, &file), 0);
    EXPECT_EQ(decoded_pixels, nullptr);
    file_close(&file);
}

} // namespace
} // namespace vesk
