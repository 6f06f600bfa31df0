// formation_definitions.cpp: formation definitions.

#include "units/formation_definitions.h"

namespace vesk {

void initialize_formation_definitions()
{
}

} // namespace vesk
