// room_list_control.h: the list of the lobby's rooms, one row a room, kept in step with the room table while idle.
// It has no kind of its own: a dialog that shows it registers room_list_control_def_proc under a tag it chooses.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

struct room_list_data {
    char room_name[32];
    int16_t room_id;
    int16_t player_count;
    int16_t game_count;
};
static_assert(sizeof(room_list_data) == 38);

// The room switch dialog's list item.
inline constexpr int16_t iROOM_LIST = 3;
inline constexpr fixed_fraction ROOM_LIST_HIGHLIGHT_TRANSPARENCY = 16384;

intptr_t room_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// The selected row's room id, NONE when nothing is selected.
int32_t get_selected_room_identifier(dialog_data *dialog, int16_t item_id);
// Selects the first row of the room; nothing when it has none.
void select_room_by_identifier(dialog_data *dialog, int16_t item_id, int16_t room_id);

} // namespace vesk
