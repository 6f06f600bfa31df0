// main.cpp: the program: the process environment, start-up, the outer loop and shutdown, and the thin SDL shell.

#include "shell/main.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/dialogs.h"
#include "foundation/build_version.h"
#include "foundation/crash_handler.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/linux_utilities.h"
#include "foundation/system_info.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "interface/vesk_controls.h"
#include "net/net_module_manager.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/sdl_input.h"
#include "shell/main_menu.h"
#include "shell/recording.h"
#include "shell/screen_setup.h"
#include "shell/vesk.h"
#include "sound/sound_manager.h"

namespace vesk {

static const char OOS_CHECK_ARGUMENT[] = "--oos_check";
static const char OOS_CHECKER_FILMS_FOLDER[] = "oos_checker_films";
static const int32_t OOS_CHECK_TICKS_PER_STEP = 1800;

static void parse_command_line();
[[noreturn]] static void run_oos_check();

static bool first_argument_is(int argc, char **argv, const char *argument)
{
    return argc > 1 && argv[1] && strcmp(argv[1], argument) == 0;
}

int main(int argc, char **argv)
{
    set_keyboard_queue_task_state(false);
    initialize_environment(argc, argv);

    bool oos_check = first_argument_is(argc, argv, OOS_CHECK_ARGUMENT);
    if (oos_check) tag_group_set_name(RECORDING_GROUP_TAG, OOS_CHECKER_FILMS_FOLDER);

    register_vesk_controls();
    initialize_vesk();
    InitUber();

    initialize_main_globals();

    parse_command_line();
    main_globals.flags |= _no_guests_allowed_flag;

    if (main_globals.flags & _enter_game_immediately_flag) {
        set_keyboard_queue_task_state(true);
        change_single_player_map(main_globals.enter_game_immediately_mesh, false);
    } else if (main_globals.flags & _enter_netgame_immediately_flag) {
        handle_network_game();
    } else {
        set_game_state(game_preferences.run_count == 1 ? _game_state_displaying_intro_sequence
                                                       : _game_state_displaying_main_menu);
    }
    set_keyboard_queue_task_state(true);

    if (!tag_files_required_patches_present()) {
        vquit(.status = -1, .box_first = "Could not find all the required patch files.",
            .box_second = "Please re-install the 1.8.0-DEV update.",
            .reason = "Could not find all of the required patch files; quitting.");
    }

    if (oos_check) run_oos_check();

    // The outer loop is the same pass that modal loops run.
    while (game_.state != _game_state_over) update_everything();

    set_keyboard_queue_task_state(false);
    close_all_dialogs();
    release_environment();
    bail();
}

void initialize_environment(int argc, char **argv)
{
    if (first_argument_is(argc, argv, "--version")) {
        printf("%s\n", VERSION_LINE);
        quit_quietly(0);
    }
    initialize_crash_handler();
    initialize_working_directory();
    initialize_system_info();
}

// Finished: this platform has nothing to give back at the end.
void release_environment()
{
}

void save_preferences()
{
    write_game_preferences();
    save_screen_parameters();
}

// Each "-mesh NAME" names the map to enter at once.
static void parse_command_line()
{
    static const char MESH_OPTION[] = "-mesh ";
    const char *command_line = get_command_line();
    const char *option;
    while ((option = strstr(command_line, MESH_OPTION)) != nullptr) {
        const char *name = option + strlen(MESH_OPTION);
        size_t length = strcspn(name, " ");
        char word_text[256];
        strlcpy(word_text, name, length + 1 < sizeof(word_text) ? length + 1 : sizeof(word_text));
        main_globals.enter_game_immediately_mesh = string_to_tag(word_text);
        main_globals.flags |= _enter_game_immediately_flag;
        command_line = name + length;
    }
}

// Least version: the films of the batch, one at a time; none can be read before the tag files can.
static bool setup_sequential_replay()
{
    return false;
}

static void run_oos_check()
{
    if (!init_state_for_main_menu_dialog()) quit_quietly(1);

    uint32_t batch_start = machine_tick_count();
    while (setup_sequential_replay()) {
        dispose_vesk_from_old_map();
        if (!initialize_vesk_for_new_map(&main_globals.new_game_data, true)) continue;

        uint32_t film_start = machine_tick_count();
        set_maximum_ticks_per_frame(OOS_CHECK_TICKS_PER_STEP);
        game_.speed = _game_speed_normal;
        sound_mute(true);
        main_globals.restoring_from_save_game = true;

        int32_t previous_game_time = NONE;
        while (game_.game_time != previous_game_time &&
               !(game_.flags & (_game_is_over_flag | _game_is_out_of_sync_flag))) {
            previous_game_time = game_.game_time;
            game_.target_time += OOS_CHECK_TICKS_PER_STEP;
            update_vesk(OOS_CHECK_TICKS_PER_STEP);
            platform_specific_update(false);
        }

        log_message(__FILE__, __LINE__, "Finished playback after %d ticks.", (int)game_.game_time);
        log_message(__FILE__, __LINE__, "Playback time= %.2f sec.", (machine_tick_count() - film_start) / 1000.0);
        if (game_.flags & _game_is_out_of_sync_flag) {
            log_message(__FILE__, __LINE__, "============ Out Of Sync ============");
            break;
        }
    }
    log_message(__FILE__, __LINE__, "Playback time= %.2f sec.", (machine_tick_count() - batch_start) / 1000.0);
    quit_quietly(1);
}

bool platform_specific_update(bool fps_limiting)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // A closed window or an interrupt from the terminal quits through the trailer state, as the menu does.
        if (event.type == SDL_QUIT) set_game_state(_game_state_displaying_trailer);
        queue_input_event_if_necessary(&event);
    }
    return fps_limiting ? limit_framerate() : false;
}

void platform_wait_quantum()
{
    SDL_Delay(1);
}

void hide_cursor()
{
    SDL_ShowCursor(0);
}

void show_cursor()
{
    SDL_ShowCursor(1);
}

// Finished: the platform queries are constant on this platform (never suspended, always focused and visible, never windowed, cutscenes allowed, an empty command line).
bool vesk_is_paused() { return false; }
bool vesk_is_active() { return true; }
bool vesk_is_visible() { return true; }
bool is_windowed_now() { return false; }
bool prevent_cutscenes_from_playing() { return false; }
const char *get_command_line() { return ""; }
void toggle_always_on_top() {}

} // namespace vesk
