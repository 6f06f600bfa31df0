// bench_demo_folder.h: the demo folder written into a temporary folder of its own, the tag files opened on it and
// the subsystems the map loader needs started; for benchmarks that run on the demo map.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/demo_content.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "graphics/shapes.h"
#include "world/connectors.h"
#include "world/lightning.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/world.h"

namespace vesk::bench {

// A folder of its own made (and entered) from a mkdtemp pattern, with its "tags" folder; "/tmp" when none could be
// made.
inline std::string enter_bench_folder(char *pattern)
{
    std::string path = mkdtemp(pattern) ? pattern : "/tmp";
    if (chdir(path.c_str()) != 0) std::perror(path.c_str());
    mkdir("tags", 0755);
    initialize_error_state("vesk bench");
    return path;
}

// The tag files opened on the foundation files written there, and the subsystems the map loader needs started.
inline void open_tag_files_and_start_map_loader()
{
    tag_files_initialize();
    tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
    initialize_world();
    initialize_shapes();
    initialize_string_definitions();
    initialize_definitions(&media_definitions);
    initialize_markers();
    initialize_mesh();
    initialize_connectors();
    // The media's splashes are projectile groups, which need the projectiles' kinds and the objects'.
    initialize_objects();
    initialize_projectiles();
    initialize_local_projectiles();
    // Projectile groups name shockwaves and projectiles name bolts: their kinds must resolve.
    initialize_mesh_effects();
    initialize_lightning();
}

// The demo folder in a folder of its own, as above.
inline std::string start_demo_folder(char *pattern)
{
    std::string path = enter_bench_folder(pattern);
    write_demo_foundation_files();
    open_tag_files_and_start_map_loader();
    return path;
}

inline void remove_demo_folder(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// What a map's start needs before its mesh, in the map start's order: its strings, collections, the objects and
// projectiles its media's splashes are made of, and the media.
inline void load_map_definitions(tag media_tag)
{
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map(false);
    initialize_objects_for_new_map();
    initialize_local_projectiles_for_new_map();
    initialize_mesh_effects_for_new_map();
    initialize_lightning_for_new_map();
    initialize_projectiles_for_new_map();
    initialize_definitions_for_new_map(&media_definitions);
    // A map may name its fences' connector definition in its header.
    if (connector_data_globals.count != NONE) dispose_connectors_from_old_map();
    initialize_connectors_for_new_map();
    try_definition_tag_to_index(&media_definitions, media_tag, true, false);
}

inline void load_demo_map_definitions()
{
    load_map_definitions(DEMO_MEDIA_TAG);
}

} // namespace vesk::bench
