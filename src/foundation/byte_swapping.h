// byte_swapping.h: byte-swap code tables: one interpreter converts any stored or sent record between host and big-endian order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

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

// One field of a width of 2 or 4, reversed where it lies (which need not be aligned).
template <typename T> inline void swap_one(byte *field)
{
    T value;
    __builtin_memcpy(&value, field, sizeof(T));
    if constexpr (sizeof(T) == 2) {
        value = __builtin_bswap16(value);
    } else {
        value = __builtin_bswap32(value);
    }
    __builtin_memcpy(field, &value, sizeof(T));
}

inline void swap_field(byte *field, int32_t width)
{
    if (width == 2) {
        swap_one<uint16_t>(field);
    } else {
        swap_one<uint32_t>(field);
    }
}

// Runs of one width, one loop each: the compiler turns them into vector code.
inline void swap_run16(byte *fields, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) swap_one<uint16_t>(fields + 2 * i);
}

inline void swap_run32(byte *fields, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) swap_one<uint32_t>(fields + 4 * i);
}
} // namespace byte_swap_detail

namespace byte_swap_detail {
// The one walk of a table, for the interpreter and the plan compiler alike: field(position, width) is called for
// every field a pass converts, the position counted from where base says, and may refuse (false) to stop the walk
// as unsound. converting is false for the walk that only finds an empty array's end. code_limit is how many codes
// may be read; a table that runs past it is unsound, never overread.
template <typename Field> constexpr byte_swap_walk walk_array(const char *name, const byte_swap_code *codes,
    int32_t code_limit, int32_t base, bool converting, bool reporting, Field &field)
{
    if (code_limit < 3) {
        if (reporting) report_table_overrun(name, codes);
        return {0, code_limit, false};
    }
    bool valid = true;
    if (codes[0] != _begin_bs_array) {
        if (reporting) report_bad_start(name, codes, codes[0]);
        valid = false;
    }
    int32_t array_size = codes[1];
    if (array_size < 0) {
        if (reporting) report_bad_count(name, codes, codes[1]);
        valid = false;
    }

    int32_t position = 0;
    int32_t code_index = 2;
    // An empty array still has to be walked once to find where it ends.
    int32_t passes = array_size > 0 ? array_size : 1;
    bool converting_here = converting && array_size > 0;
    for (int32_t pass = 0; pass < passes; ++pass) {
        code_index = 2;
        for (;;) {
            if (code_index >= code_limit) {
                if (reporting) report_table_overrun(name, codes);
                return {position, code_index, false};
            }
            byte_swap_code code = codes[code_index];
            if (code > 0) {
                position += code;
                code_index += 1;
            } else if (code == _2byte || code == _4byte) {
                if (converting_here && !field(base + position, int32_t(-code))) return {position, code_index, false};
                position += -code;
                code_index += 1;
            } else if (code == _begin_bs_array) {
                byte_swap_walk inner = walk_array(name, codes + code_index, code_limit - code_index, base + position,
                    converting_here, reporting, field);
                position += inner.size;
                code_index += inner.code_count;
                if (!inner.valid) return {position, code_index, false};
            } else if (code == _end_bs_array) {
                code_index += 1;
                break;
            } else {
                if (reporting) report_bad_code(codes, code_index, code);
                return {position, code_index, false};
            }
        }
    }
    if (array_size < 1) position = 0;
    return {position, code_index, valid};
}
} // namespace byte_swap_detail

// The interpreter. With data null it only measures, which is how tables are checked at compile time.
constexpr byte_swap_walk byte_swap_array(const char *name, byte *data, const byte_swap_code *codes, int32_t code_limit)
{
    bool reporting = !std::is_constant_evaluated(); // not const: a const initialiser would always be constant-evaluated
    // A run of one kind of field (pixel rows, packet words) is the common long array: convert it in one loop.
    if (code_limit >= 4 && codes[0] == _begin_bs_array && codes[1] > 0 && (codes[2] == _2byte || codes[2] == _4byte)
        && codes[3] == _end_bs_array) {
        int32_t width = -codes[2];
        if (data && width == 2) byte_swap_detail::swap_run16(data, codes[1]);
        if (data && width == 4) byte_swap_detail::swap_run32(data, codes[1]);
        return {codes[1] * width, 4, true};
    }
    auto swap = [data](int32_t position, int32_t width) {
        byte_swap_detail::swap_field(data + position, width);
        return true;
    };
    return byte_swap_detail::walk_array(name, codes, code_limit, 0, data != nullptr, reporting, swap);
}

// For static_assert next to each record: the table is sound, spans exactly its codes and measures the record.
template <size_t N> constexpr bool byte_swap_codes_measure(const byte_swap_code (&codes)[N], size_t size)
{
    byte_swap_walk walk = byte_swap_array(nullptr, nullptr, codes, int32_t(N));
    return walk.valid && size_t(walk.code_count) == N && size_t(walk.size) == size;
}

// A table compiled into what it does to one record: runs of equal-width fields, in record order, adjacent fields
// of one width merged. Converting with a plan gives exactly the interpreter's bytes; a table that is unsound or
// needs more runs than a plan holds compiles to an invalid plan, and the interpreter converts with it instead.
struct byte_swap_run {
    int32_t offset;
    int32_t width; // 2 or 4
    int32_t count;
};

inline constexpr int32_t MAXIMUM_BYTE_SWAP_PLAN_RUNS = 48;

struct byte_swap_plan {
    bool valid;
    int32_t size; // the bytes the table covers
    int32_t run_count;
    byte_swap_run runs[MAXIMUM_BYTE_SWAP_PLAN_RUNS];
};

constexpr byte_swap_plan compile_byte_swap_plan(const byte_swap_code *codes, int32_t code_limit)
{
    byte_swap_plan plan{};
    auto add_field = [&plan](int32_t offset, int32_t width) {
        byte_swap_run *last = plan.run_count ? &plan.runs[plan.run_count - 1] : nullptr;
        if (last && last->width == width && last->offset + last->width * last->count == offset) {
            last->count += 1;
        } else if (plan.run_count < MAXIMUM_BYTE_SWAP_PLAN_RUNS) {
            plan.runs[plan.run_count++] = {offset, width, 1};
        } else {
            return false; // too many runs: the interpreter does it
        }
        return true;
    };
    byte_swap_walk walk = byte_swap_detail::walk_array(nullptr, codes, code_limit, 0, true, false, add_field);
    plan.valid = walk.valid;
    plan.size = walk.size;
    return plan;
}

// The plan of a table the program defines, made when compiled: byte_swap_plan_of<tag_header_byte_swapping_codes>.
template <const auto &codes>
inline constexpr byte_swap_plan byte_swap_plan_of = compile_byte_swap_plan(codes, int32_t(std::size(codes)));

// One record by a valid plan.
inline void run_byte_swap_plan(const byte_swap_plan &plan, byte *record)
{
    for (int32_t i = 0; i < plan.run_count; ++i) {
        const byte_swap_run &run = plan.runs[i];
        if (run.width == 4) {
            byte_swap_detail::swap_run32(record + run.offset, run.count);
        } else {
            byte_swap_detail::swap_run16(record + run.offset, run.count);
        }
    }
}

namespace byte_swap_detail {
template <const byte_swap_plan &plan, size_t... run>
inline void run_unrolled_plan(byte *record, std::index_sequence<run...>)
{
    auto one_run = [record](const byte_swap_run &r) {
        for (int32_t i = 0; i < r.count; ++i) swap_field(record + r.offset + i * r.width, r.width);
    };
    (one_run(plan.runs[run]), ...);
}

// A plan spread over the smallest block of whole records that is a whole number of 16-byte vectors, byte by byte:
// 0 left alone, 2 or 4 the width of the field it belongs to. Such a block is converted a vector at a time; a plan
// with a field across two vectors has no block.
inline constexpr int32_t BYTE_SWAP_VECTOR = 16;
inline constexpr int32_t MAXIMUM_BYTE_SWAP_BLOCK = 256;

struct byte_swap_block {
    bool valid;
    int32_t size;
    int32_t record_count;
    byte field_width[MAXIMUM_BYTE_SWAP_BLOCK];
};

constexpr byte_swap_block compile_byte_swap_block(const byte_swap_plan &plan)
{
    byte_swap_block block{};
    if (!plan.valid || plan.size <= 0) return block;
    int32_t a = plan.size, b = BYTE_SWAP_VECTOR;
    while (b) {
        int32_t rest = a % b;
        a = b;
        b = rest;
    }
    int32_t size = plan.size / a * BYTE_SWAP_VECTOR;
    if (size > MAXIMUM_BYTE_SWAP_BLOCK) return block;
    for (int32_t record = 0; record < size / plan.size; ++record) {
        for (int32_t i = 0; i < plan.run_count; ++i) {
            const byte_swap_run &run = plan.runs[i];
            for (int32_t field = 0; field < run.count; ++field) {
                int32_t offset = record * plan.size + run.offset + field * run.width;
                if (offset % BYTE_SWAP_VECTOR + run.width > BYTE_SWAP_VECTOR) return block;
                for (int32_t k = 0; k < run.width; ++k) block.field_width[offset + k] = byte(run.width);
            }
        }
    }
    block.valid = true;
    block.size = size;
    block.record_count = size / plan.size;
    return block;
}

template <const auto &codes>
inline constexpr byte_swap_block byte_swap_block_of = compile_byte_swap_block(byte_swap_plan_of<codes>);

// Whether one vector of a block holds any field to convert; one without is left alone.
template <const byte_swap_block &block, int32_t vector> inline constexpr bool vector_converts = [] {
    for (int32_t k = 0; k < BYTE_SWAP_VECTOR; ++k) {
        if (block.field_width[vector * BYTE_SWAP_VECTOR + k]) return true;
    }
    return false;
}();

#if defined(__SSE2__)
// With byte shuffles (every x86-64 processor of the last fifteen years has them, and the program asks before it
// uses them) a vector is one shuffle: each byte taken from where the field's reversal puts it.
template <const byte_swap_block &block, int32_t vector> constexpr auto vector_shuffle_bytes()
{
    struct {
        alignas(BYTE_SWAP_VECTOR) byte bytes[BYTE_SWAP_VECTOR];
    } shuffle{};
    for (int32_t k = 0; k < BYTE_SWAP_VECTOR;) {
        int32_t width = block.field_width[vector * BYTE_SWAP_VECTOR + k];
        if (width == 0) {
            shuffle.bytes[k] = byte(k);
            k += 1;
            continue;
        }
        for (int32_t j = 0; j < width; ++j) shuffle.bytes[k + j] = byte(k + width - 1 - j);
        k += width;
    }
    return shuffle;
}

template <const byte_swap_block &block, int32_t vector>
inline constexpr auto vector_shuffle = vector_shuffle_bytes<block, vector>();

template <const byte_swap_block &block, int32_t vector>
__attribute__((target("ssse3"))) inline void shuffle_block_vector(byte *at)
{
    if constexpr (vector_converts<block, vector>) {
        byte *p = at + vector * BYTE_SWAP_VECTOR;
        __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i order = _mm_load_si128(reinterpret_cast<const __m128i *>(vector_shuffle<block, vector>.bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_shuffle_epi8(value, order));
    }
}

template <const byte_swap_block &block, int32_t... vector> __attribute__((target("ssse3"))) void
shuffle_blocks(byte *at, int32_t block_count, std::integer_sequence<int32_t, vector...>)
{
    for (int32_t i = 0; i < block_count; ++i, at += block.size) (shuffle_block_vector<block, vector>(at), ...);
}

inline bool byte_shuffles_available()
{
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}
#endif
} // namespace byte_swap_detail

// Records loaded in bulk, by the plan of a table the program defines: the runs are known when compiled, so the
// conversion is straight-line code, whole blocks of records one shuffle a vector where the processor has them. Identical
// bytes to byte_swap_data with the same table.
template <const auto &codes> inline void byte_swap_records(void *data, int32_t data_size, int32_t data_count)
{
    constexpr const byte_swap_plan &plan = byte_swap_plan_of<codes>;
    static_assert(plan.valid, "a table converted in bulk must compile to a plan");
    if (!data || data_count <= 0) return;
    byte *record = static_cast<byte *>(data);
    int32_t i = 0;
#if defined(__SSE2__)
    constexpr const byte_swap_detail::byte_swap_block &block = byte_swap_detail::byte_swap_block_of<codes>;
    if constexpr (block.valid) {
        if (data_size == plan.size && byte_swap_detail::byte_shuffles_available()) {
            int32_t blocks = data_count / block.record_count;
            byte_swap_detail::shuffle_blocks<block>(record, blocks,
                std::make_integer_sequence<int32_t, block.size / byte_swap_detail::BYTE_SWAP_VECTOR>());
            i = blocks * block.record_count;
            record += int64_t(blocks) * block.size;
        }
    }
#endif
    for (; i < data_count; ++i, record += data_size) {
        byte_swap_detail::run_unrolled_plan<plan>(record, std::make_index_sequence<size_t(plan.run_count)>());
    }
}

void byte_swap_data(const char *name, void *data, int32_t data_size, int32_t data_count, const byte_swap_code *codes);
// The same with a table's compiled plan; the codes convert the records when the plan is invalid.
void byte_swap_data(const char *name, void *data, int32_t data_size, int32_t data_count, const byte_swap_plan &plan,
    const byte_swap_code *codes);
// The plain form: the interpreter walks the table for every record. The reference the plans are tested against.
void byte_swap_data_interpreted(const char *name, void *data, int32_t data_size, int32_t data_count,
    const byte_swap_code *codes);
void byte_swap_move(const char *name, void *destination, const void *source, int32_t data_size, int32_t data_count,
    const byte_swap_code *codes);
void byte_swap_memory(const char *name, void *memory, int32_t count, byte_swap_code code);
int32_t get_byte_swap_struct_size(const byte_swap_code *codes);

} // namespace vesk
