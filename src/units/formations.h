// formations.h: the shapes units take up when moved together: one destination and one facing per place (slot) for
// a centre point, a facing and a unit count, spaced by the player's formation definition.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "units/formation_definitions.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

enum : int16_t {
    _formation_short_line,
    _formation_long_line,
    _formation_loose_line,
    _formation_staggered_line,
    _formation_box,
    _formation_mob,
    _formation_shallow_encirclement,
    _formation_deep_encirclement,
    _formation_vanguard,
    _formation_circle,
    MAXIMUM_NUMBER_OF_FORMATIONS
};

// String n of this list names formation n.
inline constexpr tag FORMATION_NAMES_STRING_LIST_TAG = make_tag("infn");
// Candidates a mob draws for a unit before it takes the last one whatever its distance.
inline constexpr int MAXIMUM_RABBLE_RETRIES = 12;

void initialize_formations();
// Every player starts each map with the built-in definition; the first tick's broadcasts replace it.
void initialize_formations_for_new_map();
void dispose_formations_from_old_map();

// "" when the names list is missing or has no such string.
const char *get_formation_name(int16_t formation_index);
bool valid_formation_index(int16_t formation_index);
// The formation a new unit takes: 0, the short line.
int16_t get_default_formation_index();
// The next formation identifier: a process-wide 16-bit counter from 0 that wraps from 32767 to 0 and is never
// reset, so identifiers stay distinct across maps.
int16_t get_formation_identifier();

// Copies the definition, clamped, into the player's entry; an index outside the table changes nothing.
void set_formation_definition_for_player(int16_t player_index, const formation_definition *definition);
// What the player's formations are built with: the built-in definition for NONE (the scripts' orders) and for an
// index outside the table.
const formation_definition *get_formation_definition_for_player(int16_t player_index);

// Whether the slots fill from the centre outward: a line whose units fit in one row, or an encirclement.
bool formation_is_line(int16_t player_index, int16_t formation_index, int16_t unit_count);
// Fills destinations and facings, one per slot, slot 0 first; nothing for no units, the centre itself for one. An
// index outside the table builds the short line.
void build_formation(int16_t player_index, int16_t formation_index, const world_point2d *center,
    world_point2d *destinations, angle *facings, angle facing, int16_t unit_count);

// Test seams: compiled in for the tests, not used by the game.
// Whether initialize_formations has run in this process (it may run only once).
bool formations_are_allocated();

} // namespace vesk
