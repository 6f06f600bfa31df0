// game_time.cpp: game time: local time, the speeds, ticks per frame, the command feed, the per-tick update order,
// sync checkpoints, time limits and the end of a game.

#include <algorithm>
#include <atomic>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/overhead_text.h"
#include "map_actions/map_actions.h"
#include "net/net_module_manager.h"
#include "shell/game_states.h"
#include "shell/main.h"
#include "shell/observer.h"
#include "shell/recording.h"
#include "shell/saved_games.h"
#include "shell/vesk.h"
#include "sound/game_sounds.h"
#include "sound/sound_manager.h"
#include "units/commands.h"
#include "units/damage.h"
#include "units/formation_definitions.h"
#include "units/monster_commands.h"
#include "units/monster_initializers.h"
#include "units/monster_update.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/postgame_reports.h"
#include "world/connectors.h"
#include "world/fire.h"
#include "world/ingame_fades.h"
#include "world/lightning.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/mirror_groups.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/motion_interpolation.h"
#include "world/objects.h"
#include "world/particle_systems.h"
#include "world/projectiles.h"
#include "world/random.h"
#include "world/scenery.h"
#include "world/wind.h"
#include "world/world.h"

namespace vesk {

// Turns elapsed local time into game ticks and runs the simulation for them. update_vesk scales
// the local ticks by the speed, limits them to what the known commands cover, feeds in new
// commands and then advances the world one tick at a time. game_time is the tick about to run and
// target_time the end of the known commands, which game_time must not pass. When time_remaining
// reaches 0, update_time_state moves the game from one time state to the next. end_game starts the
// closing countdown, after which update_vesk hands over to vesk_game_is_over.
const short_fixed game_speed_fractions[NUMBER_OF_GAME_SPEEDS] = {0, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192,
    16384};

static const boolean game_speed_changes_allowed[NUMBER_OF_GAME_TYPES] = {true, false, true, false};
static const int16_t lowest_game_speed[NUMBER_OF_GAME_TYPES] = {_game_speed_stopped, _game_speed_stopped,
    _game_speed_one_quarter, _game_speed_normal};

// A position in this list is also a sound index: the three entries use sounds 0 to 2. The order
// must therefore match the sounds, and the list must stay short of index 5, where the suspended
// ending begins.
static const int32_t TIME_ANNOUNCEMENTS[] = {5 * TICKS_PER_MINUTE, TICKS_PER_MINUTE, 30 * TICKS_PER_SECOND};
enum : int16_t {
    _sound_time_announcement_first = 0, // one per announcement, in order
    _sound_suspended_ending = 5,
    _sound_game_ending = 6,
    _sound_pregame_over = 25,
};
static const int16_t GAMEPLAY_VERSION_NEWEST_RULES = 1805;
// The older rule holds up to and including this version: 1700 updates the statistics in the middle
// of a tick, anything above it at the end.
static const int16_t GAMEPLAY_VERSION_STATISTICS_LAST = 1700;
static const int16_t GAMEPLAY_VERSION_UNMARK_TRADED = 1710;
static const int16_t GAMEPLAY_VERSION_MONSTERS_13 = 1300;
static const int16_t CONSOLE_POPUP_TICKS = 240;
static const int16_t SPEED_POPUP_TICKS = 15;
static constexpr tag GAME_SPEED_STRING_LIST = make_tag("inrs");

// The input thread advances local time and the main thread resets it: both go through atomic operations, so a
// reset made between the thread's read and write is never undone.
static std::atomic_ref<int32_t> local_time()
{
    return std::atomic_ref<int32_t>(game_.local_time);
}

void advance_local_time()
{
    if (!(__atomic_load_n(&game_.flags, __ATOMIC_RELAXED) & _game_is_local_time_paused_flag)) {
        local_time().fetch_add(1, std::memory_order_relaxed);
    }
}

int32_t get_local_time()
{
    return local_time().load(std::memory_order_relaxed);
}

void set_local_time(int32_t time)
{
    local_time().store(time, std::memory_order_relaxed);
}

// Networked games ignore the request without a word, so pause_game and pause_local_time have no
// effect there.
static void set_game_flag(uint32_t flag, boolean set)
{
    if (game_.type == _game_type_networked) return;
    if (set) {
        raise_game_flags(flag);
    } else {
        clear_game_flags(flag);
    }
}

void pause_local_time(boolean pause)
{
    set_game_flag(_game_is_local_time_paused_flag, pause);
}

// Stops the simulation but not the local clock: update_vesk goes on being called and runs no
// ticks. pause_local_time is the one that stops the clock itself, through advance_local_time.
void pause_game(boolean pause)
{
    set_game_flag(_game_is_paused_flag, pause);
}

// Keeps handling platform events while it waits. The local clock must be running, because the loop
// ends only when that clock has moved on by enough. The result can exceed the ticks asked for, by
// as long as the last platform update took.
int32_t wait_local_time(int32_t ticks)
{
    int32_t start = get_local_time();
    while (get_local_time() - start < ticks) platform_specific_update(true);
    return get_local_time() - start;
}

// The result is fixed point with 8 fraction bits: 256 is normal pace, 64 a quarter of it, and the
// largest entry, 16384, is 64 times.
short_fixed get_game_speed()
{
    return game_speed_fractions[game_.speed];
}

// NONE asks for the default of the current game type. For a type outside the table NONE stays in
// place, and the assertion catches it.
void set_maximum_ticks_per_frame(int16_t maximum)
{
    if (maximum == NONE && game_.type >= 0 && game_.type < NUMBER_OF_GAME_TYPES) {
        maximum = maximum_ticks_per_frame_table[game_.type];
    }
    game_.maximum_ticks_per_frame = maximum;
    vassert(game_.maximum_ticks_per_frame > 0, "maximum_ticks_per_frame>0");
}

// Lifting the suspension does not end the game by itself. If an ending came up meanwhile,
// update_time_state tries end_game again on the next tick and then gets through.
void suspend_end_game(boolean suspend)
{
    if (suspend) {
        raise_game_flags(_game_is_suspended_flag);
    } else {
        clear_game_flags(_game_is_suspended_flag);
    }
}

// The aim is taken only by a later time state, with its sound.
static void aim_for_time_state(int16_t time_state, int32_t ticks, int16_t sound)
{
    if (game_.time_state < time_state) {
        game_.time_state = time_state;
        game_.time_remaining = ticks;
        VESK_TRACED(queue_game_sound(sound));
    }
}

// While suspended, only notes that an ending is due. Otherwise it settles the results, stores the
// time of the end and starts the closing countdown; the world goes on running until that is over.
// A repeated call does not restart the countdown, because aim_for_time_state takes only a later
// state.
void end_game(boolean immediate)
{
    if (game_.flags & _game_is_suspended_flag) {
        raise_game_flags(_game_is_ending_flag);
        aim_for_time_state(_game_time_suspended_ending, 1, _sound_suspended_ending);
        return;
    }
    VESK_TRACED(build_zorvex_net_game_standings(0));
    VESK_TRACED(finalize_winning_team());
    if (game_.type == _game_type_replay) VESK_TRACED(save_game_statistics_to_last_viewed_recording_csv());
    clear_limited_visibility_if_applicable();
    raise_game_flags(_game_is_over_flag);
    game_.endgame_state = _endgame_resolved;
    game_.game_time_at_end = game_.game_time;
    aim_for_time_state(_game_time_ending, immediate ? 1 : GAME_ENDING_COUNTDOWN, _sound_game_ending);
}

void adjust_game_speed(boolean increment, boolean send_to_extrema)
{
    if (game_.type != _game_type_replay && game_.type != _game_type_local) return;
    if (!game_speed_changes_allowed[game_.type]) return;
    // Training maps keep their speed.
    const mesh_header *header = get_mesh_header();
    if (header && (header->flags & _mesh_is_training_map_flag)) return;
    int16_t lowest = lowest_game_speed[game_.type];
    int16_t candidate;
    if (increment) {
        candidate = send_to_extrema ? int16_t(_game_speed_maximum) : int16_t(game_.speed + 1);
    } else if (game_.type == _game_type_local) {
        // Sending a local game to the lower extreme stops at normal speed, whereas a replay goes
        // to its lowest. Single steps are limited only by the clamp below.
        candidate = send_to_extrema ? int16_t(_game_speed_normal) : int16_t(game_.speed - 1);
    } else {
        candidate = send_to_extrema ? lowest : int16_t(game_.speed - 1);
    }
    candidate = std::clamp<int16_t>(candidate, lowest, _game_speed_maximum);
    if (candidate == game_.speed) return;

    // The list's title and the speed's name; a folder without them shows the multiplier alone.
    const int16_t names = tag_file_exists(STRING_LIST_GROUP_TAG, GAME_SPEED_STRING_LIST)
        ? string_list_tag_to_string_index(GAME_SPEED_STRING_LIST)
        : int16_t(NONE);
    const char *title = names == NONE ? nullptr : get_string_from_list(names, 0);
    // Entry 0 is the title, so the name of speed 5 is entry 6.
    const char *name = names == NONE ? "" : get_string_from_list(names, int16_t(candidate + 1));
    char multiplier[5];
    if (!name[0]) {
        slprintf(multiplier, sizeof(multiplier), "%dx", game_speed_fractions[candidate] / SHORT_FIXED_ONE);
        name = multiplier;
    }
    VESK_TRACED(set_console_popup(title, name, SPEED_POPUP_TICKS));
    game_.speed = candidate;
}

// Step 1: local ticks to game ticks by the speed, the fraction carried; clamped to 16 bits rather than wrapped.
static int16_t game_ticks_wanted(int32_t local_ticks_elapsed)
{
    // At speed fraction 128, 3 local ticks make 384: 1 game tick, with 128 carried. The next 3
    // make 384 + 128 = 512, which is 2 ticks with nothing left over. Without the carry the second
    // half tick would be lost.
    int32_t value = local_ticks_elapsed * game_speed_fractions[game_.speed] + uint8_t(game_.fractional_local_time);
    game_.fractional_local_time = short_fixed(value & 0xFF);
    return int16_t(std::clamp<int32_t>(value >> 8, INT16_MIN, INT16_MAX));
}

static void announce_gameplay_version()
{
    // This changes the version itself and not just the message, so the version checks in the tick
    // code see the capped number as well.
    if (current_gameplay_version > GAMEPLAY_VERSION_NEWEST_RULES)
        current_gameplay_version = GAMEPLAY_VERSION_NEWEST_RULES;
    char text[256];
    switch (current_gameplay_version) {
    case 1400: strlcpy(text, "Unsupported 1.4 film, use 1.4.4 to view", sizeof(text)); break;
    case 1410: strlcpy(text, "Unsupported 1.4.x film, use 1.4.4 to view", sizeof(text)); break;
    case GAMEPLAY_VERSION_NEWEST_RULES: return;
    default:
        slprintf(text, sizeof(text), game_.type == _game_type_replay ? "Film uses %s gameplay" : "Using %s gameplay",
            gameplay_version_to_string(current_gameplay_version));
        break;
    }
    VESK_TRACED(set_console_popup(text, nullptr, CONSOLE_POPUP_TICKS));
}

// Step 4 and 5: the ticks the known commands allow, and the stall accounting when none can run.
static int32_t ticks_available_to_run(int32_t wanted)
{
    int32_t available = game_.target_time - game_.game_time;
    int32_t ticks = 0;
    // A stall ends only when the lead has grown back to the full reserve, not with the first new
    // command; otherwise the game would stop again almost at once.
    if (game_.update_state == _game_update_state_stall && available >= game_.reserve_time) {
        game_.update_state = _game_update_state_normal;
    }
    if (game_.update_state == _game_update_state_normal) {
        ticks = std::min(wanted, available);
        if (available > wanted && available >= game_.reserve_time) {
            // Catches up when the lead is larger than the reserve. With a reserve of 10, 2 ticks
            // wanted and 30 available, it runs max(2, 20) = 20 ticks; with 11 available, max(2, 1)
            // = 2.
            ticks = std::max(wanted, available - game_.reserve_time);
        }
    }

    // Counts each stall once, because the state set below keeps later frames of the same stall
    // out. Too many stalls within one sample period raise reserve_time, which trades a longer
    // delay for fewer stops. Once a period has passed, the count starts again at 1.
    if (ticks <= 0 && game_.type != _game_type_replay && game_.update_state == _game_update_state_normal) {
        int32_t now = get_local_time();
        if (now > game_.sample_period_start_tick + STALL_SAMPLE_PERIOD) {
            game_.stall_count = 1;
            game_.sample_period_start_tick = now;
        } else if (++game_.stall_count >= MAXIMUM_NUMBER_OF_STALLS_PER_SAMPLE_PERIOD) {
            game_.reserve_time += DELTA_RESERVE_TIME;
            game_.stall_count = 0;
            game_.sample_period_start_tick = now;
        }
        game_.update_state = _game_update_state_stall;
    }
    return ticks;
}

// Step 7: the commands of the ticks elapsed.
static void feed_commands(int32_t ticks_elapsed)
{
    switch (game_.type) {
    case _game_type_replay: VESK_TRACED(update_replay(ticks_elapsed)); break;
    case _game_type_networked: VESK_TRACED(vesk_net_process()); break;
    case _game_type_local:
    case _game_type_demo: {
        command_header *command;
        while ((command = dequeue_outgoing_command()) != nullptr) {
            // Stamped with target_time before it is advanced below, so the command belongs to a
            // tick that has not run yet. A command that handle_command_sniffing turns down is
            // neither queued nor recorded.
            command->time = game_.target_time;
            command->player_index = byte(local_player_index());
            if (!handle_command_sniffing(command)) continue;
            queue_incoming_command(command);
            record_incoming_command(command);
        }
        game_.target_time += ticks_elapsed;
        break;
    }
    default: halt(); break;
    }
}

// The order is part of the rules of the game. Replays and network games send commands rather than
// results, so the same commands must lead to the same world on each run, and moving a call can
// change the outcome.
static void run_per_tick_updates()
{
    VESK_TRACED(update_lightning());
    VESK_TRACED(update_projectiles());
    if (current_gameplay_version > GAMEPLAY_VERSION_MONSTERS_13) {
        VESK_TRACED(update_monsters());
    } else {
        VESK_TRACED(update_monsters_13());
    }
    VESK_TRACED(update_mesh_effects());
    VESK_TRACED(update_map_actions());
    VESK_TRACED(update_explosions());
    VESK_TRACED(update_particle_clock());
    if (current_gameplay_version <= GAMEPLAY_VERSION_STATISTICS_LAST) VESK_TRACED(update_player_statistics());
    VESK_TRACED(update_model_effects());
    VESK_TRACED(update_fire());
    VESK_TRACED(update_mirror_groups());
    VESK_TRACED(update_camera_tracking());
    VESK_TRACED(handle_map_action_camera_control());
    VESK_TRACED(update_connectors());
    VESK_TRACED(update_animating_scenery());
    VESK_TRACED(update_wind());
    VESK_TRACED(update_model_animations());
    VESK_TRACED(update_overhead_text());
    VESK_TRACED(update_ingame_fades());
    if (current_gameplay_version > GAMEPLAY_VERSION_STATISTICS_LAST) VESK_TRACED(update_player_statistics());
}

static void first_tick_of_new_map()
{
    // During a restore the sound has to stay off until enter_running_state turns it on after its
    // loop.
    if (!restoring_from_saved_game()) {
        VESK_TRACED(sound_mute(false));
        if (game_.type != _game_type_replay) VESK_TRACED(broadcast_formation_definition());
    }
    VESK_TRACED(autosave_game(game_.type == _game_type_local));
    if (game_.type == _game_type_local && (game_preferences.flags & _game_pref_show_mission_objectives_dialog_flag)) {
        VESK_TRACED(push_help_button());
    }
    first_time_through_after_new_game = false;
}

// Step 10.8 and 10.9: announcements and the end of the current time state; false when the game is over.
static bool update_time_state()
{
    if (game_.time_remaining != 0) {
        // The networked team captain's popup at game time 1 waits for the teams, which are not loaded yet.
        if (game_.time_state == _game_time_countdown) {
            for (int16_t index = 0; index < int16_t(std::size(TIME_ANNOUNCEMENTS)); index++) {
                if (game_.time_remaining == TIME_ANNOUNCEMENTS[index]) {
                    VESK_TRACED(queue_game_sound(int16_t(_sound_time_announcement_first + index)));
                }
            }
        }
        return true;
    }
    switch (game_.time_state) {
    case _game_time_pregame:
        VESK_TRACED(close_unit_trading_dialog());
        game_.time_state = _game_time_countdown;
        game_.time_remaining = game_.original_time_limit;
        VESK_TRACED(queue_game_sound(_sound_pregame_over));
        if (current_gameplay_version >= GAMEPLAY_VERSION_UNMARK_TRADED) VESK_TRACED(unmark_monsters_being_traded());
        break;
    case _game_time_no_countdown: break;
    case _game_time_countdown: end_game(false); break;
    case _game_time_suspended_ending:
        // Set to 1 so that this case comes round again on the next tick: while the game is still
        // suspended, end_game leaves the time alone. Once the suspension is lifted, end_game
        // overwrites it with the closing countdown.
        game_.time_remaining = 1;
        end_game(false);
        break;
    case _game_time_ending: return false;
    default: halt(); break;
    }
    return true;
}

void update_vesk(int32_t local_ticks_elapsed)
{
    int32_t wanted = game_ticks_wanted(local_ticks_elapsed);
    if (first_time_through_after_new_game) announce_gameplay_version();

    bool game_over = false;
    int32_t ticks_elapsed = 0;
    if (wanted > 0) {
        int32_t ticks = ticks_available_to_run(wanted);

        int32_t limit = game_.maximum_ticks_per_frame;
        // The limit grows with speeds above normal, or it would cancel them: a limit of 30 at
        // fraction 1024 becomes 30 * 1024 >> 8 = 120. Slower speeds keep the plain limit.
        if (game_.speed > _game_speed_normal) limit = (limit * game_speed_fractions[game_.speed]) >> 8;
        if (game_.flags & _game_is_paused_flag) {
            ticks = 0;
        } else {
            // The two counts differ. ticks is how far the world moves and may exceed wanted while
            // catching up; ticks_elapsed is the time that passed and never does. Commands,
            // particles and sounds go by the second. In a pause both are 0, yet feed_commands
            // still runs and empties the outgoing queue.
            ticks = std::min(ticks, limit);
            ticks_elapsed = std::min(wanted, limit);
        }

        feed_commands(ticks_elapsed);

        if ((ticks < 0 || game_.game_time + ticks > game_.target_time) && !(game_.flags & _game_is_out_of_sync_flag)) {
            game_is_out_of_sync(__FILE__, __LINE__);
        }
        game_.game_ticks_since_last_frame += ticks;

        while (ticks > 0 && !game_over) {
            // Recorded just before the last tick of the batch, so the history holds the world one
            // tick behind the state this call ends with.
            if (ticks == 1 && !restoring_from_saved_game()) VESK_TRACED(record_object_history());
            // Samples the random seed whenever the masked bits of game_time are all zero, except
            // at time 0. It is read before the tick's commands run, so the sample is taken at the
            // same point of the tick on each machine.
            if (game_.game_time && !(game_.game_time & SYNCHRONIZATION_VERIFICATION_MASK)) {
                game_.last_synchronization_verification_time = game_.game_time;
                game_.last_synchronization_verification_seed = get_random_seed();
            }
            if (game_.type == _game_type_replay) {
                // Feeding the replay one tick at a time must not move the end of the known
                // commands, so target_time is put back after the call.
                int32_t target_time = game_.target_time;
                VESK_TRACED(update_replay(1));
                game_.target_time = target_time;
            }
            VESK_TRACED(execute_monster_commands(game_.game_time));
            if (first_time_through_after_new_game) first_tick_of_new_map();
            run_per_tick_updates();
            game_.game_time++;
            game_.time_remaining--;
            game_over = !update_time_state();
            ticks--;
        }

        if (game_.type == _game_type_networked || game_.type == _game_type_local) {
            game_.synchronization_verification_generation_ticks -= ticks_elapsed;
            if (game_.synchronization_verification_generation_ticks < 0) {
                if (game_.type == _game_type_local || local_player_is_network_originator()) {
                    VESK_TRACED(queue_sync_command());
                }
                // The counter starts over on machines that are not the originator too, although
                // they queue nothing.
                game_.synchronization_verification_generation_ticks = SYNCHRONIZATION_COMMAND_INTERVAL;
            }
        }
    }

    if (game_over) {
        if (game_.forced_endgame_type == _forced_endgame_none) {
            // Veterans of a co-operative game are kept only for a human captain's win.
            const team_data *winner = try_and_get_team_data(game_.winning_team_index);
            const player_data *captain = winner ? try_and_get_player_data(winner->captain_player_index) : nullptr;
            if (!(game_.option_flags & _game_option_cooperative_flag) || (captain && captain->type == _player_is_human))
                VESK_TRACED(build_monster_initializers());
        }
        // The map is still loaded here: vesk_game_is_over only requests the epilogue state, and
        // the old state is left later, by update_game_state. Work that needs the units or players
        // of this game belongs before that point.
        VESK_TRACED(encode_postgame_report());
        VESK_TRACED(cache_endgame_state(game_.endgame_state));
        VESK_TRACED(vesk_game_is_over());
    } else {
        VESK_TRACED(update_control_bar());
        VESK_TRACED(update_particles(ticks_elapsed));
        VESK_TRACED(update_game_sounds(ticks_elapsed));
    }
    VESK_TRACED(update_status_bar());
}

} // namespace vesk
