// observer_writer.cpp: the camera's physics constants ('obpc') as content.

#include "content/observer_writer.h"

namespace vesk {

// Stores camera constants as a tag by swapping a local copy in place and copying its bytes into a
// vector, so the caller's constants stay in native order.
content_tag make_observer_physics_constants_tag(tag subgroup_tag, const char *name,
    const observer_physics_constants &constants)
{
    observer_physics_constants stored = constants;
    byte_swap_data("observer physics constants", &stored, OBSERVER_PHYSICS_CONSTANTS_SIZE, 1,
        observer_physics_constants_bs_data);
    const byte *bytes = reinterpret_cast<const byte *>(&stored);
    return make_content_tag(OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG, subgroup_tag, name,
        std::vector<byte>(bytes, bytes + OBSERVER_PHYSICS_CONSTANTS_SIZE));
}

} // namespace vesk
