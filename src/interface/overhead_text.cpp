// overhead_text.cpp: text shown over units.

#include "interface/overhead_text.h"

namespace vesk {

// Least version: overhead text is not built yet, so there is nothing to set up.
void initialize_overhead_text()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_overhead_text_for_new_map()
{
}

void dispose_overhead_text_from_old_map()
{
}

void update_overhead_text()
{
}

} // namespace vesk
