// mesh_fixture.h: maps built with the content writer, written into the foundation files of a fresh working folder
// and loaded through the engine's own map start.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "content/collection_writer.h"
#include "content/demo_content.h"
#include "content/map_loader.h"
#include "content/mesh_writer.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "shell/vesk.h"
#include "sound/sound_manager.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "world/connectors.h"
#include "world/lightning.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"
#include "world/world.h"

namespace vesk::test {

inline constexpr tag TEST_MAP_TAG = make_tag("tmap");

// A flat map of the given submeshes, with the demo's landscape and media names.
inline content_map flat_map(int16_t submesh_width, int16_t submesh_height, int16_t height = 0)
{
    content_map map;
    map.submesh_width = submesh_width;
    map.submesh_height = submesh_height;
    map.heights.assign(size_t(content_map_width(map) * content_map_height(map)), height);
    map.header = default_content_mesh_header();
    map.header.landscape_collection_tag = DEMO_LANDSCAPE_TAG;
    map.header.media_tag = DEMO_MEDIA_TAG;
    return map;
}

// The start-up calls the map loader needs, once per test program.
inline void initialize_world_subsystems_once()
{
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    started_log_path();
    start_map_loader();
}

class mesh_fixture : public ::testing::Test {
protected:
    // Every test starts from the program's start: game time 0, both generators at their first seed and no sound
    // request heard; what it leaves is put back, so tests pass in one process in any order.
    void SetUp() override
    {
        initialize_world_subsystems_once();
        saved_version = current_gameplay_version;
        saved_game_time = game_.game_time;
        saved_seed = get_random_seed();
        saved_local_seed = get_local_random_seed();
        game_.game_time = 0;
        set_random_seed(DEFAULT_RANDOM_SEED);
        set_local_random_seed(DEFAULT_RANDOM_SEED);
        clear_recorded_sound_requests();
        mkdir("tags", 0755);
    }
    void TearDown() override
    {
        unload();
        tag_files_close();
        current_gameplay_version = saved_version;
        game_.game_time = saved_game_time;
        set_random_seed(saved_seed);
        set_local_random_seed(saved_local_seed);
        clear_recorded_sound_requests();
    }

    // The map under TEST_MAP_TAG, with the demo landscape (for the map's size), media and reference, and any
    // extra tags; the tag system is opened on them.
    ::testing::AssertionResult write_map(const content_map &map, std::vector<content_tag> extra = {})
    {
        std::vector<content_tag> tags = std::move(extra);
        tags.push_back(make_mesh_tag(TEST_MAP_TAG, "test map", map));
        return write_tags(tags, map);
    }
    ::testing::AssertionResult write_mesh_data(const std::vector<byte> &data, const content_map &sized_like,
        int16_t version = MESH_VERSION_NUMBER)
    {
        content_tag mesh = make_content_tag(MESH_GROUP_TAG, TEST_MAP_TAG, "test map", data);
        mesh.version = version;
        return write_tags({mesh}, sized_like);
    }
    ::testing::AssertionResult write_tags(std::vector<content_tag> tags, const content_map &sized_like)
    {
        tags.push_back(make_collection_tag(DEMO_LANDSCAPE_TAG, "landscape", build_landscape_collection(sized_like)));
        media_definition media = default_content_media_definition();
        media.collection_reference_tag = DEMO_MEDIA_COLLECTION_REFERENCE_TAG;
        tags.push_back(make_media_tag(DEMO_MEDIA_TAG, "water", media));
        tags.push_back(make_collection_reference_tag(DEMO_MEDIA_COLLECTION_REFERENCE_TAG, "water", DEMO_LANDSCAPE_TAG));
        return write_tags_alone(tags);
    }
    ::testing::AssertionResult write_tags_alone(const std::vector<content_tag> &tags)
    {
        tag_files_close();
        if (!write_foundation_files({tags})) return ::testing::AssertionFailure() << "couldn't write the files";
        // Files rewritten within a second, at the same size, would look unchanged to the known-file store.
        static int generation = 0;
        auto stamp = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++generation);
        for (const auto &entry : std::filesystem::directory_iterator("tags")) {
            std::filesystem::last_write_time(entry.path(), stamp);
        }
        tag_files_initialize();
        if (!tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) {
            return ::testing::AssertionFailure() << "tag_files_open failed";
        }
        return ::testing::AssertionSuccess();
    }

    // The shell's order: the collections and media for the map, the media named by the header, then the mesh.
    bool load(tag mesh_tag = TEST_MAP_TAG)
    {
        unload();
        mesh_header header;
        load_map_definitions(read_mesh_header(mesh_tag, &header) ? header.media_tag : tag(NONE));
        loaded = true;
        bool result = initialize_mesh_for_new_map(mesh_tag);
        if (result) initialize_markers_for_new_map();
        return result;
    }
    void unload()
    {
        if (!loaded) return;
        dispose_mesh_from_old_map();
        // Tests that place models start them on the map themselves; disposing tables never started is harmless.
        dispose_models_from_old_map();
        dispose_map_definitions();
        reset_error_state();
        loaded = false;
    }

    temporary_working_folder folder;
    int32_t saved_version = 0;
    int32_t saved_game_time = 0;
    uint32_t saved_seed = DEFAULT_RANDOM_SEED, saved_local_seed = DEFAULT_RANDOM_SEED;
    bool loaded = false;
};

} // namespace vesk::test
