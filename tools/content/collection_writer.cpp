// collection_writer.cpp: collections ('.256') built in memory in their stored form, landscapes for maps, and the
// collection references ('core') that name them.

#include "content/collection_writer.h"

#include <cstring>

#include "content/mesh_writer.h"
#include "foundation/byte_swapping.h"
#include "foundation/collection_references.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"
#include "render/render_tables.h"
#include "world/mesh.h"

namespace vesk {

// Flattens a content_collection into one tag of a header and a data block, and makes landscape
// collections to feed into that. Bitmaps, instances and sequences refer to each other by position
// in the collection's vectors, so entries must keep their places once something names them. Tables
// go into the block as they are built, except the two reference tables: their room is reserved
// early and filled once the sequences and bitmaps they locate have offsets. Records stay in native
// order while they are worked on and are byte swapped just before being copied out. The landscape
// builders start from one blank collection and overwrite its pixels, counting on a colour map
// followed by a shadow map per submesh.
int16_t add_centred_bitmap(content_collection &collection, const std::string &name, const content_bitmap &bitmap)
{
    collection.bitmaps.push_back({name, bitmap});
    content_bitmap_instance instance;
    // Read after the push, so it names the bitmap just added: with 3 bitmaps already present the
    // new one is index 3.
    instance.bitmap_index = int16_t(collection.bitmaps.size() - 1);
    // Halves round down, so a bitmap 5 wide registers at x = 2.
    instance.registration_point = {int16_t(bitmap.width / 2), int16_t(bitmap.height / 2)};
    collection.instances.push_back(instance);
    // This is the instance's index, which can differ from the bitmap's when the collection has
    // several instances of one bitmap.
    return int16_t(collection.instances.size() - 1);
}

// Walks the frames in order and the views within each, storing whatever instance index the adder
// returns without checking it. The adder is not handed the collection, so one that stores into it
// has to capture it. The sequence itself is appended after its bitmaps.
void add_bitmap_sequence(content_collection &collection, const std::string &name,
    const std::vector<std::vector<content_bitmap>> &frames, const content_bitmap_adder &add)
{
    content_sequence sequence;
    sequence.name = name;
    // The first frame decides the view count for the whole sequence. A later frame with fewer
    // views is filled up with NONE when stored, and views beyond the count are dropped there. With
    // no frames the count is 1.
    sequence.number_of_views = int16_t(frames.empty() ? 1 : frames[0].size());
    for (size_t f = 0; f < frames.size(); ++f) {
        content_sequence_frame frame;
        for (size_t v = 0; v < frames[f].size(); ++v) {
            const std::string bitmap_name = name + " " + std::to_string(f) + "/" + std::to_string(v);
            frame.view_instances.push_back(
                add ? add(bitmap_name, frames[f][v]) : add_centred_bitmap(collection, bitmap_name, frames[f][v]));
        }
        sequence.frames.push_back(frame);
    }
    collection.sequences.push_back(sequence);
}

namespace {

// Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 becomes 8, while 0 and 8
// stay as they are.
size_t align4(size_t size)
{
    return (size + 3) & ~size_t(3);
}

// Returns where the bytes begin, measured from the start of the block, and pads the end with zeros
// so that the next append begins aligned. Ten bytes added at 32 return 32 and leave the block 44
// long. The padding is not reported, so callers record the unpadded size themselves. The bytes
// must not lie inside the block, because the insertion may move its storage.
size_t append_bytes(std::vector<byte> &block, const void *bytes, size_t size)
{
    size_t offset = block.size();
    const byte *first = static_cast<const byte *>(bytes);
    block.insert(block.end(), first, first + size);
    block.resize(align4(block.size()), 0);
    return offset;
}

// count records converted to stored order by their code table, appended as one table.
template <typename T> void append_table(std::vector<byte> &block, collection_table_location *table,
    std::vector<T> records, const char *name, const byte_swap_code *codes)
{
    // An empty table adds nothing and leaves its location untouched, which is all zeros in the
    // freshly cleared header.
    if (records.empty()) return;
    // The records came in by value, so the swap changes a copy and the caller's stay in native
    // order.
    byte_swap_data(name, records.data(), int32_t(sizeof(T)), int32_t(records.size()), codes);
    size_t size = records.size() * sizeof(T);
    *table = {int32_t(records.size()), int32_t(append_bytes(block, records.data(), size)), int32_t(size), 0};
}

// A table whose room was reserved at offset before the records it locates were appended.
template <typename T> void store_table_at(std::vector<byte> &block, size_t offset, collection_table_location *table,
    std::vector<T> records, const char *name, const byte_swap_code *codes)
{
    // Nothing was reserved for an empty table, so its location stays zero here too.
    if (records.empty()) return;
    size_t size = records.size() * sizeof(T);
    *table = {int32_t(records.size()), int32_t(offset), int32_t(size), 0};
    byte_swap_data(name, records.data(), int32_t(sizeof(T)), int32_t(records.size()), codes);
    // The room must already exist, since memcpy does not grow the block. It is found by offset
    // because a pointer taken at reservation time could dangle after the appends in between.
    memcpy(block.data() + offset, records.data(), size);
}

// Takes at most the first 256 colours. A shorter palette leaves the remaining entries zero, and
// color_count tells how many were given.
color_table palette_table(const std::vector<rgb_color> &colors)
{
    color_table table = {};
    table.color_count = int32_t(colors.size() < 256 ? colors.size() : 256);
    for (int32_t i = 0; i < table.color_count; ++i) table.colors[i] = colors[size_t(i)];
    return table;
}

// Lays out one swapped sequence record followed by its frames, each of the same size, so that a
// frame can be found by multiplication. The description's frame and view counts decide that
// layout.
std::vector<byte> stored_sequence(const content_sequence &content)
{
    sequence_data sequence = {};
    sequence.flags = content.flags;
    sequence.pixels_to_world = content.pixels_to_world;
    sequence.number_of_views = content.number_of_views;
    sequence.frames_per_view = int16_t(content.frames.size());
    sequence.ticks_per_frame = content.ticks_per_frame;
    sequence.key_frame = content.key_frame;
    sequence.loop_frame = content.loop_frame;
    for (int s = 0; s < NUMBER_OF_SEQUENCE_SOUNDS; ++s) {
        // The description carries sounds as tags, so the indexes are stored as NONE.
        sequence.sound_indexes[s] = NONE;
        sequence.sound_tags[s] = content.sound_tags[s];
    }
    sequence.transfer_mode = content.transfer_mode;
    sequence.transfer_period = content.transfer_period;
    sequence.radius = content.radius;
    sequence.height0 = content.height0;
    sequence.height1 = content.height1;
    // Swapped only after the last field is set; from here on the record is no longer readable in
    // native order.
    byte_swap_data("sequence data", &sequence, int32_t(sizeof(sequence)), 1, sequence_data_bs_data);
    std::vector<byte> stored(reinterpret_cast<const byte *>(&sequence), reinterpret_cast<const byte *>(&sequence + 1));
    for (const content_sequence_frame &content_frame : content.frames) {
        // The size depends on the view count and covers the frame record plus one index per view.
        // Bytes that neither of them fills stay zero.
        std::vector<byte> frame(size_t(sequence_frame_size(content.number_of_views)), 0);
        sequence_frame_data record = {};
        record.shadow_map_index = content_frame.shadow_map_index;
        byte_swap_data("sequence frame data", &record, int32_t(sizeof(record)), 1, sequence_frame_data_bs_data);
        memcpy(frame.data(), &record, sizeof(record));
        // Starting from NONE means a missing view names no instance: with 4 views and only 7 and 8
        // given, the stored indexes are 7, 8, NONE, NONE.
        std::vector<int16_t> views(size_t(content.number_of_views), NONE);
        for (size_t v = 0; v < views.size() && v < content_frame.view_instances.size(); ++v) {
            views[v] = content_frame.view_instances[v];
        }
        // With no views there is nothing to swap or copy, and data() of an empty vector may be
        // null.
        if (!views.empty()) {
            byte_swap_memory("bitmap instance indexes", views.data(), int32_t(views.size()), _2byte);
            memcpy(frame.data() + sizeof(record), views.data(), views.size() * 2);
        }
        stored.insert(stored.end(), frame.begin(), frame.end());
    }
    return stored;
}

} // namespace

// Works in one pass over a growing block, with the header kept in native order until the end.
// Offsets written into the header and the reference tables are relative to the block, not to the
// tag data, so the header can be put in front without adjusting them.
std::vector<byte> build_collection_tag_data(const content_collection &collection)
{
    std::vector<byte> block;
    collection_header header = {};
    header.user_data_flags = collection.user_data_flags;

    // The table is kept beside its stored form because the hue changes below need the palette in
    // native order.
    color_table colors = palette_table(collection.colors);
    std::vector<byte> stored_colors = stored_color_table(colors);
    header.color_tables = {1, int32_t(append_bytes(block, stored_colors.data(), stored_colors.size())),
        int32_t(stored_colors.size()), 0};

    std::vector<hue_change> hue_changes(collection.hue_changes.size());
    for (size_t i = 0; i < hue_changes.size(); ++i) {
        const content_hue_change &content = collection.hue_changes[i];
        hue_change &change = hue_changes[i];
        change = {};
        strlcpy(change.name, content.name.c_str(), sizeof(change.name));
        change.hue0 = content.hue0;
        change.hue1 = content.hue1;
        change.minimum_saturation = content.minimum_saturation;
        change.median_hue = content.median_hue;
        change.flags = content.flags;
        // Runs once the hue range and flags are filled in and before append_table swaps a copy, as
        // it works on native values.
        update_colors_effected_by_hue_change(&colors, &change);
    }
    append_table(block, &header.hue_changes, hue_changes, "hue change", hue_change_bs_data);

    // The references are written last, once the bitmaps they locate have their offsets.
    size_t references_offset = block.size();
    std::vector<bitmap_reference> references(collection.bitmaps.size());
    // Reserves zeroed room now so that the table precedes the data it locates. With no bitmaps
    // this adds nothing, the block being aligned already.
    block.resize(align4(block.size() + references.size() * sizeof(bitmap_reference)), 0);

    std::vector<bitmap_instance_data> instances(collection.instances.size());
    for (size_t i = 0; i < instances.size(); ++i) {
        const content_bitmap_instance &content = collection.instances[i];
        bitmap_instance_data &instance = instances[i];
        instance = {};
        instance.flags = content.flags;
        instance.registration_point = content.registration_point;
        instance.key_point = content.key_point;
        instance.bitmap_index = content.bitmap_index;
        // The description has one normal bitmap index, so the low resolution index repeats it;
        // only the high resolution bitmap can differ.
        instance.lowres_bitmap_index = content.bitmap_index;
        instance.highres_bitmap_index = content.highres_bitmap_index;
        instance.highres_pixels_to_world = content.highres_pixels_to_world;
        instance.highres_registration_point = content.highres_registration_point;
    }
    append_table(block, &header.bitmap_instances, instances, "bitmap instance", bitmap_instance_data_bs_data);

    // Same scheme as the bitmap references: remember the place, reserve the room, and fill it
    // after the sequences are appended.
    size_t sequence_references_offset = block.size();
    std::vector<sequence_reference> sequence_references(collection.sequences.size());
    block.resize(align4(block.size() + sequence_references.size() * sizeof(sequence_reference)), 0);

    std::vector<shadow_map_data> shadow_maps(collection.shadow_maps.size());
    for (size_t i = 0; i < shadow_maps.size(); ++i) {
        const content_shadow_map &content = collection.shadow_maps[i];
        // Initialised by position, so the values must follow the field order of shadow_map_data.
        shadow_maps[i] = {content.flags, {content.registration_x, content.registration_y}, content.bitmap_index, 0, {}};
    }
    append_table(block, &header.shadow_maps, shadow_maps, "shadow map", shadow_map_data_bs_data);

    for (size_t i = 0; i < collection.sequences.size(); ++i) {
        std::vector<byte> stored = stored_sequence(collection.sequences[i]);
        sequence_reference &reference = sequence_references[i];
        reference = {};
        strlcpy(reference.name, collection.sequences[i].name.c_str(), sizeof(reference.name));
        // The append may reallocate the block, which is harmless to the references since they live
        // in their own vector until stored.
        reference.offset = int32_t(append_bytes(block, stored.data(), stored.size()));
        // The size leaves out the padding append_bytes adds, so offset plus size can fall short of
        // where the next item starts.
        reference.size = int32_t(stored.size());
    }
    // Must follow the loop above: the table is swapped and copied here, and later changes to the
    // references would not reach the block.
    store_table_at(block, sequence_references_offset, &header.sequence_references, sequence_references,
        "sequence reference", sequence_reference_bs_data);

    for (size_t i = 0; i < collection.bitmaps.size(); ++i) {
        const content_collection_bitmap &entry = collection.bitmaps[i];
        // Both forms are located the same way; the reference holds the size of the stored bytes,
        // which need not follow from width and height.
        std::vector<byte> stored = entry.run_length ? stored_run_length_bitmap(entry.bitmap)
                                                    : stored_fixed_bitmap(entry.bitmap);
        bitmap_reference &reference = references[i];
        reference = {};
        strlcpy(reference.name, entry.name.c_str(), sizeof(reference.name));
        reference.offset = int32_t(append_bytes(block, stored.data(), stored.size()));
        reference.size = int32_t(stored.size());
        reference.width = entry.bitmap.width;
        reference.height = entry.bitmap.height;
    }
    store_table_at(block, references_offset, &header.bitmap_references, references, "bitmap reference",
        bitmap_reference_bs_data);

    // The blend and remapping tables are optional. When one is empty its location keeps a count of
    // zero; otherwise it counts as a single record, copied without swapping because it consists of
    // bytes.
    if (!collection.blend_table.empty()) {
        header.blend_table = {1,
            int32_t(append_bytes(block, collection.blend_table.data(), collection.blend_table.size())),
            int32_t(collection.blend_table.size()), 0};
    }
    if (!collection.remapping_table.empty()) {
        header.remapping_table = {1,
            int32_t(append_bytes(block, collection.remapping_table.data(), collection.remapping_table.size())),
            int32_t(collection.remapping_table.size()), 0};
    }
    // The block follows the header directly, so something at block offset 32 lies at 320 + 32 =
    // 352 in the tag data.
    header.data_offset = COLLECTION_HEADER_SIZE;
    header.data_size = int32_t(block.size());
    // The last step before copying: the table locations and data_size above have to be final, as
    // the header is in stored order afterwards.
    byte_swap_data("collection header", &header, COLLECTION_HEADER_SIZE, 1, collection_header_bs_data);
    std::vector<byte> data(size_t(COLLECTION_HEADER_SIZE) + block.size());
    memcpy(data.data(), &header, size_t(COLLECTION_HEADER_SIZE));
    if (!block.empty()) memcpy(data.data() + COLLECTION_HEADER_SIZE, block.data(), block.size());
    return data;
}

content_tag make_collection_tag(tag subgroup_tag, const char *name, const content_collection &collection)
{
    content_tag content = make_content_tag(COLLECTION_GROUP_TAG, subgroup_tag, name,
        build_collection_tag_data(collection));
    // Replaces the version make_content_tag took from the tag group, so a collection can be
    // written with another one.
    content.version = collection.version;
    return content;
}

std::vector<byte> collection_blend_table(const std::vector<rgb_color> &colors)
{
    color_table table = palette_table(colors);
    // Sized beforehand because the builder gets only a bare pointer and cannot grow it.
    std::vector<byte> blend(static_cast<size_t>(BLEND_TABLE_SIZE));
    build_blend_table(&table, blend.data());
    return blend;
}

// Builds four ramps of 64 entries, dark to light, so a colour index is 64 times the ramp plus the
// brightness. The landscape colour constants and the generated pattern both depend on this layout.
std::vector<rgb_color> landscape_palette()
{
    std::vector<rgb_color> colors(256);
    for (int i = 0; i < 64; ++i) {
        // Runs from 0 to 63 * 1024 = 64512, which still fits 16 bits, as do the sums below. At i =
        // 32 the step is 0x8000 and grass becomes 0x3000, 0x8000, 0x2000.
        uint16_t step = uint16_t(i * 1024);
        colors[size_t(i)] = {uint16_t(0x1000 + step / 4), uint16_t(0x4000 + step / 2), uint16_t(0x1000 + step / 8),
            0}; // grass
        colors[size_t(64 + i)] = {uint16_t(0x5000 + step / 2), uint16_t(0x3800 + step / 3), uint16_t(0x2000 + step / 6),
            0}; // earth
        colors[size_t(128 + i)] = {uint16_t(0x5000 + step / 2), uint16_t(0x5000 + step / 2),
            uint16_t(0x5000 + step / 2), 0}; // rock
        colors[size_t(192 + i)] = {uint16_t(0x1000 + step / 8), uint16_t(0x2000 + step / 4),
            uint16_t(0x6000 + step / 2), 0}; // water
    }
    // Index 250 is entry 58 of the water ramp, so this has to come after the loop, which would
    // overwrite it. The painted water uses 196 to 236 and does not meet it.
    colors[LANDSCAPE_BLOOD_COLOR] = {0x8000, 0x0800, 0x0800, 0};
    return colors;
}

// Bitmaps are appended in pairs, which gives submesh k the indexes 2k and 2k + 1 that the builders
// below write to. A width or height of zero gives a collection without bitmaps. No instances or
// sequences are added.
content_collection blank_landscape_collection(int16_t submesh_width, int16_t submesh_height)
{
    content_collection collection;
    collection.user_data_flags = _collection_is_color_map_flag | _collection_can_be_used_for_textures_flag;
    collection.colors = landscape_palette();
    for (int32_t k = 0; k < int32_t(submesh_width) * submesh_height; ++k) {
        content_bitmap color_map = {256, 256, 0, 8, _8bit_encoding, std::vector<byte>(65536, 0)};
        content_bitmap shadow_map = {256, 256, 0, 8, _8bit_encoding, std::vector<byte>(65536, 255)};
        collection.bitmaps.push_back({"color map", std::move(color_map)});
        collection.bitmaps.push_back({"shadow map", std::move(shadow_map)});
    }
    // The palette never changes, so neither does its blend table.
    static const std::vector<byte> blend_table = collection_blend_table(landscape_palette());
    collection.blend_table = blend_table;
    // Each entry is the same, so any colour looked up through the table comes out as the blood
    // colour.
    collection.remapping_table.assign(size_t(REMAPPING_TABLE_SIZE), LANDSCAPE_BLOOD_COLOR);
    return collection;
}

content_collection generated_landscape_collection(int16_t submesh_width, int16_t submesh_height)
{
    content_collection collection = blank_landscape_collection(submesh_width, submesh_height);
    for (int32_t k = 0; k < int32_t(submesh_width) * submesh_height; ++k) {
        std::vector<byte> &colors = collection.bitmaps[size_t(2 * k)].bitmap.pixels;
        std::vector<byte> &shadows = collection.bitmaps[size_t(2 * k + 1)].bitmap.pixels;
        for (int32_t y = 0; y < 256; ++y) {
            for (int32_t x = 0; x < 256; ++x) {
                // Picks a ramp per 64-texel square, shifted by one for each submesh. For x = 70, y
                // = 130, k = 1 the sum is 1 + 2 + 1 = 4, which wraps to ramp 0.
                int32_t ramp = ((x / 64) + (y / 64) + k) & 3;
                // The low six bits place the texel within its ramp: at the same texel 70 + 390 +
                // 17 = 477 leaves 29, so the index is 0 * 64 + 29 = 29.
                colors[size_t(y * 256 + x)] = byte(ramp * 64 + ((x + 3 * y + 17 * k) & 63));
                // Falls from 255 at the first texel to 128 at the opposite corner, where (255 +
                // 255) / 4 is 127.
                shadows[size_t(y * 256 + x)] = byte(255 - (x + y) / 4);
            }
        }
    }
    return collection;
}

// The colours index landscape_palette: forest, marsh and grass lie in its first ramp, slope and
// desert in the second, steep, rock and snow in the third. A type without a case is painted as
// grass, so any value is accepted.
byte landscape_terrain_color(int16_t terrain_type)
{
    switch (terrain_type) {
    case _terrain_sloped: return LANDSCAPE_SLOPE_COLOR;
    case _terrain_steep: return LANDSCAPE_STEEP_COLOR;
    case _terrain_desert: return LANDSCAPE_DESERT_COLOR;
    case _terrain_rocky: return LANDSCAPE_ROCK_COLOR;
    case _terrain_marsh: return LANDSCAPE_MARSH_COLOR;
    case _terrain_snow: return LANDSCAPE_SNOW_COLOR;
    case _terrain_forest: return LANDSCAPE_FOREST_COLOR;
    default: return LANDSCAPE_GRASS_COLOR;
    }
}

// Works over the whole map as one texture, first marking media texels, then widening them into a
// shore, and last painting colour and light into the submesh bitmaps. Doing the masks for the
// whole map lets a shore cross from one submesh into the next. The shifts and masks below assume
// cells 8 texels wide and submeshes 256 texels wide.
content_collection build_landscape_collection(const content_map &map)
{
    content_collection collection = blank_landscape_collection(map.submesh_width, map.submesh_height);
    int32_t width = content_map_width(map), height = content_map_height(map);
    int32_t texture_width = width * SUBMESH_CELL_TEXTURE_WIDTH, texture_height = height * SUBMESH_CELL_TEXTURE_WIDTH;
    // Coordinates outside the map are clamped to the nearest edge cell, so neighbour lookups need
    // no checks: on a map 64 wide, x = 64 reads cell 63. If the array is shorter than the map, the
    // fallback is returned.
    auto cell_value = [&](const auto &values, int32_t x, int32_t y, auto otherwise) {
        x = x < 0 ? 0 : x >= width ? width - 1 : x;
        y = y < 0 ? 0 : y >= height ? height - 1 : y;
        size_t index = size_t(y * width + x);
        return index < values.size() ? values[index] : otherwise;
    };
    auto height_at = [&](int32_t x, int32_t y) { return int32_t(cell_value(map.heights, x, y, int16_t(0))); };

    // The media texels, from the same triangles as the map's media coverage region.
    std::vector<uint8_t> media(size_t(texture_width) * size_t(texture_height));
    for (int32_t ty = 0; ty < texture_height; ++ty) {
        for (int32_t tx = 0; tx < texture_width; ++tx)
            media[size_t(ty * texture_width + tx)] = content_texel_is_under_media(map, tx, ty);
    }
    // The shore: dry texels within LANDSCAPE_SHORE_WIDTH of media, by a dilation along rows, then columns.
    std::vector<uint8_t> across(media.size()), shore(media.size());
    // Marks a texel if any texel within the shore width along one axis is marked. It reads one
    // mask and writes another, since marks made in place would be picked up again and spread too
    // far.
    auto dilate = [&](const std::vector<uint8_t> &from, std::vector<uint8_t> &to, int32_t dx, int32_t dy) {
        for (int32_t ty = 0; ty < texture_height; ++ty) {
            for (int32_t tx = 0; tx < texture_width; ++tx) {
                bool any = false;
                for (int32_t d = -LANDSCAPE_SHORE_WIDTH; d <= LANDSCAPE_SHORE_WIDTH && !any; ++d) {
                    int32_t x = tx + d * dx, y = ty + d * dy;
                    // The bounds are tested before the mask is indexed; places beyond the map
                    // count as dry.
                    any = x >= 0 && y >= 0 && x < texture_width && y < texture_height
                        && from[size_t(y * texture_width + x)];
                }
                to[size_t(ty * texture_width + tx)] = any;
            }
        }
    };
    // The second pass must read the first one's result. Together they reach a square of 7 by 7
    // texels, so a texel 3 across and 3 down from media is still shore, for 14 tests at most
    // instead of 49.
    dilate(media, across, 1, 0);
    dilate(across, shore, 0, 1);
    auto near_media = [&](int32_t tx, int32_t ty) { return shore[size_t(ty * texture_width + tx)] != 0; };
    // Each corner lit by how its ground faces: slopes falling to the east and south darken, flat ground is fully lit.
    auto corner_light = [&](int32_t x, int32_t y) {
        int32_t fall = (height_at(x + 1, y) - height_at(x - 1, y)) + (height_at(x, y + 1) - height_at(x, y - 1));
        // Four units of the summed height differences cost one step of light: a sum of 200 gives
        // 255 - 50 = 205, and from 764 on the minimum of 64 holds. A sum of zero or less stays at
        // 255, and differences of opposite sign on the two axes cancel.
        int32_t light = MAXIMUM_LANDSCAPE_LIGHT - (fall > 0 ? fall / 4 : 0);
        return light < MINIMUM_LANDSCAPE_LIGHT ? MINIMUM_LANDSCAPE_LIGHT : light;
    };

    for (int32_t ty = 0; ty < texture_height; ++ty) {
        for (int32_t tx = 0; tx < texture_width; ++tx) {
            int32_t cx = tx >> 3, cy = ty >> 3;
            // Submeshes are numbered row by row, matching the order in which the blank collection
            // appended their bitmaps.
            size_t k = size_t((cy / SUBMESH_WIDTH) * map.submesh_width + cx / SUBMESH_WIDTH);
            // Position within the submesh: texel (300, 10) of the map is column 44 of row 10, so
            // 10 * 256 + 44 = 2604.
            size_t texel = size_t((ty & 255) * 256 + (tx & 255));
            byte color;
            // Tested before the shore, because the shore mask includes the media texels
            // themselves.
            if (media[size_t(ty * texture_width + tx)]) {
                // Deeper water is darker.
                int32_t depth = int32_t(cell_value(map.media_heights, cx, cy, int16_t(0))) - height_at(cx, cy);
                int32_t shade = depth / 16;
                // A depth of 160 gives shade 10 and colour 226. The limit of 40, reached at depth
                // 640, keeps the colour at 196 or above, inside the water ramp that begins at 192.
                // Ground above the media level counts as shallow.
                shade = shade < 0 ? 0 : shade > 40 ? 40 : shade;
                color = byte(LANDSCAPE_SHALLOW_WATER_COLOR - shade);
            } else if (near_media(tx, ty)) {
                color = LANDSCAPE_SHORE_COLOR;
            } else {
                // One byte holds a type for each of the cell's two triangles, the first in the
                // high four bits: 0x25 is type 2 for the first and 5 for the other. The fallback
                // gives both the same type.
                uint8_t terrain = cell_value(map.terrain, cx, cy, uint8_t(0x66));
                color = landscape_terrain_color(
                    int16_t(content_texel_is_first_triangle(tx, ty) ? terrain >> 4 : terrain & 0xF));
            }
            collection.bitmaps[2 * k].bitmap.pixels[texel] = color;
            // The corners' light across the cell, interpolated texel by texel.
            int32_t fx = tx & 7, fy = ty & 7;
            // Corners are computed from map heights rather than per cell, so adjoining cells share
            // the same light at their common edge and no seam shows, even between submeshes.
            int32_t top = corner_light(cx, cy) * (8 - fx) + corner_light(cx + 1, cy) * fx;
            int32_t bottom = corner_light(cx, cy + 1) * (8 - fx) + corner_light(cx + 1, cy + 1) * fx;
            // The weights sum to 8 on each axis, hence the division by 64, and the result stays
            // between the corners. With 255 on the left and 191 on the right, fx = 4 gives 1784 in
            // both rows and 1784 * 8 / 64 = 223.
            collection.bitmaps[2 * k + 1].bitmap.pixels[texel] = byte((top * (8 - fy) + bottom * fy) / 64);
        }
    }
    return collection;
}

// Describes a single permutation with its colours all white; the other permutations' colours stay
// zero.
content_tag make_collection_reference_tag(tag subgroup_tag, const char *name, tag collection_tag)
{
    collection_reference reference = {};
    reference.collection_tag = collection_tag;
    reference.number_of_permutations = 1;
    for (rgb_color &color : reference.colors[0]) color = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    // The swap must come before the bytes are copied into the tag below.
    byte_swap_data("collection reference", &reference, int32_t(sizeof(reference)), 1,
        collection_reference_byte_swapping_data);
    const byte *bytes = reinterpret_cast<const byte *>(&reference);
    return make_content_tag(COLLECTION_REFERENCE_GROUP_TAG, subgroup_tag, name,
        std::vector<byte>(bytes, bytes + sizeof(reference)));
}

} // namespace vesk
