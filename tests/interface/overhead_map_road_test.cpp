// overhead_map_road_test.cpp: the overhead map in a game started from the menu: vesk2 under Xvfb on the Demo Valley
// opens the map at the top right by itself, with the map's picture, the player's blips and the camera's outline;
// with the player's units boxed, a right click on the map orders them there: they walk towards the point, and the
// film the game leaves holds the move with the ground under the pointer as its waypoint.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/demo_content.h"
#include "content/mesh_writer.h"
#include "content/overhead_map_writer.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "interface/overhead_map.h"
#include "shell/recording.h"
#include "support/big_endian.h"
#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/log_capture.h"
#include "support/screenshot_check.h"
#include "support/xvfb_program.h"
#include "units/commands.h"

namespace vesk {
namespace {

constexpr int SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;
// The demo layout's status bar ends at this row; the map stands 5 pixels in from the view's top right corner.
constexpr int VIEW_TOP = 48;
// Where the hand boxes the player's units in the first view, and the point on the map it then right-clicks.
constexpr int BOX_LEFT = 230, BOX_TOP = 470, BOX_RIGHT = 520, BOX_BOTTOM = 660;
constexpr int CLICK_X = 920, CLICK_Y = 100;

struct map_bounds {
    int left, top, size;
    bool contains(int x, int y) const { return x >= left && x < left + size && y >= top && y < top + size; }
};

// The map's place on the screen: the 256-pixel picture at its fitted scale in the view's top right.
map_bounds demo_map_bounds()
{
    float scale = overhead_map_fitted_scale(SCREEN_WIDTH, SCREEN_HEIGHT, CONTENT_OVERHEAD_MAP_SIZE,
        CONTENT_OVERHEAD_MAP_SIZE);
    int size = int(float(CONTENT_OVERHEAD_MAP_SIZE) * scale);
    return {SCREEN_WIDTH - 5 - size, VIEW_TOP + 5, size};
}

struct blip_pixels {
    int count = 0;
    double mean_x = 0, mean_y = 0;
};

blip_pixels pixels_of(const test::screenshot_pixels &shot, const map_bounds &bounds, test::rgb8 color)
{
    blip_pixels found;
    for (int y = bounds.top; y < bounds.top + bounds.size; ++y)
        for (int x = bounds.left; x < bounds.left + bounds.size; ++x)
            if (shot.at(x, y) == color) ++found.count, found.mean_x += x, found.mean_y += y;
    if (found.count) found.mean_x /= found.count, found.mean_y /= found.count;
    return found;
}

// Compares the screen with the demo picture: where the picture is water all round, the screen is blue; where it is
// land all round, it is not. Answers the probes that disagree and counts both kinds.
int picture_disagreements(const test::screenshot_pixels &shot, const map_bounds &bounds,
    const std::vector<byte> &picture, int *water_probes, int *land_probes)
{
    const int size = CONTENT_OVERHEAD_MAP_SIZE;
    const int water_base = 1 + 16 * 8; // the writer's water shades follow its sixteen terrains of eight shades
    auto wet = [&](int u, int v) {
        u = std::clamp(u, 0, size - 1), v = std::clamp(v, 0, size - 1);
        return picture[size_t(v * size + u)] >= water_base;
    };
    int disagreements = 0;
    *water_probes = *land_probes = 0;
    for (int y = bounds.top + 1; y < bounds.top + bounds.size - 1; y += 2) {
        for (int x = bounds.left + 1; x < bounds.left + bounds.size - 1; x += 2) {
            const int u = (x - bounds.left) * size / bounds.size, v = (y - bounds.top) * size / bounds.size;
            bool all_wet = true, all_dry = true;
            for (int dv = -3; dv <= 3; ++dv)
                for (int du = -3; du <= 3; ++du) {
                    bool w = wet(u + du, v + dv);
                    all_wet = all_wet && w;
                    all_dry = all_dry && !w;
                }
            if (!all_wet && !all_dry) continue;
            const test::rgb8 p = shot.at(x, y);
            // The overlay's own colours (blips, the camera) are no part of the picture.
            if ((p.red == 255 || p.green == 255 || p.blue == 255) && (p.red == 0 || p.green == 0 || p.blue == 0))
                continue;
            const bool blue = p.blue > p.green + 10 && p.blue > p.red + 40;
            (all_wet ? *water_probes : *land_probes) += 1;
            disagreements += blue != all_wet;
        }
    }
    return disagreements;
}

uint16_t be16(const std::vector<byte> &data, size_t offset)
{
    return uint16_t(data[offset] << 8 | data[offset + 1]);
}

struct film_move {
    int32_t time;
    int16_t units;
    world_point2d last_waypoint;
};

// The movement commands of the film named, as the game stored them (big-endian blocks after the header).
std::vector<film_move> film_moves(const std::string &folder, const char *name, std::string *why)
{
    std::vector<film_move> moves;
    test::started_log_path();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    tag_files_initialize();
    std::vector<byte> data;
    recording_file_header header = {};
    if (tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) {
        tag_file_info filter;
        tag_file_info_new(&filter);
        filter.group_tag = RECORDING_GROUP_TAG;
        int32_t indexes[MAXIMUM_REPLAYS];
        const int32_t count = tag_file_enumerate(&filter, indexes, MAXIMUM_REPLAYS);
        for (int32_t i = 0; i < count && i < MAXIMUM_REPLAYS && data.empty(); ++i) {
            tag_file_info info;
            if (!tag_file_info_get(indexes[i], &info) || strcmp(info.name, name) != 0) continue;
            if (!read_recording_header_reporting(indexes[i], &header)) break;
            data.resize(size_t(tag_file_get_header_data_size(indexes[i])));
            if (!tag_file_read(indexes[i], 0, int32_t(data.size()), data.data())) data.clear();
        }
        tag_files_close();
    }
    std::filesystem::current_path(previous);
    if (data.empty()) {
        *why = std::string("no readable film named ") + name;
        return moves;
    }
    size_t at = size_t(header.data_offset);
    for (bool last = false; !last && at + 8 <= data.size();) {
        const uint32_t flags = test::get_be32(data, at);
        const size_t size = be16(data, at + 4), commands = be16(data, at + 6);
        last = flags & _block_header_last_flag;
        size_t command = at + 8;
        at = command + size;
        for (size_t c = 0; c < commands && command + 8 <= at && at <= data.size(); ++c) {
            const size_t command_size = be16(data, command);
            if (command_size < 8 || command + command_size > at) break;
            if (int8_t(data[command + 2]) == _command_movement) {
                // The body: the movement record, the unit identifiers, then the waypoints.
                size_t p = command + 8 + sizeof(command_movement_data);
                const int16_t units = int16_t(be16(data, p));
                p += 2 + 2 * size_t(std::max<int16_t>(units, 0));
                const int16_t waypoints = int16_t(be16(data, p));
                p += 2;
                if (waypoints > 0 && p + 8 * size_t(waypoints) <= command + command_size) {
                    const size_t w = p + 8 * size_t(waypoints - 1);
                    moves.push_back({int32_t(test::get_be32(data, command + 4)), units,
                        {int32_t(test::get_be32(data, w)), int32_t(test::get_be32(data, w + 4))}});
                }
            }
            command += command_size;
        }
    }
    return moves;
}

using overhead_map_road = test::demo_play_fixture;

TEST_F(overhead_map_road, the_map_opens_on_the_demo_valley_and_a_right_click_on_it_orders_the_boxed_units)
{
    // The game ends by the signal whose exit path ends the map, so its film is written whole.
    // A slow build (the sanitizers) runs the game slower: its waits, the walk's among them, are stretched by as much.
    const std::string program = test::write_signalled_program(game, {}, "INT", int(44 * test::build_slowness()));
    std::vector<test::xvfb_step> steps = test::steps_to_a_new_game(2);
    const std::vector<test::xvfb_step> rest = {test::click_at(651, 511), test::pause_for(2.0), test::press_key("Print"),
        test::drag_from_to(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM), test::pause_for(1.0),
        test::right_click_at(CLICK_X, CLICK_Y), test::pause_for(5.0), test::press_key("Print")};
    steps.insert(steps.end(), rest.begin(), rest.end());
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {program}, test::stretched_for_the_build(steps),
        30 * test::build_slowness(), std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT) + "x24",
        int(90 * test::build_slowness()));
    const std::string log = test::read_file(game + "/vesk_log.txt");
    ASSERT_TRUE(run.ended_by_itself) << run.result.output << log;
    ASSERT_NE(log.find("Starting mesh \"Demo Valley\""), std::string::npos) << log;
    for (const char *failed : {"overhead map", "Data Mismatch"}) EXPECT_EQ(log.find(failed), std::string::npos) << log;

    const std::vector<std::string> shots = test::screenshots_in(game);
    ASSERT_EQ(shots.size(), 2u) << log;
    test::keep_for_the_developer(shots[0], "overhead_map_road_opened.bmp");
    test::keep_for_the_developer(shots[1], "overhead_map_road_ordered.bmp");
    std::vector<test::screenshot_pixels> pictures;
    for (const std::string &shot : shots) {
        pictures.push_back(test::screenshot_from_bmp(test::parse_bmp(test::read_file(shot))));
        ASSERT_EQ(pictures.back().width, SCREEN_WIDTH) << shot;
        ASSERT_EQ(pictures.back().height, SCREEN_HEIGHT) << shot;
    }

    // Opened by itself: the demo picture's pond where the picture has it, the player's blips, the camera's lines.
    const map_bounds bounds = demo_map_bounds();
    const content_map map = demo_map();
    const content_collection overhead = build_overhead_map_collection(map);
    int water = 0, land = 0;
    const int disagreements = picture_disagreements(pictures[0], bounds, overhead.bitmaps[0].bitmap.pixels, &water,
        &land);
    EXPECT_GE(water, 20);
    EXPECT_GE(land, 200);
    EXPECT_LE(disagreements, (water + land) / 20) << water << " water and " << land << " land probes";
    const blip_pixels friends = pixels_of(pictures[0], bounds, {0, 255, 0});
    EXPECT_GE(friends.count, 4);
    EXPECT_GE(pixels_of(pictures[0], bounds, {255, 255, 0}).count, 60) << "the camera's outline";
    // Nothing of the map's own colours stands left of it.
    const map_bounds left_of_it = {bounds.left - bounds.size - 20, bounds.top, bounds.size};
    EXPECT_EQ(pixels_of(pictures[0], left_of_it, {255, 255, 0}).count, 0);

    // The units walk towards the point clicked.
    const blip_pixels walked = pixels_of(pictures[1], bounds, {0, 255, 0});
    ASSERT_GE(walked.count, 2);
    auto distance = [](const blip_pixels &b) { return std::hypot(b.mean_x - CLICK_X, b.mean_y - CLICK_Y); };
    EXPECT_LT(distance(walked), distance(friends) - 3) << "from (" << friends.mean_x << ", " << friends.mean_y
                                                       << ") to (" << walked.mean_x << ", " << walked.mean_y << ")";

    // The film holds the order, its waypoint the ground under the pointer: x runs right to left across the map.
    std::string why;
    const std::vector<film_move> moves = film_moves(game, "Last Recording", &why);
    ASSERT_FALSE(moves.empty()) << why << log;
    const double across = 512.0 * content_map_width(map), down = 512.0 * content_map_height(map);
    const double expected_x = across * (1.0 - (CLICK_X - bounds.left + 0.5) / bounds.size);
    const double expected_y = down * (CLICK_Y - bounds.top + 0.5) / bounds.size;
    const double pixel = across / bounds.size;
    bool found = false;
    std::string seen;
    for (const film_move &move : moves) {
        seen += std::to_string(move.time) + ": " + std::to_string(move.units) + " units to ("
            + std::to_string(move.last_waypoint.x) + ", " + std::to_string(move.last_waypoint.y) + ")\n";
        found = found
            || (move.units >= 1 && std::abs(move.last_waypoint.x - expected_x) <= pixel
                && std::abs(move.last_waypoint.y - expected_y) <= pixel);
    }
    EXPECT_TRUE(found) << "expected about (" << expected_x << ", " << expected_y << ")\n" << seen;
}

} // namespace
} // namespace vesk
