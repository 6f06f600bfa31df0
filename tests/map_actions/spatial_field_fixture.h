// spatial_field_fixture.h: soldiers of several kinds and teams placed where a test puts them on a 64 x 64 cell map,
// and the orders the scripts gave them heard as they ran.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "content/map_action_unit_writer.h"
#include "map_actions/attack_ai.h"
#include "map_actions/spatial_groups.h"
#include "support/map_actions_fixture.h"
#include "support/units_fixture.h"
#include "units/commands.h"
#include "units/formations.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"

namespace vesk::test {

// Puts soldiers on a flat running map and records the orders that scripts give them. `kind` is an
// index into the kinds handed to start_field, which turns the soldiers into palette rows and
// markers, starts the map and fills `slots` in the order of the list. make_action then adds
// actions to that map, and an order_listener collects the executed orders for as long as it lives.
// groups() and supergroups() only walk the lists left by the last build_spatial_groups, so the
// build has to come first.
struct soldier_at {
    int16_t kind;
    int16_t team;
    world_distance x, y;
};

// A kind of the class, power and range given.
inline monster_definition soldier_kind(int16_t monster_class, int16_t power = 10, short_world_distance range = 0)
{
    monster_definition definition = make_monster_definition(DEMO_UNIT_COLLECTION_TAG, UNIT_BODY_TAG);
    definition.base_movement_speed = 0;
    definition.monster_class = monster_class;
    definition.combined_power = power;
    definition.longest_range = range;
    return definition;
}

// Each order a script ran at once: the verb, the identifier it ran under, the record's flags, its units and its
// targets (identifiers), and its waypoints.
struct heard_order {
    int8_t verb;
    int16_t internal_identifier;
    int16_t flags;
    std::vector<int16_t> units;
    // Filled for _command_target only, as the waypoints are for _command_movement only. For other
    // verbs both stay empty, the point stays zero and object_index stays NONE.
    std::vector<int16_t> targets;
    std::vector<world_point2d> waypoints;
    world_point3d point;  // an attack on a spot
    int16_t object_index; // a pick-up
};

// The hook is a plain function, so the orders are kept in a static list, which outlives the
// listener until the next one is made. Only one may live at a time: a second would empty the first
// one's list, and the end of either removes the hook for both. Copying is barred for the same
// reason.
struct order_listener {
    static inline std::vector<heard_order> orders;
    static void hear(const decoded_command *order, int16_t identifier)
    {
        heard_order heard = {order->header->verb, identifier, 0, {}, {}, {}, {0, 0, 0}, NONE};
        // Takes the first two bytes of the record whatever the verb; an order without a record
        // keeps flags 0.
        if (order->record) memcpy(&heard.flags, order->record, sizeof(heard.flags));
        if (order->header->verb == _command_attack_location)
            heard.point = static_cast<const command_attack_location_data *>(order->record)->point;
        if (order->header->verb == _command_pick_up)
            heard.object_index = static_cast<const command_pick_up_data *>(order->record)->object_index;
        // Units and targets are copied out, so a heard order does not depend on the decoded
        // command once the hook has returned.
        heard.units.assign(order->monster_identifiers, order->monster_identifiers + order->monster_count);
        if (order->header->verb == _command_target)
            heard.targets.assign(order->target_identifiers, order->target_identifiers + order->target_count);
        if (order->header->verb == _command_movement)
            heard.waypoints.assign(order->waypoints, order->waypoints + order->waypoint_count);
        orders.push_back(std::move(heard));
    }
    order_listener()
    {
        orders.clear();
        set_executed_order_proc(hear);
    }
    ~order_listener() { set_executed_order_proc(nullptr); }
    order_listener(const order_listener &) = delete;
    order_listener &operator=(const order_listener &) = delete;
};

class spatial_field_fixture : public units_fixture {
protected:
    void SetUp() override
    {
        units_fixture::SetUp();
        // Formations may still be allocated from an earlier test, since TearDown disposes only of
        // those of the old map.
        if (!formations_are_allocated()) initialize_formations();
        initialize_commands();
        dispose_commands_from_old_map();
        initialize_commands_for_new_map();
        initialize_map_actions_for_new_map();
    }
    void TearDown() override
    {
        dispose_commands_from_old_map();
        dispose_formations_from_old_map();
        units_fixture::TearDown();
    }

    // The soldiers placed in order (their slots in `slots`); a palette entry per kind and team.
    ::testing::AssertionResult start_field(std::vector<monster_definition> kinds,
        const std::vector<soldier_at> &soldiers, int32_t version = GAMEPLAY_VERSION_180,
        std::vector<content_tag> extra = {})
    {
        // Soldiers of the same kind and team share a palette row. Soldiers of kind and team (0,
        // 0), (0, 0), (0, 1) give two rows, and their markers point to rows 0, 0 and 1.
        std::map<std::pair<int16_t, int16_t>, int16_t> entries;
        std::vector<unit_palette_row> palette;
        std::vector<marker_data> markers;
        for (const soldier_at &soldier : soldiers) {
            auto key = std::pair{soldier.kind, soldier.team};
            if (!entries.count(key)) {
                // Taken before the push, so the size is the index the new row is about to get.
                entries[key] = int16_t(palette.size());
                palette.push_back({soldier.kind, soldier.team});
            }
            markers.push_back(unit_marker(soldier.x, soldier.y, 0, entries[key]));
        }
        auto started = start_units(version, std::move(kinds), palette, markers, std::move(extra), plain_body(),
            flat_map(2, 2));
        if (!started) return started;
        // A test may start several fields in a loop, so formations, map actions, clock and slots
        // of the former field are all reset here and not just in SetUp. Actions have to be made
        // after this call; earlier ones are gone.
        dispose_formations_from_old_map();
        initialize_formations_for_new_map();
        initialize_map_actions_for_new_map();
        game_.time_state = _game_time_no_countdown;
        game_.game_time = 0;
        slots.clear();
        // Placed in marker order, so slots[i] belongs to soldiers[i]. A failure stops at once and
        // leaves `slots` short, which is why callers assert on the result.
        for (size_t i = 0; i < markers.size(); ++i) {
            int16_t slot = place(int32_t(i));
            if (slot == NONE) return ::testing::AssertionFailure() << "soldier " << i << " was not placed";
            slots.push_back(slot);
        }
        return ::testing::AssertionSuccess();
    }

    // The action made in the running map, its slot.
    static int16_t make_action(const content_map_action &action)
    {
        int16_t index = new_map_action(NONE);
        EXPECT_NE(index, NONE);
        if (index == NONE) return NONE;
        set_map_action_tag(index, action.tag);
        // What add_map_action_parameters returns is handed on, not `index`, so callers must use
        // this result as the slot.
        return add_map_action_parameters(index, action.parameters);
    }

    static std::vector<const spatial_group *> groups()
    {
        std::vector<const spatial_group *> list;
        for (const spatial_group *group = first_spatial_group; group; group = group->next_group) list.push_back(group);
        return list;
    }
    static std::vector<const spatial_supergroup *> supergroups()
    {
        std::vector<const spatial_supergroup *> list;
        for (const spatial_supergroup *s = first_spatial_supergroup; s; s = s->next) list.push_back(s);
        return list;
    }
    // The members are unit slots, so they compare directly with `slots`.
    static std::vector<int16_t> members(const spatial_group *group)
    {
        const int16_t *indexes = spatial_group_monster_indexes(group);
        return {indexes, indexes + group->monster_count};
    }
    // Action parameters name units by identifier, while unit() and body_of() take slots; this and
    // the next function turn one into the other.
    static int16_t identifier_of(int16_t slot) { return unit(slot)->identifier; }
    std::vector<int16_t> identifiers(std::vector<int16_t> of_slots) const
    {
        // The list came by value, so overwriting it in place leaves the caller's slots alone.
        for (int16_t &slot : of_slots) slot = identifier_of(slot);
        return of_slots;
    }

    std::vector<int16_t> slots;
};

} // namespace vesk::test
