// math_action_test.cpp: "math" run through the trigger: operands from constants and from other actions' fields, the
// operators in their order, the written results and their types, the destination field, and the debug lines.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "map_actions/map_actions_private.h"
#include "support/map_actions_fixture.h"

namespace vesk {
namespace {

using test::log_capture;

// The tests build a "math" action from typed parameters, trigger it, and read back what it wrote
// on itself as "resu" and "refx" and, where one is named, in a field of another action. Most tests
// walk a table of rows, and each row disposes of the old map and starts a new one, so no action or
// result carries over. The small builders make the parameters, and own() reads the results without
// following links, so a value found there was stored on that very action. The last test calls the
// division helpers directly, with no map.
constexpr uint32_t EXECUTED = _map_action_proc_executed_flag;
// In these tables the succeeded flag goes with a result other than zero. A comparison that comes
// out false, a product of 0 and a failed division all leave the executed flag alone.
constexpr uint32_t SUCCEEDED = _map_action_proc_executed_flag | _map_action_proc_succeeded_flag;
constexpr fixed HALF = FIXED_ONE / 2;

// The array reference takes exactly four characters and the terminator, so a field name of another
// length does not compile. That is why short names are padded, as in "<___" or "or__".
content_map_action_parameter integer(const char (&field)[5], int32_t value)
{
    return content_long_parameter(make_tag(field), _parameter_integer, {value});
}

content_map_action_parameter fixed_value(const char (&field)[5], fixed value)
{
    return content_long_parameter(make_tag(field), _parameter_fixed, {value});
}

content_map_action_parameter flag(const char (&field)[5])
{
    return content_flag_parameter(make_tag(field));
}

// The value of this parameter is itself a tag, stored as a 32-bit integer. The action reads it as
// the name of a field to look up or write on another action.
content_map_action_parameter field_name(const char (&field)[5], const char (&name)[5])
{
    return content_long_parameter(make_tag(field), _parameter_field_name, {int32_t(make_tag(name))});
}

content_map_action_parameter identifier(const char (&field)[5], int16_t value)
{
    return content_short_parameter(make_tag(field), _parameter_action_identifier, {value});
}

// An own parameter's type and element 0; type NONE when there is none, count 0 when it is empty.
struct written {
    int16_t type = NONE;
    int16_t count = 0;
    int32_t value = 0;
    // Type and count take part in the comparison as well as the value, so the right number stored
    // in the wrong type still fails a test.
    bool operator==(const written &) const = default;
};

std::ostream &operator<<(std::ostream &out, const written &w)
{
    return out << "{type " << w.type << ", count " << w.count << ", " << w.value << "}";
}

// Reads the first parameter of that name whatever its type, since the type asked for is NONE.
// Links are not resolved, so a value on a linked action is not mistaken for one written here, and
// an empty parameter is still found and reports its type with count 0.
written own(int16_t action_index, const char (&field)[5])
{
    map_action_parameter parameter;
    written result;
    if (!get_map_action_parameter(&parameter, action_index, _dont_resolve_links_flag | _return_empty_arrays_flag,
            make_tag(field), NONE)) {
        return result;
    }
    result.type = parameter.type;
    result.count = parameter.count;
    // Integer and fixed elements both take four bytes, so one copy serves both. An empty parameter
    // has no element to copy and leaves the value at 0.
    if (parameter.count > 0) memcpy(&result.value, extract_parameter_array_address(&parameter), 4);
    return result;
}

class math_action : public test::running_map_actions_fixture {
protected:
    static int16_t math(const std::vector<content_map_action_parameter> &parameters)
    {
        return action_of(make_tag("math"), parameters);
    }
};

constexpr written INTEGER(int32_t value)
{
    return {_parameter_integer, 1, value};
}

constexpr written FIXED(fixed value)
{
    return {_parameter_fixed, 1, value};
}

// Each row checks the integer form, the fixed form, the returned flags and the log line. With
// "div_" the quotient is whole even in the fixed form: 7 / 2 gives 3 and 3.0, not 3.5. With "%___"
// the operands are cut to whole numbers first, so 0.5 % 1 is logged as 0 % 1. Operators are tried
// in the action's own order, not that of the parameters: "xor_" listed before "-___" still
// subtracts, 5 - 3 = 2.
TEST_F(math_action, operators_compute_and_write_both_forms_of_the_result)
{
    struct row {
        const char *what;
        // A missing right operand counts as 0, as in the rows for "and", "or" and "+". On an
        // operand, the logical not comes before the sign: 0 with "lnot" and "lneg" becomes 1 and
        // then -1, while the other order would give 1.
        std::vector<content_map_action_parameter> parameters;
        uint32_t result;
        // The integer form rounds toward minus infinity: 0.5 * -0.5 is -0.25, stored as -16384 in
        // the fixed form and -1 in the integer one. The fixed form has only 16 integer bits, so
        // 70000 stays whole in "resu" but becomes 70000 - 65536 = 4464.0 in "refx".
        written resu, refx;
        // Only a part of the log has to match. Rows with "oneg" or "onot" look for the line of
        // that last step, where the first character is the operator: "--6.000000" is the minus
        // sign applied to -6.
        const char *line;
    } rows[] = {
        {"7 / 2", {integer("lint", 7), integer("rint", 2), flag("div_")}, SUCCEEDED, INTEGER(3), FIXED(3 * FIXED_ONE),
            "7.000000 / 2.000000 = 3.000000\n"},
        {"0.5 % 1", {fixed_value("lfix", HALF), integer("rint", 1), flag("%___")}, EXECUTED, INTEGER(0), FIXED(0),
            "0 % 1 = 0.000000\n"},
        {"-7 % 2 keeps the left sign", {integer("lint", -7), integer("rint", 2), flag("%___")}, SUCCEEDED, INTEGER(-1),
            FIXED(-FIXED_ONE), "-7 % 2 = -1.000000\n"},
        {"-3 * 2", {integer("lint", -3), integer("rint", 2), flag("*___")}, SUCCEEDED, INTEGER(-6),
            FIXED(-6 * FIXED_ONE), "-3.000000 * 2.000000 = -6.000000\n"},
        {"-3 * 2, negated", {integer("lint", -3), integer("rint", 2), flag("*___"), flag("oneg")}, SUCCEEDED,
            INTEGER(6), FIXED(6 * FIXED_ONE), "--6.000000 = 6.000000\n"},
        {"0.5 * -0.5 drops toward minus infinity",
            {fixed_value("lfix", HALF), fixed_value("rfix", -HALF), flag("*___")}, SUCCEEDED, INTEGER(-1),
            FIXED(-FIXED_ONE / 4), "0.500000 * -0.500000 = -0.250000\n"},
        {"-0.5 passed through", {fixed_value("lfix", -HALF)}, SUCCEEDED, INTEGER(-1), FIXED(-HALF),
            "-0.500000 = -0.500000 (no operand, left-value passed through)\n"},
        {"equal <", {integer("lint", 4), integer("rint", 4), flag("<___")}, EXECUTED, INTEGER(0), FIXED(0),
            "4.000000 < 4.000000 = 0.000000\n"},
        {"equal <, not", {integer("lint", 4), integer("rint", 4), flag("<___"), flag("onot")}, SUCCEEDED, INTEGER(1),
            FIXED(FIXED_ONE), "!0.000000 = 1.000000\n"},
        {"the first operator present wins", {integer("lint", 5), integer("rint", 3), flag("xor_"), flag("-___")},
            SUCCEEDED, INTEGER(2), FIXED(2 * FIXED_ONE), "5.000000 - 3.000000 = 2.000000\n"},
        {"<= ", {integer("lint", 3), integer("rint", 3), flag("<=__")}, SUCCEEDED, INTEGER(1), FIXED(FIXED_ONE),
            "3.000000 <= 3.000000 = 1.000000\n"},
        {">", {integer("lint", 3), integer("rint", 3), flag(">___")}, EXECUTED, INTEGER(0), FIXED(0),
            "3.000000 > 3.000000 = 0.000000\n"},
        {">=", {integer("lint", 2), integer("rint", 3), flag(">=__")}, EXECUTED, INTEGER(0), FIXED(0),
            "2.000000 >= 3.000000 = 0.000000\n"},
        {"==", {fixed_value("lfix", 2 * FIXED_ONE), integer("rint", 2), flag("==__")}, SUCCEEDED, INTEGER(1),
            FIXED(FIXED_ONE), "2.000000 == 2.000000 = 1.000000\n"},
        {"!=", {integer("lint", 2), integer("rint", 2), flag("!=__")}, EXECUTED, INTEGER(0), FIXED(0),
            "2.000000 != 2.000000 = 0.000000\n"},
        {"and", {integer("lint", 2), flag("and_")}, EXECUTED, INTEGER(0), FIXED(0),
            "2.000000 && 0.000000 = 0.000000\n"},
        {"or", {integer("lint", 2), flag("or__")}, SUCCEEDED, INTEGER(1), FIXED(FIXED_ONE),
            "2.000000 || 0.000000 = 1.000000\n"},
        {"xor", {integer("lint", 2), integer("rint", 1), flag("xor_")}, EXECUTED, INTEGER(0), FIXED(0),
            "2.000000 (xor) 1.000000 = 0.000000\n"},
        {"operand not and negative", {integer("lint", 0), flag("lnot"), flag("lneg"), flag("+___")}, SUCCEEDED,
            INTEGER(-1), FIXED(-FIXED_ONE), "-1.000000 + 0.000000 = -1.000000\n"},
        {"the integer constant before the fixed one", {fixed_value("lfix", HALF), integer("lint", 9)}, SUCCEEDED,
            INTEGER(9), FIXED(9 * FIXED_ONE), "9.000000 = 9.000000 (no operand"},
        {"the fixed form wraps to 16 integer bits", {integer("lint", 70000)}, SUCCEEDED, INTEGER(70000),
            FIXED(int32_t(uint32_t(70000 - 65536) << 16)), "70000.000000 = 70000.000000"},
    };
    for (const row &r : rows) {
        dispose_map_actions_from_old_map();
        start();
        // Set after start() for each row, so the expected line does not depend on what starting a
        // map leaves in the engine state.
        get_map_action_engine_state()->debug = true;
        int16_t index = math(r.parameters);
        // Opened after the action is built and closed at the end of the row, so the text holds
        // nothing logged by earlier rows.
        log_capture log;
        EXPECT_EQ(trigger_map_action(index), r.result) << r.what;
        EXPECT_EQ(own(index, "resu"), r.resu) << r.what;
        EXPECT_EQ(own(index, "refx"), r.refx) << r.what;
        EXPECT_TRUE(log.contains(r.line)) << r.what << "\n" << log.text();
    }
}

// The traps of the machine's division wrap instead; divisions by zero end the trigger with nothing written.
TEST_F(math_action, extreme_values_wrap_and_zero_divisors_write_nothing)
{
    // The expected values are the low 32 bits of a wider result. 65536 * 65536 is 2^32, whose low
    // 32 bits are 0. The least integer over -1/65536 is 2^47, which also leaves 0. Negating the
    // least integer gives 2^31, which reads back as the least integer again.
    struct row {
        const char *what;
        std::vector<content_map_action_parameter> parameters;
        uint32_t result;
        // The flags are the same for a result of 0 and for a failure, so this field tells them
        // apart: INTEGER(0) is a zero that was written, and the default value means that no "resu"
        // exists. The row 0.5 % 0.5 fails because both operands are cut to 0 before the divisor is
        // tested.
        written resu;
        const char *line;
    } rows[] = {
        {"least integer % -1", {integer("lint", INT32_MIN), integer("rint", -1), flag("%___")}, EXECUTED, INTEGER(0),
            "-2147483648 % -1 = 0.000000\n"},
        {"least value negated", {integer("lint", INT32_MIN), flag("lneg")}, SUCCEEDED, INTEGER(INT32_MIN),
            "-2147483648.000000 = -2147483648.000000"},
        {"least value over a small fraction", {integer("lint", INT32_MIN), fixed_value("rfix", -1), flag("div_")},
            EXECUTED, INTEGER(0), " / -0.000015 = 0.000000\n"},
        {"sum wraps", {integer("lint", INT32_MAX), integer("rint", 1), flag("+___")}, SUCCEEDED, INTEGER(INT32_MIN),
            "2147483647.000000 + 1.000000 = -2147483648.000000\n"},
        {"product keeps 64 bits", {integer("lint", 65536), integer("rint", 65536), flag("*___")}, EXECUTED, INTEGER(0),
            "65536.000000 * 65536.000000 = 0.000000\n"},
        {"0.5 % 0.5", {fixed_value("lfix", HALF), fixed_value("rfix", HALF), flag("%___")}, EXECUTED, written{},
            "0 % 0 = failed (modulo by zero)!\n"},
        {"divide by zero", {integer("lint", 3), flag("div_")}, EXECUTED, written{},
            "3.000000 / 0.000000 = failed (divide by zero)!\n"},
    };
    for (const row &r : rows) {
        dispose_map_actions_from_old_map();
        start();
        get_map_action_engine_state()->debug = true;
        // The destination starts at 77, a value no row computes, so a zero written there cannot be
        // confused with a destination left alone.
        int16_t destination = action_with({integer("dest", 77)});
        std::vector<content_map_action_parameter> parameters = r.parameters;
        parameters.push_back(identifier("dact", get_map_action_identifier(destination)));
        parameters.push_back(field_name("dfld", "dest"));
        int16_t index = math(parameters);
        log_capture log;
        EXPECT_EQ(trigger_map_action(index), r.result) << r.what;
        EXPECT_EQ(own(index, "resu"), r.resu) << r.what;
        // A failed division must leave the old 77 in place. Otherwise the destination gets the
        // same integer as "resu", since its existing parameter is of integer type.
        EXPECT_EQ(own(destination, "dest"), r.resu.type != NONE ? r.resu : INTEGER(77)) << r.what;
        EXPECT_TRUE(log.contains(r.line)) << r.what << "\n" << log.text();
    }
}

// Existing result and destination parameters keep their type; a new destination is fixed only with "fixd".
TEST_F(math_action, written_parameters_keep_the_type_they_already_have)
{
    struct row {
        const char *what;
        std::vector<content_map_action_parameter> own_parameters;
        std::vector<content_map_action_parameter> destination_parameters;
        // The same result of -0.5 reads as -1 in an integer parameter and as -32768 in a fixed
        // one, whichever of the three names holds it. "refx" is no exception: if it already exists
        // as an integer, it receives -1. "fixd" does not change the type of a destination that is
        // already there, and an existing one without elements still decides the type.
        written resu, refx, destination;
    } rows[] = {
        {"nothing there", {}, {}, INTEGER(-1), FIXED(-HALF), INTEGER(-1)},
        {"nothing there, fixd", {flag("fixd")}, {}, INTEGER(-1), FIXED(-HALF), FIXED(-HALF)},
        {"fixed results and destination", {fixed_value("resu", 0), fixed_value("refx", 0)}, {fixed_value("dest", 0)},
            FIXED(-HALF), FIXED(-HALF), FIXED(-HALF)},
        {"integer results and destination, fixd", {integer("resu", 0), integer("refx", 0), flag("fixd")},
            {integer("dest", 0)}, INTEGER(-1), INTEGER(-1), INTEGER(-1)},
        {"an empty fixed one decides too", {}, {{make_tag("dest"), _parameter_fixed, {}}}, INTEGER(-1), FIXED(-HALF),
            FIXED(-HALF)},
    };
    for (const row &r : rows) {
        dispose_map_actions_from_old_map();
        start();
        int16_t destination = action_with(r.destination_parameters);
        std::vector<content_map_action_parameter> parameters = r.own_parameters;
        // With no operator the left value passes through unchanged, so every difference between
        // the rows comes from the parameter types and not from arithmetic.
        parameters.push_back(fixed_value("lfix", -HALF));
        parameters.push_back(identifier("dact", get_map_action_identifier(destination)));
        parameters.push_back(field_name("dfld", "dest"));
        int16_t index = math(parameters);
        EXPECT_EQ(trigger_map_action(index), SUCCEEDED) << r.what;
        EXPECT_EQ(own(index, "resu"), r.resu) << r.what;
        EXPECT_EQ(own(index, "refx"), r.refx) << r.what;
        EXPECT_EQ(own(destination, "dest"), r.destination) << r.what;
    }
}

// The first own parameter of the name settles the type, and others of another type are then left
// out: fixed 2.0 followed by integer 40 reads as 2. If that first one is empty, the integers that
// hold something are added up, the linked action's included: 40 + 300 + 5 = 345. A name found
// nowhere reads as 0.
TEST_F(math_action, a_field_of_another_action_is_read_by_the_type_of_its_first_own_parameter)
{
    struct row {
        const char *what;
        std::vector<content_map_action_parameter> source_parameters;
        bool linked_five; // the source links to an action holding "cntr" integer 5
        int32_t resu;
    } rows[] = {
        {"integer", {integer("cntr", 12)}, false, 12},
        {"fixed", {fixed_value("cntr", 3 * FIXED_ONE + HALF)}, false, 3},
        {"fixed first, then an integer: the fixed one", {fixed_value("cntr", 2 * FIXED_ONE), integer("cntr", 40)},
            false, 2},
        {"integer first, then a fixed: the integer one", {integer("cntr", 40), fixed_value("cntr", 2 * FIXED_ONE)},
            false, 40},
        {"on a linked action", {}, true, 5},
        {"an empty fixed one first: every non-empty one summed",
            {{make_tag("cntr"), _parameter_fixed, {}}, integer("cntr", 40), integer("cntr", 300)}, true, 345},
        {"an empty fixed one alone, an integer linked", {{make_tag("cntr"), _parameter_fixed, {}}}, true, 5},
        {"none", {integer("othr", 40)}, false, 0},
    };
    for (const row &r : rows) {
        dispose_map_actions_from_old_map();
        start();
        std::vector<content_map_action_parameter> source_parameters = r.source_parameters;
        // The link goes after the source's own parameters, so these still come first when the
        // field is looked up.
        if (r.linked_five) source_parameters.push_back(link_to({action_with({integer("cntr", 5)})}));
        int16_t source = action_with(source_parameters);
        // No operator is given, so "resu" shows the value read from the source, with its fraction
        // dropped: 3.5 arrives as 3.
        int16_t index = math({identifier("lact", get_map_action_identifier(source)), field_name("lfld", "cntr")});
        trigger_map_action(index);
        EXPECT_EQ(own(index, "resu"), INTEGER(r.resu)) << r.what;
    }
}

// The dead identifier serves as both left operand and destination. The operand reads as 0, so 0 +
// 2 = 2, and the missing destination does not take away the success of the trigger.
TEST_F(math_action, an_identifier_naming_no_live_action_gives_0_and_no_destination_write)
{
    int16_t gone = action_with({integer("cntr", 9)});
    // The identifier has to be taken before the deletion, while the index still belongs to this
    // action.
    int16_t gone_identifier = get_map_action_identifier(gone);
    delete_map_action(gone);
    int16_t index = math({identifier("lact", gone_identifier), field_name("lfld", "cntr"), integer("rint", 2),
        flag("+___"), identifier("dact", gone_identifier), field_name("dfld", "cntr")});
    EXPECT_EQ(trigger_map_action(index), SUCCEEDED);
    EXPECT_EQ(own(index, "resu"), INTEGER(2));
    // The write to the destination must not bring an action back under the old identifier.
    EXPECT_EQ(action_identifier_to_action_index(gone_identifier), NONE);
}

// A counter: each trigger adds 1 to its own result, read back as its left operand.
TEST_F(math_action, a_clock_counts_its_own_triggers)
{
    // The action is made first with only its right operand, because the left one names the action
    // itself and its identifier exists only from here on. The loop below adds the two missing
    // parameters.
    int16_t index = math({integer("rint", 1), flag("+___")});
    int16_t self = get_map_action_identifier(index);
    std::vector<content_map_action_parameter> more = {identifier("lact", self), field_name("lfld", "resu")};
    for (const content_map_action_parameter &row : more) {
        map_action_parameter parameter;
        ASSERT_TRUE(new_map_action_parameter(&parameter, index, row.field_name, row.type));
        ASSERT_TRUE(set_map_action_parameter(&parameter, 1, row.elements.data()));
    }
    // At the first trigger there is no "resu" yet and the left operand reads as 0, so the results
    // run 0 + 1, 1 + 1, 2 + 1.
    for (int32_t expected = 1; expected <= 3; ++expected) {
        game_.game_time += 32; // a new tick, as the update sees it
        trigger_map_action(index);
        EXPECT_EQ(own(index, "resu"), INTEGER(expected));
    }
}

// The quotient is cut toward zero and the remainder takes the sign of the dividend: -7 / 2 is -3
// with -1 left over, and 7 / -2 is -3 with 1 left over. INT64_MIN / -1 would be 2^63, one more
// than the type holds, so the expected quotient is INT64_MIN itself with remainder 0.
TEST(map_action_division, wraps_where_the_machine_traps)
{
    struct row {
        // The last row shows that the wrap belongs to 64 bits only: INT32_MIN / -1 gives
        // 2147483648 in full. Its expected value is widened before the sign changes, since
        // negating INT32_MIN as a 32-bit integer would overflow.
        int64_t dividend, divisor, quotient, remainder;
    } rows[] = {
        {7, 2, 3, 1},
        {-7, 2, -3, -1},
        {7, -2, -3, 1},
        {INT64_MIN, -1, INT64_MIN, 0},
        {INT64_MIN, 1, INT64_MIN, 0},
        {INT32_MIN, -1, -int64_t(INT32_MIN), 0},
    };
    for (const row &r : rows) {
        EXPECT_EQ(wrapping_quotient(r.dividend, r.divisor), r.quotient) << r.dividend << " / " << r.divisor;
        EXPECT_EQ(wrapping_remainder(r.dividend, r.divisor), r.remainder) << r.dividend << " % " << r.divisor;
    }
}

} // namespace
} // namespace vesk
