// vesk.cpp: the game record, the one-time start-up of every subsystem and the map lifecycle.

#include "shell/vesk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/dialogs.h"
#include "foundation/build_version.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/game_preferences.h"
#include "foundation/inifile.h"
#include "foundation/linux_utilities.h"
#include "foundation/preload_definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "graphics/font_definitions.h"
#include "graphics/shapes.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/overhead_map.h"
#include "interface/overhead_text.h"
#include "interface/plugin_components.h"
#include "map_actions/map_actions.h"
#include "render/render.h"
#include "shell/input.h"
#include "shell/keybindings.h"
#include "shell/main.h"
#include "shell/observer.h"
#include "shell/recording.h"
#include "shell/screen.h"
#include "shell/vesk_versions.h"
#include "sound/game_sounds.h"
#include "sound/sound_lists.h"
#include "sound/sound_manager.h"
#include "units/commands.h"
#include "units/damage.h"
#include "units/formation_definitions.h"
#include "units/game_flags.h"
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
#include "world/objects.h"
#include "world/particle_systems.h"
#include "world/projectiles.h"
#include "world/real_world.h"
#include "world/scenery.h"
#include "world/wind.h"
#include "world/world.h"

namespace vesk {

game_data game_;

static startup_trace_proc startup_trace;

void set_startup_trace(startup_trace_proc procedure)
{
    startup_trace = procedure;
}

// Each start-up call is named to the trace before it runs.
#define STARTUP(call)                          \
    do {                                       \
        if (startup_trace) startup_trace(#call); \
        call;                                  \
    } while (0)

static const int32_t ALL_PLUGIN_COMPONENTS = NONE;
static const int32_t RESCAN_EVERYTHING = 3;

static const char EXCLUSIVE_MODE_MESSAGE[] =
    "Cannot set exclusive mode.\nVesk II is already running, or the Vesk directory is marked read-only.\n";

// A second copy must change nothing in the game folder, not even the running copy's log, so the lock is taken
// before the log is truncated; without a log the refusal goes to standard error.
static void take_exclusive_mode()
{
    file_reference local_folder;
    file_reference_create(&local_folder, _file_reference_application_relative);
    file_reference_add_directory(&local_folder, LOCAL_FOLDER_NAME);
    if (!file_exists(&local_folder)) file_create(&local_folder);

    bool exclusive = false;
    STARTUP(exclusive = set_exclusive_mode());
    if (!exclusive) {
        show_message_box(EXCLUSIVE_MODE_MESSAGE);
        fputs(EXCLUSIVE_MODE_MESSAGE, stderr);
        exit(-1);
    }
}

bool initialize_vesk()
{
    STARTUP(preinitialize_definitions());
    take_exclusive_mode();
    STARTUP(initialize_error_state(APPLICATION_NAME));
    STARTUP(initialize_preloading());
    STARTUP(inifile_load());
    STARTUP(initialize_shapes());
    STARTUP(initialize_string_definitions());
    STARTUP(initialize_font_definitions());

    memset(&game_, 0, sizeof(game_));
    game_.state = NONE;

    STARTUP(load_plugin_component_prefs(ALL_PLUGIN_COMPONENTS));
    STARTUP(tag_files_initialize());
    STARTUP(tag_files_open(false, nullptr, 0, NONE, RESCAN_EVERYTHING));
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
    STARTUP(handle_error());

    bool result = false;
    STARTUP(result = dispose_vesk_from_old_map());
    return result;
}

// With no game only the per-map basics exist and the game is disabled; maps themselves cannot load yet.
bool initialize_vesk_for_new_map(new_game_data *data, boolean)
{
    if (data) return false;
    game_.flags |= _game_is_disabled_flag;
    return true;
}

bool dispose_vesk_from_old_map()
{
    return handle_error();
}

void update_vesk(int32_t)
{
}

void set_maximum_ticks_per_frame(int16_t maximum)
{
    game_.maximum_ticks_per_frame = maximum;
}

void game_triggered_assert()
{
    if (game_.state == _game_state_running && current_gameplay_version == CURRENT_GAMEPLAY_VERSION) {
        set_console_error(_console_error_assert_encountered);
    }
}

} // namespace vesk
