// monolithic_files.cpp: monolithic tag files: the layout of their blocks, opening and checking one, the groups each
// kind of source may provide, and the writer shared by the map cache and the content tools.

#include "foundation/monolithic_files.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "foundation/crc.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"

namespace vesk {

// Lays out, checks and writes tag files that hold a header, entry points, tag headers and tag
// data, back to back in that order. Reading starts with open_monolithic_file, because the later
// calls take the header it has swapped and checked; the tag headers are read next and validated
// last. The writer measures with the same measure_tag_file_blocks as the readers, so both sides
// agree on where each block lies. The group lists feed allow_group_tag_from_source, which decides
// what a kind of source may provide.
static constexpr tag unrestricted_group_tags[] = {DETAIL_MAP_GROUP_TAG, DETAIL_TEXTURE_GROUP_TAG,
    DIALOG_STRING_LIST_GROUP_TAG, DIALOG_GROUP_TAG, FONT_GROUP_TAG, FORMATION_GROUP_TAG, INTERFACE_GROUP_TAG,
    OBSERVER_CONSTANTS_GROUP_TAG, SOUND_GROUP_TAG, SOUND_LIST_GROUP_TAG, STRING_LIST_GROUP_TAG, TEMPLATE_GROUP_TAG,
    TEXT_GROUP_TAG, SAVED_GAME_GROUP_TAG, RECORDING_GROUP_TAG};

// Refused from plugins and add-ons, allowed from interface and metaserver files.
static constexpr tag interface_only_group_tags[] = {INTERFACE_GROUP_TAG, DIALOG_STRING_LIST_GROUP_TAG, DIALOG_GROUP_TAG,
    FONT_GROUP_TAG};

// What interface and metaserver files may provide besides the interface-only groups.
static constexpr tag interface_whitelist_group_tags[] = {COLLECTION_GROUP_TAG, SOUND_GROUP_TAG, SOUND_LIST_GROUP_TAG,
    STRING_LIST_GROUP_TAG, TEXT_GROUP_TAG};

// Compared with the raw bytes of the file before the header is swapped, so the test does not
// depend on the host's byte order.
static constexpr char HEADER_SIGNATURE_IN_FILE_ORDER[4] = {'d', 'n', 'g', '2'};

// Block limits in 64 bits: the counts come from the file and may be anything, so nothing here can wrap.
struct tag_file_blocks {
    int64_t offsets[NUMBER_OF_TAG_FILE_BLOCKS];
    int64_t sizes[NUMBER_OF_TAG_FILE_BLOCKS];
};

// Each block starts where the one before it ends. The tag data has no count of its own and takes
// what is left of header->size, so its size comes out negative when the counts claim more than
// that. With 2 entry points and 3 tags, the data starts after the header, 2 entry point records
// and 3 tag headers.
static tag_file_blocks measure_tag_file_blocks(const tag_file_header *header)
{
    tag_file_blocks blocks;
    blocks.offsets[_tag_file_block_header] = 0;
    blocks.sizes[_tag_file_block_header] = int64_t(sizeof(tag_file_header));
    blocks.offsets[_tag_file_block_entry_points] = int64_t(sizeof(tag_file_header));
    blocks.sizes[_tag_file_block_entry_points] = int64_t(sizeof(tag_file_entry_point)) * header->entry_point_count;
    blocks.offsets[_tag_file_block_tag_headers] = blocks.offsets[_tag_file_block_entry_points]
        + blocks.sizes[_tag_file_block_entry_points];
    blocks.sizes[_tag_file_block_tag_headers] = int64_t(sizeof(tag_header)) * header->tag_count;
    blocks.offsets[_tag_file_block_tag_data] = blocks.offsets[_tag_file_block_tag_headers]
        + blocks.sizes[_tag_file_block_tag_headers];
    blocks.sizes[_tag_file_block_tag_data] = int64_t(header->size) - blocks.offsets[_tag_file_block_tag_data];
    return blocks;
}

// Clamps instead of dropping the high bits: 3,000,000,000 gives 2147483647 rather than a negative
// number.
static int32_t saturate_to_int32(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

void tag_file_block_size_and_offset(const tag_file_header *header, int16_t block, int32_t *offset, int32_t *size)
{
    // Should halt() return, both outputs are still set, so the caller does not read stale values.
    if (block < 0 || block >= NUMBER_OF_TAG_FILE_BLOCKS) {
        halt();
        *offset = 0;
        *size = 0;
        return;
    }
    tag_file_blocks blocks = measure_tag_file_blocks(header);
    *offset = saturate_to_int32(blocks.offsets[block]);
    *size = saturate_to_int32(blocks.sizes[block]);
}

// The caller lends the buffer; those here have MAXIMUM_FILENAME_LENGTH + 1 characters.
static const char *full_name_of(const file_reference *file, char *name)
{
    return file_reference_get_name(file, _name_full_flag, name);
}

// The length the header's limits are checked against: its own size, or less when the file is shorter.
static int64_t checked_file_length(const file_reference *file, const tag_file_header *header)
{
    int64_t length = header->size;
    int32_t eof = file_get_eof(file);
    // A negative end of file is no length, so the header's own size stands in that case.
    if (eof >= 0 && eof < length) length = eof;
    return length;
}

static bool header_counts_fit_in_file(const tag_file_header *header, int64_t length)
{
    // The cast lets one upper limit deal with negative counts as well: -1 is compared as 65535.
    uint16_t tag_count = uint16_t(header->tag_count);
    // The size in the header must equal the real length, so a file cut short, or one with bytes
    // added at its end, is refused. The entry point count plays no part here.
    return tag_count <= MAXIMUM_TAGS_PER_TAG_FILE && int64_t(sizeof(tag_header)) * tag_count < header->size
        && int64_t(header->size) == length;
}

// The order of the checks matters: the counts mean nothing until the header is swapped, and the
// name comes last because it overwrites the field just read. After success header->name is the
// name the file has on disk now, not the one stored in it.
bool open_monolithic_file(file_reference *file, tag_file_header *header)
{
    if (!file_open(file, _permission_read_flag)) return false;

    char name[MAXIMUM_FILENAME_LENGTH + 1];
    bool valid = file_read_from_position(file, 0, int32_t(sizeof(*header)), header)
        && memcmp(&header->signature, HEADER_SIGNATURE_IN_FILE_ORDER, sizeof(header->signature)) == 0;
    if (valid) {
        byte_swap_data("tag file header", header, int32_t(sizeof(*header)), 1, tag_file_header_byte_swapping_codes);
        valid = header_counts_fit_in_file(header, file_get_eof(file));
    }
    if (!valid) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "the monolithic file '%s' has a bad header",
            full_name_of(file, name));
    } else if (!copy_and_validate_file_name(file, header)) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "the monolithic file '%s' has a bad name",
            full_name_of(file, name));
        valid = false;
    }
    if (!valid) {
        // The header may hold refused counts by now; zeroing it leaves the caller nothing to index
        // or allocate by.
        memset(header, 0, sizeof(*header));
        file_close(file);
        return false;
    }
    // The url may fill its whole field in the file, so it is terminated before it is used as a
    // string.
    header->url[TAG_FILE_URL_LENGTH] = 0;
    return true;
}

// The entry point count is not checked on opening, so each block read checks that the blocks before the tag data
// lie inside the file.
static bool read_block(file_reference *file, const tag_file_header *header, int16_t block, void *records)
{
    tag_file_blocks blocks = measure_tag_file_blocks(header);
    int64_t length = checked_file_length(file, header);
    // Negative counts are refused because they would pull the later offsets backwards. The start
    // of the tag data may not pass the length, which is never more than header->size, so the
    // offsets and sizes of the blocks before it fit the 32-bit casts below.
    bool fits = header->entry_point_count >= 0 && header->tag_count >= 0
        && header->tag_count <= MAXIMUM_TAGS_PER_TAG_FILE && blocks.offsets[_tag_file_block_tag_data] <= length;
    if (!fits) {
        char name[MAXIMUM_FILENAME_LENGTH + 1];
        error_message(_error_data_corrupted, __FILE__, __LINE__, "the monolithic file '%s' has a bad header",
            full_name_of(file, name));
        return false;
    }
    return file_read_from_position(file, int32_t(blocks.offsets[block]), int32_t(blocks.sizes[block]), records);
}

// The caller's array must have room for header->entry_point_count records. They arrive in file
// order and are swapped in place, so the array is of use only after a true return.
bool read_entry_points_from_monolithic_file(file_reference *file, const tag_file_header *header,
    tag_file_entry_point *entry_points)
{
    if (!read_block(file, header, _tag_file_block_entry_points, entry_points)) return false;
    byte_swap_records<tag_file_entry_point_byte_swapping_codes>(entry_points, int32_t(sizeof(tag_file_entry_point)),
        header->entry_point_count);
    for (int16_t index = 0; index < header->entry_point_count; ++index) {
        entry_points[index].name[sizeof(entry_points[index].name) - 1] = 0;
        entry_points[index].printed_name[ENTRY_POINT_NAME_LENGTH] = 0;
    }
    return true;
}

// Takes the same path as the entry points, for header->tag_count records. The offsets and sizes
// inside the records are not checked here; validate_tag_headers_from_monolithic_file does that.
bool read_tag_headers_from_monolithic_file(file_reference *file, const tag_file_header *header, tag_header *tag_headers)
{
    if (!read_block(file, header, _tag_file_block_tag_headers, tag_headers)) return false;
    byte_swap_records<tag_header_byte_swapping_codes>(tag_headers, int32_t(sizeof(tag_header)), header->tag_count);
    for (int16_t index = 0; index < header->tag_count; ++index) tag_headers[index].name[TAG_NAME_LENGTH] = 0;
    return true;
}

// Expects tag headers that are already swapped, as read_tag_headers_from_monolithic_file leaves
// them. It carries on after a bad tag, so each one gets its own message.
bool validate_tag_headers_from_monolithic_file(file_reference *file, const tag_file_header *header,
    const tag_header *tag_headers)
{
    int64_t data_offset = measure_tag_file_blocks(header).offsets[_tag_file_block_tag_data];
    int64_t length = checked_file_length(file, header);
    bool valid = true;
    for (int16_t index = 0; index < header->tag_count; ++index) {
        const tag_header *checked = &tag_headers[index];
        // A tag's data may neither start inside the blocks before the tag data nor end past the
        // file. The sum is taken in 64 bits: an offset and a size of 2,000,000,000 each make
        // 4,000,000,000, which 32 bits would turn negative.
        if (checked->signature != TAG_HEADER_SIGNATURE || checked->size < 0 || checked->offset < data_offset
            || int64_t(checked->offset) + checked->size > length) {
            char name[MAXIMUM_FILENAME_LENGTH + 1];
            error_message(_error_data_corrupted, __FILE__, __LINE__, "found an invalid tag in the monolithic file '%s'",
                full_name_of(file, name));
            valid = false;
        }
    }
    return valid;
}

// The length comes from the array's type, so a list can grow without a count to keep in step.
template <size_t N> static bool group_tag_in_list(const tag (&list)[N], tag group_tag)
{
    for (tag listed : list) {
        if (listed == group_tag) return true;
    }
    return false;
}

// The lists combine differently for each source. A font is allowed from an interface file but
// refused from a plugin or an add-on. A formation is allowed from a plugin or an add-on but
// refused from an interface file. Observer constants are refused from a plugin yet allowed from an
// add-on. local_folder_disabled matters to the local source alone, which then keeps the
// unrestricted groups and the preferences.
bool allow_group_tag_from_source(int16_t source_type, tag group_tag, boolean local_folder_disabled)
{
    switch (source_type) {
    case _tag_file_type_local:
        return !local_folder_disabled || group_tag_in_list(unrestricted_group_tags, group_tag)
            || group_tag == PREFERENCES_GROUP_TAG;
    case _tag_file_type_plugin:
        return !group_tag_in_list(interface_only_group_tags, group_tag) && group_tag != OBSERVER_CONSTANTS_GROUP_TAG;
    case _tag_file_type_patch:
    case _tag_file_type_foundation:
    case _tag_file_type_cache: return true;
    case _tag_file_type_interface:
    case _tag_file_type_metaserver:
        return group_tag_in_list(interface_only_group_tags, group_tag)
            || group_tag_in_list(interface_whitelist_group_tags, group_tag);
    case _tag_file_type_add_on:
        return group_tag_in_list(unrestricted_group_tags, group_tag)
            && !group_tag_in_list(interface_only_group_tags, group_tag);
    // A source type without a rule of its own is not restricted.
    default: return true;
    }
}

bool copy_and_validate_file_name(const file_reference *file, tag_file_header *header)
{
    char name[MAXIMUM_FILENAME_LENGTH + 1];
    file_reference_get_name(file, _name_filename_flag | _name_extension_flag, name);
    // The terminator needs a place too: a 32-byte field would take names of up to 31 characters.
    if (strlen(name) >= sizeof(header->name)) return false;

    // A name the fix would alter in any way, trailing points included, is not the name the file was written under.
    char fixed_name[sizeof(header->name)];
    strlcpy(fixed_name, name, sizeof(fixed_name));
    if (fix_tag_file_name(fixed_name) || strcmp(fixed_name, name) != 0) return false;

    // strlcpy leaves the bytes after its terminator alone, and the name read from the file may
    // have been longer.
    memset(header->name, 0, sizeof(header->name));
    strlcpy(header->name, name, sizeof(header->name));
    return true;
}

/* ---------- writing */

static void store_big_endian_32(byte *bytes, uint32_t value)
{
    // Shifting gives the same bytes on every host: 0x12345678 is stored as 12 34 56 78.
    bytes[0] = byte(value >> 24);
    bytes[1] = byte(value >> 16);
    bytes[2] = byte(value >> 8);
    bytes[3] = byte(value);
}

static bool tag_group_is_game_critical(tag group_tag)
{
    const tag_group *group = tag_group_get(group_tag);
    // A group that is not found counts as not critical.
    return group && (group->flags & _tag_group_is_game_critical_flag);
}

// Copies one tag's data to the end of the file through the CRC. 0: done; 1: the reader failed; 2: a write failed.
static int copy_tag_data(file_reference *monolithic_file_reference, int32_t tag_position, int32_t size,
    monolithic_tag_data_reader reader, void *user_data, byte *buffer, uint32_t *crc)
{
    // Works in pieces no larger than the buffer: 1,200,000 bytes go as 524288, 524288 and 151424.
    // An empty tag succeeds without a call to the reader.
    for (int32_t copied = 0; copied < size;) {
        int32_t piece = size - copied < BUILD_MONOLITHIC_FILE_BUFFER_SIZE ? size - copied
                                                                          : BUILD_MONOLITHIC_FILE_BUFFER_SIZE;
        if (!reader(user_data, tag_position, copied, piece, buffer)) return 1;
        // The caller passes the same running checksum for each tag, so the result depends on the
        // order of the tags.
        crc_checksum_buffer(crc, buffer, size_t(piece));
        if (!file_write(monolithic_file_reference, piece, buffer)) return 2;
        copied += piece;
    }
    return 0;
}

// Checks the input, builds the leading blocks in memory, writes them as a placeholder, appends the
// tag data, then fills in and rewrites the headers. Offsets, checksum and total size are known
// only after the data has been copied, which is why the headers come last.
bool write_monolithic_file(const file_reference *file, const tag_file_header *header,
    const tag_file_entry_point *entry_points, int16_t entry_point_count, const tag_header *tags, int16_t tag_count,
    monolithic_tag_data_reader reader, void *user_data)
{
    if (!vassert_true(entry_point_count >= 0 && tag_count >= 0 && tag_count <= MAXIMUM_TAGS_PER_TAG_FILE,
            "%d entry points and %d tags do not fit in a monolithic file", int(entry_point_count), int(tag_count))) {
        return false;
    }

    char name[MAXIMUM_FILENAME_LENGTH + 1];
    full_name_of(file, name);

    // The header, entry point and tag header blocks are built in memory and written twice: zeroed headers first,
    // so that the data can follow at once, and the finished ones last.
    tag_file_header counts = {};
    counts.entry_point_count = entry_point_count;
    counts.tag_count = tag_count;
    // Only the two counts are set, so the offsets are right while the size of the tag data is not;
    // that size is not used below.
    tag_file_blocks blocks = measure_tag_file_blocks(&counts);
    size_t prefix_size = size_t(blocks.offsets[_tag_file_block_tag_data]);
    int32_t largest_tag = 0;
    for (int16_t index = 0; index < tag_count; ++index) {
        // Sizes are checked before anything is allocated or deleted, so a refusal here leaves an
        // existing file of that name alone.
        if (!vassert_true(tags[index].size >= 0, "tag '%s' has a negative size", tags[index].name)) return false;
        if (tags[index].size > largest_tag) largest_tag = tags[index].size;
    }
    // No larger than the largest tag needs: if that is 1000 bytes, so is the buffer.
    size_t buffer_size = size_t(
        largest_tag < BUILD_MONOLITHIC_FILE_BUFFER_SIZE ? largest_tag : BUILD_MONOLITHIC_FILE_BUFFER_SIZE);
    // One allocation holds the leading blocks and the copy buffer behind them, so a single free
    // ends both. The zeroes matter: until the final rewrite the file has no signature, and
    // open_monolithic_file refuses it.
    byte *prefix = static_cast<byte *>(calloc(1, prefix_size + buffer_size));
    if (!prefix) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate memory for new monolithic file '%s'",
            name);
        return false;
    }
    tag_file_header *file_header = reinterpret_cast<tag_file_header *>(prefix);
    tag_header *tag_headers = reinterpret_cast<tag_header *>(prefix + blocks.offsets[_tag_file_block_tag_headers]);
    byte *buffer = prefix + prefix_size;
    // Entry points do not depend on the data, so they are put into file order now and the first
    // write is their last. With a count of 0 the entry_points pointer is not used.
    if (entry_point_count > 0) {
        byte_swap_move("tag file entry point", prefix + blocks.offsets[_tag_file_block_entry_points], entry_points,
            int32_t(sizeof(tag_file_entry_point)), entry_point_count, tag_file_entry_point_byte_swapping_codes);
    }

    // A copy names the file but carries no stream, so it starts as a fresh reference.
    file_reference monolithic_file_reference;
    file_reference_create(&monolithic_file_reference, file_reference_get_location(file));
    file_reference_copy(&monolithic_file_reference, file);
    // The older file goes before the new one is written, so a later failure does not bring it
    // back.
    if (file_exists(&monolithic_file_reference)) file_delete(&monolithic_file_reference);
    bool created = file_create(&monolithic_file_reference);
    if (!created || !file_open(&monolithic_file_reference, _permission_read_flag | _permission_write_flag)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't create and open new monolithic file '%s'",
            name);
        // A file that was created but could not be opened is removed again.
        if (created) file_delete(&monolithic_file_reference);
        free(prefix);
        return false;
    }

    bool success = file_write(&monolithic_file_reference, int32_t(prefix_size), prefix);
    if (!success) {
        error_message(_error_file_system_write, __FILE__, __LINE__,
            "couldn't write default header for new monolithic file '%s'", name);
    }

    uint32_t checksum;
    // Covers the tag data alone, tag after tag; the header gets a checksum of its own further
    // down.
    crc_new(&checksum);
    bool game_critical = false;
    int64_t offset = int64_t(prefix_size);
    for (int16_t index = 0; success && index < tag_count; ++index) {
        // Offsets are counted rather than asked for, so they must keep matching the real end of
        // the file.
        vesk_assert(offset==file_get_eof(&monolithic_file_reference));
        // This points into the block in memory. Its fields stay in host order through the loop,
        // because the size and group tag are read from it below.
        tag_header *written = &tag_headers[index];
        *written = tags[index];
        written->type = uint8_t(header->type);
        written->offset = int32_t(offset);
        written->name[TAG_NAME_LENGTH] = 0;
        written->signature = TAG_HEADER_SIGNATURE;

        // Offsets and the file's size are stored in 32 bits, so a tag that would end past
        // INT32_MAX counts as a failed write, before any of its data is copied.
        int result = offset + written->size > INT32_MAX
            ? 2
            : copy_tag_data(&monolithic_file_reference, index, written->size, reader, user_data, buffer, &checksum);
        // A failed read, result 1, gets no message here; it only stops the loop.
        if (result == 2) {
            error_message(_error_file_system_write, __FILE__, __LINE__, "failed to write to new monolithic file");
        }
        success = result == 0;
        offset += written->size;
        // One critical tag is enough to mark the whole file.
        if (tag_group_is_game_critical(written->group_tag)) game_critical = true;
    }

    if (success) {
        *file_header = *header;
        file_header->url[TAG_FILE_URL_LENGTH] = 0;
        memset(file_header->name, 0, sizeof(file_header->name));
        char own_name[MAXIMUM_FILENAME_LENGTH + 1];
        // The name comes from the file itself, so whatever name the caller's header carried is
        // dropped.
        strlcpy(file_header->name, file_reference_get_name(file, _name_filename_flag | _name_extension_flag, own_name),
            sizeof(file_header->name));
        fix_tag_file_name(file_header->name);
        file_header->entry_point_count = entry_point_count;
        file_header->tag_count = tag_count;
        file_header->checksum = checksum;
        // The bit is only ever added: if the caller's header has it set already, it stays set.
        if (game_critical) file_header->flags |= 1u << _tag_file_is_game_critical_bit;
        file_header->size = int32_t(offset);
        // The header's checksum is computed with its own field at zero, so a check of it must zero
        // those four bytes first.
        file_header->header_checksum = 0;
        file_header->unused = 0;
        file_header->signature = TAG_FILE_HEADER_SIGNATURE;

        byte_swap_data("tag file header", file_header, int32_t(sizeof(*file_header)), 1,
            tag_file_header_byte_swapping_codes);
        uint32_t header_checksum;
        crc_new(&header_checksum);
        crc_checksum_buffer(&header_checksum, file_header, sizeof(*file_header));
        // The header is in file order by now, so the value is stored byte by byte and needs no
        // further swap.
        store_big_endian_32(prefix + offsetof(tag_file_header, header_checksum), header_checksum);
        // Swapped only here, since the loop above still needed the values in host order.
        byte_swap_records<tag_header_byte_swapping_codes>(tag_headers, int32_t(sizeof(tag_header)), tag_count);

        // The two writes skip the entry point block between them, which already holds its final
        // bytes.
        success = file_write_to_position(&monolithic_file_reference, 0, int32_t(sizeof(*file_header)), file_header)
            && file_write_to_position(&monolithic_file_reference, int32_t(blocks.offsets[_tag_file_block_tag_headers]),
                int32_t(blocks.sizes[_tag_file_block_tag_headers]), tag_headers);
        // A close that fails may have lost what was written.
        success = file_close(&monolithic_file_reference) && success;
        if (!success) {
            error_message(_error_file_system_write, __FILE__, __LINE__,
                "couldn't rewrite headers for new monolithic file '%s'", name);
        }
    } else {
        file_close(&monolithic_file_reference);
    }

    // Runs after the close on both paths above, so the file is no longer open when it is deleted.
    if (!success) file_delete(&monolithic_file_reference);
    free(prefix);
    return success;
}

} // namespace vesk
