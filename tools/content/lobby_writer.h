// lobby_writer.h: the lobbies' content: the game options texts ("ingo"), the player and game icons ("ipen",
// "negi"), the solo pre-game pictures ("insr") and a map's pre-game collection.
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"

namespace vesk {

// 36 entries, each with exactly the conversions its use passes; entry 11 reads "Deathmatch". A string list has no
// empty entries and no line breaks inside one, so the unused ones read "-".
std::vector<std::string> game_options_strings();
content_tag make_game_options_tag();

} // namespace vesk
