// film_check.h: the program's own film check (--oos_check) run over one film of a game folder, with no screen and
// no sound, for the tests whose game is recorded and must replay in sync.
#pragma once

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace vesk::test {

struct film_check {
    child_result result;
    std::string log; // the check's own log, the play's removed first
};

// The film (a name in folder/recordings) is copied alone into the folder's oos_checker_films and checked there.
inline film_check check_film_in_folder(const std::string &folder, const std::string &film, int time_limit = 120)
{
    namespace fs = std::filesystem;
    fs::remove_all(folder + "/oos_checker_films");
    fs::create_directories(folder + "/oos_checker_films");
    fs::copy_file(folder + "/recordings/" + film, folder + "/oos_checker_films/" + film);
    fs::remove(folder + "/vesk_log.txt");
    film_check check;
    check.result = run_program({folder + "/vesk2", "--oos_check"}, "/",
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null"}, time_limit);
    check.log = read_file(folder + "/vesk_log.txt");
    return check;
}

} // namespace vesk::test
