// players_fuzz.cpp: the joining players of a film, a saved game or a network game: converted and sanitized as the
// shell does, sorted and coloured as the lobby does, then built into players and teams as a map start does; and the
// alliance lines of a map's text list taken as formats only when they are safe ones.

#include <cstring>
#include <string>

#include "foundation/cseries.h"
#include "fuzz_support.h"
#include "game/new_game_data.h"
#include "units/players.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    static bool started = [] {
        initialize_players();
        return true;
    }();
    (void)started;
    new_game_data game = {};
    memcpy(&game, data, size < sizeof(game) ? size : sizeof(game));
    byte_swap_new_game_data(&game);
    sanitize_new_game_data(&game);
    new_game_data sorted = game;
    sort_new_player_data(sorted.players, sorted.player_count, (game.parameters.option_flags & 1) != 0);
    arbitrate_player_appearances(sorted.players, sorted.player_count);
    initialize_players_for_new_map(game.player_count, game.players, game.local_player_index);
    dispose_players_from_old_map();

    // What follows the record is a line of text from a map.
    if (size > sizeof(game)) {
        std::string text(reinterpret_cast<const char *>(data) + sizeof(game), size - sizeof(game));
        char line[256];
        if (format_takes_exactly_strings(text.c_str(), 2)) slprintf(line, sizeof(line), text.c_str(), "a", "b");
    }
    fuzz::reset_errors();
    return 0;
}
