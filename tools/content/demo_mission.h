// demo_mission.h: the demo folder's own mission: the demo valley with the player's side below and the enemy holding
// the hilltop, and a script of its own: an objective, a goal, a clock, a lock over a time limit the script shortens,
// the enemy holding the top with a guard group that splits in two once half have fallen and patrolling round it with
// a platoon, all set on whoever of the player's side stands there, the win with a unit of the player's on the
// hilltop and the loss when none is left.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/film_builder.h"
#include "content/map_action_writer.h"

namespace vesk {

inline constexpr tag DEMO_MISSION_TAG = make_tag("85gm");
inline constexpr tag DEMO_MISSION_DESCRIPTION_TAG = make_tag("85gn");
inline constexpr char DEMO_MISSION_NAME[] = "Valley Mission";

// The clock counts once every this many ticks; the script's limit, once shortened, is this many counts.
inline constexpr int32_t DEMO_MISSION_CLOCK_TICKS = 900;
inline constexpr int32_t DEMO_MISSION_TIME_LIMIT = 3;
// The enemy's unit markers carry these identifiers, first to last, so that the script can name them.
inline constexpr int16_t DEMO_MISSION_FIRST_ENEMY_IDENTIFIER = 100;
// The enemy's small bands: a healer on the top, two villagers by the pool, a lookout on the slope and an ambush of
// two behind the ridge.
inline constexpr int16_t DEMO_MISSION_SHAMAN_IDENTIFIER = 110;
inline constexpr int16_t DEMO_MISSION_FIRST_VILLAGER_IDENTIFIER = 111;
inline constexpr int16_t DEMO_MISSION_LOOKOUT_IDENTIFIER = 113;
inline constexpr int16_t DEMO_MISSION_FIRST_AMBUSH_IDENTIFIER = 114;
// The script's ambush, and its count of the ambush's losses.
inline constexpr int16_t DEMO_MISSION_AMBUSH_IDENTIFIER = 43;
inline constexpr int16_t DEMO_MISSION_AMBUSH_LOSSES_IDENTIFIER = 44;
// The player's reserve, brought on by the script this many ticks in, and the experience the guards gain then.
inline constexpr int16_t DEMO_MISSION_FIRST_RESERVE_IDENTIFIER = 20;
inline constexpr int16_t DEMO_MISSION_RESERVE_UNITS = 2;
inline constexpr int32_t DEMO_MISSION_RESERVE_TICKS = 450;
inline constexpr int32_t DEMO_MISSION_GUARD_EXPERIENCE = 3;
// The knot's two waves of enemy soldiers, first to last; the script's count of their arrivals.
inline constexpr int16_t DEMO_MISSION_FIRST_WAVE_IDENTIFIER = 120;
inline constexpr int16_t DEMO_MISSION_KNOT_WAVE_UNITS = 2;
inline constexpr int16_t DEMO_MISSION_KNOT_ARRIVALS_IDENTIFIER = 68;
// The player's unit markers carry these, first to last.
inline constexpr int16_t DEMO_MISSION_FIRST_PLAYER_IDENTIFIER = 1;
// The names of the enemy's guard group (its first four units) and of the two squads of its platoon (the last two).
inline constexpr char DEMO_MISSION_GUARDS_NAME[] = "guards";
inline constexpr char DEMO_MISSION_SQUAD_NAME[] = "slope squad";
inline constexpr char DEMO_MISSION_FILM_NAME[] = "Mission Film 1";
inline constexpr char DEMO_MISSION_WIN_FILM_NAME[] = "Mission Film 2";
// The win film orders the player's side to the top at its first frame and again every this many frames.
inline constexpr int32_t DEMO_MISSION_MARCH_FRAMES = 300;

// The mission's script, as the map carries it.
std::vector<content_map_action> demo_mission_actions();
// The mission's map (its mesh, with the script) and its description list: the name, then the objectives the script
// steps through. The rest of its content is the demo map's.
std::vector<content_tag> demo_mission_tags();
// The mission played by the film builder as a player starts it: the local human on team 0, the computer on team 1,
// no commands, one tick a frame, until the game is over (the script's clock ends it well before the tick limit).
film_script demo_mission_film_script();
// The same game with the player's whole side marched to the top of the hill through the builders, as the local
// player orders it: it is won there before the clock runs out.
film_script demo_mission_win_film_script();

} // namespace vesk
