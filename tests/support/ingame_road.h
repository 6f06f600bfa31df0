// ingame_road.h: what the end-to-end tests of a running game share: where a written dialog's items stand on the
// game's 1024 x 768 screen, the screenshots as pictures, and a demo folder ready to play in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "content/dialog_writer.h"
#include "support/bmp_reader.h"
#include "support/screenshot_check.h"
#include "support/xvfb_program.h"

namespace vesk::test {

inline constexpr int INGAME_SCREEN_WIDTH = 1024, INGAME_SCREEN_HEIGHT = 768;

struct screen_spot {
    int x, y;
};

// The in-game dialogs stand centred on the screen.
inline screen_spot ingame_dialog_origin(const content_dialog &dialog)
{
    const rectangle2d &b = dialog.bounds;
    return {(INGAME_SCREEN_WIDTH - (b.right - b.left)) / 2, (INGAME_SCREEN_HEIGHT - (b.bottom - b.top)) / 2};
}

inline const content_dialog_item &dialog_item_of(const content_dialog &dialog, int16_t item_id)
{
    for (const content_dialog_item &item : dialog.items) {
        if (item.item_id == item_id) return item;
    }
    ADD_FAILURE() << "no item " << item_id;
    return dialog.items.front();
}

inline screen_spot ingame_item_centre(const content_dialog &dialog, int16_t item_id)
{
    const screen_spot origin = ingame_dialog_origin(dialog);
    const rectangle2d &b = dialog_item_of(dialog, item_id).bounds;
    return {origin.x + (b.left + b.right) / 2, origin.y + (b.top + b.bottom) / 2};
}

inline screenshot_pixels picture_of(const std::string &file)
{
    return screenshot_from_bmp(parse_bmp(read_file(file)));
}

inline std::vector<xvfb_step> joined_steps(std::initializer_list<std::vector<xvfb_step>> parts)
{
    std::vector<xvfb_step> steps;
    for (const auto &part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

// The demo folder with the program in it and no screenshots yet; false (with the tool's output) on failure.
inline bool make_demo_folder_to_play_in(const std::string &game, std::string *output)
{
    if (!make_demo_folder_with_program(game, output)) return false;
    std::filesystem::remove_all(game + "/screenshots");
    return true;
}

} // namespace vesk::test
