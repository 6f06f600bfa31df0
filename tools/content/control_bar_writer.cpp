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
    auto add_sequence = [&](const char *name, const std::vector<std::vector<content_bitmap>> &frames) {
        content_sequence sequence;
        sequence.name = name;
        sequence.number_of_views = int16_t(frames[0].size());
        for (size_t f = 0; f < frames.size(); ++f) {
            content_sequence_frame frame;
            for (size_t v = 0; v < frames[f].size(); ++v) {
                collection.bitmaps.push_back(
                    {std::string(name) + " " + std::to_string(f) + "/" + std::to_string(v), frames[f][v]});
                content_bitmap_instance instance;
                instance.bitmap_index = int16_t(collection.bitmaps.size() - 1);
                instance.registration_point = {int16_t(frames[f][v].width / 2), int16_t(frames[f][v].height / 2)};
                collection.instances.push_back(instance);
                frame.view_instances.push_back(int16_t(collection.instances.size() - 1));
            }
            sequence.frames.push_back(frame);
        }
        collection.sequences.push_back(sequence);
    };
    // Frame 0 up, frame 1 pressed; view 0 plain, view 1 lit.
    auto button = [](int16_t width) {
        std::vector<std::vector<content_bitmap>> frames(2);
        for (int16_t view = 0; view < 2; ++view) {
            frames[0].push_back(dialog_button(width, view, false));
            frames[1].push_back(dialog_button(width, view, true));
        }
        return frames;
    };
    add_sequence("background", {{dialog_bevel_part(0)}});
    add_sequence("generic button", button(CONTROL_BAR_COMMAND_BUTTON_WIDTH));
    for (int16_t formation = 0; formation < 10; ++formation) {
        add_sequence(("formation " + std::to_string(formation + 1)).c_str(),
            button(CONTROL_BAR_FORMATION_BUTTON_WIDTH));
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
