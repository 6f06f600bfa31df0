// collection_writer.h: collections ('.256') built in memory in their stored form, landscapes for maps, and the
// collection references ('core') that name them.
#pragma once

#include <cstdint>
#include <functional>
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
    bool run_length = false; // stored as run-length rows instead of fixed ones
};

struct content_bitmap_instance {
    uint32_t flags = 0;
    int16_t bitmap_index = NONE;
    stored_point2d registration_point = {0, 0};
    stored_point2d key_point = {0, 0};
    int16_t highres_bitmap_index = NONE;
    fixed highres_pixels_to_world = 0;
    stored_point2d highres_registration_point = {0, 0};
};

struct content_sequence_frame {
    int16_t shadow_map_index = NONE;
    std::vector<int16_t> view_instances; // one bitmap instance index per view
};

struct content_sequence {
    std::string name;
    uint32_t flags = _sequence_has_frame_data_flag;
    fixed pixels_to_world = 0x10000;
    int16_t number_of_views = 1;
    int16_t ticks_per_frame = 1;
    int16_t key_frame = 0;
    int16_t loop_frame = 0;
    file_tag sound_tags[NUMBER_OF_SEQUENCE_SOUNDS] = {file_tag(NONE), file_tag(NONE), file_tag(NONE)};
    int16_t transfer_mode = 0;
    int16_t transfer_period = 0;
    fixed radius = 0, height0 = 0, height1 = 0;
    std::vector<content_sequence_frame> frames; // frames_per_view of them
};

struct content_shadow_map {
    uint32_t flags = 0;
    fixed registration_x = 0, registration_y = 0;
    int16_t bitmap_index = NONE;
};

struct content_hue_change {
    std::string name;
    uint16_t hue0 = 0, hue1 = 0;
    uint16_t minimum_saturation = 0;
    uint16_t median_hue = 0;
    uint16_t flags = 0; // _hue_change_primary_flag, _hue_change_secondary_flag
};

struct content_collection {
    uint32_t user_data_flags = 0;
    std::vector<rgb_color> colors;               // at most 256
    std::vector<content_hue_change> hue_changes; // their colours found by the engine's own routine
    std::vector<content_collection_bitmap> bitmaps;
    std::vector<content_bitmap_instance> instances;
    std::vector<content_sequence> sequences;
    std::vector<content_shadow_map> shadow_maps;
    std::vector<byte> blend_table;     // empty, or 65536 bytes
    std::vector<byte> remapping_table; // empty, or 256 bytes
    int16_t version = COLLECTION_VERSION_NUMBER;
};

// A bitmap and an instance of it registered at its centre; the instance's index.
int16_t add_centred_bitmap(content_collection &collection, const std::string &name, const content_bitmap &bitmap);
using content_bitmap_adder = std::function<int16_t(const std::string &name, const content_bitmap &bitmap)>;
// A sequence of frames[f][v] (frame f of view v), each bitmap named "<name> f/v" and added through add (null: centred).
void add_bitmap_sequence(content_collection &collection, const std::string &name,
    const std::vector<std::vector<content_bitmap>> &frames, const content_bitmap_adder &add = nullptr);

// The tag data: the 320-byte header, then the data block (colour table, hue changes, bitmap references, instances,
// sequence references, shadow maps, sequences, bitmaps, blend and remapping tables), each record 4-aligned and
// big-endian.
std::vector<byte> build_collection_tag_data(const content_collection &collection);
content_tag make_collection_tag(tag subgroup_tag, const char *name, const content_collection &collection);
// The blend table of a palette, by the engine's own builder.
std::vector<byte> collection_blend_table(const std::vector<rgb_color> &colors);

// The palette every landscape uses: grass, earth, rock and water ramps; LANDSCAPE_BLOOD_COLOR is what blood turns
// every colour into.
inline constexpr byte LANDSCAPE_BLOOD_COLOR = 250;
std::vector<rgb_color> landscape_palette();
// A colour-map collection (user flag 256) for w x h submeshes: colour map 2k and shadow map 2k + 1 of submesh k,
// 256 x 256 8-bit each, left black and fully lit, with the palette's blend table and a remapping table.
content_collection blank_landscape_collection(int16_t submesh_width, int16_t submesh_height);
// The same, with generated maps: a pattern of the four ramps that differs from submesh to submesh, and a shadow map
// that darkens toward each submesh's corner.
content_collection generated_landscape_collection(int16_t submesh_width, int16_t submesh_height);
// The colours the landscape generator paints with: one flat colour per terrain type, a shore of sand around media
// and water darkening with depth from LANDSCAPE_SHALLOW_WATER_COLOR.
inline constexpr byte LANDSCAPE_GRASS_COLOR = 24;
inline constexpr byte LANDSCAPE_FOREST_COLOR = 6;
inline constexpr byte LANDSCAPE_MARSH_COLOR = 14;
inline constexpr byte LANDSCAPE_SLOPE_COLOR = 84;
inline constexpr byte LANDSCAPE_DESERT_COLOR = 104;
inline constexpr byte LANDSCAPE_SHORE_COLOR = 116;
inline constexpr byte LANDSCAPE_STEEP_COLOR = 138;
inline constexpr byte LANDSCAPE_ROCK_COLOR = 158;
inline constexpr byte LANDSCAPE_SNOW_COLOR = 190;
inline constexpr byte LANDSCAPE_SHALLOW_WATER_COLOR = 236;
inline constexpr int32_t LANDSCAPE_SHORE_WIDTH = 3; // texels
inline constexpr int32_t MINIMUM_LANDSCAPE_LIGHT = 64, MAXIMUM_LANDSCAPE_LIGHT = 255;
byte landscape_terrain_color(int16_t terrain_type);
// The landscape of a map: its colour maps painted by terrain type with a shore around the media triangles (the
// texels of the map's media coverage region), its shadow maps lit by slope: flat ground fully, ground falling to the
// east or south darker, each cell's corners blended across it.
content_collection build_landscape_collection(const content_map &map);

content_tag make_collection_reference_tag(tag subgroup_tag, const char *name, tag collection_tag);

} // namespace vesk
