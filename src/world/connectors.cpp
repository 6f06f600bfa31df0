// connectors.cpp: connectors between objects.

#include "world/connectors.h"

namespace vesk {

void initialize_connectors()
{
}

} // namespace vesk
