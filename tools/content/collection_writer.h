// collection_writer.h: collections ('.256') built in memory in their stored form, landscapes for maps, and the
// collection references ('core') that name them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/bitmap_writer.h"
#include "content/content_writer.h"
#include "graphics/bitmaps.h"
#include "graphics/shape_file.h"

namespace vesk {

struct content_map;

struct content_collection_bitmap {
    std::string name;
    content_bitmap bitmap;
};

struct content_collection {
    uint32_t user_data_flags = 0;
    std::vector<rgb_color> colors; // at most 256
    std::vector<content_collection_bitmap> bitmaps;
    std::vector<byte> blend_table;     // empty, or 65536 bytes
    std::vector<byte> remapping_table; // empty, or 256 bytes
    int16_t version = COLLECTION_VERSION_NUMBER;
};

// The tag data: the 320-byte header, then the data block (colour table, bitmap references, bitmaps, blend and
// remapping tables), each record 4-aligned and big-endian.
std::vector<byte> build_collection_tag_data(const content_collection &collection);
content_tag make_collection_tag(tag subgroup_tag, const char *name, const content_collection &collection);

// The palette every landscape uses: grass, earth, rock and water ramps; LANDSCAPE_BLOOD_COLOR is what blood turns
// every colour into.
inline constexpr byte LANDSCAPE_BLOOD_COLOR = 250;
std::vector<rgb_color> landscape_palette();
// A colour-map collection for the map: colour map 2k and shadow map 2k + 1 per submesh k, coloured by height,
// terrain and media, shaded by slope; with a blend and a remapping table.
content_collection build_landscape_collection(const content_map &map);

content_tag make_collection_reference_tag(tag subgroup_tag, const char *name, tag collection_tag);

} // namespace vesk
