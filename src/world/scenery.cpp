// scenery.cpp: scenery objects.

#include "world/scenery.h"

namespace vesk {

void initialize_scenery()
{
}

} // namespace vesk
