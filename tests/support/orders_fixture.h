// orders_fixture.h: units of two teams on a flat map with the command queues and formations started, and the
// commands of a player put through the incoming queue and the executor as a game tick runs them.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "game/game.h"
#include "support/units_fixture.h"
#include "units/commands.h"
#include "units/formations.h"
#include "units/monster_commands.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/world.h"

namespace vesk::test {

class orders_fixture : public units_fixture {
protected:
    void SetUp() override
    {
        units_fixture::SetUp();
        if (!formations_are_allocated()) initialize_formations();
        initialize_commands();
        dispose_commands_from_old_map();
        initialize_commands_for_new_map();
    }
    void TearDown() override
    {
        dispose_commands_from_old_map();
        dispose_formations_from_old_map();
        units_fixture::TearDown();
    }

    // Units of kind 0 at the points: team 0's (player 0, local and captain) first, then team 1's (player 1).
    ::testing::AssertionResult start_sides(std::vector<world_point2d> team0, std::vector<world_point2d> team1 = {},
        int32_t version = GAMEPLAY_VERSION_180)
    {
        return start_kind(plain_kind(), std::move(team0), std::move(team1), version);
    }
    // As start_sides, with every unit of the given kind.
    ::testing::AssertionResult start_kind(monster_definition kind, std::vector<world_point2d> team0,
        std::vector<world_point2d> team1, int32_t version = GAMEPLAY_VERSION_180, std::vector<content_tag> extra = {})
    {
        std::vector<marker_data> markers;
        for (const world_point2d &p : team0) markers.push_back(unit_marker(p.x, p.y, 0, 0));
        for (const world_point2d &p : team1) markers.push_back(unit_marker(p.x, p.y, 0, 1));
        auto started = start_units(version, {kind}, {{0, 0}, {0, 1}}, markers, std::move(extra));
        if (!started) return started;
        dispose_formations_from_old_map();
        initialize_formations_for_new_map();
        game_.time_state = _game_time_no_countdown;
        game_.game_time = 0;
        units.clear();
        for (size_t i = 0; i < markers.size(); ++i) {
            int16_t slot = place(int32_t(i));
            if (slot == NONE) return ::testing::AssertionFailure() << "unit " << i << " was not placed";
            units.push_back(slot);
        }
        return ::testing::AssertionSuccess();
    }

    // The command a builder put on the outgoing queue, stamped with the player and the tick, run by the executor.
    static void send_as(int16_t player_index, int32_t time = 0)
    {
        command_header *command = dequeue_outgoing_command();
        ASSERT_NE(command, nullptr);
        command->player_index = int8_t(player_index);
        command->time = time;
        ASSERT_TRUE(queue_incoming_command(command));
        execute_monster_commands(time);
    }
    void move(int16_t player_index, std::vector<int16_t> slots, std::vector<world_point2d> waypoints,
        command_movement_data movement = {})
    {
        handle_movement_command(NONE, &movement, int16_t(slots.size()), slots.data(), int16_t(waypoints.size()),
            waypoints.data());
        send_as(player_index);
    }
    static world_point2d position_of(int16_t slot)
    {
        const world_point3d &p = body_of(slot)->location.position;
        return {p.x, p.y};
    }
    static std::vector<world_point2d> waypoints_of(int16_t slot)
    {
        const monster_data *monster = unit(slot);
        return {monster->waypoints, monster->waypoints + monster->waypoint_count};
    }

    std::vector<int16_t> units;
};

inline constexpr int16_t movement_bit(int16_t bit)
{
    return int16_t(1 << bit);
}

} // namespace vesk::test

namespace vesk {

inline bool operator==(const world_point2d &a, const world_point2d &b)
{
    return a.x == b.x && a.y == b.y;
}
inline std::ostream &operator<<(std::ostream &out, const world_point2d &p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

} // namespace vesk
