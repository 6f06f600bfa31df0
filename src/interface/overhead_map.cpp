// overhead_map.cpp: the overhead map.

#include "interface/overhead_map.h"

namespace vesk {

void initialize_overhead_map()
{
}

} // namespace vesk
