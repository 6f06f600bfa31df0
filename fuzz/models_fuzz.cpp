// models_fuzz.cpp: a geometry ('geom') or model ('mode') tag from anywhere, loaded as a map start loads it: read,
// version-checked, its data block checked, byte-swapped and post-processed, then read through the kind's own calls.

#include "content/demo_content.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/model_collision.h"
#include "world/models.h"

using namespace vesk;

// The demo's tags, so that a fuzzed geometry finds the buildings' collection reference and a fuzzed model the
// demo building's geometry.
static bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system(demo_map_tags())) return false;
    preinitialize_definitions();
    initialize_world();
    initialize_shapes(); // with the collection references
    initialize_models();
    return true;
}

// The first byte picks the kind (even: geometry, odd: model) and the next two are the stored version; the rest is
// the tag's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo's tags and the models");
    if (!ready || size < 3) return 0;
    bool model = data[0] & 1;
    int16_t version = int16_t((data[1] << 8) | data[2]);
    int32_t tag_index = fuzz::new_tag_holding(model ? MODEL_GROUP_TAG : GEOMETRY_GROUP_TAG, "fuzz definition", version,
        data + 3, size - 3);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);

    current_gameplay_version = GAMEPLAY_VERSION_180;
    initialize_shapes_for_new_map(false);
    initialize_models_for_new_map();
    if (model) {
        // A refused model has no index to look up.
        int16_t index = get_model_definition_index(subgroup);
        const model_definition *definition = index == NONE ? nullptr : get_model_definition(index);
        if (definition) {
            get_model_vertex_flags(definition);
            get_model_cells(definition);
        }
    } else {
        int16_t index = try_definition_tag_to_index(&geometry_definitions, subgroup, false, true);
        const geometry_definition *geometry = index == NONE ? nullptr : get_geometry_definition(index);
        if (geometry) {
            // Every surface through both triangle tests, at its first vertex.
            const geometry_vertex *vertices = get_geometry_vertices(geometry);
            const geometry_surface *surfaces = get_geometry_surfaces(geometry);
            for (int16_t i = 0; i < geometry->surface_count && vertices && surfaces; ++i) {
                const short_world_point3d &p = vertices[surfaces[i].corners[0].vertex_index].p;
                point_in_surface_triangle(geometry, &surfaces[i], &p);
                point_in_surface_triangle_old(geometry, &surfaces[i], &p);
            }
        }
    }
    dispose_models_from_old_map();
    dispose_shapes_from_old_map();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
