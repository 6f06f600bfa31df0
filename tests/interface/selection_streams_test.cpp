// selection_streams_test.cpp: the bytes the mouse's attacks put on the command stream, written out by hand from the
// stored layout (big-endian fields, arrays as a count and unit identifiers): a click on an enemy, a click on the
// ground in attack mode, and nothing from a selection the player does not command.

#include <gtest/gtest.h>

#include <vector>

#include "support/selection_fixture.h"
#include "world/mesh.h"

namespace vesk::test {
namespace {

// A command body written field by field as it is stored.
struct stored_body {
    std::vector<byte> bytes;
    stored_body &be16(int32_t value)
    {
        bytes.push_back(byte(uint16_t(value) >> 8));
        bytes.push_back(byte(value));
        return *this;
    }
    stored_body &be32(int32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(byte(uint32_t(value) >> shift));
        return *this;
    }
    // A unit array: the count, then each unit's identifier.
    stored_body &units(const std::vector<int16_t> &identifiers)
    {
        be16(int32_t(identifiers.size()));
        for (int16_t identifier : identifiers) be16(identifier);
        return *this;
    }
};

class selection_streams : public selection_fixture {
protected:
    std::vector<int16_t> identifiers(const std::vector<int16_t> &slots) const
    {
        std::vector<int16_t> out;
        for (int16_t slot : slots) out.push_back(unit(slot)->identifier);
        return out;
    }
    void attack_key_held(std::vector<int16_t> bits)
    {
        bits.push_back(_selection_attack_bit);
        act({0, 0}, bits);
    }
};

TEST_F(selection_streams, an_enemy_clicked_is_a_target_order_and_the_ground_in_attack_mode_an_attack_on_the_spot)
{
    start(our_row(), enemy_far());
    const std::vector<int16_t> ours(units.begin(), units.begin() + 3);
    const int16_t enemy = units[3];

    for (int16_t slot : ours) add_monster_index_to_current_selection(slot);
    click(screen_of(enemy_far()[0]));
    // No flags: the attackers, then the foes, the clicked one first (the only one within reach here).
    EXPECT_EQ(drain(),
        (std::vector<command_bytes>{
            {_command_target, stored_body().be16(0).units(identifiers(ours)).units(identifiers({enemy})).bytes}}));

    // The attack key held over a press on open ground: the spot at the ground's height there.
    select_nothing();
    for (int16_t slot : ours) add_monster_index_to_current_selection(slot);
    const point2d spot = {300, 300};
    const world_point2d ground = world_of(spot);
    attack_key_held({_latched_attack_bit});
    act(spot, {_left_mouse_click_bit, _left_mouse_down_bit, _selection_attack_bit});
    act(spot, {_selection_attack_bit});
    EXPECT_EQ(drain(),
        (std::vector<command_bytes>{{_command_attack_location,
            stored_body()
                .be16(0)
                .be16(0)
                .be32(ground.x)
                .be32(ground.y)
                .be32(get_mesh_height(&ground, 0))
                .units(identifiers(ours))
                .bytes}}));
    act(spot, {});

    // The enemy clicked with nothing selected is shown, not commanded: the ground then orders nothing.
    select_nothing();
    click(screen_of(enemy_far()[0]));
    ASSERT_EQ(selected(), (std::vector<int16_t>{enemy}));
    click(spot);
    attack_key_held({_latched_attack_bit});
    act(spot, {_left_mouse_click_bit, _left_mouse_down_bit, _selection_attack_bit});
    act(spot, {_selection_attack_bit});
    EXPECT_EQ(drain(), std::vector<command_bytes>{});
}

} // namespace
} // namespace vesk::test
