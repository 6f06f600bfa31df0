// small_band_fixture.h: the soldiers' field for the small bands' procedures: rows by name, watcher actions that
// count how often a list activated them, draws counted, and units moved or killed where a test puts them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "content/map_action_small_band_writer.h"
#include "content/map_action_unit_writer.h"
#include "map_actions/small_band_action_procs.h"
#include "spatial_field_fixture.h"
#include "units/monster_creation.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk::test {

inline constexpr field_tag name_of(const char *name)
{
    return field_tag(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16
        | uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3])));
}
inline content_map_action_parameter integer_row(const char *name, std::initializer_list<int32_t> values)
{
    return content_long_parameter(name_of(name), _parameter_integer, values);
}
inline content_map_action_parameter distance_row(const char *name, int32_t value)
{
    return content_long_parameter(name_of(name), _parameter_world_distance, {value});
}
inline content_map_action_parameter flag_row(const char *name)
{
    return content_flag_parameter(name_of(name));
}
inline content_map_action_parameter points_row(const char *name, const std::vector<world_point2d> &points)
{
    return content_points_parameter(name_of(name), points);
}

// Every draw of vesk_random while one lives.
struct draw_counter {
    static inline int32_t draws = 0;
    static void count() { ++draws; }
    draw_counter()
    {
        draws = 0;
        set_vesk_random_draw_hook(count);
    }
    ~draw_counter() { set_vesk_random_draw_hook(nullptr); }
    draw_counter(const draw_counter &) = delete;
    draw_counter &operator=(const draw_counter &) = delete;
};

class small_band_fixture : public spatial_field_fixture {
protected:
    void SetUp() override
    {
        spatial_field_fixture::SetUp();
        saved_seed = get_random_seed();
    }
    void TearDown() override
    {
        set_random_seed(saved_seed);
        spatial_field_fixture::TearDown();
    }

    // An action without a procedure that a list may activate; watched() tells whether it was, and clears it.
    static int16_t watcher()
    {
        int16_t index = new_map_action(NONE);
        EXPECT_NE(index, NONE);
        return index;
    }
    static bool watched(int16_t watcher_index)
    {
        map_action *action = get_map_action(watcher_index);
        const bool active = action && (action->flags & _map_action_is_active_flag);
        if (active) deactivate_map_action(watcher_index);
        return active;
    }
    static content_map_action_parameter list_row(const char *name, std::initializer_list<int16_t> actions)
    {
        std::vector<int16_t> identifiers;
        for (int16_t index : actions) identifiers.push_back(get_map_action_identifier(index));
        return content_short_list_parameter(name_of(name), _parameter_action_identifier, identifiers);
    }

    // The unit's body moved to the point, its cell list kept right.
    static void move_to(int16_t slot, world_distance x, world_distance y)
    {
        object_data *body = body_of(slot);
        disconnect_object_from_mesh(unit(slot)->object_index);
        body->location.position.x = x;
        body->location.position.y = y;
        reconnect_object_to_mesh(unit(slot)->object_index);
    }
    static world_point2d where(int16_t slot)
    {
        const object_data *body = body_of(slot);
        return {body->location.position.x, body->location.position.y};
    }
    static void kill(int16_t slot) { delete_monster(slot, false); }

    // The script pass's spatial groups and attack posts as one pass starts them.
    static void start_pass()
    {
        build_spatial_groups();
        reset_attack_ai();
    }

    uint32_t saved_seed = 0;
};

} // namespace vesk::test
