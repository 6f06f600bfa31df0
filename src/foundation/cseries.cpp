// cseries.cpp: program end, tags, bounded text, natural comparison, the heap sort and the circular queue.

#include "foundation/cseries.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"

namespace vesk {

// ---------- program end and arithmetic

void bail()
{
    // exit, not _exit: the exit routines close the log and give back what the modules hold.
    quit_program(nullptr, -1, {.status = 0, .closing_line = true});
}

uint32_t mod(int32_t a, uint32_t b)
{
    if (!vesk_assert_true(b != 0)) return 0;
    // Computed in 64 bits: the C rules would turn a into an unsigned value before taking the remainder.
    int64_t remainder = int64_t(a) % int64_t(b);
    if (remainder < 0) remainder += b;
    return uint32_t(remainder);
}

void free_and_clear(void **pointer)
{
    if (!pointer) return;
    if (*pointer) free(*pointer);
    *pointer = nullptr;
}

// ---------- tags

enum {
    MAXIMUM_TAG_TEXT_LENGTH = 31,
    NUMBER_OF_TAG_STRING_BUFFERS = 6,
};

static const char tag_word_delimiters[] = " \t\n()[]{}?!:;-";

// Reads the next word of text at *cursor, returns its start (null when none is left) and its length.
static const char *next_tag_word(const char **cursor, size_t *length)
{
    const char *start = *cursor + strspn(*cursor, tag_word_delimiters);
    if (!*start) {
        *cursor = start;
        return nullptr;
    }
    *length = strcspn(start, tag_word_delimiters);
    *cursor = start + *length;
    return start;
}

tag string_to_tag(const char *string)
{
    byte bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};

    char copy[MAXIMUM_TAG_TEXT_LENGTH + 1];
    strlcpy(copy, string ? string : "", sizeof(copy));
    strlwr(copy);

    // Each word fills from its first byte on, as far as it reaches: 4 from byte 0, 2 from byte 2, 1 at byte 3.
    static const struct {
        int first_byte;
        size_t length;
    } word_places[] = {{0, 4}, {2, 2}, {3, 1}};
    const char *cursor = copy;
    int words = 0;
    for (const auto &place : word_places) {
        size_t length;
        const char *word = next_tag_word(&cursor, &length);
        if (!word) break;
        if (length > place.length) length = place.length;
        memcpy(bytes + place.first_byte, word, length);
        ++words;
    }
    if (words == 0) return TAG_NONE;

    return big_endian_32(bytes);
}

const char *tag_to_string(tag t)
{
    static char buffers[NUMBER_OF_TAG_STRING_BUFFERS][5];
    static int next_buffer;

    char *buffer = buffers[next_buffer];
    next_buffer = (next_buffer + 1) % NUMBER_OF_TAG_STRING_BUFFERS;

    if (t == TAG_NONE) {
        buffer[0] = 0;
    } else {
        char bytes[4] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
        // The precision stops at the first zero byte, so the field's width puts blanks in front.
        slprintf(buffer, sizeof(buffers[0]), "%4.4s", bytes);
    }
    return buffer;
}

// ---------- strings

int32_t mstrnlen(const char *string, int32_t maximum_string_length)
{
    if (!string || maximum_string_length <= 0) return 0;
    return int32_t(strnlen(string, size_t(maximum_string_length)));
}

char *cstrdup(const char *str)
{
    if (!str) return nullptr;
    size_t size = strlen(str) + 1;
    char *copy = static_cast<char *>(malloc(size));
    if (copy) memcpy(copy, str, size);
    return copy;
}

// The C library's case tables take unsigned character values.
static inline char upper_character(char c)
{
    return char(toupper(byte(c)));
}
static inline char lower_character(char c)
{
    return char(tolower(byte(c)));
}

static char *change_case(char *string, int32_t last_position, char (*change)(char))
{
    if (!string || last_position < 0) return string;
    for (int32_t i = 0; i <= last_position && string[i]; ++i) string[i] = change(string[i]);
    return string;
}

char *strupr(char *string)
{
    return change_case(string, INT32_MAX, upper_character);
}
char *strlwr(char *string)
{
    return change_case(string, INT32_MAX, lower_character);
}
char *strnupr(char *string, int32_t n)
{
    return change_case(string, n, upper_character);
}
char *strnlwr(char *string, int32_t n)
{
    return change_case(string, n, lower_character);
}

int strcasecmp(const char *str1, const char *str2)
{
    if (str1 == str2) return 0;
    vesk_assert(str1 && str2);
    if (!str1) str1 = "";
    if (!str2) str2 = "";

    for (;; ++str1, ++str2) {
        int8_t c1 = int8_t(*str1);
        int8_t c2 = int8_t(*str2);
        if (!c1) return -c2;
        if (!c2) return c1;
        c1 = int8_t(lower_character(char(c1)));
        c2 = int8_t(lower_character(char(c2)));
        if (c1 != c2) return c1 - c2;
    }
}

// One step of the natural order: a digit run is its number above every character, a capital is its small
// letter, anything else its signed value (so characters above 127 come first).
static int64_t natural_order_value(const char **cursor)
{
    const char *s = *cursor;
    if (*s >= '0' && *s <= '9') {
        // Saturated so that a long digit run stays the largest rather than wrapping.
        const int64_t maximum_number = INT64_C(1) << 50;
        int64_t number = 0;
        while (*s >= '0' && *s <= '9') {
            if (number < maximum_number) number = number * 10 + (*s - '0');
            ++s;
        }
        *cursor = s;
        return (number < maximum_number ? number : maximum_number) + 256;
    }
    *cursor = s + 1;
    if (*s >= 'A' && *s <= 'Z') return *s - 'A' + 'a';
    return int8_t(*s);
}

int csstrcmp(const char *a, const char *b)
{
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;

    for (;;) {
        if (!*a) return *b ? -1 : 0;
        if (!*b) return 1;
        int64_t value_a = natural_order_value(&a);
        int64_t value_b = natural_order_value(&b);
        if (value_a < value_b) return -1;
        if (value_a > value_b) return 1;
    }
}

// ---------- bounded formatting

int vslprintf(char *buffer, size_t bufsize, const char *format, va_list arguments)
{
    vesk_assert(buffer);
    vesk_assert(format);
    if (!buffer || bufsize == 0) return 0;
    if (!format) {
        buffer[0] = 0;
        return 0;
    }

    int length = vsnprintf(buffer, bufsize, format, arguments);
    if (length < 0) {
        buffer[0] = 0;
        return 0;
    }
    return size_t(length) < bufsize ? length : int(bufsize - 1);
}

int slprintf(char *buffer, size_t bufsize, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = vslprintf(buffer, bufsize, format, arguments);
    va_end(arguments);
    return result;
}

bool format_takes_exactly_strings(const char *format, int32_t string_count)
{
    if (!format) return false;
    int32_t strings = 0;
    for (const char *c = format; *c; ++c) {
        if (*c != '%') continue;
        ++c;
        if (*c == '%') continue;
        if (*c != 's') return false;
        ++strings;
    }
    return strings == string_count;
}

bool format_takes_exactly(const char *format, const char *kinds)
{
    if (!format || !kinds) return false;
    const char *kind = kinds;
    for (const char *c = format; *c; ++c) {
        if (*c != '%') continue;
        ++c;
        if (*c == '%') continue;
        while (*c && strchr("-+ #0", *c)) ++c;
        // Two digits at most: a width or precision in the millions makes the C library allocate for it.
        auto skip_digits = [](const char *&at) {
            int digits = 0;
            while (*at >= '0' && *at <= '9') ++at, ++digits;
            return digits <= 2;
        };
        if (!skip_digits(c)) return false;
        if (*c == '.') {
            ++c;
            if (!skip_digits(c)) return false;
        }
        if (!*c) return false;
        bool matches = (*kind == 'd' && (*c == 'd' || *c == 'i')) || (*kind == 'f' && strchr("fFeEgG", *c))
            || (*kind == 's' && *c == 's');
        if (!matches) return false;
        ++kind;
    }
    return *kind == 0;
}

char *csprintf(char *buffer, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vslprintf(buffer, CSPRINTF_BUFFER_SIZE, format, arguments);
    va_end(arguments);
    return buffer;
}

char *sprintfcat(char *buffer, const char *format, ...)
{
    if (!buffer || !format) return buffer;
    char *end = buffer + strlen(buffer);
    va_list arguments;
    va_start(arguments, format);
    if (vsprintf(end, format, arguments) < 0) *end = 0;
    va_end(arguments);
    return buffer;
}

size_t strlcpy(char *dst, const char *src, size_t siz)
{
    if (!src) src = "";
    size_t length = strlen(src);
    if (dst && siz != 0) {
        size_t count = length < siz - 1 ? length : siz - 1;
        memmove(dst, src, count);
        dst[count] = 0;
    }
    return length;
}

// ---------- the heap sort

// In place, a word at a time, so the sort allocates nothing; fixed-size copies compile to plain moves.
static void swap_members(byte *a, byte *b, size_t size)
{
    for (; size >= sizeof(uint32_t); size -= sizeof(uint32_t), a += sizeof(uint32_t), b += sizeof(uint32_t)) {
        uint32_t wa, wb;
        memcpy(&wa, a, sizeof(wa));
        memcpy(&wb, b, sizeof(wb));
        memcpy(a, &wb, sizeof(wb));
        memcpy(b, &wa, sizeof(wa));
    }
    for (; size; --size, ++a, ++b) {
        byte t = *a;
        *a = *b;
        *b = t;
    }
}

void qsort_private(void *table_base, size_t num_members, size_t member_size, compare_members_proc compare_members)
{
    if (num_members < 2) return;

    // Positions count from 1, as the heap's child arithmetic wants.
    byte *base = static_cast<byte *>(table_base);
    auto member = [base, member_size](size_t position) { return base + (position - 1) * member_size; };

    size_t l = num_members / 2 + 1;
    size_t r = num_members;
    for (;;) {
        size_t i;
        if (l > 1) {
            i = --l;
        } else {
            swap_members(member(1), member(r), member_size);
            if (r == 2) return;
            i = 1;
            --r;
        }

        while (2 * i <= r) {
            size_t j = 2 * i;
            if (j < r && compare_members(member(j), member(j + 1)) < 0) ++j;
            if (compare_members(member(i), member(j)) >= 0) break;
            swap_members(member(i), member(j), member_size);
            i = j;
        }
    }
}

// ---------- the circular queue

// Each index is written by one side only: write_index by the (serialised) writers, read_index by the reader.
static inline int32_t load_acquire(const int32_t *index)
{
    return __atomic_load_n(index, __ATOMIC_ACQUIRE);
}
static inline int32_t load_own(const int32_t *index)
{
    return __atomic_load_n(index, __ATOMIC_RELAXED);
}
static inline void store_release(int32_t *index, int32_t value)
{
    __atomic_store_n(index, value, __ATOMIC_RELEASE);
}

static inline int32_t next_queue_index(const queue_data *queue, int32_t index)
{
    return index + 1 == queue->diameter ? 0 : index + 1;
}

bool queue_new(queue_data *queue, void *mem, int32_t element_size, int32_t diameter)
{
    vesk_assert(queue);
    if (!vassert_true(element_size > 0 && diameter > 0, "queue of %d elements of %d bytes", diameter, element_size)
            || !queue) {
        return false;
    }

    queue->read_index = 0;
    queue->write_index = 0;
    queue->element_size = element_size;
    queue->diameter = diameter;
    if (mem) {
        queue->user_mem = true;
        queue->buffer = static_cast<byte *>(mem);
    } else {
        queue->user_mem = false;
        queue->buffer = static_cast<byte *>(malloc(size_t(element_size) * size_t(diameter)));
        if (!queue->buffer) return false;
    }
    return true;
}

void *queue_write(queue_data *queue)
{
    int32_t write_index = load_own(&queue->write_index);
    if (next_queue_index(queue, write_index) == load_acquire(&queue->read_index)) return nullptr;
    return queue->buffer + size_t(write_index) * size_t(queue->element_size);
}

void queue_commit(queue_data *queue)
{
    int32_t next_index = next_queue_index(queue, load_own(&queue->write_index));
    // Committing without a reserved slot would overrun the unread elements.
    if (next_index == load_acquire(&queue->read_index)) {
        vpause("queue_commit on a full queue");
        return;
    }
    store_release(&queue->write_index, next_index);
}

void *queue_peek(queue_data *queue)
{
    int32_t read_index = load_own(&queue->read_index);
    if (read_index == load_acquire(&queue->write_index)) return nullptr;
    return queue->buffer + size_t(read_index) * size_t(queue->element_size);
}

void *queue_read(queue_data *queue)
{
    void *element = queue_peek(queue);
    if (element) store_release(&queue->read_index, next_queue_index(queue, load_own(&queue->read_index)));
    return element;
}

void queue_clear(queue_data *queue)
{
    store_release(&queue->read_index, 0);
    store_release(&queue->write_index, 0);
}

void queue_delete(queue_data *queue)
{
    if (!queue) return;
    if (!queue->user_mem) free(queue->buffer);
    memset(queue, 0, sizeof(*queue));
}

} // namespace vesk
