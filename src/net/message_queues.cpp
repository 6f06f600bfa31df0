// message_queues.cpp: the session's byte rings: appends and moves all or nothing, and whole messages taken out by
// the length in their header, so that a message split across receives is only taken once all of it has arrived.

#include "net/message_queues.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/cseries.h"
#include "foundation/errors.h"

namespace vesk {

// Keeps bytes in fixed rings described by a read and a write index. Appends advance the write
// index and taking a message advances the read index, in both cases after the bytes are copied.
// Equal indexes mean empty, so one byte always stays free and a ring holds at most size - 1.
// ring_write and ring_read do the wrapping but check nothing; the public functions test validity
// and room before calling them. A queue must be allocated before use, and one without a buffer is
// refused by the copying and peeking functions.
inline constexpr uint8_t UNUSED_QUEUE_BYTE = 0xFE;

bool allocate_circular_queue(const char *name, circular_queue *queue, int32_t size)
{
    // Sets both indexes to 0, which is the empty state. A buffer pointer already in the structure
    // is overwritten, so a live queue must be freed before it is allocated again.
    memset(queue, 0, sizeof(*queue));
    strlcpy(queue->name, name, sizeof(queue->name));
    queue->size = size;
    // A size of zero or less takes the same path as a failed malloc: the buffer stays null and the
    // function returns false.
    queue->buffer = size > 0 ? static_cast<uint8_t *>(malloc(size_t(size))) : nullptr;
    if (!queue->buffer) return false;
    memset(queue->buffer, UNUSED_QUEUE_BYTE, size_t(size));
    return true;
}

void free_circular_queue(circular_queue *queue)
{
    free(queue->buffer);
    // A second call then frees a null pointer, which does nothing, and valid_queue rejects the
    // queue from here on.
    queue->buffer = nullptr;
}

bool is_circular_queue_empty(const circular_queue *queue)
{
    return queue->read_index == queue->write_index;
}

// Drops whatever is queued but keeps the buffer and size. What makes the queue empty is the equal
// indexes, not the fill.
void reset_circular_queue(circular_queue *queue)
{
    queue->read_index = 0;
    queue->write_index = 0;
    if (queue->buffer) memset(queue->buffer, UNUSED_QUEUE_BYTE, size_t(queue->size));
}

bool valid_queue(const circular_queue *queue)
{
    // Both indexes must lie in 0 to size - 1; an index equal to size is invalid, as the ring
    // functions wrap it to 0.
    bool valid = queue->buffer && queue->read_index >= 0 && queue->read_index < queue->size && queue->write_index >= 0
        && queue->write_index < queue->size;
    if (!valid) dump_queue(queue);
    return valid;
}

static bool report_valid(const circular_queue *queue)
{
    return vassert_true(valid_queue(queue), "queue %s is invalid!", queue->name);
}

int32_t circular_buffer_size(const circular_queue *queue)
{
    // An invalid queue counts as holding nothing, and below as having no room, so callers that
    // compare against these sizes refuse it.
    if (!report_valid(queue)) return 0;
    // Each volatile index is read once, so that the comparison and the subtraction work on the
    // same values.
    int32_t read = queue->read_index, write = queue->write_index;
    // With size 10, read 8 and write 3, the bytes at 8, 9, 0, 1 and 2 are queued: 3 + 10 - 8 = 5.
    return write < read ? write + queue->size - read : write - read;
}

int32_t circular_buffer_free_size(const circular_queue *queue)
{
    if (!report_valid(queue)) return 0;
    int32_t read = queue->read_index, write = queue->write_index;
    // The 1 taken off is the byte kept free; filling it would make the indexes equal and the full
    // ring look empty. With size 10, read 8 and write 3, 4 bytes are free beside the 5 queued.
    return write < read ? read - write - 1 : queue->size - write + read - 1;
}

int32_t circular_buffer_linear_write_size(const circular_queue *queue)
{
    if (!report_valid(queue)) return 0;
    int32_t read = queue->read_index, write = queue->write_index;
    return write < read ? queue->size - read : write - read;
}

// The bytes of the byte-by-byte ring copy, in at most two blocks: up to the buffer's end, then from its start.
static int32_t ring_write(circular_queue *queue, int32_t write, const uint8_t *bytes, int32_t length)
{
    // With size 10, write 8 and length 5, 2 bytes go to the end and 3 to the start, and the
    // returned index is 3. The caller must already have made sure that length fits the free space.
    int32_t first = std::min(length, queue->size - write);
    memcpy(queue->buffer + write, bytes, size_t(first));
    memcpy(queue->buffer, bytes + first, size_t(length - first));
    write += length;
    // One subtraction is enough, since write and length are both below size. The index is
    // returned, not stored, so the caller moves it after the bytes are in place.
    return write >= queue->size ? write - queue->size : write;
}

static int32_t ring_read(const circular_queue *queue, int32_t read, uint8_t *bytes, int32_t length)
{
    int32_t first = std::min(length, queue->size - read);
    memcpy(bytes, queue->buffer + read, size_t(first));
    memcpy(bytes + first, queue->buffer, size_t(length - first));
    read += length;
    return read >= queue->size ? read - queue->size : read;
}

bool copy_data_into_circular_queue(const void *data, int32_t length, circular_queue *queue)
{
    if (!vassert_true(data, "data pointer is invalid")) return false;
    if (!vassert_true(queue, "queue is invalid")) return false;
    if (!queue->buffer) return false;
    if (!report_valid(queue)) return false;
    // A negative length is refused before it could reach memcpy as a huge size. A length of 0
    // succeeds and changes nothing.
    if (length < 0 || circular_buffer_free_size(queue) < length) return false;
    queue->write_index = ring_write(queue, queue->write_index, static_cast<const uint8_t *>(data), length);
    return true;
}

bool copy_queue_into_queue(circular_queue *source, circular_queue *destination)
{
    if (!vassert_true(valid_queue(source), "queue %s is invalid!", source->name)) return false;
    if (!vassert_true(valid_queue(destination), "queue %s is invalid!", destination->name)) return false;
    // Source queues are below 32768 bytes.
    int16_t length = int16_t(circular_buffer_size(source));
    // Checked before the first byte is copied, so a refused move leaves both queues as they were.
    if (circular_buffer_free_size(destination) < length) return false;
    // The source's queued bytes are at most two runs; each goes to the destination in order.
    int32_t read = source->read_index;
    int32_t first = std::min<int32_t>(length, source->size - read);
    int32_t write = ring_write(destination, destination->write_index, source->buffer + read, first);
    // Continues at the index the first run returned. Either run may itself wrap in the
    // destination, which ring_write handles; when the source does not wrap, this run has length 0.
    write = ring_write(destination, write, source->buffer, length - first);
    destination->write_index = write;
    read += length;
    source->read_index = read >= source->size ? read - source->size : read;
    return true;
}

// Copies count queued bytes from the read index on, without consuming them.
static void peek_queue(const circular_queue *queue, uint8_t *bytes, int32_t count)
{
    ring_read(queue, queue->read_index, bytes, count);
}

bool peek_circular_queue(const circular_queue *queue, void *bytes, int32_t count)
{
    // The buffer is tested first, so an unallocated queue gives false without the dump and report
    // an invalid one causes.
    if (!queue->buffer || count < 0 || circular_buffer_size(queue) < count) return false;
    peek_queue(queue, static_cast<uint8_t *>(bytes), count);
    return true;
}

int32_t peek_next_packet_length(const circular_queue *queue, bool byteswap)
{
    if (!queue->buffer || circular_buffer_size(queue) < SIZEOF_NET_MESSAGE_HEADER) return -1;
    // Copied out because the 8 header bytes may themselves lie across the ring's end.
    uint8_t header[SIZEOF_NET_MESSAGE_HEADER];
    peek_queue(queue, header, SIZEOF_NET_MESSAGE_HEADER);
    uint16_t length;
    if (byteswap) {
        // Bytes 2 and 3 hold messageLen, high byte first: 0x01 and 0x2C give 300. The value is not
        // checked here.
        length = uint16_t((header[2] << 8) | header[3]);
    } else {
        memcpy(&length, header + 2, sizeof(length));
    }
    return length;
}

bool get_next_packet_from_queue(circular_queue *queue, void *packet, int32_t maximum_length, bool byteswap)
{
    // The header is copied to packet before the length is judged, so the buffer must hold at least
    // that much.
    if (!vassert_true(maximum_length >= SIZEOF_NET_MESSAGE_HEADER, "maximum length %d", maximum_length)) return false;
    if (!queue->buffer || !report_valid(queue)) return false;
    int32_t length = peek_next_packet_length(queue, byteswap);
    if (length < 0) return false;
    // The header goes to the caller's buffer even while the rest is still to come.
    peek_queue(queue, static_cast<uint8_t *>(packet), SIZEOF_NET_MESSAGE_HEADER);
    // A length of 32768 or more is refused here, without the report made below for other oversized
    // ones.
    if (length & 0x8000) return false;
    if (length > maximum_length) {
        log_message(__FILE__, __LINE__, "q: %s got unusually large packet: length: %d max: %d byteswap: %d",
            queue->name, length, maximum_length, int(byteswap));
        dump_queue(queue);
        halt();
        return false;
    }
    // A stream that cannot be framed: the caller decides what becomes of its connection.
    if (length < SIZEOF_NET_MESSAGE_HEADER) return false;
    // The message stays queued, and a later call starts again from its header.
    if (circular_buffer_size(queue) < length) return false;
    peek_queue(queue, static_cast<uint8_t *>(packet), length);
    // The one place where a message is consumed. With size 16384, read 16380 and length 20, the
    // new index is 16.
    queue->read_index = int32_t((queue->read_index + length) % queue->size);
    return true;
}

void dump_queue(const circular_queue *queue)
{
    // The casts keep the low 32 bits of an address, so on a 64-bit machine the logged values are
    // cut.
    vpause("Queue %s at 0x%x;g", queue->name, unsigned(uintptr_t(queue)));
    vpause("Read at %d Write: %d Size: %d;g", int(queue->read_index), int(queue->write_index), int(queue->size));
    vpause("Buffer: 0x%x", unsigned(uintptr_t(queue->buffer)));
}

} // namespace vesk
