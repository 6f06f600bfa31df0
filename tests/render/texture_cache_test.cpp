// texture_cache_test.cpp: the texture cache: sizes and texture coordinates, the charge, the key table's growth,
// keys, the budget, re-uploads, in-place texels, look-ups by pixels, preallocated textures and the scratch buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "graphics/bitmaps.h"
#include "render/texture_cache.h"
#include "support/bitmap_fixtures.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using test::make_plain_bitmap;

// Callbacks that hand out handles and remember what each texture looked like when it was made or refreshed.
struct callback_log {
    // Handles count up from 1, because a return of 0 from make_texture means failure. The first
    // texture a test makes is therefore 1 and the second 2, and the expectations on deleted rely
    // on that numbering.
    uintptr_t next_handle = 1;
    int made = 0, updated = 0;
    bool fail = false;
    std::vector<uintptr_t> deleted;
    // Copies of the record as it stood during the callback. The live record can differ afterwards:
    // pixels, for one, is null again after a look-up that converted through the scratch buffer.
    std::vector<cached_texture_data> seen;
    std::vector<std::vector<byte>> texels;
};
callback_log callbacks;

// The texels have to be copied during the callback, while the pointer still leads to them. The
// size takes rows as packed at adjusted_width, so with a padded bitmap the copy includes padding
// and the test looks at seen instead. Null pixels give size 0 and an empty entry, which keeps seen
// and texels at the same length.
void remember(const cached_texture_data *texture)
{
    callbacks.seen.push_back(*texture);
    size_t size = texture->pixels
        ? size_t(texture->adjusted_width) * texture->adjusted_height * texture->encoding_bytes_per_pixel
        : 0;
    callbacks.texels.emplace_back(texture->pixels, texture->pixels + size);
}
// A failing call is remembered too, but it neither counts in made nor uses up a handle, so the
// next success gets the number the failed one would have had.
uintptr_t make_texture(void *, bitmap_data *, cached_texture_data *texture)
{
    remember(texture);
    if (callbacks.fail) return 0;
    ++callbacks.made;
    return callbacks.next_handle++;
}
// A refresh hands back the handle the texture already has. The cache therefore goes on with the
// same texture, and deleted later shows the number that make_texture gave out.
uintptr_t refresh_texture(void *, bitmap_data *, cached_texture_data *texture)
{
    remember(texture);
    ++callbacks.updated;
    return texture->user_data;
}
void delete_texture(void *, uintptr_t handle)
{
    callbacks.deleted.push_back(handle);
}

// The callbacks are plain functions that share one global log, and the cache itself is a
// singleton, so both have to be reset around a test. Deletions made by TearDown still land in the
// log, and the next SetUp wipes them. TearDown also runs after tests that have disposed of the
// cache themselves, so disposal has to work with no cache present.
class texture_cache_test : public ::testing::Test {
protected:
    void SetUp() override { callbacks = {}; }
    void TearDown() override { dispose_texture_cache_from_old_map(); }
    // The budget is in bytes and comes before client_storage here, while the initializer takes it
    // last. The log is left alone, so handles and counts run on when a test starts a second cache.
    void start(bool textures_32bit, bool npo2, int budget, bool client_storage = false)
    {
        initialize_texture_cache_for_new_map(nullptr, make_texture, refresh_texture, delete_texture, textures_32bit,
            npo2, client_storage, budget);
    }
    texture_cache_statistics statistics()
    {
        texture_cache_statistics result = {};
        get_texture_cache_statistics(&result);
        return result;
    }
    // The descriptor holds bare pointers, so the bitmap and the table must outlive the look-ups
    // made with it. Fields not set here stay zero.
    cached_texture_descriptor describe(bitmap_data *bitmap, const void *table, int flags, bitmap_identifier id = 0)
    {
        cached_texture_descriptor descriptor = {};
        descriptor.identifier = id;
        descriptor.bitmap = bitmap;
        descriptor.shading_table = table;
        descriptor.usage_flags = flags;
        return descriptor;
    }
    // Every index maps to the same colour, so a test can predict a texel without knowing its
    // index, and the zero top byte shows that alpha comes from the conversion. Braces around the
    // two numbers would make a vector of two elements instead of 256.
    std::vector<uint32_t> table = std::vector<uint32_t>(256, 0x00123456);
};

// Without npo2 support the hardware size is rounded up: 100 x 60 plus a border texel on each side
// is 102 x 62, held in 128 x 64. Halving 128 down to 1 gives 8 mipmap levels.
TEST_F(texture_cache_test, sizes_coordinates_mipmaps_and_the_charge)
{
    start(true, false, 64 << 20);
    auto sprite = make_plain_bitmap(100, 60, _8bit_encoding, 0, 1, std::vector<uint32_t>(6000, 7));
    cached_texture_descriptor descriptor = describe(&sprite->bitmap, table.data(),
        _texture_border_flag | _texture_mipmaps_flag);
    const cached_texture_data *texture = texture_cache_lookup(&descriptor);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->adjusted_width, 102);
    EXPECT_EQ(texture->adjusted_height, 62);
    EXPECT_EQ(texture->hardware_width, 128);
    EXPECT_EQ(texture->hardware_height, 64);
    EXPECT_EQ(texture->mipmap_count, 8);
    EXPECT_EQ(texture->encoding, _32bit_xrgb_8888_texture_encoding);
    EXPECT_EQ(texture->bitmap_decompressed_encoding, _8bit_encoding);
    EXPECT_EQ(texture->bitmap_compressed, 1);
    // The charge follows the hardware size at 4 bytes a texel, and a third is added for the
    // mipmaps: 32768 * 4 / 3 is 43690 in integer arithmetic.
    EXPECT_EQ(texture_cache_memory_use(), 128 * 64 * 4 * 4 / 3);
    // Coordinates run between texel centres. The bias is the centre of border texel 0 and the
    // scale reaches the centre of texel 101, so u spans 101/128. One bitmap pixel is that span
    // divided by the 100 pixels of the bitmap, not by the 102 of the texture.
    EXPECT_FLOAT_EQ(texture->u_bias, 0.5f / 128);
    EXPECT_FLOAT_EQ(texture->v_bias, 0.5f / 64);
    EXPECT_FLOAT_EQ(texture->u_scale, 101.5f / 128 - 0.5f / 128);
    EXPECT_FLOAT_EQ(texture->u_texel, (101.5f / 128 - 0.5f / 128) / 100);
    EXPECT_EQ(texture->pixels, nullptr) << "scratch texels are not kept";
    // The converted rows reached the callback with their border.
    ASSERT_EQ(callbacks.texels.size(), 1u);
    // The first bitmap pixel lies one row and one column in, at texel 103 or byte 412, since a row
    // of the converted data is 102 texels long.
    uint32_t corner, inside;
    memcpy(&corner, callbacks.texels[0].data(), 4);
    memcpy(&inside, callbacks.texels[0].data() + (102 + 1) * 4, 4);
    EXPECT_EQ(corner, 0x00123456u) << "the border takes the dilated colour";
    EXPECT_EQ(inside, 0xFF123456u);
}

// The choice of texture encoding as a table. Bitmaps that already hold direct colour keep their
// own layout whatever the texture depth: the 555 row stays 16-bit with 32-bit textures on, and the
// 32-bit row stays wide with them off. For 8-bit bitmaps the shading table, the flags and the
// depth decide together.
TEST_F(texture_cache_test, decompression_modes_by_encoding_and_flags)
{
    struct row {
        int16_t encoding, flags;
        bool with_table, textures_32bit;
        int texture, decompressed;
        bool compressed;
    };
    // Rows that differ in one field show what that field does. An overlay with a table gives 8 and
    // 4, but adding _power_of_two_flag gives 6 and 5, the same as the plain bitmap further down,
    // so that flag cancels the overlay's treatment.
    const row rows[] = {
        {_16bit_555_encoding, 0, true, true, 6, 6, false},
        {_32bit_encoding, 0, true, false, 9, 9, false},
        {_24bit_rgb_888_texture_encoding, 0, false, false, 11, 11, false},
        {_r8g8b8a5h3_sprite_rle_bitmap_encoding, 0, true, false, 10, 10, true},
        {_8bit_encoding, 0, false, true, 10, 5, true},
        {_8bit_encoding, 0, false, false, 8, 5, true},
        {_8bit_encoding, _bitmap_color_key_transparency_flag, true, false, 7, 4, true},
        {_8bit_encoding, _4bit_transparency_encoded_flag, true, false, 8, 4, true},
        {_8bit_encoding, _bitmap_is_overlay_flag, true, false, 8, 4, true},
        {_8bit_encoding, _bitmap_is_overlay_flag | _power_of_two_flag, true, false, 6, 5, true},
        {_8bit_encoding, _1bit_transparency_encoded_flag, true, true, 10, 4, true},
        {_8bit_encoding, 0, true, false, 6, 5, true},
        {_8bit_encoding, 0, true, true, 9, 5, true},
    };
    for (const row &r : rows) {
        // The texture depth is fixed when a cache is made, so each row needs a cache of its own.
        start(r.textures_32bit, true, 64 << 20);
        // Four bytes a pixel are reserved for every row, which is room enough for the widest
        // encoding in the table.
        auto bitmap = make_plain_bitmap(2, 2, r.encoding, r.flags, 4, {0, 0, 0, 0});
        bitmap->bitmap.encoding = r.encoding;
        cached_texture_descriptor descriptor = describe(&bitmap->bitmap, r.with_table ? table.data() : nullptr, 0);
        test::log_capture log;
        const cached_texture_data *texture = texture_cache_lookup(&descriptor);
        ASSERT_NE(texture, nullptr) << r.encoding << " " << r.flags;
        EXPECT_EQ(texture->encoding, r.texture) << r.encoding << " " << r.flags;
        EXPECT_EQ(texture->bitmap_decompressed_encoding, r.decompressed) << r.encoding << " " << r.flags;
        EXPECT_EQ(bool(texture->bitmap_compressed), r.compressed) << r.encoding << " " << r.flags;
        // Disposal must come before the next start, which would otherwise find a live cache and
        // log the singleton assertion.
        dispose_texture_cache_from_old_map();
    }
}

// Growth is decided before the key is searched for: one item in two buckets is enough to double
// the table on the next look-up, even when that look-up is a hit. The record keeps its address
// through the growth, so pointers returned earlier still compare equal.
TEST_F(texture_cache_test, the_key_table_grows_before_probing_and_keys_are_distinct)
{
    start(true, true, 64 << 20);
    auto sprite = make_plain_bitmap(4, 4, _8bit_encoding, 0, 1, {});
    std::vector<uint32_t> other_table(256, 0x00654321);
    cached_texture_descriptor plain = describe(&sprite->bitmap, table.data(), 0);
    const cached_texture_data *first = texture_cache_lookup(&plain);
    EXPECT_EQ(statistics().bucket_count, 2);
    EXPECT_EQ(texture_cache_lookup(&plain), first);
    EXPECT_EQ(statistics().bucket_count, 4) << "the second look-up grows the table, even for the same key";
    EXPECT_EQ(callbacks.made, 1);

    cached_texture_descriptor shaded = describe(&sprite->bitmap, other_table.data(), 0);
    EXPECT_NE(texture_cache_lookup(&shaded), first);
    // These two identifiers differ in the last component alone, 0 against 7, and still get
    // separate textures. With the plain and the shaded ones that makes four.
    cached_texture_descriptor tinted = describe(&sprite->bitmap, table.data(), 0, make_bitmap_identifier(1, 2, 3, 0));
    cached_texture_descriptor untinted = describe(&sprite->bitmap, table.data(), 0, make_bitmap_identifier(1, 2, 3, 7));
    const cached_texture_data *a = texture_cache_lookup(&tinted), *b = texture_cache_lookup(&untinted);
    EXPECT_NE(a, b);
    EXPECT_EQ(texture_cache_lookup(&tinted), a);
    EXPECT_EQ(callbacks.made, 4);
    EXPECT_EQ(statistics().item_count, 4);

    // An identifier that names no bitmap gives no texture and leaves no item.
    cached_texture_descriptor missing = describe(nullptr, nullptr, 0, make_bitmap_identifier(9, 9, 0, 0));
    EXPECT_EQ(texture_cache_lookup(&missing), nullptr);
    EXPECT_EQ(statistics().item_count, 4);
}

// Room for three textures of 1024 bytes. Touching the first again leaves handle 2 as the oldest,
// so the fourth texture pushes that one out. The 64 x 64 texture needs 16384 bytes against a
// budget of 3072: the three others are evicted, and it is kept all the same.
TEST_F(texture_cache_test, the_budget_evicts_least_recently_used_first_and_stays_soft)
{
    const int charge = 16 * 16 * 4;
    start(true, true, 3 * charge);
    std::vector<std::unique_ptr<test::test_bitmap>> sprites;
    std::vector<cached_texture_descriptor> descriptors;
    for (int i = 0; i < 4; ++i) sprites.push_back(make_plain_bitmap(16, 16, _8bit_encoding, 0, 1, {}));
    for (int i = 0; i < 4; ++i) descriptors.push_back(describe(&sprites[size_t(i)]->bitmap, table.data(), 0));
    for (int i = 0; i < 3; ++i) texture_cache_lookup(&descriptors[size_t(i)]);
    texture_cache_lookup(&descriptors[0]); // now the most recently used
    texture_cache_lookup(&descriptors[3]);
    EXPECT_EQ(callbacks.deleted, (std::vector<uintptr_t>{2})) << "the second texture was the oldest";
    EXPECT_EQ(texture_cache_memory_use(), 3 * charge);

    auto huge = make_plain_bitmap(64, 64, _8bit_encoding, 0, 1, {});
    cached_texture_descriptor big = describe(&huge->bitmap, table.data(), 0);
    EXPECT_NE(texture_cache_lookup(&big), nullptr);
    // One deletion from before plus the three textures that were still cached.
    EXPECT_EQ(callbacks.deleted.size(), 4u) << "every other texture went";
    EXPECT_EQ(statistics().item_count, 1);
    EXPECT_EQ(texture_cache_memory_use(), 64 * 64 * 4);
    flush_texture_cache();
    EXPECT_EQ(texture_cache_memory_use(), 0);
}

// The look-up that refreshes the texture also clears the flag in the caller's bitmap. Without that
// the third look-up would upload again and updated would be 2.
TEST_F(texture_cache_test, a_changed_bitmap_is_uploaded_again_once)
{
    start(true, true, 64 << 20);
    auto sprite = make_plain_bitmap(4, 4, _8bit_encoding, 0, 1, {});
    cached_texture_descriptor descriptor = describe(&sprite->bitmap, table.data(), 0);
    texture_cache_lookup(&descriptor);
    sprite->bitmap.flags |= _bitmap_changed_flag;
    texture_cache_lookup(&descriptor);
    texture_cache_lookup(&descriptor);
    EXPECT_EQ(callbacks.made, 1);
    EXPECT_EQ(callbacks.updated, 1);
    EXPECT_FALSE(sprite->bitmap.flags & _bitmap_changed_flag);
    EXPECT_EQ(texture_cache_memory_use(), 4 * 4 * 4) << "charged once";
}

// A row of three pixels takes 12 bytes but the stride is 20, so the uploader has to be told 20 / 4
// = 5 pixels a row to skip the padding.
TEST_F(texture_cache_test, matching_bitmaps_are_read_in_place_with_their_row_length)
{
    start(true, true, 64 << 20);
    auto padded = make_plain_bitmap(3, 2, _32bit_encoding, 0, 4, {1, 2, 3, 4, 5, 6}, 20);
    cached_texture_descriptor descriptor = describe(&padded->bitmap, nullptr, 0);
    const cached_texture_data *texture = texture_cache_lookup(&descriptor);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(callbacks.seen[0].pixels, padded->bitmap.row_addresses[0]);
    EXPECT_EQ(texture->row_pixels, 5);
    EXPECT_EQ(statistics().scratch_size, 0u) << "no conversion ran";
}

// The header is a new copy in each round, so the pixels have to identify the texture. The changed
// flag is set on the copy of round 1 alone; round 2 copies the untouched original again, which is
// why exactly one refresh is expected.
TEST_F(texture_cache_test, lookups_by_pixels_find_the_same_texture_through_new_headers)
{
    start(true, true, 64 << 20);
    auto sprite = make_plain_bitmap(4, 4, _32bit_encoding, _no_row_address_table_flag, 4, {});
    const cached_texture_data *first = nullptr;
    for (int round = 0; round < 3; ++round) {
        bitmap_data header = sprite->bitmap; // a caller's header that lives only for the call
        cached_texture_descriptor descriptor = describe(&header, nullptr, _texture_lookup_by_pixels_flag);
        const cached_texture_data *texture = texture_cache_lookup(&descriptor);
        ASSERT_NE(texture, nullptr);
        if (!first) first = texture;
        EXPECT_EQ(texture, first);
        EXPECT_EQ(texture->bitmap, nullptr) << "no pointer to the temporary header is kept";
        if (round == 1) {
            header.flags |= _bitmap_changed_flag;
            EXPECT_NE(texture_cache_lookup(&descriptor), nullptr);
        }
    }
    EXPECT_EQ(callbacks.made, 1);
    EXPECT_EQ(callbacks.updated, 1);
}

// A handle of 0 must undo both the item and its charge. If the item stayed, the later look-up
// would find it instead of calling make_texture again.
TEST_F(texture_cache_test, a_failed_callback_gives_no_texture_and_no_item)
{
    start(true, true, 64 << 20);
    auto sprite = make_plain_bitmap(4, 4, _8bit_encoding, 0, 1, {});
    cached_texture_descriptor descriptor = describe(&sprite->bitmap, table.data(), 0);
    callbacks.fail = true;
    EXPECT_EQ(texture_cache_lookup(&descriptor), nullptr);
    EXPECT_EQ(statistics().item_count, 0);
    EXPECT_EQ(texture_cache_memory_use(), 0);
    callbacks.fail = false;
    EXPECT_NE(texture_cache_lookup(&descriptor), nullptr);
}

// With 16-bit textures the glyphs become 4-4-4-4 texels, low byte first: value 0x00 gives 0x0FFF,
// white with no alpha, and 0xFF gives 0xFFFF, opaque white.
TEST_F(texture_cache_test, an_8bit_bitmap_without_a_table_becomes_white_with_its_alpha)
{
    start(false, true, 64 << 20);
    auto glyphs = make_plain_bitmap(2, 1, _8bit_encoding, 0, 1, {0x00, 0xFF});
    cached_texture_descriptor descriptor = describe(&glyphs->bitmap, nullptr, 0);
    ASSERT_NE(texture_cache_lookup(&descriptor), nullptr);
    std::vector<byte> expected = {0xFF, 0x0F, 0xFF, 0xFF};
    EXPECT_EQ(callbacks.texels[0], expected);
}

// The opposite of the scratch case: the converted texels go straight into memory that belongs to
// the texture, so pixels stays set after the look-up and the scratch buffer is not even allocated.
TEST_F(texture_cache_test, client_storage_gives_each_texture_its_own_texels)
{
    start(true, true, 64 << 20, true);
    auto sprite = make_plain_bitmap(4, 4, _8bit_encoding, 0, 1, {});
    cached_texture_descriptor descriptor = describe(&sprite->bitmap, table.data(), 0);
    const cached_texture_data *texture = texture_cache_lookup(&descriptor);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->pixels, nullptr);
    EXPECT_TRUE(texture->api_owned_pixels);
    EXPECT_TRUE(texture->flags & _texture_pixels_persistent_flag);
    EXPECT_EQ(statistics().scratch_size, 0u);
}

// The first call depends on the previous test's TearDown having removed the cache. After that a
// request for 10 bytes gets the minimum, and one byte above the minimum grows the buffer to
// exactly that size, with no rounding.
TEST_F(texture_cache_test, the_scratch_buffer_is_at_least_a_mebibyte_and_never_shrinks)
{
    EXPECT_EQ(texture_cache_scratch(10), nullptr) << "no cache";
    start(true, true, 64 << 20);
    ASSERT_NE(texture_cache_scratch(10), nullptr);
    EXPECT_EQ(statistics().scratch_size, 1048576u);
    texture_cache_scratch(1048577);
    EXPECT_EQ(statistics().scratch_size, 1048577u);
    texture_cache_scratch(16);
    EXPECT_EQ(statistics().scratch_size, 1048577u);
}

TEST_F(texture_cache_test, a_second_cache_replaces_the_first_and_deletes_its_textures)
{
    start(true, true, 64 << 20);
    auto sprite = make_plain_bitmap(4, 4, _8bit_encoding, 0, 1, {});
    cached_texture_descriptor descriptor = describe(&sprite->bitmap, table.data(), 0);
    texture_cache_lookup(&descriptor);
    // The capture has to be in place before the second start, because that call logs the
    // assertion. The first cache's texture is deleted through the callback, and the new cache
    // begins with nothing charged.
    test::log_capture log;
    start(true, true, 64 << 20);
    EXPECT_TRUE(log.contains("!cache_singleton"));
    EXPECT_EQ(callbacks.deleted, (std::vector<uintptr_t>{1}));
    EXPECT_EQ(texture_cache_memory_use(), 0);
}

// Three owners of the bitmap in one cache: the caller, nobody after the call, and the cache.
// Handles 1, 2 and 3 go out in that order, and the deletions at the end are counted against them.
TEST_F(texture_cache_test, preallocated_textures_by_ownership)
{
    start(true, true, 64 << 20);
    auto colour_map = make_plain_bitmap(8, 8, _32bit_encoding, 0, 4, {});
    // The caller's record and bitmap, refreshed when the bitmap changes.
    preallocated_texture mine;
    preallocated_texture *record = initialize_preallocated_texture(&mine, &colour_map->bitmap,
        _bitmap_ownership_by_user, nullptr, 0);
    ASSERT_EQ(record, &mine);
    EXPECT_EQ(record->user_data, 1u);
    EXPECT_TRUE(record->usage_flags & _texture_pixels_persistent_flag);
    EXPECT_FALSE(is_preallocated_texture_dirty(record));
    // With false the update acts on a dirty record alone, and it clears the dirt as it does so.
    // With true it refreshes even a clean one, which is the second refresh.
    update_preallocated_texture(record, false);
    EXPECT_EQ(callbacks.updated, 0);
    colour_map->bitmap.flags |= _bitmap_changed_flag;
    EXPECT_TRUE(is_preallocated_texture_dirty(record));
    update_preallocated_texture(record, false);
    EXPECT_EQ(callbacks.updated, 1);
    EXPECT_FALSE(is_preallocated_texture_dirty(record));
    update_preallocated_texture(record, true);
    EXPECT_EQ(callbacks.updated, 2);

    // An ephemeral bitmap: nothing keeps a pointer to it, and nothing can refresh it.
    auto detail = make_plain_bitmap(4, 4, _24bit_rgb_888_texture_encoding, 0, 3, {});
    // A null record makes the cache allocate one itself, unlike the first call, which fills in the
    // caller's and returns its address.
    preallocated_texture *ephemeral = initialize_preallocated_texture(nullptr, &detail->bitmap,
        _bitmap_ownership_ephemeral, nullptr, _texture_repeat_flag | _texture_anisotropic_flag | _texture_mipmaps_flag);
    ASSERT_NE(ephemeral, nullptr);
    EXPECT_EQ(ephemeral->bitmap, nullptr);
    EXPECT_EQ(ephemeral->texture->bitmap, nullptr);
    EXPECT_FALSE(ephemeral->usage_flags & _texture_pixels_persistent_flag);
    // Even a forced update does nothing here, since the record has no bitmap left to read; the
    // count stays at 2.
    update_preallocated_texture(ephemeral, true);
    EXPECT_EQ(callbacks.updated, 2);

    // A bitmap the cache owns is freed with its record.
    bitmap_data *owned = new_bitmap(2, 2, -1, _32bit_encoding, 0);
    ASSERT_NE(owned, nullptr);
    // From here on the bitmap belongs to the cache, so the test must not free it.
    preallocated_texture *by_api = initialize_preallocated_texture(nullptr, owned, _bitmap_ownership_by_api, nullptr,
        0);
    ASSERT_NE(by_api, nullptr);
    EXPECT_FALSE(by_api->user_owned_bitmap);

    // Their memory counts; they are never evicted; disposal deletes their textures.
    EXPECT_EQ(texture_cache_memory_use(), 8 * 8 * 4 + (4 * 4 * 4) * 4 / 3 + 2 * 2 * 4);
    // The sum above is 256 + 85 + 16 = 357 bytes: the 24-bit bitmap is charged 4 bytes a texel,
    // plus a third for its mipmaps. A flush spares all three textures, although it empties the
    // cache of looked-up ones.
    flush_texture_cache();
    EXPECT_TRUE(callbacks.deleted.empty());
    // The record lives on the test's stack, so it is given back before the test ends. Disposing of
    // the cache then deletes the remaining two textures.
    dispose_preallocated_texture(record);
    EXPECT_EQ(mine.user_data, 0u) << "the caller's record is zeroed";
    EXPECT_EQ(callbacks.deleted, (std::vector<uintptr_t>{1}));
    dispose_texture_cache_from_old_map();
    EXPECT_EQ(callbacks.deleted.size(), 3u);
}

} // namespace
} // namespace vesk
