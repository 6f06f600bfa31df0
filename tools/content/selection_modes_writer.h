// selection_modes_writer.h: the string lists of the selection's keyboard modes: the console prompts of each mode
// ('insm') and the label of the popup shown when a group is stored ('insp').
#pragma once

#include "content/content_writer.h"

namespace vesk {

content_tag demo_selection_modes_tag();
content_tag demo_selection_popups_tag();

} // namespace vesk
