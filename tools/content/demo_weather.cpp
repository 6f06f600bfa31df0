// demo_weather.cpp: the demo map's weather, fire and detail map: rain with splashes on the pond, grass that can
// burn, and two detail textures over the landscape.

#include "content/demo_weather.h"

#include "content/particle_system_writer.h"
#include "foundation/upcalls.h"

namespace vesk {

content_collection demo_rain_collection()
{
    content_collection collection;
    collection.colors.assign(16, rgb_color{0, 0, 0, 0});
    for (int i = 1; i < 16; ++i) {
        uint16_t level = uint16_t(0x6000 + i * 0x900);
        collection.colors[size_t(i)] = {uint16_t(level * 3 / 4), uint16_t(level * 7 / 8), level, 0};
    }
    content_bitmap streak = {2, 8, 0, 8, _8bit_encoding, std::vector<byte>(16, 0)};
    for (int16_t y = 0; y < 8; ++y) streak.pixels[size_t(y * 2 + (y & 1))] = byte(4 + y);
    collection.bitmaps.push_back({"raindrop", std::move(streak)});
    collection.instances.push_back({0, 0, {1, 4}, {1, 4}});
    content_sequence sequence;
    sequence.name = "raindrop";
    sequence.frames.push_back({NONE, {0}});
    collection.sequences.push_back(sequence);
    return collection;
}

void add_demo_weather_and_fire(content_map *map)
{
    map->header.flags |= _mesh_can_catch_fire_flag;
    map->header.particle_system_tag = DEMO_PARTICLE_SYSTEM_TAG;
}

std::vector<content_tag> demo_weather_and_fire_tags(const content_map & /*map*/)
{
    particle_system_definition rain = default_content_particle_system(DEMO_RAIN_COLLECTION_REFERENCE_TAG);
    return {make_collection_tag(DEMO_RAIN_COLLECTION_TAG, "demo rain", demo_rain_collection()),
        make_collection_reference_tag(DEMO_RAIN_COLLECTION_REFERENCE_TAG, "demo rain", DEMO_RAIN_COLLECTION_TAG),
        make_particle_system_tag(DEMO_PARTICLE_SYSTEM_TAG, "demo rain", rain)};
}

} // namespace vesk
