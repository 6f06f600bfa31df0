// demo_sounds.h: the demo map's sounds: the barrels' burst, the bombs' shockwave, the campfire's crackle and the
// rain, as synthetic sines through the project's encoder, and the map's reverb.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/mesh_writer.h"

namespace vesk {

inline constexpr tag DEMO_BARREL_BURST_SOUND_TAG = make_tag("85n1");
inline constexpr tag DEMO_SHOCKWAVE_SOUND_TAG = make_tag("85n2");
inline constexpr tag DEMO_CAMPFIRE_SOUND_TAG = make_tag("85n3");
inline constexpr tag DEMO_RAIN_SOUND_TAG = make_tag("85n4");
inline constexpr tag DEMO_CAMPFIRE_AMBIENT_SOUND_TAG = make_tag("85nc");
inline constexpr tag DEMO_RAIN_AMBIENT_SOUND_TAG = make_tag("85nr");
// The burning cells' crackle, under the name the fire looks for.
inline constexpr tag DEMO_FIRE_AMBIENT_SOUND_TAG = make_tag("amfi");

// The barrels' and bombs' burst sounds (the projectiles' tags include them).
std::vector<content_tag> demo_burst_sound_tags();
// The other sound tags above.
std::vector<content_tag> demo_sound_tags();
// A forest's reverb on the demo map.
void add_demo_reverb(content_map *map);

} // namespace vesk
