// ambient_life.cpp: the behaviours of animals and peasants that live on a map.

#include "map_actions/ambient_life.h"

namespace vesk {

namespace {

struct {
    int16_t monster_indexes[64];
    int32_t count;
} requests;

} // namespace

// Least version: the behaviours come with the ambient life issue, so a unit gets none; the request is recorded for
// the creators' tests.
int16_t create_map_action_for_monster(int16_t monster_index, tag /*behaviour_tag*/)
{
    if (requests.count < 64) requests.monster_indexes[requests.count] = monster_index;
    ++requests.count;
    return NONE;
}

int32_t get_recorded_map_action_requests(const int16_t **monster_indexes)
{
    *monster_indexes = requests.monster_indexes;
    return requests.count;
}

void reset_recorded_map_action_requests()
{
    requests.count = 0;
}

} // namespace vesk
