// dialog_runner_fixture.cpp: a dialog runner test's definition and texts in a demo folder.

#include "support/dialog_runner_fixture.h"

#include <unistd.h>

#include "content/local_tag_writer.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "support/bitmap_fixtures.h"

namespace vesk::test {

// Prepares what a dialog runner test needs: the dialog's definition as a local tag in a demo
// folder, and the places and colours to look for on screen. write_runner_definition works inside
// the folder with the tag files open, calls learn, if given, while strings and fonts are loaded,
// then closes up and returns to the previous folder. Its result is empty if the folder cannot be
// entered or left, or the tag cannot be opened or written; learn still runs after a failed write.
std::string write_runner_definition(const std::string &folder, const content_dialog &dialog, tag subgroup,
    const char *name, const std::function<void()> &learn)
{
    std::string definition;
    char previous[4096];
    if (!getcwd(previous, sizeof(previous)) || chdir(folder.c_str()) != 0) return definition;
    tag_files_initialize();
    if (tag_files_open(_local_folder_enabled, nullptr, 0, NONE, _tag_files_rescan_all)) {
        int32_t index = write_content_local_tag(make_dialog_definition_tag(subgroup, name, dialog));
        if (index != NONE) definition = tag_to_string(tag_file_get_header_subgroup(index));
        if (learn) {
            // Once a process, as the program does at start-up.
            static bool kinds_started = false;
            if (!kinds_started) {
                initialize_shapes();
                initialize_string_definitions();
                initialize_font_definitions();
                kinds_started = true;
            }
            initialize_string_definitions_for_new_map();
            initialize_font_definitions_for_new_map();
            learn();
            dispose_font_definitions_from_old_map();
            dispose_string_definitions_from_old_map();
        }
        tag_files_close();
    }
    // A process left in the wrong folder would resolve later relative paths there, so this counts
    // as failure even when the tag was written.
    if (chdir(previous) != 0) definition.clear();
    return definition;
}

std::vector<point2d> full_ink_of(int16_t width, int16_t height, const rgb_color &color,
    const std::function<void(bitmap_data *, const rectangle2d *)> &draw)
{
    std::vector<point2d> ink;
    bitmap_pointer bitmap(new_bitmap(width, height, 0, _32bit_encoding, 0));
    if (!bitmap) return ink;
    // The background has to differ clearly from the ink: black if all three channels are above
    // 0x8000, otherwise white. Pure red, with green and blue at 0, is drawn on white.
    const bool light = color.red > 0x8000 && color.green > 0x8000 && color.blue > 0x8000;
    const rgb_color other = light ? rgb_color{0, 0, 0, 0} : rgb_color{0xFFFF, 0xFFFF, 0xFFFF, 0};
    const rectangle2d whole = {0, 0, height, width};
    fill_rectangle_clipped(bitmap.get(), &other, &whole, nullptr, 0, nullptr);
    draw(bitmap.get(), &whole);
    // Converted by the bitmap's own encoding, so that it compares exactly with stored pixels; edge
    // pixels blended with the background do not match and are left out.
    const uint32_t full = rgb_color_to_pixel(bitmap.get(), &color, 0) & 0xFFFFFF;
    for (int16_t y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(bitmap->row_addresses[y]);
        for (int16_t x = 0; x < width; ++x) {
            if ((row[x] & 0xFFFFFF) == full) ink.push_back({x, y});
        }
    }
    return ink;
}

// Shifts an item's bounds by the dialog's top left corner: top 20 in a dialog at top 100 gives
// 120.
rectangle2d on_screen(const rectangle2d &dialog_bounds, const rectangle2d &bounds)
{
    return {int16_t(bounds.top + dialog_bounds.top), int16_t(bounds.left + dialog_bounds.left),
        int16_t(bounds.bottom + dialog_bounds.top), int16_t(bounds.right + dialog_bounds.left)};
}

rgb8 to_rgb8(const rgb_color &color)
{
    // Keeps the high byte of each 16-bit channel, so 0x8000 becomes 0x80.
    return {uint8_t(color.red >> 8), uint8_t(color.green >> 8), uint8_t(color.blue >> 8)};
}

} // namespace vesk::test
