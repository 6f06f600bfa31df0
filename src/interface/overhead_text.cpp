// overhead_text.cpp: text shown over units.

#include "interface/overhead_text.h"

namespace vesk {

void initialize_overhead_text()
{
}

} // namespace vesk
