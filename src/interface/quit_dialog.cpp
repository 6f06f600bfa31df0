// quit_dialog.cpp: the in-game quit dialog.
//
// The dialog is modeless: it lies over the running game, which it pauses while open, and acts from its item
// handler. What it offers depends on the game type; a network game's originator may rehost or restart the game for
// everyone on the rules that know those endings.

#include "interface/quit_dialog.h"
#include "interface/status_bar.h"

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/bitmap_item_control.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "net/net_module_manager.h"
#include "net/vesk_networking.h"
#include "units/game_statistics.h"
#include "units/postgame_reports.h"

namespace vesk {

// Opens, answers and closes the in-game quit dialog, pausing the game while it is up.
// open_quit_dialog picks the items from these masks by game type, adjusts them for network games,
// then records the dialog and pauses. Each choice in quit_dialog_handler_proc closes the dialog,
// and so unpauses, before it ends, reverts, saves or restarts the game. The recorded pointer
// counts only while its serial still matches, so other code reads it through open_dialog.
const int32_t available_item_flags[NUMBER_OF_GAME_TYPES] = {518, 518, 702, -1};

using namespace quit_dialog_items;

namespace {

constexpr uint32_t QUIT_DIALOG_FLAGS = 24;
// Given to all four game buttons by set_item_art, with or without a collection to draw from.
constexpr uint32_t QUIT_BUTTON_FLAGS = _button_control_draw_side_by_side_flag | _button_control_word_wrapped_text_flag;

dialog_data *quit_dialog = nullptr;
// Tells the recorded dialog from a later one: the pointer alone could outlast its dialog.
uint32_t quit_dialog_serial = 0;
// These two pointers let tests play the network side; otherwise they hold the real calls.
bool (*network_originator_test)() = local_player_is_network_originator;
void (*network_endgame_force)(int16_t) = force_network_endgame;

dialog_data *open_dialog()
{
    return quit_dialog && dialog_is_open(quit_dialog, quit_dialog_serial) ? quit_dialog : nullptr;
}

int16_t quit_dialog_collection()
{
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, QUIT_DIALOG_COLLECTION_TAG, false, false);
}

// Rehost and restart for everyone belong to the originator of a game still running, on rules that know them.
bool originator_may_end_for_everyone()
{
    // All three have to hold, and the version must be above GAMEPLAY_VERSION_172, so that version
    // itself does not qualify.
    return network_originator_test() && !(game_.flags & _game_is_over_flag)
        && current_gameplay_version > GAMEPLAY_VERSION_172;
}

void set_item_art(dialog_data *dialog, int16_t collection, int16_t item_id, int16_t sequence)
{
    set_button_control_flags(dialog, item_id, QUIT_BUTTON_FLAGS);
    if (collection != NONE) set_button_control_shape(dialog, item_id, collection, sequence);
}

// The test is made again at the press, not only at opening, because the game may have ended or the
// originator changed in between. The refusal goes to the console.
void force_endgame_or_say(int16_t forced_endgame_type, const char *refusal)
{
    if (originator_may_end_for_everyone()) {
        network_endgame_force(forced_endgame_type);
    } else {
        cprintf(false, "%s", refusal);
    }
}

// The record is let go first, so that a pause button that closes this dialog finds it closed.
dialog_data *let_go_of_dialog()
{
    // Read before the record is cleared, as open_dialog would answer null afterwards. A stale
    // record is cleared too and gives null.
    dialog_data *dialog = open_dialog();
    quit_dialog = nullptr;
    return dialog;
}

// A null dialog leaves the pause alone, so closing twice unpauses only once.
void unpause_and_dispose(dialog_data *dialog)
{
    if (!dialog) return;
    pause_game(false);
    dispose_dialog(dialog);
}

} // namespace

void open_quit_dialog()
{
    // Refuses while any in-game dialog is open, this one included.
    if (open_dialog() || any_ingame_dialogs_open()) return;
    // The game type indexes the masks, so a type outside them opens nothing.
    if (!vwarn_true(game_.type >= 0 && game_.type < NUMBER_OF_GAME_TYPES,
            "get_game_type()>=0 && get_game_type()<NUMBER_OF_GAME_TYPES"))
        return;
    const int32_t mask = available_item_flags[game_.type];
    // Tested before the bits are used: as a mask, -1 would show every item, but here it means that
    // the game type has no quit dialog.
    if (mask == -1) return;
    // A game folder without the layout shows no dialog rather than ending the program.
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(QUIT_DIALOG_TAG, &bounds)) return;
    dialog_data *dialog = new_dialog(QUIT_DIALOG_TAG, quit_dialog_handler_proc, nullptr, NONE, QUIT_DIALOG_FLAGS);
    if (!dialog) return;
    // Only a warning; the dialog opens whatever the endgame state is.
    vwarn(game_.endgame_state >= 0 && game_.endgame_state <= _endgame_resolved,
        "game->endgame_state>=0 && game->endgame_state<NUMBER_OF_ENDGAME_STATES");

    const int16_t collection = quit_dialog_collection();
    if (collection != NONE) set_dialog_background(dialog, collection, _sequence_background);
    set_item_art(dialog, collection, iREVERT_GAME, _sequence_revert_button);
    set_item_art(dialog, collection, iRESTART_GAME, _sequence_restart_button);
    set_item_art(dialog, collection, iSAVE_GAME, _sequence_save_button);
    set_item_art(dialog, collection, iOPEN_SAVED_GAME, _sequence_open_save_button);
    if (collection != NONE) {
        set_dialog_bitmap_art(dialog, quit_dialog_items::iHEADER, collection,
            game_.type == _game_type_local ? _sequence_solo_header : _sequence_netgame_header, 0);
        set_dialog_bitmap_drawing_flags(dialog, quit_dialog_items::iHEADER, _draw_bitmap_left_justified_flag);
    }

    // Bit n of the mask shows item n. 518 has bits 1, 2 and 9 set, so only those items show; 702
    // adds 3, 4, 5 and 7.
    for (int16_t item = iQUIT_GAME; item < NUMBER_OF_QUIT_DIALOG_ITEMS; ++item)
        bitmap_set_item_visible(dialog, item, (mask >> item) & 1);
    bitmap_set_item_enabled(dialog, iOPEN_SAVED_GAME, save_game_exists());
    bitmap_set_item_enabled(dialog, iSAVE_GAME, can_save_game());
    bitmap_set_item_enabled(dialog, iREVERT_GAME, could_revert_to_last_saved_game());

    // Comes after the general settings because it overrides them. An originator who may end the
    // game for everyone gets all four buttons, with revert and restart renamed and enabled and the
    // two save buttons greyed. Any other originator sees the server warning, and the other players
    // the client one.
    if (game_.type == _game_type_networked) {
        if (originator_may_end_for_everyone()) {
            for (int16_t item : {iREVERT_GAME, iRESTART_GAME, iSAVE_GAME, iOPEN_SAVED_GAME})
                bitmap_set_item_visible(dialog, item, true);
            bitmap_set_item_enabled(dialog, iREVERT_GAME, true);
            bitmap_set_item_enabled(dialog, iRESTART_GAME, true);
            bitmap_set_item_enabled(dialog, iSAVE_GAME, false);
            bitmap_set_item_enabled(dialog, iOPEN_SAVED_GAME, false);
            set_button_control_name(dialog, iREVERT_GAME, "Rehost\rGame");
            set_button_control_name(dialog, iRESTART_GAME, "Restart\rGame");
        } else if (network_originator_test()) {
            bitmap_set_item_visible(dialog, iNETGAME_SERVER_WARNING, true);
        } else {
            bitmap_set_item_visible(dialog, iNETGAME_CLIENT_WARNING, true);
        }
    }

    // Recorded only once the dialog is fully set up, so an early return above leaves neither a
    // record nor a paused game.
    quit_dialog = dialog;
    quit_dialog_serial = dialog->serial;
    pause_game(true);
}

void close_quit_dialog()
{
    dialog_data *dialog = let_go_of_dialog();
    if (!dialog) return;
    // The pause button may call back into this function; the record is already empty by then, so
    // the inner call returns at once.
    if (get_status_bar_dialog()) push_pause_button();
    unpause_and_dispose(dialog);
}

// Unlike close_quit_dialog, this leaves the status bar's pause button alone.
void dispose_quit_dialog()
{
    unpause_and_dispose(let_go_of_dialog());
}

boolean quit_dialog_is_open()
{
    return open_dialog() != nullptr;
}

dialog_data *get_quit_dialog()
{
    return open_dialog();
}

void quit_dialog_handler_proc(dialog_data *, int16_t item_id, action_data *)
{
    switch (item_id) {
    case iQUIT_GAME:
        // The standings are built before the game is ended, with the reason taken from the console
        // error: NONE means that the player quit, anything else that the server was lost.
        build_zorvex_net_game_standings(
            get_console_error() == NONE ? _game_ended_with_player_quit : _game_ended_with_server_loss);
        close_quit_dialog();
        end_game_and_change_state();
        close_postgame_carnage_report_dialog();
        break;
    case iCONTINUE_GAME: close_quit_dialog(); break;
    case iREVERT_GAME:
        close_quit_dialog();
        // One button serves two purposes, as in open_quit_dialog: revert in other games, rehost in
        // a network game.
        if (game_.type != _game_type_networked) {
            revert_game();
        } else {
            force_endgame_or_say(_forced_endgame_rehost, "Cannot rehost at this time.");
        }
        break;
    case iRESTART_GAME:
        close_quit_dialog();
        if (game_.type != _game_type_networked) {
            restart_game();
        } else {
            force_endgame_or_say(_forced_endgame_restart, "Cannot restart at this time.");
        }
        break;
    case iSAVE_GAME:
        close_quit_dialog();
        save_game();
        break;
    case iOPEN_SAVED_GAME:
        close_quit_dialog();
        handle_continue_game();
        break;
    default: break;
    }
}

// Each argument is handled on its own, so a null restores one real call and leaves the other as
// given.
void set_quit_dialog_network_for_tests(bool (*is_originator)(), void (*force_endgame)(int16_t))
{
    network_originator_test = is_originator ? is_originator : local_player_is_network_originator;
    network_endgame_force = force_endgame ? force_endgame : force_network_endgame;
}

} // namespace vesk
