// plugin_list_control.h: the plugin list item: installed plugins in four flavours (active, inactive, those with
// single-player maps, those with multiplayer maps), filtered by a linked search field and sorted by name or map count.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr int16_t BASE_GAME_PLUGIN_INDEX = -1;
inline constexpr int16_t BASE_GAME_ENTRY_POINTS = 32767;
inline constexpr char BASE_GAME_PLUGIN_NAME[] = "Vesk II: Duskwarden";
inline constexpr char PLUGIN_FILTER_PLACEHOLDER[] = "(search)";
inline constexpr int16_t MAXIMUM_PLUGIN_LIST_ROWS = 1024;

struct plugin_list_data {
    int16_t plugin_index; // in the registry; BASE_GAME_PLUGIN_INDEX for the base game
    int16_t entry_points; // its single-player or multiplayer maps as the list was filled
    char name[32];
};

enum : int16_t {
    _active_plugin_list_control,
    _inactive_plugin_list_control,
    _solo_plugin_list_control,
    _multi_plugin_list_control,
};

intptr_t plugin_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// plugins is plugin_count registry indexes, or with decode an encoded plugin list.
void initialize_plugin_list_control(dialog_data *dialog, int16_t item_id, const void *plugins, int16_t plugin_count,
    boolean decode, uint32_t chosen_map_set_checksum, int16_t type);
boolean add_plugin_to_list(dialog_data *dialog, int16_t item_id, int16_t plugin_index, boolean selected, boolean solo);
boolean remove_plugin_from_list(dialog_data *dialog, int16_t item_id, int16_t plugin_index);
// Encodes the rows' plugins in list order (16 at most) into a MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE buffer; the row count.
int16_t get_encoded_plugin_data_from_list(dialog_data *dialog, int16_t item_id, byte *plugin_data);
boolean get_plugin_list_selected_plugin_index(dialog_data *dialog, int16_t item_id, int16_t *plugin_index);
void set_plugin_list_filter_control(dialog_data *dialog, int16_t list_item_id, int16_t edit_item_id);
void refilter_plugin_list_now(dialog_data *dialog, int16_t list_item_id, int16_t edit_item_id);
void set_plugin_list_filter_text(dialog_data *dialog, int16_t item_id, const char *text);
void set_plugin_list_sort_method(dialog_data *dialog, int16_t item_id, boolean alphabetical);

} // namespace vesk
