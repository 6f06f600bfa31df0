// dialog_runner_fixture.h: what the dialog runner's tests set up in a demo folder before the runner starts: the
// dialog definition written into its local tags, and the ink the dialog's texts leave on the screen, measured in the
// folder's own fonts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "content/dialog_writer.h"
#include "foundation/cseries.h"
#include "graphics/bitmaps.h"
#include "support/screenshot_check.h"

namespace vesk::test {

// Writes the definition into the folder's local tags through the folder's own tag system, closed again before the
// runner starts; while it is open, learn runs with the folder's strings and fonts started. The tag's name as text,
// empty when it could not be written.
std::string write_runner_definition(const std::string &folder, const content_dialog &dialog, tag subgroup,
    const char *name, const std::function<void()> &learn = {});

// The points (from the top-left corner) that a text fully inks in its colour when draw paints it into a bitmap of
// width by height over another colour; draw is given the bitmap and its whole bounds.
std::vector<point2d> full_ink_of(int16_t width, int16_t height, const rgb_color &color,
    const std::function<void(bitmap_data *, const rectangle2d *)> &draw);

// Bounds given within a dialog, on the screen.
rectangle2d on_screen(const rectangle2d &dialog_bounds, const rectangle2d &bounds);
rgb8 to_rgb8(const rgb_color &color);

} // namespace vesk::test
