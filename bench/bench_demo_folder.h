// bench_demo_folder.h: the demo folder written into a temporary folder of its own, the tag files opened on it and
// the subsystems the map loader needs started; for benchmarks that run on the demo map. The world holds one map at
// a time, so a benchmark's world is an exclusive fixture: asking for another ends the one before, and the last ends
// before the ratios are printed.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/map_loader.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "graphics/shapes.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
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
// Where the benchmarks started: each folder of their own is left for it again when its fixture ends.
inline std::string &start_folder()
{
    static std::string path;
    return path;
}

inline std::string enter_bench_folder(char *pattern)
{
    std::string path = mkdtemp(pattern) ? pattern : "/tmp";
    if (start_folder().empty()) start_folder() = std::filesystem::current_path().string();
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

// The map's tables and the tag files let go, the folder left and removed.
inline void remove_demo_folder(const std::string &path)
{
    tag_files_close();
    reset_error_state();
    if (!start_folder().empty() && chdir(start_folder().c_str()) != 0) std::perror(start_folder().c_str());
    std::error_code ignored;
    if (path != "/tmp") std::filesystem::remove_all(path, ignored);
}

inline void load_demo_map_definitions()
{
    load_map_definitions(DEMO_MEDIA_TAG);
}

// The unit modules are started once a process, as the game starts them: a second start would register their died
// procedures again.
inline void initialize_monsters_once()
{
    static bool started = false;
    if (!started) initialize_monsters();
    started = true;
}

// The demo folder in a folder of its own, the objects and units started and the demo map loaded at the current
// gameplay version, with its units' tables ready for a benchmark's own kinds; the folder's path, and whether the
// map loaded.
inline std::string start_demo_unit_map(char *pattern, bool *loaded)
{
    std::string path = start_demo_folder(pattern);
    initialize_objects();
    initialize_monsters_once();
    current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
    load_demo_map_definitions();
    *loaded = initialize_mesh_for_new_map(DEMO_MAP_TAG);
    if (*loaded) initialize_monsters_for_new_map();
    return path;
}

// What load_map_definitions and a map's mesh took, given back in the reverse order, as a map's end does.
inline void dispose_demo_map()
{
    dispose_mesh_from_old_map();
    dispose_map_definitions();
}

// What start_demo_unit_map started, let go again: the units (when the map loaded), the map, the folder.
inline void end_demo_unit_map(const std::string &path, bool loaded)
{
    if (loaded) dispose_monsters_from_old_map();
    dispose_demo_map();
    remove_demo_folder(path);
}

// The plain unit kind the benchmarks build on: the default record drawn from the demo's scenery collection, with no
// object type of its own.
inline monster_definition demo_scenery_unit_kind()
{
    definition_globals *collections = find_definition_globals(COLLECTION_GROUP_TAG);
    int16_t collection = collections
        ? try_definition_tag_to_index(collections, DEMO_SCENERY_COLLECTION_TAG, false, false)
        : int16_t(NONE);
    monster_definition record = *get_default_monster_definition();
    record.collection_index = collection == NONE ? int16_t(0) : collection;
    record.object_type = NONE;
    return record;
}

// A unit of the given kind with no marker, artifact, path or target, its object (drawn from the collection) at the
// location; its slot. The benchmarks set what else their units need.
inline int16_t place_bare_unit(int16_t type, int16_t collection_index, const world_location3d &location)
{
    const int16_t slot = int16_t(new_datum(&monster_data_globals));
    new_object_data data = {};
    data.type = NONE;
    data.owner = _object_is_monster;
    data.owner_index = slot;
    data.scale = SHORT_FIXED_ONE;
    data.collection_index = collection_index;
    data.location = location;
    const int16_t object_index = new_object(&data);
    monster_data *monster = get_monster_data(slot);
    monster->type = monster->orig_type = type;
    monster->object_index = object_index;
    monster->artifact_index = monster->path_index = monster->target_monster_index = NONE;
    monster->marker_index = NONE;
    return slot;
}

struct exclusive_fixture {
    virtual ~exclusive_fixture() = default;
};

inline std::unique_ptr<exclusive_fixture> &current_fixture()
{
    static std::unique_ptr<exclusive_fixture> fixture;
    return fixture;
}

// The fixture of the kind asked for, made after the one in place (of another kind) has ended.
template <typename fixture> fixture &exclusive()
{
    std::unique_ptr<exclusive_fixture> &current = current_fixture();
    if (auto *same = dynamic_cast<fixture *>(current.get())) return *same;
    current.reset();
    current = std::make_unique<fixture>();
    return static_cast<fixture &>(*current);
}

inline void end_exclusive_fixture()
{
    current_fixture().reset();
}

} // namespace vesk::bench
