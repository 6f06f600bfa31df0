// netgame_validity_writer.cpp: the join-failed dialog, laid out for a 640 x 480 screen (it opens centred): the
// reason over several lines, four spare lines the dialog hides, and OK.

#include "content/netgame_validity_writer.h"

#include "content/preferences_dialog_writer.h"
#include "dialogs/bitmap_controls.h"
#include "net/netgame_validity.h"

namespace vesk {

content_dialog join_game_failed_dialog_definition()
{
    content_dialog dialog;
    dialog.bounds = {150, 120, 330, 520};
    dialog.items = {
        {DIALOG_BUTTON_TAG, iJG_OK_BUTTON, {146, 304, 166, 384}, "OK"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iJG_STATIC_TEXT_0, {14, 16, 134, 384}, ""},
    };
    for (int16_t item = iJG_STATIC_TEXT_1; item <= iJG_STATIC_TEXT_4; ++item) {
        const int16_t top = int16_t(14 + 20 * (item - iJG_STATIC_TEXT_1));
        dialog.items.push_back({DIALOG_STATIC_TEXT_ITEM_TAG, item, {top, 16, int16_t(top + 18), 384}, ""});
    }
    return dialog;
}

std::vector<content_tag> netgame_validity_dialog_tags()
{
    return {
        make_dialog_definition_tag(JOIN_GAME_FAILED_DIALOG, "join game failed", join_game_failed_dialog_definition()),
        make_dialog_background_collection_tag(JOIN_GAME_FAILED_DIALOG_BACKGROUND, "join game failed background"),
    };
}

} // namespace vesk
