// effect_writer.cpp: mesh effect ('meef') and lightning ('ligh') tags, and a collection of effect sprites drawn by
// code (smoke, flames, ripples, a shockwave ring and bolt segments) that tests and the demo folder share.

#include "content/effect_writer.h"

#include "foundation/byte_swapping.h"
#include "foundation/tag_groups.h"

namespace vesk {

namespace {

// Serialises a fixed-size definition by swapping a copy and taking its first `size` bytes as the
// tag data. `size` must not exceed sizeof(record), and `codes` must describe that same record.
template <typename record> content_tag make_record_tag(tag group, tag subgroup_tag, const char *name,
    const record &definition, int16_t size, const byte_swap_code *codes)
{
    // byte_swap_data works in place, so the copy keeps the caller's definition in native order.
    record stored = definition;
    byte_swap_data(name, &stored, size, 1, codes);
    const byte *bytes = reinterpret_cast<const byte *>(&stored);
    return make_content_tag(group, subgroup_tag, name, std::vector<byte>(bytes, bytes + size));
}

// A square of one colour index with a darker rim; index 0 stays transparent around it.
content_bitmap puff(int16_t size, byte inner, byte rim)
{
    // Every pixel starts at 0 and the loops skip the outermost row and column. A size of 10 leaves
    // a clear border at 0 and 9, the rim at 1 and 8, and a 6 by 6 inside.
    content_bitmap bitmap = {size, size, 0, 8, _8bit_encoding, std::vector<byte>(size_t(size) * size_t(size), 0)};
    for (int16_t y = 1; y < size - 1; ++y) {
        for (int16_t x = 1; x < size - 1; ++x) {
            bool edge = x == 1 || y == 1 || x == size - 2 || y == size - 2;
            bitmap.pixels[size_t(y * size + x)] = edge ? rim : inner;
        }
    }
    return bitmap;
}

// Grows one collection by appending only, so the indexes its methods return stay valid as later
// entries refer to them.
struct collection_builder {
    content_collection collection;

    int16_t instance(content_bitmap bitmap, uint32_t flags)
    {
        // Both halves are read before the bitmap is moved into the collection.
        int16_t half_width = int16_t(bitmap.width / 2), half_height = int16_t(bitmap.height / 2);
        collection.bitmaps.push_back({"effect", std::move(bitmap)});
        collection.instances.push_back(
            {flags, int16_t(collection.bitmaps.size() - 1), {half_width, half_height}, {half_width, 0}});
        return int16_t(collection.instances.size() - 1);
    }
    // Shadow bitmaps share the bitmap list with the frames' own. The halves are shifted into 16.16
    // fixed point: size 12 gives 6, stored as 0x60000.
    int16_t shadow_map(int16_t size)
    {
        collection.bitmaps.push_back({"shadow", puff(size, 3, 2)});
        collection.shadow_maps.push_back(
            {0, fixed(size / 2) << 16, fixed(size / 2) << 16, int16_t(collection.bitmaps.size() - 1)});
        return int16_t(collection.shadow_maps.size() - 1);
    }
    // One view per frame; the first frame may carry a shadow.
    void sequence(const char *name, int16_t frames, int16_t ticks_per_frame, byte color, uint32_t instance_flags,
        bool shadowed)
    {
        content_sequence sequence;
        sequence.name = name;
        sequence.flags = _sequence_has_frame_data_flag | _sequence_has_no_rotation_flag;
        sequence.pixels_to_world = 0x4000;
        sequence.ticks_per_frame = ticks_per_frame;
        // A single-frame sequence has no frame 1, so its key frame stays 0.
        sequence.key_frame = frames > 1 ? 1 : 0;
        for (int16_t frame = 0; frame < frames; ++frame) {
            int16_t shadow = shadowed && frame == 0 ? shadow_map(12) : int16_t(NONE);
            // Frames grow by two pixels and step one colour each: smoke, from colour 4, is 10, 12,
            // 14 and 16 wide with insides 4 to 7 and rim 12. The rim is `color + 8`, so `color`
            // must stay below 56 to fit the 64-entry table.
            int16_t drawn = instance(puff(int16_t(10 + 2 * frame), byte(color + frame), byte(color + 8)),
                instance_flags);
            sequence.frames.push_back({shadow, {drawn}});
        }
        collection.sequences.push_back(sequence);
    }
};

} // namespace

content_tag make_mesh_effect_tag(tag subgroup_tag, const char *name, const mesh_effect_definition &definition)
{
    return make_record_tag(MESH_EFFECT_GROUP_TAG, subgroup_tag, name, definition, MESH_EFFECT_DEFINITION_SIZE,
        mesh_effect_byte_swapping_data);
}

content_tag make_lightning_tag(tag subgroup_tag, const char *name, const lightning_definition &definition)
{
    return make_record_tag(LIGHTNING_GROUP_TAG, subgroup_tag, name, definition, LIGHTNING_DEFINITION_SIZE,
        lightning_byte_swapping_data);
}

content_collection effects_collection()
{
    collection_builder builder;
    for (int i = 0; i < 64; ++i) {
        // Sixteen steps run from 0x0800 to 0xE900, which fits 16 bits. Each block of 16 indexes
        // repeats them in another tint: grey, orange, blue, then yellow.
        uint16_t level = uint16_t(0x0800 + (i % 16) * 0xF00);
        switch (i / 16) {
        case 0: builder.collection.colors.push_back({level, level, level, 0}); break;
        case 1: builder.collection.colors.push_back({level, uint16_t(level / 2), uint16_t(level / 8), 0}); break;
        case 2: builder.collection.colors.push_back({uint16_t(level / 3), uint16_t(level / 2), level, 0}); break;
        default: builder.collection.colors.push_back({level, level, uint16_t(level / 2), 0}); break;
        }
    }
    // Sequences are numbered by the order of these calls, which must match the _effect_sequence
    // enum in the header. Inserting or swapping one here alone would make those constants select
    // the wrong sprites.
    builder.sequence("smoke", 4, 3, 4, 0, true);
    builder.sequence("flame", 3, 2, 18, 0, false);
    builder.sequence("ring", 4, 1, 36, _bitmap_instance_texture_flag, false);
    builder.sequence("bolt", 1, 1, 50, _bitmap_instance_texture_flag, true);
    builder.sequence("fork", 1, 1, 52, _bitmap_instance_texture_flag, false);
    builder.sequence("scar", 1, 1, 2, 0, false);
    builder.sequence("ripple", 3, 4, 40, 0, false);
    builder.sequence("streak", 1, 1, 54, _bitmap_instance_texture_flag, false);
    return builder.collection;
}

} // namespace vesk
