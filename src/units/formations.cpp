// formations.cpp: the ten formation builders, the players' formation definitions and the formation identifiers.
//
// Every builder is simulation: each machine, and each replay, must place the same slots to the world unit. So the
// arithmetic is the stored one, step for step: table values times distances summed in 32 bits (wrapping, as
// unsigned, so that a hostile definition cannot reach undefined behaviour) and shifted right by 14; the
// encirclements in 64 bits above 1300 and, like the circle's radius, in the x87's extended precision at 1300 and
// below. No builder draws the synchronised generator.

#include "units/formations.h"

#include <algorithm>
#include <limits>

#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "units/players.h"
#include "units/units_private.h"

namespace vesk {

// The old rules divided in the x87's 80-bit format; a long double of any other width would place other slots.
static_assert(std::numeric_limits<long double>::digits == 64, "formations need an extended long double");

namespace {

// 2 pi as the single-precision constant the builders were written with, widened exactly.
constexpr long double SINGLE_PRECISION_TWO_PI = 6.2831855f;
// The same constant converted to an integer, as the 64-bit encirclements use it.
constexpr int64_t INTEGER_TWO_PI = 6;

using formation_builder = void (*)(const formation_definition *definition, const world_point2d *center,
    world_point2d *destinations, angle *facings, angle facing, int16_t unit_count);

struct formation_type {
    formation_builder build;
};

struct formation_globals_data {
    boolean initialized;
    formation_definition definitions[MAXIMUM_PLAYERS_PER_MAP];
    int16_t formation_names_string_list_index;
};

formation_globals_data formation_globals_record;
formation_globals_data *formation_globals = nullptr;

// Process-wide and never reset (see get_formation_identifier).
int16_t formation_identifier_counter = NONE;

// The point `forward` along the facing and `lateral` to its left (the facing turned a quarter anticlockwise).
world_point2d offset_point(const world_point2d *center, angle facing, int32_t forward, int32_t lateral)
{
    int32_t cosine = table_cosine(facing), sine = table_sine(facing);
    int32_t dx = sub32(mul32(forward, cosine), mul32(lateral, sine)) >> TRIG_SHIFT;
    int32_t dy = add32(mul32(forward, sine), mul32(lateral, cosine)) >> TRIG_SHIFT;
    return {add32(center->x, dx), add32(center->y, dy)};
}

// Rows of at most row_maximum units, each centred on the facing's axis, row r lying r separations behind.
void build_line(int32_t row_maximum, int32_t separation, const world_point2d *center, world_point2d *destinations,
    angle *facings, angle facing, int16_t unit_count)
{
    int32_t slot = 0;
    for (int32_t row = 0, remaining = unit_count; remaining > 0; ++row, remaining -= row_maximum) {
        int32_t count = std::min(remaining, row_maximum);
        int32_t lateral = ((1 - count) * separation) / 2;
        for (int32_t i = 0; i < count; ++i, lateral += separation, ++slot) {
            destinations[slot] = offset_point(center, facing, -row * separation, lateral);
            facings[slot] = facing;
        }
    }
}

void build_short_line(const formation_definition *definition, const world_point2d *center, world_point2d *destinations,
    angle *facings, angle facing, int16_t unit_count)
{
    build_line(definition->maximum_units_per_short_line_row, definition->short_line_unit_separation, center,
        destinations, facings, facing, unit_count);
}

void build_long_line(const formation_definition *definition, const world_point2d *center, world_point2d *destinations,
    angle *facings, angle facing, int16_t unit_count)
{
    build_line(definition->maximum_units_per_long_line_row, definition->long_line_unit_separation, center, destinations,
        facings, facing, unit_count);
}

void build_loose_line(const formation_definition *definition, const world_point2d *center, world_point2d *destinations,
    angle *facings, angle facing, int16_t unit_count)
{
    build_line(definition->maximum_units_per_loose_line_row, definition->loose_line_unit_separation, center,
        destinations, facings, facing, unit_count);
}

// Odd rows hold one unit more and sit in the gaps of the even rows.
void build_staggered_line(const formation_definition *definition, const world_point2d *center,
    world_point2d *destinations, angle *facings, angle facing, int16_t unit_count)
{
    int32_t row_maximum = definition->maximum_units_per_staggered_line_row;
    int32_t separation = definition->staggered_line_unit_separation;
    int32_t half = separation / 2;
    bool first_game_rules = game_.option_flags & _game_option_uses_krv_flag;
    int32_t slot = 0;
    for (int32_t row = 0, remaining = unit_count; remaining > 0; ++row) {
        bool odd = row & 1;
        int32_t capacity = odd ? row_maximum + 1 : row_maximum;
        int32_t count = std::min(remaining, capacity);
        int32_t lateral = (1 - count) * half;
        if (odd && !(count & 1) && !(count == 2 && first_game_rules)) lateral -= half;
        for (int32_t i = 0; i < count; ++i, lateral += separation, ++slot) {
            destinations[slot] = offset_point(center, facing, -row * separation, lateral);
            facings[slot] = facing;
        }
        remaining -= capacity;
    }
}

void build_box(const formation_definition *definition, const world_point2d *center, world_point2d *destinations,
    angle *facings, angle facing, int16_t unit_count)
{
    int32_t side = int32_t(isqrt(uint32_t(unit_count)));
    if (side * side < unit_count) side += 1;
    build_line(side, definition->box_unit_separation, center, destinations, facings, facing, unit_count);
}

// A scatter that every machine draws alike: its own generator, seeded by the centre.
void build_mob(const formation_definition *definition, const world_point2d *center, world_point2d *destinations,
    angle *facings, angle facing, int16_t unit_count)
{
    int32_t separation = definition->minimum_mob_unit_separation;
    int32_t side = separation * (int32_t(isqrt(uint32_t(unit_count))) + 2);
    int32_t half = side >> 1;
    int32_t minimum_squared = separation * separation;
    uint32_t seed = uint32_t(center->x) ^ uint32_t(center->y);
    auto step = [&seed] { return seed = seed * 1664525u + 1013904223u; };

    destinations[0] = *center;
    facings[0] = facing;
    for (int32_t unit = 1; unit < unit_count; ++unit) {
        world_point2d candidate = {};
        for (int retry = 0; retry < MAXIMUM_RABBLE_RETRIES; ++retry) {
            uint32_t s1 = step();
            uint32_t s2 = step();
            uint32_t dx = side ? s1 % uint32_t(side) : s1;
            uint32_t dy = side ? s2 % uint32_t(side) : s2;
            candidate = {add32(sub32(center->x, half), int32_t(dx)), add32(sub32(center->y, half), int32_t(dy))};
            bool clear = true;
            for (int32_t other = 0; clear && other < unit; ++other) {
                int32_t x = sub32(candidate.x, destinations[other].x);
                int32_t y = sub32(candidate.y, destinations[other].y);
                clear = add32(mul32(x, x), mul32(y, y)) >= minimum_squared;
            }
            if (clear) break;
        }
        destinations[unit] = candidate;
        facings[unit] = facing;
    }
}

int64_t truncate_extended(long double value)
{
    return int64_t(value);
}

// An arc of the circle whose centre lies `radius` ahead: the middle unit stands on the given centre, the others
// curve forward on both sides, every unit facing the circle's centre.
void build_encirclement(angle arc_length, const formation_definition *definition, const world_point2d *center,
    world_point2d *destinations, angle *facings, angle facing, int16_t unit_count)
{
    int32_t separation = definition->encirclement_unit_separation;
    int64_t radius, arc;
    // 1. and 2.
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
        int64_t spread = int64_t(unit_count - 1) * 65536 * separation;
        radius = spread / (INTEGER_TWO_PI * arc_length);
        radius = std::max<int64_t>(radius, definition->minimum_encirclement_radius);
        arc = spread / (INTEGER_TWO_PI * radius);
    } else {
        int32_t spread = mul32(mul32(unit_count - 1, 65536), separation);
        radius = truncate_extended(spread / (static_cast<long double>(arc_length) * SINGLE_PRECISION_TWO_PI));
        radius = std::max<int64_t>(radius, definition->minimum_encirclement_radius);
        arc = truncate_extended(spread / (static_cast<long double>(radius) * SINGLE_PRECISION_TWO_PI));
    }
    // 3.
    world_point2d circle_center = {add32(center->x, int32_t((radius * table_cosine(facing)) >> TRIG_SHIFT)),
        add32(center->y, int32_t((radius * table_sine(facing)) >> TRIG_SHIFT))};
    // 4.
    for (int32_t unit = 0; unit < unit_count; ++unit) {
        angle theta = angle(int64_t(facing) - arc / 2 + (unit * arc) / (unit_count - 1));
        destinations[unit] = {sub32(circle_center.x, int32_t((radius * table_cosine(theta)) >> TRIG_SHIFT)),
            sub32(circle_center.y, int32_t((radius * table_sine(theta)) >> TRIG_SHIFT))};
        facings[unit] = theta;
    }
}

void build_shallow_encirclement(const formation_definition *definition, const world_point2d *center,
    world_point2d *destinations, angle *facings, angle facing, int16_t unit_count)
{
    build_encirclement(definition->shallow_encirclement_arc_length, definition, center, destinations, facings, facing,
        unit_count);
}

void build_deep_encirclement(const formation_definition *definition, const world_point2d *center,
    world_point2d *destinations, angle *facings, angle facing, int16_t unit_count)
{
    build_encirclement(definition->deep_encirclement_arc_length, definition, center, destinations, facings, facing,
        unit_count);
}

// A wedge: one unit (or a pair, for an even count) at the point, then a pair per row, each wider and further back.
void build_vanguard_line(const formation_definition *definition, const world_point2d *center,
    world_point2d *destinations, angle *facings, angle facing, int16_t unit_count)
{
    int32_t rows = unit_count / 2 + (unit_count & 1);
    int32_t front = (unit_count & 1) ? 0 : definition->vanguard_front_row_separation;
    world_point2d point = *center;
    // Up to 1720 the wedge was pulled along y alone, whatever the facing.
    if (!gameplay_version_above(GAMEPLAY_VERSION_172)) {
        point.y = add32(point.y,
            mul32((rows / 2) * definition->vanguard_row_separation, table_sine(facing)) >> TRIG_SHIFT);
    }
    int32_t slot = 0;
    if (unit_count & 1) {
        destinations[slot++] = point;
    } else {
        destinations[slot++] = offset_point(&point, facing, 0, front);
        destinations[slot++] = offset_point(&point, facing, 0, -front);
    }
    for (int32_t row = 1; row < rows; ++row) {
        int32_t depth = -row * definition->vanguard_row_separation;
        int32_t width = row * definition->vanguard_unit_separation + front;
        destinations[slot++] = offset_point(&point, facing, depth, width);
        destinations[slot++] = offset_point(&point, facing, depth, -width);
    }
    for (int32_t i = 0; i < unit_count; ++i) facings[i] = facing;
}

// Evenly round the centre, each unit facing outward.
void build_circle(const formation_definition *definition, const world_point2d *center, world_point2d *destinations,
    angle *facings, angle facing, int16_t unit_count)
{
    int32_t radius = int32_t(truncate_extended(
        static_cast<long double>(unit_count * definition->circle_unit_separation) / SINGLE_PRECISION_TWO_PI));
    for (int32_t unit = 0; unit < unit_count; ++unit) {
        angle theta = angle(facing + (unit * 65536) / unit_count);
        destinations[unit] = {add32(center->x, mul32(table_cosine(theta), radius) >> TRIG_SHIFT),
            add32(center->y, mul32(table_sine(theta), radius) >> TRIG_SHIFT)};
        facings[unit] = theta;
    }
}

const formation_type formation_types[MAXIMUM_NUMBER_OF_FORMATIONS] = {
    {build_short_line},
    {build_long_line},
    {build_loose_line},
    {build_staggered_line},
    {build_box},
    {build_mob},
    {build_shallow_encirclement},
    {build_deep_encirclement},
    {build_vanguard_line},
    {build_circle},
};

} // namespace

void initialize_formations()
{
    if (!vesk_assert_true(!formation_globals)) return;
    formation_globals = &formation_globals_record;
    formation_globals->initialized = false;
    // Every entry holds a buildable definition from the start, whatever a map later sets.
    std::fill(std::begin(formation_globals->definitions), std::end(formation_globals->definitions),
        *get_default_formation_definition());
    formation_globals->formation_names_string_list_index = NONE;
}

void initialize_formations_for_new_map()
{
    vesk_assert(formation_globals && !formation_globals->initialized);
    if (!formation_globals) return;
    formation_globals->formation_names_string_list_index = string_list_tag_to_string_index(
        FORMATION_NAMES_STRING_LIST_TAG);
    formation_globals->initialized = true;
    // Every entry, not only the players of this map: an entry no player has is never built with.
    std::fill(std::begin(formation_globals->definitions), std::end(formation_globals->definitions),
        *get_default_formation_definition());
}

void dispose_formations_from_old_map()
{
    if (formation_globals) formation_globals->initialized = false;
}

const char *get_formation_name(int16_t formation_index)
{
    return get_string_from_list(formation_globals ? formation_globals->formation_names_string_list_index : NONE,
        formation_index);
}

bool valid_formation_index(int16_t formation_index)
{
    return formation_index >= 0 && formation_index < MAXIMUM_NUMBER_OF_FORMATIONS
        && formation_types[formation_index].build;
}

int16_t get_default_formation_index()
{
    return _formation_short_line;
}

int16_t get_formation_identifier()
{
    formation_identifier_counter = formation_identifier_counter == 32767 ? 0
                                                                         : int16_t(formation_identifier_counter + 1);
    return formation_identifier_counter;
}

void set_formation_definition_for_player(int16_t player_index, const formation_definition *definition)
{
    if (!vassert_true(formation_globals && player_index >= 0 && player_index < MAXIMUM_PLAYERS_PER_MAP,
            "no formation definition for player #%d", player_index)) {
        return;
    }
    formation_definition *entry = &formation_globals->definitions[player_index];
    *entry = *definition;
    clamp_formation_definition(entry);
}

const formation_definition *get_formation_definition_for_player(int16_t player_index)
{
    if (player_index == NONE || !formation_globals) return get_default_formation_definition();
    if (!vassert_true(player_index >= 0 && player_index < MAXIMUM_PLAYERS_PER_MAP,
            "no formation definition for player #%d", player_index)) {
        return get_default_formation_definition();
    }
    return &formation_globals->definitions[player_index];
}

bool formation_is_line(int16_t player_index, int16_t formation_index, int16_t unit_count)
{
    const formation_definition *definition = get_formation_definition_for_player(player_index);
    switch (formation_index) {
    case _formation_short_line: return unit_count <= definition->maximum_units_per_short_line_row;
    case _formation_long_line: return unit_count <= definition->maximum_units_per_long_line_row;
    case _formation_loose_line: return unit_count <= definition->maximum_units_per_loose_line_row;
    case _formation_staggered_line: return unit_count <= definition->maximum_units_per_staggered_line_row;
    case _formation_shallow_encirclement:
    case _formation_deep_encirclement: return true;
    default: return false;
    }
}

void build_formation(int16_t player_index, int16_t formation_index, const world_point2d *center,
    world_point2d *destinations, angle *facings, angle facing, int16_t unit_count)
{
    const formation_definition *definition = get_formation_definition_for_player(player_index);
    VESK_CHECK(_assertion_plain, formation_index >= 0 && formation_index < MAXIMUM_NUMBER_OF_FORMATIONS,
        "formation_index>=0 && formation_index<MAXIMUM_NUMBER_OF_FORMATIONS", nullptr);
    vesk_assert(formation_globals && formation_globals->initialized);
    if (formation_index < 0 || formation_index >= MAXIMUM_NUMBER_OF_FORMATIONS) formation_index = 0;
    const formation_type *type = &formation_types[formation_index];
    if (!VESK_CHECK(_assertion_plain, type->build, "type->build", nullptr)) type = &formation_types[0];

    if (unit_count <= 0) return;
    if (unit_count == 1) {
        destinations[0] = *center;
        facings[0] = facing;
        return;
    }
    type->build(definition, center, destinations, facings, facing, unit_count);
}

bool formations_are_allocated()
{
    return formation_globals != nullptr;
}

} // namespace vesk
