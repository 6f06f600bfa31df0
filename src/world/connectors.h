// connectors.h: connectors between objects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_connectors();

} // namespace vesk
