// preset_film_test.cpp: a preset stored in a local game on the menu's demo map goes into the game's film, and the
// film replayed in a fresh process fills the same preset with the same units, while the presets never stored stay
// empty.

#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "game/new_game_data.h"
#include "interface/selection.h"
#include "interface/selection_modes.h"
#include "interface/selection_private.h"
#include "shell/film_fixtures.h"
#include "shell/main_menu.h"
#include "shell/vesk.h"
#include "support/preset_films.h"
#include "units/monsters.h"
#include "units/players.h"

namespace vesk {
namespace {

inline constexpr char PRESET_FILM_NAME[] = "Presets";
inline constexpr int16_t STORED_PRESET = 2;
inline constexpr int32_t STORE_TICK = 30, GAME_TICKS = 120;

// Each preset's units as "preset: slots", the empty ones left out.
std::string presets()
{
    std::string text;
    for (const test::filled_preset &preset : test::filled_presets()) {
        text += std::to_string(preset.preset) + ":";
        for (int16_t unit : preset.units) text += " " + std::to_string(unit);
        text += "\n";
    }
    return text;
}

// The demo game played locally, so that it is recorded: at STORE_TICK every other unit of the local player's goes
// into the selection and the selection into the preset, as the preset key held does. The presets at the end; the
// film is kept under PRESET_FILM_NAME.
std::string preset_game()
{
    new_game_data data;
    build_demo_game_data(&data);
    data.parameters.type = _game_type_local;
    // Fixed seeds: the same game every run.
    data.parameters.random_seed = 0x1D1E;
    data.parameters.initial_team_random_seed = 0x1D1E;
    if (!initialize_vesk_for_new_map(&data, false)) return "the demo game did not start";
    test::run_game_ticks(STORE_TICK, false);
    std::string text = "before: " + presets();
    selection_data &selection = get_selection_globals()->current_selection;
    int16_t own = 0;
    for (int16_t i = 0; i < monster_data_globals.count; ++i) {
        const monster_data *monster = try_and_get_monster_data(i);
        if (!monster || monster->owner_player_index != local_player_index()) continue;
        if (own++ % 2 == 0) adjust_monster_index_in_selection(&selection, i, _adjust_selection_add);
    }
    set_preset_selection(STORED_PRESET);
    test::run_game_ticks(GAME_TICKS, false);
    text += "after: " + presets();
    dispose_vesk_from_old_map();
    if (!duplicate_last_replay_as(PRESET_FILM_NAME)) text += "no film\n";
    tag_files_flush();
    return text;
}

// The film replayed: the presets at its start and at its end.
std::string preset_replay()
{
    const int32_t index = test::film_tag_index(PRESET_FILM_NAME);
    new_game_data *data = &main_globals.new_game_data;
    if (index == NONE || !enter_replay_immediately(tag_file_get_header_subgroup(index), data))
        return "the film did not start";
    dispose_vesk_from_old_map();
    if (!initialize_vesk_for_new_map(data, true)) return "the film's game did not start";
    std::string text = "before: " + presets();
    test::run_game_ticks(GAME_TICKS, true);
    text += "after: " + presets();
    if (game_.flags & _game_is_out_of_sync_flag) text += "out of sync\n";
    dispose_vesk_from_old_map();
    return text;
}

class preset_film : public test::film_folder {};

TEST_F(preset_film, a_preset_stored_in_a_game_holds_the_same_units_when_its_film_is_replayed)
{
    const std::string played = test::in_started_shell(preset_game, 120);
    const size_t after = played.find("after: ");
    ASSERT_NE(after, std::string::npos) << played;
    const std::string stored = played.substr(after);
    // One preset, of more than one unit.
    EXPECT_EQ(played.substr(0, after), "before: ") << played;
    ASSERT_EQ(stored.rfind("after: " + std::to_string(STORED_PRESET) + ": ", 0), 0u) << played;
    EXPECT_NE(stored.find(' ', std::string("after: 2: ").size()), std::string::npos) << played;
    EXPECT_EQ(stored.find('\n'), stored.size() - 1) << played;

    const std::string replayed = test::in_started_shell(preset_replay, 120);
    EXPECT_EQ(replayed, "before: " + stored) << played;
}

} // namespace
} // namespace vesk
