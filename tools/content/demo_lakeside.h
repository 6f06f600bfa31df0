// demo_lakeside.h: a pool in the main menu's first view, its near shore ahead of the team's start: a stone tower on
// its far shore, a torch, a cart and trees by and in the water, all reflected in it.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/mesh_writer.h"

namespace vesk {

inline constexpr tag DEMO_LAKESIDE_TOWER_TAG = make_tag("85kw");
inline constexpr tag DEMO_TORCH_SCENERY_TAG = make_tag("85kt");
inline constexpr tag DEMO_TORCH_GLOW_SCENERY_TAG = make_tag("85kg");
inline constexpr tag DEMO_CART_SCENERY_TAG = make_tag("85kc");
inline constexpr tag DEMO_LAKESIDE_TREE_SCENERY_TAG = make_tag("85kr");
// The lakeside's scenery is drawn this many times its sprites' size (8.8 fixed), so that it reads from the first
// view beside the tower; one scale for all, so that the torch's glow stays round its flame.
inline constexpr tag DEMO_LAKESIDE_OBJECT_TAG = make_tag("85kl");
inline constexpr int16_t DEMO_LAKESIDE_SCALE = 8 * 256;
// The pool's middle, in cells, and its radius: a shallow ring round a deeper middle.
inline constexpr int32_t DEMO_POOL_X = 43, DEMO_POOL_Y = 28;
inline constexpr double DEMO_POOL_RADIUS = 3.0;
// Cells this far from the pool's middle reflect what stands on them.
inline constexpr double DEMO_POOL_REFLECTION_RADIUS = 7.0;
// The tower's south-west cell, on the pool's east shore.
inline constexpr int32_t DEMO_LAKESIDE_TOWER_X = 46, DEMO_LAKESIDE_TOWER_Y = 27;
inline constexpr int16_t DEMO_LAKESIDE_TOWER_HEIGHT = 900;

// The pool cut into the map's heights and media, its reflecting cells, and the tower's and scenery's markers.
void add_demo_lakeside(content_map *map);
// The tower's geometry and model, the lakeside's object definition and its tree's, torch's, glow's and cart's
// scenery definitions.
std::vector<content_tag> demo_lakeside_tags();

} // namespace vesk
