// replay_manager.h: the film manager: the films listed with the chosen one's game and players; starting a film or
// the last recording, saving the last recording under a name, deleting and renaming films.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/tag_groups.h"
#include "shell/recording.h"

namespace vesk {

struct new_game_data;
struct dialog_data;

inline constexpr tag STANDARD_GET_REPLAY_TAG = make_tag("serd");
inline constexpr tag REPLAY_DIALOG_BACKGROUND_TAG = make_tag("invs");
inline constexpr uint32_t REPLAY_MANAGER_DIALOG_FLAGS = 24; // bevel, centred
inline constexpr char FIND_PLUGINS_CAPTION[] = "Find Plugins";

enum : int16_t {
    iBEGIN_REPLAY = 1,
    iCANCEL_REPLAY = 2,
    iRECORDINGS_TO_GET_LIST = 3,
    iPROMPT = 4,
    iGAME_PANEL = 5,
    iPLAYER_LIST = 6,
    iSAVE_LAST_REPLAY = 7,
    iDELETE_REPLAY = 8,
    iREPLAY_LAST_GAME = 9,
    iRENAME_REPLAY = 13,
};

// True when a film was started into data.
boolean replay_manager(new_game_data *data);
// The panel, the players and the buttons for that film (NONE: nothing selected).
void setup_replay_dialog_to_match_header(dialog_data *dialog, int32_t tag_index);
// Fills the list with every playable film, sorted; how many.
int32_t fill_replay_list(dialog_data *dialog);

// Test seams: the modal run (an item hit per call), and the row remembered from the last start.
void set_replay_manager_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));
void reset_replay_manager_for_tests();

} // namespace vesk
