// wind.cpp: the wind.

#include "world/wind.h"

namespace vesk {

void initialize_wind()
{
}

} // namespace vesk
