// vesk_controls.cpp: the game's own dialog item kinds.

#include "interface/vesk_controls.h"

#include "dialogs/banner_control.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/carnage_header_control.h"
#include "dialogs/carnage_stats_list_control.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/game_list_control.h"
#include "dialogs/game_list_pref_control.h"
#include "dialogs/icon_popup_control.h"
#include "dialogs/missing_plugins_list_control.h"
#include "dialogs/monster_status_control.h"
#include "dialogs/player_list_buddy_control.h"
#include "dialogs/player_list_control.h"
#include "dialogs/plugin_list_control.h"
#include "dialogs/postgame_report_control.h"
#include "dialogs/prologue_control.h"
#include "dialogs/register_controls.h"
#include "dialogs/room_graphic_control.h"
#include "dialogs/snapshot_control.h"
#include "dialogs/tag_list_control.h"

namespace vesk {

// Ties each of the game's own dialog item tags to the procedure that handles it, by walking a
// fixed table and passing each pair to a registrar. The generic kinds go in first through
// register_dialog_controls, and its result is the starting value of the answer. Because the
// registrar is a parameter, a caller can watch or refuse single pairs while the table stays the
// same; register_vesk_controls supplies the real one.
boolean register_vesk_controls_with(control_registrar registrar)
{
    // A new kind needs one more row here and no other change in this function, since the loop
    // takes its length from the array itself.
    static constexpr struct {
        tag kind;
        control_def_proc handler;
    } kinds[] = {
        {DIALOG_CHAT_LIST_TAG, chat_list_control_def_proc},
        {DIALOG_PLAYER_LIST_TAG, player_list_control_def_proc},
        {DIALOG_PLAYER_LIST_BUDDY_TAG, buddy_list_control_def_proc},
        {DIALOG_PLAYER_LIST_ORDER_TAG, order_list_control_def_proc},
        {DIALOG_BANNER_TAG, banner_control_handler},
        {DIALOG_CARNAGE_GRAPH_TAG, carnage_graph_control_handler},
        {DIALOG_CARNAGE_STATS_LIST_TAG, carnage_stats_list_control_handler},
        {DIALOG_CARNAGE_HEADER_TAG, carnage_header_control_handler},
        {DIALOG_ROOM_GRAPHIC_TAG, room_graphic_control_handler},
        {DIALOG_GAME_GRAPHIC_TAG, game_graphic_control_handler},
        {GAME_LIST_CONTROL_TAG, game_list_control_handler},
        {GAME_LIST_PREF_CONTROL_TAG, game_list_pref_control_handler},
        {DIALOG_SNAPSHOT_TAG, snapshot_control_handler},
        {ICON_POPUP_CONTROL_TAG, icon_popup_control_def_proc},
        {MONSTER_STATUS_CONTROL_TAG, monster_status_control_handler},
        {PROLOGUE_CONTROL_TAG, prologue_control_def_proc},
        {DIALOG_KEYBINDING_TAG, keybinding_control_def_proc},
        {DIALOG_TAG_LIST_TAG, tag_list_control_def_proc},
        {POSTGAME_REPORT_CONTROL_TAG, postgame_report_control_def_proc},
        {DIALOG_PLUGIN_LIST_TAG, plugin_list_control_def_proc},
        {DIALOG_MAP_LIST_TAG, entry_point_list_control_def_proc},
        {MISSING_PLUGINS_LIST_CONTROL_TAG, missing_plugins_list_control_handler},
    };
    // Every kind is tried even after a refusal, so that the layouts naming the others still build.
    boolean registered = register_dialog_controls();
    for (const auto &kind : kinds) {
        // The answer can only fall from true to false. If the third row is refused and the 19
        // after it are taken, the result is still false.
        if (!registrar(kind.kind, kind.handler)) registered = false;
    }
    return registered;
}

// Hands over the registry's own register_control_handler, so the game's kinds end up beside the
// generic ones.
boolean register_vesk_controls()
{
    return register_vesk_controls_with(register_control_handler);
}

} // namespace vesk
