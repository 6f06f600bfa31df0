// plugin_lookup_test.cpp: the lookup against the tests' own HTTP responder on 127.0.0.1 (the form, the agent, which
// answers name an address, a silent or endless service, no libcurl at all), its configured address, and addresses
// handed to the stub browser.

#include "net/plugin_lookup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/inifile.h"
#include "support/http_responder.h"
#include "support/log_capture.h"
#include "support/stub_xdg_open.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// The search resumes one character past each match, so overlapping matches count as well: "aa" is
// found twice in "aaa". An exact count lets a test tell a line logged once from one logged on
// every call.
size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class plugin_lookup_service : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lookup's state belongs to no object and outlives a test, so it is reset at both ends
        // of each one.
        reset_plugin_lookup();
        set_plugin_lookup_timeouts(300, 1000);
        mkdir("preferences", 0777);
        // The file has to be written before inifile_load(), which is what brings the responder's
        // address into the settings.
        test::write_file("preferences/poweruser.txt", "[Net.PluginLookup]\nWebUrl = " + responder.url() + "\n");
        inifile_load();
    }
    void TearDown() override
    {
        reset_plugin_lookup();
        // The file goes first and the settings are loaded again after it, or later tests would
        // still be pointed at a responder that is gone.
        unlink("preferences/poweruser.txt");
        inifile_load();
    }
    test::temporary_working_folder folder;
    test::http_responder responder;
};

TEST_F(plugin_lookup_service, the_form_and_which_answers_name_an_address)
{
    const std::string mebibyte = "http://host/" + std::string(1024 * 1024, 'p');
    const struct {
        std::string answer;
        // The size the lookup is told, not the real one of 64: with 5 the address is cut to four
        // characters and a terminator, "http".
        int32_t buffer_size;
        bool found;
        const char *address;
    } cases[] = {
        {"http://host/p", 64, true, "http://host/p"},
        {"http://host/p", 5, true, "http"},
        {"Not found.", 64, false, ""},
        {"Not found http://host/p", 64, false, ""},
        {"https://host/p", 64, false, ""},
        {"HTTP://host/p", 64, false, ""},
        {"", 64, false, ""},
        {mebibyte, 64, false, ""},
    };
    // The responder keeps its requests across the cases, so this count runs on instead of starting
    // again for each.
    size_t asked = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 32));
        responder.answer_with(c.answer);
        char address[64];
        strlcpy(address, "", sizeof(address));
        // The largest checksum must reach the form as 4294967295; formatted as a signed number it
        // would read -1.
        EXPECT_EQ(lookup_plugin("Tall Grass", "www.grass.example/get", 0xFFFFFFFFu, address, c.buffer_size), c.found);
        if (c.found) {
            EXPECT_STREQ(address, c.address);
        }
        const std::vector<test::http_request_record> requests = responder.requests();
        // Each lookup must ask exactly once, even when the answer is refused. The assertion also
        // keeps back() off an empty list.
        ASSERT_EQ(requests.size(), ++asked);
        const test::http_request_record &request = requests.back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/plugins/find");
        EXPECT_EQ(request.agent, "libcurl-agent/vesk2 (Linux; Build 428)");
        const std::map<std::string, std::string> fields = {{"plugin_name", "Tall Grass"},
            {"plugin_url", "www.grass.example/get"}, {"plugin_checksum", "4294967295"}};
        // The whole map is compared, so an extra form field fails the test just as a missing one
        // does.
        EXPECT_EQ(request.fields, fields);
    }
}

TEST_F(plugin_lookup_service, a_silent_service_gives_no_address_once_the_time_is_up)
{
    responder.hold_silent(true);
    char address[64] = "";
    EXPECT_FALSE(lookup_plugin("Tall Grass", "", 1, address, sizeof(address)));
    // The recorded request shows that the lookup failed for want of an answer, not for want of a
    // connection.
    EXPECT_EQ(responder.requests().size(), 1u) << "it was asked";
}

TEST_F(plugin_lookup_service, the_configured_address_is_logged_once)
{
    test::log_capture log;
    responder.answer_with("http://host/p");
    char address[64];
    EXPECT_TRUE(lookup_plugin("a", "b", 2, address, sizeof(address)));
    EXPECT_TRUE(lookup_plugin("a", "b", 2, address, sizeof(address)));
    EXPECT_EQ(occurrences(log.text(), "Using Plugin Lookup URL = " + responder.url() + "\n"), 1u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "CURL: Loaded CURL library '"), 1u);
}

TEST_F(plugin_lookup_service, without_libcurl_one_line_is_logged_and_nothing_is_asked)
{
    test::log_capture log;
    static const char *const none[] = {"libvesk-no-such-curl.so"};
    // With a count of 0 no name in the array is tried.
    set_curl_library_names(none, 0);
    responder.answer_with("http://host/p");
    char address[64];
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(lookup_plugin("a", "b", 2, address, sizeof(address)));
    EXPECT_EQ(occurrences(log.text(),
                  "CURL: CURL library not found. Plugin Lookup and Automatic Update features will be disabled.\n"),
        1u)
        << log.text();
    // The bare prefix would match any other line of this kind too, so one match means the line
    // above was the only one.
    EXPECT_EQ(occurrences(log.text(), "CURL:"), 1u);
    EXPECT_TRUE(responder.requests().empty());
    // A name that does not load is passed over for the next.
    reset_plugin_lookup();
    static const char *const second_loads[] = {"libvesk-no-such-curl.so", "libcurl.so.4"};
    set_curl_library_names(second_loads, 2);
    EXPECT_TRUE(init_libcurl());
    EXPECT_TRUE(log.contains("CURL: Loaded CURL library 'libcurl.so.4'."));
}

TEST(go_to_url, the_stub_browser_gets_the_one_argument_and_no_child_is_left)
{
    test::temporary_working_folder folder;
    const std::string record = folder.path() + "/xdg-open.txt";
    setenv(test::XDG_OPEN_RECORD_VARIABLE, record.c_str(), 1);
    const struct {
        const char *address;
        // The recorded text is the number of arguments and then the argument, so "p q" must arrive
        // as one argument with its space.
        const char *recorded; // null: the tool is not started
    } cases[] = {
        {"http://host/p q", "1\nhttp://host/p q\n"},
        {"http://host/$(touch x)`y`;z", "1\nhttp://host/$(touch x)`y`;z\n"},
        {"--help", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        // Without this the text of the case before could be taken for the result of this one.
        unlink(record.c_str());
        go_to_url(c.address);
        // The address is remembered even when the tool is not started, as for "--help".
        EXPECT_STREQ(get_last_url_opened(), c.address);
        // The browser runs on its own, so its record is polled for up to 200 * 10 ms = 2 s,
        // stopping as soon as the text matches.
        for (int i = 0; i < 200 && c.recorded && test::read_file(record) != c.recorded; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // An absence cannot be polled for; the fixed wait gives a wrongly started tool time to
        // write its record.
        if (!c.recorded) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(test::read_file(record), c.recorded ? c.recorded : "");
        int status = 0;
        // With WNOHANG, waitpid gives a positive id only for a child that has ended and was not
        // yet waited for.
        EXPECT_LE(waitpid(-1, &status, WNOHANG), 0) << "a child of the test left behind";
    }
    // Had a shell seen the second address, its touch would have made this file in the working
    // folder.
    EXPECT_FALSE(test::file_exists("x")) << "nothing of the address ran";
    unsetenv(test::XDG_OPEN_RECORD_VARIABLE);
    reset_plugin_lookup();
}

} // namespace
} // namespace vesk
