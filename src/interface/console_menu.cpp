// console_menu.cpp: what the console draws over its lines: the one-line popup after a setting changes.

#include "interface/console_menu.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "render/render.h"

namespace vesk {

namespace {

constexpr int16_t MAXIMUM_POPUP_TEXT_LENGTH = 128;
constexpr int16_t SPACE_BETWEEN_LEFT_AND_RIGHT = 50;
constexpr int16_t POPUP_HEIGHT = 22;
constexpr int16_t SPACE_AFTER_LEFT_TEXT = 20;
constexpr fixed_fraction POPUP_BOX_TRANSPARENCY = 32768;

struct popup_globals_data {
    boolean initialized;
    int32_t ticks; // local tick it was set at; NONE for no popup
    int16_t visible_time;
    rectangle2d bounds;
    char left[MAXIMUM_POPUP_TEXT_LENGTH + 1], right[MAXIMUM_POPUP_TEXT_LENGTH + 1];
    int32_t popup_width;
    // The last drawing, for the tests.
    boolean drawn;
    fixed_fraction box_transparency;
};

popup_globals_data popup_globals;

// Least version: the status bar is not built yet, so it takes no height above the popup.
int16_t status_bar_height()
{
    return 0;
}

} // namespace

void initialize_console_popup()
{
}

void initialize_console_popup_for_new_map()
{
    vassert(!popup_globals.initialized, "!popup_globals.initialized");
    popup_globals = {};
    popup_globals.initialized = true;
    popup_globals.ticks = NONE;
    popup_globals.visible_time = DEFAULT_CONSOLE_POPUP_VISIBLE_TIME;
}

void dispose_console_popup_from_old_map()
{
    popup_globals = {};
}

void set_console_popup(const char *left_text, const char *right_text, int16_t visible_time)
{
    if (!popup_globals.initialized) return;
    const int16_t font = get_interface_font_index(1);
    popup_globals.visible_time = visible_time;
    popup_globals.ticks = game_.local_time;
    popup_globals.popup_width = 0;
    strlcpy(popup_globals.left, left_text ? left_text : "", sizeof(popup_globals.left));
    strlcpy(popup_globals.right, right_text ? right_text : "", sizeof(popup_globals.right));
    if (popup_globals.left[0] && font != NONE) {
        int32_t width = string_width(font, NONE, popup_globals.left);
        // Room for one more character of the text's average width.
        popup_globals.popup_width += width + width / int32_t(strlen(popup_globals.left));
    }
    if (right_text && font != NONE) {
        popup_globals.popup_width += string_width(font, NONE, popup_globals.right);
        if (left_text) popup_globals.popup_width += SPACE_BETWEEN_LEFT_AND_RIGHT;
    }
}

void rasterize_console_popup(view_data *view)
{
    vassert(popup_globals.initialized, "popup_globals.initialized");
    popup_globals.drawn = false;
    // Only NONE means none: a popup set at local tick 0 is a popup.
    if (!popup_globals.initialized || popup_globals.ticks == NONE || !view || !view->screen) return;
    const int16_t width = int16_t(popup_globals.popup_width);
    int16_t left = int16_t((view->resolution_width - width) / 2);
    int16_t top = int16_t((view->resolution_height - POPUP_HEIGHT) / 3);
    rectangle2d dialogs;
    if (get_popup_dialog_union_rect(&dialogs)) {
        top = int16_t(status_bar_height() + (dialogs.top - status_bar_height() - POPUP_HEIGHT) / 2);
    }
    left = int16_t(left - view->screen->x0);
    top = int16_t(top - view->screen->y0);
    rectangle2d bounds = {top, left, int16_t(top + POPUP_HEIGHT), int16_t(left + width)};
    popup_globals.bounds = bounds;

    int32_t elapsed = game_.local_time - popup_globals.ticks - popup_globals.visible_time;
    fixed_fraction text_fade = 0, box = POPUP_BOX_TRANSPARENCY;
    if (elapsed >= POPUP_FADEOUT_TIME) {
        popup_globals.ticks = NONE;
        return;
    }
    if (elapsed > 0) {
        text_fade = fixed_fraction(elapsed * 65536 / POPUP_FADEOUT_TIME);
        box = fixed_fraction(POPUP_BOX_TRANSPARENCY + text_fade / 2);
    }
    fill_rectangle_clipped(view->screen, &black, &bounds, nullptr, box, nullptr);
    popup_globals.drawn = true;
    popup_globals.box_transparency = box;

    const int16_t font = get_interface_font_index(1);
    if (font == NONE) return;
    rgb_color color;
    get_interface_color(_interface_color_font, &color);
    if (popup_globals.right[0]) {
        draw_string(view->screen, nullptr, &bounds, nullptr, font, NONE, &color, popup_globals.left,
            _draw_string_center_vertical_flag, text_fade);
        rectangle2d right = bounds;
        right.left = int16_t(bounds.left + string_width(font, NONE, popup_globals.left) + SPACE_AFTER_LEFT_TEXT);
        draw_string(view->screen, nullptr, &right, nullptr, font, NONE, &color, popup_globals.right,
            _draw_string_right_justified_flag | _draw_string_center_vertical_flag, text_fade);
    } else {
        draw_string(view->screen, nullptr, &bounds, nullptr, font, NONE, &color, popup_globals.left,
            _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag, text_fade);
    }
}

boolean get_console_popup_drawing_for_tests(rectangle2d *bounds, fixed_fraction *box_transparency)
{
    if (bounds) *bounds = popup_globals.bounds;
    if (box_transparency) *box_transparency = popup_globals.box_transparency;
    return popup_globals.drawn;
}

} // namespace vesk
