// cseries.h: the basic types and the small helpers every module uses: tags, bounded text, sorting, the circular queue.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace vesk {

using boolean = int32_t;       // a 32-bit true or false, as stored in records
using short_boolean = uint8_t; // a one-byte true or false
using byte = uint8_t;
using word = uint16_t; // an unsigned 16-bit flag word

using tag = uint32_t; // four characters, the first in the most significant byte
using file_tag = tag; // a reference from one record to another tag

using fixed = int32_t;       // signed 16.16
using short_fixed = int16_t; // signed 8.8
using fixed_fraction = uint16_t;
using short_fixed_fraction = uint8_t;

inline constexpr int32_t NONE = -1;
inline constexpr tag TAG_NONE = 0xFFFFFFFFu;
inline constexpr fixed FIXED_ONE = 65536;
inline constexpr short_fixed SHORT_FIXED_ONE = 256;

// Four bytes (or characters) in big-endian order, the order of tags and of stored records, as one 32-bit value.
template <typename Byte> constexpr uint32_t big_endian_32(const Byte *bytes)
{
    return (uint32_t(byte(bytes[0])) << 24) | (uint32_t(byte(bytes[1])) << 16) | (uint32_t(byte(bytes[2])) << 8)
        | uint32_t(byte(bytes[3]));
}

// make_tag("mesh") is the tag whose text form is "mesh".
constexpr tag make_tag(const char (&text)[5])
{
    return big_endian_32(text);
}

// Program end and arithmetic.
[[noreturn]] void bail();            // logs "Closing Vesk." and exits with 0, running the exit routines
uint32_t mod(int32_t a, uint32_t b); // the remainder made non-negative: mod(-1, 5) is 4
void free_and_clear(void **pointer);
template <typename T> inline void free_and_clear(T **pointer)
{
    free_and_clear(reinterpret_cast<void **>(pointer));
}

// Tags. string_to_tag names preference records, so stored records depend on its exact rules.
tag string_to_tag(const char *string);
// Six buffers are used in turn: at most six results are alive at once.
const char *tag_to_string(tag t);

// Strings.
int32_t mstrnlen(const char *string, int32_t maximum_string_length);
char *cstrdup(const char *str); // malloc'd copy owned by the caller; null for null or no memory
char *strupr(char *string);
char *strlwr(char *string);
// These change positions 0 through n, that is n + 1 characters.
char *strnupr(char *string, int32_t n);
char *strnlwr(char *string, int32_t n);
// Our own, not the C library's: the difference of the first unequal lowered signed characters.
int strcasecmp(const char *str1, const char *str2);
// Natural order for name lists: -1, 0 or 1; "map 2" sorts before "Map 10".
int csstrcmp(const char *a, const char *b);

// Bounded formatting: the result is always terminated and never longer than the buffer.
int slprintf(char *buffer, size_t bufsize, const char *format, ...) __attribute__((format(printf, 3, 4)));
int vslprintf(char *buffer, size_t bufsize, const char *format, va_list arguments)
    __attribute__((format(printf, 3, 0)));
inline constexpr size_t CSPRINTF_BUFFER_SIZE = 255;
char *csprintf(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Appends without a bound: only for a caller that owns the room it needs; prefer slprintf at an offset.
char *sprintfcat(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
size_t strlcpy(char *dst, const char *src, size_t siz);
// Whether text read from data may be used as a format: its only conversions are exactly string_count plain "%s"
// ("%%" is allowed). Anything else, "%n" and "%d" among them, must be shown as text instead.
bool format_takes_exactly_strings(const char *format, int32_t string_count);
// The same for formats given integers, reals and texts: the conversions, in order, are exactly those of kinds, one
// letter each ('d' an int, 'f' a double, 's' a text). A conversion may carry flags, a width and a precision of at
// most two digits each, but no '*' and no length modifier; "%%" is allowed.
bool format_takes_exactly(const char *format, const char *kinds);

// Sorting. qsort_private is an exact heap sort: the simulation depends on the order it leaves equal records in.
using compare_members_proc = int (*)(const void *a, const void *b);
void qsort_private(void *table_base, size_t num_members, size_t member_size, compare_members_proc compare_members);

// The circular queue of fixed-size elements; it holds at most diameter - 1 of them. One reader owns
// read_index, the writers (serialised by their own lock) own write_index; the queue takes no lock.
struct queue_data {
    int32_t read_index;
    int32_t write_index;
    int32_t element_size;
    int32_t diameter;
    boolean user_mem;
    byte *buffer;
};

bool queue_new(queue_data *queue, void *mem, int32_t element_size, int32_t diameter);
// queue_write reserves the next slot (null when full) and queue_commit publishes it with a release store, so a
// reader on another thread sees the element only once it is filled. Every writer fills between the two calls.
void *queue_write(queue_data *queue);
void queue_commit(queue_data *queue);
// queue_read releases the slot at once; a reader on another thread than the writers peeks, copies, then reads.
void *queue_peek(queue_data *queue);
void *queue_read(queue_data *queue);
// Only while no writer is active; a reader alone empties the queue by reading up to the write index.
void queue_clear(queue_data *queue);
void queue_delete(queue_data *queue);

// A plain record field that the timer thread also reads: the main thread publishes it and the timer thread loads
// it through these, so neither side races on the word.
inline int16_t shared_int16(int16_t &value)
{
    return std::atomic_ref<int16_t>(value).load(std::memory_order_relaxed);
}
inline void publish_int16(int16_t &word, int16_t value)
{
    std::atomic_ref<int16_t>(word).store(value, std::memory_order_relaxed);
}

} // namespace vesk
