// dialog_art_writer.h: the art of the dialog elements collection: a nine-part bevelled frame, the dialog colours as a
// row of swatches, the controls' parts (scroll bars, buttons, boxes, popups, slider, arrows, tabs, link buttons), and
// the palette all of them draw from.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "content/bitmap_writer.h"
#include "content/collection_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "graphics/bitmaps.h"

namespace vesk {

inline constexpr int16_t DIALOG_BEVEL_PART_SIZE = 8;
inline constexpr int16_t NUMBER_OF_DIALOG_ART_COLORS = 12;

// The palette of the dialog art: black, the frame's greys and highlights, then the twelve dialog colours.
std::vector<rgb_color> dialog_art_palette();
// The twelve dialog colours in order (static text, edit text, button text, list enabled, disabled and warning text,
// list highlight, highlighted text, progress bar, focus box, checkbox text, radio text).
const rgb_color *dialog_art_colors();
// Palette index of dialog colour i.
byte dialog_art_color_index(int16_t color_index);

// Frame p (0 centre, 1-4 corners top-left, top-right, bottom-left, bottom-right, 5-8 bevels top, left, bottom,
// right) of the bevel: 8 x 8 8-bit pixels, lit from the top left, with no transparent index.
content_bitmap dialog_bevel_part(int16_t part);
std::vector<content_bitmap> dialog_bevel_parts();
// One row of NUMBER_OF_DIALOG_ART_COLORS pixels: pixel i is the palette index of dialog colour i.
content_bitmap dialog_color_swatches();

// ---------- the controls' art, drawn in code (8-bit pixels of dialog_art_palette)

// Scroll bar elements: three views (enabled, enabled and clicked, disabled) of seven frames (up arrow, down arrow,
// thumb, thumb upper cap, thumb lower cap, thumb widget, thumb filler), all SCROLL_ART_WIDTH wide.
inline constexpr int16_t SCROLL_ART_WIDTH = 16;
inline constexpr int16_t NUMBER_OF_SCROLL_ART_VIEWS = 3;
inline constexpr int16_t NUMBER_OF_SCROLL_ART_FRAMES = 7;
content_bitmap dialog_scroll_bar_part(int16_t view, int16_t frame);
// A button of a width: view 0 plain, view 1 lit (a locked or selected state); frame 0 unpressed, 1 pressed.
content_bitmap dialog_button(int16_t width, int16_t view, bool pressed);
// A checkbox or a radio button: view 0 clear, 1 set; frame 0 unpressed, 1 pressed.
content_bitmap dialog_check_mark(bool radio, int16_t view, bool pressed);
// The link button of the missing-plugins list, up or down.
content_bitmap dialog_link_button(bool down);
inline constexpr int16_t DIALOG_LINK_BUTTON_UP_BITMAP = 56;
inline constexpr int16_t DIALOG_LINK_BUTTON_DOWN_BITMAP = 58;

// ---------- the dialog elements collection

// INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG is the engine's (dialogs/bitmap_dialogs.h). Sequences by index; 9, 10
// and 12 are there, empty, so that each keeps its index.
enum : int16_t {
    DIALOG_ELEMENTS_SCROLL_BAR_SEQUENCE = 0,
    DIALOG_ELEMENTS_CHECKBOX_SEQUENCE = 1,
    DIALOG_ELEMENTS_RADIO_BUTTON_SEQUENCE = 2,
    DIALOG_ELEMENTS_MEDIUM_BUTTON_SEQUENCE = 3,
    DIALOG_ELEMENTS_SCROLL_TRACK_SEQUENCE = 4,
    DIALOG_ELEMENTS_BACKGROUND_SEQUENCE = 5,
    DIALOG_ELEMENTS_POPUP_BACKGROUND_SEQUENCE = 6,
    DIALOG_ELEMENTS_POPUP_ICON_SEQUENCE = 7,
    DIALOG_ELEMENTS_SHORT_BUTTON_SEQUENCE = 8,
    DIALOG_ELEMENTS_LONG_BUTTON_SEQUENCE = 11,
    DIALOG_ELEMENTS_COLORS_SEQUENCE = 13,
    DIALOG_ELEMENTS_SLIDER_SEQUENCE = 14,
    DIALOG_ELEMENTS_DOUBLE_ARROW_SEQUENCE = 15,
    DIALOG_ELEMENTS_TAB_SEQUENCE = 16,
    // The plugins dialog's buttons between its two lists: to the active list, to the inactive one.
    DIALOG_ELEMENTS_TO_ACTIVE_ARROW_SEQUENCE = 17,
    DIALOG_ELEMENTS_TO_INACTIVE_ARROW_SEQUENCE = 18,
    // The preferences dialog's sound output button, and its help button (21 where there is one, else 20).
    DIALOG_ELEMENTS_SOUND_OUTPUT_SEQUENCE = 19,
    // The lobby's team and ready buttons; the help button's fallback in a collection without 21.
    DIALOG_ELEMENTS_LOBBY_TEAM_SEQUENCE = 20,
    DIALOG_ELEMENTS_LIT_HELP_SEQUENCE = 21,
    NUMBER_OF_DIALOG_ELEMENTS_SEQUENCES = 22,
};
inline constexpr int16_t DIALOG_SHORT_BUTTON_WIDTH = 60, DIALOG_MEDIUM_BUTTON_WIDTH = 80,
                         DIALOG_LONG_BUTTON_WIDTH = 128, DIALOG_BUTTON_HEIGHT = 20, DIALOG_ARROW_BUTTON_WIDTH = 40;
inline constexpr int16_t DIALOG_SOUND_OUTPUT_BUTTON_WIDTH = 220, DIALOG_HELP_BUTTON_WIDTH = 90,
                         DIALOG_LOBBY_TEAM_BUTTON_WIDTH = 100;
// The lobby's team button: a plain button with a stripe in the progress bar colour along its top.
content_bitmap dialog_lobby_team_button(int16_t view, bool pressed);
inline constexpr int16_t LOBBY_TEAM_STRIPE_TOP = 3, LOBBY_TEAM_STRIPE_BOTTOM = 5, LOBBY_TEAM_STRIPE_INSET = 4;

// A button's frames: frame 0 up, frame 1 pressed; view 0 plain, view 1 lit.
std::vector<std::vector<content_bitmap>> dialog_button_frames(
    const std::function<content_bitmap(int16_t view, bool pressed)> &draw);
// The plain button of that width.
std::vector<std::vector<content_bitmap>> dialog_button_frames(int16_t width);

// Every sequence above with its art, the link buttons at their bitmap indexes.
// Fewer scroll bar frames a view than NUMBER_OF_SCROLL_ART_FRAMES (6: no filler) give lists the fixed thumb.
content_collection dialog_elements_collection(int16_t scroll_bar_frame_count = NUMBER_OF_SCROLL_ART_FRAMES);
content_tag dialog_elements_collection_tag();
content_tag dialog_elements_collection_tag_with_fixed_thumb();

} // namespace vesk
