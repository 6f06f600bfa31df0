// progress_dialog_writer.h: the progress dialogs 'prdb' (with a bar) and 'prdn' (without), their backgrounds 'inbp'
// and 'innb', and their texts 'in05'.
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

content_dialog progress_bar_dialog_definition();
content_dialog progress_dialog_definition();
// Strings 0 and 1 are formats with exactly one "%s" (the map's, the saved game's name); 2 the map cache note.
std::vector<std::string> progress_strings();
std::vector<content_tag> progress_dialog_tags();

} // namespace vesk
