// load_game_dialog_writer.h: the load dialog's definition: load, cancel, the prompt, the list of saved games, the
// selected save's picture, delete and its date.
#pragma once

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

content_dialog load_game_dialog_definition();
// Named so that a local tag written from it takes the load dialog's subgroup tag.
content_tag make_load_game_dialog_tag();

} // namespace vesk
