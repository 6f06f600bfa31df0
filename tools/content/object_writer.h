// object_writer.h: object definition tags ('obje') and the demo folder's object definitions.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "world/objects.h"

namespace vesk {

inline constexpr tag DEMO_SCENERY_OBJECT_TAG = make_tag("85os");    // solid scenery: trees and rocks
inline constexpr tag DEMO_UNIT_OBJECT_TAG = make_tag("85ou");       // a unit's body
inline constexpr tag DEMO_PROJECTILE_OBJECT_TAG = make_tag("85op"); // an arrow in flight

// The tag data, big-endian.
content_tag make_object_definition_tag(tag subgroup_tag, const char *name, const object_definition &definition);
// The record of DEMO_SCENERY_OBJECT_TAG, for scenery that differs from it in a field or two.
object_definition demo_scenery_object_definition();
std::vector<content_tag> demo_object_definition_tags();

} // namespace vesk
