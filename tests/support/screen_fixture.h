// screen_fixture.h: the game's screen opened on the software device under SDL's dummy driver.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"

namespace vesk::test {

// Puts the game's screen back as it was made: a state change in a test opens a window and its row table, which a
// later test would draw into at a size of its own.
class kept_screen {
public:
    kept_screen() : before(active_screen), window_before(get_screen_surface() != nullptr) {}
    ~kept_screen()
    {
        if (active_screen.offscreen_pixels_structure != before.offscreen_pixels_structure)
            free(active_screen.offscreen_pixels_structure);
        if (!window_before && get_screen_surface()) restore_world_device();
        active_screen = before;
    }
    kept_screen(const kept_screen &) = delete;
    kept_screen &operator=(const kept_screen &) = delete;

private:
    active_color_environment before;
    bool window_before;
};

class screen_under_dummy_driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
        query_for_screen_devices();
        ASSERT_GE(get_screen_device_count(), 1);
        software = NONE;
        ASSERT_TRUE(find_device(make_tag("soft"), nullptr, &software));
        default_screen_parameters(&prefs);
        active_screen = {};
        active_screen.prefs = &prefs;
        active_screen.screen_initialized = true;
    }
    void TearDown() override
    {
        free(active_screen.offscreen_pixels_structure);
        active_screen = {};
        // Ends SDL and forgets its window, which a later test would otherwise draw into.
        restore_world_device();
        forget_screen_devices();
    }

    // Opens the given mode of the software device as the game's screen.
    void open_mode(int16_t mode_index)
    {
        int16_t old_device = active_screen.device_index, old_mode = active_screen.mode_index;
        active_screen.device_index = software;
        active_screen.mode_index = mode_index;
        set_screen_parameters(old_device, old_mode);
    }

    screen_parameters prefs;
    int16_t software;
};

} // namespace vesk::test
