// main_test.cpp: the vesk2 program end to end: the version line, the start-up checks and the exit routines.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"
#include "content/demo_content.h"
#include "content/demo_interface.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmaps.h"
#include "graphics/shape_file.h"
#include "support/big_endian.h"
#include "support/bmp_reader.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

// A game folder of its own holding a copy of the program, which makes its own folder its working folder.
class program_folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(VESK2_BINARY, folder.path() + "/vesk2");
        ASSERT_EQ(mkdir("tags", 0755), 0);
        // Each map start, the menu's too, loads the interface.
        ASSERT_TRUE(write_foundation_files({map_start_interface_tags()}));
    }

    test::child_result run(const std::vector<std::string> &arguments = {})
    {
        std::vector<std::string> command = {folder.path() + "/vesk2"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // Run from elsewhere: the program must find its own folder.
        return test::run_program(command, "/", {"SDL_VIDEODRIVER=dummy"}, 30);
    }

    std::string log() { return test::read_file(folder.path() + "/vesk_log.txt"); }

    test::temporary_working_folder folder;
};

TEST_F(program_folder, version_prints_the_version_line_and_sets_nothing_up)
{
    test::child_result result = run({"--version"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "Vesk II v1.8.0-DEV - Build 428\n");
    EXPECT_FALSE(test::file_exists(folder.path() + "/vesk_log.txt"));
}

TEST_F(program_folder, only_an_exact_first_version_argument_takes_the_version_path)
{
    ASSERT_EQ(mkdir("local", 0755), 0);
    for (const std::vector<std::string> &arguments :
        {std::vector<std::string>{"--versions"}, std::vector<std::string>{"-x", "--version"}}) {
        test::child_result result = run(arguments);
        ASSERT_TRUE(result.exited);
        EXPECT_NE(result.output, "Vesk II v1.8.0-DEV - Build 428\n");
        EXPECT_NE(log().find("running under Linux"), std::string::npos) << arguments[0];
    }
}

TEST_F(program_folder, missing_required_patches_end_the_program_with_their_message)
{
    ASSERT_EQ(mkdir("local", 0755), 0);
    test::child_result result = run();
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 255);
    std::string text = log();
    EXPECT_NE(text.find("Vesk II Build 428 running under Linux ---"), std::string::npos);
    EXPECT_NE(text.find("Could not find all the required patch files. Please re-install the 1.8.0-DEV update.\n"),
        std::string::npos);
    EXPECT_NE(text.find("Could not find all of the required patch files; quitting.\n"), std::string::npos);
    // The exit routines gave the single-instance lock up.
    int lock = open("local/vesk2", O_RDWR);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    close(lock);
}

// At a terminal with no display the log alone would say why the program ended: the reason reaches standard error.
TEST_F(program_folder, with_no_display_the_reason_for_quitting_goes_to_standard_error)
{
    ASSERT_EQ(mkdir("local", 0755), 0);
    // A setting without "=" takes the variable out of the environment. The video start that fails leaves SDL's
    // allocations behind, which the leak check of a sanitizer build would count against the exit status.
    test::child_result result = test::run_program({folder.path() + "/vesk2"}, "/",
        {"DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"}, 30);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_NE(result.output.find("No valid screen devices were found!\n"), std::string::npos) << result.output;
    EXPECT_NE(log().find("No valid screen devices were found!"), std::string::npos);
}

TEST_F(program_folder, a_second_instance_is_refused_and_changes_nothing_of_the_first)
{
    ASSERT_EQ(mkdir("local", 0755), 0);
    test::write_file("local/vesk2", "held");
    test::write_file("vesk_log.txt", "the first copy's log\n");
    int held = open("local/vesk2", O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    test::child_result result = run();
    close(held);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_NE(result.output.find("Cannot set exclusive mode.\nVesk II is already running, or the Vesk directory is "
                                 "marked read-only.\n"),
        std::string::npos);
    EXPECT_EQ(log(), "the first copy's log\n");
    EXPECT_EQ(test::read_file("local/vesk2"), "held");
}

TEST_F(program_folder, without_the_foundation_files_the_program_ends_with_their_message)
{
    std::filesystem::remove_all("tags");
    test::child_result result = run();
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_NE(log().find("Could not find all the foundation files. Insert your CD or do a full install."),
        std::string::npos)
        << log();
}

TEST_F(program_folder, a_missing_local_folder_is_made_before_the_lock_is_taken)
{
    test::child_result result = run();
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_TRUE(test::file_exists("local/vesk2"));
    EXPECT_NE(log().find("Could not find all of the required patch files; quitting."), std::string::npos);
}

// The demo folder's six required files pass the check: the film checker then runs its (empty) batch and ends, and
// a plain start stays in the outer loop until it is killed.
TEST_F(program_folder, with_the_required_files_the_program_passes_the_patch_check)
{
    ASSERT_EQ(mkdir("plugins", 0755), 0);
    ASSERT_TRUE(write_required_patch_files());

    test::child_result checked = run({"--oos_check"});
    ASSERT_TRUE(checked.exited) << checked.output;
    EXPECT_EQ(checked.exit_status, 1);
    std::string text = log();
    EXPECT_NE(text.find("\tVesk II Patch 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Playback time= "), std::string::npos) << text;
    EXPECT_EQ(text.find("required patch files"), std::string::npos) << text;

    std::filesystem::remove("vesk_log.txt");
    test::child_result started = test::run_program({folder.path() + "/vesk2"}, "/", {"SDL_VIDEODRIVER=dummy"}, 2);
    EXPECT_TRUE(started.timed_out) << "still running: " << started.output;
    EXPECT_EQ(log().find("required patch files"), std::string::npos) << log();
}

TEST_F(program_folder, without_any_one_required_file_the_program_ends_with_the_patch_message)
{
    ASSERT_EQ(mkdir("plugins", 0755), 0);
    for (const required_patch_info &patch : required_patches) {
        SCOPED_TRACE(patch.file_name);
        ASSERT_TRUE(write_required_patch_files());
        ASSERT_TRUE(std::filesystem::remove(std::string("plugins/") + patch.file_name));
        std::filesystem::remove("vesk_log.txt");
        test::child_result result = run();
        ASSERT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.exit_status, 255);
        std::string text = log();
        EXPECT_NE(text.find("Could not find all the required patch files. Please re-install the 1.8.0-DEV update.\n"),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("Could not find all of the required patch files; quitting.\n"), std::string::npos);
    }
}

// A film started by clicks from the menu plays on the demo map without a failed check.
TEST_F(program_folder, a_film_started_from_the_menu_runs_on_the_demo_map)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
    // Ended by a signal it handles, well after the film has started.
    const std::string program = test::write_signalled_program(folder.path(), {}, "INT", 22);
    test::xvfb_program_run run = test::run_program_under_xvfb(folder.path(), {program}, test::steps_to_the_first_film(),
        30);
    ASSERT_TRUE(run.ended_by_itself) << run.result.output;
    std::string text = log();
    size_t start = text.find("Starting mesh");
    ASSERT_NE(start, std::string::npos) << text;
    std::string after = text.substr(start);
    for (const char *bad : {"assert", "halt", "vwarn", "vpause", "Error"}) {
        EXPECT_EQ(after.find(bad), std::string::npos) << bad << " in:\n" << after;
    }
}

// With "stained_maps" in the folder the demo map writes its stained colour map when it ends: its landscape's
// palette and colour maps, side by side, mirrored left to right.
TEST_F(program_folder, the_demo_map_writes_its_stained_map_when_it_ends)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
    ASSERT_EQ(mkdir("stained_maps", 0755), 0);
    // A film on the demo map, ended by the signal whose exit path ends the map.
    const std::string program = test::write_signalled_program(folder.path(), {}, "TERM", 22);
    test::xvfb_program_run run = test::run_program_under_xvfb(folder.path(), {program}, test::steps_to_the_first_film(),
        30);
    ASSERT_TRUE(run.ended_by_itself) << run.result.output;
    std::vector<std::string> files = test::list_folder("stained_maps");
    ASSERT_EQ(files.size(), 1u) << log();
    test::parsed_bmp bmp = test::parse_bmp(test::read_file("stained_maps/" + files[0]));
    ASSERT_TRUE(bmp.valid);
    EXPECT_EQ(bmp.bit_count, 8);

    std::vector<byte> landscape;
    for (const content_tag &content : demo_map_tags()) {
        if (content.group_tag == COLLECTION_GROUP_TAG && content.subgroup_tag == DEMO_LANDSCAPE_TAG)
            landscape = content.data;
    }
    ASSERT_FALSE(landscape.empty());
    // Two bitmaps a submesh: the colour maps are the even ones.
    const size_t submeshes = test::get_be32(landscape, 96) / 2, across = 2;
    ASSERT_EQ(submeshes, 4u);
    ASSERT_EQ(bmp.width, int32_t(across * 256));
    ASSERT_EQ(std::abs(bmp.height), int32_t(submeshes / across * 256));
    ASSERT_EQ(bmp.rows.size(), size_t(std::abs(bmp.height)));
    const std::vector<rgb_color> palette = landscape_palette();
    ASSERT_GE(bmp.palette.size(), 4 * palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
        EXPECT_EQ(bmp.palette[4 * i + 2], palette[i].red >> 8) << i;
        EXPECT_EQ(bmp.palette[4 * i + 1], palette[i].green >> 8) << i;
        EXPECT_EQ(bmp.palette[4 * i], palette[i].blue >> 8) << i;
    }
    const size_t block = COLLECTION_HEADER_SIZE, references = block + test::get_be32(landscape, 100);
    const size_t width = across * 256;
    // The barrels' stains change a few texels; any other layout than each row reversed changes many more.
    size_t differing = 0, differing_unreversed = 0;
    for (size_t k = 0; k < submeshes; ++k) {
        size_t pixels = block + test::get_be32(landscape, references + 2 * k * 128 + 64)
            + size_t(sizeof_bitmap(256, 0));
        for (size_t y = 0; y < 256; ++y) {
            for (size_t x = 0; x < 256; ++x) {
                size_t row = (k / across) * 256 + y, column = (k % across) * 256 + x;
                if (bmp.rows[row][width - 1 - column] != landscape[pixels + y * 256 + x]) ++differing;
                if (bmp.rows[row][column] != landscape[pixels + y * 256 + x]) ++differing_unreversed;
            }
        }
    }
    const size_t texels = submeshes * 256 * 256;
    EXPECT_LT(differing, texels / 100);
    EXPECT_GT(differing_unreversed, 20 * differing + texels / 100);
}

// The known-file store, as a start leaves it: its blocks' records, by the name each one remembers.
struct stored_record {
    size_t offset; // of the record in the store file
    std::string name;
};

std::vector<stored_record> stored_records(const std::string &store)
{
    std::vector<stored_record> records;
    uint32_t count;
    memcpy(&count, store.data() + 16, 4);
    size_t data_start = 36 + 16 * size_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        memcpy(&offset, store.data() + 36 + 16 * i + 8, 4);
        size_t record = data_start + offset;
        records.push_back({record, std::string(store.c_str() + record + 4)});
    }
    return records;
}

class known_files_end_to_end : public program_folder {
protected:
    void SetUp() override
    {
        program_folder::SetUp();
        ASSERT_EQ(mkdir("plugins", 0755), 0);
        ASSERT_TRUE(write_required_patch_files());
    }

    // One start that runs the start-up checks and ends: its exit status and log.
    std::string start()
    {
        std::filesystem::remove("vesk_log.txt");
        test::child_result result = run({"--oos_check"});
        EXPECT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.exit_status, 1) << log();
        return log();
    }

    static void expect_clean_start(const std::string &text)
    {
        EXPECT_EQ(text.find("Failed to load monolithic file"), std::string::npos) << text;
        EXPECT_EQ(text.find("tag_files_open() failed"), std::string::npos) << text;
        EXPECT_EQ(text.find("has a bad header"), std::string::npos) << text;
        EXPECT_EQ(text.find("Could not find all the foundation files"), std::string::npos) << text;
    }
};

// The store's own file lies among the files it lists and is no monolithic file.
TEST_F(known_files_end_to_end, starts_in_a_row_log_no_bad_header)
{
    expect_clean_start(start());
    ASSERT_TRUE(test::file_exists("tags/plugin cache"));
    expect_clean_start(start());
}

// A foundation file changed in place, keeping its size, name and time, keeps its digest: its record is stale. The
// start that meets it mends the store, and the next one loads the file as it now is.
TEST_F(known_files_end_to_end, a_file_changed_in_place_is_examined_afresh)
{
    const std::string path = "tags/international large install";
    auto write_with_text = [&](const char *text) {
        file_reference file = content_file_reference("tags", "international large install");
        content_monolithic_file contents = {};
        contents.type = _tag_file_type_foundation;
        contents.tags.push_back(
            make_content_tag(make_tag("stli"), make_tag("note"), "note", std::vector<byte>(text, text + strlen(text))));
        ASSERT_TRUE(write_content_monolithic_file(&file, contents));
    };
    write_with_text("first");
    expect_clean_start(start());
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    write_with_text("again");
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    std::string mended = start();
    expect_clean_start(mended);
    EXPECT_NE(mended.find("Number removed: 1\n\tNumber added: 1"), std::string::npos) << mended;
    std::string next = start();
    expect_clean_start(next);
    EXPECT_NE(next.find("Number removed: 0\n\tNumber added: 0"), std::string::npos) << next;
}

// A record under one file's digest that names another file (a damaged or foreign store) would keep that file from
// ever being opened, and the game from starting; it is dropped and the file examined afresh.
TEST_F(known_files_end_to_end, a_record_under_another_files_key_is_dropped)
{
    expect_clean_start(start());
    std::string store = test::read_file("tags/plugin cache");
    const stored_record *large = nullptr, *small = nullptr;
    std::vector<stored_record> records = stored_records(store);
    for (const stored_record &record : records) {
        if (record.name == "international large install") large = &record;
        if (record.name == "small install") small = &record;
    }
    ASSERT_TRUE(large && small) << "records: " << records.size();
    store.replace(large->offset, 132, store.substr(small->offset, 132));
    test::write_file("tags/plugin cache", store);

    expect_clean_start(start());
    expect_clean_start(start());
}

} // namespace
} // namespace vesk
