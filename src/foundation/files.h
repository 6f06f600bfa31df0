// files.h: file references and the one file access layer every file of the program goes through.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr int FILE_REFERENCE_SIZE = 1040;
inline constexpr int MAXIMUM_FILENAME_LENGTH = 1023;
inline constexpr tag FILE_REFERENCE_SIGNATURE = make_tag("filo");
inline constexpr int MAXIMUM_SEARCH_DEPTH = 8;

// Callers declare references and pass them by address; what is inside belongs to this layer.
struct alignas(8) file_reference {
    byte opaque[FILE_REFERENCE_SIZE];
};

enum : int16_t {
    _file_reference_application_relative, // below the working folder
    _file_reference_cd_relative,          // below the volume root, once one is set
    _file_reference_absolute,
    NUMBER_OF_FILE_REFERENCE_LOCATIONS
};

enum {
    _name_directory_bit,
    _name_filename_bit,
    _name_extension_bit,
    NUMBER_OF_NAME_FLAGS,

    _name_directory_flag = 1 << _name_directory_bit,
    _name_filename_flag = 1 << _name_filename_bit,
    _name_extension_flag = 1 << _name_extension_bit,
    _name_full_flag = _name_directory_flag | _name_filename_flag | _name_extension_flag,
};

enum {
    _permission_read_bit,
    _permission_write_bit,
    _permission_append_bit,
    NUMBER_OF_PERMISSION_FLAGS,

    _permission_read_flag = 1 << _permission_read_bit,
    _permission_write_flag = 1 << _permission_write_bit,
    _permission_append_flag = 1 << _permission_append_bit,
};

enum {
    _find_files_recursive_bit,
    NUMBER_OF_FIND_FILES_FLAGS,

    _find_files_recursive_flag = 1 << _find_files_recursive_bit,
};

// References.
void file_reference_create(file_reference *reference, int16_t location);
void file_reference_copy(file_reference *destination, const file_reference *source);
// A directory or name that is empty, ".", "..", or holds a "/" after its first character is refused,
// and the reference then names nothing: no name from a tag, a film or a peer can leave its folder.
void file_reference_add_directory(file_reference *reference, const char *directory);
void file_reference_set_name(file_reference *reference, const char *name);
int16_t file_reference_get_location(const file_reference *reference);
// name holds MAXIMUM_FILENAME_LENGTH + 1 characters; it is also the result.
char *file_reference_get_name(const file_reference *reference, word flags, char *name);

void file_location_set_volume(int16_t location, const char *volume_name);
void file_location_add_directory(int16_t location, const char *directory);
// The volume location is valid only once its root is set.
bool file_location_is_valid(int16_t location);
// full_path holds MAXIMUM_FILENAME_LENGTH + 1 characters; false when the location names nothing
// or the path would not fit.
bool file_location_get_full_path(int16_t location, const char *path, char *full_path);

// Paths (path buffers hold MAXIMUM_FILENAME_LENGTH + 1 characters).
bool file_path_add_name(char *path, const char *name);
int32_t file_path_remove_name(char *path);
// Cuts path in place; without a dot in the file name *extension is left as it was.
void file_path_split(char *path, char **directory, char **filename, char **extension);

// Files: each leaves its code in the file error (0 on success) and raises no error of its own.
bool file_exists(const file_reference *file);
bool file_create(const file_reference *file);
bool file_delete(const file_reference *file);
bool file_rename(file_reference *file, const char *name);
bool file_open(file_reference *file, word flags);
bool file_close(file_reference *file);
int32_t file_get_position(const file_reference *file);
bool file_set_position(file_reference *file, int32_t position);
int32_t file_get_eof(const file_reference *file);
bool file_set_eof(file_reference *file, int32_t position);
int32_t file_read_with_length(file_reference *file, int32_t count, void *buffer);
bool file_read(file_reference *file, int32_t count, void *buffer);
bool file_write(file_reference *file, int32_t count, const void *buffer);
bool file_read_from_position(file_reference *file, int32_t position, int32_t count, void *buffer);
bool file_write_to_position(file_reference *file, int32_t position, int32_t count, const void *buffer);
// The block holds the file and 4 zero bytes after it; the caller frees it.
void *file_read_into_memory(file_reference *reference, int32_t *size);
bool file_copy(const file_reference *destination, const file_reference *source);
bool file_get_modification_date(const file_reference *file, tm *the_time);
int16_t file_get_last_error();

// Folder walks; one at a time.
void find_files_start(word flags, const file_reference *directory);
bool find_files_next_with_status_hash(file_reference *file, uint64_t *out_status_hash);

} // namespace vesk
