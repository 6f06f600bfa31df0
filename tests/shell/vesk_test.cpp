// vesk_test.cpp: the game record and the map lifecycle: the fixed orders of the map start and dispose, the game
// record of a new game, and game times as text.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "game/vesk_versions.h"
#include "shell/game_states.h"
#include "shell/shell_fixtures.h"
#include "shell/vesk.h"
#include "support/test_support.h"
#include "units/monster_initializers.h"

namespace vesk {
namespace {

// Runs the shell's map start and dispose and compares the names of the calls they make with fixed
// lists, then checks the game record and the text form of game times. The lambda given to traced()
// does the work, and the names gathered in test::traced_calls come back as a vector. A lambda can
// append its own marker to that list, so a return value or a flag is checked by the same
// comparison as the order of calls.
TEST_F(started_shell, a_map_start_with_a_game_runs_every_per_map_call_in_order)
{
    // The whole vector is compared, so an added, missing or swapped call fails the test. Some
    // names occur more than once: initialize_definitions_for_new_map runs for the sound lists and
    // later for the media, and set_vsync_interval runs just before the progress dialog opens and
    // again just before it closes.
    const std::vector<std::string> expected = {
        "update_map_loading_progress_dialog",
        "initialize_preloading_for_new_map",
        "fetch_preloaded_definitions",
        "initialize_string_definitions_for_new_map",
        "initialize_recording_for_new_map",
        "tag_file_plugins_decode",
        "compute_gameplay_version",
        "tag_files_open",
        "reset_permanent_player_rankings",
        "reset_monster_initializers",
        "set_random_seed",
        "initialize_shapes_for_new_map",
        "initialize_font_definitions_for_new_map",
        "initialize_sound_manager_for_new_map",
        "initialize_sound_vesk_for_new_map",
        "initialize_actions_for_new_map",
        "initialize_interface_for_new_map",
        "initialize_commands_for_new_map",
        "flush_actions",
        "initialize_render_for_new_map",
        "set_vsync_interval",
        "open_map_loading_progress_dialog",
        "update_map_loading_progress_dialog",
        "sound_mute",
        "initialize_definitions_for_new_map", // the sound lists
        "initialize_game_sounds_for_new_map",
        "initialize_local_projectiles_for_new_map",
        "initialize_models_for_new_map",
        "initialize_model_animations_for_new_map",
        "update_map_loading_progress_dialog",
        "initialize_map_actions_for_new_map",
        "initialize_objects_for_new_map",
        "initialize_scenery_for_new_map",
        "initialize_projectiles_for_new_map",
        "initialize_monsters_for_new_map",
        "initialize_explosions_for_new_map",
        "initialize_mesh_effects_for_new_map",
        "initialize_overhead_text_for_new_map",
        "initialize_motion_interpolation_for_new_map",
        "update_map_loading_progress_dialog",
        "initialize_model_effects_for_new_map",
        "initialize_definitions_for_new_map", // the media
        "initialize_connectors_for_new_map",
        "initialize_lightning_for_new_map",
        "read_mesh_header",
        "try_definition_tag_to_index", // the map's media
        "initialize_internal_projectiles_for_new_map",
        "initialize_internal_projectile_groups_for_new_map",
        "update_map_loading_progress_dialog",
        "initialize_mesh_for_new_map",
        "update_map_loading_progress_dialog",
        "initialize_sound_mesh_parameters_for_new_map",
        "initialize_rasterizer_mesh_parameters_for_new_map",
        "initialize_markers_for_new_map",
        "initialize_players_for_new_map",
        "initialize_player_statistics_for_new_map",
        "initialize_flags_for_new_map",
        "initialize_fire_for_new_map",
        "update_map_loading_progress_dialog",
        "initialize_console_for_new_map",
        "initialize_observer_for_new_map",
        "initialize_overhead_map_for_new_game",
        "initialize_ingame_fades_for_new_game",
        "initialize_wind_for_new_map",
        "initialize_particle_system_for_new_map",
        "backup_monster_initializers",
        "add_markers_to_new_map",
        "build_initial_monster_visibility",
        "initialize_camera_control_for_new_map",
        "initialize_sniffing_for_new_map",
        "create_connectors_for_new_map",
        "update_map_loading_progress_dialog",
        "preload_submesh_cache",
        "update_map_loading_progress_dialog",
        "preload_monster_sequences",
        "update_map_loading_progress_dialog",
        "update_player_statistics",
        "update_map_actions",
        "initialize_formation_definitions_for_new_map",
        "initialize_status_bar_for_new_map",
        "initialize_control_bar_for_new_map",
        "initialize_monster_placements_for_new_map",
        "set_vsync_interval",
        "close_map_loading_progress_dialog",
    };
    std::vector<std::string> calls = traced([] {
        new_game_data data;
        prepare_game(&data, 0, 0);
        // A start that returns false adds an entry that the expected list lacks, so the comparison
        // fails even when every call was made in the right order.
        if (!initialize_vesk_for_new_map(&data, false)) test::traced_calls.push_back("FAILED");
    });
    EXPECT_EQ(calls, expected);
    // The log is searched for the openings of two messages only, since the rest of each depends on
    // the map. On failure the whole log is printed.
    std::string log = test::read_file("vesk_log.txt");
    EXPECT_NE(log.find("Starting mesh \""), std::string::npos) << log;
    EXPECT_NE(log.find("Using "), std::string::npos) << log;
}

TEST_F(started_shell, a_map_start_without_a_game_loads_only_the_basics_and_disables_the_game)
{
    // These twelve calls keep the relative order they have in the full start. Preloading, the tag
    // files, the random seed and everything that belongs to a mesh, its units or its players are
    // left out.
    const std::vector<std::string> expected = {
        "update_map_loading_progress_dialog",
        "initialize_string_definitions_for_new_map",
        "initialize_recording_for_new_map",
        "initialize_shapes_for_new_map",
        "initialize_font_definitions_for_new_map",
        "initialize_sound_manager_for_new_map",
        "initialize_sound_vesk_for_new_map",
        "initialize_actions_for_new_map",
        "initialize_interface_for_new_map",
        "initialize_commands_for_new_map",
        "flush_actions",
        "initialize_render_for_new_map",
        "DISABLED",
    };
    std::vector<std::string> calls = traced([] {
        // The null game data asks for a start without a game. The marker is added only when the
        // start succeeds and also sets the disabled flag, so losing either one shows up as a
        // missing last entry.
        if (initialize_vesk_for_new_map(nullptr, false) && (game_.flags & _game_is_disabled_flag)) {
            test::traced_calls.push_back("DISABLED");
        }
    });
    EXPECT_EQ(calls, expected);
}

TEST_F(started_shell, the_dispose_frees_every_subsystem_in_order_and_marks_the_next_tick_as_a_new_maps_first)
{
    // This is not the start's order reversed. Preloading is set up near the beginning and is also
    // the first to go, while the interface, set up after the shapes, is disposed after them. A new
    // subsystem therefore needs a deliberate place in both lists.
    const std::vector<std::string> expected = {
        "dispose_preloading_from_old_map",
        "dispose_sound_manager_from_old_map",
        "dispose_sound_vesk_from_old_map",
        "dispose_unit_trading_dialog",
        "dispose_observer_from_old_map",
        "dispose_formation_definitions_from_old_map",
        "dispose_motion_interpolation_from_old_map",
        "dispose_overhead_text_from_old_map",
        "dispose_camera_control_from_old_map",
        "dispose_definitions_from_old_map", // the media
        "dispose_models_from_old_map",
        "dispose_model_effects_from_old_map",
        "dispose_fire_from_old_map",
        "dispose_mesh_from_old_map",
        "dispose_commands_from_old_map",
        "dispose_particle_system_from_old_map",
        "dispose_wind_from_old_map",
        "dispose_lightning_from_old_map",
        "dispose_connectors_from_old_map",
        "dispose_mesh_effects_from_old_map",
        "dispose_map_actions_from_old_map",
        "dispose_player_statistics_from_old_map",
        "dispose_sniffing_from_old_map",
        "dispose_flags_from_old_map",
        "dispose_players_from_old_map",
        "dispose_monsters_from_old_map",
        "dispose_explosions_from_old_map",
        "dispose_projectiles_from_old_map",
        "dispose_local_projectiles_from_old_map",
        "dispose_model_animations_from_old_map",
        "dispose_scenery_from_old_map",
        "dispose_objects_from_old_map",
        "dispose_actions_from_old_map",
        "dispose_recording_from_old_map",
        "dispose_overhead_map_from_old_game",
        "dispose_game_sounds_from_old_map",
        "dispose_definitions_from_old_map", // the sound lists
        "dispose_string_definitions_from_old_map",
        "dispose_font_definitions_from_old_map",
        "dispose_shapes_from_old_map",
        "dispose_interface_from_old_map",
        "dispose_console_from_old_map",
        "dispose_render_from_old_map",
        "dispose_status_bar_from_old_map",
        "dispose_control_bar_from_old_map",
        "handle_error",
        "FIRST TICK NEXT",
    };
    std::vector<std::string> calls = traced([] {
        // Cleared first, so that finding it true afterwards proves the dispose set it. The marker
        // stands after handle_error in the list but does not show when within the dispose the flag
        // was set.
        first_time_through_after_new_game = false;
        dispose_vesk_from_old_map();
        if (first_time_through_after_new_game) test::traced_calls.push_back("FIRST TICK NEXT");
    });
    EXPECT_EQ(calls, expected);
}

// The game record of a new game: its time state by its limits, and the values every game starts from.
TEST_F(started_shell, a_new_game_starts_its_record_from_its_limits)
{
    // The first two fields go into the new game data; the last two are what the game record must
    // hold after the start.
    struct time_case {
        int32_t time_limit, pregame_time_limit;
        int16_t time_state;
        int32_t time_remaining;
    };
    // A pregame limit counts only when the game itself has a limit: 0 with 900 gives no countdown
    // and nothing remaining. With 18000 and no pregame the countdown begins at 18000. With both,
    // the record starts in the pregame with 900 remaining, and 18000 is kept as the original
    // limit.
    const time_case cases[] = {
        {0, 900, _game_time_no_countdown, 0},
        {18000, 0, _game_time_countdown, 18000},
        {18000, 900, _game_time_pregame, 900},
    };
    std::vector<std::string> calls = traced([&] {
        std::vector<std::string> lines;
        for (const time_case &row : cases) {
            new_game_data data;
            prepare_game(&data, row.time_limit, row.pregame_time_limit);
            // The game record is global and outlives each row. Zeroing this field means that the
            // 18000 and 900 expected of the later rows must come from their own start.
            game_.time_remaining = 0;
            bool started = initialize_vesk_for_new_map(&data, false);
            char line[256];
            // The result and the record are flattened into one line of text, so a single
            // comparison covers every field and a failure shows them all side by side. It must be
            // taken before the dispose below.
            slprintf(line, sizeof(line), "%d %d %d limit=%d reserve=%d speed=%d max=%d sync=%d winner=%d version=%d",
                started, game_.time_state, (int)game_.time_remaining, (int)game_.original_time_limit,
                game_.reserve_time, game_.speed, game_.maximum_ticks_per_frame,
                (int)game_.synchronization_verification_generation_ticks, game_.winning_team_index,
                (int)current_gameplay_version);
            lines.push_back(line);
            // Each row's map is disposed before the next one starts, so the starts do not pile up
            // on one another.
            dispose_vesk_from_old_map();
        }
        // Replaces the names traced during the starts and disposes, so traced() returns one line
        // for each row instead.
        test::traced_calls = lines;
    });
    // Stops the test when a line is missing, because the loop below indexes calls by row.
    ASSERT_EQ(calls.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); index++) {
        char expected[256];
        // Only the state, the remaining time and the limit vary between rows. The leading 1 is a
        // successful start, and the other values are the same for every new game. The third row,
        // for instance, must end its time fields with 900 and limit=18000.
        slprintf(expected, sizeof(expected), "1 %d %d limit=%d reserve=5 speed=5 max=4 sync=170 winner=-1 version=1805",
            cases[index].time_state, (int)cases[index].time_remaining,
            cases[index].time_state == _game_time_no_countdown ? 0 : 18000);
        EXPECT_EQ(calls[index], expected) << index;
    }
}

TEST(time_to_string, writes_days_hours_minutes_and_seconds_of_game_ticks)
{
    struct text_case {
        int32_t ticks;
        boolean append_cr;
        const char *text;
    };
    // The rows work out at 30 ticks a second: 1830 ticks are 61 seconds, or 1:01, and 108030 are
    // 3601 seconds, or 1:00:01. Hours appear only when they are not zero, even after a day count,
    // so 2592000 ticks give "1 day 0:00". The carriage return goes last, after the seconds.
    const text_case cases[] = {
        {0, false, "0:00"},
        {1830, false, "1:01"},
        {1830, true, "1:01\r"},
        {108030, false, "1:00:01"},
        {2592000, false, "1 day 0:00"},
        {2 * 2592000 + 108000 + 30, true, "2 days 1:00:01\r"},
    };
    for (const text_case &row : cases) {
        char text[64];
        time_to_string(row.ticks, text, sizeof(text), row.append_cr);
        EXPECT_STREQ(text, row.text) << row.ticks;
    }
    // The size counts the terminator: four bytes hold three characters of "1:00:01" and the
    // closing zero, so the text is cut to "1:0" and nothing is written past the buffer.
    char small[4];
    time_to_string(108030, small, sizeof(small), false);
    EXPECT_STREQ(small, "1:0");
}

} // namespace
} // namespace vesk
