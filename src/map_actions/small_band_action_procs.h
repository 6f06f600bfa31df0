// small_band_action_procs.h: the procedures that drive small bands of the computer's units (leaders and followers,
// strollers, rout, surround, look, shaman, harass, the invisible-unit search, assassins and suicide units), and the
// few steps they share: their live units, their orders run at once, their action lists and their stored records.
#pragma once

#include <cstdint>
#include <cstring>

#include "map_actions/map_actions.h"
#include "units/monster_commands.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"
#include "world/world.h"

namespace vesk {

uint32_t lead_action_proc(int16_t action_index);
uint32_t follow_action_proc(int16_t action_index);
uint32_t wander_action_proc(int16_t action_index);
uint32_t meander_action_proc(int16_t action_index);
uint32_t rout_action_proc(int16_t action_index);
uint32_t surround_action_proc(int16_t action_index);
uint32_t look_action_proc(int16_t action_index);
uint32_t shaman_action_proc(int16_t action_index);
uint32_t harass_action_proc(int16_t action_index);
uint32_t invisible_action_proc(int16_t action_index);
uint32_t assassin_action_proc(int16_t action_index);
uint32_t suicide_action_proc(int16_t action_index);

// The run-time record the bands keep as characters (host order, no pointers).
inline constexpr field_tag BAND_GLOBALS_FIELD_NAME = make_tag("#glo");
inline constexpr field_tag SURROUND_GLOBALS_FIELD_NAME = make_tag("#cst");
inline constexpr field_tag BAND_SUBJECT_FIELD_NAME = make_tag("subj");
inline constexpr field_tag BAND_CASUALTY_FIELD_NAME = make_tag("casu");
inline constexpr int32_t MAXIMUM_ACTION_IDENTIFIERS_PER_LIST = 5;

namespace band {

// The listed units that are alive, as slots, at most maximum identifiers read (the caller's array holds them).
inline int32_t live_units(int16_t action_index, field_tag field_name, int32_t maximum, int16_t *monster_indexes)
{
    int16_t identifiers[MAXIMUM_MONSTERS_PER_MAP];
    if (maximum > MAXIMUM_MONSTERS_PER_MAP) maximum = MAXIMUM_MONSTERS_PER_MAP;
    const int32_t count = get_combined_map_action_parameter(action_index, field_name, _parameter_monster_identifier,
        identifiers, maximum);
    if (count <= 0) return 0;
    return monster_identifiers_to_monster_indexes(identifiers, monster_indexes, count);
}

// Activates each live action of the list, at most five read, links followed.
inline void activate_list(int16_t action_index, field_tag field_name)
{
    int16_t identifiers[MAXIMUM_ACTION_IDENTIFIERS_PER_LIST];
    const int32_t count = get_combined_map_action_parameter(action_index, field_name, _parameter_action_identifier,
        identifiers, MAXIMUM_ACTION_IDENTIFIERS_PER_LIST);
    for (int32_t i = 0; i < count; ++i) activate_map_action(action_identifier_to_action_index(identifiers[i]));
}

inline bool read_integer(int16_t action_index, field_tag field_name, int32_t *value)
{
    return get_indexed_long_integer_parameter(action_index, field_name, _parameter_integer, value, 0);
}
inline bool read_distance(int16_t action_index, field_tag field_name, int32_t *value)
{
    return get_indexed_long_integer_parameter(action_index, field_name, _parameter_world_distance, value, 0);
}

// The internal identifier of orders that report to no action.
inline constexpr int16_t SCRIPT_ORDER = -2;

// A movement order of one unit to one point, run at once under the identifier given.
inline void move_unit(int16_t internal_identifier, int16_t monster_index, world_point2d point, int16_t flags = 0,
    angle final_facing = 0)
{
    const command_movement_data command = {flags, 0, final_facing, 0};
    handle_movement_command(internal_identifier, &command, 1, &monster_index, 1, &point);
}
inline constexpr int16_t FINAL_FACING = int16_t(1 << _command_movement_final_facing_bit);

inline void general_order(int16_t internal_identifier, int16_t type, int16_t count, const int16_t *monster_indexes)
{
    const command_general_data command = {0, type};
    handle_general_command(internal_identifier, &command, count, monster_indexes);
}

// The point at radius along the angle from the centre (the trigonometric tables, shifted back by 14).
inline world_point2d point_along(world_point2d center, int32_t radius, int32_t theta)
{
    return {center.x + int32_t((int64_t(radius) * table_cosine(theta & 0xFFFF)) >> TRIG_SHIFT),
        center.y + int32_t((int64_t(radius) * table_sine(theta & 0xFFFF)) >> TRIG_SHIFT)};
}

inline const object_data *unit_object(int16_t monster_index)
{
    const monster_data *monster = try_and_get_monster_data(monster_index);
    return monster ? try_and_get_object_data(monster->object_index) : nullptr;
}
inline world_point2d unit_position(int16_t monster_index)
{
    const object_data *object = unit_object(monster_index);
    return object ? world_point2d{object->location.position.x, object->location.position.y} : world_point2d{0, 0};
}
inline int16_t unit_team(int16_t monster_index)
{
    const monster_data *monster = try_and_get_monster_data(monster_index);
    return monster ? int16_t(monster->owner_team_index) : int16_t(NONE);
}
// The unit still holds its slot under the identifier it had.
inline bool unit_still_there(int16_t monster_index, int16_t monster_identifier)
{
    return monster_index >= 0
        && get_datum_by_identifier(&monster_data_globals, monster_index, monster_identifier) != nullptr;
}

// The action's stored record, false when missing or not of the record's size.
template <typename record> bool load_record(int16_t action_index, field_tag field_name, record *globals)
{
    return get_map_action_structure(action_index, field_name, int32_t(sizeof(record)), globals);
}
template <typename record> void store_record(int16_t action_index, field_tag field_name, const record *globals)
{
    set_unique_map_action_parameter(action_index, field_name, _parameter_character, int16_t(sizeof(record)), globals);
}

// Each object of the cells [x0, x1] x [y0, y1] (clipped to the mesh), rows from the south, visit(object) in
// each cell's list order; the walk of one cell is bounded by the object table.
template <typename visitor> void for_each_cell_object(int32_t x0, int32_t y0, int32_t x1, int32_t y1, visitor visit)
{
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= mesh_globals.mesh_width) x1 = mesh_globals.mesh_width - 1;
    if (y1 >= mesh_globals.mesh_height) y1 = mesh_globals.mesh_height - 1;
    if (!mesh_globals.mesh_cells) return;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            int16_t index = mesh_globals.mesh_cells[y * mesh_globals.mesh_width + x].first_object_index;
            for (int32_t guard = 0; index != NONE && guard < MAXIMUM_OBJECTS_PER_MAP; ++guard) {
                const object_data *object = try_and_get_object_data(index);
                if (!object) break;
                visit(object);
                index = object->next_object_index;
            }
        }
    }
}

// A schedule's next time: the lower bound plus a share of the delta (one draw only when the delta is positive).
inline int32_t scheduled_time(int32_t now, int32_t lower_bound, int32_t delta)
{
    return now + lower_bound + vesk_random_share(delta);
}

} // namespace band

} // namespace vesk
