// sound_lists.cpp: sound lists.

#include "sound/sound_lists.h"

namespace vesk {

definition_globals sound_list_definitions = {make_tag("soli"), "sound_list_definitions", false};

} // namespace vesk
