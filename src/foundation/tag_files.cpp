// tag_files.cpp: the tag-file system.

#include "foundation/tag_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/errors.h"

namespace vesk {

static int exclusive_mode_descriptor = -1;
static int *exclusive_mode_file; // the held lock file, or null

void tag_files_initialize()
{
}

bool tag_files_open(int32_t, const int16_t *, int32_t, int32_t, int32_t)
{
    return true;
}

bool set_exclusive_mode()
{
    vesk_assert(!exclusive_mode_file);
    if (exclusive_mode_file) return true;

    char path[256];
    slprintf(path, sizeof(path), "%s/%s", LOCAL_FOLDER_NAME, EXCLUSIVE_MODE_FILE_NAME);
    // Empty the file only once the lock is ours, so a refused second instance leaves it untouched.
    int descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return false;
    }
    if (ftruncate(descriptor, 0) != 0) {
        // An unemptied lock file is harmless.
    }
    exclusive_mode_descriptor = descriptor;
    exclusive_mode_file = &exclusive_mode_descriptor;
    atexit(release_exclusive_mode);
    return true;
}

// Closing the file drops the lock.
void release_exclusive_mode()
{
    if (!exclusive_mode_file) return;
    close(*exclusive_mode_file);
    exclusive_mode_file = nullptr;
    exclusive_mode_descriptor = -1;
    // The file stays: deleting it would let a starting copy lock a new file while another still holds the old one.
}

// Without the plugin registry no patch file is recognised.
bool tag_files_required_patches_present()
{
    return false;
}

} // namespace vesk
