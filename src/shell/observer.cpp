// observer.cpp: the camera.

#include "shell/observer.h"

namespace vesk {

void initialize_observer()
{
}

// Least version: an observer entry names no definition: there is nothing to resolve.
void new_observer_palette_entry(marker_palette_entry * /*entry*/)
{
}

} // namespace vesk
