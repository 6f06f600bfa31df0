// map_actions.cpp: the map-action engine.

#include "map_actions/map_actions.h"

#include <cstring>

namespace vesk {

namespace {

inline constexpr int16_t MAXIMUM_MAP_ACTIONS_PER_MAP = 1024;

struct map_actions_globals_data {
    int8_t results[MAXIMUM_MAP_ACTIONS_PER_MAP];
};

map_actions_globals_data map_actions_globals;

void record_map_action_result(int16_t action_index, int8_t result)
{
    if (action_index >= 0 && action_index < MAXIMUM_MAP_ACTIONS_PER_MAP)
        map_actions_globals.results[action_index] = result;
}

} // namespace


// Least version: map actions are not built yet, so there is nothing to set up.
void initialize_map_actions()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_map_actions_for_new_map()
{
    memset(&map_actions_globals, 0, sizeof(map_actions_globals));
}

void dispose_map_actions_from_old_map()
{
}

void update_map_actions()
{
}

void initialize_sniffing_for_new_map()
{
}

void dispose_sniffing_from_old_map()
{
}

// Least version: true, since with no tutorial watching every command may go on.
bool handle_command_sniffing(command_header * /*command*/)
{
    return true;
}

// Least version: the action records are not built yet, so only a map without actions can be imported.
bool import_map_actions(int32_t count, int32_t buffer_size, const byte * /*data*/, int32_t available,
    boolean /*byte_swap*/)
{
    return count == 0 && buffer_size >= 0 && buffer_size <= available;
}

// Least version: with no actions imported there is no tag parameter to resolve.
void preload_map_action_tags()
{
}

// Least version: no map action runs yet, so no tutorial input test is waiting for an action.
void handle_action_sniffing(action_data *)
{
}

// Least version: no map action runs yet, so none moves the camera.
void handle_observer_movement_actions()
{
}

// Least version: no map action runs yet, so there is nothing to debug.
void set_map_action_debug_status(int16_t)
{
}


// Least version: with no action table yet, an identifier names the slot of the same number.
int16_t action_identifier_to_action_index(int32_t action_identifier)
{
    if (action_identifier < 0 || action_identifier >= MAXIMUM_MAP_ACTIONS_PER_MAP) return NONE;
    return int16_t(action_identifier);
}

// Least version: the outcome is recorded for the action table that will read it.
void set_map_action_success(int16_t action_index)
{
    record_map_action_result(action_index, _map_action_result_success);
}

// Least version: the outcome is recorded for the action table that will read it.
void set_map_action_error(int16_t action_index)
{
    record_map_action_result(action_index, _map_action_result_error);
}

int8_t get_map_action_result(int16_t action_index)
{
    if (action_index < 0 || action_index >= MAXIMUM_MAP_ACTIONS_PER_MAP) return _map_action_result_none;
    return map_actions_globals.results[action_index];
}

} // namespace vesk
