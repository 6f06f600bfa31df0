// fuzz_support.cpp: the shared game folder, the tag system on the foundation files, and state reset between inputs.

#include "fuzz_support.h"

#include <SDL.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "content/content_writer.h"
#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/demo_interface.h"
#include "content/film_builder.h"
#include "content/map_loader.h"
#include "content/object_writer.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/system_info.h"
#include "foundation/tag_files.h"
#include "foundation/tag_files_internal.h"
#include "foundation/tag_groups.h"
#include "shell/game_states.h"
#include "shell/recording.h"
#include "shell/screen_setup.h"
#include "shell/vesk.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/mesh.h"

namespace vesk::fuzz {

static std::string fuzz_folder;
static bool foundation_files_written;

static void remove_fuzz_folder()
{
    std::error_code ignored;
    if (!fuzz_folder.empty()) std::filesystem::remove_all(fuzz_folder, ignored);
}

// The folder and the system description, without the error state: the shell's start-up starts that itself, and
// a second start would leak the first.
static void make_fuzz_folder()
{
    if (!fuzz_folder.empty()) return;
    char pattern[] = "/tmp/vesk_fuzz_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
    fuzz_folder = pattern;
    atexit(remove_fuzz_folder);
    // The log is written to its fixed name in the working folder; here that name leads nowhere, or to the file
    // VESK_FUZZ_LOG names when a finding is looked into.
    const char *log = getenv("VESK_FUZZ_LOG");
    if (symlink(log && log[0] ? log : "/dev/null", LOG_FILE_NAME) != 0) abort();
    initialize_system_info();
}

void enter_fuzz_folder()
{
    if (!fuzz_folder.empty()) return;
    make_fuzz_folder();
    initialize_error_state("Vesk II");
}

bool require(bool ready, const char *what)
{
    if (ready) return true;
    std::fprintf(stderr, "fuzz: the set-up failed: %s\n", what);
    std::fflush(stderr);
    abort();
}

bool write_input_file(const std::string &path, const uint8_t *data, size_t size)
{
    std::error_code ignored;
    std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = size == 0 || fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

bool open_tag_system(const std::vector<content_tag> &tags)
{
    if (!foundation_files_written) {
        mkdir("tags", 0755);
        mkdir("plugins", 0755);
        mkdir("local", 0755);
        if (!write_foundation_files({tags})) return false;
        tag_files_initialize();
        foundation_files_written = true;
    }
    return tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
}

bool probe_dummy_screen_devices()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) return false;
    query_for_screen_devices();
    return get_screen_device_count() > 0;
}

void reset_errors()
{
    while (handle_error()) {}
}

void read_every_tag()
{
    tag_file_info filter;
    tag_file_info_new(&filter);
    static int32_t tag_indexes[MAXIMUM_SIMULTANEOUS_TAG_HEADERS];
    int32_t count = tag_file_enumerate(&filter, tag_indexes, MAXIMUM_SIMULTANEOUS_TAG_HEADERS);
    std::vector<byte> data;
    for (int32_t i = 0; i < count; ++i) {
        const tag_header *header = get_tag_header(tag_indexes[i]);
        if (!header) continue;
        int32_t opened = tag_file_open(header->group_tag, header->subgroup_tag);
        if (opened == NONE) continue;
        int32_t size = tag_file_get_header_data_size(opened);
        if (size < 0 || size > (1 << 24)) continue;
        data.resize(size_t(size) + 1);
        tag_file_read(opened, 0, size, data.data());
    }
}

bool start_demo_map_loader(bool load_map)
{
    enter_fuzz_folder();
    if (!open_tag_system(demo_folder_tags())) return false;
    preinitialize_definitions();
    start_map_loader();
    if (!load_map) return true;
    mesh_header header;
    load_map_definitions(read_mesh_header(DEMO_MAP_TAG, &header) ? header.media_tag : tag(NONE));
    if (!initialize_mesh_for_new_map(DEMO_MAP_TAG)) return false;
    initialize_markers_for_new_map();
    return !handle_error();
}

std::vector<content_tag> demo_folder_tags()
{
    std::vector<content_tag> tags = demo_map_tags();
    for (content_tag &t : demo_collection_tags()) tags.push_back(std::move(t));
    for (content_tag &t : demo_object_definition_tags()) tags.push_back(std::move(t));
    // Every map start loads the interface and the fonts it names.
    for (content_tag &t : map_start_interface_tags()) tags.push_back(std::move(t));
    return tags;
}

bool start_demo_shell()
{
    make_fuzz_folder();
    if (!write_film_game_folder()) return false;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Its answer is whether start-up ended with an error to report, which a warning gives too: what the targets
    // need is the demo map in the open tag system.
    initialize_vesk();
    initialize_main_globals();
    foundation_files_written = true;
    return tag_files_are_open() && tag_file_exists(MESH_GROUP_TAG, DEMO_MAP_TAG);
}

void demo_game_data(new_game_data *data)
{
    memset(data, 0, sizeof(*data));
    get_default_new_game_data(data, _game_type_local, DEMO_MAP_TAG);
    data->parameters.random_seed = 0x5EED;
    data->parameters.maximum_players = 1;
    data->player_count = 1;
    data->local_player_index = 0;
    new_player_data &player = data->players[0];
    player.type = _player_is_human;
    player.team_index = 0;
    player.unique_identifier = 1;
    player.team_captain_identifier = 1;
    strlcpy(player.appearance.name, "Fuzz", sizeof(player.appearance.name));
}

void run_started_map(int32_t ticks, int32_t ticks_per_step, bool draw)
{
    // A film or a restored save reads its commands from its blocks, and ends with them.
    bool replaying = !replay_over();
    // A step runs only the ticks its commands make available, which a restore reads a few at a time: the steps are
    // bounded by the game time and by their number.
    for (int step = 0; step < 512 && game_.game_time < ticks; ++step) {
        if (game_.flags & (_game_is_over_flag | _game_is_out_of_sync_flag)) break;
        if (replaying && replay_over()) break;
        // Both limits, as the restore sets them: the game's own bounds the ticks a step runs.
        game_.maximum_ticks_per_frame = int16_t(ticks_per_step);
        set_maximum_ticks_per_frame(int16_t(ticks_per_step));
        // A film's time is the film check's: it raises the target by each step, as the clock would. A restored save
        // reads its own times, as the running state's restore leaves them.
        if (game_.type == _game_type_replay && !restoring_from_saved_game()) game_.target_time += ticks_per_step;
        update_vesk(ticks_per_step);
        if (restoring_from_saved_game()) saved_game_update_local_projectile_groups(ticks_per_step);
    }
    set_maximum_ticks_per_frame(NONE);
    if (draw) {
        int16_t state = game_.state;
        game_.state = _game_state_running;
        idle_vesk(0, false);
        game_.state = state;
    }
    main_globals.restoring_from_save_game = false;
    dispose_vesk_from_old_map();
    reset_errors();
}

int32_t new_tag_holding(tag group, const char *name, int16_t version, const uint8_t *data, size_t size)
{
    int32_t tag_index = tag_file_new(group, name, version);
    if (tag_index != NONE && size > 0) tag_file_write(&tag_index, 0, int32_t(size), data);
    return tag_index;
}

} // namespace vesk::fuzz
