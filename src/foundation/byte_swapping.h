// byte_swapping.h: byte-swap code tables: one interpreter converts any stored or sent record between host and big-endian order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/cseries.h"

namespace vesk {

// A table is one array: _begin_bs_array, a repeat count, body codes, _end_bs_array; bodies may nest arrays.
using byte_swap_code = int16_t;
enum : byte_swap_code {
    _byte = 1,              // any n > 0: n bytes left as they are
    _2byte = -2,            // one 16-bit field
    _4byte = -4,            // one 32-bit field
    _begin_bs_array = -100, // followed by the array's repeat count
    _end_bs_array = -101,
};

struct byte_swap_definition {
    const char *name;
    int32_t size;
    const byte_swap_code *codes;
    tag signature; // 0 in every definition
};

// What walking one array found: the bytes it covers, the codes it spans (begin to end inclusive), and whether the
// table was sound all the way.
struct byte_swap_walk {
    int32_t size;
    int32_t code_count;
    bool valid;
};

namespace byte_swap_detail {
void report_bad_start(const char *name, const byte_swap_code *codes, byte_swap_code code);
void report_bad_count(const char *name, const byte_swap_code *codes, byte_swap_code count);
void report_bad_code(const byte_swap_code *codes, int32_t position, byte_swap_code code);
void report_table_overrun(const char *name, const byte_swap_code *codes);

inline void swap_field(byte *field, int32_t width)
{
    if (width == 2) {
        uint16_t value;
        __builtin_memcpy(&value, field, 2);
        value = __builtin_bswap16(value);
        __builtin_memcpy(field, &value, 2);
    } else {
        uint32_t value;
        __builtin_memcpy(&value, field, 4);
        value = __builtin_bswap32(value);
        __builtin_memcpy(field, &value, 4);
    }
}
} // namespace byte_swap_detail

// The interpreter. With data null it only measures, which is how tables are checked at compile time.
// code_limit is how many codes may be read from codes on; a table that runs past it is unsound, never overread.
constexpr byte_swap_walk byte_swap_array(const char *name, byte *data, const byte_swap_code *codes, int32_t code_limit)
{
    bool reporting = !std::is_constant_evaluated(); // not const: a const initialiser would always be constant-evaluated
    if (code_limit < 3) {
        if (reporting) byte_swap_detail::report_table_overrun(name, codes);
        return {0, code_limit, false};
    }
    bool valid = true;
    if (codes[0] != _begin_bs_array) {
        if (reporting) byte_swap_detail::report_bad_start(name, codes, codes[0]);
        valid = false;
    }
    int32_t array_size = codes[1];
    if (array_size < 0) {
        if (reporting) byte_swap_detail::report_bad_count(name, codes, codes[1]);
        valid = false;
    }

    // A run of one kind of field (pixel rows, packet words) is the common long array: convert it in one loop.
    if (valid && array_size > 0 && code_limit >= 4 && (codes[2] == _2byte || codes[2] == _4byte)
        && codes[3] == _end_bs_array) {
        int32_t width = -codes[2];
        for (int32_t i = 0; data && i < array_size; ++i) byte_swap_detail::swap_field(data + i * width, width);
        return {array_size * width, 4, true};
    }

    int32_t position = 0;
    int32_t code_index = 2;
    // An empty array still has to be walked once to find where it ends.
    int32_t passes = array_size > 0 ? array_size : 1;
    byte *walked_data = array_size > 0 ? data : nullptr; // positions count from the array's start
    for (int32_t pass = 0; pass < passes; ++pass) {
        code_index = 2;
        for (;;) {
            if (code_index >= code_limit) {
                if (reporting) byte_swap_detail::report_table_overrun(name, codes);
                return {position, code_index, false};
            }
            byte_swap_code code = codes[code_index];
            if (code > 0) {
                position += code;
                code_index += 1;
            } else if (code == _2byte || code == _4byte) {
                if (walked_data) byte_swap_detail::swap_field(walked_data + position, -code);
                position += -code;
                code_index += 1;
            } else if (code == _begin_bs_array) {
                byte_swap_walk inner = byte_swap_array(name, walked_data ? walked_data + position : nullptr,
                    codes + code_index, code_limit - code_index);
                position += inner.size;
                code_index += inner.code_count;
                if (!inner.valid) return {position, code_index, false};
            } else if (code == _end_bs_array) {
                code_index += 1;
                break;
            } else {
                if (reporting) byte_swap_detail::report_bad_code(codes, code_index, code);
                return {position, code_index, false};
            }
        }
    }
    if (array_size < 1) position = 0;
    return {position, code_index, valid};
}

// For static_assert next to each record: the table is sound, spans exactly its codes and measures the record.
template <size_t N>
constexpr bool byte_swap_codes_measure(const byte_swap_code (&codes)[N], size_t size)
{
    byte_swap_walk walk = byte_swap_array(nullptr, nullptr, codes, int32_t(N));
    return walk.valid && size_t(walk.code_count) == N && size_t(walk.size) == size;
}

void byte_swap_data(const char *name, void *data, int32_t data_size, int32_t data_count, const byte_swap_code *codes);
void byte_swap_move(const char *name, void *destination, const void *source, int32_t data_size, int32_t data_count,
    const byte_swap_code *codes);
void byte_swap_memory(const char *name, void *memory, int32_t count, byte_swap_code code);
int32_t get_byte_swap_struct_size(const byte_swap_code *codes);

} // namespace vesk
