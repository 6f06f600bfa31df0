// monster_creation.h: units placed from markers and promoted projectiles, their deaths and respawns.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;
struct damage_definition;
struct damage_data;

// Resolves the unit module's own effect groups (healing, paralysis, stoning, teleport...) for the map.
void initialize_internal_projectile_groups_for_new_map();
enum : int16_t {
    _internal_projectile_group_healing_start,
    _internal_projectile_group_healing_effect,
    _internal_projectile_group_paralysis_start,
    _internal_projectile_group_paralysis_effect,
    _internal_projectile_group_paralysis_done,
    _internal_projectile_group_stoning_start,
    _internal_projectile_group_stoning_effect,
    _internal_projectile_group_stone_impact_effect,
    _internal_projectile_group_stone_detonation_effect,
    _internal_projectile_group_teleport_in,
    _internal_projectile_group_teleport_out,
    _internal_projectile_group_tain_in,
    _internal_projectile_group_tain_out,
    _internal_projectile_group_hold_effect,
    NUMBER_OF_INTERNAL_PROJECTILE_GROUPS
};
struct internal_projectile_group_data {
    file_tag tag;
    int32_t type; // resolved for each map; NONE when the map does not load it
};
// The group type of an internal group for the map in play, NONE for none.
int16_t get_internal_projectile_group_type(int16_t group);
// Resolves a monster palette entry when the map's palette loads: ambient life is player 0's and uses the shared
// unit definition; a team's entry makes each of its players' copies and belongs to the captain.
void new_monster_palette_entry(marker_palette_entry *entry);
// The marker table's constructor for monster markers: the marker's unit placed, its slot, or NONE.
int16_t new_monster(marker_data *marker);
// Places a unit of a unit tag for a player (a promoted projectile); its slot, or NONE.
int16_t new_monster_at_location(tag unit_tag, const world_location3d *location, int16_t owner_player_index,
    uint32_t new_monster_flags, uint32_t new_monster_extra_flags);
// Ends a unit: death effects and drops, the died procedures, its slot freed and its marker's respawn. The damage
// may be null for a disintegration.
void kill_monster(int16_t monster_index, const damage_definition *definition, const damage_data *data,
    int16_t death_type);
// Removes a unit without death effects or drops.
void delete_monster(int16_t monster_index, boolean show_censored_death);
// Disintegrates a beaten team's units placed from markers (not ambient life), never to respawn.
void eliminate_units_of_losing_team(int16_t team_index);
// The unit module's own died procedure.
void monster_died(int16_t monster_index, uint16_t monster_died_flags);

} // namespace vesk
