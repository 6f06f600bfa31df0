// linux_utilities.cpp: ticks, memory, the working folder, message boxes and the user's name on Linux.

#include "foundation/linux_utilities.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"

namespace vesk {

char temporary[TEMPORARY_SIZE];

// SDL starts its clock on first use, so this also counts before the window library is initialised.
uint32_t machine_tick_count()
{
    return SDL_GetTicks();
}

static int32_t memory_in_pages(int pages_name)
{
    long page_size = sysconf(_SC_PAGESIZE);
    long pages = sysconf(pages_name);
    if (page_size <= 0 || pages <= 0) return 0;
    int64_t bytes = (int64_t)page_size * (int64_t)pages;
    return bytes > INT32_MAX ? INT32_MAX : (int32_t)bytes;
}

int32_t get_physical_memory_size()
{
    return memory_in_pages(_SC_PHYS_PAGES);
}

int32_t free_memory()
{
    return memory_in_pages(_SC_AVPHYS_PAGES);
}

// Every relative path of the game (tags, plugins, local, preferences, the log) starts at the executable's folder.
void initialize_working_directory()
{
    char path[4096 + 1];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return;
    path[length] = '\0';

    char *last_slash = strrchr(path, '/');
    if (!last_slash) return;
    // An executable in the root folder keeps "/" rather than an empty path.
    last_slash[last_slash == path ? 1 : 0] = '\0';

    if (chdir(path) != 0) {
        printf("WARNING: Failed to change directory to: %s", path);
        fflush(stdout);
    }
}

// The text goes to the program as one argument, never through a shell, so nothing in it is interpreted.
// A message that cannot be shown in a window still reaches a user at a terminal.
static void message_box_not_shown(const char *msg)
{
    fprintf(stderr, "%s\n", msg);
    fflush(stderr);
}

bool windows_can_be_shown()
{
    const char *display = getenv("DISPLAY");
    return display && *display;
}

void show_message_box(const char *msg)
{
    if (!msg) msg = "";
    if (!windows_can_be_shown()) {
        log_message(__FILE__, __LINE__, "message box (no display): %s", msg);
        message_box_not_shown(msg);
        return;
    }

    // The child writes to the pipe only when neither program started; a program that did start closes it on exec.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) started[0] = started[1] = -1;
    pid_t child = fork();
    if (child < 0) {
        if (started[0] >= 0) {
            close(started[0]);
            close(started[1]);
        }
        message_box_not_shown(msg);
        return;
    }
    if (child == 0) {
        execlp("zenity", "zenity", "--error", "--text", msg, (char *)nullptr);
        execlp("xmessage", "xmessage", "-buttons", "OK:101", "-default", "OK", "-center", msg, (char *)nullptr);
        if (started[1] >= 0) {
            char failed = 1;
            ssize_t ignored = write(started[1], &failed, 1);
            (void)ignored;
        }
        _exit(1);
    }

    bool shown = true;
    if (started[0] >= 0) {
        close(started[1]);
        char failed;
        ssize_t got;
        while ((got = read(started[0], &failed, 1)) < 0 && errno == EINTR) {}
        shown = got == 0;
        close(started[0]);
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!shown) message_box_not_shown(msg);
}

void name_from_account_entry(const struct passwd *entry, char *name, int max_length, boolean login_name)
{
    if (!name || max_length <= 0) return;
    if (!entry) {
        strlcpy(name, "player", (size_t)max_length);
        return;
    }

    const char *source = login_name ? entry->pw_name : entry->pw_gecos;
    strlcpy(name, source ? source : "", (size_t)max_length);
    if (!login_name) {
        // The full-name field may go on with office and telephone after a comma.
        char *comma = strchr(name, ',');
        if (comma) *comma = '\0';
    }
}

void get_name_from_system(char *name, int max_length, boolean login_name)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char strings[4096];
    if (getpwuid_r(geteuid(), &entry, strings, sizeof(strings), &found) != 0) found = nullptr;
    name_from_account_entry(found, name, max_length, login_name);
}

// There are no string resources on this platform.
char *getcstr(char *buffer, int16_t resource_number, int16_t string_number)
{
    (void)resource_number;
    (void)string_number;
    if (buffer) buffer[0] = '\0';
    return nullptr;
}

// Finished: this platform leaves the screen saver alone.
void kill_screen_saver()
{
}

} // namespace vesk
