// markers.cpp: markers: how a map places everything on it.

#include "world/markers.h"

namespace vesk {

void initialize_markers()
{
}

} // namespace vesk
