// lobby_writer.cpp: the lobbies' content: the game options texts ("ingo"), the player and game icons ("ipen",
// "negi"), the solo pre-game pictures ("insr") and a map's pre-game collection.

#include "content/lobby_writer.h"

#include "content/string_list_writer.h"

namespace vesk {

std::vector<std::string> game_options_strings()
{
    return {
        "%d ms",                                // 0 latency in milliseconds
        "%.1f sec",                             // 1 latency in seconds
        "%s",                                   // 2 game
        "%s",                                   // 3 type
        " on ",                                 // 4 after the type, before the map in the game list
        "-",                                    // 5
        "Untimed",                              // 6
        "%d minute",                            // 7 time limit of one minute
        "%d minutes",                           // 8 time limit
        "Teams",                                // 9
        "-",                                    // 10
        "Deathmatch",                           // 11
        ", ",                                   // 12 separator
        "Password, ",                           // 13
        "%d/%d players",                        // 14
        "%d players",                           // 15 in progress
        "1 player",                             // 16 in progress
        "%d minutes left",                      // 17
        "%d minute left",                       // 18
        "-",                                    // 19
        "Unit trading enabled",                 // 20
        "Veterans allowed",                     // 21
        "Teams allowed",                        // 22
        "No alliances",                         // 23
        "Server is an observer",                // 24
        "No overhead map",                      // 25
        "Deathmatch game",                      // 26
        "Maximum teams: %d",                    // 27
        "Time limit: %d minutes",               // 28
        "%d minutes of planning",               // 29
        "Planning: %d seconds",                 // 30
        "Difficulty: %s",                       // 31
        "Starting locations: %d",               // 32
        "Not enough players for a ranked game", // 33
        "Ranked",                               // 34
        "Unranked",                             // 35
    };
}

content_tag make_game_options_tag()
{
    return make_string_list_tag(make_tag("ingo"), "game options", game_options_strings());
}

} // namespace vesk
