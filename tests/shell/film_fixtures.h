// film_fixtures.h: films for the tests: a game folder that can record them, a started shell in a child process, the
// commands a game executed, and a reader of the stored layout written here from its documented offsets.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/film_builder.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "shell/game_states.h"
#include "shell/main.h"
#include "shell/recording.h"
#include "shell/vesk.h"
#include "support/test_support.h"
#include "units/commands.h"

namespace vesk::test {

// What the executor ran, as "time verb player size payload-bytes", and the game's own checkpoint at each command.
struct executed_commands {
    static inline std::vector<std::string> commands;
    static inline std::vector<std::pair<int32_t, uint32_t>> checkpoints;

    static void hear(const command_header *command)
    {
        const byte *bytes = reinterpret_cast<const byte *>(command);
        std::string text = std::to_string(command->time) + " " + std::to_string(command->verb) + " "
            + std::to_string(command->player_index) + " " + std::to_string(command->size) + " ";
        text.append(reinterpret_cast<const char *>(bytes + sizeof(command_header)),
            size_t(command->size) - sizeof(command_header));
        commands.push_back(text);
        std::pair<int32_t, uint32_t> checkpoint = {game_.last_synchronization_verification_time,
            game_.last_synchronization_verification_seed};
        if (checkpoints.empty() || checkpoints.back() != checkpoint) checkpoints.push_back(checkpoint);
    }

    executed_commands()
    {
        commands.clear();
        checkpoints.clear();
        set_executed_command_proc(hear);
    }
    ~executed_commands() { set_executed_command_proc(nullptr); }
};

// Runs body in a child process started as the program starts (its exit routines never run); the text body
// returns comes back, or "child failed" with its output.
inline std::string in_started_shell(const std::function<std::string()> &body, int timeout_seconds = 90)
{
    child_result result = run_in_child(
        [&] {
            forget_definition_kinds();
            initialize_vesk();
            initialize_main_globals();
            write_file("child_result.txt", body());
        },
        timeout_seconds);
    if (!result.exited || result.exit_status != 0) return "child failed: " + result.output;
    return read_file("child_result.txt");
}

// Starts the film of that subgroup tag as the film check does and plays it to its end; false when it did not start.
inline bool replay_film(tag subgroup)
{
    if (!enter_replay_immediately(subgroup, &main_globals.new_game_data)) return false;
    dispose_vesk_from_old_map();
    if (!initialize_vesk_for_new_map(&main_globals.new_game_data, true)) return false;
    play_replay_to_its_end(1800);
    return true;
}

inline int32_t film_tag_index(const char *name)
{
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = RECORDING_GROUP_TAG;
    strlcpy(filter.name, name, sizeof(filter.name));
    int32_t index = NONE;
    return tag_file_enumerate(&filter, &index, 1) == 1 ? index : NONE;
}

inline std::string film_path(const std::string &name)
{
    return std::string("recordings/") + name;
}

// The stored layout, read byte by byte from the documented offsets.
inline uint32_t be32(const std::string &bytes, size_t offset)
{
    return (uint32_t(byte(bytes[offset])) << 24) | (uint32_t(byte(bytes[offset + 1])) << 16)
        | (uint32_t(byte(bytes[offset + 2])) << 8) | uint32_t(byte(bytes[offset + 3]));
}

inline uint16_t be16(const std::string &bytes, size_t offset)
{
    return uint16_t((uint16_t(byte(bytes[offset])) << 8) | uint16_t(byte(bytes[offset + 1])));
}

inline void put_be32(std::string &bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++) bytes[offset + size_t(i)] = char(value >> (24 - 8 * i));
}

inline void put_be16(std::string &bytes, size_t offset, uint16_t value)
{
    bytes[offset] = char(value >> 8);
    bytes[offset + 1] = char(value);
}

inline constexpr size_t TAG_FILE_HEADER = 64; // before a local tag's data

struct stored_block {
    size_t offset; // in the tag's data
    uint32_t flags;
    uint16_t size;
    uint16_t count;
    std::vector<std::string> commands;
};

// The data of a film file (its 64-byte tag header dropped) cut into blocks from data_offset; stops at the last block
// or at anything that does not fit.
inline std::vector<stored_block> film_blocks(const std::string &data)
{
    std::vector<stored_block> blocks;
    size_t position = be32(data, 4);
    while (position + 8 <= data.size()) {
        stored_block block = {position, be32(data, position), be16(data, position + 4), be16(data, position + 6), {}};
        size_t at = position + 8;
        if (at + block.size > data.size()) break;
        for (size_t end = at + block.size; at + 8 <= end;) {
            size_t size = be16(data, at);
            if (size < 8 || at + size > end) break;
            block.commands.push_back(data.substr(at, size));
            at += size;
        }
        blocks.push_back(block);
        position += 8 + block.size;
        if (block.flags & 1) break;
    }
    return blocks;
}

inline std::string film_data(const std::string &name)
{
    std::string file = read_file(film_path(name));
    return file.size() >= TAG_FILE_HEADER ? file.substr(TAG_FILE_HEADER) : std::string();
}

// A game folder that records films, as the working folder of the test.
class film_folder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(write_film_game_folder()); }
    temporary_working_folder folder;
};

} // namespace vesk::test
