// world_determinism.h: a scripted run of the simulation on the demo map, recording after every tick the
// checksums that must agree on every machine of a game: the object table in slot order, the mesh cells and the
// random seed. World subsystems add their own work to the script as they are built.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/crc.h"
#include "shell/vesk.h"
#include "world/mesh.h"
#include "world/object_movement.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk::test {

struct world_tick_checksums {
    uint32_t objects;
    uint32_t cells;
    uint32_t seed;
    bool operator==(const world_tick_checksums &) const = default;
};

inline uint32_t checksum_bytes(const void *bytes, size_t count)
{
    uint32_t crc;
    crc_new(&crc);
    crc_checksum_buffer(&crc, bytes, count);
    return crc;
}

inline world_tick_checksums current_world_checksums()
{
    world_tick_checksums sums;
    sums.objects = checksum_bytes(object_data_globals.data,
        size_t(object_data_globals.count) * size_t(object_data_globals.size));
    sums.cells = checksum_bytes(mesh_globals.mesh_cells,
        size_t(mesh_globals.mesh_width) * size_t(mesh_globals.mesh_height) * sizeof(mesh_cell));
    sums.seed = get_random_seed();
    return sums;
}

inline constexpr int32_t DETERMINISM_OBJECT_COUNT = 1000;

// On a loaded map with an empty object table: launches the objects with drawn positions and velocities, then
// moves every one each tick; the checksums of each tick, the launch first. after_tick, when given, runs after each
// tick's moves (what must leave the game untouched: the camera, the frame).
inline std::vector<world_tick_checksums> run_world_script(int32_t ticks, uint32_t seed,
    const std::function<void(int32_t tick)> &after_tick = {})
{
    set_random_seed(seed);
    std::vector<world_tick_checksums> sums;
    const int32_t width = mesh_globals.mesh_width * WORLD_ONE, height = mesh_globals.mesh_height * WORLD_ONE;
    std::vector<int16_t> launched;
    for (int32_t i = 0; i < DETERMINISM_OBJECT_COUNT; ++i) {
        new_object_data data = {};
        data.type = NONE;
        data.owner = i % 5 == 0 ? _object_is_projectile : _object_is_scenery;
        data.owner_index = int16_t(i);
        data.scale = SHORT_FIXED_ONE;
        data.location.position = {vesk_random() % width, vesk_random() % height, 200 + vesk_random() % 800};
        data.location.velocity = {int16_t(int(vesk_random() % 121) - 60), int16_t(int(vesk_random() % 121) - 60),
            int16_t(int(vesk_random() % 41) - 10)};
        data.location.yaw = vesk_random();
        data.collection_index = 0;
        int16_t index = new_object(&data);
        if (index == NONE) break;
        object_data *object = get_object_data(index);
        object->location.velocity = data.location.velocity;
        object->radius = int16_t(32 + vesk_random() % 96);
        object->height1 = int16_t(64 + vesk_random() % 128);
        if (i % 3 == 0) object->flags |= _object_is_solid_flag;
        launched.push_back(index);
    }
    sums.push_back(current_world_checksums());
    for (int32_t tick = 0; tick < ticks; ++tick) {
        for (int16_t index : launched) {
            object_data *object = get_object_data(index);
            if (object->flags & _object_at_rest_flag) {
                // A resting object is thrown again, as projectiles are by their owners.
                object->flags &= ~_object_movement_flags;
                object->location.velocity = {int16_t(int(vesk_random() % 81) - 40),
                    int16_t(int(vesk_random() % 81) - 40), int16_t(vesk_random() % 30)};
            }
            move_object(index);
        }
        if (after_tick) after_tick(tick);
        sums.push_back(current_world_checksums());
    }
    return sums;
}

inline constexpr int32_t DETERMINISM_BARREL_COUNT = 24;

// On a loaded map with its projectiles started: drops barrels of the type from drawn heights close enough together
// that their bursts set each other off, then runs the projectiles each tick; the checksums of each tick, the drop
// first; the most projectiles alive at once after a tick into most_projectiles.
inline std::vector<world_tick_checksums> run_barrel_script(int32_t ticks, uint32_t seed, int16_t barrel_type,
    int32_t *most_projectiles = nullptr)
{
    set_random_seed(seed);
    std::vector<world_tick_checksums> sums;
    for (int32_t i = 0; i < DETERMINISM_BARREL_COUNT; ++i) {
        new_projectile_data data = {};
        data.type = barrel_type;
        data.location.position = {34 * WORLD_ONE + vesk_random() % 2048, 28 * WORLD_ONE + vesk_random() % 2048,
            600 + vesk_random() % 1500};
        data.location.velocity = {int16_t(int(vesk_random() % 9) - 4), int16_t(int(vesk_random() % 9) - 4), 0};
        data.damage_scale = SHORT_FIXED_ONE;
        data.owner_monster_index = NONE;
        data.owner_projectile_index = NONE;
        data.owner_object_index = NONE;
        data.target_monster_index = NONE;
        new_projectile(&data);
    }
    sums.push_back(current_world_checksums());
    for (int32_t tick = 0; tick < ticks; ++tick) {
        game_.game_time = tick;
        update_projectiles();
        sums.push_back(current_world_checksums());
        if (most_projectiles) *most_projectiles = std::max(*most_projectiles, get_projectile_count());
    }
    game_.game_time = 0;
    return sums;
}

inline std::string format_world_checksums(const std::vector<world_tick_checksums> &sums)
{
    std::string text;
    char line[64];
    for (size_t i = 0; i < sums.size(); ++i) {
        std::snprintf(line, sizeof(line), "%zu %08x %08x %08x\n", i, unsigned(sums[i].objects), unsigned(sums[i].cells),
            unsigned(sums[i].seed));
        text += line;
    }
    return text;
}

} // namespace vesk::test
