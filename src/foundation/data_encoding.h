// data_encoding.h: the encoding stream: records, counted arrays and terminated strings packed big-endian into a buffer.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

// The stream's offsets are 16-bit: a stream is at most 32,767 bytes.
inline constexpr int32_t MAXIMUM_DATA_ENCODING_BUFFER_SIZE = 32767;

struct data_encoding_state {
    byte *buffer;
    int16_t offset; // the next byte to write or read
    int16_t buffer_size;
};

struct data_encoding_checkpoint {
    int16_t offset;
};

// The head of a counted array in a stream.
struct encoded_array_header {
    int16_t element_count;
};
inline constexpr byte_swap_code encoded_array_header_codes[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(sizeof(encoded_array_header) == 2);
static_assert(byte_swap_codes_measure(encoded_array_header_codes, sizeof(encoded_array_header)));
extern const byte_swap_definition encoded_array_header_definition;

void data_encode_new(data_encoding_state *state, void *buffer, int32_t buffer_size);
void data_decode_new(data_encoding_state *state, void *buffer, int32_t buffer_size);

// A failed encode writes nothing and leaves the stream as it was.
boolean data_encode_structures(data_encoding_state *state, const void *source_structures, int32_t structure_count,
    int32_t structure_size, const byte_swap_definition *bs_definition);
boolean data_encode_array(data_encoding_state *state, const void *source_array, int32_t element_count,
    int32_t element_size, const byte_swap_definition *bs_definition);
boolean data_encode_string(data_encoding_state *state, const char *source_string, int32_t maximum_string_length);
void data_encode_checkpoint(const data_encoding_state *state, data_encoding_checkpoint *checkpoint);
int16_t data_encode_rollback(data_encoding_state *state, const data_encoding_checkpoint *checkpoint);

// Decoding converts the records in place, so a buffer is decoded once; results point into the buffer and never
// reach past its end, whatever the counts and strings in it say. They lie at any byte offset: copy records out
// before reading their fields.
void *data_decode_structures(data_encoding_state *state, int32_t structure_count, int32_t structure_size,
    const byte_swap_definition *bs_definition);
void *data_decode_array(data_encoding_state *state, int16_t *element_count, int32_t maximum_element_count,
    int32_t element_size, const byte_swap_definition *bs_definition);
const char *data_decode_string(data_encoding_state *state, int32_t maximum_string_length);

} // namespace vesk
