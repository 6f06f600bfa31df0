// dialog_goldens.h: the open dialogs drawn whole into a golden-sized frame at a screen's encoding and compared with
// the dialogs' reference frame "<name>_<screen>".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dialogs/bitmap_dialogs.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "support/golden_frames.h"

namespace vesk::test {

inline ::testing::AssertionResult dialogs_match_golden(dialog_data *dialog, const golden_screen &screen,
    const std::string &name, const std::string &folder = DIALOG_GOLDEN_FOLDER)
{
    bitmap_pointer frame(new_bitmap(GOLDEN_FRAME_WIDTH, GOLDEN_FRAME_HEIGHT, 0, screen.encoding, 0));
    if (!frame) return ::testing::AssertionFailure() << "no frame";
    zero_bitmap_pixels(frame.get());
    set_dialog_dirty(dialog);
    render_dialogs(frame.get());
    return matches_golden_bitmap(frame.get(), name + "_" + screen.name, folder);
}

// The same after a few frames, as the player sees the dialog once it has settled.
inline ::testing::AssertionResult settled_dialogs_match_golden(dialog_data *dialog, const golden_screen &screen,
    const std::string &name, const std::string &folder = DIALOG_GOLDEN_FOLDER)
{
    for (int frame = 0; frame < 10; ++frame) {
        game_.local_time += 1;
        idle_dialogs();
    }
    return dialogs_match_golden(dialog, screen, name, folder);
}

// The parameter's name for suites instantiated over GOLDEN_SCREENS.
inline std::string golden_screen_name(const ::testing::TestParamInfo<golden_screen> &info)
{
    return info.param.name;
}

} // namespace vesk::test
