// content_writer.h: the project's own content: tags built in memory and written out as monolithic tag files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/cseries.h"
#include "foundation/files.h"
#include "foundation/tag_file_records.h"

namespace vesk {

struct content_tag {
    tag group_tag;
    tag subgroup_tag;
    std::string name;
    int16_t version;
    uint32_t user_data;
    int8_t foundation_tag_file_index;
    std::vector<byte> data;
};

struct content_entry_point {
    tag subgroup_tag; // of the map's 'mesh' tag in the same file
    std::string name; // its leading number is the map's level
    std::string printed_name;
    uint32_t user_data;
};

struct content_monolithic_file {
    int16_t type;
    int16_t version;
    std::string url;
    uint32_t flags; // the writer adds the game-critical flag itself
    std::vector<content_entry_point> entry_points;
    std::vector<content_tag> tags;
};

// A tag at its group's current version, attributed to its group's default foundation file, its name made valid.
content_tag make_content_tag(tag group_tag, tag subgroup_tag, const char *name, std::vector<byte> data);

// The stored records as they go to the writer; texts too long for their fields are cut.
tag_header content_tag_header(const content_tag &content);
tag_file_entry_point content_entry_point_record(const content_entry_point &content);

// A reference below the working folder; folders are separated by "/" here only.
file_reference content_file_reference(const std::string &folders, const char *name);

// Writes the file through the engine's own writer; false (and no file) on failure.
bool write_content_monolithic_file(const file_reference *file, const content_monolithic_file &contents);

// Writes the five foundation files into "tags" below the working folder, each holding its share of the tags
// (indexed by foundation file; a missing entry means no tags).
bool write_foundation_files(const std::vector<std::vector<content_tag>> &tags_by_foundation_file = {},
    const std::vector<std::vector<content_entry_point>> &entry_points_by_foundation_file = {});

// The subgroup of the text tag that every numbered required patch carries, so the highest patch opened shows.
inline constexpr tag REQUIRED_PATCH_LEVEL_SUBGROUP_TAG = make_tag("ptch");

// Writes the six files an installation must hold into "plugins" below the working folder: the four numbered patches,
// the interface patch and the compatibility plugin. Their content never varies, since the registry knows them by
// checksum.
bool write_required_patch_files();

} // namespace vesk
