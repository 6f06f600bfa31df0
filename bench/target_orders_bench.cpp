// target_orders_bench.cpp: a 126-aggressor attack order on 126 targets, spread over them in the pairing rounds,
// against the unit-order preamble alone (decoding the same command and turning its units into slots).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

constexpr int32_t SIDE = MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND;
constexpr world_distance SPREAD = 8192;
constexpr int16_t SCRIPT_IDENTIFIER = 1; // a script's order: no player's ownership to check

// The demo map with 126 units of each of two teams spread around its centre, and the target order of the first
// side on the second as it arrives (big-endian); each run decodes a fresh copy, since decoding swaps in place.
struct target_order_world : bench::exclusive_fixture {
    std::string path;
    alignas(command_header) byte command[MAXIMUM_COMMAND_SIZE];
    alignas(command_header) byte work[MAXIMUM_COMMAND_SIZE];
    size_t command_size = 0;
    bool loaded = false;

    target_order_world()
    {
        char pattern[] = "/tmp/vesk_bench_target_orders_XXXXXX";
        path = bench::start_demo_unit_map(pattern, &loaded);
        if (!loaded) return;
        monster_definition record = bench::demo_scenery_unit_kind();
        record.monster_class = _monster_class_melee;
        int16_t type = new_definition(&monster_definitions, make_tag("bo00"), &record);
        loaded = type != NONE;
        if (!loaded) return;
        set_random_seed(45);
        const world_distance centre_x = mesh_globals.mesh_width * WORLD_ONE / 2;
        const world_distance centre_y = mesh_globals.mesh_height * WORLD_ONE / 2;
        std::vector<int16_t> sides[2];
        for (int32_t i = 0; i < 2 * SIDE; ++i) {
            world_location3d location = {};
            location.position = {centre_x - SPREAD + vesk_random() % (2 * SPREAD),
                centre_y - SPREAD + vesk_random() % (2 * SPREAD), 0};
            int16_t slot = bench::place_bare_unit(type, record.collection_index, location);
            monster_data *monster = get_monster_data(slot);
            monster->owner_team_index = int8_t(i & 1);
            monster->owner_player_index = NONE;
            monster->deferred_target_index = NONE;
            sides[i & 1].push_back(slot);
        }
        command_target_data order = {0};
        command_codec_state state;
        command_header *header = command_encode_new(&state, command, _command_target);
        int16_t identifiers[SIDE];
        command_encode_data(&state, int32_t(sizeof(order)), &order, command_target_data_bs_data);
        for (const std::vector<int16_t> &side : sides) {
            monster_indexes_to_monster_identifiers(side.data(), identifiers, SIDE);
            command_encode_array(&state, SIDE, int32_t(sizeof(int16_t)), identifiers, monster_identifier_bs_data);
        }
        loaded = header != nullptr;
        if (!loaded) return;
        header->player_index = int8_t(NONE);
        command_size = size_t(header->size);
    }
    ~target_order_world() { bench::end_demo_unit_map(path, loaded); }
    command_header *fresh_command()
    {
        memcpy(work, command, command_size);
        return reinterpret_cast<command_header *>(work);
    }
};

target_order_world &world()
{
    return bench::exclusive<target_order_world>();
}

void BM_target_order_pairing_126_on_126(benchmark::State &state)
{
    target_order_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        execute_target_command(w.fresh_command(), SCRIPT_IDENTIFIER);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SIDE);
}
BENCHMARK(BM_target_order_pairing_126_on_126);

// The same copy decoded, its aggressors turned into slots and marked as the script's, and nothing more.
void BM_target_order_preamble_baseline(benchmark::State &state)
{
    target_order_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        monster_order order;
        begin_monster_order(w.fresh_command(), SCRIPT_IDENTIFIER, "attack", _command_target_flags,
            "!(command->flags&~_command_target_flags)", &order);
        benchmark::DoNotOptimize(order.monster_count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SIDE);
}
BENCHMARK(BM_target_order_preamble_baseline);

BENCHMARK_RATIO("BM_target_order_pairing_126_on_126", "BM_target_order_preamble_baseline");

} // namespace
