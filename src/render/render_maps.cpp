// render_maps.cpp: the terrain's colour and shadow maps: stains burned into them, the media coverage of each texel,
// the volatile maps the software terrain is drawn from and the shadows and lights printed into them.
//
// The permanent maps belong to the map: a 256 x 256 colour map and shadow map per submesh, held by the landscape
// collection. Stains change them for the rest of the map. The volatile maps are a copy of the cells around the view,
// taken again only on a new tick or a moved view, into which the frame's shadows and lights are printed; a frame
// without either shows the previous frame's shadows. The media coverage region is map data: the mesh loader has
// refused a malformed one before it gets here, so the walks below only keep a bad one from being read past its end.

#include "render/render_maps.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "graphics/shapes.h"
#include "render/mesh_tiles.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/random.h"

namespace vesk {

namespace {

// State kept between frames. initialize_media_coverage_region fills the coverage table, which the
// media test and the stains walk; update_maps keeps the tick and the volatile maps' origin.
// dispose_media_coverage_region resets everything here except volatile_maps and last_tick_count.
struct render_maps_globals {
    // One pointer per texel row into the region, each row ending with an entry of 8 times the mesh width.
    const uint16_t **media_coverage_row_addresses;
    // Stays 0 until the whole table is built, so lookups refuse all rows after a failed
    // allocation.
    int32_t media_coverage_row_count;
    int32_t mesh_texture_width;
    // Owned here, unlike a region passed in. The row addresses may point into it, so both are
    // freed together.
    uint16_t *all_dry_region; // made here when the map has none
    volatile_maps_data volatile_maps;
    // While false, the next update counts as a new tick whatever last_tick_count holds.
    bool ticked_before;
    int32_t last_tick_count;
    int32_t permanent_overlay_count; // stains asked for since the map started
};

render_maps_globals render_maps;

// Stored words have their high byte first: bytes 1, 0 read as 256. index counts words, not bytes.
uint16_t stored_word(const byte *stored, int32_t index)
{
    return uint16_t((uint16_t(stored[2 * index]) << 8) | stored[2 * index + 1]);
}

} // namespace

// Read by update_maps on each call: the tiles mode fills the tile cache, and any other value takes
// the volatile maps.
int16_t global_maps_mode = _maps_mode_volatile;

// Hands out the live structure, not a copy; its x0 and y0 are the mesh cell that the map's first
// texel stands for.
volatile_maps_data *get_volatile_maps()
{
    return &render_maps.volatile_maps;
}

// ---- media coverage

bool media_coverage_region_is_valid(const byte *stored, int32_t size, int32_t mesh_width, int32_t mesh_height)
{
    // An empty region is valid: initialize_media_coverage_region makes one without media in its
    // place.
    if (size == 0) return true;
    if (size < 0 || (size & 1)) return false;
    int32_t word_count = size / 2;
    int32_t texture_width = mesh_width * SUBMESH_CELL_TEXTURE_WIDTH;
    int32_t index = 0;
    for (int32_t row = 0; row < mesh_height * SUBMESH_CELL_TEXTURE_WIDTH; ++row) {
        // Starting at -1 lets a row begin with 0, which puts its first texels under media. After
        // that the entries must rise strictly.
        int32_t last_x = -1;
        for (;;) {
            if (index >= word_count) return false;
            int32_t x = stored_word(stored, index++);
            if (x <= last_x || x > texture_width) return false;
            last_x = x;
            // The entry equal to the width closes the row. On a mesh 2048 texels wide, 100, 200,
            // 2048 is a full row with one stretch of media, and a dry row is just 2048.
            if (x == texture_width) break;
        }
    }
    // Words left over after the last row make the region invalid, just as running out early does.
    return index == word_count;
}

// Indexes the region by texel row, so that a lookup need not walk the rows before it. A region
// passed in is not copied and must outlive the table. Here the entries are native 16-bit words, no
// longer the stored bytes.
void initialize_media_coverage_region(const uint16_t *region, int32_t size)
{
    int32_t width = mesh_globals.mesh_width * SUBMESH_CELL_TEXTURE_WIDTH;
    int32_t rows = mesh_globals.mesh_height * SUBMESH_CELL_TEXTURE_WIDTH;
    vesk_assert(!render_maps.media_coverage_row_addresses);
    // Has to come before the two table assignments below, because disposing also clears those
    // pointers.
    dispose_media_coverage_region();
    volatile_color_map_shading_table = get_color_map_shading_table();
    volatile_color_map_blend_table = get_color_map_blend_table();
    if (size == 0) {
        int32_t bytes = rows * int32_t(sizeof(uint16_t));
        // At least one byte is requested because malloc may return null for zero, which would look
        // like running out of memory.
        render_maps.all_dry_region = static_cast<uint16_t *>(malloc(size_t(bytes > 0 ? bytes : 1)));
        if (!render_maps.all_dry_region) {
            error_message(_error_out_of_memory, __FILE__, __LINE__,
                "couldn't allocate #%d bytes for media coverage region", bytes);
            return;
        }
        // One entry per row, equal to the width, never switches to media, so the walks need no
        // special case for a dry map.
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
    int32_t word_count = size / 2, index = 0;
    for (int32_t row = 0; row < rows; ++row) {
        // When the words have run out, the remaining rows point at the last word instead of past
        // the end.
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
    // Set last: until here the count and width are 0 from the dispose above, and a failed
    // allocation leaves them so.
    render_maps.media_coverage_row_count = rows;
    render_maps.mesh_texture_width = width;
}

// May be called before anything was initialised or twice in a row, since free accepts null.
// Clearing ticked_before makes the next update_maps take fresh copies even if the new map shows
// the same tick.
void dispose_media_coverage_region()
{
    free(render_maps.media_coverage_row_addresses);
    free(render_maps.all_dry_region);
    render_maps.media_coverage_row_addresses = nullptr;
    render_maps.all_dry_region = nullptr;
    render_maps.media_coverage_row_count = 0;
    render_maps.mesh_texture_width = 0;
    render_maps.permanent_overlay_count = 0;
    volatile_color_map_shading_table = nullptr;
    volatile_color_map_blend_table = nullptr;
    render_maps.ticked_before = false;
}

bool mesh_texture_pixel_is_media(int32_t x, int32_t y)
{
    vesk_assert(render_maps.media_coverage_row_addresses);
    if (!render_maps.media_coverage_row_addresses) return false;
    if (x < 0 || y < 0 || x >= render_maps.mesh_texture_width || y >= render_maps.media_coverage_row_count)
        return false;
    bool media = false;
    // Crossing an entry switches between dry and media. With entries 10, 20 and the width, x 15
    // has passed one and is media, x 25 has passed two and is dry. Entries strictly left of x
    // count; the closing one stops the walk because x is below the width.
    for (const uint16_t *entry = render_maps.media_coverage_row_addresses[y]; *entry < x; ++entry) media = !media;
    return media;
}

// ---- the volatile maps

void copy_cells_to_volatile_maps(int32_t y, int32_t x0, int32_t x1, int32_t origin_x, int32_t origin_y)
{
    // Copies cells x0 up to but not including x1 of mesh row y into the volatile maps, whose
    // top-left cell is (origin_x, origin_y). Without both maps there is nothing to fill.
    if (!volatile_color_map || !volatile_shadow_map) return;
    int32_t dy = y - origin_y;
    // Rows outside the mesh or the volatile window are dropped, and the columns are cut to both
    // below, so a region larger than the window is copied in part.
    if (dy < 0 || dy >= VOLATILE_TEXTURE_CELL_WIDTH || y < 0 || y >= mesh_globals.mesh_height) return;
    if (x0 < 0) x0 = 0;
    if (x1 > mesh_globals.mesh_width) x1 = mesh_globals.mesh_width;
    if (x0 < origin_x) x0 = origin_x;
    if (x1 > origin_x + VOLATILE_TEXTURE_CELL_WIDTH) x1 = origin_x + VOLATILE_TEXTURE_CELL_WIDTH;
    int32_t texel_y = (y & (SUBMESH_WIDTH - 1)) * SUBMESH_CELL_TEXTURE_WIDTH;
    // The permanent maps are stored per submesh, so the span is cut at their boundaries. With
    // submeshes 32 cells wide, cells 37 to 70 are copied as 37 to 64 and then 64 to 70.
    for (int32_t x = x0; x < x1;) {
        // A piece stays inside one submesh.
        int32_t piece_end = (x | (SUBMESH_WIDTH - 1)) + 1;
        if (piece_end > x1) piece_end = x1;
        int32_t dx = piece_end - x;
        int32_t destination_x = (x - origin_x) * SUBMESH_CELL_TEXTURE_WIDTH;
        vesk_assert(VOLATILE_MAP_WIDTH - dx * SUBMESH_CELL_TEXTURE_WIDTH >= 0);
        // Submeshes are numbered row by row from the mesh's first corner.
        int16_t submesh = int16_t((x >> SUBMESH_WIDTH_BITS) + mesh_globals.submesh_width * (y >> SUBMESH_WIDTH_BITS));
        const byte *colors = get_submesh_color_map_base_address(submesh, false);
        const byte *shadows = get_submesh_shadow_map_base_address(submesh, false);
        int32_t texel_x = (x & (SUBMESH_WIDTH - 1)) * SUBMESH_CELL_TEXTURE_WIDTH;
        size_t bytes = size_t(dx * SUBMESH_CELL_TEXTURE_WIDTH);
        for (int32_t row = 0; row < SUBMESH_CELL_TEXTURE_WIDTH; ++row) {
            int32_t source = (texel_y + row) * SUBMESH_TEXTURE_WIDTH + texel_x;
            int32_t destination = (dy * SUBMESH_CELL_TEXTURE_WIDTH + row) * VOLATILE_MAP_WIDTH + destination_x;
            // Where a submesh has no map, the texels are zeroed so that cells copied for an
            // earlier view do not remain.
            if (colors) memcpy(volatile_color_map + destination, colors + source, bytes);
            else memset(volatile_color_map + destination, 0, bytes);
            if (shadows) memcpy(volatile_shadow_map + destination, shadows + source, bytes);
            else memset(volatile_shadow_map + destination, 0, bytes);
        }
        x = piece_end;
    }
}

// ---- overlays

void rasterize_volatile_shadow_map_overlay(byte *destination, int16_t destination_width, int16_t mode,
    fixed_fraction density, const byte *pixels, int16_t bytes_per_row, int16_t width, int16_t height, world_distance x0,
    world_distance y0)
{
    // Prints one overlay into a square map. x0 and y0 are relative to the map's corner and carry a
    // fraction of a texel: fx and fy are the shares that fall in the texel where a source texel
    // starts, and the rest spills into the next column and row.
    const int32_t size = destination_width;
    int32_t fx = PIXEL_ONE - (x0 & PIXEL_ONE), fy = PIXEL_ONE - (y0 & PIXEL_ONE);
    int32_t px = x0 >> FRACTIONAL_PIXEL_BITS, py = y0 >> FRACTIONAL_PIXEL_BITS;
    // An overlay that is empty or wholly outside ends here, so the ranges below are never empty.
    if (width <= 0 || height <= 0 || px >= size || py >= size || px + width <= 0 || py + height <= 0) return;

    // Overlay columns and rows that fall outside the map.
    int32_t first_column = px < 0 ? -px : 0, last_column = px + width > size ? size - px : width;
    // With size 256, an overlay 10 rows high at py -3 draws its rows 3 to 9, and at py 250 its
    // rows 0 to 5. Columns are cut in the same way.
    int32_t first_row = py < 0 ? -py : 0, last_row = py + height > size ? size - py : height;

    switch (mode) {
    case _overlay_animated_shadow_map:
        // The darker value wins, so overlapping shadows do not add up and printing the same one
        // twice changes nothing. density and the fractional position are not used in this mode.
        for (int32_t j = first_row; j < last_row; ++j) {
            const byte *source = pixels + int64_t(j) * bytes_per_row;
            byte *row = destination + int64_t(py + j) * size + px;
            for (int32_t i = first_column; i < last_column; ++i) {
                if (source[i] < row[i]) row[i] = source[i];
            }
        }
        return;
    case _overlay_shadow_map:
    case _overlay_light_map: break;
    // An unknown mode draws nothing.
    default: return;
    }

    // Refused rather than written past: the carries of a wider map do not fit the row buffer.
    if (!vesk_assert_true(MAXIMUM_OVERLAY_DESTINATION_WIDTH >= destination_width)) return;
    // Columns left of the map and rows above it are skipped: the carries start at the first ones drawn.
    int32_t y_remainders[MAXIMUM_OVERLAY_DESTINATION_WIDTH] = {};
    // Spreads a source texel over up to four map texels without a second pass. x_remainder carries
    // its right-hand share to the next column, and y_remainders holds, per drawn column, the lower
    // share for the next row. Shares that would fall past the last column or row are not drawn.
    for (int32_t j = first_row; j < last_row; ++j) {
        const byte *source = pixels + int64_t(j) * bytes_per_row;
        byte *row = destination + int64_t(py + j) * size + px;
        int32_t x_remainder = 0;
        for (int32_t i = first_column; i < last_column; ++i) {
            // density is a 16.16 factor: a source value of 200 at 0x8000 becomes 100.
            int32_t v = (int32_t(source[i]) * int32_t(density)) >> 16;
            int32_t s = x_remainder + fx * v;
            x_remainder = (PIXEL_ONE - fx) * v;
            int32_t t = fy * s;
            int32_t &y_remainder = y_remainders[i - first_column];
            int32_t out = (y_remainder + t) >> 12;
            // Replaces the share from the row above, so it has to come after out has been computed
            // from the old value.
            y_remainder = (PIXEL_ONE - fy) * s;
            int32_t d = row[i];
            if (mode == _overlay_shadow_map) {
                // The test stands after both carries are updated; skipping any earlier would leave
                // old shares in them for later texels.
                if (v == 0) continue;
                // Shadows scale what is there. Were the maximum 255, an out of 55 over a texel of
                // 128 would give 200 * 128 >> 8 = 100.
                int32_t shaded = ((MAXIMUM_SHADOW_MAP_INTENSITY - out) * d) >> 8;
                if (shaded < MINIMUM_SHADOW_MAP_INTENSITY) shaded = MINIMUM_SHADOW_MAP_INTENSITY;
                // Written only when darker, since the minimum applied above could otherwise
                // brighten a texel that was already below it.
                if (shaded < d) row[i] = byte(shaded);
            } else {
                // Lights add to the texel and stop at the maximum, so the sum cannot wrap round in
                // a byte.
                int32_t lit = d + out;
                row[i] = byte(lit > MAXIMUM_SHADOW_MAP_INTENSITY ? MAXIMUM_SHADOW_MAP_INTENSITY : lit);
            }
        }
    }
}

// Prints a linked list of overlays in list order; a null list draws nothing. Overlay positions are
// in world units, so the map's own corner is subtracted from them.
void rasterize_shadow_map_overlays(byte *destination, int16_t destination_width, world_distance destination_x0,
    world_distance destination_y0, const render_map_overlay *first_overlay)
{
    for (const render_map_overlay *overlay = first_overlay; overlay; overlay = overlay->next_map_overlay) {
        rasterize_volatile_shadow_map_overlay(destination, destination_width, overlay->mode, overlay->density,
            overlay->pixels, overlay->bytes_per_row, overlay->width, overlay->height, overlay->x0 - destination_x0,
            overlay->y0 - destination_y0);
    }
}

// ---- stains

namespace {

// A plain 8-bit bitmap whose rows can be read directly.
bool plain_8bit_bitmap(const bitmap_data *bitmap)
{
    // Null gives false, so callers can pass on a failed lookup. The first row's address and a
    // stride of at least the width are what bitmap_row relies on.
    return bitmap && bitmap->logical_bit_depth == _8bit && !(bitmap->flags & _1bit_transparency_encoded_flag)
        && bitmap->width > 0 && bitmap->height > 0 && bitmap->bytes_per_row >= bitmap->width
        && bitmap->row_addresses[0];
}

// Works from the first row's address and the stride; the later row addresses are not consulted.
const byte *bitmap_row(const bitmap_data *bitmap, int32_t y)
{
    return bitmap->row_addresses[0] + int64_t(y) * bitmap->bytes_per_row;
}

// One record serves all the submeshes a stain touches, so its mirroring matches across their
// seams. Both bitmaps must have the same size, since a single pair of coordinates reads them.
struct stain_drawing {
    const bitmap_data *colors;
    const bitmap_data *shadows;
    bool mirror_horizontal, mirror_vertical;
    int32_t left, top; // the stain's top-left texel in the mesh
    const byte *blend_table;
};

// The part of the stain over one submesh, texel rows walked from the left while the media coverage is tracked.
void burn_stain_into_submesh(const stain_drawing &stain, int32_t submesh_x, int32_t submesh_y, byte *color_map,
    byte *shadow_map)
{
    // All positions here are mesh texels. The rectangle drawn is the overlap of the stain and this
    // submesh, and the loops do nothing when it is empty.
    int32_t base_x = submesh_x * SUBMESH_TEXTURE_WIDTH, base_y = submesh_y * SUBMESH_TEXTURE_WIDTH;
    int32_t x0 = stain.left > base_x ? stain.left : base_x;
    int32_t y0 = stain.top > base_y ? stain.top : base_y;
    int32_t x1 = stain.left + stain.colors->width, y1 = stain.top + stain.colors->height;
    if (x1 > base_x + SUBMESH_TEXTURE_WIDTH) x1 = base_x + SUBMESH_TEXTURE_WIDTH;
    if (y1 > base_y + SUBMESH_TEXTURE_WIDTH) y1 = base_y + SUBMESH_TEXTURE_WIDTH;
    for (int32_t y = y0; y < y1; ++y) {
        int32_t sy = y - stain.top;
        // In a stain 10 rows high, row 0 reads row 9.
        if (stain.mirror_vertical) sy = stain.colors->height - 1 - sy;
        const byte *color_row = bitmap_row(stain.colors, sy);
        const byte *shadow_row = bitmap_row(stain.shadows, sy);
        // Moved back by base_x so that the mesh column x indexes the submesh's row directly; x
        // stays between x0 and x1, inside the submesh.
        byte *colors = color_map + (y - base_y) * SUBMESH_TEXTURE_WIDTH - base_x;
        byte *shadows = shadow_map + (y - base_y) * SUBMESH_TEXTURE_WIDTH - base_x;
        // Under media after an odd number of the row's entries at or left of the texel.
        const uint16_t *entry = render_maps.media_coverage_row_addresses && y < render_maps.media_coverage_row_count
            ? render_maps.media_coverage_row_addresses[y]
            : nullptr;
        bool media = false;
        for (int32_t x = x0; x < x1; ++x) {
            if (entry) {
                // The walk carries on from texel to texel instead of starting again; at x0 it
                // first passes the entries to the left of the submesh. It does not step over the
                // row's closing entry, behind which the next row begins.
                while (*entry <= x && *entry < render_maps.mesh_texture_width) {
                    media = !media;
                    ++entry;
                }
            }
            // Texels under media keep both their colour and their shadow.
            if (media) continue;
            int32_t sx = x - stain.left;
            if (stain.mirror_horizontal) sx = stain.colors->width - 1 - sx;
            shadows[x] = byte(((MAXIMUM_SHADOW_MAP_INTENSITY - shadow_row[sx]) * shadows[x]) >> 8);
            byte c = color_row[sx];
            // Colour 0 leaves the ground colour alone, though the shadow has been applied. The
            // table has 256 entries per ground colour: stain colour 3 over ground colour 2 reads
            // entry 3 + 512 = 515.
            if (c != 0) colors[x] = stain.blend_table[c + 256 * colors[x]];
        }
    }
}

} // namespace

// Counts requests, including those that drew nothing, because the count is raised before any
// check.
int32_t get_permanent_overlay_count()
{
    return render_maps.permanent_overlay_count;
}

// Burns a stain into the permanent maps, from which later volatile copies take it. The blend table
// and the coverage rows come from initialize_media_coverage_region, so that must have run first. A
// stain whose data does not fit together is dropped without a change to the maps.
void rasterize_permanent_overlay(const permanent_overlay_data *overlay)
{
    ++render_maps.permanent_overlay_count;
    int16_t collection = overlay->collection_index;
    sequence_data *sequence = get_sequence(collection, overlay->sequence_index);
    vesk_assert(volatile_color_map_blend_table);
    vesk_assert(render_maps.media_coverage_row_addresses);
    if (!sequence || !volatile_color_map_blend_table || !mesh_globals.header) return;
    // Both counts are divisors below.
    if (sequence->number_of_views <= 0 || sequence->frames_per_view <= 0) return;

    sequence_frame_data *frame = get_sequence_frame(sequence, collection, overlay->sequence_index,
        int16_t(overlay->index % sequence->frames_per_view));
    if (!frame) return;
    // The same index picks frame and view, each by its own remainder: index 5 with 4 frames and 3
    // views gives frame 1 and view 2.
    int16_t instance_index = sequence_frame_view_indexes(frame)[overlay->index % sequence->number_of_views];
    if (instance_index == NONE || frame->shadow_map_index == NONE) return;
    const bitmap_instance_data *instance = get_bitmap_instance(collection, instance_index);
    const shadow_map_data *shadow = get_shadow_map(collection, frame->shadow_map_index);
    bitmap_data *colors = instance ? get_bitmap(collection, instance->bitmap_index) : nullptr;
    const bitmap_data *shadows = shadow ? get_bitmap(collection, shadow->bitmap_index) : nullptr;
    // The sizes must agree because burn_stain_into_submesh reads both bitmaps with the same column
    // and row.
    if (!plain_8bit_bitmap(colors) || !plain_8bit_bitmap(shadows) || colors->width != shadows->width
        || colors->height != shadows->height) {
        return;
    }

    stain_drawing stain = {};
    stain.mirror_horizontal = local_random() & 1;
    stain.mirror_vertical = local_random() & 1;

    // Once, so that its pixels become colour-map indices.
    int16_t landscape = mesh_globals.header->landscape_collection_index;
    // The flag stays on the bitmap, so later stains sharing it skip this step; a second remap
    // would read landscape indices as stain colours. It is set after the remap, so a missing
    // colour table leaves the bitmap to be tried again.
    if (!(colors->flags & _postprocessed_bitmap_flag)) {
        const color_table *stain_colors = get_color_table(collection);
        const color_table *landscape_colors = get_color_table(landscape);
        if (!stain_colors || !landscape_colors) return;
        remap_bitmap(colors, stain_colors, landscape_colors);
        colors->flags = int16_t(colors->flags | _postprocessed_bitmap_flag);
    }

    stain.colors = colors;
    stain.shadows = shadows;
    stain.blend_table = volatile_color_map_blend_table;
    // Places the bitmap's registration point on the overlay's origin: origin 500 with registration
    // 16 starts at texel 484.
    stain.left = overlay->origin.x - instance->registration_point.x;
    stain.top = overlay->origin.y - instance->registration_point.y;
    // A submesh is 256 texels wide. A stain hanging over the mesh's left edge, say at -5, gets
    // column -1; the loop skips that one and still reaches column 0 by its step to the right.
    int32_t submesh_x = stain.left >> 8, submesh_y = stain.top >> 8;
    // Its own submesh, then right, below right and below.
    const int32_t steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A stain no larger than a submesh cannot reach beyond these four.
    for (const auto &step : steps) {
        int32_t sx = submesh_x + step[0], sy = submesh_y + step[1];
        if (sx < 0 || sy < 0 || sx >= mesh_globals.submesh_width || sy >= mesh_globals.submesh_height) continue;
        // Neighbours that the stain does not touch are passed over before their maps are asked
        // for.
        if ((sx + 1) * SUBMESH_TEXTURE_WIDTH <= stain.left || (sy + 1) * SUBMESH_TEXTURE_WIDTH <= stain.top
            || sx * SUBMESH_TEXTURE_WIDTH >= stain.left + colors->width
            || sy * SUBMESH_TEXTURE_WIDTH >= stain.top + colors->height) {
            continue;
        }
        int16_t submesh = int16_t(sx + sy * mesh_globals.submesh_width);
        byte *color_map = get_submesh_color_map_base_address(submesh, true);
        byte *shadow_map = get_submesh_shadow_map_base_address(submesh, true);
        if (!color_map || !shadow_map) return;
        burn_stain_into_submesh(stain, sx, sy, color_map, shadow_map);
    }
}

// ---- per frame

void update_maps(view_data *view)
{
    // Refreshes the maps for a frame. The first call after a dispose counts as ticked; after that
    // a changed tick count does.
    bool ticked = !render_maps.ticked_before || view->tick_count != render_maps.last_tick_count;
    bool models = !(view->flags & _render_view_omit_models_flag);
    mesh_region *region = view->region;
    if (global_maps_mode == _maps_mode_tiles) {
        // In this mode the animated shadows are rebuilt on a tick alone; the volatile path below
        // also rebuilds them when the view has moved.
        if (ticked && models) build_visible_animating_shadow_overlays(view);
        cache_tiles_for_region(region, ticked);
    } else if (mesh_globals.mesh_cells && (ticked || (view->flags & _render_view_moved_flag))) {
        // A frame without a map (the screenshot of an empty screen) has nothing to copy.
        if (models) build_visible_animating_shadow_overlays(view);
        vesk_assert(volatile_color_map_shading_table);
        vesk_assert(volatile_color_map_blend_table);
        volatile_maps_data *maps = &render_maps.volatile_maps;
        maps->changed = true;
        // Rows run from y0 to y1 inclusive, while a span's x1 is exclusive. Without a region or
        // rows the earlier origin and cells stay.
        if (region && region->y0 <= region->y1) {
            maps->x0 = region->x0;
            maps->y0 = region->y0;
            for (int32_t y = region->y0; y <= region->y1; ++y) {
                // Spans are stored from the region's first row on, so mesh row y0 is entry 0.
                const mesh_span &span = region->spans[y - region->y0];
                if (span.x0 < span.x1) copy_cells_to_volatile_maps(y, span.x0, span.x1, maps->x0, maps->y0);
            }
        }
        // Printed after the copy, which would otherwise overwrite them; the fresh copy also
        // removes the previous printing, which would darken the ground again and again.
        if (volatile_shadow_map) {
            world_distance x0 = world_distance(maps->x0) * WORLD_ONE, y0 = world_distance(maps->y0) * WORLD_ONE;
            rasterize_shadow_map_overlays(volatile_shadow_map, int16_t(VOLATILE_MAP_WIDTH), x0, y0,
                view->shadow_map_overlays);
            // Lights follow shadows so that they brighten shaded ground. The order matters,
            // because shadows scale a texel while lights add to it and stop at the maximum.
            rasterize_shadow_map_overlays(volatile_shadow_map, int16_t(VOLATILE_MAP_WIDTH), x0, y0,
                view->light_map_overlays);
        }
    }
    // Recorded in both modes, even when nothing was refreshed, so a further frame on the same tick
    // is not taken for a new one.
    render_maps.ticked_before = true;
    render_maps.last_tick_count = view->tick_count;
}

} // namespace vesk
