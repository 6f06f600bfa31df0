// unit_trading.cpp: unit trading before a network game.
//
// The dialog is presentation only: nothing of the game changes until its counts go out as one unit-adjustment
// command, which every machine's executor then checks (the captain, the option, one trade per team) and carries
// out. The dialog has rows for the first eight placement records; a record beyond them keeps its placed count, so
// that the command still holds one count per record in record order.

#include "interface/unit_trading.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monster_initializers.h"
#include "units/players.h"
#include "units/unit_definitions.h"

namespace vesk {

using namespace unit_trading_items;

namespace {

// Lets the captain of the local player's team trade units for points before the game starts.
// Opening takes over the team's placement records, totals the points their placed counts cost and
// sets up a row of controls per tradable record. A changed control runs
// update_unit_trading_dialog, which recomputes the points left and the highest count each row can
// afford. OK queues the counts as one command; Cancel only disposes. The dialog, its serial and
// the records are shared through unit_trading_globals, and open_dialog checks that the dialog
// still exists.
constexpr uint32_t UNIT_TRADING_DIALOG_FLAGS = 8;
constexpr uint32_t SHADOWED = _draw_string_shadow_flag;
constexpr uint32_t SHADOWED_RIGHT = _draw_string_shadow_flag | _draw_string_right_justified_flag;

// monster_placement is owned here and released with free. total_available_points is worked out at
// opening and stays fixed while the counts change; the points left are derived from it each time.
struct unit_trading_globals_data {
    int16_t total_available_points;
    int16_t monster_placement_count;
    ::vesk::monster_placement *monster_placement;
    dialog_data *dialog;
    int32_t collection_index;
    uint32_t serial;
};
unit_trading_globals_data unit_trading_globals = {0, 0, nullptr, nullptr, NONE, 0};

bool test_placements_set = false;
monster_placement test_placements[MAXIMUM_UNIT_PLACEMENTS_PER_TEAM];
int16_t test_placement_count = 0;

// Passes the saved serial along with the pointer, since the pointer alone cannot show that it
// still refers to the dialog opened here. Callers treat null as closed.
dialog_data *open_dialog()
{
    return unit_trading_globals.dialog && dialog_is_open(unit_trading_globals.dialog, unit_trading_globals.serial)
        ? unit_trading_globals.dialog
        : nullptr;
}

bool tradable(const monster_placement *placement)
{
    return placement->flags & _placement_can_be_traded_flag;
}

// Counts by record position, so a record that cannot be traded still takes a row, a hidden one.
// With 5 records this is 5, with 12 it is 8.
int16_t rows_shown()
{
    return unit_trading_globals.monster_placement_count < NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES
        ? unit_trading_globals.monster_placement_count
        : NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES;
}

// The count shown for a record: its control's for a row, its placed count for a record past the rows.
int16_t shown_count(dialog_data *dialog, int16_t record)
{
    if (record < NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES)
        return int16_t(get_double_arrow_control_value(dialog, count_item(record)));
    return unit_trading_globals.monster_placement[record].count;
}

// The caller owns the result and releases it with free, which is why the test records are copied
// to the heap too. The count may be set even when the result is null, so check the pointer first.
monster_placement *team_placements(int16_t team_index, int16_t *count)
{
    if (!test_placements_set) return get_monster_placement_data(team_index, count);
    *count = test_placement_count;
    auto *copy = static_cast<monster_placement *>(malloc(sizeof(monster_placement) * MAXIMUM_UNIT_PLACEMENTS_PER_TEAM));
    if (copy) memcpy(copy, test_placements, sizeof(test_placements));
    return copy;
}

void free_placements()
{
    free(unit_trading_globals.monster_placement);
    unit_trading_globals.monster_placement = nullptr;
    unit_trading_globals.monster_placement_count = 0;
}

// String 1 of the spelling list of the unit's monster kind; empty when any of them is missing.
const char *unit_type_name(int16_t unit_type)
{
    const unit_definition *unit = get_unit_definition(unit_type);
    const monster_definition *definition = unit ? get_monster_definition(unit->monster_type) : nullptr;
    if (!definition || definition->spelling_string_list_index == NONE) return "";
    const char *name = get_string_from_list(definition->spelling_string_list_index, 1);
    return name ? name : "";
}

void show_points_left(dialog_data *dialog, int16_t points_left)
{
    const int16_t list = string_list_tag_to_string_index(UNIT_TRADING_STRING_LIST_TAG);
    const char *format = list == NONE ? nullptr : get_string_from_list(list, _string_index_points_remaining);
    char text[256];
    // Tag text is a format only with exactly one integer conversion; any other text is shown as it stands.
    if (format && format_takes_exactly(format, "d")) {
        slprintf(text, sizeof(text), format, int(points_left));
    } else {
        // Text without a usable conversion gets the number appended: "Points" with 12 left shows
        // "Points 12".
        slprintf(text, sizeof(text), "%s %d", format ? format : "", int(points_left));
    }
    set_bitmap_dialog_static_item_text(dialog, _item_points_remaining, text);
}

// Covers the hidden rows of untradable records as well: shown_count reads their controls when the
// command is built, so they must hold the placed count.
void reset_controls(dialog_data *dialog)
{
    for (int16_t i = 0; i < rows_shown(); ++i) {
        const monster_placement &placement = unit_trading_globals.monster_placement[i];
        set_double_arrow_control_value(dialog, count_item(i), placement.minimum_count, placement.maximum_count,
            placement.count);
    }
}

void dispose_dialog_and_records()
{
    // The pointer has to be fetched before it is cleared, as open_dialog reads it. Clearing it and
    // the records before dispose_dialog means that anything called back during disposal finds
    // neither.
    dialog_data *dialog = open_dialog();
    unit_trading_globals.dialog = nullptr;
    free_placements();
    if (dialog) dispose_dialog(dialog);
}

} // namespace

void open_unit_trading_dialog()
{
    if (open_dialog()) return;
    if (!(game_.option_flags & _game_option_allow_unit_trading_flag) || game_.time_state != _game_time_pregame) return;
    const int16_t team_index = local_player_team_index();
    const team_data *team = team_index == NONE ? nullptr : try_and_get_team_data(team_index);
    if (!team || team->captain_player_index != local_player_index()) return;

    int16_t count = 0;
    monster_placement *placements = team_placements(team_index, &count);
    if (!placements) return;
    // The upper limit protects the counts array in close_unit_trading_dialog, which has
    // MAXIMUM_UNIT_PLACEMENTS_PER_TEAM entries and is filled for each record. Until the globals
    // take the placements over, an early return must free them.
    if (count <= 0 || count > MAXIMUM_UNIT_PLACEMENTS_PER_TEAM) {
        free(placements);
        return;
    }
    rectangle2d bounds;
    dialog_data *dialog = get_dialog_bounds_from_file(UNIT_TRADING_DIALOG_TAG, &bounds)
        ? new_dialog(UNIT_TRADING_DIALOG_TAG, unit_trading_dialog_handler_proc, nullptr, 0, UNIT_TRADING_DIALOG_FLAGS)
        : nullptr;
    if (!dialog) {
        free(placements);
        return;
    }
    // The pointer and serial are set before the layout work, because position_unit_trading_dialog
    // finds the dialog through open_dialog.
    unit_trading_globals.dialog = dialog;
    unit_trading_globals.serial = dialog->serial;
    unit_trading_globals.monster_placement = placements;
    unit_trading_globals.monster_placement_count = count;
    unit_trading_globals.total_available_points = 0;
    unit_trading_globals.collection_index = collection_definitions.count == NONE
        ? NONE
        : try_definition_tag_to_index(&collection_definitions, UNIT_TRADING_COLLECTION_TAG, false, false);

    position_unit_trading_dialog();
    if (unit_trading_globals.collection_index != NONE)
        set_dialog_background(dialog, int16_t(unit_trading_globals.collection_index), 0);
    set_dialog_static_item_text_appearance(dialog, _item_points_remaining, -1, NONE, nullptr, SHADOWED_RIGHT);
    for (int16_t item = _item_left_header_type; item <= _item_right_header_count; ++item) {
        const bool right = item == _item_left_header_cost || item == _item_left_header_maximum
            || item == _item_right_header_cost || item == _item_right_header_maximum;
        set_dialog_static_item_text_appearance(dialog, item, -1, 1, nullptr, right ? SHADOWED_RIGHT : SHADOWED);
    }

    // A record past the rows keeps its placed count, so its points count on both sides of the points left.
    int16_t tradable_count = 0;
    for (int16_t i = 0; i < count; ++i) {
        // Units that cannot be traded give no points. Tradable records of 4 units at 3 points and
        // 2 units at 5 give 4 * 3 + 2 * 5 = 22.
        if (!tradable(&placements[i])) continue;
        tradable_count++;
        unit_trading_globals.total_available_points = int16_t(
            unit_trading_globals.total_available_points + placements[i].count * placements[i].cost_per_unit);
    }
    vwarn(tradable_count <= NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES,
        "tradable_monster_placement_count <= NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES");

    for (int16_t i = 0; i < NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES; ++i) {
        // Row i stands for record i whether or not the records before it can be traded, so an
        // untradable one leaves a gap instead of moving later rows up.
        if (i < count && tradable(&placements[i])) {
            const monster_placement &placement = placements[i];
            set_double_arrow_control_value_listener(dialog, count_item(i), update_unit_trading_dialog);
            make_control_frontmost(dialog, count_item(i));
            set_dialog_static_item_text_appearance(dialog, type_item(i), -1, NONE, nullptr, SHADOWED);
            set_bitmap_dialog_static_item_text(dialog, type_item(i), unit_type_name(placement.unit_type));
            char text[32];
            slprintf(text, sizeof(text), "%d/%d", int(placement.minimum_count), int(placement.maximum_count));
            set_dialog_static_item_text_appearance(dialog, limits_item(i), -1, NONE, nullptr, SHADOWED_RIGHT);
            set_bitmap_dialog_static_item_text(dialog, limits_item(i), text);
            slprintf(text, sizeof(text), "%d", int(placement.cost_per_unit));
            set_dialog_static_item_text_appearance(dialog, cost_item(i), -1, NONE, nullptr,
                SHADOWED | _draw_string_center_horizontal_flag);
            set_bitmap_dialog_static_item_text(dialog, cost_item(i), text);
        } else {
            // Hides the whole row, relying on its item ids running on from type_item to
            // count_item.
            for (int16_t item = type_item(i); item <= count_item(i); ++item)
                bitmap_set_item_visible(dialog, item, false);
        }
    }
    // The controls need their placed counts before the update, which adds up what they show. While
    // those counts lie within their limits, the dialog starts with 0 points left.
    reset_controls(dialog);
    update_unit_trading_dialog(dialog, NONE);
}

// Runs when a control changes, on revert and once at opening. The item id is ignored because a
// change in one row shifts what the others can afford.
void update_unit_trading_dialog(dialog_data *dialog, int16_t)
{
    if (!unit_trading_globals.monster_placement) return;
    const monster_placement *placements = unit_trading_globals.monster_placement;
    int32_t used = 0;
    for (int16_t i = 0; i < unit_trading_globals.monster_placement_count; ++i)
        if (tradable(&placements[i])) used += int32_t(shown_count(dialog, i)) * placements[i].cost_per_unit;
    const int32_t left = unit_trading_globals.total_available_points - used;
    for (int16_t i = 0; i < rows_shown(); ++i) {
        const monster_placement &placement = placements[i];
        const int32_t current = shown_count(dialog, i);
        int32_t upper = placement.maximum_count;
        if (placement.cost_per_unit != 0) {
            // What the row could reach if it took all the points left: with 12 left, a cost of 5
            // and 3 units shown, 12 / 5 + 3 = 5, so a maximum of 8 drops to 5 for now. Units that
            // cost nothing skip this, which also avoids dividing by zero.
            const int32_t affordable = left / placement.cost_per_unit + current;
            if (affordable < upper) upper = affordable;
        }
        // The bound never falls below the minimum the control keeps.
        if (upper < placement.minimum_count) upper = placement.minimum_count;
        set_double_arrow_control_value(dialog, count_item(i), -1, upper, -1);
    }
    show_points_left(dialog, int16_t(left));
}

// OK and Cancel dispose of the dialog, so the pointer must not be used after those two cases.
// Revert puts the placed counts back and must then update, as the limits and points left still
// reflect the old counts.
void unit_trading_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *)
{
    switch (item_id) {
    case _item_ok: close_unit_trading_dialog(); break;
    case _item_cancel: dispose_unit_trading_dialog(); break;
    case _item_revert:
        reset_controls(dialog);
        update_unit_trading_dialog(dialog, NONE);
        break;
    default: break;
    }
}

void close_unit_trading_dialog()
{
    dialog_data *dialog = open_dialog();
    if (!dialog || !unit_trading_globals.monster_placement) {
        dispose_dialog_and_records();
        return;
    }
    int16_t counts[MAXIMUM_UNIT_PLACEMENTS_PER_TEAM];
    // One count per record in record order, with untradable ones and those past the rows included.
    // The controls and records are read here because the disposal below destroys both.
    for (int16_t i = 0; i < unit_trading_globals.monster_placement_count; ++i) counts[i] = shown_count(dialog, i);
    const command_unit_adjustment_data command = {0};
    queue_unit_adjustment_command(&command, unit_trading_globals.monster_placement_count, counts);
    dispose_dialog_and_records();
}

void dispose_unit_trading_dialog()
{
    dispose_dialog_and_records();
}

// Centres the dialog across the screen at its own size, right under the status bar, or at the
// screen's top when the bar is hidden. On a screen from 0 to 1024, a dialog 400 wide gets left =
// (1024 - 400) / 2 = 312 and right = 712.
void position_unit_trading_dialog()
{
    dialog_data *dialog = open_dialog();
    if (!dialog) return;
    rectangle2d screen, bounds, bar;
    get_screen_bounds(&screen);
    get_dialog_bounds(dialog, &bounds);
    const int16_t width = int16_t(bounds.right - bounds.left), height = int16_t(bounds.bottom - bounds.top);
    const int16_t top = status_bar_visible(&bar) ? bar.bottom : screen.top;
    rectangle2d placed;
    placed.left = int16_t(screen.left + (screen.right - screen.left - width) / 2);
    placed.right = int16_t(placed.left + width);
    placed.top = top;
    placed.bottom = int16_t(top + height);
    if (placed.left != bounds.left || placed.top != bounds.top) move_dialog(dialog, &placed);
}

// bounds may be null, and is left untouched when the answer is false.
boolean unit_trading_dialog_visible(rectangle2d *bounds)
{
    dialog_data *dialog = open_dialog();
    if (!dialog) return false;
    if (bounds) get_dialog_bounds(dialog, bounds);
    return true;
}

// Null placements go back to the game's own records. The count is clamped to between 0 and
// MAXIMUM_UNIT_PLACEMENTS_PER_TEAM before the copy, so it cannot run past the array; entries after
// it stay zero.
void set_unit_trading_placements_for_tests(const monster_placement *placements, int16_t count)
{
    test_placements_set = placements != nullptr;
    memset(test_placements, 0, sizeof(test_placements));
    if (count > MAXIMUM_UNIT_PLACEMENTS_PER_TEAM) count = MAXIMUM_UNIT_PLACEMENTS_PER_TEAM;
    if (count < 0) count = 0;
    if (placements) memcpy(test_placements, placements, sizeof(monster_placement) * size_t(count));
    test_placement_count = count;
}

dialog_data *get_unit_trading_dialog_for_tests()
{
    return open_dialog();
}

} // namespace vesk
