// demo_scenery.h: the demo map's scenery: trees and rocks, a wall of stones that blocks the ground, a hut that
// falls into a ruin, an item, a banner, a gate that opens in three frames and a fence of posts joined by a connector.
#pragma once

#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "content/mesh_writer.h"

namespace vesk {

inline constexpr tag DEMO_SCENERY_EXTRAS_COLLECTION_TAG = make_tag("85cz");
inline constexpr tag DEMO_TREES_REFERENCE_TAG = make_tag("85rt");
inline constexpr tag DEMO_SCENERY_EXTRAS_REFERENCE_TAG = make_tag("85rz");
inline constexpr tag DEMO_TREE_SCENERY_TAGS[3] = {make_tag("85s1"), make_tag("85s2"), make_tag("85s3")};
inline constexpr tag DEMO_ROCK_SCENERY_TAG = make_tag("85sr");
inline constexpr tag DEMO_WALL_STONE_SCENERY_TAG = make_tag("85sw");
inline constexpr tag DEMO_HUT_SCENERY_TAG = make_tag("85sh");
inline constexpr tag DEMO_ITEM_SCENERY_TAG = make_tag("85si");
inline constexpr tag DEMO_POST_SCENERY_TAG = make_tag("85sp");
inline constexpr tag DEMO_BANNER_SCENERY_TAG = make_tag("85sb");
// The projectile the chest lies as: the demo's item projectile, written by the projectiles' demo content.
inline constexpr tag DEMO_CHEST_PROJECTILE_TAG = make_tag("85pi");
inline constexpr tag DEMO_GATE_ANIMATION_TAG = make_tag("85ag");
inline constexpr tag DEMO_GATE_MODEL_TAGS[3] = {make_tag("85g1"), make_tag("85g2"), make_tag("85g3")};
inline constexpr tag DEMO_FENCE_CONNECTOR_TAG = make_tag("85cf");
inline constexpr int16_t DEMO_FENCE_POST_COUNT = 5;
inline constexpr int16_t DEMO_FENCE_FIRST_IDENTIFIER = 2000;
inline constexpr int16_t DEMO_GATE_SHADOW_WIDTH = 32, DEMO_GATE_SHADOW_HEIGHT = 16;

// The sequences of the extras collection.
enum : int16_t {
    _demo_sequence_wall_stone,
    _demo_sequence_hut,
    _demo_sequence_hut_ruin,
    _demo_sequence_post,
    _demo_sequence_item,
    _demo_sequence_fence_link,
    _demo_sequence_banner,
    NUMBER_OF_DEMO_SCENERY_SEQUENCES
};
// World radii of the sequences that mark terrain or are measured by tests.
inline constexpr int16_t DEMO_WALL_STONE_RADIUS = 520;
inline constexpr int16_t DEMO_HUT_RADIUS = 200;
inline constexpr int16_t DEMO_POST_RADIUS = 40;
inline constexpr int16_t DEMO_BANNER_TICKS_PER_FRAME = 2;
inline constexpr int16_t DEMO_BANNER_FRAMES = 3;

content_collection demo_scenery_extras_collection();
// Every tag the demo scenery needs beyond the demo's object definitions, the trees' collection and its buildings.
std::vector<content_tag> demo_scenery_tags();
// The palette entries, markers and saved connector of the demo scenery, added to a map; sets its connector tag.
void add_demo_scenery(content_map *map);

} // namespace vesk
