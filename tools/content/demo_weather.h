// demo_weather.h: the demo map's weather, fire and detail map: rain with splashes on the pond, grass that can
// burn, and two detail textures over the landscape.
#pragma once

#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "content/mesh_writer.h"

namespace vesk {

inline constexpr tag DEMO_RAIN_COLLECTION_TAG = make_tag("85cw");
inline constexpr tag DEMO_RAIN_COLLECTION_REFERENCE_TAG = make_tag("85pr");
inline constexpr tag DEMO_PARTICLE_SYSTEM_TAG = make_tag("85pw");

// A raindrop: one sequence of one view and one frame, a short streak.
content_collection demo_rain_collection();
// The map's header names the rain and lets the grass burn.
void add_demo_weather_and_fire(content_map *map);
std::vector<content_tag> demo_weather_and_fire_tags(const content_map &map);

} // namespace vesk
