// shapes_test.cpp: collections loaded from the writer's tags: versions, limits, corrupt blocks, derived sizes and key
// points, the frame and view lookups, shading sets and hue changes, the preload rewrite and the bitmap writer.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/preload_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/render_tables.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "support/big_endian.h"
#include "support/collection_fixture.h"
#include "support/definition_fixtures.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using test::get_be32;
using test::put_be16;
using test::put_be32;

// Offsets stored in a collection count from the data block behind the header, so the tests add
// this to turn one into a position in the tag.
constexpr size_t HEADER = COLLECTION_HEADER_SIZE;

// An 8-bit bitmap filled with one colour index: a byte per pixel and no padding between rows, so
// pixel (x, y) is at y * width + x.
content_bitmap plain_bitmap(int16_t width, int16_t height, byte value)
{
    return {width, height, 0, 8, _8bit_encoding, std::vector<byte>(size_t(width) * size_t(height), value)};
}

// Three colours, two bitmaps (the first with a transparent pixel), an instance per bitmap, one one-view sequence.
content_collection sprite_collection()
{
    content_collection collection;
    collection.colors = {{0x1111, 0x2222, 0x3333, 0}, {0xFFFF, 0x2000, 0x2000, 0}, {0x2000, 0xFFFF, 0x2000, 0}};
    content_bitmap first = plain_bitmap(10, 6, 1);
    // Pixel 13 of a bitmap 10 wide is row 1, column 3. Its index 0 is what makes this bitmap a
    // colour-keyed one; the second bitmap has no such pixel.
    first.pixels[13] = 0;
    collection.bitmaps.push_back({"First", first});
    collection.bitmaps.push_back({"Second", plain_bitmap(4, 4, 2)});
    // In order: flags, bitmap index, registration point and key point. Instance i shows bitmap i.
    collection.instances.push_back({0, 0, {3, 5}, {7, 1}});
    collection.instances.push_back({0, 1, {0, 0}, {1, 1}});
    content_sequence sequence;
    sequence.name = "Idle";
    sequence.frames.push_back({NONE, {0}});
    collection.sequences.push_back(sequence);
    return collection;
}

using shapes_test = test::collection_fixture;

TEST_F(shapes_test, versions_below_the_current_one_load_only_as_the_convert_hook_allows)
{
    content_collection color_map = sprite_collection();
    color_map.user_data_flags = _collection_is_color_map_flag;
    struct row {
        int16_t version;
        bool color_map;
        bool loads;
    };
    // Versions 1 and 4 load, 2 and 5 are refused for both kinds tried, and 3 loads only with the
    // colour-map flag.
    const row rows[] = {
        {1, false, true},
        {2, false, false},
        {2, true, false},
        {3, false, false},
        {3, true, true},
        {4, false, true},
        {5, false, false},
        {5, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "version " << r.version << (r.color_map ? " colour map" : ""));
        int16_t index = load(build_collection_tag_data(r.color_map ? color_map : sprite_collection()), r.version);
        EXPECT_EQ(index != NONE, r.loads);
        if (r.loads) {
            // A lookup in the loaded data shows that the index leads to a usable collection and
            // not just to a definition slot.
            EXPECT_NE(get_bitmap(index, 1), nullptr);
        }
        // A refused load leaves its error pending, which must not reach the next row.
        reset_error_state();
    }
}

TEST_F(shapes_test, a_stored_initialised_header_is_taken_as_converted)
{
    std::vector<byte> data = build_collection_tag_data(sprite_collection());
    // The flag goes into the stored header itself, so the loader finds it set and leaves the bytes
    // as they are. The three colours are stored as 00 00 00 03, which a little-endian machine
    // reads as 0x03000000.
    put_be32(data, 0, _collection_header_initialized_flag);
    int16_t index = load(data);
    ASSERT_NE(index, NONE);
    const color_table *colors = get_color_table(index);
    ASSERT_NE(colors, nullptr);
    // Nothing converted: the count reads in stored order and colour 0 is not made black.
    EXPECT_EQ(colors->color_count, 0x03000000);
    // Both bytes of 0x1111 are equal, so this value reads the same in either byte order and shows
    // only that the colour was not cleared.
    EXPECT_EQ(colors->colors[0].red, 0x1111);
}

TEST_F(shapes_test, bitmap_sizes_and_counts_at_and_past_their_limits)
{
    struct row {
        int16_t width;
        bool loads;
    };
    // 4096 is the widest bitmap that loads. One more is refused, and so is a width of 0, which
    // also leaves the bitmap without pixels.
    for (const row &r : {row{4096, true}, row{4097, false}, row{0, false}}) {
        SCOPED_TRACE(r.width);
        content_collection collection;
        collection.colors = {{0, 0, 0, 0}};
        // The capitals are deliberate: the message checked below quotes the name in lower case.
        collection.bitmaps.push_back({"Wide One", plain_bitmap(r.width, 1, 1)});
        test::log_capture log;
        int16_t index = load(collection);
        EXPECT_EQ(index != NONE, r.loads);
        if (!r.loads) {
            EXPECT_EQ(pending_error_code(), _error_data_corrupted);
            EXPECT_TRUE(log.contains(
                "invalid bitmap data for bitmap \"wide one\" (index 0) of \"" + last_name + "\" collection"))
                << log.text();
        }
        reset_error_state();
    }

    // With 0 the counts sit exactly on their limits and load; with 1 they are one past, 16385
    // bitmaps and 257 sequences, and are refused.
    for (int32_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        content_collection many;
        many.colors = {{0, 0, 0, 0}};
        for (int32_t i = 0; i < MAXIMUM_BITMAPS_PER_COLLECTION + extra; ++i)
            many.bitmaps.push_back({"", plain_bitmap(1, 1, 1)});
        test::log_capture log;
        int16_t index = load(many);
        EXPECT_EQ(index != NONE, extra == 0);
        if (extra) {
            EXPECT_TRUE(log.contains("bitmap count (16385) exceeds MAXIMUM_BITMAPS_PER_COLLECTION (16384) for \""
                + last_name + "\" collection"))
                << log.text();
        } else {
            // The last valid index at the limit: 16384 bitmaps are numbered 0 to 16383.
            EXPECT_NE(get_bitmap(index, 16383), nullptr);
        }
        // The refusal of the bitmap count must not be pending when the sequence count is tried.
        reset_error_state();

        content_collection sequences = sprite_collection();
        // The added sequences are copies of one that loads, so the count is the only thing that
        // can be wrong.
        sequences.sequences.resize(size_t(MAXIMUM_SEQUENCES_PER_COLLECTION + extra), sequences.sequences[0]);
        test::log_capture sequence_log;
        index = load(sequences);
        EXPECT_EQ(index != NONE, extra == 0);
        if (extra) {
            EXPECT_TRUE(
                sequence_log.contains("sequence count (257) exceeds MAXIMUM_SEQUENCES_PER_COLLECTION (256) for \""
                    + last_name + "\" collection"))
                << sequence_log.text();
        } else {
            EXPECT_EQ(get_collection_sequence_count(index), 256);
        }
        reset_error_state();
    }
}

TEST_F(shapes_test, a_missing_sound_leaves_none_and_the_collection_loads)
{
    std::string sound(SOUND_DEFINITION_SIZE, '\0');
    tag present = test::write_local_tag(SOUND_GROUP_TAG, "step", 1, sound);
    content_collection collection = sprite_collection();
    collection.sequences[0].sound_tags[_first_frame_sound] = present;
    // No sound is written under this tag, so looking it up fails, while the first-frame sound has
    // a tag to be found.
    collection.sequences[0].sound_tags[_key_frame_sound] = make_tag("nope");
    test::log_capture log;
    int16_t index = load(collection);
    ASSERT_NE(index, NONE);
    const sequence_data *sequence = get_sequence(index, 0);
    EXPECT_NE(sequence->sound_indexes[_first_frame_sound], NONE);
    EXPECT_EQ(sequence->sound_indexes[_key_frame_sound], NONE);
    // This sound was left unset by the collection. It ends as NONE like the one that was not
    // found, so callers can't tell the two apart from the index alone.
    EXPECT_EQ(sequence->sound_indexes[_last_frame_sound], NONE);
    EXPECT_TRUE(log.contains("failed to load sequence sound " + last_name + ":idle:'nope'")) << log.text();
}

// Each case damages the written tag in one place; the collection is refused as corrupt.
TEST_F(shapes_test, corrupt_blocks_are_refused_before_anything_is_read_from_them)
{
    // The base collection also gets a hue change, a blend table and a shadow map, so that more of
    // the header's tables are filled before one is damaged.
    content_collection base = sprite_collection();
    base.hue_changes.push_back({"cloak", 0, 0x8000, 0, 0, _hue_change_primary_flag});
    base.blend_table = collection_blend_table(base.colors);
    base.shadow_maps.push_back({0, 0, 0, 0});
    const std::vector<byte> good = build_collection_tag_data(base);
    // The offsets are read from the good tag and not written down as constants, so the cases still
    // hit their fields if the writer lays out the block differently. Table entries start at 64
    // with 16 bytes each, their offset 4 bytes in: 68 for table 0, 132 for table 4.
    const uint32_t block_size = get_be32(good, 252);
    const size_t colors_offset = get_be32(good, 68);
    const size_t sequence_references = get_be32(good, 132);
    // As with bitmaps, a sequence reference holds the offset of its data 64 bytes in, again
    // counted from the data block.
    const size_t sequence_offset = get_be32(good, HEADER + sequence_references + 64);
    struct row {
        const char *name;
        std::function<void(std::vector<byte> &)> damage;
    };
    // Several cases miss by a single byte. The colour table takes 2080 bytes, so starting it at
    // block_size - 2080 would just fit and one further does not; a bitmap's 52-byte header is
    // tried the same way. The instance case names bitmap 2 where only 0 and 1 exist.
    const row rows[] = {
        {"colour table one past the block", [&](auto &d) { put_be32(d, 68, block_size - 2080 + 1); }},
        {"bitmap references wrapping 32 bits",
            [&](auto &d) {
                // Offset and size add up to 0xFFFFFFE0, which is -32 in signed 32 bits. A bounds
                // check that simply compared that sum with the block size would let it pass, so
                // the loader has to compare without wrapping.
                put_be32(d, 100, 0x7FFFFFF0);
                put_be32(d, 104, 0x7FFFFFF0);
            }},
        {"257 colours", [&](auto &d) { put_be32(d, HEADER + colors_offset, 257); }},
        {"9 hue changes",
            [&](auto &d) {
                // The count and the size are raised together, 9 records of 128 bytes, so the two
                // agree and a check of one against the other finds nothing wrong.
                put_be32(d, 80, 9);
                put_be32(d, 88, 9 * 128);
            }},
        {"frames past the block", [&](auto &d) { put_be16(d, HEADER + sequence_offset + 10, 30000); }},
        {"blend table of 65535 bytes", [&](auto &d) { put_be32(d, 168, 65535); }},
        {"frames without views", [&](auto &d) { put_be16(d, HEADER + sequence_offset + 8, 0); }},
        {"sequence one past the block", [&](auto &d) { put_be32(d, HEADER + sequence_references + 64, block_size); }},
        {"bitmap one past the block",
            [&](auto &d) { put_be32(d, HEADER + get_be32(d, 100) + 64, block_size - 52 + 1); }},
        {"instance of a bitmap that is not there", [&](auto &d) { put_be16(d, HEADER + get_be32(d, 116) + 28, 2); }},
        {"data block past the tag", [&](auto &d) { put_be32(d, 252, block_size + 1); }},
    };
    // The undamaged tag has to load first, or the refusals below would prove nothing.
    ASSERT_NE(load(good), NONE);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<byte> data = good;
        r.damage(data);
        // Cleared for each row, so the code checked below is the one this load raised and not one
        // left by the row before.
        reset_error_state();
        EXPECT_EQ(load(data), NONE);
        EXPECT_EQ(pending_error_code(), _error_data_corrupted);
    }
}

// Between maps (and in the main menu before any) no collection is loaded: asking is no fault.
TEST_F(shapes_test, between_maps_lookups_and_disposal_log_nothing)
{
    ASSERT_NE(load(sprite_collection()), NONE);
    // From here the index that was just valid refers to nothing. The lookups must give null or 0
    // and stay silent.
    dispose_shapes_from_old_map();
    test::log_capture log;
    EXPECT_EQ(get_bitmap(0, 0), nullptr);
    EXPECT_EQ(get_color_table(200), nullptr);
    EXPECT_EQ(get_collection_shading_table_count(0), 0);
    // A second disposal in a row is allowed and does nothing that is logged.
    dispose_shapes_from_old_map();
    EXPECT_EQ(log.text(), "");
    // Shapes that are initialised but hold no collection must answer as quietly as disposed ones.
    initialize_shapes_for_new_map(false);
    EXPECT_EQ(get_bitmap(0, 0), nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST_F(shapes_test, mirrored_views_are_copies_of_their_sources_with_bounds_and_key_points_mirrored)
{
    content_collection collection;
    collection.colors = {{0, 0, 0, 0}, {1, 1, 1, 0}};
    collection.bitmaps.push_back({"body", plain_bitmap(10, 6, 1)});
    content_sequence sequence;
    sequence.name = "walk";
    // The no-rotation flag is stored here on purpose: loading has to clear it, as is checked below
    // for this eight-view sequence.
    sequence.flags = _sequence_has_frame_data_flag | _sequence_uses_mirroring_flag | _sequence_has_no_rotation_flag;
    sequence.pixels_to_world = 6554; // p = 65540
    sequence.number_of_views = 8;
    // The radius is in 16.16 fixed point, so this is 20 pixels.
    sequence.radius = 20 << 16;
    content_sequence_frame frame;
    // View 2 is stored already mirrored. Its copy at view 6 must then come out unmirrored, which
    // shows that the flag is flipped and not simply set.
    for (int16_t v = 0; v < 8; ++v) {
        collection.instances.push_back(
            {v == 2 ? uint32_t(_bitmap_instance_mirror_horizontal_flag) : 0u, 0, {3, 5}, {int16_t(v + 1), 2}});
        frame.view_instances.push_back(v);
    }
    sequence.frames.push_back(frame);
    collection.sequences.push_back(sequence);
    int16_t index = load(collection);
    ASSERT_NE(index, NONE);

    const sequence_data *loaded = get_sequence(index, 0);
    EXPECT_FALSE(loaded->flags & _sequence_has_no_rotation_flag);
    EXPECT_EQ(loaded->world_radius, 20); // (20 * 65540) >> 16
    const bitmap_instance_data *unmirrored = get_bitmap_instance(index, 0);
    // The scale is about 1, so the bounds follow from the registration point (3, 5) in a 10 x 6
    // bitmap: top 5, bottom 5 - 6 = -1, left -3, right 10 - 3 = 7.
    EXPECT_EQ(unmirrored->world_top, 5);
    EXPECT_EQ(unmirrored->world_bottom, -1);
    EXPECT_EQ(unmirrored->world_left, -3);
    EXPECT_EQ(unmirrored->world_right, 7);
    struct row {
        int16_t view, source;
    };
    // With eight views, view v takes its source from 8 - v. Views 0 to 4 are stored as they are,
    // and view 4 has no partner.
    for (row r : {row{5, 3}, row{6, 2}, row{7, 1}}) {
        SCOPED_TRACE(r.view);
        const bitmap_instance_data *mirrored = get_bitmap_instance(index, r.view);
        uint32_t source_flags = r.source == 2 ? uint32_t(_bitmap_instance_mirror_horizontal_flag) : 0u;
        EXPECT_EQ(mirrored->flags, source_flags ^ _bitmap_instance_mirror_horizontal_flag);
        // The key point is reflected across the bitmap's width of 10. For view 5 the source is
        // view 3 with x = 4, giving 10 - 4 = 6; y is untouched.
        EXPECT_EQ(mirrored->key_point.x, 10 - (r.source + 1));
        EXPECT_EQ(mirrored->key_point.y, 2);
        // Mirroring swaps and negates the horizontal bounds: -3 to 7 becomes -7 to 3.
        EXPECT_EQ(mirrored->world_left, -7);
        EXPECT_EQ(mirrored->world_right, 3);
    }
    for (int16_t v = 0; v < 5; ++v) EXPECT_EQ(get_bitmap_instance(index, v)->key_point.x, v + 1);
    // An odd count works the same way: of five views, 0 to 2 are displayed ones, and views 3 and 4
    // mirror 5 - 3 = 2 and 5 - 4 = 1.
    EXPECT_EQ(number_of_displayed_views_in_sequence(5), 3);
    EXPECT_EQ(mirror_sequence_view(5, 3), 2);
    EXPECT_EQ(mirror_sequence_view(5, 4), 1);
}

TEST_F(shapes_test, frame_key_points_follow_the_integer_rules_of_each_gameplay_version)
{
    content_collection collection;
    collection.colors = {{0, 0, 0, 0}, {1, 1, 1, 0}};
    collection.bitmaps.push_back({"dot", plain_bitmap(2, 2, 1)});
    // Instance 0, with its key point 3000 along x, belongs to the one-view sequence. The three
    // instances added next, each 1500 along y, belong to the three-view one.
    collection.instances.push_back({0, 0, {0, 0}, {3000, 0}});
    for (int i = 0; i < 3; ++i) collection.instances.push_back({0, 0, {0, 0}, {0, 1500}});
    content_sequence one_view;
    // The scale p is ten times this value, so 655360 is 10.0 in 16.16 fixed point and one pixel
    // becomes 10 units.
    one_view.pixels_to_world = 0x10000; // p = 655360
    one_view.frames.push_back({NONE, {0}});
    content_sequence three_views = one_view;
    three_views.number_of_views = 3;
    three_views.frames[0].view_instances = {1, 2, 3};
    collection.sequences = {one_view, three_views};
    // Set before loading, because the key points are worked out during the load by the rules of
    // the version current at that time.
    current_gameplay_version = GAMEPLAY_VERSION_171;
    int16_t index = load(collection);
    ASSERT_NE(index, NONE);

    // y = 3000 * 10; the spread is 0, so x = isqrt(2^32 - 30000^2) = 58266, which 16 bits hold as -7270.
    const sequence_frame_data *frame = get_sequence_frame(get_sequence(index, 0), index, 0, 0);
    EXPECT_EQ(frame->key_point[1], 30000);
    EXPECT_EQ(frame->key_point[0], -7270);

    // p * sum dy = 655360 * 4500 passes 2^31: exact from 1710, wrapped before.
    struct row {
        int32_t version;
        int16_t z;
    };
    // The product is 2949120000. Divided by 3 views and by 65536 it is 15000, negated to -15000.
    // Wrapped to 32 bits it is -1345847296, which the same divisions round down to -6846, negated
    // to 6846.
    for (row r : {row{GAMEPLAY_VERSION_171, -15000}, row{GAMEPLAY_VERSION_171 - 1, 6846}}) {
        SCOPED_TRACE(r.version);
        current_gameplay_version = r.version;
        // Recomputes the derived data of the collection already in memory, so both versions' rules
        // are applied to the same input without loading it again.
        build_redundant_collection_data(index);
        frame = get_sequence_frame(get_sequence(index, 1), index, 1, 0);
        EXPECT_EQ(frame->key_point[2], r.z);
        // The other two components stay 0 under both versions, so the overflow shows in the height
        // alone.
        EXPECT_EQ(frame->key_point[0], 0);
        EXPECT_EQ(frame->key_point[1], 0);
    }
}

TEST_F(shapes_test, colour_zero_is_black_unless_the_collection_is_a_colour_map)
{
    content_collection collection = sprite_collection();
    int16_t sprites = load(collection);
    // The same contents are loaded a second time with only this flag added, and both collections
    // stay loaded, so any difference below comes from the flag.
    collection.user_data_flags = _collection_is_color_map_flag;
    int16_t color_map = load(collection);
    ASSERT_NE(sprites, NONE);
    ASSERT_NE(color_map, NONE);
    EXPECT_EQ(get_color_table(sprites)->colors[0].red, 0);
    EXPECT_EQ(get_color_table(sprites)->colors[0].blue, 0);
    EXPECT_EQ(get_color_table(color_map)->colors[0].red, 0x1111);
    // Colour 1 is checked too, so that a colour map is seen to keep its whole stored order and not
    // just its first entry.
    EXPECT_EQ(get_color_table(color_map)->colors[1].red, 0xFFFF);
    // Only the colour map hands out bitmap addresses, for its bitmaps 0 and 1. An index past the
    // last or below 0 gives null, as does a valid index in the sprite collection.
    EXPECT_NE(get_submesh_bitmap_base_address(color_map, 1), nullptr);
    EXPECT_EQ(get_submesh_bitmap_base_address(color_map, 2), nullptr);
    EXPECT_EQ(get_submesh_bitmap_base_address(color_map, -1), nullptr);
    EXPECT_EQ(get_submesh_bitmap_base_address(sprites, 0), nullptr);
}

TEST_F(shapes_test, frames_and_views_wrap_and_the_getters_fall_back)
{
    // Four frames of eight views; instance f * 8 + v is registered at (f, v).
    content_collection collection;
    collection.colors = {{0, 0, 0, 0}, {0xFFFF, 0, 0, 0}, {0, 0xFFFF, 0, 0}};
    content_bitmap swatches = plain_bitmap(3, 1, 1);
    // The three pixels are now the indexes 1, 2, 1, that is red, green, red.
    swatches.pixels[1] = 2;
    collection.bitmaps.push_back({"swatches", swatches});
    content_sequence sequence;
    sequence.number_of_views = 8;
    for (int16_t f = 0; f < 4; ++f) {
        content_sequence_frame frame;
        for (int16_t v = 0; v < 8; ++v) {
            frame.view_instances.push_back(int16_t(f * 8 + v));
            // The registration point carries (frame, view), so a lookup that returns it reveals
            // which instance was picked even though all 32 share one bitmap.
            collection.instances.push_back({0, 0, {f, v}, {0, 0}});
        }
        sequence.frames.push_back(frame);
    }
    collection.sequences.push_back(sequence);
    int16_t index = load(collection);
    ASSERT_NE(index, NONE);

    struct row {
        int16_t view;
        int32_t frame;
        int16_t bitmap;
        int16_t expected_frame, expected_view;
    };
    // With view NONE the number runs over frames first and then views: 13 is frame 13 % 4 = 1 of
    // view 13 / 4 = 3, and 45 wraps past the 32 instances to the same place. With a view given,
    // both wrap separately: view 9 is 9 % 8 = 1, frame 7 is 7 % 4 = 3. Negative numbers don't wrap
    // but give NONE.
    const row rows[] = {
        {NONE, 13, 0, 1, 3},
        {NONE, 45, 0, 1, 3},
        {9, 2, 0, 2, 1},
        {0, -1, NONE, 0, 0},
        {-2, 0, NONE, 0, 0},
        {7, 7, 0, 3, 7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "view " << r.view << " frame " << r.frame);
        // Starts with values no instance has, so a lookup that failed to fill it in would be
        // noticed.
        point2d registration = {-9, -9};
        EXPECT_EQ(get_sequence_bitmap_index(index, 0, r.view, r.frame, &registration), r.bitmap);
        if (r.bitmap != NONE) {
            EXPECT_EQ(registration.x, r.expected_frame);
            EXPECT_EQ(registration.y, r.expected_view);
        }
    }
    EXPECT_EQ(get_sequence_bitmap_index(NONE, 0, 0, 0), NONE);
    EXPECT_EQ(get_sequence_bitmap_index(index, NONE, 0, 0), NONE);
    EXPECT_EQ(count_sequence_bitmaps(index, 0, _count_sequence_bitmaps), 32);
    EXPECT_EQ(count_sequence_bitmaps(index, 0, _count_sequence_frames), 4);
    EXPECT_EQ(count_sequence_bitmaps(index, 0, _count_sequence_views), 8);
    // 3 is none of the three kinds of count used above, and the answer is 0.
    EXPECT_EQ(count_sequence_bitmaps(index, 0, 3), 0);
    EXPECT_EQ(count_sequence_bitmaps(index, 5, _count_sequence_frames), 4); // sequence 0 stands in

    reset_error_state();
    // Sequence 1 does not exist. This lookup refuses it with an error, unlike the count above,
    // which falls back to sequence 0.
    EXPECT_EQ(get_sequence_bitmap_index(index, 1, 0, 0), NONE);
    EXPECT_EQ(pending_error_code(), _error_out_of_bounds);
    // NONE counts as a valid sequence index of a loaded collection, but NONE as the collection is
    // never accepted here.
    EXPECT_TRUE(verify_sequence_index(index, NONE));
    EXPECT_FALSE(verify_sequence_index(NONE, 0));
    reset_error_state();

    {
        test::log_capture log;
        // A bitmap index out of range is an ordinary question with the answer null, and nothing is
        // logged.
        EXPECT_EQ(get_bitmap(index, -1), nullptr);
        EXPECT_EQ(get_bitmap(index, 1), nullptr);
        EXPECT_EQ(log.text(), "");
    }
    {
        test::log_capture log;
        // An instance index out of range is treated as a fault: it is logged, and instance 0 is
        // returned so that the caller still has something to use. The range is 4 frames x 8 views
        // = 32.
        EXPECT_EQ(get_bitmap_instance(index, 40), get_bitmap_instance(index, 0));
        EXPECT_TRUE(log.contains(": bitmap_instance #40 not in [#0,#32)")) << log.text();
    }
    rgb_color color;
    // The third argument picks a pixel of the sequence's bitmap and not a colour: pixel 1 holds
    // index 2, which is green.
    EXPECT_EQ(get_rgb_color_from_sequence(index, 0, 1, &color)->green, 0xFFFF);
    EXPECT_EQ(get_rgb_color_from_sequence(index, 0, 0, &color)->red, 0xFFFF);
    // 3 is one past the last pixel of the bitmap and -1 one before the first. Both give white.
    for (int16_t outside : {int16_t(3), int16_t(-1)}) {
        get_rgb_color_from_sequence(index, 0, outside, &color);
        EXPECT_EQ(color.red, white.red);
        EXPECT_EQ(color.green, white.green);
        EXPECT_EQ(color.blue, white.blue);
    }
    // This has to be a writable array, because the lookup turns the caller's own string into lower
    // case.
    char name[] = "SWATCHES";
    EXPECT_EQ(get_named_bitmap_index(index, name), 0);
    EXPECT_STREQ(name, "swatches");
}

TEST_F(shapes_test, get_bitmap_and_preloading_find_the_colour_key_in_the_same_bitmaps)
{
    content_collection collection = sprite_collection();
    content_bitmap masked = plain_bitmap(4, 2, 3);
    masked.pixels[0] = 0; // a gap of its run-length rows, not a colour index
    collection.bitmaps.push_back({"masked", masked, true});
    // The collection is loaded anew for each pass, so the flags of the second pass come from
    // preloading and not from the lookups of the first.
    for (bool preload : {false, true}) {
        SCOPED_TRACE(preload);
        int16_t index = load(collection);
        ASSERT_NE(index, NONE);
        if (preload) {
            for (int16_t i = 0; i < 3; ++i) preload_bitmap(index, i, true, nullptr);
        }
        bitmap_data *holed = get_bitmap(index, 0), *solid = get_bitmap(index, 1), *flagged = get_bitmap(index, 2);
        ASSERT_TRUE(holed && solid && flagged);
        // Only the first bitmap is keyed. The second has no pixel 0, and the third has one but was
        // written with its rows run-length coded, where 0 is a gap.
        EXPECT_TRUE(holed->flags & _bitmap_color_key_transparency_flag);
        EXPECT_FALSE(solid->flags & _bitmap_color_key_transparency_flag);
        EXPECT_FALSE(flagged->flags & _bitmap_color_key_transparency_flag);
        EXPECT_TRUE(solid->flags & _bitmap_in_collection_flag);
        // A bitmap carries its own collection and index, which lets code holding just the pointer
        // find its way back.
        EXPECT_EQ(solid->collection_index, index);
        EXPECT_EQ(solid->bitmap_index, 1);
    }
}

TEST_F(shapes_test, shading_sets_are_added_on_demand_and_their_indexes_clamped)
{
    int16_t index = load(sprite_collection());
    ASSERT_NE(index, NONE);
    EXPECT_EQ(get_collection_shading_table_count(index), 0);
    // Asking for a table of a collection without sets creates set 0, so a getter can change the
    // count. Repeating the request returns the same table.
    const byte *first = get_shading_table(index, 0, NONE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(get_collection_shading_table_count(index), 1);
    EXPECT_EQ(get_shading_table(index, 0, 0), first);
    EXPECT_EQ(get_collection_shading_table_count(index), 1);
    // Without replacement colours the existing set 0 is reused, so the count stays at 1.
    EXPECT_EQ(add_shading_table_to_collection_index(index, nullptr, _add_shading_table_for_tinting, 0, nullptr), 0);
    EXPECT_EQ(get_collection_shading_table_count(index), 1);

    rgb_color colors[8] = {};
    // With colours passed in, each call adds a set: 1 for tinting, then 2 for lighting.
    EXPECT_EQ(add_shading_table_to_collection_index(index, colors, _add_shading_table_for_tinting, 0, nullptr), 1);
    EXPECT_EQ(add_shading_table_to_collection_index(index, colors, _add_shading_table_for_lighting, 0, nullptr), 2);
    // Set indexes are clamped to the sets that exist, here 0 to 2, so a stale index still gives a
    // valid header.
    EXPECT_EQ(get_shading_table_header(index, 200), get_shading_table_header(index, 2));
    EXPECT_EQ(get_shading_table_header(index, -5), get_shading_table_header(index, 0));

    {
        test::log_capture log;
        // Permutations run from 0 to 7. A number past them is logged and replaced by the first
        // row, while NONE gives that same row without a log line.
        EXPECT_EQ(get_shading_table(index, 1, 8), get_shading_table(index, 1, NONE));
        EXPECT_TRUE(log.contains("shading table permutation #8 not in [#0,#8)")) << log.text();
    }
    {
        test::log_capture log;
        EXPECT_EQ(get_shading_table(index, 1, NONE), get_shading_table(index, 1, 0));
        EXPECT_EQ(log.text(), "");
    }
    // Row 7 of a tinting set, the last level of a lighting set.
    EXPECT_EQ(get_unshaded_shading_table(index, 1), get_shading_table(index, 1, 7));
    // A lighting set has 64 rows at this depth, so the last one starts 63 rows in.
    EXPECT_EQ(get_unshaded_shading_table(index, 2), get_shading_table(index, 2, NONE) + 63 * SHADING_TABLE_SIZE16);

    while (get_collection_shading_table_count(index) < MAXIMUM_SHADING_TABLES_PER_COLLECTION) {
        // An assertion that ends the test is needed here: if adding failed before the limit, the
        // count would stop growing and the loop would never end.
        ASSERT_NE(add_shading_table_to_collection_index(index, colors, _add_shading_table_for_tinting, 0, nullptr),
            NONE);
    }
    test::log_capture log;
    reset_error_state();
    EXPECT_EQ(add_shading_table_to_collection_index(index, colors, _add_shading_table_for_tinting, 0, nullptr), NONE);
    EXPECT_EQ(pending_error_code(), _error_array_full);
    EXPECT_TRUE(log.contains("can't add more than #128 color tables (" + last_name + " collection).")) << log.text();
    // The mesh variant draws on the same limit, so it is refused as well once the collection is
    // full.
    EXPECT_EQ(add_shading_table_to_mesh(index, 0, nullptr, 0, 0, nullptr), NONE);
}

TEST_F(shapes_test, shading_rows_are_those_of_the_table_builders)
{
    int16_t index = load(sprite_collection());
    ASSERT_NE(index, NONE);
    const color_table *colors = get_color_table(index);
    const rgb_color tint = {0x4000, 0x8000, 0xC000, 0};
    int16_t tinting = add_shading_table_to_collection_index(index, nullptr, _add_shading_table_for_tinting, 96, &tint);
    ASSERT_EQ(tinting, 0);
    for (int16_t p = 0; p < NUMBER_OF_SHADING_TABLE_PERMUTATIONS; ++p) {
        SCOPED_TRACE(p);
        short_fixed fraction;
        rgb_color color;
        // Each permutation has its own mode, fraction and colour. Feeding them to the builder
        // directly gives the row that the set should contain at that place.
        int16_t mode = get_shading_table_permutation_data(p, &fraction, &color);
        std::vector<byte> row(SHADING_TABLE_SIZE16);
        build_shading_table(get_shapes_encoding(), 1, colors, row.data(), mode, fraction, &color, 96, &tint);
        EXPECT_EQ(memcmp(get_shading_table(index, tinting, p), row.data(), row.size()), 0);
        byte shader[8];
        // The header keeps eight bytes of shader data per permutation beside the table rows, built
        // from the same inputs, so the two have to be kept in step.
        build_tinting_shader(shader, mode, fraction, &color, 96, &tint);
        EXPECT_EQ(memcmp(get_shading_table_header(index, tinting)->tint_shader_data[p], shader, 8), 0);
    }
    const rgb_color dark = {0x1000, 0, 0, 0}, light = {0, 0, 0x2000, 0};
    // The set for a mesh is added behind the tinting set and becomes number 1. All its rows are
    // compared with one call of the coloured builder given the same lights.
    int16_t mesh = add_shading_table_to_mesh(index, 128, &dark, 0x8000, 64, &light);
    ASSERT_EQ(mesh, 1);
    std::vector<byte> rows(SHADING_TABLES_SIZE16);
    build_colored_shading_table(get_shapes_encoding(), SHADING_TABLES16, colors, rows.data(), 128, &dark, 0x8000, 64,
        &light);
    EXPECT_EQ(memcmp(get_shading_table(index, mesh, NONE), rows.data(), rows.size()), 0);

    const byte *temporary = temporary_shading_table(index, nullptr, false);
    // The buffer still holds the mesh rows, and only its first row is overwritten. The comparison
    // stays within that row, at two bytes per colour.
    build_shading_table(get_shapes_encoding(), 1, colors, rows.data(), NONE, 0, nullptr, 0, nullptr);
    // The shared row is only written as far as the collection's colours go; earlier calls may have left the rest.
    EXPECT_EQ(memcmp(temporary, rows.data(), size_t(colors->color_count) * 2), 0);
    EXPECT_NE(get_transparency_table(_transparency_normal), nullptr);
    // The tables lie next to each other in one block, with the overlay one directly behind the
    // normal one.
    EXPECT_EQ(get_transparency_table(_transparency_overlay) - get_transparency_table(_transparency_normal),
        TRANSPARENCY_TABLE_SIZE);
}

hsv_color hsv_of(const rgb_color &rgb)
{
    hsv_color hsv;
    rgb_color_to_hsv_color(&rgb, &hsv);
    return hsv;
}

// Uses full saturation and brightness, where the hue survives the way through RGB best. Tests that
// read a hue back still allow a difference of a few units for rounding.
rgb_color color_of_hue(uint16_t hue)
{
    hsv_color hsv = {hue, 0xFFFF, 0xFFFF, 0};
    rgb_color rgb;
    hsv_color_to_rgb_color(&hsv, &rgb);
    return rgb;
}

TEST_F(shapes_test, hue_ranges_wrap_through_zero)
{
    // The range from 60000 to 5000 passes through 65535 and 0, so 61000, 65000, 1000 and 4000 are
    // inside, while 59000 and 6000 lie just outside either end.
    const uint16_t hues[] = {59000, 61000, 65000, 1000, 4000, 6000};
    const bool selected[] = {false, true, true, true, true, false};
    color_table colors = {};
    colors.color_count = 7;
    for (int i = 0; i < 6; ++i) colors.colors[i] = color_of_hue(hues[i]);
    colors.colors[6] = {0x8000, 0x8000, 0x8000, 0}; // grey: no saturation
    hue_change change = {};
    change.hue0 = 60000;
    change.hue1 = 5000;
    update_colors_effected_by_hue_change(&colors, &change);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // Bit i stands for colour i. Bit 6, the grey, must be clear: it has no real hue, and 0
        // would otherwise fall within the range.
        EXPECT_EQ(bool(change.colors_effected[0] & (1 << i)), i < 6 && selected[i]);
    }
    // Equal ends mean an empty range and not the full circle, so every bit is cleared again.
    change.hue1 = change.hue0;
    update_colors_effected_by_hue_change(&colors, &change);
    EXPECT_EQ(change.colors_effected[0], 0);
}

TEST_F(shapes_test, replacement_colours_recolour_their_hue_changes)
{
    color_table original = {};
    original.color_count = 2;
    original.colors[0] = {1, 2, 3, 0};
    original.colors[1] = color_of_hue(24000); // median 20000 + 4000
    hue_change change = {};
    change.median_hue = 20000;
    // Bit 1 alone is set, so colour 0 has to pass through unchanged whatever the replacement is.
    change.colors_effected[0] = 2;
    struct row {
        const char *name;
        uint16_t flags;
        int32_t expected_hue; // NONE: unchanged
    };
    // The colour lies 4000 above the median, and that distance is carried over to the
    // replacement's hue of 40000: 44000 when plain, 36000 when reversed.
    const row rows[] = {
        {"plain", 0, 44000},
        {"reversed", _color_reversed_flag, 36000},
        {"unused", _color_unused_flag, NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        rgb_color replacement = color_of_hue(40000);
        replacement.flags = r.flags;
        color_table colorized;
        colorize_color_table(&original, &colorized, &change, &replacement, 1);
        EXPECT_EQ(colorized.colors[0].red, 1);
        if (r.expected_hue == NONE) {
            // An unused replacement leaves the colour identical to the byte, with no trip through
            // HSV that could round it.
            EXPECT_EQ(memcmp(&colorized.colors[1], &original.colors[1], sizeof(rgb_color)), 0);
        } else {
            EXPECT_NEAR(hsv_of(colorized.colors[1]).hue, r.expected_hue, 4);
        }
    }
}

TEST_F(shapes_test, adjusted_sets_take_the_player_colour_their_hue_change_follows)
{
    content_collection collection = sprite_collection();
    collection.hue_changes.push_back(
        {"both", 0, 0x8000, 0, 100, _hue_change_primary_flag | _hue_change_secondary_flag});
    // The first hue change may follow either player colour, the second only the secondary one.
    collection.hue_changes.push_back({"second", 0, 0x8000, 0, 200, _hue_change_secondary_flag});
    int16_t index = load(collection);
    ASSERT_NE(index, NONE);
    // The three hues are far apart, so the hue found in a set tells which colour it was taken
    // from.
    const rgb_color primary = color_of_hue(10000), secondary = color_of_hue(30000), own = color_of_hue(50000);
    rgb_color unused = own;
    unused.flags = _color_unused_flag;
    rgb_color unused_primary = primary;
    unused_primary.flags = _color_unused_flag;
    struct row {
        const char *name;
        rgb_color replacements[2];
        rgb_color primary;
        uint16_t expected_hue[2];
    };
    // The primary is preferred where both are allowed, and the secondary steps in when the primary
    // is unused. A replacement marked unused is not given a player colour: its own hue, 50000,
    // stays in the header.
    const row rows[] = {
        {"players' colours", {own, own}, primary, {10000, 30000}},
        {"primary unused", {own, own}, unused_primary, {30000, 30000}},
        {"own colour unused", {unused, own}, primary, {50000, 30000}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int16_t set = add_adjusted_shading_table_to_collection_index(index, r.replacements, &r.primary, &secondary,
            _add_shading_table_for_tinting, false, 0, nullptr);
        ASSERT_NE(set, NONE);
        const shading_table_header *header = get_shading_table_header(index, set);
        EXPECT_EQ(header->hue_change_count, 2);
        EXPECT_EQ(header->hue_change_data[0].median_hue, 100);
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(header->hue_change_data[i].replacement_color.hue, r.expected_hue[i], 4) << i;
    }
    const rgb_color own_colors[2] = {own, own}, unused_colors[2] = {unused, unused};
    // True as long as some hue change would take a player colour. It turns false when every
    // replacement is marked unused, and also when both player colours are.
    EXPECT_TRUE(test_collection_replacement_colors(index, own_colors, &unused_primary, &secondary));
    EXPECT_FALSE(test_collection_replacement_colors(index, unused_colors, &primary, &secondary));
    rgb_color unused_secondary = secondary;
    unused_secondary.flags = _color_unused_flag;
    EXPECT_FALSE(test_collection_replacement_colors(index, own_colors, &unused_primary, &unused_secondary));
}

TEST_F(shapes_test, the_preload_tag_gets_an_empty_bitmap_list_right_after_its_preload_data)
{
    // The record says 2 entries in 16 bytes right behind the header. The bitmap fields start as 7,
    // 9 and 11, so the zeros and the new offset checked below can only come from the rewrite.
    stored_preload_definition header = {2, STORED_PRELOAD_DEFINITION_SIZE, 16, 0, 7, 9, 11, 0};
    // The tag holds its numbers in stored byte order, so the header is swapped before writing and
    // swapped back after reading.
    byte_swap_data("preload definition", &header, STORED_PRELOAD_DEFINITION_SIZE, 1,
        stored_preload_definition_byte_swapping_data);
    std::string data(reinterpret_cast<const char *>(&header), sizeof(header));
    data += std::string(16, 'p');
    tag preload = test::write_local_tag(PRELOAD_GROUP_TAG, "map", 1, data);
    ASSERT_NE(preload, tag(NONE));
    report_preloaded_bitmaps(make_tag("map "), preload);
    int32_t tag_index = tag_file_open(PRELOAD_GROUP_TAG, preload);
    ASSERT_NE(tag_index, NONE);
    stored_preload_definition written;
    ASSERT_TRUE(tag_file_read(tag_index, 0, sizeof(written), &written));
    byte_swap_data("preload definition", &written, STORED_PRELOAD_DEFINITION_SIZE, 1,
        stored_preload_definition_byte_swapping_data);
    EXPECT_EQ(written.preload_data_count, 2);
    EXPECT_EQ(written.bitmap_preload_data_count, 0);
    // The list is empty but still gets a proper offset, directly behind the 16 bytes of existing
    // data, which must not move.
    EXPECT_EQ(written.bitmap_preload_data_offset, STORED_PRELOAD_DEFINITION_SIZE + 16);
    EXPECT_EQ(written.bitmap_preload_data_size, 0);
}

TEST_F(shapes_test, a_bitmap_written_back_keeps_the_tag_bytes)
{
    content_collection collection = sprite_collection();
    content_bitmap deep = {3, 2, 0, 16, _16bit_555_encoding, std::vector<byte>(12)};
    // Twelve different bytes, so a swapped pair or a shifted row in the 16-bit pixels can't go
    // unnoticed.
    for (size_t i = 0; i < deep.pixels.size(); ++i) deep.pixels[i] = byte(i * 37 + 1);
    collection.bitmaps.push_back({"deep", deep});
    collection.bitmaps.push_back({"runs", plain_bitmap(5, 3, 4), true});
    // The gap makes this bitmap's stored rows differ from plain pixels, so writing it back has to
    // restore that form too.
    collection.bitmaps.back().bitmap.pixels[2] = 0;
    std::vector<byte> data = build_collection_tag_data(collection);
    int16_t index = load(data);
    ASSERT_NE(index, NONE);
    for (int16_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        bitmap_data *bitmap = get_bitmap(index, i);
        ASSERT_NE(bitmap, nullptr);
        // The bitmap in memory is in converted form. Writing it must undo the conversion without
        // changing the loaded copy's meaning for later lookups.
        write_bitmap_to_collection(index, i, bitmap);
        EXPECT_EQ(pending_error_code(), _error_none);
    }
    int32_t tag_index = tag_file_open(COLLECTION_GROUP_TAG, last_tag);
    ASSERT_NE(tag_index, NONE);
    std::vector<byte> written(data.size());
    ASSERT_TRUE(tag_file_read(tag_index, 0, int32_t(written.size()), written.data()));
    // The whole tag is compared, so a write that strayed outside its own bitmap would show as
    // well.
    EXPECT_EQ(written, data);

    // A changed pixel goes to the tag in its stored place.
    bitmap_data *second = get_bitmap(index, 1);
    second->row_addresses[3][2] = 9;
    write_bitmap_to_collection(index, 1, second);
    ASSERT_TRUE(tag_file_read(tag_index, 0, int32_t(written.size()), written.data()));
    // References are 128 bytes each, so that of bitmap 1 starts 128 bytes into the table. Its
    // offset field leads to the bitmap, and the pixels follow the bitmap's header and row
    // addresses.
    size_t reference = HEADER + get_be32(data, 100) + 128;
    size_t pixels = HEADER + get_be32(data, reference + 64) + size_t(sizeof_bitmap(4, 0));
    // Row 3, column 2 of a bitmap 4 wide is byte 3 * 4 + 2 = 14 of its pixels.
    EXPECT_EQ(written[pixels + 3 * 4 + 2], 9);
}

TEST_F(shapes_test, the_demo_collections_load_with_their_mirrored_views_shadows_and_cloak)
{
    for (const content_tag &content : demo_collection_tags()) {
        SCOPED_TRACE(content.name);
        test::log_capture log;
        reset_error_state();
        EXPECT_NE(load(content.data), NONE);
        EXPECT_EQ(pending_error_code(), _error_none) << log.text();
    }
    int16_t unit = load(demo_unit_collection());
    ASSERT_NE(unit, NONE);
    char walking[] = "walking";
    int16_t walk = get_named_sequence_index(unit, walking);
    ASSERT_EQ(walk, 0);
    // Views 5 to 7 must show the same bitmap as views 3 to 1, with the key point reflected across
    // that bitmap's width.
    for (int16_t view = 5; view < 8; ++view) {
        point2d key, source_key;
        int16_t bitmap = get_sequence_bitmap_index(unit, walk, view, 1, nullptr, &key);
        EXPECT_EQ(bitmap, get_sequence_bitmap_index(unit, walk, int16_t(8 - view), 1, nullptr, &source_key));
        EXPECT_EQ(key.x, get_bitmap(unit, bitmap)->width - source_key.x);
    }
    // Every cloak colour, and nothing else, follows the primary colour.
    rgb_color replacements[1] = {{0, 0, 0, 0}};
    const rgb_color primary = {0xFFFF, 0, 0, 0}, secondary = {0, 0xFFFF, 0, 0};
    EXPECT_TRUE(test_collection_replacement_colors(unit, replacements, &primary, &secondary));
    int16_t set = add_adjusted_shading_table_to_collection_index(unit, replacements, &primary, &secondary,
        _add_shading_table_for_tinting, false, 0, nullptr);
    ASSERT_NE(set, NONE);
    // The primary is pure red, whose hue is 0.
    EXPECT_NEAR(get_shading_table_header(unit, set)->hue_change_data[0].replacement_color.hue, 0, 2);
    const color_table *colors = get_color_table(unit);
    color_table colorized;
    hue_change change = {};
    // Repeats the selection by hand with a range around the cloak's hue, its median halfway
    // between the ends: (36000 + 48000) / 2 = 42000.
    change.hue0 = 36000;
    change.hue1 = 48000;
    change.minimum_saturation = 0x2000;
    change.median_hue = 42000;
    update_colors_effected_by_hue_change(colors, &change);
    for (int i = 0; i < colors->color_count; ++i) {
        // The selection is a bit per colour, so colour 70 is bit 6 of byte 8. Exactly the sixteen
        // colours 64 to 79 may be set.
        EXPECT_EQ(bool(change.colors_effected[i / 8] & (1 << (i % 8))), i >= 64 && i < 80) << i;
    }
    colorize_color_table(colors, &colorized, &change, &primary, 1);
    EXPECT_GT(colorized.colors[70].red, colorized.colors[70].blue);
}

// The depth of a map's shading tables: the screen's under the software rasteriser, the preference's under OpenGL.
TEST_F(shapes_test, shading_depth_follows_the_screen_or_the_hardware_preference)
{
    // The active screen is shared by the whole program, so the test puts it back at the end. Until
    // then it points at the local preferences below.
    const active_color_environment saved = active_screen;
    screen_parameters prefs = {};
    struct row {
        const char *name;
        int16_t rasterizer_code;
        int16_t screen_depth, screen_encoding;
        uint16_t preference_flags;
        int16_t encoding;
        int32_t lighting_rows;
    };
    // Each row sets the source that should be ignored to the opposite depth: a 16-bit software
    // screen with the 32-bit preference stays 565, and OpenGL without the preference uses 555 even
    // on a 32-bit screen.
    const row rows[] = {
        {"software 16-bit", _rasterizer_software, 16, _16bit_565_encoding, _screen_pref_32bit_flag, _16bit_565_encoding,
            64},
        {"software 32-bit", _rasterizer_software, 32, _32bit_encoding, 0, _32bit_encoding, 256},
        {"OpenGL, 32-bit preference", _rasterizer_opengl, 16, _16bit_565_encoding, _screen_pref_32bit_flag,
            _32bit_encoding, 256},
        {"OpenGL", _rasterizer_opengl, 32, _32bit_encoding, 0, _16bit_555_encoding, 64},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The encoding is settled when shapes are initialised, so the old ones are disposed, then
        // the screen is changed, and only then are new ones set up.
        dispose_shapes_from_old_map();
        active_screen.rasterizer_code = r.rasterizer_code;
        active_screen.bit_depth = r.screen_depth;
        active_screen.encoding = r.screen_encoding;
        prefs.flags = r.preference_flags;
        active_screen.prefs = &prefs;
        initialize_shapes_for_new_map(false);
        EXPECT_EQ(get_shapes_encoding(), r.encoding);
        int16_t index = load(sprite_collection());
        ASSERT_NE(index, NONE);
        rgb_color colors[8] = {};
        int16_t set = add_shading_table_to_collection_index(index, colors, _add_shading_table_for_lighting, 0, nullptr);
        int32_t row_bytes = r.lighting_rows == 64 ? SHADING_TABLE_SIZE16 : SHADING_TABLE_SIZE32;
        // The unshaded row is the last of a lighting set, so its distance from the first gives the
        // number of rows: 63 row sizes at 16 bits, 255 at 32 bits.
        EXPECT_EQ(get_unshaded_shading_table(index, set) - get_shading_table(index, set, NONE),
            (r.lighting_rows - 1) * row_bytes);
    }
    active_screen = saved;
}

} // namespace
} // namespace vesk
