// saved_game_fuzz.cpp: a saved game from anywhere ('save' tags): its header, section and snapshot read as the load
// dialog reads them, then the save continued and its replay run a few frames, as the shell restores it.

#include <cstdlib>

#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "shell/recording.h"
#include "shell/saved_games.h"
#include "shell/vesk.h"
#include "units/commands.h"
#include "units/monsters.h"

using namespace vesk;

namespace {

bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return false;
    initialize_commands();
    initialize_recording();
    return true;
}

void restore(int32_t tag_index)
{
    new_game_data game;
    int32_t ticks;
    observer_location location;
    fixed zoom;
    cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
    int16_t count;
    store_game_flags(0);
    game_.game_time = 0;
    game_.target_time = 0;
    if (!continue_saved_game_from_header(tag_index, &game, &ticks, &location, &zoom, lines, &count)) return;
    initialize_commands_for_new_map();
    dispose_recording_from_old_map();
    for (int frame = 0; frame < 64 && !replay_over(); ++frame) {
        update_replay(1800);
        while (dequeue_incoming_command(game_.target_time)) {}
        game_.game_time = game_.target_time;
    }
    stop_recording();
    dispose_recording_from_old_map();
    dispose_commands_from_old_map();
    reset_monster_initializers();
    store_game_flags(0);
}

} // namespace

// The input is the saved game's data, stored at the current version.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = set_up();
    if (!ready) return 0;
    int32_t tag_index = tag_file_new(SAVED_GAME_GROUP_TAG, "fuzz save", SAVE_GAME_VERSION_NUMBER);
    if (tag_index == NONE) return 0;
    if (size) tag_file_write(&tag_index, 0, int32_t(size), data);
    tag subgroup = tag_file_get_header_subgroup(tag_index);
    int16_t width, height, encoding;
    free(read_save_game_snapshot(tag_index, &width, &height, &encoding));
    restore(tag_index);
    tag_index = tag_file_open(SAVED_GAME_GROUP_TAG, subgroup);
    if (tag_index != NONE) tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
