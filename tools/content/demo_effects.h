// demo_effects.h: the demo map's presentation effects: smoke on the barrel chunks, a campfire placed by a marker,
// ripples on the pond, the barrel burst's shockwave and a lightning projectile with its bolt.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/mesh_writer.h"
#include "world/media_definitions.h"

namespace vesk {

inline constexpr tag DEMO_EFFECTS_COLLECTION_TAG = make_tag("85ce");
inline constexpr tag DEMO_EFFECTS_REFERENCE_TAG = make_tag("85cf");
inline constexpr tag DEMO_CHUNK_SMOKE_GROUP_TAG = make_tag("85ls");
inline constexpr tag DEMO_CAMPFIRE_GROUP_TAG = make_tag("85lc");
inline constexpr tag DEMO_RIPPLE_GROUP_TAG = make_tag("85lr");
inline constexpr tag DEMO_SMOKE_PHYSICS_TAG = make_tag("85hs");
inline constexpr tag DEMO_FLAME_PHYSICS_TAG = make_tag("85hf");
inline constexpr tag DEMO_SHOCKWAVE_TAG = make_tag("85me");
inline constexpr tag DEMO_LIGHTNING_TAG = make_tag("85li");
inline constexpr tag DEMO_LIGHTNING_PROJECTILE_TAG = make_tag("85pl");
// Where the campfire burns: on the flat ground west of the items.
inline constexpr world_point3d DEMO_CAMPFIRE_POSITION = {30 * 512, 24 * 512, 0};

// Adds the campfire's palette entry and marker.
void add_demo_effect_markers(content_map *map);
// Gives the water its ripples.
void add_demo_media_surface_effects(media_definition *media);
// Every tag the above and the projectiles' smoke and shockwave refer to.
std::vector<content_tag> demo_effect_tags();

} // namespace vesk
