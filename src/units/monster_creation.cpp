// monster_creation.cpp: units placed from markers and promoted projectiles, their deaths and respawns.

#include "units/monster_creation.h"

#include "foundation/tag_groups.h"
#include "game/game.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "world/markers.h"

namespace vesk {

namespace {

internal_projectile_group_data internal_projectile_groups[NUMBER_OF_INTERNAL_PROJECTILE_GROUPS] = {
    {make_tag("inhs"), NONE},
    {make_tag("inhe"), NONE},
    {make_tag("inps"), NONE},
    {make_tag("inpe"), NONE},
    {make_tag("inpd"), NONE},
    {make_tag("inss"), NONE},
    {make_tag("inse"), NONE},
    {make_tag("insi"), NONE},
    {make_tag("insd"), NONE},
    {make_tag("inti"), NONE},
    {make_tag("into"), NONE},
    {make_tag("inte"), NONE},
    {make_tag("inte"), NONE}, // tain out shares tain in's group
    {make_tag("in01"), NONE},
};

} // namespace

// A group that is not loaded stays NONE, and is then simply not started where it would be used.
void initialize_internal_projectile_groups_for_new_map()
{
    definition_globals *groups = find_definition_globals(PROJECTILE_GROUP_GROUP_TAG);
    for (internal_projectile_group_data &group : internal_projectile_groups) {
        group.type = NONE;
        if (group.tag == tag(NONE) || !groups || groups->count == NONE) continue;
        group.type = try_definition_tag_to_index(groups, group.tag, false, false);
    }
}

int16_t get_internal_projectile_group_type(int16_t group)
{
    if (group < 0 || group >= NUMBER_OF_INTERNAL_PROJECTILE_GROUPS) return NONE;
    return int16_t(internal_projectile_groups[group].type);
}

void new_monster_palette_entry(marker_palette_entry *entry)
{
    if (unit_definitions.count == NONE) return;
    // 1. Ambient life belongs to player 0 and uses the shared definition, marked as player 0's.
    if (entry->flags & (1u << _marker_palette_ambient_life_bit)) {
        int16_t unit_type = try_definition_tag_to_index(&unit_definitions, entry->tag, false, false);
        entry->tag_index = unit_type;
        if (unit_definition *definition = get_unit_definition(unit_type)) definition->player_index = 0;
        entry->player_index = 0;
        const player_data *player = try_and_get_player_data(0);
        entry->team_index = player ? player->team_index : int16_t(NONE);
        return;
    }
    // 2.
    if (entry->team_index == NONE) return;
    // 3. Every player of the team gets its copy; the entry is the captain's.
    const team_data *team = try_and_get_team_data(entry->team_index);
    for (int16_t player_index = 0; player_data_globals.count != NONE && player_index < player_data_globals.count;
         ++player_index) {
        const player_data *player = try_and_get_player_data(player_index);
        if (!player || player->team_index != entry->team_index) continue;
        int16_t copy = customize_unit_definition_for_player(entry->tag, player_index);
        if (!team || team->captain_player_index != player_index) continue;
        entry->player_index = player_index;
        bool shared = (entry->flags & (1u << _marker_palette_uncontrollable_bit))
            && game_.scoring == _game_scoring_custom;
        entry->tag_index = shared ? try_definition_tag_to_index(&unit_definitions, entry->tag, false, false) : copy;
    }
}

// Least version: creation from markers is not built yet, so a marker places no unit.
int16_t new_monster(marker_data * /*marker*/)
{
    return NONE;
}

int16_t new_monster_at_location(tag, const world_location3d *, int16_t, uint32_t, uint32_t)
{
    return NONE;
}

void kill_monster(int16_t, const damage_definition *, const damage_data *, int16_t)
{
}

void delete_monster(int16_t, boolean)
{
}

void eliminate_units_of_losing_team(int16_t)
{
}

// Least version: no unit takes a target, an aggressor or a deferred target yet (the per-tick update is not built),
// so no other unit holds the slot and there is nothing to clear.
void monster_died(int16_t /*monster_index*/, uint16_t /*monster_died_flags*/)
{
}

} // namespace vesk
