// game_parameters_writer.h: the network game parameters dialog '!ngp' and its background collection, laid out for a
// 640 x 480 screen.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

content_dialog game_parameters_dialog_definition();
// '!ngp' and its background.
std::vector<content_tag> game_parameters_dialog_tags();

} // namespace vesk
