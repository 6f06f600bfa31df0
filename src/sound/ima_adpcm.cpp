// ima_adpcm.cpp: IMA ADPCM packets: the decoder the sound definitions use and the encoder the content writer uses.

#include "sound/ima_adpcm.h"

#include <cstring>

#include "foundation/errors.h"

namespace vesk {

// Each step is roughly a tenth larger than the one before, so the index acts as a logarithmic
// loudness scale that ends at the largest 16-bit sample.
const int16_t ima_step_table[MAXIMUM_IMA_STEP_INDEX + 1] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31,
    34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337,
    371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499,
    2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The two halves are equal because bit 3 of a code is its sign and does not affect the step. Small
// codes (0 to 3) move down one step; codes 4 to 7 climb by 2 to 8.
const int8_t ima_index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

static int32_t clamp_sample(int32_t value)
{
    return value < -32768 ? -32768 : value > 32767 ? 32767 : value;
}

// Keeps the index inside ima_step_table. A state word's seven bits can say up to 127, while the
// table ends at 88.
static int32_t clamp_index(int32_t index)
{
    return index < 0 ? 0 : index > MAXIMUM_IMA_STEP_INDEX ? MAXIMUM_IMA_STEP_INDEX : index;
}

void adpcm_packet_decompress(uint16_t state, const uint8_t *samples, int16_t *destination, int samples_to_decompress)
{
    if (!vassert_true(destination, "destination")) return;
    if (!vassert_true(samples_to_decompress >= 0 && samples_to_decompress <= NUMBER_OF_IMA_SAMPLES_PER_PACKET,
            "samples_to_decompress>=0 && samples_to_decompress<=NUMBER_OF_IMA_SAMPLES_PER_PACKET")) {
        samples_to_decompress = samples_to_decompress < 0 ? 0 : NUMBER_OF_IMA_SAMPLES_PER_PACKET;
    }

    // The cast to 16 bits restores the sign: 0xFF80 becomes -128, not 65408.
    int32_t predictor = static_cast<int16_t>(state & 0xFF80);
    int32_t index = clamp_index(state & 0x7F);
    for (int n = 0; n < samples_to_decompress; n++) {
        const int code = (n & 1) ? samples[n >> 1] >> 4 : samples[n >> 1] & 0x0F;
        const int32_t step = ima_step_table[index];
        // The difference starts at an eighth of the step, then each set bit adds a share. With
        // step 16, code 5 gives 2 + 16 + 4 = 22.
        int32_t difference = step >> 3;
        if (code & 4) difference += step;
        if (code & 2) difference += step >> 1;
        if (code & 1) difference += step >> 2;
        predictor = clamp_sample((code & 8) ? predictor - difference : predictor + difference);
        destination[n] = static_cast<int16_t>(predictor);
        index = clamp_index(index + ima_index_table[code]);
    }
}

void adpcm_compress(const uint8_t *source, int32_t number_of_samples, uint8_t *destination, int32_t *compression_index,
    int32_t *predicted)
{
    int32_t index = clamp_index(*compression_index);
    // The caller's values are clamped too, so a first call may start from any numbers.
    int32_t predictor = clamp_sample(*predicted);
    int held_code = 0;
    for (int32_t n = 0; n < number_of_samples; n++) {
        const int32_t sample = static_cast<int16_t>((source[2 * n] << 8) | source[2 * n + 1]);
        const int32_t step = ima_step_table[index];
        int32_t d = sample - predictor;
        int code = 0;
        if (d < 0) {
            code = 8;
            d = -d;
        }
        // Rebuilds the difference with the decoder's own shifts, so both sides keep the same
        // predictor. With step 16 and a sample 23 above the predictor, the code is 5 and the
        // predictor moves 22; the missing 1 is made up by later codes.
        int32_t difference = step >> 3;
        if (d >= step) {
            code |= 4;
            d -= step;
            difference += step;
        }
        if (d >= (step >> 1)) {
            code |= 2;
            d -= step >> 1;
            difference += step >> 1;
        }
        if (d >= (step >> 2)) {
            code |= 1;
            difference += step >> 2;
        }
        predictor = clamp_sample((code & 8) ? predictor - difference : predictor + difference);
        index = clamp_index(index + ima_index_table[code]);

        // A byte is written when its second code is known; the first waits in held_code.
        if (n & 1) {
            destination[n >> 1] = static_cast<uint8_t>(held_code | (code << 4));
        } else {
            held_code = code;
        }
    }
    *compression_index = index;
    *predicted = predictor;
}

void initialize_adpcm_decompressor_state(const uint8_t *source, int32_t number_of_samples,
    async_adpcm_decompressor_state *state)
{
    std::memset(state, 0, sizeof(*state));
    state->source_samples = source;
    state->number_of_samples = number_of_samples;
}

} // namespace vesk
