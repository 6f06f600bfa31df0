// test_support.cpp: shared test helpers.

#include "support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/definitions.h"

namespace vesk::test {

// Gives tests a scratch working folder that lasts as long as its object, whole-file reading and
// writing, and ways to run a function or a program in a child process. Both runners fork, then
// pass the child and the read end of its output pipe, if there is one, to a shared loop that
// collects output, enforces the time limit and reports how the child ended. The working folder
// belongs to the whole process, so nested folder objects must be destroyed in reverse order.
temporary_working_folder::temporary_working_folder()
{
    char pattern[] = "/tmp/vesk_test_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

temporary_working_folder::~temporary_working_folder()
{
    std::error_code ignored;
    // Goes back before deleting, so the process isn't left in a removed folder. Errors are dropped
    // because a destructor mustn't throw.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

bool file_exists(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// A missing file gives an empty string, just like an empty one; file_exists tells them apart.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void write_file(const std::string &path, const std::string &contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

void write_checksums_for_ci(const std::string &suffix, const std::string &text)
{
    // Does nothing unless the variable is set. With "/tmp/out" and the suffix ".a", it writes
    // "/tmp/out.a".
    if (const char *path = std::getenv("VESK_DETERMINISM_OUT")) write_file(path + suffix, text);
}

std::vector<std::string> list_folder(const std::string &path)
{
    std::vector<std::string> names;
    std::error_code ignored;
    // A folder that can't be opened gives an empty list. The order of names is unspecified, so
    // callers that compare should sort.
    for (const auto &entry : std::filesystem::directory_iterator(path, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

static std::string drain(int descriptor)
{
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(descriptor, buffer, sizeof(buffer))) > 0) text.append(buffer, (size_t)count);
    return text;
}

// Waits for the child, killing it at the time limit; reads its output meanwhile.
static child_result wait_for_child(pid_t child, int output_descriptor, int timeout_seconds)
{
    child_result result{};
    // With a blocking read, a quiet child would keep the loop from reaching waitpid and the time
    // limit.
    if (output_descriptor >= 0) fcntl(output_descriptor, F_SETFL, O_NONBLOCK);

    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    for (;;) {
        if (output_descriptor >= 0) result.output += drain(output_descriptor);
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Only whole seconds are compared, so the limit can come early: from 10.9 to 12.0 counts
        // as 2.
        if (now.tv_sec - start.tv_sec >= timeout_seconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timed_out = true;
            break;
        }
        usleep(2000);
    }
    if (output_descriptor >= 0) {
        // Picks up what the child wrote between the last read and its end.
        result.output += drain(output_descriptor);
        close(output_descriptor);
    }
    result.exited = WIFEXITED(status);
    result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

child_result run_in_child(const std::function<void()> &body, int timeout_seconds, bool capture_output)
{
    int pipe_descriptors[2] = {-1, -1};
    if (capture_output && pipe(pipe_descriptors) != 0) throw std::runtime_error("pipe failed");
    // Text still buffered here would be copied into the child and printed twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (capture_output) {
            dup2(pipe_descriptors[1], 1);
            dup2(pipe_descriptors[1], 2);
            close(pipe_descriptors[0]);
            close(pipe_descriptors[1]);
        }
        body();
        fflush(nullptr);
        // Skips the exit handlers and static destructors inherited from the test program, which is
        // why the flush is done by hand.
        _exit(0);
    }
    if (capture_output) close(pipe_descriptors[1]);
    return wait_for_child(child, capture_output ? pipe_descriptors[0] : -1, timeout_seconds);
}

void forget_definition_kinds()
{
    // Disposes of the last kind until none is left; the loop relies on each call lowering the
    // count.
    while (int16_t count = get_cached_definition_globals_count())
        dispose_definitions(get_cached_definition_globals(int16_t(count - 1)));
}

child_result run_program(const std::vector<std::string> &arguments, const std::string &folder,
    const std::vector<std::string> &environment, int timeout_seconds)
{
    int pipe_descriptors[2];
    if (pipe(pipe_descriptors) != 0) throw std::runtime_error("pipe failed");
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(pipe_descriptors[1], 1);
        dup2(pipe_descriptors[1], 2);
        close(pipe_descriptors[0]);
        close(pipe_descriptors[1]);
        // The exit status tells the failures apart: 126 for the folder, 127 for a program that
        // couldn't be started.
        if (chdir(folder.c_str()) != 0) _exit(126);
        // A program started by a test gets the silent device that opens, whatever the test process itself was given
        // (a run of many tests in one process is given none, so that no test keeps a mixing thread).
        setenv("ALSOFT_DRIVERS", "null", 1);
        // putenv keeps the pointer it is given, hence the copy. Coming after the default above,
        // the caller's settings win.
        for (const auto &setting : environment) putenv(strdup(setting.c_str()));
        std::vector<char *> argv;
        for (const auto &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        // PATH isn't searched, and a relative program path is taken from the new folder.
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_descriptors[1]);
    return wait_for_child(child, pipe_descriptors[0], timeout_seconds);
}

} // namespace vesk::test
