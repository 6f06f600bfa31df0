// game_graphic_control.h: the game graphic item: a network game or film as a picture card, the map's pre-game
// picture behind the game's name, type, map and options, or the list of plugins it uses.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "net/network_preferences.h"

namespace vesk {

struct dialog_data;

inline constexpr tag INTERNAL_SOLO_PREGAME_COLLECTION = make_tag("insr");
inline constexpr tag DIFFICULTY_LEVEL_STRING_LIST_TAG = make_tag("indl");
inline constexpr int16_t _pregame_sequence_netgame_preview = 1;
inline constexpr int16_t GAME_GRAPHIC_CONTROL_WIDTH = 388;
inline constexpr int16_t GAME_GRAPHIC_CONTROL_HEIGHT = 188;
inline constexpr int16_t GAME_GRAPHIC_TEXT_INSET = 15;

struct game_extra_data {
    net_game_description game;
    tag collection_tag;    // the preview's collection; NONE or 0 for none
    int32_t maximum_teams; // the map's team count, 0 when its header could not be read
    boolean show_plugins;
    boolean is_replay;
    boolean loaded_collection; // this card loaded the collection, so the last card holding it deletes it
};

intptr_t game_graphic_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void set_game_control_description(dialog_data *dialog, int16_t item_id, const net_game_description *game);
void set_game_graphic_show_plugin_list(dialog_data *dialog, int16_t item_id, boolean show);
void set_game_graphic_is_replay(dialog_data *dialog, int16_t item_id, boolean is_replay);

// The texts the card draws, for tests: the film's version mark, the map line and the option lines.
void game_graphic_version_text(const net_game_description *game, char *text, size_t size);
void game_graphic_option_text(const game_extra_data *extra, char *text, size_t size);
// The plugin view's lines; false when the game has no plugins or none of its list decodes.
bool game_graphic_plugin_text(const game_extra_data *extra, char *text, size_t size);
const game_extra_data *get_game_graphic_extra(dialog_data *dialog, int16_t item_id);

} // namespace vesk
