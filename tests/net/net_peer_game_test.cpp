// net_peer_game_test.cpp: network games on loopback, one process per machine: they execute the same commands at the
// same ticks, and every film they leave replays in sync under the film check.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "content/film_builder.h"
#include "support/net_peer.h"
#include "support/test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

struct peer_process {
    std::string folder;
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
};

class net_peer_game : public ::testing::Test {
protected:
    // A game folder of its own for each machine, with the program for the film check.
    std::string make_peer_folder(const std::string &name)
    {
        std::string path = folder.path() + "/" + name;
        fs::create_directories(path);
        fs::path previous = fs::current_path();
        fs::current_path(path);
        EXPECT_TRUE(write_film_game_folder());
        fs::current_path(previous);
        fs::copy_file(VESK2_BINARY, path + "/vesk2");
        return path;
    }

    peer_process start(const std::string &name, test::net_peer_options options)
    {
        peer_process peer;
        peer.folder = make_peer_folder(name);
        fflush(nullptr);
        peer.pid = fork();
        if (peer.pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(peer.folder.c_str()) != 0) _exit(2);
            int log = open("peer_output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            test::forget_definition_kinds();
            int status = test::run_net_peer(options);
            fflush(nullptr);
            _exit(status);
        }
        return peer;
    }

    // Waits for every peer, killing all of them at the time limit.
    void wait_for(std::vector<peer_process *> peers, int timeout_seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
        for (;;) {
            bool all = true;
            for (peer_process *peer : peers) {
                if (!peer->ended && waitpid(peer->pid, &peer->status, WNOHANG) == peer->pid) peer->ended = true;
                all = all && peer->ended;
            }
            if (all) return;
            if (std::chrono::steady_clock::now() > deadline) {
                for (peer_process *peer : peers) {
                    if (!peer->ended) {
                        kill(peer->pid, SIGKILL);
                        waitpid(peer->pid, &peer->status, 0);
                        peer->ended = true;
                        peer->status = -1;
                    }
                }
                return;
            }
            usleep(20000);
        }
    }

    static bool played(const peer_process &peer)
    {
        return peer.status != -1 && WIFEXITED(peer.status) && WEXITSTATUS(peer.status) == 0;
    }

    static std::string describe(const peer_process &peer)
    {
        return peer.folder + " status " + std::to_string(peer.status) + ": "
            + test::read_file(peer.folder + "/peer_output.txt");
    }

    static std::vector<std::string> lines(const std::string &path)
    {
        std::vector<std::string> result;
        std::string text = test::read_file(path);
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            result.push_back(text.substr(start, end - start));
        }
        return result;
    }

    // The commands both executed, up to the tick the shorter of the two reached.
    static void expect_same_commands(const peer_process &a, const peer_process &b)
    {
        std::vector<std::string> first = lines(a.folder + "/commands.txt");
        std::vector<std::string> second = lines(b.folder + "/commands.txt");
        size_t common = std::min(first.size(), second.size());
        EXPECT_GT(common, 20u);
        for (size_t i = 0; i < common; ++i) ASSERT_EQ(first[i], second[i]) << "command " << i;
    }

    // The film check over the machine's film; its log.
    static std::string check_film(const peer_process &peer, const std::string &film)
    {
        fs::create_directories(peer.folder + "/oos_checker_films");
        fs::rename(peer.folder + "/recordings/" + film, peer.folder + "/oos_checker_films/" + film);
        fs::remove(peer.folder + "/vesk_log.txt");
        test::child_result result = test::run_program({peer.folder + "/vesk2", "--oos_check"}, "/",
            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 120);
        EXPECT_TRUE(result.exited) << result.output;
        return test::read_file(peer.folder + "/vesk_log.txt");
    }

    std::pair<peer_process, peer_process> play_host_and_client(int32_t ticks, int32_t client_extra_draws = 0)
    {
        int pipe_fds[2];
        EXPECT_EQ(pipe(pipe_fds), 0);
        test::net_peer_options host_options;
        host_options.host = true;
        host_options.port_fd = pipe_fds[1];
        host_options.game_ticks = ticks;
        host_options.seed = 77;
        host_options.film_name = "host film";
        peer_process host = start("host", host_options);
        close(pipe_fds[1]);
        byte port[2] = {};
        fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        ssize_t read_bytes = 0;
        while (read_bytes < 2 && std::chrono::steady_clock::now() < deadline) {
            ssize_t n = read(pipe_fds[0], port + read_bytes, size_t(2 - read_bytes));
            if (n > 0) read_bytes += n;
            if (n == 0) break;
            usleep(10000);
        }
        close(pipe_fds[0]);
        test::net_peer_options client_options = host_options;
        client_options.host = false;
        client_options.port_fd = -1;
        client_options.port = uint16_t(port[0] << 8 | port[1]);
        client_options.film_name = "client film";
        client_options.extra_random_draws = client_extra_draws;
        peer_process client;
        if (read_bytes == 2) client = start("client", client_options);
        std::vector<peer_process *> peers = {&host};
        if (client.pid > 0) peers.push_back(&client);
        wait_for(peers, 150);
        EXPECT_EQ(read_bytes, 2) << describe(host);
        return {host, client};
    }

    test::temporary_working_folder folder;
};

TEST_F(net_peer_game, a_host_and_a_client_play_in_lockstep_and_their_films_replay_in_sync)
{
    auto [host, client] = play_host_and_client(1600);
    ASSERT_TRUE(played(host)) << describe(host);
    ASSERT_TRUE(played(client)) << describe(client);
    expect_same_commands(host, client);
    for (auto [peer, film] : {std::pair{&host, "host film"}, std::pair{&client, "client film"}}) {
        SCOPED_TRACE(film);
        std::string log = check_film(*peer, film);
        EXPECT_NE(log.find("Finished playback after"), std::string::npos) << log;
        EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << log;
    }
}

TEST_F(net_peer_game, a_client_that_draws_one_more_random_value_goes_out_of_sync)
{
    auto [host, client] = play_host_and_client(600, 1);
    ASSERT_TRUE(played(host)) << describe(host);
    ASSERT_TRUE(client.status != -1 && WIFEXITED(client.status)) << describe(client);
    EXPECT_EQ(WEXITSTATUS(client.status), test::NET_PEER_OUT_OF_SYNC) << describe(client);
    std::string log = test::read_file(client.folder + "/vesk_log.txt");
    EXPECT_NE(log.find("OOS occurred"), std::string::npos) << log;
}

} // namespace
} // namespace vesk
