// console_map_fixture.h: a map with teams and players, the demo interface and its fonts, and a console started for
// it, for the console's tests and reference frames.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "content/demo_interface.h"
#include "content/font_writer.h"
#include "content/string_list_writer.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/selection.h"
#include "render/render.h"
#include "shell/vesk.h"
#include "support/bitmap_fixtures.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "world/mesh.h"

namespace vesk::test {

// Puts up a small flat map with the demo interface, teams and players, so that a console can be
// started on it and its menu examined row by row. SetUp saves the globals that the tests change
// and fixes the menu clock. A test then calls start() with its players, and draw() whenever it
// wants the menu's rows as they stand. TearDown takes the console down first, then the interface
// and fonts, the players and the saved globals, and leaves the base fixture's own work for last.
inline constexpr tag DESCRIPTION_LIST_TAG = make_tag("mdsc");

// A map of team_count teams with the players given (names "P<identifier>", teams "T<team>", primary colours by
// team, secondary by identifier), player 0 local, and a console started for it at local time 1000 in a local game.
class console_map_fixture : public object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        saved_game = game_;
        saved_statistics = statistics_globals;
        saved_local_time = game_.local_time;
        game_.type = _game_type_local;
        game_.option_flags = _game_option_allow_alliances_flag;
        set_console_menu_clock_for_tests(10000);
        set_selection_inventory_for_tests(0, NONE);
    }
    void TearDown() override
    {
        dispose_console_from_old_map();
        // Still false if start() gave up before the fonts were begun, and then there is nothing of
        // theirs to dispose of.
        if (fonts_started) {
            dispose_interface_from_old_map();
            dispose_font_definitions_from_old_map();
        }
        players.reset();
        set_console_menu_clock_for_tests(NONE);
        set_selection_inventory_for_tests(0, NONE);
        statistics_globals = saved_statistics;
        // Comes before game_ is copied back whole, so that the saved struct has the last word.
        set_local_time(saved_local_time);
        game_ = saved_game;
        object_fixture::TearDown();
    }

    // The players are taken by value because their names and colours are filled in here. A failed
    // ASSERT returns from this function alone, so the calling test runs on unless it checks for a
    // fatal failure.
    void start(std::vector<new_player_data> joining, int16_t team_count)
    {
        content_map map = flat_map(1, 1);
        add_team_palette_entries(&map, team_count);
        std::vector<content_tag> extra = {make_string_list_tag(DESCRIPTION_LIST_TAG, "description",
                                              {"Name", "Hold the ford", "Take the hill", "Burn the mill"}),
            make_string_list_tag(make_tag("inrs"), "speeds",
                {"Game Speed", "Stopped", "Sixteenth", "Eighth", "Quarter", "Half", "Normal", "Fast"}),
            demo_text_conventions_tag()};
        for (content_tag &tag : map_start_interface_tags()) extra.push_back(std::move(tag));
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map, std::move(extra)));
        // The definition kinds outlast a test, as TearDown leaves them in place, so they are set
        // up only when no earlier test has done it; the new_map calls below run for each map.
        if (!interface_definitions.subgroup_tags) initialize_definitions(&interface_definitions);
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        initialize_font_definitions_for_new_map();
        fonts_started = true;
        ASSERT_TRUE(initialize_interface_for_new_map(DEMO_INTERFACE_DEFINITION_TAG));
        // Looks the list up by tag, so it has to follow start_map, which was handed the list among
        // the extra tags.
        get_mesh_header()->map_description_string_index = string_list_tag_to_string_index(DESCRIPTION_LIST_TAG);
        for (new_player_data &player : joining) {
            slprintf(player.appearance.name, sizeof(player.appearance.name), "P%u", player.unique_identifier);
            slprintf(player.appearance.team_name, sizeof(player.appearance.team_name), "T%d", player.team_index);
            // Team 0 gets red 0x1000 and team 2 gets 0x3000; the 16-bit cast wraps, so team 15
            // would come out as 0.
            player.appearance.primary_color = {uint16_t(0x1000 * (player.team_index + 1)), 0x8000, 0, 0};
            player.appearance.secondary_color = {0, uint16_t(0x1000 * player.unique_identifier), 0x4000, 0};
        }
        players.emplace();
        players->build(joining, 0);
        ASSERT_EQ(get_number_of_teams(), team_count);
        // Cleared after the players are built and before the console starts, so that it begins
        // with empty statistics.
        statistics_globals = {};
        dispose_console_from_old_map();
        set_local_time(1000);
        initialize_console_for_new_map();
    }
    // A view over the whole of a 640 x 480 screen.
    static view_data whole_view(bitmap_data *screen)
    {
        view_data view = {};
        view.screen = screen;
        // Top, left, bottom, right: the height comes before the width.
        view.hole = {0, 0, 480, 640};
        view.screen_width = view.resolution_width = 640;
        view.screen_height = view.resolution_height = 480;
        return view;
    }
    std::vector<console_menu_row_for_tests> draw()
    {
        // Made at the first draw and kept, so a later draw goes over the earlier picture.
        if (!screen) screen.reset(new_bitmap(640, 480, 0, _32bit_encoding, 0));
        view_data view = whole_view(screen.get());
        rasterize_console_menu(&view);
        const console_menu_row_for_tests *rows = nullptr;
        int16_t count = get_console_menu_rows_for_tests(&rows);
        // Copied out, so the caller's rows do not hang on the array the console lends.
        return {rows, rows + count};
    }
    static int16_t player_of(uint32_t identifier) { return player_identifier_to_player_index(identifier); }

    game_data saved_game = {};
    statistics_globals_data saved_statistics = {};
    int32_t saved_local_time = 0;
    bool fonts_started = false;
    // Optional so that start() can create it once the map is there and TearDown can end it before
    // the globals go back.
    std::optional<players_scope> players;
    bitmap_pointer screen;
};

} // namespace vesk::test
