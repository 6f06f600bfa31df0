// demo_weather.h: the demo map's weather, fire and detail map: rain with splashes on the pond, grass that can
// burn with the flame and smoke groups it needs, and two detail textures over the landscape.
#pragma once

#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "content/mesh_writer.h"

namespace vesk {

inline constexpr tag DEMO_WEATHER_COLLECTION_TAG = make_tag("85cw");
inline constexpr tag DEMO_WEATHER_COLLECTION_REFERENCE_TAG = make_tag("85pr");
inline constexpr tag DEMO_PARTICLE_SYSTEM_TAG = make_tag("85pw");
inline constexpr tag DEMO_RAIN_SPLASH_GROUP_TAG = make_tag("85pz");
inline constexpr tag DEMO_FIRE_GROUP_TAG = make_tag("fire");
inline constexpr tag DEMO_SMOKE_GROUP_TAG = make_tag("smff");
inline constexpr tag DEMO_RISING_PHYSICS_TAG = make_tag("85pf");
inline constexpr tag DEMO_GRASS_DETAIL_TEXTURE_TAG = make_tag("85dg");
inline constexpr tag DEMO_ROCK_DETAIL_TEXTURE_TAG = make_tag("85dr");

// Its sequences, each of one view and one frame.
enum : int16_t {
    DEMO_RAINDROP_SEQUENCE,
    DEMO_FLAME_SEQUENCE,
    DEMO_SMOKE_SEQUENCE,
    DEMO_SCORCH_SEQUENCE,
    DEMO_SPLASH_SEQUENCE,
};
content_collection demo_weather_collection();
// The map's header names the rain and lets the grass burn.
void add_demo_weather_and_fire(content_map *map);
// The rain, the fire and smoke groups, and the detail map with its textures for the map's landscape.
std::vector<content_tag> demo_weather_and_fire_tags(const content_map &map);

} // namespace vesk
