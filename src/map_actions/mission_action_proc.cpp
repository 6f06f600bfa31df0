// mission_action_proc.cpp: "miss": steps the mission objective shown to the player.

#include "interface/console.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"

namespace vesk {

namespace {

constexpr field_tag _mission_advance_flag = make_tag("adva");

} // namespace

uint32_t mission_action_proc(int16_t action_index)
{
    if (map_action_has_flag(action_index, _mission_advance_flag)) advance_mission(true);
    return _map_action_proc_succeeded_flag;
}

} // namespace vesk
