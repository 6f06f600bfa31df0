// data_encoding.cpp: the encoding stream; every write and read checks the bytes left first and fails without effect.

#include "foundation/data_encoding.h"

#include <cstring>

#include "foundation/errors.h"

namespace vesk {

// Packs records, counted arrays and strings one after another into a caller's buffer and reads
// them back in the same order. The state holds the buffer, its usable size and one offset, which
// successful calls move past what they handled. Nothing in the stream says what comes next, so the
// reader must make calls that match the writer's. Encoding converts the copy it has placed in the
// buffer, while decoding converts the buffer itself and returns pointers into it. A checkpoint
// lets a writer take back what it has added since.
const byte_swap_definition encoded_array_header_definition = {"encoded_array_header", sizeof(encoded_array_header),
    encoded_array_header_codes, 0};

static void start_stream(data_encoding_state *state, void *buffer, int32_t buffer_size)
{
    vesk_assert(buffer);
    vesk_assert(buffer_size>=0);
    if (!state) return;
    // A null buffer gets size 0 here and is then refused by stream_is_sound on the first encode or
    // decode.
    if (buffer_size < 0 || !buffer) buffer_size = 0;
    // A larger buffer is used only as far as 16-bit offsets reach.
    if (buffer_size > MAXIMUM_DATA_ENCODING_BUFFER_SIZE) buffer_size = MAXIMUM_DATA_ENCODING_BUFFER_SIZE;
    state->buffer = static_cast<byte *>(buffer);
    state->offset = 0;
    state->buffer_size = int16_t(buffer_size);
}

void data_encode_new(data_encoding_state *state, void *buffer, int32_t buffer_size)
{
    start_stream(state, buffer, buffer_size);
}

void data_decode_new(data_encoding_state *state, void *buffer, int32_t buffer_size)
{
    start_stream(state, buffer, buffer_size);
}

// A full stream (offset at the end) is sound: it only has no bytes left.
static bool stream_is_sound(const data_encoding_state *state)
{
    return vesk_assert_true(state && state->buffer && state->offset>=0 && state->offset<=state->buffer_size);
}

static int32_t bytes_left(const data_encoding_state *state)
{
    // Meaningful only after stream_is_sound, which guarantees that the offset is not past the
    // size, so the result is never negative.
    return int32_t(state->buffer_size) - int32_t(state->offset);
}

// The length of count records of size bytes, or -1 when that is no length at all.
static int64_t records_length(int32_t count, int32_t size)
{
    if (count < 0 || size < 0) return -1;
    // The product is taken in 64 bits because 65536 records of 65536 bytes would wrap to 0 in 32
    // bits and pass the length checks.
    return int64_t(count) * int64_t(size);
}

boolean data_encode_structures(data_encoding_state *state, const void *source_structures, int32_t structure_count,
    int32_t structure_size, const byte_swap_definition *bs_definition)
{
    vesk_assert(source_structures);
    vesk_assert(bs_definition);
    if (!stream_is_sound(state) || !source_structures || !bs_definition) return false;
    // The copy is converted where it lies, so the codes may not reach past each record.
    if (!vesk_assert_true(structure_size>=bs_definition->size)) return false;

    int64_t length = records_length(structure_count, structure_size);
    if (length < 0 || length > bytes_left(state)) return false;
    // Adding nothing succeeds even on a full stream, and the offset stays put.
    if (length == 0) return true;

    byte *destination = state->buffer + state->offset;
    memcpy(destination, source_structures, size_t(length));
    // Only the copy in the stream is converted; the caller's records keep their native byte order.
    byte_swap_data(bs_definition->name, destination, structure_size, structure_count, bs_definition->codes);
    // The length was checked against the bytes left, so the sum is at most buffer_size and fits 16
    // bits.
    state->offset = int16_t(state->offset + length);
    return true;
}

boolean data_encode_array(data_encoding_state *state, const void *source_array, int32_t element_count,
    int32_t element_size, const byte_swap_definition *bs_definition)
{
    vesk_assert(element_count>=0);
    // The count is stored as an int16_t, so a larger one could not be written.
    if (!stream_is_sound(state) || element_count < 0 || element_count > INT16_MAX) return false;
    int64_t length = records_length(element_count, element_size);
    // Header and elements go in together or not at all.
    if (length < 0 || int64_t(sizeof(encoded_array_header)) + length > bytes_left(state)) return false;

    encoded_array_header header = {int16_t(element_count)};
    if (!data_encode_structures(state, &header, 1, sizeof(header), &encoded_array_header_definition)) return false;
    return data_encode_structures(state, source_array, element_count, element_size, bs_definition);
}

// A longer string is cut to the maximum without failing: "hello" with a maximum of 3 is stored as
// "hel" and a zero, 4 bytes. Only a lack of room for text and terminator, or a bad argument, makes
// it fail.
boolean data_encode_string(data_encoding_state *state, const char *source_string, int32_t maximum_string_length)
{
    vesk_assert(source_string);
    if (!stream_is_sound(state) || !source_string || maximum_string_length < 0) return false;

    size_t length = strnlen(source_string, size_t(maximum_string_length));
    if (int64_t(length) + 1 > bytes_left(state)) return false;

    byte *destination = state->buffer + state->offset;
    memcpy(destination, source_string, length);
    destination[length] = 0;
    state->offset = int16_t(state->offset + length + 1);
    return true;
}

// The checkpoint records only an offset, so it has meaning only for the stream it was taken from.
void data_encode_checkpoint(const data_encoding_state *state, data_encoding_checkpoint *checkpoint)
{
    if (!vesk_assert_true(state && checkpoint)) return;
    checkpoint->offset = state->offset;
}

// Returns the offset after the call, whether or not it moved. A checkpoint at or beyond the
// current offset changes nothing, so rolling back can never lengthen the stream. The abandoned
// bytes are zeroed.
int16_t data_encode_rollback(data_encoding_state *state, const data_encoding_checkpoint *checkpoint)
{
    vesk_assert(checkpoint);
    if (!stream_is_sound(state)) return state ? state->offset : int16_t(NONE);
    if (checkpoint && checkpoint->offset >= 0 && checkpoint->offset < state->offset) {
        memset(state->buffer + checkpoint->offset, 0, size_t(state->offset - checkpoint->offset));
        state->offset = checkpoint->offset;
    }
    return state->offset;
}

// Unlike encoding, this needs structure_size to equal the definition's size exactly. A count of 0
// returns the current position, not null, so null means failure; that position may be the end of
// the buffer and must not be read.
void *data_decode_structures(data_encoding_state *state, int32_t structure_count, int32_t structure_size,
    const byte_swap_definition *bs_definition)
{
    vesk_assert(bs_definition && structure_size==bs_definition->size);
    if (!stream_is_sound(state) || !bs_definition || structure_size != bs_definition->size) return nullptr;

    int64_t length = records_length(structure_count, structure_size);
    if (length < 0 || length > bytes_left(state)) return nullptr;

    byte *records = state->buffer + state->offset;
    byte_swap_data(bs_definition->name, records, structure_size, structure_count, bs_definition->codes);
    state->offset = int16_t(state->offset + length);
    return records;
}

// A null result means failure; an empty array gives a non-null pointer and a count of 0.
void *data_decode_array(data_encoding_state *state, int16_t *element_count, int32_t maximum_element_count,
    int32_t element_size, const byte_swap_definition *bs_definition)
{
    void *header = data_decode_structures(state, 1, sizeof(encoded_array_header), &encoded_array_header_definition);
    if (!header) return nullptr;
    // Records in a stream lie at any byte offset.
    int16_t count;
    memcpy(&count, header, sizeof(count));
    // The count comes from the stream, so it is held to the caller's limit before it is reported
    // or used as a length.
    if (count < 0 || count > maximum_element_count) return nullptr;

    if (element_count) *element_count = count;
    return data_decode_structures(state, count, element_size, bs_definition);
}

// The text is not copied: the result lives as long as the buffer and changes if the buffer is
// written again.
const char *data_decode_string(data_encoding_state *state, int32_t maximum_string_length)
{
    if (!stream_is_sound(state) || maximum_string_length < 0) return nullptr;

    // The terminator must lie within the maximum and within the buffer; nothing past either is looked at.
    int64_t searched = int64_t(maximum_string_length) + 1;
    // With a maximum of 3, up to 4 bytes are searched, so "hel" and its zero are accepted and
    // "hell" is refused. Near the end of the buffer the bytes left set the limit.
    if (searched > bytes_left(state)) searched = bytes_left(state);
    const byte *string = state->buffer + state->offset;
    const void *terminator = searched > 0 ? memchr(string, 0, size_t(searched)) : nullptr;
    if (!terminator) return nullptr;

    // The extra 1 steps over the terminator, so the next read starts at the item behind it.
    state->offset = int16_t(state->offset + (static_cast<const byte *>(terminator) - string) + 1);
    return reinterpret_cast<const char *>(string);
}

} // namespace vesk
