// attack_ai.h: the attack AI: units sent against the enemy by the script and by the main menu's demo game.
#pragma once

#include <cstdint>

namespace vesk {

void reset_attack_ai();
void update_attack_ai();
// Sends every unit of the team against the enemy (the demo game's rotation).
void attack_with_all_monster_indexes(int16_t team_index);

// Test seam: the team the last call above sent, NONE before any since the last reset of the map's script.
int16_t get_last_attacking_team_index();

} // namespace vesk
