// log_capture.h: the error log, started once per test program in a folder of its own, read back from a mark on.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/errors.h"
#include "foundation/system_info.h"
#include "support/test_support.h"

namespace vesk::test {

// The folder is removed when the test program ends.
struct started_log {
    std::string folder;
    std::string path;
    pid_t owner = getpid();
    started_log()
    {
        char pattern[] = "/tmp/vesk_log_XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "";
        std::filesystem::path previous = std::filesystem::current_path();
        if (!folder.empty()) std::filesystem::current_path(folder);
        initialize_system_info();
        initialize_error_state("vesk tests");
        std::filesystem::current_path(previous);
        path = folder + "/" + LOG_FILE_NAME;
    }
    // A forked child that exits runs this too; only the process that made the folder removes it.
    ~started_log()
    {
        std::error_code ignored;
        if (!folder.empty() && getpid() == owner) std::filesystem::remove_all(folder, ignored);
    }
};

inline const std::string &started_log_path()
{
    static const started_log log;
    return log.path;
}

// What the log gained since the capture began.
class log_capture {
public:
    log_capture() : mark_(read_file(started_log_path()).size()) {}
    std::string text() const { return read_file(started_log_path()).substr(mark_); }
    bool contains(const std::string &part) const { return text().find(part) != std::string::npos; }

private:
    size_t mark_;
};

} // namespace vesk::test
