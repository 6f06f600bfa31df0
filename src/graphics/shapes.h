// shapes.h: sprite collections and their shading and transparency tables.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_shapes();
// Loads the collection tag afresh from the tag system; its collection index, or NONE.
int16_t try_and_get_collection_index(tag collection_tag);
void delete_collection(int16_t collection_index);

} // namespace vesk
