// local_projectiles.cpp: presentation-only projectiles.

#include "world/local_projectiles.h"

namespace vesk {

void initialize_local_projectiles()
{
}

} // namespace vesk
