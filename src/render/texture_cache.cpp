// texture_cache.cpp: the texture cache. Textures found by key live in a least-recently-used list under a soft
// budget; preallocated textures live outside the list and are never evicted, though their memory counts.

#include "render/texture_cache.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/errors.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "render/texture_decompression.h"

namespace vesk {

// Keeps converted textures for reuse, keyed by identifier or bitmap together with shading table. A
// lookup builds a key, finds or makes its item through a hash table, converts the pixels if the
// item is new or its bitmap has changed, and moves the item to the front of a recency list. Before
// each conversion, items at the back of that list are deleted until the new charge fits the
// budget. Preallocated textures go through the same conversion but hang on a list of their own
// records. User callbacks turn pixels into a handle, and a null handle counts as failure. The
// cache must be initialized before use, and disposal releases the preallocated records before the
// cache itself.
struct cache_key {
    int32_t bitmap_id;
    const void *bitmap; // the bitmap, its pixels for look-ups by pixels, or null for an identifier alone
    const void *shading_table;
    bool operator==(const cache_key &other) const = default;
};

// Items come from calloc, and the all-zero state is a valid blank one: not in the map, no pixels,
// no handle, nothing charged. in_map tells looked-up items, which are in the table and the list,
// from preallocated ones, which are in neither.
struct cache_value {
    boolean in_map;
    cache_key map_key;
    cache_value *prev, *next;
    cached_texture_data texture;
    // The amount actually added to current_memory_size for this item, kept so that disposal takes
    // back exactly that much. It stays 0 until conversion succeeds.
    int32_t memory_use;
};

// The links live inside the items, so the list allocates nothing and owns nothing.
struct cache_list {
    cache_value *m_first; // the most recently used
    cache_value *m_last;

    void unlink(cache_value *item)
    {
        // An item that is not in the list passes through unchanged: its links are null and it is
        // neither end. lookup and delete_cache_item rely on this for items that were never pushed.
        if (item->prev) item->prev->next = item->next;
        if (item->next) item->next->prev = item->prev;
        if (m_first == item) m_first = item->next;
        if (m_last == item) m_last = item->prev;
        item->prev = item->next = nullptr;
    }
    void push_front(cache_value *item)
    {
        // The item must already be unlinked; otherwise its old neighbours would keep pointing at
        // it.
        item->prev = nullptr;
        item->next = m_first;
        if (m_first) m_first->prev = item;
        m_first = item;
        if (!m_last) m_last = item;
    }
};

/* ---------- the key table: open addressing, two flag bits a bucket (10 empty, 01 deleted, 00 live) */

struct cache_map {
    // nbucket is 0 or a power of two, as the probe masks require. size counts live keys, while
    // nused counts live and deleted buckets together, since both lengthen probes. The table grows
    // once nused reaches sup.
    uint32_t nbucket, size, nused, sup;
    uint32_t *flags;
    cache_key *keys;
    cache_value **vals;

    static constexpr uint32_t EMPTY = 2, DELETED = 1;

    // Sixteen buckets share a word, two bits each: bucket 18 is in word 1, at bits 4 and 5.
    uint32_t flag(uint32_t i) const { return (flags[i >> 4] >> ((i & 15) << 1)) & 3; }
    void set_flag(uint32_t i, uint32_t value)
    {
        uint32_t shift = (i & 15) << 1;
        flags[i >> 4] = (flags[i >> 4] & ~(3u << shift)) | (value << shift);
    }
    // The identifier alone is hashed. Keys that differ just in bitmap or shading table share a
    // home bucket and are told apart by the full comparison while probing. The arithmetic is
    // unsigned so that it wraps.
    static uint32_t hash(const cache_key &key) { return uint32_t(key.bitmap_id) * 1664525u + 1013904223u; }

    void release()
    {
        // Frees the arrays but not the items they point to, which belong to the cache.
        free(flags);
        free(keys);
        free(vals);
        *this = {};
    }

    bool grow()
    {
        uint32_t count = nbucket ? nbucket * 2 : 2;
        // Two bits a bucket make count / 4 bytes, but flags are read as whole words, so at least 4
        // bytes are needed: 2 buckets take 4 bytes, 32 take 8.
        size_t flag_bytes = count / 4 > 4 ? count / 4 : 4;
        uint32_t *new_flags = static_cast<uint32_t *>(malloc(flag_bytes));
        cache_key *new_keys = static_cast<cache_key *>(calloc(count, sizeof(cache_key)));
        cache_value **new_vals = static_cast<cache_value **>(calloc(count, sizeof(cache_value *)));
        // The three arrays are obtained before the old table is touched, so a failure leaves it
        // intact.
        if (!new_flags || !new_keys || !new_vals) {
            free(new_flags);
            free(new_keys);
            free(new_vals);
            return false;
        }
        // The byte 0xAA is binary 10101010, which marks four buckets EMPTY at once.
        memset(new_flags, 0xAA, flag_bytes);
        // The limit is half the buckets: 1 of 2, 4 of 8. An EMPTY bucket therefore remains to stop
        // a probe.
        cache_map grown = {count, 0, 0, uint32_t(double(count) * 0.5 + 0.5), new_flags, new_keys, new_vals};
        for (uint32_t i = 0; i < nbucket; ++i) {
            // Deleted buckets are left behind, which is why nused can equal size again afterwards.
            if (flag(i) != 0) continue;
            uint32_t j = hash(keys[i]) & (count - 1);
            while (grown.flag(j) != EMPTY) j = (j + 1) & (count - 1);
            grown.set_flag(j, 0);
            grown.keys[j] = keys[i];
            grown.vals[j] = vals[i];
            ++grown.size;
        }
        grown.nused = grown.size;
        // The old arrays must be freed before the new ones are taken over, or release would free
        // the new ones. Slot pointers handed out earlier are invalid from here on.
        release();
        *this = grown;
        return true;
    }

    // The slot of the key, placed when absent (its value then null); null when the table cannot grow.
    cache_value **find_or_insert(const cache_key &key)
    {
        // In an empty map nused and sup are both 0, so the first call goes through grow and
        // nbucket can't be 0 below. The test precedes the search, so even a call for a present key
        // may move the table.
        if (nused >= sup && !grow()) return nullptr;
        uint32_t mask = nbucket - 1, home = hash(key) & mask, i = home;
        int64_t deleted = -1, empty = -1;
        do {
            uint32_t state = flag(i);
            if (state == EMPTY) {
                empty = i;
                break;
            }
            if (state == DELETED) {
                // A deleted bucket is remembered but doesn't end the search, because the key may
                // lie beyond it.
                deleted = i;
            } else if (keys[i] == key) {
                return &vals[i];
            }
            i = (i + 1) & mask;
        } while (i != home);
        if (deleted >= 0) {
            // A reused deleted bucket is already counted in nused; just a formerly empty one adds
            // to it.
            i = uint32_t(deleted);
        } else if (empty >= 0) {
            i = uint32_t(empty);
            ++nused;
        } else {
            return nullptr;
        }
        set_flag(i, 0);
        keys[i] = key;
        // The null value tells lookup that the key is new, and also clears the stale pointer that
        // remove leaves in a reused bucket.
        vals[i] = nullptr;
        ++size;
        return &vals[i];
    }

    void remove(const cache_key &key)
    {
        if (!nbucket) return;
        uint32_t mask = nbucket - 1, home = hash(key) & mask, i = home;
        do {
            uint32_t state = flag(i);
            if (state == EMPTY) return;
            if (state == 0 && keys[i] == key) {
                // The bucket becomes DELETED rather than EMPTY so that longer probes still pass.
                // If A and B share home 3 and B sits in 4, emptying 3 would make B impossible to
                // find.
                set_flag(i, DELETED);
                --size;
                return;
            }
            i = (i + 1) & mask;
        } while (i != home);
    }
};

/* ---------- the cache */

static constexpr uint32_t MINIMUM_SCRATCH_SIZE = 1048576;

// Owns the looked-up items, the key table and the scratch buffer. Preallocated items are charged
// to its budget but are reached through their records, so those must be disposed before the cache
// is.
class cache {
public:
    cache(void *context, cache_new_item_proc new_item, cache_new_item_proc update_item,
        cache_delete_item_proc delete_item, bool textures_32bit, bool npo2, bool client, int budget)
        : user_context(context), _32bit_textures(textures_32bit), npo2_textures(npo2), client_storage(client),
          max_memory_size(budget), current_memory_size(0), cache_lru(), cache_items(), conversion_scratch(nullptr),
          conversion_scratch_size(0), user_new_item(new_item), user_update_item(update_item),
          user_delete_item(delete_item)
    {
    }
    ~cache()
    {
        // The items go first, because deleting each one still needs the key table and the user
        // callback.
        clear();
        cache_items.release();
        free(conversion_scratch);
    }

    byte *ensure_scratch_size(uint32_t size);
    cache_value *new_preallocated_item(cached_texture_descriptor *descriptor);
    const cached_texture_data *lookup(cached_texture_descriptor *descriptor);
    void clear();
    static int32_t texture_memory_size(const cached_texture_data *texture);
    void purge_if_needed(const cache_value *untouchable, int32_t charge);
    bool initialize_or_update_cache_item(cache_value *item, cached_texture_descriptor *descriptor, bool update);
    void dispose_item_memory(cache_value *item);
    void delete_cache_item(cache_value *item);
    void compute_bitmap_decompression_mode(bitmap_data *bitmap, const void *shading_table,
        cached_texture_data *texture) const;
    void initialize_item_texture_header(cache_value *item, const cached_texture_descriptor *descriptor) const;
    bool initialize_item_texture_pixels(cache_value *item, const cached_texture_descriptor *descriptor);

    void *user_context;
    bool _32bit_textures;
    bool npo2_textures;
    bool client_storage;
    // A soft limit in bytes: purging stops when the list runs out, even if the total is still
    // above it.
    int32_t max_memory_size;
    // The sum of memory_use over listed and preallocated items alike.
    int32_t current_memory_size;
    cache_list cache_lru;
    cache_map cache_items;
    // Shared by the conversions that don't use client storage, so its contents last until the next
    // one.
    byte *conversion_scratch;
    uint32_t conversion_scratch_size;
    cache_new_item_proc user_new_item, user_update_item;
    cache_delete_item_proc user_delete_item;
};

// One cache exists at a time. The preallocated records form a doubly linked list of their own, in
// order of creation.
struct texture_cache_globals_data {
    cache *cache_singleton;
    preallocated_texture *first_preallocated, *last_preallocated;
};

static texture_cache_globals_data texture_cache_globals;

byte *cache::ensure_scratch_size(uint32_t size)
{
    // The buffer grows and doesn't shrink: a request for 300000 bytes allocates 1048576, one for
    // 2000000 exactly that. If realloc fails, the old buffer is kept and null is returned. Just
    // the added tail is zeroed, so earlier contents remain in the rest. Growth may move the buffer
    // and invalidate pointers obtained earlier.
    if (conversion_scratch_size < size) {
        uint32_t new_size = size < MINIMUM_SCRATCH_SIZE ? MINIMUM_SCRATCH_SIZE : size;
        byte *grown = static_cast<byte *>(realloc(conversion_scratch, new_size));
        if (!grown) return nullptr;
        memset(grown + conversion_scratch_size, 0, new_size - conversion_scratch_size);
        conversion_scratch = grown;
        conversion_scratch_size = new_size;
    }
    return conversion_scratch;
}

cache_value *cache::new_preallocated_item(cached_texture_descriptor *descriptor)
{
    // Zeroed memory leaves in_map false, which keeps the item out of the table, the list and so
    // the purge. On failure nothing remains attached to it, and a plain free is enough.
    cache_value *item = static_cast<cache_value *>(calloc(1, sizeof(cache_value)));
    if (!item) return nullptr;
    if (!initialize_or_update_cache_item(item, descriptor, false)) {
        free(item);
        return nullptr;
    }
    return item;
}

const cached_texture_data *cache::lookup(cached_texture_descriptor *descriptor)
{
    // The key is built before initialize_or_update_cache_item fills in a missing bitmap, so a
    // texture asked for by identifier alone is filed with a null bitmap. The returned pointer lies
    // inside the item and dies with it, which a later lookup may cause by purging.
    cache_key key = {};
    key.shading_table = descriptor->shading_table;
    if (descriptor->identifier) {
        key.bitmap_id = int32_t(descriptor->identifier);
        key.bitmap = descriptor->bitmap;
    } else if (descriptor->bitmap && (descriptor->usage_flags & _texture_lookup_by_pixels_flag)) {
        // Known by its pixels alone: callers describe the same pixels with a new header each time.
        key.bitmap = descriptor->bitmap->row_addresses[0];
        // The low 32 bits of the address serve to spread the hash; the whole pointer in key.bitmap
        // keeps two addresses with equal low halves apart.
        key.bitmap_id = int32_t(uint32_t(reinterpret_cast<uintptr_t>(key.bitmap)));
    } else {
        key.bitmap = descriptor->bitmap;
        key.bitmap_id = int32_t(uint32_t(reinterpret_cast<uintptr_t>(key.bitmap)));
    }

    cache_value **slot = cache_items.find_or_insert(key);
    if (!slot) return nullptr;
    cache_value *item = *slot;
    if (!item) {
        item = static_cast<cache_value *>(calloc(1, sizeof(cache_value)));
        if (!item) {
            // The key was already placed, so it is taken out again rather than left without an
            // item.
            cache_items.remove(key);
            return nullptr;
        }
        // Set before conversion, because that step tests in_map, and deletion after a failure
        // needs map_key to remove the table entry.
        item->in_map = true;
        item->map_key = key;
        *slot = item;
        if (!initialize_or_update_cache_item(item, descriptor, false)) {
            delete_cache_item(item);
            return nullptr;
        }
    } else if (descriptor->bitmap && (descriptor->bitmap->flags & _bitmap_changed_flag)) {
        // A changed bitmap is converted again in the same item, so pointers to its texture stay
        // valid if this succeeds.
        if (!initialize_or_update_cache_item(item, descriptor, true)) {
            delete_cache_item(item);
            return nullptr;
        }
    }
    // This covers both cases: a known item moves to the front, and a new one, for which unlink
    // does nothing, enters the list here.
    cache_lru.unlink(item);
    cache_lru.push_front(item);
    return &item->texture;
}

void cache::clear()
{
    while (cache_lru.m_first) delete_cache_item(cache_lru.m_first);
}

int32_t cache::texture_memory_size(const cached_texture_data *texture)
{
    // Three-byte texels are charged as four, and a mipmap chain adds a third: 256 by 256 at 4
    // bytes is 262144, or 349525 with mipmaps. The 64-bit product keeps the multiplication by 4
    // from overflowing.
    int32_t bytes = texture->encoding_bytes_per_pixel == 3 ? 4 : texture->encoding_bytes_per_pixel;
    int32_t charge = int32_t(texture->hardware_width) * int32_t(texture->hardware_height) * bytes;
    if (texture->flags & _texture_mipmaps_flag) charge = int32_t(int64_t(4) * charge / 3);
    return charge;
}

void cache::purge_if_needed(const cache_value *untouchable, int32_t charge)
{
    // Starts from the least recently used end. With a budget of 1000, 900 in use and a charge of
    // 300, items go until at most 700 remain in use.
    cache_value *item = cache_lru.m_last;
    while (item && max_memory_size < current_memory_size + charge) {
        // Read before the deletion, which frees the item and its links.
        cache_value *next = item->prev;
        // The item being converted may itself be in the list during an update, and must survive
        // its own purge.
        if (item != untouchable) delete_cache_item(item);
        item = next;
    }
}

bool cache::initialize_or_update_cache_item(cache_value *item, cached_texture_descriptor *descriptor, bool update)
{
    // With an identifier alone, the bitmap and shading data are fetched and written back into the
    // caller's descriptor.
    if (!descriptor->bitmap) {
        bitmap_identifier id = descriptor->identifier;
        descriptor->bitmap = get_bitmap(bitmap_identifier_collection(id), bitmap_identifier_bitmap(id));
        descriptor->shading_header = get_shading_table_header(bitmap_identifier_collection(id),
            bitmap_identifier_color_table(id));
        descriptor->shading_table = get_shading_table(bitmap_identifier_collection(id),
            bitmap_identifier_color_table(id), bitmap_identifier_permutation(id));
        if (!descriptor->bitmap) return false;
    }
    vesk_assert(!update || item->texture.user_data);
    // The old charge is returned first, so that an updated texture isn't counted twice when the
    // purge decides how much must go.
    if (update) dispose_item_memory(item);

    // The header comes before the charge, which needs the hardware size and bytes per pixel it
    // sets. The purge then precedes the pixel allocation, so memory is released before more is
    // taken.
    initialize_item_texture_header(item, descriptor);
    int32_t charge = texture_memory_size(&item->texture);
    purge_if_needed(item, charge);
    if (!initialize_item_texture_pixels(item, descriptor)) return false;

    cache_new_item_proc callback = update ? user_update_item : user_new_item;
    // During an update, texture.user_data still holds the previous handle when the callback runs,
    // since the header step leaves it alone.
    item->texture.user_data = callback(user_context, descriptor->bitmap, &item->texture);
    // Pixels the item doesn't own are the scratch buffer or the bitmap's own rows, neither of
    // which is certain to last, so the pointer is dropped once the callback has used it.
    if (!item->texture.api_owned_pixels) item->texture.pixels = nullptr;
    // An item known by its pixels keeps no pointer to the caller's header, which may not outlive the call.
    if (item->in_map && (descriptor->usage_flags & _texture_lookup_by_pixels_flag) && !descriptor->identifier)
        item->texture.bitmap = nullptr;

    if (!item->texture.user_data) {
        dispose_item_memory(item);
        return false;
    }
    // Cleared on success alone, so a bitmap whose conversion failed is still marked as changed.
    descriptor->bitmap->flags &= int16_t(~_bitmap_changed_flag);
    item->memory_use = charge;
    current_memory_size += charge;
    return true;
}

void cache::dispose_item_memory(cache_value *item)
{
    // Pixels that outlast a conversion are owned ones, which the assertion checks. Pointer,
    // ownership and charge are all reset, so a second call, as when deletion follows a failed
    // conversion, changes nothing. The user handle is left to the caller.
    if (item->texture.pixels) {
        if (vesk_assert_true(item->texture.api_owned_pixels)) free(item->texture.pixels);
        item->texture.pixels = nullptr;
    }
    item->texture.api_owned_pixels = false;
    current_memory_size -= item->memory_use;
    item->memory_use = 0;
}

void cache::delete_cache_item(cache_value *item)
{
    // The handle is released while the pixels still exist, in case they back it. The item is freed
    // last because map_key is passed by reference from inside it.
    if (item->texture.user_data) user_delete_item(user_context, item->texture.user_data);
    dispose_item_memory(item);
    if (item->in_map) {
        cache_lru.unlink(item);
        cache_items.remove(item->map_key);
    }
    free(item);
}

void cache::compute_bitmap_decompression_mode(bitmap_data *bitmap, const void *shading_table,
    cached_texture_data *texture) const
{
    // This changes the caller's bitmap: one with the power-of-two flag loses its overlay flag,
    // which affects the transparency case below.
    if (bitmap->flags & _power_of_two_flag) bitmap->flags &= int16_t(~_bitmap_is_overlay_flag);
    int16_t encoding = bitmap->encoding;
    int texture_encoding, decompressed;
    // Stays true when the pixels must go through a conversion; the cases that can be used as they
    // are clear it.
    bool compressed = true;
    if (encoding == _16bit_555_encoding) {
        texture_encoding = decompressed = _16bit_xrgb_1555_texture_encoding;
        compressed = false;
    } else if (encoding == _32bit_encoding) {
        texture_encoding = decompressed = _32bit_xrgb_8888_texture_encoding;
        compressed = false;
    } else if (encoding >= _16bit_xrgb_1555_texture_encoding && encoding <= _24bit_rgb_888_texture_encoding) {
        texture_encoding = decompressed = encoding;
        compressed = false;
    } else if (encoding == _r8g8b8a5h3_sprite_rle_bitmap_encoding) {
        texture_encoding = decompressed = _32bit_argb_8888_texture_encoding;
    } else if (encoding == _8bit_encoding && !shading_table) {
        // 8-bit pixels without a shading table become alpha values, so a format with alpha is
        // needed. This case must precede the transparency flags, which would otherwise claim such
        // bitmaps.
        texture_encoding = _32bit_textures ? _32bit_argb_8888_texture_encoding : _16bit_argb_4444_texture_encoding;
        decompressed = _8bit_encoding;
    } else if (bitmap->flags
        & (_bitmap_color_key_transparency_flag | _1bit_transparency_encoded_flag | _4bit_transparency_encoded_flag
            | _bitmap_is_overlay_flag)) {
        if (_32bit_textures) {
            // With 16-bit textures, four-bit transparency or an overlay gets 4444, while simple
            // colour keying gets 1555, whose single alpha bit suffices and leaves more for colour.
            texture_encoding = _32bit_argb_8888_texture_encoding;
        } else if (bitmap->flags & (_4bit_transparency_encoded_flag | _bitmap_is_overlay_flag)) {
            texture_encoding = _16bit_argb_4444_texture_encoding;
        } else {
            texture_encoding = _16bit_argb_1555_texture_encoding;
        }
        decompressed = _16bit_88_encoding;
    } else {
        texture_encoding = _32bit_textures ? _32bit_xrgb_8888_texture_encoding : _16bit_xrgb_1555_texture_encoding;
        decompressed = _8bit_encoding;
    }
    texture->encoding = byte(texture_encoding);
    texture->bitmap_decompressed_encoding = byte(decompressed);
    texture->bitmap_compressed = compressed;
    texture->encoding_bytes_per_pixel = byte(get_encoding_byte_depth(int16_t(texture_encoding)));
}

void cache::initialize_item_texture_header(cache_value *item, const cached_texture_descriptor *descriptor) const
{
    cached_texture_data *texture = &item->texture;
    bitmap_data *bitmap = descriptor->bitmap;
    texture->flags = uint16_t(descriptor->usage_flags);
    texture->bitmap = bitmap;
    texture->shading_header = descriptor->shading_header;
    texture->mipmap_count = 1;
    texture->row_pixels = 0;

    // One texel on each side: a bitmap 100 wide becomes 102, which is padded to 128 unless sizes
    // other than powers of two are allowed.
    int border = (descriptor->usage_flags & _texture_border_flag) ? 2 : 0;
    texture->adjusted_width = uint16_t(bitmap->width + border);
    texture->adjusted_height = uint16_t(bitmap->height + border);
    texture->hardware_width = npo2_textures ? texture->adjusted_width
                                            : uint16_t(next_highest_power_of_two(texture->adjusted_width));
    texture->hardware_height = npo2_textures ? texture->adjusted_height
                                             : uint16_t(next_highest_power_of_two(texture->adjusted_height));
    if (descriptor->usage_flags & _texture_mipmaps_flag) {
        int32_t larger = texture->hardware_width > texture->hardware_height ? texture->hardware_width
                                                                            : texture->hardware_height;
        texture->mipmap_count = byte(texture->mipmap_count + find_first_one(larger));
    }

    float W = texture->hardware_width, H = texture->hardware_height;
    float w = bitmap->width, h = bitmap->height;
    float u_end, v_end;
    if (descriptor->usage_flags & (_texture_border_flag | _texture_clamp_to_border_flag)) {
        // The offset of the image inside the texture: 1 with a border, 0 when just clamping to
        // one.
        float o = float((texture->adjusted_width - bitmap->width) / 2);
        float t = float((texture->adjusted_height - bitmap->height) / 2);
        // The range is widened by half a texel at each end to reach the border's centre. For width
        // 62 with a border, W is 64, the bias is 0.5 / 64 and the end 63.5 / 64, so the scale is
        // 63 / 64.
        texture->u_bias = (o - 0.5f) / W;
        texture->v_bias = (t - 0.5f) / H;
        u_end = (o + w + 0.5f) / W;
        v_end = (t + h + 0.5f) / H;
    } else {
        texture->u_bias = texture->v_bias = 0;
        // Padding is kept out of the range: a width of 100 in a texture of 128 ends at 0.78125.
        u_end = w / W;
        v_end = h / H;
    }
    texture->u_scale = u_end - texture->u_bias;
    texture->v_scale = v_end - texture->v_bias;
    texture->u_texel = w > 0 ? texture->u_scale / w : 0;
    texture->v_texel = h > 0 ? texture->v_scale / h : 0;

    compute_bitmap_decompression_mode(bitmap, descriptor->shading_table, texture);
}

bool cache::initialize_item_texture_pixels(cache_value *item, const cached_texture_descriptor *descriptor)
{
    cached_texture_data *texture = &item->texture;
    bitmap_data *bitmap = descriptor->bitmap;
    int bytes = texture->encoding_bytes_per_pixel;

    // Pixels already in the final format and size are used in place, with no copy.
    if (!texture->bitmap_compressed && texture->bitmap_decompressed_encoding == texture->encoding
        && bitmap->width == texture->adjusted_width && bitmap->height == texture->adjusted_height) {
        texture->pixels = bitmap->row_addresses[0];
        // row_pixels stays 0 for tightly packed rows. A 2-byte bitmap 100 wide with 208 bytes a
        // row gets 104.
        if (bitmap->bytes_per_row != bytes * bitmap->width) {
            vesk_assert(!(bitmap->bytes_per_row % bytes));
            texture->row_pixels = bitmap->bytes_per_row / bytes;
        }
        return true;
    }

    int stride = bytes * texture->adjusted_width;
    uint32_t size = uint32_t(texture->adjusted_height) * uint32_t(stride) + 4;
    byte *pixels;
    if (client_storage) {
        // Client storage gives each texture its own zeroed block. Marking it as owned is what
        // keeps the pointer after the callback and has dispose_item_memory free it later.
        pixels = static_cast<byte *>(calloc(1, size));
        if (!pixels) return false;
        texture->flags |= _texture_pixels_persistent_flag;
        texture->api_owned_pixels = true;
    } else {
        // The scratch buffer isn't cleared between uses, so bytes the conversion doesn't write
        // keep old contents.
        pixels = ensure_scratch_size(size);
        if (!pixels) return false;
    }
    texture->pixels = pixels;

    if (bitmap->encoding == _8bit_encoding && !descriptor->shading_table) {
        // A white texture whose alpha is the pixel value.
        for (int y = 0; y < bitmap->height; ++y) {
            // Without a row table just the first row's address is valid, and the others are
            // reached by the row stride.
            const byte *source = (bitmap->flags & _no_row_address_table_flag)
                ? bitmap->row_addresses[0] + int32_t(y) * bitmap->bytes_per_row
                : bitmap->row_addresses[y];
            byte *dest = pixels + size_t(y) * size_t(stride);
            for (int x = 0; x < bitmap->width; ++x) {
                if (texture->encoding == _32bit_argb_8888_texture_encoding) {
                    // A pixel of 0x80 becomes 0x80FFFFFF here, or 0x8FFF in the 16-bit branch,
                    // which keeps the top four bits.
                    uint32_t texel = (uint32_t(source[x]) << 24) | 0xFFFFFF;
                    memcpy(dest + size_t(x) * 4, &texel, 4);
                } else {
                    uint16_t texel = uint16_t(((source[x] / 16) << 12) | 0x0FFF);
                    memcpy(dest + size_t(x) * 2, &texel, 2);
                }
            }
        }
    } else if (texture->bitmap_compressed) {
        // A bitmap outside a collection has no colour table to look up, so null is passed on.
        const color_table *colors = (bitmap->flags & _bitmap_in_collection_flag)
            ? get_color_table(bitmap->collection_index)
            : nullptr;
        decompress_and_copy_pixels(bitmap, colors, pixels, texture->encoding, stride, descriptor->shading_table,
            descriptor->usage_flags & _texture_premultiply_flag, descriptor->usage_flags & _texture_border_flag);
    } else {
        // Reached by a bitmap that needs no conversion but was given a border, since its size then
        // differs from the adjusted one. Borders must not be asked for on such bitmaps.
        halt();
    }
    return true;
}

/* ---------- entry points */

void initialize_texture_cache_for_new_map(void *user_context, cache_new_item_proc user_new_item,
    cache_new_item_proc user_update_item, cache_delete_item_proc user_delete_item, boolean _32bit_textures,
    boolean npo2_textures, boolean client_storage, int max_memory_size)
{
    const cache *cache_singleton = texture_cache_globals.cache_singleton;
    vesk_assert(!cache_singleton);
    // A cache left over would leak its textures: it goes first, as at the end of a map.
    if (cache_singleton) dispose_texture_cache_from_old_map();
    // A failed allocation yields null instead of throwing. The entry points test for a missing
    // cache, so the program can carry on without one.
    texture_cache_globals.cache_singleton = new (std::nothrow) cache(user_context, user_new_item, user_update_item,
        user_delete_item, _32bit_textures, npo2_textures, client_storage, max_memory_size);
    if (!texture_cache_globals.cache_singleton)
        error_message(_error_out_of_memory, __FILE__, __LINE__, "The texture cache could not be made.");
}

void dispose_texture_cache_from_old_map()
{
    cache *instance = texture_cache_globals.cache_singleton;
    if (!instance) return;
    // The records go while the cache still exists, because it deletes their items. Each call takes
    // the first record off the list, which ends the loop.
    while (texture_cache_globals.first_preallocated)
        dispose_preallocated_texture(texture_cache_globals.first_preallocated);
    delete instance;
    texture_cache_globals.cache_singleton = nullptr;
}

const cached_texture_data *texture_cache_lookup(cached_texture_descriptor *descriptor)
{
    cache *instance = texture_cache_globals.cache_singleton;
    return instance && descriptor ? instance->lookup(descriptor) : nullptr;
}

int texture_cache_memory_use()
{
    cache *instance = texture_cache_globals.cache_singleton;
    return instance ? instance->current_memory_size : 0;
}

void flush_texture_cache()
{
    // Preallocated textures and the scratch buffer survive a flush.
    if (texture_cache_globals.cache_singleton) texture_cache_globals.cache_singleton->clear();
}

void *texture_cache_scratch(unsigned length)
{
    cache *instance = texture_cache_globals.cache_singleton;
    // This is the buffer that texture conversion uses too, so the caller must finish with it
    // before the next lookup or preallocated update.
    return instance ? instance->ensure_scratch_size(length) : nullptr;
}

static cached_texture_descriptor preallocated_descriptor(const preallocated_texture *record, bitmap_data *bitmap)
{
    // Creation and update share this, so an update converts with the shading table and flags
    // stored in the record.
    cached_texture_descriptor descriptor = {};
    if (record->usage_flags & _texture_untinted_flag) descriptor.identifier = make_bitmap_identifier(0, 0, 0, 7);
    descriptor.bitmap = bitmap;
    descriptor.shading_table = record->shading_table;
    descriptor.usage_flags = record->usage_flags;
    return descriptor;
}

preallocated_texture *initialize_preallocated_texture(preallocated_texture *record, bitmap_data *bitmap,
    bitmap_ownership_type ownership, const void *shading_table, int usage_flags)
{
    cache *instance = texture_cache_globals.cache_singleton;
    if (!vesk_assert_true(instance)) return nullptr;
    // Remembers whose storage the record is: one made here is freed on disposal, while the
    // caller's is just blanked. A record passed in must not still be in the list, as its links are
    // overwritten.
    bool user_owned_ptex = record != nullptr;
    if (!record) {
        record = static_cast<preallocated_texture *>(malloc(sizeof(preallocated_texture)));
        if (!record) return nullptr;
    }
    *record = {};
    record->user_owned_ptex = user_owned_ptex;
    record->prev = texture_cache_globals.last_preallocated;
    if (record->prev) {
        record->prev->next = record;
    } else {
        texture_cache_globals.first_preallocated = record;
    }
    texture_cache_globals.last_preallocated = record;

    record->bitmap = bitmap;
    record->shading_table = shading_table;
    if (ownership != _bitmap_ownership_ephemeral) usage_flags |= _texture_pixels_persistent_flag;
    record->usage_flags = uint16_t(usage_flags);
    // A bitmap owned by the API is released with free on disposal, so it must have come from
    // malloc or its kin.
    record->user_owned_bitmap = ownership != _bitmap_ownership_by_api;

    cached_texture_descriptor descriptor = preallocated_descriptor(record, bitmap);
    // A null bitmap or a failed conversion still yields a linked record, with texture null, so
    // callers must test the texture as well as the record.
    cache_value *item = bitmap ? instance->new_preallocated_item(&descriptor) : nullptr;
    record->cache_item = item;
    record->texture = item ? &item->texture : nullptr;
    record->user_data = item ? item->texture.user_data : 0;
    if (ownership == _bitmap_ownership_ephemeral) {
        // An ephemeral bitmap may vanish after this call, so both pointers to it are dropped.
        // Later updates then do nothing and the record doesn't report itself dirty.
        record->bitmap = nullptr;
        if (item) item->texture.bitmap = nullptr;
    }
    return record;
}

void update_preallocated_texture(preallocated_texture *record, boolean force)
{
    cache *instance = texture_cache_globals.cache_singleton;
    if (!instance || !record || !record->bitmap) return;
    if (!force && !(record->bitmap->flags & _bitmap_changed_flag)) return;
    cached_texture_descriptor descriptor = preallocated_descriptor(record, record->bitmap);
    if (record->cache_item) {
        instance->initialize_or_update_cache_item(record->cache_item, &descriptor, true);
    } else {
        // An earlier creation may have failed, or had no bitmap to work from; this tries again.
        record->cache_item = instance->new_preallocated_item(&descriptor);
    }
    // The record's copies are refreshed because the item may be new and the callback may have
    // returned a different handle.
    record->texture = record->cache_item ? &record->cache_item->texture : nullptr;
    record->user_data = record->cache_item ? record->cache_item->texture.user_data : 0;
}

void dispose_preallocated_texture(preallocated_texture *record)
{
    cache *instance = texture_cache_globals.cache_singleton;
    if (!record) return;
    // The item goes before the bitmap is freed, since its texture can still point at that bitmap.
    if (record->cache_item && instance) instance->delete_cache_item(record->cache_item);
    record->cache_item = nullptr;
    if (!record->user_owned_bitmap) free(record->bitmap);
    // The ends of the list move just when they name this record, so one without neighbours that
    // isn't in the list leaves them alone.
    if (record->prev) {
        record->prev->next = record->next;
    } else if (texture_cache_globals.first_preallocated == record) {
        texture_cache_globals.first_preallocated = record->next;
    }
    if (record->next) {
        record->next->prev = record->prev;
    } else if (texture_cache_globals.last_preallocated == record) {
        texture_cache_globals.last_preallocated = record->prev;
    }
    if (record->user_owned_ptex) {
        *record = {};
    } else {
        free(record);
    }
}

boolean is_preallocated_texture_dirty(const preallocated_texture *record)
{
    // A record without a bitmap, such as an ephemeral one, is reported as not dirty.
    return record && record->bitmap && (record->bitmap->flags & _bitmap_changed_flag);
}

bool get_texture_cache_statistics(texture_cache_statistics *statistics)
{
    cache *instance = texture_cache_globals.cache_singleton;
    // Without a cache the caller's structure is left untouched.
    if (!instance) return false;
    *statistics = {};
    // Counts looked-up items by walking the list. Preallocated textures are missing from this
    // count, though current_memory_size includes them.
    for (const cache_value *item = instance->cache_lru.m_first; item; item = item->next) ++statistics->item_count;
    statistics->bucket_count = int32_t(instance->cache_items.nbucket);
    statistics->current_memory_size = instance->current_memory_size;
    statistics->max_memory_size = instance->max_memory_size;
    statistics->scratch_size = instance->conversion_scratch_size;
    return true;
}

} // namespace vesk
