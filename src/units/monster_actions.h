// monster_actions.h: the action every unit is in, its animation, and the short actions' ticks.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct monster_data;

// Fills the table of action procedures; initialize_monsters calls it once.
void initialize_monster_actions();

// Switches a unit into an action (_monster_action_...) with its permutation: its sequence, rate, tracking and
// the orders the action ends.
void set_monster_action(int16_t monster_index, int16_t action, int16_t permutation);
void set_monster_action_holding_for_attack(int16_t monster_index);
// The moving action with a movement permutation (walking, running or gliding).
void set_monster_movement_animation(int16_t monster_index, int16_t permutation);
// The action that fits a unit's orders and target, when its current one ends or its orders change.
void set_most_appropriate_monster_action(int16_t monster_index);
// Runs the procedure of the unit's action for this tick (nothing for an action outside 1..16).
void update_monster_action(int16_t monster_index);
void make_monster_celebrate(int16_t monster_index);
void make_monster_taunt(int16_t monster_index);
// Gives a unit the lowest identifier no unit carries, counted up from -32768: what named the old one misses it.
void give_monster_new_identifier(int16_t monster_index);
// Gives a unit to a new owner, forgetting its target; with clear_identifier it also takes a fresh identifier.
void change_monster_owner(int16_t monster_index, int16_t new_owner_player_index, boolean clear_identifier);
// Moves a unit to the unit type that fits whether players may now command it.
void monster_player_control_changed(int16_t monster_index);

// The idle action's procedure: its two poses and the transitions between them.
void monster_idle(int16_t monster_index);
// Forgets the unit's target: no target index, no target or command state, the attack aborted; a change of owner
// forgets the last target location too.
void forget_monster_target(monster_data *monster, bool keep_last_target_location);
// The tick's way of forgetting a target: the last target location stays.
void drop_monster_target(monster_data *monster);
// Changes the colours of a unit's object at once, the old ones fading out over them.
void crossfade_monster_color_table_permutation(int16_t monster_index, int16_t new_color_table_permutation,
    int16_t ticks);
// Adds the unit's sight to the visibility picture being built.
void build_monster_visibility(int16_t monster_index);
// Plays a unit's voice for a monster sound type (_monster_sound_...), if its definition has one.
void play_monster_sound(int16_t monster_index, int16_t monster_sound_index);
// A selection's voice: the most numerous kind among the units speaks, in its multiple form when there are at least
// three of it, on each of its units.
void play_monsters_sound(const int16_t *monster_indexes, int32_t count, int16_t monster_sound_index);
// The experience that counts for a unit's attacks: its own, the captain aura's and the cap.
int32_t get_relevant_experience(int16_t monster_index);
// Leaves a fading copy of the unit's object behind, which spawns a group when it ends.
void fade_monster_out(int16_t monster_index, int16_t visible_projectile_group_type, int16_t fade_ticks);

} // namespace vesk
