// local_tag_writer.h: the project's own content written as local tag files, through the engine's own tag interface.
#pragma once

#include <cstdint>

#include "content/content_writer.h"

namespace vesk {

// The tag system must be open. The tag takes the subgroup tag the engine derives from its name (a tag of the same
// name is replaced under its subgroup tag); gives the new tag's index, or NONE.
int32_t write_content_local_tag(const content_tag &content);

} // namespace vesk
