// munger_action_test.cpp: "mung" run through the trigger: its program of instructions and operands editing other
// actions' parameters and switching, deleting, succeeding or rebooting them, bad names, and a munger that deletes
// itself.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "map_actions/map_actions_private.h"
#include "support/map_actions_fixture.h"

namespace vesk {
namespace {

using test::log_capture;

// The tests write a program as the munger's own parameters, trigger it, and inspect the actions it
// names. An instruction is a list of action identifiers whose field name is the operation, and the
// parameter operations take the operand that follows it. Those edit one target, while the action
// operations go through the whole list. Instructions run in the order they are stored, so the
// order in which a test lists them is part of what it checks.
constexpr tag SUBJ = make_tag("subj");

// Takes the operation as a tag, for tables where it varies by row. The overload below takes it as
// a literal.
content_map_action_parameter instruction(tag field_name, std::initializer_list<int16_t> identifiers)
{
    return content_short_parameter(field_name, _parameter_action_identifier, identifiers);
}

content_map_action_parameter instruction(const char (&field)[5], std::initializer_list<int16_t> identifiers)
{
    return instruction(make_tag(field), identifiers);
}

// An operand is an ordinary parameter. Its name and type say which parameters of the target are
// edited, and its elements are the new content.
content_map_action_parameter subjects(std::initializer_list<int16_t> identifiers)
{
    return content_short_parameter(SUBJ, _parameter_monster_identifier, identifiers);
}

// The elements of each own parameter of that name and type, in order.
std::vector<std::vector<int16_t>> own_lists(int16_t action_index, tag field_name, int16_t type)
{
    // Walks the parameters by number, because a lookup by name would give only one of several with
    // the same name. Each stays a list of its own, so {1, 2}, {3} and {1, 2, 3} are told apart.
    std::vector<std::vector<int16_t>> lists;
    for (int16_t n = 0; n < get_map_action_parameter_count(action_index); ++n) {
        map_action_parameter parameter;
        build_map_action_parameter(&parameter, action_index, n);
        if (parameter.field_name != field_name || parameter.type != type) continue;
        std::vector<int16_t> elements(size_t(parameter.count));
        // Identifiers are 16 bits wide, hence two bytes for each element. An empty parameter skips
        // the copy and yields an empty list.
        if (parameter.count) memcpy(elements.data(), extract_parameter_array_address(&parameter), elements.size() * 2);
        lists.push_back(elements);
    }
    return lists;
}

using lists = std::vector<std::vector<int16_t>>;

class munger_action : public test::running_map_actions_fixture {
protected:
    static int16_t munger(const std::vector<content_map_action_parameter> &parameters)
    {
        return action_of(make_tag("mung"), parameters);
    }
    static int16_t id(int16_t index) { return get_map_action_identifier(index); }
};

// The first target starts with {1, 2} and {3}, and the operand is {7, 8, 9}. Replacing leaves one
// list in place of both, deleting clears both, and appending extends only the first, to {1, 2, 7,
// 8, 9}. Where the target has none, inserting and appending both create it.
TEST_F(munger_action, parameter_operations_edit_the_first_live_target)
{
    struct row {
        const char *what;
        tag operation;
        bool target_has_subjects;
        lists expected;
    } rows[] = {
        {"insert after the old ones", make_tag("pins"), true, {{1, 2}, {3}, {7, 8, 9}}},
        {"replace every old one", make_tag("prep"), true, {{7, 8, 9}}},
        {"delete every old one", make_tag("pdel"), true, {}},
        {"append to the first one", make_tag("papp"), true, {{1, 2, 7, 8, 9}, {3}}},
        {"append creates it", make_tag("papp"), false, {{7, 8, 9}}},
        {"insert without one", make_tag("pins"), false, {{7, 8, 9}}},
    };
    for (const row &r : rows) {
        dispose_map_actions_from_old_map();
        start();
        int16_t target = action_with(r.target_has_subjects
                ? std::vector<content_map_action_parameter>{subjects({1, 2}), subjects({3})}
                : std::vector<content_map_action_parameter>{});
        int16_t second = action_with({subjects({4})});
        int16_t gone = action_with({});
        // Kept from before the deletion, so the instruction can begin with an identifier that no
        // longer names an action.
        int16_t gone_identifier = id(gone);
        delete_map_action(gone);
        // The dead identifier is passed over; the second live target gets nothing: its operand went to the first.
        int16_t index = munger({instruction(r.operation, {gone_identifier, id(target), id(second)}),
            {SUBJ, _parameter_monster_identifier, {}}, subjects({7, 8, 9})});
        EXPECT_EQ(trigger_map_action(index), _map_action_proc_executed_flag) << r.what;
        EXPECT_EQ(own_lists(target, SUBJ, _parameter_monster_identifier), r.expected) << r.what;
        // The second target must keep its {4} under every operation, deletion and replacement
        // included.
        EXPECT_EQ(own_lists(second, SUBJ, _parameter_monster_identifier), (lists{{4}})) << r.what;
    }
}

// A lookup by name returns the first match, so element 0 is still 1 and not the 7 of the inserted
// list.
TEST_F(munger_action, an_inserted_parameter_comes_after_the_old_one_which_lookups_still_find)
{
    int16_t target = action_with({subjects({1, 2})});
    int16_t index = munger({instruction("pins", {id(target)}), subjects({7, 8, 9})});
    trigger_map_action(index);
    int16_t first = 0;
    EXPECT_TRUE(get_indexed_short_integer_parameter(target, SUBJ, _parameter_monster_identifier, &first, 0));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(own_lists(target, SUBJ, _parameter_monster_identifier), (lists{{1, 2}, {7, 8, 9}}));
}

// A replacement must not remove the old parameter before it has something to put there, so {1}
// stays.
TEST_F(munger_action, an_instruction_without_an_operand_does_nothing)
{
    int16_t target = action_with({subjects({1})});
    int16_t index = munger({instruction("prep", {id(target)})});
    trigger_map_action(index);
    EXPECT_EQ(own_lists(target, SUBJ, _parameter_monster_identifier), (lists{{1}}));
}

// One target is activated and then deactivated. It ends inactive, but its has-been-activated flag
// shows that the first instruction did run, which a final state alone would not prove.
TEST_F(munger_action, action_operations_apply_to_every_live_target_in_order)
{
    int16_t both = action_with({});
    int16_t on = action_with({});
    int16_t succeeded = action_with({});
    int16_t deleted = action_with({});
    // Taken before the trigger, because the index means nothing once the action is deleted.
    int16_t deleted_identifier = id(deleted);
    int16_t index = munger({instruction("aact", {id(both), id(on)}), instruction("adea", {id(both)}),
        instruction("asuc", {id(succeeded)}), instruction("adel", {deleted_identifier})});
    log_capture log;
    trigger_map_action(index);
    EXPECT_TRUE(get_map_action(on)->flags & _map_action_is_active_flag);
    EXPECT_FALSE(get_map_action(both)->flags & _map_action_is_active_flag);
    EXPECT_TRUE(get_map_action(both)->flags & _map_action_has_been_activated_flag);
    EXPECT_TRUE(get_map_action(succeeded)->flags & _map_action_succeeded_flag);
    EXPECT_EQ(action_identifier_to_action_index(deleted_identifier), NONE);
    EXPECT_TRUE(log.contains("MA [mung] <unnamed action>  Munging...\n"));
}

TEST_F(munger_action, reboot_exists_above_1720_and_bad_names_are_skipped_for_each_live_target)
{
    // The two versions lie on either side of the limit. At 1720 "areb" is reported as a bad name
    // and the target keeps its parameter and flag, while at 1721 the target loses both. The other
    // two names are bad in either version.
    for (int32_t version : {1720, 1721}) {
        dispose_map_actions_from_old_map();
        start();
        get_map_action_engine_state()->debug = true;
        current_gameplay_version = version;
        int16_t booted = action_with({{make_tag("#glo"), _parameter_integer, {1, 0, 0, 0}}});
        // Set by hand so that there is a flag for the reboot to clear.
        get_map_action(booted)->flags |= _map_action_succeeded_flag;
        int16_t other = action_with({});
        int16_t index = munger({instruction("areb", {id(booted)}), instruction("adti", {id(other)}),
            instruction("acos", {id(other), id(booted), 999})});
        log_capture log;
        trigger_map_action(index);
        bool rebooted = version > 1720;
        EXPECT_EQ(get_map_action_parameter_count(booted), rebooted ? 0 : 1) << version;
        EXPECT_EQ((get_map_action(booted)->flags & _map_action_succeeded_flag) == 0, rebooted) << version;
        const std::string text = log.text();
        EXPECT_EQ(text.find("bad munger field name areb\n") != std::string::npos, !rebooted) << text;
        EXPECT_NE(text.find("bad munger field name adti\n"), std::string::npos) << text;
        // One line per live target of the list.
        size_t first = text.find("bad munger field name acos\n");
        ASSERT_NE(first, std::string::npos) << text;
        size_t second = text.find("bad munger field name acos\n", first + 1);
        EXPECT_NE(second, std::string::npos) << text;
        // The list has three identifiers, but 999 names no live action, so a third line would mean
        // that dead targets are reported too.
        EXPECT_EQ(text.find("bad munger field name acos\n", second + 1), std::string::npos) << text;
    }
}

// The munger stands first in its own deletion list. Once it is gone, neither the rest of that list
// nor the next instruction may run: the filler stays alive and the later action stays inactive.
// The trigger still returns the executed flag.
TEST_F(munger_action, a_munger_deleting_itself_ends_its_walk)
{
    int16_t later = action_with({});
    int16_t filler = action_with({});
    // Made empty at first, because the program needs the munger's own identifier, which exists
    // only after this call.
    int16_t index = munger({});
    int16_t self = id(index);
    std::vector<content_map_action_parameter> program = {instruction("adel", {self, id(filler)}),
        instruction("aact", {id(later)})};
    for (const content_map_action_parameter &row : program) {
        map_action_parameter parameter;
        ASSERT_TRUE(new_map_action_parameter(&parameter, index, row.field_name, row.type));
        // The elements are held as bytes, so the number of 16-bit identifiers is half their size.
        ASSERT_TRUE(set_map_action_parameter(&parameter, int16_t(row.elements.size() / 2), row.elements.data()));
    }
    EXPECT_EQ(trigger_map_action(index), _map_action_proc_executed_flag);
    EXPECT_EQ(action_identifier_to_action_index(self), NONE);
    EXPECT_NE(action_identifier_to_action_index(id(filler)), NONE);
    EXPECT_FALSE(get_map_action(later)->flags & _map_action_is_active_flag);
}

// Appending to a parameter of the munger itself grows the buffer under the operand; the copy aside keeps it whole.
TEST_F(munger_action, appending_to_itself_reads_the_operand_before_the_move)
{
    int16_t index = munger({subjects({1}), instruction("papp", {0}), subjects({5, 6, 7})});
    int16_t self = id(index);
    map_action_parameter parameter;
    // Parameter 1 is the "papp" instruction, after the list {1} at 0. Its identifier is
    // overwritten with the munger's own, known only once the action exists, and the count stays 1.
    build_map_action_parameter(&parameter, index, 1);
    ASSERT_TRUE(set_map_action_parameter(&parameter, 1, &self));
    trigger_map_action(index);
    // The first list of that name grows from {1} to {1, 5, 6, 7}. The operand has the same name
    // and type, so it shows up as the second list and must come through unchanged.
    EXPECT_EQ(own_lists(index, SUBJ, _parameter_monster_identifier), (lists{{1, 5, 6, 7}, {5, 6, 7}}));
}

} // namespace
} // namespace vesk
