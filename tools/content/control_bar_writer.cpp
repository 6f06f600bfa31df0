// control_bar_writer.cpp: the control bar's layout on a 640-pixel screen, its button art and its string list.

#include "content/control_bar_writer.h"

#include <string>

#include "content/collection_writer.h"
#include "content/dialog_art_writer.h"
#include "content/dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "interface/control_bar.h"

namespace vesk {

namespace {

content_collection control_bar_collection()
{
    content_collection collection;
    collection.colors = dialog_art_palette();
    auto add_sequence = [&](const std::string &name, const std::vector<std::vector<content_bitmap>> &frames) {
        add_bitmap_sequence(collection, name, frames);
    };
    // One view: the bar's buttons give an order each click and have no state to latch in.
    auto button = [](int16_t width) {
        return std::vector<std::vector<content_bitmap>>{{dialog_button(width, 0, false)},
            {dialog_button(width, 0, true)}};
    };
    add_sequence("background", {{dialog_bevel_part(0)}});
    add_sequence("generic button", button(CONTROL_BAR_COMMAND_BUTTON_WIDTH));
    for (int16_t formation = 0; formation < 10; ++formation) {
        add_sequence("formation " + std::to_string(formation + 1), button(CONTROL_BAR_FORMATION_BUTTON_WIDTH));
    }
    add_sequence("background tiles", {{dialog_bevel_part(0)}});
    return collection;
}

content_dialog control_bar_dialog()
{
    static const char *const names[NUMBER_OF_CONTROL_BAR_BUTTONS] = {"Chat", "Ally", "Stop", "Hold", "Scatter",
        "Retreat", "Special", "", "", "", "", "", "", "", "", "", ""};
    content_dialog dialog;
    dialog.bounds = {0, 0, CONTROL_BAR_HEIGHT, 640};
    // Placed by the bar at each layout; the layout's bounds only need to hold the art.
    for (int16_t item = 1; item <= NUMBER_OF_CONTROL_BAR_BUTTONS; ++item) {
        const int16_t left = int16_t(8 + (item - 1) * 36);
        dialog.items.push_back({DIALOG_BUTTON_TAG, item, {6, left, 26, int16_t(left + 32)}, names[item - 1]});
    }
    return dialog;
}

} // namespace

std::vector<content_tag> control_bar_tags()
{
    return {make_dialog_definition_tag(INTERNAL_CONTROL_BAR_DIALOG_TAG, "control bar", control_bar_dialog()),
        make_collection_tag(INTERNAL_CONTROL_BAR_COLLECTION_TAG, "control bar", control_bar_collection()),
        make_string_list_tag(INTERNAL_CONTROL_BAR_STRING_LIST_TAG, "control bar", {"Whisper", "Yell"})};
}

} // namespace vesk
