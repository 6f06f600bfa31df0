// pregame_lobby_writer.h: the pre-game lobby 'ne#1' and its background 'innd'.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

content_dialog pregame_lobby_dialog_definition();
std::vector<content_tag> pregame_lobby_tags();

} // namespace vesk
