// ima_adpcm_test.cpp: packet decoding, its clamps, and the encoder's predictor reproduced by the decoder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/ima_adpcm.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

// Checks the IMA ADPCM decoder against samples worked out by hand, then against the encoder, whose
// running predictor it must reproduce exactly. A packet is a 16-bit state word, with the predictor
// in the top nine bits and the step index in the low seven, followed by 32 bytes of four-bit codes
// that give 64 samples. Output buffers are filled with a marker value beforehand, so a sample that
// was never written does not pass for a decoded one.
struct packet_case {
    const char *name;
    uint16_t state;
    uint8_t first_byte;
    int16_t first, second; // the first two samples decoded
};

TEST(ImaAdpcm, PacketStartsFromItsStateWordAndClamps)
{
    // The low four bits of a byte are decoded first, and bit 3 of a code is its sign. Byte 0x0F
    // therefore goes down by 11, and the zero code after it adds 16 / 8 = 2, giving -9.
    const packet_case cases[] = {
        {"zero state, zero codes", 0x0000, 0x00, 0, 0},
        {"codes 7 then 0 from zero", 0x0000, 0x07, 11, 13}, // 0 + (0+7+3+1); index 8 gives step 16, +2
        {"code 15 from zero goes down", 0x0000, 0x0F, -11, -9},
        {"0x8000 starts at the bottom", 0x8000, 0x00, -32768, -32768},
        {"below the bottom is held", 0x8000, 0xFF, -32768, -32768},
        {"largest nine-bit predictor", 0x7F80, 0x00, 32640, 32640},
        {"above the top is held", 0x7F80 | 88, 0x77, 32767, 32767},
        {"index bits past 88 are limited", 0x007F, 0x00, 4095, 7819}, // 32767 / 8, then 29794 / 8 at index 87
    };
    for (const packet_case &c : cases) {
        uint8_t codes[32] = {};
        codes[0] = c.first_byte;
        int16_t out[NUMBER_OF_IMA_SAMPLES_PER_PACKET];
        std::memset(out, 0x55, sizeof(out));
        adpcm_packet_decompress(c.state, codes, out, NUMBER_OF_IMA_SAMPLES_PER_PACKET);
        EXPECT_EQ(out[0], c.first) << c.name;
        EXPECT_EQ(out[1], c.second) << c.name;
    }
}

TEST(ImaAdpcm, ZeroPacketGivesSixtyFourZeros)
{
    uint8_t codes[32] = {};
    int16_t out[NUMBER_OF_IMA_SAMPLES_PER_PACKET];
    std::memset(out, 0x55, sizeof(out));
    adpcm_packet_decompress(0, codes, out, NUMBER_OF_IMA_SAMPLES_PER_PACKET);
    // At index 0 the step is 7, and a zero code adds 7 / 8, which is 0 in whole numbers, so the
    // predictor never moves.
    for (int16_t sample : out) EXPECT_EQ(sample, 0);
}

TEST(ImaAdpcm, CountsOutsideAPacketAreAssertedAndBounded)
{
    uint8_t codes[32] = {};
    int16_t out[NUMBER_OF_IMA_SAMPLES_PER_PACKET + 4];
    for (int16_t &s : out) s = 123;
    test::log_capture log;
    // One sample too many is logged as a failed assertion, yet decoding still goes on and stops at
    // the 64 samples of a packet.
    adpcm_packet_decompress(0, codes, out, 65);
    EXPECT_TRUE(log.contains("samples_to_decompress>=0"));
    EXPECT_EQ(out[63], 0);
    EXPECT_EQ(out[64], 123); // nothing past one packet

    // A fresh capture, so that the message must come from the call with no destination.
    test::log_capture null_log;
    adpcm_packet_decompress(0, codes, nullptr, 4);
    EXPECT_TRUE(null_log.contains("destination"));

    for (int16_t &s : out) s = 123;
    adpcm_packet_decompress(0, codes, out, 3);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 123);
}

TEST(ImaAdpcm, DecoderFollowsTheEncodersPredictor)
{
    struct start {
        int16_t predictor; // low seven bits zero, as a state word can carry it
        int32_t index;
    };
    // The starts cover both ends of the index range and the lowest predictor. Each predictor is a
    // multiple of 128, such as 12800 = 100 * 128, so the state word loses nothing.
    for (const start s : {start{0, 0}, start{-4096, 40}, start{12800, 88}, start{-32768, 10}}) {
        std::vector<uint8_t> big_endian(2 * NUMBER_OF_IMA_SAMPLES_PER_PACKET);
        for (int n = 0; n < NUMBER_OF_IMA_SAMPLES_PER_PACKET; n++) {
            const int16_t v = static_cast<int16_t>(std::lround(20000.0 * std::sin(n * 0.3)));
            // The encoder reads its 16-bit samples high byte first, whatever the machine's own
            // order.
            big_endian[2 * n] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
            big_endian[2 * n + 1] = static_cast<uint8_t>(v);
        }
        uint8_t codes[32] = {};
        // The encoder advances both values in place, so it gets copies; the starting values are
        // needed again for the state word and the trace.
        int32_t index = s.index, predicted = s.predictor;
        adpcm_compress(big_endian.data(), NUMBER_OF_IMA_SAMPLES_PER_PACKET, codes, &index, &predicted);

        int16_t out[NUMBER_OF_IMA_SAMPLES_PER_PACKET];
        adpcm_packet_decompress(make_adpcm_state_word(s.predictor, s.index), codes, out, 64);

        // The same encoder one sample a call traces its predictor; its odd single codes go unwritten.
        int32_t trace_index = s.index, trace_predicted = s.predictor;
        uint8_t scratch = 0;
        for (int n = 0; n < NUMBER_OF_IMA_SAMPLES_PER_PACKET; n++) {
            adpcm_compress(&big_endian[2 * n], 1, &scratch, &trace_index, &trace_predicted);
            // The decoder is compared with the predictor, not with the sine, because the coding is
            // lossy. Each sample builds on the one before, so the test stops at the first
            // difference.
            ASSERT_EQ(out[n], trace_predicted) << "start " << s.predictor << "/" << s.index << " sample " << n;
        }
        // Encoding one sample at a time must also end in the same state as encoding the packet in
        // one call.
        EXPECT_EQ(trace_predicted, predicted);
        EXPECT_EQ(trace_index, index);
    }
}

TEST(ImaAdpcm, OddCountLeavesTheLastCodeUnwritten)
{
    const uint8_t source[6] = {0x40, 0x00, 0x40, 0x00, 0x40, 0x00};
    // The 0xAA marker shows whether the second byte is touched: three samples make three codes,
    // two fill the first byte and the third has no partner.
    uint8_t codes[2] = {0xAA, 0xAA};
    int32_t index = 0, predicted = 0;
    adpcm_compress(source, 3, codes, &index, &predicted);
    EXPECT_EQ(codes[0], 0x77); // two positive codes with all three weights set
    EXPECT_EQ(codes[1], 0xAA);
}

TEST(ImaAdpcm, ClearedStepRecordKeepsSourceAndCount)
{
    async_adpcm_decompressor_state state;
    // Filling the record with a nonzero pattern first means the zeros checked below were written
    // by the initializer.
    std::memset(&state, 0x5A, sizeof(state));
    const uint8_t codes[4] = {};
    initialize_adpcm_decompressor_state(codes, 8, &state);
    EXPECT_EQ(state.source_samples, codes);
    EXPECT_EQ(state.number_of_samples, 8);
    EXPECT_EQ(state.destination, nullptr);
    EXPECT_EQ(state.predsample, 0);
    EXPECT_EQ(state.index, 0);
    EXPECT_EQ(state.source_offset, 0);
}

} // namespace
} // namespace vesk
