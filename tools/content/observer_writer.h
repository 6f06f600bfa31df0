// observer_writer.h: the camera's physics constants ('obpc') as content.
#pragma once

#include "content/content_writer.h"
#include "shell/observer.h"

namespace vesk {

// The map loader asks for this subgroup.
inline constexpr tag DEMO_OBSERVER_PHYSICS_CONSTANTS_TAG = make_tag("obpc");

content_tag make_observer_physics_constants_tag(tag subgroup_tag, const char *name,
    const observer_physics_constants &constants);

} // namespace vesk
