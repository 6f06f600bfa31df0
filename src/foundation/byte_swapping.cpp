// byte_swapping.cpp: converting records, copies of records and runs of 16- and 32-bit values with code tables.

#include "foundation/byte_swapping.h"

#include <climits>
#include <cstring>

#include "foundation/errors.h"

namespace vesk {

// Tables belong to the program and are checked when compiled, so the interpreter trusts their end codes.
static constexpr int32_t UNBOUNDED_CODE_LIMIT = INT32_MAX;

// Above this count byte_swap_memory cannot describe the run with one 16-bit repeat count.
static constexpr int32_t MAXIMUM_BYTE_SWAP_TABLE_COUNT = 32767;

namespace byte_swap_detail {

// The name is only for the message and may be null, as it is when a table is merely measured; it
// then prints as a question mark.
void report_bad_start(const char *name, const byte_swap_code *codes, byte_swap_code code)
{
    vassert(codes[0]==_begin_bs_array, "%s bs data @%p.#0 has bad start #%d", name ? name : "?",
        static_cast<const void *>(codes), (int)code);
}

void report_bad_count(const char *name, const byte_swap_code *codes, byte_swap_code count)
{
    int32_t array_size = count;
    vassert(array_size>=0, "%s bs data @%p.#1 has invalid array size #%d", name ? name : "?",
        static_cast<const void *>(codes), (int)count);
}

void report_bad_code(const byte_swap_code *codes, int32_t position, byte_swap_code code)
{
    vhalt("bs @%p.#%d has invalid code #%d", static_cast<const void *>(codes), (int)position, (int)code);
}

void report_table_overrun(const char *name, const byte_swap_code *codes)
{
    vhalt("%s bs data @%p has no end", name ? name : "?", static_cast<const void *>(codes));
}

} // namespace byte_swap_detail

// Walks the table afresh for each record, converting in place. Records start data_size bytes apart
// whatever the table covers, so bytes between the table's end and the next record stay as they
// are. A count of zero or less converts nothing.
void byte_swap_data_interpreted(const char *name, void *data, int32_t data_size, int32_t data_count,
    const byte_swap_code *codes)
{
    vesk_assert(codes);
    if (!data || !codes) return;

    byte *record = static_cast<byte *>(data);
    for (int32_t i = 0; i < data_count; ++i, record += data_size) {
        byte_swap_array(name, record, codes, UNBOUNDED_CODE_LIMIT);
    }
}

void byte_swap_data(const char *name, void *data, int32_t data_size, int32_t data_count, const byte_swap_plan &plan,
    const byte_swap_code *codes)
{
    // The codes and name matter only on this path; a valid plan already holds every field's offset
    // and width.
    if (!plan.valid) {
        byte_swap_data_interpreted(name, data, data_size, data_count, codes);
        return;
    }
    if (!data) return;
    byte *record = static_cast<byte *>(data);
    for (int32_t i = 0; i < data_count; ++i, record += data_size) run_byte_swap_plan(plan, record);
}

// The table is compiled once per call, so an array of records walks it once.
void byte_swap_data(const char *name, void *data, int32_t data_size, int32_t data_count, const byte_swap_code *codes)
{
    vesk_assert(codes);
    if (!data || !codes) return;
    // For one record a plan would save nothing, since compiling it walks the table just as
    // converting does.
    if (data_count == 1) {
        byte_swap_array(name, static_cast<byte *>(data), codes, UNBOUNDED_CODE_LIMIT);
        return;
    }
    // Compiling reports no errors. An unsound table yields an invalid plan, and the interpreter
    // that then takes over reports the fault.
    byte_swap_plan plan = compile_byte_swap_plan(codes, UNBOUNDED_CODE_LIMIT);
    byte_swap_data(name, data, data_size, data_count, plan, codes);
}

void byte_swap_move(const char *name, void *destination, const void *source, int32_t data_size, int32_t data_count,
    const byte_swap_code *codes)
{
    vesk_assert(destination && source);
    vesk_assert(codes);
    if (!destination || !source || !codes || data_size <= 0 || data_count <= 0) return;

    // The copy comes first and the conversion runs on the destination, so the source keeps its
    // order unless the two overlap, which memmove allows. The sizes are widened before multiplying
    // so the product is not limited to 32 bits.
    memmove(destination, source, size_t(data_size) * size_t(data_count));
    byte_swap_data(name, destination, data_size, data_count, codes);
}

// The count is in values, not bytes, and the memory need not be aligned.
void byte_swap_memory(const char *name, void *memory, int32_t count, byte_swap_code code)
{
    vesk_assert(memory);
    vesk_assert(count>=0);
    vesk_assert(code==_2byte || code==_4byte);
    if (!memory || count <= 0) return;

    // A count of 32768 would become -32768 in a 16-bit code, which a table walk rejects as a
    // negative repeat count.
    if (count <= MAXIMUM_BYTE_SWAP_TABLE_COUNT) {
        // Three 16-bit values give the table -100, 3, -2, -101. That is the shape byte_swap_array
        // recognises as a single run, so it converts 6 bytes in one loop.
        byte_swap_code codes[] = {_begin_bs_array, byte_swap_code(count), code, _end_bs_array};
        byte_swap_array(name, static_cast<byte *>(memory), codes, 4);
        return;
    }

    // Past a table's reach only the two field kinds have a meaning.
    if (code != _2byte && code != _4byte) {
        halt();
        return;
    }
    byte *values = static_cast<byte *>(memory);
    if (code == _2byte) {
        byte_swap_detail::swap_run16(values, count);
    } else {
        byte_swap_detail::swap_run32(values, count);
    }
}

// With null data the interpreter adds up sizes and touches no memory. For the codes -100, 2, 4,
// -2, -101 each pass covers 4 bytes left alone and one 2-byte field, so two passes give 12.
int32_t get_byte_swap_struct_size(const byte_swap_code *codes)
{
    vesk_assert(codes);
    if (!codes) return 0;
    return byte_swap_array(nullptr, nullptr, codes, UNBOUNDED_CODE_LIMIT).size;
}

} // namespace vesk
