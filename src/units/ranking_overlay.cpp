// ranking_overlay.cpp: the rankings overlay: the clock line and the team boxes over every frame, and the debug
// mode's data-array fill levels.
//
// The overlay only reads: the ranking rows of units/player_rankings (row order is rank order), the teams and players,
// the game record and the display switches. Percentages are worked in 64 bits so that no total can wrap them, and a
// side with nothing to count shows 0%.

#include "units/ranking_overlay.h"

#include <algorithm>
#include <cstring>

#include "foundation/datum_arrays.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "interface/overhead_text.h"
#include "map_actions/map_actions.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "render/texture_cache.h"
#include "units/alliances.h"
#include "units/damage.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/units_private.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectiles.h"

namespace vesk {

namespace {

// Comes to 22 + 5 = 27, the distance from the top of one box to the top of the next in the same
// column.
inline constexpr int16_t RANKING_ROW_HEIGHT = RANKING_BOUNDS_HEIGHT + RANKING_VERTICAL_SPACING;
inline constexpr int16_t RANKING_INTERFACE_COLOR = _interface_color_font; // 56
inline constexpr int16_t RANKING_INTERFACE_FONT = 1;
// A side with units left gets the lower background value and fully opaque text; a side without
// gets the two extinct values, so its whole box looks fainter.
inline constexpr fixed_fraction EXTANT_BACKGROUND_TRANSPARENCY = 0x8000;
inline constexpr fixed_fraction EXTINCT_BACKGROUND_TRANSPARENCY = 0xE000;
inline constexpr fixed_fraction EXTINCT_TEXT_TRANSPARENCY = 0x8000;
// Tested against the game time as a single bit, so the text is on for 8 ticks and off for 8. The
// pregame mask below works the same way over 64 ticks.
inline constexpr int32_t SUSPENDED_FLASH_MASK = 8;
inline constexpr int32_t PREGAME_TEXT_ALTERNATION_MASK = 64;
inline constexpr int32_t TIME_REMAINING_DISPLAY_PERIOD = 1800;
inline constexpr int16_t NUMBER_OF_SCAVENGER_FLAGS = 9;

inline constexpr int16_t DEBUG_HUD_BOX_WIDTH = 250;
inline constexpr int16_t DEBUG_HUD_BOX_HEIGHT = 300;
inline constexpr int16_t DEBUG_HUD_LINE_SPACING = 22;
inline constexpr int16_t DEBUG_HUD_MAXIMUM_OFFSET = 55; // the count sits this far left of the maximum

// Indexed by scoring type, so the order of the entries has to follow the scoring enumeration. The
// width is used both for the header column and for the spacing of whole columns of boxes.
inline constexpr int16_t score_widths[NUMBER_OF_GAME_SCORING_TYPES] = {50, 20, 20, 130, 130, 20, 20, 50, 50, 60, 40, 40,
    35, 40, 60, 130};

// The star in hundredths of its square, x then y.
inline constexpr point2d star_points[10] = {{50, 10}, {59, 39}, {90, 39}, {66, 58}, {75, 90}, {50, 70}, {23, 90},
    {34, 58}, {10, 39}, {41, 39}};

// Static storage, so the count starts at zero without a reset. Entries at or past the count are
// stale and must not be read.
struct {
    ranking_box_record boxes[MAXIMUM_RECORDED_RANKING_BOXES];
    int16_t count;
} box_recorder;

// Copies everything a box was asked to show, texts and colours included, so that the record stays
// valid after the caller's stack buffers are gone.
void record_box(const rectangle2d &bounds, const rgb_color *background, const char *header, int16_t header_width,
    const char *left_text, const char *right_text, int16_t box_index, uint16_t flags, const rgb_color *ally_colors,
    int16_t ally_count, fixed_fraction background_transparency, fixed_fraction text_transparency)
{
    // Once the array is full further boxes are left out of the record, but the caller still draws
    // them.
    if (box_recorder.count >= MAXIMUM_RECORDED_RANKING_BOXES) return;
    ranking_box_record &box = box_recorder.boxes[box_recorder.count++];
    // The slot may hold a box from before the last reset, and fields such as the background are
    // set only under a condition, so it is cleared first.
    box = {};
    box.bounds = bounds;
    box.has_background = background != nullptr;
    if (background) box.background = *background;
    box.flags = flags;
    box.box_index = box_index;
    box.header_width = header_width;
    box.background_transparency = background_transparency;
    box.text_transparency = text_transparency;
    // A null text is recorded as an empty one, and a text longer than its field is cut to fit.
    strlcpy(box.header, header ? header : "", sizeof(box.header));
    strlcpy(box.left_text, left_text ? left_text : "", sizeof(box.left_text));
    strlcpy(box.right_text, right_text ? right_text : "", sizeof(box.right_text));
    // The clamp bounds only the recorded stars. A negative count becomes 0, so a null colour array
    // is not read when there are no allies.
    box.ally_count = std::clamp<int16_t>(ally_count, 0, MAXIMUM_RECORDED_ALLY_STARS);
    for (int16_t i = 0; i < box.ally_count; ++i) box.ally_colors[i] = ally_colors[i];
}

// part x 100 / whole, 0 for an empty whole.
int32_t percentage(int64_t part, int64_t whole)
{
    // The product is formed in 64 bits before the division, and the result is cut towards zero: 1
    // of 3 gives 33, 2 of 3 gives 66.
    return whole == 0 ? 0 : int32_t(part * 100 / whole);
}

const char *ending_string(int16_t index)
{
    return get_string_from_list(statistics_globals.netgame_endings_string_list_index, index);
}

// Only the cooperative flag decides this, and it changes both the ending text and the time shown
// at the end.
bool cooperative_game()
{
    return game_.option_flags & _game_option_cooperative_flag;
}

// False when there is no mesh header, as well as when the header's success link is empty.
bool map_names_success_path()
{
    const mesh_header *header = get_mesh_header();
    return header && header->next_mesh_tags[_next_mesh_success] != TAG_NONE;
}

// The clock line's two texts.
void build_clock_line(char *left, size_t left_size, char *right, size_t right_size)
{
    const int32_t time = game_.game_time;
    // Only a cooperative game announces victory or defeat here. Other games that are ending fall
    // through to the name of the scoring.
    if (game_.time_state == _game_time_ending && cooperative_game()) {
        // A failed victory still reads as VICTORY if the map names a mesh to go to on success;
        // without one it reads as DEFEAT.
        const bool victory = game_.endgame_state == _endgame_successful_victory
            || (game_.endgame_state == _endgame_failed_victory && map_names_success_path());
        strlcpy(left, victory ? "VICTORY" : "DEFEAT", left_size);
    } else if (game_.time_state == _game_time_pregame && (time & PREGAME_TEXT_ALTERNATION_MASK)) {
        strlcpy(left, ending_string(_netgame_ending_pregame), left_size);
    } else {
        strlcpy(left, get_game_scoring_string(), left_size);
    }

    // The right text is the elapsed time when there is no countdown, the remaining time when there
    // is one, and otherwise a word for the state.
    switch (game_.time_state) {
    case _game_time_no_countdown: time_to_string(time, right, right_size, false); break;
    case _game_time_pregame:
    case _game_time_countdown: time_to_string(game_.time_remaining, right, right_size, false); break;
    case _game_time_random_endgame_countdown:
        // Flashes by leaving the text empty: blank for ticks 0 to 15, shown for 16 to 31. The box
        // drawing skips an empty text, so nothing appears in the off phase.
        strlcpy(right, (time & TIME_REMAINING_FLASH_MASK) ? ending_string(_netgame_ending_ending) : "", right_size);
        break;
    case _game_time_suspended_ending:
        strlcpy(right, (time & SUSPENDED_FLASH_MASK) ? ending_string(_netgame_ending_suspended) : "", right_size);
        break;
    case _game_time_ending:
        // A paused cooperative game shows the time at which it ended instead of the game over
        // string.
        if (cooperative_game() && (game_.flags & _game_is_paused_flag)) {
            time_to_string(game_.game_time_at_end, right, right_size, false);
        } else {
            strlcpy(right, ending_string(_netgame_ending_game_over), right_size);
        }
        break;
    default: strlcpy(right, ending_string(_netgame_ending_untimed), right_size); break;
    }
}

// Adds up in 64 bits and clamps at the end, so large scores saturate at the 32-bit limits instead
// of wrapping. The caller must pass a count no greater than the number of ranking rows.
int32_t sum_of_team_scores(int16_t team_count)
{
    const team_ranking_data *rows = get_team_rankings();
    int64_t sum = 0;
    for (int16_t row = 0; row < team_count; ++row) sum += rows[row].score;
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// The score column of a team's box.
void build_score_text(const team_ranking_data &row, const team_data *team, int16_t team_count, char *text, size_t size)
{
    // Several cases below write nothing for a zero score, so the text must already be an empty
    // string.
    text[0] = 0;
    const int32_t score = row.score;
    switch (game_.scoring) {
    case _game_scoring_attrition: {
        // Attrition shows a share of all the teams' scores under one option flag, and under the
        // anticlump flag as well, but the latter only for gameplay versions up to 171.
        const bool shares = (game_.option_flags & _game_option_uses_krv_flag)
            || (!gameplay_version_above(GAMEPLAY_VERSION_171)
                && (game_.option_flags & _game_option_uses_anticlump_flag));
        if (shares) {
            int32_t share = percentage(score, sum_of_team_scores(team_count));
            if (score < 0) share = -share;
            slprintf(text, size, "%d%%", share);
        } else {
            // Above version 172 the score is held in 256ths, and adding 128 first rounds to the
            // nearest whole: 300 shows as 1, and 640, which is two and a half, shows as 3. Older
            // versions show the raw number.
            slprintf(text, size, "%d", gameplay_version_above(GAMEPLAY_VERSION_172) ? (score + 128) / 256 : score);
        }
        break;
    }
    case _game_scoring_steal_the_bacon:
    case _game_scoring_last_man_on_the_hill:
    case _game_scoring_capture_the_flag:
    case _game_scoring_balls_on_parade:
        // These scorings have one thing to win, so a mark replaces the number and a zero score
        // leaves the column empty.
        if (score != 0) strlcpy(text, get_check_mark_string(), size);
        break;
    case _game_scoring_scavenger_hunt:
    case _game_scoring_flag_rally: {
        char places[NUMBER_OF_SCAVENGER_FLAGS + 1];
        // Each flag keeps its own place and a missing one leaves a space, so the digits line up
        // between teams. Bits 0 and 2 set give "1 3" followed by six spaces.
        for (int16_t flag = 0; flag < NUMBER_OF_SCAVENGER_FLAGS; ++flag)
            places[flag] = (team->numbered_flags_captured_flags & (1u << flag)) ? char('1' + flag) : ' ';
        places[NUMBER_OF_SCAVENGER_FLAGS] = 0;
        strlcpy(text, places, size);
        break;
    }
    case _game_scoring_king_of_the_hill:
    case _game_scoring_king_of_the_hill_krv: {
        // Possession is kept in ticks. 125 seconds' worth shows as 02:05, and the next case shows
        // the same time as 002:05 with the number of flags owned after it.
        const int32_t seconds = team->game_time_of_possession / TICKS_PER_SECOND;
        slprintf(text, size, "%02d:%02d", seconds / SECONDS_PER_MINUTE, seconds % SECONDS_PER_MINUTE);
        break;
    }
    case _game_scoring_king_of_the_map: {
        const int32_t seconds = team->game_time_of_possession / TICKS_PER_SECOND;
        slprintf(text, size, "%03d:%02d (x%d)", seconds / SECONDS_PER_MINUTE, seconds % SECONDS_PER_MINUTE,
            int(team->number_of_flags_owned));
        break;
    }
    default:
        if (score != 0) slprintf(text, size, "%d", score);
        break;
    }
}

// May return null, so callers check the result before they use the captain's name or colours.
const player_data *team_captain(const team_data *team)
{
    return try_and_get_player_data(team->captain_player_index);
}

bool player_dropped(const player_data *player)
{
    return player->flags & _player_has_been_dropped_flag;
}

// The team boxes in rank order, each team's players under it; the next free box index.
int16_t rasterize_team_boxes(view_data *view, int16_t box_index)
{
    // The cap also protects the allies array below: a team skips itself, so it can add at most one
    // fewer than the number of rows.
    const int16_t team_count = std::min<int16_t>(get_number_of_teams(), MAXIMUM_TEAMS_PER_MAP);
    // A count of NONE means that there are no players to list and is turned into 0 before the
    // clamp.
    const int16_t player_count = std::clamp<int16_t>(player_data_globals.count == NONE ? 0 : player_data_globals.count,
        0, MAXIMUM_PLAYERS_PER_MAP);
    const team_ranking_data *rows = get_team_rankings();
    const player_ranking_data *player_rows = get_player_rankings();
    const int16_t score_width = get_ranking_score_width(game_.scoring);
    const bool deathmatch = game_.option_flags & _game_option_deathmatch_flag;

    for (int16_t row = 0; row < team_count; ++row) {
        const team_ranking_data &ranking = rows[row];
        const team_data *team = try_and_get_team_data(ranking.team_index);
        // A team without players, or whose captain is missing, dropped or not human, is passed
        // over. No box index is used up for it, so the boxes that follow close the gap.
        if (!team || team->number_of_players == 0) continue;
        const player_data *captain = team_captain(team);
        if (!captain || player_dropped(captain) || captain->type != _player_is_human) continue;

        rgb_color allies[MAXIMUM_TEAMS_PER_MAP];
        int16_t ally_count = 0;
        // Collects one star colour for each allied team that has a captain, in rank order. The
        // captain's dropped state and type are not looked at here, so an ally without a box of its
        // own can still have a star.
        for (int16_t other_row = 0; other_row < team_count; ++other_row) {
            const int16_t other = rows[other_row].team_index;
            if (other == ranking.team_index || !teams_are_allied(ranking.team_index, other)) continue;
            const team_data *ally = try_and_get_team_data(other);
            const player_data *ally_captain = ally ? team_captain(ally) : nullptr;
            if (ally_captain) allies[ally_count++] = ally_captain->appearance.primary_color;
        }

        char score[32], strength[16];
        build_score_text(ranking, team, team_count, score, sizeof(score));
        // The team's strength is what survives of everything it fielded: 300 still standing and
        // 100 lost gives 75%. The cast comes before the addition, so the sum is also made in 64
        // bits.
        slprintf(strength, sizeof(strength), "%d%%",
            percentage(ranking.extant_cost, int64_t(ranking.extant_cost) + ranking.casualty_cost));
        // A team of one goes by the player's own name; a larger one by the team name its captain
        // chose.
        const char *name = team->number_of_players == 1 ? captain->appearance.name : captain->appearance.team_name;
        // In a deathmatch a side without units is still drawn as extant, so it does not fade.
        const uint16_t flags = (ranking.extant_unit_count > 0 || deathmatch) ? _rasterize_ranking_box_extant_flag : 0;
        rasterize_ranking_box(view, &captain->appearance.primary_color, score, score_width, name, strength, box_index++,
            flags, allies, ally_count);

        // The box of a team of one already carries the player's name, so no indented box follows
        // it.
        if (team->number_of_players < 2) continue;
        // Scans the whole player ranking for each team and keeps the team's own members, so they
        // come out in rank order under their team.
        for (int16_t p = 0; p < player_count; ++p) {
            const player_ranking_data &player_row = player_rows[p];
            const player_data *player = try_and_get_player_data(player_row.player_index);
            if (!player || player->team_index != ranking.team_index || player_dropped(player)) continue;
            // For a player the percentage is a share of the team's surviving cost, not of the
            // player's own losses: 150 of the team's 300 gives 50%.
            slprintf(strength, sizeof(strength), "%d%%", percentage(player_row.extant_cost, ranking.extant_cost));
            const uint16_t player_flags = _rasterize_ranking_box_indent_flag
                | ((player_row.extant_unit_count > 0 || deathmatch) ? _rasterize_ranking_box_extant_flag : 0);
            // No header and no header width, since the score belongs to the team. The secondary
            // colour sets a player's box apart from the team's primary one.
            rasterize_ranking_box(view, &player->appearance.secondary_color, nullptr, 0, player->appearance.name,
                strength, box_index++, player_flags, nullptr, 0);
        }
    }
    return box_index;
}

void draw_debug_line(bitmap_data *destination, const rectangle2d *bounds, int16_t font, const char *text)
{
    draw_string(destination, nullptr, bounds, nullptr, font, 0, &white, text, _draw_string_shadow_flag, 0);
}

// Debug mode 1: the fill levels of the game's tables and memory.
void rasterize_data_limits(view_data *view)
{
    const int16_t font = get_interface_font_index(RANKING_INTERFACE_FONT);
    rectangle2d line = {RANKING_VERTICAL_SPACING, RANKING_HORIZONTAL_SPACING,
        int16_t(RANKING_VERTICAL_SPACING + DEBUG_HUD_LINE_SPACING),
        int16_t(RANKING_HORIZONTAL_SPACING + DEBUG_HUD_BOX_WIDTH)};
    const int16_t bottom = RANKING_VERTICAL_SPACING + DEBUG_HUD_BOX_HEIGHT;
    // Captures the line by reference, so each call moves the rectangle used by the next draw, 22
    // pixels down.
    auto next_line = [&line]() { offset_rectangle2d(&line, 0, DEBUG_HUD_LINE_SPACING); };

    const mesh_header *header = get_mesh_header();
    // The monster count is left out on a map flagged complete, unless a replay is running.
    const bool units_shown = game_.type == _game_type_replay || !header || !(header->flags & _mesh_is_complete_flag);
    const datum_globals *tables[] = {&object_data_globals, &projectile_data_globals, &local_projectile_data_globals,
        units_shown ? &monster_data_globals : nullptr, &local_projectile_group_data_globals,
        &overhead_text_data_globals, &explosion_data_globals};
    for (const datum_globals *table : tables) {
        // A table left out takes no line, so the next one moves up into its place.
        if (!table || line.bottom > bottom) continue;
        draw_data_limit(view->screen, table, &line, font);
        next_line();
    }

    char text[96];
    slprintf(text, sizeof(text), "MA params size: %5d / %5d", int(get_map_action_parameter_buffer_size()),
        int(PARAMETER_BUFFER_SIZE));
    draw_debug_line(view->screen, &line, font, text);
    next_line();
    render_statistics statistics = {};
    get_render_statistics(view, &statistics);
    slprintf(text, sizeof(text), "Render memory: %4d K / %4d K", int(statistics.used_memory / 1024),
        int(statistics.total_memory / 1024));
    draw_debug_line(view->screen, &line, font, text);
    next_line();
    texture_cache_statistics cache = {};
    // Only a hardware rasterizer that reports its cache statistics gets this line; otherwise the
    // game time takes its place.
    if (view->rasterizer_code != _rasterizer_software && get_texture_cache_statistics(&cache)) {
        slprintf(text, sizeof(text), "Texture memory: %3d M / %3d M", int(texture_cache_memory_use() >> 20),
            int(cache.max_memory_size >> 20));
        draw_debug_line(view->screen, &line, font, text);
        next_line();
    }
    slprintf(text, sizeof(text), "Game time: %d", int(game_.game_time));
    draw_debug_line(view->screen, &line, font, text);
}

} // namespace

int16_t get_ranking_score_width(int16_t scoring)
{
    // The range check comes before the table is indexed, so NONE or any other unknown type is
    // harmless to pass.
    return scoring >= 0 && scoring < NUMBER_OF_GAME_SCORING_TYPES ? score_widths[scoring] : int16_t(0);
}

// Works in two stages: the game's state gives a level, then the player's switches may raise it to
// the full team list.
int16_t get_rankings_display_level()
{
    int16_t level = _rankings_display_none;
    const int32_t time = game_.game_time;
    // Covers statistics that are not ready as well as a game set up without rankings.
    if (!statistics_globals.initialized || statistics_globals.ticks_until_reranking == NONE
        || (game_.option_flags & _game_option_no_ingame_rankings_flag)) {
        level = _rankings_display_none;
    } else if ((game_.flags & _game_is_over_flag) || time < INITIAL_RANKING_DISPLAY_TICKS) {
        level = _rankings_display_teams;
    } else {
        const int32_t remaining = game_.time_remaining;
        switch (game_.time_state) {
        case _game_time_pregame:
        case _game_time_random_endgame_countdown:
        case _game_time_suspended_ending:
        case _game_time_ending: level = _rankings_display_clock; break;
        case _game_time_countdown:
            // During a countdown the clock shows throughout the last 900 ticks, for the first 150
            // after the start of the limit, and for 150 ticks in every 1800. With 3700 remaining,
            // 3700 % 1800 is 100, so it shows; with 3500 the remainder is 1700 and it does not.
            if (remaining < TIME_REMAINING_DISPLAY_TICKS
                || remaining % TIME_REMAINING_DISPLAY_PERIOD < PERIODIC_TIME_REMAINING_DISPLAY_TICKS
                || game_.original_time_limit - remaining < PERIODIC_TIME_REMAINING_DISPLAY_TICKS) {
                level = _rankings_display_clock;
                break;
            }
            // A countdown outside those windows is treated like any other state: the clock shows
            // only if the game is flagged as ending.
            [[fallthrough]];
        default: level = (game_.flags & _game_is_ending_flag) ? _rankings_display_clock : _rankings_display_none;
        }
    }
    const input_definition *input = get_input_definition();
    // Comes last so that it overrides everything above, including the option that turns rankings
    // off. Caps lock counts only when the input definition gives it this action.
    if (display_in_game_stats || key_down(_key_f7)
        || (key_down(_key_caps_lock) && input && input->caps_lock_action == _caps_lock_player_stats)) {
        level = _rankings_display_teams;
    }
    return level;
}

void rasterize_rankings(view_data *view)
{
    if (!view) return;
    // Debug mode 1 replaces the rankings altogether. It needs a real screen, while the normal path
    // also runs without one.
    if (debug_hud_mode == 1) {
        if (view->screen) rasterize_data_limits(view);
        return;
    }
    const int16_t level = get_rankings_display_level();
    if (level == _rankings_display_none) return;

    char left[128], right[64];
    build_clock_line(left, sizeof(left), right, sizeof(right));
    // The clock line takes box index 0, so the teams start at 1 directly below it. It has no
    // background colour and therefore no filled box.
    rasterize_ranking_box(view, nullptr, nullptr, 0, left, right, 0, _rasterize_ranking_box_extant_flag, nullptr, 0);
    if (level == _rankings_display_teams) rasterize_team_boxes(view, 1);
}

void get_ranking_star_points(const rectangle2d *square, point2d points[10])
{
    // Scales the table by the square's size in whole pixels. In a square 22 wide the point at 59
    // lands 12 pixels from the left, 12.98 cut down.
    const int32_t width = square->right - square->left, height = square->bottom - square->top;
    for (int i = 0; i < 10; ++i) {
        points[i].x = int16_t(square->left + star_points[i].x * width / 100);
        points[i].y = int16_t(square->top + star_points[i].y * height / 100);
    }
}

void rasterize_ranking_box(view_data *view, const rgb_color *background, const char *header, int16_t header_width,
    const char *left_text, const char *right_text, int16_t box_index, uint16_t flags, const rgb_color *ally_colors,
    int16_t ally_count)
{
    // Without a destination (a test's view) the box is only recorded, laid out on the view's screen height.
    const int16_t screen_height = view->screen ? view->screen->height : view->screen_height;
    // A 480-pixel screen gives (480 - 5) / 27 = 17 rows. The minimum of 1 keeps the division and
    // remainder below from dividing by zero on a very low screen.
    const int16_t rows = std::max<int16_t>(1, int16_t((screen_height - RANKING_VERTICAL_SPACING) / RANKING_ROW_HEIGHT));
    const int16_t score_width = get_ranking_score_width(game_.scoring);
    const int16_t column_width = RANKING_BOUNDS_WIDTH + score_width + RANKING_HORIZONTAL_SPACING;
    // Boxes fill a column from the top before starting the next. With 17 rows, index 20 is column
    // 1, row 3, whose top is at 5 + 3 * 27 = 86.
    const int16_t column = box_index / rows, row = box_index % rows;
    const bool indented = flags & _rasterize_ranking_box_indent_flag;
    const bool extant = flags & _rasterize_ranking_box_extant_flag;

    rectangle2d bounds;
    bounds.top = int16_t(RANKING_VERTICAL_SPACING + row * RANKING_ROW_HEIGHT);
    bounds.bottom = int16_t(bounds.top + RANKING_BOUNDS_HEIGHT);
    // An indented box starts past the score column and the indent, and is narrower by the indent.
    // Both kinds end at 295 plus the score width from the column's start, so the percentages line
    // up.
    bounds.left = int16_t(column * column_width
        + (indented ? RANKING_HORIZONTAL_SPACING + RANKING_INDENT + score_width : RANKING_HORIZONTAL_SPACING));
    bounds.right = int16_t(
        bounds.left + (indented ? RANKING_BOUNDS_WIDTH - RANKING_INDENT : RANKING_BOUNDS_WIDTH + score_width));

    const fixed_fraction background_transparency = extant ? EXTANT_BACKGROUND_TRANSPARENCY
                                                          : EXTINCT_BACKGROUND_TRANSPARENCY;
    const fixed_fraction text_transparency = extant ? fixed_fraction(0) : EXTINCT_TEXT_TRANSPARENCY;
    // Must come before the check for a destination, or a view without a screen would leave no
    // record.
    record_box(bounds, background, header, header_width, left_text, right_text, box_index, flags, ally_colors,
        ally_count, background_transparency, text_transparency);

    bitmap_data *destination = view->screen;
    if (!destination) return;
    const byte *table = get_transparency_table(0);
    if (background) fill_rectangle_clipped(destination, background, &bounds, nullptr, background_transparency, table);

    rgb_color text_color;
    get_interface_color(RANKING_INTERFACE_COLOR, &text_color);
    const int16_t font = get_interface_font_index(RANKING_INTERFACE_FONT);
    const uint32_t text_flags = _draw_string_center_vertical_flag | _draw_string_shadow_flag;
    int16_t x = bounds.left;
    // The header is centred in its own column at the left of the box.
    if (header && header_width > 0) {
        const rectangle2d column_bounds = {bounds.top, x, bounds.bottom, int16_t(x + header_width)};
        draw_string(destination, nullptr, &column_bounds, &bounds, font, 0, &text_color, header,
            text_flags | _draw_string_center_horizontal_flag, text_transparency);
    }
    // The column is kept free even when the header is empty, so names start at the same place in
    // every team box. A negative width counts as 0.
    x = int16_t(x + std::max<int16_t>(header_width, 0));

    // One star per ally, each in a square as wide as the box is high. Every star pushes the name
    // further right. The caller must supply a colour for each star counted.
    for (int16_t star = 0; star < ally_count; ++star) {
        const rectangle2d square = {bounds.top, x, bounds.bottom, int16_t(x + RANKING_BOUNDS_HEIGHT)};
        point2d points[12];
        get_ranking_star_points(&square, points);
        if (view->rasterizer_code != _rasterizer_software) {
            // The hardware layer fills convex shapes: a fan round the centre, closed on its first point.
            point2d fan[12];
            fan[0] = {int16_t((square.left + square.right) / 2), int16_t((square.top + square.bottom) / 2)};
            // Twelve points in all: the centre, the ten of the star, and the first of the ten
            // again so that the last triangle is closed.
            for (int i = 0; i < 10; ++i) fan[i + 1] = points[i];
            fan[11] = points[0];
            fill_polygon(destination, &ally_colors[star], &bounds, text_transparency, table, fan, 12);
        } else {
            fill_polygon(destination, &ally_colors[star], &bounds, text_transparency, table, points, 10);
        }
        // The outline uses the ten plain points for either rasterizer, since the fan would also
        // draw the centre.
        frame_polygon(destination, &text_color, &bounds, text_transparency, table, points, 10);
        x = int16_t(x + RANKING_BOUNDS_HEIGHT);
    }

    const int16_t margin = RANKING_HORIZONTAL_SPACING;
    // Both texts share what is left after the header and the stars, with 5 pixels free on either
    // side. One is set against the right edge, the other against the left.
    const rectangle2d text_bounds = {bounds.top, int16_t(x + margin), bounds.bottom, int16_t(bounds.right - margin)};
    if (right_text && *right_text) {
        draw_string(destination, nullptr, &text_bounds, &bounds, font, 0, &text_color, right_text,
            text_flags | _draw_string_right_justified_flag, text_transparency);
    }
    if (left_text && *left_text) {
        draw_string(destination, nullptr, &text_bounds, &bounds, font, 0, &text_color, left_text, text_flags,
            text_transparency);
    }
}

void draw_data_limit(bitmap_data *destination, const datum_globals *data, const rectangle2d *bounds, int16_t font)
{
    if (!destination || !data) return;
    char text[64];
    rectangle2d maximum = *bounds;
    // Drawn in three parts, from the right: the maximum, the count with its slash, then the name,
    // so the numbers form columns over several lines.
    slprintf(text, sizeof(text), "%d", int(data->maximum_count));
    draw_string(destination, nullptr, &maximum, nullptr, font, 0, &white, text,
        _draw_string_right_justified_flag | _draw_string_shadow_flag, 0);
    rectangle2d count = *bounds;
    count.right = int16_t(count.right - DEBUG_HUD_MAXIMUM_OFFSET);
    slprintf(text, sizeof(text), "%d  /", int(data->total_count));
    draw_string(destination, nullptr, &count, nullptr, font, 0, &white, text,
        _draw_string_right_justified_flag | _draw_string_shadow_flag, 0);
    // The name need not be terminated if it fills its field, so the length is bounded by the field
    // and passed on to the format.
    const size_t length = strnlen(data->name, sizeof(data->name));
    // Adds an s unless the name already ends in one: "object" and "objects" both print as
    // "objects:".
    const bool plural = length > 0 && data->name[length - 1] == 's';
    slprintf(text, sizeof(text), "%.*s%s:", int(length), data->name, plural ? "" : "s");
    draw_string(destination, nullptr, bounds, nullptr, font, 0, &white, text, _draw_string_shadow_flag, 0);
}

void reset_recorded_ranking_boxes()
{
    // Dropping the count is enough, as each entry is cleared when it is next used.
    box_recorder.count = 0;
}

// Hands out the recorder's own array, not a copy. Boxes drawn after a reset overwrite what the
// pointer shows, so it should be read before then.
int16_t get_recorded_ranking_boxes(const ranking_box_record **boxes)
{
    *boxes = box_recorder.boxes;
    return box_recorder.count;
}

} // namespace vesk
