// create_join_loopback_test.cpp: joining by address through the real session: a host forked on 127.0.0.1 (a port of
// its own, told through a pipe) and this process's create-or-join dialog, driven by a script, typing the host's
// address. The join reaches the host and the address is remembered; a malformed one says why and is not.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/film_builder.h"
#include "dialogs/button_control.h"
#include "foundation/preferences.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"
#include "metaserver/metaserver_dialogs.h"
#include "net/autohost.h"
#include "net/create_join_dialog.h"
#include "net/net_session.h"
#include "net/network_preferences.h"
#include "net/session_routing.h"
#include "net/vesk_networking.h"
#include "support/net_peer.h"
#include "support/network_dialogs_fixture.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> errors_shown;

// The game's own session calls; only the error box is recorded instead of shown.
const create_join_calls real_session_calls = {
    create_game,
    join_game,
    net_process,
    []() -> boolean { return false; },
    open_autohost_dialog,
    [](const char *text, const char *) { errors_shown.emplace_back(text); },
};

class create_join_loopback : public ::testing::Test, public test::network_dialogs_fixture {
protected:
    void SetUp() override
    {
        // The host first, before this process opens anything the child would inherit half-used.
        start_host();
        ASSERT_NE(port, 0) << host_output();
        start_network_dialogs();
        errors_shown.clear();
        set_create_join_modal_step_for_tests(test::scripted_dialog_step);
        set_create_join_calls_for_tests(&real_session_calls);
        set_metaserver_game_password_for_tests(nullptr);
        ASSERT_TRUE(allocate_network_structures_for_game_session(kTCPIPProtocol));
    }
    void TearDown() override
    {
        setdown_network_game_from_old_netgame_session(false, false);
        set_create_join_calls_for_tests(nullptr);
        set_create_join_modal_step_for_tests(nullptr);
        free_preferences(get_networking_preferences_globals());
        stop_network_dialogs();
        if (host_pid > 0) {
            kill(host_pid, SIGKILL);
            waitpid(host_pid, nullptr, 0);
        }
    }

    // A host of a game for two in a film folder of its own; it waits in its lobby for the second player.
    void start_host()
    {
        host_folder = folder.path() + "/host";
        fs::create_directories(host_folder);
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        fflush(nullptr);
        host_pid = fork();
        if (host_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(pipe_fds[0]);
            if (chdir(host_folder.c_str()) != 0) _exit(2);
            int log = open("host_output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            if (!write_film_game_folder()) _exit(3);
            test::forget_definition_kinds();
            test::net_peer_options options;
            options.host = true;
            options.port_fd = pipe_fds[1];
            options.players_expected = 2;
            // As a host made by the create-or-join dialog: the joining dialog asks for both sockets.
            options.connection_mode = 3;
            options.timeout_seconds = 60;
            int status = test::run_net_peer(options);
            fflush(nullptr);
            _exit(status);
        }
        close(pipe_fds[1]);
        port = test::read_net_peer_port(pipe_fds[0], 60);
        close(pipe_fds[0]);
    }
    std::string host_output() const { return test::read_file(host_folder + "/host_output.txt"); }

    // This machine's player, as the session set-up hands it over.
    boolean run()
    {
        new_player_data player = {};
        player.team_index = NONE;
        player.team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
        player.version = NETWORK_PLAYER_VERSION;
        player.build_number = NETWORK_PLAYER_BUILD_NUMBER;
        strlcpy(player.appearance.name, "Bram", sizeof(player.appearance.name));
        byte_swap_new_player_data(&player);
        char game_name[32] = "Bram's Game", password[32] = "";
        return create_or_join_game(kTCPIPProtocol, get_vesk_networking_globals()->game, "Bram", game_name, password,
            &player, int16_t(VESK_PLAYER_DATA_SIZE));
    }

    std::string host_folder;
    pid_t host_pid = -1;
    uint16_t port = 0;
};

TEST_F(create_join_loopback, a_typed_address_joins_the_host_and_is_remembered)
{
    const std::string address = "127.0.0.1:" + std::to_string(port);
    test::the_dialog_script() = {test::join_by_address(address)};
    ASSERT_TRUE(run()) << (errors_shown.empty() ? "" : errors_shown[0]) << "\n" << host_output();
    EXPECT_EQ(errors_shown, std::vector<std::string>{});
    net_game_data *game = get_vesk_networking_globals()->game;
    EXPECT_FALSE(net_i_am_the_server(game));
    EXPECT_GT(net_get_local_player_id(game), 0) << "the host, player 0, gave this machine an id of its own";
    EXPECT_EQ(test::stored_last_host(), address);
}

TEST_F(create_join_loopback, a_malformed_address_says_why_and_is_not_remembered)
{
    const std::string address = "127.0.0.1:" + std::to_string(port) + "x";
    test::the_dialog_script() = {test::join_by_address(address)};
    test::the_dialog_script().when_done = iCANCEL_TCP_BUTTON;
    EXPECT_FALSE(run());
    ASSERT_EQ(errors_shown.size(), 1u);
    EXPECT_EQ(errors_shown[0], "Could not join the game: " + address);
    EXPECT_EQ(test::stored_last_host(), "(none)");
}

} // namespace
} // namespace vesk
