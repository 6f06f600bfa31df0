// mesh.h: the terrain mesh and map loading.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/files.h"

namespace vesk {

inline constexpr int32_t MESH_HEADER_SIZE = 1024;
inline constexpr int MESH_PLUGIN_NAME_LENGTH = 31;

// Map flags of the mesh header; bits 0 to 15 have no meaning.
enum : uint32_t {
    _mesh_is_single_player_entry_point_bit = 16,
    _mesh_supports_unit_trading_bit,
    _mesh_supports_veterans_bit,
    _mesh_has_limited_terrain_visibility_bit,
    _mesh_is_complete_bit,
    _mesh_can_be_used_by_demo_bit,
    _mesh_leaves_overhead_map_closed_bit,
    _mesh_is_training_map_bit,
    _mesh_can_catch_fire_bit,
    _mesh_is_indoor_map_bit,
    _mesh_has_terrain_following_camera_bit,
    _mesh_overhead_map_doesnt_scroll_bit,
    _mesh_models_dont_limit_rendering_bit,
    _mesh_uses_anticlump_bit,
    _mesh_uses_vkrv_bit,
    _mesh_requires_plugin_bit,
    NUMBER_OF_MESH_HEADER_FLAGS,

    _mesh_is_single_player_entry_point_flag = 1u << _mesh_is_single_player_entry_point_bit,
    _mesh_is_complete_flag = 1u << _mesh_is_complete_bit,
    _mesh_is_training_map_flag = 1u << _mesh_is_training_map_bit,
    _mesh_uses_vkrv_flag = 1u << _mesh_uses_vkrv_bit,
    _mesh_requires_plugin_flag = 1u << _mesh_requires_plugin_bit,
};

// Where the fields read so far lie in the stored 1024-byte header (big-endian but for the name).
inline constexpr int32_t MESH_HEADER_FLAGS_OFFSET = 76;
inline constexpr int32_t MESH_HEADER_MAP_DESCRIPTION_OFFSET = 140;
inline constexpr int32_t MESH_HEADER_PLUGIN_NAME_OFFSET = 516;

// The fields of the mesh header that listing maps needs, in host order; the name is terminated.
struct mesh_header {
    uint32_t flags;
    tag map_description_string_list_tag;
    char plugin_name[32];
};

void initialize_mesh();

// The header of the 'mesh' tag whose data of size bytes starts at offset of an open file; false when the
// fields do not lie inside the tag or the read fails.
bool read_mesh_header_lowlevel(file_reference *file, int32_t offset, int32_t size, mesh_header *header);
// The header of the visible 'mesh' tag of that subgroup.
bool read_mesh_header(tag subgroup_tag, mesh_header *header);

bool initialize_mesh_for_new_map(tag subgroup_tag);
void dispose_mesh_from_old_map();

} // namespace vesk
