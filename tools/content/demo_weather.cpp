// demo_weather.cpp: the demo map's weather, fire and detail map: rain with splashes on the pond, grass that can
// burn with the flame and smoke groups it needs, and two detail textures over the landscape.

#include "content/demo_weather.h"

#include <cmath>

#include "content/bitmap_writer.h"
#include "content/demo_content.h"
#include "content/demo_sounds.h"
#include "content/detail_map_writer.h"
#include "content/local_projectile_writer.h"
#include "content/particle_system_writer.h"
#include "foundation/upcalls.h"

namespace vesk {

namespace {

// Index 0 is transparent; then ramps of rain blue, flame orange and smoke grey.
enum : byte { RAIN = 1, FLAME = 16, SMOKE = 32, RAMP = 16 };

// Appends one generated shape as a bitmap, an instance and a one-frame sequence. The roundness is
// the exponent r of the curve |dx|^r + |dy|^r = 1 that bounds the shape: 2 gives an ellipse, a
// lower value a more pointed outline and a higher one a boxier outline.
void add_sprite(content_collection *collection, const char *name, int16_t width, int16_t height, byte ramp,
    double roundness)
{
    content_bitmap bitmap = {width, height, 0, 8, _8bit_encoding, std::vector<byte>(size_t(width * height), 0)};
    for (int16_t y = 0; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) {
            // Takes the pixel's centre, scaled so that the bitmap spans -1 to 1 each way. At the
            // raindrop's corner (2 by 8) dx is -0.5 and dy is -0.875: the exponent 4 gives a d of
            // about 0.65 and keeps the pixel, where 2 would give 1.02 and cut it.
            double dx = (x + 0.5 - width / 2.0) / (width / 2.0), dy = (y + 0.5 - height / 2.0) / (height / 2.0);
            double d = std::pow(std::abs(dx), roundness) + std::pow(std::abs(dy), roundness);
            // A skipped pixel keeps the 0 it was filled with, the transparent index.
            if (d > 1.0) continue;
            // With d from 0 to 1 the index stays within ramp + 1 to ramp + 15, brightest in the
            // middle. The ramp's first index is never drawn, which matters for the flame: its
            // first index is also the rain's last.
            bitmap.pixels[size_t(y * width + x)] = byte(ramp + 1 + int((1.0 - d) * (RAMP - 2)));
        }
    }
    collection->bitmaps.push_back({name, std::move(bitmap)});
    int16_t bitmap_index = int16_t(collection->bitmaps.size() - 1);
    // The frame names an instance and the instance names a bitmap, so each index is taken just
    // after its push.
    collection->instances.push_back(
        {0, bitmap_index, {int16_t(width / 2), int16_t(height / 2)}, {int16_t(width / 2), int16_t(height / 2)}});
    content_sequence sequence;
    sequence.name = name;
    sequence.frames.push_back({NONE, {int16_t(collection->instances.size() - 1)}});
    collection->sequences.push_back(sequence);
}

// Works on a copy of the default group, so whatever is not set here or by the caller keeps the
// default's value.
local_projectile_group_definition demo_group(int16_t sequence, int16_t stain, int16_t target, world_distance radius)
{
    local_projectile_group_definition group = *get_default_local_projectile_group_definition();
    group.collection_reference_tag = DEMO_WEATHER_COLLECTION_REFERENCE_TAG;
    group.sequence_indexes[_group_sequence_in_flight] = sequence;
    group.sequence_indexes[_group_sequence_stain] = stain;
    group.target_number_lower_bound = target;
    group.radius_lower_bound = radius;
    return group;
}

// Grass on the low ground, rock on the hill; the triangles take their textures from their corners.
content_detail_map demo_detail_map(const content_map &map)
{
    content_detail_map detail;
    detail.width = content_map_width(map);
    detail.height = content_map_height(map);
    // These values index the entries below, so the two must keep the same order: a height of 700
    // is still grass (1), 701 is rock (2).
    for (int16_t height : map.heights) detail.vertex_indices.push_back(byte(height > 700 ? 2 : 1));
    // Two triangles for each height, all on entry 0, the one without a texture.
    detail.triangle_indices.assign(detail.vertex_indices.size() * 2, 0);
    detail.entries = {content_detail_map_entry(tag(NONE), 0, "none"),
        content_detail_map_entry(DEMO_GRASS_DETAIL_TEXTURE_TAG, 31, "grass"),
        content_detail_map_entry(DEMO_ROCK_DETAIL_TEXTURE_TAG, 63, "rock")};
    return detail;
}

} // namespace

content_collection demo_weather_collection()
{
    content_collection collection;
    collection.colors.assign(SMOKE + RAMP, rgb_color{0, 0, 0, 0});
    for (int i = 0; i < RAMP; ++i) {
        // Climbs from 0x3000 to 0xE400, within 16 bits. At i = 15 the rain overwrites index 16,
        // which the flame set at i = 0, so the rain's brightest colour stays there.
        uint16_t level = uint16_t(0x3000 + i * 0xC00);
        collection.colors[size_t(RAIN + i)] = {uint16_t(level * 3 / 4), uint16_t(level * 7 / 8), level, 0};
        collection.colors[size_t(FLAME + i)] = {level, uint16_t(level / 2), uint16_t(level / 8), 0};
        collection.colors[size_t(SMOKE + i)] = {uint16_t(level / 2), uint16_t(level / 2), uint16_t(level / 2), 0};
    }
    // The calls must follow the order of the sequence enum in the header, since each sequence's
    // number is just its place in the collection.
    add_sprite(&collection, "raindrop", 2, 8, RAIN, 4.0);
    add_sprite(&collection, "flame", 12, 16, FLAME, 1.5);
    add_sprite(&collection, "smoke", 16, 16, SMOKE, 2.0);
    add_sprite(&collection, "scorch", 16, 12, SMOKE, 2.0);
    add_sprite(&collection, "splash", 8, 4, RAIN, 2.0);
    return collection;
}

void add_demo_weather_and_fire(content_map *map)
{
    // Adds to the flags so that those already set on the map survive.
    map->header.flags |= _mesh_can_catch_fire_flag;
    map->header.particle_system_tag = DEMO_PARTICLE_SYSTEM_TAG;
}

std::vector<content_tag> demo_weather_and_fire_tags(const content_map &map)
{
    particle_system_definition rain = default_content_particle_system(DEMO_WEATHER_COLLECTION_REFERENCE_TAG);
    rain.sequence_index = DEMO_RAINDROP_SEQUENCE;
    rain.splash_local_projectile_group_tag = DEMO_RAIN_SPLASH_GROUP_TAG;
    rain.ambient_sound_tag = DEMO_RAIN_AMBIENT_SOUND_TAG;

    linear_physics_definition rising = {};
    // A sideways delta of twice the minimum's size centres the drift on zero, from -16384 to
    // 16384, while the upward speed runs from 4 << 16 to 8 << 16.
    rising.initial_linear_velocity_min = {-1 << 14, -1 << 14, 4 << 16};
    rising.initial_linear_velocity_delta = {1 << 15, 1 << 15, 4 << 16};
    local_projectile_group_definition flame = demo_group(DEMO_FLAME_SEQUENCE, DEMO_SCORCH_SEQUENCE, 6, 160);
    flame.physics_tag = DEMO_RISING_PHYSICS_TAG;
    flame.flags = _group_projectiles_deleted_after_time_expires_flag;
    flame.expiration_time_lower_bound = 20;
    flame.expiration_time_delta = 20;
    // Smoke lives for 40 to 70 against the flame's 20 to 40, so it lasts at least as long as the
    // flame.
    local_projectile_group_definition smoke = demo_group(DEMO_SMOKE_SEQUENCE, NONE, 4, 200);
    smoke.physics_tag = DEMO_RISING_PHYSICS_TAG;
    smoke.flags = _group_projectiles_deleted_after_time_expires_flag;
    smoke.expiration_time_lower_bound = 40;
    smoke.expiration_time_delta = 30;
    local_projectile_group_definition splash = demo_group(DEMO_SPLASH_SEQUENCE, NONE, 0, 0);
    splash.flags = _group_is_media_surface_effect_flag | _group_projectiles_deleted_after_time_expires_flag;
    splash.expiration_time_lower_bound = 6;

    // The map's heights must be final by now, as the detail map is built from them. The tags refer
    // to each other by tag value, so a changed tag constant must change on both sides.
    std::vector<content_tag> tags = {
        make_collection_tag(DEMO_WEATHER_COLLECTION_TAG, "demo weather", demo_weather_collection()),
        make_collection_reference_tag(DEMO_WEATHER_COLLECTION_REFERENCE_TAG, "demo weather",
            DEMO_WEATHER_COLLECTION_TAG),
        make_particle_system_tag(DEMO_PARTICLE_SYSTEM_TAG, "demo rain", rain),
        make_local_physics_tag(DEMO_RISING_PHYSICS_TAG, "demo rising", make_local_physics(_linear, rising)),
        make_local_projectile_group_tag(DEMO_FIRE_GROUP_TAG, "fire", flame),
        make_local_projectile_group_tag(DEMO_SMOKE_GROUP_TAG, "smoke", smoke),
        make_local_projectile_group_tag(DEMO_RAIN_SPLASH_GROUP_TAG, "demo rain splash", splash),
        make_detail_map_tag(DEMO_LANDSCAPE_TAG, "demo detail map", demo_detail_map(map)),
        make_detail_texture_tag(DEMO_GRASS_DETAIL_TEXTURE_TAG, "demo grass", seeded_noise_image(64, 64, 85), 64, 64),
        make_detail_texture_tag(DEMO_ROCK_DETAIL_TEXTURE_TAG, "demo rock", gradient_image(128, 128), 128, 128),
    };
    return tags;
}

} // namespace vesk
