// overhead_map_sketch_bytes_test.cpp: a stroke drawn with the mouse on the map in sketch mode goes to the team as
// sketch commands whose bytes are pinned here: the start command, then commands of 19 points and an end point, each
// after the first starting with the last point the one before sent, and on release the rest of the stroke.

#include <gtest/gtest.h>

#include <string>

#include "support/overhead_map_fixture.h"
#include "units/commands.h"

namespace vesk::test {
namespace {

class overhead_map_sketch_bytes : public overhead_map_fixture_base {
protected:
    void SetUp() override
    {
        overhead_map_fixture_base::SetUp();
        initialize_commands();
        dispose_commands_from_old_map();
        initialize_commands_for_new_map();
    }
    void TearDown() override
    {
        dispose_commands_from_old_map();
        overhead_map_fixture_base::TearDown();
    }
    // The outgoing commands as hex, one a line: the header as queued, the body as sent.
    static std::string sent()
    {
        std::string text;
        static const char digits[] = "0123456789abcdef";
        while (command_header *command = dequeue_outgoing_command()) {
            const byte *bytes = reinterpret_cast<const byte *>(command);
            for (int16_t i = 0; i < command->size; ++i) {
                if (i == 8) text += ' ';
                text += digits[bytes[i] >> 4];
                text += digits[bytes[i] & 15];
            }
            text += '\n';
        }
        return text;
    }
};

TEST_F(overhead_map_sketch_bytes, a_long_stroke_goes_out_in_commands_of_twenty_points_each_continuing_the_last)
{
    // A 200-pixel picture at scale 1: a pointer dx pixels into the map is sketch unit dx.
    start_overhead(overhead_collection(200, 200));
    shown();
    ASSERT_TRUE(get_overhead_map_state());
    sent();
    change_sketch_mode(true);
    // 40 points 11 units apart (each taken whatever the clock): rows of 16 left to right, 11 rows apart.
    for (int i = 0; i < 40; i++) {
        const int16_t x = int16_t(640 - 5 - 200 + 10 + 11 * (i % 16)), y = int16_t(5 + 10 + 11 * (i / 16));
        action_data drag = action({_left_mouse_down_bit}, {x, y});
        EXPECT_TRUE(action_for_overhead_map(&drag)) << i;
    }
    action_data release = action({});
    action_for_overhead_map(&release);

    // Size, verb 13, no player yet, time 0; then the flags, the point count and the points (x, y), big-endian.
    const std::string expected = "0c000dff00000000 00010000\n"
                                 // points 0..18, then the end point
                                 "34000dff00000000 000000140a0a150a200a2b0a360a410a4c0a570a620a6d0a780a830a8e0a"
                                 "990aa40aaf0a0a15151520150000\n"
                                 // point 18 again, points 19..36, the end point
                                 "34000dff00000000 0000001420152b15361541154c15571562156d15781583158e159915a415"
                                 "af150a20152020202b2036200000\n"
                                 // point 36 again, points 37..39 and the stroke's end
                                 "16000dff00000000 00000005362041204c2057200000\n";
    EXPECT_EQ(sent(), expected);
}

} // namespace
} // namespace vesk::test
