// vesk.cpp: the one-time start-up of every subsystem, the map lifecycle, and the frame's view and dialog steps.

#include "shell/vesk.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialogs.h"
#include "foundation/build_version.h"
#include "foundation/definitions.h"
#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/game_preferences.h"
#include "foundation/inifile.h"
#include "foundation/linux_utilities.h"
#include "foundation/plugins.h"
#include "foundation/preload_definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_file_caches.h"
#include "foundation/tag_files.h"
#include "game/trace.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/loading_progress_dialog.h"
#include "interface/overhead_map.h"
#include "interface/overhead_text.h"
#include "interface/plugin_components.h"
#include "map_actions/map_actions.h"
#include "net/net_module_manager.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/keybindings.h"
#include "shell/main.h"
#include "shell/observer.h"
#include "shell/recording.h"
#include "shell/screen.h"
#include "sound/game_sounds.h"
#include "sound/sound_lists.h"
#include "sound/sound_manager.h"
#include "units/commands.h"
#include "units/damage.h"
#include "units/formation_definitions.h"
#include "units/game_flags.h"
#include "units/monster_creation.h"
#include "units/monster_initializers.h"
#include "units/monster_visibility.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "world/connectors.h"
#include "world/detail_maps.h"
#include "world/fire.h"
#include "world/ingame_fades.h"
#include "world/lightning.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/motion_interpolation.h"
#include "world/objects.h"
#include "world/particle_systems.h"
#include "world/projectiles.h"
#include "world/random.h"
#include "world/real_world.h"
#include "world/scenery.h"
#include "world/wind.h"
#include "world/world.h"

namespace vesk {

// Brings up every subsystem once, loads and unloads maps, and draws the view and dialogs of a
// frame. initialize_vesk runs the start-up calls in a fixed order and ends with
// dispose_vesk_from_old_map, so the first map starts from the same state as later ones.
// initialize_vesk_for_new_map opens the tag files, fills the shared record game_, then loads each
// subsystem before the markers populate the map. Errors raised along the way are collected by
// handle_error at a few checkpoints. draw_vesk_view and draw_vesk_dialogs both add what they
// changed to the caller's dirty rectangle.
#define STARTUP(call) VESK_TRACED(call)

static const int32_t ALL_PLUGIN_COMPONENTS = NONE;


// A second copy must change nothing in the game folder, not even the running copy's log, so the lock is taken
// before the log is truncated; without a log the refusal goes to standard error.
static void take_exclusive_mode()
{
    file_reference local_folder;
    file_reference_create(&local_folder, _file_reference_application_relative);
    file_reference_add_directory(&local_folder, LOCAL_FOLDER_NAME);
    if (!file_exists(&local_folder)) file_create(&local_folder);

    // A refused lock does not tell its cause, so the message names both a running copy and a
    // read-only folder.
    if (!VESK_TRACED_VALUE(set_exclusive_mode())) {
        vquit(.status = -1, .box_first = "Cannot set exclusive mode.",
            .box_second = "Vesk II is already running, or the Vesk directory is marked read-only.");
    }
}

bool initialize_vesk()
{
    STARTUP(preinitialize_definitions());
    // Before the log: a second copy must not truncate the running copy's log.
    take_exclusive_mode();
    // Before everything that logs or reports an error.
    STARTUP(initialize_error_state(APPLICATION_NAME));
    STARTUP(initialize_preloading());
    // Before the modules that read its settings.
    STARTUP(inifile_load());
    STARTUP(initialize_shapes());
    STARTUP(initialize_string_definitions());
    STARTUP(initialize_font_definitions());

    // The clear comes first because it would also wipe the state; NONE is then published so that
    // the zero it left is not taken for a real game state.
    memset(&game_, 0, sizeof(game_));
    publish_int16(game_.state, NONE);

    // The chosen components decide which plugins the first open picks for them; every module after it may read
    // tags.
    STARTUP(load_plugin_component_prefs(ALL_PLUGIN_COMPONENTS));
    STARTUP(tag_files_initialize());
    // No plugins are named yet, and this open asks for a full rescan; the open made for each map
    // in open_tag_files_for_new_game passes 0 there and names the map's plugins.
    STARTUP(tag_files_open(_local_folder_enabled, nullptr, 0, NONE, _tag_files_rescan_all));
    STARTUP(initialize_input_definition());
    STARTUP(initialize_world());
    STARTUP(initialize_real_world());
    STARTUP(initialize_render());
    STARTUP(initialize_interface());
    STARTUP(initialize_console());
    STARTUP(initialize_overhead_map());
    STARTUP(initialize_ingame_fades());
    STARTUP(initialize_definitions(&media_definitions));
    STARTUP(initialize_models());
    STARTUP(initialize_markers());
    STARTUP(initialize_objects());
    STARTUP(initialize_scenery());
    STARTUP(initialize_projectiles());
    STARTUP(initialize_monsters());
    STARTUP(initialize_explosions());
    STARTUP(initialize_players());
    STARTUP(initialize_player_statistics());
    STARTUP(initialize_flags());
    STARTUP(initialize_mesh_effects());
    STARTUP(initialize_map_actions());
    STARTUP(initialize_particle_system());
    STARTUP(initialize_wind());
    STARTUP(initialize_commands());
    STARTUP(initialize_recording());
    STARTUP(initialize_definitions(&detail_texture_definitions));
    STARTUP(initialize_definitions(&detail_map_definitions));
    STARTUP(initialize_mesh());
    STARTUP(initialize_lightning());
    STARTUP(initialize_connectors());
    STARTUP(initialize_fire());
    STARTUP(initialize_local_projectiles());
    STARTUP(initialize_model_animations());
    STARTUP(initialize_keybindings());
    STARTUP(initialize_game_preferences());
    STARTUP(initialize_screen());
    // After both preference records are loaded, and after the log's own exit routine, so that the preferences are
    // written while the log is still open.
    STARTUP(atexit(save_preferences));
    STARTUP(initialize_actions());
    STARTUP(initialize_observer());
    STARTUP(initialize_formation_definitions());
    STARTUP(initialize_sound_manager());
    STARTUP(initialize_definitions(&sound_list_definitions));
    STARTUP(initialize_game_sounds());
    STARTUP(initialize_model_effects());
    STARTUP(initialize_overhead_text());
    STARTUP(kill_screen_saver());
    STARTUP(show_cursor());
    // Start-up leaves nothing pending for the first frame.
    STARTUP(handle_error());

    // Besides emptying the subsystems, this sets first_time_through_after_new_game. Its result is
    // passed on as it stands, so true means that an error was reported.
    return VESK_TRACED_VALUE(dispose_vesk_from_old_map());
}

static const tag INTERFACE_TAG = make_tag("stin");
static const tag DEFAULT_OBSERVER_PHYSICS_CONSTANTS = make_tag("obpc");
static const int32_t MAP_NAME_SIZE = 256;

// Set each time dispose_vesk_from_old_map runs, including the run that ends start-up.
boolean first_time_through_after_new_game;
// One entry for each game type, in the order of the type codes, so a new type needs its entry at
// the matching place. Type 1 has a limit of 30 ticks, the others 4.
const int16_t maximum_ticks_per_frame_table[NUMBER_OF_GAME_TYPES] = {4, 30, 4, 4};

// The map whose tag cache was built last: starting it again reuses the cache.
static tag last_cached_mesh = tag(NONE);

// Steps 2.2 to 2.5: plugins, gameplay version and the map's tag files; false with the log lines when they fail.
static bool open_tag_files_for_new_game(new_game_data *data, boolean disable_local_folder,
    const new_game_parameter_data *settings, bool *plugins_missing, char *missing_text)
{
    // The decoder is given no sizes, so this array must hold MAXIMUM_ENCODED_PLUGINS entries and
    // the caller's text buffer must be the size the decoder expects.
    int16_t plugin_indexes[MAXIMUM_ENCODED_PLUGINS];
    int16_t plugin_count = 0;
    // Emptied before decoding so that the log lines can print the text even if nothing is written
    // to it.
    missing_text[0] = 0;
    *plugins_missing = !VESK_TRACED_VALUE(
        tag_file_plugins_decode(plugin_indexes, &plugin_count, data->parameters.plugin_data, missing_text));
    // Missing plugins stop the start, except in a solo replay. There the flag and the text go back
    // to the caller, which logs a warning once the game record is set up.
    if (*plugins_missing && !game_is_solo_replay()) {
        log_message(__FILE__, __LINE__, "Error: Unable to start game due to missing plugins:\r%s", missing_text);
        return false;
    }

    // The local folder is off when the caller asks for it, or for a networked game while the
    // metaserver is connected. A networked game without that connection keeps it on.
    bool local_folder_disabled = disable_local_folder
        || (settings->type == _game_type_networked && metaserver_connected());

    // Must come before the patch version, which is chosen by comparing this global with
    // GAMEPLAY_VERSION_150.
    VESK_TRACED(current_gameplay_version = compute_gameplay_version(&data->parameters, compute_minimum_build_number(data)));
    // From GAMEPLAY_VERSION_150 on, the current patch version is used. Older games carry theirs in
    // the option flags, stored less 2: a field of 0 means patch version 2, and a field of 1 means
    // 3.
    int32_t patch_version = current_gameplay_version >= GAMEPLAY_VERSION_150
        ? CURRENT_PATCH_VERSION
        : int32_t((data->parameters.option_flags & GAME_OPTION_PATCH_VERSION_MASK) >> GAME_OPTION_PATCH_VERSION_SHIFT)
            + 2;

    int32_t local_folder = local_folder_disabled ? _local_folder_disabled : _local_folder_enabled;
    if (!VESK_TRACED_VALUE(tag_files_open(local_folder, plugin_indexes, plugin_count, patch_version, 0))) {
        log_message(__FILE__, __LINE__, "Error: Failed to load level tags, %s, plugin count is %d",
            local_folder_disabled ? "local folder disabled" : "local folder active", (int)plugin_count);
        log_message(__FILE__, __LINE__, " ... the plugins were:");
        for (int16_t index = 0; index < plugin_count; index++) {
            plugin_datum plugin;
            // An index that no longer finds a plugin is left out of the list, so fewer names than
            // the logged count may follow.
            if (tag_file_indexed_plugin_get(plugin_indexes[index], &plugin)) {
                log_message(__FILE__, __LINE__, "\t%s", plugin.name);
            }
        }
        return false;
    }

    // Starts empty so that the log line below has a valid string even if no name is found.
    char mesh_name[MAP_NAME_SIZE] = "";
    get_mesh_display_name_in_plugin_list(settings->scenario_tag, mesh_name, MAP_NAME_SIZE,
        data->parameters.plugin_data);
    if (plugin_count > 0) {
        // The ending follows the count: "with 1 plugin..." but "with 3 plugins...".
        log_message(__FILE__, __LINE__, "Starting mesh \"%s\" with %d plugin%s...", mesh_name, (int)plugin_count,
            plugin_count == 1 ? "" : "s");
        for (int16_t index = 0; index < plugin_count; index++) {
            plugin_datum plugin;
            if (tag_file_indexed_plugin_get(plugin_indexes[index], &plugin)) {
                log_message(__FILE__, __LINE__, "\t%s", plugin.name);
            }
        }
    } else {
        log_message(__FILE__, __LINE__, "Starting mesh \"%s\"...", mesh_name);
    }
    return true;
}

// The map part of the game record, cleared whole; the input thread reads flags at any moment, so the bytes around
// it are copied from a cleared record and flags gets one atomic store.
static void clear_game_map_record()
{
    // The byte copies need a trivially copyable type and offsetof needs standard layout. A new
    // member that breaks either stops the build here.
    static_assert(std::is_trivially_copyable_v<game_map_data> && std::is_standard_layout_v<game_map_data>);
    const game_map_data cleared{};
    constexpr size_t flags_start = offsetof(game_map_data, flags);
    constexpr size_t flags_end = flags_start + sizeof(cleared.flags);
    // The cast narrows game_ to its map part, so fields of the record outside game_map_data keep
    // their values when a map starts.
    byte *record = reinterpret_cast<byte *>(static_cast<game_map_data *>(&game_));
    const byte *source = reinterpret_cast<const byte *>(&cleared);
    // The two copies leave a gap exactly as wide as flags. If flags were 4 bytes at offset 8,
    // bytes 0 to 7 and those from 12 on would be copied, and the input thread would not meet
    // half-written flags.
    memcpy(record, source, flags_start);
    memcpy(record + flags_end, source + flags_end, sizeof(game_map_data) - flags_end);
    store_game_flags(cleared.flags);
}

// Step 2.9: the game record of a new game.
static void initialize_game_record(const new_game_data *data, const new_game_parameter_data *settings)
{
    // Must come first: fields that are not assigned below rely on the zeros it leaves.
    clear_game_map_record();
    game_.type = settings->type;
    game_.scoring = data->parameters.scoring;
    game_.option_flags = data->parameters.option_flags;
    game_.initial_team_random_seed = settings->initial_team_random_seed;
    game_.maximum_teams = settings->maximum_teams;
    game_.difficulty_level = settings->difficulty_level;
    // The settings come from outside this function, so the type and difficulty are checked here,
    // before the rest of the load depends on them.
    vassert(game_.type >= 0 && game_.type < NUMBER_OF_GAME_TYPES, "game type %d", (int)game_.type);
    vassert(game_.difficulty_level <= _difficulty_total_carnage, "difficulty %d", (int)game_.difficulty_level);
    set_local_time(0);
    // These three states are not assigned, as the cleared record already holds them as 0. If one
    // of the enumerators got another value, the build would stop here.
    static_assert(_endgame_unresolved == 0 && _forced_endgame_none == 0 && _game_update_state_normal == 0);
    game_.reserve_time = INITIAL_RESERVE_TIME;
    // The cleared value 0 would read as the first team, so having no winner needs NONE.
    game_.winning_team_index = NONE;
    game_.speed = _game_speed_normal;
    game_.last_synchronization_verification_seed = get_random_seed();
    set_maximum_ticks_per_frame(NONE);

    // A limit of 0 or less means no countdown. With a limit of 18000 and a pregame of 900, the
    // game starts in pregame with 900 remaining and 18000 kept as the original limit; without a
    // pregame, 18000 is both.
    if (settings->time_limit <= 0) {
        game_.time_state = _game_time_no_countdown;
    } else if (settings->pregame_time_limit > 0) {
        game_.time_state = _game_time_pregame;
        game_.time_remaining = settings->pregame_time_limit;
        game_.original_time_limit = settings->time_limit;
    } else {
        game_.time_state = _game_time_countdown;
        game_.time_remaining = settings->time_limit;
        game_.original_time_limit = settings->time_limit;
    }
}

// A failure after the progress dialog opened puts vertical sync back and closes the dialog.
static bool fail_map_start()
{
    VESK_TRACED(set_vsync_interval(-1));
    VESK_TRACED(close_map_loading_progress_dialog());
    return false;
}

// With no game only the per-map basics are loaded and the game is disabled.
bool initialize_vesk_for_new_map(new_game_data *data, boolean disable_local_folder)
{
    // Stays null when there is no game; it is used only where data has been checked, or after the
    // early return for that case.
    new_game_parameter_data *settings = data ? &data->parameters : nullptr;
    bool plugins_missing = false;
    char missing_text[MISSING_PLUGINS_TEXT_SIZE];

    VESK_TRACED(update_map_loading_progress_dialog());
    if (data) {
        VESK_TRACED(initialize_preloading_for_new_map(settings->scenario_tag));
        VESK_TRACED(fetch_preloaded_definitions());
        VESK_TRACED(initialize_string_definitions_for_new_map());
        VESK_TRACED(initialize_recording_for_new_map(data));
        // A failure here can return directly: vertical sync has not been changed and this load has
        // not yet opened its progress dialog.
        if (!open_tag_files_for_new_game(data, disable_local_folder, settings, &plugins_missing, missing_text)) {
            return false;
        }
        // A continuation game keeps the player rankings and monster initializers of the game
        // before it; any other game starts both afresh.
        if (!(data->parameters.option_flags & _game_option_continuation_flag)) {
            VESK_TRACED(reset_permanent_player_rankings());
            VESK_TRACED(reset_monster_initializers());
        }
        // Before the game record, which starts its synchronisation checks from this seed.
        VESK_TRACED(set_random_seed(settings->random_seed));
        initialize_game_record(data, settings);
        log_message(__FILE__, __LINE__, "Using %s gameplay...", gameplay_version_to_string(current_gameplay_version));
        if (plugins_missing)
            log_message(__FILE__, __LINE__, "Warning: Starting replay with missing plugins:\r%s", missing_text);
    } else {
        VESK_TRACED(initialize_string_definitions_for_new_map());
        VESK_TRACED(initialize_recording_for_new_map(nullptr));
        // Stores the whole flag word, so flags left by an earlier game go as well.
        store_game_flags(_game_is_disabled_flag);
    }

    VESK_TRACED(initialize_shapes_for_new_map(data == nullptr));
    VESK_TRACED(initialize_font_definitions_for_new_map());
    VESK_TRACED(initialize_sound_manager_for_new_map());
    VESK_TRACED(initialize_sound_vesk_for_new_map());
    VESK_TRACED(initialize_actions_for_new_map());
    VESK_TRACED(initialize_interface_for_new_map(INTERFACE_TAG));
    VESK_TRACED(initialize_commands_for_new_map());
    VESK_TRACED(flush_actions());

    // First checkpoint for both paths: an error raised by any of the loads above ends the start
    // here.
    if (handle_error()) return false;
    if (!VESK_TRACED_VALUE(initialize_render_for_new_map())) return false;
    // Without a game the work ends here. Everything below may use data and settings without
    // checking them for null.
    if (!data) return !handle_error();

    tag mesh = settings->scenario_tag;
    // A map without a preload record has a null preload and a count of 0; the cache steps below
    // are then skipped and the map loads without one.
    const preload_definition *preload_record = preload_definition_get();
    const preload_data *preload = preload_record ? preload_record->data : nullptr;
    int32_t preload_count = preload_record ? preload_record->preload_data_count : 0;
    // Vertical sync stays off during the load; the closing steps and fail_map_start put it back
    // with -1.
    VESK_TRACED(set_vsync_interval(0));
    // Demos and games entered immediately load without the dialog. Its second argument is true
    // only when a cache is about to be built, that is, for a preloaded map other than the last one
    // cached.
    if (game_.type != _game_type_demo && !(get_main_global_flags() & _enter_game_immediately_flag)) {
        VESK_TRACED(open_map_loading_progress_dialog(mesh, preload && mesh != last_cached_mesh));
    }
    game_.synchronization_verification_generation_ticks = SYNCHRONIZATION_COMMAND_INTERVAL;

    // The map's cache is open before its definitions are loaded below, so that they are read from it.
    if (preload) {
        if (mesh != last_cached_mesh) {
            // The map is remembered only when the build succeeds, so after a failure the next
            // start of the same map builds the cache again instead of relying on it.
            if (VESK_TRACED_VALUE(tag_files_build_cache(preload, preload_count))) last_cached_mesh = mesh;
            VESK_TRACED(reset_open_map_progress_dialog());
        }
        VESK_TRACED(tag_files_open_cache());
    }

    VESK_TRACED(update_map_loading_progress_dialog());
    VESK_TRACED(sound_mute(true));

    VESK_TRACED(initialize_definitions_for_new_map(&sound_list_definitions));
    VESK_TRACED(initialize_game_sounds_for_new_map());
    // The detail definitions are loaded only while detail maps are on; dispose_vesk_from_old_map
    // makes the same test before it releases them.
    if (detail_maps_enabled()) {
        VESK_TRACED(initialize_definitions_for_new_map(&detail_texture_definitions));
        VESK_TRACED(initialize_definitions_for_new_map(&detail_map_definitions));
    }

    VESK_TRACED(initialize_local_projectiles_for_new_map());
    VESK_TRACED(initialize_models_for_new_map());
    VESK_TRACED(initialize_model_animations_for_new_map());
    VESK_TRACED(update_map_loading_progress_dialog());

    VESK_TRACED(initialize_map_actions_for_new_map());
    VESK_TRACED(initialize_objects_for_new_map());
    VESK_TRACED(initialize_scenery_for_new_map());
    VESK_TRACED(initialize_projectiles_for_new_map());
    VESK_TRACED(initialize_monsters_for_new_map());
    VESK_TRACED(initialize_explosions_for_new_map());
    VESK_TRACED(initialize_mesh_effects_for_new_map());
    VESK_TRACED(initialize_overhead_text_for_new_map());
    VESK_TRACED(initialize_motion_interpolation_for_new_map());
    VESK_TRACED(update_map_loading_progress_dialog());

    VESK_TRACED(initialize_model_effects_for_new_map());
    VESK_TRACED(initialize_definitions_for_new_map(&media_definitions));
    VESK_TRACED(initialize_connectors_for_new_map());
    VESK_TRACED(initialize_lightning_for_new_map());

    mesh_header header;
    // The header is read ahead of the mesh because its media tag is needed now, and its wind and
    // particle tags further down. It stays unset when the read fails, so each use depends on
    // have_header.
    bool have_header = VESK_TRACED_VALUE(read_mesh_header(mesh, &header));
    if (have_header) VESK_TRACED(try_definition_tag_to_index(&media_definitions, header.media_tag, true, false));

    VESK_TRACED(initialize_internal_projectiles_for_new_map());
    VESK_TRACED(initialize_internal_projectile_groups_for_new_map());
    VESK_TRACED(update_map_loading_progress_dialog());

    if (!VESK_TRACED_VALUE(initialize_mesh_for_new_map(mesh))) {
        VESK_TRACED(close_map_loading_progress_dialog());
        return false;
    }

    VESK_TRACED(update_map_loading_progress_dialog());
    VESK_TRACED(initialize_sound_mesh_parameters_for_new_map());
    VESK_TRACED(initialize_rasterizer_mesh_parameters_for_new_map());
    VESK_TRACED(initialize_markers_for_new_map());
    // Takes the players from the new game data, including which of them is the local one.
    VESK_TRACED(initialize_players_for_new_map(data->player_count, data->players, data->local_player_index));
    VESK_TRACED(initialize_player_statistics_for_new_map());
    VESK_TRACED(initialize_flags_for_new_map());
    VESK_TRACED(initialize_fire_for_new_map());
    VESK_TRACED(update_map_loading_progress_dialog());
    VESK_TRACED(initialize_console_for_new_map());

    // Vertical sync is off and the dialog may be open by now, so this failure goes through
    // fail_map_start instead of returning directly.
    if (!VESK_TRACED_VALUE(initialize_observer_for_new_map(DEFAULT_OBSERVER_PHYSICS_CONSTANTS))) {
        return fail_map_start();
    }

    VESK_TRACED(initialize_overhead_map_for_new_game());
    VESK_TRACED(initialize_ingame_fades_for_new_game());
    // Without a header, NONE is passed for the wind, and likewise for the particle system, instead
    // of reading an unset field.
    VESK_TRACED(initialize_wind_for_new_map(have_header ? header.wind_tag : tag(NONE)));
    VESK_TRACED(initialize_particle_system_for_new_map(have_header ? header.particle_system_tag : tag(NONE)));

    // A local game with the restore option, and not loaded from a save, gets back the initializers
    // that an earlier start backed up. Any other start makes the present ones the new backup. This
    // is settled before the markers place the units.
    if (game_.type == _game_type_local && !restoring_from_saved_game()
        && (game_.option_flags & _game_option_restore_veterans_flag)) {
        VESK_TRACED(restore_monster_initializers_from_backup());
    } else {
        VESK_TRACED(backup_monster_initializers());
    }

    // Last of the loads: the markers place everything on the map, so every kind they place is ready.
    VESK_TRACED(add_markers_to_new_map());
    // Collects errors from all the loads since the last checkpoint, including the placing of the
    // markers.
    if (handle_error()) return fail_map_start();

    // Follows the markers because the monsters it works on are on the map only from that point.
    VESK_TRACED(build_initial_monster_visibility());
    VESK_TRACED(initialize_camera_control_for_new_map());
    VESK_TRACED(initialize_sniffing_for_new_map());
    VESK_TRACED(create_connectors_for_new_map());
    VESK_TRACED(update_map_loading_progress_dialog());
    VESK_TRACED(preload_submesh_cache());
    VESK_TRACED(update_map_loading_progress_dialog());
    VESK_TRACED(preload_monster_sequences());
    VESK_TRACED(update_map_loading_progress_dialog());

    VESK_TRACED(update_player_statistics());
    VESK_TRACED(update_map_actions());

    VESK_TRACED(initialize_formation_definitions_for_new_map(DEFAULT_FORMATION_DEFINITION));
    VESK_TRACED(initialize_status_bar_for_new_map());
    VESK_TRACED(initialize_control_bar_for_new_map());
    VESK_TRACED(initialize_monster_placements_for_new_map());

    if (game_.option_flags & _game_option_cooperative_flag) VESK_TRACED(mark_solo_level_as_visited(mesh));

    // The same undoing as in fail_map_start, here for a start that reached its end.
    VESK_TRACED(set_vsync_interval(-1));
    VESK_TRACED(close_map_loading_progress_dialog());
    // Holding Space when the load finishes asks for a report of what the map depends on.
    if (key_down(_key_space)) VESK_TRACED(report_dependencies_for_new_map(mesh));

    // The steps after the last checkpoint can still fail the start. Vertical sync and the dialog
    // are already dealt with, so fail_map_start is not needed.
    return !handle_error();
}

// Every dispose accepts a subsystem with nothing loaded: the shell disposes before each start and after start-up.
bool dispose_vesk_from_old_map()
{
    // Runs down the subsystems in a fixed order without stopping for errors, so one failing step
    // does not keep the later ones from releasing their data.
    VESK_TRACED(dispose_preloading_from_old_map());
    VESK_TRACED(dispose_sound_manager_from_old_map());
    VESK_TRACED(dispose_sound_vesk_from_old_map());
    VESK_TRACED(dispose_unit_trading_dialog());
    VESK_TRACED(dispose_observer_from_old_map());
    VESK_TRACED(dispose_formation_definitions_from_old_map());
    VESK_TRACED(dispose_motion_interpolation_from_old_map());
    VESK_TRACED(dispose_overhead_text_from_old_map());
    VESK_TRACED(dispose_camera_control_from_old_map());
    VESK_TRACED(dispose_definitions_from_old_map(&media_definitions));
    VESK_TRACED(dispose_models_from_old_map());
    VESK_TRACED(dispose_model_effects_from_old_map());
    VESK_TRACED(dispose_fire_from_old_map());
    // Must agree with the test used at loading, so that the detail data is released whenever it
    // was loaded.
    if (detail_maps_enabled()) {
        VESK_TRACED(dispose_detail_textures_from_old_map());
        VESK_TRACED(dispose_detail_maps_from_old_map());
    }
    VESK_TRACED(dispose_mesh_from_old_map());
    VESK_TRACED(dispose_commands_from_old_map());
    VESK_TRACED(dispose_particle_system_from_old_map());
    VESK_TRACED(dispose_wind_from_old_map());
    VESK_TRACED(dispose_lightning_from_old_map());
    VESK_TRACED(dispose_connectors_from_old_map());
    VESK_TRACED(dispose_mesh_effects_from_old_map());
    VESK_TRACED(dispose_map_actions_from_old_map());
    VESK_TRACED(dispose_player_statistics_from_old_map());
    VESK_TRACED(dispose_sniffing_from_old_map());
    VESK_TRACED(dispose_flags_from_old_map());
    VESK_TRACED(dispose_players_from_old_map());
    // Monsters, projectiles and scenery are released before the objects, the reverse of the order
    // in which initialize_vesk_for_new_map sets them up.
    VESK_TRACED(dispose_monsters_from_old_map());
    VESK_TRACED(dispose_explosions_from_old_map());
    VESK_TRACED(dispose_projectiles_from_old_map());
    VESK_TRACED(dispose_local_projectiles_from_old_map());
    VESK_TRACED(dispose_model_animations_from_old_map());
    VESK_TRACED(dispose_scenery_from_old_map());
    VESK_TRACED(dispose_objects_from_old_map());
    VESK_TRACED(dispose_actions_from_old_map());
    VESK_TRACED(dispose_recording_from_old_map());
    VESK_TRACED(dispose_overhead_map_from_old_game());
    VESK_TRACED(dispose_game_sounds_from_old_map());
    // The sound lists go after the game sounds, again the reverse of the load.
    VESK_TRACED(dispose_definitions_from_old_map(&sound_list_definitions));
    VESK_TRACED(dispose_string_definitions_from_old_map());
    VESK_TRACED(dispose_font_definitions_from_old_map());
    VESK_TRACED(dispose_shapes_from_old_map());
    VESK_TRACED(dispose_interface_from_old_map());
    VESK_TRACED(dispose_console_from_old_map());
    VESK_TRACED(dispose_render_from_old_map());
    VESK_TRACED(dispose_status_bar_from_old_map());
    VESK_TRACED(dispose_control_bar_from_old_map());
    bool result = false;
    // One check covers all the steps above. The answer is not inverted as in
    // initialize_vesk_for_new_map: here true means that an error was reported.
    VESK_TRACED(result = handle_error());
    first_time_through_after_new_game = true;
    return result;
}

void game_is_out_of_sync(const char *file, int32_t line)
{
    write_to_error_file("OUT OF SYNC\n", true);
    // The file and line passed in name the place that noticed the mismatch; __FILE__ and __LINE__
    // only tell the log where this message comes from.
    log_message(__FILE__, __LINE__, "OOS occurred at line %d in %s - game time: %ld random seed: %ld", (int)line, file,
        (long)game_.game_time, (long)get_random_seed());
    set_console_error(_console_error_out_of_sync);
    // Only marks the game: this function returns normally, and code that must react has to test
    // the flag.
    raise_game_flags(_game_is_out_of_sync_flag);
}

void time_to_string(int32_t time, char *string, size_t size, boolean append_cr)
{
    // Each remainder is split by the next smaller unit. One hour, two minutes and five seconds
    // give "1:02:05", while one minute and five seconds give "1:05".
    int32_t days = time / TICKS_PER_DAY;
    int32_t hours = (time % TICKS_PER_DAY) / TICKS_PER_HOUR;
    int32_t minutes = (time % TICKS_PER_HOUR) / TICKS_PER_MINUTE;
    int32_t seconds = (time % TICKS_PER_MINUTE) / TICKS_PER_SECOND;

    char day_text[32] = "";
    // Days are written only when there are some, and the hours follow their own test: one day and
    // 65 seconds give "1 day 1:05", without an hour field.
    if (days) slprintf(day_text, sizeof(day_text), "%d day%s ", (int)days, days == 1 ? "" : "s");
    if (hours) {
        slprintf(string, size, "%s%d:%02d:%02d\r", day_text, (int)hours, (int)minutes, (int)seconds);
    } else {
        slprintf(string, size, "%s%d:%02d\r", day_text, (int)minutes, (int)seconds);
    }
    if (!append_cr) {
        // The carriage return is part of both formats and is taken off afterwards. Testing the
        // last character matters because text cut to the buffer size may not end in one, and the
        // length test keeps an empty string from being indexed at -1.
        size_t length = strlen(string);
        if (length && string[length - 1] == '\r') string[length - 1] = 0;
    }
}

void game_triggered_assert()
{
    // Reported only in a running game that uses the current gameplay version; in games played
    // under other versions, asserts raise no console error.
    if (game_.state == _game_state_running && current_gameplay_version == CURRENT_GAMEPLAY_VERSION) {
        set_console_error(_console_error_assert_encountered);
    }
}

void invalidate_vesk_dialog(const rectangle2d *rectangle)
{
    rectangle2d moved = *rectangle, bar;
    // The caller's rectangle does not count the status bar. With a bar 20 high, a rectangle whose
    // top is 100 is invalidated at 120; with the bar hidden it stays where it is.
    if (status_bar_visible(&bar)) offset_rectangle2d(&moved, 0, int16_t(bar.bottom - bar.top));
    invalidate_dialog_rectangle(&moved);
}

// Each dialog's bitmap in z-order; the bars only while shown. A hidden dialog keeps its bitmap but is not drawn.
static void rasterize_dialogs_hardware(const rectangle2d *screen_bounds)
{
    dialog_data *status_bar = get_status_bar_dialog(), *control_bar = get_control_bar_dialog();
    // Also holds the place in the walk through the dialogs, so it has to start zeroed and be
    // passed back unchanged to each call.
    dialog_rasterization_data rasterization = {};
    while (get_dialog_to_rasterize(&rasterization)) {
        dialog_data *dialog = rasterization.dialog;
        if (!(dialog->private_flags & _dialog_is_visible_flag)) continue;
        // The two bars have their own drawing routine, and the flag tells it which of them it has
        // been given.
        if (dialog == status_bar || dialog == control_bar) {
            draw_control_or_status_bar_hardware(&rasterization, dialog == control_bar);
        } else {
            rasterize_dialog_hardware(&rasterization, screen_bounds, 0);
        }
    }
}

void draw_vesk_view(view_data *view, const rectangle2d *frame, rectangle2d *dirty)
{
    view->screen = get_render_destination(frame);
    // Without a destination the view is skipped for this frame and the caller's dirty rectangle
    // stays as it was.
    if (!view->screen) return;
    // The dialogs over the view are drawn again over what it draws.
    if (view->rasterizer_code == _rasterizer_software) invalidate_dialog_rectangle(frame);
    // Draws between taking and releasing the destination, so any new exit added in between must
    // release it too.
    VESK_TRACED(render_scene(view));
    release_render_destination(view->screen);
    // Widens the caller's rectangle instead of replacing it, so areas marked earlier in the frame
    // are kept.
    union_rectangles2d(dirty, frame, dirty);
}

void draw_vesk_dialogs(rectangle2d *dirty)
{
    rectangle2d screen_bounds;
    get_screen_bounds(&screen_bounds);
    // Runs before the dirty test so that whatever idling changes is drawn in this same frame.
    VESK_TRACED(idle_dialogs());
    rectangle2d dialogs_dirty;
    boolean erase_to_black = false;
    bool dialogs_changed = VESK_TRACED_VALUE(dialogs_are_dirty(&dialogs_dirty, &erase_to_black));
    int16_t rasterizer_code = get_active_screen_format().rasterizer_code;
    // A hardware rasterizer draws its dialogs on every call, changed or not; the software path
    // further down draws only when something changed.
    if (rasterizer_code != _rasterizer_software) {
        // The hardware clear is tried first. If it reports failure, the whole screen is filled
        // with black through a render destination, or left alone when there is none.
        if (erase_to_black && !clear_linear_backbuffer_hardware()) {
            if (bitmap_data *destination = get_render_destination(&screen_bounds)) {
                static constexpr rgb_color black = {0, 0, 0, 0};
                fill_rectangle_clipped(destination, &black, &screen_bounds, nullptr, 0, nullptr);
                release_render_destination(destination);
            }
        }
        if (rasterizer_supports_direct_dialog_rasterization(rasterizer_code)) {
            // The dialogs are drawn straight into the destination, so all of them are marked
            // dirty; otherwise only the changed ones would be drawn into this frame.
            set_all_dialogs_dirty();
            if (bitmap_data *destination = get_render_destination(&screen_bounds)) {
                VESK_TRACED(render_dialogs(destination));
                release_render_destination(destination);
            }
        } else {
            // With no destination given, this step only brings the dialogs' own bitmaps up to
            // date; rasterize_dialogs_hardware then puts them on the screen.
            VESK_TRACED(render_dialogs(nullptr));
            rasterize_dialogs_hardware(&screen_bounds);
        }
    } else if (dialogs_changed) {
        if (bitmap_data *backbuffer = get_linear_backbuffer()) {
            if (erase_to_black) {
                // Zeroing the buffer also wipes dialogs that had not changed, so the whole screen
                // is invalidated afterwards to have each of them drawn again.
                zero_bitmap_pixels(backbuffer);
                rectangle2d whole = {0, 0, backbuffer->height, backbuffer->width};
                invalidate_dialog_rectangle(&whole);
                // The black around the dialogs is presented too, not only what they redrew.
                union_rectangles2d(&dialogs_dirty, &whole, &dialogs_dirty);
            }
            VESK_TRACED(render_dialogs(backbuffer));
            release_linear_backbuffer(backbuffer);
        }
    } else {
        // Software rendering with no dialog changed: what is on the screen still holds, and the
        // dirty rectangle does not grow.
        return;
    }
    union_rectangles2d(dirty, &dialogs_dirty, dirty);
}

} // namespace vesk
