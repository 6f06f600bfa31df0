// render.cpp: the per-frame scene pipeline.

#include "render/render.h"

namespace vesk {

void initialize_render()
{
}

} // namespace vesk
