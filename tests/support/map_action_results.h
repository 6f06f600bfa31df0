// map_action_results.h: what the world reported for an action, read from the engine: success is the action's
// succeeded flag, an error the activation of a watcher its "acer" list names.
#pragma once

#include <gtest/gtest.h>

#include "map_actions/map_actions.h"

namespace vesk::test {

enum : int8_t { _map_action_result_none, _map_action_result_success, _map_action_result_error };

inline int16_t &map_action_error_watcher(int16_t action_index)
{
    static int16_t watchers[MAXIMUM_MAP_ACTIONS_PER_MAP];
    return watchers[action_index];
}

// Gives the action a watcher of its own, a new action of the running map.
inline void watch_map_action_results(int16_t action_index)
{
    int16_t watcher = new_map_action(NONE);
    ASSERT_NE(watcher, NONE);
    int16_t identifier = get_map_action_identifier(watcher);
    map_action_parameter parameter;
    ASSERT_TRUE(new_map_action_parameter(&parameter, action_index, make_tag("acer"), _parameter_action_identifier));
    ASSERT_TRUE(set_map_action_parameter(&parameter, 1, &identifier));
    map_action_error_watcher(action_index) = watcher;
}

// A success after an error reads as the success, as the world's last word.
inline int8_t get_map_action_result(int16_t action_index)
{
    const map_action *action = get_map_action(action_index);
    if (action && (action->flags & _map_action_succeeded_flag)) return _map_action_result_success;
    const map_action *watcher = get_map_action(map_action_error_watcher(action_index));
    if (watcher && (watcher->flags & _map_action_is_active_flag)) return _map_action_result_error;
    return _map_action_result_none;
}

} // namespace vesk::test
