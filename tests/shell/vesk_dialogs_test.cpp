// vesk_dialogs_test.cpp: a dialog rectangle invalidated by the shell lies below the status bar while it shows.

#include <gtest/gtest.h>

#include "dialogs/bitmap_dialogs.h"
#include "interface/interface.h"
#include "shell/vesk.h"

namespace vesk {
namespace {

// Puts a 20-pixel status bar and a dialog spanning rows 40 to 100 on screen, then invalidates rows
// 10 to 30 in shell coordinates. With the bar shown the rectangle moves to 30..50 and is clipped
// to the dialog, so rows 40 to 50 become dirty. With it hidden the rectangle misses the dialog.
TEST(vesk_dialogs, an_invalidated_rectangle_moves_down_by_the_status_bars_height_while_it_shows)
{
    rectangle2d status_bounds = {0, 0, 20, 640}, dialog_bounds = {40, 0, 100, 100};
    dialog_data *status = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    ASSERT_NE(dialog, nullptr);
    move_dialog(status, &status_bounds);
    move_dialog(dialog, &dialog_bounds);
    set_bar_dialogs_for_tests(status, nullptr);

    const struct {
        const char *name;
        boolean bar_shown;
        int16_t dirty_top, dirty_bottom; // of the dialog; an empty rectangle when top > bottom
    } cases[] = {
        {"bar shown: 10..30 lands at 30..50", true, 40, 50},
        {"bar hidden: 10..30 stays above the dialog", false, 0x7FFF, -32768},
    };
    for (const auto &row : cases) {
        set_status_bar_visibility(row.bar_shown);
        // An inverted rectangle means nothing is dirty. Without this reset the hidden-bar row
        // would still see the 40..50 left by the row before it.
        dialog->dirty_bounds = {0x7FFF, 0x7FFF, -32768, -32768};
        rectangle2d rectangle = {10, 0, 30, 50};
        invalidate_vesk_dialog(&rectangle);
        EXPECT_EQ(dialog->dirty_bounds.top, row.dirty_top) << row.name;
        EXPECT_EQ(dialog->dirty_bounds.bottom, row.dirty_bottom) << row.name;
    }
    set_status_bar_visibility(false);
    // The shell lets go of both bar dialogs before they are disposed.
    set_bar_dialogs_for_tests(nullptr, nullptr);
    dispose_dialog(dialog);
    dispose_dialog(status);
}

} // namespace
} // namespace vesk
