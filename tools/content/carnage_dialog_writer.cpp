// carnage_dialog_writer.cpp: the carnage report dialog's definition, laid out for a 640 x 480 screen.

#include "content/carnage_dialog_writer.h"

#include "dialogs/bitmap_controls.h"
#include "units/game_statistics.h"

namespace vesk {

content_dialog carnage_dialog_definition()
{
    content_dialog dialog;
    dialog.bounds = {40, 60, 440, 580};
    // The list and the graph share the space under the header; one of them is shown at a time.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iOK, {360, 420, 388, 500}, "OK"},
        {DIALOG_CARNAGE_STATS_LIST_TAG, iSTATS, {60, 20, 340, 500}, ""},
        {DIALOG_CARNAGE_GRAPH_TAG, iGRAPHS, {60, 20, 340, 500}, ""},
        {DIALOG_CARNAGE_HEADER_TAG, iHEADER, {36, 20, 58, 500}, ""},
    };
    const char *names[] = {"Rankings", "Overall", "Score", "Kills", "Damage", "Units", "Player Kills"};
    for (int16_t i = 0; i < 7; ++i) {
        const int16_t left = int16_t(20 + 68 * i);
        dialog.items.push_back(
            {DIALOG_BUTTON_TAG, int16_t(iCARNAGE_BUTTON_1 + i), {8, left, 30, int16_t(left + 64)}, names[i]});
    }
    return dialog;
}

content_tag make_carnage_dialog_tag()
{
    return make_dialog_definition_tag(GAME_STATISTICS_DIALOG_TAG, "carnage report", carnage_dialog_definition());
}

} // namespace vesk
