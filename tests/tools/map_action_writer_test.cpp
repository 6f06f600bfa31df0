// map_action_writer_test.cpp: the script writer: the tags it takes, the rows it refuses, and the prohibited teams
// action as the players' set-up reads it.

#include <gtest/gtest.h>

#include "content/map_action_writer.h"
#include "support/map_actions_fixture.h"

namespace vesk {
namespace {

// Passes script actions to build_map_actions_block and checks its result, the count it reports and
// whether the map actions are left initialized. Two tests call the builder directly, while the
// last goes through the fixture, loading a written script and reading it back with the engine's
// getters. The builder works only while no map has the map actions initialized.
class map_action_writer : public test::map_actions_fixture {};

TEST_F(map_action_writer, takes_the_procedure_tags_and_refuses_the_rest)
{
    struct row {
        tag action_tag;
        bool written;
    } rows[] = {
        {make_tag("move"), true},
        {make_tag("bear"), true},
        {make_tag("prta"), true},
        {tag(NONE), true},
        {make_tag("mov "), false},
        {make_tag("xxxx"), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(tag_to_string(r.action_tag));
        content_map_action action;
        action.tag = r.action_tag;
        // Declared inside the loop so that each row starts from zero: a refused row must still
        // show 0 and a written one 1.
        int32_t count = 0;
        std::vector<byte> block;
        EXPECT_EQ(build_map_actions_block({action}, &count, &block), r.written);
        EXPECT_EQ(count, r.written ? 1 : 0);
        EXPECT_FALSE(map_actions_initialized()); // the engine is handed back either way
    }
}

TEST_F(map_action_writer, refuses_rows_that_do_not_fit_and_never_while_a_map_holds_the_engine)
{
    content_map_action action;
    action.parameters = {{make_tag("half"), _parameter_integer, {1, 2, 3}}}; // 3 bytes of 4-byte elements
    int32_t count = 0;
    std::vector<byte> block;
    EXPECT_FALSE(build_map_actions_block({action}, &count, &block));
    start();
    EXPECT_FALSE(build_map_actions_block({content_map_action{}}, &count, &block));
    // The refusal must leave the running map's state up, so the builder may not tear down what
    // start() initialized.
    EXPECT_TRUE(map_actions_initialized());
}

TEST_F(map_action_writer, the_prohibited_teams_action_lists_the_scoring_then_the_teams)
{
    ASSERT_TRUE(load(test::write_script({content_prohibited_teams_action(4, {2, 7})})));
    EXPECT_EQ(get_map_action_tag(0), make_tag("prta"));
    int32_t elements[3] = {};
    // The scoring and the teams share one integer parameter, so scoring 4 with teams 2 and 7 gives
    // three elements.
    EXPECT_EQ(get_combined_map_action_parameter(0, make_tag("team"), _parameter_integer, elements, 3), 3);
    EXPECT_EQ(elements[0], 4);
    EXPECT_EQ(elements[1], 2);
    EXPECT_EQ(elements[2], 7);
}

} // namespace
} // namespace vesk
