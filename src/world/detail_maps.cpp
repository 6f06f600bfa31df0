// detail_maps.cpp: detail maps ('dmap') and detail textures ('dtex'): tiling textures laid over the terrain by the
// hardware renderer, chosen per vertex and per triangle.
//
// A detail map is read whole while the mesh header is post-processed: its entries are merged and compacted, its
// textures resolved from the same file as the map, and its run-coded index arrays turned into two layer
// descriptors per cell. Only the descriptors, the texture handles and their scales outlive the load. Anything
// missing switches detail mapping off; the map itself always plays.

#include "world/detail_maps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/upcalls.h"
#include "graphics/bitmaps.h"
#include "graphics/zentile.h"
#include "render/hardware_rasterizers.h"
#include "render/texture_cache.h"

namespace vesk {

// Turns the stored tags into tables the renderer looks up by cell and by entry, all held in
// detail_globals. postprocess_detail_texture_definition decodes an image and files its hardware
// texture by definition slot; postprocess_detail_maps decodes the index runs, compacts the
// entries, finds their textures through those slots and builds the layers. Compaction has to come
// first, since handles, scales and descriptors all use the compacted entry numbers. The accessors
// lend out pointers into this state, and dispose_detail_map_data ends the life of the layers.
inline constexpr int DETAIL_TEXTURE_USAGE_FLAGS = 88;
inline constexpr int32_t MAXIMUM_DETAIL_MAP_SIZE = 256; // cells each way, as the mesh

definition_globals detail_texture_definitions = {"detail_textures", DETAIL_TEXTURE_GROUP_TAG,
    DETAIL_TEXTURE_VERSION_NUMBER, MAXIMUM_DETAIL_TEXTURES_PER_MAP, DETAIL_TEXTURE_DEFINITION_SIZE, nullptr,
    postprocess_detail_texture_definition, nullptr, nullptr, detail_texture_bs_data, DEFINITION_GLOBALS_VERSION_CODE};
definition_globals detail_map_definitions = {"detail_maps", DETAIL_MAP_GROUP_TAG, DETAIL_MAP_VERSION_NUMBER,
    MAXIMUM_DETAIL_MAPS_PER_MAP, DETAIL_MAP_DEFINITION_SIZE, detail_maps_dependencies, postprocess_detail_maps, nullptr,
    nullptr, detail_map_bs_data, DEFINITION_GLOBALS_VERSION_CODE};

namespace {

// Two numberings meet here. Handles and scales are indexed by compacted entry, the number a layer
// descriptor carries; textures is indexed by the slot of the 'dtex' definition.
// postprocess_detail_maps translates from the second to the first.
struct detail_map_globals_data {
    mesh_cell_detail_info *detail_map_layer_info;
    uintptr_t hardware_format_detail_textures[MAX_DTEX_TAGS_PER_DMAP];
    float detail_texture_scales[MAX_DTEX_TAGS_PER_DMAP][2];
    // Off does not mean unloaded: toggle_detail_maps can clear this while the layers stay
    // allocated.
    bool detail_mapping_active;
    // By detail texture slot: the hardware texture each loaded 'dtex' made.
    preallocated_texture *textures[MAXIMUM_DETAIL_TEXTURES_PER_MAP];
};

detail_map_globals_data detail_globals;

void clear_texture_handles()
{
    std::fill(std::begin(detail_globals.hardware_format_detail_textures),
        std::end(detail_globals.hardware_format_detail_textures), uintptr_t(0));
    for (auto &scales : detail_globals.detail_texture_scales) scales[0] = scales[1] = 0.0f;
}

// The name and the unused words are left out of the comparison, so entries that differ only there
// count as equal and are merged.
bool same_entry(const detail_map_entry &a, const detail_map_entry &b)
{
    return a.dtex_id == b.dtex_id && a.pixels_per_cell == b.pixels_per_cell && a.r == b.r && a.g == b.g && a.b == b.b;
}

// Works in place. The map has 256 places, one for each value a byte can hold, so no value can
// index past it.
void remap(byte *values, int32_t count, const byte (&map)[256])
{
    for (int32_t i = 0; i < count; ++i) values[i] = map[values[i]];
}

// Resolves every entry's texture from the file the detail map came from; false when any is missing or refused.
bool resolve_detail_textures(const detail_map_entry *entries, int16_t owner, int16_t *texture_indexes)
{
    bool all = true;
    // Errors are muted for the whole loop. A missing texture only clears all and the loop goes on,
    // so the call that turns errors back on is reached every time.
    set_ignore_errors(true);
    for (int32_t i = 0; i < MAX_DTEX_TAGS_PER_DMAP; ++i) {
        texture_indexes[i] = NONE;
        if (entries[i].dtex_id == tag(NONE)) continue;
        update_tag_header_shadows_for_owner_index(DETAIL_TEXTURE_GROUP_TAG, entries[i].dtex_id, owner);
        // The table count is NONE while no texture table is set up; the lookup is then skipped and
        // the entry counts as missing.
        texture_indexes[i] = detail_texture_definitions.count == NONE
            ? int16_t(NONE)
            : try_definition_tag_to_index(&detail_texture_definitions, entries[i].dtex_id, true, false);
        if (texture_indexes[i] == NONE) all = false;
    }
    set_ignore_errors(false);
    return all;
}

// Subtracts instead of adding, so a huge offset plus size cannot overflow. The test offset <=
// tag_size comes first and keeps the difference from going negative. With a tag of 9000 bytes,
// offset 1000 and size 8192 fail, since only 8000 bytes are left.
bool offset_inside(int32_t offset, int32_t size, int32_t tag_size)
{
    return offset >= 0 && size >= 0 && offset <= tag_size && size <= tag_size - offset;
}

} // namespace

// ---- the steps of loading

bool decode_detail_map_runs(const byte *runs, int32_t run_bytes, byte *decoded, int32_t count)
{
    int32_t filled = 0;
    for (int32_t at = 0; filled < count; at += 2) {
        // Each run takes two bytes, so a lone last byte is refused before it is read.
        if (at + 2 > run_bytes) return false;
        // The stored byte is the count less one: the pair 9, 2 writes three 9s, and 255 writes
        // 256. The minimum cuts the last run at the end of the array.
        int32_t length = std::min<int32_t>(int32_t(runs[at + 1]) + 1, count - filled);
        std::memset(decoded + filled, runs[at], size_t(length));
        filled += length;
    }
    return true;
}

// Packs up to three entries into one word. Bits 0 to 8 are three groups of three corner bits (C,
// P, Q), one group per layer; from bit 9 on come three entry numbers of 7 bits each, and bit 30
// marks blending. Entry numbers must therefore stay below 128, which compact_detail_map_entries
// sees to.
uint32_t detail_layer_descriptor(byte triangle_entry, byte c, byte p, byte q)
{
    // An explicit entry covers the triangle alone: its number goes to bit 9 and the 7 sets all
    // three corner bits. Entry 5 gives 5 * 512 + 7 = 2567.
    if (triangle_entry != 0) return uint32_t(triangle_entry) * 512 + 7;
    byte values[3] = {c, p, q};
    // Sorting puts equal corners side by side, so the loop can drop repeats by looking one place
    // back; it also makes the layer order independent of the corner order.
    std::sort(values, values + 3);
    uint32_t descriptor = (c == p && p == q) ? 0 : _detail_layer_blends_flag;
    int k = 0;
    for (int i = 0; i < 3; ++i) {
        byte u = values[i];
        // Entry 0 stands for no texture and takes no layer. Corners C = 3, P = 3, Q = 7 give layer
        // 0 with entry 3 and bits 0 and 1, then layer 1 with entry 7 and bit 5: 1536 + 3 + 458752
        // + 32 = 460323, plus the blend flag.
        if (u == 0 || (i > 0 && u == values[i - 1])) continue;
        descriptor |= uint32_t(u) << (9 + 7 * k);
        descriptor |= uint32_t(c == u) << (3 * k) | uint32_t(p == u) << (3 * k + 1) | uint32_t(q == u) << (3 * k + 2);
        ++k;
    }
    // With all three corners 0 no layer was written. The bare blend flag is returned then, so the
    // result differs from the plain 0 that build_detail_map_layers gives for a cell outside the
    // map.
    return k == 0 ? _detail_layer_blends_flag : descriptor;
}

// Works in two passes: the first points equal entries at one number, the second closes the gaps
// this and unused entries leave. Both arrays are remapped after each pass, because the second
// counts use by the merged numbers.
void compact_detail_map_entries(detail_map_entry *entries, byte *vertex_indices, int32_t vertex_count,
    byte *triangle_indices, int32_t triangle_count)
{
    // Equal entries become the first of them; empty ones and values past the table become 0.
    byte map[256] = {};
    for (int32_t i = 1; i < MAX_DTEX_TAGS_PER_DMAP; ++i) {
        if (entries[i].dtex_id == tag(NONE)) continue;
        int32_t j = 0;
        while (j < i && !same_entry(entries[j], entries[i])) ++j;
        // When nothing earlier matches, the search stops at j == i and the entry keeps its own
        // number.
        map[i] = byte(j);
    }
    remap(vertex_indices, vertex_count, map);
    remap(triangle_indices, triangle_count, map);

    // The initializer sets only the first element. Entry 0 counts as used even if no index names
    // it, so 0 keeps its meaning after the move.
    bool used[MAX_DTEX_TAGS_PER_DMAP] = {true};
    for (int32_t i = 0; i < vertex_count; ++i) used[vertex_indices[i]] = true;
    for (int32_t i = 0; i < triangle_count; ++i) used[triangle_indices[i]] = true;
    byte moved[256] = {};
    int32_t next = 0;
    for (int32_t i = 0; i < MAX_DTEX_TAGS_PER_DMAP; ++i) {
        if (!used[i]) continue;
        moved[i] = byte(next);
        // next never runs ahead of i, so moving down overwrites only places already passed. If
        // entries 0, 3 and 5 are used, they end up at 0, 1 and 2.
        if (next != i) entries[next] = entries[i];
        ++next;
    }
    for (int32_t i = next; i < MAX_DTEX_TAGS_PER_DMAP; ++i) {
        entries[i] = {};
        entries[i].dtex_id = tag(NONE);
    }
    remap(vertex_indices, vertex_count, moved);
    remap(triangle_indices, triangle_count, moved);
}

// Handles the map in blocks of 2 x 2 cells. The eight triangles of a block fan out around its
// middle vertex (c + 1, r + 1), which is why each descriptor gets centre as corner C and two
// neighbouring rim vertices as P and Q.
void build_detail_map_layers(const byte *vertex_indices, const byte *triangle_indices, int32_t width, int32_t height,
    mesh_cell_detail_info *layers)
{
    auto v = [&](int32_t x, int32_t y) -> byte {
        // The blocks on the right and lower edges ask for vertices one past the array; these read
        // as 0, no texture.
        return x < width && y < height ? vertex_indices[y * width + x] : byte(0);
    };
    auto t = [&](int32_t x, int32_t y, int which) -> byte { return triangle_indices[(y * width + x) * 2 + which]; };
    auto set = [&](int32_t x, int32_t y, uint32_t slot0, uint32_t slot1) {
        // With an odd width or height the last block hangs over the edge, and its outer cells must
        // not be written.
        if (x >= width || y >= height) return;
        layers[y * width + x] = {{slot0, slot1}};
    };
    for (int32_t r = 0; r < height; r += 2) {
        for (int32_t c = 0; c < width; c += 2) {
            byte centre = v(c + 1, r + 1);
            auto d = [&](int32_t x, int32_t y, int which, byte p, byte q) -> uint32_t {
                return x < width && y < height ? detail_layer_descriptor(t(x, y, which), centre, p, q) : 0;
            };
            set(c, r, d(c, r, 0, v(c, r), v(c, r + 1)), d(c, r, 1, v(c + 1, r), v(c, r)));
            set(c + 1, r, d(c + 1, r, 0, v(c + 2, r), v(c + 1, r)), d(c + 1, r, 1, v(c + 2, r + 1), v(c + 2, r)));
            // The northern row of the block holds its second triangle first.
            set(c + 1, r + 1, d(c + 1, r + 1, 1, v(c + 2, r + 2), v(c + 2, r + 1)),
                d(c + 1, r + 1, 0, v(c + 1, r + 2), v(c + 2, r + 2)));
            set(c, r + 1, d(c, r + 1, 1, v(c, r + 2), v(c + 1, r + 2)), d(c, r + 1, 0, v(c, r + 1), v(c, r + 2)));
        }
    }
}

// ---- the kinds

void detail_maps_dependencies(definition_globals *, int32_t, void *, report_definition_dependency_proc)
{
}

// Returns false for unreadable or malformed data and for missing working memory. A missing texture
// or missing memory for the layers still returns true, with detail mapping off.
bool postprocess_detail_maps(definition_globals *definitions, int16_t index, int32_t tag_index, void *data)
{
    // The flag is tested before the global state is touched, so a definition that carries it
    // leaves the present layers in place.
    if (definitions->flags[index] & _definition_fetched_flag) return true;
    auto *definition = static_cast<detail_map_definition *>(data);
    const char *name = get_definition_name(definitions, index);
    int32_t tag_size = tag_file_get_header_data_size(tag_index);
    int32_t width = definition->width, height = definition->height;
    // The runs have no stated length, so only their start is checked here, with size 0, and the
    // decoder guards their end. The entries check also proves that the tag holds at least 8192
    // bytes.
    if (width <= 0 || height <= 0 || width > MAXIMUM_DETAIL_MAP_SIZE || height > MAXIMUM_DETAIL_MAP_SIZE
        || !offset_inside(definition->entries_offset, DETAIL_MAP_ENTRIES_SIZE, tag_size)
        || !offset_inside(definition->v_indices_offset, 0, tag_size)
        || !offset_inside(definition->t_indices_offset, 0, tag_size)) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "detail map %s is not laid out as its header says.",
            name);
        return false;
    }
    int32_t area = width * height;
    auto *entries = static_cast<detail_map_entry *>(std::malloc(DETAIL_MAP_ENTRIES_SIZE));
    if (!entries) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "allocation of %d bytes failed for data from detail map %s", int(DETAIL_MAP_ENTRIES_SIZE), name);
        return false;
    }
    byte *tag_data = static_cast<byte *>(std::malloc(size_t(tag_size)));
    byte *vertex_indices = static_cast<byte *>(std::malloc(size_t(area)));
    byte *triangle_indices = static_cast<byte *>(std::malloc(size_t(area) * 2));
    // From here on failures only clear ok, so the frees at the end serve all paths. free accepts
    // null, which covers an allocation that failed.
    bool ok = true;
    if (!tag_data || !vertex_indices || !triangle_indices) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "allocation of %d bytes failed for data from detail map %s", int(!vertex_indices ? area : area * 2), name);
        ok = false;
    } else if (!tag_file_read(tag_index, 0, tag_size, tag_data)) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read data from detail map %s.", name);
        ok = false;
    }
    if (ok) {
        std::memcpy(entries, tag_data + definition->entries_offset, DETAIL_MAP_ENTRIES_SIZE);
        // The definition's own swap table covers just its 256 bytes, so the entries, copied from
        // elsewhere in the tag, are swapped here.
        byte_swap_data("detail map entries", entries, DETAIL_MAP_ENTRY_SIZE, MAX_DTEX_TAGS_PER_DMAP,
            detail_map_entry_bs_data);
        // Forces an end on names that fill all 32 bytes.
        for (int32_t i = 0; i < MAX_DTEX_TAGS_PER_DMAP; ++i) entries[i].name[sizeof(entries[i].name) - 1] = 0;
        if (!decode_detail_map_runs(tag_data + definition->v_indices_offset, tag_size - definition->v_indices_offset,
                vertex_indices, area)
            || !decode_detail_map_runs(tag_data + definition->t_indices_offset, tag_size - definition->t_indices_offset,
                triangle_indices, area * 2)) {
            error_message(_error_data_corrupted, __FILE__, __LINE__, "detail map %s ends inside its index runs.", name);
            ok = false;
        }
    }
    if (ok) {
        // Must come before the flag is set and the tables are filled: it frees the earlier layers,
        // clears the handles and switches mapping off.
        dispose_detail_map_data();
        detail_globals.detail_mapping_active = true;
        compact_detail_map_entries(entries, vertex_indices, area, triangle_indices, area * 2);
        int16_t texture_indexes[MAX_DTEX_TAGS_PER_DMAP];
        bool any = false;
        // Resolving after compaction means that a texture no cell uses cannot fail the map. One
        // missing texture among those left switches off the whole detail map, not just its entry.
        if (!resolve_detail_textures(entries, tag_file_get_source_location(tag_index), texture_indexes)) {
            clear_texture_handles();
            log_message(nullptr, -1, "Warning: Detail map not applied because some textures could not be found.");
            detail_globals.detail_mapping_active = false;
        } else {
            for (int32_t i = 0; i < MAX_DTEX_TAGS_PER_DMAP; ++i) {
                if (texture_indexes[i] == NONE) continue;
                auto *texture = static_cast<const detail_texture_definition *>(
                    try_and_get_definition(&detail_texture_definitions, texture_indexes[i]));
                preallocated_texture *hardware = detail_globals.textures[texture_indexes[i]];
                detail_globals.hardware_format_detail_textures[i] = hardware ? hardware->user_data : 0;
                // The share of the texture one cell spans: pixels_per_cell 63 on a texture 256
                // wide gives 64 / 256 = 0.25, so it repeats every four cells. The texture hook
                // refuses sizes of 0, which keeps the division valid.
                detail_globals.detail_texture_scales[i][0] = float(entries[i].pixels_per_cell + 1)
                    / float(texture->width);
                detail_globals.detail_texture_scales[i][1] = float(entries[i].pixels_per_cell + 1)
                    / float(texture->height);
                any = true;
            }
        }
        if (any) {
            detail_globals.detail_map_layer_info = static_cast<mesh_cell_detail_info *>(
                std::malloc(size_t(area) * sizeof(mesh_cell_detail_info)));
            if (detail_globals.detail_map_layer_info) {
                build_detail_map_layers(vertex_indices, triangle_indices, width, height,
                    detail_globals.detail_map_layer_info);
            } else {
                detail_globals.detail_mapping_active = false;
            }
        }
    }
    std::free(triangle_indices);
    std::free(vertex_indices);
    std::free(tag_data);
    std::free(entries);
    return ok;
}

// Reads the byte count behind the record, then the image stream, and leaves a hardware texture in
// the slot given by index. If the renderer returns no texture the definition still loads, with
// hardware_format 0.
bool postprocess_detail_texture_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *data)
{
    auto *definition = static_cast<detail_texture_definition *>(data);
    const char *name = get_definition_name(definitions, index);
    byte count_bytes[4];
    if (!tag_file_read(tag_index, DETAIL_TEXTURE_DEFINITION_SIZE, 4, count_bytes)) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read data from detail texture %s.", name);
        return false;
    }
    // The one little-endian field of the tag.
    int64_t count = int64_t(count_bytes[0]) | int64_t(count_bytes[1]) << 8 | int64_t(count_bytes[2]) << 16
        | int64_t(count_bytes[3]) << 24;
    int32_t tag_size = tag_file_get_header_data_size(tag_index);
    // Beyond this test count is positive and smaller than the tag, so the later casts to int32_t
    // keep its value.
    if (count <= 0 || count > int64_t(tag_size) - DETAIL_TEXTURE_STREAM_OFFSET) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "detail texture %s states more bytes than it holds.",
            name);
        return false;
    }
    byte *stream = static_cast<byte *>(std::malloc(size_t(count)));
    if (!stream) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "allocation of %d bytes failed for data from detail texture %s", int(count), name);
        return false;
    }
    if (!tag_file_read(tag_index, DETAIL_TEXTURE_STREAM_OFFSET, int32_t(count), stream)) {
        std::free(stream);
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read data from detail texture %s.", name);
        return false;
    }
    byte *pixels24 = nullptr;
    int32_t width = 0, height = 0;
    bool decoded = zentile_decode(&pixels24, &width, &height, stream, int32_t(count));
    std::free(stream);
    if (!decoded || width <= 0 || height <= 0) {
        // The decoder may have failed before it set the pointer, which is why pixels24 starts as
        // null.
        std::free(pixels24);
        error_message(_error_data_corrupted, __FILE__, __LINE__, "detail texture %s is not a readable image.", name);
        return false;
    }
    definition->width = uint32_t(width);
    definition->height = uint32_t(height);
    // The decoded pixels are freed before this function returns, so the record keeps 0 and not an
    // address.
    definition->pixels24 = 0;
    bitmap_data bitmap;
    initialize_bitmap_data_lite(&bitmap, pixels24, int16_t(width), int16_t(height), int16_t(width * 3),
        _24bit_rgb_888_texture_encoding);
    preallocated_texture *texture = initialize_preallocated_texture(nullptr, &bitmap, _bitmap_ownership_ephemeral,
        nullptr, DETAIL_TEXTURE_USAGE_FLAGS);
    detail_globals.textures[index] = texture;
    // Stored one higher than the slot, so that 0 can mean no texture: slot 0 is written as 1.
    definition->hardware_format = texture ? uint32_t(index + 1) : 0;
    std::free(pixels24);
    return true;
}

// ---- switches and read-outs

bool detail_maps_enabled()
{
    // Only the OpenGL renderer draws detail textures here.
    return active_screen.rasterizer_code == _rasterizer_opengl && active_screen.prefs
        && (active_screen.prefs->flags & _screen_pref_landscape_textures_flag);
}

bool detail_maps_active()
{
    return detail_globals.detail_mapping_active;
}

// Switching off keeps layers, handles and scales, so switching on again needs no loading.
bool toggle_detail_maps()
{
    detail_globals.detail_mapping_active = !detail_globals.detail_mapping_active
        && detail_globals.detail_map_layer_info != nullptr;
    return detail_globals.detail_mapping_active;
}

const mesh_cell_detail_info *get_detail_map_layer_info()
{
    return detail_globals.detail_mapping_active ? detail_globals.detail_map_layer_info : nullptr;
}

uintptr_t get_detail_texture_handle(int32_t entry)
{
    return entry >= 0 && entry < MAX_DTEX_TAGS_PER_DMAP ? detail_globals.hardware_format_detail_textures[entry] : 0;
}

const float *get_detail_texture_scales(int32_t entry)
{
    return entry >= 0 && entry < MAX_DTEX_TAGS_PER_DMAP ? detail_globals.detail_texture_scales[entry] : nullptr;
}

// Layers are addressed as y * width + x, so a map of another width would give each row the wrong
// cells. An index without a loaded definition does not match.
bool detail_map_dimensions_match(int16_t detail_map_index, int32_t mesh_width, int32_t mesh_height)
{
    auto *definition = static_cast<const detail_map_definition *>(
        try_and_get_definition(&detail_map_definitions, detail_map_index));
    return definition && definition->width == mesh_width && definition->height == mesh_height;
}

// May be called repeatedly: the pointer is set to null after the free. Pointers got from
// get_detail_map_layer_info are dead after this call.
void dispose_detail_map_data()
{
    std::free(detail_globals.detail_map_layer_info);
    detail_globals.detail_map_layer_info = nullptr;
    clear_texture_handles();
    detail_globals.detail_mapping_active = false;
}

void dispose_detail_textures_from_old_map()
{
    // The hardware textures go with the texture cache of the map; only the records are forgotten here.
    std::fill(std::begin(detail_globals.textures), std::end(detail_globals.textures), nullptr);
    if (detail_texture_definitions.count != NONE) dispose_definitions_from_old_map(&detail_texture_definitions);
}

void dispose_detail_maps_from_old_map()
{
    if (detail_map_definitions.count != NONE) dispose_definitions_from_old_map(&detail_map_definitions);
    dispose_detail_map_data();
}

} // namespace vesk
