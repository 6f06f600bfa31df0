// models.cpp: models placed on the map.

#include "world/models.h"

namespace vesk {

void initialize_models()
{
}

} // namespace vesk
