// tag_groups.h: the tag groups, with the folder each keeps its local tags in.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

inline constexpr tag RECORDING_GROUP_TAG = make_tag("reco");
inline constexpr tag SAVED_GAME_GROUP_TAG = make_tag("save");
inline constexpr tag PREFERENCES_GROUP_TAG = make_tag("pref");

// The folder name of a group; null for an unknown group.
const char *tag_group_get_name(tag group_tag);
bool tag_group_set_name(tag group_tag, const char *name);

} // namespace vesk
