// entry_points.cpp: the entry point cache.

#include "foundation/entry_points.h"

namespace vesk {

// Maps cannot be read yet, so there are no entry points to cache.
void entry_points_open(int32_t, int16_t *, int32_t)
{
}

void cache_entry_points_from_local_tags()
{
}

} // namespace vesk
