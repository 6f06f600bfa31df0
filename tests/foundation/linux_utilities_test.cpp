// linux_utilities_test.cpp: the user's name, memory sizes, the working folder, string resources and message boxes.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "foundation/system_info.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Runs the platform helpers against the machine's own values, read through system calls or /proc,
// or against made-up input. Code that would change the working folder, the environment or the
// error state of the test process runs in a child, and the parent judges it by exit status and
// captured output. The message-box tests put fake shell programs into a private folder, make that
// folder the child's whole PATH, and then compare the arguments the fakes wrote down. Their order
// is fixed: install the fakes, show the box, read the records.
struct account_case {
    bool has_entry;
    const char *login;
    const char *full_name;
    int max_length;
    boolean login_name;
    const char *expected;
};

TEST(account_name, comes_from_the_entry_cut_to_the_buffer)
{
    // The length counts the terminator, so 4 leaves room for three characters and "player" becomes
    // "pla". A full name ends at its first comma and is then cut: "Ann Smith" has 9 characters, so
    // it fits whole in 10 and loses its last letter in 9. An entry with an empty full name gives
    // an empty name, not "player", which stands in only when there is no entry.
    const account_case cases[] = {
        {false, nullptr, nullptr, 32, false, "player"},
        {false, nullptr, nullptr, 32, true, "player"},
        {false, nullptr, nullptr, 4, false, "pla"},
        {true, "asmith", "Ann Smith,Room 12,555-0100", 32, false, "Ann Smith"},
        {true, "asmith", "Ann Smith", 32, false, "Ann Smith"},
        {true, "asmith", "Ann Smith,Room 12", 32, true, "asmith"},
        {true, "asmith", "Ann Smith", 6, false, "Ann S"},
        {true, "asmith", "Ann Smith,Room", 10, false, "Ann Smith"},
        {true, "asmith", "Ann Smith,Room", 9, false, "Ann Smit"},
        {true, "asmith", "Ann", 4, true, "asm"},
        {true, "asmith", "", 32, false, ""},
    };
    for (const account_case &c : cases) {
        struct passwd entry {};
        // The passwd fields are plain char pointers while the cases hold string literals, so the
        // function under test may read these strings but must not write to them.
        entry.pw_name = const_cast<char *>(c.login);
        entry.pw_gecos = const_cast<char *>(c.full_name);
        char name[64];
        // Without this fill a zero byte left on the stack could end the string, and a missing
        // terminator would go unnoticed.
        memset(name, 'x', sizeof(name));
        name_from_account_entry(c.has_entry ? &entry : nullptr, name, c.max_length, c.login_name);
        EXPECT_STREQ(name, c.expected) << "full name \"" << (c.full_name ? c.full_name : "(none)") << "\", length "
                                       << c.max_length << ", login " << c.login_name;
    }
}

TEST(account_name, of_the_running_user_is_its_login_name)
{
    // getpwuid returns null for a user id without an account entry, as can happen in a container;
    // the expected name is then the fallback "player".
    const struct passwd *entry = getpwuid(geteuid());
    char name[256];
    get_name_from_system(name, sizeof(name), true);
    EXPECT_STREQ(name, entry ? entry->pw_name : "player");
}

TEST(memory, sizes_are_positive_and_clamped_to_a_signed_32_bit_value)
{
    int32_t physical = get_physical_memory_size();
    int32_t available = free_memory();
    EXPECT_GT(physical, 0);
    EXPECT_GT(available, 0);
    // Machines with more than 2 GiB report the largest signed 32-bit value.
    int64_t exact = (int64_t)sysconf(_SC_PAGESIZE) * sysconf(_SC_PHYS_PAGES);
    // With 8 GiB the product is 8589934592, which is above INT32_MAX, so 2147483647 is expected;
    // smaller machines must report the exact product.
    EXPECT_EQ(physical, exact > INT32_MAX ? INT32_MAX : exact);
    EXPECT_LE(available, physical);
}

TEST(tick_count, counts_milliseconds)
{
    uint32_t before = machine_tick_count();
    usleep(50 * 1000);
    // Unsigned subtraction stays right when the counter wraps between the readings: 0xFFFFFFF0
    // before and 0x22 after still give 50.
    uint32_t elapsed = machine_tick_count() - before;
    // One millisecond of slack is left below the 50 slept. The upper bound is wide enough for a
    // busy machine, yet a counter running in microseconds would give about 50000 and fail.
    EXPECT_GE(elapsed, 49u);
    EXPECT_LT(elapsed, 10000u);
}

TEST(working_directory, becomes_the_folder_of_the_executable)
{
    std::string expected = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    // Changing folder in a child leaves this process where it was.
    test::child_result result = test::run_in_child([&] {
        // Starting from the root folder means the answer cannot be right by chance. Exit codes 2
        // and 3 tell a failed chdir from a failed getcwd.
        if (chdir("/") != 0) _exit(2);
        initialize_working_directory();
        char folder[PATH_MAX];
        if (!getcwd(folder, sizeof(folder))) _exit(3);
        printf("%s", folder);
    });
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, expected);
}

TEST(string_resources, there_are_none)
{
    char buffer[16];
    // The old text makes the empty string checked below proof that getcstr cleared the buffer,
    // even though it returns null.
    strlcpy(buffer, "left over", sizeof(buffer));
    EXPECT_EQ(getcstr(buffer, 128, 3), nullptr);
    EXPECT_STREQ(buffer, "");
}

// Fake message-box programs that record how they were called, one argument a line, then wait a moment
// and leave a mark, so a test can tell that the caller waited for them.
class message_box : public ::testing::Test {
protected:
    // Must stay declared before programs, whose initializer calls folder.path(); members are built
    // in order of declaration.
    test::temporary_working_folder folder;
    std::string programs = folder.path() + "/bin";

    void SetUp() override { mkdir(programs.c_str(), 0755); }

    // The script sets its own PATH because show() leaves only the fake folder there, where sleep
    // and touch would not be found. The record's path stands in single quotes in the script, so
    // the temporary folder's path must not contain one.
    void install_fake(const char *program)
    {
        std::string record = folder.path() + "/" + program + ".args";
        std::string script = programs + "/" + program;
        test::write_file(script,
            "#!/bin/sh\n"
            "PATH=/usr/bin:/bin\n"
            "printf '%s\\n' "
                + std::string(program) + " \"$@\" > '" + record
                + "'\n"
                  "sleep 0.2\n"
                  "touch '"
                + record + ".done'\n");
        chmod(script.c_str(), 0755);
    }

    // Shows the box in a child with only the fake programs on PATH and a display, or without a display.
    test::child_result show(const char *text, bool with_display)
    {
        return test::run_in_child([&] {
            // Replacing PATH instead of adding to it keeps a zenity or xmessage installed on the
            // machine from being found.
            setenv("PATH", programs.c_str(), 1);
            if (with_display) setenv("DISPLAY", ":97", 1);
            initialize_system_info();
            initialize_error_state("Vesk II");
            show_message_box(text);
            // Printed once: a child whose programs could not start must not come back here.
            printf("returned\n");
        });
    }

    std::string recorded(const char *program) { return test::read_file(folder.path() + "/" + program + ".args"); }
    bool finished(const char *program) { return test::file_exists(folder.path() + "/" + program + ".args.done"); }
};

// Each piece would leave a file if a shell read the text: the $( ) makes x, the backquotes make y
// and the pipe makes z. The quotes and spaces would also break up an argument pasted into a
// command line.
const char SHELL_TEXT[] = "$(touch x); \"quoted\" `touch y` | touch z";

TEST_F(message_box, runs_zenity_with_the_text_as_one_argument_and_waits)
{
    install_fake("zenity");
    install_fake("xmessage");
    test::child_result result = show(SHELL_TEXT, true);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
    // The captured output includes standard error, as the test without a display shows, so this
    // also proves that the text is not printed when a program has shown it.
    EXPECT_EQ(result.output, "returned\n");
    // The fake prints one argument a line, so text split at its spaces would take several lines
    // here.
    EXPECT_EQ(recorded("zenity"), std::string("zenity\n--error\n--text\n") + SHELL_TEXT + "\n");
    EXPECT_TRUE(finished("zenity"));
    EXPECT_FALSE(test::file_exists(folder.path() + "/xmessage.args"));
    for (const char *made : {"x", "y", "z"}) EXPECT_FALSE(test::file_exists(folder.path() + "/" + made)) << made;
}

TEST_F(message_box, falls_back_to_xmessage_with_an_ok_button_then_gives_up)
{
    install_fake("xmessage");
    test::child_result result = show(SHELL_TEXT, true);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "returned\n");
    EXPECT_EQ(recorded("xmessage"),
        std::string("xmessage\n-buttons\nOK:101\n-default\nOK\n-center\n") + SHELL_TEXT + "\n");
    EXPECT_TRUE(finished("xmessage"));
    for (const char *made : {"x", "y", "z"}) EXPECT_FALSE(test::file_exists(folder.path() + "/" + made)) << made;

    // With neither program the box is not shown, its text goes to standard error, and the caller goes on.
    unlink((programs + "/xmessage").c_str());
    // The record of the first call has to go, or the last check would find it and take it for a
    // new run.
    unlink((folder.path() + "/xmessage.args").c_str());
    result = show("only the terminal sees this", true);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "only the terminal sees this\nreturned\n");
    EXPECT_FALSE(test::file_exists(folder.path() + "/xmessage.args"));
}

TEST_F(message_box, without_a_display_is_logged_and_printed_on_standard_error)
{
    // Both programs are installed, so the missing records below show that the lack of a display
    // kept them from running, not the lack of a program.
    install_fake("zenity");
    install_fake("xmessage");
    test::child_result result = show("Another copy is already running.", false);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "Another copy is already running.\nreturned\n");
    EXPECT_FALSE(test::file_exists(folder.path() + "/zenity.args"));
    EXPECT_FALSE(test::file_exists(folder.path() + "/xmessage.args"));
    EXPECT_NE(test::read_file(folder.path() + "/" + LOG_FILE_NAME).find("Another copy is already running."),
        std::string::npos);
}

} // namespace
} // namespace vesk
