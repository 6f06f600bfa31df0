// world_determinism.h: a scripted run of the simulation on the demo map, recording after every tick the
// checksums that must agree on every machine of a game: the object table in slot order, the mesh cells and the
// random seed. World subsystems add their own work to the script as they are built; the units' run adds the unit
// table, the players, the teams and the alliances.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/crc.h"
#include "foundation/datum_arrays.h"
#include "map_actions/attack_ai.h"
#include "map_actions/map_actions.h"
#include "map_actions/spatial_groups.h"
#include "shell/vesk.h"
#include "units/alliances.h"
#include "units/game_flags.h"
#include "units/monster_initializers.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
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
    uint32_t actions;           // the action table in slot order
    uint32_t action_parameters; // the used part of the parameter buffer
    uint32_t spatial_groups;    // the last build's groups and supergroups
    uint32_t attack_ai;         // the posted attack groups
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
    sums.actions = map_actions_initialized() ? checksum_datum_array(&map_actions) : 0;
    sums.action_parameters = checksum_bytes(get_map_action_parameter_buffer(),
        size_t(get_map_action_parameter_buffer_size()));
    sums.spatial_groups = spatial_groups_checksum();
    sums.attack_ai = attack_ai_checksum();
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

// ---- units, players, teams and alliances

struct units_tick_checksums {
    uint32_t units;
    uint32_t players;
    uint32_t teams;
    uint32_t alliances;
    uint32_t seed;
    uint32_t actions;           // the action table in slot order
    uint32_t action_parameters; // the used part of the parameter buffer
    uint32_t statistics;        // samples, unit statistics, rankings and their clocks
    uint32_t flags;             // the capture flags, their globals and goals
    uint32_t veterans;          // as stored
    bool operator==(const units_tick_checksums &) const = default;
};

inline uint32_t checksum_table(const datum_globals &table)
{
    if (table.count == NONE) return 0;
    return checksum_bytes(table.data, size_t(table.count) * size_t(table.size));
}

// Field by field: the record's padding is no game state.
inline uint32_t current_statistics_checksum()
{
    const statistics_globals_data &g = statistics_globals;
    const int32_t clocks[] = {g.initialized, g.permanent_rankings_recorded, g.ticks_per_sample, g.ticks_this_sample,
        g.number_of_samples, g.ticks_until_reranking, g.ranking_sequence, g.netgame_targets_found_flag,
        g.custom_scoring_used};
    uint32_t crc;
    crc_new(&crc);
    crc_checksum_buffer(&crc, clocks, sizeof(clocks));
    crc_checksum_buffer(&crc, g.samples, sizeof(g.samples));
    crc_checksum_buffer(&crc, &g.sum, sizeof(g.sum));
    crc_checksum_buffer(&crc, g.units, sizeof(g.units));
    crc_checksum_buffer(&crc, g.player_rankings, sizeof(g.player_rankings));
    crc_checksum_buffer(&crc, g.team_rankings, sizeof(g.team_rankings));
    return crc;
}

// Field by field, the marker pointer left out: its value is an address, not game state.
inline uint32_t current_flags_checksum()
{
    uint32_t crc;
    crc_new(&crc);
    for (int16_t slot = 0; flag_data_globals.count != NONE && slot < flag_data_globals.count; ++slot) {
        const flag_data *flag = try_and_get_flag_data(slot);
        if (!flag) continue;
        const int32_t fields[] = {slot, flag->identifier, flag->type, int32_t(flag->flags), flag->object_index,
            flag->projectile_type, flag->owner_team_index, flag->last_owner_team_index, flag->original_owner_team_index,
            flag->number, flag->time_of_possession};
        crc_checksum_buffer(&crc, fields, sizeof(fields));
    }
    if (flag_data_globals.count != NONE) crc_checksum_buffer(&crc, get_flag_globals(), sizeof(flag_globals));
    return crc;
}

inline uint32_t current_veterans_checksum()
{
    static byte stored[MAXIMUM_MONSTER_INITIALIZERS_PER_MAP * MONSTER_INITIALIZER_SIZE];
    int32_t size = 0;
    export_monster_initializers(stored, &size);
    return checksum_bytes(stored, size_t(size));
}

inline units_tick_checksums current_units_checksums()
{
    units_tick_checksums sums = {};
    // Slot by slot in slot order, the map action pointer left out: its value is an address, not game state.
    uint32_t crc;
    crc_new(&crc);
    constexpr size_t pointer = offsetof(monster_data, monster_map_action_data);
    for (int16_t slot = 0; slot < monster_data_globals.count; ++slot) {
        const byte *record = monster_data_globals.data + size_t(slot) * size_t(monster_data_globals.size);
        crc_checksum_buffer(&crc, record, pointer);
        crc_checksum_buffer(&crc, record + pointer + sizeof(void *), sizeof(monster_data) - pointer - sizeof(void *));
    }
    sums.units = crc;
    sums.players = checksum_table(player_data_globals);
    sums.teams = checksum_table(team_data_globals);
    byte matrix[MAXIMUM_ALLIANCE_TEAMS * MAXIMUM_ALLIANCE_TEAMS];
    for (int16_t i = 0; i < MAXIMUM_ALLIANCE_TEAMS; ++i)
        for (int16_t j = 0; j < MAXIMUM_ALLIANCE_TEAMS; ++j)
            matrix[i * MAXIMUM_ALLIANCE_TEAMS + j] = teams_are_allied(i, j);
    sums.alliances = checksum_bytes(matrix, sizeof(matrix));
    sums.seed = get_random_seed();
    sums.actions = map_actions_initialized() ? checksum_datum_array(&map_actions) : 0;
    sums.action_parameters = checksum_bytes(get_map_action_parameter_buffer(),
        size_t(get_map_action_parameter_buffer_size()));
    sums.statistics = current_statistics_checksum();
    sums.flags = current_flags_checksum();
    sums.veterans = current_veterans_checksum();
    return sums;
}

inline constexpr int16_t DETERMINISM_PLAYER_COUNT = 7;

// On a loaded map with teams in its unit palette, with the units and players started and alliances allowed: builds
// the players from captainless joining records (the balancing draws), then each tick creates, edits and removes
// units by drawn identifiers, and forms, breaks and clears alliances; the checksums of each tick, the build first.
// after_tick, when given, runs after each tick's changes, before its checksums.
inline std::vector<units_tick_checksums> run_units_script(int32_t ticks, uint32_t seed,
    const std::function<void(int32_t tick)> &after_tick = {})
{
    set_random_seed(seed);
    std::vector<units_tick_checksums> sums;
    new_player_data joining[MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS] = {};
    for (int16_t i = 0; i < DETERMINISM_PLAYER_COUNT; ++i) {
        joining[i].team_index = NONE;
        joining[i].type = _player_is_computer;
        joining[i].unique_identifier = uint32_t(vesk_random()) << 8 | uint32_t(i);
        joining[i].team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
        joining[i].appearance.primary_color = {uint16_t(vesk_random() & 0xC000), 0x8000, 0x4000, 0};
    }
    initialize_players_for_new_map(DETERMINISM_PLAYER_COUNT, joining, 0);
    sums.push_back(current_units_checksums());
    const int16_t teams = get_number_of_teams();
    std::vector<int16_t> asked, slots;
    for (int32_t tick = 0; tick < ticks; ++tick) {
        for (int32_t n = int32_t(vesk_random() % 6); n > 0; --n) {
            int32_t slot = new_datum(&monster_data_globals);
            if (slot == NONE) break;
            monster_data *monster = get_monster_data(slot);
            monster->owner_player_index = int8_t(vesk_random() % DETERMINISM_PLAYER_COUNT);
            monster->owner_team_index = int8_t(get_player_data(monster->owner_player_index)->team_index);
            monster->flags = uint32_t(vesk_random()) << 16;
            monster->extra_flags = vesk_random() & _monster_is_berserk_extra_flag;
            monster->action = int8_t(vesk_random() % NUMBER_OF_MONSTER_ACTIONS);
            monster->object_index = NONE;
        }
        asked.clear();
        for (int32_t n = int32_t(vesk_random() % 40); n > 0; --n)
            asked.push_back(int16_t(0x8000 + vesk_random() % 512));
        slots.assign(asked.size(), NONE);
        int32_t count = monster_identifiers_to_monster_indexes(asked.data(), slots.data(), int32_t(asked.size()));
        count = remove_incapacitated_monster_indexes(slots.data(), count);
        count = remove_monsters_that_have_left_the_mesh(slots.data(), count);
        for (int32_t i = 0; i < count; ++i) {
            // A repeated identifier names its unit again, which may be gone by then.
            monster_data *monster = try_and_get_monster_data(slots[size_t(i)]);
            const monster_data *other = try_and_get_monster_data(slots[size_t((i * 7) % count)]);
            if (!monster || !other) continue;
            if (!monsters_are_allied(monster, other)) {
                delete_datum(&monster_data_globals, slots[size_t(i)]);
            } else {
                monster->experience = byte(monster->experience + 1);
                monster->action = int8_t(vesk_random() % NUMBER_OF_MONSTER_ACTIONS);
            }
        }
        if (teams > 0 && tick % 5 == 0) {
            // One draw after another: the arguments of a call are evaluated in an order compilers choose.
            const bool form_alliance = vesk_random() % 3 != 0;
            const int16_t team1 = int16_t(vesk_random() % teams);
            const int16_t team0 = int16_t(vesk_random() % teams);
            ally_with_team(team0, team1, form_alliance);
        }
        if (tick % 97 == 96) break_all_alliances();
        if (tick % 61 == 60) team_is_about_to_win(int16_t(tick % (teams > 0 ? teams : 1)));
        if (after_tick) after_tick(tick);
        sums.push_back(current_units_checksums());
    }
    return sums;
}

inline std::string format_units_checksums(const std::vector<units_tick_checksums> &sums)
{
    std::string text;
    char line[96];
    for (size_t i = 0; i < sums.size(); ++i) {
        std::snprintf(line, sizeof(line), "%zu %08x %08x %08x %08x %08x %08x\n", i, unsigned(sums[i].units),
            unsigned(sums[i].players), unsigned(sums[i].teams), unsigned(sums[i].alliances), unsigned(sums[i].seed),
            unsigned(sums[i].statistics));
        text += line;
    }
    return text;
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
