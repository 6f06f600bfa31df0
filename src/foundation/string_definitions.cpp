// string_definitions.cpp: string lists and text definitions.

#include "foundation/string_definitions.h"

namespace vesk {

void initialize_string_definitions()
{
}

} // namespace vesk
