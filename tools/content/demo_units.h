// demo_units.h: the demo's units: a soldier, an archer and a bomb thrower for each of the map's two teams, their
// kinds, names and the unit module's own effect groups.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/mesh_writer.h"
#include "units/artifact_definitions.h"
#include "units/monster_definitions.h"

namespace vesk {

inline constexpr tag DEMO_SOLDIER_MONSTER_TAG = make_tag("85ms");
inline constexpr tag DEMO_ARCHER_MONSTER_TAG = make_tag("85ma");
inline constexpr tag DEMO_BOMBER_MONSTER_TAG = make_tag("85mb");
inline constexpr tag DEMO_SOLDIER_UNIT_TAG = make_tag("85us");
inline constexpr tag DEMO_ARCHER_UNIT_TAG = make_tag("85ua");
inline constexpr tag DEMO_BOMBER_UNIT_TAG = make_tag("85ub");
inline constexpr tag DEMO_SOLDIER_OBJECT_TAG = make_tag("85o1");
inline constexpr tag DEMO_ARCHER_OBJECT_TAG = make_tag("85o2");
inline constexpr tag DEMO_BOMBER_OBJECT_TAG = make_tag("85o3");
// The wildlife that lives by the pool by its own behaviours: deer, chickens and a soaring bird, of the ambient life
// class, drawn with the archer's figure on one light body.
inline constexpr tag DEMO_DEER_MONSTER_TAG = make_tag("85md");
inline constexpr tag DEMO_CHICKEN_MONSTER_TAG = make_tag("85mc");
inline constexpr tag DEMO_BIRD_MONSTER_TAG = make_tag("85mf");
inline constexpr tag DEMO_DEER_UNIT_TAG = make_tag("85ud");
inline constexpr tag DEMO_CHICKEN_UNIT_TAG = make_tag("85uc");
inline constexpr tag DEMO_BIRD_UNIT_TAG = make_tag("85uf");
inline constexpr tag DEMO_WILDLIFE_OBJECT_TAG = make_tag("85o4");
// The colours every kind starts from, which each player's copy paints in its own.
inline constexpr tag DEMO_UNIT_COLLECTION_REFERENCE_TAG = make_tag("85cr");
inline constexpr tag DEMO_UNIT_NAMES_TAG = make_tag("85tn");
// A charm no unit carries yet, drawn as the item lying about.
inline constexpr tag DEMO_CHARM_ARTIFACT_TAG = make_tag("85at");
// The artifacts lying on the map (each as its own item, demo_projectiles) and carried by the soldiers: a rod that
// shoots bolts in place of its holder's own attack until its charges are spent; a pouch of bombs, refilled by
// picking up another pouch; an hourglass that makes its holder a swift runner for a while and then vanishes; a mask
// that makes its holder an archer in its owner's colours; a standard that may not be dropped.
inline constexpr tag DEMO_ROD_ARTIFACT_TAG = make_tag("85a1");
inline constexpr tag DEMO_POUCH_ARTIFACT_TAG = make_tag("85a2");
inline constexpr tag DEMO_HOURGLASS_ARTIFACT_TAG = make_tag("85a3");
inline constexpr tag DEMO_MASK_ARTIFACT_TAG = make_tag("85a4");
inline constexpr tag DEMO_STANDARD_ARTIFACT_TAG = make_tag("85a5");
// The kind an hourglass makes of its holder: a soldier who runs.
inline constexpr tag DEMO_RUNNER_MONSTER_TAG = make_tag("85mq");
// What every soldier starts with: a pouch put away and the rod in hand.
inline constexpr tag DEMO_SOLDIER_ARTIFACTS_GROUP_TAG = make_tag("85ri");
inline constexpr int16_t DEMO_SOLDIER_ARTIFACTS_CARRIED = 3;
inline constexpr int16_t DEMO_HOURGLASS_SECONDS = 20;
// The censored death's group and the confusion shown round a confused unit: local projectile groups.
inline constexpr tag DEMO_CENSORED_DEATH_GROUP_TAG = make_tag("nobd");
inline constexpr tag DEMO_CONFUSION_GROUP_TAG = make_tag("coef");

inline constexpr int16_t DEMO_UNIT_SIDES = 2; // the map's two teams
inline constexpr int DEMO_UNIT_KINDS = 3;
inline constexpr int DEMO_UNITS_PER_SIDE = 6;
// How far each kind looks for an enemy; the sides' markers lie within it of each other.
inline constexpr short_world_distance DEMO_UNIT_ACTIVATION_DISTANCE = 10 * WORLD_ONE;
// How far off a foe the demo's archers and bombers still walk up to it, rather than hold their ground.
inline constexpr short_world_distance DEMO_MISSILE_PRESSING_DISTANCE = 24 * WORLD_ONE;
// Centre to centre: two bodies of about 50 each stop short of touching as they close, farther apart than their radii.
inline constexpr short_world_distance DEMO_SOLDIER_REACH = 256;
inline constexpr short_world_distance DEMO_ARCHER_RANGE = 5 * WORLD_ONE;
inline constexpr short_world_distance DEMO_BOMBER_RANGE = 4 * WORLD_ONE;
// The unit tags, in the order of each team's palette entries.
inline constexpr tag DEMO_UNIT_TAGS[DEMO_UNIT_KINDS] = {DEMO_SOLDIER_UNIT_TAG, DEMO_ARCHER_UNIT_TAG,
    DEMO_BOMBER_UNIT_TAG};

monster_definition demo_soldier_definition();
monster_definition demo_archer_definition();
monster_definition demo_bomber_definition();
// A wildlife kind living by the behaviour named ("deer", "chic" or "soar").
monster_definition demo_wildlife_definition(tag behaviour_tag);
artifact_definition demo_charm_definition();
artifact_definition demo_rod_definition();
artifact_definition demo_pouch_definition();
artifact_definition demo_hourglass_definition();
artifact_definition demo_mask_definition();
artifact_definition demo_standard_definition();

// Adds each team's three unit palette entries and its six markers: the sides face each other across the open
// ground north of the pool, in the menu's first view. Each side's middle soldier respawns when it dies, brought
// back through a world knot.
void add_demo_unit_markers(content_map *map);
// Every tag the above refer to: the three kinds with their objects and unit definitions, the wildlife's three, the colours, the names,
// the charm and the five artifacts with the runner's kind and the soldiers' initial group, the fourteen internal
// projectile groups and the two local groups.
std::vector<content_tag> demo_unit_tags();

} // namespace vesk
