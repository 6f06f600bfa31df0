// formation_writer.h: formation definitions ('form') field by field as stored, and the demo's formations: the map's
// definition and the names of the ten formations.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "units/formation_definitions.h"

namespace vesk {

// Written from the fields themselves, big-endian, so that a fault in the kind's code table shows when it loads.
content_tag make_formation_definition_tag(tag subgroup_tag, const char *name, const formation_definition &definition);

// The names list ("infn"), string n naming formation n.
content_tag make_formation_names_tag(const std::vector<std::string> &names);

// The demo's definition ("info", the built-in spacing) and the ten names.
std::vector<content_tag> demo_formation_tags();

} // namespace vesk
