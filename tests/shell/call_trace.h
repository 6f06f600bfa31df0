// call_trace.h: collects the traced calls of the shell by name, in the order they were made.
#pragma once

#include <string>
#include <vector>

#include "shell/vesk.h"

namespace vesk::test {

inline std::vector<std::string> traced_calls;

// The called procedure's name alone, without what its result is assigned to or its arguments.
inline void record_call_name(const char *call)
{
    std::string text = call;
    text = text.substr(0, text.find('('));
    size_t assignment = text.find(" = ");
    traced_calls.push_back(assignment == std::string::npos ? text : text.substr(assignment + 3));
}

struct call_trace {
    call_trace()
    {
        traced_calls.clear();
        set_startup_trace(record_call_name);
    }
    ~call_trace() { set_startup_trace(nullptr); }
};

inline std::string join_lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

inline std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

} // namespace vesk::test
