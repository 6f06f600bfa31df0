// make_demo_data.cpp: writes the demo game folder beside the program: the folders the game reads and writes.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

static bool make_folder(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::perror(path.c_str());
    return false;
}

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
    return ok ? 0 : 1;
}
