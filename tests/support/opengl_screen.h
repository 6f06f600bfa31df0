// opengl_screen.h: the active screen on an OpenGL device for one test, outside extended zoom; the screen and the game
// type come back afterwards.
#pragma once

#include <cstdint>

#include "render/hardware_rasterizers.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "shell/vesk.h"

namespace vesk::test {

class opengl_test_screen {
public:
    opengl_test_screen(const device_info_opengl &device_record, uint16_t cache_megabytes, uint16_t flags = 0)
        : opengl(device_record), device(), screen(), saved_(active_screen), saved_game_type_(game_.type)
    {
        device.rasterizer_code = _rasterizer_opengl;
        device.extra_data = &opengl;
        screen.texture_cache_size = cache_megabytes;
        screen.flags = flags;
        active_screen.device = &device;
        active_screen.prefs = &screen;
        game_.type = _game_type_local; // extended zoom is for replays
    }
    ~opengl_test_screen()
    {
        active_screen = saved_;
        game_.type = saved_game_type_;
    }
    opengl_test_screen(const opengl_test_screen &) = delete;
    opengl_test_screen &operator=(const opengl_test_screen &) = delete;

    device_info_opengl opengl;
    device_info device;
    screen_parameters screen;

private:
    active_color_environment saved_;
    int16_t saved_game_type_;
};

} // namespace vesk::test
