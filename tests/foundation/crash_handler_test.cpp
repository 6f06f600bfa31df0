// crash_handler_test.cpp: crashes and interrupts in child processes: exit status, the kept log, the local time text.

#include <gtest/gtest.h>

#include <signal.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "foundation/build_version.h"
#include "foundation/crash_handler.h"
#include "foundation/errors.h"
#include "foundation/system_info.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Crashes and interrupts are provoked in child processes, because handling one ends the process;
// the parent then judges the exit status, the captured output and the files left in a temporary
// working folder. Most children first call start_log_and_crash_handler, which sets up system
// information, then the log, then the handlers. Helpers list the kept logs, split them into lines
// and give the local time as text to bracket a crash. The time tests compare format_civil_time
// with the C library in this process, and check the zone offset in children that set their own
// time zone.
void start_log_and_crash_handler()
{
    initialize_system_info();
    initialize_error_state(APPLICATION_NAME);
    initialize_crash_handler();
}

// The layout is the one used in kept log names. Its fields run from year to second with fixed
// widths, so comparing two texts as strings compares the times.
std::string local_time_text()
{
    // The clock the handler reads: time() may come from a coarser clock that lags it across a second's edge.
    timespec clock;
    clock_gettime(CLOCK_REALTIME, &clock);
    time_t now = clock.tv_sec;
    tm local;
    localtime_r(&now, &local);
    char text[64];
    strftime(text, sizeof(text), "%Y-%m-%d %H.%M.%S", &local);
    return text;
}

// Searching backwards from position 0 can match only at the start, so rfind serves here as a
// prefix test.
std::vector<std::string> crash_logs(const std::string &folder)
{
    std::vector<std::string> names;
    for (const std::string &name : test::list_folder(folder)) {
        if (name.rfind("vesk_crashlog- ", 0) == 0) names.push_back(name);
    }
    return names;
}

// Only text ended by a newline counts as a line: "a\nb" gives just "a", and an unfinished tail is
// dropped.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(crash_handler, a_segmentation_fault_keeps_the_log_under_the_crash_time_with_the_signal_and_a_backtrace)
{
    test::temporary_working_folder folder;
    std::string before = local_time_text();
    test::child_result child = test::run_in_child([] {
        start_log_and_crash_handler();
        // Logged with null and -1, the message stands bare on its line, which lets the exact
        // comparison with lines[2] hold.
        log_message(nullptr, -1, "before the crash");
        raise(SIGSEGV);
    });
    std::string after = local_time_text();
    // The handler must turn the signal into an ordinary exit; a child killed by the signal itself
    // would fail here.
    ASSERT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_EQ(child.output, "Segmentation fault\n");

    // The log is gone from its usual name because the crash moved it to the timed one, so the
    // folder ends up with a single kept log.
    EXPECT_FALSE(test::file_exists(LOG_FILE_NAME));
    std::vector<std::string> logs = crash_logs(folder.path());
    ASSERT_EQ(logs.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(logs[0], match,
        std::regex("vesk_crashlog- (\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d)\\.txt")))
        << logs[0];
    // Both bounds are inclusive: with one-second resolution, the whole child run can fall within
    // the same second.
    EXPECT_LE(before, match[1].str());
    EXPECT_GE(after, match[1].str());

    std::vector<std::string> lines = lines_of(test::read_file(logs[0]));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_NE(lines[1].find("Vesk II Build 428 running under Linux"), std::string::npos);
    EXPECT_EQ(lines[2], "before the crash");
    EXPECT_EQ(lines[3], "Segmentation fault");
    std::string frames;
    size_t frame_count = 0;
    for (size_t index = 4; index < lines.size(); index++) {
        // A frame may or may not have a symbol name, but its line must end in a bracketed
        // hexadecimal address such as [0x4f2a].
        EXPECT_TRUE(std::regex_search(lines[index], std::regex("\\[0x[0-9a-f]+\\]$"))) << lines[index];
        frames += lines[index] + "\n";
        frame_count++;
    }
    EXPECT_LE(frame_count, size_t(MAXIMUM_BACKTRACE_FRAMES));
    EXPECT_NE(frames.find("run_in_child"), std::string::npos) << "frames are named:\n" << frames;
}

TEST(crash_handler, every_crash_signal_is_described_in_the_log_and_ends_with_status_255)
{
    const int signals[] = {SIGBUS, SIGSEGV, SIGABRT, SIGTRAP, SIGILL, SIGFPE, SIGSYS, SIGXCPU, SIGXFSZ};
    for (int signal_number : signals) {
        SCOPED_TRACE(strsignal(signal_number));
        test::temporary_working_folder folder;
        test::child_result child = test::run_in_child([&] {
            start_log_and_crash_handler();
            raise(signal_number);
        });
        ASSERT_TRUE(child.exited) << child.output;
        EXPECT_EQ(child.exit_status, 255);
        EXPECT_EQ(child.output, std::string(strsignal(signal_number)) + "\n");
        std::vector<std::string> logs = crash_logs(folder.path());
        ASSERT_EQ(logs.size(), 1u);
        // The newlines on both sides require the description to fill a whole line, not just appear
        // inside another message.
        EXPECT_NE(test::read_file(logs[0]).find("\n" + std::string(strsignal(signal_number)) + "\n"),
            std::string::npos);
    }
}

// Being volatile, the limit must be read again at each call, so the compiler cannot treat the
// recursion's depth as known.
volatile int overflow_depth_limit = INT_MAX;

// Adding frame[0] after the inner call returns keeps this from being a tail call, and the volatile
// array makes each level use at least 1024 bytes. A stack of 8 MiB is therefore used up within
// 8192 levels, far short of INT_MAX.
int overflow_the_stack(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth < overflow_depth_limit) return overflow_the_stack(depth + 1) + frame[0];
    return frame[0];
}

TEST(crash_handler, a_stack_overflow_is_reported_from_the_alternate_stack)
{
    test::temporary_working_folder folder;
    test::child_result child = test::run_in_child([] {
        start_log_and_crash_handler();
        // Printing the result makes the call's value needed, so the recursion cannot be dropped as
        // unused.
        printf("%d\n", overflow_the_stack(0));
    });
    // A handler run on the exhausted stack would have no room for its own frame, and the system
    // would kill the child with the signal instead of letting it exit.
    ASSERT_TRUE(child.exited) << "signal " << child.signal << "\n" << child.output;
    EXPECT_EQ(child.exit_status, 255);
    std::vector<std::string> logs = crash_logs(folder.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(test::read_file(logs[0]).find("\nSegmentation fault\n"), std::string::npos);
}

TEST(crash_handler, a_crash_before_the_log_exists_still_ends_with_status_255_and_leaves_no_file)
{
    test::temporary_working_folder folder;
    // An earlier run's log is not this run's to keep.
    test::write_file(LOG_FILE_NAME, "an earlier run\n");
    test::child_result child = test::run_in_child([] {
        dispose_error_state(); // a log this test program opened earlier is not this child's
        initialize_crash_handler();
        raise(SIGSEGV);
    });
    ASSERT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exit_status, 255);
    // The description still reaches the output when there is no log to write it to.
    EXPECT_EQ(child.output, "Segmentation fault\n");
    EXPECT_EQ(test::list_folder(folder.path()), std::vector<std::string>{LOG_FILE_NAME});
}

TEST(interrupt_handler, sigint_logs_closing_and_ends_with_status_255_without_the_exit_routines)
{
    test::temporary_working_folder folder;
    test::child_result child = test::run_in_child([] {
        start_log_and_crash_handler();
        // The routine leaves a file behind, so the parent can tell whether it ran even though the
        // child is gone.
        atexit([] { test::write_file("exit routine ran", ""); });
        raise(SIGINT);
    });
    ASSERT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_FALSE(test::file_exists("exit routine ran"));
    // An interrupt is a normal end, not a crash: the log stays under its usual name.
    EXPECT_TRUE(crash_logs(folder.path()).empty());
    std::string log = test::read_file(LOG_FILE_NAME);
    // The log's heading ends in a dash and a newline; skipping those two characters leaves what
    // was logged after it, which must be these two lines and nothing more.
    EXPECT_EQ(log.substr(log.find("-\n") + 2), "<SIGINT>\nClosing Vesk.\n");
}

TEST(crash_time, civil_time_matches_the_c_library_across_leap_days_centuries_and_offsets)
{
    struct civil_case {
        int64_t utc_seconds;
        int32_t utc_offset;
        const char *expected;
    };
    // The 2100 row starts at midnight on 1 March and steps back one second. It must land on 28
    // February, since 2100 is no leap year, while 2000 has a 29 February.
    const civil_case cases[] = {
        {0, 0, "1970-01-01 00.00.00"},
        {0, -3600, "1969-12-31 23.00.00"},
        {0, 19800, "1970-01-01 05.30.00"},
        {951782399, 0, "2000-02-28 23.59.59"},
        {951782400, 0, "2000-02-29 00.00.00"},
        {1709210096, 0, "2024-02-29 12.34.56"},
        {4107542400, -1, "2100-02-28 23.59.59"},
        {-2203891200, 0, "1900-03-01 00.00.00"},
        {253402300799, 0, "9999-12-31 23.59.59"},
    };
    for (const civil_case &row : cases) {
        char text[CRASH_TIME_STRING_SIZE];
        format_civil_time(row.utc_seconds, row.utc_offset, text, sizeof(text));
        EXPECT_STREQ(text, row.expected) << row.utc_seconds << " " << row.utc_offset;
    }

    // A sweep over a century and a half, every step landing on another time of day.
    for (int64_t seconds = -1000000000; seconds < 4000000000; seconds += 7777777) {
        for (int32_t offset : {-43200, -16200, 0, 3600, 50400}) {
            // Adding the offset first and then splitting the sum as UTC gives the local civil
            // time, so gmtime_r can serve as the reference without changing the process's time
            // zone.
            time_t shifted = time_t(seconds + offset);
            tm civil;
            gmtime_r(&shifted, &civil);
            char expected[64];
            strftime(expected, sizeof(expected), "%Y-%m-%d %H.%M.%S", &civil);
            char text[CRASH_TIME_STRING_SIZE];
            format_civil_time(seconds, offset, text, sizeof(text));
            ASSERT_STREQ(text, expected) << seconds << " " << offset;
        }
    }

    // Eight bytes hold seven characters and the terminator, so the text is cut to "1970-01".
    char short_buffer[8];
    format_civil_time(0, 0, short_buffer, sizeof(short_buffer));
    EXPECT_STREQ(short_buffer, "1970-01");
}

TEST(crash_time, the_crash_time_is_local_time_with_the_offset_taken_at_installation)
{
    // POSIX zone strings count westward: "XST-5:30" is five and a half hours ahead of UTC and
    // "YST+9" is nine hours behind.
    for (const char *zone : {"UTC0", "XST-5:30", "YST+9"}) {
        SCOPED_TRACE(zone);
        // The zone is set inside the child so that the change does not leak into other tests.
        test::child_result child = test::run_in_child([&] {
            setenv("TZ", zone, 1);
            tzset();
            // This must follow tzset, because the handler takes the zone's offset when it is
            // installed.
            initialize_crash_handler();
            std::string before = local_time_text();
            std::string crash_time = crash_time_string();
            std::string after = local_time_text();
            char name[64];
            crash_time_name("Crash- ", "", name, sizeof(name));
            // The leading 1 reports that the crash time fell between the two clock readings; the
            // parent's pattern requires it.
            printf("%d %s\n", before <= crash_time && crash_time <= after, name);
        });
        ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
        EXPECT_TRUE(
            std::regex_match(child.output, std::regex("1 Crash- \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\n")))
            << child.output;
    }
}

} // namespace
} // namespace vesk
