// connectors.h: connectors between objects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_connectors();

void initialize_connectors_for_new_map();
void dispose_connectors_from_old_map();
void create_connectors_for_new_map();
void update_connectors();

} // namespace vesk
