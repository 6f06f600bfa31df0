// preload_definitions.cpp: preload lists: the tags a map loads ahead.

#include "foundation/preload_definitions.h"

namespace vesk {

void initialize_preloading()
{
}

} // namespace vesk
