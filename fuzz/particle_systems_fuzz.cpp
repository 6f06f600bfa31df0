// particle_systems_fuzz.cpp: a particle system ('part') tag from anywhere, loaded as a map start loads it and then
// run: the clock ticks, the density is read across the map and the particles fall in their box.

#include "content/demo_content.h"
#include "content/mesh_writer.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "graphics/shapes.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/particle_systems.h"
#include "world/world.h"

using namespace vesk;

namespace {

// The demo map loaded once, with its weather collection, so that a fuzzed system can resolve what it names.
bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system(demo_map_tags())) return false;
    preinitialize_definitions();
    initialize_world();
    initialize_string_definitions();
    initialize_shapes();
    initialize_definitions(&media_definitions);
    initialize_markers();
    initialize_mesh();
    initialize_particle_system();
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map(false);
    initialize_definitions_for_new_map(&media_definitions);
    return initialize_mesh_for_new_map(DEMO_MAP_TAG);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = set_up();
    if (!ready) return 0;
    int32_t tag_index = fuzz::new_tag_holding(PARTICLE_SYSTEM_GROUP_TAG, "fuzz weather",
        PARTICLE_SYSTEMS_VERSION_NUMBER, data, size);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);
    if (initialize_particle_system_for_new_map(subgroup)) {
        for (int tick = 0; tick < 64; ++tick) update_particle_clock();
        for (int32_t x = 0; x < mesh_globals.mesh_width; x += 7) {
            world_point2d point = {x * WORLD_ONE, (mesh_globals.mesh_height - 1 - x % 5) * WORLD_ONE};
            particle_system_intensity(&point);
        }
        update_particles(6);
        switch_snowing_states();
        update_particles(1);
    }
    dispose_particle_system_from_old_map();
    tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
