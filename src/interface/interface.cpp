// interface.cpp: the interface definition, mouse cursor and interface effects.

#include "interface/interface.h"

namespace vesk {

void initialize_interface()
{
}

} // namespace vesk
