// player_list_control.cpp: the player list item of the lobbies and the film dialog: one row a player keyed by user
// id, a team row before each captain, ordered as the game orders joining players.

#include "dialogs/player_list_control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "metaserver/metaserver_lib.h"
#include "net/network_preferences.h"
#include "units/players.h"

namespace vesk {

// Keeps players in a dialog list as fixed-size records, and sorts and draws them. The list itself
// holds the records: functions copy one out, change the copy and write it back, so no state is
// kept here between calls. A captain has two rows with the same uid, a player row and a team row,
// told apart by a flag. Adding, updating or deleting a player keeps that pair in step, then
// recomputes the sort keys and sorts, so row numbers found before such a call may not hold after
// it. complete_player_list installs the sort and draw functions this order and look depend on.
static bool is_captain(const new_player_data &player)
{
    return player.team_captain_identifier == player.unique_identifier;
}

static bool read_row(dialog_data *dialog, int16_t item_id, int16_t row, player_list_data *data)
{
    // Goes in as the room in the record and is compared afterwards as the size of the row. A row
    // of another size makes the read fail, and callers then skip it or report nothing found.
    int16_t length = PLAYER_LIST_DATA_SIZE;
    bitmap_get_listbox_row_data(dialog, item_id, row, data, &length);
    return vassert_true(length == PLAYER_LIST_DATA_SIZE, "length == sizeof(struct player_list_data)");
}

static void write_row(dialog_data *dialog, int16_t item_id, int16_t row, const player_list_data *data)
{
    bitmap_set_listbox_row_data(dialog, item_id, row, data, PLAYER_LIST_DATA_SIZE);
}

// The first row of the id that is (team) or is not (player) a team row, NONE for none.
static int16_t find_row(dialog_data *dialog, int16_t item_id, uint32_t id, bool team, player_list_data *data)
{
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        // An unreadable row is passed over rather than ending the search. Each read overwrites the
        // caller's record, so after NONE it may hold some other row and must not be used.
        if (!read_row(dialog, item_id, row, data)) continue;
        if (data->uid == id && bool(data->flags & _player_is_actually_team_flag) == team) return row;
    }
    return int16_t(NONE);
}

// Orders by sort_order, lowest first, and by name where the keys are equal. Rows of the wrong size
// compare as equal, so their bytes are not read as records.
static int player_list_sort_proc(const void *a, int16_t length_a, const void *b, int16_t length_b)
{
    bool lengths = vassert_true(length_a == PLAYER_LIST_DATA_SIZE, "length==sizeof(struct player_list_data)")
        && vassert_true(length_b == PLAYER_LIST_DATA_SIZE, "new_element_length==sizeof(struct player_list_data)");
    if (!lengths) return 0;
    const auto *first = static_cast<const player_list_data *>(a);
    const auto *second = static_cast<const player_list_data *>(b);
    if (first->sort_order != second->sort_order) return first->sort_order < second->sort_order ? -1 : 1;
    return csstrcmp(first->player.appearance.name, second->player.appearance.name);
}

// Each row's key from the game's own order of joining players: a team row one before its captain, disabled rows
// after every enabled one.
static void build_list_sort_values(dialog_data *dialog, int16_t item_id)
{
    // 1.
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    // At least one element is requested because malloc may return null for zero bytes, and an
    // empty list would then be reported as out of memory.
    auto *players = static_cast<new_player_data *>(
        malloc(sizeof(new_player_data) * size_t(std::max<int16_t>(count, 1))));
    if (!players) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "Out of memory sorting player list");
        return;
    }
    // 2.
    int16_t player_count = 0;
    player_list_data data;
    for (int16_t row = 0; row < count; ++row) {
        // Team rows stay out of the array: they carry a copy of their captain's record, which
        // would otherwise be ranked twice.
        if (read_row(dialog, item_id, row, &data) && !(data.flags & _player_is_actually_team_flag))
            players[player_count++] = data.player;
    }
    sort_new_player_data(players, player_count, false);
    // 3.
    const int32_t disabled_base = std::max(DISABLED_PLAYER_SORT_BASE, 10 * int32_t(count));
    // Ranks are spaced ten apart so that a team row fits just before its captain. A captain at
    // index 2 gets 20 and the team row 19; at index 0 they get 0 and -1. The disabled base is at
    // least ten times the row count: with 5 rows an enabled key is at most 40, while a disabled
    // one is at least 49.
    for (int16_t row = 0; row < count; ++row) {
        if (!read_row(dialog, item_id, row, &data)) continue;
        const int32_t base = (data.flags & _player_is_enabled_flag) ? 0 : disabled_base;
        const bool team = data.flags & _player_is_actually_team_flag;
        int16_t k = 0;
        for (; k < player_count; ++k) {
            // A team row takes its place from its captain's entry, a player row from its own.
            uint32_t key = team ? data.player.team_captain_identifier : data.player.unique_identifier;
            if (players[k].unique_identifier == key) break;
        }
        // No entry matches when, for example, a team row's captain has no player row. That row
        // keeps its earlier key and still takes part in the sort.
        if (!vesk_assert_true(k != player_count)) continue; // compare_index != player_count
        if (team) {
            data.sort_order = base + 10 * k - 1;
        } else {
            data.sort_order = base + 10 * k;
            // The flags come from the array handed to sort_new_player_data, so a change it made
            // there reaches the row. A team row's copy is left as it was.
            data.player.flags = players[k].flags;
        }
        write_row(dialog, item_id, row, &data);
    }
    free(players);
    // 4.
    bitmap_sort_list(dialog, item_id);
}

// The team row gets the captain's uid and a full copy of the captain's record, from which the team
// name, colour and captain identifier are later read. Its key starts at 0, so callers must run
// build_list_sort_values afterwards to put it above the captain.
static void add_team_row(dialog_data *dialog, int16_t item_id, const new_player_data *player, uint32_t uid,
    int32_t room_id)
{
    player_list_data team = {};
    team.player = *player;
    team.uid = uid;
    team.room_id = room_id;
    team.flags = TEAM_ROW_FLAGS;
    bitmap_add_data_to_list(dialog, item_id, &team, PLAYER_LIST_DATA_SIZE, 0, true);
}

// Adds a player, replacing any rows already held for the uid. Despite its name, host only selects
// which version flag is set; the host flag comes from uid being 0.
void add_player_to_list(dialog_data *dialog, int16_t item_id, const new_player_data *player, int16_t host, uint32_t uid,
    int32_t room_id, boolean enabled)
{
    player_list_data old;
    int16_t row = find_row(dialog, item_id, uid, false, &old);
    if (row != NONE) {
        bitmap_delete_listbox_row(dialog, item_id, row);
        // The team row is searched for only after the player row is gone, because a deletion can
        // shift the row numbers.
        row = find_row(dialog, item_id, uid, true, &old);
        if (row != NONE) bitmap_delete_listbox_row(dialog, item_id, row);
        build_list_sort_values(dialog, item_id);
    }
    // The record starts from zero, so flags of a replaced row, such as the gag or the hidden ready
    // icon, do not carry over.
    player_list_data data = {};
    data.player = *player;
    data.sort_order = 0;
    data.room_id = room_id;
    data.uid = uid;
    if (enabled) {
        data.flags = _player_is_enabled_flag;
    } else {
        // Adding a disabled player also drops the list's current selection.
        bitmap_clear_selections(dialog, item_id);
    }
    if (uid == 0) data.flags |= _player_is_host_flag;
    if (host == _player_show_version) data.flags |= _player_show_version_flag;
    if (host == _player_show_diff_version_number) data.flags |= _player_show_diff_version_number_flag;
    bitmap_add_data_to_list(dialog, item_id, &data, PLAYER_LIST_DATA_SIZE, 0, enabled);
    // The captain's team row is added after the player row; the rebuild that follows moves it in
    // front.
    if (is_captain(*player)) add_team_row(dialog, item_id, player, uid, room_id);
    build_list_sort_values(dialog, item_id);
}

// Replaces the player's record but keeps the row's uid, room and other flags, setting or clearing
// only the host flag. The uid must already be listed, or the call asserts and changes nothing. The
// unnamed parameter has no effect.
void set_player_data_in_list(dialog_data *dialog, int16_t item_id, const new_player_data *player, int16_t, uint32_t uid)
{
    player_list_data data;
    int16_t row = find_row(dialog, item_id, uid, false, &data);
    if (!vesk_assert_true(row != NONE)) return; // success
    data.player = *player;
    data.flags = word(uid == 0 ? data.flags | _player_is_host_flag : data.flags & ~_player_is_host_flag);
    write_row(dialog, item_id, row, &data);
    player_list_data team;
    // Four cases follow. A captain with a team row has it refreshed, a new captain gains one, a
    // player who is no longer captain loses it, and a player who was and is no captain needs
    // nothing.
    int16_t team_row = find_row(dialog, item_id, uid, true, &team);
    if (team_row != NONE) {
        if (is_captain(*player)) {
            team.player = *player;
            write_row(dialog, item_id, team_row, &team);
        } else {
            bitmap_delete_listbox_row(dialog, item_id, team_row);
        }
    } else if (is_captain(*player)) {
        add_team_row(dialog, item_id, player, uid, data.room_id);
    }
    build_list_sort_values(dialog, item_id);
}

// An unknown id is ignored without an assertion. For a captain the team row goes too, since
// without its captain it would find no rank in build_list_sort_values.
void delete_player_from_list_by_id(dialog_data *dialog, int16_t item_id, uint32_t id)
{
    player_list_data data;
    int16_t row = find_row(dialog, item_id, id, false, &data);
    if (row == NONE) return;
    bitmap_delete_listbox_row(dialog, item_id, row);
    row = find_row(dialog, item_id, id, true, &data);
    if (row != NONE) bitmap_delete_listbox_row(dialog, item_id, row);
    build_list_sort_values(dialog, item_id);
}

boolean player_id_in_list(dialog_data *dialog, int16_t item_id, uint32_t id)
{
    player_list_data data;
    return find_row(dialog, item_id, id, false, &data) != NONE;
}

// Returns false and leaves the output untouched when the id has no player row. The list is
// searched by uid, and the assertion checks that the stored record carries the same identifier.
boolean get_player_from_list_by_id(dialog_data *dialog, int16_t item_id, uint32_t id, new_player_data *player)
{
    player_list_data data;
    if (find_row(dialog, item_id, id, false, &data) == NONE) return false;
    vassert(data.player.unique_identifier == id, "data.player.unique_identifier==id");
    *player = data.player;
    return true;
}

boolean get_player_appearance_by_id(dialog_data *dialog, int16_t item_id, uint32_t id,
    player_appearance_data *appearance)
{
    player_list_data data;
    if (find_row(dialog, item_id, id, false, &data) == NONE) return false;
    vassert(data.player.unique_identifier == id, "data.player.unique_identifier==id");
    *appearance = data.player.appearance;
    return true;
}

// Changes the player row only. The name is part of the sort order, so the keys are rebuilt even
// though no row is added or removed.
void set_player_appearance_by_id(dialog_data *dialog, int16_t item_id, const player_appearance_data *appearance,
    uint32_t id)
{
    player_list_data data;
    int16_t row = find_row(dialog, item_id, id, false, &data);
    if (!vassert_true(row != NONE, "set_player_appearance_by_id(0x%x, %d, %d, 0x%x) failed",
            unsigned(uintptr_t(dialog)), item_id, int(id), unsigned(uintptr_t(appearance)))) {
        return;
    }
    data.player.appearance = *appearance;
    write_row(dialog, item_id, row, &data);
    build_list_sort_values(dialog, item_id);
}

// Returns 0 for a row that cannot be read, which is also the uid of the host's row, so a caller
// cannot tell the two apart by the result. For a team row it is the captain's uid.
uint32_t get_player_list_item_id(dialog_data *dialog, int16_t item_id, int16_t row)
{
    player_list_data data;
    return read_row(dialog, item_id, row, &data) ? data.uid : 0;
}

// Returns the flag's own bit rather than 1, so test the result against zero. The captain
// identifier is optional and is written only for a team row, cut to its low 16 bits.
word player_list_item_is_team(dialog_data *dialog, int16_t item_id, int16_t row, uint16_t *team_captain_identifier)
{
    player_list_data data;
    if (!read_row(dialog, item_id, row, &data) || !(data.flags & _player_is_actually_team_flag)) return 0;
    if (team_captain_identifier) *team_captain_identifier = uint16_t(data.player.team_captain_identifier);
    return _player_is_actually_team_flag;
}

// Looks for player rows only, so a captain's id selects the player and not the team row. With an
// unknown id the selection stays as it was.
void select_player_list_item_by_id(dialog_data *dialog, int16_t item_id, uint32_t id)
{
    player_list_data data;
    int16_t row = find_row(dialog, item_id, id, false, &data);
    if (row != NONE) bitmap_select_list_item(dialog, item_id, row);
}

// Finds a speaker by exact, case-sensitive name and all three parts of the primary colour. The
// first match wins, and it may be a team row, which has the captain's name, colour and uid. The
// result is the caller's own buffer, a copy of the row; after a null return the buffer may hold a
// row that did not match.
player_list_data *get_player_list_data_by_chat_appearance(dialog_data *dialog, int16_t item_id, const char *player_name,
    const rgb_color *primary_color, player_list_data *buffer)
{
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        if (!read_row(dialog, item_id, row, buffer)) continue;
        const rgb_color &color = buffer->player.appearance.primary_color;
        if (color.red == primary_color->red && color.green == primary_color->green && color.blue == primary_color->blue
            && strcmp(buffer->player.appearance.name, player_name) == 0) {
            return buffer;
        }
    }
    return nullptr;
}

// An unlisted player counts as not gagged. A mismatch between the uid and the record's identifier
// only warns here, and the flag is still returned.
boolean player_is_gagged(dialog_data *dialog, int16_t item_id, uint32_t id)
{
    player_list_data data;
    if (find_row(dialog, item_id, id, false, &data) == NONE) return false;
    vwarn(data.player.unique_identifier == id, "uid: %d id: %d", int(data.player.unique_identifier), int(id));
    return (data.flags & _player_is_gagged_flag) != 0;
}

// The flag lives in the row, so it is lost when the row is deleted or replaced. It plays no part
// in the sort keys, and no rebuild follows.
void gag_player(dialog_data *dialog, int16_t item_id, uint32_t id, boolean gag)
{
    player_list_data data;
    int16_t row = find_row(dialog, item_id, id, false, &data);
    if (row == NONE) return;
    vwarn(data.player.unique_identifier == id, "uid: %d id: %d", int(data.player.unique_identifier), int(id));
    data.flags = word(gag ? data.flags | _player_is_gagged_flag : data.flags & ~_player_is_gagged_flag);
    write_row(dialog, item_id, row, &data);
}

void player_list_show_ready_icons(dialog_data *dialog, int16_t item_id, boolean show)
{
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    player_list_data data;
    for (int16_t row = 0; row < count; ++row) {
        if (!read_row(dialog, item_id, row, &data)) continue;
        // The stored flag is the negative of show: showing clears it and hiding sets it. Rows
        // added later start with it clear, so hiding has to be repeated for them.
        data.flags = word(
            show ? data.flags & ~_player_dont_show_ready_icon_flag : data.flags | _player_dont_show_ready_icon_flag);
        write_row(dialog, item_id, row, &data);
    }
}

void clear_player_list(dialog_data *dialog, int16_t item_id)
{
    bitmap_empty_list(dialog, item_id);
}

// Returns 0 when nothing is selected, the same value as for the host's row. A selected team row
// yields its captain's uid.
uint32_t get_selected_player_user_id(dialog_data *dialog, int16_t item_id)
{
    int16_t row = bitmap_get_listbox_value(dialog, item_id);
    if (row == NONE) return 0;
    player_list_data data;
    return read_row(dialog, item_id, row, &data) ? data.uid : 0;
}

byte get_selected_player_buddy_status(dialog_data *dialog, int16_t item_id)
{
    int16_t row = bitmap_get_listbox_value(dialog, item_id);
    if (row == NONE) return INACTIVE;
    player_list_data data;
    return read_row(dialog, item_id, row, &data) ? get_player_buddy_status(data.uid) : byte(INACTIVE);
}

boolean player_list_selection_is_locked(dialog_data *dialog, int16_t item_id)
{
    return bitmap_get_list_flag(dialog, item_id, _list_selection_locked_flag);
}

// ---------- drawing

void player_version_number_text(int16_t version, int16_t build_number, char *text, size_t size)
{
    // The text stays empty when version and build both match this program's, and
    // draw_player_list_proc then draws no number. With only the build differing it is the build
    // alone, so build 42 gives "b42".
    text[0] = 0;
    if (version == NETWORK_PLAYER_VERSION && build_number == NETWORK_PLAYER_BUILD_NUMBER) return;
    if (version == NETWORK_PLAYER_VERSION) {
        slprintf(text, size, "b%d", build_number);
        return;
    }
    char number[16];
    slprintf(number, sizeof(number), "%ld", long(version));
    // The first digit is dropped and the next three are dotted: 1234 becomes "2.3.4". The length
    // test keeps the index of 3 inside the string; shorter numbers show question marks.
    if (strlen(number) > 3) {
        slprintf(text, size, "%c.%c.%c", number[1], number[2], number[3]);
    } else {
        strlcpy(text, "  ????", size);
    }
}

static rectangle2d row_box(const rectangle2d *row_bounds, int16_t left, int16_t right)
{
    // Sides are given relative to the row's inner corner, 2 in from its left and top. With a row
    // at left 10 and top 40, sides 0 and 22 give a box from 12 to 34 whose top is 42.
    rectangle2d box = {0, left, PLAYER_ROW_BOX_HEIGHT, right};
    offset_rectangle2d(&box, int16_t(row_bounds->left + 2), int16_t(row_bounds->top + 2));
    return box;
}

static int16_t icon_collection()
{
    // May be NONE when the collection is not found. The drawing code tests for that before each
    // icon, so a row still shows its fills and text.
    return try_definition_tag_to_index(&collection_definitions, PLAYER_ICON_COLLECTION_TAG, false, false);
}

void draw_player_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *row, int16_t length, int16_t font_id, int16_t row_flags)
{
    // 1.
    vassert(length == PLAYER_LIST_DATA_SIZE, "Length != sizeof(struct player_list_data) (%d != %d) Data: 0x%x",
        length, int(PLAYER_LIST_DATA_SIZE), unsigned(uintptr_t(row)));
    // Tested again after the assertion, because the copy below reads a whole record whatever the
    // assertion does.
    if (length < PLAYER_LIST_DATA_SIZE) return; // a shorter copy holds no whole row to read
    player_list_data data;
    // The row is const, so it is copied before terminators are written into its names. They bound
    // the later string drawing even if the stored names fill their arrays.
    memcpy(&data, row, sizeof(data));
    new_player_data &player = data.player;
    player_appearance_data &appearance = player.appearance;
    appearance.name[sizeof(appearance.name) - 1] = 0;
    appearance.team_name[sizeof(appearance.team_name) - 1] = 0;
    const bool enabled = row_flags & _row_enabled_flag;
    const fixed_fraction t = enabled ? 0 : DISABLED_CONTROL_TRANSPARENCY;
    const int16_t collection = icon_collection();
    const rgb_color colors[2] = {appearance.primary_color, appearance.secondary_color};
    const uint32_t text_flags = _draw_string_center_vertical_flag | _draw_string_shadow_flag;
    const uint16_t icon_flags = _draw_bitmap_respect_registration_point_flag;
    // 2.
    if ((row_flags & _row_selected_flag) && collection != NONE) {
        rectangle2d frame = *row_bounds;
        draw_bitmap_from_sequence(destination, collection, _sequence_player_list_highlight, 0, 0, &frame, clip, nullptr,
            0, 0, icon_flags, 0);
    }
    // 3.
    if (data.flags & _player_is_actually_team_flag) {
        // A team row is only the team name over the captain's primary colour. Returning here keeps
        // the player icons, version and name off it.
        rectangle2d box = row_box(row_bounds, 0, 188);
        fill_rectangle_clipped(destination, &appearance.primary_color, &box, clip, 16384, nullptr);
        draw_string(destination, nullptr, &box, clip, get_interface_font_index(0), int16_t(NONE), &white,
            appearance.team_name, text_flags, t);
        return;
    }
    const bool has_caste = appearance.caste_bitmap_index != NONE;
    // 4.
    if (collection != NONE) {
        rectangle2d box = row_box(row_bounds, 0, 22);
        draw_bitmap_from_sequence(destination, collection, _sequence_coat_of_arms_icons, 0,
            appearance.coat_of_arms_bitmap_index, &box, clip, colors, t, 0, icon_flags, 0);
    }
    // 5.
    int16_t name_font = font_id;
    // A version of 0 has no text to show. When the differing-version flag is also set, its red
    // number in step 11 takes this one's place.
    if (player.version != 0 && (data.flags & _player_show_version_flag)
        && !(data.flags & _player_show_diff_version_number_flag)) {
        char version[8];
        strlcpy(version, get_version_string(player.version, false), sizeof(version));
        // The left side starts 22 further left when there is a caste icon, which is drawn at the
        // right end of the name box. Step 11 shifts its box by the same amount.
        rectangle2d box = row_box(row_bounds, has_caste ? 142 : 164, 186);
        draw_string(destination, nullptr, &box, clip, get_interface_font_index(0), int16_t(NONE), &white, version,
            text_flags, t);
        name_font = get_interface_font_index(0);
    }
    // 6.
    rectangle2d name_box = {int16_t(row_bounds->top + 2), int16_t(row_bounds->left + 26), int16_t(row_bounds->top + 19),
        int16_t(row_bounds->left + 190)};
    const fixed_fraction fill_t = enabled ? 16384 : 49152;
    // Members of a team, the captain included, are indented under the team row and filled with the
    // secondary colour. Rows that show versions are neither indented nor recoloured.
    const bool indented = player.team_captain_identifier != NO_TEAM_CAPTAIN_IDENTIFIER
        && !(data.flags & _player_show_version_flag);
    if (indented) name_box.left = int16_t(name_box.left + TEAM_MEMBER_INDENT);
    fill_rectangle_clipped(destination, indented ? &appearance.secondary_color : &appearance.primary_color, &name_box,
        clip, fill_t, nullptr);
    // 7.
    if (player.flags & _player_is_from_zorvex_flag) {
        static const char pattern[] = "vesk  vesk  vesk  vesk  vesk  vesk  vesk";
        // Three lines of the pattern are set 10 apart, the middle one shifted 20 to the right so
        // the words stagger. They start above the box's top edge and are drawn before the name,
        // which stays on top.
        const point2d offsets[3] = {{0, -3}, {20, 7}, {0, 17}};
        for (const point2d &offset : offsets) {
            point2d origin = offset;
            draw_string(destination, &origin, &name_box, clip, name_font, int16_t(NONE), &white, pattern, 0, fill_t);
        }
    }
    // 8.
    const bool host_row = data.flags & _player_is_host_flag;
    // The host shows an icon without having agreed to play; other players need agreed_to_play. It
    // shares the coat of arms box and is drawn later, so it lies over the arms.
    if (!(data.flags & _player_dont_show_ready_icon_flag) && (player.agreed_to_play || host_row)
        && collection != NONE) {
        rectangle2d box = row_box(row_bounds, 0, 22);
        draw_bitmap_from_sequence(destination, collection, _sequence_player_ready_icons, 0,
            host_row ? _bitmap_ready_icon_host : _bitmap_ready_icon_client, &box, clip, colors, t, 0, icon_flags, 0);
    }
    // 9.
    draw_string(destination, nullptr, &name_box, clip, name_font, int16_t(NONE), &white, appearance.name, text_flags,
        t);
    // 10.
    if (has_caste && collection != NONE) {
        int16_t bitmap = appearance.caste_bitmap_index;
        // This index stands for the last bitmap of the sequence, whatever its length: with 12
        // bitmaps it becomes 11.
        if (bitmap == ZORVEX_CASTE_ICON_INDEX) {
            bitmap = int16_t(count_sequence_bitmaps(collection, _sequence_player_caste_icons, 0) - 1);
        }
        rectangle2d box = name_box;
        draw_bitmap_from_sequence(destination, collection, _sequence_player_caste_icons, 0, bitmap, &box, clip, colors,
            t, 0, uint16_t(icon_flags | _draw_bitmap_right_justified_flag), 2);
    }
    // 11.
    if (data.flags & _player_show_diff_version_number_flag) {
        char number[16];
        player_version_number_text(player.version, player.build_number, number, sizeof(number));
        if (number[0]) {
            static const rgb_color pure_red = {65535, 0, 0, 0};
            rectangle2d box = row_box(row_bounds, has_caste ? 133 : 155, 195);
            draw_string(destination, nullptr, &box, clip, get_interface_font_index(2), int16_t(NONE), &pure_red, number,
                text_flags, enabled ? 0 : 32767);
        }
    }
}

// ---------- the kind

void complete_player_list(dialog_data *dialog, int16_t item_id, bool click_in_selected_row_deselects)
{
    // Player lists of different kinds share this setup, and only the reaction to a click in the
    // selected row varies. It must run before rows are sorted or drawn, since
    // build_list_sort_values relies on the sort function set here.
    bitmap_set_list_draw_proc(dialog, item_id, draw_player_list_proc);
    bitmap_set_list_line_height(dialog, item_id, PLAYER_LIST_ROW_HEIGHT);
    bitmap_set_list_sort_proc(dialog, item_id, player_list_sort_proc);
    bitmap_set_list_gutters(dialog, item_id, 2, 2);
    // These two flags are cleared, while those gathered in on are set below.
    bitmap_set_list_flag(dialog, item_id, word(_list_can_be_focused_flag | _list_has_shaded_background_flag), false);
    word on = word(_list_scrollbars_have_background_flag | _list_disabled_row_allow_click_flag);
    if (click_in_selected_row_deselects) on = word(on | _list_click_in_selected_row_deselects_not_double_flag);
    bitmap_set_list_flag(dialog, item_id, on, true);
}

intptr_t player_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    // The general list handler gets every verb first, so the player settings are applied after its
    // own handling of completion. Its result is passed on except for disposal, which returns 0.
    intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
    if (verb == _control_new_completion_verb) complete_player_list(dialog, item_id, true);
    if (verb == _control_dispose_verb) return 0;
    return result;
}

} // namespace vesk
