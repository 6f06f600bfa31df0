// ranking_overlay.h: the rankings overlay drawn over every frame: the clock line, one box per team in rank order with
// its players under it, and the debug mode's data-array fill levels. Presentation only: it reads the statistics and
// writes nothing of the game.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;
struct datum_globals;
struct view_data;

inline constexpr int16_t RANKING_BOUNDS_WIDTH = 290;
inline constexpr int16_t RANKING_BOUNDS_HEIGHT = 22;
inline constexpr int16_t RANKING_HORIZONTAL_SPACING = 5;
inline constexpr int16_t RANKING_VERTICAL_SPACING = 5;
inline constexpr int16_t RANKING_INDENT = 20;

inline constexpr int32_t PERIODIC_TIME_REMAINING_DISPLAY_TICKS = 150;
inline constexpr int32_t TIME_REMAINING_DISPLAY_TICKS = 900;
inline constexpr int32_t INITIAL_RANKING_DISPLAY_TICKS = 150;
inline constexpr int32_t TIME_REMAINING_FLASH_MASK = 16;

enum : uint16_t {
    _rasterize_ranking_box_extant_flag = 1, // the side still has units
    _rasterize_ranking_box_indent_flag = 2, // a player under its team
};

// The strings of "inne".
enum : int16_t {
    _netgame_ending_untimed,
    _netgame_ending_ending,
    _netgame_ending_suspended,
    _netgame_ending_game_over,
    _netgame_ending_pregame,
};

// Nothing, the clock line alone, or the clock line and the team boxes.
enum : int16_t { _rankings_display_none, _rankings_display_clock, _rankings_display_teams };

// The score column's width for a scoring type; 0 for a type outside the table.
int16_t get_ranking_score_width(int16_t scoring);
// What the overlay shows this frame, by the game's state and the display switches.
int16_t get_rankings_display_level();

void rasterize_ranking_box(view_data *view, const rgb_color *background, const char *header, int16_t header_width,
    const char *left_text, const char *right_text, int16_t box_index, uint16_t flags, const rgb_color *ally_colors,
    int16_t ally_count);
// One debug line: a table's count and maximum right-aligned at the right of bounds, its name to their left.
void draw_data_limit(bitmap_data *destination, const datum_globals *data, const rectangle2d *bounds, int16_t font);

// Test seams: every box drawn since the last reset (the first 64 kept), in order, with where it was placed.
inline constexpr int16_t MAXIMUM_RECORDED_RANKING_BOXES = 64;
inline constexpr int16_t MAXIMUM_RECORDED_ALLY_STARS = 16;
struct ranking_box_record {
    rectangle2d bounds;
    boolean has_background;
    rgb_color background;
    uint16_t flags;
    int16_t box_index;
    int16_t header_width;
    fixed_fraction background_transparency, text_transparency;
    char header[32];
    char left_text[64];
    char right_text[64];
    int16_t ally_count;
    rgb_color ally_colors[MAXIMUM_RECORDED_ALLY_STARS];
};
void reset_recorded_ranking_boxes();
int16_t get_recorded_ranking_boxes(const ranking_box_record **boxes);
// The star's ten points inside a square, as it is filled.
void get_ranking_star_points(const rectangle2d *square, point2d points[10]);

} // namespace vesk
