// player_list_control.h: the player list item of the lobbies and the film dialog: one row a player keyed by user id,
// a team row before each captain, ordered as the game orders joining players.
#pragma once

#include <cstdint>

#include "game/new_game_data.h"

namespace vesk {

struct dialog_data;
struct bitmap_data;

inline constexpr tag PLAYER_ICON_COLLECTION_TAG = make_tag("ipen");

enum : int16_t {
    _sequence_coat_of_arms_icons = 0,
    _sequence_player_list_highlight,
    _sequence_player_caste_icons,
    _sequence_player_icon_highlight,
    _sequence_player_ready_icons,
};
enum : int16_t {
    _bitmap_ready_icon_host = 0,
    _bitmap_ready_icon_client,
};
// Stands for the last bitmap of the caste sequence.
inline constexpr int16_t ZORVEX_CASTE_ICON_INDEX = 800;

enum : word {
    _player_is_enabled_flag = 1 << 0,
    _player_is_actually_team_flag = 1 << 1,
    _player_is_gagged_flag = 1 << 2,
    _player_is_host_flag = 1 << 3,
    _player_dont_show_ready_icon_flag = 1 << 4,
    _player_show_version_flag = 1 << 5,
    _player_show_diff_version_number_flag = 1 << 6,
};
inline constexpr int NUMBER_OF_PLAYER_BITS = 7;
inline constexpr word TEAM_ROW_FLAGS = _player_is_enabled_flag | _player_is_actually_team_flag;

// The version display of add_player_to_list.
enum : int16_t {
    _player_show_nothing = 0,
    _player_show_version,
    _player_show_diff_version_number,
};

inline constexpr int16_t PLAYER_LIST_ROW_HEIGHT = 21;
inline constexpr int16_t TEAM_MEMBER_INDENT = 10;
inline constexpr int16_t NAME_WIDTH = 164;
inline constexpr int16_t CASTE_ICON_WIDTH = 22;
inline constexpr int16_t PLAYER_ROW_BOX_HEIGHT = 17;
// Enabled rows take keys 10 apart from 0; disabled rows start at the larger of this and 10 a player.
inline constexpr int32_t DISABLED_PLAYER_SORT_BASE = 6000;

// Held only in memory: the key is 32-bit so that no player count wraps it past the enabled rows.
struct player_list_data {
    new_player_data player;
    uint32_t uid; // 0 is the host
    int32_t room_id;
    word flags;
    int32_t sort_order;
};
inline constexpr int16_t PLAYER_LIST_DATA_SIZE = int16_t(sizeof(player_list_data));

intptr_t player_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
// The list item's settings every player list kind shares; the buddy and order lists leave the deselecting click out.
void complete_player_list(dialog_data *dialog, int16_t item_id, bool click_in_selected_row_deselects);

void add_player_to_list(dialog_data *dialog, int16_t item_id, const new_player_data *player, int16_t host, uint32_t uid,
    int32_t room_id, boolean enabled);
void set_player_data_in_list(dialog_data *dialog, int16_t item_id, const new_player_data *player, int16_t host,
    uint32_t uid);
void delete_player_from_list_by_id(dialog_data *dialog, int16_t item_id, uint32_t id);
boolean player_id_in_list(dialog_data *dialog, int16_t item_id, uint32_t id);
boolean get_player_from_list_by_id(dialog_data *dialog, int16_t item_id, uint32_t id, new_player_data *player);
boolean get_player_appearance_by_id(dialog_data *dialog, int16_t item_id, uint32_t id,
    player_appearance_data *appearance);
void set_player_appearance_by_id(dialog_data *dialog, int16_t item_id, const player_appearance_data *appearance,
    uint32_t id);
uint32_t get_player_list_item_id(dialog_data *dialog, int16_t item_id, int16_t row);
// _player_is_actually_team_flag for a team row (and its captain's identifier's low half written), else 0.
word player_list_item_is_team(dialog_data *dialog, int16_t item_id, int16_t row, uint16_t *team_captain_identifier);
void select_player_list_item_by_id(dialog_data *dialog, int16_t item_id, uint32_t id);
// A look-up by the name and colour a chat line shows; it says nothing about who sent the line.
player_list_data *get_player_list_data_by_chat_appearance(dialog_data *dialog, int16_t item_id, const char *player_name,
    const rgb_color *primary_color, player_list_data *buffer);
boolean player_is_gagged(dialog_data *dialog, int16_t item_id, uint32_t id);
void gag_player(dialog_data *dialog, int16_t item_id, uint32_t id, boolean gag);
void player_list_show_ready_icons(dialog_data *dialog, int16_t item_id, boolean show);
void clear_player_list(dialog_data *dialog, int16_t item_id);
uint32_t get_selected_player_user_id(dialog_data *dialog, int16_t item_id);
byte get_selected_player_buddy_status(dialog_data *dialog, int16_t item_id);
boolean player_list_selection_is_locked(dialog_data *dialog, int16_t item_id);

// The version number a row shows for a player of another version or build; empty for this program's own.
void player_version_number_text(int16_t version, int16_t build_number, char *text, size_t size);
void draw_player_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags);

} // namespace vesk
