// shape_file.h: the stored records of a collection tag ('.256'), shared by the loader and the content writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "render/render_tables.h"

namespace vesk {

// Version 4. A change of any record here changes COLLECTION_VERSION_NUMBER, its code table and the collection
// writer of tools/content together. Every offset but data_offset counts from the start of the data block; each
// pointer is a 4-byte slot whose stored contents are ignored.
inline constexpr int32_t COLLECTION_VERSION_NUMBER = 4;
// The sum of the fields below: 64 bytes before the tables, 8 tables of 16 bytes, 56 bytes up to
// data_offset and 72 from there to the end make 320. A field can be added without moving its
// neighbours only by taking space from an unused array.
inline constexpr int16_t COLLECTION_HEADER_SIZE = 320;
// Bitmap indexes are stored as int16_t. The highest one allowed here, 16383, fits and leaves the
// negative values free for NONE.
inline constexpr int32_t MAXIMUM_BITMAPS_PER_COLLECTION = 16384;
inline constexpr int32_t MAXIMUM_SEQUENCES_PER_COLLECTION = 256;
inline constexpr int32_t MAXIMUM_HUE_CHANGES_PER_COLLECTION = 8;
// A row of 4096 32-bit pixels takes 16384 bytes, which fits the int16_t bytes_per_row of a bitmap
// header. At 8192 pixels the row would take 32768 bytes and overflow it.
inline constexpr int32_t MAXIMUM_BITMAP_DIMENSION = 4096;
// Excludes the terminator. The name arrays add one byte for it, which gives the 64 that the code
// tables skip, since characters have no byte order.
inline constexpr int SHAPE_NAME_LENGTH = 63;
inline constexpr int EXTRACTOR_DATA_SIZE = 16;
// A full table: 32 bytes of fields, then 256 colours of 8 bytes.
inline constexpr int32_t STORED_COLOR_TABLE_SIZE = 2080;
inline constexpr int32_t REMAPPING_TABLE_SIZE = 256;

enum : uint32_t {
    _collection_header_initialized_flag = 1,
};

enum : uint32_t {
    _collection_can_be_used_for_textures_flag = 1,
    _collection_can_be_used_for_monsters_flag = 2,
    _collection_can_be_used_for_projectiles_flag = 4,
    _collection_can_be_used_for_scenery_flag = 8,
    _collection_can_be_used_for_atmospheric_effect_flag = 16,
    _collection_can_be_used_for_interface_flag = 32,
    _collection_can_be_used_for_unknown3_flag = 64,
    _collection_can_be_used_for_unknown4_flag = 128,
    _collection_is_color_map_flag = 256,
    // A count, not a mask. The nine flags above take bits 0 to 8, so the next one would be 512 and
    // this would become 10.
    NUMBER_OF_COLLECTION_USER_DATA_FLAGS = 9,
};

// One table of the data block: how many records, where and how many bytes.
struct collection_table_location {
    int32_t count;
    int32_t offset;
    int32_t size;
    // A fixed 4-byte integer rather than a real pointer, which would widen the record to more than
    // 16 bytes on a 64-bit build and shift all that follows it.
    uint32_t address;
};
static_assert(sizeof(collection_table_location) == 16);

struct collection_header {
    uint32_t flags;
    uint32_t user_data_flags;
    int16_t unused1[28];
    collection_table_location color_tables;
    collection_table_location hue_changes;
    collection_table_location bitmap_references;
    collection_table_location bitmap_instances;
    collection_table_location sequence_references;
    collection_table_location shadow_maps;
    collection_table_location blend_table;
    collection_table_location remapping_table;
    int32_t shading_table_count;
    uint32_t shading_table_pointers;
    int16_t unused3[24];
    // Added to a table's own offset to reach its records. With a data_offset of 320, a table at
    // offset 2080 starts at byte 2400 of the tag.
    int32_t data_offset; // of the tag
    int32_t data_size;
    int32_t data_delta; // must be 0
    uint32_t data;
    int16_t unused2[20];
    byte extractor_data[EXTRACTOR_DATA_SIZE];
};
static_assert(sizeof(collection_header) == COLLECTION_HEADER_SIZE);
static_assert(offsetof(collection_header, color_tables) == 64);
static_assert(offsetof(collection_header, data_offset) == 248);
// In a code table a plain number skips that many bytes, and the number after _begin_bs_array is a
// repeat count. The inner array thus runs once for each of the 8 tables, swapping count, offset
// and size and skipping address. The second 56 passes over shading_table_count, its pointer slot
// and unused3, which keep their stored byte order. The codes total 320 bytes.
inline constexpr byte_swap_code collection_header_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, 56, _begin_bs_array,
    8, _4byte, _4byte, _4byte, 4, _end_bs_array, 56, _4byte, _4byte, _4byte, 4, 40, 16, _end_bs_array};
static_assert(byte_swap_codes_measure(collection_header_bs_data, sizeof(collection_header)));

enum : uint16_t {
    _hue_change_primary_flag = 1,
    _hue_change_secondary_flag = 2,
};

struct hue_change {
    char name[SHAPE_NAME_LENGTH + 1];
    uint16_t hue0, hue1;
    // 256 bits, as many as a full colour table has entries. The code table skips them as plain
    // bytes, so they must be read bytewise: wider loads would depend on the machine's byte order.
    byte colors_effected[32];
    uint16_t minimum_saturation;
    uint16_t median_hue;
    uint16_t flags;
    int16_t unused[3];
    byte extractor_data[EXTRACTOR_DATA_SIZE];
};
static_assert(sizeof(hue_change) == 128);
inline constexpr byte_swap_code hue_change_bs_data[] = {_begin_bs_array, 1, 64, _2byte, _2byte, 32, _2byte, _2byte,
    _2byte, 6, 16, _end_bs_array};
static_assert(byte_swap_codes_measure(hue_change_bs_data, sizeof(hue_change)));

struct bitmap_reference {
    char name[SHAPE_NAME_LENGTH + 1];
    int32_t offset;
    int32_t size;
    uint32_t bitmap;
    int16_t width, height;
    int16_t shaded_hardware_addresses[6];
    int16_t dirty;
    int16_t disk_cache_index;
    uint32_t base_address;
    uint32_t hardware_format;
    uint32_t hardware_address;
    int16_t hardware_texture_cache_index;
    int16_t pad;
    byte extractor_data[EXTRACTOR_DATA_SIZE];
};
static_assert(sizeof(bitmap_reference) == 128);
// The 32 covers the fields from shaded_hardware_addresses to pad. They are left unconverted, so
// their stored contents mean nothing to a little-endian reader until run-time code sets them.
inline constexpr byte_swap_code bitmap_reference_bs_data[] = {_begin_bs_array, 1, 64, _4byte, _4byte, 4, _2byte, _2byte,
    32, 16, _end_bs_array};
static_assert(byte_swap_codes_measure(bitmap_reference_bs_data, sizeof(bitmap_reference)));

enum : uint32_t {
    _bitmap_instance_mirror_horizontal_flag = 1,
    _bitmap_instance_mirror_vertical_flag = 2,
    _bitmap_instance_transparent_flag = 4,
    _bitmap_instance_keypoint_obscured_flag = 8,
    _bitmap_instance_texture_flag = 16,
    _bitmap_instance_highres_flag = 32,
};

// Swapped as two 2-byte values. One 4-byte swap would exchange the halves on a little-endian
// machine: the stored bytes 00 01 00 02 would give x 2 and y 1 instead of x 1 and y 2.
struct stored_point2d {
    int16_t x, y;
};

struct bitmap_instance_data {
    uint32_t flags;
    int16_t unused1[3];
    int16_t lowres_bitmap_index;
    stored_point2d registration_point;
    int16_t world_top, world_left, world_right, world_bottom;
    stored_point2d key_point;
    int16_t bitmap_index; // NONE for an empty instance
    int16_t highres_bitmap_index;
    fixed highres_pixels_to_world;
    stored_point2d highres_registration_point;
    int16_t unused2[4];
    byte extractor_data[EXTRACTOR_DATA_SIZE];
};
static_assert(sizeof(bitmap_instance_data) == 64);
inline constexpr byte_swap_code bitmap_instance_data_bs_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _2byte, 2,
    _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _4byte, _2byte, _2byte, 8, 16,
    _end_bs_array};
static_assert(byte_swap_codes_measure(bitmap_instance_data_bs_data, sizeof(bitmap_instance_data)));

struct sequence_reference {
    char name[SHAPE_NAME_LENGTH + 1];
    int32_t offset;
    int32_t size;
    uint32_t sequence;
    int16_t unused[18];
    byte extractor_data[EXTRACTOR_DATA_SIZE];
};
static_assert(sizeof(sequence_reference) == 128);
inline constexpr byte_swap_code sequence_reference_bs_data[] = {_begin_bs_array, 1, 64, _4byte, _4byte, 4, 36, 16,
    _end_bs_array};
static_assert(byte_swap_codes_measure(sequence_reference_bs_data, sizeof(sequence_reference)));

enum : uint32_t {
    _sequence_uses_mirroring_flag = 1,
    _sequence_has_frame_data_flag = 2,
    _sequence_has_no_rotation_flag = 4,
};
enum : int16_t {
    _first_frame_sound,
    _key_frame_sound,
    _last_frame_sound,
    // Sizes both sound arrays of sequence_data, so another sound adds 6 bytes to that record and
    // breaks its 64-byte assertion unless unused space is given up.
    NUMBER_OF_SEQUENCE_SOUNDS,
};
inline constexpr int32_t PIXELS_TO_WORLD_MULTIPLIER = 10;

struct sequence_data {
    uint32_t flags;
    fixed pixels_to_world;
    int16_t number_of_views;
    int16_t frames_per_view;
    int16_t ticks_per_frame;
    int16_t key_frame;
    int16_t loop_frame;
    int16_t sound_indexes[NUMBER_OF_SEQUENCE_SOUNDS];
    file_tag sound_tags[NUMBER_OF_SEQUENCE_SOUNDS];
    int16_t transfer_mode;
    int16_t transfer_period;
    fixed radius;
    fixed height0;
    fixed height1;
    int16_t world_radius;
    int16_t world_height0;
    int16_t world_height1;
    int16_t unused[3];
};
static_assert(sizeof(sequence_data) == 64);
inline constexpr byte_swap_code sequence_data_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte, _2byte,
    _2byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _2byte, _2byte, _4byte, _4byte, _4byte, _2byte,
    _2byte, _2byte, 6, _end_bs_array};
static_assert(byte_swap_codes_measure(sequence_data_bs_data, sizeof(sequence_data)));

// Followed in the block by one 16-bit bitmap instance index per view.
struct sequence_frame_data {
    int16_t shadow_map_index;
    int16_t key_point[3];
    int16_t unused[19];
};
static_assert(sizeof(sequence_frame_data) == 46);
// Covers the fixed 46 bytes alone. The view indexes behind each record vary in number and need
// their own 2-byte swaps.
inline constexpr byte_swap_code sequence_frame_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte, 38,
    _end_bs_array};
static_assert(byte_swap_codes_measure(sequence_frame_data_bs_data, sizeof(sequence_frame_data)));
// The stride from one frame to the next: 48 bytes for one view, 62 for eight. It is even but often
// not a multiple of 4, which suits a record made of 16-bit fields. The count is not checked here,
// so callers must bound it first.
inline constexpr int32_t sequence_frame_size(int32_t number_of_views)
{
    return int32_t(sizeof(sequence_frame_data)) + 2 * number_of_views;
}

enum : uint32_t {
    _shadow_is_light_map_flag = 1,
    _shadow_mirror_horizontal_flag = 2,
    _shadow_mirror_vertical_flag = 4,
};

struct shadow_map_data {
    uint32_t flags;
    fixed registration_point[2];
    int16_t bitmap_index;
    int16_t unused;
    byte extractor_data[EXTRACTOR_DATA_SIZE];
};
static_assert(sizeof(shadow_map_data) == 32);
// The last 2 skips the unused field and the 16 skips extractor_data, which is raw bytes here as in
// the other records.
inline constexpr byte_swap_code shadow_map_data_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _2byte, 2, 16,
    _end_bs_array};
static_assert(byte_swap_codes_measure(shadow_map_data_bs_data, sizeof(shadow_map_data)));

} // namespace vesk
