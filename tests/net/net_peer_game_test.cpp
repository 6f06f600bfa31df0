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
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "content/film_builder.h"
#include "game/new_game_data.h"
#include "net/net_session.h"
#include "support/film_check.h"
#include "support/net_peer.h"
#include "support/test_support.h"
#include "units/commands.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// One forked machine as the test process sees it. Its folder outlives the process, so the
// commands, film and log it left there can be read after it has ended.
struct peer_process {
    std::string folder;
    pid_t pid = -1;
    // The raw waitpid status, to be read through WIFEXITED and its kin, or -1 when wait_for had to
    // kill the peer at the time limit.
    int status = 0;
    // Set once the process has been reaped. Its pid must not be waited for again after that.
    bool ended = false;
};

// Runs whole games in child processes. play forks the host, learns its port through a pipe, forks
// the clients and polls them all until they end; the tests then compare what the machines wrote
// into their folders. Nothing but files, exit statuses and signals passes between a peer and the
// test once the port is known.
class net_peer_game : public ::testing::Test {
protected:
    // A game folder of its own for each machine, with the program for the film check.
    std::string make_peer_folder(const std::string &name)
    {
        std::string path = folder.path() + "/" + name;
        fs::create_directories(path);
        // write_film_game_folder takes no path and fills the current directory, so the test
        // process moves into the new folder for the call and back afterwards.
        fs::path previous = fs::current_path();
        fs::current_path(path);
        EXPECT_TRUE(write_film_game_folder());
        fs::current_path(previous);
        fs::copy_file(VESK2_BINARY, path + "/vesk2");
        return path;
    }

    // Forks one machine. The parent returns at once with the pid; the child runs the whole game
    // inside this call and leaves through _exit, so it never returns into the test.
    peer_process start(const std::string &name, test::net_peer_options options)
    {
        peer_process peer;
        peer.folder = make_peer_folder(name);
        // Text still buffered in stdio would be copied by the fork and written by both processes.
        fflush(nullptr);
        peer.pid = fork();
        if (peer.pid == 0) {
            // The kernel kills the child when its parent dies, so an aborted test run leaves no
            // peers playing on.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(peer.folder.c_str()) != 0) _exit(2);
            // From here on the child's stdout and stderr go to a file in its own folder, which
            // describe quotes when an expectation fails.
            int log = open("peer_output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            test::forget_definition_kinds();
            int status = test::run_net_peer(options);
            // _exit does not flush stdio, so the log would lose its tail without this. A plain
            // exit or return would run the parent's exit handlers, or the remaining tests, a
            // second time in the child.
            fflush(nullptr);
            _exit(status);
        }
        return peer;
    }

    // Waits for every peer, killing all of them at the time limit.
    void wait_for(std::vector<peer_process *> peers, int timeout_seconds,
        const std::function<void(int64_t elapsed_ms)> &during = nullptr)
    {
        auto start = std::chrono::steady_clock::now();
        auto deadline = start + std::chrono::seconds(timeout_seconds);
        for (;;) {
            // The callback runs in the test process before the peers are polled, so it is called
            // at least once and then about every 20 ms. Time spent in it delays both the polling
            // and the deadline check.
            if (during) {
                during(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                           .count());
            }
            bool all = true;
            for (peer_process *peer : peers) {
                // With WNOHANG waitpid gives 0 while the peer runs, and the pid just once, when it
                // is reaped. A peer that is merely stopped also gives 0, as WUNTRACED is not asked
                // for, so a SIGSTOP does not count as an end.
                if (!peer->ended && waitpid(peer->pid, &peer->status, WNOHANG) == peer->pid) peer->ended = true;
                all = all && peer->ended;
            }
            if (all) return;
            if (std::chrono::steady_clock::now() > deadline) {
                for (peer_process *peer : peers) {
                    if (!peer->ended) {
                        kill(peer->pid, SIGKILL);
                        // SIGKILL cannot be ignored and ends a stopped process too, so this
                        // blocking wait returns and leaves no zombie.
                        waitpid(peer->pid, &peer->status, 0);
                        peer->ended = true;
                        // Overwrites the real status, so that a kill at the time limit differs
                        // from a peer that died of SIGKILL during the game.
                        peer->status = -1;
                    }
                }
                return;
            }
            usleep(20000);
        }
    }

    // True only for a normal exit with status 0. A peer that was signalled, ran into the time
    // limit or reported a result of its own has not played.
    static bool played(const peer_process &peer)
    {
        return peer.status != -1 && WIFEXITED(peer.status) && WEXITSTATUS(peer.status) == 0;
    }

    static std::string describe(const peer_process &peer)
    {
        return peer.folder + " status " + std::to_string(peer.status) + ": "
            + test::read_file(peer.folder + "/peer_output.txt");
    }

    // Splits a file at its newlines. Text after the last newline is left out, so a line that a
    // killed peer had half written is not compared: "a\nb\nc" gives "a" and "b".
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
        // Two empty files would agree on everything, so a minimum of shared commands is required
        // before the comparison means anything.
        EXPECT_GT(common, 20u);
        for (size_t i = 0; i < common; ++i) ASSERT_EQ(first[i], second[i]) << "command " << i;
    }

    // The film check over the machine's film; its log.
    static std::string check_film(const peer_process &peer, const std::string &film)
    {
        // Only a check that did not exit fails here. Whether the film stayed in sync is for the
        // caller to read from the log.
        const test::film_check check = test::check_film_in_folder(peer.folder, film);
        EXPECT_TRUE(check.result.exited) << check.result.output;
        return check.log;
    }

    // A host and clients on one game; each client's options from the host's, changed by adjust (client index).
    std::vector<peer_process> play(int clients, test::net_peer_options host_options,
        const std::function<void(int, test::net_peer_options *)> &adjust = nullptr, int timeout_seconds = 150,
        const std::function<void(int64_t elapsed_ms, std::vector<peer_process> &peers)> &during = nullptr)
    {
        // The host reports the port it listens on through this pipe; the child inherits the write
        // end with the fork.
        int pipe_fds[2];
        EXPECT_EQ(pipe(pipe_fds), 0);
        host_options.host = true;
        host_options.port_fd = pipe_fds[1];
        // The host counts as a player: play(15, ...) expects 16.
        host_options.players_expected = int16_t(clients + 1);
        host_options.film_name = "host film";
        std::vector<peer_process> peers;
        peers.push_back(start("host", host_options));
        // The parent gives up its own write end, leaving the host the only writer. If the host
        // dies before it reports, the read meets the end of the pipe.
        close(pipe_fds[1]);
        const uint16_t port = test::read_net_peer_port(pipe_fds[0], 60);
        close(pipe_fds[0]);
        EXPECT_NE(port, 0) << describe(peers[0]);
        host_port = port;
        // Without a port no client is started and the vector holds the host alone. That is why the
        // tests assert the number of peers before they index it.
        for (int i = 0; i < clients && port != 0; ++i) {
            test::net_peer_options options = host_options;
            options.host = false;
            // The client starts from a copy of the host's options, but the descriptor in it was
            // closed above and means nothing in the new process.
            options.port_fd = -1;
            options.port = port;
            options.film_name = "client film";
            if (adjust) adjust(i, &options);
            peers.push_back(start("client " + std::to_string(i), options));
        }
        // Pointers into the vector are taken only after the last push_back, since growth would
        // move the elements. The during callback gets the same vector and must not add to it.
        std::vector<peer_process *> waiting;
        for (peer_process &peer : peers) waiting.push_back(&peer);
        wait_for(waiting, timeout_seconds,
            during ? [&](int64_t elapsed) { during(elapsed, peers); } : std::function<void(int64_t)>());
        return peers;
    }

    // Options for a game of the given length with a fixed seed. The first test relies on the seed
    // being the same for every call, whatever the ticks.
    static test::net_peer_options game_of(int32_t ticks)
    {
        test::net_peer_options options;
        options.game_ticks = ticks;
        options.seed = 77;
        return options;
    }

    // Every machine that played: the same commands, and its film replays in sync.
    static void expect_lockstep(const std::vector<const peer_process *> &peers, const std::string &first_film)
    {
        // The first peer is the reference for all others, and agreement with it means agreement
        // among them as far as the compared commands reach.
        for (size_t i = 1; i < peers.size(); ++i) {
            SCOPED_TRACE(peers[i]->folder);
            expect_same_commands(*peers[0], *peers[i]);
        }
        for (size_t i = 0; i < peers.size(); ++i) {
            SCOPED_TRACE(peers[i]->folder);
            std::string log = check_film(*peers[i], i == 0 ? first_film : "client film");
            // Both lines are needed: a film that never finished would also have no out-of-sync
            // message in its log.
            EXPECT_NE(log.find("Finished playback after"), std::string::npos) << log;
            EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << log;
        }
    }

    test::temporary_working_folder folder;
    uint16_t host_port = 0; // of the last game play began
};

TEST_F(net_peer_game, a_host_and_a_client_play_in_lockstep_and_their_films_replay_in_sync)
{
    std::vector<peer_process> peers = play(1, game_of(1600));
    ASSERT_EQ(peers.size(), 2u);
    for (const peer_process &peer : peers) ASSERT_TRUE(played(peer)) << describe(peer);
    // The game the films hold is the one the lobby began, with the seeds it drew afresh on the host.
    std::string game = test::read_file(peers[0].folder + "/new_game.bin");
    // Checked before the bytes are viewed as a new_game_data; a missing or short file would
    // otherwise be read past its end.
    ASSERT_EQ(game.size(), sizeof(new_game_data));
    EXPECT_NE(reinterpret_cast<const new_game_data *>(game.data())->parameters.random_seed, game_of(0).seed);
    expect_lockstep({&peers[0], &peers[1]}, "host film");
}

// The lobby's begin: every machine builds byte for byte the same new game, but for which player is its own.
TEST_F(net_peer_game, the_lobby_gives_every_machine_the_same_new_game)
{
    std::vector<peer_process> peers = play(2, game_of(300));
    ASSERT_EQ(peers.size(), 3u);
    std::vector<std::string> games;
    for (const peer_process &peer : peers) {
        ASSERT_TRUE(played(peer)) << describe(peer);
        games.push_back(test::read_file(peer.folder + "/new_game.bin"));
    }
    ASSERT_EQ(games[0].size(), sizeof(new_game_data));
    EXPECT_EQ(reinterpret_cast<const new_game_data *>(games[0].data())->player_count, 3);
    EXPECT_EQ(games[1], games[0]);
    EXPECT_EQ(games[2], games[0]);
}

// Only the client draws the extra value, through adjust. The host still has to finish normally,
// while the client must end with the out-of-sync status and say so in its log.
TEST_F(net_peer_game, a_client_that_draws_one_more_random_value_goes_out_of_sync)
{
    std::vector<peer_process> peers = play(1, game_of(600),
        [](int, test::net_peer_options *options) { options->extra_random_draws = 1; });
    ASSERT_EQ(peers.size(), 2u);
    ASSERT_TRUE(played(peers[0])) << describe(peers[0]);
    const peer_process &client = peers[1];
    ASSERT_TRUE(client.status != -1 && WIFEXITED(client.status)) << describe(client);
    EXPECT_EQ(WEXITSTATUS(client.status), test::NET_PEER_OUT_OF_SYNC) << describe(client);
    std::string log = test::read_file(client.folder + "/vesk_log.txt");
    EXPECT_NE(log.find("OOS occurred"), std::string::npos) << log;
}

TEST_F(net_peer_game, sixteen_machines_play_in_lockstep)
{
    // Sixteen programs on one machine: each gets a long limit of its own, the test a shorter one than ctest's.
    test::net_peer_options options = game_of(1600);
    // Below the 250 given to play, so a stuck peer can reach its own limit before wait_for kills
    // it.
    options.timeout_seconds = 240;
    std::vector<peer_process> peers = play(15, options, nullptr, 250);
    ASSERT_EQ(peers.size(), 16u);
    std::vector<const peer_process *> all;
    for (const peer_process &peer : peers) {
        ASSERT_TRUE(played(peer)) << describe(peer);
        all.push_back(&peer);
    }
    expect_lockstep(all, "host film");
}

TEST_F(net_peer_game, clients_killed_mid_game_are_dropped_and_the_rest_play_on)
{
    // Five machines on the demo map's two teams: the clients that captain no team kill themselves at tick 1500.
    std::vector<peer_process> peers = play(4, game_of(1800), [](int, test::net_peer_options *options) {
        options->kill_at_tick = 1500;
        options->kill_only_if_no_captain = true;
    });
    ASSERT_EQ(peers.size(), 5u);
    std::vector<const peer_process *> survivors;
    int killed = 0;
    for (const peer_process &peer : peers) {
        // The -1 of a peer killed at the time limit is not read as a signal, so it falls to the
        // other branch and fails there.
        if (WIFSIGNALED(peer.status) && WTERMSIG(peer.status) == SIGKILL) {
            ++killed;
        } else {
            ASSERT_TRUE(played(peer)) << describe(peer);
            survivors.push_back(&peer);
        }
    }
    // How many clients die depends on who became captain, so the count is taken from the exit
    // statuses and later compared with the drop commands.
    ASSERT_GE(killed, 1);
    // expect_lockstep takes its first entry's film to be the host's, so the host must be among the
    // survivors and lead them.
    ASSERT_EQ(survivors.front(), &peers[0]) << "the host plays on";
    int drops = 0;
    for (const std::string &line : lines(peers[0].folder + "/commands.txt")) {
        int time = 0, verb = 0, player = 0;
        // A command line starts with time, verb and player; lines without three leading numbers
        // are passed over.
        if (sscanf(line.c_str(), "%d %d %d", &time, &verb, &player) == 3 && verb == _command_drop_player) {
            ++drops;
            EXPECT_GE(time, 1500);
        }
    }
    EXPECT_EQ(drops, killed) << "one drop-player command for each";
    expect_lockstep(survivors, "host film");
}

TEST_F(net_peer_game, a_client_whose_bytes_are_held_or_cut_to_single_bytes_keeps_in_step)
{
    struct row {
        const char *what;
        uint32_t delay;
        bool single_bytes;
    };
    const row rows[] = {{"held 200 ms", 200, false}, {"single bytes", 0, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<peer_process> peers = play(1, game_of(900), [&](int, test::net_peer_options *options) {
            options->fault_receive_delay = r.delay;
            options->fault_single_bytes = r.single_bytes;
        });
        ASSERT_EQ(peers.size(), 2u);
        for (const peer_process &peer : peers) ASSERT_TRUE(played(peer)) << describe(peer);
        expect_same_commands(peers[0], peers[1]);
        // The next row uses the same folder names, and copy_file refuses to overwrite the program
        // left there.
        for (const peer_process &peer : peers) fs::remove_all(peer.folder);
    }
}

TEST_F(net_peer_game, clients_wait_for_a_stopped_host_and_go_on_when_it_resumes)
{
    test::net_peer_options options = game_of(1600);
    options.clock_speed = 4;
    // The host is stopped once the game runs (its processes start in about a second) and resumed two seconds later.
    bool stopped = false, resumed = false;
    std::vector<peer_process> peers = play(1, options, nullptr, 150,
        [&](int64_t elapsed, std::vector<peer_process> &all) {
            // Elapsed time counts from after the last fork. Each flag is set only if its signal
            // was delivered, so a failed kill is tried again on the next pass.
            if (!stopped && elapsed > 2500) {
                stopped = kill(all[0].pid, SIGSTOP) == 0;
            } else if (stopped && !resumed && elapsed > 4500) {
                resumed = kill(all[0].pid, SIGCONT) == 0;
            }
        });
    ASSERT_EQ(peers.size(), 2u);
    // Without this the test would also pass on a game that was never interrupted.
    EXPECT_TRUE(stopped && resumed);
    for (const peer_process &peer : peers) ASSERT_TRUE(played(peer)) << describe(peer);
    expect_same_commands(peers[0], peers[1]);
}

// Killed in the lobby, a client's connection closes with its process: the host's lobby drops him from its players
// and its list within the networking's time-out, with nothing from the client to say so.
TEST_F(net_peer_game, a_client_killed_in_the_lobby_leaves_the_hosts_list)
{
    test::net_peer_options options = game_of(300);
    options.clock_speed = 1; // the networking clock's milliseconds are the machine's
    options.host_waits_for_a_leaver = true;
    bool killed = false;
    long killed_at = 0;
    std::vector<peer_process> peers = play(1, options, nullptr, 90, [&](int64_t, std::vector<peer_process> &all) {
        // The host writes lobby_full once the client is in, so the kill cannot come too early. The
        // first test keeps it to a single kill.
        if (killed || all.size() < 2 || !fs::exists(all[0].folder + "/lobby_full")) return;
        killed = kill(all[1].pid, SIGKILL) == 0;
        // The steady clock is shared by all processes of one machine, so this time can be compared
        // with those the host writes.
        killed_at = long(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    });
    ASSERT_EQ(peers.size(), 2u);
    ASSERT_TRUE(killed) << describe(peers[0]);
    const peer_process &host = peers[0], &client = peers[1];
    ASSERT_TRUE(WIFSIGNALED(client.status) && WTERMSIG(client.status) == SIGKILL) << describe(client);
    ASSERT_TRUE(host.status != -1 && WIFEXITED(host.status)) << describe(host);
    ASSERT_EQ(WEXITSTATUS(host.status), test::NET_PEER_SAW_A_LEAVER) << describe(host);

    long full_at = 0, left_at = 0;
    int full_count = 0, full_rows = 0, left_count = 0, rows = 0, still_listed = 0;
    // The field counts are asserted, since a missing or short file would leave the zeros above,
    // and zero is the very value expected of still_listed.
    ASSERT_EQ(sscanf(test::read_file(host.folder + "/lobby_full").c_str(), "%ld %d %d", &full_at, &full_count,
                  &full_rows),
        3);
    ASSERT_EQ(sscanf(test::read_file(host.folder + "/lobby_left").c_str(), "%ld %d %d %d", &left_at, &left_count, &rows,
                  &still_listed),
        4);
    EXPECT_EQ(full_count, 2) << "the client was listed and ready before he was killed";
    EXPECT_EQ(full_rows, 2);
    EXPECT_EQ(left_count, 1);
    EXPECT_EQ(rows, 1) << "the host's own row alone";
    EXPECT_EQ(still_listed, 0);
    EXPECT_LE(full_at, killed_at);
    EXPECT_GE(left_at, killed_at);
    EXPECT_LE(left_at - killed_at, long(NET_DELETE_PLAYER_TIMEOUT));
}

// A host and two clients meet; the host closes the game; a third client's connection is refused while the lobby stays
// open, and the three then play.
TEST_F(net_peer_game, closing_the_lobby_refuses_a_fourth_connection)
{
    test::net_peer_options options = game_of(300);
    options.host_closes_when_full = true;
    // Started outside play, so wait_for knows nothing of this process; the callback below has to
    // reap it.
    peer_process late;
    bool late_started = false, late_ended = false;
    std::vector<peer_process> peers = play(2, options, nullptr, 120, [&](int64_t, std::vector<peer_process> &all) {
        const std::string &host_folder = all[0].folder;
        if (!late_started && fs::exists(host_folder + "/lobby_closed")) {
            // play took the options by value, so this copy has none of the host's changes.
            // host_port is set before the clients start and can be used while play is still
            // running.
            test::net_peer_options late_options = options;
            late_options.host = false;
            late_options.host_closes_when_full = false;
            late_options.port = host_port;
            late_options.timeout_seconds = 30;
            late_options.film_name = "late film";
            late = start("late client", late_options);
            late_started = true;
        }
        if (late_started && !late_ended && waitpid(late.pid, &late.status, WNOHANG) == late.pid) {
            late_ended = late.ended = true;
            // The go-ahead is given only after the late client has ended, so its refusal happened
            // with the lobby still open.
            std::ofstream(host_folder + "/lobby_go").put('\n');
        }
    });
    ASSERT_EQ(peers.size(), 3u);
    ASSERT_TRUE(late_started) << describe(peers[0]);
    // The game ended before the late client did. It is killed and reaped so that no process is
    // left over, and the assertion below then fails with its output.
    if (!late_ended) {
        kill(late.pid, SIGKILL);
        waitpid(late.pid, &late.status, 0);
    }
    ASSERT_TRUE(late_ended) << describe(late);
    ASSERT_TRUE(WIFEXITED(late.status)) << describe(late);
    EXPECT_EQ(WEXITSTATUS(late.status), test::NET_PEER_JOIN_FAILED) << describe(late);
    EXPECT_NE(test::read_file(late.folder + "/peer_output.txt").find("join failed"), std::string::npos);
    // The host and its two clients; the late one was never counted.
    EXPECT_EQ(test::read_file(peers[0].folder + "/lobby_closed"), "3\n");
    for (const peer_process &peer : peers) {
        ASSERT_TRUE(played(peer)) << describe(peer);
        std::string game = test::read_file(peer.folder + "/new_game.bin");
        ASSERT_EQ(game.size(), sizeof(new_game_data));
        EXPECT_EQ(reinterpret_cast<const new_game_data *>(game.data())->player_count, 3);
    }
}

} // namespace
} // namespace vesk
