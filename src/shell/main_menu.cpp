// main_menu.cpp: the main menu over its background game, single-player set-up, the networking warning and the image
// dialog of full-screen pictures.

#include "shell/main_menu.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/bitmap_item_control.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/static_text_control.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"
#include "game/trace.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "interface/new_game_dialog.h"
#include "net/net_module_manager.h"
#include "net/net_session.h"
#include "net/network_setup.h"
#include "net/vesk_networking.h"
#include "shell/cutscenes.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/input_routing.h"
#include "shell/main.h"
#include "shell/recording.h"
#include "shell/replay_manager.h"
#include "shell/saved_games.h"
#include "shell/vesk.h"
#include "sound/sound_manager.h"
#include "sound/sound_preferences.h"

namespace vesk {

// Remembers across the film that it was started from the menu: handle_replay_game sets it, and the
// next build_main_menu_dialog then goes straight back to the replay manager. Leaving the manager
// without a film clears it.
boolean running_user_replay = false;

namespace {

constexpr int16_t MAIN_MENU_DEFAULT_WIDTH = 640;
constexpr int16_t MAIN_MENU_DEFAULT_HEIGHT = 480;
constexpr uint32_t WARNING_DIALOG_FLAGS = 24; // bevel, centred
constexpr uint32_t IMAGE_DIALOG_FLAGS = 20;   // no background, centred
constexpr int16_t SINGLE_PLAYER_COUNT = 3;
constexpr uint32_t SINGLE_PLAYER_GAME_OPTIONS = 0x408C;
// The only option bits that a game hands back to the solo preferences;
// set_game_preferences_from_game_params leaves the other bits as they were.
constexpr uint32_t SOLO_PREFERENCE_OPTIONS = _game_option_uses_krv_flag | _game_option_uses_anticlump_flag;

// Primary and secondary colour of each demo player.
const rgb_color demo_game_colors[DEMO_PLAYER_COUNT][2] = {
    {{0xE000, 0xD000, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 0xFFFF, 0}},
    {{0x2000, 0x4000, 0x8000, 0}, {0x3000, 0xC000, 0x8000, 0}},
    {{0x8000, 0x2000, 0x0000, 0}, {0x4000, 0x0000, 0x4000, 0}},
    {{0x0000, 0x5000, 0x2000, 0}, {0x5000, 0x5000, 0x5000, 0}},
};

using button_test = bool (*)();
using button_handler = void (*)();

// One row per button, read by the set-up, the fading and the click dispatch alike, so a new button
// needs a row here and a matching count in NUMBER_OF_MAIN_MENU_BUTTONS.
struct main_menu_button {
    int16_t item;
    int16_t sequence;
    char key;
    button_test enabled; // null: always
    button_handler handler;
};

const main_menu_button main_controls_data[NUMBER_OF_MAIN_MENU_BUTTONS] = {
    {iCONTINUE_GAME, _bitmap_continue_game_sequence, 'C', allow_continue_game, handle_continue_game},
    {iNETWORK_GAME, _bitmap_network_game_sequence, 'G', allow_networking, handle_network_game},
    {iNEW_GAME, _bitmap_new_game_sequence, 'N', allow_single_player_game, handle_new_game},
    {iREPLAY_GAME, _bitmap_replay_game_sequence, 'F', allow_replay_game, handle_replay_game},
    {iTRAINING_MAP, _bitmap_training_map_sequence, 'T', nullptr, handle_training_map},
    {iREPLAY_INTRO, _bitmap_replay_intro_sequence, 'I', allow_replay_intro, handle_replay_intro},
    {iPREFERENCES, _bitmap_preferences_sequence, 'P', nullptr, handle_preferences},
    {iQUIT, _bitmap_quit_sequence, 'Q', nullptr, handle_quit},
};

struct main_menu_globals_data {
    uint32_t dialog_serial; // of main_globals.dialog, which a handler may have disposed
    // They start at NONE, so the first idle call normally sees a moved pointer and restarts the
    // fade count.
    int16_t last_mouse_x, last_mouse_y;
    // The two hooks are null in normal running, which selects modal_dialog and setup_network_game.
    int16_t (*modal_step)(dialog_data *dialog);
    int16_t (*network_setup)(service_provider_data *service, new_game_data *data);
};

main_menu_globals_data main_menu_globals = {0, NONE, NONE, nullptr, nullptr};

int16_t collection_index_of(tag collection)
{
    // A count of NONE means the collection definitions are not loaded, so there is no table to
    // search; callers must accept NONE as "no art".
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection, false, false);
}

bool static_main_menu()
{
    // Read afresh at each call, because the preferences dialog can change the answer while the
    // menu is up; handle_preferences relies on this.
    return game_preferences.flags & _game_pref_static_main_menu_flag;
}

bool menu_dialog_open()
{
    // The pointer alone proves nothing, as a button's handler may already have disposed the
    // dialog. The serial noted when it was made tells whether that same dialog is still open.
    return main_globals.dialog && dialog_is_open(main_globals.dialog, main_menu_globals.dialog_serial);
}

void set_menu_transparency(dialog_data *dialog, fixed_fraction transparency)
{
    // Buttons and background take the same value, so the whole menu fades as one and the game
    // behind it shows through evenly.
    for (const main_menu_button &button : main_controls_data)
        set_button_transparency(dialog, button.item, transparency);
    set_dialog_background_transparency(dialog, transparency);
}

// A dialog only from a layout the game folder has: a missing one would end the program.
dialog_data *new_dialog_if_defined(tag definition, dialog_handler_proc handler, int16_t sleep_time, uint32_t flags)
{
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(definition, &bounds)) return nullptr;
    return new_dialog(definition, handler, nullptr, sleep_time, flags);
}

void load_empty_map_state_or_quit()
{
    // Null game data asks for the state without a map, which dialogs drawn outside a game need.
    // There is nothing further to fall back on, so a failure ends the program.
    if (VESK_TRACED_VALUE(initialize_vesk_for_new_map(nullptr, false))) return;
    vquit(.status = 1, .reason = "Error: the empty map state could not be loaded; quitting.", .closing_line = true);
}

void continue_into(new_game_data *data, bool chosen)
{
    if (!chosen) return;
    // The chosen game's difficulty and rule options become the player's solo preferences before
    // the state changes. A cancelled choice returns above and leaves both preferences and state
    // alone.
    set_game_preferences_from_game_params(&game_preferences, &data->parameters);
    set_game_state(_game_state_running);
    main_globals.restoring_from_save_game = true;
}

void show_image_sequence(dialog_data *dialog)
{
    set_dialog_bitmap_art(dialog, iIMAGE, int16_t(main_globals.main_collection_index),
        int16_t(main_globals.current_sequence), 0);
    set_dialog_bitmap_drawing_flags(dialog, iIMAGE, 0);
}

} // namespace

void build_demo_game_data(new_game_data *data)
{
    // The defaults come first because they fill the whole parameter set; the lines below then
    // adjust single fields.
    get_default_new_game_data(data, _game_type_demo, DEMO_GAME_MESH_TAG);
    data->parameters.option_flags |= _game_option_camera_tracking_initially_on_flag;
    data->parameters.scoring = _game_scoring_attrition;
    reset_game_seeds(&data->parameters);
    memset(data->players, 0, sizeof(data->players));
    data->player_count = DEMO_PLAYER_COUNT;
    data->local_player_index = 0;
    // The loop counts from 1 for the visible name, while slots and identifiers count from 0: n = 1
    // gives "Player 1" in slot 0 with identifier 0, which is also the local player.
    for (int16_t n = 1; n <= DEMO_PLAYER_COUNT; ++n) {
        new_player_data *player = &data->players[n - 1];
        slprintf(player->appearance.name, sizeof(player->appearance.name), "Player %d", (int)n);
        player->team_index = NONE;
        // The local player counts as a human one: a game left with no human player ends at once.
        player->type = n == 1 ? _player_is_human : _player_is_computer;
        // Makes the colours set below count; they come from demo_game_colors, which needs one row
        // per demo player.
        player->flags = _player_uses_appearance_colors_flag;
        player->team_captain_identifier = uint32_t(NONE);
        player->unique_identifier = uint32_t(n - 1);
        player->appearance.primary_color = demo_game_colors[n - 1][0];
        player->appearance.secondary_color = demo_game_colors[n - 1][1];
    }
}

bool init_state_for_main_menu_dialog()
{
    // Opening the demo map is only a test that it exists. Without it the menu still works over an
    // empty state, once the error left by the failed open has been handled.
    if (tag_file_open(MESH_GROUP_TAG, DEMO_GAME_MESH_TAG) == NONE) {
        handle_error();
        flush_actions();
        return initialize_vesk_for_new_map(nullptr, false);
    }
    new_game_data data;
    build_demo_game_data(&data);
    bool loaded;
    // A static menu needs no background game, so it loads the empty state even though the demo map
    // is there.
    if (static_main_menu()) {
        loaded = initialize_vesk_for_new_map(nullptr, false);
    } else {
        flush_actions();
        loaded = initialize_vesk_for_new_map(&data, false);
    }
    // False means that no state at all could be loaded; run_oos_check quits on it.
    if (!loaded) return false;
    set_local_time(0);
    flush_actions();
    add_chat_to_back_log(2, nullptr, nullptr, "Game Started");
    return true;
}

void build_main_menu_dialog()
{
    // NONE when the art is not available. The menu is still built then, with its buttons working
    // but no shapes or picture set.
    int16_t collection = collection_index_of(MAIN_MENU_COLLECTION_TAG);
    dialog_data *dialog = new_dialog_if_defined(MAIN_MENU_DIALOG_TAG, main_menu_dialog_handler_proc, 0,
        MAIN_MENU_DIALOG_FLAGS);
    if (!dialog) return;
    main_globals.dialog = dialog;
    // Must be noted together with the pointer: menu_dialog_open compares the two, and an old
    // serial would make close_main_menu_dialog leave this dialog open.
    main_menu_globals.dialog_serial = dialog->serial;

    set_dialog_cancel_item(dialog, iQUIT);
    const rectangle2d build_text_bounds = {1, 1, 18, 480};
    new_unpressed_control(dialog, DIALOG_STATIC_TEXT_ITEM_TAG, iBUILD_TEXT, &build_text_bounds, MAIN_MENU_BUILD_TEXT);
    set_dialog_static_item_text_appearance(dialog, iBUILD_TEXT, get_interface_font_index(MAIN_MENU_BUILD_TEXT_FONT), 0,
        nullptr, uint32_t(NONE));

    const int16_t background = static_main_menu() ? _bitmap_static_main_menu_sequence : _bitmap_main_menu_sequence;
    bitmap_data *art = collection == NONE ? nullptr : get_sequence_bitmap(collection, background, 0, 0);
    if (art) {
        // The picture is drawn whole: its empty middle shows the game through the dialog, not a colour key.
        art->flags = int16_t(art->flags & ~(_bitmap_color_key_transparency_flag | _bitmap_is_overlay_flag));
        set_dialog_background(dialog, collection, background);
    }
    // The picture is drawn as the dialog's own background, so the item that stands for it in the
    // layout is hidden.
    bitmap_set_item_visible(dialog, iBACKGROUND, false);

    for (const main_menu_button &button : main_controls_data) {
        if (collection != NONE) set_button_control_shape(dialog, button.item, collection, button.sequence);
        set_dialog_item_keyboard_equivalent(dialog, button.item, button.key, _command_down_bit);
        // The tests run once, while the menu is built. A button whose condition changes later
        // keeps its state until the menu is built again.
        bitmap_set_item_enabled(dialog, button.item, button.enabled ? button.enabled() : true);
        set_button_transparency(dialog, button.item, 0);
    }

    set_dialog_background_transparency(dialog, 0);
    main_globals.main_collection_index = collection;
    main_globals.ticks = 0;
    // Both "only" flags together rule out all networking, so the player is not warned about it.
    // With neither or just one of them set, the warning may appear.
    if ((main_globals.flags & (_local_network_only_flag | _metaserver_only_flag))
        != (_local_network_only_flag | _metaserver_only_flag)) {
        warn_no_networking(true);
    }
    // Comes last because the replay manager opens over the finished menu, and choosing a film
    // there changes the game state.
    if (running_user_replay) handle_replay_game();
    flush_actions();
}

// Maps the ticks since the pointer last moved to 0 (solid) up to 0xFFFF (gone), along a curve that
// starts and ends gently. A quarter of the way through the fade, x = 0.25 gives 0.0625 * 2.5 =
// 0.15625, or 10239; halfway gives 32767.
fixed_fraction main_menu_button_transparency(int32_t ticks)
{
    const int32_t fading = ticks - TICKS_UNTIL_BUTTONS_START_FADING_OUT;
    if (fading <= 0) return 0;
    if (fading >= BUTTON_FADEOUT_TICKS) return 0xFFFF;
    const double x = double(fading) / BUTTON_FADEOUT_TICKS;
    return fixed_fraction(x * x * (3 - 2 * x) * 65535);
}

void main_menu_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *)
{
    // An item of NONE is the idle call, which drives the music and the fade; any other value is a
    // button hit.
    if (item_id == NONE) {
        main_globals.ticks++;
        const sound_preferences *sound = get_sound_preferences();
        // Asked for on each idle call, so music switched back on in the preferences starts without
        // rebuilding the menu. Missing sound preferences count as music allowed.
        if (!sound || !(sound->flags & _sound_preferences_disable_menu_music_flag)) start_main_menu_music();
        if (static_main_menu()) return;
        if (main_globals.ticks > TICKS_UNTIL_BUTTONS_START_FADING_OUT) {
            set_menu_transparency(dialog, main_menu_button_transparency(main_globals.ticks));
        }
        int16_t x = 0, y = 0;
        get_mouse_position_vesk(&x, &y);
        // Any pointer movement restarts the count and shows the menu at full strength at once; a
        // pointer at rest lets the count run on into the fade.
        if (x != main_menu_globals.last_mouse_x || y != main_menu_globals.last_mouse_y) {
            main_menu_globals.last_mouse_x = x;
            main_menu_globals.last_mouse_y = y;
            main_globals.ticks = 0;
            set_menu_transparency(dialog, 0);
        }
        return;
    }
    for (const main_menu_button &button : main_controls_data) {
        if (button.item == item_id) {
            button.handler();
            // Leave directly after the handler: it may have closed this dialog, so neither the
            // dialog nor its items may be touched afterwards.
            return;
        }
    }
}

void close_main_menu_dialog()
{
    // The dialog goes before the map state under it, and the pointer is cleared even when a
    // handler has already disposed the dialog. That makes a second call harmless to the dialog.
    if (menu_dialog_open()) dispose_dialog(main_globals.dialog);
    main_globals.dialog = nullptr;
    main_globals.main_collection_index = NONE;
    VESK_TRACED(dispose_vesk_from_old_map());
}

void get_main_menu_dialog_size(int16_t *width, int16_t *height)
{
    rectangle2d bounds;
    // Without a layout the caller still gets a usable size, 640 by 480, so the screen can be set
    // up before the menu is known to exist.
    if (get_dialog_bounds_from_file(MAIN_MENU_DIALOG_TAG, &bounds)) {
        *width = int16_t(bounds.right - bounds.left);
        *height = int16_t(bounds.bottom - bounds.top);
    } else {
        *width = MAIN_MENU_DEFAULT_WIDTH;
        *height = MAIN_MENU_DEFAULT_HEIGHT;
    }
}

/* ---------- the buttons' tests */

bool allow_single_player_game()
{
    return !(main_globals.flags & _network_game_only_flag);
}

bool allow_continue_game()
{
    // A saved game is not enough: continuing one is single-player play, which the network-only
    // flag forbids.
    return save_game_exists() && allow_single_player_game();
}

bool allow_networking()
{
    const word both = _local_network_only_flag | _metaserver_only_flag;
    // Each flag alone leaves one kind of network game possible; together they exclude each other's
    // kind and nothing remains, so the network is not even asked.
    if ((main_globals.flags & both) == both) return false;
    return vesk_networking_available(nullptr);
}

bool allow_replay_game()
{
    return replay_saved_game_available();
}

bool allow_replay_intro()
{
    return found_cutscene(INTRO_CUTSCENE_NAME) && !prevent_cutscenes_from_playing();
}

/* ---------- the buttons */

void handle_continue_game()
{
    new_game_data *data = &main_globals.new_game_data;
    // Besides the game data this fills the saved time, observer, zoom and console text in
    // main_globals, which go with the restoring flag that continue_into raises.
    bool chosen = continue_saved_game(data, &main_globals.save_game_ticks, &main_globals.save_game_observer,
        &main_globals.save_game_zoom_factor, main_globals.cached_console_text, &main_globals.cached_console_line_count);
    continue_into(data, chosen);
    flush_actions();
}

void handle_network_game()
{
    flush_actions();
    // Also reached from start-up without a menu, when a network game is to be entered at once;
    // close_main_menu_dialog copes with there being no dialog.
    auto setup = main_menu_globals.network_setup ? main_menu_globals.network_setup : setup_network_game;
    switch (setup(&main_globals.network_service_provider, &main_globals.new_game_data)) {
    case _network_setup_cancelled: break;
    case _network_setup_game_ready:
        close_main_menu_dialog();
        // Closing the menu has just disposed the background game, so an empty state must take its
        // place before the states that follow.
        load_empty_map_state_or_quit();
        // The state is first written directly and only then changed through set_game_state, so
        // that the change to the prologue starts from the configuring state and not from the menu.
        publish_int16(game_.state, _game_state_configuring_netgame);
        set_game_state(_game_state_displaying_mesh_prologue);
        break;
    case _network_setup_quit: set_game_state(_game_state_displaying_trailer); break;
    default: halt(); break;
    }
}

void handle_new_game()
{
    // TAG_NONE lets the player choose the map in the new game dialog; cancelling there leaves the
    // menu as it is.
    if (setup_single_player_game(TAG_NONE)) set_game_state(_game_state_displaying_mesh_prologue);
}

void handle_training_map()
{
    if (setup_single_player_game(TRAINING_MAP_TAG)) set_game_state(_game_state_displaying_mesh_prologue);
}

void handle_replay_game()
{
    new_game_data *data = &main_globals.new_game_data;
    if (replay_manager(data)) {
        // The preference can only add camera tracking; an option already set in the film's data
        // stays set.
        if (game_preferences.flags & _game_pref_enabled_camera_tracking_by_default_flag) {
            data->parameters.option_flags |= _game_option_camera_tracking_initially_on_flag;
        }
        set_game_state(_game_state_running);
        running_user_replay = true;
    } else {
        running_user_replay = false;
    }
    flush_actions();
}

void handle_replay_intro()
{
    set_game_state(_game_state_displaying_intro_sequence);
}

void handle_quit()
{
    set_game_state(_game_state_displaying_trailer);
}

void handle_preferences()
{
    handle_preferences_dialog(false);
    const bool live = (game_.state == _game_state_displaying_main_menu || game_.state == _game_state_running)
        && !(game_.flags & _game_is_disabled_flag);
    // Equal values mean a mismatch: a static menu is wanted while a game runs behind it (true,
    // true), or a moving one is wanted and none runs (false, false). Entering the menu state again
    // rebuilds it the right way; otherwise nothing is disturbed.
    if (static_main_menu() == live) set_game_state(_game_state_displaying_main_menu);
    flush_actions();
}

/* ---------- single-player set-up */

bool choose_single_player_entry_point(file_tag mesh)
{
    new_game_data *data = &main_globals.new_game_data;
    // Cleared first so that a flag left from an earlier map does not reach a newly chosen one;
    // only the path for a following map sets it again below.
    data->parameters.option_flags &= ~uint32_t(_game_option_continuation_flag);
    if (mesh == TAG_NONE) {
        boolean chosen = new_game_dialog(data);
        reset_last_saved_game();
        return chosen;
    }
    // Difficulty, rule options and plugins are taken out here because get_default_new_game_data
    // below overwrites the parameters that hold them.
    const int16_t difficulty = data->parameters.difficulty_level;
    const uint32_t kept_rules = data->parameters.option_flags;
    int16_t plugins[MAXIMUM_ENCODED_PLUGINS];
    int16_t plugin_count = 0;
    const bool training = mesh == TRAINING_MAP_TAG;
    if (!training) tag_file_plugins_decode(plugins, &plugin_count, data->parameters.plugin_data, nullptr);
    get_default_new_game_data(data, _game_type_local, mesh);
    // At most one of the two rules survives, and the first wins: if both were set, only
    // _game_option_uses_krv_flag is put back.
    if (kept_rules & _game_option_uses_krv_flag) {
        data->parameters.option_flags |= _game_option_uses_krv_flag;
    } else if (kept_rules & _game_option_uses_anticlump_flag) {
        data->parameters.option_flags |= _game_option_uses_anticlump_flag;
    }
    data->parameters.difficulty_level = difficulty;
    // The training map keeps difficulty and rules but runs without the earlier plugins and does
    // not count as a continuation.
    if (training) return true;
    if (plugin_count > 0) {
        data->parameters.plugin_count = plugin_count;
        tag_file_plugins_encode(plugins, plugin_count, data->parameters.plugin_data);
    }
    data->parameters.option_flags |= _game_option_continuation_flag;
    return true;
}

bool setup_single_player_game(file_tag mesh)
{
    // On false the player table is untouched, but the parameters may already have lost their
    // continuation flag.
    if (!choose_single_player_entry_point(mesh)) return false;
    new_game_data *data = &main_globals.new_game_data;
    data->parameters.scoring = _game_scoring_custom;
    data->parameters.time_limit = 0;
    // Veterans are off unless asked for. Callers that want them, change_single_player_map and
    // restart_game, must set the flag after this call, or it is lost here.
    data->parameters.option_flags &= ~uint32_t(_game_option_restore_veterans_flag);
    data->parameters.option_flags |= SINGLE_PLAYER_GAME_OPTIONS;
    reset_game_seeds(&data->parameters);
    memset(data->players, 0, sizeof(data->players));
    data->local_player_index = 0;
    data->player_count = SINGLE_PLAYER_COUNT;
    const struct {
        int16_t type;
        const char *name;
        rgb_color color;
    } sides[SINGLE_PLAYER_COUNT] = {{_player_is_human, "Light", {0xFFFF, 0xFFFF, 0xFFFF, 0}},
        {_player_is_computer, "Dark", {0x4000, 0x4000, 0x4000, 0}},
        {_player_is_computer, "Neutral", {0x4000, 0, 0, 0}}};
    for (int16_t k = 0; k < SINGLE_PLAYER_COUNT; ++k) {
        new_player_data &player = data->players[k];
        // The row number is the team, so the order of the sides matters: 0 is the human's side,
        // which local_player_index also names, and 1 and 2 belong to the computer.
        player.team_index = k;
        player.type = sides[k].type;
        player.team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
        strlcpy(player.appearance.name, sides[k].name, sizeof(player.appearance.name));
        player.appearance.primary_color = player.appearance.secondary_color = sides[k].color;
    }
    data->players[0].version = 2180;
    data->players[0].build_number = 428;
    return true;
}

// With veterans the game runs at once and the result is true. Without them the prologue comes
// first and the result is false, the same as when no map was set up.
bool change_single_player_map(file_tag mesh, boolean restore_veterans)
{
    if (!setup_single_player_game(mesh)) return false;
    if (restore_veterans) {
        main_globals.new_game_data.parameters.option_flags |= _game_option_restore_veterans_flag;
        set_game_state(_game_state_running);
    } else {
        set_game_state(_game_state_displaying_mesh_prologue);
    }
    return restore_veterans;
}

// The running game's data names the loaded map.
void restart_game()
{
    // Copied out before the set-up, which rewrites the parameters this tag is read from.
    const tag mesh = main_globals.new_game_data.parameters.scenario_tag;
    setup_single_player_game(mesh);
    main_globals.new_game_data.parameters.option_flags |= _game_option_restore_veterans_flag;
    set_game_state(_game_state_running);
}

bool revert_game()
{
    // The saved state is read into the same main_globals fields that handle_continue_game fills.
    // The restoring flag is raised before the state change so that the running state finds it.
    bool reverted = revert_to_last_saved_game(&main_globals.new_game_data, &main_globals.save_game_ticks,
        &main_globals.save_game_observer, &main_globals.save_game_zoom_factor, main_globals.cached_console_text,
        &main_globals.cached_console_line_count);
    if (reverted) {
        main_globals.restoring_from_save_game = true;
        set_game_state(_game_state_running);
    }
    return reverted;
}

void set_game_preferences_from_game_params(game_preferences_data *preferences,
    const new_game_parameter_data *parameters)
{
    new_game_parameter_data *solo = &preferences->solo_new_game_params;
    solo->difficulty_level = parameters->difficulty_level;
    // Clears the two solo bits and copies them from the game, so a rule switched off in the game
    // is switched off here too, while unrelated preference bits stay.
    solo->option_flags = (solo->option_flags & ~SOLO_PREFERENCE_OPTIONS)
        | (parameters->option_flags & SOLO_PREFERENCE_OPTIONS);
}

/* ---------- the networking warning */

bool warn_no_networking(boolean warn)
{
    char reason[NETWORK_MESSAGE_LENGTH + 1] = "";
    const bool available = vesk_networking_available(reason);
    // The result is availability alone, whether or not a dialog is shown. The dialog needs a
    // failure, a caller that wants it and a player who has not turned it off.
    if (available || !warn || !(game_preferences.flags & _game_pref_warn_on_network_failure_flag)) return available;
    dialog_data *dialog = new_dialog_if_defined(FAILURE_LOADING_NETWORKING_DIALOG_TAG, nullptr, NONE,
        WARNING_DIALOG_FLAGS);
    if (!dialog) return available;
    set_bitmap_dialog_static_item_text(dialog, iREASON, reason);
    int16_t hit = NONE;
    do {
        // Hits on other items are ignored; only the two buttons end the loop.
        hit = main_menu_globals.modal_step ? main_menu_globals.modal_step(dialog) : modal_dialog(dialog);
    } while (hit != iNETWORKING_WARNING_OK && hit != iNETWORKING_WARNING_DONT_WARN);
    if (hit == iNETWORKING_WARNING_DONT_WARN) {
        game_preferences.flags &= ~uint32_t(_game_pref_warn_on_network_failure_flag);
        // Written at once, so the choice holds for the next run even if this one ends badly.
        write_game_preferences();
    }
    dispose_dialog(dialog);
    return available;
}

void set_main_menu_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    main_menu_globals.modal_step = step;
}

void set_main_menu_network_setup_for_tests(int16_t (*setup)(service_provider_data *service, new_game_data *data))
{
    main_menu_globals.network_setup = setup;
}

/* ---------- the image dialog */

void open_image_dialog(int next_state, int32_t fade_in_ticks)
{
    int16_t collection = NONE;
    int sequences = 0;
    const bool found = tag_file_open(COLLECTION_GROUP_TAG, PROLOGUE_SCREENS_TAG) != NONE;
    if (found) {
        // The collection's index can be looked up only once a state with its definitions is
        // loaded, so this comes before collection_index_of.
        load_empty_map_state_or_quit();
        collection = collection_index_of(PROLOGUE_SCREENS_TAG);
        if (collection != NONE) sequences = int(get_collection_sequence_count(collection));
    } else {
        handle_error();
    }
    if (sequences > 0) {
        main_globals.main_collection_index = collection;
        main_globals.sequence_count = sequences;
        main_globals.current_sequence = 0;
        main_globals.ticks = 0;
        main_globals.fade_in_ticks = fade_in_ticks;
        // No time limit: the image handler then never moves on by itself, and only a hit on the
        // image leads to next_state.
        main_globals.maximum_ticks = INFINITE_TIME;
        main_globals.next_state = next_state;
        dialog_data *dialog = new_dialog_if_defined(IMAGES_DIALOG_TAG, image_dialog_handler_proc, 0,
            IMAGE_DIALOG_FLAGS);
        main_globals.dialog = dialog;
        if (!vassert_true(main_globals.dialog, "no image dialog")) return;
        main_menu_globals.dialog_serial = dialog->serial;
        bitmap_item_accepts_focus(dialog, iIMAGE, true);
        set_dialog_focus(dialog, iIMAGE);
        show_image_sequence(dialog);
        return;
    }
    // The empty state was loaded only if the collection was found, so only then is there one to
    // dispose. With nothing to show, the next state follows directly.
    if (found) VESK_TRACED(dispose_vesk_from_old_map());
    main_globals.main_collection_index = NONE;
    set_game_state(next_state);
}

void image_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *)
{
    // A hit on the image skips the whole sequence, not just the picture on show.
    if (item_id == iIMAGE) {
        set_game_state(main_globals.next_state);
        return;
    }
    if (item_id != NONE) return;
    // With a limit of 90 and a fade of 30, idle calls count while ticks is 0 to 120; the call that
    // finds 121 moves on. The fade time is added, so each picture gets its full time after fading
    // in.
    if (main_globals.maximum_ticks == INFINITE_TIME
        || main_globals.ticks <= main_globals.maximum_ticks + main_globals.fade_in_ticks) {
        main_globals.ticks++;
        return;
    }
    // The count restarts for each picture; after the last one the handler asks for next_state.
    if (main_globals.current_sequence + 1 < main_globals.sequence_count) {
        main_globals.current_sequence++;
        main_globals.ticks = 0;
        show_image_sequence(dialog);
    } else {
        set_game_state(main_globals.next_state);
    }
}

} // namespace vesk
