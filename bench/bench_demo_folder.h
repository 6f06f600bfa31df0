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
#include "content/map_loader.h"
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
    start_map_loader();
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

inline void load_demo_map_definitions()
{
    load_map_definitions(DEMO_MEDIA_TAG);
}

} // namespace vesk::bench
