// saved_games.h: a local game saved as its film so far with a picture, the camera and the console lines, and
// continued by replaying that film at full speed.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "shell/observer.h"

namespace vesk {

inline constexpr tag SAVE_GAME_DIALOG_TAG = make_tag("sagd");
inline constexpr tag STANDARD_GET_SAVEGAME_TAG = make_tag("opsg");
inline constexpr int16_t SAVE_GAME_VERSION_NUMBER = 3;
inline constexpr int16_t SAVE_GAME_SNAPSHOT_WIDTH = 160;
inline constexpr int16_t SAVE_GAME_SNAPSHOT_HEIGHT = 120;
inline constexpr int32_t SAVE_GAME_SNAPSHOT_PIXELS = SAVE_GAME_SNAPSHOT_WIDTH * SAVE_GAME_SNAPSHOT_HEIGHT;
inline constexpr char AUTOSAVE_PREFIX[] = "Autosave- ";
// A save is written under this name and takes its own only when whole; such a tag is never listed or continued.
inline constexpr char UNFINISHED_SAVE_GAME_NAME[] = "~Unfinished Save";

// The stored pixel formats: the bitmap encoding less one.
enum : int16_t {
    _save_game_snapshot_16bit_555,
    _save_game_snapshot_16bit_565,
    _save_game_snapshot_32bit,
    NUMBER_OF_SAVE_GAME_SNAPSHOT_ENCODINGS
};

// Behind the film header at its snapshot offset, stored big-endian; the snapshot's pixels follow it.
struct save_game_header {
    int16_t snapshot_width;
    int16_t snapshot_height;
    observer_location observer;
    int16_t encoding;
    int16_t unused_short;
    fixed zoom_factor;
    cached_line cached_console_text[MAXIMUM_CACHED_CONSOLE_LINES];
    int16_t cached_console_line_count;
    int16_t pad;
};
static_assert(sizeof(save_game_header) == 2608);
inline constexpr int32_t SAVE_GAME_HEADER_SIZE = 2608;
inline constexpr byte_swap_code save_game_header_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte, _2byte,
    2, _2byte, 2, _4byte, _begin_bs_array, MAXIMUM_CACHED_CONSOLE_LINES, _2byte, CACHED_CONSOLE_LINE_LENGTH,
    _end_bs_array, _2byte, 2, _end_bs_array};
static_assert(byte_swap_codes_measure(save_game_header_codes, sizeof(save_game_header)));

// Bytes of one snapshot pixel for a stored encoding; 0 for an encoding that is not one.
int32_t save_game_snapshot_pixel_size(int16_t encoding);

// Saving is open to local games off the training map.
bool can_save_game();
bool save_game();
// With a name the save is made under it; without, the player names it. False on a failure, which leaves no saved
// game; true otherwise, also when the player cancels.
bool create_saved_game(const char *name);
// True when an autosave was written; the epilogue's request is cleared in every case.
bool autosave_game(boolean keeper);
bool save_game_exists();
const char *get_saved_game_name();

// The last six arguments receive the game, the save's end time, the camera, the zoom and the console lines
// (MAXIMUM_CACHED_CONSOLE_LINES of them) with their count.
bool continue_saved_game(new_game_data *data, int32_t *save_game_ticks, observer_location *observer, fixed *zoom_factor,
    cached_line *lines, int16_t *line_count);
bool continue_saved_game_from_header(int32_t tag_index, new_game_data *data, int32_t *save_game_ticks,
    observer_location *observer, fixed *zoom_factor, cached_line *lines, int16_t *line_count);
bool could_revert_to_last_saved_game();
void reset_last_saved_game();
bool revert_to_last_saved_game(new_game_data *data, int32_t *save_game_ticks, observer_location *observer,
    fixed *zoom_factor, cached_line *lines, int16_t *line_count);


// The valid saved games, sorted by name; gives how many were stored (at most maximum).
int32_t get_valid_saved_games(int32_t *tag_indexes, int32_t maximum);

// The dialogs' items.
enum : int16_t {
    iSAVE_GAME_NAME = 3,
    iSAVE_GAME_TAG_LIST = 4,
    iSAVE_GAME_PROMPT = 5,
    iSAVE_GAME_SNAPSHOT = 6,
};
enum : int16_t {
    iLOAD_GAME = 1,
    iCANCEL_LOAD_GAME = 2,
    iGET_PROMPT = 3,
    iFILES_TO_GET_LIST = 4,
    iSNAPSHOT = 5,
    iDELETE_GAME = 6,
    iDATE = 7,
};
inline constexpr int16_t MAXIMUM_MISSING_PLUGINS_OF_A_SAVE = 64;

struct dialog_data;
// Fills the list item (4 in both dialogs) with the valid saved games sorted by name and selects the first; the
// selected tag, NONE for an empty list.
int32_t setup_save_game_list(dialog_data *dialog);

// The save dialog's items, apart from showing them.
struct save_game_dialog_state {
    char name[TAG_NAME_LENGTH + 1];
    boolean save_enabled;
};
// The name proposed: the new-save name when no save was made or continued in this run or the last was an
// autosave, else the last save's name.
void setup_save_game_dialog(save_game_dialog_state *state);
void save_game_dialog_name_typed(save_game_dialog_state *state, const char *name);
void save_game_dialog_list_clicked(save_game_dialog_state *state, int32_t tag_index);
// Save pressed: true when the dialog closes with the name; false when it stays, after the player declined to
// replace the save of that name or was told the name makes no saved game.
bool save_game_dialog_save_pressed(save_game_dialog_state *state);

// The load dialog's items, apart from showing them: the list, the save whose picture and date are shown.
struct load_game_dialog_state {
    dialog_data *dialog;
    int32_t shown_tag; // item 5's picture, NONE for none
    char date[64];     // item 7
};
void setup_load_game_dialog(load_game_dialog_state *state, dialog_data *dialog);
// An item hit (a changed selection is item 4): true when the dialog closes, its answer in chosen.
bool load_game_dialog_item_hit(load_game_dialog_state *state, int16_t item, int32_t *chosen);
// Names the save when the player chose one; false on cancel.
struct bitmap_data;
bool run_save_game_dialog(const bitmap_data *snapshot, char *name);
// The save of a picture already taken; as create_saved_game.
bool create_saved_game_from_snapshot(const char *name, const bitmap_data *snapshot);
// The load dialog: the chosen saved game's tag index or NONE.
int32_t select_game_to_load_dialog();
// Test seam: both dialogs' modal runs (an item hit per call, NONE for an idle frame).
void set_saved_games_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));

} // namespace vesk
