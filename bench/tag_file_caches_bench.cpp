// tag_file_caches_bench.cpp: the start-up rescan of "tags" and "plugins" over 1,000 known files, with the known-file
// store and without it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "foundation/monolithic_files.h"
#include "foundation/tag_file_caches.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"

namespace vesk {
namespace {

constexpr int KNOWN_FILE_COUNT = 1000;

bool read_bench_tag_data(void *user_data, int32_t, int32_t offset, int32_t size, void *buffer)
{
    memcpy(buffer, static_cast<const char *>(user_data) + offset, size_t(size));
    return true;
}

// One small monolithic file of one tag; the benchmarks link no content tools, so the engine's writer makes it.
void write_bench_file(const char *folder, const std::string &name, int16_t type)
{
    file_reference file;
    file_reference_create(&file, _file_reference_application_relative);
    file_reference_add_directory(&file, folder);
    file_reference_set_name(&file, name.c_str());
    tag_file_header header = {};
    header.type = type;
    tag_header text = {};
    strlcpy(text.name, "text", sizeof(text.name));
    text.group_tag = TEXT_GROUP_TAG;
    text.subgroup_tag = make_tag("text");
    text.size = int32_t(name.size());
    write_monolithic_file(&file, &header, nullptr, 0, &text, 1, read_bench_tag_data, const_cast<char *>(name.c_str()));
}

// A folder of the five foundation files and plugins up to the count, made once and kept as the working folder.
struct known_file_folder {
    std::string path;
    known_file_folder()
    {
        char pattern[] = "/tmp/vesk_bench_XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
        std::filesystem::current_path(path);
        std::filesystem::create_directories("tags");
        std::filesystem::create_directories("plugins");
        for (int16_t i = 0; i < NUMBER_OF_FOUNDATION_TAG_FILES; ++i) {
            write_bench_file("tags", get_tag_file_string(int16_t(FIRST_FOUNDATION_TAG_FILENAME + i)),
                _tag_file_type_foundation);
        }
        for (int i = NUMBER_OF_FOUNDATION_TAG_FILES; i < KNOWN_FILE_COUNT; ++i) {
            write_bench_file("plugins", "plugin " + std::to_string(i), _tag_file_type_plugin);
        }
    }
    ~known_file_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const known_file_folder &folder()
{
    static const known_file_folder made;
    return made;
}

void rescan(benchmark::State &state, bool keep_store)
{
    folder();
    static cached_monolithic_file *list[MAXIMUM_CACHED_MONOLITHIC_FILES];
    int16_t count = 0;
    refresh_monolithic_file_cache(list, &count, MAXIMUM_CACHED_MONOLITHIC_FILES);
    for (auto _ : state) {
        // A new run: nothing in memory, and the store file there or not.
        dispose_monolithic_file_cache();
        if (!keep_store) std::filesystem::remove("tags/plugin cache");
        refresh_monolithic_file_cache(list, &count, MAXIMUM_CACHED_MONOLITHIC_FILES);
        benchmark::DoNotOptimize(count);
    }
    if (count != KNOWN_FILE_COUNT) state.SkipWithError("not every file is known");
}

void BM_rescan_with_known_file_store(benchmark::State &state)
{
    rescan(state, true);
}
BENCHMARK(BM_rescan_with_known_file_store)->Unit(benchmark::kMillisecond);

void BM_rescan_without_known_file_store(benchmark::State &state)
{
    rescan(state, false);
}
BENCHMARK(BM_rescan_without_known_file_store)->Unit(benchmark::kMillisecond);


} // namespace
} // namespace vesk
