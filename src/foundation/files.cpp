// files.cpp: file references and file access over POSIX descriptors, with write locks and folder walks.

#include "foundation/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/crc.h"
#include "foundation/errors.h"

namespace vesk {

// Builds file references from a location and checked path components, resolves them to full paths,
// and does file work through POSIX calls on those paths or on the descriptor a reference holds. A
// reference must be created first, then given its folders, then its name; a refused part marks it
// so that path resolution fails from then on. Reads and writes need file_open before them and
// file_close after them. File operations record their outcome in the shared file_error, which
// file_get_last_error returns and clears. Folder walks use one global state, so only one can run
// at a time.
enum {
    has_filename_bit,
    // A refused directory or name: the reference resolves to nothing until it is created anew.
    names_nothing_bit,
};

// The real layout behind the opaque file_reference, reached by casting. path holds what
// file_path_add_name built, so a stored "/maps/a.map" starts with a slash and is joined to its
// location's root only when it is used.
struct file_reference_info {
    tag signature;
    word flags;
    int16_t location;
    char path[MAXIMUM_FILENAME_LENGTH + 1];
    int32_t file; // descriptor, NONE when no stream is open
    boolean locked;
};
// Callers own the storage as a file_reference, so a field added here must still fit that size and
// alignment or the casts would reach past it.
static_assert(sizeof(file_reference_info) == FILE_REFERENCE_SIZE);
static_assert(alignof(file_reference_info) <= alignof(file_reference));

// path is the folder now being read and depth its index in dir_entries, whose handles stay open
// for the parent folders. A negative depth means that no walk is running.
struct find_files_state {
    word flags;
    int16_t depth;
    char path[MAXIMUM_FILENAME_LENGTH + 1];
    DIR *dir_entries[MAXIMUM_SEARCH_DEPTH];
};

// What the status digest runs over: a file changes its digest when its size, time or name changes.
struct file_status_block {
    // Only the low 32 bits of the size and time are kept, which is enough to notice a change but
    // not to recover the values.
    uint32_t size;
    uint32_t modification_time;
    char name[256];
    // Stays zero but is part of the digested bytes, so removing it would change the digests.
    uint32_t zero;
};
// 4 + 4 + 256 + 4 = 268, so there is no padding whose bytes could enter the digest.
static_assert(sizeof(file_status_block) == 268);

static constexpr int FILE_COPY_BLOCK_SIZE = 4096;

// Roots by location; an empty string means that none has been set. Only
// _file_reference_cd_relative reads its root when a path is resolved.
static char file_location_volume_names[NUMBER_OF_FILE_REFERENCE_LOCATIONS][MAXIMUM_FILENAME_LENGTH + 1];
// Starting with depth NONE makes find_files_next_with_status_hash return false when no walk was
// started.
static find_files_state find_files_globals = {0, NONE, {}, {}};
// Successes are recorded too, so a later successful call hides an earlier failure that was not
// fetched.
static int16_t file_error;

#define FLAG(bit) (1u << (bit))
#define TEST_FLAG(flags, bit) (((flags)&FLAG(bit)) != 0)
// True when no bit at or above count is set: with a count of 2 the mask is ~3, so flags 3 pass and
// flags 4 do not.
#define VALID_FLAGS(flags, count) (((flags) & ~(FLAG(count) - 1)) == 0)

// Gives null for a null pointer or a wrong signature, and the callers here turn that into their
// own failure. Constness is cast away so that one accessor serves reading and changing functions
// alike.
static file_reference_info *file_reference_get_info(const file_reference *reference)
{
    if (!vesk_assert_true(reference)) return nullptr;
    file_reference_info *info = reinterpret_cast<file_reference_info *>(const_cast<file_reference *>(reference));
    // This check only logs; the comparison on the next line is what keeps a bad reference from
    // being used.
    vassert(info->signature == FILE_REFERENCE_SIGNATURE, "not a file reference");
    return info->signature == FILE_REFERENCE_SIGNATURE ? info : nullptr;
}

static bool fail(int16_t code)
{
    // Returning false lets a caller record the code and leave in one statement.
    file_error = code;
    return false;
}

static bool succeed()
{
    file_error = _error_none;
    return true;
}

// One path component; a leading "/" is dropped by file_path_add_name, so it is allowed here.
static bool file_name_stays_in_folder(const char *name)
{
    if (!name) return false;
    if (*name == '/') ++name;
    // "maps" and "/maps" pass; "", "/", ".", ".." and "a/b" do not. Without this a name could lead
    // out of the folder it is added to.
    return *name && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/');
}

// buffer must be terminated and hold MAXIMUM_FILENAME_LENGTH + 1 bytes; text that does not fit is
// cut.
static void append_text(char *buffer, const char *text)
{
    size_t length = strlen(buffer);
    strlcpy(buffer + length, text, size_t(MAXIMUM_FILENAME_LENGTH + 1) - length);
}

// The searches below look at single bytes: a mark-up pair is "|" and a letter, and no trail byte of a
// double-byte character is "/" or ".", so stepping by characters would find the same separators.
static char *last_separator(char *path, char separator)
{
    return strrchr(path, separator);
}

// A path cut short would name another file, so one that does not fit is no path at all.
static bool join_path(char *full_path, const char *first, const char *separator, const char *second)
{
    // Emptied first, so a refused join leaves an empty string. For the same reason full_path must
    // not be the buffer of one of the parts.
    full_path[0] = 0;
    if (strlen(first) + strlen(separator) + strlen(second) > size_t(MAXIMUM_FILENAME_LENGTH)) return false;
    slprintf(full_path, MAXIMUM_FILENAME_LENGTH + 1, "%s%s%s", first, separator, second);
    return true;
}

/* ---------- references */

void file_reference_create(file_reference *reference, int16_t location)
{
    // Cast directly, as a new reference has no signature for file_reference_get_info to find. Do
    // not call this on a reference with an open stream: its descriptor would be forgotten without
    // being closed.
    file_reference_info *info = reinterpret_cast<file_reference_info *>(reference);
    if (!vesk_assert_true(info)) return;
    // A location out of range is logged and still stored; file_location_is_valid refuses it later,
    // so the reference never resolves to a path.
    vesk_assert(location>=0 && location<NUMBER_OF_FILE_REFERENCE_LOCATIONS);
    memset(info, 0, sizeof(*info));
    info->signature = FILE_REFERENCE_SIGNATURE;
    info->location = location;
    info->file = NONE;
}

// Fills every field, so the destination need not have been created. The mark of a refused name is
// copied with the flags.
void file_reference_copy(file_reference *destination, const file_reference *source)
{
    file_reference_info *to = reinterpret_cast<file_reference_info *>(destination);
    const file_reference_info *from = file_reference_get_info(source);
    if (!to || !from) return;
    to->signature = from->signature;
    to->flags = from->flags;
    to->location = from->location;
    memcpy(to->path, from->path, sizeof(to->path));
    // A copy names the same file; it does not share the source's open stream or its lock.
    to->file = NONE;
    to->locked = false;
}

void file_reference_add_directory(file_reference *reference, const char *directory)
{
    file_reference_info *info = file_reference_get_info(reference);
    if (!info) return;
    vesk_assert(directory);
    vesk_assert(!TEST_FLAG(info->flags, has_filename_bit));
    bool safe = file_name_stays_in_folder(directory);
    // Folders can only be added before the name, since they go at the end of the path. A bad
    // component, a name already set or a path grown too long each spoil the reference, so that a
    // half-built path is not used.
    if (!vassert_true(safe, "a folder name may not leave its folder") || TEST_FLAG(info->flags, has_filename_bit)
            || !file_path_add_name(info->path, directory)) {
        info->flags |= FLAG(names_nothing_bit);
    }
}

void file_reference_set_name(file_reference *reference, const char *name)
{
    file_reference_info *info = file_reference_get_info(reference);
    if (!info) return;
    vesk_assert(name);
    // The last component is the old name, so naming a reference again replaces the file and keeps
    // the folder.
    if (TEST_FLAG(info->flags, has_filename_bit)) file_path_remove_name(info->path);
    info->flags |= FLAG(has_filename_bit);
    bool safe = file_name_stays_in_folder(name);
    if (!vassert_true(safe, "a file name may not leave its folder") || !file_path_add_name(info->path, name)) {
        info->flags |= FLAG(names_nothing_bit);
    }
}

int16_t file_reference_get_location(const file_reference *reference)
{
    const file_reference_info *info = file_reference_get_info(reference);
    return info ? info->location : int16_t(NONE);
}

static bool file_reference_full_path(const file_reference_info *info, char *full_path)
{
    full_path[0] = 0;
    // A spoiled reference fails here, which is how each operation that resolves a path comes to
    // refuse it.
    if (!info || TEST_FLAG(info->flags, names_nothing_bit)) return false;
    return file_location_get_full_path(info->location, info->path, full_path);
}

static bool full_path_of(const file_reference *reference, char *full_path)
{
    return file_reference_full_path(file_reference_get_info(reference), full_path);
}

// Builds the requested parts of the full path into name, which must hold MAXIMUM_FILENAME_LENGTH +
// 1 bytes. It is left empty when the reference resolves to nothing.
char *file_reference_get_name(const file_reference *reference, word flags, char *name)
{
    if (!vesk_assert_true(name)) return name;
    name[0] = 0;
    const file_reference_info *info = file_reference_get_info(reference);
    if (!info) return name;
    vesk_assert(VALID_FLAGS(flags, NUMBER_OF_NAME_FLAGS));
    vesk_assert(flags & (FLAG(_name_directory_bit)|FLAG(_name_filename_bit)|FLAG(_name_extension_bit)));
    vesk_assert(flags!=(FLAG(_name_directory_bit)|FLAG(_name_extension_bit)));

    char full_path[MAXIMUM_FILENAME_LENGTH + 1];
    if (!file_reference_full_path(info, full_path)) return name;

    // Two separate empty strings, for the file name and the extension. file_path_split does not
    // touch extension when there is no dot, so it needs a value beforehand.
    char nothing[2] = "";
    char *directory = full_path;
    char *filename = nothing;
    char *extension = nothing + 1;
    if (TEST_FLAG(info->flags, has_filename_bit)) file_path_split(full_path, &directory, &filename, &extension);

    if (flags & _name_directory_flag) {
        // file_path_add_name puts a slash in front, which suits a path from the root of the file
        // system. A volume root is copied as it was set, since it may not begin with one.
        if (info->location == _file_reference_cd_relative) {
            strlcpy(name, directory, MAXIMUM_FILENAME_LENGTH + 1);
        } else {
            file_path_add_name(name, directory);
        }
    }
    if (flags & _name_filename_flag) {
        append_text(name, "/");
        append_text(name, filename);
    }
    if ((flags & _name_extension_flag) && *extension) {
        // The dot belongs between name and extension, so asking for the extension alone gives
        // "map", not ".map".
        if (flags & _name_filename_flag) append_text(name, ".");
        append_text(name, extension);
    }
    // Without a folder the slash added above is surplus: "/a.map" becomes "a.map". Moving
    // strlen(name) bytes, 6 here, takes the terminator along.
    if ((flags & _name_filename_flag) && !(flags & _name_directory_flag) && name[0] == '/') {
        memmove(name, name + 1, strlen(name));
    }
    return name;
}

/* ---------- locations */

void file_location_set_volume(int16_t location, const char *volume_name)
{
    vesk_assert(location>0 && location<NUMBER_OF_FILE_REFERENCE_LOCATIONS);
    if (!vesk_assert_true(volume_name) || location <= 0 || location >= NUMBER_OF_FILE_REFERENCE_LOCATIONS) return;
    // A root that is too long is refused, not cut, because a shortened one would name another
    // folder; the old root stays.
    if (!vesk_assert_true(strlen(volume_name)<=MAXIMUM_FILENAME_LENGTH)) return;
    strlcpy(file_location_volume_names[location], volume_name, sizeof(file_location_volume_names[location]));
}

void file_location_add_directory(int16_t location, const char *directory)
{
    if (!vesk_assert_true(location>0 && location<NUMBER_OF_FILE_REFERENCE_LOCATIONS)) return;
    vesk_assert(strlen(file_location_volume_names[location])>0);
    bool safe = file_name_stays_in_folder(directory);
    // The volume must be set first: added to an empty root, the folder would become a path from
    // the root of the file system.
    if (vassert_true(safe, "a folder name may not leave its folder") && file_location_volume_names[location][0]) {
        file_path_add_name(file_location_volume_names[location], directory);
    }
}

bool file_location_is_valid(int16_t location)
{
    switch (location) {
    case _file_reference_application_relative:
    case _file_reference_absolute: return true;
    case _file_reference_cd_relative:
        // Without a root the volume location must not fall back on the file system's root.
        return file_location_volume_names[location][0] != 0;
    default: return false;
    }
}

bool file_location_get_full_path(int16_t location, const char *path, char *full_path)
{
    full_path[0] = 0;
    if (!file_location_is_valid(location)) return false;

    switch (location) {
    case _file_reference_application_relative: {
        // The working folder is asked for on each call, so application-relative references follow
        // a change of it.
        char working_folder[4096];
        if (!getcwd(working_folder, sizeof(working_folder))) {
            vquit(.status = -1, .reason = log_text("getcwd() failed! %s", strerror(errno)));
        }
        // The separator replaces the stored path's own slash: "/opt/vesk" and "/maps/a.map" give
        // "/opt/vesk/maps/a.map".
        return join_path(full_path, working_folder, "/", path[0] == '/' ? path + 1 : path);
    }
    // Joined without a separator, as a path built by file_path_add_name brings its own leading
    // slash.
    case _file_reference_cd_relative: return join_path(full_path, file_location_volume_names[location], "", path);
    default: return join_path(full_path, path, "", "");
    }
}

/* ---------- paths */

bool file_path_add_name(char *path, const char *name)
{
    if (*name == '/') ++name;
    size_t pathlen = strlen(path);
    size_t namelen = strlen(name);
    // Leaves path unchanged when the result would not fit. Slash included, it must stay below
    // MAXIMUM_FILENAME_LENGTH, one character less than join_path allows.
    if (!vesk_assert_true(pathlen + 1 + namelen < MAXIMUM_FILENAME_LENGTH)) return false;
    path[pathlen] = '/';
    memcpy(path + pathlen + 1, name, namelen + 1);
    return true;
}

// Cuts at the last slash and returns the new length: "/maps/a.map" becomes "/maps", then "". A
// path without a slash stays as it is.
int32_t file_path_remove_name(char *path)
{
    char *slash = last_separator(path, '/');
    if (slash) *slash = 0;
    return int32_t(strlen(path));
}

// Splits in place: the results point into path, which must outlive them and no longer reads as a
// whole afterwards.
void file_path_split(char *path, char **directory, char **filename, char **extension)
{
    char *slash = last_separator(path, '/');
    if (vesk_assert_true(slash)) {
        *slash = 0;
        *directory = path;
        *filename = slash + 1;
    } else {
        *directory = path + strlen(path);
        *filename = path;
    }
    // Searched from the file name on, so a dot in a folder name does not count: "/v1.2/readme" has
    // no extension, and "a.tar.gz" splits into "a.tar" and "gz".
    char *dot = last_separator(*filename, '.');
    if (dot) {
        *dot = 0;
        *extension = dot + 1;
    }
}

/* ---------- files */

static int stream_of(const file_reference *file)
{
    // NONE stands both for a bad reference and for one that is not open, so callers need a single
    // test.
    const file_reference_info *info = file_reference_get_info(file);
    return info ? info->file : NONE;
}

bool file_exists(const file_reference *file)
{
    char full_path[MAXIMUM_FILENAME_LENGTH + 1];
    struct stat status;
    // stat finds folders as well as files, so true does not mean that the reference can be opened.
    if (!full_path_of(file, full_path) || stat(full_path, &status) != 0) return fail(_error_file_system_general);
    return succeed();
}

bool file_create(const file_reference *file)
{
    const file_reference_info *info = file_reference_get_info(file);
    char full_path[MAXIMUM_FILENAME_LENGTH + 1];
    // Also covers a null info, which is why info->flags can be read below.
    if (!file_reference_full_path(info, full_path)) return fail(_error_file_system_create);

    // A reference with a name makes a file, emptying one that is already there, and leaves it
    // closed. One without a name makes a single folder, which fails if it exists or its parent
    // does not.
    if (TEST_FLAG(info->flags, has_filename_bit)) {
        // Non-blocking, so that a pipe in the file's place cannot hang the program.
        int descriptor = open(full_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        if (descriptor < 0) return fail(_error_file_system_create);
        close(descriptor);
    } else if (mkdir(full_path, 0777) != 0) {
        return fail(_error_file_system_create);
    }
    return succeed();
}

bool file_delete(const file_reference *file)
{
    char full_path[MAXIMUM_FILENAME_LENGTH + 1];
    // remove also takes a folder, but only an empty one.
    if (!full_path_of(file, full_path) || remove(full_path) != 0) return fail(_error_file_system_general);
    return succeed();
}

bool file_rename(file_reference *file, const char *name)
{
    file_reference_info *info = file_reference_get_info(file);
    char old_path[MAXIMUM_FILENAME_LENGTH + 1];
    if (!file_reference_full_path(info, old_path) || !name) return fail(_error_file_system_general);
    bool safe = file_name_stays_in_folder(name);
    if (!vassert_true(safe, "a file name may not leave its folder")) return fail(_error_file_system_general);

    // The reference changes only with the file, so that it never names something else.
    char new_stored_path[MAXIMUM_FILENAME_LENGTH + 1];
    char new_path[MAXIMUM_FILENAME_LENGTH + 1];
    strlcpy(new_stored_path, info->path, sizeof(new_stored_path));
    if (TEST_FLAG(info->flags, has_filename_bit)) file_path_remove_name(new_stored_path);
    if (!file_path_add_name(new_stored_path, name)) return fail(_error_file_system_general);
    if (!file_location_get_full_path(info->location, new_stored_path, new_path))
        return fail(_error_file_system_general);
    // rename replaces a file that already has the new name. An open stream stays usable, as the
    // descriptor does not depend on the path.
    if (rename(old_path, new_path) != 0) return fail(_error_file_system_general);

    strlcpy(info->path, new_stored_path, sizeof(info->path));
    info->flags |= FLAG(has_filename_bit);
    return succeed();
}

// Undoes a partly finished file_open without touching file_error, so that the caller's own failure
// code is the one recorded.
static void close_descriptor(file_reference_info *info)
{
    if (info->locked) flock(info->file, LOCK_UN);
    close(info->file);
    info->file = NONE;
    info->locked = false;
}

// Opens an existing regular file; nothing is created here. The order matters: open without
// blocking, check the kind of file, take the lock, and only then empty the file.
bool file_open(file_reference *file, word flags)
{
    vesk_assert(VALID_FLAGS(flags, NUMBER_OF_PERMISSION_FLAGS));
    vesk_assert(flags & (_permission_read_flag|_permission_write_flag));
    vesk_assert(TEST_FLAG(flags, _permission_write_bit) || !TEST_FLAG(flags, _permission_append_bit));
    file_reference_info *info = file_reference_get_info(file);
    char full_path[MAXIMUM_FILENAME_LENGTH + 1];
    if (!file_reference_full_path(info, full_path)) return fail(_error_file_system_open);
    if (!(flags & (_permission_read_flag | _permission_write_flag))) return fail(_error_file_system_open);
    // A second open would overwrite the stored descriptor, and the first could no longer be
    // closed.
    if (!vassert_true(info->file == NONE, "the file is already open")) return fail(_error_file_system_open);

    bool reading = flags & _permission_read_flag;
    bool writing = flags & _permission_write_flag;
    int mode = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    // Never O_TRUNC: a file is emptied only once its lock is held, so a refused open loses nothing.
    int descriptor = open(full_path, mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return fail(_error_file_system_open);
    info->file = descriptor;

    struct stat status;
    // Checks the opened descriptor, not the path, so the answer is about the very file that will
    // be read or written.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close_descriptor(info);
        return fail(_error_file_system_open);
    }
    // Non-blocking mode only served to keep open from waiting on a pipe; ordinary reads and writes
    // follow.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    if (writing) {
        // A second writer is turned away at once instead of waiting, even within this process. The
        // lock is advisory and readers take none, so a file can be read while it is being written.
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            close_descriptor(info);
            return fail(_error_file_system_open);
        }
        info->locked = true;
        // Only write permission alone empties the file; combined with read or append, the old
        // contents stay.
        if (flags == _permission_write_flag && ftruncate(descriptor, 0) != 0) {
            close_descriptor(info);
            return fail(_error_file_system_open);
        }
    }
    // Moves to the end once. Later writes follow the stream position, so file_set_position can
    // still lead back into the old data.
    if ((flags & _permission_append_flag) && lseek(descriptor, 0, SEEK_END) < 0) {
        close_descriptor(info);
        return fail(_error_file_system_open);
    }
    return succeed();
}

bool file_close(file_reference *file)
{
    file_reference_info *info = file_reference_get_info(file);
    if (!info || info->file == NONE) return fail(_error_file_system_general);
    if (info->locked) flock(info->file, LOCK_UN);
    int result = close(info->file);
    // Reset even when close reports an error, since the descriptor must not be used again.
    info->file = NONE;
    info->locked = false;
    return result == 0 ? succeed() : fail(_error_file_system_general);
}

int32_t file_get_position(const file_reference *file)
{
    int descriptor = stream_of(file);
    off_t position = descriptor == NONE ? -1 : lseek(descriptor, 0, SEEK_CUR);
    // A position beyond 32 bits is reported as a failure, because the return type cannot hold it.
    if (position < 0 || position > INT32_MAX) {
        fail(_error_file_system_general);
        return -1;
    }
    succeed();
    return int32_t(position);
}

bool file_set_position(file_reference *file, int32_t position)
{
    int descriptor = stream_of(file);
    if (descriptor == NONE || position < 0 || lseek(descriptor, position, SEEK_SET) < 0) {
        return fail(_error_file_system_general);
    }
    return succeed();
}

int32_t file_get_eof(const file_reference *file)
{
    // Looks the file up by path, so the size can be asked for without an open stream.
    char full_path[MAXIMUM_FILENAME_LENGTH + 1];
    struct stat status;
    // Sizes past 32 bits are not given out cut short.
    if (!full_path_of(file, full_path) || stat(full_path, &status) != 0 || status.st_size > INT32_MAX) {
        fail(_error_file_system_general);
        return -1;
    }
    succeed();
    return int32_t(status.st_size);
}

bool file_set_eof(file_reference *file, int32_t position)
{
    int descriptor = stream_of(file);
    // Needs a stream opened for writing. A larger size extends the file with zero bytes, and the
    // stream position does not move.
    if (descriptor == NONE || position < 0 || ftruncate(descriptor, position) != 0) {
        return fail(_error_file_system_write);
    }
    return succeed();
}

int32_t file_read_with_length(file_reference *file, int32_t count, void *buffer)
{
    int descriptor = stream_of(file);
    int32_t done = 0;
    if (descriptor != NONE && buffer) {
        // read may deliver less than asked, so it is repeated until count is reached, the file
        // ends or an error occurs. A call interrupted by a signal is tried again.
        while (done < count) {
            ssize_t result = read(descriptor, static_cast<byte *>(buffer) + done, size_t(count - done));
            if (result < 0 && errno == EINTR) continue;
            if (result <= 0) break;
            done += int32_t(result);
        }
    }
    // Reaching the end early also counts as a read failure; the return value tells how much of the
    // buffer is filled.
    if (done < count) fail(_error_file_system_read);
    else succeed();
    return done;
}

bool file_read(file_reference *file, int32_t count, void *buffer)
{
    // A short read is a failure here, though the bytes that did arrive are already in the buffer.
    return file_read_with_length(file, count, buffer) == count && count >= 0;
}

bool file_write(file_reference *file, int32_t count, const void *buffer)
{
    int descriptor = stream_of(file);
    if (descriptor == NONE || count < 0 || (count > 0 && !buffer)) return fail(_error_file_system_write);
    int32_t done = 0;
    while (done < count) {
        ssize_t result = write(descriptor, static_cast<const byte *>(buffer) + done, size_t(count - done));
        if (result < 0 && errno == EINTR) continue;
        // A result of 0 is treated as a failure too, so the loop cannot spin without progress.
        // Bytes written before the failure stay in the file.
        if (result <= 0) return fail(_error_file_system_write);
        done += int32_t(result);
    }
    return succeed();
}

bool file_read_from_position(file_reference *file, int32_t position, int32_t count, void *buffer)
{
    int descriptor = stream_of(file);
    // Moves the stream itself, so the next plain read goes on after these bytes.
    if (descriptor == NONE || position < 0 || lseek(descriptor, position, SEEK_SET) < 0) {
        return fail(_error_file_system_read);
    }
    return file_read(file, count, buffer);
}

bool file_write_to_position(file_reference *file, int32_t position, int32_t count, const void *buffer)
{
    int descriptor = stream_of(file);
    if (descriptor == NONE || position < 0 || lseek(descriptor, position, SEEK_SET) < 0) {
        return fail(_error_file_system_write);
    }
    return file_write(file, count, buffer);
}

// Opens and closes the reference itself, so it must not be open already. The caller frees the
// returned block with free.
void *file_read_into_memory(file_reference *reference, int32_t *size)
{
    if (size) *size = 0;
    if (!file_open(reference, _permission_read_flag)) return nullptr;

    int32_t eof = file_get_eof(reference);
    // The four extra bytes also give an empty file a real block, so null means failure and not
    // emptiness.
    byte *block = eof < 0 ? nullptr : static_cast<byte *>(malloc(size_t(eof) + 4));
    bool read = false;
    if (block) {
        // The zero bytes after the data end any text that is read this way.
        memset(block + eof, 0, 4);
        read = file_read(reference, eof, block);
        if (size) *size = eof;
    } else {
        fail(_error_file_system_read);
    }
    // file_close records its own outcome, which would otherwise hide a failed read.
    int16_t read_error = file_error;
    file_close(reference);
    file_error = read_error;
    if (!read) {
        free(block);
        return nullptr;
    }
    return block;
}

bool file_copy(const file_reference *destination, const file_reference *source)
{
    // Works on its own copies, so the caller's references are neither opened nor changed.
    file_reference from, to;
    file_reference_create(&from, _file_reference_application_relative);
    file_reference_create(&to, _file_reference_application_relative);
    file_reference_copy(&from, source);
    file_reference_copy(&to, destination);

    if (!file_open(&from, _permission_read_flag)) return false;
    // file_open does not create files, so a missing destination is made first. An existing one is
    // emptied by the write-only open once its lock is held.
    if (!file_exists(&to)) file_create(&to);
    if (!file_open(&to, _permission_write_flag)) {
        file_close(&from);
        return fail(_error_file_system_open);
    }

    byte block[FILE_COPY_BLOCK_SIZE];
    bool copied = true;
    for (;;) {
        // A file of 10000 bytes goes through as 4096, 4096 and 1808, and the short block ends the
        // loop. At an exact multiple of 4096 a last read of 0 bytes ends it.
        int32_t count = file_read_with_length(&from, FILE_COPY_BLOCK_SIZE, block);
        if (count > 0 && !file_write(&to, count, block)) {
            copied = false;
            break;
        }
        if (count < FILE_COPY_BLOCK_SIZE) break;
    }
    file_close(&from);
    file_close(&to);
    return copied ? succeed() : fail(_error_file_system_write);
}

bool file_get_modification_date(const file_reference *file, tm *the_time)
{
    char full_path[MAXIMUM_FILENAME_LENGTH + 1];
    struct stat status;
    if (!full_path_of(file, full_path) || stat(full_path, &status) != 0) return fail(_error_file_system_general);
    time_t modified = status.st_mtime;
    if (the_time) localtime_r(&modified, the_time);
    return succeed();
}

int16_t file_get_last_error()
{
    int16_t error = file_error;
    // Reading clears the error, so a second call returns _error_none unless another operation
    // failed in between.
    file_error = _error_none;
    return error;
}

/* ---------- folder walks */

static void find_files_close_handles()
{
    // Taken by reference, so that setting it to null clears the array entry and the handle is not
    // closed twice.
    for (DIR *&handle : find_files_globals.dir_entries) {
        if (handle) closedir(handle);
        handle = nullptr;
    }
}

void find_files_start(word flags, const file_reference *directory)
{
    vesk_assert(VALID_FLAGS(flags, NUMBER_OF_FIND_FILES_FLAGS));
    // Drops a walk that was left unfinished, which would otherwise leak its folder handles.
    find_files_close_handles();
    find_files_globals.flags = flags;
    // depth becomes 0 only once the path is known, so a walk over a bad reference ends at the
    // first step.
    find_files_globals.depth = NONE;

    const file_reference_info *info = file_reference_get_info(directory);
    if (!info) return;
    vesk_assert(!TEST_FLAG(file_reference_get_info(directory)->flags, has_filename_bit));
    if (file_reference_full_path(info, find_files_globals.path)) find_files_globals.depth = 0;
}

static uint64_t file_status_hash(const struct stat *status, const char *name)
{
    file_status_block block;
    // strlcpy does not fill the rest of name, and leftover stack bytes would give the same file a
    // different digest each time.
    memset(&block, 0, sizeof(block));
    block.size = uint32_t(status->st_size);
    block.modification_time = uint32_t(status->st_mtime);
    strlcpy(block.name, name, sizeof(block.name));
    return crc64(&block, sizeof(block));
}

// Walks depth first and hands out one entry per call, resuming from the handles kept in
// find_files_globals. Entries come in the order readdir gives them, which is not sorted.
bool find_files_next_with_status_hash(file_reference *file, uint64_t *out_status_hash)
{
    find_files_state *walk = &find_files_globals;
    while (walk->depth >= 0) {
        DIR *&handle = walk->dir_entries[walk->depth];
        if (!handle) handle = opendir(walk->path);
        dirent *entry = handle ? readdir(handle) : nullptr;
        // The folder is finished: cutting its name off the path leads back to the parent, whose
        // handle still stands where it was. Below level 0 the loop ends.
        if (!entry) {
            if (handle) closedir(handle);
            handle = nullptr;
            file_path_remove_name(walk->path);
            walk->depth--;
            continue;
        }
        // Skips "." and "..", which would make the walk circle, and with them all other names that
        // begin with a dot.
        if (entry->d_name[0] == '.') continue;

        char entry_path[MAXIMUM_FILENAME_LENGTH + 1];
        if (!join_path(entry_path, walk->path, "/", entry->d_name)) continue;
        struct stat status;
        // stat follows symbolic links, so a link to nothing is passed over and a link to a folder
        // counts as a folder.
        if (stat(entry_path, &status) != 0) continue;

        // Without the recursive flag a folder is handed out like a file. With it, folders are
        // entered and not returned, and those beyond MAXIMUM_SEARCH_DEPTH levels are skipped.
        if (S_ISDIR(status.st_mode) && (walk->flags & _find_files_recursive_flag)) {
            // The start folder is the first of the levels that are entered.
            if (walk->depth + 1 < MAXIMUM_SEARCH_DEPTH) {
                strlcpy(walk->path, entry_path, sizeof(walk->path));
                walk->depth++;
            }
            continue;
        }

        // The entry's path is already complete, so the reference is absolute and does not depend
        // on the location the walk began in.
        file_reference_create(file, _file_reference_absolute);
        file_reference_info *info = reinterpret_cast<file_reference_info *>(file);
        strlcpy(info->path, entry_path, sizeof(info->path));
        info->flags |= FLAG(has_filename_bit);
        if (out_status_hash) *out_status_hash = file_status_hash(&status, entry->d_name);
        return true;
    }
    return false;
}

} // namespace vesk
