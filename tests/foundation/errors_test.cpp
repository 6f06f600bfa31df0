// errors_test.cpp: the log's banner and line formats, the pending error, the fatal codes and the assertion forms.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "foundation/build_version.h"
#include "foundation/errors.h"
#include "foundation/system_info.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// The error state is process-wide, so every case that sets it up runs in a child of its own.
void start_log()
{
    initialize_system_info();
    initialize_error_state(APPLICATION_NAME);
}

// Gives the present local time in the given strftime format. The text, with its ending zero, must
// fit 64 bytes; the format used here takes 19 characters.
std::string local_time_text(const char *format)
{
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    char text[64];
    strftime(text, sizeof(text), format, &local);
    return text;
}

// The log less its banner, which is the date, a newline and the banner line.
std::string log_after_banner()
{
    std::string log = test::read_file(LOG_FILE_NAME);
    size_t first = log.find('\n');
    size_t second = first == std::string::npos ? first : log.find('\n', first + 1);
    // A log with fewer than two newlines gives an empty string, just as one that holds the banner
    // alone does. Tests that expect "" therefore mean that nothing was logged after the banner.
    return second == std::string::npos ? std::string() : log.substr(second + 1);
}

// A null format through a variable, as the format check rejects a literal one.
const char *const no_format = nullptr;

TEST(error_log, banner_replaces_an_old_log_and_has_the_date_build_and_system)
{
    test::temporary_working_folder folder;
    test::write_file(LOG_FILE_NAME, "an earlier run\n");
    // The child's start time can't be known exactly, so it is bracketed by one reading before and
    // one after. The fields are fixed in width and run from year to second, so comparing the
    // strings compares the times.
    std::string before = local_time_text("%Y-%m-%d %H:%M:%S");
    test::child_result child = test::run_in_child([] { start_log(); });
    std::string after = local_time_text("%Y-%m-%d %H:%M:%S");
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;

    std::string log = test::read_file(LOG_FILE_NAME);
    std::smatch match;
    // regex_match has to cover the whole log, so a leftover of the earlier run before or after the
    // banner fails here. The date is followed by two spaces, and the dashes number 46.
    ASSERT_TRUE(std::regex_match(log, match,
        std::regex("(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)  \nVesk II Build 428 running under Linux -{46}\n")))
        << log;
    EXPECT_LE(before, match[1].str());
    EXPECT_GE(after, match[1].str());
}

TEST(error_log, log_message_lines_name_the_source_after_its_last_backslash_and_are_cut_to_1023)
{
    struct log_case {
        const char *file;
        int line;
        std::string text;
        std::string expected;
    };
    // The limit of 1023 counts the prefix and the newline. With 1022 characters the newline still
    // fits as the last one, while 1023 characters push it out. In the last row the prefix "f.cpp,
    // line #1: " takes 16 characters, which leaves 1023 - 16 = 1007 for the message.
    const std::vector<log_case> cases = {
        {"src/shell/main.cpp", 12, "ready", "src/shell/main.cpp, line #12: ready\n"},
        {"C:\\vesk\\source\\main.cpp", 7, "ready", "main.cpp, line #7: ready\n"},
        {nullptr, 99, "no source", "no source\n"},
        {nullptr, -1, std::string(1022, 'z'), std::string(1022, 'z') + "\n"},
        {nullptr, -1, std::string(1023, 'y'), std::string(1023, 'y')},
        {"f.cpp", 1, std::string(2000, 'x'), "f.cpp, line #1: " + std::string(1023 - 16, 'x')},
    };
    test::temporary_working_folder folder;
    // The rows share one folder and one log name. This works because each child starts the log
    // anew, so a row finds no lines of the row before it.
    for (const log_case &row : cases) {
        SCOPED_TRACE(row.expected.substr(0, 40));
        test::child_result child = test::run_in_child([&] {
            start_log();
            log_message(row.file, row.line, "%s", row.text.c_str());
        });
        ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
        EXPECT_EQ(log_after_banner(), row.expected);
    }

    test::child_result child = test::run_in_child([] {
        start_log();
        // A null format drops the whole line, including the source prefix, though a file and line
        // are given.
        log_message("f.cpp", 1, no_format);
    });
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(log_after_banner(), "");
}

// Raises two errors in a row, handles them, then raises a third to show that handling makes room
// for a new code.
TEST(pending_error, the_first_of_two_non_fatal_errors_stays_pending_until_one_handle_error)
{
    test::temporary_working_folder folder;
    test::child_result child = test::run_in_child([] {
        start_log();
        error_message(_error_file_system_read, "src/a.cpp", 10, "first %d", 1);
        // The code of the first error stays pending, and the log names the pending error and not
        // the one just raised. That is why the line for b.cpp reads "File system Read" although
        // data corrupted was passed.
        error_message(_error_data_corrupted, "C:\\src\\b.cpp", 11, "second");
        int pending = pending_error_code();
        bool first_handled = handle_error();
        int after_handling = pending_error_code();
        bool second_handled = handle_error();
        error_message(_error_data_corrupted, "src/a.cpp", 12, "third");
        // The earlier results are kept in variables because the order in which printf's arguments
        // are evaluated is not fixed, and handle_error changes what pending_error_code returns.
        // The output "3 1 0 0 10" reads: code 3 pending, handled, nothing pending, nothing to
        // handle, then code 10 from the third error.
        printf("%d %d %d %d %d\n", pending, first_handled, after_handling, second_handled, pending_error_code());
    });
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, "3 1 0 0 10\n");
    EXPECT_EQ(log_after_banner(),
        "Error: File system Read in src/a.cpp, line #10: first 1\n"
        "Error: File system Read in b.cpp, line #11: second\n"
        "Error: Data Corrupted in src/a.cpp, line #12: third\n");
}

TEST(pending_error, a_null_format_logs_nothing_but_records_the_code)
{
    test::temporary_working_folder folder;
    test::child_result child = test::run_in_child([] {
        start_log();
        // Recording the code doesn't depend on there being a message: code 11 is pending
        // afterwards while the log stays at its banner.
        error_message(_error_data_missing, "src/a.cpp", 4, no_format);
        printf("%d\n", pending_error_code());
    });
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, "11\n");
    EXPECT_EQ(log_after_banner(), "");
}

TEST(pending_error, messages_are_cut_at_255_characters_and_unknown_codes_are_logged_as_unknown)
{
    test::temporary_working_folder folder;
    test::child_result child = test::run_in_child([] {
        start_log();
        // With a null file the message stands alone, without "Error:" or the error's name, so the
        // line starts with the first m.
        error_message(_error_unknown, nullptr, 0, "%s", std::string(400, 'm').c_str());
        // Clears the pending code, since otherwise the next error would be logged under this one's
        // name and its own code would not be recorded.
        handle_error();
        // Code 40 lies outside the known range. It trips an assertion inside errors.cpp, which
        // adds a log line of its own, and is then recorded as code 1, unknown.
        error_message(int16_t(40), "src/a.cpp", 2, "odd");
        printf("%d\n", pending_error_code());
        handle_error();
        error_message(_error_none, "src/a.cpp", 3, "none");
    });
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, "1\n");
    std::string log = log_after_banner();
    // The cut takes the newline too, so the next entry follows at once. That entry is the
    // assertion from src/foundation/errors.cpp, and its first letter is the "s" expected after 255
    // m's.
    EXPECT_EQ(log.substr(0, 256), std::string(255, 'm') + "s") << "the cut line runs into the next";
    // The search starts after the line number of the check in errors.cpp, so the test doesn't
    // depend on where that check stands.
    EXPECT_NE(log.find(": vassert: error code 40 - code >= 0 && code < NUMBER_OF_ERROR_MESSAGE_CODES\n"
                       "Error: Unknown in src/a.cpp, line #2: odd\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("src/foundation/errors.cpp, line #"), std::string::npos) << log;
    EXPECT_NE(log.find(": assert: code!=_error_none\nError: None in src/a.cpp, line #3: none\n"), std::string::npos)
        << log;
}

// A fatal code ends the program inside error_message, without the caller having to call
// handle_error.
TEST(fatal_error, each_fatal_code_ends_the_program_with_itself_as_exit_status_after_the_exit_routines)
{
    struct fatal_case {
        int16_t code;
        const char *message;
        std::string expected_log;
    };
    // An assertion failure is logged as "halt" in place of "Error:" and a name. The row with a
    // null message shows that a fatal code still exits, and still logs the exit, when it has no
    // line of its own.
    const std::vector<fatal_case> cases = {
        {_error_out_of_memory, "no memory",
            "Error: Out of Memory in src/a.cpp, line #5: no memory\nhandle_error: exiting with code 8\n"},
        {_error_out_of_memory, nullptr, "handle_error: exiting with code 8\n"},
        {_error_assertion_failure, "broken",
            "halt in src/a.cpp, line #5: broken\nhandle_error: exiting with code 16\n"},
        {_error_out_of_sync, "diverged",
            "Error: Out of Sync in src/a.cpp, line #5: diverged\nhandle_error: exiting with code 17\n"},
    };
    test::temporary_working_folder folder;
    for (const fatal_case &row : cases) {
        SCOPED_TRACE(row.expected_log);
        test::child_result child = test::run_in_child([&] {
            start_log();
            atexit([] { printf("exit routine ran\n"); });
            // The row without a message passes a null format, so its null pointer is never handed
            // to "%s".
            error_message(row.code, "src/a.cpp", 5, row.message ? "%s" : no_format, row.message);
            printf("went on\n");
        });
        ASSERT_TRUE(child.exited) << child.output;
        EXPECT_EQ(child.exit_status, row.code);
        // The exit routine's text shows that the program ends through exit and not abruptly, and
        // the lack of "went on" shows that error_message did not return.
        EXPECT_EQ(child.output, "exit routine ran\n");
        EXPECT_EQ(log_after_banner(), row.expected_log);
    }
}

// Exit routines run while the program is already ending with code 16, and they may raise errors
// themselves.
TEST(fatal_error, errors_raised_by_exit_routines_after_an_assertion_failure_are_logged_as_pause_or_halt)
{
    test::temporary_working_folder folder;
    test::child_result child = test::run_in_child([] {
        start_log();
        // Has to be registered before the fatal error below, as that call doesn't return.
        atexit([] {
            error_message(_error_file_system_write, "src/exit.cpp", 30, "late write");
            error_message(_error_assertion_failure, "src/exit.cpp", 31, "late check");
            int pending = pending_error_code();
            // The assertion failure is still pending here, so handle_error must return 0. Leaving
            // the program again from within an exit routine would call exit a second time, which
            // the language leaves undefined.
            printf("pending %d handled %d\n", pending, handle_error());
        });
        error_message(_error_assertion_failure, "src/a.cpp", 20, "broken");
    });
    ASSERT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exit_status, 16);
    EXPECT_EQ(child.output, "pending 16 handled 0\n");
    // While code 16 is pending, a later error of another kind is logged as "pause" and a further
    // assertion failure as "halt". Neither adds another "exiting" line.
    EXPECT_EQ(log_after_banner(),
        "halt in src/a.cpp, line #20: broken\n"
        "handle_error: exiting with code 16\n"
        "pause in src/exit.cpp, line #30: late write\n"
        "halt in src/exit.cpp, line #31: late check\n");
}

TEST(ignored_errors, non_fatal_errors_are_only_logged_while_ignored_and_handle_error_ends_ignoring)
{
    test::temporary_working_folder folder;
    test::child_result child = test::run_in_child([] {
        start_log();
        set_ignore_errors(true);
        error_message(_error_data_missing, "src/a.cpp", 40, "optional texture");
        // The error raised while ignoring is logged but not recorded. The log takes the name from
        // the pending code, which is 0, and so reads "Error: None".
        printf("%d %d\n", pending_error_code(), handle_error());

        set_ignore_errors(false);
        error_message(_error_file_system_read, "src/a.cpp", 41, "read");
        set_ignore_errors(true);
        // Ignoring leaves an already pending error in place: code 3 stays pending, and this line
        // is logged as "File system Read".
        error_message(_error_data_missing, "src/a.cpp", 42, "optional");
        int pending = pending_error_code();
        bool handled = handle_error();
        // No call turns ignoring off before this line. That code 10 becomes pending shows that
        // handle_error did it.
        error_message(_error_data_corrupted, "src/a.cpp", 43, "no longer ignored");
        printf("%d %d %d\n", pending, handled, pending_error_code());
    });
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, "0 0\n3 1 10\n");
    EXPECT_EQ(log_after_banner(),
        "Error: None in src/a.cpp, line #40: optional texture\n"
        "Error: File system Read in src/a.cpp, line #41: read\n"
        "Error: File system Read in src/a.cpp, line #42: optional\n"
        "Error: Data Corrupted in src/a.cpp, line #43: no longer ignored\n");
}

TEST(ignored_errors, a_fatal_error_still_ends_the_program_while_errors_are_ignored)
{
    test::temporary_working_folder folder;
    test::child_result child = test::run_in_child([] {
        start_log();
        set_ignore_errors(true);
        error_message(_error_out_of_memory, "src/a.cpp", 50, "no memory");
    });
    ASSERT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exit_status, 8);
    EXPECT_EQ(log_after_banner(),
        "Error: Out of Memory in src/a.cpp, line #50: no memory\nhandle_error: exiting with code 8\n");
}

TEST(assertions, each_form_logs_its_line_with_the_source_of_the_check_and_execution_goes_on)
{
    struct assertion_case {
        // Called twice for each row: in the child to write the log, and in the test's own process
        // to learn the line number.
        std::function<int()> fail; // returns the line of the check
        std::string text;
    };
    // Each check and its __LINE__ stand on one line.
    // clang-format off
    const std::vector<assertion_case> cases = {
        {[] { int value = 1; vesk_assert(value == 2); return __LINE__; }, "assert: value == 2"},
        {[] { int value = 1; vassert(value == 2, "value is %d", value); return __LINE__; }, "vassert: value is 1 - value == 2"},
        {[] { int value = 1; vwarn(value > 3, "small %s", "value"); return __LINE__; }, "vwarn: small value - value > 3"},
        {[] { vpause("unsupported %s", "mode"); return __LINE__; }, "vpause: unsupported mode"},
        {[] { halt(); return __LINE__; }, "halt"},
        {[] { vhalt("never %d", 3); return __LINE__; }, "halt: never 3"},
    };
    // clang-format on
    test::temporary_working_folder folder;
    test::child_result child = test::run_in_child([&] {
        start_log();
        int value = 1;
        // Checks that hold must log nothing, so none of these three lines appears in the expected
        // log.
        vesk_assert(value == 1);
        vassert(value == 1, "unused %d", value);
        vwarn(value == 1, "unused");
        // A line number is printed only if the function goes on past its failed check, so the
        // output shows that none of the forms, halt included, ends the program.
        for (const assertion_case &row : cases) printf("%d\n", row.fail());
    });
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;

    std::string expected_log;
    std::string expected_output;
    for (const assertion_case &row : cases) {
        // The checks fail here again, in the test's own process, where start_log was not called.
        // The comparison below expects the log to hold the child's lines only.
        int line = row.fail();
        expected_output += std::to_string(line) + "\n";
        expected_log += std::string(__FILE__) + ", line #" + std::to_string(line) + ": " + row.text + "\n";
    }
    EXPECT_EQ(child.output, expected_output);
    EXPECT_EQ(log_after_banner(), expected_log);
}

} // namespace
} // namespace vesk
