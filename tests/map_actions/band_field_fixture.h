// band_field_fixture.h: the field of two sides the band procedures are tested on, their parameters read back, and
// the draws of the synchronised generator counted.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "content/map_action_band_writer.h"
#include "content/map_action_unit_writer.h"
#include "map_actions/band_action_procs.h"
#include "spatial_field_fixture.h"
#include "support/log_capture.h"
#include "world/random.h"

namespace vesk::test {

// Band tests derive from the fixture here: it fields two teams in rows, then reads an action's
// parameters back as plain integers and lists. Team 0 comes first in the slots and first_enemy
// marks where team 1 begins, which all the side and identifier helpers rely on. Beside it stand a
// counter of random draws and a search for a seed with a wanted first draw, both working on the
// one shared generator.
constexpr world_distance FIELD_CELL = 512;

// Packs four characters into a tag with the first in the highest byte; a shorter name would be
// read past its end.
inline field_tag field(const char *name)
{
    return field_tag(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16
        | uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3])));
}

// Counts the draws of vesk_random while it lives.
struct draw_counter {
    // Static because the hook is a plain function without an argument for an instance. Two
    // counters alive at once would therefore share this number, and the second would reset it.
    static inline int32_t draws = 0;
    static void count() { ++draws; }
    draw_counter()
    {
        draws = 0;
        set_vesk_random_draw_hook(count);
    }
    // Removes the hook outright and does not bring back an earlier one.
    ~draw_counter() { set_vesk_random_draw_hook(nullptr); }
    draw_counter(const draw_counter &) = delete;
    draw_counter &operator=(const draw_counter &) = delete;
};

// The first seed from 1 whose first draw the test accepts, and that draw.
template <typename test> uint32_t seed_whose_first_draw(test accepts, uint16_t *draw = nullptr)
{
    // The search has no upper limit, so a condition that no draw meets never returns. Its trial
    // draws are counted by a live draw_counter, so start the counter after seeding.
    for (uint32_t seed = 1;; ++seed) {
        set_random_seed(seed);
        const uint16_t value = vesk_random();
        if (accepts(value)) {
            if (draw) *draw = value;
            // The trial used up the draw, so the seed is set again and the caller's next draw is
            // the accepted value.
            set_random_seed(seed);
            return seed;
        }
    }
}

class band_field_fixture : public spatial_field_fixture {
protected:
    void SetUp() override { spatial_field_fixture::SetUp(); }
    void TearDown() override
    {
        // Cleared here as well, so a hook that a test set itself does not last into the next test.
        set_vesk_random_draw_hook(nullptr);
        spatial_field_fixture::TearDown();
    }
    // Team 0's soldiers, then team 1's, each a row 200 apart from its corner.
    ::testing::AssertionResult two_sides(int n, world_point2d corner0, int m, world_point2d corner1,
        std::vector<monster_definition> kinds = {soldier_kind(_monster_class_melee)},
        int32_t version = GAMEPLAY_VERSION_180)
    {
        std::vector<soldier_at> field;
        // Ten to a row: i = 12 stands 400 along and 200 down from the corner.
        for (int i = 0; i < n; ++i) field.push_back({0, 0, corner0.x + (i % 10) * 200, corner0.y + (i / 10) * 200});
        for (int i = 0; i < m; ++i) {
            // Team 1 takes the second kind if there is one, and otherwise shares kind 0 with team
            // 0.
            field.push_back(
                {int16_t(kinds.size() > 1 ? 1 : 0), 1, corner1.x + (i % 10) * 200, corner1.y + (i / 10) * 200});
        }
        first_enemy = size_t(n);
        // kinds is moved from here, so its size has to be read before this line.
        auto started = start_field(std::move(kinds), field, version);
        if (started) get_map_action_engine_state()->debug = true;
        return started;
    }
    std::vector<int16_t> side0() const { return {slots.begin(), slots.begin() + long(first_enemy)}; }
    std::vector<int16_t> side1() const { return {slots.begin() + long(first_enemy), slots.end()}; }
    std::vector<int16_t> ids0() const { return identifiers(side0()); }
    std::vector<int16_t> ids1() const { return identifiers(side1()); }

    static int16_t id_of(int16_t action_index) { return get_map_action_identifier(action_index); }
    static int32_t integer_of(int16_t action_index, const char *name, int32_t missing = -99)
    {
        int32_t value;
        // A missing parameter gives the missing value, so pass another one where -99 could be a
        // real result.
        return get_indexed_long_integer_parameter(action_index, field(name), _parameter_integer, &value, 0) ? value
                                                                                                            : missing;
    }
    static std::vector<int16_t> list_of(int16_t action_index, const char *name, int16_t type)
    {
        map_action_parameter parameter;
        // An absent parameter and an empty one both come back as an empty list; use has to tell
        // them apart.
        if (!get_map_action_parameter(&parameter, action_index, _return_empty_arrays_flag | _dont_resolve_links_flag,
                field(name), type))
            return {};
        const auto *elements = static_cast<const int16_t *>(extract_parameter_array_address(&parameter));
        return elements ? std::vector<int16_t>(elements, elements + parameter.count) : std::vector<int16_t>{};
    }
    static std::vector<int16_t> actions_of(int16_t action_index, const char *name)
    {
        return list_of(action_index, name, _parameter_action_identifier);
    }
    static std::vector<int16_t> units_of(int16_t action_index, const char *name = "subj")
    {
        return list_of(action_index, name, _parameter_monster_identifier);
    }
    static bool has(int16_t action_index, const char *name, int16_t type)
    {
        // The null pointer asks only whether the parameter is there, and an empty array counts as
        // present.
        return get_map_action_parameter(nullptr, action_index, _return_empty_arrays_flag | _dont_resolve_links_flag,
            field(name), type);
    }
    static bool succeeded(int16_t action_index)
    {
        return get_map_action(action_index)->flags & _map_action_succeeded_flag;
    }
    // The centre of the spatial group holding the slot.
    static const spatial_group *group_holding(int16_t slot)
    {
        // Searches group by group and returns null for a slot that is in none of them.
        for (const spatial_group *group = first_spatial_group; group; group = group->next_group) {
            for (int16_t member : members(group))
                if (member == slot) return group;
        }
        return nullptr;
    }

    // Also the number of team 0's soldiers, set by two_sides; until then it is 0 and every slot
    // counts as side 1.
    size_t first_enemy = 0;
};

} // namespace vesk::test
