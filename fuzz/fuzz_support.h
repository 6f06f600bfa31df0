// fuzz_support.h: what every fuzz target shares: a game folder of its own, the tag system opened on the foundation
// files, and putting global state back between inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/demo_content.h"
#include "foundation/cseries.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"

namespace vesk::fuzz {

// Once per process: a fresh working folder under /tmp (removed at exit), the system description and the error
// state, with the log going nowhere so that a long run does not fill the disk (VESK_FUZZ_LOG names a file that
// takes it instead, to look into a finding).
void enter_fuzz_folder();

// Writes bytes to a path below the working folder, making its folders.
bool write_input_file(const std::string &path, const uint8_t *data, size_t size);

// A target's set-up, checked once: a target whose set-up failed would run every input against nothing and pass, so
// the process ends with the reason instead. Gives ready (always true when it returns).
bool require(bool ready, const char *what);

// A new tag of the group holding the given bytes as its data; NONE when the tag system refuses it.
int32_t new_tag_holding(tag group, const char *name, int16_t version, const uint8_t *data, size_t size);

// Writes the five foundation files (once, holding the given tags) and opens the tag system on them with a full
// rescan.
bool open_tag_system(const std::vector<content_tag> &tags = {});

// The demo's tags as its game folder holds them: the demo map's, its sprite collections and object definitions.
std::vector<content_tag> demo_folder_tags();

// The demo map's tags the map start target may replace, in the order the demo writes them: all but the map itself,
// which is the mesh target's. The seed writer numbers its seeds by the same list.
inline std::vector<content_tag> map_start_replaceable_tags()
{
    std::vector<content_tag> tags;
    for (content_tag &t : demo_map_tags()) {
        if (t.group_tag != MESH_GROUP_TAG) tags.push_back(std::move(t));
    }
    return tags;
}

// Once per process for the world targets: the folder, the tag system on the demo's tags and the map loader's
// subsystems started; with load_map the demo map's definitions and mesh are then loaded, as the test fixtures load
// them, and stay loaded.
bool start_demo_map_loader(bool load_map);

// The screen record's defaults come from the display devices, as at start-up: SDL's dummy driver gives one.
bool probe_dummy_screen_devices();

// After an input: the error an input raised is dropped, as the caller of a failed load would.
void reset_errors();

// Reads every visible tag whole, as a caller of the tag system would after opening it.
void read_every_tag();

// Once per process for the targets that start maps as the program does (the map start, films and saved games): a
// demo game folder (the demo's foundation files and the required patches) and the shell started on SDL's dummy
// drivers.
bool start_demo_shell();

// The demo map's game: a local game of one human player, with a fixed seed.
void demo_game_data(new_game_data *data);

// A map started with initialize_vesk_for_new_map: it runs in steps of ticks_per_step until its game time reaches
// ticks (at most 512 steps), ending early when its replay is over or the game ends; then, with draw, one frame is
// drawn; then the map ends. Bounded, since a damaged film or save may never end.
void run_started_map(int32_t ticks, int32_t ticks_per_step, bool draw);

} // namespace vesk::fuzz
