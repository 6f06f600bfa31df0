// postgame_writer.h: the texts of the post-game report: the graphs' titles ('ingn', one per graph type) and the
// two statistics tables' column texts ('in02', 'in01').
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"

namespace vesk {

std::vector<std::string> graph_titles();
content_tag graph_titles_tag();
std::vector<std::string> player_stats_texts();
std::vector<std::string> permanent_stats_texts();
// The three lists, as the demo folder holds them.
std::vector<content_tag> postgame_text_tags();

} // namespace vesk
