// saved_game_fuzz.cpp: a saved game from anywhere ('save' tags): listed, shown and chosen as the load dialog does,
// its snapshot read, then the save continued as the shell restores it: its map started and a bounded number of the
// fast-forward's steps run.

#include <cstdlib>

#include "content/load_game_dialog_writer.h"
#include "content/local_tag_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialogs.h"
#include "dialogs/string_list_control.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "interface/vesk_controls.h"
#include "shell/game_states.h"
#include "shell/recording.h"
#include "shell/saved_games.h"
#include "shell/vesk.h"

using namespace vesk;

namespace {

// The load dialog over the one save: its list, picture and date, then load pressed.
void choose(int32_t tag_index)
{
    dialog_data *dialog = new_dialog(STANDARD_GET_SAVEGAME_TAG, nullptr, nullptr, NONE, 0);
    if (!dialog) return;
    load_game_dialog_state state;
    setup_load_game_dialog(&state, dialog);
    select_string_list_by_identifier(dialog, iFILES_TO_GET_LIST, tag_index);
    int32_t chosen = NONE;
    load_game_dialog_item_hit(&state, iFILES_TO_GET_LIST, &chosen);
    load_game_dialog_item_hit(&state, iLOAD_GAME, &chosen);
    dispose_dialog(dialog);
}

// The restore, as the running state enters it: the map started, then steps of the fast-forward.
void restore(int32_t tag_index)
{
    main_global_data &shell = main_globals;
    if (!continue_saved_game_from_header(tag_index, &shell.new_game_data, &shell.save_game_ticks,
            &shell.save_game_observer, &shell.save_game_zoom_factor, shell.cached_console_text,
            &shell.cached_console_line_count)) {
        return;
    }
    shell.restoring_from_save_game = true;
    dispose_vesk_from_old_map();
    if (initialize_vesk_for_new_map(&shell.new_game_data, false)) {
        fuzz::run_started_map(2 * RESTORE_TICKS_PER_STEP, RESTORE_TICKS_PER_STEP, false);
    } else {
        shell.restoring_from_save_game = false;
        dispose_vesk_from_old_map();
    }
}

} // namespace

// The input is the saved game's data, stored at the current version.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(fuzz::start_demo_shell(), "the demo game folder and the shell")
        && fuzz::require(register_vesk_controls(), "the control kinds, as the program's start registers them")
        && fuzz::require(write_content_local_tag(make_load_game_dialog_tag()) != NONE, "the load dialog's definition");
    (void)ready;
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
