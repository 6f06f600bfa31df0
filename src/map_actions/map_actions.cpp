// map_actions.cpp: the map-action engine.

#include "map_actions/map_actions.h"

#include <cstring>

namespace vesk {

namespace {

// Least version: the action table is not built, so the live actions are a few records that only tests make
// (a map's own actions cannot be imported yet); each keeps its parameter block in the stored layout.
inline constexpr int16_t MAXIMUM_LEAST_MAP_ACTIONS = 32;
inline constexpr int32_t LEAST_MAP_ACTION_PARAMETERS_SIZE = 1200;

struct least_map_action {
    bool live;
    tag action_tag;
    int16_t parameter_count;
    int32_t parameters_size;
    alignas(4) byte parameters[LEAST_MAP_ACTION_PARAMETERS_SIZE];
};

struct map_actions_globals_data {
    int8_t results[MAXIMUM_MAP_ACTIONS_PER_MAP];
    least_map_action actions[MAXIMUM_LEAST_MAP_ACTIONS];
    int16_t action_count;
};

map_actions_globals_data map_actions_globals;

least_map_action *live_action(int16_t action_index)
{
    if (action_index < 0 || action_index >= map_actions_globals.action_count) return nullptr;
    least_map_action *action = &map_actions_globals.actions[action_index];
    return action->live ? action : nullptr;
}

// The bytes of one element of each type this table knows; 0 for the others.
int32_t parameter_element_size(int16_t type)
{
    static constexpr int32_t sizes[] = {1, 1, 2, 2, 2, 4, 4, 4, 4};
    return type >= 0 && type < int16_t(sizeof(sizes) / sizeof(sizes[0])) ? sizes[type] : 0;
}

int32_t parameter_extent(const map_action_parameter_header *header)
{
    int32_t bytes = header->count * parameter_element_size(header->type);
    return int32_t(sizeof(map_action_parameter_header))
        + (bytes + PARAMETER_ALIGNMENT - 1) / PARAMETER_ALIGNMENT * PARAMETER_ALIGNMENT;
}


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

int16_t new_map_action(int16_t parent_action_index)
{
    int16_t index = 0;
    while (index < MAXIMUM_LEAST_MAP_ACTIONS && map_actions_globals.actions[index].live) ++index;
    if (index == MAXIMUM_LEAST_MAP_ACTIONS) return NONE;
    least_map_action *action = &map_actions_globals.actions[index];
    const least_map_action *parent = live_action(parent_action_index);
    if (parent) {
        *action = *parent;
    } else {
        memset(action, 0, sizeof(*action));
        action->action_tag = tag(NONE);
    }
    action->live = true;
    if (index >= map_actions_globals.action_count) map_actions_globals.action_count = int16_t(index + 1);
    return index;
}

void delete_map_action(int16_t action_index)
{
    least_map_action *action = live_action(action_index);
    if (!action) return;
    action->live = false;
    while (
        map_actions_globals.action_count > 0 && !map_actions_globals.actions[map_actions_globals.action_count - 1].live)
        --map_actions_globals.action_count;
}

int16_t get_map_action_count()
{
    return map_actions_globals.action_count;
}

tag get_map_action_tag(int16_t action_index)
{
    const least_map_action *action = live_action(action_index);
    return action ? action->action_tag : tag(NONE);
}

void set_map_action_tag(int16_t action_index, tag action_tag)
{
    if (least_map_action *action = live_action(action_index)) action->action_tag = action_tag;
}

int16_t get_map_action_parameter_count(int16_t action_index)
{
    const least_map_action *action = live_action(action_index);
    return action ? action->parameter_count : int16_t(0);
}

const map_action_parameter_header *get_map_action_parameter_header(int16_t action_index, int16_t parameter_index)
{
    const least_map_action *action = live_action(action_index);
    if (!action || parameter_index < 0 || parameter_index >= action->parameter_count) return nullptr;
    int32_t offset = 0;
    for (int16_t i = 0; i < parameter_index; ++i) {
        offset += parameter_extent(reinterpret_cast<const map_action_parameter_header *>(action->parameters + offset));
    }
    return reinterpret_cast<const map_action_parameter_header *>(action->parameters + offset);
}

bool set_unique_map_action_parameter(int16_t action_index, tag field_name, int16_t type, int16_t count,
    const void *data)
{
    least_map_action *action = live_action(action_index);
    int32_t element_size = parameter_element_size(type);
    if (!action || element_size == 0 || count < 0) return false;
    // The others are kept in order, then the new one goes last.
    byte kept[LEAST_MAP_ACTION_PARAMETERS_SIZE];
    int32_t kept_size = 0, offset = 0;
    int16_t kept_count = 0;
    for (int16_t i = 0; i < action->parameter_count; ++i) {
        const auto *header = reinterpret_cast<const map_action_parameter_header *>(action->parameters + offset);
        int32_t extent = parameter_extent(header);
        if (header->field_name != field_name || header->type != type) {
            memcpy(kept + kept_size, header, size_t(extent));
            kept_size += extent;
            ++kept_count;
        }
        offset += extent;
    }
    map_action_parameter_header header = {type, count, field_name};
    int32_t extent = parameter_extent(&header);
    if (kept_size + extent > LEAST_MAP_ACTION_PARAMETERS_SIZE) return false;
    memset(kept + kept_size, 0, size_t(extent));
    memcpy(kept + kept_size, &header, sizeof(header));
    if (data) memcpy(kept + kept_size + sizeof(header), data, size_t(count) * size_t(element_size));
    memcpy(action->parameters, kept, size_t(kept_size + extent));
    action->parameters_size = kept_size + extent;
    action->parameter_count = int16_t(kept_count + 1);
    return true;
}

int8_t get_map_action_result(int16_t action_index)
{
    if (action_index < 0 || action_index >= MAXIMUM_MAP_ACTIONS_PER_MAP) return _map_action_result_none;
    return map_actions_globals.results[action_index];
}

} // namespace vesk
