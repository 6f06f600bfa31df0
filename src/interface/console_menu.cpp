// console_menu.cpp: what the console draws over its lines: the console menu, the mission text and the one-line
// popup after a setting changes.

#include "interface/console_menu.h"
#include "interface/status_bar.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "interface/selection.h"
#include "render/render.h"
#include "units/alliances.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "world/mesh.h"

namespace vesk {

namespace {

// Draws three independent overlays on top of the console: a numbered menu of teammates, teams or
// inventory, a box with the current mission objective, and a one-line popup. Each keeps its state
// in its own file-level globals, which setters change and a rasterize call reads once per drawing.
// The rasterize calls also do the timekeeping: they work out the fade from the time left and clear
// an overlay whose time is up. The menu runs on machine milliseconds, the other two on the game's
// local ticks. Each new-map call asserts that the matching dispose came first.
constexpr int16_t MAXIMUM_POPUP_TEXT_LENGTH = 128;
constexpr int16_t SPACE_BETWEEN_LEFT_AND_RIGHT = 50;
constexpr int16_t POPUP_HEIGHT = 22;
constexpr int16_t SPACE_AFTER_LEFT_TEXT = 20;
// Transparency runs from 0 for opaque up to 65535 for invisible, so 32768 lets half of the
// background through.
constexpr fixed_fraction POPUP_BOX_TRANSPARENCY = 32768;

// The new-map call resets all of it, and set_console_popup then overwrites text and timing
// together, so a new popup replaces the old one instead of queueing behind it.
struct popup_globals_data {
    boolean initialized;
    int32_t ticks; // local tick it was set at; NONE for no popup
    // Local ticks at full strength; the fade of POPUP_FADEOUT_TIME comes on top of this.
    int16_t visible_time;
    rectangle2d bounds;
    char left[MAXIMUM_POPUP_TEXT_LENGTH + 1], right[MAXIMUM_POPUP_TEXT_LENGTH + 1];
    // Measured once when the texts are set, so drawing needs only to centre a box of this width.
    int32_t popup_width;
    // The last drawing, for the tests.
    boolean drawn;
    fixed_fraction box_transparency;
};

popup_globals_data popup_globals;

// ---- the console menu

constexpr int16_t CONSOLE_MENU_ROW_PITCH = 26;
constexpr int16_t INVENTORY_MENU_WIDTH = 435;
constexpr int16_t INVENTORY_MENU_RIGHT_OFFSET = 439;
constexpr fixed_fraction MENU_FILL_TRANSPARENCY = 32768;
// Caps only the record kept for the tests; rows beyond it are still drawn.
constexpr int16_t MAXIMUM_MENU_ROWS = 40;

// A menu with finite_duration false stays up whatever last_visible_tick says; the tick counts only
// once finite_duration is true.
struct menu_globals_data {
    boolean initialized;
    boolean finite_duration;
    int32_t last_visible_tick; // machine milliseconds
    int16_t menu_mode;         // NONE for none
};

menu_globals_data menu_globals;
// NONE selects the real clock, so NONE itself can't serve as a test time.
int32_t menu_clock_for_tests = NONE;
console_menu_row_for_tests menu_rows[MAXIMUM_MENU_ROWS];
int16_t menu_row_count = 0;

int32_t menu_now()
{
    return menu_clock_for_tests != NONE ? menu_clock_for_tests : int32_t(machine_tick_count());
}

// What one row of a drawing needs: where, the fill, and the texts' fade.
struct menu_pen {
    bitmap_data *destination;
    int16_t font;
    fixed_fraction text_fade, fill_transparency;
};

// Draws one row and records it. A null fill leaves the background bare, and a font of NONE skips
// the texts, yet the row is recorded in both cases. Both texts share the same bounds, the right
// one justified to the far edge, so nothing here keeps a long left text from running into it.
void menu_row(const menu_pen &pen, const rectangle2d &bounds, const rgb_color *fill, fixed_fraction fill_transparency,
    const char *text, const char *right_text)
{
    if (fill) fill_rectangle_clipped(pen.destination, fill, &bounds, nullptr, fill_transparency, nullptr);
    if (pen.font != NONE) {
        if (right_text) {
            draw_string(pen.destination, nullptr, &bounds, nullptr, pen.font, NONE, &white, right_text,
                _draw_string_right_justified_flag | _draw_string_center_vertical_flag, pen.text_fade);
        }
        draw_string(pen.destination, nullptr, &bounds, nullptr, pen.font, NONE, &white, text,
            _draw_string_center_vertical_flag, pen.text_fade);
    }
    if (menu_row_count >= MAXIMUM_MENU_ROWS) return;
    console_menu_row_for_tests &row = menu_rows[menu_row_count++];
    row = {};
    row.bounds = bounds;
    row.filled = fill != nullptr;
    if (fill) row.fill_color = *fill;
    row.fill_transparency = fill_transparency;
    row.text_fade = pen.text_fade;
    strlcpy(row.text, text, sizeof(row.text));
    if (right_text) strlcpy(row.right_text, right_text, sizeof(row.right_text));
}

// Row r of n, its right edge inset from the free area's; the last row of a full menu stands 78 pixels up.
rectangle2d menu_row_bounds(const rectangle2d &hole, int16_t width, int16_t right_offset, int32_t rows_above)
{
    // Counts upward from the bottom of the free area in steps of 26 pixels, so a larger rows_above
    // stands higher: 5 rows put the top 130 pixels above the bottom edge.
    int16_t top = int16_t(hole.bottom - rows_above * CONSOLE_MENU_ROW_PITCH);
    // The gap at the right edge is right_offset minus width; the inventory's 439 and 435 leave 4
    // pixels.
    int16_t left = int16_t(hole.right - right_offset);
    return {top, left, int16_t(top + CONSOLE_MENU_HEIGHT), int16_t(left + width)};
}

// Lists the other teams still in play. Row numbers come from r, which advances only for drawn
// rows, so they run 1, 2, 3 without gaps and are not team indices.
void draw_team_alliances_menu(const menu_pen &pen, const rectangle2d &hole)
{
    const int32_t team_count = player_globals.actual_number_of_teams;
    const int16_t local_team = local_player_team_index();
    int16_t r = 0;
    for (int16_t team_index = 0; team_index < MAXIMUM_TEAMS_PER_MAP; ++team_index) {
        const team_data *team = try_and_get_team_data(team_index);
        // The null test must come first, since the later conditions read through team.
        if (!team || team_index == local_team || team->number_of_players == 0
            || (team->flags & _team_has_been_eliminated_flag)) {
            continue;
        }
        const player_data *captain = try_and_get_player_data(team->captain_player_index);
        if (!captain) continue;
        char text[160];
        // The check mark goes to teams allied with the local one; the test for NONE keeps
        // teams_are_allied from being asked about a missing local team. A team of one shows its
        // captain's own name instead of a team name.
        slprintf(text, sizeof(text), "%d. %s%s", r + 1,
            local_team != NONE && teams_are_allied(local_team, team_index) ? get_check_mark_string() : " ",
            team->number_of_players == 1 ? captain->appearance.name : captain->appearance.team_name);
        // Placed by the count of all teams, not of drawn rows, so the first row keeps its place
        // when teams drop out. With 4 teams the rows start 130, 104 and 78 pixels up; if one of
        // the others is eliminated, the 78 row stays empty.
        rectangle2d bounds = menu_row_bounds(hole, CONSOLE_MENU_WIDTH, CONSOLE_MENU_WIDTH + CONSOLE_MENU_INSET,
            team_count + 1 - r);
        menu_row(pen, bounds, &captain->appearance.primary_color, pen.fill_transparency, text, nullptr);
        r++;
    }
}

// A player's share of the team's value: what it still has against all the team ever had.
int32_t player_share_of_team(int16_t player_index, int16_t team_index)
{
    const player_ranking_data *players = get_player_rankings();
    const team_ranking_data *teams = get_team_rankings();
    // Both stay 0 when the rankings are null or don't list the player or team, which gives a share
    // of 0.
    int32_t extant = 0, team_total = 0;
    // One row a player and a team, in rank order: the first that names it is its own.
    for (int16_t i = 0; players && i < MAXIMUM_PLAYERS_PER_MAP; ++i) {
        if (players[i].player_index != player_index) continue;
        extant = players[i].extant_cost;
        break;
    }
    for (int16_t i = 0; teams && i < get_number_of_teams(); ++i) {
        if (teams[i].team_index != team_index) continue;
        team_total = teams[i].extant_cost + teams[i].casualty_cost;
        break;
    }
    // Widened to 64 bits before the multiplication, since a cost above about 21 million times 100
    // would overflow 32. The zero test avoids dividing by an empty total. A player with 30 left in
    // a team with 60 extant and 40 lost gets 30 * 100 / 100 = 30 percent; fractions are cut off.
    return team_total == 0 ? 0 : int32_t(int64_t(extant) * 100 / team_total);
}

// Lists the local player's teammates with their share of the team's value at the right. Without a
// local team it draws nothing; dropped players are passed over and don't use up a row number.
void draw_local_teammates_menu(const menu_pen &pen, const rectangle2d &hole)
{
    const int16_t local_team = local_player_team_index();
    const int16_t local_player = local_player_index();
    const int32_t teammates = local_team == NONE ? 0 : number_of_players_on_team(local_team) - 1;
    if (local_team == NONE) return;
    int16_t r = 0;
    for (int16_t player_index = 0; player_index < MAXIMUM_PLAYERS_PER_MAP; ++player_index) {
        const player_data *player = try_and_get_player_data(player_index);
        if (!player || player->team_index != local_team || player_index == local_player
            || (player->flags & _player_has_been_dropped_flag)) {
            continue;
        }
        char text[160], share[16];
        slprintf(text, sizeof(text), "%d. %s", r + 1, player->appearance.name);
        slprintf(share, sizeof(share), "%d%%", player_share_of_team(player_index, local_team));
        // The first row stands teammates + 1 rows up: with three teammates, 4 * 26 = 104 pixels
        // above the bottom edge.
        rectangle2d bounds = menu_row_bounds(hole, CONSOLE_MENU_WIDTH, CONSOLE_MENU_WIDTH + CONSOLE_MENU_INSET,
            teammates + 1 - r);
        menu_row(pen, bounds, &player->appearance.secondary_color, pen.fill_transparency, text, share);
        r++;
    }
}

// False when the selection carries nothing in common: the menu then hides.
bool draw_inventory_menu(const menu_pen &pen, const rectangle2d &hole, boolean rebuild)
{
    int16_t count = 0, selected = NONE;
    // Returning before the first row leaves the screen and the row record untouched, so the caller
    // can simply hide the menu.
    if (!get_unique_selection_inventory(rebuild, &count, &selected)) return false;
    const int16_t width = INVENTORY_MENU_WIDTH, right_offset = INVENTORY_MENU_RIGHT_OFFSET;
    // The title, then the no-item entry and one row per item; the selected row (the title for none chosen) is
    // filled.
    constexpr int16_t NO_SELECTION = -2;
    // With 3 items the title stands 7 rows up, the no-item entry 6, and the items 5, 4 and 3, so
    // the last begins 78 pixels above the bottom edge.
    rectangle2d title = menu_row_bounds(hole, width, right_offset, count + 4);
    menu_row(pen, title, selected == NO_SELECTION ? &black : nullptr, pen.fill_transparency, "Inventory:", nullptr);
    // Starts at NONE, which is -1, so the no-item entry is handled like an item; index + 2 then
    // gives it the first row below the title.
    for (int16_t index = NONE; index < count; ++index) {
        char text[160];
        format_inventory_string(text, int32_t(sizeof(text)), index, true, index == selected, true);
        rectangle2d bounds = menu_row_bounds(hole, width, right_offset, count + 4 - (index + 2));
        menu_row(pen, bounds, index == selected ? &black : nullptr, pen.fill_transparency, text, nullptr);
    }
    return true;
}

} // namespace

void initialize_console_menu()
{
    menu_globals.initialized = false;
}

// Needs the flag cleared by initialize_console_menu or the last dispose, or the assertion fails.
void initialize_console_menu_for_new_map()
{
    vassert(!menu_globals.initialized, "menu_globals && !menu_globals->initialized");
    menu_globals.initialized = true;
    menu_globals.menu_mode = NONE;
    menu_globals.finite_duration = false;
    menu_globals.last_visible_tick = 0;
    menu_row_count = 0;
}

void dispose_console_menu_from_old_map()
{
    menu_globals.initialized = false;
}

// Ignored between maps. A request for NONE makes a lasting menu fade, but removes at once a menu
// that already has an end, so a second NONE during the fade cuts it short.
void set_console_menu_mode(int16_t new_mode)
{
    if (!menu_globals.initialized) return;
    const int32_t now = menu_now();
    if (new_mode == NONE) {
        if (menu_globals.finite_duration) {
            menu_globals.menu_mode = NONE;
        } else {
            // A lasting menu keeps showing while it fades.
            menu_globals.finite_duration = true;
        }
        menu_globals.last_visible_tick = now + CONSOLE_MENU_FADE_DURATION;
        return;
    }
    menu_globals.menu_mode = new_mode;
    menu_globals.finite_duration = new_mode == _console_menu_inventory_temporary;
    // The temporary inventory gets its own duration plus the fade, so it is solid for the whole of
    // that duration and fades afterwards. For a lasting menu the tick has no effect.
    menu_globals.last_visible_tick = now + CONSOLE_MENU_FADE_DURATION
        + (new_mode == _console_menu_inventory_temporary ? CONSOLE_MENU_INVENTORY_TEMPORARY_DURATION : 0);
}

void rasterize_console_menu(view_data *view)
{
    vassert(menu_globals.initialized, "menu_globals && menu_globals->initialized");
    // Cleared before the early returns, so a call that draws nothing leaves no rows of the last
    // drawing behind.
    menu_row_count = 0;
    if (!menu_globals.initialized || !view || !view->screen) return;
    const int32_t remaining = menu_globals.last_visible_tick - menu_now();
    // Only a menu with an end can expire; a lasting one usually has a tick long past.
    if (remaining <= 0 && menu_globals.finite_duration) {
        menu_globals.menu_mode = NONE;
        menu_globals.finite_duration = false;
        return;
    }
    if (menu_globals.menu_mode == NONE) return;

    menu_pen pen = {view->screen, get_interface_font_index(1), 0, MENU_FILL_TRANSPARENCY};
    if (menu_globals.finite_duration && remaining < CONSOLE_MENU_FADE_DURATION) {
        // shown falls towards 0 as time runs out. Halfway through the fade it is 32768, so the
        // text fade is 32767 and the fill (131071 - 32768) / 2 = 49151. The fill starts from its
        // normal half transparency, so there is no jump when the fade begins, and both end near
        // 65535.
        const int32_t shown = remaining * 65536 / CONSOLE_MENU_FADE_DURATION;
        pen.text_fade = fixed_fraction(65535 - shown);
        pen.fill_transparency = fixed_fraction((131071 - shown) / 2);
    }
    switch (menu_globals.menu_mode) {
    case _console_menu_local_teammates: draw_local_teammates_menu(pen, view->hole); break;
    case _console_menu_team_alliances: draw_team_alliances_menu(pen, view->hole); break;
    case _console_menu_inventory:
    case _console_menu_inventory_temporary:
        if (!draw_inventory_menu(pen, view->hole, menu_globals.menu_mode == _console_menu_inventory_temporary)) {
            // With nothing in common the temporary menu goes at once. The lasting one is first
            // given an end, and a second failed drawing clears it.
            set_console_menu_mode(NONE);
        }
        break;
    default: halt(); break;
    }
}

// Hands out the file's own array, not a copy; the next drawing overwrites the rows.
int16_t get_console_menu_rows_for_tests(const console_menu_row_for_tests **rows)
{
    if (rows) *rows = menu_rows;
    return menu_row_count;
}

int16_t get_console_menu_mode_for_tests()
{
    return menu_globals.menu_mode;
}

void set_console_menu_clock_for_tests(int32_t milliseconds)
{
    menu_clock_for_tests = milliseconds;
}

// ---- the mission text

namespace {

constexpr int16_t MISSION_TEXT_FRAME = 2;
constexpr int16_t MISSION_TEXT_INSET = 5;
constexpr int16_t MISSION_TEXT_LINE_WIDTH = 350;
// The 350-pixel line width plus an inset of 5 on each side; the wrapped text relies on these three
// staying in step.
constexpr int16_t MISSION_TEXT_BOX_WIDTH = 360;
constexpr int16_t MISSION_TEXT_COLOR = 56;
constexpr fixed_fraction MISSION_TEXT_FILL_TRANSPARENCY = 21845;
constexpr fixed_fraction MISSION_TEXT_FRAME_TRANSPARENCY = 32768;

// Holds the objective on show together with the box size worked out for it, so the size changes
// only when an objective is set.
struct mission_globals_data {
    boolean initialized;
    boolean visible;
    int32_t expiration_time; // local ticks
    int16_t visible_time;
    int16_t objective_index;
    // Borrowed from the string list, not copied; null when the map has no description list.
    const char *text;
    int16_t width, height;
    boolean dirty;
};

mission_globals_data mission_globals;

// A local game, a cooperative network game or the replay of a solo game.
bool game_has_objectives()
{
    switch (game_.type) {
    case _game_type_local: return true;
    case _game_type_networked: return (game_.option_flags & _game_option_cooperative_flag) != 0;
    case _game_type_replay: return game_is_solo_replay();
    default: return false;
    }
}

int16_t map_description_list()
{
    // Without a mesh header there is no list, and callers treat NONE as a map without objectives.
    const mesh_header *header = get_mesh_header();
    return header ? header->map_description_string_index : int16_t(NONE);
}

} // namespace

void initialize_console_mission_text()
{
    mission_globals.initialized = false;
}

void initialize_console_mission_text_for_new_map()
{
    vassert(!mission_globals.initialized, "mission_globals && !mission_globals->initialized");
    mission_globals = {};
    // The flag and visible_time must be set before the first objective is chosen: that call
    // asserts the flag and adds visible_time to the expiry.
    mission_globals.initialized = true;
    mission_globals.visible_time = TICKS_VISIBLE_TIME;
    set_console_mission_index(0);
}

void dispose_console_mission_text_from_old_map()
{
    mission_globals.initialized = false;
}

// Selects an objective, shows it for the full time and sizes its box. The index isn't checked
// against the list here; advance_mission does that for its own steps. In games without objectives
// only the dirty mark is set.
void set_console_mission_index(int16_t index)
{
    vassert(mission_globals.initialized, "mission_globals && mission_globals->initialized");
    if (!mission_globals.initialized) return;
    if (game_has_objectives()) {
        const int16_t list = map_description_list();
        // String 0 of the list is never used as an objective, so objective 0 is string 1.
        const char *text = list == NONE ? nullptr : get_string_from_list(list, int16_t(index + 1));
        mission_globals.objective_index = index;
        mission_globals.text = text;
        mission_globals.visible = true;
        mission_globals.expiration_time = game_.local_time + mission_globals.visible_time;
        mission_globals.width = MISSION_TEXT_BOX_WIDTH;
        const int16_t font = get_interface_font_index(1);
        int32_t lines = 0;
        if (font != NONE && text) {
            int32_t width = string_width(font, NONE, text);
            // Rounds up to whole lines: a text 800 pixels wide needs (800 + 349) / 350 = 3. A
            // missing text gives 0 lines and a box of just the two insets, 10 pixels high.
            lines = (width + MISSION_TEXT_LINE_WIDTH - 1) / MISSION_TEXT_LINE_WIDTH;
        }
        mission_globals.height = int16_t(
            lines * (font != NONE ? get_font_line_height(font) : 0) + 2 * MISSION_TEXT_INSET);
    }
    mission_globals.dirty = true;
}

void advance_mission(boolean forward)
{
    if (!mission_globals.initialized) return;
    const int16_t list = map_description_list();
    const int16_t strings = list == NONE ? int16_t(0) : count_strings_in_list(list);
    const int16_t index = mission_globals.objective_index;
    // Objectives run from 0 to strings - 2, because string 0 isn't one. With 4 strings the last is
    // 2, and a step forward from there does nothing, as does a step back from 0.
    if (forward && index < strings - 2) {
        set_console_mission_index(int16_t(index + 1));
    } else if (!forward && index > 0) {
        set_console_mission_index(int16_t(index - 1));
    }
}

// Showing restarts the full time only if the text is fading or gone; one still solid isn't
// extended. Hiding moves the expiry to one fade from now, so the text fades out instead of
// vanishing, and a repeated call doesn't restart that fade.
void set_console_mission_text_visibility(boolean visible)
{
    if (!mission_globals.initialized) return;
    const int32_t left = mission_globals.expiration_time - game_.local_time;
    if (left <= FADEOUT_TIME && visible) {
        mission_globals.visible = true;
        mission_globals.expiration_time = game_.local_time + mission_globals.visible_time;
    } else if (left > FADEOUT_TIME && !visible) {
        mission_globals.expiration_time = game_.local_time + FADEOUT_TIME;
    }
}

// Narrower than what is drawn: cooperative network games and solo replays also show objectives but
// get false here.
boolean console_mission_text_is_visible()
{
    // Its time up, the objective is hidden even though nothing drew its last frame.
    return mission_globals.initialized && mission_globals.visible && game_.type == _game_type_local
        && mission_globals.expiration_time > game_.local_time;
}

// In a game with objectives the result is never null, a missing text becoming an empty string;
// other games get the rules string instead.
const char *get_console_mission_text()
{
    if (!game_has_objectives()) return get_game_rules_string();
    return mission_globals.text ? mission_globals.text : "";
}

int16_t get_console_mission_index()
{
    return mission_globals.objective_index;
}

// Set whenever an objective is set; apart from that, it changes only through
// set_console_mission_text_dirty, so whoever reads it must clear it.
boolean console_mission_text_is_dirty()
{
    return mission_globals.dirty;
}

void set_console_mission_text_dirty(boolean dirty)
{
    mission_globals.dirty = dirty;
}

void rasterize_console_mission_text(bitmap_data *destination)
{
    if (!mission_globals.initialized || !destination || !mission_globals.visible) return;
    const int32_t left = mission_globals.expiration_time - game_.local_time;
    if (left <= 0) {
        mission_globals.visible = false;
        return;
    }
    fixed_fraction text_fade = 0, fill = MISSION_TEXT_FILL_TRANSPARENCY, frame = MISSION_TEXT_FRAME_TRANSPARENCY;
    // Halfway through, text_fade is 65535 - 32768 = 32767. Half of that is added to the box,
    // taking the fill from 21845 to 38228 and the frame from 32768 to 49151.
    if (left <= FADEOUT_TIME) {
        text_fade = fixed_fraction(65535 - left * 65536 / FADEOUT_TIME);
        fill = fixed_fraction(MISSION_TEXT_FILL_TRANSPARENCY + text_fade / 2);
        frame = fixed_fraction(MISSION_TEXT_FRAME_TRANSPARENCY + text_fade / 2);
    }
    const int16_t width = mission_globals.width, height = mission_globals.height;
    const int16_t box_left = int16_t((destination->width - width) / 2);
    // A third of the spare height goes above the box: a box 40 high on a 480-pixel bitmap starts
    // at 440 / 3 = 146.
    const int16_t box_top = int16_t((destination->height - height) / 3);
    rectangle2d box = {box_top, box_left, int16_t(box_top + height), int16_t(box_left + width)};
    rectangle2d inner = {int16_t(box.top + MISSION_TEXT_FRAME), int16_t(box.left + MISSION_TEXT_FRAME),
        int16_t(box.bottom - MISSION_TEXT_FRAME), int16_t(box.right - MISSION_TEXT_FRAME)};
    fill_rectangle_clipped(destination, &black, &inner, nullptr, fill, nullptr);
    // The top and bottom strips take the corners and the side strips fit between them, so no two
    // translucent pieces overlap and darken a spot twice.
    const rectangle2d edges[4] = {{box.top, box.left, inner.top, box.right},
        {inner.bottom, box.left, box.bottom, box.right}, {inner.top, box.left, inner.bottom, inner.left},
        {inner.top, inner.right, inner.bottom, box.right}};
    for (const rectangle2d &edge : edges) fill_rectangle_clipped(destination, &black, &edge, nullptr, frame, nullptr);
    const int16_t font = get_interface_font_index(1);
    // The box is already drawn here, so a missing font or text leaves it empty.
    if (font == NONE || !mission_globals.text) return;
    rgb_color color;
    get_interface_color(MISSION_TEXT_COLOR, &color);
    rectangle2d text_bounds = {int16_t(box.top + MISSION_TEXT_INSET), int16_t(box.left + MISSION_TEXT_INSET),
        int16_t(box.bottom - MISSION_TEXT_INSET), int16_t(box.right - MISSION_TEXT_INSET)};
    draw_string(destination, nullptr, &text_bounds, nullptr, font, NONE, &color, mission_globals.text,
        _draw_string_center_horizontal_flag | _draw_string_wrap_flag, text_fade);
}

// ---- the popup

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
    // This leaves ticks at 0, not NONE; the cleared initialized flag is what keeps a popup from
    // being drawn between maps.
    popup_globals = {};
}

// Null texts count as empty, and long ones are cut to 128 bytes. A second call replaces the texts
// and restarts the time.
void set_console_popup(const char *left_text, const char *right_text, int16_t visible_time)
{
    if (!popup_globals.initialized) return;
    const int16_t font = get_interface_font_index(1);
    popup_globals.visible_time = visible_time;
    popup_globals.ticks = game_.local_time;
    popup_globals.popup_width = 0;
    strlcpy(popup_globals.left, left_text ? left_text : "", sizeof(popup_globals.left));
    strlcpy(popup_globals.right, right_text ? right_text : "", sizeof(popup_globals.right));
    // The test for a first character also keeps the strlen below from being a zero divisor. A
    // 5-character left text 50 pixels wide takes 50 + 10 = 60; a right text of 30 and the gap of
    // 50 bring the box to 140.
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
        // With dialogs open the popup is centred between the status bar and the topmost dialog. A
        // bar of 20 and a dialog at 200 give 20 + (200 - 20 - 22) / 2 = 99, which leaves 79 pixels
        // on either side.
        top = int16_t(get_status_bar_height() + (dialogs.top - get_status_bar_height() - POPUP_HEIGHT) / 2);
    }
    // The place was worked out for the whole resolution; taking off the bitmap's origin makes it
    // relative to the bitmap drawn into.
    left = int16_t(left - view->screen->x0);
    top = int16_t(top - view->screen->y0);
    rectangle2d bounds = {top, left, int16_t(top + POPUP_HEIGHT), int16_t(left + width)};
    popup_globals.bounds = bounds;

    // Zero or less while the popup is solid; above zero it counts the ticks of the fade.
    int32_t elapsed = game_.local_time - popup_globals.ticks - popup_globals.visible_time;
    fixed_fraction text_fade = 0, box = POPUP_BOX_TRANSPARENCY;
    if (elapsed >= POPUP_FADEOUT_TIME) {
        popup_globals.ticks = NONE;
        return;
    }
    if (elapsed > 0) {
        // Halfway through the fade the text is at 32768 and the box at 32768 + 16384 = 49152; the
        // box starts half transparent, so it needs only half the change.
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
        // The right text gets what remains after the left text and 20 pixels. In a 140-pixel box
        // with a left text of 50, that is 70 pixels for a right text of 30.
        right.left = int16_t(bounds.left + string_width(font, NONE, popup_globals.left) + SPACE_AFTER_LEFT_TEXT);
        draw_string(view->screen, nullptr, &right, nullptr, font, NONE, &color, popup_globals.right,
            _draw_string_right_justified_flag | _draw_string_center_vertical_flag, text_fade);
    } else {
        draw_string(view->screen, nullptr, &bounds, nullptr, font, NONE, &color, popup_globals.left,
            _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag, text_fade);
    }
}

// The bounds and transparency describe the latest drawing only when the result is true; otherwise
// they may be left from an earlier one.
boolean get_console_popup_drawing_for_tests(rectangle2d *bounds, fixed_fraction *box_transparency)
{
    if (bounds) *bounds = popup_globals.bounds;
    if (box_transparency) *box_transparency = popup_globals.box_transparency;
    return popup_globals.drawn;
}

// The pointers lead into the popup's own buffers, so the next set_console_popup or a map change
// alters what they show.
void get_console_popup_texts_for_tests(const char **left, const char **right)
{
    if (left) *left = popup_globals.left;
    if (right) *right = popup_globals.right;
}

} // namespace vesk
