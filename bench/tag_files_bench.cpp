// tag_files_bench.cpp: opening the tag files cold and warm, group look-ups, and the full shadow update.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/content_writer.h"
#include "foundation/tag_files.h"
#include "foundation/tag_files_internal.h"
#include "foundation/tag_groups.h"

namespace {

using namespace vesk;

// A game folder of its own for each layout, made once and kept for the run; the folder is left when it goes.
class game_folder {
public:
    explicit game_folder(const std::string &label)
    {
        std::string pattern = "/tmp/vesk_bench_" + label + "_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        path_ = mkdtemp(name.data()) ? name.data() : "/tmp";
        enter();
        mkdir("tags", 0755);
        mkdir("plugins", 0755);
        mkdir("local", 0755);
    }
    ~game_folder()
    {
        tag_files_close();
        if (!bench::start_folder().empty() && chdir(bench::start_folder().c_str()) != 0) std::perror("chdir");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    void enter() const
    {
        if (chdir(path_.c_str()) != 0) std::perror(path_.c_str());
    }

private:
    std::string path_;
};

content_tag numbered_tag(tag group_tag, uint32_t number)
{
    char name[32];
    snprintf(name, sizeof(name), "tag %u", number);
    return make_content_tag(group_tag, make_tag("t000") + number, name, {byte(number), byte(number >> 8)});
}

// The foundation files, and plugin_count plugins of one tag each.
void write_folder_contents(int plugin_count, const std::vector<std::vector<content_tag>> &foundation_tags = {})
{
    write_foundation_files(foundation_tags);
    for (int i = 0; i < plugin_count; ++i) {
        content_monolithic_file plugin = {};
        plugin.type = _tag_file_type_plugin;
        plugin.tags.push_back(numbered_tag(TEXT_GROUP_TAG, uint32_t(i)));
        char name[32];
        snprintf(name, sizeof(name), "plugin %04d", i);
        file_reference file = content_file_reference("plugins", name);
        write_content_monolithic_file(&file, plugin);
    }
}

game_folder &folder_with_plugins(int plugin_count)
{
    static std::unordered_map<int, std::unique_ptr<game_folder>> folders; // removed when the run ends
    std::unique_ptr<game_folder> &folder = folders[plugin_count];
    if (!folder) {
        folder = std::make_unique<game_folder>("open" + std::to_string(plugin_count));
        write_folder_contents(plugin_count);
        tag_files_initialize();
    }
    folder->enter();
    return *folder;
}

void BM_tag_files_open_cold(benchmark::State &state)
{
    folder_with_plugins(int(state.range(0)));
    for (auto _ : state) {
        tag_files_close();
        benchmark::DoNotOptimize(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
    }
    tag_files_close();
}
BENCHMARK(BM_tag_files_open_cold)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_tag_files_open_warm(benchmark::State &state)
{
    folder_with_plugins(int(state.range(0)));
    tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
    for (auto _ : state) benchmark::DoNotOptimize(tag_files_open(false, nullptr, 0, NONE, 0));
    tag_files_close();
}
BENCHMARK(BM_tag_files_open_warm)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);


constexpr uint32_t LOOKUP_GROUP_SIZE = 5000;

// One group of 5,000 tags in the first foundation file, opened once.
void open_lookup_folder()
{
    static std::unique_ptr<game_folder> folder; // removed when the run ends
    if (!folder) {
        folder = std::make_unique<game_folder>("lookup");
        std::vector<content_tag> tags;
        for (uint32_t i = 0; i < LOOKUP_GROUP_SIZE; ++i) tags.push_back(numbered_tag(STRING_LIST_GROUP_TAG, i));
        write_folder_contents(0, {tags});
        tag_files_initialize();
    }
    folder->enter();
    tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
}

// Looks up the group's tags in a fixed scattered order with the look-up given.
void look_up_group_tags(benchmark::State &state, int32_t (*look_up)(tag, tag))
{
    open_lookup_folder();
    uint32_t number = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(look_up(STRING_LIST_GROUP_TAG, make_tag("t000") + number));
        number = (number + 7919) % LOOKUP_GROUP_SIZE;
    }
    tag_files_close();
}

void BM_tag_file_open_lookup(benchmark::State &state)
{
    look_up_group_tags(state, tag_file_open);
}
BENCHMARK(BM_tag_file_open_lookup);

// The plain form: the walk of the group's list that the index replaces.
void BM_tag_file_open_by_scanning(benchmark::State &state)
{
    look_up_group_tags(state, tag_file_open_by_scanning);
}
BENCHMARK(BM_tag_file_open_by_scanning);

void BM_unordered_map_lookup_baseline(benchmark::State &state)
{
    std::unordered_map<uint64_t, int32_t> index;
    for (uint32_t i = 0; i < LOOKUP_GROUP_SIZE; ++i) {
        index[(uint64_t(STRING_LIST_GROUP_TAG) << 32) | (make_tag("t000") + i)] = int32_t(i);
    }
    uint32_t number = 0;
    for (auto _ : state) {
        auto found = index.find((uint64_t(STRING_LIST_GROUP_TAG) << 32) | (make_tag("t000") + number));
        benchmark::DoNotOptimize(found);
        number = (number + 7919) % LOOKUP_GROUP_SIZE;
    }
}
BENCHMARK(BM_unordered_map_lookup_baseline);

BENCHMARK_RATIO("BM_tag_file_open_lookup", "BM_unordered_map_lookup_baseline");
BENCHMARK_RATIO("BM_tag_file_open_by_scanning", "BM_unordered_map_lookup_baseline");

// 32,000 headers: the limit of the registry, spread over two foundation files (at most 31,999 tags a file).
void BM_update_shadows_for_all_tags(benchmark::State &state)
{
    static std::unique_ptr<game_folder> folder; // removed when the run ends
    if (!folder) {
        folder = std::make_unique<game_folder>("shadows");
        std::vector<std::vector<content_tag>> tags(2);
        for (uint32_t i = 0; i < 32000; ++i) tags[i % 2].push_back(numbered_tag(STRING_LIST_GROUP_TAG, i / 2));
        write_folder_contents(0, tags);
        tag_files_initialize();
    }
    folder->enter();
    tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
    for (auto _ : state) update_shadows_for_all_tags();
    tag_files_close();
}
BENCHMARK(BM_update_shadows_for_all_tags)->Unit(benchmark::kMillisecond);

} // namespace
