// film_builder.h: films of generated games: a local game played with scripted commands in a started shell, and
// the content a game folder needs to record them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "units/monster_commands.h"

namespace vesk {

// The project's own film names, the "inrf" list: the last recording, a new saved game, an untitled film.
inline constexpr const char LAST_RECORDING_NAME[] = "Last Recording";
content_tag make_replay_filenames_tag();
// In the working folder: "local", "tags", "plugins" and "recordings", the demo game's foundation files (the demo map
// and the film names among them) and the required patch files.
bool write_film_game_folder();

struct film_command {
    int32_t frame; // given before that frame's update
    int8_t verb;
    std::vector<byte> payload; // as stored: big-endian already
};

// An order the script gives at a frame; what it orders is drawn from draw against the units alive then.
struct film_order {
    int32_t frame;
    uint32_t draw;
};

// A team's march over the demo map, given at a frame (give_film_march).
struct film_march {
    int32_t frame;
    int16_t team;
};

struct film_script {
    tag scenario_tag;
    int16_t game_type;
    uint32_t random_seed;
    int16_t player_count;
    int32_t game_ticks;                 // played until the game time reaches it
    bool until_game_over = false;       // played until the game is over and its ending run out instead (the
                                        // veterans built); reaching game_ticks first fails
    int16_t scoring = 0;                // the game's scoring type, _game_scoring_...
    int32_t time_limit = 0;             // ticks of the game's clock; 0 for none
    uint32_t option_flags = 0;          // _game_option_..._flag bits the game adds to its own
    std::vector<int32_t> frame_ticks;   // local ticks of each frame, used in turn
    std::vector<film_command> commands; // queued as they are, before the frame's orders
    std::vector<film_march> marches;    // given before the frame's orders
    std::vector<film_order> orders;
    std::function<void(int32_t frame)> after_frame;
};

// The demo game's map: the films follow it.
tag demo_film_scenario_tag();
// A local game of the demo map with a human player and a computer player on teams of their own, no time limit,
// frames of 1 to 3 ticks, and the local player's orders through the real builders about twice a second, now and then
// several in one frame: moves of units of both sides (the other side's are left out by the ownership check) in
// formations with waypoints, loops, runs and facings, rotations, chat and ally toggles; and for the local side's
// units target orders on the other side's (each the closest, or paired off), attacks on a spot, stop, scatter,
// retreat, stand ground, taunt and celebrate, picking up the closest object a unit could take, stepping through the
// items held, choosing one of them and dropping one, renames, and now and then a unit given to player 1; all drawn from seed (never from the game's own
// generator).
// The film also marches both sides (demo_film_marches).
film_script make_film_script(int32_t game_ticks, uint32_t seed);
std::vector<film_order> scripted_orders(int32_t frames, uint32_t seed);
// The team's living units in slot order, at most maximum; how many.
int16_t get_team_units(int16_t team, int16_t *monster_indexes, int16_t maximum);
// A movement order for units of the team as its captain gives it. When the local player captains the team it goes
// through the builders; any other team's order arrives from its captain as a network peer's command does, so the
// film records it under that player and every replay runs it. False when not given (no units, no captain).
bool give_team_movement_order(int16_t team, const command_movement_data *movement, int16_t monster_count,
    const int16_t *monster_indexes, int16_t waypoint_count, const world_point2d *waypoints);

// Both teams at frame 1, and again every 600 frames, which gathers a side the random orders have scattered.
std::vector<film_march> demo_film_marches(int32_t frames);
// Every living unit of the team, in formation, along its route over the demo map: by the hill's snowy top west of
// the ridge, through its pass and through the pond, looping. Team 0 walks it round, any other team runs it back and
// forth the other way round, so the sides meet and pass; given as give_team_movement_order gives it.
bool give_film_march(int16_t team);

// Random bytes behind verbs 2 to 20 (payloads of 0 to 600 bytes): input for the damaged-command paths.
std::vector<film_command> scripted_commands(int32_t frames, uint32_t seed);

// Plays the script in the started shell (initialize_vesk done) and ends its map, which leaves its film as the last
// recording; with a name, copies it to a film of that name. False when no film was recorded, or when a script played
// until the game is over reached its game_ticks first.
bool build_film(const film_script &script, const char *copy_name = nullptr);

struct film_request {
    film_script script;
    std::string name;
};
// In a child process working in folder (a game folder): starts the shell with SDL's dummy drivers and builds each
// film under its name into "recordings"; the child is killed after timeout_seconds. True when every film was built.
bool record_films_in_folder(const std::string &folder, const std::vector<film_request> &films, int timeout_seconds);

} // namespace vesk
