// shapes.cpp: sprite collections and their shading and transparency tables.

#include "graphics/shapes.h"

namespace vesk {

void initialize_shapes()
{
}

} // namespace vesk
