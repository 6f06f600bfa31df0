// demo_projectiles.h: the demo map's projectiles: items lying about, barrels that fall and burst into chunks with
// contrails and stains, the units' strikes, arrows and bombs and what shows where they hurt, the internal dust and
// smoke, the water's splashes and a wind.
#pragma once

#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "content/mesh_writer.h"
#include "world/media_definitions.h"
#include "world/projectile_definitions.h"

namespace vesk {

inline constexpr tag DEMO_PROJECTILE_COLLECTION_TAG = make_tag("85cp");
inline constexpr tag DEMO_BARREL_OBJECT_TAG = make_tag("85ob");
inline constexpr tag DEMO_FLOATING_OBJECT_TAG = make_tag("85of");
inline constexpr tag DEMO_CHUNK_OBJECT_TAG = make_tag("85oc");
inline constexpr tag DEMO_BARREL_PROJECTILE_TAG = make_tag("85pb");
inline constexpr tag DEMO_CHUNK_PROJECTILE_TAG = make_tag("85pc");
inline constexpr tag DEMO_CONTRAIL_PROJECTILE_TAG = make_tag("85pt");
inline constexpr tag DEMO_ITEM_PROJECTILE_TAG = make_tag("85pi");
// The artifacts as they lie on the ground: the rod, the pouch, the hourglass, the mask and the standard.
inline constexpr tag DEMO_ROD_PROJECTILE_TAG = make_tag("85i1");
inline constexpr tag DEMO_POUCH_PROJECTILE_TAG = make_tag("85i2");
inline constexpr tag DEMO_HOURGLASS_PROJECTILE_TAG = make_tag("85i3");
inline constexpr tag DEMO_MASK_PROJECTILE_TAG = make_tag("85i4");
inline constexpr tag DEMO_STANDARD_PROJECTILE_TAG = make_tag("85i5");
inline constexpr tag DEMO_SPLASH_PROJECTILE_TAG = make_tag("85ps");
inline constexpr tag DEMO_BARREL_BURST_GROUP_TAG = make_tag("85rb");
inline constexpr tag DEMO_SPLASH_GROUP_TAG = make_tag("85rs");
inline constexpr tag DEMO_WIND_TAG = make_tag("85ww");
inline constexpr tag DEMO_PROJECTILE_COLLECTION_REFERENCE_TAG = make_tag("85cq");
inline constexpr tag DEMO_BURST_SMOKE_PHYSICS_TAG = make_tag("85lp");
inline constexpr tag DEMO_BURST_SMOKE_GROUP_TAG = make_tag("85lg");
// The units' weapons: the soldier's strike, the archer's arrow, the bomb thrower's bomb and its burst, and what
// shows where a unit is hit, blocks a blow or dies.
inline constexpr tag DEMO_ARROW_OBJECT_TAG = make_tag("85oa");
inline constexpr tag DEMO_BOMB_OBJECT_TAG = make_tag("85oe");
inline constexpr tag DEMO_STRIKE_PROJECTILE_TAG = make_tag("85pm");
inline constexpr tag DEMO_ARROW_PROJECTILE_TAG = make_tag("85pa");
inline constexpr tag DEMO_BOMB_PROJECTILE_TAG = make_tag("85pe");
inline constexpr tag DEMO_BLOOD_PROJECTILE_TAG = make_tag("85pd");
inline constexpr tag DEMO_BOMB_BURST_GROUP_TAG = make_tag("85re");
inline constexpr tag DEMO_WOUND_GROUP_TAG = make_tag("85rw");
inline constexpr tag DEMO_PARRY_GROUP_TAG = make_tag("85rp");
inline constexpr tag DEMO_DEATH_GROUP_TAG = make_tag("85rd");
inline constexpr tag DEMO_HARD_DEATH_GROUP_TAG = make_tag("85rh");

// Sequences of the projectile collection.
enum : int16_t {
    _demo_barrel_sequence,
    _demo_chunk_sequence,
    _demo_item_sequence,
    _demo_puff_sequence,
    _demo_splash_sequence,
    _demo_scorch_sequence,
    _demo_smudge_sequence,
    _demo_arrow_sequence,
    _demo_bomb_sequence,
    _demo_blood_sequence,
};

content_collection demo_projectile_collection();
// The barrel burst's definitions, for tests that drop barrels of their own.
projectile_definition demo_barrel_definition();
// The weapons' definitions, for tests that check what they do.
projectile_definition demo_strike_definition();
projectile_definition demo_arrow_definition();
projectile_definition demo_bomb_definition();

// Adds the map's items, its artifacts lying as items (two pouches, one of each other kind) and its barrels (their
// palette entries and markers) and its wind.
void add_demo_projectile_markers(content_map *map);
// Gives the water its splashes.
void add_demo_media_splashes(media_definition *media);
// Every tag the above refer to: collection, object and projectile definitions, groups, the bursts' smoke (a local
// projectile group and its physics), 'indc', 'inst' and the wind.
std::vector<content_tag> demo_projectile_tags();

} // namespace vesk
