// room_goldens_test.cpp: the lobby's room pickers drawn at each screen encoding against reference frames: a closed
// room graphic on a ranked room with films, one held open over six rooms (one full, one highlighted, one tournament)
// and the room list with a selected row.

#include <gtest/gtest.h>

#include <string>

#include "content/lobby_writer.h"
#include "dialogs/icon_popup_control.h"
#include "dialogs/room_graphic_control.h"
#include "dialogs/room_list_control.h"
#include "graphics/bitmaps.h"
#include "metaserver/metaserver_lib.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

// Draws the three controls into one dialog and compares the rendered frame with a stored picture,
// once for each entry of GOLDEN_SCREENS. The room table is filled before the controls are added,
// so the popups and the list have rooms to show. The list then needs an idle call to take up its
// rows before a room can be selected, and the open popup is pressed last and never released, so
// its grid is still open when the frame is rendered.
constexpr tag GOLDEN_ROOM_LIST_TAG = make_tag("grli");
constexpr int16_t CLOSED = 1, OPEN = 2, LIST = 3;
// Rectangles are written top, left, bottom, right, while points are x first: the press at {305,
// 25} lies inside the item at {20, 300, 30, 310}.
constexpr rectangle2d DIALOG_BOUNDS = {0, 0, 480, 640};

class room_goldens : public ::testing::TestWithParam<test::golden_screen>, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        start(GetParam().encoding, GetParam().bit_depth, false, {make_room_graphics_tag()});
        reset_metaserver_lobby_queries();
        register_control_handler(GOLDEN_ROOM_LIST_TAG, room_list_control_def_proc);
    }
    void TearDown() override
    {
        // The current room is shared between room graphics, so it is cleared while the dialog
        // still exists and does not reach the next screen's run.
        set_current_room_counts(dialog, CLOSED, NONE, 0, 0);
        reset_metaserver_lobby_queries();
        stop();
    }
    void press(int16_t id, point2d where, bool down)
    {
        action_data action = {};
        action.pointer = where;
        action.key_code = action.ascii_code = NONE;
        if (down) set_action_flag(&action, _left_mouse_down_bit);
        param_control_click_verb parameters = {&action};
        find_control(dialog, id)->handler(_control_click_verb, dialog, id, &parameters);
    }
};

TEST_P(room_goldens, the_room_pickers)
{
    const word both = _room_supports_recording_stream_flag | _room_requires_recording_stream_flag;
    // The array index becomes the room id. Room 1 carries both stream flags and room 4 only one of
    // them, so the frame holds both cases of the films badge.
    const metaserver_room_entry rooms[] = {{true, 12, 3, 0, 0, _unranked_room, 0},
        {true, 40, 9, 0, 0, _ranked_room, both}, {true, 64, 20, 0, 0, _unranked_room, 0},
        {true, 5, 1, 0, 0, _tournament_room, 0},
        {true, 0, 0, 0, 0, _unranked_room, _room_supports_recording_stream_flag}, {true, 7, 2, 0, 0, _ranked_room, 0}};
    for (int16_t id = 0; id < 6; ++id) set_metaserver_room_entry(id, &rooms[id]);
    move_dialog(dialog, &DIALOG_BOUNDS);
    set_dialog_background(dialog, elements, _dialog_elements_sequence_dialog_background);
    add(DIALOG_ROOM_GRAPHIC_TAG, CLOSED, {20, 20, 30, 30});
    add(DIALOG_ROOM_GRAPHIC_TAG, OPEN, {20, 300, 30, 310});
    add(GOLDEN_ROOM_LIST_TAG, LIST, {200, 20, 330, 260});
    set_room_graphic_bitmap(dialog, CLOSED, 1);
    set_current_room_counts(dialog, CLOSED, 1, 40, 9);
    // Selecting a room that has no row leaves the selection as it was, so the rows must be there
    // before room 3 is selected.
    find_control(dialog, LIST)->handler(_control_idle_verb, dialog, LIST, nullptr);
    select_room_by_identifier(dialog, LIST, 3);

    // Held down over the fourth place (room 3), the grid open.
    auto *open = static_cast<icon_popup_control_data *>(get_dialog_item_extra_data(dialog, OPEN));
    ASSERT_NE(open, nullptr);
    press(OPEN, {305, 25}, true);
    const rectangle2d cell = icon_popup_cell_bounds(open, 3);
    // The first press opened the grid; this one moves the held button to the middle of the cell,
    // which highlights it.
    press(OPEN, {int16_t((cell.left + cell.right) / 2), int16_t((cell.top + cell.bottom) / 2)}, true);
    ASSERT_EQ(open->highlighted_icon_place, 3);

    test::bitmap_pointer frame(
        new_bitmap(test::GOLDEN_FRAME_WIDTH, test::GOLDEN_FRAME_HEIGHT, 0, GetParam().encoding, 0));
    ASSERT_NE(frame, nullptr);
    zero_bitmap_pixels(frame.get());
    set_dialog_dirty(dialog);
    render_dialogs(frame.get());
    const std::string file = std::string("rooms_") + GetParam().name + ".bmp";
    // The screen's name is part of the file name, so the runs do not overwrite each other's
    // frames.
    ASSERT_TRUE(write_bitmap_to_file_highlevel(frame.get(), nullptr, "frames", file.c_str()));
    EXPECT_TRUE(test::matches_golden_file(test::read_file("frames/" + file), std::string("rooms_") + GetParam().name,
        test::DIALOG_GOLDEN_FOLDER));
}

INSTANTIATE_TEST_SUITE_P(screens, room_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const ::testing::TestParamInfo<test::golden_screen> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
