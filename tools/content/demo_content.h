// demo_content.h: the demo game's own content: the map behind the main menu with its landscape and media.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "content/mesh_writer.h"

namespace vesk {

struct content_map;

inline constexpr tag DEMO_MAP_TAG = make_tag("85gi");
inline constexpr tag DEMO_LANDSCAPE_TAG = make_tag("85gl");
inline constexpr tag DEMO_MEDIA_TAG = make_tag("85gw");
inline constexpr tag DEMO_MEDIA_COLLECTION_REFERENCE_TAG = make_tag("85gr");
inline constexpr tag DEMO_MAP_DESCRIPTION_TAG = make_tag("85gd");
// The map's structures: one geometry and one model of each name, textured from the buildings' reference.
inline constexpr tag DEMO_BUILDINGS_COLLECTION_REFERENCE_TAG = make_tag("85gb");
inline constexpr tag DEMO_BUILDING_TAG = make_tag("85gh");
inline constexpr tag DEMO_WALL_TAG = make_tag("85gv");
inline constexpr char DEMO_MAP_NAME[] = "Demo Valley";
// The map's tag name: its leading number makes it the first single-player level.
inline constexpr char DEMO_MAP_ENTRY_NAME[] = "101 demo map";
// The cells at the centres of the map's landmarks, which the films march over: the hill with its snowy top in the
// west (beyond the ridge, whose pass lies north of it) and the wading pond in the south, ringed by marsh.
inline constexpr int32_t DEMO_HILL_X = 18, DEMO_HILL_Y = 42;
inline constexpr int32_t DEMO_POND_X = 40, DEMO_POND_Y = 14;

// The demo valley: its ground, structures, scenery and wildlife, and both sides' units facing each other north of
// the pond.
content_map demo_map();
// Every tag of the demo map, each attributed to its group's foundation file.
std::vector<content_tag> demo_map_tags();
// The five foundation files holding the demo content (the demo map with its entry point, the shell's string lists,
// the interface fonts, the text conventions and the film names) in "tags" below the working folder.
bool write_demo_foundation_files();

} // namespace vesk
