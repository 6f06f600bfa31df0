// upcalls.h: everything the modules beneath the shell (world, units, map actions, graphics, render, sound, the
// dialogs and the interface) need from it: the calls they make into the shell, and the shell's records they read or
// write in place. No module beneath the shell includes a shell header; each call is defined by the shell module named beside
// it, and the shell's headers include this one, so that each name is declared once. A new call upward is added here,
// where a reviewer sees the list grow.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "game/keyboard.h"

namespace vesk {

struct bitmap_data;
struct command_header;
struct dialog_data;
struct marker_palette_entry;
struct new_game_data;
struct observer_location;
struct view_data;
struct world_location3d;

// ---- Records of the shell read or written in place beneath it

// Cutscenes (shell/cutscenes): the map header names one movie of each kind.
enum : int16_t {
    _cutscene_pregame,
    _cutscene_postgame_success,
    _cutscene_postgame_failure,
    NUMBER_OF_CUTSCENE_MOVIE_TAGS
};

// Screen preferences (shell/screen_preferences): the "screen preferences" record; the sprites and the detail maps
// read its options, and the sprites switch high-resolution sprites off when their memory runs out.
inline constexpr int SCREEN_PREFERENCES_DEVICE_NAME_LENGTH = 64;

enum : uint16_t {
    _screen_pref_32bit_flag = 1,
    _screen_pref_landscape_filtering_flag = 2,
    _screen_pref_fog_enabled_flag = 4,
    _screen_pref_highres_sprites_flag = 8,
    _screen_pref_windowed_flag = 16,
    _screen_pref_landscape_textures_flag = 32,
    _screen_pref_anisotropic_filtering_flag = 64,
    _screen_pref_vsync_enabled_flag = 128,
    _screen_pref_fullscreen_windowed_flag = 256,
    _screen_pref_texture_cache_size_updated_flag = 512,
    NUMBER_OF_SCREEN_FLAGS = 10,
};
// The flags that belong to a device: all but fog, windowed and full-screen-windowed.
inline constexpr int16_t _screen_pref_per_device_mask = -277;

struct screen_parameters {
    uint16_t texture_cache_size;
    uint16_t flags;
    int16_t device_index;
    int16_t mode_index;
    short_fixed gamma;
    int16_t max_fps;
    uint16_t width;
    uint16_t height;
    int32_t rasterizer_id;
    char device_name[SCREEN_PREFERENCES_DEVICE_NAME_LENGTH];
};
static_assert(sizeof(screen_parameters) == 84);

inline constexpr byte_swap_code screen_parameters_byte_swapping_data[] = {
    _begin_bs_array,
    1,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _4byte,
    SCREEN_PREFERENCES_DEVICE_NAME_LENGTH,
    _end_bs_array,
};
static_assert(byte_swap_codes_measure(screen_parameters_byte_swapping_data, sizeof(screen_parameters)));

// Display devices (shell/screen_setup): the rasterizers answer what a device supports.
inline constexpr int MAXIMUM_DISPLAY_MODE_COUNT = 256;
inline constexpr int MAXIMUM_DEVICE_NAME_LENGTH = 63;

enum : uint32_t {
    _device_mode_preferred_flag = 1,
    _device_mode_nonswitching_flag = 2,
    _device_mode_invalid_flag = 4,
};

struct device_mode_info {
    uint32_t flags;
    int16_t width;
    int16_t height;
    int16_t bit_depth;
    int16_t refresh_rate;
};

struct device_info {
    int16_t rasterizer_code;
    int16_t mode_count;
    int32_t rasterizer_id;
    char name[MAXIMUM_DEVICE_NAME_LENGTH + 1];
    void *extra_data;
    boolean modern;
    device_mode_info modes[MAXIMUM_DISPLAY_MODE_COUNT];
};

// The screen in use (shell/screen): the renderer, the sprites and the detail maps draw for it, and the renderer
// records its rasterizer's state and frame-buffer format in it.
enum : uint16_t {
    _screen_landscape_filtering_flag = 1,
    _screen_windowed_mode_flag = 2,
    _screen_render_in_window_flag = 4,
};

struct active_color_environment {
    boolean screen_initialized;
    boolean rasterizer_initialized;
    uint16_t flags;
    int16_t encoding;
    int16_t device_index;
    int16_t mode_index; // -1 with the device: a screen for the menus
    short_fixed gamma;
    char in_game;
    char in_game_type; // 255 outside a game
    int16_t rasterizer_code;
    int16_t width;
    int16_t height;
    int16_t bit_depth;
    int16_t refresh_rate;
    uint16_t padding;
    device_info *device;
    bitmap_data *offscreen_pixels_structure;
    screen_parameters *prefs;
};

extern active_color_environment active_screen;

// Key bindings (shell/input_definitions): the renderer frames units by the caps-lock action of the set in use.
inline constexpr int MAXIMUM_INPUT_DEFINITION_NAME_LENGTH = 63;
inline constexpr int NUMBER_OF_CONTROLS_PER_INPUT_DEFINITION = 54;

// One slot: while its control is down the slot sets its action bit.
struct control_definition {
    int16_t device;
    int16_t code;
    int16_t action_bit;
    int16_t action_bit_flags;
};
static_assert(sizeof(control_definition) == 8);

enum : byte {
    _caps_lock_selection_boxes,
    _caps_lock_ignored,
    _caps_lock_health_bars,
    _caps_lock_player_stats,
    _caps_lock_chat_backlog,
    NUMBER_OF_CAPS_LOCK_MODES
};

struct input_definition {
    char name[MAXIMUM_INPUT_DEFINITION_NAME_LENGTH + 1];
    uint32_t flags;
    int16_t unused[12];
    byte unused2;
    byte caps_lock_action;
    int16_t set_index;
    control_definition controls[NUMBER_OF_CONTROLS_PER_INPUT_DEFINITION];
};
static_assert(sizeof(input_definition) == 528);

// Input actions (shell/input): the dialogs hand them to their items and read their pointer, keys and bits.
// The action bits; bit n lives in flags[n / 32] at position n % 32.
enum : int16_t {
    _orbit_left_bit,
    _orbit_right_bit,
    _move_forward_bit,
    _move_backward_bit,
    _yaw_left_bit,
    _yaw_right_bit,
    _move_left_bit,
    _move_right_bit,
    _zoom_in_bit,
    _zoom_out_bit,
    _selection_cancel_bit,
    _selection_rotate_preset_bit,
    _selection_stop_bit,
    _selection_all_bit,
    _selection_clear_preset_bit,
    _selection_preset_selection_bit,
    _selection_center_selection_bit,
    _selection_scatter_bit,
    _selection_retreat_bit,
    _selection_attack_bit,
    _selection_special_ability_bit,
    _selection_rename_bit,
    _selection_chat_bit,
    _selection_detach_units_bit,
    _selection_guard_bit,
    _preset_selection_or_formation_valid_bit,
    _preset_selection_or_formation_first_bit,
    _toggle_overhead_map_bit = 30,
    _pause_game_bit,
    _selection_ally_bit,
    _display_chat_bit,
    _left_mouse_down_bit,
    _left_mouse_click_bit,
    _double_left_mouse_down_bit,
    _right_mouse_down_bit,
    _right_mouse_click_bit,
    _double_right_mouse_down_bit,
    _command_down_bit,
    _option_down_bit,
    _control_down_bit,
    _shift_down_bit,
    _new_preset_selection_or_formation_bit,
    _latched_preset_selection_bit,
    _latched_attack_bit,
    _key_repeat_bit,
    _orbit_zoom_modifier_bit,
    _mouse_movement_modifier_bit,
    _selection_taunt_bit,
    _selection_rotate_clockwise_bit,
    _selection_rotate_counterclockwise_bit,
    _selection_inventory_bit,
    _selection_choose_formation_bit,
    _dont_move_observer_bit,
    _latched_zoom_in_bit,
    _latched_zoom_out_bit,
    _action_pointer_valid_bit,
    _key_double_bit,
    NUMBER_OF_ACTION_FLAGS
};
static_assert(NUMBER_OF_ACTION_FLAGS == 60);

inline constexpr int NUMBER_OF_ACTION_FLAG_LONGWORDS = 2;

// One input sample or key event. Held in memory only; dialogs and selection keep copies of it.
struct action_data {
    int32_t time;       // local time when queued
    int32_t time_delta; // 1 for the first action queued in its local tick, else 0
    uint32_t flags[NUMBER_OF_ACTION_FLAG_LONGWORDS];
    point2d pointer;
    int16_t wheel_delta;
    int16_t xwheel_delta;
    int16_t ascii_code; // NONE for none
    int16_t key_code;   // NONE for a sample
    float multitouch_rotation_delta;
    float multitouch_pan_delta_x, multitouch_pan_delta_y;
    float multitouch_zoom_delta;
};
static_assert(sizeof(action_data) == 44);

// ---- Calls upward, by owner

// shell/vesk: game time as text ("%d:%02d:%02d", or "%d:%02d" below an hour, after "%d day%s " from a day on);
// writes at most size bytes, always terminated. The map actions' debug lines carry it.
void time_to_string(int32_t time, char *string, size_t size, boolean append_cr);

// shell/vesk: a synchronisation checkpoint that differs from the recorded one marks the game out of sync.
void game_is_out_of_sync(const char *file, int32_t line);
// shell/vesk: a forced end of the game releases an end held back and ends the game at once.
void suspend_end_game(boolean suspend);
void end_game(boolean immediate);

// shell/main: the network's waits keep the window's events pumped.
bool platform_specific_update(bool fps_limiting);
// shell/main: the window was closed (or the program sent SIGTERM); the program is on its way out.
boolean vesk_quit_requested();

// shell/game_time: motion interpolation blends by the game speed.
short_fixed get_game_speed();
// shell/game_time: the carnage report pauses the game while it is open.
void pause_game(boolean pause);

// shell/game_states: a map start takes the game waiting to be started; the end of a replay being restored from a
// saved game opens no report.
new_game_data *get_new_game_data();
boolean restoring_from_saved_game();
// shell/game_states: the map list offers the solo levels within this range.
void get_level_range(int16_t *first, int16_t *last);
// shell/game_states: a shell started for network games only offers no cooperative or deathmatch game.
boolean shell_runs_network_games_only();
// shell/game_states and shell/saved_games: the quit dialog ends, restarts, reverts, saves and continues the game.
void end_game_and_change_state();
void handle_continue_game();
bool can_save_game();
bool save_game();
bool save_game_exists();
bool could_revert_to_last_saved_game();

// The screens between maps (interface/anylogue, interface/preferences_dialog) hand what the player chose to the
// shell as requests: shell/game_states' state and map changes, shell/input's queue, shell/cutscenes' movies,
// shell/saved_games' revert, shell/recording's last film, shell/game_time's pacing, shell/vesk's map start.
int set_game_state(int state);
bool change_single_player_map(file_tag mesh, boolean restore_veterans);
void restart_game();
// shell/main_menu: the menu closed before an interface switch reloads what it draws.
void close_main_menu_dialog();
bool revert_game();
void flush_actions();
bool display_mesh_cutscene(tag mesh, int16_t which_cutscene);
bool could_revert_to_last_saved_game();
bool save_last_replay(const char *name, int32_t *tag_index);
int32_t wait_local_time(int32_t ticks);
bool initialize_vesk_for_new_map(new_game_data *data, boolean disable_local_folder);

// shell/gameplay_version_selector: the game set-up dialogs read and set the gameplay version selector (NONE as its
// id for none) and split its value into the version to set and the version plugin to ask for.
int32_t get_gameplay_selector_value(dialog_data *dialog, int16_t selector_id);
void set_gameplay_selector_value(dialog_data *dialog, int16_t selector_id, int32_t value);
void get_gameplay_selector_settings(int32_t value, int32_t *version_to_set, int32_t *plugin_to_activate);

// shell/saved_games: the snapshot item shows a saved game's picture, in host order and allocated (the caller frees
// it), with its bitmap encoding; null when it cannot be read.
void *read_save_game_snapshot(int32_t tag_index, int16_t *width, int16_t *height, int16_t *encoding);

// shell/recording: the markers choose by the type of the game a film replays; a stained map's picture is named
// with the local time ("%Y-%m-%d %H.%M.%S", in a static buffer of 32 bytes).
bool game_is_solo_replay();
int16_t get_replay_game_type();
const char *get_recording_time_string();
// A copy of the last film under the name given; false when there is none.
bool duplicate_last_replay_as(const char *name);
// The map actions make no test of the local player's selection while a film records the game.
bool game_is_being_recorded();
// The network keeps every command it queues in the film being recorded, as the game loop does.
bool record_incoming_command(const command_header *command);

// shell/game_time: the sound manager reads the local clock and holds it while it decodes a sound's samples (the
// hold does nothing in network games).
int32_t get_local_time();
void pause_local_time(boolean pause);

// shell/game_states: a modal dialog runs inside the shell's frame. The callback answers true when the loop is done;
// action is null on the call after each frame.
using modal_loop_proc = bool (*)(void *user_data, action_data *action);
void modal_loop(void *user_data, modal_loop_proc callback, int16_t loop_state);

// shell/game_states: the progress dialog is drawn at once during long work that the main loop does not interrupt.
void draw_dialogs_immediately();
// shell/recording: the progress dialog names the saved game being restored.
const char *get_last_save_game_name();

// shell/object_tracking: offered by the units whenever one changes its action and by the object table for every new
// object with a tracking priority. Changes nothing of the game.
void add_tracking_object(int16_t object_index);

// shell/observer: the camera: the markers place it, explosions shake it (amount in world units), sounds and fire
// are heard from it, particle systems thin out away from it, and the renderer draws a picture of its view.
void new_observer_palette_entry(marker_palette_entry *entry);
void set_observer_shaking(int16_t type, int32_t amount, int32_t duration);
world_location3d *sound_listener_proc();
void get_observer_location(observer_location *location);
// The selection centres the camera on its units.
void set_observer_location(const observer_location *location);
void build_observer_view(view_data *view, int32_t ticks_advanced, int32_t width, int32_t height);
// The local team's elimination switches camera tracking on.
int16_t get_camera_control_flags();
void set_camera_control_flags(int16_t flags);
// Map actions fly the camera: its zoom factor, and a placement that may be interpolated.
enum : int16_t {
    _camera_uncontrollable_by_user_flag = 1,
    _camera_controlled_by_map_actions_flag = 2,
    _camera_controlled_by_object_tracking_flag = 4,
};
fixed get_observer_zoom_factor();
void set_actual_observer_location_and_zoom(const observer_location *location, float zoom, bool interpolate);

// shell/screen: the renderer clears and presents the back buffer, counts frames, leaves room for the interface
// drawn over the view, and asks whether the display takes a gamma ramp.
// The interface is drawn over the 3-D view rather than beside it.
bool gui_overlaps_screen_bitmap();
// Null: the whole screen.
void display_backbuffer(const rectangle2d *rectangle);
void clear_backbuffer();
void update_fps_only();
bool display_device_supports_gamma();

// shell/game_states: the machine's start-up flags; the network dialogs read what this machine may do.
enum : word {
    _enter_game_immediately_flag = 1,
    _enter_netgame_immediately_flag = 2,
    _network_game_only_flag = 4,
    _network_client_only_flag = 8,
    _local_network_only_flag = 16,
    _metaserver_only_flag = 32,
    _no_guests_allowed_flag = 64,
};
word get_main_global_flags();

// shell/input: the renderer frames units while caps lock is held and draws the wireframe's pointer.
// The key or button is down now, not at the last sample.
boolean key_down(int16_t key);
// The pointer clamped to the active screen; true only when no clamping was needed and the window is active.
boolean get_mouse_position_vesk(int16_t *x, int16_t *y);
// An action's bits: the dialogs and their items read and set them.
void set_action_flag(action_data *action, int16_t bit);
void clear_action_flag(action_data *action, int16_t bit);
boolean test_action_flag(const action_data *action, int16_t bit);
// The selection reads the number of a held preset key from the action's bits; NONE when the valid bit is clear.
int get_action_flag_range(const action_data *action, int16_t valid_bit, int16_t number_of_bits);

// shell/input_routing: the switches the rankings overlay reads: the team boxes asked for, and the debug display mode.
extern boolean display_in_game_stats;
extern int debug_hud_mode;
// shell/input_routing: the console shows its back log while the chat history is asked for.
extern boolean display_chat;

// shell/main: the mouse cursor shows and hides the system pointer, which a windowed display always shows.
void hide_cursor();
void show_cursor();
bool is_windowed_now();
// shell/screen: the console wraps chat to the screen's width.
void get_screen_bounds(rectangle2d *bounds);

// shell/input_definitions: the set in use. The sampler reads it on the timer thread while holding the settings
// lock; every replacement on the main thread takes the same lock, so no sample sees half of one set.
input_definition *get_input_definition();
// shell/input_definitions: a key's name from the key names list, as the key binding fields show it.
const char *get_key_string(int16_t key_string_list, int16_t key_code);
// shell/input_routing: what unit selection asks of the mouse and key settings in use (0 while none are loaded).
enum : uint32_t {
    _selection_setting_right_click_ignored_flag = 1,
    _selection_setting_right_click_attacks_flag = 2,
    _selection_setting_left_gestures_disabled_flag = 4,
    _selection_setting_alternative_actions_flag = 8,
    _selection_setting_right_button_deselects_flag = 16,
    _selection_setting_control_bar_inventory_flag = 32,
    _selection_setting_alternate_preset_recall_flag = 64,
    _selection_setting_wheel_cycles_presets_flag = 128,
    _selection_setting_wheel_cycles_inventory_flag = 256,
};
uint32_t get_selection_input_settings();

// shell/screen_setup and shell/input_definitions: the preferences dialog's screen and controls panels, each given
// the dialog, a verb and its parameter (the item hit for _handle_itemhit_verb).
enum : int16_t {
    _setup_verb,
    _teardown_verb,
    _handle_itemhit_verb,
    _commit_verb,
    _discard_verb,
};
struct dialog_data;
boolean screen_preferences_panel_handler(dialog_data *dialog, int16_t verb, int16_t parameter);
boolean controls_preferences_panel_handler(dialog_data *dialog, int16_t verb, int16_t parameter);

} // namespace vesk
