// unit_trading.h: the dialog in which a team's captain trades starting units before a network game.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/tag_groups.h"
#include "units/monster_initializers.h"

namespace vesk {

struct action_data;
struct dialog_data;
struct rectangle2d;

inline constexpr tag UNIT_TRADING_DIALOG_TAG = make_tag("untr");
// A string list and a collection of that tag: the points-left format, and the background.
inline constexpr tag UNIT_TRADING_STRING_LIST_TAG = make_tag("inut");
inline constexpr tag UNIT_TRADING_COLLECTION_TAG = make_tag("inut");

// The items, in a namespace of their own since other dialogs name theirs alike.
namespace unit_trading_items {
enum : int16_t {
    _item_ok = 1,
    _item_cancel,
    _item_revert,
    _item_left_header_type,
    _item_left_header_cost,
    _item_left_header_maximum,
    _item_left_header_count,
    _item_right_header_type,
    _item_right_header_cost,
    _item_right_header_maximum,
    _item_right_header_count,
    FIRST_VARIABLE_ITEM,
    LAST_VARIABLE_ITEM = FIRST_VARIABLE_ITEM + 4 * NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES - 1,
    _item_points_remaining,
};
static_assert(LAST_VARIABLE_ITEM == 43 && _item_points_remaining == 44);
// The four items of row i.
inline constexpr int16_t type_item(int16_t row)
{
    return int16_t(FIRST_VARIABLE_ITEM + 4 * row);
}
inline constexpr int16_t cost_item(int16_t row)
{
    return int16_t(type_item(row) + 1);
}
inline constexpr int16_t limits_item(int16_t row)
{
    return int16_t(type_item(row) + 2);
}
inline constexpr int16_t count_item(int16_t row)
{
    return int16_t(type_item(row) + 3);
}
} // namespace unit_trading_items

enum : int16_t { _string_index_points_remaining };

// Opens in the pregame of a game that allows trading, for the local team's captain only.
void open_unit_trading_dialog();
// Centred, at the top of the screen or just below the status bar; every frame.
void position_unit_trading_dialog();
// Sends the counts shown as one unit-adjustment command and closes.
void close_unit_trading_dialog();
// Closes without sending (the map ends).
void dispose_unit_trading_dialog();
// The dialog's screen bounds while it is open; bounds may be null.
boolean unit_trading_dialog_visible(rectangle2d *bounds);
// Recomputes the count controls' upper limits and the points left; also every count control's value listener.
void update_unit_trading_dialog(dialog_data *dialog, int16_t item_id);
void unit_trading_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *action);

// Test seam: the team's placement list in place of the units' own (copied; the count is taken as it is, up to
// MAXIMUM_UNIT_PLACEMENTS_PER_TEAM); a null list gives the units' own back.
void set_unit_trading_placements_for_tests(const monster_placement *placements, int16_t count);
dialog_data *get_unit_trading_dialog_for_tests();

} // namespace vesk
