// make_demo_data.cpp: writes the demo game folder beside the program: the folders the game reads and writes, and
// the five foundation files in "tags" with the demo content, and the six required files in "plugins".

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "content/content_writer.h"
#include "content/demo_content.h"

namespace {

bool make_folder(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::perror(path.c_str());
    return false;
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
    for (const char *folder : {"local", "tags", "plugins", "preferences", "recordings", "saved games", "screenshots"}) {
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
    return 0;
}
