// active_squads_test.cpp: squads of units in their shared pool, and the list of tag dependencies.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/errors.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "units/active_squads.h"
#include "units/dependencies.h"

namespace vesk::test {
namespace {

// Exercises the squad pool and the dependency list through two fixtures that keep their global
// state fresh between tests. The squad fixture starts the module once per process but builds and
// disposes the per-map pool around each test. Its helpers make a squad from unit numbers and read
// its members back, so tests compare plain vectors in order. The dependency fixture does the same
// with pairs of tags. Running out of memory ends the program, so those cases run in a child
// process whose exit status and log are examined.
class active_squads_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new fixture object, so only a static flag can remember that the module
        // has been started.
        static bool started = false;
        if (!started) initialize_active_squads();
        started = true;
        initialize_active_squads_for_new_map();
    }
    void TearDown() override
    {
        dispose_active_squads_from_old_map();
        reset_error_state();
    }

    static int16_t squad_of(std::vector<int16_t> units, int16_t formation = 2)
    {
        new_active_squad_data data = {};
        for (int16_t unit : units) data.monster_indexes[data.monster_count++] = unit;
        data.formation_index = formation;
        return new_active_squad(&data);
    }
    // The buffer is one longer than the pool's capacity, so a squad holding too many units shows
    // up as a wrong size instead of being cut to the expected one.
    static std::vector<int16_t> members(int16_t squad)
    {
        int16_t units[MAXIMUM_NUMBER_OF_SQUAD_MONSTERS + 1];
        int16_t count = get_active_squad_monsters(squad, units, MAXIMUM_NUMBER_OF_SQUAD_MONSTERS + 1);
        return std::vector<int16_t>(units, units + count);
    }
};

TEST_F(active_squads_test, a_unit_added_to_a_second_squad_leaves_the_first_which_goes_when_empty)
{
    const int16_t first = squad_of({4, 7}), second = squad_of({9});
    ASSERT_NE(first, NONE);
    ASSERT_NE(second, NONE);
    EXPECT_EQ(try_and_get_active_squad_data(first)->formation_index, 2);
    const int16_t seven = 7, four = 4;
    // Unit 7 moves from {4, 7} to the end of {9}. Moving 4 next empties the first squad, and its
    // index then looks up as null.
    add_monsters_to_active_squad(second, &seven, 1);
    EXPECT_EQ(members(first), (std::vector<int16_t>{4}));
    EXPECT_EQ(members(second), (std::vector<int16_t>{9, 7}));
    add_monsters_to_active_squad(second, &four, 1);
    EXPECT_EQ(try_and_get_active_squad_data(first), nullptr);
    EXPECT_EQ(members(second), (std::vector<int16_t>{9, 7, 4}));
    const int16_t all[] = {9, 7, 4};
    remove_monsters_from_active_squads(all, 3);
    EXPECT_EQ(try_and_get_active_squad_data(second), nullptr);
    // The freed pool entries serve again.
    EXPECT_EQ(members(squad_of({1, 2, 3})), (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(active_squads_test, the_pool_holds_256_units_and_the_table_16_squads)
{
    std::vector<int16_t> units;
    // This makes 257 units, 0 to 256. The pool takes the first 256, so the last one held is 255.
    for (int16_t i = 0; i < MAXIMUM_NUMBER_OF_SQUAD_MONSTERS + 1; ++i) units.push_back(i);
    const int16_t big = squad_of(units);
    const std::vector<int16_t> held = members(big);
    EXPECT_EQ(held.size(), size_t(MAXIMUM_NUMBER_OF_SQUAD_MONSTERS));
    EXPECT_EQ(held.back(), MAXIMUM_NUMBER_OF_SQUAD_MONSTERS - 1);
    EXPECT_TRUE(members(squad_of({300})).empty()) << "no room left in the pool";
    // The big squad and the memberless one of unit 300 already fill two of the sixteen entries, so
    // fourteen more fit and the next gets NONE.
    for (int16_t i = 2; i < MAXIMUM_ACTIVE_SQUADS_PER_MAP; ++i) EXPECT_NE(squad_of({}), NONE) << i;
    EXPECT_EQ(squad_of({}), NONE);
}

TEST_F(active_squads_test, a_map_without_memory_for_the_pool_ends_the_program_as_out_of_memory)
{
    log_capture log;
    child_result child = run_in_child([] {
        // SetUp has already built a pool, so it is disposed before the failing allocation is armed
        // and tried.
        dispose_active_squads_from_old_map();
        fail_next_squad_pool_allocation();
        initialize_active_squads_for_new_map();
    });
    EXPECT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exit_status, _error_out_of_memory) << child.output;
    EXPECT_TRUE(log.contains("couldn't allocate memory for squad monster pool")) << log.text();
}

class dependencies_test : public ::testing::Test {
protected:
    void SetUp() override { initialize_dependencies(); }
    void TearDown() override
    {
        const dependency *list = nullptr;
        get_dependencies(&list);
        // A test may have disposed the list itself, which leaves a null pointer here and nothing
        // to dispose.
        if (list) dispose_dependencies();
        reset_error_state();
    }
    static std::vector<std::pair<tag, tag>> held()
    {
        const dependency *list = nullptr;
        int32_t count = get_dependencies(&list);
        std::vector<std::pair<tag, tag>> pairs;
        for (int32_t i = 0; i < count; ++i) pairs.push_back({list[i].group, list[i].subgroup});
        return pairs;
    }
};

TEST_F(dependencies_test, each_pair_is_kept_once_and_preferences_never)
{
    const tag unit = make_tag("unit"), mesh = make_tag("mesh"), a = make_tag("aaaa"), b = make_tag("bbbb");
    add_dependency(unit, a);
    add_dependency(unit, b);
    // This repeats the first pair and adds nothing. The mesh pair below shares only its subgroup
    // with it, so it counts as new.
    add_dependency(unit, a);
    add_dependency(mesh, a);
    add_dependency(make_tag("pref"), a);
    EXPECT_EQ(held(), (std::vector<std::pair<tag, tag>>{{unit, a}, {unit, b}, {mesh, a}}));
}

TEST_F(dependencies_test, the_list_holds_1000_pairs)
{
    // Subgroups run from 0 to 1004. The last five find the list full, so the final pair kept has
    // subgroup 999.
    for (tag i = 0; i < tag(MAXIMUM_NUMBER_OF_DEPENDENCIES) + 5; ++i) add_dependency(make_tag("unit"), i);
    const auto pairs = held();
    ASSERT_EQ(pairs.size(), size_t(MAXIMUM_NUMBER_OF_DEPENDENCIES));
    EXPECT_EQ(pairs.back().second, tag(MAXIMUM_NUMBER_OF_DEPENDENCIES - 1));
}

TEST_F(dependencies_test, without_memory_for_the_list_the_program_ends_as_out_of_memory)
{
    log_capture log;
    child_result child = run_in_child([] {
        dispose_dependencies();
        fail_next_dependency_list_allocation();
        initialize_dependencies();
    });
    EXPECT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exit_status, _error_out_of_memory) << child.output;
    // The 8000 bytes are 1000 entries of 8, a group tag and a subgroup tag each.
    EXPECT_TRUE(log.contains("couldn't allocate #8000 bytes for dependency list.")) << log.text();
}

TEST_F(dependencies_test, nothing_is_added_without_a_list)
{
    dispose_dependencies();
    log_capture log;
    add_dependency(make_tag("unit"), make_tag("aaaa"));
    EXPECT_TRUE(held().empty());
    EXPECT_TRUE(log.contains("globals.list")) << log.text();
}

} // namespace
} // namespace vesk::test
