// files_test.cpp: file references, names and paths, opening with write locks, reading and writing, folder walks.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using test::read_file;
using test::temporary_working_folder;
using test::write_file;

// A reference to folder/name below the working folder (folders separated by "/" here only).
file_reference local_file(const std::string &folders, const char *name)
{
    // Cuts the folders at each "/" and adds them one by one, as a directory is added by a single
    // name. For "local/game" the loop adds "local" (0 to 5), then "game" (6 to 10), and stops with
    // start at 11. Empty folders leave the reference at the working folder.
    file_reference reference;
    file_reference_create(&reference, _file_reference_application_relative);
    size_t start = 0;
    while (start < folders.size()) {
        size_t end = folders.find('/', start);
        if (end == std::string::npos) end = folders.size();
        file_reference_add_directory(&reference, folders.substr(start, end - start).c_str());
        start = end + 1;
    }
    // A null name leaves the reference at the folder itself. An empty name is different: it is
    // passed on, and the tests use it as a name that must be refused.
    if (name) file_reference_set_name(&reference, name);
    return reference;
}

std::string name_of(const file_reference &reference, word flags)
{
    char name[MAXIMUM_FILENAME_LENGTH + 1];
    // The result becomes a std::string before the local buffer goes away.
    return file_reference_get_name(&reference, flags, name);
}

void set_modification_time(const std::string &path, time_t seconds)
{
    // utimensat takes the access time first and the modification time second; both are set to the
    // same second.
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct walked_file {
    std::string path;
    uint64_t hash;
};

// Runs one walk to its end and returns what it found, sorted by path. The walk's state is not in
// the arguments of the next call, so a walk has to be finished before another is started.
std::vector<walked_file> walk(const file_reference &folder, word flags)
{
    std::vector<walked_file> found;
    find_files_start(flags, &folder);
    file_reference file;
    uint64_t hash = 0;
    while (find_files_next_with_status_hash(&file, &hash)) {
        EXPECT_EQ(file_reference_get_location(&file), _file_reference_absolute);
        found.push_back({name_of(file, _name_full_flag), hash});
    }
    EXPECT_FALSE(find_files_next_with_status_hash(&file, &hash)) << "a finished walk stays finished";
    // The system lists folder entries in no fixed order, so they are sorted to make the results
    // comparable.
    std::sort(found.begin(), found.end(), [](const walked_file &a, const walked_file &b) { return a.path < b.path; });
    return found;
}

std::vector<std::string> paths_of(const std::vector<walked_file> &files)
{
    std::vector<std::string> paths;
    for (const walked_file &file : files) paths.push_back(file.path);
    return paths;
}

TEST(file_paths, split_cuts_at_the_last_slash_and_the_last_dot_of_the_name)
{
    // One path and the three parts expected from it. "(unset)" stands for an extension pointer
    // that was left alone because the name has no dot. This differs from "/name.", where there is
    // a dot with nothing after it and the extension is an empty string.
    struct row {
        const char *path;
        const char *directory, *filename, *extension;
    };
    const row rows[] = {
        {"/a/b.c.d", "/a", "b.c", "d"},
        {"/a/b", "/a", "b", "(unset)"},
        {"/x.y/b", "/x.y", "b", "(unset)"},
        {"/name.", "", "name", ""},
    };
    for (const row &r : rows) {
        char path[MAXIMUM_FILENAME_LENGTH + 1];
        // The split gets a writable copy of its own for each row, since a string literal must not
        // be changed.
        strlcpy(path, r.path, sizeof(path));
        char unset[] = "(unset)";
        char *directory = nullptr, *filename = nullptr, *extension = unset;
        file_path_split(path, &directory, &filename, &extension);
        EXPECT_STREQ(directory, r.directory) << r.path;
        EXPECT_STREQ(filename, r.filename) << r.path;
        EXPECT_STREQ(extension, r.extension) << r.path;
    }
}

TEST(file_paths, add_name_keeps_one_separator_and_refuses_paths_past_the_limit)
{
    char path[MAXIMUM_FILENAME_LENGTH + 1] = "";
    EXPECT_TRUE(file_path_add_name(path, "local"));
    // The name brings its own slash and the path still gets just one. Removing the name then
    // returns 6, the length of "/local".
    EXPECT_TRUE(file_path_add_name(path, "/game"));
    EXPECT_STREQ(path, "/local/game");
    EXPECT_EQ(file_path_remove_name(path), 6);
    EXPECT_STREQ(path, "/local");

    std::string long_name(MAXIMUM_FILENAME_LENGTH - 7, 'x'); // "/local" + "/" + this reaches 1023
    // "/local/" takes 7 characters, so this name would make the path exactly
    // MAXIMUM_FILENAME_LENGTH long. That is one too many, and the refused call must leave the path
    // as it was.
    EXPECT_FALSE(file_path_add_name(path, long_name.c_str()));
    EXPECT_STREQ(path, "/local");
    long_name.pop_back(); // now exactly 1022
    EXPECT_TRUE(file_path_add_name(path, long_name.c_str()));
    EXPECT_EQ(strlen(path), size_t(MAXIMUM_FILENAME_LENGTH - 1));
}

TEST(file_references, give_the_parts_of_their_name_that_are_asked_for)
{
    file_reference reference;
    file_reference_create(&reference, _file_reference_absolute);
    file_reference_add_directory(&reference, "a");
    file_reference_add_directory(&reference, "b");
    file_reference_set_name(&reference, "first.txt");
    file_reference_set_name(&reference, "name.ext"); // replaces the earlier name

    file_reference bare;
    file_reference_create(&bare, _file_reference_absolute);
    file_reference_add_directory(&bare, "a");
    file_reference_set_name(&bare, "plain");

    struct row {
        const file_reference *reference;
        word flags;
        const char *name;
    };
    // The flags can be combined, and separators appear only between parts that are both present:
    // the extension alone has no dot, and a full name without an extension ends without one.
    const row rows[] = {
        {&reference, _name_full_flag, "/a/b/name.ext"},
        {&reference, _name_directory_flag, "/a/b"},
        {&reference, _name_directory_flag | _name_filename_flag, "/a/b/name"},
        {&reference, _name_filename_flag, "name"},
        {&reference, _name_filename_flag | _name_extension_flag, "name.ext"},
        {&reference, _name_extension_flag, "ext"},
        {&bare, _name_extension_flag, ""},
        {&bare, _name_full_flag, "/a/plain"},
    };
    for (const row &r : rows) EXPECT_EQ(name_of(*r.reference, r.flags), r.name) << "flags " << r.flags;

    file_reference copy;
    // The copy starts with another location, so the check below shows that copying replaces the
    // location as well as the name.
    file_reference_create(&copy, _file_reference_application_relative);
    file_reference_copy(&copy, &reference);
    EXPECT_EQ(file_reference_get_location(&copy), _file_reference_absolute);
    EXPECT_EQ(name_of(copy, _name_full_flag), "/a/b/name.ext");
}

TEST(file_access, a_copy_of_an_open_reference_names_the_file_but_not_its_stream)
{
    temporary_working_folder folder;
    file_reference original = local_file("", "shared");
    ASSERT_TRUE(file_create(&original));
    ASSERT_TRUE(file_open(&original, _permission_read_flag));

    file_reference copy;
    memset(&copy, 0, sizeof(copy)); // a fresh reference holds anything, here what looks like descriptor 0
    file_reference_copy(&copy, &original);
    // The copy has to open a stream of its own. If it shared the original's descriptor, the two
    // closes below would close the same descriptor twice.
    EXPECT_TRUE(file_open(&copy, _permission_read_flag));
    EXPECT_TRUE(file_close(&copy));
    EXPECT_TRUE(file_close(&original));
}

TEST(file_references, application_relative_names_lie_below_the_working_folder)
{
    temporary_working_folder folder;
    char working[4096];
    ASSERT_TRUE(getcwd(working, sizeof(working)));
    // The folders don't exist on disk. Building the full name needs only the working folder, not
    // the file.
    file_reference reference = local_file("local/game", "name");
    EXPECT_EQ(name_of(reference, _name_full_flag), std::string(working) + "/local/game/name");
}

TEST(file_references, names_that_would_leave_their_folder_name_nothing)
{
    temporary_working_folder folder;
    mkdir("local", 0777);
    // These cover the parent folder, the folder itself, no name at all, climbing out directly or
    // by way of a subfolder, and a name with a slash inside. "sub/escape" would stay below
    // "local", but is refused because one call takes one name.
    const char *bad_names[] = {"..", ".", "", "../escape", "a/../../escape", "sub/escape"};
    for (const char *bad : bad_names) {
        file_reference as_name = local_file("local", bad);
        EXPECT_FALSE(file_create(&as_name)) << '"' << bad << '"';
        EXPECT_FALSE(file_exists(&as_name)) << '"' << bad << '"';
        // A refused name makes the whole reference empty, and not a reference to the folder it was
        // added to.
        EXPECT_EQ(name_of(as_name, _name_full_flag), "") << '"' << bad << '"';

        file_reference as_folder = local_file("local", nullptr);
        file_reference_add_directory(&as_folder, bad);
        // A good name after a bad folder must not mend the reference. Otherwise "escape" would be
        // created in "local" or beside it, which the checks after the loop look for.
        file_reference_set_name(&as_folder, "escape");
        EXPECT_FALSE(file_create(&as_folder)) << '"' << bad << '"';
    }
    EXPECT_FALSE(test::file_exists("escape"));
    EXPECT_FALSE(test::file_exists("local/escape"));

    // A single leading slash is only a separator.
    file_reference leading = local_file("local", "/kept");
    EXPECT_TRUE(file_create(&leading));
    EXPECT_TRUE(test::file_exists("local/kept"));

    file_reference target = local_file("local", "kept");
    // Renaming follows the same rule for names, and a refused rename leaves the file under its old
    // name.
    EXPECT_FALSE(file_rename(&target, "../escape"));
    EXPECT_EQ(file_get_last_error(), _error_file_system_general);
    EXPECT_FALSE(test::file_exists("escape"));
    EXPECT_TRUE(test::file_exists("local/kept"));
}

TEST(file_references, the_volume_location_names_nothing_until_its_root_is_set)
{
    temporary_working_folder folder;
    mkdir("tags", 0777);
    write_file("tags/found", "x");

    // "/tmp" exists at the file system's root; without a root the volume must not reach it.
    file_reference outside;
    file_reference_create(&outside, _file_reference_cd_relative);
    file_reference_add_directory(&outside, "tmp");
    EXPECT_FALSE(file_location_is_valid(_file_reference_cd_relative));
    EXPECT_FALSE(file_exists(&outside));
    // A walk from a reference that names nothing finds nothing, and must not fall back to the root
    // or the working folder.
    EXPECT_TRUE(walk(outside, 0).empty());

    // The volume root is shared state and not part of a reference, so it stays set for later code
    // until it is cleared at the end of this test.
    file_location_set_volume(_file_reference_cd_relative, folder.path().c_str());
    EXPECT_TRUE(file_location_is_valid(_file_reference_cd_relative));
    file_reference tags;
    file_reference_create(&tags, _file_reference_cd_relative);
    file_reference_add_directory(&tags, "tags");
    EXPECT_EQ(paths_of(walk(tags, 0)), std::vector<std::string>{folder.path() + "/tags/found"});
    EXPECT_EQ(name_of(tags, _name_directory_flag), folder.path() + "/tags");

    file_location_set_volume(_file_reference_cd_relative, "");
    // The reference was made while the root was set, yet it names nothing now. The root is
    // therefore looked up at each use and not stored when the reference is created.
    EXPECT_FALSE(file_exists(&tags));
}

// Opening never creates a file, not even for writing or appending; file_create is the step that
// does.
TEST(file_access, a_missing_file_opens_in_no_mode_until_it_is_created)
{
    temporary_working_folder folder;
    const word modes[] = {
        _permission_read_flag,
        _permission_write_flag,
        _permission_read_flag | _permission_write_flag,
        _permission_write_flag | _permission_append_flag,
        _permission_read_flag | _permission_write_flag | _permission_append_flag,
    };
    for (word mode : modes) {
        file_reference file = local_file("", "missing");
        EXPECT_FALSE(file_open(&file, mode)) << "mode " << mode;
        EXPECT_EQ(file_get_last_error(), _error_file_system_open) << "mode " << mode;
        // Closing returns false when no stream is open, which the tests use to see that a failed
        // call left nothing behind.
        EXPECT_FALSE(file_close(&file)) << "no stream is left open";
    }
    EXPECT_FALSE(test::file_exists("missing"));

    file_reference file = local_file("", "missing");
    ASSERT_TRUE(file_create(&file));
    for (word mode : modes) {
        EXPECT_TRUE(file_open(&file, mode)) << "mode " << mode;
        EXPECT_TRUE(file_close(&file));
    }

    file_reference a_folder = local_file("sub", nullptr);
    // Without a name, file_create makes a folder, and file_delete below removes it through the
    // same kind of reference.
    ASSERT_TRUE(file_create(&a_folder));
    file_reference folder_as_file = local_file("", "sub");
    // Linux lets a folder be opened for reading, so this refusal doesn't come from the system's
    // open by itself.
    EXPECT_FALSE(file_open(&folder_as_file, _permission_read_flag));
    EXPECT_TRUE(file_delete(&a_folder));
    EXPECT_FALSE(file_exists(&a_folder));
}

TEST(file_access, write_modes_keep_empty_or_append_as_asked)
{
    temporary_working_folder folder;
    struct row {
        word mode;
        const char *after; // the file "old" after writing "new"
    };
    // Writing without the append flag empties the file on opening, even when the read flag is also
    // given. With the append flag, "new" goes after "old".
    const row rows[] = {
        {_permission_write_flag, "new"},
        {_permission_read_flag | _permission_write_flag, "new"},
        {_permission_write_flag | _permission_append_flag, "oldnew"},
        {_permission_read_flag | _permission_write_flag | _permission_append_flag, "oldnew"},
    };
    for (const row &r : rows) {
        write_file("file", "old");
        file_reference file = local_file("", "file");
        ASSERT_TRUE(file_open(&file, r.mode));
        EXPECT_TRUE(file_write(&file, 3, "new"));
        EXPECT_TRUE(file_close(&file));
        EXPECT_EQ(read_file("file"), r.after) << "mode " << r.mode;
    }
}

TEST(file_access, a_second_write_open_is_refused_and_the_first_holder_keeps_its_contents)
{
    temporary_working_folder folder;
    write_file("vesk2", "");
    file_reference holder = local_file("", "vesk2");
    ASSERT_TRUE(file_open(&holder, _permission_read_flag | _permission_write_flag));
    ASSERT_TRUE(file_write(&holder, 4, "kept"));

    const word write_modes[] = {
        _permission_write_flag, // would empty the file if it truncated before locking
        _permission_read_flag | _permission_write_flag,
        _permission_write_flag | _permission_append_flag,
    };
    // The second open comes from the same process. Classic fcntl record locks would not conflict
    // here, and closing the refused stream would even drop the holder's lock, so the lock has to
    // belong to the open file and not to the process.
    for (word mode : write_modes) {
        file_reference second = local_file("", "vesk2");
        EXPECT_FALSE(file_open(&second, mode)) << "mode " << mode;
        EXPECT_EQ(file_get_last_error(), _error_file_system_open);
        EXPECT_FALSE(file_close(&second)) << "the refused stream is closed again";
    }

    // Another process is refused the same way.
    test::child_result other = test::run_in_child(
        [] {
            file_reference second = local_file("", "vesk2");
            bool opened = file_open(&second, _permission_write_flag);
            // The child reports through its exit status, 0 for a proper refusal, and leaves by
            // _exit so that the test program's own exit routines don't run in it.
            _exit(!opened && file_get_last_error() == _error_file_system_open ? 0 : 1);
        },
        20);
    // An open that waited for the lock would reach the time limit given above and show as
    // timed_out. Refusing must happen at once.
    EXPECT_TRUE(other.exited && !other.timed_out);
    EXPECT_EQ(other.exit_status, 0) << "the other process got the lock";
    // The holder is still open, so its write must already have reached the file without a close.
    EXPECT_EQ(read_file("vesk2"), "kept");

    // Readers take no lock.
    file_reference reader = local_file("", "vesk2");
    // One byte more than is read, and zeroed, so that the four characters form a string.
    char text[5] = {};
    EXPECT_TRUE(file_open(&reader, _permission_read_flag));
    EXPECT_TRUE(file_read(&reader, 4, text));
    EXPECT_STREQ(text, "kept");
    EXPECT_TRUE(file_close(&reader));

    EXPECT_TRUE(file_close(&holder));
    file_reference next = local_file("", "vesk2");
    // Closing the holder frees the lock. This open then gets it and, having no append flag,
    // empties the file.
    EXPECT_TRUE(file_open(&next, _permission_write_flag));
    EXPECT_TRUE(file_close(&next));
    EXPECT_EQ(read_file("vesk2"), "");
}

TEST(file_access, positional_reads_and_writes_and_the_file_size)
{
    temporary_working_folder folder;
    file_reference file = local_file("", "data");
    ASSERT_TRUE(file_create(&file));
    ASSERT_TRUE(file_open(&file, _permission_read_flag | _permission_write_flag));
    // Writes the second half first. The size grows to 8 at once, and the later write at 0 fills
    // the start without shortening the file.
    EXPECT_TRUE(file_write_to_position(&file, 4, 4, "5678"));
    EXPECT_TRUE(file_write_to_position(&file, 0, 4, "1234"));
    EXPECT_EQ(file_get_eof(&file), 8);
    // The position follows the last write, which covered bytes 0 to 3, and not the end of the
    // file.
    EXPECT_EQ(file_get_position(&file), 4);

    char buffer[16] = {};
    EXPECT_TRUE(file_read_from_position(&file, 2, 4, buffer));
    EXPECT_STREQ(buffer, "3456");
    // The read before ended at position 6 of 8. A short read returns the number of bytes it got
    // but still sets the read error, so a caller has to look at the count to use them.
    EXPECT_EQ(file_read_with_length(&file, 8, buffer), 2) << "only two bytes were left";
    EXPECT_EQ(file_get_last_error(), _error_file_system_read);
    // This form returns true only for a full read: it asks for 4 bytes at position 6, where 2 are
    // left.
    EXPECT_FALSE(file_read_from_position(&file, 6, 4, buffer));
    EXPECT_EQ(file_get_last_error(), _error_file_system_read);

    EXPECT_TRUE(file_set_eof(&file, 3));
    EXPECT_EQ(file_get_eof(&file), 3);
    EXPECT_TRUE(file_close(&file));
    EXPECT_EQ(read_file("data"), "123");

    file_reference missing = local_file("", "missing");
    // The size comes from an open stream or an existing file, and -1 tells a failure from an empty
    // file, whose size is 0.
    EXPECT_EQ(file_get_eof(&missing), -1);
    EXPECT_EQ(file_get_last_error(), _error_file_system_general);
    EXPECT_FALSE(file_write(&missing, 1, "x")) << "no stream is open";
    EXPECT_EQ(file_get_last_error(), _error_file_system_write);
}

TEST(file_access, read_into_memory_ends_the_data_with_four_zero_bytes)
{
    temporary_working_folder folder;
    struct row {
        std::string contents;
    };
    // An empty file must still give a block, as null means failure. The block is four bytes longer
    // than the contents, and size counts the contents only.
    const row rows[] = {{""}, {"text"}, {std::string(10000, 'z')}};
    for (const row &r : rows) {
        write_file("file", r.contents);
        file_reference file = local_file("", "file");
        int32_t size = -1;
        byte *block = static_cast<byte *>(file_read_into_memory(&file, &size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, int32_t(r.contents.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(block), r.contents.size()), r.contents);
        for (int index = 0; index < 4; ++index) EXPECT_EQ(block[r.contents.size() + index], 0);
        // The block belongs to the caller, who releases it with free.
        free(block);
        EXPECT_FALSE(file_close(&file)) << "the file was closed again";
    }

    file_reference missing = local_file("", "missing");
    int32_t size = -1;
    EXPECT_EQ(file_read_into_memory(&missing, &size), nullptr);
    // The size is set to 0 on failure too, so it doesn't keep the -1 it came in with.
    EXPECT_EQ(size, 0);
}

TEST(file_access, rename_copy_delete_and_the_modification_date)
{
    temporary_working_folder folder;
    write_file("old name", "contents");
    file_reference file = local_file("", "old name");
    EXPECT_TRUE(file_rename(&file, "new name"));
    // Renaming changes the reference as well as the file, so it can go on being used under the new
    // name.
    EXPECT_EQ(name_of(file, _name_filename_flag), "new name");
    EXPECT_EQ(read_file("new name"), "contents");
    EXPECT_FALSE(test::file_exists("old name"));

    // Makes 8292 bytes, which is not a multiple of 4096, so a copy that works in blocks of that
    // size has to handle a last block of 100 bytes.
    std::string big(4096 * 2 + 100, 'q');
    write_file("big", big);
    write_file("copy", "a longer text than nothing");
    file_reference source = local_file("", "big");
    file_reference destination = local_file("", "copy");
    file_reference fresh = local_file("", "fresh copy");
    // One destination exists and loses its old contents, the other is created by the copy. Both
    // must end up equal to the source.
    EXPECT_TRUE(file_copy(&destination, &source));
    EXPECT_TRUE(file_copy(&fresh, &source));
    EXPECT_EQ(read_file("copy"), big);
    EXPECT_EQ(read_file("fresh copy"), big);
    file_reference missing = local_file("", "missing");
    EXPECT_FALSE(file_copy(&destination, &missing));

    set_modification_time("big", 1000000000);
    tm date{};
    EXPECT_TRUE(file_get_modification_date(&source, &date));
    // mktime reads the fields as local time, so the round trip gives the same second only if the
    // date was filled in as local time too.
    time_t back = mktime(&date);
    EXPECT_EQ(back, 1000000000);
    EXPECT_FALSE(file_get_modification_date(&missing, &date));

    EXPECT_TRUE(file_delete(&source));
    EXPECT_FALSE(file_exists(&source));
    // Deleting a file that is already gone is a failure and not a success without effect.
    EXPECT_FALSE(file_delete(&source));
    EXPECT_EQ(file_get_last_error(), _error_file_system_general);
}

TEST(folder_walks, return_folders_only_when_not_recursive_and_skip_hidden_entries)
{
    temporary_working_folder folder;
    mkdir("top", 0777);
    mkdir("top/sub", 0777);
    mkdir("top/.hidden folder", 0777);
    write_file("top/file", "1");
    write_file("top/.hidden", "1");
    write_file("top/sub/inner", "2");
    write_file("top/.hidden folder/inner", "2");
    std::string top = folder.path() + "/top";

    file_reference start = local_file("top", nullptr);
    // Without the recursive flag the walk lists the entries of one folder, subfolders included.
    // With it, "sub" is entered and its file returned in its place, so the folder itself is
    // missing from the result. The hidden folder is neither listed nor entered.
    EXPECT_EQ(paths_of(walk(start, 0)), (std::vector<std::string>{top + "/file", top + "/sub"}));
    EXPECT_EQ(paths_of(walk(start, _find_files_recursive_flag)),
        (std::vector<std::string>{top + "/file", top + "/sub/inner"}));

    file_reference missing = local_file("no such folder", nullptr);
    // A folder that doesn't exist gives an empty walk, so a caller can't tell it from an empty
    // folder by the result.
    EXPECT_TRUE(walk(missing, _find_files_recursive_flag).empty());
}

TEST(folder_walks, enter_no_folder_deeper_than_the_search_depth)
{
    temporary_working_folder folder;
    std::string path = "walk";
    std::vector<std::string> expected;
    // Builds a chain of folders two levels deeper than the limit, with a file "f" in each. The
    // start folder "walk" counts as level 1, so files are expected from levels 1 to
    // MAXIMUM_SEARCH_DEPTH and the last two are left out.
    for (int level = 1; level <= MAXIMUM_SEARCH_DEPTH + 2; ++level) {
        mkdir(path.c_str(), 0777);
        write_file(path + "/f", "x");
        if (level <= MAXIMUM_SEARCH_DEPTH) expected.push_back(folder.path() + "/" + path + "/f");
        path += "/d";
    }
    // The paths were added from the top down, but "walk/d/f" sorts before "walk/f", so they need
    // the same sorting that walk does.
    std::sort(expected.begin(), expected.end());
    file_reference start = local_file("walk", nullptr);
    EXPECT_EQ(paths_of(walk(start, _find_files_recursive_flag)), expected);
}

TEST(folder_walks, the_status_digest_changes_with_size_time_and_name)
{
    temporary_working_folder folder;
    mkdir("tags", 0777);
    file_reference tags = local_file("tags", nullptr);
    // Walks the folder afresh each time and expects exactly one file in it. The 0 for an empty
    // result keeps a failed walk from reading past the end of the list.
    auto digest = [&]() {
        std::vector<walked_file> files = walk(tags, 0);
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? 0 : files[0].hash;
    };

    write_file("tags/file", "1234");
    // The time is set by hand so that the digest doesn't depend on when the test runs. Each step
    // below then changes one property and compares with the step before.
    set_modification_time("tags/file", 1500000000);
    uint64_t first = digest();
    EXPECT_EQ(digest(), first) << "an unchanged file keeps its digest";

    set_modification_time("tags/file", 1500000001);
    uint64_t touched = digest();
    EXPECT_NE(touched, first);

    write_file("tags/file", "12345");
    // Writing moved the modification time, so it is put back to the value of the step before. Only
    // the size, 5 bytes in place of 4, is left to change the digest.
    set_modification_time("tags/file", 1500000001);
    uint64_t grown = digest();
    EXPECT_NE(grown, touched);

    // A rename keeps the size and the modification time, so only the name can make the digest
    // differ here.
    ASSERT_EQ(rename("tags/file", "tags/other"), 0);
    EXPECT_NE(digest(), grown);
}

} // namespace
} // namespace vesk
