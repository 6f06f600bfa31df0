// film_veterans_test.cpp: the veterans built when one film's game ends are the veterans the next film, a
// continuation, starts with and carries, and its replay starts with them again.

#include <gtest/gtest.h>

#include <sstream>

#include "game/game.h"
#include "shell/film_fixtures.h"
#include "shell/vesk.h"
#include "units/monster_initializers.h"

namespace vesk {
namespace {

// Exports in two passes: the first call, with no buffer, only sets the size, and the second fills
// a string of that many bytes. Comparing two such strings compares the veterans byte for byte.
std::string exported_veterans()
{
    int32_t size = 0;
    export_monster_initializers(nullptr, &size);
    std::string bytes(size_t(size), '\0');
    export_monster_initializers(bytes.data(), &size);
    return bytes;
}

using film_veterans = test::film_folder;

TEST_F(film_veterans, the_survivors_of_one_film_are_the_veterans_the_next_film_carries_and_replays_with)
{
    // Everything measured in the shell comes back as this one string, so the checks are made on
    // the parsed text below.
    std::string text = test::in_started_shell([] {
        std::ostringstream out;
        // The first game ends early, as a won game does, and its survivors become veterans.
        film_script first = make_film_script(900, 21);
        // Of the script's 900 ticks the game plays about 120, as ending it here is what turns the
        // units still alive into veterans.
        first.after_frame = [](int32_t frame) {
            if (frame == 120) end_game(false);
        };
        if (!build_film(first, "First")) return std::string("no first film");
        int16_t count = 0;
        const monster_initializer *veterans = get_monster_initializers(&count);
        out << count << " " << (count ? veterans[0].owner_player_identifier : 0) << " "
            << int(count ? veterans[count - 1].battles_survived : 0) << "\n";
        // Copied before the second film is built, so both its header and its replay are compared
        // with what the first game left.
        const std::string built = exported_veterans();

        film_script second = make_film_script(300, 22);
        second.option_flags |= _game_option_continuation_flag | _game_option_allow_veterans_flag;
        if (!build_film(second, "Second")) return std::string("no second film");
        const std::string film = test::film_data("Second");
        // The film header holds the offset of the veterans' data at byte 20 and its length at byte
        // 24, both big-endian.
        out << test::be32(test::film_data("First"), 24) << " " << test::be32(film, 24) << " "
            << (film.substr(test::be32(film, 20), built.size()) == built) << "\n";

        // With the veterans in memory cleared, a match after the replay can only come from the
        // film's own copy.
        reset_monster_initializers();
        bool replayed = test::replay_film(get_last_recording_subgroup());
        out << replayed << " " << (exported_veterans() == built);
        return out.str();
    });
    // Reads the values in the order they were written. An early "no first film" fails at the first
    // number, and the assertion then prints that text.
    std::istringstream in(text);
    int count = 0, battles = 0;
    uint32_t owner = 0, first_length = 0, second_length = 0;
    bool same_in_film = false, replayed = false, same_in_replay = false;
    in >> count >> owner >> battles >> first_length >> second_length >> same_in_film >> replayed >> same_in_replay;
    ASSERT_FALSE(in.fail()) << text;
    EXPECT_GT(count, 0) << "the human side's survivors: " << text;
    EXPECT_EQ(owner, 1u) << "the local player's identity";
    EXPECT_EQ(battles, 1) << "one battle survived";
    EXPECT_EQ(first_length, 0u) << "the first film starts without veterans";
    EXPECT_EQ(second_length, uint32_t(count) * MONSTER_INITIALIZER_SIZE);
    EXPECT_TRUE(same_in_film);
    EXPECT_TRUE(replayed);
    EXPECT_TRUE(same_in_replay);
}

} // namespace
} // namespace vesk
