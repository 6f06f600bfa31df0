// connectors.h: connectors ('conn'): chains of posts joined by a sprite along each link, whose cells block walking
// for as long as both posts of the link stand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "foundation/definitions.h"
#include "world/mesh.h"
#include "world/world.h"

namespace vesk {

// Lays out the tag record, the in-memory connector and the creation request, and declares the
// calls that make, draw and delete connectors. A caller fills new_connector_data with index and
// identifier pairs for new_connector, or hands saved data to new_connector_from_saved_data;
// connector_data has room for the same pair of each post, with its location and link flag beside
// it. The size assertions pin the layouts, so a changed field must keep the totals or change the
// constants with them.
struct mesh_region;
struct view_data;

// Version 1. A change of the record changes CONNECTOR_VERSION_NUMBER, its code table and the 'conn' writer of
// tools/content together.
inline constexpr int32_t CONNECTOR_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_CONNECTOR_DEFINITIONS_PER_MAP = 4;
inline constexpr int16_t CONNECTOR_DEFINITION_SIZE = 32;
inline constexpr int16_t MAXIMUM_CONNECTORS_PER_MAP = 32;
inline constexpr int32_t NUMBER_OF_CONNECTOR_DEFINITION_FLAGS = 0;

// Half stored, half run time: the first 16 bytes are swapped on load, and the other 16 hold three
// indexes and five spare words.
struct connector_definition {
    uint32_t flags; // none defined
    file_tag collection_reference_tag;
    int16_t normal_sequence_index;
    short_fixed origin_object_height_fraction; // of the object's height0 + height1
    int16_t distance_between_interpolants;
    int16_t damaged_sequence_index;
    // Run time, not swapped.
    int16_t collection_reference_index;
    int16_t collection_index;
    int16_t color_table_index;
    int16_t unused[5];
};
static_assert(sizeof(connector_definition) == CONNECTOR_DEFINITION_SIZE);
// The run-time half must start at byte 16, because the swap table stops converting there.
static_assert(offsetof(connector_definition, collection_reference_index) == 16);
// Four-byte and two-byte codes cover 4 + 4 + 2 + 2 + 2 + 2 = 16 bytes; then 6 bytes of indexes and
// 10 spare bytes are passed over unswapped.
inline constexpr byte_swap_code connector_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte,
    _2byte, _2byte, 6, 10, _end_bs_array};
static_assert(byte_swap_codes_measure(connector_byte_swapping_data, sizeof(connector_definition)));
static_assert(sizeof(saved_connector_data) == 64);

enum : int32_t {
    _connector_object_linked_to_next_object_bit = 0,
    NUMBER_OF_CONNECTOR_OBJECT_FLAGS = 1,
    // Bit 0 gives the mask 1; test flags with this mask, not with the bit number.
    _connector_object_linked_to_next_object_flag = 1 << _connector_object_linked_to_next_object_bit,
};

// The identifier goes with the index so that a reused object slot can be told from the post that
// held it before.
struct connector_object {
    int32_t flags;
    int16_t object_index; // NONE for a missing object
    int16_t object_identifier;
    world_point2d location; // as of the last update
};
static_assert(sizeof(connector_object) == 16);

// 8 bytes of header, 16 per post and 8 spare bytes make 512, which leaves room for (512 - 16) / 16
// = 31 posts.
struct connector_data {
    int16_t identifier;
    int16_t type;
    int16_t color_table_index;
    int16_t connector_count;
    connector_object objects[MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS];
    int16_t unused[4];
};
static_assert(sizeof(connector_data) == 512);

struct id_pair {
    int16_t index;
    int16_t identifier;
};

// The same 31 posts at 4 bytes each, plus two words: 124 + 4 = 128.
struct new_connector_data {
    int16_t type;
    id_pair object_id[MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS];
    int16_t connector_count;
};
static_assert(sizeof(new_connector_data) == 128);

extern definition_globals connector_definitions;
extern datum_globals connector_data_globals;

void initialize_connectors();
bool initialize_connectors_for_new_map();
void dispose_connectors_from_old_map();
void create_connectors_for_new_map();
void update_connectors();
void build_connector_surface_list(view_data *view, mesh_region *region);

int32_t new_connector(const new_connector_data *data);
int16_t new_connector_from_saved_data(int16_t type, const saved_connector_data *saved);
void delete_connector(int16_t connector_index);
void kill_cells_for_connector(int16_t connector_index, bool impassable);
void set_cells_between_points(const world_point2d *p0, const world_point2d *p1, bool impassable);
void render_connector(view_data *view, const world_point3d *p0, const world_point3d *p1, int16_t collection_index,
    int16_t sequence_index, int16_t color_table_index, const mesh_cell *reflecting_cell);

// The kind's hooks.
void connector_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_connector(definition_globals *definitions, int16_t index, int32_t tag_index, void *definition);
const connector_definition *get_default_connector_definition();
int32_t get_connector_tag_header_user_data(const connector_definition *definition);
connector_definition *get_connector_definition(int16_t index);
connector_data *get_connector(int16_t connector_index);

} // namespace vesk
