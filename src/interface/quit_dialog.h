// quit_dialog.h: the in-game quit dialog: continue, quit, save, open a saved game, revert, restart.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/tag_groups.h"

namespace vesk {

struct action_data;
struct dialog_data;

inline constexpr tag QUIT_DIALOG_TAG = make_tag("qudi");
inline constexpr tag QUIT_DIALOG_COLLECTION_TAG = make_tag("ingp");

// The items, in a namespace of their own since other dialogs name theirs alike.
namespace quit_dialog_items {
enum : int16_t {
    iQUIT_GAME = 1,
    iCONTINUE_GAME,
    iREVERT_GAME,
    iRESTART_GAME,
    iSAVE_GAME,
    iNETGAME_SERVER_WARNING,
    iOPEN_SAVED_GAME,
    iNETGAME_CLIENT_WARNING,
    iHEADER,
    NUMBER_OF_QUIT_DIALOG_ITEMS,
};
} // namespace quit_dialog_items

// Sequences of the quit dialog's collection.
enum : int16_t {
    _sequence_background,
    _sequence_solo_header,
    _sequence_netgame_header,
    _sequence_save_button,
    _sequence_restart_button,
    _sequence_open_save_button,
    _sequence_revert_button,
    NUMBER_OF_QUIT_DIALOG_SEQUENCES,
};

// Bit n makes item n visible, by game type; -1: the game type has no quit dialog.
extern const int32_t available_item_flags[];

// Not while another in-game dialog is open or in a game type that offers none.
void open_quit_dialog();
// Presses the status bar's pause button when the bar exists, unpauses and disposes; called when a game ends.
void close_quit_dialog();
// Unpauses and disposes without touching the pause button.
void dispose_quit_dialog();
boolean quit_dialog_is_open();
dialog_data *get_quit_dialog();
void quit_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *action);

// Test seam: whether the local player is a network game's originator, and the forced ending it asks for; null
// procedures give back the network's own.
void set_quit_dialog_network_for_tests(bool (*is_originator)(), void (*force_endgame)(int16_t forced_endgame_type));

} // namespace vesk
