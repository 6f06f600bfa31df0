// flag_films_test.cpp: the demo's team-game films end as their rules say: in capture the flag the east side, its
// banner taken while it still has units, is eliminated and the west side wins; in king of the hill, the
// continuation, the west side starts with the survivors of the first film (their experience, the film header's
// veterans, and again in its replay), holds the hill's banner to the time limit and wins on possession. The
// program replays both in sync.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "content/demo_flag_films.h"
#include "content/demo_units.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "shell/film_fixtures.h"
#include "units/game_flags.h"
#include "units/monster_initializers.h"
#include "units/monsters.h"
#include "units/players.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

int living_units(int16_t team)
{
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    return get_team_units(team, units, int16_t(std::size(units)));
}

// The team's living units as "experience/battles survived", sorted.
std::vector<std::string> team_records(int16_t team)
{
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int16_t count = get_team_units(team, units, int16_t(std::size(units)));
    std::vector<std::string> records;
    for (int16_t i = 0; i < count; ++i) {
        const monster_data *monster = get_monster_data(units[i]);
        records.push_back(std::to_string(monster->experience) + "/" + std::to_string(monster->battles_survived));
    }
    std::sort(records.begin(), records.end());
    return records;
}

std::string joined(const std::vector<std::string> &values)
{
    std::string text;
    for (const std::string &v : values) text += v + ",";
    return text;
}

// The team whose flag a banner of that original owner now is; NONE when there is no such flag.
int banner_owner(int16_t original_owner)
{
    for (int32_t i = 0; i < flag_data_globals.count; ++i) {
        const flag_data *flag = try_and_get_flag_data(i);
        if (flag && flag->original_owner_team_index == original_owner) return flag->owner_team_index;
    }
    return -2;
}

// The game's end as it stands: over, when, the winner, which of the two sides are eliminated.
std::string game_outcome(const std::string &prefix = "ctf_")
{
    std::ostringstream out;
    out << prefix << "over " << bool(game_.flags & _game_is_over_flag) << "\n";
    out << prefix << "end " << game_.game_time_at_end << "\n";
    out << prefix << "winner " << game_.winning_team_index << "\n";
    out << prefix << "eliminated " << team_has_been_eliminated(0) << team_has_been_eliminated(1) << "\n";
    out << prefix << "eliminated_at " << get_team_data(1)->game_time_at_elimination << "\n";
    return out.str();
}

// What both films show, one "key value" a line.
std::string play_both_films()
{
    std::ostringstream out;
    // Capture the flag: the east side's units alive at the last frame before its elimination, and how it ended.
    film_script ctf = make_capture_the_flag_film_script();
    int east_before_elimination = -1;
    int east_banner_owner = -2, west_banner_owner = -2;
    std::string ctf_end;
    const auto ctf_orders = ctf.after_frame;
    ctf.after_frame = [&](int32_t frame) {
        const int east = living_units(1);
        ctf_orders(frame);
        if (!team_has_been_eliminated(1)) east_before_elimination = east;
        east_banner_owner = banner_owner(1);
        west_banner_owner = banner_owner(0);
        ctf_end = game_outcome();
    };
    const bool ctf_built = build_film(ctf, "Capture");
    out << "ctf_built " << ctf_built << "\n";
    out << ctf_end;
    out << "ctf_east_units_when_eliminated " << east_before_elimination << "\n";
    out << "ctf_banners " << west_banner_owner << " " << east_banner_owner << "\n";
    const std::string log = test::read_file(LOG_FILE_NAME);
    out << "ctf_logged " << (log.find("Team 1 eliminated at game time") != std::string::npos)
        << (log.find("Team 0 eliminated") != std::string::npos) << "\n";
    int16_t count = 0;
    const monster_initializer *veterans = get_monster_initializers(&count);
    // The veterans as the units they become, and the fresh units the west side's other markers make.
    std::vector<std::string> expected;
    bool blooded = false;
    for (int16_t i = 0; i < count; ++i) {
        expected.push_back(std::to_string(veterans[i].experience) + "/" + std::to_string(veterans[i].battles_survived));
        blooded = blooded || veterans[i].experience > 0;
    }
    for (int16_t i = count; i < DEMO_UNITS_PER_SIDE; ++i) expected.push_back("0/0");
    std::sort(expected.begin(), expected.end());
    out << "veterans " << count << " " << blooded << "\n";
    out << "veteran_units " << joined(expected) << "\n";
    int32_t size = 0;
    export_monster_initializers(nullptr, &size);
    std::string exported(size_t(size), '\0');
    export_monster_initializers(exported.data(), &size);

    // King of the hill, the continuation.
    film_script koth = make_king_of_the_hill_film_script();
    std::vector<std::string> first_units;
    int32_t possession[2] = {};
    std::string koth_end;
    const auto koth_orders = koth.after_frame;
    koth.after_frame = [&](int32_t frame) {
        if (frame == 0) first_units = team_records(0);
        koth_orders(frame);
        for (int16_t team = 0; team < 2; ++team) possession[team] = get_team_data(team)->game_time_of_possession;
        koth_end = game_outcome("koth_");
    };
    const bool koth_built = build_film(koth, "Hill");
    out << "koth_built " << koth_built << "\n";
    out << "koth_units " << joined(first_units) << "\n";
    out << koth_end;
    out << "koth_possession " << possession[0] << " " << possession[1] << "\n";
    const std::string film = test::film_data("Hill");
    const uint32_t veterans_offset = test::be32(film, 20), veterans_length = test::be32(film, 24);
    out << "koth_header_veterans "
        << (veterans_length == exported.size() && film.substr(veterans_offset, veterans_length) == exported) << "\n";

    // Its replay, the veterans forgotten first, starts the west side from the header's veterans again.
    reset_monster_initializers();
    bool replayed = enter_replay_immediately(get_last_recording_subgroup(), &main_globals.new_game_data);
    dispose_vesk_from_old_map();
    replayed = replayed && initialize_vesk_for_new_map(&main_globals.new_game_data, true);
    out << "replay_units " << (replayed ? joined(team_records(0)) : std::string("no replay")) << "\n";
    dispose_vesk_from_old_map();
    return out.str();
}

// The value of a "key value" line.
std::string value(const std::string &text, const std::string &key)
{
    const std::string lines = "\n" + text;
    const size_t at = lines.find("\n" + key + " ");
    if (at == std::string::npos) return "<missing>";
    const size_t from = at + key.size() + 2;
    return lines.substr(from, lines.find('\n', from) - from);
}

class flag_films : public test::film_folder {};

TEST_F(flag_films, capture_the_flag_and_king_of_the_hill_end_by_their_rules_with_veterans_carried_between_them)
{
    const std::string text = test::in_started_shell(play_both_films, 240);
    SCOPED_TRACE(text);
    EXPECT_EQ(value(text, "ctf_built"), "1");
    EXPECT_EQ(value(text, "ctf_over"), "1");
    EXPECT_EQ(value(text, "ctf_winner"), "0");
    EXPECT_EQ(value(text, "ctf_eliminated"), "01");
    const int eliminated_at = std::atoi(value(text, "ctf_eliminated_at").c_str());
    EXPECT_GT(eliminated_at, 0);
    EXPECT_LE(eliminated_at, std::atoi(value(text, "ctf_end").c_str())) << "the game ends once one side is left";
    EXPECT_GT(std::atoi(value(text, "ctf_east_units_when_eliminated").c_str()), 0)
        << "the banner decided it, not a wipe-out";
    EXPECT_EQ(value(text, "ctf_banners"), "0 0") << "the west side holds both banners";
    EXPECT_EQ(value(text, "ctf_logged"), "10") << "the east side's elimination logged, the west side's not";

    // The survivors of the first film, some of them blooded, are the west side at the start of the second; its
    // markers beyond them make fresh units.
    int veterans = 0, blooded = 0;
    ASSERT_EQ(std::sscanf(value(text, "veterans").c_str(), "%d %d", &veterans, &blooded), 2);
    EXPECT_GT(veterans, 0);
    EXPECT_EQ(blooded, 1) << "no veteran has any experience";
    EXPECT_EQ(value(text, "koth_units"), value(text, "veteran_units"));
    EXPECT_EQ(value(text, "koth_header_veterans"), "1");
    EXPECT_EQ(value(text, "replay_units"), value(text, "veteran_units"));

    EXPECT_EQ(value(text, "koth_built"), "1");
    EXPECT_EQ(value(text, "koth_over"), "1");
    EXPECT_EQ(value(text, "koth_end"), std::to_string(DEMO_KING_OF_THE_HILL_TICKS)) << "ended by its time limit";
    EXPECT_EQ(value(text, "koth_winner"), "0");
    EXPECT_EQ(value(text, "koth_eliminated"), "00");
    int west = 0, east = 0;
    ASSERT_EQ(std::sscanf(value(text, "koth_possession").c_str(), "%d %d", &west, &east), 2);
    EXPECT_GT(west, east);
    EXPECT_GT(west, DEMO_KING_OF_THE_HILL_TICKS / 2) << "the hill held most of the game";

    // Both replay in sync, the second starting from the veterans its header carries.
    fs::copy_file(VESK2_BINARY, folder.path() + "/vesk2");
    fs::create_directories("oos_checker_films");
    for (const char *name : {"Capture", "Hill"})
        fs::rename(test::film_path(name), std::string("oos_checker_films/") + name);
    test::child_result check = test::run_program({folder.path() + "/vesk2", "--oos_check"}, "/",
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 120);
    ASSERT_TRUE(check.exited) << check.output;
    const std::string checked = test::read_file(folder.path() + "/vesk_log.txt");
    EXPECT_EQ(checked.find("Out Of Sync"), std::string::npos) << checked;
    size_t finished = 0;
    for (size_t at = checked.find("Finished playback"); at != std::string::npos;
         at = checked.find("Finished playback", at + 1)) {
        ++finished;
    }
    EXPECT_EQ(finished, 2u) << checked;
}

} // namespace
} // namespace vesk
