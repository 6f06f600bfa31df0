// preferences_dialog_writer.h: the preferences dialog '!prf' and the controls dialog '!key' with their backgrounds,
// and the string lists they read: action names ('inan'), mouse movement names ('inmm'), the preference messages
// ('inps') and the gore filter button's labels ('innb').
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

// One name per action bit in order; string 54 is also the rotate-preset slot's name under alternate recall.
std::vector<std::string> action_name_strings();
// String 0: the duplicate key message, with exactly three "%s" (the key, the first and the last action).
std::vector<std::string> preference_strings();

content_dialog controls_dialog_definition();
content_dialog preferences_dialog_definition();
// A dialog background: the nine-part bevel of the dialog art as sequence 0.
content_tag make_dialog_background_collection_tag(tag subgroup_tag, const char *name);

// '!key' and '!prf', their background collections, and the four string lists.
std::vector<content_tag> preferences_dialog_tags();

} // namespace vesk
