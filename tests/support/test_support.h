// test_support.h: shared test helpers: a temporary working folder, file reading, bounded child processes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vesk::test {

// Makes a fresh folder the working folder for the life of the object, then removes it.
class temporary_working_folder {
public:
    temporary_working_folder();
    ~temporary_working_folder();
    temporary_working_folder(const temporary_working_folder &) = delete;
    temporary_working_folder &operator=(const temporary_working_folder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

bool file_exists(const std::string &path);
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &contents);
std::vector<std::string> list_folder(const std::string &path);

// A scripted run's checksums, written when VESK_DETERMINISM_OUT names a file: to that path with the run's suffix
// ("" for the world script), so that CI compares what the optimised and the sanitizer builds computed.
void write_checksums_for_ci(const std::string &suffix, const std::string &text);

struct child_result {
    bool exited;     // ended by exit (else by a signal, or killed at the time limit)
    int exit_status; // when exited
    int signal;      // when not exited
    bool timed_out;
    std::string output; // standard output and error, when captured
};

// Runs body in a forked child, which exits with 0 if body returns; the child is killed after timeout_seconds.
child_result run_in_child(const std::function<void()> &body, int timeout_seconds = 20, bool capture_output = true);

// Gives back every definition kind this process set up, as a fresh program has none: a child that starts the shell
// calls it first, since the kinds the parent's fixtures keep for the whole process would be initialized twice.
void forget_definition_kinds();

// Runs a program with arguments in a folder, with extra environment settings ("NAME=value"), output captured.
child_result run_program(const std::vector<std::string> &arguments, const std::string &folder,
    const std::vector<std::string> &environment = {}, int timeout_seconds = 20);

} // namespace vesk::test
