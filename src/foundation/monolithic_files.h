// monolithic_files.h: monolithic tag files: the format's blocks, opening and validating a file, the source rules,
// and the one writer that the map cache and the content tools share.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/files.h"
#include "foundation/tag_file_records.h"

namespace vesk {

enum : int16_t {
    _tag_file_block_header,
    _tag_file_block_entry_points,
    _tag_file_block_tag_headers,
    _tag_file_block_tag_data,
    NUMBER_OF_TAG_FILE_BLOCKS
};

inline constexpr int32_t BUILD_MONOLITHIC_FILE_BUFFER_SIZE = 524288;

void tag_file_block_size_and_offset(const tag_file_header *header, int16_t block, int32_t *offset, int32_t *size);

// The file stays open for reading when it opened and its header is valid; otherwise it is closed.
bool open_monolithic_file(file_reference *file, tag_file_header *header);
// Each read refuses a header whose counts put the blocks past the file's end (as a bad header); the text fields
// come back terminated.
bool read_entry_points_from_monolithic_file(file_reference *file, const tag_file_header *header,
    tag_file_entry_point *entry_points);
bool read_tag_headers_from_monolithic_file(file_reference *file, const tag_file_header *header,
    tag_header *tag_headers);
bool validate_tag_headers_from_monolithic_file(file_reference *file, const tag_file_header *header,
    const tag_header *tag_headers);

bool allow_group_tag_from_source(int16_t source_type, tag group_tag, boolean local_folder_disabled);

// Stores the file's name with its extension into the header; false when it is too long or not a valid tag name.
bool copy_and_validate_file_name(const file_reference *file, tag_file_header *header);

// Reads size bytes at offset of the data of tags[tag_position]; false stops the writer.
using monolithic_tag_data_reader = bool (*)(void *user_data, int32_t tag_position, int32_t offset, int32_t size,
    void *buffer);

// Writes a whole monolithic file. The header gives type, version, url and flags; the writer fills in the rest (name
// from the file's own name, counts, size, both checksums, signature). Each tag's header goes out as given, with the
// file's type, its new offset and the signature; its data comes from the reader in pieces. A failure leaves no file.
bool write_monolithic_file(const file_reference *file, const tag_file_header *header,
    const tag_file_entry_point *entry_points, int16_t entry_point_count, const tag_header *tags, int16_t tag_count,
    monolithic_tag_data_reader reader, void *user_data);

} // namespace vesk
