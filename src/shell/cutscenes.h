// cutscenes.h: movies: the intro and the maps' cutscenes, looked up by name through a table of movie formats.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/upcalls.h"

namespace vesk {

struct file_reference;


inline constexpr char CUTSCENE_FOLDER_NAME[] = "cutscenes";
inline constexpr int32_t INTRO_CUTSCENE_NAME_SIZE = 13;
extern char INTRO_CUTSCENE_NAME[INTRO_CUTSCENE_NAME_SIZE];

// Cuts name at its last "." in place; true with the file and *format_index past the format that matched.
bool find_cutscene(file_reference *file, char *name, int16_t *format_index);
bool found_cutscene(char *name);
bool display_cutscene(char *name);
bool display_mesh_cutscene(tag mesh, int16_t which_cutscene);

} // namespace vesk
