// ima_adpcm.h: IMA ADPCM packets of 34 bytes, each with its own decoder state and 64 four-bit codes of one channel.
#pragma once

#include <cstdint>

namespace vesk {

inline constexpr int NUMBER_OF_IMA_SAMPLES_PER_PACKET = 64;
inline constexpr int NUMBER_OF_IMA_SAMPLES_PER_BYTE = 2;
inline constexpr int IMA_PACKET_HEADER_SIZE = 2;
inline constexpr int IMA_PACKET_SIZE = IMA_PACKET_HEADER_SIZE
    + NUMBER_OF_IMA_SAMPLES_PER_PACKET / NUMBER_OF_IMA_SAMPLES_PER_BYTE;
inline constexpr int MAXIMUM_IMA_STEP_INDEX = 88;

extern const int16_t ima_step_table[MAXIMUM_IMA_STEP_INDEX + 1];
extern const int8_t ima_index_table[16];

// A packet's state word: its top nine bits are the starting predictor's top nine bits, its low seven the step index.
inline uint16_t make_adpcm_state_word(int16_t predictor, int index)
{
    return static_cast<uint16_t>((static_cast<uint16_t>(predictor) & 0xFF80) | (index & 0x7F));
}

// Decodes the first samples_to_decompress codes (0 to 64) of a packet whose state word is already in host order;
// samples points at its 32 code bytes, destination receives one 16-bit sample per code.
void adpcm_packet_decompress(uint16_t state, const uint8_t *samples, int16_t *destination, int samples_to_decompress);

// Encodes big-endian 16-bit samples into codes, two a byte, low nibble first, carrying the step index and the
// predictor in the caller's two values from one call to the next. An odd count leaves its last code unwritten.
void adpcm_compress(const uint8_t *source, int32_t number_of_samples, uint8_t *destination, int32_t *compression_index,
    int32_t *predicted);

// A record for decoding in steps; the engine only ever clears it.
struct async_adpcm_decompressor_state {
    int16_t *destination;
    int32_t number_of_samples_to_decompress;
    const uint8_t *source_samples;
    int32_t number_of_samples;
    int32_t source_offset;
    int32_t predsample;
    int32_t index;
};
void initialize_adpcm_decompressor_state(const uint8_t *source, int32_t number_of_samples,
    async_adpcm_decompressor_state *state);

} // namespace vesk
