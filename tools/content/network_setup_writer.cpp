// network_setup_writer.cpp: the endgame dialog, laid out for a 640 x 480 screen, and the co-operative series.

#include "content/network_setup_writer.h"

#include "content/demo_content.h"
#include "content/mesh_writer.h"
#include "dialogs/bitmap_controls.h"
#include "foundation/tag_groups.h"
#include "net/network_setup.h"
#include "net/vesk_networking.h"

namespace vesk {

// Builds the dialog shown at the end of a network game and two linked maps for a co-operative
// series. The dialog has a fixed list of items plus a row of seven buttons added in a loop. Both
// maps start from the demo map and differ in the tags they name as the next level, which also
// decide which one ends the series. network_setup_tags returns all three as tags, and
// network_setup_entry_point recognises the two maps again by their tags.
content_dialog endgame_dialog_definition()
{
    content_dialog dialog;
    // The dialog covers the whole screen, so item rectangles are also screen positions.
    dialog.bounds = {0, 0, 480, 640};
    // The results fill the middle: the list and the graph share the space under the header, one shown at a time.
    dialog.items = {
        {DIALOG_BITMAP_TAG, iENDGAME_TITLE_GRAPHIC, {0, 0, 8, 640}, ""},
        {DIALOG_GAME_GRAPHIC_TAG, iENDGAME_GAME_GRAPHIC, {8, 20, 196, 408}, ""},
        {DIALOG_BUTTON_TAG, iENDGAME_SAVE_REPLAY, {454, 20, 476, 140}, "Save Replay"},
        {DIALOG_BUTTON_TAG, iENDGAME_LEAVE_GAME, {454, 380, 476, 490}, "Leave"},
        {DIALOG_BUTTON_TAG, iENDGAME_START_GAME, {454, 500, 476, 620}, "Start"},
        {DIALOG_PLAYER_LIST_TAG, iENDGAME_PLAYER_LIST, {8, 420, 196, 620}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iENDGAME_PLACEHOLDER_MAP, {196, 408, 204, 420}, ""},
        {DIALOG_CHAT_LIST_TAG, iENDGAME_CHAT_LIST, {358, 20, 424, 620}, ""},
        {DIALOG_EDITTEXT_TAG, iENDGAME_CHAT_TEXT_ENTRY, {430, 20, 448, 520}, ""},
        {DIALOG_BUTTON_TAG, iENDGAME_SEND_BUTTON, {428, 530, 450, 620}, "Send"},
        {DIALOG_CARNAGE_HEADER_TAG, iENDGAME_HEADER, {230, 20, 252, 620}, ""},
        {DIALOG_CARNAGE_STATS_LIST_TAG, iENDGAME_STATS, {252, 20, 352, 620}, ""},
        {DIALOG_CARNAGE_GRAPH_TAG, iENDGAME_GRAPHS, {252, 20, 352, 620}, ""},
    };
    // Seven names for the seven passes of the loop; the item numbers must follow on from
    // iENDGAME_CARNAGE_BUTTON_1 in this order.
    const char *names[] = {"Rankings", "Overall", "Score", "Kills", "Damage", "Units", "Player Kills"};
    for (int16_t i = 0; i < 7; ++i) {
        // Buttons are 82 wide with a gap of 4. The last one starts at 20 + 86 * 6 = 536 and ends
        // at 618, just inside the right edge of 620 used by the lists.
        const int16_t left = int16_t(20 + 86 * i);
        dialog.items.push_back({DIALOG_BUTTON_TAG, int16_t(iENDGAME_CARNAGE_BUTTON_1 + i),
            {204, left, 226, int16_t(left + 82)}, names[i]});
    }
    return dialog;
}

namespace {

content_map cooperative_map(tag victory_next, tag defeat_next)
{
    content_map map = demo_map();
    // A network series: neither the menu's demo game nor a single-player level.
    map.header.flags &= ~uint32_t(_mesh_can_be_used_by_demo_flag | _mesh_is_single_player_entry_point_flag);
    // Entry 0 is the level after a victory, entry 1 the level after a defeat.
    map.header.next_mesh_tags[0] = victory_next;
    map.header.next_mesh_tags[1] = defeat_next;
    // No level after a victory means the series ends here, so the flag follows from the argument
    // and needs no separate setting.
    if (victory_next == tag(NONE)) map.header.extra_flags |= _mesh_extra_is_last_level_of_scenario_flag;
    return map;
}

} // namespace

std::vector<content_tag> network_setup_tags()
{
    // A defeat on the first map leads back to that same map, a victory to the second. The second
    // names no successor and so gets the last-level flag.
    return {
        make_dialog_definition_tag(ENDGAME_TAG, "network endgame", endgame_dialog_definition()),
        make_mesh_tag(COOPERATIVE_FIRST_MAP_TAG, "110 the ford",
            cooperative_map(COOPERATIVE_SECOND_MAP_TAG, COOPERATIVE_FIRST_MAP_TAG)),
        make_mesh_tag(COOPERATIVE_SECOND_MAP_TAG, "111 the far bank", cooperative_map(tag(NONE), tag(NONE))),
    };
}

bool network_setup_entry_point(const content_tag &content, content_entry_point *entry_point)
{
    // The group is checked first, because a tag of another group could carry the same subgroup
    // tag.
    if (content.group_tag != MESH_GROUP_TAG) return false;
    if (content.subgroup_tag == COOPERATIVE_FIRST_MAP_TAG) {
        *entry_point = {COOPERATIVE_FIRST_MAP_TAG, content.name, COOPERATIVE_FIRST_MAP_NAME, 0};
    } else if (content.subgroup_tag == COOPERATIVE_SECOND_MAP_TAG) {
        *entry_point = {COOPERATIVE_SECOND_MAP_TAG, content.name, COOPERATIVE_SECOND_MAP_NAME, 0};
    } else {
        // On false the caller's entry point is left untouched.
        return false;
    }
    return true;
}

} // namespace vesk
