// ambient_life.h: the behaviours of animals and peasants that live on a map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The units' new-map set-up: the pool's size for the gameplay version, all of it free.
void initialize_monster_map_action_memory_pool_for_new_map();
// Called by unit creation for a unit whose definition names a behaviour: the unit's own action (NONE when the
// table is full), with a block of the pool when the tag has one and the pool has room.
int16_t create_map_action_for_monster(int16_t monster_index, tag behaviour_tag);
// Moves the blocks of the units in use to the front of the pool.
void compact_map_action_memory_pool();
int32_t get_map_action_memory_pool_free_space();

// A fresh block filled for its unit.
void initialize_bear_action_data_to_default(int16_t monster_index);
void initialize_chicken_action_data_to_default(int16_t monster_index);
void initialize_deer_action_data_to_default(int16_t monster_index);
void initialize_peasant_action_data_to_default(int16_t monster_index);
void initialize_soaring_action_data_to_default(int16_t monster_index);

// The table's procedures ("bear", "chic", "deer", "peas", "soar"): the behaviour for each subject; always 0.
uint32_t bear_action_proc(int16_t action_index);
uint32_t chicken_action_proc(int16_t action_index);
uint32_t deer_action_proc(int16_t action_index);
uint32_t peasant_action_proc(int16_t action_index);
uint32_t soaring_action_proc(int16_t action_index);

// Test seams:
// The units a map action was asked for since the last reset, in order (the first 64 kept); the number asked.
int32_t get_recorded_map_action_requests(const int16_t **monster_indexes);
void reset_recorded_map_action_requests();

} // namespace vesk
