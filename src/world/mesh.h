// mesh.h: the terrain mesh and map loading.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/files.h"
#include "foundation/upcalls.h"

namespace vesk {

inline constexpr int32_t MESH_HEADER_SIZE = 1024;
inline constexpr int MESH_PLUGIN_NAME_LENGTH = 31;

// Where the fields read so far lie in the stored 1024-byte header (big-endian but for the name).
inline constexpr int32_t MESH_HEADER_FLAGS_OFFSET = 76;
inline constexpr int32_t MESH_HEADER_MAP_DESCRIPTION_OFFSET = 140;
inline constexpr int32_t MESH_HEADER_PLUGIN_NAME_OFFSET = 516;

void initialize_mesh();

// The header of the 'mesh' tag whose data of size bytes starts at offset of an open file; false when the
// fields do not lie inside the tag or the read fails.
bool read_mesh_header_lowlevel(file_reference *file, int32_t offset, int32_t size, mesh_header *header);
// The header of the visible 'mesh' tag of that subgroup.
bool read_mesh_header(tag subgroup_tag, mesh_header *header);

bool initialize_mesh_for_new_map(tag subgroup_tag);
void dispose_mesh_from_old_map();

} // namespace vesk
