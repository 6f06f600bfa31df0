// attack_ai.cpp: the attack AI: units sent against the enemy by the script and by the main menu's demo game.

#include "map_actions/attack_ai.h"

#include "foundation/cseries.h"

namespace vesk {

namespace {

struct {
    int16_t last_attacking_team_index = NONE;
} attack_ai_globals;

} // namespace

// Least version: no attack is planned yet, so there is no plan to clear.
void reset_attack_ai()
{
}

// Least version: no attack is planned yet, so there are no orders to give.
void update_attack_ai()
{
}

// Least version: units take no attack orders yet; the team is only noted, so the demo rotation can be followed.
void attack_with_all_monster_indexes(int16_t team_index)
{
    attack_ai_globals.last_attacking_team_index = team_index;
}

int16_t get_last_attacking_team_index()
{
    return attack_ai_globals.last_attacking_team_index;
}

} // namespace vesk
