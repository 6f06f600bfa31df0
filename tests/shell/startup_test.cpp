// startup_test.cpp: the one-time start-up brings every subsystem up in its fixed order, the single-instance lock first.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "shell/vesk.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Start-up runs in a child process, so its calls cannot be collected in memory the test can see.
// The hook writes each call as a line to this file, and the parent reads the file back and
// compares it with the expected list. The pointer is set only in the child and is usable only
// between the fopen and fclose around initialize_vesk.
static FILE *trace_file;

// Records the call itself, without what its result is assigned to.
static void record_startup_call(const char *call)
{
    // Cuts after the first "= ", so "x = f()" is recorded as "f()"; a call without an assignment
    // is kept whole.
    const char *assignment = strstr(call, "= ");
    fprintf(trace_file, "%s\n", assignment ? assignment + 2 : call);
}

TEST(startup, initialize_vesk_runs_every_start_up_call_in_order)
{
    // Entries are the calls' source text, so APPLICATION_NAME stands as written and not as its
    // value. The whole lists are compared, so a call added, removed, moved or given other
    // arguments in start-up needs the same change here.
    const std::vector<std::string> expected = {
        "preinitialize_definitions()",
        "set_exclusive_mode()",
        "initialize_error_state(APPLICATION_NAME)",
        "initialize_preloading()",
        "inifile_load()",
        "initialize_shapes()",
        "initialize_string_definitions()",
        "initialize_font_definitions()",
        "load_plugin_component_prefs(ALL_PLUGIN_COMPONENTS)",
        "tag_files_initialize()",
        "tag_files_open(_local_folder_enabled, nullptr, 0, NONE, _tag_files_rescan_all)",
        "initialize_input_definition()",
        "initialize_world()",
        "initialize_real_world()",
        "initialize_render()",
        "initialize_interface()",
        "initialize_console()",
        "initialize_overhead_map()",
        "initialize_ingame_fades()",
        "initialize_definitions(&media_definitions)",
        "initialize_models()",
        "initialize_markers()",
        "initialize_objects()",
        "initialize_scenery()",
        "initialize_projectiles()",
        "initialize_monsters()",
        "initialize_explosions()",
        "initialize_players()",
        "initialize_player_statistics()",
        "initialize_flags()",
        "initialize_mesh_effects()",
        "initialize_map_actions()",
        "initialize_particle_system()",
        "initialize_wind()",
        "initialize_commands()",
        "initialize_recording()",
        "initialize_definitions(&detail_texture_definitions)",
        "initialize_definitions(&detail_map_definitions)",
        "initialize_mesh()",
        "initialize_lightning()",
        "initialize_connectors()",
        "initialize_fire()",
        "initialize_local_projectiles()",
        "initialize_model_animations()",
        "initialize_keybindings()",
        "initialize_game_preferences()",
        "initialize_screen()",
        "atexit(save_preferences)",
        "initialize_actions()",
        "initialize_observer()",
        "initialize_formation_definitions()",
        "initialize_sound_manager()",
        "initialize_definitions(&sound_list_definitions)",
        "initialize_game_sounds()",
        "initialize_model_effects()",
        "initialize_overhead_text()",
        "kill_screen_saver()",
        "show_cursor()",
        "handle_error()",
        "dispose_vesk_from_old_map()",
    };

    // The relative paths below rely on this folder being the working folder, so it comes first.
    test::temporary_working_folder folder;
    ASSERT_EQ(mkdir("local", 0755), 0);
    ASSERT_EQ(mkdir("tags", 0755), 0);
    ASSERT_TRUE(write_foundation_files());
    test::child_result result = test::run_in_child([] {
        trace_file = fopen("startup_trace.txt", "w");
        test::forget_definition_kinds();
        // The hook writes to trace_file, so the file is opened before this, and the hook must be
        // in place before initialize_vesk or the first calls would be missed.
        set_startup_trace(record_startup_call);
        initialize_vesk();
        // Closing flushes the buffered lines to disk, where the parent looks for them.
        fclose(trace_file);
    });
    // A child that died early leaves a partial trace; stopping here shows its output instead of a
    // misleading difference between the lists.
    ASSERT_TRUE(result.exited) << result.output;
    ASSERT_EQ(result.exit_status, 0) << result.output;

    std::vector<std::string> calls;
    std::string trace = test::read_file("startup_trace.txt");
    // Each newline ends one call: "a()\nb()\n" gives "a()" and "b()". Text after the last newline
    // is dropped, and an empty trace gives an empty list, which fails the comparison.
    for (size_t start = 0, end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        calls.push_back(trace.substr(start, end - start));
    }
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(test::file_exists("vesk_log.txt"));
}

} // namespace
} // namespace vesk
