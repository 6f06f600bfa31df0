// tag_files.cpp: the tag-file system.

#include "foundation/tag_files.h"

#include <cstdlib>

#include "foundation/errors.h"
#include "foundation/files.h"

namespace vesk {

static file_reference exclusive_mode_reference;
static file_reference *exclusive_mode_file; // the held lock file, or null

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

    file_reference_create(&exclusive_mode_reference, _file_reference_application_relative);
    file_reference_add_directory(&exclusive_mode_reference, LOCAL_FOLDER_NAME);
    file_reference_set_name(&exclusive_mode_reference, EXCLUSIVE_MODE_FILE_NAME);
    // Created only when missing: the file is emptied by the write open, once the lock is ours.
    if (!file_exists(&exclusive_mode_reference)) file_create(&exclusive_mode_reference);
    if (!file_open(&exclusive_mode_reference, _permission_write_flag)) return false;

    exclusive_mode_file = &exclusive_mode_reference;
    atexit(release_exclusive_mode);
    return true;
}

// Closing the file drops the lock. The file stays: deleting it would let a starting copy lock a new file while
// another still holds the old one.
void release_exclusive_mode()
{
    if (!exclusive_mode_file) return;
    file_close(exclusive_mode_file);
    exclusive_mode_file = nullptr;
}

// Without the plugin registry no patch file is recognised.
bool tag_files_required_patches_present()
{
    return false;
}

} // namespace vesk
