// fire_weather_determinism.h: a scripted run of the fire and the weather clock on a loaded map, recording after
// every tick what must agree on every machine: the fire cells, the mirror groups' states, the weather clock and the
// random seed. Presentation runs beside it at a pace of its own and must change none of it.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/crc.h"
#include "shell/vesk.h"
#include "world/fire.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/mirror_groups.h"
#include "world/particle_systems.h"
#include "world/random.h"

namespace vesk::test {

inline uint32_t checksum_weather_clock()
{
    uint32_t crc;
    crc_new(&crc);
    const particle_globals_data *clock = get_particle_globals();
    if (!clock) return crc;
    const int32_t fields[] = {clock->state, clock->ticks_per_state, clock->in_transition, clock->transition_period,
        clock->old_amplitude, clock->amplitude, clock->target_particle_number_multiplier};
    crc_checksum_buffer(&crc, fields, sizeof(fields));
    return crc;
}

// How presentation runs beside the ticks: a frame every so many ticks, saved-game catching up first, the parent
// groups dropped now and then.
struct presentation_pacing {
    int32_t ticks_per_frame = 1;
    int32_t restored_ticks = 0; // the first ticks run as a saved game's replay does
    int32_t drop_parents_every = 0;
    uint32_t local_seed = 1;
};

// On a loaded map that can burn, with the fire and the weather started for it: fires lit at drawn cells, then
// the tick's fire, mirror groups and weather clock; one sum per tick.
inline std::vector<uint32_t> run_fire_and_weather_script(int32_t ticks, uint32_t seed,
    const presentation_pacing &pacing)
{
    set_random_seed(seed);
    set_local_random_seed(pacing.local_seed);
    std::vector<uint32_t> sums;
    for (int32_t tick = 0; tick < ticks; ++tick) {
        if (tick % 40 == 0) {
            int16_t x = int16_t(vesk_random() % uint16_t(mesh_globals.mesh_width));
            int16_t y = int16_t(vesk_random() % uint16_t(mesh_globals.mesh_height));
            try_to_start_fire(NONE, NONE, NONE, x, y);
        }
        if (tick == ticks / 2) switch_snowing_states();
        update_particle_clock();
        update_fire();
        update_mirror_groups();
        game_.game_time += 1;

        if (tick < pacing.restored_ticks) {
            saved_game_update_local_projectile_groups(1);
        } else if ((tick + 1) % pacing.ticks_per_frame == 0) {
            update_particles(pacing.ticks_per_frame);
        }
        if (pacing.drop_parents_every && tick % pacing.drop_parents_every == 0) {
            for (int32_t i = 0; i < mirror_group_globals.count; ++i)
                if (const mirror_group_data *group = try_and_get_mirror_group(i))
                    delete_mirrors_for_projectile_group(group->parent_projectile_group_index);
        }
        sums.push_back(
            checksum_fire() ^ (checksum_mirror_groups() * 3) ^ (checksum_weather_clock() * 7) ^ get_random_seed());
    }
    return sums;
}

} // namespace vesk::test
