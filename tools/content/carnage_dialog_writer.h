// carnage_dialog_writer.h: the carnage report dialog's definition: OK, the statistics list, the graph, their header
// and the seven buttons that choose between the tables and the graphs.
#pragma once

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

content_dialog carnage_dialog_definition();
content_tag make_carnage_dialog_tag();

} // namespace vesk
