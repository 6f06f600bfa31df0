// game_states.cpp: the shell's record, the game state machine, the frame, the frame cap and modal loops.

#include "shell/game_states.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/linux_utilities.h"
#include "foundation/tag_files.h"
#include "game/keyboard.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/loading_progress_dialog.h"
#include "net/net_module_manager.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "shell/cutscenes.h"
#include "shell/input.h"
#include "shell/input_routing.h"
#include "shell/main.h"
#include "shell/main_menu.h"
#include "shell/observer.h"
#include "shell/recording.h"
#include "shell/saved_games.h"
#include "shell/screen.h"
#include "shell/sdl_input.h"
#include "shell/vesk.h"
#include "sound/sound_manager.h"
#include "sound/sound_preferences.h"
#include "units/monsters.h"
#include "units/postgame_reports.h"
#include "world/local_projectiles.h"

namespace vesk {

// Runs the shell as a state machine and drives its frames. set_game_state only notes a wish in
// main_globals.desired_state; update_game_state carries it out by leaving the old state, setting
// the screen and entering the new one. update_everything is the frame: platform events, state
// changes, input, then idle_vesk for simulation and drawing, then sound and errors. modal_loop
// runs that same frame nested until its callback is done, with a modal value in game_.state that
// stops the simulation. main_globals must be initialized before a state is requested.
main_global_data main_globals;

static const int32_t IMAGE_FADE_IN_TICKS = 30;
static const int16_t GAME_STARTED_CHAT_KIND = 2;
static const int DEFAULT_FRAME_CAP = 60;

// Holds what must outlast a single call: modal_loop leaves its callback here for
// modal_loop_handled_action to find, and limit_framerate keeps its count here from frame to frame.
struct game_states_globals_data {
    // One modal loop at a time: the dialog framework allows one modal dialog.
    modal_loop_proc modal_callback;
    void *modal_user_data;

    // The frame cap counts frames in windows of a second, started afresh when the cap changes.
    uint32_t frame_window_start;
    int frame_window_cap;
    int frames_in_window;
};

static game_states_globals_data game_states_globals;

void initialize_main_globals()
{
    memset(&main_globals, 0, sizeof(main_globals));
    main_globals.main_collection_index = NONE;
    main_globals.network_service_provider.player_count = NONE;
    main_globals.desired_state = NONE;
}

word get_main_global_flags()
{
    return main_globals.flags;
}

boolean shell_runs_network_games_only()
{
    return (main_globals.flags & _network_game_only_flag) != 0;
}

new_game_data *get_new_game_data()
{
    return &main_globals.new_game_data;
}

boolean restoring_from_saved_game()
{
    return main_globals.restoring_from_save_game;
}

void get_level_range(int16_t *first, int16_t *last)
{
    *first = INT16_MIN;
    *last = INT16_MAX;
}

// Records the request and changes nothing yet. A second request made before update_game_state runs
// replaces the first. The return value is the state asked for, not the one in force.
int set_game_state(int state)
{
    main_globals.desired_state = state;
    return state;
}

// Callers use this to choose what follows a game: with either flag set it is the trailer state,
// which enter_state turns straight into _game_state_over, so the player is not sent back to the
// main menu.
static bool started_by_start_flag()
{
    return main_globals.flags & (_enter_game_immediately_flag | _enter_netgame_immediately_flag);
}

// A state that shows a world cannot go on without its map: the program ends, with the error in the log and a
// failing exit status (the exit routines still run).
static void load_map_or_quit(new_game_data *data)
{
    if (VESK_TRACED_VALUE(initialize_vesk_for_new_map(data, false))) return;
    vquit(.status = 1,
        .reason = log_text("Error: the map for game state %d could not be loaded; quitting.", (int)game_.state),
        .closing_line = true);
}

static void close_menu_or_image_dialog()
{
    if (main_globals.dialog || main_globals.main_collection_index != NONE) close_main_menu_dialog();
}

// Releases what the old state held. The state comes as an argument because game_.state already
// holds the new one when this runs. A state added to the enum needs a case here, or leaving it
// ends in halt().
static void leave_state(int state)
{
    switch (state) {
    case _game_state_displaying_trailer:
    case _game_state_displaying_prologue: close_menu_or_image_dialog(); break;
    case _game_state_displaying_main_menu: close_main_menu_dialog(); break;
    case _game_state_running:
        VESK_TRACED(setdown_network_game());
        VESK_TRACED(dispose_vesk_from_old_map());
        break;
    case _game_state_configuring_netgame:
    case _game_state_configuring_preferences:
    case _game_state_displaying_network_endgame:
    case _game_state_displaying_intro_sequence:
    case _game_state_displaying_mesh_prologue:
    case _game_state_displaying_mesh_epilogue: VESK_TRACED(dispose_vesk_from_old_map()); break;
    case _game_state_over:
    case _game_state_next_sequential_replay:
    case _game_state_modal_dialog:
    case NONE: break;
    default: // the cutscene and the modal loops put back their own states
        halt();
        break;
    }
}

static bool netgame_cutscenes_wanted(int16_t forced_endgame_type)
{
    const uint32_t both = _game_option_netgame_cutscenes_flag | _game_option_cooperative_flag;
    // The comparison asks for both bits. A plain test for non-zero would also accept a cooperative
    // game without cutscenes, or cutscenes outside a cooperative game.
    return forced_endgame_type != _forced_endgame_restart && (game_.option_flags & both) == both;
}

static void enter_running_state()
{
    new_game_data *data = &main_globals.new_game_data;
    VESK_TRACED(flush_actions());
    if (VESK_TRACED_VALUE(initialize_vesk_for_new_map(data, false))) {
        set_local_time(0);
        VESK_TRACED(flush_actions());
        VESK_TRACED(add_chat_to_back_log(GAME_STARTED_CHAT_KIND, nullptr, nullptr, "Game Started"));

        if (main_globals.restoring_from_save_game) {
            // update_vesk cuts a frame's ticks at this limit, so it has to be as large as the
            // step, or a pass of the loop below would run fewer ticks than it is given.
            game_.maximum_ticks_per_frame = RESTORE_TICKS_PER_STEP;
            set_maximum_ticks_per_frame(RESTORE_TICKS_PER_STEP);
            VESK_TRACED(sound_mute(true));
            // The step count adds one for the remainder that the division drops: a save at 4000
            // ticks gives 4000 / 1800 + 1 = 3.
            VESK_TRACED(open_save_game_restoring_progress_dialog(
                int16_t(main_globals.save_game_ticks / RESTORE_TICKS_PER_STEP + 1)));
            while (!replay_over()) {
                VESK_TRACED(update_vesk(RESTORE_TICKS_PER_STEP));
                VESK_TRACED(saved_game_update_local_projectile_groups(RESTORE_TICKS_PER_STEP));
                VESK_TRACED(update_save_game_progress_dialog());
            }
            VESK_TRACED(sound_mute(false));
            set_maximum_ticks_per_frame(NONE);
            VESK_TRACED(close_save_game_progress_dialog());
            // Both records change, since both are read later: feed_commands and
            // end_game_and_change_state go by game_.type, the prologue and epilogue cases by the
            // type in the parameters.
            data->parameters.type = _game_type_local;
            game_.type = _game_type_local;
            set_local_time(game_.target_time);
            // The flag must last until the loop is done. Were it cleared sooner,
            // first_tick_of_new_map would turn the sound on in the middle of the restore.
            main_globals.restoring_from_save_game = false;
            VESK_TRACED(set_actual_observer_location_and_zoom(&main_globals.save_game_observer,
                real(main_globals.save_game_zoom_factor) / FIXED_ONE, false));
            VESK_TRACED(restore_cached_console_text(main_globals.cached_console_text,
                main_globals.cached_console_line_count));
        }

        VESK_TRACED(set_status_bar_visibility(game_preferences.flags & _game_pref_status_bar_visible_flag));
        VESK_TRACED(set_control_bar_visibility((game_preferences.flags & _game_pref_control_bar_visible_flag) ? 1 : 0));
        VESK_TRACED(open_unit_trading_dialog());

        if (game_.type == _game_type_networked) {
            if (!VESK_TRACED_VALUE(vesk_netsync())) {
                set_console_error(1);
                handle_error();
                VESK_TRACED(build_zorvex_net_game_standings(1));
                end_game_and_change_state();
            }
        }
        return;
    }

    VESK_TRACED(autosave_game(false));
    if (data->parameters.type == _game_type_networked) {
        if (metaserver_connected()) {
            end_game_and_change_state();
        } else {
            VESK_TRACED(handle_network_endgame(data, game_.endgame_state, game_.forced_endgame_type, true));
            set_game_state(_game_state_displaying_main_menu);
        }
    } else {
        set_game_state(_game_state_displaying_main_menu);
    }
}

// Starts the new state. Several cases do their whole work here and request the next state, which
// the loop in update_game_state takes in the same call. The two endgame values are copies made
// before the old state was left, so a map load in one of these cases cannot change them.
static void enter_state(int state, int16_t endgame_state, int16_t forced_endgame_type)
{
    new_game_data *data = &main_globals.new_game_data;
    int16_t type = data->parameters.type;
    tag mesh = data->parameters.scenario_tag;
    switch (state) {
    case _game_state_displaying_trailer: set_game_state(_game_state_over); break;
    case _game_state_displaying_prologue:
        open_image_dialog(game_preferences.run_count == 1 ? _game_state_displaying_intro_sequence
                                                          : _game_state_displaying_main_menu,
            IMAGE_FADE_IN_TICKS);
        break;
    case _game_state_displaying_main_menu: {
        if (!VESK_TRACED_VALUE(init_state_for_main_menu_dialog())) {
            vquit(.status = 1, .reason = "Error: the main menu's game could not be started; quitting.",
                .closing_line = true);
        }
        build_main_menu_dialog();
        break;
    }
    case _game_state_running: enter_running_state(); break;
    case _game_state_over:
    case _game_state_configuring_netgame:
    case _game_state_next_sequential_replay:
    case _game_state_modal_dialog: break;
    case _game_state_configuring_preferences: VESK_TRACED(handle_preferences_dialog(false)); break;
    case _game_state_displaying_network_endgame: {
        load_map_or_quit(nullptr);
        if (VESK_TRACED_VALUE(handle_network_endgame(data, endgame_state, forced_endgame_type, false))) {
            set_game_state(_game_state_displaying_mesh_prologue);
        } else {
            set_game_state(started_by_start_flag() ? _game_state_displaying_trailer : _game_state_displaying_main_menu);
        }
        break;
    }
    case _game_state_displaying_intro_sequence:
        VESK_TRACED(initialize_vesk_for_new_map(nullptr, false));
        VESK_TRACED(display_cutscene(INTRO_CUTSCENE_NAME));
        VESK_TRACED(dispose_vesk_from_old_map());
        set_game_state(_game_state_displaying_main_menu);
        break;
    case _game_state_displaying_mesh_prologue:
        load_map_or_quit(nullptr);
        if (type == _game_type_local || netgame_cutscenes_wanted(forced_endgame_type)) {
            VESK_TRACED(display_mesh_prologue(mesh));
        }
        set_game_state(_game_state_running);
        break;
    case _game_state_displaying_mesh_epilogue:
        load_map_or_quit(nullptr);
        // A local game stops here with no request of its own, unlike the network path below, which
        // goes on to end_game_and_change_state.
        if (type == _game_type_local) {
            VESK_TRACED(display_mesh_epilogue(mesh, true));
            break;
        }
        if (netgame_cutscenes_wanted(forced_endgame_type)) {
            VESK_TRACED(display_mesh_epilogue(mesh, false));
        } else if ((game_.option_flags & _game_option_cooperative_flag)
            && forced_endgame_type == _forced_endgame_none) {
            VESK_TRACED(mark_next_level_as_visited(mesh));
        }
        end_game_and_change_state();
        break;
    default: // the cutscene and the modal loops are put in place directly, never requested
        halt();
        break;
    }
}

// Relies on the modal states lying side by side in the enum: a new one must be placed between the
// first and last marks to be recognized.
static bool in_modal_state(int state)
{
    return state >= _game_state_modal_first && state <= _game_state_modal_last;
}

// Loops because entering a state may request another: the trailer requests _game_state_over, and
// both changes are made in one call. It returns when an entered state leaves no request behind.
void update_game_state()
{
    // A request made during a modal run waits for the run to end: leaving the interrupted state under the run would
    // dispose the map and dialogs it runs over, and the run's end would then put that state back over the new one.
    if (in_modal_state(game_.state)) return;
    while (main_globals.desired_state != NONE) {
        int16_t endgame_state = game_.endgame_state;
        int16_t forced_endgame_type = game_.forced_endgame_type;

        int old_state = game_.state;
        int new_state = main_globals.desired_state;
        // Cleared before enter_state runs, since that may set a new request; clearing it
        // afterwards would lose that request and end the loop.
        main_globals.desired_state = NONE;
        publish_int16(game_.state, int16_t(new_state));

        // Patch set 0 (the foundation files alone) is no game's: reopening it would change nothing.
        if (tag_files_get_patch_version() != CURRENT_PATCH_VERSION && tag_files_get_patch_version() != 0) {
            VESK_TRACED(tag_files_open(_local_folder_enabled, nullptr, 0, NONE, 0));
        }
        leave_state(old_state);
        set_screen_parameters_for_new_state(new_state);
        enter_state(new_state, endgame_state, forced_endgame_type);
    }
}

void end_game_and_change_state()
{
    switch (game_.type) {
    case _game_type_replay:
        log_message(__FILE__, __LINE__, "Quitting replay...");
        set_game_state(_game_state_displaying_main_menu);
        break;
    case _game_type_networked:
        log_message(__FILE__, __LINE__, "Quitting networked game...");
        set_game_state(_game_state_displaying_network_endgame);
        break;
    case _game_type_local:
        log_message(__FILE__, __LINE__, "Quitting single player game...");
        set_game_state(started_by_start_flag() ? _game_state_displaying_trailer : _game_state_displaying_main_menu);
        break;
    case _game_type_demo:
        log_message(__FILE__, __LINE__, "Quitting demo...");
        set_game_state(_game_state_displaying_main_menu);
        break;
    default: halt(); break;
    }
}

// Called by update_vesk when the last countdown has run out. The epilogue state is requested
// whatever the game type; for types other than local it then calls end_game_and_change_state.
void vesk_game_is_over()
{
    VESK_TRACED(close_postgame_report_dialog());
    VESK_TRACED(close_quit_dialog());
    VESK_TRACED(close_game_hints_dialog());
    set_game_state(_game_state_displaying_mesh_epilogue);
}

// The running game gets the screen of the game being started (game_.type still holds the last game's); every other
// state the menus' screen.
void set_screen_parameters_for_new_state(int state)
{
    switch (state) {
    case _game_state_displaying_cutscene:
    case _game_state_modal_loop:
    case _game_state_modal_draw_loop: halt(); break;
    default: set_screen_for_game_state(state == _game_state_running, main_globals.new_game_data.parameters.type); break;
    }
}

// Must not be called in a cutscene or modal state: game_.state is passed on as it is, and
// set_screen_parameters_for_new_state halts on those.
void reset_screen_parameters()
{
    set_screen_parameters_for_new_state(game_.state);
}

// The main menu counts because a game runs behind it too. Modal states do not, so the simulation
// stands still during a modal loop.
static bool world_is_live(int state)
{
    return (state == _game_state_displaying_main_menu || state == _game_state_running)
        && !(game_.flags & _game_is_disabled_flag);
}

void idle_vesk(int ticks_elapsed, boolean dialogs_only)
{
    VESK_TRACED(continuous_volume_adjustment(key_down(_key_f3), key_down(_key_f4), key_down(_key_shift)));
    VESK_TRACED(position_unit_trading_dialog());

    int32_t ticks_advanced = 0;
    if (!dialogs_only && world_is_live(game_.state) && ticks_elapsed != 0) {
        VESK_TRACED(update_vesk(ticks_elapsed));
        ticks_advanced = ticks_elapsed;
    }
    // During a modal loop the interrupted state decides what is drawn, so the world can stay
    // visible behind the dialog although it is not advanced.
    int shown_state = in_modal_state(game_.state) ? game_.state_when_in_modal_loop : game_.state;
    bool draw_world = (shown_state == _game_state_displaying_main_menu && !(game_.flags & _game_is_disabled_flag))
        || shown_state == _game_state_running;

    bool drawn = vesk_is_visible() && game_.state != _game_state_modal_draw_loop;
    // Starts inside out, with the low edges at 32767 and the high edges at -32768, so it covers
    // nothing. The first area joined by minimum and maximum replaces each edge: min(32767, 10) is
    // 10.
    rectangle2d dirty = {0x7FFF, 0x7FFF, -32768, -32768};
    bool hardware = get_active_screen_format().rasterizer_code != _rasterizer_software;
    if (drawn) {
        if (hardware) render_begin_hardware();
        if (!dialogs_only && draw_world) {
            VESK_TRACED(handle_camera_control(game_.game_ticks_since_last_frame));
            rectangle2d frame;
            VESK_TRACED(calculate_destination_frame(&frame));
            view_data view = {};
            VESK_TRACED(build_observer_view(&view, ticks_advanced, active_screen.width, active_screen.height));
            view.rasterizer_code = active_screen.rasterizer_code;
            if (!(active_screen.flags & _screen_landscape_filtering_flag)) view.flags &= ~_render_view_filtering_flag;
            draw_vesk_view(&view, &frame, &dirty);
        }
        draw_vesk_dialogs(&dirty);
        if (hardware) render_end_hardware();
    }
    // Handled between drawing and display_backbuffer, when the frame is complete. The request is
    // cleared before the call, so a frame drawn from inside the handler would not take it again.
    if (screenshot_requested != _screenshot_type_none) {
        screenshot_type type = screenshot_requested;
        screenshot_requested = _screenshot_type_none;
        VESK_TRACED(handle_screenshot(type));
    }
    if (drawn) VESK_TRACED(display_backbuffer(&dirty));
}

// Waits until the next frame is due and tells whether it had to wait. A frame is due once the
// count in the window is no more than elapsed * cap / 1000. With a cap of 60 and a count of 1, an
// elapsed time of 16 gives 960 / 1000 = 0 and the wait goes on; 17 gives 1020 / 1000 = 1, so the
// frame may go and the count becomes 2.
bool limit_framerate()
{
    game_states_globals_data *globals = &game_states_globals;
    int cap = world_is_live(game_.state) ? screen_preferences_max_fps() : DEFAULT_FRAME_CAP;
    if (cap <= 0) return false;
    bool waited = false;
    for (;;) {
        uint32_t now = machine_tick_count();
        uint32_t elapsed = now - globals->frame_window_start;
        // A window older than 1000 is dropped rather than caught up, so a long pause is not
        // followed by a burst of frames. This also bounds the product below: at a cap of 60 it is
        // at most 60000.
        if (elapsed > 1000 || cap != globals->frame_window_cap) {
            globals->frame_window_start = now;
            globals->frame_window_cap = cap;
            globals->frames_in_window = 1;
            return waited;
        }
        if (globals->frames_in_window <= int(elapsed * uint32_t(cap) / 1000)) {
            globals->frames_in_window++;
            return waited;
        }
        platform_wait_quantum();
        waited = true;
    }
}

void update_everything()
{
    platform_specific_update(true);
    // The platform update comes before this test so that events are still handled during a pause,
    // including one that might end it.
    if (vesk_is_paused()) return;
    update_game_state();
    int ticks_elapsed = update_actions();
    idle_vesk(ticks_elapsed, false);
    update_sound_manager(ticks_elapsed);
    // Twice: reporting the frame's pending error may raise another (its alert), which the second call takes, so
    // no error outlives the frame.
    handle_error();
    handle_error();
}

// Takes over the frame until the callback returns true. The callback is polled with a null action
// after each frame, and gets real actions through modal_loop_handled_action. State requests made
// meanwhile wait for an update_game_state call after the loop.
void modal_loop(void *user_data, modal_loop_proc callback, int16_t loop_state)
{
    modal_loop_proc previous_callback = game_states_globals.modal_callback;
    void *previous_user_data = game_states_globals.modal_user_data;
    // A loop inside a loop must not lose what the outer one interrupted: each keeps both in locals, and the frame
    // goes on showing the state the outermost loop interrupted.
    int16_t interrupted_state = game_.state;
    int16_t enclosing_state_when_in_modal_loop = game_.state_when_in_modal_loop;
    if (!in_modal_state(interrupted_state)) game_.state_when_in_modal_loop = interrupted_state;
    game_states_globals.modal_callback = callback;
    game_states_globals.modal_user_data = user_data;
    publish_int16(game_.state, loop_state);
    do {
        update_everything();
    } while (!callback(user_data, nullptr));
    game_states_globals.modal_callback = previous_callback;
    game_states_globals.modal_user_data = previous_user_data;
    publish_int16(game_.state, interrupted_state);
    game_.state_when_in_modal_loop = enclosing_state_when_in_modal_loop;
}

// Offers an action to the innermost modal loop. The callback is the same one the loop polls with
// null, so it must cope with both kinds of call. Without a modal loop the answer is false.
bool modal_loop_handled_action(action_data *action)
{
    game_states_globals_data *globals = &game_states_globals;
    return globals->modal_callback && globals->modal_callback(globals->modal_user_data, action);
}

void draw_dialogs_immediately()
{
    idle_vesk(0, true);
    platform_specific_update(false);
}

} // namespace vesk
