// recording_test.cpp: films: a replay reproduces its game, the stored layout, damaged films, the recorder's rules,
// the continuation of a saved game, the crash film and the lobby stream.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "dialogs/edittext_control.h"
#include "foundation/crash_handler.h"
#include "foundation/errors.h"
#include "interface/tag_pickers.h"
#include "metaserver/metaserver_lib.h"
#include "shell/film_fixtures.h"
#include "shell/input_routing.h"
#include "support/control_kinds_fixture.h"
#include "units/monster_initializers.h"
#include "units/monsters.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::be16;
using test::be32;
using test::executed_commands;
using test::film_blocks;
using test::film_data;
using test::in_started_shell;

// A newline follows each line, the last included, so counting newlines gives the number of
// commands. An empty list gives an empty string.
static std::string join(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

// Written as "time:seed " in the order heard. The spaces let a test look for " 512:" without
// hitting the end of a longer time such as 1512; the first entry has no space before it and is not
// found that way.
static std::string checkpoint_text(const std::vector<std::pair<int32_t, uint32_t>> &checkpoints)
{
    std::ostringstream text;
    for (auto [time, seed] : checkpoints) text << time << ":" << seed << " ";
    return text.str();
}

// Records a scripted game of that length, then replays its film; gives what each run executed and checkpointed,
// and whether the replay went out of sync.
struct proof_result {
    // One executed command per line, so two runs can be compared as plain text.
    std::string recorded_commands, replayed_commands;
    std::string recorded_checkpoints, replayed_checkpoints;
    // The game time each run had reached when it ended.
    int32_t recorded_time = 0, replayed_time = 0;
    bool out_of_sync = false;
    // What replay_film returned; the other replay fields say little unless this is true.
    bool replayed = false;
};

// Both runs happen in one started shell, and the results come back as text that is parsed here.
// The short values go through the returned string, one per line, and the long command lists
// through two files. The hook belongs to the script, so it acts while recording and not in the
// replay.
static proof_result record_and_replay(int32_t ticks, const std::function<void(int32_t)> &after_frame)
{
    std::string text = in_started_shell([&] {
        film_script script = make_film_script(ticks, 99);
        script.after_frame = after_frame;
        std::ostringstream out;
        {
            // The inner scope ends this listener before the replay makes its own. The command list
            // is static, so the two runs must not listen at the same time.
            executed_commands heard;
            bool built = build_film(script);
            // The game time has to be taken before the replay starts a game of its own.
            out << built << "\n" << game_.game_time << "\n" << checkpoint_text(heard.checkpoints) << "\n";
            test::write_file("recorded.txt", join(heard.commands));
        }
        executed_commands heard;
        bool replayed = test::replay_film(get_last_recording_subgroup());
        out << replayed << "\n"
            << game_.game_time << "\n"
            << checkpoint_text(heard.checkpoints) << "\n"
            << bool(game_.flags & _game_is_out_of_sync_flag) << "\n";
        test::write_file("replayed.txt", join(heard.commands));
        return out.str();
    });
    proof_result result;
    std::istringstream in(text);
    std::string line;
    bool built = false;
    in >> built >> result.recorded_time;
    // The extraction above stops before the newline. This call takes the rest of that line, so
    // that the next one reads the checkpoints, which contain spaces.
    std::getline(in, line);
    std::getline(in, result.recorded_checkpoints);
    in >> result.replayed >> result.replayed_time;
    // The same step again, past the end of the replayed time's line.
    std::getline(in, line);
    std::getline(in, result.replayed_checkpoints);
    in >> result.out_of_sync;
    // A function that returns a value cannot use ASSERT, so a failed recording is reported here
    // and the caller goes on to its own checks.
    EXPECT_TRUE(built) << text;
    result.recorded_commands = test::read_file("recorded.txt");
    result.replayed_commands = test::read_file("replayed.txt");
    return result;
}

using films = test::film_folder;

TEST_F(films, a_replay_reproduces_every_checkpoint_and_command_of_its_game)
{
    // Short of the tick at which the scripted fight wipes out a side and the game ends.
    constexpr int32_t ticks = 4300;
    // An empty hook: nothing disturbs the recording, so the replay has to match it entirely.
    proof_result result = record_and_replay(ticks, nullptr);
    ASSERT_TRUE(result.replayed);
    EXPECT_FALSE(result.out_of_sync);
    EXPECT_EQ(result.replayed_time, result.recorded_time);
    EXPECT_EQ(result.replayed_checkpoints, result.recorded_checkpoints);
    // Every multiple of 512 up to the end was checked.
    for (int32_t time = 512; time < ticks - 170; time += 512) {
        EXPECT_NE(result.recorded_checkpoints.find(" " + std::to_string(time) + ":"), std::string::npos) << time;
    }
    EXPECT_EQ(result.replayed_commands, result.recorded_commands);
    // Two nearly empty lists would also be equal; this makes sure the comparison covered a real
    // number of commands.
    EXPECT_GT(std::count(result.recorded_commands.begin(), result.recorded_commands.end(), '\n'), 150);
}

TEST_F(films, a_machine_gone_astray_is_out_of_sync_on_replay)
{
    // One draw more while recording: the film carries checkpoints its replay cannot meet.
    proof_result result = record_and_replay(1600, [](int32_t frame) {
        // The extra draw moves the random sequence on by one for the rest of the recorded game.
        // The replay lacks it, so the seeds differ from the checkpoints after frame 200.
        if (frame == 200) vesk_random();
    });
    ASSERT_TRUE(result.replayed);
    EXPECT_TRUE(result.out_of_sync);
    EXPECT_NE(result.replayed_checkpoints, result.recorded_checkpoints);
}

TEST_F(films, a_film_is_its_header_one_block_per_command_and_a_last_block_with_the_end_time)
{
    std::string text = in_started_shell([] {
        film_script script = make_film_script(400, 5);
        // Orders and marches are emptied so that, besides what the game sends by itself, the film
        // holds exactly the commands listed below.
        script.orders.clear();
        script.marches.clear();
        // Each entry is a frame, a verb and a payload. Three fall on frame 4, the second of them a
        // null command, to show that the order is kept within a frame and that the null one is
        // left out.
        script.commands = {{4, 7, {1, 2, 3}}, {4, 0, {}}, {4, 9, std::vector<byte>(300, 0xAB)}, {30, 12, {}}};
        executed_commands heard;
        bool built = build_film(script, "Layout");
        std::ostringstream out;
        // The count of executed commands goes along because the null command can be seen there but
        // not in the film.
        out << built << " " << game_.game_time << " " << heard.commands.size();
        return out.str();
    });
    std::istringstream in(text);
    bool built = false;
    int32_t end_time = 0;
    size_t executed = 0;
    in >> built >> end_time >> executed;
    ASSERT_TRUE(built) << text;

    std::string data = film_data("Layout");
    // The fixed offsets below are read without further checks, so a shorter film has to stop the
    // test here.
    ASSERT_GE(data.size(), 2600u);
    EXPECT_EQ(be16(data, 0), 3);                  // version
    EXPECT_EQ(be16(data, 2), 0);                  // a film
    EXPECT_EQ(be32(data, 4), 2600u);              // data_offset: no snapshot, veterans or placement
    EXPECT_EQ(be32(data, 8), uint32_t(end_time)); // rewritten at the end
    EXPECT_EQ(be32(data, 12), 2600u);
    // These are the lengths of the snapshot, the veterans and the placement. An empty section
    // still has an offset, which is where the section before it ended, 2600 for all three.
    for (size_t offset : {16, 24, 32}) EXPECT_EQ(be32(data, offset), 0u) << offset;
    EXPECT_EQ(be32(data, 20), 2600u);
    EXPECT_EQ(be32(data, 28), 2600u);
    EXPECT_EQ(be16(data, 36), _game_type_local);                                       // the game's parameters
    EXPECT_EQ(be32(data, 36 + 12), make_tag("85gi"));                                  // scenario tag
    EXPECT_EQ(be16(data, 36 + 556), 2);                                                // player count
    // The header has room for 16 players of 124 bytes each. Two are in use, and the other 14 slots
    // have to be zero rather than leftover memory.
    EXPECT_EQ(data.substr(36 + 560 + 2 * 124, 14 * 124), std::string(14 * 124, '\0')); // players past the count
    EXPECT_EQ(be32(data, 2592), 0u);
    EXPECT_EQ(be32(data, 2596), 0u);

    std::vector<test::stored_block> blocks = film_blocks(data);
    ASSERT_GE(blocks.size(), 2u);
    const test::stored_block &last = blocks.back();
    EXPECT_EQ(last.flags, 1u);
    EXPECT_EQ(last.size, 0);
    EXPECT_EQ(last.count, 0);
    // The last block is just its 8-byte header, so the film ends right behind it.
    EXPECT_EQ(last.offset + 8, data.size());

    std::vector<int> verbs;
    // The last block is skipped because it holds no command; the assertion on the size above keeps
    // back() and this bound valid.
    for (size_t index = 0; index + 1 < blocks.size(); index++) {
        const test::stored_block &block = blocks[index];
        EXPECT_EQ(block.flags, 0u);
        EXPECT_EQ(block.count, 1);
        ASSERT_EQ(block.commands.size(), 1u);
        // A block with one command is exactly as long as that command, its header included.
        EXPECT_EQ(block.size, block.commands[0].size());
        verbs.push_back(block.commands[0][2]);
        EXPECT_EQ(int8_t(block.commands[0][3]), 0) << "stamped with the local player";
    }
    // The null command is not kept; sync commands (verb 1) come every 170 ticks.
    EXPECT_EQ(std::count(verbs.begin(), verbs.end(), 0), 0);
    // Within 400 ticks they fall due twice, at 170 and 340 ticks into the interval.
    EXPECT_EQ(std::count(verbs.begin(), verbs.end(), 1), 2);
    std::vector<int> scripted;
    // Sync commands are taken out before comparing, so that the list shows the scripted order
    // alone.
    std::copy_if(verbs.begin(), verbs.end(), std::back_inserter(scripted), [](int verb) { return verb != 1; });
    // The first tick broadcasts the machine's formation definition (verb 16): 8 bytes of header and 40 of record.
    EXPECT_EQ(scripted, (std::vector<int>{16, 7, 9, 12}));
    // The size field counts the header too: 8 + 40.
    EXPECT_EQ(be16(blocks[0].commands[0], 0), 48);
    // Sizes and times are big-endian: the 300-byte payload and the time it was stamped with.
    const std::string &large = blocks[2].commands[0];
    EXPECT_EQ(be16(large, 0), 308);
    // Both were given at frame 4, so they carry the same time although each has its own block.
    EXPECT_EQ(be32(large, 4), be32(blocks[1].commands[0], 4));
    EXPECT_EQ(large.substr(8), std::string(300, char(0xAB)));
    // The last block holds no command, hence the - 1, and the null command ran without getting a
    // block, hence the + 1.
    EXPECT_EQ(executed, blocks.size() - 1 + 1) << "the null command ran but was not kept";
}

// Each row damages a good film; the film is refused with the message, before anything of it plays.
struct damage_case {
    const char *name;
    // Works on the film data without the tag file's header, so offset 0 is the start of the
    // recording header.
    std::function<void(std::string &data)> damage;
    const char *message;
    bool starts = false; // and ends its replay with the message where the damage lies
};

// A block's header takes 8 bytes, so the first command starts at BLOCK + 8, with its size at 0,
// its verb at 2 and its time at 4.
static const size_t BLOCK = 2600; // the first block of a film without veterans

// The table is built twice, in the shell that plays the films and in the test that checks the
// results. Rows are matched by position, so the order must be the same in both.
static std::vector<damage_case> damage_cases()
{
    const char *header = "couldn't read the header for recording 'Damaged'";
    const char *commands = "couldn't read command data from replay 'Damaged'";
    const char *end = "recording 'Damaged' ends at";
    // The first sync command's flags, 8 bytes into its block's command.
    auto sync_flags = [](std::string &d) {
        for (const test::stored_block &block : film_blocks(d)) {
            if (block.commands.size() == 1 && block.commands[0][2] == 1 && block.commands[0].size() == 20) {
                // The first 8 skips the block's header and the second the command's, which leads
                // to the flags. Sizes, count and time stay as they were, so the flags alone can be
                // the cause of the refusal.
                d[block.offset + 8 + 8 + 1] = 1;
                return;
            }
        }
    };
    // Each row breaks one rule and keeps the fields around it consistent, so the refusal can be
    // traced to that rule. For example, a data offset of 2640 leaves 40 bytes between the empty
    // sections and the first block.
    return {
        {"short header", [](std::string &d) { d.resize(2000); }, header},
        {"version 4", [](std::string &d) { test::put_be16(d, 0, 4); }, "recording 'Damaged' is too new. (4 <= 3)"},
        {"17 players", [](std::string &d) { test::put_be16(d, 36 + 556, 17); }, header},
        {"snapshot offset disagrees", [](std::string &d) { test::put_be32(d, 12, 2601); }, header},
        {"data offset disagrees", [](std::string &d) { test::put_be32(d, 4, 2640); }, header},
        {"placement overruns",
            [](std::string &d) {
                // The data offset is raised by the same 100000, so the sections still join up and
                // the fault is that they reach past the end of the film.
                test::put_be32(d, 32, 100000);
                test::put_be32(d, 4, 102600);
            },
            header},
        {"41 bytes of veterans",
            [](std::string &d) {
                // A veteran takes 40 bytes, so 41 is no whole number of them. The bytes are really
                // inserted and the offsets behind them moved to 2641, which leaves the length as
                // the one thing wrong.
                test::put_be32(d, 24, 41);
                test::put_be32(d, 28, 2641);
                test::put_be32(d, 4, 2641);
                d.insert(2600, std::string(41, '\0'));
            },
            header},
        {"cut inside a block", [](std::string &d) { d.resize(BLOCK + 8 + 3); }, commands, true},
        {"cut inside a block header", [](std::string &d) { d.resize(BLOCK + 4); }, commands, true},
        {"cut, with an end time past its commands",
            [](std::string &d) {
                // No whole command is left after this cut, so the end time is measured from 0.
                // With a leeway of 1800 ticks, 1801 is one too many, while the row above keeps the
                // end time of a 600-tick game and starts.
                d.resize(BLOCK + 4);
                test::put_be32(d, 8, 1801);
            },
            end},
        {"size 2049", [](std::string &d) { test::put_be16(d, BLOCK + 4, 2049); }, commands},
        {"a command of size 0", [](std::string &d) { test::put_be16(d, BLOCK + 8, 0); }, commands},
        {"a command of size 7", [](std::string &d) { test::put_be16(d, BLOCK + 8, 7); }, commands},
        {"a command past its block",
            [](std::string &d) { test::put_be16(d, BLOCK + 8, uint16_t(be16(d, BLOCK + 4) + 4)); }, commands},
        {"a wrong count", [](std::string &d) { test::put_be16(d, BLOCK + 6, 2); }, commands},
        {"the first command's time one byte later: every later one goes back",
            [](std::string &d) { d[BLOCK + 8 + 5] = char(d[BLOCK + 8 + 5] + 1); }, commands},
        {"a negative time", [](std::string &d) { d[BLOCK + 8 + 4] = char(0x80); }, commands},
        {"verb 0x81", [](std::string &d) { d[BLOCK + 8 + 2] = char(0x81); }, commands},
        {"a sync command with flags", sync_flags, commands},
        {"an end time of 0x7fff0000", [](std::string &d) { test::put_be32(d, 8, 0x7fff0000); }, end},
        {"an end time of -5", [](std::string &d) { test::put_be32(d, 8, uint32_t(-5)); }, end},
    };
}

// The scripted films are orders a player gives through the builders, never raw verbs, and they give every kind of
// order the game has.
TEST_F(films, a_scripted_film_records_every_order_a_player_gives)
{
    std::string text = in_started_shell([] {
        if (!build_film(make_film_script(4000, 5), "Orders")) return std::string("no film");
        // The set drops repeats and sorts the verbs, so the expected text is ascending whatever
        // order the orders were given in.
        std::set<int> verbs;
        for (const test::stored_block &block : film_blocks(film_data("Orders"))) {
            for (const std::string &command : block.commands) verbs.insert(int(int8_t(command[2])));
        }
        std::ostringstream out;
        for (int verb : verbs) out << verb << " ";
        return out.str();
    });
    // 1: the sync command; 16: the formation broadcast; 2: stop, scatter, retreat, stand ground, taunt, celebrate;
    // 3: moves; 4: target orders; 5: attacks on a spot; 6: pick-ups; 7: renames; 8: rotations; 10: chat;
    // 11: a unit given away; 14: ally toggles; 17: an item held taken in hand or put away; 18: one dropped; 19 and 20:
    // stepping through the items held.
    EXPECT_EQ(text, "1 2 3 4 5 6 7 8 10 11 14 16 17 18 19 20 ");
}

// The film's pick-up orders reach the units: some go for an object lying about, one the object table still holds.
TEST_F(films, units_of_a_scripted_film_go_for_what_lies_about)
{
    std::string text = in_started_shell([] {
        film_script script = make_film_script(2000, 5);
        std::set<int16_t> seekers;
        bool objects_exist = true;
        script.after_frame = [&](int32_t) {
            // Goes over the whole table rather than the current count; slots without a monster
            // give null and are skipped.
            for (int16_t i = 0; i < monster_data_globals.maximum_count; i++) {
                const monster_data *monster = try_and_get_monster_data(i);
                if (!monster || !(monster->flags & _monster_wants_to_pick_up_object_flag)) continue;
                seekers.insert(i);
                // Once false it stays false, so a single pick-up order aimed at a missing object,
                // in any frame, shows up at the end.
                objects_exist = objects_exist && try_and_get_object_data(monster->pick_up_object_index);
            }
        };
        if (!build_film(script)) return std::string("no film");
        // Both values are needed: objects_exist starts out true and would stay so if no unit ever
        // went for anything.
        return std::to_string(!seekers.empty()) + " " + std::to_string(objects_exist);
    });
    EXPECT_EQ(text, "1 1");
}

TEST_F(films, damaged_films_are_refused_before_they_play_or_end_their_replay_where_they_were_cut)
{
    std::string text = in_started_shell([] {
        // Random command bytes: the damage cases are cut against their blocks.
        film_script script = make_film_script(600, 3);
        script.orders.clear();
        script.commands = scripted_commands(600, 3);
        if (!build_film(script, "Good")) return std::string("no film");
        std::string good = film_data("Good");
        std::ostringstream out;
        for (const damage_case &row : damage_cases()) {
            // A fresh copy for each row, so one row's damage does not carry into the next.
            std::string damaged = good;
            row.damage(damaged);
            int32_t index = tag_file_new(RECORDING_GROUP_TAG, "Damaged", RECORDING_VERSION_NUMBER);
            tag_file_write(&index, 0, int32_t(damaged.size()), damaged.data());
            tag_files_flush();
            // The log is shared by all the rows. Remembering its length lets the row look at its
            // own messages alone, as the same texts occur in several rows.
            size_t log_start = test::read_file(LOG_FILE_NAME).size();
            bool started = test::replay_film(tag_file_get_header_subgroup(index));
            std::string log = test::read_file(LOG_FILE_NAME).substr(log_start);
            // The row's result is its name and four flags: whether the replay started, whether the
            // message was logged, whether one of the two kinds of error was logged, and whether
            // the replay is over.
            out << row.name << "|" << started << "|" << (log.find(row.message) != std::string::npos) << "|"
                << (log.find("Data Corrupted") != std::string::npos
                       || log.find("File system Read") != std::string::npos)
                << "|" << replay_over() << "\n";
            handle_error();
            // Runs for refused films too, so that the next row does not begin with this one's map.
            dispose_vesk_from_old_map();
        }
        return out.str();
    });
    std::vector<damage_case> cases = damage_cases();
    std::istringstream in(text);
    std::string line;
    for (const damage_case &row : cases) {
        // A missing line means that the shell stopped at this row, so the test ends here and shows
        // the lines it did get.
        ASSERT_TRUE(std::getline(in, line)) << text;
        // The message, the error and the end of the replay are expected in each row; just the
        // first flag depends on whether the film may start.
        std::string expected = std::string(row.name) + "|" + (row.starts ? "1" : "0") + "|1|1|1";
        EXPECT_EQ(line, expected) << text;
    }
}

// Random damage anywhere (the sanitizer build checks that nothing is read outside the film): every film is refused
// or played until its replay is over, in a bounded number of steps.
TEST_F(films, randomly_damaged_films_never_read_outside_their_data)
{
    std::string text = in_started_shell([] {
        if (!build_film(make_film_script(900, 12), "Good")) return std::string("no film");
        std::string good = film_data("Good");
        // The seed is fixed, so a run that fails damages the same bytes when it is repeated.
        uint32_t seed = 77;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // In a generator that wraps at a power of two the lowest bits repeat after very few
            // steps, so they are shifted out.
            return seed >> 8;
        };
        int refused = 0, played = 0;
        for (int run = 0; run < 120; run++) {
            std::string damaged = good;
            // One to four bytes are changed per run. The value combined with the byte is between 1
            // and 255, never 0, so a step cannot leave its byte as it was.
            for (uint32_t flips = 1 + next() % 4; flips > 0; flips--)
                damaged[next() % damaged.size()] ^= char(1 + next() % 255);
            // Every fifth run, 24 in all, also cuts the film at a random length, which can be 0.
            if (run % 5 == 0) damaged.resize(next() % damaged.size());
            int32_t index = tag_file_new(RECORDING_GROUP_TAG, "Random", RECORDING_VERSION_NUMBER);
            // A film cut to nothing is not written at all; the new tag file is then tried without
            // any recording data.
            if (!damaged.empty()) tag_file_write(&index, 0, int32_t(damaged.size()), damaged.data());
            tag_files_flush();
            if (enter_replay_immediately(tag_file_get_header_subgroup(index), &main_globals.new_game_data)) {
                dispose_vesk_from_old_map();
                // A header may be sound and still name a game that cannot be started, so the map
                // start is a second place at which a film can be refused.
                if (initialize_vesk_for_new_map(&main_globals.new_game_data, true)) {
                    set_maximum_ticks_per_frame(1800);
                    // Eight steps of 1800 ticks are 14400 at most, many times the 900 ticks
                    // recorded, so a film that never reports its end cannot hold up the test.
                    for (int step = 0; step < 8 && !replay_over(); step++) {
                        game_.target_time += 1800;
                        update_vesk(1800);
                    }
                    played++;
                } else {
                    refused++; // its header passed, but the map it names could not be started
                }
            } else {
                refused++;
            }
            handle_error();
            dispose_vesk_from_old_map();
        }
        // The two counters show that the damage was neither always harmless nor always fatal, so
        // both paths were taken. Getting as far as this line at all means that no run brought the
        // shell down.
        return std::to_string(refused + played == 120) + " " + std::to_string(played > 0) + std::to_string(refused > 0);
    });
    EXPECT_EQ(text, "1 11");
}

TEST_F(films, the_header_check_needs_each_section_where_the_one_before_ends)
{
    recording_file_header header = {};
    header.version = 3;
    // The sections follow one another without gaps: 2600 + 16 = 2616, 2616 + 80 (two veterans) =
    // 2696, and 2696 + 4 = 2700, where the blocks start.
    header.snapshot_offset = 2600;
    header.snapshot_length = 16;
    header.monster_initializers_offset = 2616;
    header.monster_initializers_length = 80;
    header.monster_placement_offset = 2696;
    header.monster_placement_length = 4;
    header.data_offset = 2700;
    header.game.player_count = 16;
    // Data that ends exactly where the blocks would start is still sound for the header check.
    EXPECT_TRUE(recording_header_is_sound(&header, 2700));
    EXPECT_FALSE(recording_header_is_sound(&header, 2699)) << "blocks start past the data";
    // The game the film starts is checked before the map start asserts on it.
    for (int16_t difficulty : {int16_t(-1), int16_t(_difficulty_total_carnage + 1), int16_t(14389)}) {
        header.game.parameters.difficulty_level = difficulty;
        EXPECT_FALSE(recording_header_is_sound(&header, 2700)) << "difficulty " << difficulty;
    }
    // The highest difficulty is itself allowed. Putting back a good value and checking again also
    // shows that the difficulty was the cause of the refusals above.
    header.game.parameters.difficulty_level = _difficulty_total_carnage;
    EXPECT_TRUE(recording_header_is_sound(&header, 2700));
    // The values just outside the range on either side, -1 and the number of types.
    for (int16_t type : {int16_t(-1), int16_t(NUMBER_OF_GAME_TYPES)}) {
        header.game.parameters.type = type;
        EXPECT_FALSE(recording_header_is_sound(&header, 2700)) << "game type " << type;
    }
    header.game.parameters.type = _game_type_local;
    // 401 veterans of 40 bytes are 16040. The offsets behind them are moved to match, and the data
    // size passed is far larger, so the number of veterans is what must be refused.
    header.monster_initializers_length = 400 * 40 + 40;
    header.monster_placement_offset = 2616 + 400 * 40 + 40;
    header.data_offset = header.monster_placement_offset + 4;
    EXPECT_FALSE(recording_header_is_sound(&header, 1 << 20)) << "401 veterans";
    header.monster_initializers_length = INT32_MAX;
    // The sum is made in 64 bits so that the test itself does not overflow, then cut down to
    // -2147481033. That is the offset a check adding in 32 bits would arrive at, so it would find
    // the sections joined up.
    header.monster_placement_offset = int32_t(2616 + int64_t(INT32_MAX));
    EXPECT_FALSE(recording_header_is_sound(&header, INT32_MAX)) << "lengths that wrap";
}

TEST_F(films, a_game_on_the_training_map_is_not_recorded_and_the_last_recording_survives)
{
    std::string text = in_started_shell([] {
        bool first = build_film(make_film_script(300, 1));
        tag last = get_last_recording_subgroup();
        film_script training = make_film_script(300, 2);
        // The two scripts differ in length and seed as well, but the map is what keeps the second
        // game from being recorded.
        training.scenario_tag = TRAINING_MAP_TAG;
        bool second = build_film(training);
        std::ostringstream out;
        // The expected "1011" reads: the first film was built, the second was not, there is a last
        // recording, and it is still the first one.
        out << first << second << (last != TAG_NONE) << (get_last_recording_subgroup() == last);
        return out.str();
    });
    EXPECT_EQ(text, "1011");
}

// A film written from the documented layout: the header, then one block per command of (time, verb), the last
// block unless cut.
static std::string written_film(int16_t game_type, uint32_t option_flags,
    const std::vector<std::pair<int32_t, int>> &commands, int32_t end_time, bool last_block = true)
{
    // Zeroed first, so that whatever is not set here is stored as zero. The local player is 1, not
    // 0, so a test can tell a kept index from a default one.
    new_game_data game = {};
    game.parameters.type = game_type;
    game.parameters.option_flags = option_flags | _game_option_version_modifier_flag;
    game.parameters.version = 2180;
    game.parameters.scenario_tag = make_tag("85gi");
    game.player_count = 2;
    game.local_player_index = 1;
    recording_file_header header = {};
    header.version = 3;
    // With no snapshot, veterans or placement, their offsets and the start of the blocks all equal
    // the header's size.
    header.data_offset = header.snapshot_offset = header.monster_initializers_offset = header.monster_placement_offset =
        2600;
    header.recording_ending_time = end_time;
    header.game = game;
    // The fields are set in the machine's own byte order and swapped in place as the last step;
    // from here on the struct is good only for copying out its bytes.
    byte_swap_recording_header(&header);
    std::string data(reinterpret_cast<const char *>(&header), sizeof(header));
    for (auto [time, verb] : commands) {
        // 8 bytes of block header and a 12-byte command: its own 8-byte header and 4 zero bytes of
        // payload. The times are written in the order given, so a caller can also produce a film
        // whose commands go back.
        std::string block(8 + 12, '\0');
        test::put_be16(block, 4, 12);
        test::put_be16(block, 6, 1);
        test::put_be16(block, 8, 12);
        block[10] = char(verb);
        test::put_be32(block, 12, uint32_t(time));
        data += block;
    }
    // The length is passed explicitly because the bytes begin with zeros, at which a plain C
    // string would end. They read as flags 1, size 0 and count 0.
    if (last_block) data += std::string("\0\0\0\1\0\0\0\0", 8);
    return data;
}

// Stores the bytes as they are, damaged or not, and gives back the subgroup tag by which a replay
// is started. The group decides whether it is a film or a saved game.
static tag write_film_tag(const char *name, const std::string &data, tag group = RECORDING_GROUP_TAG)
{
    int32_t index = tag_file_new(group, name, RECORDING_VERSION_NUMBER);
    tag_file_write(&index, 0, int32_t(data.size()), data.data());
    tag_files_flush();
    return tag_file_get_header_subgroup(index);
}

TEST_F(films, another_players_game_is_seen_whole_and_a_solo_game_through_the_players_eyes)
{
    struct view_case {
        const char *name;
        int16_t type;
        uint32_t flags;
        const char *expected; // solo, local player, limited visibility
    };
    // The films have local player 1. A co-operative game counts as a solo one although it was
    // networked, and so keeps both the player and the limited view.
    const view_case cases[] = {
        {"networked", _game_type_networked, _game_option_limited_visibility_flag, "0 -1 0"},
        {"co-operative", _game_type_networked, _game_option_limited_visibility_flag | _game_option_cooperative_flag,
            "1 1 1"},
        {"local", _game_type_local, _game_option_limited_visibility_flag, "1 1 1"},
    };
    for (const view_case &row : cases) {
        // Each row gets a shell of its own, so that no replay state of the row before is left.
        std::string text = in_started_shell([&] {
            tag film = write_film_tag("View", written_film(row.type, row.flags, {{10, 3}}, 20));
            new_game_data data;
            bool started = enter_replay_immediately(film, &data);
            std::ostringstream out;
            out << game_is_solo_replay() << " " << data.local_player_index << " "
                << bool(data.parameters.option_flags & _game_option_limited_visibility_flag);
            // The film's own type has to stay available through get_replay_game_type, while the
            // game about to start is marked as a replay. If either is wrong, " type" is appended
            // and the comparison fails.
            return started ? out.str()
                    + (get_replay_game_type() == row.type && data.parameters.type == _game_type_replay ? "" : " type")
                           : std::string("not started");
        });
        EXPECT_EQ(text, row.expected) << row.name;
    }
}

TEST_F(films, a_film_without_its_last_block_plays_every_command_it_has)
{
    std::string text = in_started_shell([] {
        // End time 0 and no last block, as in a film whose recording was never closed.
        tag film = write_film_tag("Cut", written_film(_game_type_local, 0, {{10, 3}, {12, 6}, {40, 7}}, 0, false));
        executed_commands heard;
        size_t log_start = test::read_file(LOG_FILE_NAME).size();
        bool replayed = test::replay_film(film);
        std::string log = test::read_file(LOG_FILE_NAME).substr(log_start);
        std::ostringstream out;
        // The offset in the message is where a fourth block would begin: 2600 + 3 * 20 = 2660, or
        // 0xa64.
        out << replayed << " " << game_.game_time << " " << bool(game_.flags & _game_is_out_of_sync_flag) << " "
            << (log.find("couldn't read block header from replay 'Cut' offset: 0xa64 size to read: 8 size got: 8")
                   != std::string::npos);
        // The text of an executed command starts with its time, which is all that is compared
        // here.
        for (const std::string &command : heard.commands) out << " " << command.substr(0, command.find(' '));
        return out.str();
    });
    // Its reader is done within the first step of 1800 ticks, and the step is played out.
    EXPECT_EQ(text, "1 1800 0 1 10 12 40");
}

// The end time a film or saved game may carry: from one leeway before its last command to one leeway after, or 0
// for a film cut short. Every other is refused before anything plays, so no replay can run for minutes.
TEST_F(films, an_end_time_far_from_the_last_command_or_commands_going_back_are_refused)
{
    struct row {
        const char *name;
        std::vector<std::pair<int32_t, int>> commands;
        int32_t end_time;
        bool last_block;
        bool saved_game;
        bool starts;
    };
    // The leeway is 1800 ticks. After a last command at 300, an end at 2100 is accepted and 2101
    // is not; before one at 2500, 700 is accepted and 699 is not. An end time of 0 passes for a
    // film that was cut short, but not for a saved game. Equal times are in order, smaller ones
    // are not.
    const row rows[] = {
        {"at its last command", {{10, 3}, {300, 4}}, 300, true, false, true},
        {"one leeway past it", {{10, 3}, {300, 4}}, 2100, true, false, true},
        {"one tick more", {{10, 3}, {300, 4}}, 2101, true, false, false},
        {"0x7fff0000", {{10, 3}, {300, 4}}, 0x7fff0000, true, false, false},
        {"3,000,000 for a save of 300 ticks", {{10, 3}, {300, 4}}, 3000000, true, true, false},
        {"-5", {{10, 3}, {300, 4}}, -5, true, true, false},
        {"a save ahead of its commands' leeway", {{10, 3}, {2500, 4}}, 700, true, true, true},
        {"a save far behind them", {{10, 3}, {2500, 4}}, 699, true, true, false},
        {"cut short with 0", {{10, 3}, {300, 4}}, 0, false, false, true},
        {"cut short with the end time it had", {{10, 3}, {300, 4}}, 300, false, false, true},
        {"cut short with an end time far past", {{10, 3}, {300, 4}}, 0x7fff0000, false, false, false},
        {"a save cut short", {{10, 3}, {300, 4}}, 0, false, true, false},
        {"two commands at one time", {{10, 3}, {10, 4}}, 10, true, false, true},
        {"a command going back", {{10, 3}, {9, 4}}, 10, true, false, false},
    };
    int number = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // A number in the name keeps the rows' films apart.
        std::string name = "Ends " + std::to_string(number++);
        std::string text = in_started_shell([&] {
            std::string data = written_film(_game_type_local, 0, r.commands, r.end_time, r.last_block);
            // The 16 bits behind the version tell a saved game from a film, for which they are 0.
            // The group tag has to agree, so both are switched by the same field.
            if (r.saved_game) test::put_be16(data, 2, _saved_game_recording_type);
            tag film = write_film_tag(name.c_str(), data, r.saved_game ? SAVED_GAME_GROUP_TAG : RECORDING_GROUP_TAG);
            size_t log_start = test::read_file(LOG_FILE_NAME).size();
            // The last argument is false for saved games, as in the restoring test below. The film
            // is started but not stepped, so a refusal can only come from the checks at the start.
            bool started = private_start_replay(film, &main_globals.new_game_data, !r.saved_game);
            std::string log = test::read_file(LOG_FILE_NAME).substr(log_start);
            return std::to_string(started) + (log.find("Data Corrupted") != std::string::npos ? " corrupted" : "");
        });
        // A refusal must be logged as corrupted data, and an accepted film must not log it.
        EXPECT_EQ(text, r.starts ? "1" : "0 corrupted");
    }
}

TEST_F(films, a_restored_saved_game_goes_on_as_a_film_that_holds_the_whole_game)
{
    std::string text = in_started_shell([] {
        // The saved game of a continued campaign: 16 bytes of snapshot, one veteran, commands at 10, 20 and 30,
        // saved at 25.
        std::string data = written_film(_game_type_local, _game_option_continuation_flag, {{10, 3}, {20, 4}, {30, 5}},
            25);
        test::put_be16(data, 2, _saved_game_recording_type);
        // The header is changed to fit the 56 bytes inserted below: 16 of snapshot from 2600, 40
        // of veteran from 2616, then an empty placement and the blocks, both at 2656.
        test::put_be32(data, 16, 16);
        test::put_be32(data, 20, 2616);
        test::put_be32(data, 24, 40);
        test::put_be32(data, 28, 2656);
        test::put_be32(data, 4, 2656);
        data.insert(2600, std::string(16, 'S') + std::string(40, 'V'));
        tag saved = write_film_tag("Saved", data, SAVED_GAME_GROUP_TAG);

        executed_commands heard;
        if (!private_start_replay(saved, &main_globals.new_game_data, false)) return std::string("not started");
        // Set before the map starts and cleared once the saved commands have been replayed, so it
        // covers the whole of the restoring part.
        main_globals.restoring_from_save_game = true;
        dispose_vesk_from_old_map();
        if (!initialize_vesk_for_new_map(&main_globals.new_game_data, false)) return std::string("no map");
        set_maximum_ticks_per_frame(1800);
        // Ten steps at most, so that a restore that never ends fails the test rather than hanging
        // it.
        for (int step = 0; step < 10 && !replay_over(); step++) update_vesk(1800);
        std::ostringstream out;
        // Read before the game goes on: the recorder has to be running already, and the clock has
        // to stand at the save's 25 ticks, not at the last command's 30.
        out << get_recording_state() << " " << game_.game_time << " ";
        main_globals.restoring_from_save_game = false;
        // From here it is an ordinary local game: the tick limit is lifted and 200 frames of one
        // tick follow, long enough for a sync command of its own.
        game_.type = _game_type_local;
        set_maximum_ticks_per_frame(NONE);
        for (int frame = 0; frame < 200; frame++) update_vesk(1);
        // Ending the map comes before reading the film, whose end time is rewritten at the end of
        // the game.
        dispose_vesk_from_old_map();
        std::string film = film_data(LAST_RECORDING_NAME);
        // The game type, the start of the blocks, the length of the veterans, whether their bytes
        // are right, and the end time. The blocks start at 2640, 2600 plus one veteran, because
        // the snapshot is not carried over.
        out << be16(film, 36) << " " << be32(film, 4) << " " << be32(film, 24) << " "
            << (film.substr(be32(film, 20), 40) == std::string(4, '\0') + std::string(36, 'V')) << " " << be32(film, 8);
        for (const test::stored_block &block : film_blocks(film)) {
            for (const std::string &command : block.commands) out << " " << be32(command, 4) << ":" << int(command[2]);
        }
        // And the film replays the whole game, restored part and live part.
        std::vector<std::string> played = heard.commands;
        // The command list is static and shared by all listeners, which is why the first run was
        // copied into played before this one is made.
        executed_commands replayed;
        // Equal lists mean that the film holds the restored commands as well as those of the live
        // part, in the same order.
        bool same = test::replay_film(get_last_recording_subgroup()) && replayed.commands == played
            && !(game_.flags & _game_is_out_of_sync_flag);
        out << " replayed " << same;
        return out.str();
    });
    EXPECT_NE(text.find(" replayed 1"), std::string::npos) << text;
    // Recording again at the saved game's end; the film: a local game, the veteran (its flags cleared, as every
    // map start marks the veterans unused), the commands up to the save, then the live game's sync commands, and
    // its end.
    EXPECT_EQ(text.substr(0, text.find(" 2 ")), "1 25") << text;
    EXPECT_NE(text.find(" 2 2640 40 1 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 10:3 20:4 "), std::string::npos) << text;
    // Verb 5 occurs in the saved game alone, at 30, so any ":5" would be that dropped command.
    EXPECT_EQ(text.find(":5"), std::string::npos) << "the command after the save is dropped: " << text;
    EXPECT_NE(test::read_file(LOG_FILE_NAME).find("Skipped the commands of 'Saved' from 30 on, past its end at 25"),
        std::string::npos);
    EXPECT_NE(text.find(":1"), std::string::npos) << "the live game goes on recording: " << text;
}

TEST_F(films, a_crash_while_recording_leaves_a_crash_film_with_every_command_so_far)
{
    test::child_result crash = test::run_in_child(
        [] {
            // The handler is installed by the test's own child and before the shell starts, so
            // that it is in place when the signal comes.
            initialize_crash_handler();
            test::forget_definition_kinds();
            initialize_vesk();
            initialize_main_globals();
            // The game is far longer than the 600 frames it gets, so the recording is still open
            // when the crash happens.
            film_script script = make_film_script(100000, 8);
            script.after_frame = [](int32_t frame) {
                if (frame != 600) return;
                // The list has to be written before the signal, as nothing after it can be counted
                // on to run. It is reached through the class because the listener is declared
                // further down.
                test::write_file("recorded.txt", join(executed_commands::commands));
                raise(SIGSEGV);
            };
            executed_commands heard;
            build_film(script);
        },
        90);
    // A clean exit would mean that the crash never happened, and the checks below would be about
    // something else.
    ASSERT_FALSE(crash.exited && crash.exit_status == 0) << crash.output;

    std::string crash_name;
    for (const std::string &name : test::list_folder("recordings")) {
        // rfind with position 0 matches at the very start or not at all, so this is a test for the
        // prefix.
        if (name.rfind("Crash- ", 0) == 0) crash_name = name;
    }
    ASSERT_FALSE(crash_name.empty()) << crash.output;
    // The sample name serves for its length alone, which fixes the format of the time behind the
    // prefix.
    EXPECT_EQ(crash_name.size(), strlen("Crash- 2026-12-26 17.00.00"));
    // The crash handler keeps the log under the crash's time, as it names the film.
    std::string crash_time = crash_name.substr(strlen("Crash- "));
    std::string log = test::read_file("vesk_crashlog- " + crash_time + ".txt");
    EXPECT_NE(log.find("Recording Buffers Flushed"), std::string::npos);
    EXPECT_NE(log.find("Saved Recording To '" + crash_name + "'"), std::string::npos);

    std::string text = in_started_shell([&] {
        executed_commands heard;
        // The film is looked up by the name found in the folder; without a tag of that name the
        // replay is reported as failed.
        int32_t index = test::film_tag_index(crash_name.c_str());
        bool replayed = index != NONE && test::replay_film(tag_file_get_header_subgroup(index));
        return std::to_string(replayed) + std::to_string(bool(game_.flags & _game_is_out_of_sync_flag)) + "\n"
            + join(heard.commands);
    });
    std::string recorded = test::read_file("recorded.txt");
    EXPECT_GT(recorded.size(), 100u);
    // The replay started, stayed in sync, and ran the same commands as the game had up to the
    // crash.
    EXPECT_EQ(text, "10\n" + recorded);
    std::vector<test::stored_block> blocks = film_blocks(film_data(crash_name));
    ASSERT_FALSE(blocks.empty());
    // The game never reached its end, so this last block must have been written while crashing.
    EXPECT_EQ(blocks.back().flags, 1u);
}

TEST_F(films, the_last_recording_is_found_by_its_name_and_copied_on_request)
{
    std::string text = in_started_shell([] {
        std::ostringstream out;
        // Asked before anything has been recorded, when the answer still has to be no.
        out << replay_saved_game_available() << "|";
        build_film(make_film_script(300, 4));
        out << get_replay_string(0) << "|" << get_replay_string(2) << "|" << get_replay_string(7) << "|";
        tag last = get_last_recording_subgroup();
        int32_t other = tag_file_new(RECORDING_GROUP_TAG, "Other", RECORDING_VERSION_NUMBER);
        // Copies into a tag that already exists, without the picker; the contents are compared
        // further down.
        duplicate_last_replay(tag_file_get_header_subgroup(other));
        tag_files_flush();
        int32_t picked = 0;
        // The hook answers for the player, here by cancelling the picker at once.
        set_tag_pickers_modal_step_for_tests([](dialog_data *, tag) -> int16_t { return TAG_PICKER_CANCEL; });
        bool saved = save_last_replay(nullptr, &picked);
        int32_t too_new = tag_file_new(RECORDING_GROUP_TAG, "Newer", RECORDING_VERSION_NUMBER);
        // A good film with just the version raised to 4, so that the version is the one reason to
        // reject it.
        std::string newer = film_data("Other");
        test::put_be16(newer, 0, 4);
        tag_file_write(&too_new, 0, int32_t(newer.size()), newer.data());
        // After the recording this gives "1110-1": a replay is available, a last recording exists,
        // the copy is identical, nothing was saved, and the picked index became NONE.
        out << replay_saved_game_available() << (last != TAG_NONE)
            << (film_data("Other") == film_data(LAST_RECORDING_NAME)) << saved << picked << "|"
            << valid_replay_or_save_version(test::film_tag_index(LAST_RECORDING_NAME))
            << valid_replay_or_save_version(too_new);
        // A name typed into the picker names the copy; the picker's items are those the program's start registers.
        test::registered_control_kinds kinds;
        // Static, because the hook is a lambda without captures and could not reach a local
        // counter.
        static int steps = 0;
        set_tag_pickers_modal_step_for_tests([](dialog_data *dialog, tag) -> int16_t {
            // The name is typed and accepted on the first call; a further call cancels, so the
            // picker cannot stay open for ever.
            if (steps++ > 0) return TAG_PICKER_CANCEL;
            set_bitmap_dialog_edit_item_text(dialog, iNEW_TAG_NAME, "Evening Raid");
            return TAG_PICKER_OK;
        });
        int32_t named = NONE;
        out << "|" << save_last_replay(nullptr, &named)
            << (film_data("Evening Raid") == film_data(LAST_RECORDING_NAME));
        // The hook is taken out again, so that it does not answer for later pickers.
        set_tag_pickers_modal_step_for_tests(nullptr);
        handle_error();
        return out.str();
    });
    // The picker cancelled saves nothing; the named one saves a copy of that name.
    EXPECT_EQ(text, "0|Last Recording|Untitled Film||1110-1|10|11");
}

TEST_F(films, a_command_too_large_for_a_block_ends_the_film_before_it)
{
    std::string text = in_started_shell([] {
        film_script script = make_film_script(100000, 9);
        int32_t recorded_time = 0;
        script.after_frame = [&](int32_t frame) {
            // The hook runs after every frame but must act once, and only while there is still a
            // recording to end.
            if (frame != 100 || get_recording_state() != _state_recording) return;
            // The buffer is used as a command_header, so it needs that type's alignment. At 3000
            // bytes the command is larger than any block in the film.
            alignas(command_header) byte large[3000] = {};
            command_header header = {int16_t(sizeof(large)), 5, 0, game_.target_time};
            memcpy(large, &header, sizeof(header));
            record_incoming_command(reinterpret_cast<command_header *>(large));
            // The film has to end at this time, since the command that could not be stored is
            // where it stops.
            recorded_time = game_.game_time;
            // Moving the clock to the script's end finishes the game early. It also makes the
            // game's own end differ from the recorded time, so the header cannot hold the right
            // value by chance.
            game_.game_time = script.game_ticks; // and the game ends
        };
        build_film(script, "Cut Short");
        std::string film = film_data("Cut Short");
        std::vector<test::stored_block> blocks = film_blocks(film);
        size_t largest = 0;
        for (const test::stored_block &block : blocks) largest = std::max<size_t>(largest, block.size);
        std::ostringstream out;
        // The end time is that of the oversized command, the film is properly closed, no block
        // holds the large command, and the recorder is idle.
        out << (be32(film, 8) == uint32_t(recorded_time)) << (blocks.back().flags == 1) << (largest < 2048) << " "
            << get_recording_state();
        return out.str();
    });
    EXPECT_EQ(text, "111 0");
}

struct stream_piece {
    int16_t kind;
    std::string bytes;
};
// A variable of the file, since the listener has no captures and needs a place to put the pieces.
static std::vector<stream_piece> stream_pieces;

TEST_F(films, the_lobby_stream_carries_the_film_in_pieces_null_commands_too)
{
    std::string text = in_started_shell([] {
        set_recording_stream_listener([](int16_t kind, const void *data, int32_t length) {
            // The bytes are copied at once, so nothing here depends on the pointer after the call
            // returns.
            stream_pieces.push_back({kind, std::string(static_cast<const char *>(data), size_t(length))});
        });
        film_script script = make_film_script(400, 6);
        script.commands.push_back({10, 0, {}});
        // The null command was added at the end although it belongs to frame 10, so the list is
        // put back into frame order.
        std::sort(script.commands.begin(), script.commands.end(),
            [](const film_command &a, const film_command &b) { return a.frame < b.frame; });
        build_film(script, "Streamed");
        // Removed before the pieces are examined, so the list no longer changes.
        set_recording_stream_listener(nullptr);

        std::string film = film_data("Streamed");
        std::string header, commands;
        size_t largest = 0, nulls = 0, ends = 0;
        int32_t end_time = -1;
        for (const stream_piece &piece : stream_pieces) {
            if (piece.kind == _recording_stream_header) {
                header += piece.bytes;
                largest = std::max(largest, piece.bytes.size());
            } else if (piece.kind == _recording_stream_command) {
                // The verb is the third byte, as in the film. Null commands are counted but not
                // joined in, because the film they are compared with has none.
                if (piece.bytes[2] == 0) nulls++;
                else commands += piece.bytes;
            } else {
                ends++;
                // The end time arrives in the machine's own byte order, unlike the big-endian one
                // in the film, so it is copied without swapping.
                memcpy(&end_time, piece.bytes.data(), sizeof(end_time));
            }
        }
        std::string stored;
        for (const test::stored_block &block : film_blocks(film)) {
            for (const std::string &command : block.commands) stored += command;
        }
        // The stream's header covers everything before the first block, so the data offset is
        // where to cut.
        std::string start = film.substr(0, be32(film, 4));
        test::put_be32(start, 8, 0); // the header went out before the end time was known
        std::ostringstream out;
        // A header longer than 1024 bytes whose largest piece is exactly 1024 must have been sent
        // in several pieces. The first, second and third values are therefore 1, 1 and 1024,
        // printed without spaces.
        out << (header == start) << (header.size() > 1024) << largest << " " << (commands == stored) << nulls << ends
            << (uint32_t(end_time) == be32(film, 8));
        return out.str();
    });
    EXPECT_EQ(text, "111024 1111");
}

} // namespace
} // namespace vesk
