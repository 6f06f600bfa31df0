// ingame_fades.cpp: the one full-view fade that map actions lay over the game.

#include "world/ingame_fades.h"

#include <algorithm>

#include "graphics/bitmap_drawing.h"
#include "render/render.h"
#include "render/render_rasterize.h"

namespace vesk {

// Keeps one fade as a signed timer and duration and paints it as a tinted rectangle over the whole
// view. set_ingame_fade stores it, update_ingame_fades moves the timer one step per call, and
// rasterize_ingame_fades, registered as a post-rasterization effect, turns the two values into a
// transparency. A new fade replaces the old one, since there is a single fade_globals.
inline constexpr int16_t INGAME_FADES_EFFECT_PRIORITY = 2;

namespace {

struct ingame_fade_globals {
    int32_t fade_timer;    // 0: none; > 0 counts down to 0; < 0 counts up to -1 and holds
    int32_t fade_duration; // its sign is the kind of fade
    rgb_color fade_color;
};

ingame_fade_globals fade_globals;

} // namespace

void initialize_ingame_fades()
{
    register_postrasterization_effect(INGAME_FADES_EFFECT_PRIORITY, rasterize_ingame_fades);
}

void initialize_ingame_fades_for_new_game()
{
    // The colour may keep its old value: a timer of 0 stops it from being drawn.
    fade_globals.fade_timer = 0;
    fade_globals.fade_duration = 0;
}

void set_ingame_fade(const rgb_color *color, int32_t duration, int32_t current_duration)
{
    fade_globals.fade_duration = duration;
    fade_globals.fade_color = *color;
    if (duration > 0) {
        // Clamps to 1..duration: 40 of 30 starts at 30.
        fade_globals.fade_timer = current_duration <= 0 ? 1 : std::min(current_duration, duration);
    } else if (duration == 0) {
        fade_globals.fade_timer = 0;
    } else if (duration > current_duration) {
        fade_globals.fade_timer = duration;
    } else {
        // Nothing below zero to start from means the held last step, -1.
        fade_globals.fade_timer = current_duration < 0 ? current_duration : -1;
    }
}

void update_ingame_fades()
{
    if (fade_globals.fade_timer < -1) {
        fade_globals.fade_timer += 1;
    } else if (fade_globals.fade_timer > 0) {
        fade_globals.fade_timer -= 1;
    }
}

bool get_ingame_fade_transparency(fixed_fraction *transparency)
{
    int32_t timer = fade_globals.fade_timer, duration = fade_globals.fade_duration;
    if (timer == 0 || duration == 0) return false;
    // Both signs give 0 to 1: timer 15 of 30 is 0.5, stored as 32767; timer -1 of -30 is 29/30,
    // about 63350, the tint that stays.
    double fraction = duration > 0 ? double(timer) / double(duration) : double(duration - timer) / double(duration);
    *transparency = fixed_fraction(int32_t(fraction * 65535.0));
    return true;
}

void get_ingame_fade(rgb_color *color, int32_t *duration, int32_t *timer)
{
    *color = fade_globals.fade_color;
    *duration = fade_globals.fade_duration;
    *timer = fade_globals.fade_timer;
}

void rasterize_ingame_fades(view_data *view)
{
    fixed_fraction transparency;
    if (!view || !view->screen || !get_ingame_fade_transparency(&transparency)) return;
    rectangle2d bounds = {0, 0, view->screen_height, view->screen_width};
    fill_rectangle_clipped(view->screen, &fade_globals.fade_color, &bounds, nullptr, transparency, nullptr);
}

} // namespace vesk
