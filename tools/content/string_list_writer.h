// string_list_writer.h: string list tags ('stli'): numbered strings, one a line.
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"

namespace vesk {

// The strings in order, each ended by a carriage return, as the engine splits them.
content_tag make_string_list_tag(tag subgroup_tag, const char *name, const std::vector<std::string> &strings);

} // namespace vesk
