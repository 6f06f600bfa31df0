// saved_game_fuzz.cpp: a saved game from anywhere ('save' tags): listed, shown and chosen as the load dialog does,
// its snapshot read, then the save continued and its replay run a few frames, as the shell restores it.

#include <cstdlib>

#include "dialogs/dialog_lists.h"
#include "dialogs/dialogs.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "shell/recording.h"
#include "shell/saved_games.h"
#include "shell/vesk.h"

using namespace vesk;

namespace {

// The load dialog over the one save: its list, picture and date, then load pressed.
void choose(int32_t tag_index)
{
    dialog_data dialog = {};
    load_game_dialog_state state;
    setup_load_game_dialog(&state, &dialog);
    select_string_list_by_identifier(&dialog, iFILES_TO_GET_LIST, tag_index);
    int32_t chosen = NONE;
    load_game_dialog_item_hit(&state, iFILES_TO_GET_LIST, &chosen);
    load_game_dialog_item_hit(&state, iLOAD_GAME, &chosen);
    clear_list(&dialog, iFILES_TO_GET_LIST);
}

// The restore: each frame reads what a step of the fast-forward reads.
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
    fuzz::play_started_replay(64, 1800);
}

} // namespace

// The input is the saved game's data, stored at the current version.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::start_film_system();
    if (!ready) return 0;
    int32_t tag_index = fuzz::new_tag_holding(SAVED_GAME_GROUP_TAG, "fuzz save", SAVE_GAME_VERSION_NUMBER, data, size);
    if (tag_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(tag_index);
    choose(tag_index);
    int16_t width, height, encoding;
    free(read_save_game_snapshot(tag_index, &width, &height, &encoding));
    restore(tag_index);
    tag_index = tag_file_open(SAVED_GAME_GROUP_TAG, subgroup);
    if (tag_index != NONE) tag_file_delete(tag_index);
    fuzz::reset_errors();
    return 0;
}
