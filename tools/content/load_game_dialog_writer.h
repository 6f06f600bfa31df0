// load_game_dialog_writer.h: the saved-game dialogs' definitions: the load dialog (load, cancel, the prompt, the list
// of saved games, the selected save's picture, delete and its date) and the save dialog (save, cancel, the name, the
// list, the prompt and the picture of the game).
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

content_dialog load_game_dialog_definition();
// Named so that a local tag written from it takes the load dialog's subgroup tag.
content_tag make_load_game_dialog_tag();
content_dialog save_game_dialog_definition();
content_tag make_save_game_dialog_tag();
// Both, as the game folder holds them.
std::vector<content_tag> saved_game_dialog_tags();

} // namespace vesk
