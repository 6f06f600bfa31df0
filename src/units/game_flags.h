// game_flags.h: capture flags of team games.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

struct marker_data;

void initialize_flags();

void initialize_flags_for_new_map();
void dispose_flags_from_old_map();

// Makes the object a scenery marker placed into a team-game flag; false when the flag has no place in the game.
bool new_flag(marker_data *marker, int32_t flag_number);

struct damage_definition;
struct damage_data;
// Damage reaching a flag's object: a token becomes a dormant projectile again and is thrown; a banner stands.
void accelerate_flag(const damage_definition *definition, damage_data *data, int16_t flag_index);
// A unit walking into a flag's object: a token is kicked at that speed (true), a banner stands (false).
bool monster_bumped_flag(int16_t monster_index, int16_t flag_object_index, short_world_distance velocity);

} // namespace vesk
