// postgame_writer.cpp: the texts of the post-game report.

#include "content/postgame_writer.h"

#include "content/string_list_writer.h"
#include "dialogs/carnage_header_control.h"
#include "dialogs/postgame_permanent_stats.h"
#include "dialogs/postgame_player_stats.h"

namespace vesk {

std::vector<std::string> graph_titles()
{
    return {"Score", "Kills", "Damage", "Units", "Kills of Our Units"};
}

content_tag graph_titles_tag()
{
    return make_string_list_tag(GRAPH_STRING_LIST_TAG, "graph titles", graph_titles());
}

// Name, the column headers, the time format, the score headers and the mark of a scored team.
std::vector<std::string> player_stats_texts()
{
    return {"Name", "Captured", "Held For", "Survivors", "Kills", "Damage", "Casualties", "%d:%02d", "Time", "Flags",
        "Balls", "X"};
}

std::vector<std::string> permanent_stats_texts()
{
    return {"Name", "Score", "Kills", "Damage", "Casualties", "1st", "2nd", "3rd", "4th", "5th"};
}

std::vector<content_tag> postgame_text_tags()
{
    return {graph_titles_tag(),
        make_string_list_tag(INTERNAL_PLAYER_STATS_STRING_LIST_TAG, "player statistics", player_stats_texts()),
        make_string_list_tag(INTERNAL_PERMANENT_STATS_STRING_LIST_TAG, "permanent statistics",
            permanent_stats_texts())};
}

} // namespace vesk
