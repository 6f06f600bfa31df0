// cutscenes.cpp: movies: the look-up by name through the movie format table, and playing what is found.

#include "shell/cutscenes.h"

#include <cstring>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "shell/game_states.h"
#include "shell/main.h"
#include "shell/vesk.h"
#include "world/mesh.h"

namespace vesk {

struct movie_player;

// One entry per playable file type; a format is added by adding its extension and operations here.
struct player_info {
    const char *extension;
    bool (*create)(movie_player *player, const char *path);
};

// This platform plays no movie format, so every caller takes its no-movie path.
static constexpr int16_t NUMBER_OF_MOVIE_FORMATS = 0;
static const player_info *const movie_formats = nullptr;

char INTRO_CUTSCENE_NAME[INTRO_CUTSCENE_NAME_SIZE] = "prologue.smk";

bool find_cutscene(file_reference *file, char *name, int16_t *format_index)
{
    char *extension = strrchr(name, '.');
    if (extension) *extension = 0;
    if (!format_index) return false;

    for (int16_t index = *format_index; index < NUMBER_OF_MOVIE_FORMATS; index++) {
        char file_name[256];
        slprintf(file_name, sizeof(file_name), "%s.%s", name, movie_formats[index].extension);
        file_reference_create(file, _file_reference_application_relative);
        file_reference_add_directory(file, CUTSCENE_FOLDER_NAME);
        file_reference_set_name(file, file_name);
        if (file_exists(file)) {
            *format_index = int16_t(index + 1);
            return true;
        }
    }
    return false;
}

bool found_cutscene(char *name)
{
    file_reference file;
    int16_t format_index = 0;
    if (find_cutscene(&file, name, &format_index)) return true;
    error_message(_error_data_missing, __FILE__, __LINE__, "Warning: Unable to find cutscene '%s'.", name);
    return false;
}

// A movie found would be played by its format's create; with no formats none ever is.
bool display_cutscene(char *name)
{
    file_reference file;
    int16_t format_index = 0;
    return find_cutscene(&file, name, &format_index);
}

bool display_mesh_cutscene(tag mesh, int16_t which_cutscene)
{
    if (prevent_cutscenes_from_playing() || which_cutscene == NONE) return false;
    int16_t previous_state = game_.state;
    publish_int16(game_.state, _game_state_displaying_cutscene);
    bool played = false;
    if (!(which_cutscene >= 0 && which_cutscene < NUMBER_OF_CUTSCENE_MOVIE_TAGS)) {
        vesk_assert(which_cutscene>=0 && which_cutscene<NUMBER_OF_CUTSCENE_MOVIE_TAGS);
        vhalt("What is cutscene %d?", (int)which_cutscene);
    } else {
        // The mesh header read so far holds no cutscene names, so no map has a movie yet.
        mesh_header header;
        read_mesh_header(mesh, &header);
    }
    publish_int16(game_.state, previous_state);
    return played;
}

} // namespace vesk
