// objects.h: the object table.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_objects();

} // namespace vesk
