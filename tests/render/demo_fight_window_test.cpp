// demo_fight_window_test.cpp: the first demo film on screen, started by clicks from the menu: vesk2 under Xvfb, its
// screenshot key pressed seconds apart, shows in every frame pixels that only the two sides' own colour tables give (their cloaks in their owners'
// colours), and those pixels stand elsewhere from one frame to the next as the sides walk up and fight.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/mesh_writer.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"
#include "graphics/shapes.h"
#include "render/render_tables.h"
#include "shell/recording.h"
#include "support/bmp_reader.h"
#include "support/log_capture.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

uint32_t table_entry(const std::vector<byte> &table, size_t i, bool wide)
{
    return wide ? load32(&table[4 * i]) & 0xFFFFFF : load16(&table[2 * i]);
}

color_table as_color_table(const std::vector<rgb_color> &palette)
{
    color_table colors = {};
    colors.color_count = int32_t(palette.size() < 256 ? palette.size() : 256);
    for (int32_t i = 0; i < colors.color_count; ++i) colors.colors[i] = palette[size_t(i)];
    return colors;
}

// Every pixel the map's lighting gives a palette at the depth: the terrain's, and the sprites' left in their own
// colours (scenery, items, stains).
std::set<uint32_t> lit_pixels(const std::vector<rgb_color> &palette, int16_t encoding)
{
    const color_table colors = as_color_table(palette);
    mesh_header lighting = default_content_mesh_header();
    set_content_map_lighting(&lighting);
    const bool wide = encoding == _32bit_encoding;
    const int16_t levels = wide ? SHADING_TABLES32 : SHADING_TABLES16;
    std::vector<byte> table(size_t(wide ? SHADING_TABLES_SIZE32 : SHADING_TABLES_SIZE16));
    build_colored_shading_table(encoding, levels, &colors, table.data(), lighting.dark_fraction, &lighting.dark_color,
        lighting.transition_point, lighting.light_fraction, &lighting.light_color);
    std::set<uint32_t> pixels;
    for (size_t i = 0; i < size_t(levels) * 256; ++i) pixels.insert(table_entry(table, i, wide));
    return pixels;
}

// Every pixel a player's copy of the demo units' colours gives at the depth: the unit collection's colours with its
// hue changes painted in the player's primary colour, a row per tint permutation, as the player's units are drawn.
std::set<uint32_t> player_unit_pixels(const content_collection &units, const rgb_color &primary, int16_t encoding)
{
    const color_table colors = as_color_table(units.colors);
    std::vector<hue_change> changes(units.hue_changes.size());
    std::vector<rgb_color> replacements(units.hue_changes.size(), primary);
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i] = {};
        changes[i].hue0 = units.hue_changes[i].hue0;
        changes[i].hue1 = units.hue_changes[i].hue1;
        changes[i].minimum_saturation = units.hue_changes[i].minimum_saturation;
        changes[i].median_hue = units.hue_changes[i].median_hue;
        changes[i].flags = units.hue_changes[i].flags;
        update_colors_effected_by_hue_change(&colors, &changes[i]);
    }
    color_table painted;
    colorize_color_table(&colors, &painted, changes.data(), replacements.data(), int32_t(changes.size()));
    const bool wide = encoding == _32bit_encoding;
    std::vector<byte> row(size_t(256) * (wide ? 4 : 2));
    std::set<uint32_t> pixels;
    for (int16_t p = 0; p < NUMBER_OF_SHADING_TABLE_PERMUTATIONS; ++p) {
        short_fixed fraction = 0;
        rgb_color tint = {};
        const int16_t mode = get_shading_table_permutation_data(p, &fraction, &tint);
        build_shading_table(encoding, 1, &painted, row.data(), mode, fraction, &tint, 0, nullptr);
        for (size_t i = 0; i < size_t(painted.color_count); ++i) pixels.insert(table_entry(row, i, wide));
    }
    return pixels;
}

// The game a film in the folder was recorded in, as its header holds it; false when it cannot be read.
bool film_game(const std::string &folder, const char *name, new_game_data *game)
{
    test::started_log_path();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    tag_files_initialize();
    bool found = false;
    if (tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) {
        tag_file_info filter;
        tag_file_info_new(&filter);
        filter.group_tag = RECORDING_GROUP_TAG;
        int32_t indexes[MAXIMUM_REPLAYS];
        const int32_t count = tag_file_enumerate(&filter, indexes, MAXIMUM_REPLAYS);
        for (int32_t i = 0; i < count && i < MAXIMUM_REPLAYS && !found; ++i) {
            tag_file_info info;
            recording_file_header header;
            if (!tag_file_info_get(indexes[i], &info) || strcmp(info.name, name) != 0) continue;
            found = read_recording_header_reporting(indexes[i], &header);
            if (found) *game = header.game;
        }
        tag_files_close();
    }
    std::filesystem::current_path(previous);
    return found;
}

struct team_pixels {
    size_t count = 0;
    std::set<std::pair<int32_t, int32_t>> at; // (x, y) of each
    double mean_x = 0, mean_y = 0;
};

TEST(demo_fight_window, screenshots_seconds_apart_show_both_sides_in_their_own_colours_in_new_places)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    test::temporary_working_folder folder;
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
    std::filesystem::remove_all(folder.path() + "/screenshots");

    // The print-screen key by its keycode, four times about 1.2 s apart (the film's sides walk out of view after
    // that); without GLX the software renderer draws, whose pixels are the colour tables' own entries.
    constexpr size_t SHOTS = 4;
    const std::vector<std::string> keys(SHOTS, "191");
    test::child_result result = test::run_program_under_xvfb_pressing(folder.path(), keys, "1024x768x24 -extension GLX",
        test::quick_steps_to_the_first_film())
                                    .result;
    ASSERT_TRUE(result.exited) << result.output;
    const std::string log = test::read_file(folder.path() + "/vesk_log.txt");
    std::vector<std::string> names = test::list_folder(folder.path() + "/screenshots");
    ASSERT_EQ(names.size(), SHOTS) << result.output << log;
    for (const char *failed : {"assert:", "vassert:", "vwarn:", "halt"})
        EXPECT_EQ(log.find(failed), std::string::npos) << failed << "\n" << log;
    std::sort(names.begin(), names.end());

    // Kept where the developer can look at them after the run; another run at the same time may take the folder,
    // which fails nothing.
    const std::filesystem::path kept = std::filesystem::temp_directory_path() / "vesk_demo_fight_screenshots";
    std::error_code ignored;
    std::filesystem::remove_all(kept, ignored);
    std::filesystem::create_directories(kept, ignored);
    for (const std::string &name : names)
        std::filesystem::copy_file(folder.path() + "/screenshots/" + name, kept / name,
            std::filesystem::copy_options::overwrite_existing, ignored);

    const content_collection units = demo_unit_collection();
    new_game_data demo;
    ASSERT_TRUE(film_game(folder.path(), "Demo Film 1", &demo));
    ASSERT_GE(demo.player_count, 2);

    std::vector<std::map<int16_t, team_pixels>> shots;
    int16_t encoding = NONE;
    std::vector<std::set<uint32_t>> own; // per demo player: the pixels only its units' colours give
    for (const std::string &name : names) {
        test::parsed_bmp bmp = test::parse_bmp(test::read_file(folder.path() + "/screenshots/" + name));
        ASSERT_TRUE(bmp.valid) << name;
        ASSERT_TRUE(bmp.bit_count == 16 || bmp.bit_count == 32) << bmp.bit_count;
        const int16_t shot_encoding = bmp.bit_count == 32 ? _32bit_encoding
            : bmp.masks[1] == 0x7E0                       ? _16bit_565_encoding
                                                          : _16bit_555_encoding;
        if (encoding == NONE) {
            encoding = shot_encoding;
            std::set<uint32_t> others = lit_pixels(landscape_palette(), encoding);
            const std::set<uint32_t> sprites = lit_pixels(units.colors, encoding);
            others.insert(sprites.begin(), sprites.end());
            std::vector<std::set<uint32_t>> painted;
            for (int16_t p = 0; p < demo.player_count; ++p)
                painted.push_back(player_unit_pixels(units, demo.players[p].appearance.primary_color, encoding));
            for (size_t p = 0; p < painted.size(); ++p) {
                std::set<uint32_t> mine;
                for (uint32_t pixel : painted[p]) {
                    bool shared = others.count(pixel) != 0;
                    for (size_t q = 0; q < painted.size() && !shared; ++q) shared = q != p && painted[q].count(pixel);
                    if (!shared) mine.insert(pixel);
                }
                own.push_back(mine);
            }
        }
        ASSERT_EQ(shot_encoding, encoding) << name;

        std::map<int16_t, team_pixels> found;
        const size_t bytes = bmp.bit_count / 8;
        for (size_t y = 0; y < bmp.rows.size(); ++y) {
            const std::vector<uint8_t> &row = bmp.rows[y];
            for (size_t x = 0; x + bytes <= row.size(); x += bytes) {
                uint32_t pixel = row[x] | uint32_t(row[x + 1]) << 8;
                if (bytes == 4) pixel |= uint32_t(row[x + 2]) << 16;
                for (size_t p = 0; p < own.size(); ++p) {
                    if (!own[p].count(pixel)) continue;
                    team_pixels &t = found[int16_t(p)];
                    ++t.count;
                    t.at.insert({int32_t(x / bytes), int32_t(y)});
                    t.mean_x += double(x / bytes);
                    t.mean_y += double(y);
                }
            }
        }
        for (auto &[player, t] : found) {
            t.mean_x /= double(t.count);
            t.mean_y /= double(t.count);
        }
        shots.push_back(found);
    }

    std::string seen;
    for (size_t s = 0; s < shots.size(); ++s) {
        seen += names[s] + ":";
        for (const auto &[player, t] : shots[s]) {
            char line[96];
            std::snprintf(line, sizeof(line), " player %d %zu pixels about (%.0f, %.0f)", int(player), t.count,
                t.mean_x, t.mean_y);
            seen += line;
        }
        seen += "\n";
    }
    // The two sides, each in its captain's colours, are in view in every frame.
    std::set<int16_t> sides;
    for (const auto &[player, t] : shots[0]) sides.insert(player);
    ASSERT_EQ(sides.size(), 2u) << seen;
    for (size_t s = 0; s < shots.size(); ++s) {
        for (int16_t player : sides) {
            SCOPED_TRACE(names[s] + " player " + std::to_string(player));
            ASSERT_TRUE(shots[s].count(player)) << seen;
            EXPECT_GE(shots[s].at(player).count, 20u) << seen;
        }
    }
    // Seconds apart, each side's pixels stand in places they did not.
    for (size_t s = 0; s + 2 < shots.size(); ++s) {
        for (int16_t player : sides) {
            SCOPED_TRACE(names[s] + " to " + names[s + 2] + " player " + std::to_string(player));
            const auto &before = shots[s].at(player).at, &after = shots[s + 2].at(player).at;
            size_t moved = 0;
            for (const auto &p : after) moved += !before.count(p);
            EXPECT_GT(moved, 0u) << seen;
        }
    }
    std::printf("%s", seen.c_str());
}

} // namespace
} // namespace vesk
