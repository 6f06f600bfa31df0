// demo_proving_ground.h: the proving ground: the demo valley with two armies of eighteen, their units numbered, and
// one script action of each of the computer's band procedures; a film of it is replayed in the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "content/content_writer.h"
#include "content/film_builder.h"
#include "content/map_action_writer.h"

namespace vesk {

inline constexpr tag DEMO_PROVING_GROUND_TAG = make_tag("85pg");
inline constexpr int16_t PROVING_GROUND_UNITS_PER_SIDE = 18;
// The west army's units carry these identifiers first to last, the east army's the second range.
inline constexpr int16_t PROVING_GROUND_FIRST_WEST_IDENTIFIER = 1;
inline constexpr int16_t PROVING_GROUND_FIRST_EAST_IDENTIFIER = 100;
// The small bands' companies: the west one's identifiers from the first, the east one's from the second.
inline constexpr int16_t PROVING_GROUND_FIRST_WEST_SMALL_BAND_IDENTIFIER = 200;
inline constexpr int16_t PROVING_GROUND_FIRST_EAST_SMALL_BAND_IDENTIFIER = 300;
inline constexpr int16_t PROVING_GROUND_WEST_SMALL_BAND_UNITS = 10;
inline constexpr int16_t PROVING_GROUND_EAST_SMALL_BAND_UNITS = 14;
inline constexpr char PROVING_GROUND_FILM_NAME[] = "Proving Ground Film";
inline constexpr int32_t PROVING_GROUND_FILM_TICKS = 6000;

// The units of the army (0 west, 1 east) as the script names them, the first count of them from first.
std::vector<int16_t> proving_ground_units(int16_t side, int16_t first = 0,
    int16_t count = PROVING_GROUND_UNITS_PER_SIDE);

// Each contribution is a set of actions with identifiers in a range of its own; the script is all of them.
// The bands' actions use identifiers 1 to 99.
std::vector<content_map_action> proving_ground_band_actions();
// The small bands' actions use identifiers 100 to 199, their units the small band companies'.
std::vector<int16_t> proving_ground_small_band_units(int16_t side, int16_t first, int16_t count);
std::vector<content_map_action> proving_ground_small_band_actions();
// The world actions use identifiers 200 to 299.
std::vector<content_map_action> proving_ground_world_actions();
using proving_ground_contribution = std::vector<content_map_action> (*)();
std::vector<content_map_action> proving_ground_actions();

// The map (not one the menu's demo game picks) and the film played on it: both sides left to the script.
std::vector<content_tag> demo_proving_ground_tags();
film_script proving_ground_film_script();

} // namespace vesk
