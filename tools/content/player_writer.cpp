// player_writer.cpp: joining players for generated games, and the players' own text lists.

#include "content/player_writer.h"

#include "content/string_list_writer.h"

namespace vesk {

// Fills in the record of a player about to join a generated game, and makes the list of alliance
// lines. Fields that the player builder does not set stay zero.
new_player_data content_joining_player(uint32_t unique_identifier, int16_t team, uint32_t captain_identifier,
    int16_t type, const char *name, rgb_color primary, rgb_color secondary)
{
    new_player_data player = {};
    player.team_index = team;
    player.type = type;
    player.flags = _player_uses_appearance_colors_flag;
    player.unique_identifier = unique_identifier;
    player.team_captain_identifier = captain_identifier;
    // strlcpy cuts a long name to fit the field and still ends it with a zero byte; name must not
    // be null.
    strlcpy(player.appearance.name, name, sizeof(player.appearance.name));
    player.appearance.primary_color = primary;
    player.appearance.secondary_color = secondary;
    return player;
}

content_tag make_alliance_texts_tag()
{
    return make_string_list_tag(ALLIANCE_TEXTS_TAG, "alliance lines",
        {"%s now stands beside %s.", "%s no longer stands beside %s.", "your side"});
}

} // namespace vesk
