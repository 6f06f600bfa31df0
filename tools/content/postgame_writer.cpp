// postgame_writer.cpp: the texts of the post-game report.

#include "content/postgame_writer.h"

#include "content/string_list_writer.h"
#include "dialogs/carnage_header_control.h"

namespace vesk {

std::vector<std::string> graph_titles()
{
    return {"Score", "Kills", "Damage", "Units", "Kills of Our Units"};
}

content_tag graph_titles_tag()
{
    return make_string_list_tag(GRAPH_STRING_LIST_TAG, "graph titles", graph_titles());
}

} // namespace vesk
