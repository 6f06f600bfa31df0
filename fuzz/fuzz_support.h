// fuzz_support.h: what every fuzz target shares: a game folder of its own, the tag system opened on the foundation
// files, and putting global state back between inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

#include "content/content_writer.h"
#include "foundation/cseries.h"

namespace vesk::fuzz {

// Once per process: a fresh working folder under /tmp (removed at exit), the system description and the error
// state, with the log going nowhere so that a long run does not fill the disk.
void enter_fuzz_folder();

// Writes bytes to a path below the working folder, making its folders.
bool write_input_file(const std::string &path, const uint8_t *data, size_t size);

// Writes the five foundation files (once, holding the given tags) and opens the tag system on them with a full
// rescan.
// A new tag of the group holding the given bytes as its data; NONE when the tag system refuses it.
int32_t new_tag_holding(tag group, const char *name, int16_t version, const uint8_t *data, size_t size);

bool open_tag_system(const std::vector<content_tag> &tags = {});

// The screen record's defaults come from the display devices, as at start-up: SDL's dummy driver gives one.
bool probe_dummy_screen_devices();

// After an input: the error an input raised is dropped, as the caller of a failed load would.
void reset_errors();

// Reads every visible tag whole, as a caller of the tag system would after opening it.
void read_every_tag();

// Once per process for the film and saved-game targets: the folder, the tag system, the commands and the recorder.
bool start_film_system();

// A replay the caller started: its map's start, then frames of its reading with the commands drained as a map
// runs them, then the map's end; bounded, since a damaged film may never end.
void play_started_replay(int frames, int32_t ticks_per_frame);

} // namespace vesk::fuzz
