// render_maps.cpp: the terrain's colour and shadow maps: stains burned into them and the media coverage of each texel.

#include "render/render_maps.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "world/mesh.h"

namespace vesk {

namespace {

inline constexpr int32_t MAXIMUM_RECORDED_PERMANENT_OVERLAYS = 4096;

struct render_maps_globals {
    // One pointer per texel row into the region, each row ending with an entry of 8 times the mesh width.
    const uint16_t **media_coverage_row_addresses;
    int32_t media_coverage_row_count;
    int32_t mesh_texture_width;
    uint16_t *all_dry_region; // made here when the map has none
    // The landscape's tables, fetched when the map loads, for the terrain and its stains.
    const byte *volatile_color_map_shading_table;
    const byte *volatile_color_map_blend_table;
    permanent_overlay_data *overlays;
    int32_t overlay_count;
};

render_maps_globals render_maps;

uint16_t stored_word(const byte *stored, int32_t index)
{
    return uint16_t((uint16_t(stored[2 * index]) << 8) | stored[2 * index + 1]);
}

} // namespace

bool media_coverage_region_is_valid(const byte *stored, int32_t size, int32_t mesh_width, int32_t mesh_height)
{
    if (size == 0) return true;
    if (size < 0 || (size & 1)) return false;
    int32_t word_count = size / 2;
    int32_t texture_width = mesh_width * SUBMESH_CELL_TEXTURE_WIDTH;
    int32_t index = 0;
    for (int32_t row = 0; row < mesh_height * SUBMESH_CELL_TEXTURE_WIDTH; ++row) {
        int32_t last_x = -1;
        for (;;) {
            if (index >= word_count) return false;
            int32_t x = stored_word(stored, index++);
            if (x <= last_x || x > texture_width) return false;
            last_x = x;
            if (x == texture_width) break;
        }
    }
    return index == word_count;
}

void initialize_media_coverage_region(const uint16_t *region, int32_t size)
{
    int32_t width = mesh_globals.mesh_width * SUBMESH_CELL_TEXTURE_WIDTH;
    int32_t rows = mesh_globals.mesh_height * SUBMESH_CELL_TEXTURE_WIDTH;
    vesk_assert(!render_maps.media_coverage_row_addresses);
    dispose_media_coverage_region();
    render_maps.volatile_color_map_shading_table = get_color_map_shading_table();
    render_maps.volatile_color_map_blend_table = get_color_map_blend_table();
    if (size == 0) {
        int32_t bytes = rows * int32_t(sizeof(uint16_t));
        render_maps.all_dry_region = static_cast<uint16_t *>(malloc(size_t(bytes > 0 ? bytes : 1)));
        if (!render_maps.all_dry_region) {
            error_message(_error_out_of_memory, __FILE__, __LINE__,
                "couldn't allocate #%d bytes for media coverage region", bytes);
            return;
        }
        for (int32_t row = 0; row < rows; ++row) render_maps.all_dry_region[row] = uint16_t(width);
        region = render_maps.all_dry_region;
        size = bytes;
    }
    int32_t pointer_bytes = rows * int32_t(sizeof(uint16_t *));
    render_maps.media_coverage_row_addresses = static_cast<const uint16_t **>(
        malloc(size_t(pointer_bytes > 0 ? pointer_bytes : 1)));
    if (!render_maps.media_coverage_row_addresses) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for media coverage row addresses", pointer_bytes);
        return;
    }
    // The loader has checked the region; these checks only keep a bad one from being read past its end.
    int32_t word_count = size / 2, index = 0;
    for (int32_t row = 0; row < rows; ++row) {
        render_maps.media_coverage_row_addresses[row] = region + (index < word_count ? index : word_count - 1);
        int32_t last_x = -1;
        while (index < word_count) {
            int32_t x = region[index++];
            vassert(x > last_x && x <= width, "media region y==#%d @%p has x-coordinate #%d not in (#%d,#%d]",
                (int)row, static_cast<const void *>(region), (int)x, (int)last_x, (int)width);
            last_x = x;
            if (x >= width) break;
        }
    }
    vesk_assert(index * int32_t(sizeof(short)) == size);
    render_maps.media_coverage_row_count = rows;
    render_maps.mesh_texture_width = width;
    render_maps.overlay_count = 0;
}

void dispose_media_coverage_region()
{
    free(render_maps.media_coverage_row_addresses);
    free(render_maps.all_dry_region);
    free(render_maps.overlays);
    render_maps = {};
}

bool mesh_texture_pixel_is_media(int32_t x, int32_t y)
{
    vesk_assert(render_maps.media_coverage_row_addresses);
    if (!render_maps.media_coverage_row_addresses) return false;
    if (x < 0 || y < 0 || x >= render_maps.mesh_texture_width || y >= render_maps.media_coverage_row_count)
        return false;
    bool media = false;
    for (const uint16_t *entry = render_maps.media_coverage_row_addresses[y]; *entry < x; ++entry) media = !media;
    return media;
}

// Least version: the terrain rasteriser and the stain collections' sequences are not built yet, so a stain is only
// recorded, in order, for what draws it later (and for tests).
void rasterize_permanent_overlay(const permanent_overlay_data *overlay)
{
    vesk_assert(render_maps.volatile_color_map_blend_table);
    vesk_assert(render_maps.media_coverage_row_addresses);
    if (!render_maps.overlays) {
        render_maps.overlays = static_cast<permanent_overlay_data *>(
            malloc(MAXIMUM_RECORDED_PERMANENT_OVERLAYS * sizeof(permanent_overlay_data)));
        if (!render_maps.overlays) return;
    }
    if (render_maps.overlay_count < MAXIMUM_RECORDED_PERMANENT_OVERLAYS) {
        render_maps.overlays[render_maps.overlay_count++] = *overlay;
    }
}

int32_t get_permanent_overlay_count()
{
    return render_maps.overlay_count;
}

const permanent_overlay_data *get_permanent_overlay(int32_t index)
{
    return index >= 0 && index < render_maps.overlay_count ? &render_maps.overlays[index] : nullptr;
}

int16_t global_maps_mode = _maps_mode_volatile;

// Least version: the volatile maps are not refilled yet; a frame draws no terrain that would read them.
void update_maps(view_data *)
{
}

} // namespace vesk
