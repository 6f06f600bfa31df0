// shapes.cpp: sprite collections and their shading and transparency tables.

#include "graphics/shapes.h"

namespace vesk {

void initialize_shapes()
{
}

// No collection can be loaded before the collection definitions are.
int16_t try_and_get_collection_index(tag)
{
    return NONE;
}

void delete_collection(int16_t)
{
}

} // namespace vesk
