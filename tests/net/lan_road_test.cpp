// lan_road_test.cpp: the road of a game on the local network, end to end: two copies of vesk2 in demo folders of
// their own, each on its own Xvfb screen and in its own network namespace, the two joined by a veth pair, driven
// only by the hand at the mouse and keyboard. One hosts from the main menu through the protocol and create-or-join
// dialogs, the other finds the game in the list of the local network and joins; in the lobby the host looks at the
// game's options, the client chats and readies, the host starts, and both go into the game.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_reader.h"
#include "support/film_check.h"
#include "support/net_namespace_pair.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

using test::click_at;
using test::pause_for;
using test::press_key;
using test::touch_file;
using test::type_text;
using test::wait_for_file;
using test::xvfb_step;

// Places in the menu's 640 x 480 window, as the demo layouts put them.
constexpr int NETWORK_GAME_X = 320, NETWORK_GAME_Y = 214;           // the main menu's third button
constexpr int PROTOCOL_OK_X = 500, PROTOCOL_OK_Y = 413;             // 'nesp'
constexpr int HOST_RADIO_X = 190, HOST_RADIO_Y = 90;                // 'Inet'
constexpr int FIRST_GAME_ROW_X = 160, FIRST_GAME_ROW_Y = 142;       // 'Inet': the first game of the local network
constexpr int CREATE_JOIN_X = 560, CREATE_JOIN_Y = 383;             // 'Inet': Create or Join
constexpr int CHAT_ENTRY_X = 276, CHAT_ENTRY_Y = 458;               // 'ne#1'
constexpr int READY_X = 584, READY_Y = 256;                         // 'ne#1'
constexpr int START_X = 210, START_Y = 256;                         // 'ne#1'
constexpr int GAME_OPTIONS_X = 80, GAME_OPTIONS_Y = 256;            // 'ne#1'
constexpr int PARAMETERS_CANCEL_X = 485, PARAMETERS_CANCEL_Y = 462; // '!ngp'
// The lobby's Leave button, in the window.
constexpr int LEAVE_LEFT = 276, LEAVE_TOP = 246, LEAVE_RIGHT = 404, LEAVE_BOTTOM = 266;
// The lobby's chat list, in the window.
constexpr int CHAT_LEFT = 16, CHAT_TOP = 326, CHAT_RIGHT = 608, CHAT_BOTTOM = 440;

const char CHAT_LINE[] = "hello from the valley";

// Runs folder/vesk2 inside the namespace; the program's folder stays its own, as it finds it from its executable.
std::string write_program_in_namespace(const std::string &folder, const std::string &name_space)
{
    const std::string script = folder + "/vesk2_in_namespace";
    std::ofstream out(script);
    out << "#!/bin/sh\nexec ip netns exec " << name_space << " '" << folder << "/vesk2' \"$@\"\n";
    out.close();
    chmod(script.c_str(), 0755);
    return "vesk2_in_namespace";
}

test::screenshot_pixels picture_of(const std::string &shot)
{
    return test::screenshot_from_bmp(test::parse_bmp(test::read_file(shot)));
}

// Pixels of the chat list lighter than its dark background: the ink of the lines it shows.
int chat_ink(const test::screenshot_pixels &picture)
{
    int ink = 0;
    for (int y = CHAT_TOP; y < CHAT_BOTTOM && y < picture.height; ++y) {
        for (int x = CHAT_LEFT; x < CHAT_RIGHT && x < picture.width; ++x) {
            const test::rgb8 &p = picture.at(x, y);
            if (p.red + p.green + p.blue > 3 * 128) ++ink;
        }
    }
    return ink;
}

// The share of the lobby's Leave button's pixels that two pictures have alike.
double same_in_leave_button(const test::screenshot_pixels &a, const test::screenshot_pixels &b)
{
    int same = 0, all = 0;
    for (int y = LEAVE_TOP; y < LEAVE_BOTTOM && y < a.height && y < b.height; ++y) {
        for (int x = LEAVE_LEFT; x < LEAVE_RIGHT && x < a.width && x < b.width; ++x) {
            ++all;
            if (a.at(x, y) == b.at(x, y)) ++same;
        }
    }
    return all ? double(same) / all : 0;
}

std::string log_of(const std::string &folder)
{
    return test::read_file(folder + "/vesk_log.txt");
}

class lan_road : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb or xdotool is missing";
        if (!pair.made) GTEST_SKIP() << "network namespaces and a veth pair cannot be made here (needs root and ip)";
        host = folder.path() + "/host";
        client = folder.path() + "/client";
        for (const std::string &game : {host, client}) {
            std::string output;
            ASSERT_TRUE(test::make_demo_folder_with_program(game, &output)) << output;
        }
    }

    test::net_namespace_pair pair{"road"};
    test::temporary_working_folder folder;
    std::string host, client;
};

TEST_F(lan_road, two_machines_meet_in_the_lobby_chat_ready_and_go_into_the_game)
{
    // The two programs meet at marks in the test's folder: a loaded machine stretches their clocks unevenly.
    const std::string host_in_lobby = folder.path() + "/host_in_lobby", client_ready = folder.path() + "/client_ready",
                      host_started = folder.path() + "/host_started";
    const double meeting = 60 * test::build_slowness();
    // The host: Network Game, the local network (the demo's choice), Host a game, Create with the default name; in
    // the lobby a look at the game's options (kept as they are), then the wait for the client; Start once he has
    // chatted and readied.
    const std::vector<xvfb_step> host_steps = {pause_for(3.0), click_at(NETWORK_GAME_X, NETWORK_GAME_Y), pause_for(3.0),
        click_at(PROTOCOL_OK_X, PROTOCOL_OK_Y), pause_for(3.0), click_at(HOST_RADIO_X, HOST_RADIO_Y), pause_for(1.0),
        click_at(CREATE_JOIN_X, CREATE_JOIN_Y), pause_for(5.0), click_at(GAME_OPTIONS_X, GAME_OPTIONS_Y),
        pause_for(3.0), press_key("Print"), click_at(PARAMETERS_CANCEL_X, PARAMETERS_CANCEL_Y), pause_for(2.0),
        press_key("Print"), touch_file(host_in_lobby), wait_for_file(client_ready, meeting), pause_for(2.0),
        press_key("Print"), click_at(START_X, START_Y), touch_file(host_started), pause_for(15.0), press_key("Print"),
        pause_for(2.0)};
    // The client waits in the list of the local network until the host's game is up and its options looked at;
    // then the game's row, Join, a chat line, Ready, and the game.
    const std::vector<xvfb_step> client_steps = {pause_for(3.0), click_at(NETWORK_GAME_X, NETWORK_GAME_Y),
        pause_for(3.0), click_at(PROTOCOL_OK_X, PROTOCOL_OK_Y), wait_for_file(host_in_lobby, meeting), pause_for(4.0),
        click_at(FIRST_GAME_ROW_X, FIRST_GAME_ROW_Y), pause_for(1.0), click_at(CREATE_JOIN_X, CREATE_JOIN_Y),
        pause_for(5.0), press_key("Print"), click_at(CHAT_ENTRY_X, CHAT_ENTRY_Y), type_text(CHAT_LINE),
        press_key("Return"), pause_for(2.0), click_at(READY_X, READY_Y), pause_for(2.0), press_key("Print"),
        touch_file(client_ready), wait_for_file(host_started, meeting), pause_for(15.0), press_key("Print"),
        pause_for(2.0)};

    const std::string host_program = write_program_in_namespace(host, pair.host_side);
    const std::string client_program = write_program_in_namespace(client, pair.other_side);
    test::xvfb_program_run host_run, client_run;
    // Both screens' slots at once, so that neither program waits for one while the other plays on.
    test::xvfb_slots slots(2);
    const int time_limit = int(100 * test::build_slowness() + 2 * meeting);
    std::thread host_thread([&] {
        host_run = test::run_program_under_xvfb(host, {host_program}, test::stretched_for_the_build(host_steps), 0,
            "1024x768x24", time_limit);
    });
    // Apart by a little, so that the second screen is numbered once the first has taken its number.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::thread client_thread([&] {
        client_run = test::run_program_under_xvfb(client, {client_program}, test::stretched_for_the_build(client_steps),
            0, "1024x768x24", time_limit);
    });
    host_thread.join();
    client_thread.join();

    ASSERT_TRUE(host_run.result.exited) << host_run.result.output;
    ASSERT_TRUE(client_run.result.exited) << client_run.result.output;
    const std::vector<std::string> host_shots = test::screenshots_in(host);
    const std::vector<std::string> client_shots = test::screenshots_in(client);
    const std::vector<std::string> host_names = {"lan_road_host_parameters.bmp", "lan_road_host_lobby_alone.bmp",
        "lan_road_host_lobby.bmp", "lan_road_host_game.bmp"};
    const std::vector<std::string> client_names = {"lan_road_client_lobby.bmp", "lan_road_client_ready.bmp",
        "lan_road_client_game.bmp"};
    for (size_t i = 0; i < host_shots.size() && i < host_names.size(); ++i)
        test::keep_for_the_developer(host_shots[i], host_names[i]);
    for (size_t i = 0; i < client_shots.size() && i < client_names.size(); ++i)
        test::keep_for_the_developer(client_shots[i], client_names[i]);
    test::keep_for_the_developer(host + "/vesk_log.txt", "lan_road_host_log.txt");
    test::keep_for_the_developer(client + "/vesk_log.txt", "lan_road_client_log.txt");
    ASSERT_EQ(host_shots.size(), host_names.size()) << host_run.result.output << log_of(host);
    ASSERT_EQ(client_shots.size(), client_names.size()) << client_run.result.output << log_of(client);

    // The dialogs of the road drawn in the menu's window, the lobby on both machines.
    for (const std::string &shot : {host_shots[0], host_shots[1], host_shots[2], client_shots[0], client_shots[1]}) {
        test::screenshot_pixels picture = picture_of(shot);
        ASSERT_EQ(picture.width, 640) << shot;
        EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "") << shot;
    }
    EXPECT_LT(same_in_leave_button(picture_of(host_shots[0]), picture_of(host_shots[1])), 0.5)
        << "the options dialog is not the lobby";
    EXPECT_GT(same_in_leave_button(picture_of(client_shots[0]), picture_of(host_shots[1])), 0.9)
        << "the client sits in the same lobby";
    // The line the client sent is shown in the host's chat list as well as his own.
    EXPECT_GT(chat_ink(picture_of(host_shots[2])), chat_ink(picture_of(host_shots[1])) + 100)
        << "the chat line reached the host";
    EXPECT_GT(chat_ink(picture_of(client_shots[1])), chat_ink(picture_of(client_shots[0])) + 100)
        << "the chat line is shown to its sender";

    // The game began on both: each took the game's screen (its last picture) and started the map. The window the X
    // server reports after the last step is not asked: in a slow build a program may be making its window anew then.
    for (const std::string &shot : {host_shots[3], client_shots[2]}) {
        test::screenshot_pixels picture = picture_of(shot);
        EXPECT_EQ(picture.width, 1024) << shot;
        EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "") << shot;
    }
    for (const std::string &game : {host, client}) {
        const std::string log = log_of(game);
        EXPECT_NE(log.find("Starting mesh \"Demo Valley\""), std::string::npos) << log;
        EXPECT_EQ(log.find("Data Corrupted"), std::string::npos) << log;
    }
    // Each machine's film of the game replays in sync.
    for (const std::string &game : {host, client}) {
        const test::film_check check = test::check_film_in_folder(game, "Last Recording");
        ASSERT_TRUE(check.result.exited) << check.result.output;
        EXPECT_NE(check.log.find("Finished playback after"), std::string::npos) << game << check.log;
        EXPECT_EQ(check.log.find("Out Of Sync"), std::string::npos) << game << check.log;
    }
}

} // namespace
} // namespace vesk
