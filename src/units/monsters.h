// monsters.h: units and their per-tick behaviour.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_monsters();

void initialize_monsters_for_new_map();
void dispose_monsters_from_old_map();
void initialize_explosions_for_new_map();
void dispose_explosions_from_old_map();
void update_monsters();
void update_monsters_13();
void update_explosions();
inline constexpr int32_t MAXIMUM_MONSTER_INITIALIZERS = 400;
inline constexpr int32_t MONSTER_INITIALIZER_SIZE = 40; // one stored veteran
void reset_monster_initializers();
// The size in bytes of the veterans (count x 40) and, given a buffer, the stored big-endian records.
void export_monster_initializers(void *buffer, int32_t *size);
// Stored records: size a whole number of 40-byte records, at most 400; false (Data Corrupted) otherwise.
bool import_monster_initializers(const void *buffer, int32_t size);
void backup_monster_initializers();
void restore_monster_initializers_from_backup();
void build_monster_initializers();
void build_initial_monster_visibility();
void preload_monster_sequences();
void initialize_monster_placements_for_new_map();
void initialize_internal_projectile_groups_for_new_map();
void unmark_monsters_being_traded();
void encode_postgame_report();
void finalize_winning_team();
void build_zorvex_net_game_standings(int16_t reason);

void new_monster_palette_entry(marker_palette_entry *entry);
int16_t new_monster(marker_data *marker);
// Recomputes the units standing near a cell whose terrain changed.
void update_monster_impassability_for_cell(int16_t x, int16_t y);
// The cells passed to update_monster_impassability_for_cell, in order, since the last reset (for tests).
int32_t get_recorded_impassability_cells(int32_t *cells, int32_t maximum);
void reset_recorded_impassability_cells();

} // namespace vesk
