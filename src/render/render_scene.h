// render_scene.h: the visible mesh region of a frame.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The visible vertices of a row are x0..x1; empty when x0 > x1.
struct mesh_span {
    int16_t x0, x1;
};

// Least version: the frame pipeline does not build regions yet, so a region is only its visible rows and their spans.
struct mesh_region {
    int16_t y0, y1;   // visible rows
    mesh_span *spans; // spans[y - y0]
};

} // namespace vesk
