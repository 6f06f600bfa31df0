// game_graphic_control_test.cpp: the game card: the preview taken from the map's header or the solo fallback, the
// half-dark card without one, the film's version mark, the map line's warnings, the option lines, option texts from
// tags that would not format safely, and a preview two cards share.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "content/lobby_writer.h"
#include "content/mesh_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/game_list_control.h"
#include "foundation/definitions.h"
#include "foundation/files.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "graphics/bitmap_drawing.h"
#include "net/vesk_networking.h"
#include "support/generic_controls_fixture.h"
#include "support/plugin_fixtures.h"

namespace vesk {
namespace {

// The tests give game cards hand-built game descriptions and check the outcome at three levels:
// the text functions called directly, the extra data a card keeps, and pixels of the card drawn
// onto a bitmap. card_tags supplies the maps, previews and option strings that the card looks up,
// and card_game a baseline game that the cases alter. A card keeps its own copy of the
// description, so a changed game must be set again before the next draw. Loaded previews can be
// shared between cards, and close() resets the ranked-game switch for the next test.
constexpr int16_t CARD = 1;
constexpr int16_t OTHER_CARD = 2;
constexpr rectangle2d CARD_BOUNDS = {4, 4, 4 + GAME_GRAPHIC_CONTROL_HEIGHT, 4 + GAME_GRAPHIC_CONTROL_WIDTH};
constexpr tag MAP_WITH_PREVIEW = make_tag("gg01");
constexpr tag MAP_WITHOUT_PREVIEW = make_tag("gg02");
constexpr tag PREVIEW = make_tag("ggpv");

// The team count ends up as the card's maximum_teams, so giving each map its own number shows
// which header was read.
content_tag map_tag(tag subgroup, tag pregame, int32_t teams)
{
    content_map map;
    map.header = default_content_mesh_header();
    map.header.pregame_collection_tag = pregame;
    map.header.team_count = teams;
    return make_mesh_tag(subgroup, "card map", map);
}

std::vector<content_tag> card_tags(std::vector<std::string> options = game_options_strings())
{
    std::vector<content_tag> tags = {make_string_list_tag(make_tag("ingo"), "game options", options),
        game_rules_string_lists()[0], postgame_report_string_lists()[1], make_solo_pregame_collection_tag(),
        make_pregame_collection_tag(PREVIEW, "card preview", 2), map_tag(MAP_WITH_PREVIEW, PREVIEW, 4),
        map_tag(MAP_WITHOUT_PREVIEW, TAG_NONE, 6)};
    return tags;
}

// The baseline shows few option lines: alliances and the overhead map are allowed, and difficulty
// 2 gets no line. Time runs at 30 units a second, so 18000 is 10 minutes. maximum_teams stays
// unseen until the multiplayer teams flag is set.
net_game_description card_game(tag map = TAG_NONE)
{
    net_game_description game = {};
    strlcpy(game.name, "Card Game", sizeof(game.name));
    strlcpy(game.map_name, "Listed Map", sizeof(game.map_name));
    game.parameters.scenario_tag = map;
    game.parameters.scoring = _game_scoring_capture_the_flag;
    game.parameters.time_limit = 18000;
    game.parameters.maximum_teams = 2;
    game.parameters.difficulty_level = 2;
    game.parameters.option_flags = _game_option_allow_alliances_flag | _game_option_allow_overhead_map_flag;
    return game;
}

class game_graphic_fixture : public test::generic_controls_fixture {
protected:
    void open(std::vector<content_tag> tags)
    {
        start(_32bit_encoding, 32, false, tags, true);
        add(DIALOG_GAME_GRAPHIC_TAG, CARD, CARD_BOUNDS);
    }
    void close()
    {
        // This switch is kept outside the dialog, so a test that turns it off would otherwise
        // change the option text in the next one.
        set_enough_players_for_ranked_game(true);
        stop();
    }
    // The card over a white page, so that the half-dark card shows.
    test::bitmap_pointer draw_card(int16_t id = CARD)
    {
        test::bitmap_pointer bitmap(new_bitmap(400, 200, 0, _32bit_encoding, 0));
        rectangle2d all = {0, 0, 200, 400};
        fill_rectangle_clipped(bitmap.get(), &white, &all, nullptr, 0, nullptr);
        control_data *control = find_control(dialog, id);
        param_control_draw_verb parameters = {bitmap.get(), 0, 0};
        control->handler(_control_draw_verb, dialog, id, &parameters);
        return bitmap;
    }
    // Only exact matches count, so blended glyph edges are missed and callers compare against
    // loose limits such as more than 10. The bottom and right edges of the rectangle are left out.
    int count(const bitmap_data *bitmap, rectangle2d where, uint32_t wanted)
    {
        int n = 0;
        for (int16_t y = where.top; y < where.bottom; ++y) {
            for (int16_t x = where.left; x < where.right; ++x) n += pixel(bitmap, x, y) == wanted;
        }
        return n;
    }
    std::string options(const net_game_description &game, int32_t teams = 0)
    {
        game_extra_data extra = {};
        extra.game = game;
        extra.maximum_teams = teams;
        char text[1024];
        game_graphic_option_text(&extra, text, sizeof(text));
        return text;
    }
    static bool loaded(tag collection)
    {
        return subgroup_tag_to_definition_index(&collection_definitions, collection) != NONE;
    }
};

class game_graphic_control : public ::testing::Test, public game_graphic_fixture {
protected:
    void SetUp() override { open(card_tags()); }
    void TearDown() override { close(); }
};

TEST_F(game_graphic_control, option_lines)
{
    auto with = [](auto change) {
        net_game_description game = card_game();
        change(game.parameters);
        return game;
    };
    // Lines end with a carriage return. Planning time uses the same 30 units a second: 2700 is 90
    // seconds and reads 1:30 minutes, 1800 reads 1 minutes, and 900 falls below a minute and
    // switches to the seconds wording.
    const struct {
        net_game_description game;
        const char *text;
    } cases[] = {
        {card_game(), "Time limit: 10 minutes\r\rStarting locations: 3"},
        {with([](auto &p) { p.option_flags = 0; }),
            "No alliances\rNo overhead map\rTime limit: 10 minutes\r\rStarting locations: 3"},
        {with([](auto &p) { p.pregame_time_limit = 2700; }),
            "Time limit: 10 minutes\r1:30 minutes of planning\r\rStarting locations: 3"},
        {with([](auto &p) { p.pregame_time_limit = 1800; }),
            "Time limit: 10 minutes\r1 minutes of planning\r\rStarting locations: 3"},
        {with([](auto &p) { p.pregame_time_limit = 900; }),
            "Time limit: 10 minutes\rPlanning: 30 seconds\r\rStarting locations: 3"},
        {with([](auto &p) {
             p.option_flags |= _game_option_allow_multiplayer_teams_flag | _game_option_deathmatch_flag;
             p.difficulty_level = 3;
         }),
            "Deathmatch game\rMaximum teams: 2\rTime limit: 10 minutes\rDifficulty: Heroic\r\rStarting locations: 3"},
        {with([](auto &p) {
             // Plain assignment drops the alliances flag, yet this cooperative game expects no
             // line for it, nor a time limit or starting locations. The text ends after the
             // difficulty.
             p.option_flags = _game_option_cooperative_flag | _game_option_allow_veterans_flag
                 | _game_option_allow_multiplayer_teams_flag | _game_option_allow_overhead_map_flag;
             // No upper limit: the text then says teams are allowed instead of giving a number.
             p.maximum_teams = -1;
             p.difficulty_level = 0;
         }),
            "Veterans allowed\rTeams allowed |i(random captain if none selected)|p\rDifficulty: Timid\r"},
    };
    for (const auto &c : cases) EXPECT_EQ(options(c.game, 3), c.text);
    // The warning replaces the starting locations line. The switch stays off until close().
    set_enough_players_for_ranked_game(false);
    EXPECT_EQ(options(card_game(), 3), "Time limit: 10 minutes\r\rNot enough players for a ranked game");
}

TEST_F(game_graphic_control, a_film_shows_its_gameplay_version_in_red_at_the_top_right)
{
    const struct {
        uint32_t patch;
        const char *text;
    } cases[] = {{0, "v1.2.0"}, {1, "v1.3.0"}};
    for (const auto &c : cases) {
        net_game_description game = card_game();
        // The patch number travels inside the option flags, shifted into place; the baseline
        // leaves it at 0, which reads as v1.2.0.
        game.parameters.option_flags |= c.patch << GAME_OPTION_PATCH_VERSION_SHIFT;
        char text[16];
        game_graphic_version_text(&game, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }
    net_game_description game = card_game();
    set_game_control_description(dialog, CARD, &game);
    set_game_graphic_is_replay(dialog, CARD, true);
    test::bitmap_pointer bitmap = draw_card();
    const rectangle2d top_right = {CARD_BOUNDS.top, int16_t(CARD_BOUNDS.right - 60), int16_t(CARD_BOUNDS.top + 14),
        CARD_BOUNDS.right};
    EXPECT_GT(count(bitmap.get(), top_right, 0xFF0000u), 10);
    // The same game without the replay setting must have no red in the corner, which shows that
    // the red above came from the version text.
    set_game_graphic_is_replay(dialog, CARD, false);
    bitmap = draw_card();
    EXPECT_EQ(count(bitmap.get(), top_right, 0xFF0000u), 0);
}

TEST_F(game_graphic_control, the_preview_comes_from_the_map_or_the_solo_collection_and_the_card_darkens_without_one)
{
    // The second map names no preview and falls back to the solo collection but keeps its own 6
    // teams. The third tag matches no map, so there is neither a collection nor a team count.
    const struct {
        tag map;
        tag collection;
        int32_t teams;
    } cases[] = {
        {MAP_WITH_PREVIEW, PREVIEW, 4},
        {MAP_WITHOUT_PREVIEW, INTERNAL_SOLO_PREGAME_COLLECTION, 6},
        {make_tag("none"), TAG_NONE, 0},
    };
    for (const auto &c : cases) {
        net_game_description game = card_game(c.map);
        // Set on purpose, so that the check below can see it cleared in the card's copy.
        game.flags = _net_game_in_progress_flag;
        set_game_control_description(dialog, CARD, &game);
        const game_extra_data *extra = get_game_graphic_extra(dialog, CARD);
        EXPECT_EQ(extra->collection_tag, c.collection);
        EXPECT_EQ(extra->maximum_teams, c.teams);
        EXPECT_FALSE(extra->game.flags & _net_game_in_progress_flag);
        test::bitmap_pointer bitmap = draw_card();
        // The preview's stripes fill the card; without one white shows through half-dark.
        const uint32_t corner = pixel(bitmap.get(), int16_t(CARD_BOUNDS.left + 2), int16_t(CARD_BOUNDS.bottom - 2));
        if (c.collection == TAG_NONE) {
            // Equal red, green and blue mean grey. White at 0xFF darkened by half lands near 0x80,
            // inside the 0x60 to 0xA0 window.
            EXPECT_EQ(corner & 0xFF, (corner >> 8) & 0xFF);
            EXPECT_EQ(corner & 0xFF, corner >> 16);
            EXPECT_GT(corner & 0xFF, 0x60u);
            EXPECT_LT(corner & 0xFF, 0xA0u);
        } else {
            EXPECT_NE(corner, 0xFFFFFFu);
            // Collects the different colours along one row across the card; four or more mean that
            // a picture was drawn and not a flat fill.
            std::set<uint32_t> stripes;
            for (int16_t x = CARD_BOUNDS.left; x < CARD_BOUNDS.right; ++x)
                stripes.insert(pixel(bitmap.get(), x, int16_t(CARD_BOUNDS.bottom - 2)));
            EXPECT_GE(stripes.size(), 4u) << "the preview's stripes";
        }
    }
    // Setting another game lets the map's preview go.
    EXPECT_FALSE(loaded(PREVIEW));
}

TEST_F(game_graphic_control, the_map_line_warns_of_missing_plugins_or_a_missing_map)
{
    const rectangle2d map_line = {int16_t(CARD_BOUNDS.top + 15), int16_t(CARD_BOUNDS.left + 15),
        int16_t(CARD_BOUNDS.top + 60), int16_t(CARD_BOUNDS.left + 300)};
    net_game_description game = card_game(make_tag("none"));
    set_game_control_description(dialog, CARD, &game);
    EXPECT_EQ(count(draw_card().get(), map_line, 0xFF0000u), 0) << "the listed name, in white";
    game.map_name[0] = 0;
    set_game_control_description(dialog, CARD, &game);
    EXPECT_GT(count(draw_card().get(), map_line, 0xFF0000u), 10) << "ERROR";
    // One plugin, by a checksum nothing installed has.
    const byte plugins[] = {0, 1, 0xDE, 0xAD, 0xBE, 0xEF, 'L', 'o', 's', 't', 0, 'u', 0};
    // The data holds zero bytes, so it is copied by size and not as a string. The count is a
    // separate field and must be set along with it.
    memcpy(game.parameters.plugin_data, plugins, sizeof(plugins));
    game.parameters.plugin_count = 1;
    // The name is put back so that the red can only come from the plugin warning, not from the
    // empty name tested before.
    strlcpy(game.map_name, "Listed Map", sizeof(game.map_name));
    set_game_control_description(dialog, CARD, &game);
    EXPECT_EQ(get_game_graphic_extra(dialog, CARD)->collection_tag, TAG_NONE);
    EXPECT_GT(count(draw_card().get(), map_line, 0xFF0000u), 10) << "the plugin warning";
    // The plugin view lists no plugin that is not installed.
    set_game_graphic_show_plugin_list(dialog, CARD, true);
    test::bitmap_pointer bitmap = draw_card();
    const rectangle2d text = {int16_t(CARD_BOUNDS.top + 15), int16_t(CARD_BOUNDS.left + 15),
        int16_t(CARD_BOUNDS.bottom - 15), int16_t(CARD_BOUNDS.right - 15)};
    EXPECT_EQ(count(bitmap.get(), text, 0xFFFFFFu), 0);
}

// Both cards take the same preview. When the first moves on to the other map the collection must
// stay loaded, and it is released once the second follows. Letting it go at the first change would
// take the picture away from a card that still shows it.
TEST_F(game_graphic_control, a_preview_two_cards_show_stays_until_the_last_lets_it_go)
{
    add(DIALOG_GAME_GRAPHIC_TAG, OTHER_CARD, {200, 4, 388, 392});
    net_game_description game = card_game(MAP_WITH_PREVIEW);
    set_game_control_description(dialog, CARD, &game);
    set_game_control_description(dialog, OTHER_CARD, &game);
    ASSERT_TRUE(loaded(PREVIEW));
    net_game_description other = card_game(MAP_WITHOUT_PREVIEW);
    set_game_control_description(dialog, CARD, &other);
    EXPECT_TRUE(loaded(PREVIEW)) << "the other card still shows it";
    EXPECT_NE(pixel(draw_card(OTHER_CARD).get(), 10, 250), 0xFFFFFFu);
    set_game_control_description(dialog, OTHER_CARD, &other);
    EXPECT_FALSE(loaded(PREVIEW));
}

// Plugins installed beside the fixture: a map-less plugin and an add-on (not a plugin, so not listed).
class game_graphic_plugins : public ::testing::Test, public game_graphic_fixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::write_texture_pack_and_voices());
        open(card_tags());
    }
    void TearDown() override { close(); }
};

TEST_F(game_graphic_plugins, the_plugin_view_marks_plugins_without_maps_and_lists_only_plugins)
{
    int16_t indexes[] = {test::registered_plugin("Texture Pack"), test::registered_plugin("Extra Voices")};
    ASSERT_NE(indexes[0], NONE);
    ASSERT_NE(indexes[1], NONE);
    net_game_description game = card_game();
    game.parameters.plugin_count = 2;
    ASSERT_GT(tag_file_plugins_encode(indexes, 2, game.parameters.plugin_data), 0);
    game_extra_data extra = {};
    extra.game = game;
    char text[256];
    EXPECT_TRUE(game_graphic_plugin_text(&extra, text, sizeof(text)));
    // Extra Voices was encoded too but leaves no line. The byte C6 marks a plugin without maps,
    // and the space after it ends the hex escape.
    EXPECT_STREQ(text, "\xC6 Texture Pack\r");
    // The encoded bytes are still in place, so the count alone decides that there is nothing to
    // list. This changes the copy in extra; game keeps its count of 2 for the drawing below.
    extra.game.parameters.plugin_count = 0;
    EXPECT_FALSE(game_graphic_plugin_text(&extra, text, sizeof(text)));
    // Drawn: the heading and the line in white on the card.
    set_game_control_description(dialog, CARD, &game);
    set_game_graphic_show_plugin_list(dialog, CARD, true);
    EXPECT_GT(count(draw_card().get(), CARD_BOUNDS, 0xFFFFFFu), 100);
}

class game_graphic_unsafe_texts : public ::testing::Test, public game_graphic_fixture {
protected:
    void SetUp() override
    {
        std::vector<std::string> options = game_options_strings();
        // Each of the three entries has a conversion more than the arguments it is given. Passed
        // to printf as they stand, %n would write through a pointer that was never supplied.
        options[_game_options_string_game] = "%s%n";
        options[_game_options_string_time_limit] = "%d %d";
        options[_game_options_string_planning_minutes] = "%d %n";
        open(card_tags(options));
    }
    void TearDown() override { close(); }
};

TEST_F(game_graphic_unsafe_texts, entries_whose_conversions_differ_are_drawn_as_text)
{
    net_game_description game = card_game();
    game.parameters.pregame_time_limit = 2700;
    // The time limit entry is shown untouched. In the planning entry the %d gives way to 1:30, as
    // 2700 is 90 seconds, and the %n after it stays as plain text.
    EXPECT_EQ(options(game, 3), "%d %d\r1:30 %n\r\rStarting locations: 3");
    char text[64];
    // The "s" describes the single argument supplied; the entry asks for more, so it comes out
    // whole and "name" does not appear.
    format_game_option(text, sizeof(text), _game_options_string_game, "s", "name");
    EXPECT_STREQ(text, "%s%n");
    set_game_control_description(dialog, CARD, &game);
    test::bitmap_pointer bitmap = draw_card();
    EXPECT_GT(count(bitmap.get(), CARD_BOUNDS, 0xFFFFFFu), 100);
}

} // namespace
} // namespace vesk
