// main_menu.h: the main menu over its background game, single-player set-up, the networking warning and the image
// dialog of full-screen pictures.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/tag_groups.h"

namespace vesk {

struct new_game_data;
struct new_game_parameter_data;
struct game_preferences_data;
struct dialog_data;
struct action_data;
struct service_provider_data;

inline constexpr tag MAIN_MENU_DIALOG_TAG = make_tag("imm6");
inline constexpr tag MAIN_MENU_COLLECTION_TAG = make_tag("imm6");
inline constexpr tag IMAGES_DIALOG_TAG = make_tag("imdc");
inline constexpr tag PROLOGUE_SCREENS_TAG = make_tag("prsc");
inline constexpr tag FAILURE_LOADING_NETWORKING_DIALOG_TAG = make_tag("nelf");
inline constexpr tag DEMO_GAME_MESH_TAG = make_tag("85gi");

inline constexpr int32_t TICKS_UNTIL_BUTTONS_START_FADING_OUT = 150;
inline constexpr int32_t BUTTON_FADEOUT_TICKS = 30;
inline constexpr int16_t DEMO_PLAYER_COUNT = 4;
inline constexpr uint32_t MAIN_MENU_DIALOG_FLAGS = 21; // transparent, no background, centred
inline constexpr int16_t MAIN_MENU_BUILD_TEXT_FONT = 4;
inline constexpr char MAIN_MENU_BUILD_TEXT[] = "|iv1.8.0-DEV - |p Build 428";

// The menu's items; 9 is also its cancel item.
enum : int16_t {
    iBACKGROUND = 1,
    iNEW_GAME = 2,
    iNETWORK_GAME = 3,
    iCONTINUE_GAME = 4,
    iREPLAY_GAME = 5,
    iTRAINING_MAP = 6,
    iREPLAY_INTRO = 7,
    iPREFERENCES = 8,
    iQUIT = 9,
    iBUILD_TEXT = 1000,
};
// The menu collection's sequences: the buttons' art, then the two backgrounds.
enum : int16_t {
    _bitmap_new_game_sequence = 0,
    _bitmap_continue_game_sequence,
    _bitmap_network_game_sequence,
    _bitmap_replay_game_sequence,
    _bitmap_training_map_sequence,
    _bitmap_replay_intro_sequence,
    _bitmap_preferences_sequence,
    _bitmap_quit_sequence,
    _bitmap_main_menu_sequence,
    _bitmap_static_main_menu_sequence,
    NUMBER_OF_MAIN_MENU_SEQUENCES
};
inline constexpr int16_t NUMBER_OF_MAIN_MENU_BUTTONS = 8;
// The warning dialog's items.
enum : int16_t {
    iNETWORKING_WARNING_OK = 1,
    iNETWORKING_WARNING_DONT_WARN = 2,
    iREASON = 3,
};
inline constexpr int16_t iIMAGE = 1;

// The background game (or, without the demo map or with the static menu preference, the empty map state).
bool init_state_for_main_menu_dialog();
// The menu over what init_state_for_main_menu_dialog loaded; no menu when its layout is missing.
void build_main_menu_dialog();
void main_menu_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *action);
void close_main_menu_dialog();
void get_main_menu_dialog_size(int16_t *width, int16_t *height);

// The buttons' tests.
bool allow_single_player_game();
bool allow_continue_game();
bool allow_networking();
bool allow_replay_game();
bool allow_replay_intro();

void handle_continue_game();
void handle_network_game();
void handle_new_game();
void handle_replay_game();
void handle_training_map();
void handle_replay_intro();
void handle_preferences();
void handle_quit();

bool choose_single_player_entry_point(file_tag mesh);
bool setup_single_player_game(file_tag mesh);
bool change_single_player_map(file_tag mesh, boolean restore_veterans);
void restart_game();
bool revert_game();
void set_game_preferences_from_game_params(game_preferences_data *preferences,
    const new_game_parameter_data *parameters);

// False when networking is unavailable; asked to warn, it says so once in "nelf" unless the player turned that off.
bool warn_no_networking(boolean warn);
void open_image_dialog(int next_state, int32_t fade_in_ticks);
void image_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *action);

// The last game was a film chosen in the film manager, which opens again when the menu is back.
extern boolean running_user_replay;

// The demo game behind the menu: the demo map, four computer players in their colours, new seeds.
void build_demo_game_data(new_game_data *data);
// The buttons' and background's transparency after that many idle calls without a mouse move.
fixed_fraction main_menu_button_transparency(int32_t ticks);

// Test seams: the networking warning's modal run (an item hit per call, NONE for an idle frame).
void set_main_menu_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));
// The network game's road in place of setup_network_game (null: the real one), for the answers it rarely gives.
void set_main_menu_network_setup_for_tests(int16_t (*setup)(service_provider_data *service, new_game_data *data));

} // namespace vesk
