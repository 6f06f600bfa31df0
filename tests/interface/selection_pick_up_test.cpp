// selection_pick_up_test.cpp: a click on an item lying on the ground. Items are not solid, so only the exact pass
// finds them, on their drawn sprite; the pick-up goes out only when every selected unit could take the item, and any
// other click there falls through to the ground beneath and moves.

#include <gtest/gtest.h>

#include <vector>

#include "content/demo_projectiles.h"
#include "content/projectile_writer.h"
#include "support/selection_fixture.h"
#include "units/artifact_definitions.h"
#include "units/monster_items.h"
#include "world/projectiles.h"

namespace vesk {
namespace {

inline constexpr tag ITEM = make_tag("tsi0");
// An item's sprite is small: eight pixels square round its ground point.
inline constexpr int16_t ITEM_SPRITE = 8;

class selection_pick_up : public test::selection_fixture {
protected:
    // Our two units and an item, drawn, with the item's kind carrying an artifact any unit may take.
    void start_with_item(point2d item_at)
    {
        projectile_definition kind = plain();
        kind.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
        kind.sequence_indexes[_projectile_sequence_in_flight] = _demo_item_sequence;
        start(test::our_row(), test::enemy_far(), plain_kind(), GAMEPLAY_VERSION_180,
            {make_projectile_tag(ITEM, "test item", kind)});
        artifact_definition artifact = *get_default_artifact_definition();
        artifact.monster_restriction_tag = file_tag(NONE);
        artifact.monster_restriction_type = NONE;
        artifact.monster_override_type = NONE;
        for (int16_t &type : artifact.projectile_types) type = NONE;
        get_projectile_definition(type_of(ITEM))->artifact_index = new_definition(&artifact_definitions,
            make_tag("tsa0") + tag(serial++ % 64), &artifact);
        item = lay(test::world_of(item_at));
        ASSERT_NE(item, NONE);
        build_frame({item}, ITEM_SPRITE);
    }
    int16_t lay(world_point2d at)
    {
        int16_t projectile = make(type_of(ITEM), {at.x, at.y, 0});
        if (projectile == NONE) return NONE;
        int16_t object = get_projectile_data(projectile)->object_index;
        sleep_projectile(projectile);
        return object;
    }

    int16_t item = NONE;
    static inline int serial = 0;
};

TEST_F(selection_pick_up, a_click_on_the_item_picks_it_up_only_when_every_selected_unit_could_take_it)
{
    const point2d item_at = {300, 200};
    struct row {
        const char *what;
        point2d click;
        bool full_hands; // the second unit already holds something, and has no room for more
        bool picks_up;
    };
    const row rows[] = {
        {"on its ground point", item_at, false, true},
        {"on its sprite's corner", {int16_t(item_at.x + 4), int16_t(item_at.y - 4)}, false, true},
        {"beside its sprite", {int16_t(item_at.x + 7), item_at.y}, false, false},
        {"one of the units cannot take it", item_at, true, false},
    };
    for (const row &r : rows) {
        start_with_item(item_at);
        const std::vector<int16_t> ours = {units[0], units[1]};
        if (r.full_hands) {
            const int16_t held = lay(position_of(ours[1]));
            ASSERT_NE(give_object_to_monster(ours[1], held), 0u) << r.what;
            build_frame({item}, ITEM_SPRITE);
        }
        click(test::screen_of(position_of(ours[0])));
        click(test::screen_of(position_of(ours[1])), {_shift_down_bit});
        ASSERT_EQ(selected(), std::vector<int16_t>({ours[0], ours[1]})) << r.what;
        drain();

        click(r.click);
        const std::vector<test::command_bytes> sent = drain();
        ASSERT_EQ(sent.size(), 1u) << r.what;
        if (!r.picks_up) {
            EXPECT_EQ(sent[0].verb, _command_movement) << r.what;
            continue;
        }
        ASSERT_EQ(sent[0].verb, _command_pick_up) << r.what;
        alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
        decoded_command decoded;
        ASSERT_TRUE(decode(sent[0], buffer, &decoded)) << r.what;
        const auto *order = static_cast<const command_pick_up_data *>(decoded.record);
        EXPECT_EQ(order->object_index, item) << r.what;
        EXPECT_EQ(order->object_identifier, get_object_data(item)->identifier) << r.what;
        ASSERT_EQ(decoded.monster_count, 2) << r.what;
        EXPECT_EQ(decoded.monster_identifiers[0], unit(ours[0])->identifier) << r.what;
        EXPECT_EQ(decoded.monster_identifiers[1], unit(ours[1])->identifier) << r.what;
    }
}

} // namespace
} // namespace vesk
