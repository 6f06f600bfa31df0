// main.cpp: the program: the process environment, start-up, the outer loop and shutdown, and the thin SDL shell.

#include "shell/main.h"

#include <cstdio>
#include <cstring>

#include "foundation/build_version.h"

namespace vesk {

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--version") == 0) {
        printf("%s\n", VERSION_LINE);
        return 0;
    }
    return 0;
}

} // namespace vesk
