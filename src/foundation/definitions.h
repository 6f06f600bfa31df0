// definitions.h: definition kinds: fixed-size records loaded from tags by group and subgroup tag.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// One per kind, declared statically by the kind's module.
struct definition_globals {
    tag group_tag;
    const char *name;
    boolean initialized;
};

void preinitialize_definitions();
void initialize_definitions(definition_globals *definitions);

} // namespace vesk
