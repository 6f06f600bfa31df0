// render_wireframe.cpp: lines drawn in world space over the finished frame: flag ranges and the debugging outlines.

#include "render/render_wireframe.h"

namespace vesk {

// Least version: the wireframes are not built yet; without them no flag range is shown.
void rasterize_flag_contesting_ranges(view_data *)
{
}

} // namespace vesk
