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
#include "shell/main_menu.h"
#include "shell/recording.h"
#include "shell/screen_setup.h"
#include "shell/sdl_input.h"
#include "shell/vesk.h"
#include "sound/sound_manager.h"
#include "units/commands.h"

namespace vesk {

static const char OOS_CHECK_ARGUMENT[] = "--oos_check";
static const char OOS_CHECKER_FILMS_FOLDER[] = "oos_checker_films";
static const int32_t OOS_CHECK_TICKS_PER_STEP = 1800;

// A closed window or SIGTERM (which SDL turns into a quit event), seen by the event pump.
static bool quit_requested = false;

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
        set_game_state(
            game_preferences.run_count == 1 ? _game_state_displaying_intro_sequence : _game_state_displaying_main_menu);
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

// The films of the batch in the order the tag system lists them, taken once at the first call; each call starts
// the next film that can be started. Entries that cannot be described are skipped; a film that cannot be
// started ends the batch.
static bool setup_sequential_replay()
{
    static int32_t film_indexes[MAXIMUM_REPLAYS];
    static tag film_subgroups[MAXIMUM_REPLAYS];
    static int32_t film_count = NONE;
    static int32_t next_film = 0;
    if (film_count == NONE) {
        tag_file_info filter;
        tag_file_info_new(&filter);
        filter.group_tag = RECORDING_GROUP_TAG;
        int32_t count = tag_file_enumerate(&filter, film_indexes, MAXIMUM_REPLAYS);
        film_count = 0;
        for (int32_t index = 0; index < count && index < MAXIMUM_REPLAYS; index++) {
            tag_file_info info;
            if (!tag_file_info_get(film_indexes[index], &info) || info.subgroup_tag == TAG_NONE) continue;
            film_subgroups[film_count++] = info.subgroup_tag;
        }
    }
    if (next_film >= film_count) return false;
    if (!enter_replay_immediately(film_subgroups[next_film++], &main_globals.new_game_data)) return false;
    main_globals.new_game_data.parameters.option_flags |= _game_option_camera_tracking_initially_on_flag;
    return true;
}

void play_replay_to_its_end(int32_t ticks_per_step)
{
    game_.speed = _game_speed_normal;
    sound_mute(true);
    main_globals.restoring_from_save_game = true;

    // Raising the target time here each step would run a film whose game was quit before its end on forever:
    // a film ends at its end time or, cut short, once the commands read before its reader stopped have run.
    int32_t previous_game_time = NONE;
    while (game_.game_time != previous_game_time && !(game_.flags & (_game_is_over_flag | _game_is_out_of_sync_flag))
        && !quit_requested) {
        int32_t end_time = get_replay_end_tick();
        if (end_time != NONE && game_.game_time >= end_time) break;
        int32_t ticks = end_time != NONE && end_time - game_.game_time < ticks_per_step ? end_time - game_.game_time
                                                                                        : ticks_per_step;
        // The frame limit, not the ticks given, bounds a step: a backlog is run down to the reserve.
        set_maximum_ticks_per_frame(int16_t(ticks));
        previous_game_time = game_.game_time;
        game_.target_time += ticks;
        update_vesk(ticks);
        platform_specific_update(false);
    }
}

static void run_oos_check()
{
    if (!init_state_for_main_menu_dialog()) quit_quietly(1);

    uint32_t batch_start = machine_tick_count();
    // The batch has no state machine to read a quit request: it ends itself between steps and between films.
    while (!quit_requested && setup_sequential_replay()) {
        dispose_vesk_from_old_map();
        if (!initialize_vesk_for_new_map(&main_globals.new_game_data, true)) {
            handle_error();
            continue;
        }

        uint32_t film_start = machine_tick_count();
        play_replay_to_its_end(OOS_CHECK_TICKS_PER_STEP);

        log_message(__FILE__, __LINE__, "Finished playback after %d ticks.", (int)game_.game_time);
        log_message(__FILE__, __LINE__, "Compared %d sync checkpoints.", (int)synchronization_checkpoints_compared());
        log_message(__FILE__, __LINE__, "Playback time= %.2f sec.", (machine_tick_count() - film_start) / 1000.0);
        if (game_.flags & _game_is_out_of_sync_flag) {
            log_message(__FILE__, __LINE__, "============ Out Of Sync ============");
            break;
        }
        // A film's read errors are its own: the next film starts clean.
        handle_error();
    }
    log_message(__FILE__, __LINE__, "Playback time= %.2f sec.", (machine_tick_count() - batch_start) / 1000.0);
    quit_quietly(1);
}

bool platform_specific_update(bool fps_limiting)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // A closed window or an interrupt from the terminal quits through the trailer state, as the menu does.
        if (event.type == SDL_QUIT) {
            quit_requested = true;
            set_game_state(_game_state_displaying_trailer);
        }
        queue_input_event_if_necessary(&event);
    }
    return fps_limiting ? limit_framerate() : false;
}

boolean vesk_quit_requested()
{
    return quit_requested;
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
bool vesk_is_paused()
{
    return false;
}
bool vesk_is_active()
{
    return true;
}
bool vesk_is_visible()
{
    return true;
}
bool is_windowed_now()
{
    return false;
}
bool prevent_cutscenes_from_playing()
{
    return false;
}
const char *get_command_line()
{
    return "";
}
void toggle_always_on_top()
{
}

} // namespace vesk
