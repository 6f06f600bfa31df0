// byte_swapping_bench.cpp: the code-table interpreter against plain copies and hand-written byte reversal.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "foundation/byte_swapping.h"
#include "foundation/datum_arrays.h"
#include "foundation/tag_file_records.h"
#include "graphics/shape_file.h"
#include "world/markers.h"
#include "world/mesh.h"

namespace {

// The 64-byte datum table control record: a name, then a typical mix of 16- and 32-bit fields.
constexpr int32_t RECORD_COUNT = 4096;

// 4,096 datum table control records converted by one call of the conversion given.
template <typename Conversion> void convert_datum_headers(benchmark::State &state, Conversion convert)
{
    // Name, record size and code table all come from one definition, so they cannot disagree with
    // each other.
    const vesk::byte_swap_definition &definition = vesk::datum_globals_header_definition;
    // Every byte is 0x5A, so reversing a field gives the same value back. The records therefore
    // look the same to each iteration, although they are converted in place.
    std::vector<vesk::byte> records(size_t(definition.size) * RECORD_COUNT, 0x5A);
    for (auto _ : state) {
        convert(definition.name, records.data(), definition.size, RECORD_COUNT, definition.codes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(records.size()));
}

void BM_byte_swap_data(benchmark::State &state)
{
    // Passes on the same arguments in the same order as the interpreted run below, so the two
    // benchmarks differ only in the routine called.
    convert_datum_headers(state,
        [](const char *name, void *data, int32_t size, int32_t count, const vesk::byte_swap_code *codes) {
            vesk::byte_swap_data(name, data, size, count, codes);
        });
}
BENCHMARK(BM_byte_swap_data);

// The plain form: the interpreter walks the table for every record.
void BM_byte_swap_data_interpreted(benchmark::State &state)
{
    convert_datum_headers(state, vesk::byte_swap_data_interpreted);
}
BENCHMARK(BM_byte_swap_data_interpreted);

// Tag headers, as a monolithic file's header block is read: with the plan made when compiled.
void BM_byte_swap_tag_headers(benchmark::State &state)
{
    std::vector<vesk::tag_header> headers(RECORD_COUNT);
    for (auto _ : state) {
        // The code table is a template argument here, not a pointer passed at run time; that is
        // what lets the plan exist at compile time.
        vesk::byte_swap_records<vesk::tag_header_byte_swapping_codes>(headers.data(), int32_t(sizeof(vesk::tag_header)),
            RECORD_COUNT);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_byte_swap_tag_headers);

// Converts the same record type as BM_byte_swap_data, but with the codes fixed as a template
// argument. Comparing the two shows what looking up the codes at run time costs.
void BM_byte_swap_datum_headers_unrolled(benchmark::State &state)
{
    std::vector<vesk::datum_globals_header> headers(RECORD_COUNT);
    for (auto _ : state) {
        vesk::byte_swap_records<vesk::datum_globals_header_codes>(headers.data(),
            int32_t(sizeof(vesk::datum_globals_header)), RECORD_COUNT);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_byte_swap_datum_headers_unrolled);

// The counterpart of BM_byte_swap_tag_headers: same records and same codes, with the table handed
// over as an ordinary argument and read while converting.
void BM_byte_swap_tag_headers_interpreted(benchmark::State &state)
{
    std::vector<vesk::tag_header> headers(RECORD_COUNT);
    for (auto _ : state) {
        vesk::byte_swap_data_interpreted("tag header", headers.data(), int32_t(sizeof(vesk::tag_header)), RECORD_COUNT,
            vesk::tag_header_byte_swapping_codes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_byte_swap_tag_headers_interpreted);

// Copies RECORD_COUNT datum headers. The tag header ratios below divide by this figure too, so
// changing the record type here moves them as well.
void BM_memcpy_records_baseline(benchmark::State &state)
{
    std::vector<vesk::byte> source(sizeof(vesk::datum_globals_header) * RECORD_COUNT, 0x5A);
    std::vector<vesk::byte> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_memcpy_records_baseline);

// Up to 32,767 values go through a table; beyond that a direct loop.
void BM_byte_swap_memory(benchmark::State &state)
{
    // The value alternates between 0x01020304 and 0x04030201 from one iteration to the next, as
    // each swap undoes the one before. The baseline starts from the same value.
    std::vector<uint32_t> values(size_t(state.range(0)), 0x01020304u);
    for (auto _ : state) {
        // The length is given in values, not bytes; _4byte supplies the width.
        vesk::byte_swap_memory("values", values.data(), int32_t(values.size()), vesk::_4byte);
        benchmark::ClobberMemory();
    }
}
// The two sizes fall on either side of the 32,767 limit, so both ways through the routine are
// timed.
BENCHMARK(BM_byte_swap_memory)->Arg(16384)->Arg(65536);

void BM_bswap32_loop_baseline(benchmark::State &state)
{
    std::vector<uint32_t> values(size_t(state.range(0)), 0x01020304u);
    for (auto _ : state) {
        for (uint32_t &value : values) value = __builtin_bswap32(value);
        benchmark::ClobberMemory();
    }
}
// The arguments must equal those of BM_byte_swap_memory, because the benchmark library appends
// them to the name and the ratios pair "/16384" with "/16384".
BENCHMARK(BM_bswap32_loop_baseline)->Arg(16384)->Arg(65536);

// The bulk loaders' records, as many as a large map or collection holds, by their compiled plans against a copy of
// the same bytes.
template <const auto &codes, typename record> void bulk_byte_swap(benchmark::State &state)
{
    // The benchmark's argument is a count of records, turned into bytes by the record's own size.
    std::vector<vesk::byte> records(sizeof(record) * size_t(state.range(0)));
    // Bytes step by 13 modulo 256 (0, 13, 26, and 4 at i = 20), so neighbouring bytes differ and a
    // swap really changes the fields, unlike a constant fill.
    for (size_t i = 0; i < records.size(); ++i) records[i] = vesk::byte(i * 13);
    for (auto _ : state) {
        // As codes is a reference template parameter, each table gets an instantiation of its own.
        vesk::byte_swap_records<codes>(records.data(), int32_t(sizeof(record)), int32_t(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(records.size()));
}

// Copies as many bytes as bulk_byte_swap converts for the same record and argument, so their times
// divide directly.
template <typename record> void bulk_memcpy(benchmark::State &state)
{
    std::vector<vesk::byte> source(sizeof(record) * size_t(state.range(0)), 0x5A);
    std::vector<vesk::byte> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

// Registers a swap, a copy of equal size and the ratio between them. The name must be a string
// literal, since it is joined to its neighbours, and the count a plain number: #count turns the
// argument into text unexpanded, so 512 gives "/512", matching the registered name, while a named
// constant would give its own name and match nothing. The closing semicolon comes from the use.
#define VESK_BULK_BYTE_SWAP(name, codes, record, count)                                        \
    BENCHMARK_TEMPLATE(bulk_byte_swap, codes, record)->Name("BM_bulk_swap_" name)->Arg(count); \
    BENCHMARK_TEMPLATE(bulk_memcpy, record)->Name("BM_bulk_memcpy_" name)->Arg(count);         \
    BENCHMARK_RATIO("BM_bulk_swap_" name "/" #count, "BM_bulk_memcpy_" name "/" #count)

// A 128 x 128 map's cells, its markers and palette; a large collection's tables.
VESK_BULK_BYTE_SWAP("mesh_cells", vesk::mesh_cell_bs_data, vesk::mesh_cell, 16384);
// Codes and record are separate arguments, and the record size comes from the struct alone, so
// each use has to pair a table with the struct it describes.
VESK_BULK_BYTE_SWAP("saved_connectors", vesk::saved_connector_bs_data, vesk::saved_connector_data, 512);
VESK_BULK_BYTE_SWAP("markers", vesk::marker_data_bs_data, vesk::marker_data, 2048);
VESK_BULK_BYTE_SWAP("marker_palette", vesk::marker_palette_data_bs_data, vesk::marker_palette_entry, 512);
VESK_BULK_BYTE_SWAP("hue_changes", vesk::hue_change_bs_data, vesk::hue_change, 256);
VESK_BULK_BYTE_SWAP("sequence_references", vesk::sequence_reference_bs_data, vesk::sequence_reference, 256);
VESK_BULK_BYTE_SWAP("bitmap_instances", vesk::bitmap_instance_data_bs_data, vesk::bitmap_instance_data, 2048);
VESK_BULK_BYTE_SWAP("bitmap_references", vesk::bitmap_reference_bs_data, vesk::bitmap_reference, 256);
VESK_BULK_BYTE_SWAP("shadow_maps", vesk::shadow_map_data_bs_data, vesk::shadow_map_data, 256);
VESK_BULK_BYTE_SWAP("sequence_frames", vesk::sequence_frame_data_bs_data, vesk::sequence_frame_data, 2048);

// These five share one baseline, so their ratios can be compared with each other as well.
BENCHMARK_RATIO("BM_byte_swap_data", "BM_memcpy_records_baseline");
BENCHMARK_RATIO("BM_byte_swap_data_interpreted", "BM_memcpy_records_baseline");
BENCHMARK_RATIO("BM_byte_swap_tag_headers", "BM_memcpy_records_baseline");
BENCHMARK_RATIO("BM_byte_swap_datum_headers_unrolled", "BM_memcpy_records_baseline");
BENCHMARK_RATIO("BM_byte_swap_tag_headers_interpreted", "BM_memcpy_records_baseline");
BENCHMARK_RATIO("BM_byte_swap_memory/16384", "BM_bswap32_loop_baseline/16384");
BENCHMARK_RATIO("BM_byte_swap_memory/65536", "BM_bswap32_loop_baseline/65536");

} // namespace
