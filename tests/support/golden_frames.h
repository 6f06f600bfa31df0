// golden_frames.h: the golden-frame harness: a scene fixture (a temporary game folder from the content writer with a
// generated map and its landscape, the shell's screen under SDL's dummy driver at 640 x 480, a fixed view), one call
// that renders a frame and takes it as a screenshot, and a byte-for-byte comparison with a reference BMP in
// tests/render/golden/. VESK_UPDATE_GOLDEN=1 rewrites the references; a mismatch writes the frame beside the test log.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <ostream>
#include <string>
#include <vector>

#include "content/mesh_writer.h"
#include "render/render.h"
#include "shell/screen_preferences.h"
#include "support/bitmap_fixtures.h"
#include "support/mesh_fixture.h"

namespace vesk::test {

// A screen the frames are drawn at: 555 is a 16-bit back buffer whose encoding the screen is told (SDL gives 565).
struct golden_screen {
    const char *name;
    int16_t bit_depth;
    int16_t encoding;
};
inline void PrintTo(const golden_screen &screen, std::ostream *out)
{
    *out << screen.name;
}
inline constexpr golden_screen GOLDEN_SCREENS[] = {
    {"555", 16, _16bit_555_encoding},
    {"565", 16, _16bit_565_encoding},
    {"32bit", 32, _32bit_encoding},
};
inline constexpr int16_t GOLDEN_FRAME_WIDTH = 640, GOLDEN_FRAME_HEIGHT = 480;

struct screen_point {
    int16_t x, y;
};
// A frame's pixel, 16 or 32 bits.
uint32_t frame_pixel(const bitmap_data *frame, int16_t x, int16_t y);
// Whether two frames have the same size, encoding and pixels.
bool same_pixels(const bitmap_data *a, const bitmap_data *b);

// The terrain's test map: 32 x 32 cells of flat grass in the north-west, flat desert in the north-east, marsh round a
// lake in the south-west, a rocky hill in the south-east.
content_map golden_terrain_map();

// A fixed camera: everything update_view_data needs; effects, objects and models left out.
view_data golden_view(world_point3d position, angle yaw, angle pitch, bool filtered);

// The reference folders: the renderer's scenes, the dialogs, the in-game interface and the network dialogs.
inline const std::string RENDER_GOLDEN_FOLDER = VESK_GOLDEN_DIR;
inline const std::string DIALOG_GOLDEN_FOLDER = VESK_GOLDEN_DIR "/../../dialogs/golden";
inline const std::string INTERFACE_GOLDEN_FOLDER = VESK_GOLDEN_DIR "/../../interface/golden";
inline const std::string NET_GOLDEN_FOLDER = VESK_GOLDEN_DIR "/../../net/golden";

// A frame's BMP file, as the project's BMP writer wrote it, against <folder>/<name>.bmp (or written there with
// VESK_UPDATE_GOLDEN=1); a mismatch leaves the frame beside the test log.
::testing::AssertionResult matches_golden_file(const std::string &written, const std::string &name,
    const std::string &folder = RENDER_GOLDEN_FOLDER);

// A bitmap written by the project's BMP writer into "frames" below the working folder, against <folder>/<name>.bmp.
::testing::AssertionResult matches_golden_bitmap(const bitmap_data *frame, const std::string &name,
    const std::string &folder);

class golden_frame_fixture : public mesh_fixture {
protected:
    void TearDown() override;

    // SDL's dummy driver at 640 x 480 at the screen's depth, told the screen's encoding. Before the map loads, so
    // that the landscape's shading table is built for this screen.
    ::testing::AssertionResult open_screen(const golden_screen &screen);
    // The map written into the folder with its landscape and loaded, the renderer started once per program.
    ::testing::AssertionResult load_scene(const content_map &map, std::vector<content_tag> extra = {});
    // One frame of the view: render_scene into the render destination, then capture_screenshot.
    bitmap_pointer render_frame(view_data view);
    // The frame as the project's BMP writer writes it, against <folder>/<name>.bmp (the renderer's by default,
    // DIALOG_GOLDEN_FOLDER for the dialogs').
    ::testing::AssertionResult matches_golden(const bitmap_data *frame, const std::string &name,
        const std::string &folder = RENDER_GOLDEN_FOLDER);

    // The landscape shading table's pixel for a colour at full light, at the screen's depth.
    uint32_t full_light_pixel(byte color) const;

    bool sdl_started = false;
    screen_parameters prefs = {};
    golden_screen current_screen = {};
};

} // namespace vesk::test
