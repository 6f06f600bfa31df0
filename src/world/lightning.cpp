// lightning.cpp: lightning bolts.

#include "world/lightning.h"

namespace vesk {

void initialize_lightning()
{
}

} // namespace vesk
