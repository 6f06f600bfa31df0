// lobby_writer.h: the lobbies' content: the game options texts ("ingo"), the player and game icons ("ipen",
// "negi"), the solo pre-game pictures ("insr") and a map's pre-game collection.
#pragma once

#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"

namespace vesk {

// 36 entries, each with exactly the conversions its use passes; entry 11 reads "Deathmatch". A string list has no
// empty entries and no line breaks inside one, so the unused ones read "-".
std::vector<std::string> game_options_strings();
content_tag make_game_options_tag();

// One picture of a collection: a filled box of one palette colour, or only its outline.
struct lobby_icon {
    int16_t width, height;
    byte color; // an index of lobby_palette(), 0 is see-through
    bool outline_only = false;
};
// Black (see-through), white, red, green, blue, yellow, grey, orange, purple, teal, then darker shades of each.
std::vector<rgb_color> lobby_palette();
// A sequence per list of pictures, each picture a frame of one view, registered at its centre.
content_collection make_icon_collection(const std::vector<std::vector<lobby_icon>> &sequences);

// The player icons ("ipen"): eight coats of arms, the row highlight, six caste icons, the icon highlight and the
// host's and client's ready icons.
content_tag make_player_icons_tag();
// The game icons ("negi"): sixteen scoring icons, the 40-pixel row highlight and the in-progress mark.
content_tag make_game_icons_tag();
// A pre-game collection: sequence 1's first bitmap is the 388 x 188 preview of a network game, in colour seed's
// stripes. The solo pre-game collection ("insr") is one of them.
content_tag make_pregame_collection_tag(tag subgroup_tag, const char *name, int seed);
content_tag make_solo_pregame_collection_tag();
// The demo map's own pre-game collection, named by its header.
inline constexpr tag DEMO_PREGAME_COLLECTION_TAG = make_tag("85gp");

// The room graphics ("inrg"): a 120 x 34 picture for each of 24 rooms, the six badges (player and game counts, the
// popup mark, ranked, tournament, films) and the cell highlight.
content_tag make_room_graphics_tag();

// Every tag above, for the demo folder.
std::vector<content_tag> lobby_content_tags();

} // namespace vesk
