// render_wireframe.h: lines drawn in world space over the finished frame: flag ranges and the debugging outlines.
#pragma once

#include "render/render.h"

namespace vesk {

// The post-rasterisation effect of the capture flags' contesting ranges.
void rasterize_flag_contesting_ranges(view_data *view);

} // namespace vesk
