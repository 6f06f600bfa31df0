// tag_file_records.h: the stored records of tag files: tag headers, monolithic file headers and entry points.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

// Kinds of tag sources; also the type of a monolithic file.
enum : int16_t {
    _tag_file_type_local = 0,
    _tag_file_type_plugin = 1,
    _tag_file_type_patch = 2,
    _tag_file_type_foundation = 3,
    _tag_file_type_cache = 4,
    _tag_file_type_interface = 5,
    _tag_file_type_add_on = 6,
    _tag_file_type_metaserver = 7,
    _number_of_tag_file_types = 8,
    _tag_file_type_gameplay_version_plugin = 128,
};

inline constexpr tag TAG_HEADER_SIGNATURE = make_tag("wdx2");
inline constexpr tag TAG_FILE_HEADER_SIGNATURE = make_tag("dng2");
inline constexpr int16_t FOUNDATION_TAG_FILE_VERSION = 0;
inline constexpr int TAG_FILE_URL_LENGTH = 63;
inline constexpr int ENTRY_POINT_NAME_LENGTH = 63;
inline constexpr int MAXIMUM_TAGS_PER_TAG_FILE = 31999;

enum : uint8_t {
    _tag_header_is_shadowed_bit = 0,
    _tag_header_has_local_restricted_group_bit = 1,
};

enum : uint32_t {
    _tag_file_is_game_critical_bit = 0,
};

// One tag: the same 64 bytes in a monolithic file's header block, at the start of a local tag file, and in memory.
struct tag_header {
    int16_t identifier;
    uint8_t flags;
    uint8_t type;
    char name[32];
    tag group_tag;
    tag subgroup_tag;
    int32_t offset;
    int32_t size;
    uint32_t user_data;
    int16_t version;
    int8_t foundation_tag_file_index;
    int8_t owner_index;
    tag signature;
};
static_assert(sizeof(tag_header) == 64);

inline constexpr byte_swap_code tag_header_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, 1, 1, 32, _4byte,
    _4byte, _4byte, _4byte, _4byte, _2byte, 1, 1, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(tag_header_byte_swapping_codes, sizeof(tag_header)));
static_assert(byte_swap_plan_of<tag_header_byte_swapping_codes>.valid); // headers are converted in bulk

struct tag_file_header {
    int16_t type;
    int16_t version;
    char name[32];
    char url[64];
    int16_t entry_point_count;
    int16_t tag_count;
    uint32_t checksum; // CRC-32 register over the tag data block: the file's identity
    uint32_t flags;
    int32_t size;             // the whole file
    uint32_t header_checksum; // CRC-32 register over these 128 bytes in file order, this field zero
    uint32_t unused;
    tag signature;
};
static_assert(sizeof(tag_file_header) == 128);

inline constexpr byte_swap_code tag_file_header_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 32, 64,
    _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, 4, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(tag_file_header_byte_swapping_codes, sizeof(tag_file_header)));

// One playable map offered by a monolithic file.
struct tag_file_entry_point {
    tag subgroup_tag;
    byte unused[8];
    uint32_t user_data;
    char name[32];
    char printed_name[64];
};
static_assert(sizeof(tag_file_entry_point) == 112);

inline constexpr byte_swap_code tag_file_entry_point_byte_swapping_codes[] = {_begin_bs_array, 1, _4byte, 8, _4byte, 32,
    64, _end_bs_array};
static_assert(byte_swap_codes_measure(tag_file_entry_point_byte_swapping_codes, sizeof(tag_file_entry_point)));
static_assert(byte_swap_plan_of<tag_file_entry_point_byte_swapping_codes>.valid);

} // namespace vesk
