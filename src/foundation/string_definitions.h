// string_definitions.h: string lists and text definitions.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_string_definitions();

} // namespace vesk
