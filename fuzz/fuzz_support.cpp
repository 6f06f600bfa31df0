// fuzz_support.cpp: the shared game folder, the tag system on the foundation files, and state reset between inputs.

#include "fuzz_support.h"

#include <SDL.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "content/content_writer.h"
#include "foundation/errors.h"
#include "foundation/system_info.h"
#include "foundation/tag_files.h"
#include "foundation/tag_files_internal.h"
#include "foundation/tag_groups.h"
#include "shell/recording.h"
#include "shell/screen_setup.h"
#include "shell/vesk.h"
#include "units/commands.h"
#include "units/monsters.h"

namespace vesk::fuzz {

static std::string fuzz_folder;
static bool foundation_files_written;

static void remove_fuzz_folder()
{
    std::error_code ignored;
    if (!fuzz_folder.empty()) std::filesystem::remove_all(fuzz_folder, ignored);
}

void enter_fuzz_folder()
{
    if (!fuzz_folder.empty()) return;
    char pattern[] = "/tmp/vesk_fuzz_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
    fuzz_folder = pattern;
    atexit(remove_fuzz_folder);
    // The log is written to its fixed name in the working folder; here that name leads nowhere.
    if (symlink("/dev/null", LOG_FILE_NAME) != 0) abort();
    initialize_system_info();
    initialize_error_state("Vesk II");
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

bool start_film_system()
{
    enter_fuzz_folder();
    if (!open_tag_system()) return false;
    initialize_commands();
    initialize_recording();
    return true;
}

void play_started_replay(int frames, int32_t ticks_per_frame)
{
    initialize_commands_for_new_map();
    dispose_recording_from_old_map(); // the replay's map starts
    for (int frame = 0; frame < frames && !replay_over(); ++frame) {
        update_replay(ticks_per_frame);
        while (dequeue_incoming_command(game_.target_time)) {}
        game_.game_time = game_.target_time;
    }
    stop_recording(); // a saved game's replay goes on recording once it is over
    dispose_recording_from_old_map();
    dispose_commands_from_old_map();
    reset_monster_initializers();
    store_game_flags(0);
}

int32_t new_tag_holding(tag group, const char *name, int16_t version, const uint8_t *data, size_t size)
{
    int32_t tag_index = tag_file_new(group, name, version);
    if (tag_index != NONE && size > 0) tag_file_write(&tag_index, 0, int32_t(size), data);
    return tag_index;
}

} // namespace vesk::fuzz
