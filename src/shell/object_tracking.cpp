// object_tracking.cpp: camera tracking.

#include "shell/object_tracking.h"

namespace vesk {

// Least version: no object is offered for tracking yet, so there is nothing to set up, choose or aim at.
void initialize_object_tracking_for_new_map()
{
}

void update_object_tracking()
{
}

void track_object()
{
}

} // namespace vesk
