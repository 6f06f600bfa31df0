// postgame_goldens_test.cpp: the post-game items drawn whole at each screen encoding over a small game of three
// teams: the kills graph under its title beside the rankings table under its column headers, and the report of the
// local team's side after a short fight.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "content/postgame_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/carnage_header_control.h"
#include "dialogs/carnage_stats_list_control.h"
#include "dialogs/list_control.h"
#include "dialogs/postgame_report_control.h"
#include "foundation/definitions.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "shell/screen.h"
#include "support/control_kinds_fixture.h"
#include "support/dialog_goldens.h"
#include "support/units_fixture.h"
#include "units/monster_creation.h"
#include "units/player_statistics.h"
#include "units/postgame_reports.h"

namespace vesk {
namespace {

using test::joining_player;

inline constexpr tag MAP_DESCRIPTION_TAG = make_tag("tmd0");
inline constexpr tag ARCHER_SPELLING_TAG = make_tag("tsp0");
inline constexpr tag KNIGHT_SPELLING_TAG = make_tag("tsp1");
inline constexpr int16_t COST = 10;
inline constexpr rectangle2d DIALOG_BOUNDS = {20, 20, 460, 620};

class postgame_goldens : public test::units_fixture, public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void SetUp() override
    {
        saved_screen = active_screen;
        active_screen.encoding = GetParam().encoding;
        active_screen.bit_depth = GetParam().bit_depth;
        units_fixture::SetUp();
        saved_statistics = statistics_globals;
        saved_new_game = *get_new_game_data();
    }
    void TearDown() override
    {
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        if (fonts_started) dispose_font_definitions_from_old_map();
        units_fixture::TearDown();
        // Without a local team the report is cleared, as later result views expect to find it.
        encode_postgame_report();
        statistics_globals = saved_statistics;
        *get_new_game_data() = saved_new_game;
        active_screen = saved_screen;
    }

    static monster_definition kind(tag spelling)
    {
        monster_definition definition = plain_kind();
        definition.cost = COST;
        definition.spelling_string_list_tag = spelling;
        return definition;
    }
    // Three archers of the local player's team 0; three knights of team 1, whose three players are Bramble (its
    // captain), Cinder and Dusk; two knights of Ember's team 2. The game record is the map start's.
    ::testing::AssertionResult start_game()
    {
        std::vector<content_tag> extra = postgame_report_string_lists();
        for (content_tag &content : game_rules_string_lists()) extra.push_back(std::move(content));
        for (content_tag &content : postgame_text_tags()) extra.push_back(std::move(content));
        for (content_tag &font : demo_font_tags()) extra.push_back(std::move(font));
        extra.push_back(demo_text_conventions_tag());
        extra.push_back(dialog_elements_collection_tag());
        extra.push_back(make_string_list_tag(MAP_DESCRIPTION_TAG, "map description", {"Hollow Ford", "Fight."}));
        extra.push_back(make_string_list_tag(ARCHER_SPELLING_TAG, "archer", {"Archer", "Archers"}));
        extra.push_back(make_string_list_tag(KNIGHT_SPELLING_TAG, "knight", {"Knight", "Knights"}));
        content_map map = test::flat_map(2, 2);
        map.header.map_description_string_list_tag = MAP_DESCRIPTION_TAG;
        std::vector<marker_data> markers;
        const world_point2d at = {WORLD_ONE + 512, WORLD_ONE + 512};
        for (int16_t i = 0; i < 3; ++i) markers.push_back(test::unit_marker(at.x + 256 * i, at.y, 0, 0));
        for (int16_t i = 0; i < 3; ++i) markers.push_back(test::unit_marker(at.x + 256 * i, at.y + 1024, 0, 1));
        for (int16_t i = 0; i < 2; ++i) markers.push_back(test::unit_marker(at.x + 256 * i, at.y + 2048, 0, 2));
        joining = {joining_player(1, 0), joining_player(2, 1), joining_player(3, 1, 2), joining_player(4, 1, 2),
            joining_player(5, 2)};
        const char *names[] = {"Ardent", "Bramble", "Cinder", "Dusk", "Ember"};
        const rgb_color colors[] = {{0xE000, 0x6000, 0x2000, 0}, {0x2000, 0x8000, 0xFFFF, 0},
            {0x3000, 0xC000, 0x3000, 0}, {0xC000, 0x3000, 0xC000, 0}, {0xE000, 0xE000, 0x3000, 0}};
        for (size_t i = 0; i < joining.size(); ++i) {
            strlcpy(joining[i].appearance.name, names[i], sizeof(joining[i].appearance.name));
            slprintf(joining[i].appearance.team_name, sizeof(joining[i].appearance.team_name), "%s's Band", names[i]);
            joining[i].appearance.primary_color = colors[i];
            joining[i].appearance.secondary_color = colors[(i + 2) % 5];
        }
        auto started = start_units(GAMEPLAY_VERSION_180, {kind(ARCHER_SPELLING_TAG), kind(KNIGHT_SPELLING_TAG)},
            {{0, 0}, {1, 1}, {1, 2}}, markers, std::move(extra), plain_body(), map);
        if (!started) return started;
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        initialize_font_definitions_for_new_map();
        fonts_started = true;
        elements = try_definition_tag_to_index(&collection_definitions, INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, true,
            false);
        if (elements == NONE) return ::testing::AssertionFailure() << "no dialog art";
        for (int32_t i = 0; i < int32_t(markers.size()); ++i) {
            units.push_back(place(i));
            if (units.back() == NONE) return ::testing::AssertionFailure() << "no unit from marker " << i;
        }
        new_game_data *data = get_new_game_data();
        *data = {};
        data->player_count = int16_t(players->count);
        for (size_t i = 0; i < players->count; ++i) data->players[i] = players->records[i];
        data->local_player_index = 0;
        game_.time_state = _game_time_countdown;
        game_.endgame_state = _endgame_unresolved;
        game_.flags = 0;
        return ::testing::AssertionSuccess();
    }
    // by hurts target by damage (of 256 a whole vitality); a death removes the unit as dying does.
    void hurt(size_t by, size_t target, int32_t damage, bool died)
    {
        adjust_damage_statistics(unit(units[by])->unit_type, units[target], damage, died, false, false, true, false);
        if (died) delete_monster(units[target], false);
    }
    // The short fight both pictures show: the archers kill two knights of team 1 and hurt one of team 2, the knights
    // kill an archer and hurt another.
    void fight()
    {
        hurt(0, 3, 256, true);
        hurt(1, 4, 256, true);
        hurt(2, 6, 100, false);
        hurt(5, 0, 256, true);
        hurt(7, 1, 128, false);
        update_player_rankings();
    }
    control_data *add(tag kind, int16_t id, rectangle2d bounds)
    {
        new_unpressed_control(dialog, kind, id, &bounds, "");
        return find_control(dialog, id);
    }
    void open_dialog()
    {
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, 0);
        ASSERT_NE(dialog, nullptr);
        move_dialog(dialog, &DIALOG_BOUNDS);
        set_dialog_background(dialog, elements, _dialog_elements_sequence_dialog_background);
    }

    test::registered_control_kinds kinds;
    active_color_environment saved_screen = {};
    statistics_globals_data saved_statistics = {};
    new_game_data saved_new_game = {};
    bool fonts_started = false;
    int16_t elements = NONE;
    std::vector<int16_t> units;
    dialog_data *dialog = nullptr;
};

// The kills graph of ten samples (team 0 ahead, team 1 catching up, team 2 flat after a start) under its title, and
// the rankings table under its column headers: team 1's row and its three members, then the two single players.
TEST_P(postgame_goldens, the_kills_graph_and_the_rankings_table)
{
    ASSERT_TRUE(start_game());
    fight();
    statistics_globals.number_of_samples = 10;
    statistics_globals.ticks_per_sample = 300;
    statistics_globals.ticks_this_sample = 150;
    for (int16_t s = 0; s < 10; ++s) {
        statistics_sample &sample = statistics_globals.samples[s];
        zero_sample(&sample);
        sample.players[0].kills_against[1] = s % 2 ? 2 : 1;
        sample.players[1].kills_against[0] = s >= 5 ? 3 : 0;
        sample.players[2].kills_against[4] = s >= 7 ? 1 : 0;
        sample.players[4].kills_against[0] = s < 3 ? 1 : 0;
    }

    open_dialog();
    add(DIALOG_CARNAGE_HEADER_TAG, 1, {10, 10, 30, 290});
    set_carnage_header_type(dialog, 1, _total_kills_vs_time, true);
    add(DIALOG_CARNAGE_GRAPH_TAG, 2, {30, 10, 420, 290});
    set_carnage_graph_type(dialog, 2, _total_kills_vs_time);
    ASSERT_EQ(get_carnage_graph_type(dialog, 2), _total_kills_vs_time);
    add(DIALOG_CARNAGE_HEADER_TAG, 3, {10, 300, 30, 590});
    set_carnage_header_type(dialog, 3, _stats_player_or_team_rankings, false);
    add(DIALOG_CARNAGE_STATS_LIST_TAG, 4, {30, 300, 420, 590});
    ASSERT_EQ(bitmap_get_listbox_row_count(dialog, 4), 6);

    EXPECT_TRUE(test::dialogs_match_golden(dialog, GetParam(), "postgame_graph_and_rankings"));
}

// The report of the same fight as the local player's result view shows it, in the epilogue's three colours.
TEST_P(postgame_goldens, the_report_of_the_local_side)
{
    ASSERT_TRUE(start_game());
    fight();
    encode_postgame_report();
    ASSERT_NE(get_encoded_postgame_report()->valid_table_flags, 0u);

    open_dialog();
    add(POSTGAME_REPORT_CONTROL_TAG, 1, {10, 4, 420, 596});
    const rgb_color header = {0xFFFF, 0xD800, 0x4000, 0}, column_header = {0x9000, 0xD000, 0xFFFF, 0},
                    body = {0xF000, 0xF000, 0xF000, 0};
    set_postgame_report_control_colors(dialog, 1, &header, &column_header, &body);

    EXPECT_TRUE(test::dialogs_match_golden(dialog, GetParam(), "postgame_report"));
}

INSTANTIATE_TEST_SUITE_P(screens, postgame_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk
