// object_tracking.h: camera tracking: the camera follows what is happening. Presentation only.
#pragma once

#include <cstdint>

namespace vesk {

void initialize_object_tracking_for_new_map();
// Once per game tick while tracking drives the camera: ages the offers and chooses what to follow.
void update_object_tracking();
// Once per frame while tracking drives the camera: aims at the followed object.
void track_object();

} // namespace vesk
