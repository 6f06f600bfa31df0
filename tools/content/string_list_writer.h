// string_list_writer.h: string list tags ('stli'), and the lists the shell's popups read.
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"

namespace vesk {

// One string per line, in order.
content_tag make_string_list_tag(tag subgroup_tag, const char *name, const std::vector<std::string> &strings);

// The camera tracking popup ("inct") and the gamma and landscape filtering popup ("ingp").
std::vector<content_tag> shell_popup_string_lists();

// The game's scoring types by name ("innn") and rules ("innr"), one string per scoring type, and the ends of a
// game ("inne").
std::vector<content_tag> game_rules_string_lists();

// The single-player postgame report's texts ("in03", one per report string in order, the formats with exactly the
// values the report gives them) and the difficulty names ("indl", easiest first).
std::vector<std::string> solo_postgame_strings();
std::vector<content_tag> postgame_report_string_lists();

// The networking core's texts: its messages ("inmn", one per index, the formats each with exactly one "%s"), the
// network session's own ("inns", the formats with exactly one "%d", the error code) and why networking is not
// available ("innu", by the reason the session gives).
std::vector<std::string> networking_strings();
std::vector<std::string> internal_network_strings();
std::vector<content_tag> networking_string_lists();
// The key names ("inkn"), one per key code in order, all distinct: the key binding fields show them.
std::vector<std::string> key_name_strings();
content_tag make_key_names_tag();

} // namespace vesk
