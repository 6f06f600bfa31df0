// postgame_writer.h: the texts of the post-game report: the graphs' titles ('ingn', one per graph type).
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"

namespace vesk {

std::vector<std::string> graph_titles();
content_tag graph_titles_tag();

} // namespace vesk
