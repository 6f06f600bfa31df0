// stub_xdg_open.cpp: the tests' "xdg-open", written into a folder of its own at start and put first on PATH.

#include "support/stub_xdg_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"

namespace vesk::test {

namespace {

// The installer makes a temporary folder, writes a shell script there and puts the folder at the
// front of PATH; this object, static in the installer, deletes the folder when the program exits
// normally.
struct stub_folder {
    std::string path;
    pid_t owner = getpid();
    ~stub_folder()
    {
        std::error_code ignored;
        // A forked child that leaves through exit() runs this destructor too, and the process
        // check keeps it from deleting its parent's folder.
        if (!path.empty() && getpid() == owner) std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

void install_stub_xdg_open()
{
    static stub_folder folder;
    if (!folder.path.empty()) return;
    char pattern[] = "/tmp/vesk_stub_bin_XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder.path = pattern;
    const std::string script = folder.path + "/xdg-open";
    write_file(script,
        std::string("#!/bin/sh\n[ -n \"$") + XDG_OPEN_RECORD_VARIABLE
            + "\" ] || exit 0\n{ echo \"$#\"; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; } >> \"$"
            + XDG_OPEN_RECORD_VARIABLE + "\"\n");
    chmod(script.c_str(), 0755);
    // The old search path stays behind the new folder, so other commands are still found.
    const char *path = getenv("PATH");
    setenv("PATH", (folder.path + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
}

} // namespace vesk::test
