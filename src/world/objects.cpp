// objects.cpp: the object table.

#include "world/objects.h"

namespace vesk {

void initialize_objects()
{
}

} // namespace vesk
