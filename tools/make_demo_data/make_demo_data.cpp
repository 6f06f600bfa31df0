// make_demo_data.cpp: writes the demo game folder beside the program: the folders the game reads and writes, the
// five foundation files in "tags" with the demo content, the six required files in "plugins", and in "recordings"
// two films of the demo game (the second with limited visibility), two team games (capture the flag, then king of
// the hill with the first one's veterans) and two of the demo mission, one lost by its clock and one won by marching
// to the hilltop, with copies in "oos_checker_films" for "--oos_check".

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/choose_plugins_writer.h"
#include "content/content_writer.h"
#include "content/demo_content.h"
#include "content/demo_flag_films.h"
#include "content/demo_mission.h"
#include "content/film_builder.h"
#include "content/film_endings.h"
#include "content/new_game_dialog_writer.h"
#include "game/new_game_data.h"

namespace {

bool make_folder(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::perror(path.c_str());
    return false;
}

const char *const DEMO_FILM_NAMES[] = {"Demo Film 1", "Demo Film 2"};
const int32_t DEMO_FILM_TICKS[] = {1800, 2700};
// The second film is seen through its player's eyes: only what that side's units see is shown.
const uint32_t DEMO_FILM_OPTIONS[] = {0, vesk::_game_option_limited_visibility_flag};
const int FILM_BUILDER_TIMEOUT_SECONDS = 120;

// The films are played in a scratch copy of the folder, so the start-up they need leaves no log, preferences or
// last recording in the demo folder; only the named films come back.
bool write_demo_films(const std::string &game_folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path scratch = fs::temp_directory_path(error) / ("vesk_demo_films_" + std::to_string(getpid()));
    fs::remove_all(scratch, error);
    bool ok = fs::create_directories(scratch, error);
    for (const char *folder : {"tags", "plugins"}) {
        ok = ok
            && (fs::copy(fs::path(game_folder) / folder, scratch / folder, fs::copy_options::recursive, error), !error);
    }
    for (const char *folder : {"local", "recordings"}) ok = ok && fs::create_directories(scratch / folder, error);

    std::vector<vesk::film_request> films;
    for (size_t index = 0; index < std::size(DEMO_FILM_NAMES); index++) {
        films.push_back(
            {vesk::make_film_script(DEMO_FILM_TICKS[index], uint32_t(4711 + index)), DEMO_FILM_NAMES[index]});
        films.back().script.option_flags = DEMO_FILM_OPTIONS[index];
        // Its player quits at its end, so that replaying it writes its statistics.
        vesk::end_film_by_quitting(&films.back().script);
    }
    // Team games on the flag valley, in this order: the survivors of the first are the second's veterans.
    films.push_back({vesk::make_capture_the_flag_film_script(), "Capture the Flag Film"});
    films.push_back({vesk::make_king_of_the_hill_film_script(), "King of the Hill Film"});
    films.push_back({vesk::demo_mission_film_script(), vesk::DEMO_MISSION_FILM_NAME});
    films.push_back({vesk::demo_mission_win_film_script(), vesk::DEMO_MISSION_WIN_FILM_NAME});
    ok = ok && vesk::record_films_in_folder(scratch.string(), films, FILM_BUILDER_TIMEOUT_SECONDS);
    for (const vesk::film_request &film : films) {
        for (const char *folder : {"recordings", "oos_checker_films"}) {
            fs::create_directories(fs::path(game_folder) / folder, error);
            ok = ok
                && fs::copy_file(scratch / "recordings" / film.name, fs::path(game_folder) / folder / film.name,
                    fs::copy_options::overwrite_existing, error);
        }
    }
    if (ok || !getenv("VESK_KEEP_SCRATCH")) fs::remove_all(scratch, error);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s game-folder\n", argv[0]);
        return 2;
    }
    const std::string game_folder = argv[1];
    bool ok = make_folder(game_folder);
    for (const char *folder : {"local", "tags", "plugins", "preferences", "recordings", "oos_checker_films",
             "saved games", "screenshots", "recording_stats"}) {
        ok = make_folder(game_folder + "/" + folder) && ok;
    }
    // The engine's file layer names files below the working folder.
    if (!ok || chdir(game_folder.c_str()) != 0) {
        std::perror(game_folder.c_str());
        return 1;
    }
    if (!vesk::write_demo_foundation_files()) {
        std::fprintf(stderr, "couldn't write the foundation files in '%s/tags'\n", game_folder.c_str());
        return 1;
    }
    if (!vesk::write_required_patch_files()) {
        std::fprintf(stderr, "couldn't write the required patch files in '%s/plugins'\n", game_folder.c_str());
        return 1;
    }
    vesk::file_reference solo_maps = vesk::content_file_reference("plugins", vesk::DEMO_SOLO_MAPS_PLUGIN_NAME);
    if (!vesk::write_content_monolithic_file(&solo_maps, vesk::demo_solo_maps_plugin())) {
        std::fprintf(stderr, "couldn't write the solo maps plugin in '%s/plugins'\n", game_folder.c_str());
        return 1;
    }
    if (!write_demo_films(".")) {
        std::fprintf(stderr, "couldn't record the demo films in '%s'\n", game_folder.c_str());
        return 1;
    }
    // After the films, which are recorded with only the required files installed.
    if (!vesk::write_demo_plugin_files()) {
        std::fprintf(stderr, "couldn't write the demo plugins in '%s/plugins'\n", game_folder.c_str());
        return 1;
    }
    return 0;
}
