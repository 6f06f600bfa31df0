// demo_flag_films.h: the demo valley set for team games (a banner for each side, a banner on the hill's top,
// numbered banners and a numbered token, a goal line behind each side) and the films played on it: capture
// the flag, then king of the hill as its continuation with the veterans of the first.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/demo_content.h"
#include "content/film_builder.h"
#include "content/mesh_writer.h"

namespace vesk {

inline constexpr tag DEMO_FLAG_MAP_TAG = make_tag("85gt");
inline constexpr tag DEMO_FLAG_MAP_DESCRIPTION_TAG = make_tag("85gu");
inline constexpr char DEMO_FLAG_MAP_NAME[] = "Demo Valley Flags";
inline constexpr tag DEMO_TEAM_BANNER_SCENERY_TAG = make_tag("85sc");     // capture the flag, one per side
inline constexpr tag DEMO_HILL_BANNER_SCENERY_TAG = make_tag("85sk");     // king of the hill, neutral
inline constexpr tag DEMO_NUMBERED_BANNER_SCENERY_TAG = make_tag("85s4"); // flag rally: 85s4, 85s5, 85s6
inline constexpr tag DEMO_NUMBERED_TOKEN_SCENERY_TAG = make_tag("85st");
inline constexpr tag DEMO_FLAG_TOKEN_PROJECTILE_TAG = make_tag("85pk");
inline constexpr int16_t DEMO_NUMBERED_BANNERS = 3;
// Cells of the flags: each side's banner well behind its start, the hill's on its snowy top west of the ridge.
inline constexpr int32_t DEMO_TEAM_BANNER_CELLS[2][2] = {{29, 33}, {55, 33}};
inline constexpr int32_t DEMO_HILL_BANNER_X = DEMO_HILL_X, DEMO_HILL_BANNER_Y = DEMO_HILL_Y;
// The goal lines' columns: team 0's in the west, team 1's in the east; a token beyond the other side's line scores.
inline constexpr int32_t DEMO_GOAL_COLUMNS[2] = {26, 58};

// The team-game flags and the goal lines' script, added to a map of the demo valley's size whose teams are 0 and 1;
// false when the script could not be written (the engine holds a map).
bool add_demo_flags(content_map *map);
// The flag scenery and the token's projectile.
std::vector<content_tag> demo_flag_tags();
// The valley with the flags (not a menu demo map), its description and every tag add_demo_flags names.
std::vector<content_tag> demo_flag_map_tags();

inline constexpr int32_t DEMO_KING_OF_THE_HILL_TICKS = 2400;
// Capture the flag, played until the game is over: after an opening skirmish the east side marches off and leaves
// its banner, the west side takes it, and the east side, holding no flag, is eliminated.
film_script make_capture_the_flag_film_script();
// King of the hill with a time limit, a continuation that may use veterans (the survivors of the film before): the
// west side takes the hill's banner and holds it while the east side marches round the far slope, then comes to
// contest it.
film_script make_king_of_the_hill_film_script();

} // namespace vesk
