// content_writer.cpp: builds tags in memory and hands them to the engine's monolithic file writer.

#include "content/content_writer.h"

#include <cstring>

#include "foundation/errors.h"
#include "foundation/monolithic_files.h"
#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"

namespace vesk {

// Wraps raw bytes as tags and writes groups of them to monolithic files. A tag made here keeps its
// data in memory; on writing, content_monolithic_file is turned into fixed-size headers and entry
// points, and the engine's writer fetches the tag bytes through a callback. Headers and data are
// matched by position, so the tags must not change during a write. The two functions at the end
// apply this to the foundation files and the required patch files, carrying on after a failure and
// returning whether all succeeded.
content_tag make_content_tag(tag group_tag, tag subgroup_tag, const char *name, std::vector<byte> data)
{
    const tag_group *group = tag_group_get(group_tag);
    vassert(group, "'%s' is not a tag group", name);
    char fixed_name[TAG_NAME_LENGTH + 1];
    // The name is fixed in place, so it needs a writable copy; longer names are cut to
    // TAG_NAME_LENGTH.
    strlcpy(fixed_name, name, sizeof(fixed_name));
    fix_tag_file_name(fixed_name);
    // A null group still yields a tag, with version 0 and the small foundation file as its place.
    return {group_tag, subgroup_tag, fixed_name, group ? group->version : int16_t(0), 0,
        int8_t(group ? group->default_foundation_tag_file_index : int16_t(_foundation_tag_file_small)),
        std::move(data)};
}

tag_header content_tag_header(const content_tag &content)
{
    tag_header header = {};
    strlcpy(header.name, content.name.c_str(), sizeof(header.name));
    header.group_tag = content.group_tag;
    header.subgroup_tag = content.subgroup_tag;
    // Taken from the data itself, so it agrees with the limit read_content_tag_data enforces.
    header.size = int32_t(content.data.size());
    header.user_data = content.user_data;
    header.version = content.version;
    header.foundation_tag_file_index = content.foundation_tag_file_index;
    header.signature = TAG_HEADER_SIGNATURE;
    return header;
}

// Names longer than the record's fixed arrays are cut, and the zeroed record leaves no stray bytes
// after shorter ones.
tag_file_entry_point content_entry_point_record(const content_entry_point &content)
{
    tag_file_entry_point record = {};
    record.subgroup_tag = content.subgroup_tag;
    record.user_data = content.user_data;
    strlcpy(record.name, content.name.c_str(), sizeof(record.name));
    strlcpy(record.printed_name, content.printed_name.c_str(), sizeof(record.printed_name));
    return record;
}

// Splits the folders at '/' and adds them outermost first: "a/b" adds a, then b. An empty string
// adds no directory, and a null name leaves a reference to the folder itself.
file_reference content_file_reference(const std::string &folders, const char *name)
{
    file_reference reference;
    file_reference_create(&reference, _file_reference_application_relative);
    for (size_t start = 0; start < folders.size();) {
        size_t end = folders.find('/', start);
        // The last folder has no slash after it; taking the end of the string moves start past
        // size(), which ends the loop.
        if (end == std::string::npos) end = folders.size();
        file_reference_add_directory(&reference, folders.substr(start, end - start).c_str());
        start = end + 1;
    }
    if (name) file_reference_set_name(&reference, name);
    return reference;
}

// The writer's source of tag bytes: tag_position counts in the same order as the headers built
// from contents->tags. It is used as an index without a check.
static bool read_content_tag_data(void *user_data, int32_t tag_position, int32_t offset, int32_t size, void *buffer)
{
    const content_monolithic_file *contents = static_cast<const content_monolithic_file *>(user_data);
    const std::vector<byte> &data = contents->tags[size_t(tag_position)].data;
    // Negative values are refused before the conversion to size_t would make them huge. For 100
    // bytes of data, offset 90 with size 10 passes, while size 20 reaches 110 and fails.
    if (offset < 0 || size < 0 || size_t(offset) + size_t(size) > data.size()) return false;
    memcpy(buffer, data.data() + offset, size_t(size));
    return true;
}

bool write_content_monolithic_file(const file_reference *file, const content_monolithic_file &contents)
{
    // The counts are narrowed to int16_t for the writer below, so they are checked while still
    // full size.
    bool fits = contents.tags.size() <= size_t(MAXIMUM_TAGS_PER_TAG_FILE) && contents.entry_points.size() <= INT16_MAX;
    vassert(fits, "%zu tags and %zu entry points do not fit in a monolithic file", contents.tags.size(),
        contents.entry_points.size());
    if (!fits) return false;

    tag_file_header header = {};
    header.type = contents.type;
    header.version = contents.version;
    strlcpy(header.url, contents.url.c_str(), sizeof(header.url));
    header.flags = contents.flags;

    std::vector<tag_file_entry_point> entry_points;
    for (const content_entry_point &entry_point : contents.entry_points) {
        entry_points.push_back(content_entry_point_record(entry_point));
    }
    std::vector<tag_header> tags;
    for (const content_tag &content : contents.tags) tags.push_back(content_tag_header(content));

    // The const_cast is only there to pass through the void pointer; the callback casts back to
    // const and reads. The local vectors must live until this call returns.
    return write_monolithic_file(file, &header, entry_points.data(), int16_t(entry_points.size()), tags.data(),
        int16_t(tags.size()), read_content_tag_data, const_cast<content_monolithic_file *>(&contents));
}

bool write_foundation_files(const std::vector<std::vector<content_tag>> &tags_by_foundation_file,
    const std::vector<std::vector<content_entry_point>> &entry_points_by_foundation_file)
{
    bool ok = true;
    // One file is written per index even when the caller gave fewer lists; a missing list gives a
    // file without tags or entry points.
    for (int16_t index = 0; index < NUMBER_OF_FOUNDATION_TAG_FILES; index++) {
        content_monolithic_file contents = {};
        contents.type = _tag_file_type_foundation;
        contents.version = FOUNDATION_TAG_FILE_VERSION;
        if (size_t(index) < tags_by_foundation_file.size()) contents.tags = tags_by_foundation_file[size_t(index)];
        if (size_t(index) < entry_points_by_foundation_file.size()) {
            contents.entry_points = entry_points_by_foundation_file[size_t(index)];
        }
        file_reference file = content_file_reference(get_tag_file_string(_tag_file_string_foundation_folder),
            get_tag_file_string(int16_t(FIRST_FOUNDATION_TAG_FILENAME + index)));
        // The write stands before ok in the condition, so an earlier failure does not skip the
        // remaining files.
        ok = write_content_monolithic_file(&file, contents) && ok;
    }
    return ok;
}

bool write_required_patch_files()
{
    // Runs parallel to required_patches, one subgroup per row, so the two must be kept in the same
    // order.
    static const tag subgroup_tags[NUMBER_OF_REQUIRED_PATCHES] = {REQUIRED_PATCH_LEVEL_SUBGROUP_TAG,
        REQUIRED_PATCH_LEVEL_SUBGROUP_TAG, REQUIRED_PATCH_LEVEL_SUBGROUP_TAG, REQUIRED_PATCH_LEVEL_SUBGROUP_TAG,
        make_tag("intp"), make_tag("krvc")};
    bool ok = true;
    for (int16_t row = 0; row < NUMBER_OF_REQUIRED_PATCHES; ++row) {
        const required_patch_info *patch = &required_patches[row];
        content_monolithic_file contents = {};
        contents.type = patch->type;
        if (row < REQUIRED_INTERFACE_PATCH_ROW) {
            // Versions follow the row, starting at 2 for row 0. Rows that match neither branch
            // keep version 0.
            contents.version = int16_t(row + 2);
        } else if (row == REQUIRED_KRV_PLUGIN_ROW) {
            // Installation data is marked by these flags and the maintainers' address.
            contents.version = _plugin_load_order_reversed_flag;
            contents.url = MAINTAINERS_WEB_ADDRESS;
        }
        // The text differs per file, and so the checksum of each file's tag data.
        std::string text = std::string(patch->file_name) + "\n";
        // The tag holds the file name and a newline without a terminating zero, since the range
        // covers only the string's characters.
        contents.tags.push_back(make_content_tag(TEXT_GROUP_TAG, subgroup_tags[row], patch->file_name,
            std::vector<byte>(text.begin(), text.end())));
        file_reference file = content_file_reference(get_tag_file_string(_tag_file_string_plugin_folder),
            patch->file_name);
        ok = write_content_monolithic_file(&file, contents) && ok;
    }
    return ok;
}

} // namespace vesk
