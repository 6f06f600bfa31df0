// map_actions.cpp: the map-action engine.

#include "map_actions/map_actions.h"

namespace vesk {

// Least version: map actions are not built yet, so there is nothing to set up.
void initialize_map_actions()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_map_actions_for_new_map()
{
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

} // namespace vesk
