// map_action_world_bench.cpp: the wildlife's behaviours for 100 deer and 100 chickens on one map-action update,
// against a plain loop reading the same units' positions; and "ctrl" with its lasting fields over 400 units, against
// a loop writing one field of each unit.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/map_action_world_writer.h"
#include "foundation/definitions.h"
#include "game/vesk_versions.h"
#include "map_actions/ambient_life.h"
#include "map_actions/map_actions.h"
#include "map_actions/world_action_procs.h"
#include "units/commands.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Times two kinds of world action on units placed at random over the demo map. A single fixture
// class builds either the animals with one action each or a full table of plain units, and two
// derived types let each variant be requested by type. The ambient benchmark calls the deer and
// chicken procedures directly, choosing by the parity of the index. The control benchmark builds
// one action that lists all the units and runs its procedure repeatedly. Each is paired with a
// plain loop over the same units that gives the cost of merely reaching them.
constexpr int32_t ANIMALS_PER_KIND = 100;
// Fills the unit table to its limit, so the control action works on as many units as a map can
// hold.
constexpr int32_t UNITS = MAXIMUM_MONSTERS_PER_MAP;

// The demo map with 100 deer and 100 chickens, each with its own action, spread over the map; or 400 plain units.
struct wildlife_world : bench::exclusive_fixture {
    std::string path;
    std::vector<int16_t> units;
    // Runs parallel to units in the animals' world and stays empty in the other.
    std::vector<int16_t> actions;
    bool loaded = false;

    explicit wildlife_world(bool animals)
    {
        char pattern[] = "/tmp/vesk_bench_world_actions_XXXXXX";
        path = bench::start_demo_unit_map(pattern, &loaded);
        // The commands and map actions are not yet started here, which is why the destructor
        // disposes of them only when loaded is set.
        if (!loaded) return;
        // Both subsystems must be ready before the loop below creates an action for a placed unit.
        initialize_commands();
        initialize_commands_for_new_map();
        initialize_map_actions_for_new_map();
        // All three kinds start as copies of one definition. The deer and chicken then differ in
        // their action tag, so differences in timing come from the behaviours and not from the
        // units.
        monster_definition deer = bench::demo_scenery_unit_kind(), chicken = deer, plain = deer;
        deer.map_action_tag = make_tag("deer");
        chicken.map_action_tag = make_tag("chic");
        const int16_t deer_type = new_definition(&monster_definitions, make_tag("bmde"), &deer);
        const int16_t chicken_type = new_definition(&monster_definitions, make_tag("bmch"), &chicken);
        const int16_t plain_type = new_definition(&monster_definitions, make_tag("bmpl"), &plain);
        loaded = deer_type != NONE && chicken_type != NONE && plain_type != NONE;
        if (!loaded) return;
        // A fixed seed puts the units at the same places in every run, which keeps timings
        // comparable.
        set_random_seed(41);
        // One extent serves both axes, which suits a map at least as high as it is wide.
        const int32_t extent = mesh_globals.mesh_width * WORLD_ONE;
        const int32_t count = animals ? 2 * ANIMALS_PER_KIND : UNITS;
        for (int32_t i = 0; i < count; ++i) {
            world_location3d location = {};
            location.position = {vesk_random() % extent, vesk_random() % extent, 0};
            // Even indices become deer and odd ones chickens. BM_ambient_behaviours picks the
            // procedure by the same parity, so the two must change together.
            const int16_t type = !animals ? plain_type : i % 2 ? chicken_type : deer_type;
            const int16_t slot = bench::place_bare_unit(type, deer.collection_index, location);
            units.push_back(slot);
            // The result is stored even when it is NONE, because leaving it out would shift later
            // entries and break the match between parity and kind.
            if (animals)
                actions.push_back(create_map_action_for_monster(slot, get_monster_definition(type)->map_action_tag));
        }
    }
    ~wildlife_world() override
    {
        if (loaded) {
            dispose_map_actions_from_old_map();
            dispose_commands_from_old_map();
        }
        bench::end_demo_unit_map(path, loaded);
    }
};

struct animals_world : wildlife_world {
    // bench::exclusive is given a type and no arguments, so each value of the constructor's flag
    // needs a type of its own.
    animals_world() : wildlife_world(true) {}
};
struct units_world : wildlife_world {
    units_world() : wildlife_world(false) {}
};

void BM_ambient_behaviours(benchmark::State &state)
{
    animals_world &w = bench::exclusive<animals_world>();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < w.actions.size(); ++i) {
            // A missing action is passed over without disturbing i, so the parity of the following
            // entries still holds.
            if (w.actions[i] == NONE) continue;
            benchmark::DoNotOptimize(i % 2 ? chicken_action_proc(w.actions[i]) : deer_action_proc(w.actions[i]));
        }
        // Makes the compiler treat memory as read and changed here, so the writes of one round
        // can't be dropped or merged with the next.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w.actions.size()));
}
BENCHMARK(BM_ambient_behaviours);

void BM_unit_position_read_baseline(benchmark::State &state)
{
    animals_world &w = bench::exclusive<animals_world>();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int16_t slot : w.units) {
            // Reaches the position through two table lookups, first the unit and then its object,
            // which any behaviour that reads a position this way also pays for.
            const world_point3d &p = get_object_data(get_monster_data(slot)->object_index)->location.position;
            sum += p.x + p.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w.units.size()));
}
BENCHMARK(BM_unit_position_read_baseline);

BENCHMARK_RATIO("BM_ambient_behaviours", "BM_unit_position_read_baseline");

// Every field of the action that leaves the units on the map and in their owners' hands.
std::vector<content_map_action_parameter> lasting_fields()
{
    // The two lambdas shorten the table below to a field and its value; integers are passed as a
    // list of one element.
    auto integer = [](tag field, int32_t value) { return content_long_parameter(field, _parameter_integer, {value}); };
    auto byte_flag = [](tag field, bool on) { return content_byte_flag_parameter(field, on); };
    return {content_long_parameter(make_tag("heig"), _parameter_world_distance, {0, 0}),
        byte_flag(make_tag("user"), false), byte_flag(make_tag("igno"), false), byte_flag(make_tag("dnat"), false),
        byte_flag(make_tag("cnba"), false), byte_flag(make_tag("ngtf"), false), byte_flag(make_tag("hdcf"), false),
        byte_flag(make_tag("unco"), false), content_fixed_parameter(make_tag("hefr"), {32768, 65536}),
        integer(make_tag("ammo"), 20), integer(make_tag("amm+"), 1), integer(make_tag("exp+"), 1),
        integer(make_tag("chr+"), 1), content_fixed_parameter(make_tag("mana"), {65536}),
        content_fixed_parameter(make_tag("lhfr"), {256}), content_fixed_parameter(make_tag("rhfr"), {256}),
        integer(make_tag("nena"), 2), integer(make_tag("expe"), 3), integer(make_tag("lesu"), 1),
        byte_flag(make_tag("tran"), false), byte_flag(make_tag("onii"), true), integer(make_tag("imht"), 0)};
}

void BM_unit_control_every_field(benchmark::State &state)
{
    units_world &w = bench::exclusive<units_world>();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    std::vector<int16_t> identifiers;
    // The action names its units by identifier, so the slots are translated once, outside the
    // timed loop.
    for (int16_t slot : w.units) identifiers.push_back(get_monster_data(slot)->identifier);
    const content_map_action content = content_unit_control_action(identifiers, lasting_fields());
    // The action is made by hand here: a blank record, then its tag, then one parameter for each
    // row of the content description.
    int16_t action = new_map_action(NONE);
    set_map_action_tag(action, content.tag);
    for (const content_map_action_parameter &row : content.parameters) {
        map_action_parameter parameter;
        // A parameter that can't be created is left out and the benchmark goes on with the
        // remaining fields.
        if (!new_map_action_parameter(&parameter, action, row.field_name, row.type)) continue;
        // The size of one element turns the row's bytes into a count: with four-byte elements, a
        // row of 8 bytes holds 2. The size must not be zero for any type listed, since it is the
        // divisor below.
        const int32_t size = get_parameter_size(row.type, 1, false);
        append_to_map_action_parameter(&parameter, int16_t(row.elements.size() / size_t(size)), row.elements.data());
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(unit_control_action_proc(action));
        benchmark::ClobberMemory();
    }
    // The library may call this function several times while it settles on an iteration count, so
    // the action is removed to keep such calls from filling the table.
    delete_map_action(action);
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_unit_control_every_field);

void BM_unit_field_write_baseline(benchmark::State &state)
{
    units_world &w = bench::exclusive<units_world>();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    // The value changes with each round, so no round repeats the last one's writes. As an unsigned
    // byte it wraps from 255 to 0.
    byte experience = 0;
    for (auto _ : state) {
        for (int16_t slot : w.units) get_monster_data(slot)->experience = experience;
        ++experience;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_unit_field_write_baseline);

BENCHMARK_RATIO("BM_unit_control_every_field", "BM_unit_field_write_baseline");

} // namespace
