// particle_systems_fuzz.cpp: a particle system ('part') tag from anywhere, loaded as a map start loads it and then
// run: the clock ticks, the density is read across the map and the particles fall in their box.

#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "world/mesh.h"
#include "world/particle_systems.h"

using namespace vesk;

// The demo map loaded once with the content tools' map loader, as the test fixture loads it, so that a fuzzed
// system finds the map's mesh and the weather collection it names.
static bool set_up()
{
    if (!fuzz::start_demo_map_loader(true)) return false;
    initialize_particle_system();
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the demo map through the map loader");
    (void)ready;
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
