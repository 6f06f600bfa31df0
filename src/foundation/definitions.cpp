// definitions.cpp: definition kinds.

#include "foundation/definitions.h"

namespace vesk {

void preinitialize_definitions()
{
}

void initialize_definitions(definition_globals *definitions)
{
    definitions->initialized = true;
}

} // namespace vesk
