// choosers_runner_test.cpp: the plugin, map and missing plugins choosers and a post-game dialog run by the dialog
// runner under Xvfb in a copy of the demo folder: typing in the plugin filter narrows the list at each key, a press
// on a link button asks a lookup service of the test's own on 127.0.0.1 and hands its address to the browser (the
// tests' own xdg-open), a double click on a map answers the dialog's double-click item with that map; the screenshots
// show the plugin and map names and the graph's title.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/dialog_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/entry_point_list_control.h"
#include "foundation/string_definitions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/dialog_runner_fixture.h"
#include "support/http_responder.h"
#include "support/screenshot_check.h"
#include "support/stub_xdg_open.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

constexpr rectangle2d DIALOG_BOUNDS = {10, 10, 470, 630};
// Relative to the dialog.
constexpr rectangle2d OK_BOUNDS = {430, 500, 450, 600}, MISSING_BOUNDS = {10, 10, 160, 300},
                      FILTER_BOUNDS = {176, 10, 192, 300}, PLUGIN_BOUNDS = {200, 10, 350, 300},
                      MAP_BOUNDS = {10, 320, 150, 610};
constexpr int16_t OK = 1, MISSING = 2, PLUGINS = 3, FILTER = 4, MAPS = 5;
constexpr char LOOKUP_ANSWER[] = "http://plugins.example/tall-grass.zip";

point2d centre_on_screen(const rectangle2d &bounds)
{
    return {int16_t(DIALOG_BOUNDS.left + (bounds.left + bounds.right) / 2),
        int16_t(DIALOG_BOUNDS.top + (bounds.top + bounds.bottom) / 2)};
}

// Each list's rows on the menu's screen as seen there: 8 pixels apart from 2 pixels below the list's top and 1 right
// of its left.
constexpr int16_t ROW_HEIGHT = 8, ROW_TOP_GUTTER = 2, ROW_LEFT_GUTTER = 1, ROW_TEXT_WIDTH = 200;
rectangle2d row_on_screen(const rectangle2d &list, int16_t row)
{
    const int16_t top = int16_t(DIALOG_BOUNDS.top + list.top + ROW_TOP_GUTTER + ROW_HEIGHT * row);
    const int16_t left = int16_t(DIALOG_BOUNDS.left + list.left + ROW_LEFT_GUTTER);
    return {top, left, int16_t(top + ROW_HEIGHT), int16_t(left + ROW_TEXT_WIDTH)};
}

// A row's text as the plugin and map lists draw an unselected row: the list's font, plain, with a shadow.
struct row_text {
    std::string text;
    rectangle2d bounds; // screen coordinates
    rgb_color color;
};
// The graph's title as its header draws it: bold, white, centred in the header.
struct title_text {
    std::string text;
    rectangle2d bounds;
};

class choosers_runner : public test::dialog_runner_folder_fixture {
protected:
    void prepare_folder() override { setenv(test::XDG_OPEN_RECORD_VARIABLE, record.c_str(), 1); }
    void TearDown() override { unsetenv(test::XDG_OPEN_RECORD_VARIABLE); }

    // The definition written, and the ink of each text learnt in the folder's own fonts.
    std::string write(const std::vector<content_dialog_item> &items, const char *name,
        const std::vector<row_text> &rows, const std::vector<title_text> &titles,
        std::vector<test::expected_text> *texts)
    {
        content_dialog dialog = {DIALOG_BOUNDS, items};
        return test::write_runner_definition(game, dialog, string_to_tag(name), name, [&] {
            const int16_t font = get_interface_font_index(0);
            for (const row_text &row : rows) {
                texts->push_back({row.text, row.bounds, test::to_rgb8(row.color),
                    test::full_ink_of(int16_t(row.bounds.right - row.bounds.left),
                        int16_t(row.bounds.bottom - row.bounds.top), row.color,
                        [&](bitmap_data *bitmap, const rectangle2d *whole) {
                            draw_string(bitmap, nullptr, whole, whole, font, int16_t(NONE), &row.color,
                                row.text.c_str(), _draw_string_shadow_flag, 0);
                        })});
            }
            for (const title_text &title : titles) {
                texts->push_back({title.text, title.bounds, test::to_rgb8(white),
                    test::full_ink_of(int16_t(title.bounds.right - title.bounds.left),
                        int16_t(title.bounds.bottom - title.bounds.top), white,
                        [&](bitmap_data *bitmap, const rectangle2d *whole) {
                            draw_string(bitmap, nullptr, whole, nullptr, font, _font_style_bold, &white,
                                title.text.c_str(),
                                _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag, 0);
                        })});
            }
        });
    }
    static test::screenshot_pixels picture(const std::string &shot, const std::string &kept_as)
    {
        test::keep_for_the_developer(shot, kept_as);
        return test::screenshot_from_bmp(test::parse_bmp(test::read_file(shot)));
    }

    const std::string record = folder.path() + "/xdg-open.txt";
};

const rgb_color LIST_TEXT = dialog_art_colors()[_dialog_color_list_enabled_text];

TEST_F(choosers_runner, the_filter_narrows_the_link_opens_the_looked_up_address_and_a_double_click_chooses_a_map)
{
    test::http_responder lookup;
    lookup.answer_with(LOOKUP_ANSWER);
    ASSERT_TRUE(mkdir((game + "/preferences").c_str(), 0755) == 0 || errno == EEXIST);
    test::write_file(game + "/preferences/poweruser.txt", "[Net.PluginLookup]\nWebUrl = " + lookup.url() + "\n");
    // The texts looked for in the pictures, by index below: before typing, all seventeen plugins and the level-101
    // map, the demo map; after "1", nine rows (01, then 10 to 17); after "12", "Demo Plugin 12" alone.
    const std::vector<row_text> rows = {
        {"Demo Plugin 03", row_on_screen(PLUGIN_BOUNDS, 2), LIST_TEXT},
        {"\xC3 Demo Valley", row_on_screen(MAP_BOUNDS, 2), entry_point_colors[0]},
        {"Demo Plugin 10", row_on_screen(PLUGIN_BOUNDS, 1), LIST_TEXT},
        {"Demo Plugin 12", row_on_screen(PLUGIN_BOUNDS, 0), LIST_TEXT},
        {"Demo Plugin 10", row_on_screen(PLUGIN_BOUNDS, 9), LIST_TEXT},
        {"Demo Plugin 02", row_on_screen(PLUGIN_BOUNDS, 1), LIST_TEXT},
    };
    std::vector<test::expected_text> texts;
    const std::string definition = write({{DIALOG_BUTTON_TAG, OK, OK_BOUNDS, "OK"},
                                             {MISSING_PLUGINS_LIST_CONTROL_TAG, MISSING, MISSING_BOUNDS, ""},
                                             {DIALOG_PLUGIN_LIST_TAG, PLUGINS, PLUGIN_BOUNDS, ""},
                                             {DIALOG_EDITTEXT_TAG, FILTER, FILTER_BOUNDS, ""},
                                             {DIALOG_MAP_LIST_TAG, MAPS, MAP_BOUNDS, ""}},
        "dcho", rows, {}, &texts);
    ASSERT_FALSE(definition.empty());
    ASSERT_EQ(texts.size(), rows.size());
    for (const test::expected_text &text : texts) ASSERT_GE(text.ink.size(), 20u) << text.text;

    // The first row's link button lies at the row's right edge, left of the scroll bar; the demo map is the third
    // map row.
    const point2d filter = centre_on_screen(FILTER_BOUNDS);
    const point2d link = {int16_t(DIALOG_BOUNDS.left + MISSING_BOUNDS.right - 28),
        int16_t(DIALOG_BOUNDS.top + MISSING_BOUNDS.top + 12)};
    const rectangle2d demo_map = row_on_screen(MAP_BOUNDS, 2);
    const std::vector<test::xvfb_step> steps = {test::pause_for(3.0), test::press_key("Print"), test::pause_for(0.5),
        test::click_at(filter.x, filter.y), test::pause_for(0.5), test::type_text("1"), test::pause_for(1.0),
        test::press_key("Print"), test::pause_for(0.5), test::type_text("2"), test::pause_for(1.0),
        test::press_key("Print"), test::pause_for(0.5), test::click_at(link.x, link.y), test::pause_for(2.0),
        test::double_click_at(demo_map.left + 40, demo_map.top + 4), test::pause_for(2.0),
        test::double_click_at(demo_map.left + 40, demo_map.top + 4)};
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", definition, "90", "choosers"},
        steps, 20, "1024x768x24", 150);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 0) << output;
    EXPECT_NE(output.find("plugin list 3 shows: [Demo Plugin 12]\n"), std::string::npos) << output;
    EXPECT_NE(output.find("map list 5 chose 85gi \"Demo Valley\" level 101\n"), std::string::npos) << output;
    EXPECT_NE(output.find("item hit: 1\n"), std::string::npos) << "the double-click item" << output;
    // The lookup asked about the pressed row and the address it answered reached the browser as one argument.
    EXPECT_NE(output.find(std::string("urls opened 1, the last \"") + LOOKUP_ANSWER + "\"\n"), std::string::npos)
        << output;
    const std::vector<test::http_request_record> asked = lookup.requests();
    ASSERT_EQ(asked.size(), 1u);
    const std::map<std::string, std::string> fields = {{"plugin_name", "Tall Grass"},
        {"plugin_url", "www.grass.example/get"}, {"plugin_checksum", "4097"}};
    EXPECT_EQ(asked[0].fields, fields);
    for (int i = 0; i < 200 && test::read_file(record).empty(); ++i) usleep(10000);
    EXPECT_EQ(test::read_file(record), std::string("1\n") + LOOKUP_ANSWER + "\n");

    const std::vector<std::string> shots = test::screenshots_in(game);
    ASSERT_EQ(shots.size(), 3u) << output;
    const test::screenshot_pixels before = picture(shots[0], "choosers_runner_before.bmp");
    const test::screenshot_pixels one = picture(shots[1], "choosers_runner_after_1.bmp");
    const test::screenshot_pixels twelve = picture(shots[2], "choosers_runner_after_12.bmp");
    EXPECT_EQ(test::loose_screenshot_failure(before, {texts[0], texts[1], texts[4]}), "");
    EXPECT_EQ(test::loose_screenshot_failure(one, {texts[2], texts[1]}), "");
    EXPECT_NE(test::loose_screenshot_failure(one, {texts[4]}), "") << "the tenth row is empty after \"1\"";
    EXPECT_EQ(test::loose_screenshot_failure(twelve, {texts[3]}), "");
    EXPECT_NE(test::loose_screenshot_failure(twelve, {texts[5]}), "") << "the second row is empty after \"12\"";
}

// A post-game dialog over no game: the kills graph's title above its empty box, the rankings' column headers above
// an empty table; the picture stays as it is over the frames that follow, and OK ends the run.
TEST_F(choosers_runner, a_post_game_dialog_shows_the_graph_title_over_its_box)
{
    constexpr rectangle2d GRAPH_HEADER = {10, 10, 30, 610};
    std::vector<test::expected_text> texts;
    const std::string definition = write({{DIALOG_BUTTON_TAG, OK, OK_BOUNDS, "OK"},
                                             {DIALOG_CARNAGE_HEADER_TAG, 2, GRAPH_HEADER, ""},
                                             {DIALOG_CARNAGE_GRAPH_TAG, 3, {30, 10, 290, 610}, ""},
                                             {DIALOG_CARNAGE_HEADER_TAG, 4, {300, 10, 320, 610}, ""},
                                             {DIALOG_CARNAGE_STATS_LIST_TAG, 5, {320, 10, 420, 610}, ""}},
        "dpgr", {}, {{"Kills", test::on_screen(DIALOG_BOUNDS, GRAPH_HEADER)}}, &texts);
    ASSERT_FALSE(definition.empty());
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_GE(texts[0].ink.size(), 10u);

    const point2d ok = centre_on_screen(OK_BOUNDS);
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", definition, "60", "choosers"},
        {test::pause_for(3.0), test::press_key("Print"), test::pause_for(1.5), test::press_key("Print"),
            test::pause_for(0.5), test::click_at(ok.x, ok.y), test::pause_for(2.0), test::click_at(ok.x, ok.y)},
        20, "1024x768x24", 120);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 0) << output;
    EXPECT_NE(output.find("item hit: 1\n"), std::string::npos) << output;
    const std::vector<std::string> shots = test::screenshots_in(game);
    ASSERT_EQ(shots.size(), 2u) << output;
    for (size_t i = 0; i < shots.size(); ++i) {
        const test::screenshot_pixels shown = picture(shots[i], "postgame_runner_" + std::to_string(i) + ".bmp");
        EXPECT_EQ(test::loose_screenshot_failure(shown, texts), "") << i;
    }
}

} // namespace
} // namespace vesk
