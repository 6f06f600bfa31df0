// sprites_bench.cpp: the software sprite rasteriser against the blitter's colour-key copy of the same 256 x 256
// bitmap, and 1024 x 768 frames of 0, 200 and 1,000 sprites against clearing the frame (the empty frame is only
// the clear, so it has no ratio).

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
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_rasterize.h"
#include "shell/screen.h"
#include "sound/sound_manager.h"

namespace {

using namespace vesk;

// Builds a temporary tag folder holding one collection with the same disc stored in two forms,
// then times drawing it into a 16-bit 555 bitmap in memory. The fixture writes and opens the
// files, loads the collection and allocates the bitmap; the benchmarks fetch that fixture before
// their timed loops, so set-up stays out of the figures. They all draw into the same bitmap, and
// only the frame benchmarks clear it.
constexpr tag SPRITE_COLLECTION_TAG = make_tag("bspr");

// A disc on a transparent ground, as run-length rows (bitmap 0) and as fixed rows with a colour key (bitmap 1).
content_collection sprite_collection()
{
    content_collection collection;
    // Multiplying by 257 spreads 0 to 255 over the full 16 bits: 255 * 257 = 65535. The first
    // component rises while the second falls.
    for (int i = 0; i < 256; ++i)
        collection.colors.push_back({uint16_t(i * 257), uint16_t(65535 - i * 257), 0x8000, 0});
    content_bitmap disc = {256, 256, 0, 8, _8bit_encoding, std::vector<byte>(256 * 256, 0)};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            int dx = x - 128, dy = y - 128;
            // The colour is never 0 inside the disc, so index 0 marks only the transparent ground.
            // At the centre, 1 + (128 + 128) % 255 gives 2.
            if (dx * dx + dy * dy < 127 * 127) disc.pixels[size_t(y * 256 + x)] = byte(1 + (x + y) % 255);
        }
    }
    // The order of these two calls fixes the bitmap indexes; the colour-key benchmark fetches the
    // second as bitmap 1.
    collection.bitmaps.push_back({"rle", disc, true});
    collection.bitmaps.push_back({"keyed", disc, false});
    return collection;
}

struct sprite_folder : bench::exclusive_fixture {
    // Member initialisers run before the constructor body, so these hold the screen's settings
    // from before it overwrites them.
    int16_t saved_bit_depth = active_screen.bit_depth, saved_encoding = active_screen.encoding;
    std::string path;
    int16_t collection = NONE;
    bitmap_data *screen = nullptr;
    sprite_folder()
    {
        char pattern[] = "/tmp/vesk_bench_sprites_XXXXXX";
        path = bench::enter_bench_folder(pattern);
        std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
        content_tag content = make_collection_tag(SPRITE_COLLECTION_TAG, "sprites", sprite_collection());
        tags[size_t(content.foundation_tag_file_index)].push_back(content);
        write_foundation_files(tags);
        tag_files_initialize();
        tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
        // Depth and encoding agree with the 555 bitmap allocated below and with the 555 rasteriser
        // that draws into it.
        active_screen.bit_depth = 16;
        active_screen.encoding = _16bit_555_encoding;
        initialize_shapes();
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        initialize_shapes_for_new_map(false);
        collection = try_definition_tag_to_index(&collection_definitions, SPRITE_COLLECTION_TAG, true, false);
        screen = new_bitmap(1024, 768, 0, _16bit_555_encoding, 0);
    }
    // The map's shapes go before its sounds, the reverse of their set-up, and the folder is
    // removed last.
    ~sprite_folder()
    {
        free(screen);
        dispose_shapes_from_old_map();
        dispose_sound_manager_from_old_map();
        active_screen.bit_depth = saved_bit_depth;
        active_screen.encoding = saved_encoding;
        bench::remove_demo_folder(path);
    }
    // One memset covers the frame because the rows are taken to lie back to back from row 0. The
    // 768 must stay equal to the height given to new_bitmap.
    void clear() const { std::memset(screen->row_addresses[0], 0, size_t(screen->bytes_per_row) * 768); }
    // The rectangle names the same disc whatever size is asked for; fields not set here stay zero.
    // A 256-wide sprite at x0 = 100 gets x1 = 356.
    render_rectangle sprite(int16_t x0, int16_t y0, int16_t width, int16_t height) const
    {
        render_rectangle rectangle = {};
        set_surface_kind(&rectangle.header, _surface_type_rectangle, _surface_subtype_object_rectangle);
        rectangle.x0 = x0;
        rectangle.y0 = y0;
        rectangle.x1 = int16_t(x0 + width);
        rectangle.y1 = int16_t(y0 + height);
        rectangle.clip_top = RECTANGLE_UNCLIPPED_TOP;
        rectangle.clip_bottom = RECTANGLE_UNCLIPPED_BOTTOM;
        rectangle.bitmap_identifier = make_bitmap_identifier(collection, 0, 0, 0);
        return rectangle;
    }
};

sprite_folder &folder()
{
    return bench::exclusive<sprite_folder>();
}

void BM_sprite_rasterizer_256(benchmark::State &state)
{
    sprite_folder &f = folder();
    for (auto _ : state) {
        // The rasteriser takes a non-const pointer, so every pass starts from a fresh rectangle.
        render_rectangle rectangle = f.sprite(100, 100, 256, 256);
        rasterize_rectangle_16bit_555(f.screen, &rectangle);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_sprite_rasterizer_256);

void BM_copy_bitmap_color_key_256(benchmark::State &state)
{
    sprite_folder &f = folder();
    // The bitmap and its shading table are looked up once, outside the loop, so that only the copy
    // is timed.
    bitmap_data *keyed = get_bitmap(f.collection, 1);
    const byte *colors = get_shading_table(f.collection, 0, 0);
    point2d at = {100, 100};
    for (auto _ : state) {
        copy_bitmap(f.screen, &at, keyed, nullptr, colors, 0, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copy_bitmap_color_key_256);
BENCHMARK_RATIO("BM_sprite_rasterizer_256", "BM_copy_bitmap_color_key_256");

void BM_frame_of_sprites(benchmark::State &state)
{
    sprite_folder &f = folder();
    int32_t count = int32_t(state.range(0));
    for (auto _ : state) {
        f.clear();
        for (int32_t i = 0; i < count; ++i) {
            // x runs from -20 to 979 and y from -20 to 719, so 32 x 48 sprites cross only the left
            // and top edges: 979 + 32 = 1011 and 719 + 48 = 767. Sprite 0 starts at (-20, -20) and
            // sprite 11 at (47, 651).
            render_rectangle rectangle = f.sprite(int16_t((i * 97) % 1000 - 20), int16_t((i * 61) % 740 - 20), 32, 48);
            rasterize_rectangle_16bit_555(f.screen, &rectangle);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frame_of_sprites)->Arg(0)->Arg(200)->Arg(1000);

void BM_frame_memset(benchmark::State &state)
{
    sprite_folder &f = folder();
    for (auto _ : state) {
        f.clear();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frame_memset);
// The "/200" suffix is the name the library gives the run registered with Arg(200), so the two
// must change together.
BENCHMARK_RATIO("BM_frame_of_sprites/200", "BM_frame_memset");
BENCHMARK_RATIO("BM_frame_of_sprites/1000", "BM_frame_memset");

} // namespace
