// shapes_bench.cpp: loading a collection against reading its bytes, the frame lookup against a plain index, and a
// 256-level lighting set against clearing its memory.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/collection_writer.h"
#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"
#include "shell/screen.h"
#include "sound/sound_manager.h"

namespace {

using namespace vesk;

// Measures the costs of a very large shape collection: loading it, finding the bitmap of a frame,
// and building shading tables for it. large_collection makes the content, collection_folder writes
// it to a temporary game folder and opens the tag and shape systems on it, and the benchmarks
// reach that fixture through folder(). Those that need the collection in memory call reload() and
// use the index it returns; the read baseline needs just the tag opened by the constructor.
constexpr tag LARGE_COLLECTION_TAG = make_tag("bnch");

// 16384 one-pixel bitmaps, an instance each, and 256 sequences of 8 frames of 8 views over them.
content_collection large_collection()
{
    content_collection collection;
    collection.colors.assign(256, {0x4000, 0x8000, 0xC000, 0});
    for (int32_t i = 0; i < MAXIMUM_BITMAPS_PER_COLLECTION; ++i) {
        collection.bitmaps.push_back({"", {1, 1, 0, 8, _8bit_encoding, {byte(i)}}});
        collection.instances.push_back({0, int16_t(i), {0, 0}, {1, 1}});
    }
    for (int32_t s = 0; s < MAXIMUM_SEQUENCES_PER_COLLECTION; ++s) {
        content_sequence sequence;
        sequence.number_of_views = 8;
        for (int32_t f = 0; f < 8; ++f) {
            content_sequence_frame frame;
            // Numbers the views through all the sequences, so each instance is used once: the
            // last, s = 255, f = 7, v = 7, gives 16320 + 56 + 7 = 16383, and the remainder changes
            // nothing.
            for (int32_t v = 0; v < 8; ++v) frame.view_instances.push_back(int16_t((s * 64 + f * 8 + v) % 16384));
            sequence.frames.push_back(frame);
        }
        collection.sequences.push_back(sequence);
    }
    return collection;
}

// A game folder holding the collection, with the tag system and the collections open on it for the whole run.
struct collection_folder : bench::exclusive_fixture {
    // Member initialisers run before the constructor's body, so these hold the screen's values
    // from before it switches to 32 bits; the destructor puts them back.
    int16_t saved_bit_depth = active_screen.bit_depth, saved_encoding = active_screen.encoding;
    std::string path;
    int32_t tag_index = NONE;
    int32_t size = 0;
    collection_folder()
    {
        char pattern[] = "/tmp/vesk_bench_shapes_XXXXXX";
        path = bench::enter_bench_folder(pattern);
        std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
        content_tag content = make_collection_tag(LARGE_COLLECTION_TAG, "large", large_collection());
        tags[size_t(content.foundation_tag_file_index)].push_back(content);
        write_foundation_files(tags);
        // The files must be on disk before the tag system opens the folder, or the tag would not
        // be found.
        tag_files_initialize();
        tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
        tag_index = tag_file_open(COLLECTION_GROUP_TAG, LARGE_COLLECTION_TAG);
        size = int32_t(content.data.size());
        // Set before the shapes are initialised and loaded, so that the shading tables are the
        // 32-bit ones whose size the memset baseline clears.
        active_screen.bit_depth = 32;
        active_screen.encoding = _32bit_encoding;
        initialize_shapes();
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        initialize_shapes_for_new_map(false);
    }
    ~collection_folder()
    {
        dispose_shapes_from_old_map();
        dispose_sound_manager_from_old_map();
        active_screen.bit_depth = saved_bit_depth;
        active_screen.encoding = saved_encoding;
        bench::remove_demo_folder(path);
    }
    // Disposes of the loaded collections first; otherwise the lookup by tag could find the
    // collection still in memory and read nothing. Use the returned index from then on, not one
    // from an earlier call.
    int16_t reload()
    {
        dispose_shapes_from_old_map();
        initialize_shapes_for_new_map(false);
        return try_definition_tag_to_index(&collection_definitions, LARGE_COLLECTION_TAG, true, false);
    }
};

collection_folder &folder()
{
    return bench::exclusive<collection_folder>();
}

void BM_collection_load(benchmark::State &state)
{
    collection_folder &f = folder();
    // The time includes disposing of the previous load.
    for (auto _ : state) benchmark::DoNotOptimize(f.reload());
}
BENCHMARK(BM_collection_load)->Unit(benchmark::kMillisecond);

void BM_collection_read_baseline(benchmark::State &state)
{
    collection_folder &f = folder();
    std::vector<byte> buffer(size_t(f.size));
    for (auto _ : state) {
        tag_file_read(f.tag_index, 0, f.size, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_collection_read_baseline)->Unit(benchmark::kMillisecond);
BENCHMARK_RATIO("BM_collection_load", "BM_collection_read_baseline");

void BM_get_sequence_bitmap_index(benchmark::State &state)
{
    int16_t index = folder().reload();
    int32_t frame = 0;
    for (auto _ : state) {
        // Takes another sequence on each call and comes round after 256, so the lookups do not
        // stay on one sequence's memory.
        benchmark::DoNotOptimize(get_sequence_bitmap_index(index, int16_t(frame & 255), NONE, frame));
        ++frame;
    }
}
BENCHMARK(BM_get_sequence_bitmap_index);

void BM_plain_index_baseline(benchmark::State &state)
{
    static std::vector<int16_t> table(256 * 64);
    for (size_t i = 0; i < table.size(); ++i) table[i] = int16_t(i % 16384);
    int32_t frame = 0;
    for (auto _ : state) {
        // Row by sequence, column by view: frame 70 reads entry 70 * 64 + 6 = 4486. As 64 divides
        // 256, the same 256 entries come round again.
        benchmark::DoNotOptimize(table[size_t((frame & 255) * 64 + frame % 64)]);
        ++frame;
    }
}
BENCHMARK(BM_plain_index_baseline);
BENCHMARK_RATIO("BM_get_sequence_bitmap_index", "BM_plain_index_baseline");

void BM_lighting_set_256_levels(benchmark::State &state)
{
    collection_folder &f = folder();
    int16_t index = f.reload();
    for (auto _ : state) {
        // The sets pile up in the collection from pass to pass, so a full one is loaded anew with
        // the clock stopped, and its index taken again.
        if (get_collection_shading_table_count(index) == MAXIMUM_SHADING_TABLES_PER_COLLECTION) {
            state.PauseTiming();
            index = f.reload();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(
            add_shading_table_to_collection_index(index, nullptr, _add_shading_table_for_lighting, 0, nullptr));
        // A second set with no replacement colours would be the default one again: give each its own.
        static const rgb_color replacements[8] = {};
        benchmark::DoNotOptimize(
            add_shading_table_to_collection_index(index, replacements, _add_shading_table_for_lighting, 0, nullptr));
    }
}
BENCHMARK(BM_lighting_set_256_levels)->Unit(benchmark::kMicrosecond);

void BM_memset_two_lighting_sets_baseline(benchmark::State &state)
{
    std::vector<byte> memory(SHADING_TABLES_SIZE32);
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            // One clearing for each of the two sets asked for per pass above.
            memset(memory.data(), i, memory.size());
            benchmark::DoNotOptimize(memory.data());
        }
    }
}
BENCHMARK(BM_memset_two_lighting_sets_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_RATIO("BM_lighting_set_256_levels", "BM_memset_two_lighting_sets_baseline");

} // namespace
