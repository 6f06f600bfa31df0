// netgame_validity_writer.h: the join-failed dialog 'jogf' and its background 'injg'. The missing-plugins list and
// the autohost playlist run on the component chooser's layout 'srsw' (choose_plugins_writer), laid out for them.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

content_dialog join_game_failed_dialog_definition();
std::vector<content_tag> netgame_validity_dialog_tags();

} // namespace vesk
