// mesh_fuzz.cpp: a map tag from anywhere, loaded as a map start loads it: the header read, converted and
// post-processed, the data block checked, swapped and placed, the markers numbered, then read through the queries.

#include "content/collection_writer.h"
#include "content/local_tag_writer.h"
#include "content/mesh_writer.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "graphics/shapes.h"
#include "map_actions/map_actions.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/mesh_walks.h"
#include "world/world.h"

using namespace vesk;

namespace {

// The landscape and media every input's header is pointed at, so that inputs reach the data block.
tag landscape_tag = tag(NONE);
tag media_tag = tag(NONE);

// Writes one content tag and gives back the subgroup that other tags and the loaders refer to it
// by. A failed write comes back as a NONE tag, so the header lookup never sees a NONE index.
tag written_subgroup(const content_tag &content)
{
    int32_t index = write_content_local_tag(content);
    return index == NONE ? tag(NONE) : tag_file_get_header_subgroup(index);
}

bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return false;
    preinitialize_definitions();
    initialize_world();
    initialize_string_definitions();
    initialize_shapes();
    initialize_definitions(&media_definitions);
    initialize_markers();
    initialize_mesh();
    content_map sized = {};
    // The order follows the references: the collection reference holds the landscape's subgroup,
    // and the media definition holds the reference's, so each must be written before the next is
    // built.
    landscape_tag = written_subgroup(
        make_collection_tag(make_tag("fzls"), "fuzz landscape", build_landscape_collection(sized)));
    tag reference = written_subgroup(make_collection_reference_tag(make_tag("fzrf"), "fuzz reference", landscape_tag));
    media_definition media = default_content_media_definition();
    media.collection_reference_tag = reference;
    media_tag = written_subgroup(make_media_tag(make_tag("fzmd"), "fuzz media", media));
    return landscape_tag != tag(NONE) && media_tag != tag(NONE);
}

// Stores the tag most significant byte first, whatever the host's byte order: 0x01020304 becomes
// 1, 2, 3, 4, with shifts of 24, 16, 8 and 0.
void put_tag(byte *data, tag value)
{
    for (int i = 0; i < 4; ++i) data[i] = byte(value >> (24 - 8 * i));
}

void query_the_map()
{
    int32_t width = mesh_globals.mesh_width * WORLD_ONE, height = mesh_globals.mesh_height * WORLD_ONE;
    for (int32_t step = 0; step < 16; ++step) {
        // The sixteen points run along a diagonal: step 0 is at x 37 and fifteen sixteenths of the
        // height plus 91, step 15 at fifteen sixteenths of the width plus 37 and y 91.
        world_point2d point = {(width * step) / 16 + 37, (height * (15 - step)) / 16 + 91};
        get_mesh_height(&point, _true_height);
        get_mesh_terrain_type(&point);
        get_mesh_normal(&point);
    }
    // The segment falls from 4000 to -4000 between opposite corners, each end 10 units inside the
    // map's edges.
    world_point3d p0 = {10, 10, 4000}, p1 = {width - 10, height - 10, -4000};
    mesh_segment_intersection(&p0, &p1, nullptr, nullptr, nullptr);
    recalculate_LOD_for_cell_region(0, 0, mesh_globals.mesh_width - 1, mesh_globals.mesh_height - 1);
    scan_markers_state state;
    new_scan_markers_state(&state, NONE, NONE, NONE);
    while (scan_markers(&state)) {}
}

} // namespace

// The first two bytes are the stored version; the rest is the tag's data, its landscape and media tags replaced.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Runs once per process, at the first input; later inputs reuse the two tags it wrote.
    static bool ready = fuzz::require(set_up(), "the tag system and the mesh kinds");
    if (!ready || size < 2) return 0;
    int16_t version = int16_t((data[0] << 8) | data[1]);
    std::vector<byte> tag_data(data + 2, data + size);
    // Shorter data has no room for both tags and goes to the loader unchanged.
    if (tag_data.size() >= 8) {
        put_tag(tag_data.data(), landscape_tag);
        put_tag(tag_data.data() + 4, media_tag);
    }
    int32_t tag_index = tag_file_new(MESH_GROUP_TAG, "fuzz map", version);
    if (tag_index == NONE) return 0;
    if (!tag_data.empty()) tag_file_write(&tag_index, 0, int32_t(tag_data.size()), tag_data.data());
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map(false);
    initialize_definitions_for_new_map(&media_definitions);
    mesh_header header;
    // The header's media is loaded ahead of the mesh, and only when the header could be read.
    if (read_mesh_header(subgroup, &header))
        try_definition_tag_to_index(&media_definitions, header.media_tag, false, false);
    initialize_map_actions_for_new_map();
    // The queries take their bounds from the mesh's dimensions, so they wait for a successful
    // load.
    if (initialize_mesh_for_new_map(subgroup)) {
        initialize_markers_for_new_map();
        query_the_map();
    }
    // Runs after a refused mesh too, undoing the per-map set-up in reverse order, so that nothing
    // carries over to the next input.
    dispose_mesh_from_old_map();
    dispose_map_actions_from_old_map();
    dispose_definitions_from_old_map(&media_definitions);
    dispose_shapes_from_old_map();
    dispose_string_definitions_from_old_map();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
