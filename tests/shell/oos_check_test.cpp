// oos_check_test.cpp: "--oos_check" end to end: the program replays the films of its folder one after another.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "shell/film_fixtures.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A game folder holding the program and films recorded there by the builder, moved to "oos_checker_films".
class oos_check : public test::film_folder {
protected:
    void SetUp() override
    {
        test::film_folder::SetUp();
        fs::copy_file(VESK2_BINARY, folder.path() + "/vesk2");
        fs::create_directories("oos_checker_films");
    }

    void record(const std::vector<film_request> &films)
    {
        ASSERT_TRUE(record_films_in_folder(folder.path(), films, 90));
        for (const film_request &film : films) {
            fs::rename(test::film_path(film.name), "oos_checker_films/" + film.name);
        }
    }

    test::child_result run_check()
    {
        return test::run_program({folder.path() + "/vesk2", "--oos_check"}, "/",
            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 90);
    }

    std::string log() { return test::read_file(folder.path() + "/vesk_log.txt"); }

    static int32_t end_time(const std::string &name)
    {
        std::string file = test::read_file("oos_checker_films/" + name);
        return int32_t(test::be32(file, test::TAG_FILE_HEADER + 8));
    }
};

static std::vector<std::string> matches(const std::string &text, const std::string &pattern)
{
    std::vector<std::string> found;
    std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

TEST_F(oos_check, every_film_is_replayed_to_its_end_and_timed)
{
    record({{make_film_script(2000, 1), "First"}, {make_film_script(1300, 2), "Second"}});
    test::child_result result = run_check();
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    std::string text = log();
    std::vector<std::string> finished = matches(text, "Finished playback after (-?\\d+) ticks\\.");
    std::sort(finished.begin(), finished.end());
    std::vector<std::string> expected = {std::to_string(end_time("First")), std::to_string(end_time("Second"))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(finished, expected) << text;
    EXPECT_EQ(matches(text, "Playback time= (\\d+\\.\\d\\d) sec\\.").size(), 3u) << text;
    EXPECT_EQ(text.find("Out Of Sync"), std::string::npos);
}

TEST_F(oos_check, a_changed_sync_seed_is_out_of_sync_and_ends_the_batch)
{
    record({{make_film_script(1300, 3), "Changed"}});
    std::string path = "oos_checker_films/Changed";
    std::string file = test::read_file(path);
    // The first sync command's seed: verb 1, 20 bytes, its seed 12 bytes in.
    bool changed = false;
    for (const test::stored_block &block : test::film_blocks(file.substr(test::TAG_FILE_HEADER))) {
        if (block.commands.size() == 1 && block.commands[0][2] == 1 && block.commands[0].size() == 20) {
            file[test::TAG_FILE_HEADER + block.offset + 8 + 12] ^= 1;
            changed = true;
            break;
        }
    }
    ASSERT_TRUE(changed);
    test::write_file(path, file);

    test::child_result result = run_check();
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    std::string text = log();
    EXPECT_NE(text.find("============ Out Of Sync ============"), std::string::npos) << text;
    EXPECT_EQ(matches(text, "Finished playback after (\\d+) ticks\\.").size(), 1u);
    EXPECT_EQ(matches(text, "Playback time= (\\d+\\.\\d\\d) sec\\.").size(), 2u);
}

TEST_F(oos_check, a_damaged_film_logs_its_error_and_the_batch_ends_cleanly)
{
    record({{make_film_script(600, 4), "Damaged"}});
    std::string path = "oos_checker_films/Damaged";
    std::string file = test::read_file(path);
    test::put_be16(file, test::TAG_FILE_HEADER + 2600 + 4, 3000); // the first block's size
    test::write_file(path, file);

    test::child_result result = run_check();
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    std::string text = log();
    EXPECT_NE(text.find("Data Corrupted"), std::string::npos) << text;
    EXPECT_NE(text.find("couldn't read command data from replay 'Damaged'"), std::string::npos) << text;
    EXPECT_EQ(matches(text, "Playback time= (\\d+\\.\\d\\d) sec\\.").size(), 2u);
}

TEST(oos_check_demo_folder, the_demo_folder_replays_its_own_films_out_of_the_box)
{
    test::temporary_working_folder folder;
    fs::path writer = MAKE_DEMO_DATA_BINARY;
    test::child_result written = test::run_program({writer.string(), folder.path() + "/game"}, folder.path(),
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 120);
    ASSERT_TRUE(written.exited && written.exit_status == 0) << written.output;
    EXPECT_EQ(test::list_folder(folder.path() + "/game/recordings").size(), 2u);
    EXPECT_FALSE(test::file_exists(folder.path() + "/game/vesk_log.txt")) << "the films leave no trace of their making";
    fs::copy_file(VESK2_BINARY, folder.path() + "/game/vesk2");

    test::child_result result = test::run_program({folder.path() + "/game/vesk2", "--oos_check"}, "/",
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 90);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    std::string text = test::read_file(folder.path() + "/game/vesk_log.txt");
    std::vector<std::string> finished = matches(text, "Finished playback after (\\d+) ticks\\.");
    std::sort(finished.begin(), finished.end());
    std::vector<std::string> expected;
    for (const std::string &name : test::list_folder(folder.path() + "/game/oos_checker_films")) {
        std::string film = test::read_file(folder.path() + "/game/oos_checker_films/" + name);
        expected.push_back(std::to_string(test::be32(film, test::TAG_FILE_HEADER + 8)));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(finished, expected) << text;
    EXPECT_EQ(text.find("Out Of Sync"), std::string::npos) << text;
}

TEST_F(oos_check, an_empty_folder_logs_only_the_total)
{
    test::child_result result = run_check();
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    std::string text = log();
    EXPECT_EQ(text.find("Finished playback"), std::string::npos);
    EXPECT_EQ(matches(text, "Playback time= (\\d+\\.\\d\\d) sec\\.").size(), 1u) << text;
}

} // namespace
} // namespace vesk
