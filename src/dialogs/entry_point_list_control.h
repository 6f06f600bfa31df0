// entry_point_list_control.h: the entry point list item: the maps a player may start, filtered by map flags, by the
// solo campaign's progress and by plugin, levels beyond the progress shown but disabled.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/tag_file_caches.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

inline constexpr tag SECRET_MAP_MESH_TAG1 = make_tag("21md");
inline constexpr tag SECRET_MAP_MESH_TAG2 = make_tag("03hp");
inline constexpr int16_t KEY_TO_SHOW_ALL_UNFINISHED_MAPS = 57; // shift
inline constexpr int16_t KEY_TO_SHOW_ALL_MAPS = 68;
inline constexpr int32_t ENABLED_SOLO_LEVEL_PREFIX = 195;
inline constexpr int32_t DISABLED_SOLO_LEVEL_PREFIX = 165;
inline constexpr int32_t NO_PREFIX = -1;
inline constexpr int NUMBER_OF_ENTRY_POINT_COLORS = 6;

// A row holds its own copy of the entry point: the cache is rebuilt under a live list whenever the plugins reopen.
struct ep_list_data {
    full_entry_point ep;
    int32_t prefix_symbol; // NO_PREFIX, or the character drawn before the name
};

extern const rgb_color entry_point_colors[NUMBER_OF_ENTRY_POINT_COLORS];

intptr_t entry_point_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void append_entry_points_to_list(dialog_data *dialog, int16_t item_id, uint32_t filter_flags, tag default_scenario,
    boolean allow_all_maps);
void populate_map_list_plugin_restricted(dialog_data *dialog, int16_t item_id, uint32_t filter_flags,
    tag default_scenario, int16_t plugin_index, boolean net_mode);

// Row NONE is the selected row. Each answers the row's copy of its entry point.
boolean get_entry_point_list_item_data(dialog_data *dialog, int16_t item_id, int16_t row,
    full_entry_point *entry_point);
tag get_entry_point_list_item_value(dialog_data *dialog, int16_t item_id, int16_t row);
boolean get_entry_point_list_item_name(dialog_data *dialog, int16_t item_id, int16_t row, char *name);
int16_t get_entry_point_list_item_plugin_index(dialog_data *dialog, int16_t item_id, int16_t row);
uint32_t get_entry_point_list_item_mesh_flags(dialog_data *dialog, int16_t item_id, int16_t row);
// The row's prefix, NO_PREFIX for none or an absent row.
int32_t get_entry_point_list_item_prefix(dialog_data *dialog, int16_t item_id, int16_t row);

} // namespace vesk
