// texture_cache.h: bitmaps turned into hardware textures and kept within a memory budget, least recently used first
// out. The cache knows nothing of the graphics interface: three callbacks make, refresh and delete its textures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/cseries.h"
#include "render/render.h"

namespace vesk {

struct bitmap_data;
struct shading_table_header;

enum : uint16_t {
    _texture_premultiply_flag = 1,
    _texture_border_flag = 2, // a border of one texel on every side
    _texture_clamp_to_border_flag = 4,
    _texture_mipmaps_flag = 8,
    _texture_anisotropic_flag = 16,
    _texture_untinted_flag = 32,
    _texture_repeat_flag = 64,
    _texture_lookup_by_pixels_flag = 128,  // an identifier-less bitmap is known by its pixels
    _texture_pixels_persistent_flag = 256, // the texel memory stays valid after the texture is made
};

// collection bits 0-7, bitmap 8-21, colour table 22-28, permutation 29-31; 0 is none.
using bitmap_identifier = uint32_t;
constexpr int16_t bitmap_identifier_collection(bitmap_identifier id)
{
    return int16_t(id & 0xFF);
}
constexpr int16_t bitmap_identifier_bitmap(bitmap_identifier id)
{
    return int16_t((id >> 8) & 0x3FFF);
}
constexpr int16_t bitmap_identifier_color_table(bitmap_identifier id)
{
    return int16_t((id >> 22) & 0x7F);
}
constexpr int16_t bitmap_identifier_permutation(bitmap_identifier id)
{
    return int16_t((id >> 29) & 0x7);
}
// make_bitmap_identifier is the renderer's (render/render.h): one layout for the sort and the cache.

struct cached_texture_descriptor {
    bitmap_identifier identifier;
    bitmap_data *bitmap; // may be null when the identifier is given
    shading_table_header *shading_header;
    const void *shading_table;
    int usage_flags;
};

struct cached_texture_data {
    uintptr_t user_data; // the interface's handle
    byte *pixels;        // texels while the texture is built; null afterwards unless the interface owns them
    bitmap_data *bitmap;
    shading_table_header *shading_header;
    uint16_t adjusted_width, adjusted_height; // the content: the bitmap plus its border
    uint16_t hardware_width, hardware_height;
    uint16_t flags;
    byte encoding;
    byte mipmap_count;
    float u_texel, v_texel;
    float u_bias, v_bias;
    float u_scale, v_scale;
    int32_t row_pixels; // row length in texels of padded rows read in place, else 0
    byte bitmap_compressed;
    byte bitmap_decompressed_encoding;
    byte encoding_bytes_per_pixel;
    byte api_owned_pixels;
};

using cache_new_item_proc = uintptr_t (*)(void *user_context, bitmap_data *bitmap, cached_texture_data *texture);
using cache_delete_item_proc = void (*)(void *user_context, uintptr_t handle);

struct cache_value;

struct preallocated_texture {
    uintptr_t user_data;
    const cached_texture_data *texture;
    bitmap_data *bitmap;
    const void *shading_table;
    uint16_t usage_flags;
    byte user_owned_bitmap;
    byte user_owned_ptex;
    cache_value *cache_item;
    preallocated_texture *prev, *next;
};

enum bitmap_ownership_type : int16_t {
    _bitmap_ownership_ephemeral, // the bitmap lives only for the call
    _bitmap_ownership_by_api,    // freed with the record
    _bitmap_ownership_by_user,
};

void initialize_texture_cache_for_new_map(void *user_context, cache_new_item_proc user_new_item,
    cache_new_item_proc user_update_item, cache_delete_item_proc user_delete_item, boolean _32bit_textures,
    boolean npo2_textures, boolean client_storage, int max_memory_size);
void dispose_texture_cache_from_old_map();
// Made or refreshed as needed and now the most recently used; null when it cannot be made. Valid until evicted,
// flushed or disposed.
const cached_texture_data *texture_cache_lookup(cached_texture_descriptor *descriptor);
int texture_cache_memory_use();
void flush_texture_cache();
// The shared conversion buffer grown to length bytes; valid until the next conversion.
void *texture_cache_scratch(unsigned length);

preallocated_texture *initialize_preallocated_texture(preallocated_texture *record, bitmap_data *bitmap,
    bitmap_ownership_type ownership, const void *shading_table, int usage_flags);
void update_preallocated_texture(preallocated_texture *record, boolean force);
void dispose_preallocated_texture(preallocated_texture *record);
boolean is_preallocated_texture_dirty(const preallocated_texture *record);

// What the cache holds, for tests and the statistics display.
struct texture_cache_statistics {
    int32_t item_count;   // evictable textures
    int32_t bucket_count; // of the key table
    int32_t current_memory_size;
    int32_t max_memory_size;
    uint32_t scratch_size;
};
bool get_texture_cache_statistics(texture_cache_statistics *statistics);

} // namespace vesk
