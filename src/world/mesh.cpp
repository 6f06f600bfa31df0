// mesh.cpp: the terrain mesh and map loading.

#include "world/mesh.h"

#include <cstring>

#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"

namespace vesk {

// The header is read only up to the end of the last field used.
static constexpr int32_t MESH_HEADER_READ_SIZE = MESH_HEADER_PLUGIN_NAME_OFFSET + 32;

static void mesh_header_from_stored(const byte *stored, mesh_header *header)
{
    memset(header, 0, sizeof(*header));
    header->flags = big_endian_32(stored + MESH_HEADER_FLAGS_OFFSET);
    header->map_description_string_list_tag = big_endian_32(stored + MESH_HEADER_MAP_DESCRIPTION_OFFSET);
    memcpy(header->plugin_name, stored + MESH_HEADER_PLUGIN_NAME_OFFSET, MESH_PLUGIN_NAME_LENGTH);
}

// Least version: the mesh is not loaded yet, so there is nothing to set up.
void initialize_mesh()
{
}

bool read_mesh_header_lowlevel(file_reference *file, int32_t offset, int32_t size, mesh_header *header)
{
    byte stored[MESH_HEADER_READ_SIZE];
    if (offset < 0 || size < MESH_HEADER_READ_SIZE) return false;
    if (!file_read_from_position(file, offset, MESH_HEADER_READ_SIZE, stored)) return false;
    mesh_header_from_stored(stored, header);
    return true;
}

bool read_mesh_header(tag subgroup_tag, mesh_header *header)
{
    byte stored[MESH_HEADER_READ_SIZE];
    int32_t tag_index = tag_file_open(MESH_GROUP_TAG, subgroup_tag);
    if (tag_index == NONE || tag_file_get_header_data_size(tag_index) < MESH_HEADER_READ_SIZE) return false;
    if (!tag_file_read(tag_index, 0, MESH_HEADER_READ_SIZE, stored)) return false;
    mesh_header_from_stored(stored, header);
    return true;
}

} // namespace vesk

namespace vesk {

// Least version: the mesh itself is not loaded yet, so a map starts with none (true: nothing can fail to load)
// and has none to free.
bool initialize_mesh_for_new_map(tag)
{
    return true;
}

void dispose_mesh_from_old_map()
{
}

} // namespace vesk
