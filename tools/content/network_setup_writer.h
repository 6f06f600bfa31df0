// network_setup_writer.h: the endgame dialog 'endi' of a network game and a two-map co-operative series on the demo
// valley: "l1  " names "l2  " for a victory and itself for a defeat, and "l2  " is the last.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

inline constexpr tag COOPERATIVE_FIRST_MAP_TAG = make_tag("l1  ");
inline constexpr tag COOPERATIVE_SECOND_MAP_TAG = make_tag("l2  ");
inline constexpr char COOPERATIVE_FIRST_MAP_NAME[] = "The Ford";
inline constexpr char COOPERATIVE_SECOND_MAP_NAME[] = "The Far Bank";

content_dialog endgame_dialog_definition();
// The dialog and the two maps.
std::vector<content_tag> network_setup_tags();
// The entry point of one of the two maps' tags; false for any other tag.
bool network_setup_entry_point(const content_tag &content, content_entry_point *entry_point);

} // namespace vesk
