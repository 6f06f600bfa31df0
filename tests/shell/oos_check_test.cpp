// oos_check_test.cpp: "--oos_check" end to end: the program replays the films of its folder one after another.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "shell/film_fixtures.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A game folder holding the program and films recorded there by the builder, moved to "oos_checker_films".
class oos_check : public test::film_folder {
protected:
    // The base class runs first because folder.path() is needed for the copy. The films folder is
    // created by a relative path, so the working directory and folder.path() have to name the same
    // place.
    void SetUp() override
    {
        test::film_folder::SetUp();
        fs::copy_file(VESK2_BINARY, folder.path() + "/vesk2");
        fs::create_directories("oos_checker_films");
    }

    // Records the films in a child process, then moves each from the path the recorder gave it
    // into the folder the check reads. The file name stays the film's name, which is how
    // end_time() and the damage steps find it again.
    void record(const std::vector<film_request> &films)
    {
        // The recorder starts the shell in a child of its own, which must not inherit this process's kinds.
        test::child_result recorder = test::run_in_child(
            [&] {
                test::forget_definition_kinds();
                // The outcome travels as the exit status, 0 for success. _exit also skips the exit
                // handlers and the stdio buffers inherited from the test process.
                _exit(record_films_in_folder(folder.path(), films, 90) ? 0 : 1);
            },
            100);
        // ASSERT macros return from the enclosing function without a value, so this helper has to
        // stay void.
        ASSERT_TRUE(recorder.exited && recorder.exit_status == 0) << recorder.output;
        for (const film_request &film : films) {
            fs::rename(test::film_path(film.name), "oos_checker_films/" + film.name);
        }
    }

    // The program is named by its full path and given "/" rather than the game folder, although
    // log() expects the log beside the binary. SDL's dummy drivers let it run without a display or
    // a sound device.
    test::child_result run_check()
    {
        return test::run_program({folder.path() + "/vesk2", "--oos_check"}, "/",
            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 90);
    }

    std::string log() { return test::read_file(folder.path() + "/vesk_log.txt"); }

    // One check of its own, its log alone.
    std::string check_alone()
    {
        // Tests that run several checks count log lines, so lines of an earlier run must be gone.
        // On the first call there may be no log yet; fs::remove then just returns false.
        fs::remove(folder.path() + "/vesk_log.txt");
        test::child_result result = run_check();
        // Status 1 is the ordinary end of a check, whether its films were in sync or not, so the
        // verdict has to come from the log. EXPECT is used because a function returning a string
        // cannot hold an ASSERT.
        EXPECT_TRUE(result.exited && result.exit_status == 1) << result.output;
        return log();
    }

    // The end time is a big-endian 32-bit value 8 bytes into the recording header, which itself
    // follows the tag file's header. It is read as signed, matching the optional minus sign in the
    // log pattern.
    static int32_t end_time(const std::string &name)
    {
        std::string file = test::read_file("oos_checker_films/" + name);
        return int32_t(test::be32(file, test::TAG_FILE_HEADER + 8));
    }
};

// Collects the first capture group of each match, in text order. A pattern must therefore contain
// a group; without one, each entry would be an empty string.
static std::vector<std::string> matches(const std::string &text, const std::string &pattern)
{
    std::vector<std::string> found;
    // The iterator keeps a pointer to the regex, so it has to be a named object that outlives the
    // loop.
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
    // The test does not depend on the order in which the folder's films are replayed. Both lists
    // are sorted as text, which is enough since they are only compared with each other.
    std::sort(finished.begin(), finished.end());
    std::vector<std::string> expected = {std::to_string(end_time("First")), std::to_string(end_time("Second"))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(finished, expected) << text;
    // Two films and the batch total make three time lines.
    EXPECT_EQ(matches(text, "Playback time= (\\d+\\.\\d\\d) sec\\.").size(), 3u) << text;
    EXPECT_EQ(text.find("Out Of Sync"), std::string::npos);
    for (const std::string &compared : matches(text, "Compared (\\d+) sync checkpoints\\.")) {
        // With a sync command every 170 ticks, the shorter film of 1300 ticks has room for about
        // seven; five leaves some slack.
        EXPECT_GE(std::stoi(compared), 5) << text;
    }
    // Without this count the loop above would pass on a log with no "Compared" line at all.
    EXPECT_EQ(matches(text, "Compared (\\d+) sync checkpoints\\.").size(), 2u) << text;
}

TEST_F(oos_check, a_changed_sync_seed_is_out_of_sync_and_ends_the_batch)
{
    record({{make_film_script(1300, 3), "Changed"}});
    std::string path = "oos_checker_films/Changed";
    std::string file = test::read_file(path);
    // The first sync command's seed: verb 1, 20 bytes, its seed 12 bytes in.
    bool changed = false;
    // The blocks are parsed from the data behind the tag file's header, so their offsets are
    // relative to it, and TAG_FILE_HEADER must be added back to reach the same byte in the file.
    for (const test::stored_block &block : test::film_blocks(file.substr(test::TAG_FILE_HEADER))) {
        if (block.commands.size() == 1 && block.commands[0][2] == 1 && block.commands[0].size() == 20) {
            // 8 skips the block's own header and 12 leads to the seed. Flipping a bit is certain
            // to change the value, and leaves sizes and times alone, so the film still gets as far
            // as playing.
            file[test::TAG_FILE_HEADER + block.offset + 8 + 12] ^= 1;
            changed = true;
            break;
        }
    }
    // Had no sync command been found, the film would be intact and the expectations below would
    // say nothing about the damage.
    ASSERT_TRUE(changed);
    test::write_file(path, file);

    test::child_result result = run_check();
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    std::string text = log();
    EXPECT_NE(text.find("============ Out Of Sync ============"), std::string::npos) << text;
    // The film going out of sync still gets its finishing line, and the two time lines are the
    // film's and the batch's.
    EXPECT_EQ(matches(text, "Finished playback after (\\d+) ticks\\.").size(), 1u);
    EXPECT_EQ(matches(text, "Playback time= (\\d+\\.\\d\\d) sec\\.").size(), 2u);
}

TEST_F(oos_check, a_damaged_film_is_refused_and_the_batch_ends_cleanly)
{
    // Random command bytes: the damage is put into their first block.
    film_script script = make_film_script(600, 4);
    script.orders.clear();
    script.commands = scripted_commands(600, 4);
    record({{script, "Damaged"}});
    std::string path = "oos_checker_films/Damaged";
    std::string file = test::read_file(path);
    // The recording header takes 2600 bytes; a block then starts with 4 bytes of flags, 2 of size
    // and 2 of count, so the size is at 2600 + 4.
    test::put_be16(file, test::TAG_FILE_HEADER + 2600 + 4, 2049); // the first block's size
    test::write_file(path, file);

    test::child_result result = run_check();
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    std::string text = log();
    EXPECT_NE(text.find("Data Corrupted"), std::string::npos) << text;
    EXPECT_NE(text.find("couldn't read command data from replay 'Damaged'"), std::string::npos) << text;
    EXPECT_EQ(text.find("Finished playback"), std::string::npos) << text;
    EXPECT_EQ(matches(text, "Playback time= (\\d+\\.\\d\\d) sec\\.").size(), 1u) << "the batch total alone";
}

// The first sync command (verb 1, 20 bytes) whose checkpoint (its last 4 bytes) is at or past a time, as an offset
// in the film file; npos when there is none.
static size_t sync_command_at_or_past(const std::string &file, uint32_t checkpoint)
{
    for (const test::stored_block &block : test::film_blocks(file.substr(test::TAG_FILE_HEADER))) {
        // The size test has to come before the read at 16: the checkpoint fills bytes 16 to 19,
        // which a shorter command does not have.
        if (block.commands.size() == 1 && block.commands[0][2] == 1 && block.commands[0].size() == 20
            && test::be32(block.commands[0], 16) >= checkpoint) {
            // The offset is that of the command itself, past its block's 8-byte header, so a
            // caller adds 12 to reach the seed.
            return test::TAG_FILE_HEADER + block.offset + 8;
        }
    }
    return std::string::npos;
}

// A film whose last block was never written (end time 0): the reader is done long before the game has run the
// commands it queued, and the check goes on until they have, so a checkpoint past the first step is compared. Its
// fight is one in which no side is wiped out before its last command.
TEST_F(oos_check, a_film_cut_short_is_checked_to_its_last_command)
{
    record({{make_film_script(2600, 5), "Cut"}});
    std::string path = "oos_checker_films/Cut";
    std::string file = test::read_file(path);
    // The last block is a bare 8-byte header with no commands, so this removes exactly that block.
    file.resize(file.size() - 8);
    // Kept before it is overwritten with 0, because the second half of the test puts it back.
    uint32_t end_time = test::be32(file, test::TAG_FILE_HEADER + 8);
    test::put_be32(file, test::TAG_FILE_HEADER + 8, 0);
    // Found before the film is played, since the second check damages it. Checkpoints are
    // multiples of 512, and 2048 is the fourth, well into a film of 2600 ticks.
    size_t late_sync = sync_command_at_or_past(file, 2048);
    ASSERT_NE(late_sync, std::string::npos);
    uint32_t last_command_time = 0;
    for (const test::stored_block &block : test::film_blocks(file.substr(test::TAG_FILE_HEADER))) {
        // Each command overwrites the value, and times never go back in a film that is accepted,
        // so the last one remains. The time is 4 bytes into the command.
        for (const std::string &command : block.commands) last_command_time = test::be32(command, 4);
    }
    test::write_file(path, file);

    std::string text = check_alone();
    std::vector<std::string> finished = matches(text, "Finished playback after (\\d+) ticks\\.");
    ASSERT_EQ(finished.size(), 1u) << text;
    EXPECT_GT(std::stoi(finished[0]), int(last_command_time)) << text;
    EXPECT_EQ(text.find("Out Of Sync"), std::string::npos) << text;
    std::vector<std::string> compared = matches(text, "Compared (\\d+) sync checkpoints\\.");
    ASSERT_EQ(compared.size(), 1u) << text;
    // 2600 ticks hold about fifteen sync commands, so ten cannot be reached by comparing just the
    // early ones.
    EXPECT_GE(std::stoi(compared[0]), 10) << "a sync command every 170 ticks, each compared: " << text;

    // Cut by hand, the film keeps its end time; one checkpoint's seed is changed.
    test::put_be32(file, test::TAG_FILE_HEADER + 8, end_time);
    // The early checkpoints stay good, so the check has to get as far as this late one to notice
    // anything.
    file[late_sync + 12] ^= 1;
    test::write_file(path, file);
    text = check_alone();
    EXPECT_NE(text.find("============ Out Of Sync ============"), std::string::npos) << text;
}

// Outside input that would have played for minutes or let a desynchronisation pass: each film is refused before
// anything of it plays, with corrupted data, and the batch ends at once.
TEST_F(oos_check, films_with_an_end_time_far_from_their_commands_or_commands_going_back_are_refused)
{
    record({{make_film_script(1300, 7), "Ends"}});
    std::string path = "oos_checker_films/Ends";
    const std::string good = test::read_file(path);
    // The first command begins behind the tag file's header, the 2600-byte recording header and
    // the 8-byte block header.
    const size_t first_command = test::TAG_FILE_HEADER + 2600 + 8;
    struct row {
        const char *name;
        std::function<void(std::string &)> damage;
        const char *message;
    };
    // The end times are logged as signed decimals, so 0x7fff0000 appears as 2147418112. In the
    // last row, byte 5 is the second byte of the big-endian time: one more there adds 65536 ticks,
    // which puts the later commands before the first.
    const row rows[] = {
        {"end time 0x7fff0000", [](std::string &f) { test::put_be32(f, test::TAG_FILE_HEADER + 8, 0x7fff0000); },
            "recording 'Ends' ends at 2147418112"},
        {"end time 3,000,000", [](std::string &f) { test::put_be32(f, test::TAG_FILE_HEADER + 8, 3000000); },
            "recording 'Ends' ends at 3000000"},
        {"end time -5", [](std::string &f) { test::put_be32(f, test::TAG_FILE_HEADER + 8, uint32_t(-5)); },
            "recording 'Ends' ends at -5"},
        {"one byte more in the first command's time",
            [=](std::string &f) { f[first_command + 5] = char(f[first_command + 5] + 1); },
            "couldn't read command data from replay 'Ends'"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from the undamaged film, so damage does not add up from row to row.
        std::string file = good;
        r.damage(file);
        test::write_file(path, file);
        auto start = std::chrono::steady_clock::now();
        std::string text = check_alone();
        // Playing up to the false end time would take far longer than a refusal, so the elapsed
        // time is checked as well as the log.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_NE(text.find("Data Corrupted"), std::string::npos) << text;
        EXPECT_NE(text.find(r.message), std::string::npos) << text;
        EXPECT_EQ(text.find("Finished playback"), std::string::npos) << text;
        EXPECT_EQ(text.find("Out Of Sync"), std::string::npos) << text;
    }
}

// SDL turns SIGTERM into a quit event: the batch ends between two steps with its usual closing lines.
TEST_F(oos_check, sigterm_ends_the_batch_between_steps_with_its_closing_lines)
{
    record({{make_film_script(6000, 8), "Long"}});
    // The original counts as one of the 200, hence the loop from 1. The number keeps the batch
    // busy long after its first film, so that the signal arrives in the middle.
    const int copies = 200;
    for (int copy = 1; copy < copies; copy++) {
        fs::copy_file("oos_checker_films/Long", "oos_checker_films/Long " + std::to_string(copy));
    }
    std::string program = folder.path() + "/vesk2";
    std::string log_path = folder.path() + "/vesk_log.txt";
    // The batch is forked by hand in this watcher because the signal needs its process id.
    test::child_result watcher = test::run_in_child(
        [&] {
            pid_t batch = fork();
            if (batch == 0) {
                // If the watcher dies, the kernel kills the batch too, so it cannot be left
                // running. The setting survives execl.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                setenv("SDL_VIDEODRIVER", "dummy", 1);
                setenv("SDL_AUDIODRIVER", "dummy", 1);
                execl(program.c_str(), program.c_str(), "--oos_check", (char *)nullptr);
                // Reached only when execl fails; 127 then ends up in the status file and fails the
                // test.
                _exit(127);
            }
            // Once the first film is through, ask the batch to stop.
            for (int wait = 0; wait < 6000 && test::read_file(log_path).find("Finished playback") == std::string::npos;
                 wait++) {
                // 6000 waits of 10 ms bound the polling to about a minute of sleep.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Sent even when the wait ran out, so that waitpid has an end to wait for.
            kill(batch, SIGTERM);
            int status = 0;
            waitpid(batch, &status, 0);
            // The status leaves the watcher through a file. A batch killed by the signal gives
            // 1000 plus its number, 1015 for SIGTERM, and so cannot be mistaken for the normal 1.
            test::write_file("batch_status.txt",
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status)));
        },
        90);
    ASSERT_TRUE(watcher.exited && watcher.exit_status == 0) << watcher.output;
    EXPECT_EQ(test::read_file("batch_status.txt"), "1");
    std::string text = log();
    size_t finished = matches(text, "Finished playback after (\\d+) ticks\\.").size();
    EXPECT_GE(finished, 1u);
    EXPECT_LT(finished, size_t(copies)) << "the batch went on to its end";
    // One line for each finished film and one for the total: the film that was interrupted gets
    // none.
    EXPECT_EQ(matches(text, "Playback time= (\\d+\\.\\d\\d) sec\\.").size(), finished + 1) << text;
    // The search starts before the final newline, to find the one that ends the previous line. For
    // "a\nb\n" it starts at 2, finds 1 and yields "b\n"; with no earlier newline, npos + 1 is 0
    // and the whole text is taken.
    std::string last_line = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_NE(last_line.find("Playback time="), std::string::npos) << last_line;
}

TEST(oos_check_demo_folder, the_demo_folder_replays_its_own_films_out_of_the_box)
{
    test::temporary_working_folder folder;
    fs::path writer = MAKE_DEMO_DATA_BINARY;
    test::child_result written = test::run_program({writer.string(), folder.path() + "/game"}, folder.path(),
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 120);
    ASSERT_TRUE(written.exited && written.exit_status == 0) << written.output;
    EXPECT_EQ(test::list_folder(folder.path() + "/game/recordings").size(), 6u);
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
    // The expected times are read from the films' own headers, so changed demo films need no new
    // numbers here.
    for (const std::string &name : test::list_folder(folder.path() + "/game/oos_checker_films")) {
        std::string film = test::read_file(folder.path() + "/game/oos_checker_films/" + name);
        expected.push_back(std::to_string(test::be32(film, test::TAG_FILE_HEADER + 8)));
    }
    std::sort(expected.begin(), expected.end());
    // Two empty lists would also be equal, so the number of films is checked on its own.
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_EQ(finished, expected) << text;
    EXPECT_EQ(text.find("Out Of Sync"), std::string::npos) << text;
}

TEST_F(oos_check, an_empty_folder_logs_only_the_total)
{
    // SetUp made the films folder but nothing was recorded into it, so the one time line is the
    // batch total.
    test::child_result result = run_check();
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    std::string text = log();
    EXPECT_EQ(text.find("Finished playback"), std::string::npos);
    EXPECT_EQ(matches(text, "Playback time= (\\d+\\.\\d\\d) sec\\.").size(), 1u) << text;
}

} // namespace
} // namespace vesk
